#pragma once

// The upper half of the main window: the trend graph and the readings list side
// by side, half the width each.

#include <QWidget>

class FixedSplitter;
class ReadingsList;
class SampleStore;
class TrendGraph;

class RecordsPane : public QWidget {
    Q_OBJECT

public:
    // The graph draws from `store`, which must outlive the pane.
    explicit RecordsPane(const SampleStore& store, QWidget* parent = nullptr);

    TrendGraph* graph() const { return graph_; }
    ReadingsList* list() const { return list_; }

private:
    FixedSplitter* splitter_ = nullptr;
    TrendGraph* graph_ = nullptr;
    ReadingsList* list_ = nullptr;
};
