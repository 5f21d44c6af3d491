#pragma once

// The lower half of the main window: the analogue dial in a column exactly as
// wide as its pictures, the front panel in the rest.

#include "core/meter/picture_id.h"

#include <QWidget>

class DialView;
class FixedSplitter;
class FrontPanel;
class PictureTable;

class MeterPane : public QWidget {
    Q_OBJECT

public:
    // The picture whose width sizes the dial's column.
    static constexpr PictureId SizingPicture = PictureId::Dial6Fine;

    MeterPane(const PictureTable& pictures, int screenWidth, QWidget* parent = nullptr);

    DialView* dialView() const { return dialView_; }
    FrontPanel* frontPanel() const { return frontPanel_; }

private:
    FixedSplitter* splitter_ = nullptr;
    DialView* dialView_ = nullptr;
    FrontPanel* frontPanel_ = nullptr;
};
