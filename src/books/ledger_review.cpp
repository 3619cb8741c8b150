/*
 * Checks the built ledger and the vouchers for imbalance and stores what it finds in tables of the
 * project. run() does the work in one transaction: it finds the unbalanced months, then compares
 * parents with their sub-accounts in memory and writes zflzsck5, then writes the lines of
 * unbalanced vouchers to zflzsck7 by way of zflzsck6. The months in zflzsck1 matter to the second
 * step only when accounts have a single level. The static SQL, titles and widths describe the two
 * stored lists and have to keep the same column order.
 */
#include "books/ledger_review.h"
#include "app/books_generation.h"

#include "books/books_schema.h"
#include "ledger/account_levels.h"
#include "platform/db/schema.h"

#include <QMap>
#include <cmath>

namespace ad::books {

namespace {

// Amounts agree when they are equal to the cent.
bool sameCents(double a, double b) { return std::fabs(a - b) < 0.005; }
// The tolerance of sameCents as text for the SQL; the two must change together. Half a cent
// absorbs the rounding of doubles: 0.004 apart still agrees, 0.05 does not.
const char *kCents = "0.005";

// The zero defaults let sums be added up in a fresh map entry.
struct Movement {
    QString name;
    double debit = 0, credit = 0;
};
// month → code → movement, codes in order
using MonthlyLedger = QMap<QString, QMap<QString, Movement>>;

} // namespace

QStringList LedgerReview::sourceTables()
{
    // Names for the watch, never put into SQL.
    QStringList tables;
    for (const char *table : {"flz", "flzyf", "pzk"})
        tables << QString::fromLatin1(table);
    return tables;
}

// Gives a line for each list that came out empty, so the result is itself empty when both lists
// have findings.
QStringList LedgerReview::Outcome::messages() const
{
    QStringList out;
    if (parentFindings == 0)
        out << QStringLiteral("没有查出上下级不平");
    if (voucherFindings == 0)
        out << QStringLiteral("没有查出凭证不平");
    return out;
}

QString LedgerReview::parentFindingsSql()
{
    // Within a month text order puts a parent ahead of its sub-accounts: "1", "101", "10101".
    return "SELECT kmbh, kmmc, yf, yn, jf, df FROM zflzsck5 ORDER BY yf, kmbh";
}

QString LedgerReview::voucherFindingsSql()
{
    // rowid comes last to keep the lines of a voucher in the order unbalancedVouchers inserted
    // them.
    return "SELECT pzrq, pzbh, pzlx, kmbh, kmmc, zy, jf, df FROM zflzsck7 ORDER BY pzrq, pzbh, pzlx, rowid";
}

const QStringList &LedgerReview::parentTitles()
{
    static const QStringList t{QStringLiteral("科目编号"), QStringLiteral("科目名称"), QStringLiteral("月份"),
                               QStringLiteral("起因"), QStringLiteral("借方发生额"), QStringLiteral("贷方发生额")};
    return t;
}

const QStringList &LedgerReview::voucherTitles()
{
    static const QStringList t{QStringLiteral("日期"), QStringLiteral("凭证号"), QStringLiteral("凭证类型"),
                               QStringLiteral("科目编号"), QStringLiteral("科目名称"), QStringLiteral("摘要"),
                               QStringLiteral("借方发生额"), QStringLiteral("贷方发生额")};
    return t;
}

// One width for each column of parentFindingsSql, in its order; voucherWidths does the same for
// its eight columns.
QVector<int> LedgerReview::parentWidths() { return {120, 120, 45, 30, 120, 120}; }
QVector<int> LedgerReview::voucherWidths() { return {55, 50, 50, 120, 110, 110, 120, 110}; }

LedgerReview::Outcome LedgerReview::run(const std::function<void(int)> &progress)
{
    auto gauge = [&](int p) {
        if (progress)
            progress(p);
    };
    gauge(0);
    db::ensureTables(m_db, projectTables());
    const QVector<int> lengths = ledger::AccountLevels::loadProject(m_db).rollupLengths();
    // From here on an exception leaves without the commit, and the clearing of the old findings is
    // rolled back with everything else.
    db::Transaction tx(m_db);
    unbalancedMonths();
    gauge(30);
    parentsAgainstSubAccounts(lengths, gauge);
    gauge(72);
    unbalancedVouchers();
    Outcome out;
    // Counts rows, not parents: the sub-accounts listed under a differing parent are included.
    out.parentFindings = m_db.scalar("SELECT count(*) FROM zflzsck5").toLongLong();
    out.voucherFindings = m_db.scalar("SELECT count(*) FROM zflzsck7").toLongLong();
    tx.commit();
    gauge(100);
    return out;
}

// Adds up first-level accounts only, because their movement already contains that of the deeper
// ones and adding both would count it twice.
void LedgerReview::unbalancedMonths()
{
    const int first = ledger::AccountLevels::loadProject(m_db).rollupLengths().value(0, 0);
    m_db.exec("DELETE FROM zflzsck1");
    m_db.execute(app::ledgerSql(m_db, "INSERT INTO zflzsck1 (yf, jf, df, ljf, ldf) "
                 "SELECT yf, sum(coalesce(jffse, 0)), sum(coalesce(dffse, 0)), sum(coalesce(jfljfse, 0)), "
                 "sum(coalesce(dfljfse, 0)) FROM {flz} WHERE length(kmbh) = ?1 GROUP BY yf"),
                 {first});
    // A month is dropped only if both pairs of sums agree; a difference in either pair keeps it.
    m_db.exec(QStringLiteral("DELETE FROM zflzsck1 WHERE abs(jf - df) < %1 AND abs(ljf - ldf) < %1").arg(kCents));
}

void LedgerReview::parentsAgainstSubAccounts(const QVector<int> &lengths, const std::function<void(int)> &gauge)
{
    // With sub-levels every month is checked; with one level there is nothing
    // to compare, and the accounts of the unbalanced months are listed.
    const bool single = lengths.size() < 2;
    MonthlyLedger ledger;
    auto st = m_db.prepare(single ? app::ledgerSql(m_db, "SELECT f.kmbh, f.kmmc, f.yf, coalesce(f.jffse, 0), coalesce(f.dffse, 0) FROM {flz} f "
                                    "WHERE f.yf IN (SELECT yf FROM zflzsck1)")
                                  : app::ledgerSql(m_db, "SELECT kmbh, kmmc, yf, coalesce(jffse, 0), coalesce(dffse, 0) FROM {flz}"));
    while (st.next())
        ledger[st.text(2)][st.text(0)] = {st.text(1), st.real(3), st.real(4)};

    // Collects what to report before anything is written. With a single level these are accounts
    // with any movement in an unbalanced month.
    QVector<std::pair<QString, QString>> parents;  // month, code
    if (single) {
        for (auto m = ledger.cbegin(); m != ledger.cend(); ++m)
            for (auto a = m->cbegin(); a != m->cend(); ++a)
                if (a->debit != 0 || a->credit != 0)
                    parents.push_back({m.key(), a.key()});
    } else {
        int done = 0;
        for (auto m = ledger.cbegin(); m != ledger.cend(); ++m, ++done) {
            // Compares neighbouring levels only: lengths 1, 3, 5 give 1 against 3 and 3 against 5,
            // so a difference is found at the level where it arises.
            for (int i = 0; i + 1 < lengths.size(); ++i) {
                const int parentLength = lengths[i], childLength = lengths[i + 1];
                QMap<QString, Movement> sums;  // parent code → sum of its sub-accounts
                for (auto a = m->cbegin(); a != m->cend(); ++a)
                    if (a.key().size() == childLength) {
                        // Cutting the code to the parent's length names the parent: "10101" cut to
                        // 3 is "101".
                        Movement &s = sums[a.key().left(parentLength)];
                        s.debit += a->debit;
                        s.credit += a->credit;
                    }
                // Debit and credit are compared separately. A parent without sub-accounts has no
                // entry in sums, and sub-accounts whose parent has no ledger row are passed over.
                for (auto s = sums.cbegin(); s != sums.cend(); ++s) {
                    auto parent = m->constFind(s.key());
                    const Movement own = parent == m->cend() ? Movement{} : *parent;
                    if (parent != m->cend() && (!sameCents(own.debit, s->debit) || !sameCents(own.credit, s->credit)))
                        parents.push_back({m.key(), s.key()});
                }
            }
            // Moves from 30 to 70 by month: with four months it reports 40, 50, 60 and 70.
            gauge(30 + 40 * (done + 1) / qMax<qsizetype>(1, ledger.size()));
        }
    }

    m_db.exec("DELETE FROM zflzsck2");
    m_db.exec("DELETE FROM zflzsck3");
    m_db.exec("DELETE FROM zflzsck4");
    m_db.exec("DELETE FROM zflzsck5");
    auto parentRow = m_db.prepare("INSERT INTO zflzsck2 (kmbh, yf, jf, df) VALUES (?1, ?2, ?3, ?4)");
    auto finding = m_db.prepare("INSERT INTO zflzsck5 (YN, lx, KMBH, KMMC, YF, JF, DF) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    const QString kind = QStringLiteral("上下级不平");
    for (const auto &[month, code] : parents) {
        // Month and code were taken from this map, so the lookups with [] find existing entries
        // and add none.
        const QMap<QString, Movement> &accounts = ledger[month];
        const Movement &p = accounts[code];
        parentRow.bindAll({code, month, p.debit, p.credit}).run();
        // "是" marks the parent itself; the accounts below it get NULL there. They follow the code
        // directly in the sorted map, so the loop can stop at the first key without the prefix.
        finding.bindAll({QStringLiteral("是"), kind, code, p.name, month, p.debit, p.credit}).run();
        // every deeper account under the parent, with its movement of the month
        for (auto a = accounts.lowerBound(code); a != accounts.cend() && a.key().startsWith(code); ++a)
            if (a.key().size() > code.size())
                finding.bindAll({QVariant(), kind, a.key(), a->name, month, a->debit, a->credit}).run();
    }
}

// Sums each voucher into zflzsck6, drops the balanced ones and joins the rest back to pzk to list
// every line. A date belongs to a ledger month by its leading characters: "20240105" to "202401".
void LedgerReview::unbalancedVouchers()
{
    m_db.exec("DELETE FROM zflzsck6");
    // Only vouchers dated in a ledger month are examined.
    m_db.exec(app::ledgerSql(m_db, "INSERT INTO zflzsck6 (pzrq, pzbh, pzlx, jf, df) "
              "SELECT pzrq, pzbh, pzlx, sum(coalesce(jfje, 0)), sum(coalesce(dfje, 0)) FROM pzk "
              "WHERE EXISTS (SELECT 1 FROM {flzyf} WHERE substr(pzk.pzrq, 1, length({flzyf}.yf)) = {flzyf}.yf) "
              "GROUP BY pzrq, pzbh, pzlx"));
    m_db.exec(QStringLiteral("DELETE FROM zflzsck6 WHERE abs(jf - df) < %1").arg(kCents));
    m_db.exec("DELETE FROM zflzsck7");
    // Type and number join the match only if some line of pzk has one. IS is used because it also
    // matches NULL with NULL, which = would not.
    const bool typed = m_db.scalar("SELECT count(*) FROM pzk WHERE length(pzlx) > 0").toLongLong() > 0;
    const bool numbered = m_db.scalar("SELECT count(*) FROM pzk WHERE length(pzbh) > 0").toLongLong() > 0;
    QString sql = "INSERT INTO zflzsck7 (kmbh, kmmc, pzrq, pzlx, pzbh, jf, df, zy) "
                  "SELECT pzk.kmbh, pzk.kmmc, pzk.pzrq, pzk.pzlx, pzk.pzbh, pzk.jfje, pzk.dfje, pzk.zy "
                  "FROM pzk, zflzsck6 WHERE pzk.pzrq = zflzsck6.pzrq";
    if (typed)
        sql += " AND pzk.pzlx IS zflzsck6.pzlx";
    if (numbered)
        sql += " AND pzk.pzbh IS zflzsck6.pzbh";
    // Inserting in the order of pzk gives the findings ascending rowids, on which
    // voucherFindingsSql relies.
    m_db.exec(sql + " ORDER BY pzk.rowid");
}

} // namespace ad::books
