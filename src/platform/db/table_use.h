#pragma once
// The tables a statement reads and writes, as SQLite resolves them while it
// compiles the statement: views, aliases, quoted and qualified names and
// names put together at run time all come out as the table they reach.

#include "platform/db/database.h"

#include <QString>
#include <QVector>
#include <functional>

namespace ad::db {

struct TableUse {
    QString schema;  // main, temp or an attached database's name
    QString table;
    bool write = false;       // insert, update, delete, create, drop or alter
    bool definition = false;  // create, drop or alter
};

// What `sql` (one statement or several) would use on `db`, without running
// it. Throws DbError when a statement cannot be compiled.
QVector<TableUse> tablesUsed(Database &db, const QString &sql);

// Test support: every table use of every statement that a connection of this
// process compiles from now on, with the connection and the statement's text
// (empty for a statement compiled outside this layer). An empty observer
// stops watching.
using TableUseObserver = std::function<void(sqlite3 *connection, const QString &sql, const TableUse &use)>;
void observeTableUses(TableUseObserver observer);

// While one lives, the tables of main that the statements this thread
// compiles read and write are noted (one inside another notes for both): what
// a run computed its result from, to be watched while the result shows.
class TablesUsedHere {
public:
    TablesUsedHere();
    ~TablesUsedHere();
    TablesUsedHere(const TablesUsedHere &) = delete;
    TablesUsedHere &operator=(const TablesUsedHere &) = delete;
    // The tables read and not written meanwhile (a work table the run wrote
    // and read back is its own).
    QStringList sources() const;
    void note(const QString &table, bool write);

private:
    TablesUsedHere *m_previous;
    QStringList m_read, m_written;
};

namespace detail {
// The text this thread is compiling, for the observer.
QString compilingSql();
class Compiling {
public:
    explicit Compiling(const QString &sql);
    ~Compiling();

private:
    const QString *m_previous;
};
// While one lives, the tables of main that the statements this thread
// compiles write go into `into`.
class CollectingWrites {
public:
    explicit CollectingWrites(QStringList *into);
    ~CollectingWrites();

private:
    QStringList *m_previous;
};
// Every connection sees its statements' tables as they compile.
void watchTableUses(sqlite3 *connection);
} // namespace detail

} // namespace ad::db
