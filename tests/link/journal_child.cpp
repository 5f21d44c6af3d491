// A recording process for the journal test to kill: records the meter on PORT
// into a journal in DIR and prints each row once the session has shown it.
//
// Usage: journal_child PORT DIR

#include "core/record/journal_format.h"
#include "link/meter_session.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    MeterSession session;
    session.setJournalDirectory(QString::fromLocal8Bit(argv[2]));
    QObject::connect(&session, &MeterSession::journalStarted, [](const QString& path) {
        std::printf("journal %s\n", qPrintable(path));
        std::fflush(stdout);
    });
    QObject::connect(&session, &MeterSession::sampleRecorded,
                     [](const MeterReading& reading, quint64 index, const LocalTime& takenAt) {
                         const QByteArray line =
                             journalLine(index, rowFor(reading, timeOfDayMs(takenAt)), takenAt);
                         std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
                         std::fflush(stdout);
                     });
    if (!session.start(QString::fromLocal8Bit(argv[1]), 120))
        return 1;
    return app.exec();
}
