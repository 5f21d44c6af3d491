#include "core/record/max_min.h"

#include "core/meter/function_facts.h"
#include "core/record/reading_row.h"

void startNewRun(MaxMinRun& run)
{
    run.maxValue = run.minValue = 0.0;
    run.measured = false;
    run.boxes = MaxMinBoxes{QString(), QString(), QString(), QString()};
}

MaxMinUpdate applyMaxMin(const MeterReading& reading, const QString& timeText, ModeIndex& lastMode,
                         MaxMinRun& run)
{
    MaxMinUpdate update;
    if (reading.mode != lastMode) {
        update.newRun = true;
        lastMode = reading.mode;
        startNewRun(run);
        update.boxesChanged = true;
    }

    const double value = reading.value;
    if (isOverload(value)) {
        // Not a measurement: it says so in the boxes only while the run has no other.
        if (!run.measured) {
            const QString text = valueText(value, reading.decimals);
            const MaxMinBoxes overloaded{text, timeText, text, timeText};
            update.boxesChanged = update.boxesChanged || !(run.boxes == overloaded);
            run.boxes = overloaded;
        }
        return update;
    }

    const QString unit = functionFacts(reading.mode).unit;
    if (!run.measured) {
        run.measured = true;
        run.maxValue = run.minValue = value;
    }
    if (value >= run.maxValue) {
        run.maxValue = value;
        run.boxes.maxValue = formatValue(value, reading.decimals) + unit;
        run.boxes.maxTime = timeText;
        update.maxReached = true;
    }
    if (value <= run.minValue) {
        run.minValue = value;
        run.boxes.minValue = formatValue(value, reading.decimals) + unit;
        run.boxes.minTime = timeText;
        update.minReached = true;
    }
    update.boxesChanged = update.boxesChanged || update.maxReached || update.minReached;
    return update;
}

std::uint16_t modeStartFor(std::uint16_t count)
{
    return count == 0 ? 0 : static_cast<std::uint16_t>(count - 1);
}
