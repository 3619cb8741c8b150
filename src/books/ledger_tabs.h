#pragma once

#include "ledger/account_levels.h"
#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include "platform/db/query_model.h"

#include <QSet>

namespace ad::ui {
class DataGrid;
}

namespace ad::books {

// The two ledger views an inquiry tab can show.
enum class LedgerView { None, Monthly, Detail };

inline const QString kMonthlyPrefix = QStringLiteral("分类帐");
inline const QString kDetailPrefix = QStringLiteral("明细帐");

// A lazy result whose money columns hand the grid their numbers, so that the
// grid's display format ("#,##0.00") applies to them.
class MoneyModel : public db::QueryModel {
    Q_OBJECT
public:
    using db::QueryModel::QueryModel;
    void setMoneyColumns(QSet<int> columns) { m_money = std::move(columns); }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QSet<int> m_money;
};

// Which ledger view a tab caption asks for: whole leading characters
// 分类帐 / 明细帐 (the table tabs of that name included).
LedgerView ledgerViewOf(const QString &caption);
// The leading three characters that say the view ("分类帐"), or the whole
// caption when it is shorter.
QString captionHead(const QString &caption);

// Account path of a code: one "\code-name" per level; a name with "-" at the
// code's own level is a full name and replaces the higher levels. Empty for
// an empty code; a code unknown to KMK gets empty names.
QString showallkmmc(db::Database &db, const ledger::AccountLevels &levels, const QString &code);

// A statement with its bound values, ready for a lazy model.
struct LedgerQuery {
    QString columns;  // select list
    QString from;     // "{MXZ} WHERE …": run through app::ledgerSql
    QString order;    // order list, ending in a unique key so that two runs agree
    QVariantList params;
    QString sql() const;
    QString countSql() const { return "SELECT COUNT(*) FROM " + from; }
};

// Runs the query in a grid's model read by pages where the grid looks: by
// key when its order is a plain list of terms, else counted by `countSql`
// (the statement itself when empty).
void showByPages(db::QueryModel &model, const db::DatabasePtr &db, const LedgerQuery &query,
                 const QString &countSql = {});

// The level (0-based index into the lengths) the monthly view uses: the
// selection, raised to the first level at least as long as the account when
// it is shorter. -1 stays -1 (nothing selected).
int monthlyLevel(const ledger::AccountLevels &levels, int selected, const QString &code);

// Summary rows of the accounts of levels 1..level+1 under the account
// (every account when the code is empty), account by account in month order.
LedgerQuery monthlyQuery(const ledger::AccountLevels &levels, int level, const QString &code);
// Voucher lines of the account and its sub-accounts with the account's own
// summary rows, in date order; the whole table for an empty code.
// With `leaf` (no other account under the code) the same rows are read in
// the account index's order, so the first screen comes without sorting them all.
LedgerQuery detailQuery(const QString &code, bool leaf = false);
// True when the detail ledger holds no account under the code but the code itself.
bool isLeafAccount(db::Database &db, const QString &code);

QStringList monthlyTitles();
QStringList detailTitles();

// Column width from its title: 100; 60 for 编号; 50 for 月份/年月/类型; 20 for 借贷/方向.
int captionWidth(const QString &title);
// The width a grid column needs to show its title and the widest text of its
// first `rows` rows in the grid's font; never below `minimum`.
int fittedWidth(const ui::DataGrid &grid, int column, int minimum, int rows = 200);
// True for a declared column type that holds amounts (shown as money).
bool isRealType(const QString &declared);

// GLOB pattern matching every text that starts with `prefix` literally.
QString globPrefix(const QString &prefix);

// Partial-key locate: the first row of the query (in its order) whose fields
// start with the given texts (a null field as empty text); the database finds
// its position. A random-access model is not read at all; a sequential one is
// fetched only up to that row, and a miss loads nothing. -1 when none.
int locateRow(db::Database &db, const LedgerQuery &query, db::QueryModel &model,
              const QVector<QPair<QString, QString>> &fieldPrefixes);

} // namespace ad::books
