#include "ui/records/readings_model.h"

#include <limits>

ReadingsModel::ReadingsModel(QObject* parent) : QAbstractTableModel(parent) {}

int ReadingsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int ReadingsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ReadingsModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    if (index.column() < 0 || index.column() >= ColumnCount)
        return {};
    // Through the exports' own function, so the screen and the files agree.
    return cellText(index.row(), RowColumn(index.column()));
}

QVariant ReadingsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case IndexColumn:
        return QStringLiteral("Index");
    case ValueColumn:
        return QStringLiteral("Value");
    case TypeColumn:
        return QStringLiteral("Type");
    case TimeColumn:
        return QStringLiteral("Time");
    default:
        return {};
    }
}

void ReadingsModel::appendReading(const MeterReading& reading, std::uint32_t timeOfDayMs)
{
    const int at = rowCount();
    if (at == std::numeric_limits<int>::max())
        return; // beyond what a view can address
    beginInsertRows({}, at, at);
    rows_.push_back({reading.value, timeOfDayMs % MsPerDay, reading.decimals, reading.mode});
    endInsertRows();
}

void ReadingsModel::clear()
{
    beginResetModel();
    std::deque<ReadingRow>().swap(rows_); // gives the memory back
    endResetModel();
}

QString ReadingsModel::cellText(int row, RowColumn column) const
{
    return ::rowText(std::uint64_t(row), rows_[std::size_t(row)], column);
}

RowTexts ReadingsModel::rowTexts(int row) const
{
    return ::rowTexts(std::uint64_t(row), rows_[std::size_t(row)]);
}
