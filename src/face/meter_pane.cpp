#include "meter_pane.h"

#include "app/split_override.h"
#include "dial_view.h"
#include "front_panel.h"

#include <QVBoxLayout>

Cinfo::Cinfo(const FrontPanelContext& context, QWidget* parent) : QWidget(parent)
{
    splitter_ = new CSplitOverride(
        Qt::Horizontal, [](int) { return dialColumnWidth; }, this);
    dialPane = new Cpanel;
    panelPane = new Clist(context);
    splitter_->setPanes(dialPane, panelPane);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
}
