#pragma once
// A line of the stale-ledger line's kind, below it, saying what a grid did
// when the data changed under it; it goes when the grid reads anew.

#include "platform/db/table_use.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>

namespace ad::app {

// `grid` says `text` (empty: nothing any more); its window shows the line
// while one of its grids has something to say.
void showDataChangedLine(QWidget *grid, const QString &text);
// The text of the line `window` shows, empty when none.
QString dataChangedLineText(const QWidget *window);

// `shownIn` (a window or a part of one) shows a run's result computed from
// `tables` of `db` as they are now: its line says "…本表仍显示打开时读取的
// 数据…" once one of them changes, and goes with the next call (a new run).
void watchRunSources(QWidget *shownIn, db::Database &db, const QStringList &tables);

// One run of a window that computes what it shows: the tables of main read
// (and not written) on this thread while it lives are watched for the window
// once it ends without an exception.
class ComputingFor {
public:
    ComputingFor(QWidget *shownIn, db::Database &db)
        : m_shownIn(shownIn), m_db(db), m_exceptions(std::uncaught_exceptions())
    {
    }
    ~ComputingFor()
    {
        if (m_shownIn && std::uncaught_exceptions() == m_exceptions)
            watchRunSources(m_shownIn, m_db, m_used.sources());
    }
    ComputingFor(const ComputingFor &) = delete;
    ComputingFor &operator=(const ComputingFor &) = delete;

private:
    QPointer<QWidget> m_shownIn;
    db::Database &m_db;
    int m_exceptions;
    db::TablesUsedHere m_used;
};

} // namespace ad::app
