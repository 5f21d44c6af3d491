#include "ui/records/records_pane.h"

#include "core/record/sample_store.h"
#include "ui/common/fixed_splitter.h"
#include "ui/records/readings_list.h"
#include "ui/records/trend_graph.h"

#include <QVBoxLayout>

RecordsPane::RecordsPane(const SampleStore& store, ReadingsModel& readings, QWidget* parent)
    : QWidget(parent)
{
    splitter_ = new FixedSplitter(
        Qt::Horizontal, [](int width) { return width / 2; }, this);
    graph_ = new TrendGraph(store);
    list_ = new ReadingsList(readings);
    splitter_->setPanes(graph_, list_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
}
