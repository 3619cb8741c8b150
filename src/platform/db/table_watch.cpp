/*
 * Tells a view when the data behind its rows has changed since they were read. read() stores a
 * state of the watched tables, the timer has look() compare it with the present one, and a
 * difference emits the notice, which the next read() or stop() takes back. wroteOwn() moves the
 * stored state forward after the window's own write.
 */
#include "platform/db/table_watch.h"

#include "platform/db/open_readers.h"
#include "platform/db/query_model.h"
#include "platform/db/table_generation.h"

#include <QTimer>
#include <sqlite3.h>
#include <utility>

namespace ad::db {

TableWatch::TableWatch(QObject *parent) : QObject(parent)
{
    m_timer = new QTimer(this);
    m_timer->setInterval(QueryModel::WatchMilliseconds);
    connect(m_timer, &QTimer::timeout, this, &TableWatch::look);
}

QVector<qint64> TableWatch::state() const
{
    if (!m_db || !m_db->handle())
        return {};
    if (m_db->tracksGenerations())
        return tableGenerationsSeen(*m_db, m_tables);
    // data_version does not move for commits made on this same connection, so a second number
    // covers those.
    return {m_db->scalar("PRAGMA main.data_version").toLongLong(), qint64(connectionWrites(m_db->handle()))};
}

void TableWatch::readBy(Database &db, const QStringList &statements)
{
    QStringList tables;
    if (db.tracksGenerations())
        for (const QString &sql : statements)
            for (const QString &t : tablesRead(db, sql))
                if (!tables.contains(t, Qt::CaseInsensitive))
                    tables << t;
    read(db, tables);
}

void TableWatch::read(Database &db, const QStringList &tables)
{
    // Only the pointer is kept: the database must outlive the watch or stop() must come first.
    m_db = &db;
    m_tables = tables;
    m_toldFor.clear();
    try {
        m_readFrom = state();
    } catch (const DbError &) {
        m_readFrom.clear();
    }
    m_timer->start();
    // The empty notice goes out only if a kept notice was showing.
    if (std::exchange(m_noticeOut, false))
        emit booksChanged(QString());
}

void TableWatch::wroteOwn()
{
    if (!m_db || m_tables.isEmpty())
        return;
    try {
        // Only when nothing else changed since the read: another writer's
        // change stays news.
        QVector<qint64> now = state();
        QVector<qint64> expected = m_readFrom;
        // A step of exactly one counts as the own write: from {5, 7} to {6, 7} is taken over,
        // while {7, 7} leaves m_readFrom as it was and look() reports it.
        for (int i = 0; i < now.size() && i < expected.size(); ++i)
            if (now[i] == expected[i] + 1)
                expected[i] = now[i];
        if (now == expected)
            m_readFrom = now;
    } catch (const DbError &) {
    }
}

void TableWatch::stop()
{
    m_timer->stop();
    m_db = nullptr;
    m_tables.clear();
    m_readFrom.clear();
    m_toldFor.clear();
    if (std::exchange(m_noticeOut, false))
        emit booksChanged(QString());
}

void TableWatch::look()
{
    // Not while the connection writes: its change may yet be undone.
    if (!m_db || !m_db->handle() || !sqlite3_get_autocommit(m_db->handle()))
        return;
    QVector<qint64> now;
    try {
        now = state();
    } catch (const DbError &) {
        return;  // a table gone: the next read says why
    }
    // With {5} read, {6} is told once and further looks at {6} stay silent; {7} is told again.
    if (now == m_readFrom || now == m_toldFor)
        return;
    m_toldFor = now;
    m_noticeOut = true;
    emit booksChanged(QueryModel::keptNotice());
}

} // namespace ad::db

namespace ad::db {

WatchedItemModel::WatchedItemModel(QObject *parent) : QStandardItemModel(parent), m_watch(new TableWatch(this))
{
    connect(m_watch, &TableWatch::booksChanged, this, &WatchedItemModel::booksChanged);
}

} // namespace ad::db
