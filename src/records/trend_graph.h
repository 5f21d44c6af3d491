#pragma once

// The trend graph of the recorded samples. The drawing arrives with the graph
// feature; for now the view holds its place and its hook.

#include "link/frame_decoder.h"

#include <QWidget>

class Cwave : public QWidget {
    Q_OBJECT

public:
    explicit Cwave(QWidget* parent = nullptr) : QWidget(parent) {}

    void updateGraph(ModeIndex /*mode*/) {}
};
