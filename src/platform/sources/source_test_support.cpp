#include "platform/sources/source_test_support.h"

#include "platform/sys/encoding.h"

#include <sql.h>
#include <odbcinst.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>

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

namespace {
void put16(QByteArray &b, int off, quint16 v)
{
    b[off] = char(v & 0xFF);
    b[off + 1] = char(v >> 8);
}
void put32(QByteArray &b, int off, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[off + i] = char((v >> (8 * i)) & 0xFF);
}
} // namespace

QByteArray paradoxInteger(qint64 v, int bytes)
{
    quint64 u = quint64(v) ^ (quint64(1) << (8 * bytes - 1));
    QByteArray b(bytes, '\0');
    for (int i = bytes - 1; i >= 0; --i, u >>= 8)
        b[i] = char(u & 0xFF);
    return b;
}

QByteArray paradoxDouble(double d)
{
    quint64 bits;
    std::memcpy(&bits, &d, 8);
    QByteArray b(8, '\0');
    for (int i = 7; i >= 0; --i, bits >>= 8)
        b[i] = char(bits & 0xFF);
    if (d >= 0)
        b[0] = char(uchar(b[0]) ^ 0x80);
    else
        for (char &c : b)
            c = char(~c);
    return b;
}

QByteArray paradoxDate(const QDate &d) { return paradoxInteger(d.toJulianDay() - 1721425, 4); }

QByteArray paradoxText(const QString &s, int size) { return sys::toGb18030(s).leftJustified(size, '\0', true); }

void writeParadoxTable(QIODevice &out, const QVector<ParadoxField> &fields, qint64 records,
                       const std::function<QByteArray(qint64)> &record, int perBlock, int blockKb, int codePage)
{
    const int headerSize = 0x800, blockSize = blockKb * 0x400;
    int recordSize = 0;
    for (const auto &f : fields)
        recordSize += f.size;
    const qint64 blocks = (records + perBlock - 1) / perBlock;
    QByteArray b(headerSize, '\0');
    put16(b, 0, quint16(recordSize));
    put16(b, 2, headerSize);
    b[4] = 2;  // non-indexed data table
    b[5] = char(blockKb);
    put32(b, 6, quint32(records));
    put16(b, 0x0A, quint16(blocks));
    put16(b, 0x0C, quint16(blocks));
    put16(b, 0x0E, blocks ? 1 : 0);
    put16(b, 0x10, quint16(blocks));
    put16(b, 0x21, quint16(fields.size()));
    b[0x39] = 0x0C;  // Paradox 7
    put16(b, 0x6A, quint16(codePage));
    int pos = 0x78;
    for (const auto &f : fields) {
        b[pos++] = char(f.type);
        b[pos++] = char(f.size);
    }
    pos += 4 + 4 * int(fields.size());
    const QByteArray tableName = "TEST.DB";
    b.replace(pos, tableName.size(), tableName);
    pos += 261;
    for (const auto &f : fields) {
        const QByteArray n = sys::toGb18030(f.name);
        b.replace(pos, n.size(), n);
        pos += n.size() + 1;
    }
    out.write(b);
    QByteArray block(blockSize, '\0');
    for (qint64 blk = 0; blk < blocks; ++blk) {
        block.fill('\0');
        const qint64 first = blk * perBlock;
        const int count = int(qMin<qint64>(perBlock, records - first));
        put16(block, 0, quint16(blk + 1 < blocks ? blk + 2 : 0));
        put16(block, 2, quint16(blk));
        put16(block, 4, quint16((count - 1) * recordSize));
        for (int i = 0; i < count; ++i)
            block.replace(6 + i * recordSize, recordSize, record(first + i));
        out.write(block);
    }
}

QByteArray paradoxTable(const QVector<ParadoxField> &fields, const QVector<QByteArray> &records, int perBlock,
                        int codePage)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeParadoxTable(buffer, fields, records.size(), [&](qint64 i) { return records[i]; }, perBlock, 1, codePage);
    return buffer.data();
}

} // namespace ad::sources
