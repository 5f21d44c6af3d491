/*
 * Picks the text and caption of the box by the step at which the start failed; only a port that
 * did not open adds the failure's own reason.
 */
#include "ui/window/start_failure_message.h"

StartFailureMessage startFailureMessage(const StartFailure& failure)
{
    const QString caption = QStringLiteral("error");
    switch (failure.step) {
    case StartFailure::Step::AlreadyOpen:
        return {QStringLiteral("please close port fist"), QStringLiteral("please close port fist")};
    case StartFailure::Step::NoPort:
        return {QStringLiteral("open port error\nNo port is chosen: choose one in SET, PORT SET."),
                caption};
    case StartFailure::Step::OpenPort:
        return {QStringLiteral("open port error\n") + failure.reason, caption};
    // Leaves the switch for the return below it, which also answers a step value that no case
    // names.
    case StartFailure::Step::StartThreads:
        break;
    }
    return {QStringLiteral("open thread error,try again"), caption};
}
