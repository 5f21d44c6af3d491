#pragma once

// The readings list: one row per recorded reading. The rows arrive with the
// readings list feature; for now the view holds its place and its hooks.

#include "link/frame_decoder.h"

#include <QWidget>

#include <cstdint>

class Cdata : public QWidget {
    Q_OBJECT

public:
    explicit Cdata(QWidget* parent = nullptr) : QWidget(parent) {}

    void addReadingRow(std::uint8_t /*decimals*/, ModeIndex /*mode*/, double /*value*/) {}
    void deleteAllRows() {}
};
