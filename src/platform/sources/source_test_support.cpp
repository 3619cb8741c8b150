#include "platform/sources/source_test_support.h"

#include <sql.h>
#include <odbcinst.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace ad::sources {

namespace {
QString findSqliteDriver()
{
    for (const char *p : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so",
                          "/usr/lib/odbc/libsqlite3odbc.so", "/usr/lib64/libsqlite3odbc.so"})
        if (QFileInfo::exists(QString::fromLatin1(p)))
            return QString::fromLatin1(p);
    return {};
}

// unixODBC keeps the first ODBCSYSINI/ODBCINI it sees for the life of the
// process, so every set-up of one process uses the same folder and writes
// its own files there.
QString processFolder()
{
    static QTemporaryDir dir(QDir::tempPath() + "/ad_odbc-XXXXXX");
    return dir.path();
}
} // namespace

TemporaryOdbcSetup::TemporaryOdbcSetup()
{
    m_hadSysIni = qEnvironmentVariableIsSet("ODBCSYSINI");
    m_hadIni = qEnvironmentVariableIsSet("ODBCINI");
    m_oldSysIni = qgetenv("ODBCSYSINI");
    m_oldIni = qgetenv("ODBCINI");
    m_driver = findSqliteDriver();
    if (m_driver.isEmpty())
        m_reason = QStringLiteral("未安装 SQLite ODBC 驱动（Debian 软件包 libsqliteodbc）");
    m_dir.setPath(processFolder());
    QFile inst(m_dir.filePath("odbcinst.ini"));
    inst.open(QIODevice::WriteOnly);
    inst.write("[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=" + m_driver.toUtf8() + "\nSetup=" + m_driver.toUtf8() + "\n");
    inst.close();
    QFile sys(m_dir.filePath("odbc.ini"));
    sys.open(QIODevice::WriteOnly);
    sys.close();
    QFile user(m_dir.filePath("user.ini"));
    user.open(QIODevice::WriteOnly);
    user.close();
    qputenv("ODBCSYSINI", QFile::encodeName(m_dir.path()));
    qputenv("ODBCINI", QFile::encodeName(m_dir.filePath("user.ini")));
    // Writing through the installer API also drops unixODBC's cache of the
    // files, which would still hold the sources of an earlier set-up.
    SQLSetConfigMode(ODBC_USER_DSN);
    SQLWritePrivateProfileString("ad_reset", nullptr, nullptr, "odbc.ini");
    SQLSetConfigMode(ODBC_BOTH_DSN);
}

TemporaryOdbcSetup::~TemporaryOdbcSetup()
{
    if (m_hadSysIni)
        qputenv("ODBCSYSINI", m_oldSysIni);
    else
        qunsetenv("ODBCSYSINI");
    if (m_hadIni)
        qputenv("ODBCINI", m_oldIni);
    else
        qunsetenv("ODBCINI");
}

void TemporaryOdbcSetup::addSqliteDsn(const QString &name, const QString &database)
{
    const QByteArray n = name.toUtf8(), d = database.toUtf8();
    SQLSetConfigMode(ODBC_USER_DSN);
    SQLWritePrivateProfileString(n.constData(), "Driver", "SQLite3", "odbc.ini");
    SQLWritePrivateProfileString(n.constData(), "Database", d.constData(), "odbc.ini");
    SQLSetConfigMode(ODBC_BOTH_DSN);
}

QString fetchAccessFixture(const QString &cacheFolder, QString *why)
{
    QDir dir(cacheFolder);
    dir.mkpath(".");
    const QString target = dir.filePath("Monitor.mdb");
    if (QFileInfo::exists(target))
        return target;
    const auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return QString();
    };
    // Tests may fetch at the same time: each works in its own folder and the
    // finished file is renamed into place.
    QTemporaryDir work(dir.filePath("fetch-XXXXXX"));
    if (!work.isValid())
        return fail(QStringLiteral("无法建立临时文件夹 %1").arg(dir.path()));
    QProcess dl;
    dl.setWorkingDirectory(work.path());
    dl.start("apt-get", {"download", "mrtg-contrib"});
    if (!dl.waitForFinished(120000) || dl.exitCode() != 0)
        return fail(QStringLiteral("无法用 apt-get download 取得 mrtg-contrib：%1").arg(QString::fromLocal8Bit(dl.readAllStandardError()).trimmed()));
    QString deb;
    for (const QString &n : QDir(work.path()).entryList({"mrtg-contrib_*.deb"}, QDir::Files))
        deb = QDir(work.path()).filePath(n);
    if (deb.isEmpty())
        return fail(QStringLiteral("apt-get download 没有留下 mrtg-contrib 软件包"));
    QProcess x;
    x.start("dpkg-deb", {"-x", deb, work.filePath("pkg")});
    if (!x.waitForFinished(60000) || x.exitCode() != 0)
        return fail(QStringLiteral("无法解开 %1").arg(deb));
    QDirIterator it(work.filePath("pkg"), {"Monitor.mdb"}, QDir::Files, QDirIterator::Subdirectories);
    if (!it.hasNext())
        return fail(QStringLiteral("mrtg-contrib 软件包中没有 Monitor.mdb"));
    QFile::rename(it.next(), target);  // fails harmlessly when another test was first
    if (!QFileInfo::exists(target))
        return fail(QStringLiteral("无法保存 %1").arg(target));
    return target;
}

} // namespace ad::sources
