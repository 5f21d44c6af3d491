// The banded style draws scroll bars exactly as the style it wraps does.

#include "ui/common/banded_style.h"

#include <QScrollBar>
#include <QStyleFactory>
#include <QtTest>

#include <memory>

class TestBandedStyle : public QObject {
    Q_OBJECT

private slots:
    void scrollBarsLookTheSame_data();
    void scrollBarsLookTheSame();
};

void TestBandedStyle::scrollBarsLookTheSame_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("value");
    QTest::newRow("the list's: tall, at the bottom") << int(Qt::Vertical) << QSize(15, 250) << 90;
    QTest::newRow("tall, at the top") << int(Qt::Vertical) << QSize(15, 251) << 0;
    QTest::newRow("shorter than a band") << int(Qt::Vertical) << QSize(15, 40) << 50;
    QTest::newRow("the graph's: wide and low") << int(Qt::Horizontal) << QSize(460, 20) << 10;
}

void TestBandedStyle::scrollBarsLookTheSame()
{
    QFETCH(int, orientation);
    QFETCH(QSize, size);
    QFETCH(int, value);

    auto render = [&](QStyle* style) {
        QScrollBar bar{Qt::Orientation(orientation)};
        bar.setStyle(style);
        bar.resize(size);
        bar.setRange(0, 100);
        bar.setPageStep(20);
        bar.setValue(value);
        return bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
    BandedStyle banded(QStyleFactory::create(QStringLiteral("Fusion")));
    const QImage expected = render(plain.get());
    const QImage shown = render(&banded);
    QCOMPARE(shown.size(), expected.size());
    QCOMPARE(shown, expected);
}

QTEST_MAIN(TestBandedStyle)
#include "tst_banded_style.moc"
