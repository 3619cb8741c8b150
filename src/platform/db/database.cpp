#include "platform/db/database.h"
#include "platform/db/database_files.h"
#include "platform/db/jet_functions.h"
#include "platform/db/money.h"
#include "platform/db/open_readers.h"
#include "platform/db/statement_log.h"
#include "platform/db/table_generation.h"
#include "platform/db/table_use.h"
#include "platform/db/wal_checkpointer.h"
#include "platform/sys/client_file.h"
#include "platform/sys/file_utils.h"
#include "platform/sys/settings.h"
#include "platform/sys/vector_state.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <utility>
#include <map>
#include <mutex>
#include <algorithm>
#include <set>
#include <vector>

namespace ad::db {

namespace {

// The registries below are reached from Database::close(), which a static
// holder of a connection runs while the program's statics go: they live on
// (never destroyed), whatever order the statics end in.
std::vector<Database::ConnectionHook> &hooks()
{
    static auto *list = new std::vector<Database::ConnectionHook>;
    return *list;
}

std::mutex &hookMutex()
{
    static auto *m = new std::mutex;
    return *m;
}

// Every open connection, so that readers of files can tell a live database.
std::mutex &liveMutex()
{
    static auto *m = new std::mutex;
    return *m;
}

std::set<sqlite3 *> &liveHandles()
{
    static auto *handles = new std::set<sqlite3 *>;
    return *handles;
}

// Connections worker threads use alone (no mutex of SQLite's): the end
// interrupts them and waits for their threads to close them.
std::set<sqlite3 *> &threadHandles()
{
    static auto *handles = new std::set<sqlite3 *>;
    return *handles;
}

std::condition_variable &connectionClosed()
{
    static auto *closed = new std::condition_variable;
    return *closed;
}

// Set once the program ends without its destructors: no connection opens after.
bool &endingNow()
{
    static bool ending = false;
    return ending;
}

// False once the program is ending: the caller closes the handle.
bool addLive(sqlite3 *handle)
{
    static const bool checkInstalled = (sys::setOpenDatabaseCheck(&isOpenInProcess), true);
    (void)checkInstalled;
    std::lock_guard<std::mutex> lock(liveMutex());
    if (endingNow())
        return false;
    liveHandles().insert(handle);
    return true;
}

// Closes under way on any thread: the end waits for them, since the last
// close of a file is the one that folds its -wal back.
int &closesUnderWay()
{
    static int count = 0;
    return count;
}

// A close begins: the handle is no longer the end's to close. False where
// the end has taken it already (and closes it).
bool removeLive(sqlite3 *handle)
{
    std::lock_guard<std::mutex> lock(liveMutex());
    if (liveHandles().erase(handle) == 0 && endingNow())
        return false;
    ++closesUnderWay();
    return true;
}

// Helper threads' work under way: the end waits for it.
int &helperWorkUnderWay()
{
    static int count = 0;
    return count;
}

void closeEnded()
{
    {
        std::lock_guard<std::mutex> lock(liveMutex());
        --closesUnderWay();
    }
    connectionClosed().notify_all();
}

// SQLite's English text in the words an auditor reads; unknown texts pass.
QString inChinese(const QString &m)
{
    static const std::pair<QRegularExpression, QString> rules[] = {
        {QRegularExpression("^no such table: (.*)$"), QStringLiteral("表不存在：\\1")},
        {QRegularExpression("^no such column: (.*)$"), QStringLiteral("字段不存在：\\1")},
        {QRegularExpression("^table (.*) already exists$"), QStringLiteral("表已存在：\\1")},
        {QRegularExpression("^UNIQUE constraint failed: (.*)$"), QStringLiteral("键值重复：\\1")},
        {QRegularExpression("^NOT NULL constraint failed: (.*)$"), QStringLiteral("字段不能为空：\\1")},
        {QRegularExpression("^near \"(.*)\": syntax error$"), QStringLiteral("语句在“\\1”附近有语法错误")},
        {QRegularExpression("^no such function: (.*)$"), QStringLiteral("函数不存在：\\1")},
        {QRegularExpression("^ambiguous column name: (.*)$"), QStringLiteral("字段名不明确：\\1")},
        {QRegularExpression("^(\\d+) values for (\\d+) columns$"), QStringLiteral("给出 \\1 个值，但有 \\2 个字段")},
        {QRegularExpression("^table (.*) has (\\d+) columns but (\\d+) values were supplied$"),
         QStringLiteral("表 \\1 有 \\2 个字段，但给出 \\3 个值")},
        {QRegularExpression("^database is locked$"), QStringLiteral("数据库正被其他程序使用")},
        {QRegularExpression("^(database (?:table|schema) is locked.*)$"),
         QStringLiteral("表正被读取，不能修改或删除（\\1）")},
        {QRegularExpression("^interrupted$"), QStringLiteral("操作已中断")},
        {QRegularExpression("^out of memory$"), QStringLiteral("内存不足")},
        {QRegularExpression("^database disk image is malformed$"), QStringLiteral("数据库文件已损坏")},
        {QRegularExpression("^unable to open database file$"), QStringLiteral("无法打开数据库文件")},
        {QRegularExpression("^datatype mismatch$"), QStringLiteral("数据类型不符")},
        {QRegularExpression("^file is not a database$"), QStringLiteral("文件不是有效的数据库")},
        {QRegularExpression("^attempt to write a readonly database$"), QStringLiteral("数据库只读，不能写入")},
        {QRegularExpression("^disk I/O error$"), QStringLiteral("磁盘读写错误")},
        {QRegularExpression("^database or disk is full$"), QStringLiteral("磁盘空间已满")},
        {QRegularExpression("^incomplete input$"), QStringLiteral("语句不完整")},
        {QRegularExpression("^parser stack overflow$"), QStringLiteral("语句嵌套过深，无法分析")},
    };
    for (const auto &[re, text] : rules) {
        auto match = re.match(m);
        if (match.hasMatch()) {
            QString out = text;
            for (int i = 1; i <= match.lastCapturedIndex(); ++i)
                out.replace(QStringLiteral("\\%1").arg(i), match.captured(i));
            return out;
        }
    }
    // SQLite's own words only as the detail of a sentence the auditor reads.
    if (m.isEmpty() || m.front().unicode() >= 0x80)
        return m;
    return QStringLiteral("数据库报告错误（%1）").arg(m);
}

// The name an auditor knows a table by: the project's query dictionary's,
// else that of a standard book; "" for other tables.
QString knownTableName(sqlite3 *db, const QString &table)
{
    QString name;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT knamec FROM main.zfind1v2 WHERE knamee = ?1 COLLATE NOCASE AND knamec <> '' "
                           "ORDER BY klx LIMIT 1",
                           -1, &st, nullptr) == SQLITE_OK) {
        const QByteArray t = table.toUtf8();
        sqlite3_bind_text(st, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW)
            name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    if (!name.isEmpty())
        return name;
    // Names compared, never put into SQL: the ledger's tables are read through their gate only.
    const QString t = table.toLower();
    if (t == QLatin1String("flz"))
        return QStringLiteral("分类帐");
    if (t == QLatin1String("mxz"))
        return QStringLiteral("明细帐");
    if (t == QLatin1String("flzyf"))
        return QStringLiteral("月份表");
    static const QHash<QString, QString> books = {
        {"kmk", QStringLiteral("科目库")}, {"pzk", QStringLiteral("凭证库")},     {"kmye", QStringLiteral("科目余额库")},
        {"wlk", QStringLiteral("往来库")}, {"kmcd", QStringLiteral("科目级次表")},
    };
    return books.value(t);
}

QString sqliteMessage(sqlite3 *db)
{
    if (!db)
        return QStringLiteral("无法打开数据库");
    const QString said = QString::fromUtf8(sqlite3_errmsg(db));
    // A table read through a view is named with its schema ("main.KMK"):
    // the auditor reads the table's own name and the name he knows it by.
    static const QRegularExpression missing(QStringLiteral(R"(^no such table: (?:\w+\.)?(\S+)$)"));
    if (const auto m = missing.match(said); m.hasMatch()) {
        const QString table = m.captured(1);
        const QString known = knownTableName(db, table);
        return known.isEmpty() ? QStringLiteral("表不存在：%1").arg(table)
                               : QStringLiteral("表不存在：%1（%2）").arg(known, table);
    }
    return inChinese(said);
}

[[noreturn]] void fail(sqlite3 *db, const QString &what, const QString &sql)
{
    int code = db ? sqlite3_extended_errcode(db) : SQLITE_ERROR;
    throw DbError(what + "：" + sqliteMessage(db), sql, code);
}

bool hasGenerationTable(sqlite3 *db)
{
    sqlite3_stmt *st = nullptr;
    const char *sql = "SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = 'table_generation'";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return false;
    }
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return found;
}

using ReaderList = std::vector<std::pair<const void *, std::function<void()>>>;

// By connection. Runs on worker threads write on their own connections,
// so the list is shared under a lock.
std::map<sqlite3 *, ReaderList> &openReaders()
{
    static auto *readers = new std::map<sqlite3 *, ReaderList>;
    return *readers;
}

std::mutex &openReadersMutex()
{
    static auto *m = new std::mutex;
    return *m;
}

} // namespace

void addOpenReader(Database &db, const void *owner, std::function<void()> release)
{
    if (!db.handle())
        return;
    std::lock_guard<std::mutex> lock(openReadersMutex());
    ReaderList &list = openReaders()[db.handle()];
    for (auto &reader : list)
        if (reader.first == owner) {
            reader.second = std::move(release);
            return;
        }
    list.emplace_back(owner, std::move(release));
}

void removeOpenReader(Database &db, const void *owner)
{
    std::lock_guard<std::mutex> lock(openReadersMutex());
    auto it = openReaders().find(db.handle());
    if (it == openReaders().end())
        return;
    std::erase_if(it->second, [owner](const auto &reader) { return reader.first == owner; });
    if (it->second.empty())
        openReaders().erase(it);
}

namespace {

using WriteCounter = std::atomic<unsigned long long>;

std::map<sqlite3 *, std::unique_ptr<WriteCounter>> &writeCounters()
{
    static std::map<sqlite3 *, std::unique_ptr<WriteCounter>> counters;
    return counters;
}

void countWrite(void *counter, int, const char *schema, const char *, sqlite3_int64)
{
    if (qstrcmp(schema, "temp") != 0)
        static_cast<WriteCounter *>(counter)->fetch_add(1, std::memory_order_relaxed);
}

// Rows written outside the temp schema, counted from the connection's opening.
void countWrites(sqlite3 *connection)
{
    std::lock_guard<std::mutex> lock(openReadersMutex());
    auto &counter = writeCounters()[connection];
    counter = std::make_unique<WriteCounter>(0);
    sqlite3_update_hook(connection, &countWrite, counter.get());
}

void forgetWrites(sqlite3 *connection)
{
    std::lock_guard<std::mutex> lock(openReadersMutex());
    writeCounters().erase(connection);
}

} // namespace

unsigned long long connectionWrites(sqlite3 *connection)
{
    std::lock_guard<std::mutex> lock(openReadersMutex());
    auto it = writeCounters().find(connection);
    return it == writeCounters().end() ? 0 : it->second->load(std::memory_order_relaxed);
}

void releaseOpenReaders(sqlite3 *connection)
{
    ReaderList readers;
    {
        std::lock_guard<std::mutex> lock(openReadersMutex());
        auto it = openReaders().find(connection);
        if (it == openReaders().end())
            return;
        // A release removes its own entry: run them from the list taken out.
        readers = std::move(it->second);
        openReaders().erase(it);
    }
    for (const auto &reader : readers)
        reader.second();
}

namespace {
thread_local Doing *t_doing = nullptr;
std::mutex &statementLogMutex()
{
    static auto *m = new std::mutex;
    return *m;
}
} // namespace

Doing::Doing(const QString &what) : m_what(what), m_outer(std::exchange(t_doing, this)) {}

Doing::~Doing()
{
    t_doing = m_outer;
}

QString Doing::current()
{
    const Doing *d = t_doing;
    while (d && d->m_outer)
        d = d->m_outer;
    return d ? d->m_what : QString();
}

DbError::DbError(const QString &message, const QString &statement, int code)
    : std::runtime_error(message.toStdString()), m_message(message), m_statement(statement), m_code(code)
{
}

QString statementLogPath()
{
    return sys::configHome() + QStringLiteral("/logs/statements.log");
}

bool logStatement(const QString &message, const QString &statement)
{
    const QString path = statementLogPath();
    std::lock_guard<std::mutex> lock(statementLogMutex());
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (QFileInfo(path).isSymLink())
        return false;
    // A log grown past a few megabytes starts again.
    if (QFileInfo(path).size() > 4 * 1024 * 1024)
        QFile::remove(path);
    QFile log(path);
    if (!log.open(QIODevice::Append | QIODevice::Text))
        return false;
    const QString entry = QDateTime::currentDateTime().toString(Qt::ISODate) + "  " + message + "\n" + statement +
                          "\n\n";
    return log.write(entry.toUtf8()) > 0;
}

// The user reads what did not finish and why; the statement goes to the log.
QString DbError::fullText() const
{
    if (m_statement.isEmpty())
        return m_message;
    const QString doing = Doing::current();
    const QString text = QStringLiteral("%1未能完成：%2").arg(doing.isEmpty() ? QStringLiteral("数据库操作") : doing,
                                                            m_message);
    if (!logStatement(text, m_statement))
        return text;
    return text + QStringLiteral("\n（出错的语句已记入日志 %1）").arg(statementLogPath());
}

void Database::addConnectionHook(ConnectionHook hook)
{
    std::lock_guard<std::mutex> lock(hookMutex());
    for (auto h : hooks())
        if (h == hook)
            return;
    hooks().push_back(hook);
}

Database::~Database()
{
    close();
}

std::shared_ptr<Database> Database::open(const QString &path, Mode mode)
{
    auto db = std::make_shared<Database>();
    int flags = SQLITE_OPEN_URI;
    switch (mode) {
    case Mode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    case Mode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case Mode::Create: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    }
    // "file:…?…" names are SQLite URIs (a client's file opened immutable).
    if (mode != Mode::Create && path != ":memory:" && !path.startsWith("file:") && !QFileInfo::exists(path))
        throw DbError(QStringLiteral("数据库文件不存在：%1").arg(path));
    // SQLite would wait on a FIFO, write into a device and put its journal
    // beside either.
    if (path != ":memory:" && !path.startsWith("file:"))
        if (const QString problem = sys::notRegularFileProblem(path, QStringLiteral("数据库文件")); !problem.isEmpty())
            throw DbError(problem);
    sqlite3 *handle = nullptr;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        QString msg = QStringLiteral("无法打开数据库 %1：%2").arg(path, sqliteMessage(handle));
        sqlite3_close(handle);
        throw DbError(msg, {}, rc);
    }
    if (!addLive(handle)) {
        // A thread opening while the program ends would keep the -wal it closes.
        sqlite3_close(handle);
        throw DbError(QStringLiteral("程序正在结束，未打开数据库 %1").arg(path));
    }
    db->m_db = handle;
    db->m_path = path;
    sqlite3_busy_timeout(handle, BusyMilliseconds);
    sqlite3_extended_result_codes(handle, 1);
    if (mode != Mode::ReadOnly && path != ":memory:") {
        sqlite3_exec(handle, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        // A log a large run grew is cut back by the next checkpoint that
        // empties it, not kept at its largest until the file closes.
        const QByteArray limit = "PRAGMA journal_size_limit=" + QByteArray::number(LogLimitBytes);
        sqlite3_exec(handle, limit.constData(), nullptr, nullptr, nullptr);
    }
    sqlite3_exec(handle, "PRAGMA foreign_keys=OFF", nullptr, nullptr, nullptr);
    countWrites(handle);
    detail::watchTableUses(handle);
    db->m_tracked = hasGenerationTable(handle);
    // The Jet functions go on every connection, before any caller's hook.
    static const bool jetHookInstalled = (addConnectionHook(&jet::registerFunctions), true);
    (void)jetHookInstalled;
    static const bool moneyHookInstalled = (addConnectionHook(&registerMoneyFunctions), true);
    (void)moneyHookInstalled;
    std::vector<ConnectionHook> list;
    {
        std::lock_guard<std::mutex> lock(hookMutex());
        list = hooks();
    }
    for (auto hook : list)
        hook(handle);
    if (mode != Mode::ReadOnly)
        if (const QString file = db->walFile(); !file.isEmpty())
            db->m_logFile = QFile::encodeName(file) + "-wal";
    return db;
}

bool isOpenInProcess(const QString &path)
{
    struct stat wanted {};
    if (::stat(QFile::encodeName(path).constData(), &wanted) != 0)
        return false;
    std::lock_guard<std::mutex> lock(liveMutex());
    for (sqlite3 *handle : liveHandles())
        for (int i = 0; const char *schema = sqlite3_db_name(handle, i); ++i) {
            const char *file = sqlite3_db_filename(handle, schema);
            struct stat st {};
            if (file && *file && ::stat(file, &st) == 0 && st.st_dev == wanted.st_dev && st.st_ino == wanted.st_ino)
                return true;
        }
    return false;
}

sqlite3 *openThreadConnection(const QByteArray &file, int flags)
{
    {
        std::lock_guard<std::mutex> lock(liveMutex());
        if (endingNow())
            return nullptr;
    }
    sqlite3 *handle = nullptr;
    if (sqlite3_open_v2(file.constData(), &handle, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(handle);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(liveMutex());
    if (endingNow()) {
        sqlite3_close(handle);
        return nullptr;
    }
    threadHandles().insert(handle);
    return handle;
}

void closeThreadConnection(sqlite3 *handle)
{
    if (!handle)
        return;
    {
        // Closed under the lock: the end neither interrupts a closed handle
        // nor closes the file while this one still has it.
        std::lock_guard<std::mutex> lock(liveMutex());
        threadHandles().erase(handle);
        sqlite3_close(handle);
    }
    connectionClosed().notify_all();
}

HelperWork::HelperWork()
{
    std::lock_guard<std::mutex> lock(liveMutex());
    if (endingNow())
        return;
    ++helperWorkUnderWay();
    m_began = true;
}

HelperWork::~HelperWork()
{
    if (!m_began)
        return;
    {
        std::lock_guard<std::mutex> lock(liveMutex());
        --helperWorkUnderWay();
    }
    connectionClosed().notify_all();
}

void closeEveryConnectionForEnd()
{
    std::set<sqlite3 *> handles;
    {
        std::unique_lock<std::mutex> lock(liveMutex());
        endingNow() = true;
        // A worker's own connection is its thread's to close, and a
        // helper's work its own to end: each stops at its next step, and a
        // connection is never closed under a thread still at it. Closes
        // begun elsewhere are let finish. A thread that never comes back is
        // not waited for long.
        for (sqlite3 *handle : threadHandles())
            sqlite3_interrupt(handle);
        for (sqlite3 *handle : liveHandles())
            sqlite3_interrupt(handle);
        connectionClosed().wait_for(lock, std::chrono::seconds(5), [] {
            return threadHandles().empty() && closesUnderWay() == 0 && helperWorkUnderWay() == 0;
        });
        handles.swap(liveHandles());
    }
    // A statement still running on another thread stops at its next step.
    for (sqlite3 *handle : handles)
        sqlite3_interrupt(handle);
    // Only a connection that may write folds the log back, and only the last
    // one to close a file: the read-only ones go first.
    std::vector<sqlite3 *> order(handles.begin(), handles.end());
    std::stable_partition(order.begin(), order.end(),
                          [](sqlite3 *h) { return sqlite3_db_readonly(h, "main") == 1; });
    for (sqlite3 *handle : order) {
        sqlite3_mutex *held = sqlite3_db_mutex(handle);
        sqlite3_mutex_enter(held);
        releaseOpenReaders(handle);
        sqlite3_update_hook(handle, nullptr, nullptr);
        // Their holders never run again: a statement left prepared would keep
        // the connection open past its close, and its -wal with it. One this
        // thread is inside of (a progress callback) is never returned to.
        while (sqlite3_stmt *statement = sqlite3_next_stmt(handle, nullptr))
            sqlite3_finalize(statement);
        if (!sqlite3_get_autocommit(handle))
            sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        // The interrupt stays set on a connection with nothing running, and
        // the close's checkpoint would stop at it and keep the -wal: a
        // statement begun with nothing else running clears it.
        sqlite3_exec(handle, "SELECT 1", nullptr, nullptr, nullptr);
        sqlite3_mutex_leave(held);
        // The last connection to a file folds its -wal back and removes it.
        sqlite3_close_v2(handle);
    }
}

void copyDatabaseFile(const QString &source, const QString &target)
{
    auto from = Database::open(source, Database::Mode::ReadOnly);
    auto to = Database::open(target, Database::Mode::Create);
    sqlite3_backup *backup = sqlite3_backup_init(to->handle(), "main", from->handle(), "main");
    if (!backup)
        throw DbError(QStringLiteral("无法复制数据库 %1：%2").arg(source, sqliteMessage(to->handle())));
    const int step = sqlite3_backup_step(backup, -1);
    const int rc = sqlite3_backup_finish(backup);
    if (step != SQLITE_DONE || rc != SQLITE_OK)
        throw DbError(QStringLiteral("无法把数据库 %1 复制为 %2：%3").arg(source, target, sqliteMessage(to->handle())), {},
                      rc != SQLITE_OK ? rc : step);
}

std::shared_ptr<Database> Database::openMemory()
{
    return open(":memory:", Mode::Create);
}

void Database::reopen(const QString &path, Mode mode)
{
    close();
    auto fresh = open(path, mode);
    std::swap(m_db, fresh->m_db);
    std::swap(m_path, fresh->m_path);
    std::swap(m_tracked, fresh->m_tracked);
    std::swap(m_logFile, fresh->m_logFile);
    m_written.clear();
}

void Database::close()
{
    releaseOpenReaders(m_db);
    if (m_db) {
        if (removeLive(m_db)) {
            sqlite3_update_hook(m_db, nullptr, nullptr);
            sqlite3_close_v2(m_db);
            closeEnded();
        }
        forgetWrites(m_db);
        m_db = nullptr;
    }
}

void Database::exec(const QString &sql)
{
    if (!m_db)
        throw DbError(QStringLiteral("数据库未打开"), sql);
    releaseOpenReaders(m_db);
    const QByteArray utf8 = sql.toUtf8();
    sys::clearUpperVectorState();
    const detail::Compiling compiling(sql);
    // Statement by statement, so that each write raises its tables'
    // generations with it.
    const char *at = utf8.constData();
    const char *const end = at + utf8.size();
    while (at < end) {
        sqlite3_stmt *st = nullptr;
        const char *tail = nullptr;
        QStringList writes;
        int rc;
        {
            const detail::CollectingWrites collecting(&writes);
            rc = sqlite3_prepare_v2(m_db, at, int(end - at), &st, &tail);
        }
        if (rc != SQLITE_OK) {
            const QString msg = sqliteMessage(m_db);
            sqlite3_finalize(st);
            throw DbError(QStringLiteral("执行语句失败：") + msg, sql, rc);
        }
        if (!tail || tail <= at)
            tail = end;
        at = tail;
        if (!st)
            continue;  // blanks or a comment
        WriteOfTables write(*this, writes);
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            const QString msg = sqliteMessage(m_db);
            sqlite3_finalize(st);
            write.failed();
            throw DbError(QStringLiteral("执行语句失败：") + msg, sql, rc);
        }
        const bool wrote = !sqlite3_stmt_readonly(st);
        sqlite3_finalize(st);
        write.done();
        if (wrote)
            trimLog();
    }
}

int Database::execute(const QString &sql, const QVariantList &params)
{
    Statement st = prepare(sql);
    st.bindAll(params);
    return st.run();
}

Statement Database::prepare(const QString &sql)
{
    return Statement(this, sql);
}

QVariant Database::scalar(const QString &sql, const QVariantList &params)
{
    Statement st = prepare(sql);
    st.bindAll(params);
    if (st.next())
        return st.value(0);
    return {};
}

QVector<QVariantList> Database::rows(const QString &sql, const QVariantList &params)
{
    Statement st = prepare(sql);
    st.bindAll(params);
    QVector<QVariantList> out;
    while (st.next())
        out.push_back(st.row());
    return out;
}

qint64 Database::lastInsertId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

QString Database::walFile()
{
    const char *file = sqlite3_db_filename(m_db, "main");
    if (!file || !*file)
        return {};
    try {
        if (scalar("PRAGMA main.journal_mode").toString().compare("wal", Qt::CaseInsensitive) != 0)
            return {};
    } catch (const DbError &) {
        return {};
    }
    return QString::fromUtf8(file);
}

bool Database::tableExists(const QString &table, const QString &schema)
{
    QString sql = QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE type IN ('table','view') AND name = ?1 COLLATE NOCASE")
                      .arg(quoteIdentifier(schema));
    return scalar(sql, {table}).isValid();
}

QStringList Database::columns(const QString &table, const QString &schema)
{
    QStringList out;
    Statement st = prepare(QStringLiteral("PRAGMA %1.table_info(%2)").arg(quoteIdentifier(schema), quoteIdentifier(table)));
    while (st.next())
        out << st.text(1);
    return out;
}

QString Database::columnType(const QString &table, const QString &column, const QString &schema)
{
    Statement st = prepare(QStringLiteral("PRAGMA %1.table_info(%2)").arg(quoteIdentifier(schema), quoteIdentifier(table)));
    while (st.next())
        if (st.text(1).compare(column, Qt::CaseInsensitive) == 0)
            return st.text(2).toUpper();
    return {};
}

QStringList Database::tables(const QString &schema)
{
    QStringList out;
    Statement st = prepare(QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name")
                               .arg(quoteIdentifier(schema)));
    while (st.next())
        out << st.text(0);
    return out;
}

void Database::attach(const QString &path, const QString &schemaName)
{
    execute(QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(quoteIdentifier(schemaName)), {path});
}

void Database::detach(const QString &schemaName)
{
    exec(QStringLiteral("DETACH DATABASE %1").arg(quoteIdentifier(schemaName)));
}

bool Database::isAttached(const QString &schemaName)
{
    Statement st = prepare("PRAGMA database_list");
    while (st.next())
        if (st.text(1).compare(schemaName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// ---- Statement ----

Statement::Statement(Database *db, const QString &sql) : m_db(db), m_sql(sql)
{
    if (!db || !db->handle())
        throw DbError(QStringLiteral("数据库未打开"), sql);
    QByteArray utf8 = sql.toUtf8();
    const char *tail = nullptr;
    const detail::Compiling compiling(sql);
    int rc;
    {
        const detail::CollectingWrites collecting(&m_writes);
        rc = sqlite3_prepare_v2(db->handle(), utf8.constData(), int(utf8.size()), &m_stmt, &tail);
    }
    if (rc != SQLITE_OK)
        fail(db->handle(), QStringLiteral("语句有误"), sql);
    if (m_stmt && !sqlite3_stmt_readonly(m_stmt))
        releaseOpenReaders(db->handle());
    // Made inside a transaction, it writes in it: noted now, also for a
    // caller that steps the handle itself.
    if (!m_writes.isEmpty() && db->m_tracked && !sqlite3_get_autocommit(db->handle())) {
        db->noteWrites(m_writes);
        m_notedIn = db->m_transaction;
    }
}

Statement::~Statement()
{
    if (m_write && m_stmt)
        sqlite3_reset(m_stmt);
    endWrite(true);
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

Statement::Statement(Statement &&other) noexcept
    : m_db(other.m_db), m_stmt(other.m_stmt), m_sql(std::move(other.m_sql)), m_writes(std::move(other.m_writes)),
      m_write(std::move(other.m_write)), m_notedIn(other.m_notedIn), m_changes(other.m_changes)
{
    other.m_stmt = nullptr;
}

Statement &Statement::operator=(Statement &&other) noexcept
{
    if (this != &other) {
        if (m_write && m_stmt)
            sqlite3_reset(m_stmt);
        endWrite(true);
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = other.m_stmt;
        m_sql = std::move(other.m_sql);
        m_writes = std::move(other.m_writes);
        m_write = std::move(other.m_write);
        m_notedIn = other.m_notedIn;
        m_changes = other.m_changes;
        other.m_stmt = nullptr;
    }
    return *this;
}

void Statement::endWrite(bool ok)
{
    if (!m_write)
        return;
    auto write = std::move(m_write);
    try {
        if (ok)
            write->done();
        else
            write->failed();
    } catch (const DbError &) {
        // The transaction of its own is rolled back with the write.
    }
}

Statement &Statement::bind(int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    if (!m_stmt)
        return *this;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::Short:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            QByteArray b = value.toByteArray();
            rc = sqlite3_bind_blob(m_stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            QByteArray t = value.toString().toUtf8();
            rc = sqlite3_bind_text(m_stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        fail(m_db->handle(), QStringLiteral("绑定参数失败"), m_sql);
    return *this;
}

Statement &Statement::bindAll(const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values[i]);
    return *this;
}

bool Statement::next()
{
    if (!m_stmt)
        return false;
    sys::clearUpperVectorState();
    if (!m_writes.isEmpty() && !m_write && m_db->m_tracked && !sqlite3_stmt_busy(m_stmt)) {
        if (sqlite3_get_autocommit(m_db->handle())) {
            m_write = std::make_unique<WriteOfTables>(*m_db, m_writes);
        } else if (m_notedIn != m_db->m_transaction || m_notedIn == 0) {
            // Once a transaction: a statement run for every row costs nothing more.
            m_db->noteWrites(m_writes);
            m_notedIn = m_db->m_transaction;
        }
    }
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE) {
        m_changes = sqlite3_changes(m_db->handle());
        if (m_write) {
            sqlite3_reset(m_stmt);
            endWrite(true);
        }
        if (!sqlite3_stmt_readonly(m_stmt))
            m_db->trimLog();
        return false;
    }
    QString msg = sqliteMessage(m_db->handle());
    sqlite3_reset(m_stmt);
    endWrite(false);
    throw DbError(QStringLiteral("执行语句失败：") + msg, m_sql, rc);
}

int Statement::run()
{
    m_changes = 0;
    while (next()) {
    }
    sqlite3_reset(m_stmt);
    return m_changes;
}

void Statement::reset()
{
    if (m_stmt) {
        sqlite3_reset(m_stmt);
        endWrite(true);
        sqlite3_clear_bindings(m_stmt);
    }
}

int Statement::columnCount() const
{
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

QString Statement::columnName(int i) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, i));
}

QVariant Statement::value(int i) const
{
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(m_stmt, i)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(m_stmt, i));
    case SQLITE_TEXT: return QVariant(text(i));
    case SQLITE_BLOB: {
        const void *p = sqlite3_column_blob(m_stmt, i);
        return QVariant(QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(m_stmt, i)));
    }
    default: return QVariant();
    }
}

QString Statement::text(int i) const
{
    const unsigned char *t = sqlite3_column_text(m_stmt, i);
    if (!t)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char *>(t), sqlite3_column_bytes(m_stmt, i));
}

double Statement::real(int i) const { return sqlite3_column_double(m_stmt, i); }
qint64 Statement::integer(int i) const { return sqlite3_column_int64(m_stmt, i); }
bool Statement::isNull(int i) const { return sqlite3_column_type(m_stmt, i) == SQLITE_NULL; }

QVariantList Statement::row() const
{
    QVariantList out;
    int n = columnCount();
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out << value(i);
    return out;
}

// ---- Transaction ----

Transaction::Transaction(Database &db, Lock lock) : m_db(db)
{
    static std::atomic<int> counter{0};
    m_name = QStringLiteral("ad_tx_%1").arg(++counter);
    m_outer = m_db.handle() && sqlite3_get_autocommit(m_db.handle());
    if (m_outer && lock == Immediate) {
        m_db.exec("BEGIN IMMEDIATE");
        m_began = true;
    }
    try {
        m_db.exec(QStringLiteral("SAVEPOINT %1").arg(m_name));
    } catch (const DbError &) {
        if (m_began)
            sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    if (m_outer) {
        m_db.m_written.clear();
        ++m_db.m_transaction;
    }
}

Transaction::~Transaction()
{
    if (!m_done && m_db.handle()) {
        releaseOpenReaders(m_db.handle());
        QByteArray rb = QStringLiteral("ROLLBACK TO %1; RELEASE %1").arg(m_name).toUtf8();
        sqlite3_exec(m_db.handle(), rb.constData(), nullptr, nullptr, nullptr);
        // Apart: it ends the BEGIN also where the savepoint had gone already.
        if (m_began && !sqlite3_get_autocommit(m_db.handle()))
            sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        if (m_outer) {
            m_db.m_written.clear();
            // A large write given up leaves what it spilled in the log.
            m_db.trimLog();
        }
    }
}

void Transaction::commit()
{
    if (m_outer && !m_db.m_written.isEmpty())
        m_db.raiseGenerations(std::exchange(m_db.m_written, {}));
    m_db.exec(QStringLiteral("RELEASE %1").arg(m_name));
    if (m_began)
        m_db.exec("COMMIT");
    m_done = true;
    if (m_outer)
        m_db.trimLog();
}

void Database::trimLog()
{
    if (m_logFile.isEmpty() || m_logKeptBeside > 0 || m_trimming || !m_db || !sqlite3_get_autocommit(m_db))
        return;
    struct stat st {};
    if (::stat(m_logFile.constData(), &st) != 0 || st.st_size <= LogLimitBytes)
        return;
    // The commit's own checkpoint has copied what it could: this empties
    // the log, or copies on where a reader had held it back.
    m_trimming = true;
    truncateWal(*this);
    m_trimming = false;
}

// ---- Generations ----

void Database::noteWrites(const QStringList &tables)
{
    for (const QString &t : tables)
        if (!m_written.contains(t, Qt::CaseInsensitive))
            m_written << t;
}

void Database::raiseGenerations(const QStringList &tables)
{
    if (!m_db || !m_tracked)
        return;
    static const QByteArray sql = QStringLiteral("INSERT INTO main.%1 (name, generation) VALUES (?1, 1) "
                                                 "ON CONFLICT (name) DO UPDATE SET generation = generation + 1")
                                      .arg(QLatin1String(tableGenerationTable))
                                      .toUtf8();
    // The writer's own new row stays the one it reads back.
    struct KeepInsertId {
        sqlite3 *db;
        sqlite3_int64 id = sqlite3_last_insert_rowid(db);
        ~KeepInsertId() { sqlite3_set_last_insert_rowid(db, id); }
    } keep{m_db};
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        // The table went (a project file replaced by a copy of another kind).
        m_tracked = hasGenerationTable(m_db);
        if (m_tracked)
            fail(m_db, QStringLiteral("未能记录表的改动"), QString::fromUtf8(sql));
        return;
    }
    for (const QString &t : tables) {
        if (t.compare(QLatin1String(tableGenerationTable), Qt::CaseInsensitive) == 0)
            continue;
        const QByteArray name = t.toUtf8();
        sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) {
            sqlite3_finalize(st);
            fail(m_db, QStringLiteral("未能记录表的改动"), QString::fromUtf8(sql));
        }
    }
    sqlite3_finalize(st);
}

WriteOfTables::WriteOfTables(Database &db, const QStringList &tables) : m_db(db), m_tables(tables)
{
    if (m_tables.isEmpty() || !m_db.m_db || !m_db.m_tracked)
        return;
    if (!sqlite3_get_autocommit(m_db.m_db)) {
        m_db.noteWrites(m_tables);
        return;
    }
    if (sqlite3_exec(m_db.m_db, "SAVEPOINT ad_table_write", nullptr, nullptr, nullptr) == SQLITE_OK)
        m_own = true;
}

WriteOfTables::~WriteOfTables()
{
    if (m_own)
        failed();
}

void WriteOfTables::done()
{
    if (!m_own)
        return;
    m_own = false;
    try {
        m_db.raiseGenerations(m_tables);
    } catch (...) {
        sqlite3_exec(m_db.m_db, "ROLLBACK TO ad_table_write; RELEASE ad_table_write", nullptr, nullptr, nullptr);
        throw;
    }
    if (sqlite3_exec(m_db.m_db, "RELEASE ad_table_write", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const QString msg = sqliteMessage(m_db.m_db);
        sqlite3_exec(m_db.m_db, "ROLLBACK TO ad_table_write; RELEASE ad_table_write", nullptr, nullptr, nullptr);
        throw DbError(QStringLiteral("执行语句失败：") + msg);
    }
}

void WriteOfTables::failed()
{
    if (!m_own)
        return;
    m_own = false;
    sqlite3_exec(m_db.m_db, "ROLLBACK TO ad_table_write; RELEASE ad_table_write", nullptr, nullptr, nullptr);
}

QString quoteIdentifier(const QString &name)
{
    QString n = name;
    n.replace('"', "\"\"");
    return '"' + n + '"';
}

} // namespace ad::db
