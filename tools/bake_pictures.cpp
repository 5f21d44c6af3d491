// Writes the pictures the program carries ready-drawn (see art/baked_pictures.h)
// as a C++ source of pixel arrays; run at build time:
//   QT_QPA_PLATFORM=offscreen bake_pictures OUT.cpp

#include "art/picture_catalogue.h"

#include <QGuiApplication>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

namespace {

constexpr int PixelsPerLine = 8;

void writePixels(QTextStream& out, const QString& name, const QImage& image)
{
    out << "alignas(4) const quint32 " << name << "[] = {";
    int written = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x, ++written) {
            out << (written % PixelsPerLine == 0 ? "\n    " : " ");
            out << "0x" << QString::number(line[x], 16).rightJustified(8, u'0') << "u,";
        }
    }
    out << "\n};\n\n";
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv); // text needs the font database
    if (argc != 2) {
        std::fputs("usage: bake_pictures OUT.cpp\n", stderr);
        return 2;
    }
    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        std::fprintf(stderr, "bake_pictures: %s\n", qPrintable(file.errorString()));
        return 1;
    }
    QTextStream out(&file);
    out << "// Made by bake_pictures at build time; not to be edited.\n\n"
           "#include \"art/baked_pictures.h\"\n\n"
           "namespace {\n\n";
    QStringList rows;
    for (const PictureEntry& entry : pictureCatalogue()) {
        if (!isBaked(entry.kind))
            continue;
        const QImage image = entry.draw(entry.size).convertToFormat(QImage::Format_RGB32);
        const QString name = QStringLiteral("picture%1").arg(static_cast<int>(entry.id));
        writePixels(out, name, image);
        rows << QStringLiteral("    {PictureId(%1), %2, %3, %4}, // %5")
                    .arg(static_cast<int>(entry.id))
                    .arg(image.width())
                    .arg(image.height())
                    .arg(name, QString::fromUtf8(entry.name));
    }
    out << "constexpr BakedPixels Baked[] = {\n"
        << rows.join(u'\n') << "\n};\n\n"
        << "} // namespace\n\n"
           "std::span<const BakedPixels> bakedPixels()\n{\n    return Baked;\n}\n";
    out.flush();
    if (out.status() != QTextStream::Ok || !file.commit()) {
        std::fprintf(stderr, "bake_pictures: %s\n", qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
