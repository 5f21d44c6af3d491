/*
 * Builds a recording from chunks of bytes. feed cuts them into lines, takeLine settles the format
 * on the first line that is not blank and parses from there on, and takeReading appends to a
 * series and marks where its trace breaks. Call expectBytes before feeding, feed for each chunk in
 * order, then finish once, which adds the breaks for silences and moves the recording out.
 */
#include "core/analysis/recording_reader.h"

#include <algorithm>

namespace {

constexpr int SilencePeriods = 3;
// Bytes a row takes in the journal, give or take: the columns' first allocation.
constexpr qint64 BytesPerRow = 50;
// The median period is taken from this many intervals spread over the series.
constexpr std::size_t PeriodSamples = 4096;

} // namespace

void RecordingReader::expectBytes(qint64 bytes)
{
    // 5,000,000 bytes give room for 100,000 rows; a negative size becomes 0, which means no
    // reservation.
    reserve_ = std::size_t(std::max<qint64>(0, bytes / BytesPerRow));
}

void RecordingReader::feed(QByteArrayView bytes)
{
    if (refused())
        return;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            break;
        // A line that lies whole in the chunk is parsed in place without a copy. Chunks "ab\ncd"
        // and "ef\n" give "ab" directly and "cdef" through pending_.
        if (pending_.isEmpty()) {
            takeLine(bytes.sliced(start, end - start));
        } else {
            pending_.append(bytes.sliced(start, end - start));
            takeLine(pending_);
            pending_.clear();
        }
        start = end + 1;
        if (refused())
            return;
    }
    // Appends, since a chunk without a line break only lengthens the line already waiting.
    pending_.append(bytes.sliced(start));
}

void RecordingReader::takeLine(QByteArrayView line)
{
    // Blank lines count too, so the numbers in problems match the file.
    ++lineNumber_;
    if (!format_) {
        if (line.trimmed().isEmpty())
            return;
        format_ = detectRecordFormat(line);
        if (!format_) {
            refusal_ = QStringLiteral("not a recording in a format Orvex reads (%1)")
                           .arg(knownRecordFormats());
            return;
        }
    }
    // The line that settled the format is parsed as well: in JSON lines it already holds data.
    const RecordLine parsed = parseRecordLine(*format_, line);
    switch (parsed.kind) {
    case RecordLineKind::Reading:
        takeReading(parsed);
        break;
    case RecordLineKind::Event:
        recording_.events.push_back(
            RecordingEvent{parsed.timeMs, parsed.utcOffsetMin, parsed.lost, parsed.reason});
        // A lost line interrupts every series known so far. Each flag stays set until that series'
        // next reading, so a "line restored" does not clear it.
        if (parsed.lost)
            std::fill(lostSince_.begin(), lostSince_.end(), true);
        break;
    case RecordLineKind::Bad:
        noteBad(parsed.why);
        break;
    case RecordLineKind::Header:
    case RecordLineKind::Skip:
        break;
    }
}

void RecordingReader::takeReading(const RecordLine& line)
{
    // Comparing the raw bytes with the last reading's saves decoding and looking up the series
    // while function and unit stay the same.
    if (current_ == SIZE_MAX || line.function != currentFunction_ || line.unit != currentUnit_) {
        const ReadingKind kind =
            readingKind(QString::fromUtf8(line.function), QString::fromUtf8(line.unit));
        const std::size_t before = recording_.series.size();
        current_ = recording_.seriesFor(kind);
        // lastRow_ and lostSince_ are indexed like the series, so they must grow whenever
        // seriesFor adds one.
        if (recording_.series.size() > before) {
            lastRow_.push_back(UINT64_MAX);
            lostSince_.push_back(false);
            if (before == 0 && reserve_ > 0)
                recording_.series[current_].reserve(reserve_);
        }
        currentShown_ = recording_.series[current_].shownIndex(kind.shown);
        currentFunction_ = line.function;
        currentUnit_ = line.unit;
    }
    Series& series = recording_.series[current_];
    const std::size_t index = series.size();
    // Another quantity's readings or a lost line in between: the trace breaks.
    if (index > 0 && (lastRow_[current_] + 1 != row_ || lostSince_[current_]))
        series.breaksBefore.push_back(std::uint32_t(index));
    lastRow_[current_] = row_++;
    lostSince_[current_] = false;
    series.append(line.timeMs, line.utcOffsetMin, line.value, line.decimals, line.index,
                  currentShown_);
}

void RecordingReader::noteBad(const QString& why)
{
    if (++badLines_ <= NamedBadLines)
        recording_.problems << QStringLiteral("line %1: %2").arg(lineNumber_).arg(why);
}

RecordingSeries RecordingReader::finish()
{
    // The tail is dropped without parsing because a cut line can still look valid, as when "mV"
    // has lost its last letter.
    if (!pending_.isEmpty() && !refused()) {
        ++lineNumber_;
        if (!pending_.trimmed().isEmpty())
            recording_.problems << QStringLiteral("line %1: cut short (the recording ended "
                                                  "mid-line); skipped")
                                       .arg(lineNumber_);
        pending_.clear();
    }
    if (badLines_ > NamedBadLines)
        recording_.problems
            << QStringLiteral("%1 more bad lines skipped").arg(badLines_ - NamedBadLines);
    // An empty or blank file is refused only here, so refused() must be checked after finish too.
    if (!format_ && !refused())
        refusal_ = QStringLiteral("the file holds no recording");
    for (Series& series : recording_.series) {
        addSilenceBreaks(series);
        series.shrinkToFit();
    }
    return std::move(recording_);
}

std::int64_t typicalPeriodMs(const Series& series)
{
    const std::size_t n = series.size();
    if (n < 2)
        return 0;
    // Samples single intervals between neighbours at even steps: a million readings give a step of
    // 244 and about 4100 intervals, which keeps the median cheap.
    const std::size_t step = std::max<std::size_t>(1, (n - 1) / PeriodSamples);
    std::vector<std::int64_t> intervals;
    intervals.reserve((n - 1) / step + 1);
    for (std::size_t i = 1; i < n; i += step)
        intervals.push_back(series.timeMs[i] - series.timeMs[i - 1]);
    const auto middle = intervals.begin() + std::ptrdiff_t(intervals.size() / 2);
    std::nth_element(intervals.begin(), middle, intervals.end());
    return *middle;
}

void addSilenceBreaks(Series& series)
{
    const std::int64_t period = typicalPeriodMs(series);
    // With no positive period there is no scale for a silence, and a limit of 0 would break the
    // trace at every step forward in time.
    if (period <= 0)
        return;
    const std::int64_t limit = SilencePeriods * period;
    std::vector<std::uint32_t> breaks;
    for (std::size_t i = 1; i < series.size(); ++i) {
        // With a period of 1000 ms, a gap of 3000 ms still joins and 3001 ms breaks.
        if (series.timeMs[i] - series.timeMs[i - 1] > limit)
            breaks.push_back(std::uint32_t(i));
    }
    if (breaks.empty())
        return;
    std::vector<std::uint32_t> merged;
    merged.reserve(breaks.size() + series.breaksBefore.size());
    // Both lists are sorted, and the union keeps an index found in both once. decimateMinMax steps
    // past one entry per reading, so a duplicate would stall it and lose the later breaks.
    std::set_union(series.breaksBefore.begin(), series.breaksBefore.end(), breaks.begin(),
                   breaks.end(), std::back_inserter(merged));
    series.breaksBefore = std::move(merged);
}
