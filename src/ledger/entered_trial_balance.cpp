#include "ledger/entered_trial_balance.h"

#include "ledger/account_levels.h"
#include "ledger/ledger_executor.h"
#include "ledger/month_marks.h"

namespace ad::ledger {

namespace {

// Sums of the adjusting entries per code, written to ztzfl1lrbb; with the
// level-1 option per first-level prefix.
void sumAdjustments(db::Database &db, bool toLevelOne, int levelOneLength)
{
    db.exec("DELETE FROM ztzfl1lrbb");
    if (toLevelOne)
        db.execute("INSERT INTO ztzfl1lrbb (kmbh, jf, df) "
                   "SELECT substr(kmbh, 1, ?1), money_total(jf), money_total(df) FROM ztzflk2lrbb "
                   "WHERE length(kmbh) > 0 GROUP BY substr(kmbh, 1, ?1)",
                   {levelOneLength});
    else
        db.exec("INSERT INTO ztzfl1lrbb (kmbh, jf, df) "
                "SELECT kmbh, money_total(jf), money_total(df) FROM ztzflk2lrbb WHERE length(kmbh) > 0 GROUP BY kmbh");
}

// The adjustment each FLZLR code receives. Per-code sums also reach every
// ancestor of level length, since a parent's entered balance carries its
// children; level-1 sums already sit on their only row.
void foldAdjustments(db::Database &db, bool toLevelOne, const QVector<int> &lengths)
{
    db.exec("DROP TABLE IF EXISTS temp.entered_adjustments");
    db.exec("CREATE TEMP TABLE entered_adjustments (kmbh TEXT, jf REAL, df REAL)");
    db.exec("INSERT INTO temp.entered_adjustments SELECT kmbh, jf, df FROM ztzfl1lrbb");
    if (!toLevelOne)
        for (int len : lengths)
            db.execute("INSERT INTO temp.entered_adjustments "
                       "SELECT substr(kmbh, 1, ?1), jf, df FROM ztzfl1lrbb WHERE length(kmbh) > ?1",
                       {len});
    db.exec("UPDATE FLZLR SET lrTJF = 0, lrTDF = 0");
    db.exec("UPDATE FLZLR SET lrTJF = a.jf, lrTDF = a.df "
            "FROM (SELECT kmbh, money_total(jf) AS jf, money_total(df) AS df FROM temp.entered_adjustments GROUP BY kmbh) a "
            "WHERE FLZLR.kmbh = a.kmbh");
    db.exec("DROP TABLE temp.entered_adjustments");
}

} // namespace

void rebuildEnteredTrialBalance(db::Database &db, const std::function<void(int)> &progress)
{
    auto gauge = [&](int p) {
        if (progress)
            progress(p);
    };
    db::Transaction tx(db);
    gauge(0);
    db.exec("DELETE FROM FLZLR");
    if (db.scalar("SELECT COUNT(*) FROM ztzflk3").toLongLong() == 0)
        db.exec("INSERT INTO ztzflk3 (ztzflhzwork) VALUES ('是')");
    // The statement stage rebuilds its adjustment totals when it sees this.
    db.exec("UPDATE ztzflk3 SET ztzflhzwork = '是'");

    // Marked months (inherited, imported) are not this year's.
    const QString last = db.scalar("SELECT MAX(yf) FROM flzyf WHERE " + unmarkedMonth("yf")).toString();
    db.execute("INSERT INTO FLZLR (kmbh, kmmc, kmfx, kmlx, yf, ncjfye, ncdfye, fselrj, fselrd, jfljfse, dfljfse) "
               "SELECT KMBH, KMMC, KMFX, KMLX, YF, NCJFYE, NCDFYE, JFFSE, DFFSE, JFLJFSE, DFLJFSE FROM FLZ "
               "WHERE YF = ?1",
               {last});
    gauge(30);

    const bool toLevelOne =
        db.scalar("SELECT ztzflhz FROM ztzflk3 LIMIT 1").toString().trimmed() == QStringLiteral("是");
    const AccountLevels levels = AccountLevels::loadProject(db);
    if (toLevelOne && levels.isEmpty())
        throw db::DbError(QStringLiteral("项目没有定义科目长度，调整分录无法汇总到一级科目"));
    sumAdjustments(db, toLevelOne, toLevelOne ? levels.lengths().first() : 0);
    foldAdjustments(db, toLevelOne, levels.rollupLengths());
    gauge(60);

    db.exec("UPDATE FLZLR SET jffse = money(fselrj + lrTJF), dffse = money(fselrd + lrTDF), "
            "jfljfse = money(jfljfse + lrTJF), dfljfse = money(dfljfse + lrTDF)");
    // The balance rule of the monthly ledger, to the cent so that float
    // noise shows no side.
    db.exec("UPDATE FLZLR SET qmjfye = MAX(e, 0), qmdfye = MAX(-e, 0), "
            "qcjfye = MAX(s, 0), qcdfye = MAX(-s, 0), "
            "kmfx = CASE WHEN e > 0 THEN '借' WHEN e < 0 THEN '贷' ELSE kmfx END "
            "FROM (SELECT rid, e, money(e - jffse + dffse) AS s FROM "
            "      (SELECT rowid AS rid, jffse, dffse, money(ncjfye - ncdfye + jfljfse - dfljfse) AS e "
            "       FROM FLZLR)) b "
            "WHERE FLZLR.rowid = b.rid");
    gauge(100);
    tx.commit();
}

void LedgerExecutor::mhwork6()
{
    rebuildEnteredTrialBalance(m_db, [this](int p) { m_host->progress(p); });
}

} // namespace ad::ledger
