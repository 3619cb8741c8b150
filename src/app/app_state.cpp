#include "app/app_state.h"

#include <QRegularExpression>

namespace ad::app {

AuditPeriod AuditPeriod::fromXmnd(const QString &xmnd)
{
    // Only dates count: a display text such as "2023年01月01日至…" gives none.
    static const QRegularExpression dates(QStringLiteral("^\\s*(\\d{8})\\s*-\\s*(\\d{8})\\s*$"));
    const QRegularExpressionMatch m = dates.match(xmnd);
    if (!m.hasMatch())
        return {};
    return {m.captured(1), m.captured(2)};
}

AppState &state()
{
    static AppState s;
    return s;
}

} // namespace ad::app
