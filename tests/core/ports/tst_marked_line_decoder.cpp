// A marking line's bytes decoded: real FFs undoubled, damaged characters counted
// where they broke the stream, escapes split between reads carried over, and a
// full output never loses a character.

#include "core/ports/marked_line_decoder.h"

#include <QtTest>

#include <array>

namespace {

// Decodes `raw` in pieces of `chunk` into an output of `room`, and writes the
// result with a '!' where a damaged character was.
QByteArray decodeAll(const QByteArray& raw, std::size_t chunk, std::size_t room)
{
    MarkedLineDecoder line;
    QByteArray heard;
    std::array<std::uint8_t, 16> out{};
    const auto* data = reinterpret_cast<const std::uint8_t*>(raw.constData());
    for (std::size_t at = 0; at < std::size_t(raw.size()); at += chunk) {
        std::span<const std::uint8_t> piece(data + at,
                                            std::min(chunk, std::size_t(raw.size()) - at));
        while (!piece.empty()) {
            const MarkedLineDecoder::Step step = line.decode(piece, std::span(out.data(), room));
            heard.append(reinterpret_cast<const char*>(out.data()), qsizetype(step.written));
            if (step.damaged)
                heard.append('!');
            piece = piece.subspan(step.consumed);
        }
    }
    return heard;
}

} // namespace

class TestMarkedLineDecoder : public QObject {
    Q_OBJECT

private slots:
    void decodes_data();
    void decodes();
};

void TestMarkedLineDecoder::decodes_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("heard");
    QTest::newRow("plain characters") << QByteArray("abc") << QByteArray("abc");
    QTest::newRow("a real FF arrives doubled") << QByteArray("a\xFF\xFF"
                                                             "b")
                                               << QByteArray("a\xFF"
                                                             "b");
    QTest::newRow("FF 00 c is a damaged character") << QByteArray("a\xFF\x00\x5A"
                                                                  "b",
                                                                  5)
                                                    << QByteArray("a!b");
    QTest::newRow("a damaged FF is still damaged")
        << QByteArray("\xFF\x00\xFF\xFF\xFF", 5) << QByteArray("!\xFF");
    QTest::newRow("two damaged in a row")
        << QByteArray("\xFF\x00\x01\xFF\x00\x02", 6) << QByteArray("!!");
    QTest::newRow("FF then another byte: both are characters") << QByteArray("\xFF"
                                                                             "A")
                                                               << QByteArray("\xFF"
                                                                             "A");
}

void TestMarkedLineDecoder::decodes()
{
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, heard);
    // However the bytes are read and however little room there is, the same.
    for (const std::size_t chunk : {std::size_t(1), std::size_t(2), std::size_t(64)}) {
        for (const std::size_t room : {std::size_t(2), std::size_t(3), std::size_t(16)})
            QCOMPARE(decodeAll(raw, chunk, room), heard);
    }
}

QTEST_GUILESS_MAIN(TestMarkedLineDecoder)
#include "tst_marked_line_decoder.moc"
