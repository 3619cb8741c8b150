#pragma once
// The reclassification maker's work on the project: account pairs (zcflk1),
// the wrong-side balances of the last ledger month under them (zcflk2, with
// the accounts under each pair in zcflk3), and the reclassifying entry
// written from them into ztzflk1cfl. Tzcflf1 and `adtool adjust reclass`
// both use it.

#include "platform/db/database.h"

#include <QVector>

namespace ad::reports {

struct ReclassPair {
    qint64 rowid = 0;
    QString jkmbh, jkmmc, dkmbh, dkmmc;
};

struct ReclassCandidate {
    qint64 rowid = 0;
    QString kmbh, kmmc;
    double jf = 0, df = 0;
    bool taken = true;  // yn "调"
};

class ReclassMaker {
public:
    explicit ReclassMaker(db::Database &project);

    // Pairs in debit-side code order.
    QVector<ReclassPair> pairs() const;
    // The debit side's balances are what is moved: it must be an account of
    // the chart. The credit side may be one the client never used.
    QString debitSideProblem(const QString &code) const;
    // A new pair with its debit side; false ("科目名重复") when the code or
    // the name already is a debit side.
    bool addDebitSide(const QString &code, const QString &name);
    // The credit side of the pair with that debit side; false when none.
    bool setCreditSide(const QString &debitCode, const QString &debitName, const QString &code,
                       const QString &name);
    void deletePair(qint64 rowid);

    // 生成调整分录组: drops incomplete pairs, collects the wrong-side
    // balances of the last ledger month under every pair, keeps only the
    // lowest level and takes them all. A negative balance counts by its
    // magnitude. One transaction.
    void collect();
    // The candidates a pair owns: those under either of its accounts, a
    // candidate under nested pairs belonging to the pair with the longer
    // code.
    QVector<ReclassCandidate> candidates(const ReclassPair &pair) const;
    // Sum of the taken candidates of a pair.
    double pairAmount(const ReclassPair &pair) const;
    void setTaken(qint64 candidateRowid, bool taken);
    void setAllTaken(bool taken);  // 全调 / 全不调
    // 回写调整分录组: replaces ztzflk1cfl with a debit and a credit line per
    // pair whose amount is at least 0.1 (lines 2p+2 and 2p+3, p the pair's
    // position in the table). Returns the lines written.
    int writeBack();

private:
    QVector<ReclassCandidate> allCandidates() const;
    int owner(const QString &kmbh, const QVector<ReclassPair> &pairs) const;
    db::Database &m_db;
};

} // namespace ad::reports
