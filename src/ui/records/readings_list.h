#pragma once

// The readings list: one row for every recorded reading, newest at the bottom
// and kept in view. A table view over a ReadingsModel it is given (the owner
// keeps the rows, the exports read them there), with fixed row heights, so a
// long recording scrolls as smoothly as a short one.

#include "core/meter/frame_decoder.h"

#include <QTableView>

#include <cstdint>

class ReadingsModel;

class ReadingsList : public QTableView {
    Q_OBJECT

public:
    // `readings` must outlive the list.
    explicit ReadingsList(ReadingsModel& readings, QWidget* parent = nullptr);

public slots:
    // Appends a reading with the given time of day (ms since midnight).
    void addReading(const MeterReading& reading, std::uint32_t timeOfDayMs);
    // Reset: the list empties and counts from 0 again.
    void deleteAllRows();

protected:
    void resizeEvent(QResizeEvent* event) override;

protected slots:
    void verticalScrollbarValueChanged(int value) override;

private:
    void applyColumnWidths();

    ReadingsModel& model_;
    int columnsFor_ = -1; // the width the columns were last laid out for
};
