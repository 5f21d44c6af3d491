#pragma once

// The lower half of the main window: the analogue dial in a column exactly as
// wide as its pictures, the front panel in the rest.

#include "front_panel_context.h"

#include <QWidget>

class CSplitOverride;
class Clist;
class Cpanel;

class Cinfo : public QWidget {
    Q_OBJECT

public:
    // The picture whose width sizes the dial's column.
    static constexpr int SizingPicture = 133;

    Cinfo(const FrontPanelContext& context, QWidget* parent = nullptr);

    Cpanel* dialPane = nullptr;
    Clist* panelPane = nullptr;

private:
    CSplitOverride* splitter_ = nullptr;
};
