#include "core/record/line_status.h"

QString lineStatusText(LineStatus status, const QString& reason)
{
    switch (status) {
    case LineStatus::Lost:
        return QStringLiteral("meter disconnected: ") + reason;
    case LineStatus::Restored:
        return QStringLiteral("meter reconnected");
    case LineStatus::Silent:
        return QStringLiteral("no data from the meter");
    case LineStatus::Speaking:
        break;
    }
    return QString();
}
