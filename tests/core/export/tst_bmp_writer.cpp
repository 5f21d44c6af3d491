// The bitmap file's bytes: both headers field by field, bottom row first, and
// rows padded to whole 32-bit words.

#include "core/export/bmp_writer.h"

#include <QtEndian>
#include <QtTest>

#include <vector>

namespace {

// Rows whose every byte is the row's number plus one, so rows can be told apart.
struct NumberedRows {
    // Row y is filled with y + 1 cut to one byte, so numbers repeat after 256 rows: in a picture
    // of 280 rows, row 279 holds 280 - 256 = 24. Neighbouring rows still differ, which is enough
    // to show a wrong order.
    NumberedRows(int width, int height, int bitsPerPixel)
        : bytesPerRow(width * bitsPerPixel / 8), data(std::size_t(bytesPerRow * height))
    {
        for (int y = 0; y < height; ++y)
            std::fill_n(data.begin() + y * bytesPerRow, bytesPerRow, std::uint8_t(y + 1));
        rows = {width, height, bitsPerPixel,
                [this](int y) { return data.data() + std::size_t(y * bytesPerRow); }};
    }
    // The row function in rows captures this. In a copy it would still read the first object's
    // data, perhaps after that object is gone.
    NumberedRows(const NumberedRows&) = delete;

    // Must stay declared before data: members are initialised in this order, and the size of data
    // is computed from bytesPerRow.
    int bytesPerRow;
    std::vector<std::uint8_t> data;
    PixelRows rows;
};

// Reads byte by byte order of the file, not of the machine, and needs no alignment. The offset is
// not checked, so callers verify the file's size first.
quint32 u32(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

quint16 u16(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

} // namespace

// Encodes numbered rows with encodeBmp() and reads the result back at fixed offsets, so a field
// that moves or a row in the wrong place fails. Input that cannot be stored must give an empty
// array.
class TestBmpWriter : public QObject {
    Q_OBJECT

private slots:
    void headersAndRows_data();
    void headersAndRows();
    void refusesWhatItCannotStore();
};

void TestBmpWriter::headersAndRows_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("bitsPerPixel");
    QTest::addColumn<int>("rowSize");

    QTest::newRow("450 x 280 at 32 bpp: a graph window of 450 x 300") << 450 << 280 << 32 << 1800;
    // 449 * 24 = 10776 bits, which is 336.75 words of 32 bits; rounded up to 337 words, that makes
    // 1348 bytes.
    QTest::newRow("449 px at 24 bpp: 1347 bytes padded to 1348") << 449 << 3 << 24 << 1348;
    QTest::newRow("one pixel at 24 bpp: 3 bytes padded to 4") << 1 << 2 << 24 << 4;
    QTest::newRow("4 px at 24 bpp needs no padding") << 4 << 2 << 24 << 12;
}

void TestBmpWriter::headersAndRows()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, bitsPerPixel);
    QFETCH(int, rowSize);
    const NumberedRows source(width, height, bitsPerPixel);
    QCOMPARE(bmpRowSize(width, bitsPerPixel), rowSize);

    const QByteArray file = encodeBmp(source.rows);
    const int imageSize = rowSize * height;
    // 54 is the 14-byte file header plus the 40-byte info header. This check comes before the
    // reads below, which would run past the end of a shorter or empty result.
    QCOMPARE(file.size(), 54 + imageSize);

    QCOMPARE(file.left(2), QByteArray("BM"));
    QCOMPARE(u32(file, 2), quint32(54 + imageSize));
    QCOMPARE(u16(file, 6), 0);
    QCOMPARE(u16(file, 8), 0);
    QCOMPARE(u32(file, 10), 54u);
    QCOMPARE(u32(file, 14), 40u);
    QCOMPARE(u32(file, 18), quint32(width));
    QCOMPARE(u32(file, 22), quint32(height)); // positive: bottom row first
    QCOMPARE(u16(file, 26), 1);
    QCOMPARE(u16(file, 28), quint16(bitsPerPixel));
    QCOMPARE(u32(file, 30), 0u);
    QCOMPARE(u32(file, 34), quint32(imageSize));
    for (int at : {38, 42, 46, 50})
        QCOMPARE(u32(file, at), 0u); // no resolution, no colour table

    // Stored row s holds picture row height - 1 - s, then zero padding.
    for (int s = 0; s < height; ++s) {
        const QByteArray stored = file.mid(54 + s * rowSize, rowSize);
        // With 3 rows, stored row 0 must hold 3, the number of picture row 2. The cast to char
        // wraps at 256 just as the filling in NumberedRows does.
        const char expected = char(height - s);
        const QByteArray pixels = stored.left(source.bytesPerRow);
        QVERIFY2(pixels == QByteArray(source.bytesPerRow, expected),
                 qPrintable(QStringLiteral("stored row %1").arg(s)));
        // Where the row needs no padding, both sides are empty and compare equal.
        QCOMPARE(stored.mid(source.bytesPerRow), QByteArray(rowSize - source.bytesPerRow, '\0'));
    }
}

void TestBmpWriter::refusesWhatItCannotStore()
{
    // Size and row function are valid here, so the depth alone must cause the refusal.
    const NumberedRows eightBit(4, 4, 8);
    QVERIFY(encodeBmp(eightBit.rows).isEmpty()); // would need a colour table
    const NumberedRows empty(0, 4, 32);
    QVERIFY(encodeBmp(empty.rows).isEmpty());
    // The size and depth are fine but there is no row source, so this must be noticed before the
    // first row is asked for.
    QVERIFY(encodeBmp(PixelRows{4, 4, 32, {}}).isEmpty());
}

QTEST_GUILESS_MAIN(TestBmpWriter)
#include "tst_bmp_writer.moc"
