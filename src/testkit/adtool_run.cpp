#include "testkit/adtool_run.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

namespace ad::testkit {

QString adtoolPath()
{
    const QString root = qEnvironmentVariable("AD_BINARY_DIR", QCoreApplication::applicationDirPath() + "/../..");
    return QDir::cleanPath(root + QStringLiteral("/tools/adtool/adtool"));
}

ToolRun runAdtool(const QStringList &args)
{
    QProcess p;
    p.start(adtoolPath(), args);
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

} // namespace ad::testkit
