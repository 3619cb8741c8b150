#include "ledger/finished_goods_ledger.h"

#include "ledger/ledger_executor.h"
#include "ledger/read_ahead.h"

#include <utility>

namespace ad::ledger {

QVector<db::TableDecl> finishedGoodsTables()
{
    // Money and quantity side by side, in the order an auditor reads them.
    QStringList ccpk3{"YF TEXT", "KMBH TEXT", "KMMC TEXT", "KMFX TEXT", "KMLX TEXT"};
    for (const char *c : {"NCJFYE", "NCDFYE", "NCJFSL", "NCDFSL", "QCJFYE", "QCDFYE", "qcjfsl", "qcdfSL", "JFFSE",
                          "DFFSE", "JFSL", "DFSL", "JFLJFSE", "DFLJFSE", "jfljsl", "dfljsl", "QMJFYE", "QMDFYE",
                          "qmjfsl", "qmdfsl"})
        ccpk3 << QString::fromLatin1(c) + " REAL DEFAULT 0";
    return {{"CCPK3", ccpk3, {"CREATE INDEX IF NOT EXISTS CCPK3_KMBH_YF ON CCPK3 (KMBH, YF)"}}};
}

namespace {

// The months of this project's vouchers: keys marked 导入 or 继承 stand for
// other books and get no finished-goods rows.
const char *const kProjectMonths =
    "SELECT yf FROM flzyf WHERE COALESCE(substr(yf, -2), '') NOT IN ('导入', '继承')";

// The step's reads of CCPK1, in order: whether a code wants trimming, its
// line count, then the monthly sums, one statement per month or period.
enum GoodsRead { Untrimmed, Lines, FirstSums };

// The three parts of the step on one connection, inside the caller's transaction.
class FinishedGoodsLedger {
public:
    explicit FinishedGoodsLedger(LedgerExecutor &ex) : m_ex(ex), m_db(ex.database()) {}

    // What the step reads of CCPK1 under the template's options now; empty
    // when a notice ends the step first.
    std::vector<ReadAhead::Query> reads();
    // The reads taken beforehand, used when they are the step's own reads.
    void readAhead(std::shared_ptr<ReadAhead> ahead);

    // Monthly movements per code and level; false when a notice ended the
    // step before CCPK3 was touched.
    bool mhwork7();
    void mhwork71();  // openings
    void mhwork72();  // year to date and balances

    QStringList notices;

private:
    QString sys(const QString &table) const
    {
        return db::quoteIdentifier(m_ex.inputs().systemSchema) + '.' + table;
    }
    int periodOption();
    void rollUp(const QString &into, const QString &columns, const QString &sums, const QString &from,
                const QString &groupFirst);

    LedgerExecutor &m_ex;
    db::Database &m_db;
    std::shared_ptr<ReadAhead> m_read;
    std::vector<ReadAhead::Query> m_aheadReads;
    const std::vector<StoredRows> *m_ahead = nullptr;
};

const char *const kUntrimmed = "KMBH <> trim(KMBH)";
const char *const kSumsInto = "INSERT INTO FLZLS2 (JFFSE, DFFSE, YF, KMBH, JFSL, DFSL) ";

std::vector<ReadAhead::Query> FinishedGoodsLedger::reads()
{
    const int bhsm = periodOption();
    const auto periods = m_db.rows(
        QStringLiteral("SELECT NY, STRQ, ENDRQ FROM %1 WHERE MBMC = ?1 ORDER BY BH").arg(sys("FLZMB3")),
        {m_ex.inputs().flzmb4_mbmc});
    if (bhsm == 2 && periods.isEmpty())
        return {};
    std::vector<ReadAhead::Query> reads{
        {QStringLiteral("SELECT EXISTS (SELECT 1 FROM CCPK1 WHERE %1)").arg(kUntrimmed), {}},
        {QStringLiteral("SELECT COUNT(*) FROM CCPK1"), {}},
    };
    const QString sums = QStringLiteral("SELECT money_total(JJE), money_total(DJE), %1, KMBH, TOTAL(JSL), TOTAL(DSL) FROM CCPK1 "
                                        "WHERE KMBH IS NOT NULL AND PZRQ BETWEEN %2 AND %3 GROUP BY %4KMBH");
    if (bhsm == 1) {
        // The project's months: the last twelve characters of its key are yyyymmyyyymm.
        const QString key = m_ex.inputs().flzmb4_xmmcnd;
        const QString first = key.size() >= 12 ? key.mid(key.size() - 12, 6) : QString();
        const QString last = key.size() >= 12 ? key.right(6) : QString();
        reads.push_back({sums.arg("substr(PZRQ, 1, 6)", "?1", "?2", "substr(PZRQ, 1, 6), "), {first + "01", last + "31"}});
    } else if (bhsm == 2) {
        for (const auto &p : periods)
            reads.push_back({sums.arg("?1", "?2", "?3", QString()),
                             {p.value(0).toString(), p.value(1).toString(), p.value(2).toString()}});
    }
    return reads;
}

void FinishedGoodsLedger::readAhead(std::shared_ptr<ReadAhead> ahead)
{
    if (!ahead)
        return;
    m_read = std::move(ahead);  // holds the rows
    m_aheadReads = m_read->queries();
    m_ahead = m_read->take();
    // Codes to trim change the groups: the step trims and reads again.
    if (m_ahead && isTrue((*m_ahead)[Untrimmed]))
        m_ahead = nullptr;
}

// BHSM of the template's monthly-sums step: 1 calendar months, 2 the
// template's periods; 1 when it is missing or no whole number.
int FinishedGoodsLedger::periodOption()
{
    const QVariant v =
        m_db.scalar(QStringLiteral("SELECT BHSM FROM %1 WHERE MBMC = ?1 AND BJ = '各月发生额汇总'").arg(sys("FLZMB1")),
                    {m_ex.inputs().flzmb4_mbmc});
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : 1;
}

// Sums `sums` of `from` grouped by (groupFirst, prefix of KMBH) into `into`,
// once per level length: a code adds to every level not longer than itself.
void FinishedGoodsLedger::rollUp(const QString &into, const QString &columns, const QString &sums,
                                 const QString &from, const QString &groupFirst)
{
    const QString group = groupFirst.isEmpty() ? QString() : groupFirst + ", ";
    for (int len : m_ex.levels().rollupLengths())
        m_db.execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %3, substr(KMBH, 1, ?1) FROM %4 "
                                    "WHERE KMBH IS NOT NULL AND length(KMBH) >= ?1 "
                                    "GROUP BY %5substr(KMBH, 1, ?1)")
                         .arg(into, columns, sums, from, group),
                     {len});
}

bool FinishedGoodsLedger::mhwork7()
{
    const std::vector<ReadAhead::Query> wanted = reads();
    if (wanted.empty()) {
        notices << QStringLiteral("没有定义会计期间");
        return false;
    }
    // Read beforehand under other options (periods edited since): read here.
    const std::vector<StoredRows> *ahead = m_ahead && wanted == m_aheadReads ? m_ahead : nullptr;
    // The conversion brings CCPK1 and ccpk2 only when the client has them.
    if (!ahead && !m_db.tableExists("CCPK1")) {
        notices << QStringLiteral("没有产成品库，不能进行");
        return false;
    }
    const qint64 lines = ahead ? (*ahead)[Lines].values.integer(0)
                               : m_db.scalar(wanted[Lines].sql).toLongLong();
    if (lines == 0) {
        notices << QStringLiteral("没有产成品库，不能进行");
        return false;
    }
    m_ex.host().progress(5);
    m_db.exec("DELETE FROM CCPK3");
    m_db.exec("DELETE FROM FLZLS2");
    if (!ahead)
        m_db.exec(QStringLiteral("UPDATE CCPK1 SET KMBH = trim(KMBH) WHERE %1").arg(kUntrimmed));

    for (std::size_t i = FirstSums; i < wanted.size(); ++i) {
        if (ahead) {
            runForEachRow(m_db, QString::fromLatin1(kSumsInto) + "VALUES (?1, ?2, ?3, ?4, ?5, ?6)", (*ahead)[i]);
        } else {
            QVariantList params;
            for (const QString &p : wanted[i].params)
                params << p;
            m_db.execute(QString::fromLatin1(kSumsInto) + wanted[i].sql, params);
        }
    }
    m_ex.host().progress(20);
    rollUp("CCPK3", "JFFSE, DFFSE, JFSL, DFSL, YF, KMBH",
           "money_total(JFFSE), money_total(DFFSE), TOTAL(JFSL), TOTAL(DFSL), YF", "FLZLS2", "YF");
    m_ex.host().progress(35);

    // Every code in every month of the monthly ledger, without movement where it has none.
    m_db.exec(QStringLiteral("INSERT INTO CCPK3 (YF, KMBH) "
                             "SELECT m.yf, k.KMBH FROM (SELECT DISTINCT yf FROM (%1)) m, "
                             "(SELECT DISTINCT KMBH FROM CCPK3 WHERE length(KMBH) > 0) k "
                             "WHERE NOT EXISTS (SELECT 1 FROM CCPK3 c WHERE c.KMBH = k.KMBH AND c.YF = m.yf)")
                  .arg(kProjectMonths));
    m_db.exec("UPDATE CCPK3 SET KMLX = k.KMLX, KMFX = k.KMFX, KMMC = k.KMMC "
              "FROM (SELECT KMBH, KMMC, KMFX, KMLX FROM KMK "
              "      WHERE rowid IN (SELECT MIN(rowid) FROM KMK GROUP BY KMBH)) k "
              "WHERE CCPK3.KMBH = k.KMBH");
    m_db.exec("UPDATE CCPK3 SET JFFSE = COALESCE(JFFSE, 0), DFFSE = COALESCE(DFFSE, 0), "
              "JFSL = COALESCE(JFSL, 0), DFSL = COALESCE(DFSL, 0) "
              "WHERE JFFSE IS NULL OR DFFSE IS NULL OR JFSL IS NULL OR DFSL IS NULL");
    m_ex.host().progress(45);
    return true;
}

void FinishedGoodsLedger::mhwork71()
{
    const QString a1 = m_db.scalar(QStringLiteral("SELECT a1 FROM %1 WHERE MBMC = ?1").arg(sys("FLZMB4")),
                                   {m_ex.inputs().flzmb4_mbmc})
                           .toString()
                           .trimmed();
    m_db.exec("UPDATE CCPK3 SET NCJFYE = 0, NCDFYE = 0, NCJFSL = 0, NCDFSL = 0");
    m_db.exec("DELETE FROM KMYELS1");
    m_db.exec("DELETE FROM KMYELS2");
    if (!m_db.tableExists("ccpk2") || m_db.scalar("SELECT COUNT(*) FROM ccpk2").toLongLong() == 0) {
        notices << QStringLiteral("没有产成品年初数");
    } else {
        m_db.exec("UPDATE ccpk2 SET KMBH = trim(KMBH) WHERE KMBH <> trim(KMBH)");
        for (const char *c : {"jsl", "dsl", "jje", "dje"})
            m_db.exec(QStringLiteral("UPDATE ccpk2 SET %1 = 0 WHERE %1 IS NULL OR %1 = ''").arg(QLatin1String(c)));
        m_db.exec("INSERT INTO KMYELS2 (KMBH, NCJFSL, NCDFSL) SELECT KMBH, TOTAL(jsl), TOTAL(dsl) FROM ccpk2 "
                  "GROUP BY KMBH");
    }
    if (a1 == QStringLiteral("是")) {
        // Opening quantities held on bottom-level codes: sum them to every level.
        rollUp("KMYELS1", "NCJFSL, NCDFSL, KMBH", "TOTAL(NCJFSL), TOTAL(NCDFSL)", "KMYELS2", {});
        m_db.exec("DELETE FROM KMYELS2");
        m_db.exec("INSERT INTO KMYELS2 (KMBH, NCJFSL, NCDFSL) SELECT KMBH, NCJFSL, NCDFSL FROM KMYELS1");
        m_db.exec("DELETE FROM KMYELS1");
    }
    m_db.exec("INSERT INTO KMYELS1 (KMBH, NCJFSL, NCDFSL, NCJFYE, NCDFYE) "
              "SELECT KMBH, COALESCE(NCJFSL, 0), COALESCE(NCDFSL, 0), 0, 0 FROM KMYELS2");
    m_ex.host().progress(60);

    // Money openings from the monthly ledger's first month (the same in every month there).
    m_db.exec(QStringLiteral("UPDATE CCPK3 SET NCJFYE = f.j, NCDFYE = f.d "
                             "FROM (SELECT KMBH, money_total(NCJFYE) AS j, money_total(NCDFYE) AS d FROM FLZ "
                             "      WHERE YF = (SELECT MIN(yf) FROM (%1)) GROUP BY KMBH) f "
                             "WHERE CCPK3.KMBH = f.KMBH")
                  .arg(kProjectMonths));
    m_db.exec("UPDATE CCPK3 SET NCJFSL = k.j, NCDFSL = k.d "
              "FROM (SELECT KMBH, TOTAL(NCJFSL) AS j, TOTAL(NCDFSL) AS d FROM KMYELS1 GROUP BY KMBH) k "
              "WHERE CCPK3.KMBH = k.KMBH");
    m_ex.host().progress(88);
}

void FinishedGoodsLedger::mhwork72()
{
    // Year to date over the month keys in text order; then the balance rule
    // for money and quantity alike: closing = opening + year-to-date debit -
    // credit, start = closing - this month's debit + credit, each split by
    // sign. Money to the cent, quantities rounded to 1e-6, so that float
    // noise of long sums shows no side.
    m_db.exec("UPDATE CCPK3 SET JFLJFSE = w.lj, DFLJFSE = w.ld, jfljsl = w.ljs, dfljsl = w.lds, "
              "QMJFYE = MAX(w.e, 0), QMDFYE = MAX(-w.e, 0), QCJFYE = MAX(w.s, 0), QCDFYE = MAX(-w.s, 0), "
              "qmjfsl = MAX(w.es, 0), qmdfsl = MAX(-w.es, 0), qcjfsl = MAX(w.ss, 0), qcdfSL = MAX(-w.ss, 0), "
              "KMFX = CASE WHEN w.e > 0 THEN '借' WHEN w.e < 0 THEN '贷' ELSE CCPK3.KMFX END "
              "FROM (SELECT rid, lj, ld, ljs, lds, e, es, money(e - JFFSE + DFFSE) AS s, "
              "             ROUND(es - JFSL + DFSL, 6) AS ss FROM ("
              "        SELECT rid, lj, ld, ljs, lds, JFFSE, DFFSE, JFSL, DFSL, "
              "               money(NCJFYE - NCDFYE + lj - ld) AS e, ROUND(NCJFSL - NCDFSL + ljs - lds, 6) AS es "
              "        FROM (SELECT rowid AS rid, JFFSE, DFFSE, JFSL, DFSL, NCJFYE, NCDFYE, NCJFSL, NCDFSL, "
              "                     money_total(JFFSE) OVER k AS lj, money_total(DFFSE) OVER k AS ld, "
              "                     SUM(JFSL) OVER k AS ljs, SUM(DFSL) OVER k AS lds "
              "              FROM CCPK3 WINDOW k AS (PARTITION BY KMBH ORDER BY YF)))) w "
              "WHERE CCPK3.rowid = w.rid");
    m_ex.host().progress(95);
    // Readers show the table in stored order: a code's months together.
    m_db.exec("DROP TABLE IF EXISTS temp.goods_in_order");
    m_db.exec("CREATE TEMP TABLE goods_in_order AS SELECT * FROM CCPK3 ORDER BY KMBH, YF");
    m_db.exec("DELETE FROM CCPK3");
    m_db.exec("INSERT INTO CCPK3 SELECT * FROM temp.goods_in_order");
    m_db.exec("DROP TABLE temp.goods_in_order");
    m_ex.host().progress(100);
}

} // namespace

std::shared_ptr<ReadAhead> readFinishedGoodsAhead(LedgerExecutor &ex)
{
    FinishedGoodsLedger goods(ex);
    std::vector<ReadAhead::Query> reads = goods.reads();
    if (reads.empty())
        return {};
    return ReadAhead::start(ex.database(), {QStringLiteral("CCPK1")}, std::move(reads));
}

void LedgerExecutor::mhwork7()
{
    FinishedGoodsLedger goods(*this);
    // Taken before the step's transaction: the watch on CCPK1 ends with it.
    goods.readAhead(std::exchange(m_goodsAhead, nullptr));
    {
        db::Transaction tx(m_db);
        if (goods.mhwork7()) {
            goods.mhwork71();
            goods.mhwork72();
        }
        tx.commit();
    }
    // Shown once the ledger is written, so no box waits with the database locked.
    for (const QString &text : goods.notices)
        note(text);
}

} // namespace ad::ledger
