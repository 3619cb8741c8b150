/*
 * Turns the display-field table ccpk4 and a filter into one parameterised SELECT over CCPK3. The
 * group switches set yn, the query takes the rows with yn 是 in bh order as its columns, and the
 * move and show functions edit bh and yn. Callers run finishedGoodsFilterProblem first, because
 * the query builder drops a level beyond the chart's without a word and would then list every
 * level.
 */
#include "analysis/finished_goods.h"
#include "app/books_generation.h"
#include "app/input_checks.h"

#include "ledger/account_levels.h"

namespace ad::analysis {

namespace {

// A code of the chart or of the finished-goods ledger begins with it.
bool accountCodeBegins(db::Database &project, const QString &prefix)
{
    // Compared literally, so % and _ in typed text are no wildcards, as they would be with LIKE.
    const QString begins = QStringLiteral(" WHERE substr(KMBH, 1, length(?1)) = ?1 LIMIT 1");
    return (project.tableExists("KMK") && !project.scalar("SELECT 1 FROM KMK" + begins, {prefix}).isNull()) ||
           (project.tableExists("CCPK3") &&
            !project.scalar(app::ledgerSql(project, "SELECT 1 FROM {CCPK3}" + begins), {prefix}).isNull());
}

// The code prefix the account text stands for: itself when codes begin
// with it, else the code of the one account named so.
QString accountPrefixOf(db::Database &project, const QString &text)
{
    if (text.isEmpty() || accountCodeBegins(project, text) || !project.tableExists("KMK"))
        return text;
    // Two rows are enough to tell a unique name from a shared one. A shared or unknown name comes
    // back unchanged and then matches no code.
    const auto rows = project.rows("SELECT KMBH FROM KMK WHERE KMMC = ?1 ORDER BY KMBH LIMIT 2", {text});
    return rows.size() == 1 ? rows[0].value(0).toString() : text;
}

} // namespace

QString finishedGoodsFilterProblem(db::Database &project, const FinishedGoodsFilter &f)
{
    if (!f.wholeYear && !f.month.isEmpty()) {
        if (QString problem = app::monthProblem(f.month, QStringLiteral("月份")); !problem.isEmpty())
            return problem;
        QStringList months;
        if (project.tableExists("flzyf"))
            for (const QVariantList &r : project.rows(app::ledgerMonthsSql("SELECT yf FROM {flzyf} ORDER BY yf")))
                months << r.value(0).toString();
        // Without flzyf the list is empty and any given month is refused.
        if (!months.contains(f.month))
            return QStringLiteral("月份 %1 不在项目的帐中").arg(f.month);
    }
    if (f.level > 0) {
        const int levels = ledger::AccountLevels::loadProject(project).count();
        if (f.level > levels)
            return QStringLiteral("科目级次 %1 超出科目的级数（%2 级）").arg(f.level).arg(levels);
    }
    const QString account = f.account.trimmed();
    if (QString problem = app::nameProblem(account, QStringLiteral("科目")); !problem.isEmpty())
        return problem;
    // accountPrefixOf leaves the text unchanged both for a code prefix and for a name it could not
    // resolve; the last test tells them apart.
    if (!account.isEmpty() && accountPrefixOf(project, account) == account && !accountCodeBegins(project, account))
        return QStringLiteral("科目库中没有科目“%1”").arg(account);
    return {};
}

void applyFinishedGoodsGroups(db::Database &project, const FinishedGoodsGroups &g)
{
    // A field with NULL in all four group columns is outside the groups and keeps its yn.
    const QString grouped = QStringLiteral(" WHERE sl IS NOT NULL OR je IS NOT NULL OR jf IS NOT NULL OR df IS NOT NULL");
    db::Transaction tx(project);
    project.exec("UPDATE ccpk4 SET yn = '否'" + grouped);
    // The flags start at 1 so that a group the field is not in cannot hide it. With jf and sl both
    // 是, debit on and quantity off give jf1 = 1 and sl1 = 0, and the field stays hidden.
    project.exec("UPDATE ccpk4 SET df1 = 1, jf1 = 1, sl1 = 1, je1 = 1" + grouped);
    project.execute("UPDATE ccpk4 SET sl1 = ?1 WHERE sl = '是'", {g.quantity ? 1 : 0});
    project.execute("UPDATE ccpk4 SET je1 = ?1 WHERE je = '是'", {g.amount ? 1 : 0});
    project.execute("UPDATE ccpk4 SET jf1 = ?1 WHERE jf = '是'", {g.debit ? 1 : 0});
    project.execute("UPDATE ccpk4 SET df1 = ?1 WHERE df = '是'", {g.credit ? 1 : 0});
    // Without the added parentheses AND would bind tighter than OR, and one non-NULL group column
    // would be enough to show a field.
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
        // The placeholder number is the list size after the append, so the account is ?2 after a
        // month and ?1 without one.
        q.params << f.month;
        q.sql += QStringLiteral(" AND YF = ?%1").arg(q.params.size());
    }
    if (f.level > 0) {
        const ledger::AccountLevels levels = ledger::AccountLevels::loadProject(project);
        if (f.level <= levels.count()) {
            // With code lengths 4 and 6, level 2 alone keeps codes of length 6; with multiLevel
            // those of length 4 stay as well.
            if (f.multiLevel)
                q.sql += QStringLiteral(" AND ") + levels.levelFilterSql(f.level);
            else
                q.sql += QStringLiteral(" AND length(KMBH) = %1").arg(levels.lengths().at(f.level - 1));
        }
    }
    if (!f.account.trimmed().isEmpty()) {
        q.params << accountPrefixOf(project, f.account.trimmed());
        q.sql += QStringLiteral(" AND substr(KMBH, 1, length(?%1)) = ?%1").arg(q.params.size());
    }
    q.sql += QStringLiteral(" ORDER BY KMBH, YF");
    return q;
}

bool moveFinishedGoodsField(db::Database &project, int bh, bool up)
{
    db::Transaction tx(project);
    // MAX or MIN over no rows gives NULL, which marks the top or bottom field.
    const QVariant other = project.scalar(up ? "SELECT MAX(bh) FROM ccpk4 WHERE bh < ?1"
                                             : "SELECT MIN(bh) FROM ccpk4 WHERE bh > ?1",
                                          {bh});
    if (other.isNull() || project.scalar("SELECT COUNT(*) FROM ccpk4 WHERE bh = ?1", {bh}).toInt() == 0)
        return false;
    // -1 parks the first field so the two are not both at one number midway: 3 becomes -1, 4
    // becomes 3, -1 becomes 4.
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

// Leaves the group flags alone; for a grouped field the next applyFinishedGoodsGroups overwrites
// this choice.
void showFinishedGoodsField(db::Database &project, int bh, bool shown)
{
    project.execute("UPDATE ccpk4 SET yn = ?1 WHERE bh = ?2", {shown ? QStringLiteral("是") : QStringLiteral("否"), bh});
}

} // namespace ad::analysis
