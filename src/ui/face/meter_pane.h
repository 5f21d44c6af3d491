#pragma once

// The lower half of the main window: the analogue dial in a column exactly as
// wide as its pictures, the front panel in the rest.

#include "core/picture_id.h"
#include "ui/face/front_panel_context.h"

#include <QWidget>

class FixedSplitter;
class FrontPanel;
class DialView;

class MeterPane : public QWidget {
    Q_OBJECT

public:
    // The picture whose width sizes the dial's column.
    static constexpr PictureId SizingPicture = PictureId::Dial6Fine;

    MeterPane(const FrontPanelContext& context, QWidget* parent = nullptr);

    DialView* dialPane = nullptr;
    FrontPanel* panelPane = nullptr;

private:
    FixedSplitter* splitter_ = nullptr;
};
