// The recording's store: appends, the wrap at capacity (or earlier, for tests),
// and restart.

#include "core/record/sample_store.h"
#include "link/recording.h"

#include <QtTest>

namespace {

// Pins down how a SampleStore moves its append position, its mode start and its stored values
// through appends, a wrap and a restart. One helper builds times on a fixed morning that differ
// only in seconds and milliseconds; the other appends samples whose value equals their index. A
// test can therefore tell a slot left from before a wrap or restart from one written after it.
LocalTime at(int second, int ms = 0)
{
    LocalTime t;
    t.year = 2014;
    t.month = 3;
    t.day = 5;
    t.hour = 9;
    t.minute = 7;
    t.second = std::uint16_t(second);
    t.milliseconds = std::uint16_t(ms);
    return t;
}

// Appends only what is missing, so a call continues from the present count and does nothing when
// count is already reached. Second i % 60 keeps the time valid: sample 75 gets second 15.
void fillTo(SampleStore& store, int count)
{
    for (int i = store.count(); i < count; ++i)
        store.appendSample(i, at(i % 60));
}

} // namespace

class TestSampleStore : public QObject {
    Q_OBJECT

private slots:
    void startsEmptyAndZeroFilled();
    void appendsInOrderWithTimes();
    void wrapsAtCapacity();
    void restartSendsTheNextAppendToSlotZero();
    void overloadValuesAreStoredAsTheyAre();
    void wrapsEarlierWhenAskedAndCallsItsHook();
};

void TestSampleStore::startsEmptyAndZeroFilled()
{
    SampleStore store;
    QCOMPARE(store.count(), 0);
    QCOMPARE(store.modeStart(), 0);
    QCOMPARE(store.values[SampleStore::capacity - 1], 0.0);
    QCOMPARE(store.times[SampleStore::capacity - 1], LocalTime{});
}

void TestSampleStore::appendsInOrderWithTimes()
{
    SampleStore store;
    store.appendSample(1.5, at(1, 10));
    store.appendSample(-2.25, at(2, 20));
    QCOMPARE(store.count(), 2);
    QCOMPARE(store.value(0), 1.5);
    QCOMPARE(store.value(1), -2.25);
    QCOMPARE(store.time(1), at(2, 20));
}

void TestSampleStore::wrapsAtCapacity()
{
    Recording recording; // its store's wrap hook returns lastMode to 0
    SampleStore& store = recording.store;
    fillTo(store, SampleStore::capacity - 1);
    store.setModeStart(29000);
    recording.lastMode = 4;

    // The count is 29999 here, so this sample takes the last slot. Filling the store does not wrap
    // it yet: the mode start and lastMode stay.
    store.appendSample(-1.0, at(59));
    QCOMPARE(int(store.count()), 30000);
    QCOMPARE(store.value(29999), -1.0);
    QCOMPARE(int(store.modeStart()), 29000);
    QCOMPARE(int(recording.lastMode), 4);

    // Now there is no room left. The sample goes to slot 0, and the mode start must drop from
    // 29000 to 0, as it would otherwise lie beyond a count of 1.
    store.appendSample(42.0, at(1));
    QCOMPARE(int(store.count()), 1);
    QCOMPARE(store.value(0), 42.0);
    QCOMPARE(store.time(0), at(1));
    QCOMPARE(int(store.modeStart()), 0);
    QCOMPARE(int(recording.lastMode), 0);
    QCOMPARE(store.value(29999), -1.0); // earlier samples are not copied or cleared
}

void TestSampleStore::restartSendsTheNextAppendToSlotZero()
{
    SampleStore store;
    fillTo(store, 10);
    store.setModeStart(7);
    store.restart();
    QCOMPARE(store.count(), 0);
    QCOMPARE(store.modeStart(), 0);
    store.appendSample(3.0, at(0));
    QCOMPARE(store.count(), 1);
    QCOMPARE(store.value(0), 3.0);
    QCOMPARE(store.value(5), 5.0); // left as it was, but no longer part of the recording
}

void TestSampleStore::overloadValuesAreStoredAsTheyAre()
{
    SampleStore store;
    store.appendSample(999999.0, at(0));
    store.appendSample(-999999.0, at(1));
    QCOMPARE(store.value(0), 999999.0);
    QCOMPARE(store.value(1), -999999.0);
}

void TestSampleStore::wrapsEarlierWhenAskedAndCallsItsHook()
{
    SampleStore store;
    int wraps = 0;
    store.setWrapHook([&wraps] { ++wraps; });
    store.wrapAfter(3);
    fillTo(store, 3);
    store.setModeStart(2);
    QCOMPARE(wraps, 0);
    // Three samples were allowed and three are held, so the fourth wraps. The hook runs once, and
    // slot 2 keeps its old 2.0.
    store.appendSample(7.0, at(7));
    QCOMPARE(wraps, 1);
    QCOMPARE(int(store.count()), 1);
    QCOMPARE(int(store.modeStart()), 0);
    QCOMPARE(store.value(0), 7.0);
    QCOMPARE(store.value(2), 2.0);

    store.wrapAfter(0); // at least one sample: a store that held none could not record
    store.appendSample(8.0, at(8));
    QCOMPARE(wraps, 2);
    QCOMPARE(int(store.count()), 1);
}

QTEST_GUILESS_MAIN(TestSampleStore)
#include "tst_sample_store.moc"
