/*
 * Reads and changes the SQL steps of one template. Each statement is limited to the template name
 * given at construction, so step numbers may repeat across templates. Steps are addressed by their
 * number BH, except in toggleStage, which goes by caption. XH holds the position and is not set
 * until renumber runs.
 */
#include "import/sql_steps.h"

#include <QSet>

namespace ad::import {

SqlSteps::SqlSteps(db::Database &system, QString lsjsql_mbmc) : m_db(system), m_mbmc(std::move(lsjsql_mbmc)) {}

QVector<SqlStepEntry> SqlSteps::list()
{
    QVector<SqlStepEntry> out;
    // "XH IS NULL" is 0 for placed steps and 1 for new ones, so steps without a position come
    // last, sorted by number.
    for (const auto &r : m_db.rows("SELECT BH, WFKC, WFZDC FROM SJUPSQL WHERE MBMC=?1 "
                                   "ORDER BY XH IS NULL, XH, BH",
                                   {m_mbmc}))
        out.push_back({r[0].toInt(), r[1].toString(), r[2].toString()});
    return out;
}

int SqlSteps::nextNumber(const QVector<int> &used)
{
    const QSet<int> taken(used.begin(), used.end());
    for (int n = 1; n < 30001; ++n)
        if (!taken.contains(n))
            return n;
    return 30001;
}

SqlStepEntry SqlSteps::add(int bh)
{
    const QString caption = QStringLiteral("第%1SQL").arg(bh);
    m_db.execute("INSERT INTO SJUPSQL (BH, MBMC, WFKC) VALUES (?1, ?2, ?3)", {bh, m_mbmc, caption});
    return {bh, caption, {}};
}

void SqlSteps::remove(int bh)
{
    db::Transaction tx(m_db);
    for (const char *table : {"SJUPSQL", "SJUP", "SJUPTJ"})
        if (m_db.tableExists(table))
            m_db.execute(QStringLiteral("DELETE FROM %1 WHERE BH=?1 AND MBMC=?2").arg(table), {bh, m_mbmc});
    tx.commit();
}

void SqlSteps::renumber(const QVector<int> &orderedBhs)
{
    db::Transaction tx(m_db);
    // Every row is marked 'n', listed ones become 'y', and rows still at 'n' are deleted. With
    // steps 1, 2 and 3 stored and the order {3, 1}, step 3 gets XH 0, step 1 gets XH 1 and step 2
    // goes.
    m_db.execute("UPDATE SJUPSQL SET runyn='n' WHERE MBMC=?1", {m_mbmc});
    // An empty order deletes nothing.
    if (orderedBhs.isEmpty()) {
        tx.commit();
        return;
    }
    for (int p = 0; p < orderedBhs.size(); ++p)
        m_db.execute("UPDATE SJUPSQL SET XH=?1, runyn='y' WHERE BH=?2 AND MBMC=?3", {p, orderedBhs[p], m_mbmc});
    m_db.execute("DELETE FROM SJUPSQL WHERE runyn='n' AND MBMC=?1", {m_mbmc});
    tx.commit();
}

QString SqlSteps::toggleStage(const QString &wfkc)
{
    const QString now = m_db.scalar("SELECT WFZDC FROM SJUPSQL WHERE MBMC=?1 AND WFKC=?2", {m_mbmc, wfkc}).toString();
    // A step without a stage counts as 前, so its first flip gives 后.
    const QString next = now == QStringLiteral("后") ? QStringLiteral("前") : QStringLiteral("后");
    m_db.execute("UPDATE SJUPSQL SET WFZDC=?1 WHERE MBMC=?2 AND WFKC=?3", {next, m_mbmc, wfkc});
    return next;
}

SqlSteps::Text SqlSteps::load(int bh)
{
    const auto rows = m_db.rows("SELECT SQLSEN, TRYRES FROM SJUPSQL WHERE BH=?1 AND MBMC=?2", {bh, m_mbmc});
    if (rows.isEmpty())
        return {};
    return {rows[0][0].toString(), rows[0][1].toString(), true};
}

void SqlSteps::save(int bh, const QString &sqlsen)
{
    m_db.execute("UPDATE SJUPSQL SET SQLSEN=?1 WHERE BH=?2 AND MBMC=?3", {sqlsen, bh, m_mbmc});
}

QString SqlSteps::joinLines(const QStringList &lines)
{
    QString out;
    for (const QString &l : lines)
        out += " " + l.trimmed() + " ";
    return out;
}

} // namespace ad::import
