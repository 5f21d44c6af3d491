#include "ui/face/meter_pane.h"

#include "art/picture_table.h"
#include "ui/face/dial_view.h"
#include "ui/face/front_panel.h"
#include "ui/window/fixed_splitter.h"

#include <QVBoxLayout>

MeterPane::MeterPane(const FrontPanelContext& context, QWidget* parent) : QWidget(parent)
{
    const int dialWidth = context.pictures.size(SizingPicture).width();
    splitter_ = new FixedSplitter(
        Qt::Horizontal, [dialWidth](int) { return dialWidth; }, this);
    dialPane = new DialView(context.pictures);
    panelPane = new FrontPanel(context);
    splitter_->setPanes(dialPane, panelPane);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
}
