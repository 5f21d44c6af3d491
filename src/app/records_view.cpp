/*
 * Puts a graph pane and a list pane into one horizontal splitter, whose callback halves the width
 * it is passed (801 gives 400), and lets that splitter fill the view.
 */
#include "records_view.h"

#include "records/readings_list.h"
#include "records/trend_graph.h"
#include "split_override.h"

#include <QVBoxLayout>

CMyOrvexView::CMyOrvexView(QWidget* parent) : QWidget(parent)
{
    splitter_ = new CSplitOverride(
        Qt::Horizontal, [](int width) { return width / 2; }, this);
    graphPane = new Cwave;
    listPane = new Cdata;
    splitter_->setPanes(graphPane, listPane);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
}
