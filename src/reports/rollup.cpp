#include "reports/rollup.h"

#include "fetch/fetch_engine.h"

namespace ad::reports {

namespace {

const QString kYes = QStringLiteral("是");

// Effective lines of one entry table summed per code (or per level-1
// prefix) into its totals table. Only '不调' excludes a line: a null mark
// takes effect. Inserted totals get bh 0, which the item expressions read.
void sumEntries(db::Database &db, const QString &entries, const QString &totals, int levelOneLength)
{
    const QString code = levelOneLength > 0 ? QStringLiteral("substr(kmbh, 1, ?1)") : QStringLiteral("kmbh");
    const QString sql = "INSERT INTO " + totals + " (kmbh, jf, df, bh) SELECT " + code +
                        ", TOTAL(jf), TOTAL(df), 0 FROM " + entries +
                        " WHERE length(kmbh) > 0 AND yn = '调整' AND (dbt IS NULL OR dbt <> '不调') GROUP BY " + code;
    db.execute(sql, levelOneLength > 0 ? QVariantList{levelOneLength} : QVariantList{});
    // The name of an entry line with exactly that code, else none.
    db.exec("UPDATE " + totals + " SET kmmc = (SELECT e.kmmc FROM " + entries + " e WHERE e.kmbh = " + totals +
            ".kmbh AND length(e.kmmc) > 0 ORDER BY e.rowid LIMIT 1)");
    db.exec("UPDATE " + totals + " SET kmfx = (SELECT f.kmfx FROM FLZLR f WHERE f.kmbh = " + totals +
            ".kmbh ORDER BY f.rowid LIMIT 1)");
}

// Every line that names its paper gets a link row, whether it takes effect
// or not.
void linkEntries(db::Database &db, const QString &entries, const QString &kind)
{
    db.execute("INSERT INTO ztzflklink (lx, yn, zlinkb, zlinks, bh) SELECT ?1, yn, zlinkb, zlinks, bh FROM " +
                   entries + " WHERE zlinkb IS NOT NULL AND zlinks IS NOT NULL ORDER BY rowid",
               {kind});
}

} // namespace

bool zssphbinsertcol(db::Database &db)
{
    db::Transaction tx(db);
    if (db.scalar("SELECT COUNT(*) FROM ztzflk3").toLongLong() == 0)
        db.exec("INSERT INTO ztzflk3 (ztzflhzwork) VALUES ('是')");
    const auto flags = db.rows("SELECT ztzflhzwork, ztzflhz FROM ztzflk3 ORDER BY rowid LIMIT 1");
    if (flags.first().value(0).toString() == QStringLiteral("否"))
        return false;
    const bool levelOne = flags.first().value(1).toString() == kYes;

    int levelOneLength = 0;
    if (levelOne) {
        const auto lengths = db.rows("SELECT kmcd FROM kmcd ORDER BY bh LIMIT 1");
        levelOneLength = lengths.isEmpty() ? 0 : lengths.first().value(0).toInt();
        if (levelOneLength <= 0)
            throw db::DbError(QStringLiteral("项目没有定义科目长度，调整分录无法汇总到一级科目"));
    }

    db.exec("DELETE FROM ztzfl1");
    db.exec("DELETE FROM ztzfl1cfl");
    db.exec("DELETE FROM ztzflklink");
    sumEntries(db, "ztzflk2", "ztzfl1", levelOneLength);
    sumEntries(db, "ztzflk2cfl", "ztzfl1cfl", levelOneLength);

    db.exec("UPDATE FLZLR SET TJF = 0, TDF = 0, CJF = 0, CDF = 0, sds = 0, sdslj = 0");
    db.exec("UPDATE FLZLR SET TJF = t.jf, TDF = t.df FROM ztzfl1 t WHERE t.kmbh = FLZLR.kmbh");
    db.exec("UPDATE FLZLR SET CJF = t.jf, CDF = t.df FROM ztzfl1cfl t WHERE t.kmbh = FLZLR.kmbh");
    // The audited balance on the account's own side; an account without a
    // direction counts as a debit account.
    db.exec("UPDATE FLZLR SET "
            "sds = CASE WHEN kmfx = '贷' THEN IFNULL(qmdfye, 0) + TDF + CDF - TJF - CJF "
            "           ELSE IFNULL(qmjfye, 0) + TJF + CJF - TDF - CDF END, "
            "sdslj = CASE WHEN kmfx = '贷' THEN IFNULL(dfljfse, 0) - IFNULL(jfljfse, 0) + TDF + CDF - TJF - CJF "
            "             ELSE IFNULL(jfljfse, 0) - IFNULL(dfljfse, 0) + TJF + CJF - TDF - CDF END");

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
