#include "ui/face/meter_pane.h"

#include "art/picture_table.h"
#include "ui/common/fixed_splitter.h"
#include "ui/face/dial_view.h"
#include "ui/face/front_panel.h"

#include <QVBoxLayout>

MeterPane::MeterPane(const PictureTable& pictures, int screenWidth, QWidget* parent)
    : QWidget(parent)
{
    const int dialWidth = pictures.size(SizingPicture).width();
    splitter_ = new FixedSplitter(
        Qt::Horizontal, [dialWidth](int) { return dialWidth; }, this);
    dialView_ = new DialView(pictures);
    frontPanel_ = new FrontPanel(pictures, screenWidth);
    splitter_->setPanes(dialView_, frontPanel_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
}
