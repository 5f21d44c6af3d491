#include "ui/records/readings_list.h"

#include "core/record/list_columns.h"
#include "ui/records/cell_font.h"
#include "ui/records/readings_model.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>

namespace {

constexpr int ListFontHeight = 15;
constexpr int RowPadding = 4;

} // namespace

ReadingsList::ReadingsList(ReadingsModel& readings, QWidget* parent)
    : QTableView(parent), model_(readings)
{
    setModel(&model_);
    setFont(cellFont(QString::fromLatin1(ViewFontFamily), ListFontHeight));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setShowGrid(true);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);

    // Every row the same height, never measured: scrolling costs the same at a
    // million rows as at ten.
    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(QFontMetrics(font()).height() + RowPadding);
    // Scrolling by item walks the rows to lay out the scroll range after every
    // append; by pixel the range is one multiplication.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

    QHeaderView* columns = horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Time takes what is left: it gives way to the vertical scroll bar rather than
    // pushing the row out under a horizontal one.
    columns->setStretchLastSection(true);
}

void ReadingsList::addReading(const MeterReading& reading, std::uint32_t timeOfDayMs)
{
    model_.appendReading(reading, timeOfDayMs);
    scrollToBottom();
}

void ReadingsList::deleteAllRows()
{
    model_.clear();
}

void ReadingsList::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    // The window has a fixed size: this runs when the pane gets its width.
    if (width() != columnsFor_)
        applyColumnWidths();
}

void ReadingsList::verticalScrollbarValueChanged(int value)
{
    // The base class asks where the pointer is at every scroll, to move the
    // hovered row under a pointer that stayed still. On X11 that question is a
    // round trip to the server, and the list scrolls at every sample. Only a
    // pointer over the rows has a hovered row to move.
    if (viewport()->underMouse()) {
        QTableView::verticalScrollbarValueChanged(value);
        return;
    }
    if (value == verticalScrollBar()->maximum() && model()->canFetchMore(rootIndex()))
        model()->fetchMore(rootIndex());
}

void ReadingsList::applyColumnWidths()
{
    columnsFor_ = width();
    const auto widths = listColumnWidths(columnsFor_);
    // The last column stretches over what is left (about its own width).
    for (int c = 0; c < ListColumnCount - 1; ++c)
        setColumnWidth(c, widths[std::size_t(c)]);
}
