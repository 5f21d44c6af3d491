#include "ui/records/cell_font.h"

#include <QFontMetrics>

#include <algorithm>

QFont cellFont(const QString& family, int cellHeight, int averageCharWidth)
{
    QFont font(family);
    int size = std::max(cellHeight, 1);
    for (; size > 1; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).height() <= cellHeight)
            break;
    }
    font.setPixelSize(size);
    if (averageCharWidth > 0) {
        const int natural = QFontMetrics(font).averageCharWidth();
        if (natural > 0)
            font.setStretch(std::clamp(100 * averageCharWidth / natural, 1, 4000));
    }
    return font;
}
