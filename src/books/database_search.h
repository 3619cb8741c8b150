#pragma once

#include "import/template_store.h"

#include <QString>
#include <QStringList>
#include "books/search_session.h"

#include <atomic>
#include <functional>
#include <memory>

namespace ad::import {
class ClientSource;
}

namespace ad::books {

// Searching the client's source database for a value in every field of
// every row. The source is only read; each search opens its own connection.
namespace dbsearch {

constexpr int kHitLimit = 30000;

struct SearchFailed {
    QString message;
};

// Opens a fresh connection to the source; throws SearchFailed.
using SourceFactory = std::function<std::unique_ptr<import::ClientSource>()>;
// The factory of a template's data source (text templates read the run
// copy of their text import under `workpath`).
SourceFactory sourceOf(const import::DataSourceSettings &settings, const QString &workpath, const QString &mbmc);
// Whether the source lists every table (a data source reached by a
// connection string or DSN) rather than only those holding rows.
bool listsEveryTable(const import::DataSourceSettings &settings);

// The tables to offer: those that open and hold rows (all with `every`).
QStringList listTables(import::ClientSource &source, bool every);

// "表名: T  lines: n  字段名: F  字段值: V"
QString hitLine(const QString &table, qint64 row, const QString &field, const QString &value);
struct HitPlace {
    QString table, field;
    qint64 row = 0;
    bool ok = false;
};
HitPlace parseHitLine(const QString &hit);

struct Sink {
    std::function<void(const QString &table)> tableStarted;
    std::function<void(const QString &hitLine)> hit;
    // "查找出的记录太多，最多只能显示30000条查找结果！", after the table.
    std::function<void()> limitReached;
};
struct Outcome {
    qint64 hits = 0;
    bool stopped = false, limited = false;
};

// Searches the tables in order; stops when `stop` is set (checked before
// each field), after the table where the cap was reached, or after the last
// table. Throws SearchFailed naming a table that cannot be read.
Outcome search(import::ClientSource &source, const QStringList &tables, const QString &value,
               const std::atomic_bool &stop, const Sink &sink);

} // namespace dbsearch

// The worker of the database search: opens its own connection and hands
// everything to the window by queued signals.
class TQFindThread : public SearchThread {
    Q_OBJECT
public:
    TQFindThread(dbsearch::SourceFactory factory, QStringList tables, QString value, QObject *parent = nullptr);

signals:
    void tableStarted(const QString &table);
    void hitFound(const QString &hitLine);
    void limitReached();
    void failed(const QString &message);

protected:
    void run() override;

private:
    dbsearch::SourceFactory m_factory;
    QStringList m_tables;
    QString m_value;
};

} // namespace ad::books
