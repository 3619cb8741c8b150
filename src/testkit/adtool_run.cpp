#include "testkit/adtool_run.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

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

ToolRun runAdtool(const QString &home, const QStringList &args)
{
    return runAdtool(QStringList{"--home", home} + args);
}

QString adtool(const QString &home, const QStringList &args)
{
    const ToolRun r = runAdtool(home, args);
    EXPECT_EQ(r.code, 0) << args.join(' ').toStdString() << "\n" << r.err.toStdString();
    return r.out;
}

QVector<QMap<QString, QString>> tabTable(const QString &out, bool lowerCaseNames, QStringList *header)
{
    QVector<QMap<QString, QString>> rows;
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return rows;
    QStringList names = lines.first().split('\t');
    if (lowerCaseNames)
        for (QString &n : names)
            n = n.toLower();
    if (header)
        *header = names;
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split('\t');
        QMap<QString, QString> r;
        for (int c = 0; c < names.size(); ++c)
            r[names[c]] = cells.value(c);
        rows << r;
    }
    return rows;
}

} // namespace ad::testkit
