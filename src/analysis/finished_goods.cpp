#include "analysis/finished_goods.h"
#include "app/books_generation.h"

#include "ledger/account_levels.h"

namespace ad::analysis {

void applyFinishedGoodsGroups(db::Database &project, const FinishedGoodsGroups &g)
{
    const QString grouped = QStringLiteral(" WHERE sl IS NOT NULL OR je IS NOT NULL OR jf IS NOT NULL OR df IS NOT NULL");
    db::Transaction tx(project);
    project.exec("UPDATE ccpk4 SET yn = '否'" + grouped);
    project.exec("UPDATE ccpk4 SET df1 = 1, jf1 = 1, sl1 = 1, je1 = 1" + grouped);
    project.execute("UPDATE ccpk4 SET sl1 = ?1 WHERE sl = '是'", {g.quantity ? 1 : 0});
    project.execute("UPDATE ccpk4 SET je1 = ?1 WHERE je = '是'", {g.amount ? 1 : 0});
    project.execute("UPDATE ccpk4 SET jf1 = ?1 WHERE jf = '是'", {g.debit ? 1 : 0});
    project.execute("UPDATE ccpk4 SET df1 = ?1 WHERE df = '是'", {g.credit ? 1 : 0});
    project.exec("UPDATE ccpk4 SET yn = '是' WHERE df1 = 1 AND jf1 = 1 AND sl1 = 1 AND je1 = 1" +
                 QString(grouped).replace(" WHERE ", " AND (") + ")");
    tx.commit();
}

FinishedGoodsQuery finishedGoodsQuery(db::Database &project, const FinishedGoodsFilter &f)
{
    FinishedGoodsQuery q;
    const QStringList known = project.tableExists("CCPK3") ? project.columns("CCPK3") : QStringList();
    QStringList fields;
    for (const QVariantList &r : project.rows("SELECT zdnamee, zdnamec FROM ccpk4 WHERE yn = '是' ORDER BY bh")) {
        // A field the ledger table lacks is left out rather than failing the list.
        bool found = false;
        for (const QString &k : known)
            found = found || k.compare(r[0].toString(), Qt::CaseInsensitive) == 0;
        if (!found)
            continue;
        fields << db::quoteIdentifier(r[0].toString());
        q.titles << r[1].toString();
    }
    if (fields.isEmpty())
        return q;
    q.sql = QStringLiteral("SELECT ") + fields.join(", ") + app::ledgerSql(project, QStringLiteral(" FROM {CCPK3} WHERE 1=1"));
    if (!f.wholeYear && !f.month.isEmpty()) {
        q.params << f.month;
        q.sql += QStringLiteral(" AND YF = ?%1").arg(q.params.size());
    }
    if (f.level > 0) {
        const ledger::AccountLevels levels = ledger::AccountLevels::loadProject(project);
        if (f.level <= levels.count()) {
            if (f.multiLevel)
                q.sql += QStringLiteral(" AND ") + levels.levelFilterSql(f.level);
            else
                q.sql += QStringLiteral(" AND length(KMBH) = %1").arg(levels.lengths().at(f.level - 1));
        }
    }
    if (!f.account.trimmed().isEmpty()) {
        q.params << f.account.trimmed();
        q.sql += QStringLiteral(" AND substr(KMBH, 1, length(?%1)) = ?%1").arg(q.params.size());
    }
    q.sql += QStringLiteral(" ORDER BY KMBH, YF");
    return q;
}

bool moveFinishedGoodsField(db::Database &project, int bh, bool up)
{
    db::Transaction tx(project);
    const QVariant other = project.scalar(up ? "SELECT MAX(bh) FROM ccpk4 WHERE bh < ?1"
                                             : "SELECT MIN(bh) FROM ccpk4 WHERE bh > ?1",
                                          {bh});
    if (other.isNull() || project.scalar("SELECT COUNT(*) FROM ccpk4 WHERE bh = ?1", {bh}).toInt() == 0)
        return false;
    project.execute("UPDATE ccpk4 SET bh = -1 WHERE bh = ?1", {bh});
    project.execute("UPDATE ccpk4 SET bh = ?1 WHERE bh = ?2", {bh, other});
    project.execute("UPDATE ccpk4 SET bh = ?1 WHERE bh = -1", {other});
    tx.commit();
    return true;
}

QVector<FinishedGoodsFieldRow> finishedGoodsFieldRows(db::Database &project)
{
    QVector<FinishedGoodsFieldRow> out;
    for (const QVariantList &r : project.rows("SELECT zdnamec, yn, bh FROM ccpk4 ORDER BY bh"))
        out.push_back({r[0].toString(), r[1].toString() == QStringLiteral("是"), r[2].toInt()});
    return out;
}

void showFinishedGoodsField(db::Database &project, int bh, bool shown)
{
    project.execute("UPDATE ccpk4 SET yn = ?1 WHERE bh = ?2", {shown ? QStringLiteral("是") : QStringLiteral("否"), bh});
}

} // namespace ad::analysis
