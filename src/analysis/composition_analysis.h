#pragma once
// Where the bank receipts came from (借方) or where the payments went (贷方):
// the bank-deposit composition without a window.
//
//     CompositionAnalysis a(db);
//     if (!a.AcountCheck(from, to, BankSide::Debit))   // QXTemp1, QXTemp10, QXTemp3
//         … "未查询到相关记录!" …
//     a.WriteTable();                                   // the report QXTemp2
//     a.tick(rowid, true); a.update();                  // lines judged by hand
//
// The voucher lines of the range are read once, ordered by voucher, and
// each voucher's bank lines are paired with its other lines in memory.

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace ad::analysis {

enum class BankSide { Debit, Credit };

// The amounts of a line as the pairing sees them: the bank side F1 and the
// other side F2 in cents; empty (null) amounts count 0.
struct CompositionLine {
    QString summary;
    QString name;  // the full account name (KMMC, or built from KMBH)
    QString code;  // KMBH
    qint64 f1 = 0, f2 = 0;
};

// Marks of the five passes: 0 free, 1 equal amounts (with or without the
// summary), 2 a reversal on the bank's side, 3 negative counter lines of
// the same summary, 4 counter lines of the same summary.
struct PairingResult {
    QVector<int> bankMarks;
    QVector<int> counterMarks;
    bool complete() const { return !bankMarks.contains(0); }
};

// Pairs one voucher's bank lines with its counter lines.
PairingResult pairVoucher(const QVector<CompositionLine> &bank, const QVector<CompositionLine> &counter);

// A line of an account under the first-level name 银行存款.
bool isBankAccount(const QString &accountName);

class CompositionAnalysis {
public:
    explicit CompositionAnalysis(db::Database &db) : m_db(db) {}

    static QString prefixOf(BankSide side);
    static QString bankTotalLabel(BankSide side);

    // 查询: pairs the vouchers of the range and writes QXTemp1, QXTemp10 and
    // (when vouchers are to be judged) QXTemp3. Returns false when the range
    // holds no voucher number, or no bank line on the chosen side; nothing
    // is written then, and noResultMessage() says which. `status` gets the
    // progress texts.
    bool AcountCheck(const QString &from, const QString &to, BankSide side,
                     const std::function<void(const QString &)> &status = {});
    // Why the last 查询 found nothing: "未查询到相关记录!" or "没有银行存款的凭证行".
    QString noResultMessage() const { return m_noResult; }
    // The report QXTemp2 from QXTemp1 and the bank total of the last 查询.
    void WriteTable();
    // 更新: the automatic composition from QXTemp10 plus every line of
    // QXTemp3 ticked '+', then the report.
    void update();
    // Ticks (or clears) a line of QXTemp3, by rowid.
    void tick(qint64 rowid, bool on);
    // QXTemp3's lines in the order the lower grid shows them.
    static QString judgedLinesSelect();
    static QString judgedRowidsSelect();
    static QString reportSelect();

    BankSide side() const { return m_side; }
    double bankTotal() const { return double(m_bankTotal) / 100; }
    int vouchersToJudge() const { return m_toJudge; }
    bool hasLinesToJudge() const { return m_toJudge > 0; }

private:
    db::Database &m_db;
    BankSide m_side = BankSide::Debit;
    qint64 m_bankTotal = 0;  // cents
    int m_toJudge = 0;
    QString m_noResult;
};

} // namespace ad::analysis
