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
    static constexpr int dialColumnWidth = 409;

    Cinfo(const FrontPanelContext& context, QWidget* parent = nullptr);

    Cpanel* dialPane = nullptr;
    Clist* panelPane = nullptr;

private:
    CSplitOverride* splitter_ = nullptr;
};
