#pragma once
// The negative-amount analysis without a window: the first query with its
// name list, category counts and totals; the filtered select built from the
// filter panel's state; one voucher's lines; the statistics into NewFuZhi.
//
//     NegativeAnalysis a(db);
//     a.MainQuery("20230101", "20231231");       // lines with JFJE or DFJE < 0
//     NegativeFilter f;                           // what the filter panel shows
//     f.chooseRange(NegativeFilter::Range::Debit);
//     SqlSelect s = NegativeAnalysis::AllConditions(f, from, to);
//     a.Analyse(from, to);                        // NewFuZhi, then statisticsSelect()

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

namespace ad::analysis {

// A select with its bound values.
struct SqlSelect {
    QString sql;
    QVariantList params;
};

// The first-level name of the account typed by code or exact name, as the
// account list of the filter names it; throws AccountToolError for an
// account the chart lacks.
QString firstLevelNameOf(db::Database &project, const QString &codeOrName);

// The first-level name of an account name: the text before its first "-",
// the whole name when it has none.
QString FirstString(const QString &accountName);

// The first-level name of a voucher line of pzk, as an SQL expression: a
// name with "-" up to its first "-"; a leaf alone, by the chart's (KMK) name
// of the line's first-level code (the name itself where the chart has none).
// The statistics, the account list and the account filter all go by it.
QString lineFirstLevelName();

// The state of the filter panel and how its controls interact.
struct NegativeFilter {
    enum class Range { None, Debit, Credit };

    static constexpr qint64 kLowest = -1000000000;
    static constexpr const char *kAllAccounts = "所有科目";

    bool showDebit = true;
    bool showCredit = true;
    Range range = Range::None;
    QString lower = QString::number(kLowest);  // texts of the range edits
    QString upper = QStringLiteral("0");
    QString account = QString::fromUtf8(kAllAccounts);
    bool byCode = true;  // 按科目名称排序

    // A side box changed; unticking the last ticked one ticks both again.
    void setShowDebit(bool on);
    void setShowCredit(bool on);
    // Choosing 借方发生额介于 / 贷方发生额介于 shows that side.
    void chooseRange(Range r);
    // Editing a range edit clears the range choice.
    void setBounds(const QString &lowerText, const QString &upperText);
    // Bounds that lie outside the negative range are replaced, which counts
    // as an edit: returns true when a bound was replaced (the choice is then
    // cleared).
    bool normaliseBounds();

    // The range edits as typed: a figure that is a number must be one a
    // ledger can hold (what is no number at all normalising replaces).
    static QString boundsProblem(const QString &lowerText, const QString &upperText);
};

// One voucher asked for with 同张凭证.
struct VoucherKey {
    QString date, number, type;

    // A real date, a number and type within the length of a name.
    QString problem() const;
};

// A row of NewFuZhi; null where the statement leaves the column empty.
struct NegativeStatisticsRow {
    QString name;
    QVariant debit, debitPercent, credit, creditPercent;
};

// The row labels of the statistics (two ideographic spaces before each).
QString subtotalLabel();
QString totalLabel();

class NegativeAnalysis {
public:
    explicit NegativeAnalysis(db::Database &db) : m_db(db) {}

    // The select of the first query.
    static SqlSelect MainQueryFirst(const QString &from, const QString &to);
    // The select of the filtered list; normalises the filter's bounds first.
    static SqlSelect AllConditions(NegativeFilter &filter, const QString &from, const QString &to);
    // Every line of one voucher, whatever its amounts and date.
    static SqlSelect sameVoucher(const VoucherKey &voucher);
    static SqlSelect statisticsSelect();

    // The first query: runs its select and keeps the name list (the voucher
    // lines' own names, each up to its first "-"), the category counts and
    // the totals. Returns the number of lines found. The window and adtool
    // both call it, so their statistics cannot differ.
    int MainQuery(const QString &from, const QString &to);

    // "所有科目" followed by the first-level names in the order met.
    const QStringList &names() const { return m_names; }
    const QVector<int> &categoryCounts() const { return m_categoryCounts; }
    double debitTotal() const { return m_debitTotal; }
    double creditTotal() const { return m_creditTotal; }

    // The statistics of the last first query over the given dates, written
    // into NewFuZhi (rebuilt) and returned in table order. `status` gets the
    // progress texts.
    QVector<NegativeStatisticsRow> Analyse(const QString &from, const QString &to,
                                           const std::function<void(const QString &)> &status = {});

private:
    struct Line {
        QString code, name;
        double debit = 0, credit = 0;
    };
    void takeFirstQuery(const QVector<Line> &lines);

    db::Database &m_db;
    QStringList m_names{QString::fromUtf8(NegativeFilter::kAllAccounts)};
    QVector<int> m_categoryCounts;
    double m_debitTotal = 0;
    double m_creditTotal = 0;
};

} // namespace ad::analysis
