#pragma once
// The watch of a model that reads its rows at once (an editable table, a
// list of totals) rather than through a QueryModel: it notes the generations
// of the tables the rows came from when they are read, looks again while the
// event loop is idle, and says once for each change that the rows shown are
// of the data as it was (`booksChanged`, the words of QueryModel's kept
// notice); a new read takes the notice back. On a database that keeps no
// generations it watches what the connection's data is as a whole.

#include "platform/db/database.h"

#include <QObject>
#include <QStringList>
#include <QVector>

class QTimer;

namespace ad::db {

class TableWatch : public QObject {
    Q_OBJECT
public:
    explicit TableWatch(QObject *parent = nullptr);

    // The rows shown were read now from `tables` of `db` (the tables of main
    // that the statements given read, for the second form).
    void read(Database &db, const QStringList &tables);
    void readBy(Database &db, const QStringList &statements);
    // This window wrote the rows it shows itself (an edit in the grid): what
    // it shows is the data as it is, unless someone else wrote meanwhile.
    void wroteOwn();
    // Nothing shown any more.
    void stop();
    // The tables watched, in the order first read.
    const QStringList &tables() const { return m_tables; }
    // Looks now (the timer does it every QueryModel::WatchMilliseconds).
    void look();

signals:
    // As QueryModel::booksChanged: the kept notice, or empty once read anew.
    void booksChanged(const QString &notice);

private:
    QVector<qint64> state() const;

    Database *m_db = nullptr;
    QStringList m_tables;
    QVector<qint64> m_readFrom;
    QVector<qint64> m_toldFor;
    bool m_noticeOut = false;
    QTimer *m_timer = nullptr;
};

} // namespace ad::db

#include <QStandardItemModel>

namespace ad::db {

// Rows read from the project into items (totals, a list of figures), under
// the same watch as the query grids.
class WatchedItemModel : public QStandardItemModel {
    Q_OBJECT
public:
    explicit WatchedItemModel(QObject *parent = nullptr);
    // The items now hold the rows `statements` read on `db`.
    void readBy(Database &db, const QStringList &statements) { m_watch->readBy(db, statements); }
    void read(Database &db, const QStringList &tables) { m_watch->read(db, tables); }
    const QStringList &watchedTables() const { return m_watch->tables(); }

signals:
    void booksChanged(const QString &notice);

private:
    TableWatch *m_watch;
};

} // namespace ad::db
