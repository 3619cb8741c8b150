#include "reports/rollup.h"
#include "app/books_generation.h"

#include "fetch/fetch_engine.h"
#include "ledger/account_levels.h"

namespace ad::reports {

namespace {

const QString kYes = QStringLiteral("是");

// The sums of one entry table's lines that count, per code or per level-1
// prefix (?1), of the entries with flag ?2. A line counts when its mark is
// other than '不调'; a line without a mark (null) does not count.
QString totalsSelect(const QString &entries, int levelOneLength)
{
    const QString code = levelOneLength > 0 ? QStringLiteral("substr(kmbh, 1, ?1)") : QStringLiteral("kmbh");
    return "SELECT " + code + " AS kmbh, money_total(jf) AS jf, money_total(df) AS df FROM " + entries +
           " WHERE length(kmbh) > 0 AND yn = ?2 AND dbt <> '不调' GROUP BY " +
           code;
}

QString nameOf(const QString &entries, const QString &codeColumn)
{
    return "(SELECT e.kmmc FROM " + entries + " e WHERE e.kmbh = " + codeColumn +
           " AND length(e.kmmc) > 0 ORDER BY e.rowid LIMIT 1)";
}

// Adopted totals into their table. Inserted totals get bh 0, which the item
// expressions read.
void sumEntries(db::Database &db, const QString &entries, const QString &totals, int levelOneLength)
{
    db.execute("INSERT INTO " + totals + " (kmbh, jf, df, bh) SELECT kmbh, jf, df, 0 FROM (" +
                   totalsSelect(entries, levelOneLength) + ")",
               {levelOneLength, QStringLiteral("调整")});
    // The name of an entry line with exactly that code, else none.
    db.exec("UPDATE " + totals + " SET kmmc = " + nameOf(entries, totals + ".kmbh"));
    db.exec("UPDATE " + totals + app::ledgerSql(db, " SET kmfx = (SELECT f.kmfx FROM {FLZLR} f WHERE f.kmbh = ") + totals +
            ".kmbh ORDER BY f.rowid LIMIT 1)");
}

// The adjustment each FLZLR code receives from a totals table. Per-code
// totals also reach every ancestor of level length, since a parent's
// balance carries its children's; level-1 totals sit on their only row.
void foldTotals(db::Database &db, const QString &totals, const QString &debit, const QString &credit,
                bool levelOne, const QVector<int> &lengths)
{
    db.exec("DROP TABLE IF EXISTS temp.adjustment_fold");
    db.exec("CREATE TEMP TABLE adjustment_fold (kmbh TEXT, jf REAL, df REAL)");
    db.exec("INSERT INTO temp.adjustment_fold SELECT kmbh, jf, df FROM " + totals);
    if (!levelOne)
        for (int len : lengths)
            db.execute("INSERT INTO temp.adjustment_fold SELECT substr(kmbh, 1, ?1), jf, df FROM " + totals +
                           " WHERE length(kmbh) > ?1",
                       {len});
    db.exec(app::ledgerSql(db, "UPDATE {FLZLR} SET ") + debit + " = a.jf, " + credit +
            app::ledgerSql(db, " = a.df FROM (SELECT kmbh, money_total(jf) AS jf, money_total(df) AS df FROM temp.adjustment_fold GROUP BY kmbh) a "
            "WHERE {FLZLR}.kmbh = a.kmbh"));
    db.exec("DROP TABLE temp.adjustment_fold");
}

// Every line that names its paper gets a link row, whether it takes effect
// or not.
void linkEntries(db::Database &db, const QString &entries, const QString &kind)
{
    db.execute("INSERT INTO ztzflklink (lx, yn, zlinkb, zlinks, bh) SELECT ?1, yn, zlinkb, zlinks, bh FROM " +
                   entries + " WHERE zlinkb IS NOT NULL AND zlinks IS NOT NULL ORDER BY rowid",
               {kind});
}

int firstLevelLength(db::Database &db)
{
    const auto lengths = db.rows("SELECT kmcd FROM kmcd ORDER BY bh LIMIT 1");
    const int n = lengths.isEmpty() ? 0 : lengths.first().value(0).toInt();
    if (n <= 0)
        throw db::DbError(QStringLiteral("项目没有定义科目长度，调整分录无法汇总到一级科目"));
    return n;
}

} // namespace

QVector<AccountTotal> entryTotals(db::Database &db, bool reclassifying, bool adopted)
{
    const QString entries = reclassifying ? QStringLiteral("ztzflk2cfl") : QStringLiteral("ztzflk2");
    const bool levelOne =
        db.scalar("SELECT ztzflhz FROM ztzflk3 ORDER BY rowid LIMIT 1").toString().trimmed() == kYes;
    const int levelOneLength = levelOne ? firstLevelLength(db) : 0;
    QVector<AccountTotal> out;
    for (const QVariantList &r :
         db.rows("SELECT t.kmbh, " + nameOf(entries, "t.kmbh") + ", t.jf, t.df FROM (" +
                     totalsSelect(entries, levelOneLength) + ") t ORDER BY t.kmbh",
                 {levelOneLength, adopted ? QStringLiteral("调整") : QStringLiteral("不调整")}))
        out.append({r[0].toString(), r[1].toString(), r[2].toDouble(), r[3].toDouble()});
    return out;
}

QVector<AccountTotal> summaryTotals(db::Database &db, bool reclassifying, bool adopted)
{
    if (!adopted)
        return entryTotals(db, reclassifying, false);
    zssphbinsertcol(db);
    QVector<AccountTotal> out;
    for (const QVariantList &r : db.rows(QStringLiteral("SELECT kmbh, kmmc, jf, df FROM %1 ORDER BY bh, kmbh")
                                             .arg(reclassifying ? "ztzfl1cfl" : "ztzfl1")))
        out.append({r[0].toString(), r[1].toString(), r[2].toDouble(), r[3].toDouble()});
    return out;
}

bool zssphbinsertcol(db::Database &db)
{
    db::Transaction tx(db);
    if (db.scalar("SELECT COUNT(*) FROM ztzflk3").toLongLong() == 0)
        db.exec("INSERT INTO ztzflk3 (ztzflhzwork) VALUES ('是')");
    const auto flags = db.rows("SELECT ztzflhzwork, ztzflhz FROM ztzflk3 ORDER BY rowid LIMIT 1");
    if (flags.first().value(0).toString() == QStringLiteral("否"))
        return false;
    const bool levelOne = flags.first().value(1).toString() == kYes;

    const int levelOneLength = levelOne ? firstLevelLength(db) : 0;
    const QVector<int> lengths = ledger::AccountLevels::loadProject(db).rollupLengths();

    db.exec("DELETE FROM ztzfl1");
    db.exec("DELETE FROM ztzfl1cfl");
    db.exec("DELETE FROM ztzflklink");
    sumEntries(db, "ztzflk2", "ztzfl1", levelOneLength);
    sumEntries(db, "ztzflk2cfl", "ztzfl1cfl", levelOneLength);

    db.exec(app::ledgerSql(db, "UPDATE {FLZLR} SET TJF = 0, TDF = 0, CJF = 0, CDF = 0, sds = 0, sdslj = 0"));
    foldTotals(db, "ztzfl1", "TJF", "TDF", levelOne, lengths);
    foldTotals(db, "ztzfl1cfl", "CJF", "CDF", levelOne, lengths);
    // The audited balance on the account's own side, the other side's
    // balance taken off; an account without a direction counts as a debit
    // account.
    db.exec(app::ledgerSql(db, "UPDATE {FLZLR} SET "
            "sds = money(CASE WHEN kmfx = '贷' THEN IFNULL(qmdfye, 0) - IFNULL(qmjfye, 0) + TDF + CDF - TJF - CJF "
            "           ELSE IFNULL(qmjfye, 0) - IFNULL(qmdfye, 0) + TJF + CJF - TDF - CDF END), "
            "sdslj = money(CASE WHEN kmfx = '贷' THEN IFNULL(dfljfse, 0) - IFNULL(jfljfse, 0) + TDF + CDF - TJF - CJF "
            "             ELSE IFNULL(jfljfse, 0) - IFNULL(dfljfse, 0) + TJF + CJF - TDF - CDF END)"));

    linkEntries(db, "ztzflk2", QStringLiteral("调整"));
    linkEntries(db, "ztzflk2cfl", QStringLiteral("重分类"));

    // Only a complete roll-up marks the totals current.
    db.exec("UPDATE ztzflk3 SET ztzflhzwork = '否'");
    tx.commit();
    return true;
}

void installRollup(fetch::FetchHooks &hooks)
{
    hooks.zssphbinsertcol = [](fetch::Tzworkf1 &engine) { zssphbinsertcol(engine.project()); };
}

} // namespace ad::reports
