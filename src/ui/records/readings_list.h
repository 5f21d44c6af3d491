#pragma once

// The readings list: one row per recorded reading. The rows arrive with the
// readings list feature; for now the view holds its place and its hooks.

#include "core/frame_decoder.h"

#include <QWidget>

#include <cstdint>

class ReadingsList : public QWidget {
    Q_OBJECT

public:
    explicit ReadingsList(QWidget* parent = nullptr) : QWidget(parent) {}

    void addReadingRow(std::uint8_t /*decimals*/, ModeIndex /*mode*/, double /*value*/) {}
    void deleteAllRows() {}
};
