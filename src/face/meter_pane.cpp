/*
 * Lays the dial and the front panel side by side in a splitter whose width rule is a constant
 * taken from one picture.
 */
#include "meter_pane.h"

#include "app/split_override.h"
#include "dial_view.h"
#include "front_panel.h"
#include "pictures.h"

#include <QVBoxLayout>

Cinfo::Cinfo(const FrontPanelContext& context, QWidget* parent) : QWidget(parent)
{
    const int dialWidth = context.pictures.size(SizingPicture).width();
    // The width is captured by value because the rule can run after this constructor returns; it
    // ignores its argument.
    splitter_ = new CSplitOverride(
        Qt::Horizontal, [dialWidth](int) { return dialWidth; }, this);
    dialPane = new Cpanel(context.pictures);
    panelPane = new Clist(context);
    splitter_->setPanes(dialPane, panelPane);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
}
