#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace ad::db {

// A failed database operation: the Chinese message for the user, and the
// statement that failed for support.
class DbError : public std::runtime_error {
public:
    DbError(const QString &message, const QString &statement = {}, int code = 0);
    const QString &message() const { return m_message; }
    const QString &statement() const { return m_statement; }
    int code() const { return m_code; }
    // Message plus the statement, for a message box or stderr.
    QString fullText() const;

private:
    QString m_message;
    QString m_statement;
    int m_code;
};

class Statement;

// One SQLite connection. WAL, busy timeout, foreign keys off.
class Database {
public:
    enum class Mode { ReadWrite, ReadOnly, Create };

    Database() = default;
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    static std::shared_ptr<Database> open(const QString &path, Mode mode = Mode::ReadWrite);
    static std::shared_ptr<Database> openMemory();

    void close();
    // Closes the connection and opens it again on `path`, keeping this object
    // so that every holder reaches the new file. On failure it stays closed.
    void reopen(const QString &path, Mode mode = Mode::ReadWrite);
    bool isOpen() const { return m_db != nullptr; }
    const QString &path() const { return m_path; }
    sqlite3 *handle() const { return m_db; }

    // Runs one or more statements without parameters.
    void exec(const QString &sql);
    // Runs one statement with bound parameters; returns the changed-row count.
    int execute(const QString &sql, const QVariantList &params = {});
    Statement prepare(const QString &sql);
    // First column of the first row, or an invalid QVariant when none.
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    QVector<QVariantList> rows(const QString &sql, const QVariantList &params = {});
    qint64 lastInsertId() const;

    // The file when it is in WAL mode, where a connection of its own can read
    // beside this one; empty for a database in memory or off WAL.
    QString walFile();
    // How long a statement waits for another connection's lock.
    static constexpr int BusyMilliseconds = 5000;
    // The most a write-ahead log keeps of its file once a large write is
    // folded back into the database.
    static constexpr qint64 LogLimitBytes = 64 * 1024 * 1024;
    // A log a large write grew past the limit is folded back and emptied at
    // the end of that write (outside a transaction), so that it is not left
    // for the next writer. Waits for no other connection: one still reading
    // from the log leaves it for the next commit. Cheap when the log is small.
    void trimLog();
    // A run whose log a connection of its own folds back beside it
    // (WalCheckpointer): no trimming at its commits meanwhile.
    void keepLogBeside(bool on) { m_logKeptBeside += on ? 1 : -1; }

    bool tableExists(const QString &table, const QString &schema = "main");
    QStringList columns(const QString &table, const QString &schema = "main");
    // Declared type of a column (upper case), empty when unknown.
    QString columnType(const QString &table, const QString &column, const QString &schema = "main");
    QStringList tables(const QString &schema = "main");

    void attach(const QString &path, const QString &schemaName);
    void detach(const QString &schemaName);
    bool isAttached(const QString &schemaName);

    // Hooks run on every connection right after it opens (the Jet functions
    // register themselves here).
    using ConnectionHook = void (*)(sqlite3 *);
    static void addConnectionHook(ConnectionHook hook);

    // Whether main keeps table generations (table_generation.h).
    bool tracksGenerations() const { return m_tracked; }
    void noteTracksGenerations(bool on) { m_tracked = on; }
    // The tables of main this connection wrote in the transaction open now:
    // their generations rise by one when it commits.
    const QStringList &pendingWrites() const { return m_written; }

private:
    friend class Statement;
    friend class Transaction;
    friend class WriteOfTables;
    // The tables of main written in the transaction open now.
    void noteWrites(const QStringList &tables);
    // Raises the generations of the tables written, inside the transaction.
    void raiseGenerations(const QStringList &tables);

    sqlite3 *m_db = nullptr;
    QString m_path;
    QByteArray m_logFile;  // "<file>-wal" of a file in WAL mode
    int m_logKeptBeside = 0;
    bool m_trimming = false;
    bool m_tracked = false;
    QStringList m_written;
    quint64 m_transaction = 0;  // counts the transactions begun
};

// One statement's write to tables of main: outside a transaction it runs
// in one of its own, which raises the tables' generations before it commits.
class WriteOfTables {
public:
    WriteOfTables(Database &db, const QStringList &tables);
    ~WriteOfTables();
    void done();
    void failed();

private:
    Database &m_db;
    QStringList m_tables;
    bool m_own = false;
};

using DatabasePtr = std::shared_ptr<Database>;

// A prepared statement. Parameters are 1-based as in SQLite.
class Statement {
public:
    Statement(Database *db, const QString &sql);
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, const QVariant &value);
    Statement &bindAll(const QVariantList &values);
    // Steps once; true while a row is available.
    bool next();
    // Runs to completion; returns the changed-row count.
    int run();
    void reset();

    int columnCount() const;
    QString columnName(int i) const;
    QVariant value(int i) const;
    QString text(int i) const;
    double real(int i) const;
    qint64 integer(int i) const;
    bool isNull(int i) const;
    QVariantList row() const;

    const QString &sql() const { return m_sql; }
    sqlite3_stmt *handle() const { return m_stmt; }

private:
    void endWrite(bool ok);

    Database *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    QString m_sql;
    QStringList m_writes;  // tables of main it writes
    std::unique_ptr<WriteOfTables> m_write;  // while it steps
    quint64 m_notedIn = 0;  // the transaction its writes were noted in
    int m_changes = 0;
};

// A transaction (a savepoint when nested). Rolls back unless committed.
class Transaction {
public:
    // Immediate: an outer one takes the write lock at once, so that a
    // writer of another connection is waited for (the busy timeout) instead
    // of failing the first write after a read.
    enum Lock { Deferred, Immediate };
    explicit Transaction(Database &db, Lock lock = Deferred);
    ~Transaction();
    void commit();

private:
    Database &m_db;
    QString m_name;
    bool m_done = false;
    bool m_outer = false;  // begins the transaction, not a savepoint in one
    bool m_began = false;  // the outer one, begun immediate: its savepoint sits inside a BEGIN
};

// Quotes an identifier for SQLite ("a""b").
QString quoteIdentifier(const QString &name);

} // namespace ad::db
