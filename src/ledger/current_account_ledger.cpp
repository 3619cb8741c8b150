#include "ledger/current_account_ledger.h"

#include "ledger/ledger_executor.h"
#include "ledger/read_ahead.h"

#include <QDate>
#include <utility>

namespace ad::ledger {

db::TableDecl currentAccountLines()
{
    return {"WLK",
            {"KMBH TEXT", "KMMC TEXT", "DWBH TEXT", "DWMC TEXT", "RQ TEXT", "PZLX TEXT", "PZBH TEXT", "ZY TEXT",
             "JF REAL DEFAULT 0", "DF REAL DEFAULT 0", "a15 REAL"},
            {}};
}

void completeCurrentAccountLines(db::Database &project)
{
    if (project.tableExists("WLK"))
        db::ensureTable(project, currentAccountLines());
}

QVector<db::TableDecl> currentAccountTables()
{
    QStringList sums{"KMBH TEXT", "KMMC TEXT", "YF TEXT"};
    for (const char *c : {"JF", "DF", "JL", "DL", "ncj", "ncd", "qcj", "qcd", "qmj", "qmd"})
        sums << QString::fromLatin1(c) + " REAL DEFAULT 0";
    sums << "KMFX TEXT"
         << "yfindex INTEGER DEFAULT 0";
    QStringList yearEnds{"kmbh TEXT", "yf TEXT", "yfindex INTEGER DEFAULT 0"};
    for (const char *c : {"jf", "df", "jl", "dl", "ncj", "ncd", "qmj", "qmd"})
        yearEnds << QString::fromLatin1(c) + " REAL DEFAULT 0";
    return {
        {"WLKSUM", sums, {"CREATE INDEX IF NOT EXISTS WLKSUM_KMBH_YF ON WLKSUM (KMBH, YF)"}},
        {"wlkyf", {"yf TEXT"}, {}},
        {"wlksum1", {"kmbh TEXT", "yf TEXT", "kmfx TEXT"}, {}},
        {"wlksum2", {"kmbh TEXT", "yf TEXT"}, {}},
        {"wlksum3", yearEnds, {}},
        {"wlkshow",
         {"KMBH TEXT", "KMMC TEXT", "KMFX TEXT", "yf TEXT", "ZY TEXT", "YE REAL DEFAULT 0", "JF REAL DEFAULT 0",
          "DF REAL DEFAULT 0", "BZ INTEGER DEFAULT 0"},
         {"CREATE INDEX IF NOT EXISTS wlkshow_KMBH_yf ON wlkshow (KMBH, yf, BZ)"}},
    };
}

namespace {

// The unit balance rows of an earlier run carry no movement: every sum and
// list of units leaves them out.
const char *const kLinesOnly = "COALESCE(ZY, '') <> '项目余额数'";
const char *const kUntrimmed = "KMBH <> trim(KMBH) OR DWMC <> trim(DWMC)";

// The step's reads of WLK, in the order the read-ahead takes them.
enum WlkRead { Untrimmed, UnitSums, HasLines, MonthSums, EarlierBalances };

std::vector<ReadAhead::Query> wlkReads()
{
    return {
        {QStringLiteral("SELECT EXISTS (SELECT 1 FROM WLK WHERE %1)").arg(kUntrimmed), {}},
        {QStringLiteral("SELECT DWMC, KMBH, money_total(JF) AS jf, money_total(DF) AS df, MAX(DWBH) AS dwbh, "
                        "  MAX(KMMC) AS kmmc FROM WLK "
                        "WHERE length(KMBH) > 0 AND length(DWMC) > 0 AND %1 GROUP BY DWMC, KMBH")
             .arg(kLinesOnly),
         {}},
        {QStringLiteral("SELECT EXISTS (SELECT 1 FROM WLK WHERE %1)").arg(kLinesOnly), {}},
        {QStringLiteral("SELECT money_total(JF), money_total(DF), substr(RQ, 1, 6), KMBH FROM WLK "
                        "WHERE KMBH IS NOT NULL AND %1 GROUP BY substr(RQ, 1, 6), KMBH")
             .arg(kLinesOnly),
         {}},
        {QStringLiteral("SELECT rowid FROM WLK WHERE ZY = '项目余额数'"), {}},
    };
}

QString wlkRead(WlkRead which)
{
    return wlkReads()[which].sql;
}

// The parts of the step on one connection, inside the caller's transaction.
class CurrentAccountLedger {
public:
    // `ahead`: the reads of WLK taken beforehand, while WLK was as now and
    // wanted no trimming; null to read here.
    CurrentAccountLedger(LedgerExecutor &ex, const std::vector<StoredRows> *ahead)
        : m_ex(ex), m_db(ex.database()), m_ahead(ahead)
    {
    }

    void registerUnits();
    void sumUnits();
    void dropUnits();
    bool mhwork52();  // monthly sums per code and level
    void mhwork53();  // year to date, openings chained over the years, balances
    void mhwork54();  // summary rows
    void mhwork55();  // unit balance rows

    QStringList notices;

private:
    LedgerExecutor &m_ex;
    db::Database &m_db;
    const std::vector<StoredRows> *m_ahead;
};

// One query-dictionary table (kind 6) per unit name, in name order, each
// with the field rows of the shipped template for wlk.
void CurrentAccountLedger::registerUnits()
{
    m_db.exec("DELETE FROM KMYELS1");
    m_db.exec("DELETE FROM KMYELS2");
    const bool tables = m_db.tableExists("zfind1v2");
    const bool fields = m_db.tableExists("zfind2v2");
    if (tables)
        m_db.exec("DELETE FROM zfind1v2 WHERE klx = 6");
    if (fields)
        m_db.exec("DELETE FROM zfind2v2 WHERE klx = 6");
    if (!m_ahead)
        m_db.exec(QStringLiteral("UPDATE WLK SET KMBH = trim(KMBH), DWMC = trim(DWMC) WHERE %1").arg(kUntrimmed));
    sumUnits();
    m_db.exec("INSERT INTO KMYELS1 (KMBH) SELECT DISTINCT DWMC FROM temp.current_account_units");
    if (tables)
        m_db.exec("INSERT INTO zfind1v2 (klxname, bh, klx, knamec, knamee) "
                  "SELECT '分类往来明细帐', ROW_NUMBER() OVER (ORDER BY KMBH), 6, KMBH, 'wlk' "
                  "FROM (SELECT DISTINCT KMBH FROM KMYELS1)");
    if (fields && m_db.tableExists("zfind6"))
        m_db.exec("INSERT INTO zfind2v2 (tzpz, klx, knamee, knamec, zdbh, zdnamee, zdnamec, zdlxc, zdlxint, showyn, "
                  "showynwide, addline1, orderyn, orderynlen) "
                  "SELECT z.tzpz, 6, z.knamee, u.KMBH, z.zdbh, z.zdnamee, z.zdnamec, z.zdlxc, z.zdlxint, z.showyn, "
                  "z.showynwide, z.addline1, z.orderyn, z.orderynlen "
                  "FROM (SELECT DISTINCT KMBH FROM KMYELS1) u, zfind6 z WHERE lower(z.knamee) = 'wlk' "
                  "ORDER BY u.KMBH, z.zdbh");
    m_ex.host().progress(10);
}

// The sums of every unit and account, with the unit's number and the
// account's name, in one pass over the lines: the unit list and the unit
// balance rows both come from it, and the step changes no line in between.
void CurrentAccountLedger::sumUnits()
{
    dropUnits();
    const QString create = "CREATE TEMP TABLE current_account_units AS " + wlkRead(UnitSums);
    if (!m_ahead) {
        m_db.exec(create);
        return;
    }
    // The same columns, from the same statement; then its rows as read.
    m_db.exec(create + " LIMIT 0");
    runForEachRow(m_db, "INSERT INTO temp.current_account_units VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                     (*m_ahead)[UnitSums]);
}

void CurrentAccountLedger::dropUnits()
{
    m_db.exec("DROP TABLE IF EXISTS temp.current_account_units");
}

bool CurrentAccountLedger::mhwork52()
{
    const bool lines = m_ahead ? isTrue((*m_ahead)[HasLines]) : m_db.scalar(wlkRead(HasLines)).toBool();
    if (!lines) {
        notices << QStringLiteral("没有往来帐，不能进行");
        return false;
    }
    m_db.exec("DELETE FROM WLKSUM");
    m_db.exec("DELETE FROM FLZLS2");
    // Calendar months of every line, whatever the template's periods.
    const QString into = QStringLiteral("INSERT INTO FLZLS2 (JFFSE, DFFSE, YF, KMBH) ");
    if (m_ahead)
        runForEachRow(m_db, into + "VALUES (?1, ?2, ?3, ?4)", (*m_ahead)[MonthSums]);
    else
        m_db.exec(into + wlkRead(MonthSums));
    for (int len : m_ex.levels().rollupLengths())
        m_db.execute("INSERT INTO WLKSUM (JF, DF, YF, KMBH) "
                     "SELECT money_total(JFFSE), money_total(DFFSE), YF, substr(KMBH, 1, ?1) FROM FLZLS2 "
                     "WHERE KMBH IS NOT NULL AND length(KMBH) >= ?1 GROUP BY YF, substr(KMBH, 1, ?1)",
                     {len});
    m_db.exec("DELETE FROM wlkyf");
    m_db.exec("INSERT INTO wlkyf (yf) SELECT DISTINCT YF FROM FLZLS2 ORDER BY YF");
    m_db.exec("UPDATE WLKSUM SET KMMC = k.KMMC "
              "FROM (SELECT KMBH, KMMC FROM KMK WHERE rowid IN (SELECT MIN(rowid) FROM KMK GROUP BY KMBH)) k "
              "WHERE WLKSUM.KMBH = k.KMBH");
    m_ex.host().progress(40);
    return true;
}

void CurrentAccountLedger::mhwork53()
{
    // Movement from January of the month's own year.
    m_db.exec("UPDATE WLKSUM SET JL = w.lj, DL = w.ld "
              "FROM (SELECT rowid AS rid, money_total(JF) OVER y AS lj, money_total(DF) OVER y AS ld FROM WLKSUM "
              "      WINDOW y AS (PARTITION BY KMBH, substr(YF, 1, 4) ORDER BY YF)) w "
              "WHERE WLKSUM.rowid = w.rid");
    m_db.exec("UPDATE WLKSUM SET JF = COALESCE(JF, 0), DF = COALESCE(DF, 0), JL = COALESCE(JL, 0), "
              "DL = COALESCE(DL, 0), ncj = 0, ncd = 0");

    // One row per code and year with lines: its last month, numbered from 0
    // in year order. A year opens with the closing of the code's previous
    // year with lines (years without lines are passed over); the first opens at 0.
    m_db.exec("DELETE FROM wlksum1");
    m_db.exec("DELETE FROM wlksum2");
    m_db.exec("DELETE FROM wlksum3");
    m_db.exec("INSERT INTO wlksum3 (kmbh, yf, yfindex, jf, df, jl, dl) "
              "SELECT KMBH, YF, ROW_NUMBER() OVER (PARTITION BY KMBH ORDER BY YF) - 1, JF, DF, JL, DL "
              "FROM (SELECT KMBH, YF, JF, DF, JL, DL, "
              "             ROW_NUMBER() OVER (PARTITION BY KMBH, substr(YF, 1, 4) ORDER BY YF DESC) AS r "
              "      FROM WLKSUM) WHERE r = 1");
    m_db.exec("UPDATE wlksum3 SET ncj = MAX(c.o, 0), ncd = MAX(-c.o, 0), qmj = MAX(c.e, 0), qmd = MAX(-c.e, 0) "
              "FROM (SELECT rid, o, money(o + jl - dl) AS e FROM ("
              "        SELECT rowid AS rid, jl, dl, COALESCE(money_total(jl - dl) OVER (PARTITION BY kmbh ORDER BY yf "
              "               ROWS BETWEEN UNBOUNDED PRECEDING AND 1 PRECEDING), 0) AS o FROM wlksum3)) c "
              "WHERE wlksum3.rowid = c.rid");
    m_db.exec("UPDATE WLKSUM SET ncj = y.ncj, ncd = y.ncd FROM wlksum3 y "
              "WHERE y.kmbh = WLKSUM.KMBH AND substr(y.yf, 1, 4) = substr(WLKSUM.YF, 1, 4) AND y.yfindex > 0");
    m_ex.host().progress(60);

    // closing = opening + year-to-date debit - credit; start = closing -
    // this month's debit + credit; each split by sign. Under a cent either
    // way the account is balanced.
    m_db.exec("UPDATE WLKSUM SET qmj = MAX(w.e, 0), qmd = MAX(-w.e, 0), qcj = MAX(w.s, 0), qcd = MAX(-w.s, 0), "
              "KMFX = CASE WHEN ABS(w.e) < 0.01 THEN '平' WHEN w.e > 0 THEN '借' ELSE '贷' END "
              "FROM (SELECT rid, e, money(e - JF + DF) AS s FROM ("
              "        SELECT rowid AS rid, JF, DF, money(ncj - ncd + JL - DL) AS e FROM WLKSUM)) w "
              "WHERE WLKSUM.rowid = w.rid");
    m_ex.host().progress(70);
}

void CurrentAccountLedger::mhwork54()
{
    m_db.exec("UPDATE WLKSUM SET yfindex = CASE WHEN f.r = 1 THEN 1 ELSE 0 END "
              "FROM (SELECT rowid AS rid, ROW_NUMBER() OVER (PARTITION BY KMBH, substr(YF, 1, 4) ORDER BY YF) AS r "
              "      FROM WLKSUM) f "
              "WHERE WLKSUM.rowid = f.rid");
    m_db.exec("DELETE FROM wlkshow");
    m_db.exec("INSERT INTO wlkshow (KMBH, KMMC, KMFX, yf, ZY, YE, BZ) "
              "SELECT KMBH, KMMC, CASE WHEN ncj <> 0 THEN '借' WHEN ncd <> 0 THEN '贷' ELSE '平' END, "
              "       YF || '00', '  年初余额', CASE WHEN ncj <> 0 THEN ncj ELSE ncd END, 0 "
              "FROM WLKSUM WHERE yfindex = 1 AND (ncj = 0 OR ncd = 0)");
    m_db.exec("INSERT INTO wlkshow (KMBH, KMMC, yf, ZY, JF, DF, BZ) "
              "SELECT KMBH, KMMC, YF || '合计', '  本期合计', JF, DF, 3 FROM WLKSUM WHERE JF <> 0 OR DF <> 0");
    m_db.exec("INSERT INTO wlkshow (KMBH, KMMC, yf, ZY, JF, DF, BZ) "
              "SELECT KMBH, KMMC, YF || '合计', '  本年累计', JL, DL, 4 FROM WLKSUM WHERE JF <> 0 OR DF <> 0");
    // Unlike the detail ledger, a month without movement has no closing row.
    m_db.exec("INSERT INTO wlkshow (KMBH, KMMC, KMFX, yf, ZY, YE, BZ) "
              "SELECT KMBH, KMMC, CASE WHEN qmd > 0.001 THEN '贷' ELSE '借' END, YF || '合计', '  期末余额', "
              "       CASE WHEN qmd > 0.001 THEN qmd ELSE qmj END, 5 FROM WLKSUM "
              "WHERE (JF <> 0 OR DF <> 0) AND ((qmj >= 0 AND qmd < 0.001) OR qmd > 0.001)");
    m_db.exec("UPDATE wlkshow SET KMFX = '平' WHERE ZY = '  期末余额' AND YE < 0.001 AND BZ = 5");
    m_ex.host().progress(85);
}

void CurrentAccountLedger::mhwork55()
{
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    if (m_ahead) {
        runForEachRow(m_db, "DELETE FROM WLK WHERE rowid = ?1", (*m_ahead)[EarlierBalances]);
    } else {
        m_db.exec("DELETE FROM WLK WHERE ZY = '项目余额数'");
    }
    m_db.exec("DELETE FROM KMYELS1");
    m_db.exec("DELETE FROM KMYELS2");
    // Unit name in KMBH, account code in KMMC, the net in NCJFSL, its direction in KMLX.
    m_db.exec("INSERT INTO KMYELS1 (KMBH, KMMC, NCJFYE, NCDFYE) "
              "SELECT DWMC, KMBH, jf, df FROM temp.current_account_units ORDER BY rowid");
    m_db.exec("UPDATE KMYELS1 SET NCJFSL = money(NCJFYE - NCDFYE)");
    m_db.exec("UPDATE KMYELS1 SET KMLX = CASE WHEN ABS(NCJFSL) < 0.001 THEN '平' "
              "WHEN NCJFSL > 0 THEN '借' ELSE '贷' END");
    // Unit number and account name from the unit's own lines of the account;
    // KMYELS1 was emptied above, so its rows number as the sums do.
    m_db.execute("INSERT INTO WLK (KMBH, DWMC, a15, ZY, PZBH, RQ, JF, DF, DWBH, KMMC) "
                 "SELECT k.KMMC, k.KMBH, k.NCJFSL, '项目余额数', k.KMLX, ?1, 0, 0, u.dwbh, u.kmmc "
                 "FROM KMYELS1 k JOIN temp.current_account_units u ON u.rowid = k.rowid ORDER BY k.rowid",
                 {today});
    dropUnits();
    m_ex.host().progress(100);
}

} // namespace

std::shared_ptr<ReadAhead> readCurrentAccountsAhead(db::Database &project)
{
    return ReadAhead::start(project, {QStringLiteral("WLK")}, wlkReads());
}

void LedgerExecutor::mhwork51()
{
    // Taken before the step's transaction: the watch on WLK ends with it.
    const std::shared_ptr<ReadAhead> read = std::exchange(m_unitsAhead, nullptr);
    const std::vector<StoredRows> *ahead = read ? read->take() : nullptr;
    // Codes to trim change the groups: the step trims and reads again.
    if (ahead && isTrue((*ahead)[Untrimmed]))
        ahead = nullptr;
    CurrentAccountLedger units(*this, ahead);
    {
        db::Transaction tx(m_db);
        // The columns the step reads and writes (a15 among them) come from
        // the project schema; a converted WLK may lack some, a project
        // without current accounts has none.
        db::ensureTable(m_db, currentAccountLines());
        units.registerUnits();
        m_db.exec("DELETE FROM WLKSUM");
        units.mhwork52();
        units.mhwork53();
        units.mhwork54();
        units.mhwork55();
        tx.commit();
    }
    for (const QString &text : units.notices)
        note(text);
}

} // namespace ad::ledger
