#pragma once

// The upper half of the main window: the trend graph and the readings list side
// by side, half the width each.

#include <QWidget>

class FixedSplitter;
class ReadingsList;
class ReadingsModel;
class SampleStore;
class TrendGraph;

class RecordsPane : public QWidget {
    Q_OBJECT

public:
    // The graph draws from `store` and the list shows `readings`; both must
    // outlive the pane.
    RecordsPane(const SampleStore& store, ReadingsModel& readings, QWidget* parent = nullptr);

    TrendGraph* graph() const { return graph_; }
    ReadingsList* list() const { return list_; }

private:
    FixedSplitter* splitter_ = nullptr;
    TrendGraph* graph_ = nullptr;
    ReadingsList* list_ = nullptr;
};
