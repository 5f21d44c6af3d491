#pragma once

// The trend graph of the recorded samples. The drawing arrives with the graph
// feature; for now the view holds its place and its hook.

#include "core/frame_decoder.h"

#include <QWidget>

class TrendGraph : public QWidget {
    Q_OBJECT

public:
    explicit TrendGraph(QWidget* parent = nullptr) : QWidget(parent) {}

    void updateGraph(ModeIndex /*mode*/) {}
};
