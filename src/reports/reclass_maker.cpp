/*
 * Finds balances standing on the wrong side of paired accounts and turns them into entry lines,
 * with the project's tables holding all state between calls. collect() rebuilds the candidates
 * from the pairs and the ledger, which also discards choices made earlier; setTaken() and
 * setAllTaken() then change those choices. candidates() works out anew on each call which pair
 * owns a balance, and pairAmount() and writeBack() build on it, so amounts follow a pair changed
 * after collecting. New accounts under a pair need another collect().
 */
#include "reports/reclass_maker.h"
#include "app/books_generation.h"
#include "app/input_checks.h"

#include <cmath>

namespace ad::reports {

namespace {

bool present(const QString &s)
{
    return !s.isEmpty();
}

// code under prefix (the account itself included)
bool under(const QString &code, const QString &prefix)
{
    // Every string starts with the empty string, so without the first test a pair whose credit
    // side is not set yet would own every account.
    return present(prefix) && code.startsWith(prefix);
}

} // namespace

ReclassMaker::ReclassMaker(db::Database &project) : m_db(project) {}

QVector<ReclassPair> ReclassMaker::pairs() const
{
    QVector<ReclassPair> out;
    for (const QVariantList &r :
         m_db.rows("SELECT rowid, jkmbh, jkmmc, dkmbh, dkmmc FROM zcflk1 ORDER BY jkmbh, rowid"))
        out.append({r[0].toLongLong(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString()});
    return out;
}

QString ReclassMaker::debitSideProblem(const QString &code) const
{
    return app::accountProblem(m_db, code);
}

bool ReclassMaker::addDebitSide(const QString &code, const QString &name)
{
    // The code or the name alone is enough to refuse the pair. setCreditSide() relies on this, as
    // it finds a pair by its debit side.
    if (m_db.scalar("SELECT COUNT(*) FROM zcflk1 WHERE jkmbh = ?1 OR jkmmc = ?2", {code, name}).toInt() > 0)
        return false;
    // The credit side stays NULL until setCreditSide() fills it, and a pair left like that is
    // deleted by the next collect().
    m_db.execute("INSERT INTO zcflk1 (jkmbh, jkmmc) VALUES (?1, ?2)", {code, name});
    return true;
}

bool ReclassMaker::setCreditSide(const QString &debitCode, const QString &debitName, const QString &code,
                                 const QString &name)
{
    return m_db.execute("UPDATE zcflk1 SET dkmbh = ?1, dkmmc = ?2 WHERE jkmbh = ?3 AND jkmmc = ?4",
                        {code, name, debitCode, debitName}) > 0;
}

void ReclassMaker::deletePair(qint64 rowid)
{
    m_db.execute("DELETE FROM zcflk1 WHERE rowid = ?1", {rowid});
}

void ReclassMaker::collect()
{
    db::Transaction tx(m_db);
    // Incomplete pairs are removed from the project for good, not merely passed over, so a caller
    // showing the pairs has to read them again.
    m_db.exec("DELETE FROM zcflk1 WHERE jkmbh IS NULL OR length(jkmbh) = 0");
    m_db.exec("DELETE FROM zcflk1 WHERE dkmbh IS NULL OR length(dkmbh) = 0");
    m_db.exec("DELETE FROM zcflk2");
    m_db.exec("DELETE FROM zcflk3");
    int p = 0;
    // The accounts under a pair are found by the start of their code: 1122 brings in 1122 itself,
    // 112201 and 11220103.
    for (const QVariantList &r : m_db.rows("SELECT jkmbh FROM zcflk1 ORDER BY jkmbh"))
        m_db.execute("INSERT INTO zcflk3 (jkmbh, bh) SELECT kmbh, ?1 FROM kmk WHERE substr(kmbh, 1, length(?2)) = ?2",
                     {p++, r[0]});
    p = 0;
    for (const QVariantList &r : m_db.rows("SELECT dkmbh FROM zcflk1 ORDER BY dkmbh"))
        m_db.execute("INSERT INTO zcflk3 (dkmbh, bh) SELECT kmbh, ?1 FROM kmk WHERE substr(kmbh, 1, length(?2)) = ?2",
                     {p++, r[0]});
    const QString month = m_db.scalar(app::ledgerSql(m_db, "SELECT yf FROM {flzyf} ORDER BY yf DESC LIMIT 1")).toString();
    // Rows of zcflk3 fill one side only, so the length test leaves out those of the other side.
    // Using IN takes a ledger row once even if several nested pairs list its account.
    const QString debitSide = " AND kmbh IN (SELECT jkmbh FROM zcflk3 WHERE length(jkmbh) > 0) AND yf = ?1";
    const QString creditSide = " AND kmbh IN (SELECT dkmbh FROM zcflk3 WHERE length(dkmbh) > 0) AND yf = ?1";
    // Under a debit-side account its credit balances, under a credit-side
    // account its debit balances; a negative balance of the own side is a
    // wrong-side balance too and counts by its size.
    m_db.execute(app::ledgerSql(m_db, "INSERT INTO zcflk2 (kmbh, kmmc, jf, df) SELECT kmbh, kmmc, -qmjfye, 0 FROM {flz} WHERE qmjfye < 0") +
                     debitSide,
                 {month});
    // A closing credit balance of 500 under a debit-side account becomes df 500, and a closing
    // debit balance of -300, handled just above, becomes jf 300. Amounts in zcflk2 are thus
    // positive on either side.
    m_db.execute(app::ledgerSql(m_db, "INSERT INTO zcflk2 (kmbh, kmmc, jf, df) SELECT kmbh, kmmc, 0, qmdfye FROM {flz} WHERE qmdfye > 0") +
                     debitSide,
                 {month});
    m_db.execute(app::ledgerSql(m_db, "INSERT INTO zcflk2 (kmbh, kmmc, jf, df) SELECT kmbh, kmmc, 0, -qmdfye FROM {flz} WHERE qmdfye < 0") +
                     creditSide,
                 {month});
    m_db.execute(app::ledgerSql(m_db, "INSERT INTO zcflk2 (kmbh, kmmc, jf, df) SELECT kmbh, kmmc, qmjfye, 0 FROM {flz} WHERE qmjfye > 0") +
                     creditSide,
                 {month});
    // Only the lowest level: a candidate with a candidate among its
    // sub-accounts of the next level goes.
    QVector<int> lengths;
    for (const QVariantList &r : m_db.rows("SELECT kmcd FROM kmcd ORDER BY bh"))
        lengths.append(r[0].toInt());
    // Works from the deepest level up and only marks; deleting waits until the loop is done. With
    // code lengths 4, 6 and 8 and candidates 1122, 112201 and 11220103, the first pass marks
    // 112201 and the second marks 1122 because 112201 is still there. Deleting at once would leave
    // 1122 in and count the balance twice.
    for (int i = int(lengths.size()) - 1; i >= 1; --i)
        m_db.execute("UPDATE zcflk2 SET bh = 1 WHERE length(kmbh) = ?1 AND EXISTS (SELECT 1 FROM zcflk2 t WHERE "
                     "length(t.kmbh) = ?2 AND substr(t.kmbh, 1, ?1) = zcflk2.kmbh)",
                     {lengths[i - 1], lengths[i]});
    m_db.exec("DELETE FROM zcflk2 WHERE bh = 1");
    m_db.exec("UPDATE zcflk2 SET yn = '调'");
    tx.commit();
}

QVector<ReclassCandidate> ReclassMaker::allCandidates() const
{
    QVector<ReclassCandidate> out;
    for (const QVariantList &r : m_db.rows("SELECT rowid, kmbh, kmmc, jf, df, yn FROM zcflk2 ORDER BY kmbh, rowid"))
        out.append({r[0].toLongLong(), r[1].toString(), r[2].toString(), r[3].toDouble(), r[4].toDouble(),
                    r[5].toString() == QStringLiteral("调")});
    return out;
}

// Returns the pair's index, or -1 if no pair covers the account. With pairs on 1122 and 112201,
// account 11220103 goes to the second, whose code is longer; at equal length the earlier pair
// keeps it.
int ReclassMaker::owner(const QString &kmbh, const QVector<ReclassPair> &pairs) const
{
    int best = -1, length = -1;
    for (int i = 0; i < pairs.size(); ++i)
        for (const QString &side : {pairs[i].jkmbh, pairs[i].dkmbh})
            if (under(kmbh, side) && side.size() > length) {
                best = i;
                length = int(side.size());
            }
    return best;
}

QVector<ReclassCandidate> ReclassMaker::candidates(const ReclassPair &pair) const
{
    const QVector<ReclassPair> all = pairs();
    QVector<ReclassCandidate> out;
    for (const ReclassCandidate &c : allCandidates()) {
        const int o = owner(c.kmbh, all);
        // Compared by rowid, so the caller's copy of the pair need not be current in its other
        // fields.
        if (o >= 0 && all[o].rowid == pair.rowid)
            out.append(c);
    }
    return out;
}

double ReclassMaker::pairAmount(const ReclassPair &pair) const
{
    double sum = 0;
    for (const ReclassCandidate &c : candidates(pair))
        if (c.taken)
            sum += c.jf + c.df;
    return sum;
}

void ReclassMaker::setTaken(qint64 rowid, bool taken)
{
    m_db.execute("UPDATE zcflk2 SET yn = ?1 WHERE rowid = ?2",
                 {taken ? QStringLiteral("调") : QStringLiteral("不调"), rowid});
}

void ReclassMaker::setAllTaken(bool taken)
{
    m_db.execute("UPDATE zcflk2 SET yn = ?1", {taken ? QStringLiteral("调") : QStringLiteral("不调")});
}

int ReclassMaker::writeBack()
{
    db::Transaction tx(m_db);
    // The old lines go even if no pair has an amount to write now.
    m_db.exec("DELETE FROM ztzflk1cfl");
    int p = 0, written = 0;
    for (const QVariantList &r : m_db.rows("SELECT rowid, jkmbh, jkmmc, dkmbh, dkmmc FROM zcflk1 ORDER BY rowid")) {
        const ReclassPair pair{r[0].toLongLong(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString()};
        // Rounded to cents before the threshold test, so the amount tested is the amount written.
        const double a = std::round(pairAmount(pair) * 100) / 100;
        // Every pair counts for the numbering, written or not.
        const int at = p++;
        // The small allowance lets exactly 0.10 through despite binary fractions; 0.09 is left
        // out.
        if (std::fabs(a) < 0.1 - 1e-9)
            continue;
        m_db.execute("INSERT INTO ztzflk1cfl (kmbh, kmmc, dbt, jf, df, bh) VALUES (?1, ?2, '调', ?3, 0, ?4)",
                     {pair.jkmbh, pair.jkmmc, a, 2 * at + 2});
        m_db.execute("INSERT INTO ztzflk1cfl (kmbh, kmmc, dbt, jf, df, bh) VALUES (?1, ?2, '调', 0, ?3, ?4)",
                     {pair.dkmbh, pair.dkmmc, a, 2 * at + 3});
        written += 2;
    }
    tx.commit();
    return written;
}

} // namespace ad::reports
