#pragma once

// The upper half of the main window: the trend graph and the readings list side
// by side, half the width each.

#include <QWidget>

class CSplitOverride;
class Cdata;
class Cwave;

class CMyOrvexView : public QWidget {
    Q_OBJECT

public:
    explicit CMyOrvexView(QWidget* parent = nullptr);

    Cwave* graphPane = nullptr;
    Cdata* listPane = nullptr;

private:
    CSplitOverride* splitter_ = nullptr;
};
