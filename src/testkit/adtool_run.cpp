#include "testkit/adtool_run.h"

#include <QDir>
#include <QProcess>

namespace ad::testkit {

QString adtoolPath()
{
    return QDir::cleanPath(QStringLiteral(AD_BINARY_DIR) + QStringLiteral("/tools/adtool/adtool"));
}

ToolRun runAdtool(const QStringList &args)
{
    QProcess p;
    p.start(adtoolPath(), args);
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

} // namespace ad::testkit
