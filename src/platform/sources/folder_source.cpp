/*
 * Serves the dBASE and Paradox tables of one folder as a single source, passing each request on to
 * one of two backends. tables() merges both lists and adds an extension only where a name occurs
 * in both; resolve() reads that extension back to choose the backend and strips it before the call
 * goes on. leftOut() and unreadable() query the backends directly instead.
 */
#include "platform/sources/folder_source.h"

#include <QSet>

namespace ad::sources {

FolderSource::FolderSource(const QString &folder) : m_dbase(folder), m_paradox(folder) {}

QStringList FolderSource::tables()
{
    const QStringList dbf = m_dbase.tables();
    const QStringList db = m_paradox.tables();
    QSet<QString> dbfUpper;
    for (const QString &t : dbf)
        dbfUpper.insert(t.toUpper());
    // Names are compared in upper case, so with PZK on the dBASE side and pzk and KH on the
    // Paradox side the list becomes PZK.DBF, KH and pzk.DB in their backends' order, each keeping
    // its own spelling.
    QSet<QString> both;
    for (const QString &t : db)
        if (dbfUpper.contains(t.toUpper()))
            both.insert(t.toUpper());
    QStringList names;
    for (const QString &t : dbf)
        names << (both.contains(t.toUpper()) ? t + ".DBF" : t);
    for (const QString &t : db)
        names << (both.contains(t.toUpper()) ? t + ".DB" : t);
    return names;
}

std::pair<DataSource *, QString> FolderSource::resolve(const QString &table)
{
    if (table.endsWith(".DBF", Qt::CaseInsensitive))
        return {&m_dbase, table.chopped(4)};
    if (table.endsWith(".DB", Qt::CaseInsensitive))
        return {&m_paradox, table.chopped(3)};
    if (!m_dbase.findTable(table).isEmpty())
        return {&m_dbase, table};
    // A .DBF that stands there unread is the one named, and refused by name.
    if (m_paradox.findTable(table).isEmpty() && !m_dbase.unreadable(table).isEmpty())
        return {&m_dbase, table};
    // A name that neither backend knows ends up here too, so the Paradox backend answers for it.
    return {&m_paradox, table};
}

QVector<Column> FolderSource::columns(const QString &table)
{
    auto [src, name] = resolve(table);
    return src->columns(name);
}

std::unique_ptr<RowCursor> FolderSource::open(const QString &table)
{
    auto [src, name] = resolve(table);
    return src->open(name);
}

QStringList FolderSource::leftOut() { return m_dbase.leftOut() + m_paradox.leftOut(); }

QString FolderSource::unreadable(const QString &table)
{
    if (table.endsWith(".DBF", Qt::CaseInsensitive))
        return m_dbase.unreadable(table.chopped(4));
    if (table.endsWith(".DB", Qt::CaseInsensitive))
        return m_paradox.unreadable(table.chopped(3));
    // A name without extension stands for either kind; a readable table of
    // the other kind is the one meant.
    if (!findTable(table).isEmpty())
        return {};
    const QString dbf = m_dbase.unreadable(table);
    // With both kinds unreadable the dBASE reason wins, the same preference resolve() has.
    return dbf.isEmpty() ? m_paradox.unreadable(table) : dbf;
}

qint64 FolderSource::rowCount(const QString &table)
{
    auto [src, name] = resolve(table);
    return src->rowCount(name);
}

qint64 FolderSource::expectedRows(const QString &table)
{
    auto [src, name] = resolve(table);
    return src->expectedRows(name);
}

} // namespace ad::sources
