#pragma once

// Reads a recording from its bytes as they come, chunk by chunk, so that a worker
// can read a large file with progress and stop between chunks. It never touches the
// file itself.

#include "core/analysis/record_line.h"
#include "core/analysis/recording_series.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

class RecordingReader {
public:
    // At most this many bad lines are named; the rest are counted.
    static constexpr int NamedBadLines = 10;

    // A hint for the columns' first allocation: the file's size in bytes.
    void expectBytes(qint64 bytes);
    void feed(QByteArrayView bytes);
    // The end of the file: a last line without its line break was cut short.
    RecordingSeries finish();

    // The file is in no format the reader knows; nothing more is read.
    bool refused() const { return !refusal_.isEmpty(); }
    QString refusal() const { return refusal_; }
    std::optional<RecordFormat> format() const { return format_; }

private:
    void takeLine(QByteArrayView line);
    void takeReading(const RecordLine& line);
    void noteBad(const QString& why);

    QByteArray pending_; // the start of a line whose break has not come yet
    std::optional<RecordFormat> format_;
    RecordingSeries recording_;
    QString refusal_;
    std::uint64_t lineNumber_ = 0;
    std::uint64_t row_ = 0; // readings so far, of every series
    int badLines_ = 0;
    std::size_t reserve_ = 0;
    // The series the last reading went to, how it was shown there, and its
    // function and unit as written.
    std::size_t current_ = SIZE_MAX;
    std::uint8_t currentShown_ = 0;
    QByteArray currentFunction_;
    QByteArray currentUnit_;
    // Per series: the row of its last reading, and whether the line was lost since.
    std::vector<std::uint64_t> lastRow_;
    std::vector<bool> lostSince_;
};

// The trace's breaks where readings stop for longer than three of the series'
// usual periods (the median interval between its readings); merged into
// breaksBefore.
void addSilenceBreaks(Series& series);

// The median interval between consecutive readings, in ms; 0 with fewer than two.
std::int64_t typicalPeriodMs(const Series& series);
