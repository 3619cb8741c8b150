/*
 * Reads an Access database by running a separate program over it and parsing the files that
 * program leaves in a temporary folder. Constructing an AccessSource runs it once for the
 * catalogue, which then answers tables(), columns() and rowCount() from memory. Calling open()
 * runs it again for the rows of one table and returns a cursor over the result. Both go through
 * runReader, which returns normally only after an exit with code 0 and otherwise throws
 * SourceError, so output is never parsed after a failed run.
 */
#include "platform/sources/access_source.h"

#include "platform/sources/jet_file.h"
#include "platform/sys/client_file.h"
#include "platform/sys/settings.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>

namespace ad::sources {

// AddressSanitizer reserves terabytes of address space: a reader built
// with it cannot run under the memory limit. GCC and clang say so differently.
#if defined(__SANITIZE_ADDRESS__)
#define AD_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AD_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

constexpr qint64 kChatterLimit = 4 << 20;   // a reader stuck in a loop floods its output
constexpr qint64 kLogKeep = 64 << 10;       // per run
constexpr qint64 kLogMax = 4 << 20;         // then the log starts over

// The environment variable wins, then an executable beside the application, then the path fixed at
// build time. Without one, the bare name is left for QProcess to find in PATH.
QString readerProgram()
{
    const QString name = QStringLiteral("adaccessread");
    if (const QString env = qEnvironmentVariable("AD_ACCESS_READER"); !env.isEmpty())
        return env;
    // applicationDirPath() needs an application object, so this step is skipped when there is
    // none.
    if (QCoreApplication::instance()) {
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
        if (QFileInfo(beside).isExecutable())
            return beside;
    }
#ifdef AD_ACCESS_READER_PATH
    return QStringLiteral(AD_ACCESS_READER_PATH);
#else
    return name;
#endif
}

int secondsAllowed(const QString &file)
{
    // Zero, a negative number or text that is no integer falls through to the size rule. A file of
    // 300 MB then gets 120 + 300 = 420 seconds.
    bool ok = false;
    const int env = qEnvironmentVariableIntValue("AD_ACCESS_TIME_LIMIT", &ok);
    if (ok && env > 0)
        return env;
    // Generous for a large, sound file: two minutes plus a second per megabyte.
    return 120 + int(QFileInfo(file).size() >> 20);
}

void keepChatter(const QString &chatterFile, const QString &file)
{
    QFile chatter(chatterFile);
    if (!chatter.open(QIODevice::ReadOnly) || chatter.size() == 0)
        return;
    const QString path = AccessSource::logPath();
    QDir().mkpath(QFileInfo(path).path());
    QFile log(path);
    // Measured before this run's piece is added, so the log can pass kLogMax by one piece before
    // the next run truncates it.
    const bool restart = log.size() > kLogMax;
    if (!log.open(QIODevice::WriteOnly | (restart ? QIODevice::Truncate : QIODevice::Append)))
        return;
    log.write(QStringLiteral("== %1 %2\n").arg(QDateTime::currentDateTime().toString(Qt::ISODate), file).toUtf8());
    log.write(chatter.read(kLogKeep));
    if (chatter.size() > kLogKeep)
        log.write(QStringLiteral("\n…（其余 %1 字节略去）\n").arg(chatter.size() - kLogKeep).toUtf8());
}

// Runs the reader; on success its output file holds the answer. The reader
// reads the file through a descriptor opened and checked here, never by
// its name again.
void runReader(const QString &file, QStringList arguments, const QString &workFolder)
{
    const QString name = QFileInfo(file).fileName();
    QFile client;
    if (QString why; !sys::openClientFile(client, file, &why))
        throw SourceError(why);
    if (const QString why = jetFileDamage(client); !why.isEmpty())
        throw SourceError(QStringLiteral("%1 不是可读的 Access 数据库：%2").arg(name, why));
    // Clearing close-on-exec lets the descriptor survive into the child under the same number,
    // which --fd passes on. `client` has to stay open until the child has started.
    const int fd = client.handle();
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) & ~FD_CLOEXEC);
    arguments << QStringLiteral("--fd=%1").arg(fd);
    const QString chatter = QDir(workFolder).filePath("chatter.txt");
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardOutputFile(chatter);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setWorkingDirectory(workFolder);
#if !defined(AD_ADDRESS_SANITIZER)
    // Runs in the child between fork and exec, so the limits bind the reader and not this process;
    // only async-signal-safe calls belong here. 2048 << 20 is 2 GiB of address space, and a core
    // size of 0 prevents core dumps.
    p.setChildProcessModifier([] {
        rlimit mem{rlim_t(2048) << 20, rlim_t(2048) << 20};
        setrlimit(RLIMIT_AS, &mem);
        rlimit core{0, 0};
        setrlimit(RLIMIT_CORE, &core);
    });
#endif
    p.start(readerProgram(), arguments);
    if (!p.waitForStarted(10000))
        throw SourceError(QStringLiteral("无法启动 Access 读取程序 %1，不能读取 %2").arg(readerProgram(), name));
    const int limit = secondsAllowed(file);
    QElapsedTimer clock;
    clock.start();
    QString stopped;
    // Wakes every 100 ms to check the clock and the chatter. The child writes its chatter straight
    // to disk, so the file's size shows a flood while the process is still running.
    while (!p.waitForFinished(100)) {
        if (clock.elapsed() > qint64(limit) * 1000)
            stopped = QStringLiteral("读取超过 %1 秒仍未结束").arg(limit);
        else if (QFileInfo(chatter).size() > kChatterLimit)
            stopped = QStringLiteral("读取程序反复报错");
        if (!stopped.isEmpty()) {
            p.kill();
            p.waitForFinished(5000);
            break;
        }
    }
    // Comes before the throws below, so that failed runs reach the log too.
    keepChatter(chatter, file);
    // Tested first because a process killed above also reports CrashExit and would get the less
    // exact message.
    if (!stopped.isEmpty())
        throw SourceError(QStringLiteral("Access 文件 %1 已损坏，无法读取（%2）").arg(name, stopped));
    if (p.exitStatus() == QProcess::CrashExit)
        throw SourceError(QStringLiteral("Access 文件 %1 已损坏，无法读取（读取程序异常终止）").arg(name));
    // The message is looked for as out.msg in the work folder, so callers must name their output
    // file `out`.
    if (p.exitCode() == 3) {
        QFile msg(QDir(workFolder).filePath("out.msg"));
        msg.open(QIODevice::ReadOnly);
        throw SourceError(QStringLiteral("Access 文件 %1 无法读取：%2").arg(name, QString::fromUtf8(msg.readAll())));
    }
    if (p.exitCode() != 0)
        throw SourceError(QStringLiteral("Access 文件 %1 已损坏，无法读取（读取程序退出码 %2）").arg(name).arg(p.exitCode()));
}

// Decodes one row at a time from the reader's output. A byte of 1 means a row follows, and 0 means
// the table is complete.
class StreamCursor : public RowCursor {
public:
    StreamCursor(std::unique_ptr<QTemporaryDir> work, const QString &file, int columns, const QString &table)
        : m_work(std::move(work)), m_file(file), m_columns(columns), m_table(table)
    {
        if (!m_file.open(QIODevice::ReadOnly))
            throw SourceError(QStringLiteral("无法读取临时文件 %1").arg(file));
        m_in.setDevice(&m_file);
        // Pinned so that decoding does not follow the default of the Qt in use; the writing side
        // must use the same version.
        m_in.setVersion(QDataStream::Qt_6_4);
    }
    bool next() override
    {
        // A failed read also leaves 0 in `mark`, so the status is tested with it. A file cut after
        // its fifth row therefore throws at the sixth call instead of passing for a table of five
        // rows.
        quint8 mark = 0;
        m_in >> mark;
        if (m_in.status() == QDataStream::Ok && mark == 0)
            return false;
        if (m_in.status() == QDataStream::Ok && mark == 1)
            m_in >> m_row;
        if (m_in.status() != QDataStream::Ok || mark > 1)
            throw SourceError(QStringLiteral("Access 表 %1 的数据不完整").arg(m_table));
        return true;
    }
    QVariant value(int column) const override { return m_row.value(column); }
    int columnCount() const override { return m_columns; }

private:
    // Declared before m_file: members are destroyed in reverse order, so the file is closed before
    // its folder is deleted.
    std::unique_ptr<QTemporaryDir> m_work;
    QFile m_file;
    QDataStream m_in;
    int m_columns;
    QString m_table;
    QVariantList m_row;
};

// The folder and its contents go when the returned object is destroyed, so whoever reads from it
// must keep the object.
std::unique_ptr<QTemporaryDir> workFolder()
{
    auto dir = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath("auditdesk-mdb-XXXXXX"));
    if (!dir->isValid())
        throw SourceError(QStringLiteral("无法在 %1 建立临时文件夹").arg(QDir::tempPath()));
    return dir;
}

} // namespace

// The path is made absolute because the reader runs with the work folder as its current directory.
AccessSource::AccessSource(const QString &file) : m_file(QFileInfo(file).absoluteFilePath())
{
    const QFileInfo fi(file);
    if (fi.isDir())
        throw SourceError(QStringLiteral("%1 是文件夹，不是 Access 文件").arg(file));
    // exists() is false for a link whose target is gone. Such a name goes on to the check in
    // runReader instead of being reported as missing.
    if (!fi.exists() && !fi.isSymLink())
        throw SourceError(QStringLiteral("Access 文件不存在：%1").arg(file));
    auto work = workFolder();
    const QString out = work->filePath("out");
    runReader(m_file, {"catalog", m_file, out}, work->path());
    QFile f(out);
    if (!f.open(QIODevice::ReadOnly))
        throw SourceError(QStringLiteral("Access 读取程序没有返回表目录"));
    m_catalog = readAccessCatalog(f);
}

QString AccessSource::logPath()
{
    return QDir(sys::configHome()).filePath("logs/access-reader.log");
}

// The first match wins, ignoring case. The reference points into m_catalog, which is filled once
// in the constructor.
const AccessTableInfo &AccessSource::info(const QString &table) const
{
    for (const AccessTableInfo &t : m_catalog)
        if (t.name.compare(table, Qt::CaseInsensitive) == 0)
            return t;
    throw SourceError(QStringLiteral("表 %1 不存在").arg(table));
}

QStringList AccessSource::tables()
{
    QStringList names;
    for (const AccessTableInfo &t : m_catalog)
        names << t.name;
    return names;
}

QVector<Column> AccessSource::columns(const QString &table) { return info(table).columns; }

qint64 AccessSource::rowCount(const QString &table) { return info(table).rows; }

std::unique_ptr<RowCursor> AccessSource::open(const QString &table)
{
    const AccessTableInfo &t = info(table);
    auto work = workFolder();
    const QString out = work->filePath("out");
    // Passes the catalogue's spelling of the name, not the caller's, which may differ in case.
    runReader(m_file, {"rows", m_file, t.name, out}, work->path());
    return std::make_unique<StreamCursor>(std::move(work), out, int(t.columns.size()), t.name);
}

} // namespace ad::sources
