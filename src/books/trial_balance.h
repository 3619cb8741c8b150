#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

namespace ad::books {

// One column of the trial balance's ordinary view.
struct TbColumn {
    QString caption;  // "月份 " keeps its trailing blank
    QString field;    // FLZ field, empty when the caption matches no field
    bool shown = true;
};

// The 13 columns in standard order, all shown.
QVector<TbColumn> standardColumns();
// Field of a caption (exact text), empty when none.
QString fieldOfCaption(const QString &caption);

// The column file yeb: two lines per column (caption; TAB + "1" shown or
// "2" hidden), GB18030, CR LF. Reading a missing or unreadable file gives
// the standard columns; a caption that matches no field yields an entry
// without a field (it contributes no column).
QVector<TbColumn> readColumnFile(const QString &path);
// Throws db::DbError with a Chinese message when the file cannot be written.
void writeColumnFile(const QString &path, const QVector<TbColumn> &columns);

// What the ordinary view shows.
struct TbFilter {
    QString month;             // YF of the month list
    bool allMonths = false;    // 全年
    int level = 1;             // 0 = 全部, k >= 1 = level k
    bool multiLevel = false;   // 科目含多级: levels 1..k instead of level k only
    QString prefix;            // account edit
};

// A query with its bound values.
struct TbQuery {
    QString sql;
    QVariantList params;
    // Rows of every month of each account (全年): balances are summed from
    // one month each, not from every month.
    bool wholeYear = false;
};

// The reading side of the trial balance on a project database (FLZ, flzyf,
// KMCD) and the pivot tables flzshow1 / flzshow2 that it rewrites.
class TrialBalance {
public:
    explicit TrialBalance(db::Database &project);

    // Distinct ledger months of flzyf, ascending (suffixed keys included).
    QStringList months();
    // Cumulative code length per level, level 1 first.
    QVector<int> levelLengths();

    // Level auto-choice: with a prefix longer than level k's code length,
    // the first level at least that long; otherwise k unchanged.
    static int autoLevel(const QVector<int> &lengths, int level, const QString &prefix);

    // Query of the ordinary view; empty sql when no column is shown.
    static TbQuery ordinaryQuery(const QVector<TbColumn> &columns, const TbFilter &filter,
                                 const QVector<int> &lengths);
    // Sums of the number columns of a query (column name -> sum).
    QVector<double> columnSums(const TbQuery &query, const QStringList &columns);

    // Rebuilds flzshow1: one row per account under `prefix` at levels
    // 1..level (all levels when level is 0) and four columns per month. A
    // month without a row of the account shows zeros. One transaction.
    void buildPivot(const QStringList &months, const QString &prefix, int level, const QVector<int> &lengths);
    // Column names of month m in flzshow1.
    static QStringList pivotColumns(const QString &month, bool debit, bool credit, bool closing);
    // True when flzshow1 holds the columns of `firstMonth`.
    bool pivotReady(const QString &firstMonth);
    // Query of the pivot display, ordered by account.
    static TbQuery pivotQuery(const QStringList &months, bool debit, bool credit, bool closing,
                              int level, bool multiLevel, const QVector<int> &lengths);

private:
    db::Database &m_db;
};

// "借贷不平：差额 386,459.28（借方发生额－贷方发生额）；…" for each pair of
// debit and credit fields whose sums differ (fields as columnSums had them);
// empty when every pair present agrees.
QString balanceNote(const QStringList &fields, const QVector<double> &sums);
// The same note for the level-1 accounts of the last ledger month, as the
// trial balance shows them; empty when they balance or there is no ledger.
QString unbalancedNote(db::Database &project);

// Level condition on KMBH for level k (levels 1..k with multiLevel), or
// empty for level 0 / unknown levels.
QString levelCondition(const QVector<int> &lengths, int level, bool multiLevel, const QString &column = "KMBH");

} // namespace ad::books
