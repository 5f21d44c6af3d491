#include "ui/records/records_pane.h"

#include "core/sample_store.h"
#include "ui/records/readings_list.h"
#include "ui/records/trend_graph.h"
#include "ui/window/fixed_splitter.h"

#include <QVBoxLayout>

namespace {

const SampleStore& emptyStore()
{
    static const SampleStore store;
    return store;
}

} // namespace

RecordsPane::RecordsPane(const SampleStore& store, QWidget* parent) : QWidget(parent)
{
    splitter_ = new FixedSplitter(
        Qt::Horizontal, [](int width) { return width / 2; }, this);
    graphPane = new TrendGraph(store);
    listPane = new ReadingsList;
    splitter_->setPanes(graphPane, listPane);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
}

RecordsPane::RecordsPane(QWidget* parent) : RecordsPane(emptyStore(), parent) {}
