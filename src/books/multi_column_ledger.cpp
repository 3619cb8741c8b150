/*
 * Builds and reads, for one account, a stored ledger with a debit and credit pair for each
 * sub-account one level down. build() writes two tables per account, one with the accounts that
 * form the columns and one with the lines, and registers the account in DLZTABLE. view() turns the
 * column table into titles, positions and a SELECT for the lines, and footer() uses that View to
 * total the pairs. Pairs are known only by number, so building and viewing must count the
 * sub-accounts in the same code order. Voucher lines come from PZK, while opening, month total and
 * cumulative rows come from the general ledger.
 */
#include "books/multi_column_ledger.h"
#include "app/books_generation.h"

#include "books/books_schema.h"
#include "ledger/account_levels.h"
#include "platform/db/schema.h"

#include <tuple>

namespace ad::books {

namespace {

QString quoted(const QString &name)
{
    // A copy, because replace() changes the string in place. Inner quotes are doubled, so a"b
    // becomes "a""b" and stays one identifier; table names cannot be bound as parameters.
    QString n = name;
    return '"' + n.replace('"', "\"\"") + '"';
}

// Rows of a ledger in the grid's order; rowid keeps lines of one voucher in
// the order the running balance took them.
const char *kLedgerOrder = "PZRQ, length(PZBH), PZBH, PZLX, zuseindex, rowid";

} // namespace

MultiColumnLedger::MultiColumnLedger(db::Database &db) : m_db(db)
{
    db::ensureTables(m_db, projectTables());
}

QString MultiColumnLedger::ledgerTable(const QString &code) { return quoted("DLZ" + code); }
QString MultiColumnLedger::showTable(const QString &code) { return quoted("dlzSHOW" + code); }

QVector<MultiColumnLedger::Account> MultiColumnLedger::accounts()
{
    QVector<Account> out;
    for (const QVariantList &r : m_db.rows("SELECT KMBH, KMMC FROM DLZTABLE ORDER BY KMBH"))
        out.push_back({r.value(0).toString(), r.value(1).toString()});
    return out;
}

// Asks with the bare names, not the quoted forms used inside SQL. Both tables are required because
// view() reads its columns from one and its lines from the other.
bool MultiColumnLedger::exists(const QString &code)
{
    return m_db.tableExists("DLZ" + code) && m_db.tableExists("dlzSHOW" + code);
}

// Length of the codes one level below. With lengths 4, 6 and 8, 1002 gives 6, while a code of 8
// has nothing below it and is refused. A code whose length is no level, such as one of 5, is
// refused in the same way.
int MultiColumnLedger::nextLength(const QString &code)
{
    const QVector<int> lengths = ledger::AccountLevels::loadProject(m_db).rollupLengths();
    const int at = lengths.indexOf(int(code.size()));
    if (code.isEmpty() || at < 0 || at + 1 >= lengths.size())
        throw MultiColumnRefused{QStringLiteral("底级科目，没有多栏帐")};
    return lengths[at + 1];
}

// The list includes the account itself, since build() stores it beside its sub-accounts; view()
// skips it.
QVector<MultiColumnLedger::Account> MultiColumnLedger::columnsOf(const QString &code)
{
    QVector<Account> out;
    for (const QVariantList &r : m_db.rows("SELECT kmbh, KMMC FROM " + showTable(code) + " ORDER BY kmbh"))
        out.push_back({r.value(0).toString(), r.value(1).toString()});
    return out;
}

// The refusals come first and leave an existing ledger untouched. From the drops to the DLZTABLE
// entry everything runs in one transaction. The progress callback may be empty.
void MultiColumnLedger::build(const QString &code, const QString &name, const std::function<void(int)> &progress)
{
    auto gauge = [&](int p) {
        if (progress)
            progress(p);
    };
    // Its lines come from the vouchers, its totals from the ledger: both of
    // one generation, or no table (a stored table outlives any warning).
    if (app::ledgerIsStale(m_db))
        throw MultiColumnRefused{app::staleLedgerMessage(m_db)};
    // Decided before anything of an older ledger is dropped.
    const int next = nextLength(code);
    // Months whose names end in 导入 or 继承 do not count as a first month. The one found here selects
    // the opening balance below, so without it there is nothing to start from.
    const QString firstMonth =
        m_db.scalar(app::ledgerSql(m_db, "SELECT yf FROM {flzyf} WHERE yf NOT LIKE '%导入' AND yf NOT LIKE '%继承' ORDER BY yf LIMIT 1"))
            .toString();
    if (firstMonth.isEmpty())
        throw MultiColumnRefused{QStringLiteral("分类帐没做")};
    gauge(0);
    db::Transaction tx(m_db);
    const QString dlz = ledgerTable(code), show = showTable(code);
    m_db.exec("DROP TABLE IF EXISTS " + dlz);
    m_db.exec("DROP TABLE IF EXISTS " + show);

    m_db.exec("CREATE TABLE " + show + " (kmbh TEXT, KMMC TEXT)");
    // Takes the account itself and the accounts under it down to the next level: for 1002 with
    // next 6, that is 1002 and 100201 but not 10020101. The prefix is compared with substr, so no
    // character of the code acts as a wildcard.
    m_db.execute("INSERT INTO " + show + " (kmbh, KMMC) SELECT kmbh, KMMC FROM kmk "
                 "WHERE substr(kmbh, 1, ?2) = ?1 AND length(kmbh) <= ?3 ORDER BY kmbh",
                 {code, int(code.size()), next});
    // The position in this list, counted from 1, becomes the number of the pair: the first code
    // owns JFJE1 and DFJE1. Pair 0 belongs to the account as a whole.
    QStringList subs;
    for (const QVariantList &r :
         m_db.rows("SELECT kmbh FROM " + show + " WHERE length(kmbh) = ?1 ORDER BY kmbh", {next}))
        subs << r.value(0).toString();

    QStringList columns{"PZRQ TEXT", "PZBH TEXT", "PZLX TEXT", "KMBH TEXT", "KMMC TEXT", "ZY TEXT",
                        "zuseindex INTEGER", "ye REAL", "fx TEXT", "JFJE0 REAL", "DFJE0 REAL"};
    for (int t = 1; t <= subs.size(); ++t)
        columns << QStringLiteral("JFJE%1 REAL").arg(t) << QStringLiteral("DFJE%1 REAL").arg(t);
    m_db.exec("CREATE TABLE " + dlz + " (" + columns.join(", ") + ")");
    gauge(20);

    // Opening: a debit balance enters the running balance as it is, a credit
    // balance negated; both at most 0.001 give 平.
    const QVariantList opening =
        m_db.rows(app::ledgerSql(m_db, "SELECT coalesce(ncjfye, 0), coalesce(ncdfye, 0) FROM {flz} WHERE yf = ?1 AND kmbh = ?2 LIMIT 1"),
                  {firstMonth, code})
            .value(0);
    // An account without a ledger row in that month gives an empty list here, which reads as 0 on
    // both sides and leads to the 平 row.
    const double openDebit = opening.value(0).toDouble(), openCredit = opening.value(1).toDouble();
    // Only the bare month goes into pzrq. Being a prefix of its dates, 202401 sorts before
    // 20240105, so the opening stays on top.
    auto openingRow = m_db.prepare("INSERT INTO " + dlz + " (pzrq, zy, ye, fx) VALUES (?1, '年初余额', ?2, ?3)");
    double balance = 0;
    // Both sides may be filled, which gives two rows and a net start: 500 debit and 200 credit
    // leave a balance of 300.
    if (openDebit > 0) {
        openingRow.bindAll({firstMonth, openDebit, QStringLiteral("借")}).run();
        balance += openDebit;
    }
    if (openCredit > 0) {
        openingRow.bindAll({firstMonth, openCredit, QStringLiteral("贷")}).run();
        balance -= openCredit;
    }
    if (openDebit <= 0.001 && openCredit <= 0.001)
        openingRow.bindAll({firstMonth, 0.0, QStringLiteral("平")}).run();
    gauge(40);

    // Every line on the account or under it, in one pass over PZK: its own
    // pair always, a sub-account's pair when it lies under one, and the
    // running balance after it.
    QStringList pairValues, pairNames;
    // The order fixes the parameter numbers in the statement: ?1 code, ?2 its length, ?3 opening
    // balance, ?4 next length, then the sub-accounts from ?5 on.
    QVariantList params{code, int(code.size()), balance, next};
    for (int t = 1; t <= subs.size(); ++t) {
        params << subs[t - 1];
        const int p = int(params.size());
        // Cutting the line's code to the next length assigns deeper accounts to their column:
        // 10020101 becomes 100201. Without an ELSE the pairs of other sub-accounts stay null, and
        // a line on 1002 itself fills only pair 0.
        pairValues << QStringLiteral("CASE WHEN substr(KMBH, 1, ?4) = ?%1 THEN JFJE END AS JFJE%2, "
                                     "CASE WHEN substr(KMBH, 1, ?4) = ?%1 THEN DFJE END AS DFJE%2")
                          .arg(p)
                          .arg(t);
        pairNames << QStringLiteral(", JFJE%1, DFJE%1").arg(t);
    }
    // Used for both the running sum and the insertion, so each balance is the one after its own
    // line and the new rowids follow the same sequence.
    const QString order = "PZRQ, length(PZBH), PZBH, PZLX, ZUSEINDEX, rowid";
    // run is signed, debit positive; the table stores its absolute value and the side separately.
    // From an opening of -300, a debit of 100 gives -200, stored as 200 with 贷. At exactly zero
    // the CASE matches nothing and fx stays null.
    const QString sql =
        "INSERT INTO " + dlz + " (PZRQ, PZBH, PZLX, KMBH, KMMC, ZY, zuseindex, JFJE0, DFJE0" + pairNames.join("") +
        ", ye, fx) SELECT PZRQ, PZBH, PZLX, KMBH, KMMC, ZY, ZUSEINDEX, JFJE0, DFJE0" + pairNames.join("") +
        ", abs(run), CASE WHEN run > 0 THEN '借' WHEN run < 0 THEN '贷' END FROM ("
        "SELECT PZRQ, PZBH, PZLX, KMBH, KMMC, ZY, ZUSEINDEX, coalesce(JFJE, 0) AS JFJE0, coalesce(DFJE, 0) AS DFJE0" +
        (pairValues.isEmpty() ? QString() : ", " + pairValues.join(", ")) +
        ", money(?3 + money_total(coalesce(JFJE, 0) - coalesce(DFJE, 0)) OVER (ORDER BY " + order +
        " ROWS UNBOUNDED PRECEDING)) AS run FROM PZK WHERE substr(KMBH, 1, ?2) = ?1 ORDER BY " + order + ")";
    m_db.execute(sql, params);
    gauge(80);

    // Month total and cumulative rows from the ledger, for months with movement.
    for (const auto &[suffix, summary, debit, credit] :
         {std::tuple{"合计", "本月合计", "jffse", "dffse"}, {"累计", "本期累计", "jfljfse", "dfljfse"}})
        m_db.execute(app::ledgerSql(m_db, QStringLiteral("INSERT INTO %1 (pzrq, zy, jfje0, dfje0, ye, fx) "
                                    "SELECT yf || '%2', '%3', %4, %5, "
                                    "CASE WHEN kmfx = '贷' THEN qmdfye ELSE qmjfye END, kmfx FROM {flz} "
                                    "WHERE kmbh = ?1 AND kmfx IN ('借', '贷') AND (jffse <> 0 OR dffse <> 0)"))
                         .arg(dlz, QString::fromUtf8(suffix), QString::fromUtf8(summary), QString::fromUtf8(debit),
                              QString::fromUtf8(credit)),
                     {code});
    gauge(95);
    // Deleting first keeps a single entry per account when a ledger is built again, and takes over
    // the name given now.
    m_db.execute("DELETE FROM DLZTABLE WHERE KMBH = ?1", {code});
    m_db.execute("INSERT INTO DLZTABLE (KMBH, KMMC) VALUES (?1, ?2)", {code, name});
    // 100 is reported only once the commit has gone through.
    tx.commit();
    gauge(100);
}

// IF EXISTS lets a ledger be removed even when one of its tables is absent. Both drops and the
// registry entry go in one transaction.
void MultiColumnLedger::remove(const QString &code)
{
    db::Transaction tx(m_db);
    m_db.exec("DROP TABLE IF EXISTS " + showTable(code));
    m_db.exec("DROP TABLE IF EXISTS " + ledgerTable(code));
    m_db.execute("DELETE FROM DLZTABLE WHERE KMBH = ?1", {code});
    tx.commit();
}

MultiColumnLedger::View MultiColumnLedger::view(const QString &code)
{
    View v;
    const QVector<Account> shown = columnsOf(code);
    QStringList select{"pzrq", "pzbh", "pzlx", "zy", "jfje0", "dfje0", "fx", "ye"};
    v.titles = QStringList{QStringLiteral("日期"), QStringLiteral("编号"), QStringLiteral("类型"),
                           QStringLiteral("摘要"), code + QStringLiteral("借"), code + QStringLiteral("贷"),
                           QStringLiteral("方向"), QStringLiteral("余额")};
    v.widths = {80, 60, 30, 100, 100, 100, 30, 100};
    // Positions in the select list: 4 and 5 are the account's own pair and 7 the balance. Position
    // 6 is the side, which is text.
    v.moneyColumns = {4, 5, 7};
    // The pairs follow the sub-accounts in code order, skipping the account itself.
    int t = 0;
    for (const Account &a : shown) {
        if (a.code.size() <= code.size())
            continue;
        ++t;
        select << QStringLiteral("jfje%1").arg(t) << QStringLiteral("dfje%1").arg(t);
        v.titles << a.code + "-" + a.name + QStringLiteral("借") << a.code + "-" + a.name + QStringLiteral("贷");
        v.widths << 120 << 120;
        // Both names are already appended, so the pair sits at the last two positions: the first
        // sub-account gets 8 and 9, the second 10 and 11.
        v.debitColumns << int(select.size()) - 2;
        v.creditColumns << int(select.size()) - 1;
        v.moneyColumns << int(select.size()) - 2 << int(select.size()) - 1;
    }
    // Month rows carry the month plus 合计 or 累计 in pzrq. As text, 202401合计 sorts after 20240131 and
    // before 20240201, so each month's summaries close that month.
    v.sql = "SELECT " + select.join(", ") + " FROM " + ledgerTable(code) + " ORDER BY " + kLedgerOrder;
    // The cumulative row of the latest month with movement. When there is none, the three figures
    // read as 0. ye holds an amount without its side.
    const QVariantList last = m_db.rows("SELECT jfje0, dfje0, ye FROM " + ledgerTable(code) +
                                        " WHERE zy = '本期累计' ORDER BY pzrq DESC LIMIT 1")
                                  .value(0);
    v.ytdDebit = last.value(0).toDouble();
    v.ytdCredit = last.value(1).toDouble();
    v.closing = last.value(2).toDouble();
    return v;
}

QVector<double> MultiColumnLedger::footer(const QString &code, const View &v)
{
    // Column totals of the sub-account pairs; the account's own pair and the
    // balance come from the cumulative row (the month rows would count twice).
    QVector<double> out(v.titles.size(), 0.0);
    if (!v.debitColumns.isEmpty()) {
        QStringList sums;
        // Summary and opening rows leave the numbered pairs null, and sum() ignores nulls, so
        // these totals cover voucher lines only. A pair without lines sums to null and reads as 0.
        for (int i = 0; i < v.debitColumns.size(); ++i)
            sums << QStringLiteral("sum(jfje%1), sum(dfje%1)").arg(i + 1);
        const QVariantList r = m_db.rows("SELECT " + sums.join(", ") + " FROM " + ledgerTable(code)).value(0);
        for (int i = 0; i < v.debitColumns.size(); ++i) {
            out[v.debitColumns[i]] = r.value(2 * i).toDouble();
            out[v.creditColumns[i]] = r.value(2 * i + 1).toDouble();
        }
    }
    // 4, 5 and 7 are the fixed positions that view() gives to the account's own pair and the
    // balance; they must change together with its select list.
    out[4] = v.ytdDebit;
    out[5] = v.ytdCredit;
    out[7] = v.closing;
    return out;
}

} // namespace ad::books
