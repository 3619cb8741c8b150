#include "testkit/client_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace ad::testkit {

QMap<QString, QByteArray> fileDigests(const QString &folder)
{
    QMap<QString, QByteArray> out;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString name = root.relativeFilePath(info.filePath());
        if (info.isSymLink()) {
            out[name] = "link:" + QFile::encodeName(info.symLinkTarget());
            continue;
        }
        // A FIFO or device is named, never opened: a FIFO would block.
        if (!info.isFile()) {
            out[name] = "special";
            continue;
        }
        QFile f(info.filePath());
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (f.open(QIODevice::ReadOnly))
            hash.addData(&f);
        out[name] = hash.result();
    }
    return out;
}

QStringList changedFiles(const QMap<QString, QByteArray> &before, const QMap<QString, QByteArray> &after)
{
    QStringList out;
    for (auto it = before.begin(); it != before.end(); ++it)
        if (after.value(it.key()) != it.value())
            out << it.key();
    return out;
}

ToolRun runAdtoolLimited(int megabytes, const QStringList &args)
{
    QProcess p;
    p.start("/bin/sh", QStringList{"-c", QStringLiteral("ulimit -v %1 && exec \"$0\" \"$@\"").arg(qint64(megabytes) * 1024),
                                   adtoolPath()}
                           + args);
    p.waitForFinished(300000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace ad::testkit
