/*
 * Prepares chart figures through work tables in the project database. flzyfzb2 holds the offered
 * months and their mark, flzyfzb3 the mode, zzbfxk1 the generated figures, zzbfxk5 the accounts
 * and their side, zzbfxk6 the rows of the last chart. Months are chosen first, generateData then
 * builds zzbfxk1 from the ledger for them, accounts can be picked at any time before chart, and
 * chart joins the two. State lives in those tables, so it outlasts the object.
 */
#include "analysis/graph_analysis.h"
#include "app/books_generation.h"

#include "analysis/tool_frame.h"

#include <cmath>

namespace ad::analysis {

using db::quoteIdentifier;

bool GraphAnalysis::hasLedgerMonths()
{
    return m_db.tableExists("flzyf") && m_db.scalar(app::ledgerSql(m_db, "SELECT COUNT(*) FROM {flzyf}")).toInt() > 0;
}

bool GraphAnalysis::hasOfferedMonths()
{
    return m_db.scalar("SELECT COUNT(*) FROM flzyfzb2").toInt() > 0;
}

void GraphAnalysis::addMissingMonths()
{
    if (!m_db.tableExists("flzyf"))
        return;
    // The inner NULL test is needed: NOT IN against a list holding NULL is true for no row, so no
    // month would be added. New months get an empty mark, neither chosen nor refused, and a second
    // run adds nothing.
    m_db.exec(app::ledgerSql(m_db, "INSERT INTO flzyfzb2 (yf, zyesno) SELECT DISTINCT yf, '' FROM {flzyf} "
              "WHERE yf IS NOT NULL AND yf NOT IN (SELECT yf FROM flzyfzb2 WHERE yf IS NOT NULL)"));
}

QVector<GraphAnalysis::Month> GraphAnalysis::offeredMonths()
{
    QVector<Month> months;
    // Unmarked months sort first, then chosen, then the rest. Within a mark the shorter key comes
    // first, so 202312 stands before a 202312 with a suffix.
    for (const QVariantList &r :
         m_db.rows("SELECT yf, zyesno FROM flzyfzb2 ORDER BY zyesno, substr(yf, 1, 6), length(yf)"))
        months << Month{r[0].toString(), r[1].toString()};
    return months;
}

void GraphAnalysis::setChosen(const QString &yf, bool chosen)
{
    m_db.execute("UPDATE flzyfzb2 SET zyesno = ?1 WHERE yf = ?2", {chosen ? "1" : "2", yf});
}

// An empty flzyfzb3 reads as an empty string and so as one year.
bool GraphAnalysis::multiYear()
{
    return m_db.scalar("SELECT zyesno FROM flzyfzb3 ORDER BY rowid LIMIT 1").toString() == "1";
}

namespace {

// Delete and insert keep one row; the callers hold the transaction, so the mode and the month
// marks change together.
void setMode(db::Database &db, const char *mode)
{
    db.exec("DELETE FROM flzyfzb3");
    db.execute("INSERT INTO flzyfzb3 (zyesno) VALUES (?1)", {QString::fromLatin1(mode)});
}

} // namespace

// Works on the offered months alone and adds none from the ledger. Offered 202211, 202212 and
// 202306 leave 202212 and 202306.
void GraphAnalysis::chooseMultiYear()
{
    db::Transaction tx(m_db);
    setMode(m_db, "1");
    m_db.exec("UPDATE flzyfzb2 SET zyesno = '2'");
    // The last month of each year: the latest month key, a plain one before
    // one with a suffix.
    m_db.exec("UPDATE flzyfzb2 SET zyesno = '1' WHERE rowid IN ("
              "SELECT (SELECT rowid FROM flzyfzb2 b WHERE substr(b.yf, 1, 4) = y.year "
              "        ORDER BY substr(b.yf, 1, 6) DESC, length(b.yf) ASC LIMIT 1) "
              "FROM (SELECT DISTINCT substr(yf, 1, 4) AS year FROM flzyfzb2) y)");
    // Months not chosen leave the offer; chooseOneYear brings those of the ledger back through
    // addMissingMonths.
    m_db.exec("DELETE FROM flzyfzb2 WHERE zyesno IS NOT '1'");
    tx.commit();
}

void GraphAnalysis::chooseOneYear()
{
    db::Transaction tx(m_db);
    // Has to come before the marks are set, as chooseMultiYear may have deleted months and a new
    // row starts unmarked.
    addMissingMonths();
    setMode(m_db, "2");
    m_db.exec("UPDATE flzyfzb2 SET zyesno = '2'");
    m_db.exec("UPDATE flzyfzb2 SET zyesno = '1' WHERE substr(yf, 1, 4) = (SELECT MAX(substr(yf, 1, 4)) FROM flzyfzb2)");
    tx.commit();
}

QStringList GraphAnalysis::chosenMonths()
{
    QStringList months;
    for (const QVariantList &r : m_db.rows("SELECT yf FROM flzyfzb2 WHERE zyesno = '1' ORDER BY yf"))
        months << r[0].toString();
    return months;
}

// Reads the kind from the generated columns and not from multiYear, because the mode may have
// changed since the data was made.
bool GraphAnalysis::dataIsCumulative()
{
    const QStringList months = chosenMonths();
    return !months.isEmpty() && m_db.tableExists("zzbfxk1") &&
           m_db.columns("zzbfxk1").contains(months.first() + "借方累计额");
}

// Judged by the first chosen month: with no month chosen, or neither of its debit columns in
// zzbfxk1, there is no data.
bool GraphAnalysis::hasData()
{
    const QStringList months = chosenMonths();
    if (months.isEmpty() || !m_db.tableExists("zzbfxk1"))
        return false;
    const QStringList columns = m_db.columns("zzbfxk1");
    return columns.contains(months.first() + "借方发生额") || columns.contains(months.first() + "借方累计额");
}

// Rebuilds zzbfxk1 with one row per account and five columns per chosen month, in one transaction,
// so the old figures stay until the commit.
void GraphAnalysis::generateData(const std::function<void(int)> &gauge)
{
    auto progress = [&](int p) {
        if (gauge)
            gauge(p);
    };
    if (!m_db.tableExists("FLZ"))
        throw GraphError{QStringLiteral("此项目没有生成分类帐！无法做图形分析")};
    const QStringList months = chosenMonths();
    const bool cumulative = multiYear();
    const QString debit = cumulative ? QStringLiteral("借方累计额") : QStringLiteral("借方发生额");
    const QString credit = cumulative ? QStringLiteral("贷方累计额") : QStringLiteral("贷方发生额");
    db::Transaction tx(m_db);
    m_db.exec("DELETE FROM zzbfxk3");
    // Pairs the chosen months with the ledger's accounts: 2 months and 3 accounts give 6 rows,
    // whether or not an account has entries in that month.
    m_db.exec(app::ledgerSql(m_db, "INSERT INTO zzbfxk3 (yf, kmbh) SELECT DISTINCT m.yf, f.kmbh FROM flzyfzb2 m, "
              "(SELECT DISTINCT KMBH AS kmbh FROM {FLZ} WHERE KMBH IS NOT NULL AND KMBH <> '') f WHERE m.zyesno = '1'"));
    progress(30);
    WorkTables::drop(m_db, "zzbfxk1");
    QStringList columns{"kmbh TEXT", "kmmc TEXT", "kmfx TEXT"};
    for (const QString &m : months) {
        columns << quoteIdentifier(m + "m") + " TEXT";
        for (const QString &c : {debit, credit, QStringLiteral("期末借方余额"), QStringLiteral("期末贷方余额")})
            columns << quoteIdentifier(m + c) + " REAL";
    }
    m_db.exec("CREATE TABLE zzbfxk1 (" + columns.join(", ") + ")");
    m_db.exec("INSERT INTO zzbfxk1 (kmbh) SELECT DISTINCT kmbh FROM zzbfxk3");
    progress(60);
    for (int i = 0; i < months.size(); ++i) {
        const QString m = months[i];
        m_db.execute("UPDATE zzbfxk1 SET " + quoteIdentifier(m + "m") +
                         " = '1' WHERE kmbh IN (SELECT kmbh FROM zzbfxk3 WHERE yf = ?1)",
                     {m});
        const QString from = cumulative ? QStringLiteral("JFLJFSE") : QStringLiteral("JFFSE");
        const QString fromCredit = cumulative ? QStringLiteral("DFLJFSE") : QStringLiteral("DFFSE");
        // Grouping with MAX gives one source row per account, so the update does not depend on
        // which of several rows SQLite would pick. An account without a ledger row in the month
        // keeps NULL.
        m_db.execute("UPDATE zzbfxk1 SET " + quoteIdentifier(m + debit) + " = f." + from + ", " +
                         quoteIdentifier(m + credit) + " = f." + fromCredit + ", " +
                         quoteIdentifier(m + "期末借方余额") + " = f.QMJFYE, " + quoteIdentifier(m + "期末贷方余额") +
                         " = f.QMDFYE FROM (SELECT KMBH, MAX(" + from + ") AS " + from + ", MAX(" + fromCredit +
                         ") AS " + fromCredit + app::ledgerSql(m_db, ", MAX(QMJFYE) AS QMJFYE, MAX(QMDFYE) AS QMDFYE FROM {FLZ} "
                         "WHERE YF = ?1 GROUP BY KMBH) f WHERE f.KMBH = zzbfxk1.kmbh"),
                     {m});
        // Runs from 60 to 91: with 12 months the first step gives 62 and the last 91.
        progress(60 + (i + 1) * 31 / qMax(1, int(months.size())));
    }
    // Names come from the whole ledger, not from the chosen months, so an account idle in them is
    // still named.
    m_db.exec(app::ledgerSql(m_db, "UPDATE zzbfxk1 SET kmmc = f.kmmc, kmfx = f.kmfx FROM "
              "(SELECT KMBH, MAX(KMMC) AS kmmc, MAX(KMFX) AS kmfx FROM {FLZ} GROUP BY KMBH) f WHERE f.KMBH = zzbfxk1.kmbh"));
    tx.commit();
    progress(100);
}

QVector<GraphAnalysis::Account> GraphAnalysis::accounts()
{
    QVector<Account> list;
    for (const QVariantList &r : m_db.rows("SELECT kmbh, jf FROM zzbfxk5 ORDER BY kmbh"))
        list << Account{r[0].toString(), r[1].toString()};
    return list;
}

// Rows are deleted before the insert so an account is not listed twice; one already listed goes
// back to side 借. Codes come from KMK, so an unknown code adds nothing.
void GraphAnalysis::addAccount(const QString &code, bool withSubAccounts)
{
    // With sub-accounts an empty prefix would match every code and replace the whole list.
    if (code.isEmpty())
        return;
    db::Transaction tx(m_db);
    if (withSubAccounts) {
        m_db.execute("DELETE FROM zzbfxk5 WHERE substr(kmbh, 1, length(?1)) = ?1", {code});
        m_db.execute("INSERT INTO zzbfxk5 (kmbh, jf, df) SELECT DISTINCT KMBH, '借', '是' FROM KMK "
                     "WHERE substr(KMBH, 1, length(?1)) = ?1",
                     {code});
    } else {
        m_db.execute("DELETE FROM zzbfxk5 WHERE kmbh = ?1", {code});
        m_db.execute("INSERT INTO zzbfxk5 (kmbh, jf, df) SELECT DISTINCT KMBH, '借', '是' FROM KMK WHERE KMBH = ?1",
                     {code});
    }
    tx.commit();
}

void GraphAnalysis::removeAccount(const QString &kmbh)
{
    m_db.execute("DELETE FROM zzbfxk5 WHERE kmbh = ?1", {kmbh});
}

void GraphAnalysis::clearAccounts()
{
    m_db.exec("DELETE FROM zzbfxk5");
}

void GraphAnalysis::addAllAccounts()
{
    db::Transaction tx(m_db);
    m_db.exec("DELETE FROM zzbfxk5");
    m_db.exec("INSERT INTO zzbfxk5 (kmbh, jf, df) SELECT DISTINCT KMBH, '借', '是' FROM KMK");
    tx.commit();
}

// chart picks up 借 and 贷; an account with another side would be left out.
void GraphAnalysis::setSide(const QString &kmbh, const QString &side)
{
    m_db.execute("UPDATE zzbfxk5 SET jf = ?1 WHERE kmbh = ?2", {side, kmbh});
}

ChartData GraphAnalysis::chart(const QString &start, const QString &end, GraphMeasure measure, ChartKind kind)
{
    if (!hasData())
        throw GraphError{QStringLiteral("没有库：还没有分析数据，请先点“生成分析数据”选定月份，再生成图形。")};
    const bool cumulative = dataIsCumulative();
    const QStringList months = chosenMonths();
    // A month outside the chosen ones would chart other months than asked.
    for (const auto &[month, what] : {std::pair{start, QStringLiteral("起始时间")}, std::pair{end, QStringLiteral("终止时间")}})
        if (!month.isEmpty() && !months.contains(month))
            throw GraphError{QStringLiteral("%1“%2”不是所选的月份（%3至%4）")
                                 .arg(what, month.left(20), months.first(), months.last())};
    const int first = start.isEmpty() ? 0 : int(months.indexOf(start));
    const int last = end.isEmpty() ? int(months.size()) - 1 : int(months.indexOf(end));
    if (m_db.scalar("SELECT COUNT(*) FROM zzbfxk5").toInt() == 0)
        throw GraphError{QStringLiteral("没有选择要分析的科目")};
    if (last < first)
        throw GraphError{QStringLiteral("时间不对")};
    // Debit and credit figures share this label, so accounts of both sides fit the same columns of
    // zzbfxk6.
    const QString suffix = measure == GraphMeasure::Balance ? QStringLiteral("期末额") : QStringLiteral("发生额");
    auto source = [&](const QString &m, bool debitSide) {
        if (measure == GraphMeasure::Balance)
            return m + (debitSide ? "期末借方余额" : "期末贷方余额");
        return m + (debitSide ? "借方" : "贷方") + (cumulative ? "累计额" : "发生额");
    };
    auto select = [&](bool debitSide) {
        QStringList cols{"k.kmbh AS 科目编号", "k.kmmc AS 科目名称", "k.kmfx AS 标识"};
        for (int i = first; i <= last; ++i)
            cols << "k." + quoteIdentifier(source(months[i], debitSide)) + " AS " + quoteIdentifier(months[i] + suffix);
        return "SELECT " + cols.join(", ") + " FROM zzbfxk1 k JOIN zzbfxk5 a ON a.kmbh = k.kmbh WHERE a.jf = '" +
               QString(debitSide ? "借" : "贷") + "'";
    };
    db::Transaction tx(m_db);
    WorkTables::drop(m_db, "zzbfxk6");
    // Debit accounts come first and fix the column names; the insert adds credit accounts by
    // position, so both SELECTs must keep the same column order.
    m_db.exec("CREATE TABLE zzbfxk6 AS " + select(true));
    m_db.exec("INSERT INTO zzbfxk6 " + select(false));
    // 标识 was filled from kmfx; it now takes the side chosen for the account.
    m_db.exec("UPDATE zzbfxk6 SET 标识 = (SELECT jf FROM zzbfxk5 a WHERE a.kmbh = zzbfxk6.科目编号)");
    tx.commit();

    const QString measureWord = measure == GraphMeasure::Balance ? QStringLiteral("期末余额")
                                : cumulative                     ? QStringLiteral("累计发生额")
                                                                 : QStringLiteral("发生额");
    ChartData data;
    data.title = months[first] + measureWord + "-" + months[last] + measureWord;
    // One month is a single point, so it is drawn as bars whatever kind was asked for.
    data.kind = first == last ? ChartKind::Bar : kind;
    auto st = m_db.prepare("SELECT * FROM zzbfxk6 ORDER BY rowid");
    while (st.next()) {
        ChartSeries s;
        s.title = st.value(0).toString() + " " + st.value(1).toString();
        s.side = st.value(2).toString();
        // Columns 0 to 2 are code, name and side; the rest are months, named like 202312期末额.
        for (int c = 3; c < st.columnCount(); ++c) {
            s.labels << st.columnName(c);
            // Rounded to whole units, halves away from zero: 1234.5 gives 1235.
            s.values << qint64(std::llround(number(st.value(c))));
        }
        data.series << s;
    }
    return data;
}

} // namespace ad::analysis
