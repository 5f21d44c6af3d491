// The readings list on screen, offscreen: the model's rows and texts, Reset,
// appends that insert (never reset or re-lay out), and the view's columns,
// font and scrolling.

#include "core/record/reading_row.h"
#include "decimal_comma.h"
#include "ui/records/readings_list.h"
#include "ui/records/readings_model.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

namespace {

const MeterReading DcVolts{1.234, 3, 1};

QString cell(const ReadingsModel& model, int row, int column)
{
    return model.data(model.index(row, column)).toString();
}

} // namespace

class TestReadingsList : public QObject {
    Q_OBJECT

private slots:
    // Also run under a decimal comma: that run must really have the comma.
    void initTestCase()
    {
        const QString problem = decimalCommaProblem();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    void headersAndTexts();
    void indexCountsRowsAndRestartsAfterReset();
    void indexGoesOnPastTheStoresWrap();
    void appendInsertsOneRowAtTheEnd();
    void viewColumnsFontAndRows();
    void newestRowStaysInView();
    void hoveredRowFollowsTheScroll_data();
    void hoveredRowFollowsTheScroll();
};

void TestReadingsList::headersAndTexts()
{
    ReadingsModel model;
    const QStringList headers{"Index", "Value", "Type", "Time"};
    QCOMPARE(model.columnCount(), 4);
    for (int c = 0; c < 4; ++c)
        QCOMPARE(model.headerData(c, Qt::Horizontal).toString(), headers[c]);

    model.appendReading(DcVolts, 9 * 3600000 + 5 * 60000 + 3 * 1000 + 7);
    model.appendReading({999999.0, 3, 12}, 0);
    model.appendReading({-999999.0, 0, 22}, 86399999);
    const QList<QStringList> expected{
        {"0", "1.234", "DCV V", "09:05:03:007"},
        {"1", "0L", "OHM K\u03A9", "00:00:00:000"},
        {"2", "-0L", "TMP \u2103", "23:59:59:999"},
    };
    for (int r = 0; r < 3; ++r) {
        const RowTexts texts = model.rowTexts(r);
        QCOMPARE((QStringList{texts.index, texts.value, texts.type, texts.time}), expected[r]);
        for (int c = 0; c < 4; ++c)
            QCOMPARE(cell(model, r, c), expected[r][c]); // the screen shows what files get
    }
}

void TestReadingsList::indexCountsRowsAndRestartsAfterReset()
{
    ReadingsModel model;
    for (int i = 0; i < 3; ++i)
        model.appendReading(DcVolts, 0);
    QCOMPARE(cell(model, 0, ReadingsModel::IndexColumn), "0");
    QCOMPARE(cell(model, 2, ReadingsModel::IndexColumn), "2");

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.clear();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 0);
    model.appendReading(DcVolts, 0);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(cell(model, 0, ReadingsModel::IndexColumn), "0");
}

void TestReadingsList::indexGoesOnPastTheStoresWrap()
{
    ReadingsModel model;
    for (int i = 0; i < 30001; ++i)
        model.appendReading({double(i % 100), 0, 1}, std::uint32_t(i));
    QCOMPARE(model.rowCount(), 30001);
    QCOMPARE(model.rowTexts(30000).index, "30000");
    QCOMPARE(model.rowTexts(30000).value, "0");
    QCOMPARE(model.rowTexts(29999).value, "99");
}

void TestReadingsList::appendInsertsOneRowAtTheEnd()
{
    ReadingsModel model;
    model.appendReading(DcVolts, 0);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.appendReading(DcVolts, 0);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted[0][1].toInt(), 1);
    QCOMPARE(inserted[0][2].toInt(), 1);
    QCOMPARE(layout.count(), 0);
    QCOMPARE(reset.count(), 0);
}

void TestReadingsList::viewColumnsFontAndRows()
{
    ReadingsModel readings;
    ReadingsList list(readings);
    list.resize(450, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QCOMPARE(list.columnWidth(0), 70);
    QCOMPARE(list.columnWidth(1), 115);
    QCOMPARE(list.columnWidth(2), 115);
    // Time fills what is left of the view, about its 150 px.
    QVERIFY2(list.columnWidth(3) >= 130 && list.columnWidth(3) <= 150,
             qPrintable(QString::number(list.columnWidth(3))));

    QCOMPARE(list.selectionBehavior(), QAbstractItemView::SelectRows);
    QVERIFY(list.showGrid());
    QCOMPARE(list.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    const QFontMetrics metrics(list.font());
    QVERIFY(metrics.height() <= 15 && metrics.height() >= 13);
    for (char16_t c : {u'\u03A9', u'\u2103', u'\u2109'})
        QVERIFY2(metrics.inFontUcs4(c), qPrintable(QString(QChar(c))));

    // Every row is as high as the first, whatever its text.
    list.addReading({-999999.0, 0, 23}, 0);
    list.addReading({1.5, 3, 12}, 0);
    QCOMPARE(list.rowHeight(1), list.rowHeight(0));
}

void TestReadingsList::newestRowStaysInView()
{
    ReadingsModel readings;
    ReadingsList list(readings);
    list.resize(450, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    for (int i = 0; i < 200; ++i)
        list.addReading(DcVolts, std::uint32_t(i));
    QCoreApplication::processEvents(); // whatever layout was put off has run
    QScrollBar* bar = list.verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    const QRect last = list.visualRect(readings.index(199, 0));
    QVERIFY(list.viewport()->rect().contains(last));

    list.deleteAllRows();
    QCOMPARE(readings.rowCount(), 0);
}

void TestReadingsList::hoveredRowFollowsTheScroll_data()
{
    QTest::addColumn<bool>("pointerOverRows");
    QTest::newRow("pointer over the rows") << true;
    QTest::newRow("pointer elsewhere") << false;
}

// New rows scroll the list under a pointer that stays still. A pointer over the
// rows hovers the row now under it, as a moved pointer would; one elsewhere
// hovers nothing, and the list does not ask after it.
void TestReadingsList::hoveredRowFollowsTheScroll()
{
    QFETCH(bool, pointerOverRows);
    ReadingsModel readings;
    ReadingsList list(readings);
    list.setMouseTracking(true); // hover is reported through entered()
    list.setGeometry(0, 0, 450, 300);
    const QPoint away(900, 900);
    QCursor::setPos(away); // the pointer comes to the list only once it is shown
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    for (int i = 0; i < 40; ++i)
        list.addReading(DcVolts, std::uint32_t(i));
    QCoreApplication::processEvents();

    const QPoint middle = list.viewport()->rect().center();
    QCursor::setPos(pointerOverRows ? list.viewport()->mapToGlobal(middle) : away);
    QTRY_COMPARE(list.viewport()->underMouse(), pointerOverRows);
    const QModelIndex before = list.indexAt(middle);

    QSignalSpy entered(&list, &QAbstractItemView::entered);
    for (int i = 40; i < 45; ++i)
        list.addReading(DcVolts, std::uint32_t(i));
    QCoreApplication::processEvents();

    const QModelIndex under = list.indexAt(middle);
    QVERIFY(under.row() > before.row()); // the rows moved under the pointer
    if (pointerOverRows) {
        QVERIFY(!entered.isEmpty());
        QCOMPARE(entered.last().at(0).value<QModelIndex>().row(), under.row());
    } else {
        QVERIFY(entered.isEmpty());
    }
}

QTEST_MAIN(TestReadingsList)
#include "tst_readings_list.moc"
