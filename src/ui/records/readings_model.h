#pragma once

// The readings list's rows: compact values, their texts made when asked, by the
// same core function the exports use.

#include "core/meter/frame_decoder.h"
#include "core/record/reading_row.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <deque>

class ReadingsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { IndexColumn, ValueColumn, TypeColumn, TimeColumn, ColumnCount };

    explicit ReadingsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // One row at the end; its Index is its row number.
    void appendReading(const MeterReading& reading, std::uint32_t timeOfDayMs);
    // Reset: no rows, and the next one is row 0 again.
    void clear();

    const ReadingRow& row(int row) const { return rows_[std::size_t(row)]; }
    // The four texts of a row, as the list shows them and the exports write them.
    RowTexts rowTexts(int row) const;
    QString cellText(int row, RowColumn column) const;

private:
    // Chunked storage: appending never moves the rows already held, so its cost
    // and memory stay flat however long the recording runs.
    std::deque<ReadingRow> rows_;
};
