/*
 * Keeps a single entry under edit in ztzflk1lrbb and, once it passes its checks, appends it to
 * ztzflk2lrbb as a header row followed by its lines. The calls pass the entry to each other
 * through the editing table, not through members, so separate instances over one database work on
 * the same entry.
 */
#include "reports/entered_adjustments.h"

#include "reports/entry_editing.h"
#include "reports/entry_store.h"

#include <cmath>

namespace ad::reports {

EnteredEntries::EnteredEntries(db::Database &project) : m_db(project) {}

void EnteredEntries::clearEditing()
{
    m_db.exec("DELETE FROM ztzflk1lrbb");
}

int EnteredEntries::addEditingLine(const QString &code, const QString &name)
{
    if (code.isEmpty() && name.isEmpty())
        return 0;
    const int n = m_db.scalar("SELECT COALESCE(MAX(bh), 0) + 1 FROM ztzflk1lrbb").toInt();
    m_db.execute("INSERT INTO ztzflk1lrbb (kmbh, kmmc, jf, df, bh) VALUES (?1, ?2, 0, 0, ?3)", {code, name, n});
    return n;
}

void EnteredEntries::loadEditing(const QVector<fetch::EntryLine> &lines)
{
    db::Transaction tx(m_db);
    // Deleting and inserting share one transaction, committed after the last line.
    clearEditing();
    // Lines are renumbered from 1 in list order; the number a line brings with it is ignored.
    int n = 0;
    for (const fetch::EntryLine &l : lines)
        m_db.execute("INSERT INTO ztzflk1lrbb (kmbh, kmmc, jf, df, bh) VALUES (?1, ?2, ?3, ?4, ?5)",
                     {l.kmbh, l.kmmc, l.jf, l.df, ++n});
    tx.commit();
}

QPair<double, double> EnteredEntries::editingSums() const
{
    const auto r = m_db.rows("SELECT money_total(jf), money_total(df) FROM ztzflk1lrbb");
    return {r.value(0).value(0).toDouble(), r.value(0).value(1).toDouble()};
}

QString EnteredEntries::balanceProblem() const
{
    const auto s = editingSums();
    // The 1e-9 absorbs binary rounding: 100.01 - 100 comes out slightly above 0.01 and must still
    // pass, while 0.02 is refused.
    return std::fabs(s.first - s.second) > 0.01 + 1e-9 ? QStringLiteral("借贷不平") : QString();
}

int EnteredEntries::zinserttzflk2lrbb(const QStringList &note)
{
    db::Transaction tx(m_db);
    QVector<fetch::EntryLine> lines;
    // The order matters because a refused line is named by its position in this list.
    for (const QVariantList &r : m_db.rows("SELECT kmbh, kmmc, jf, df, bh FROM ztzflk1lrbb ORDER BY bh"))
        lines.append({r[0].toString(), r[1].toString(), {}, r[2].toDouble(), r[3].toDouble(), r[4].toInt()});
    if (const QString problem = entryLinesProblem(m_db, lines, QStringLiteral("调整分录"), true); !problem.isEmpty())
        throw fetch::FetchError(problem);
    if (const QString problem = balanceProblem(); !problem.isEmpty())
        throw fetch::FetchError(problem);
    // An entry without lines leaves before it takes a number or reaches the commit.
    if (lines.isEmpty())
        return 0;
    const int n = m_db.scalar("SELECT COALESCE(MAX(bh), 0) + 1 FROM ztzflk2lrbb").toInt();
    const QString sm = noteText(note);
    m_db.execute("INSERT INTO ztzflk2lrbb (sjjd, sm, bh, bh1, bh2) VALUES (?1, ?2, ?3, 1, 1)",
                 {QStringLiteral("第%1").arg(n), sm, n});
    m_db.execute("INSERT INTO ztzflk2lrbb (kmbh, kmmc, jf, df, sm, bh, bh1, bh2, bh3) "
                 "SELECT kmbh, kmmc, jf, df, ?1, ?2, 1, 1, bh + 1 FROM ztzflk1lrbb ORDER BY bh",
                 {sm, n});
    tx.commit();
    return n;
}

void EnteredEntries::ensureSettings()
{
    if (m_db.scalar("SELECT COUNT(*) FROM ztzflk3").toLongLong() == 0)
        m_db.exec("INSERT INTO ztzflk3 (ztzflhzwork) VALUES ('否')");
}

bool EnteredEntries::levelOne() const
{
    return EntryStore(m_db).levelOne();
}

void EnteredEntries::setLevelOne(bool on)
{
    EntryStore(m_db).setLevelOne(on);
}

} // namespace ad::reports
