#pragma once
// Depreciation of the fixed assets in GDZC for one month, by the asset's
// method, and the mapping of the client's method names in ZJFF.

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace ad::analysis {

enum class DepreciationMethod { None, StraightLine, UnitsOfWork, SumOfYears, DoubleDeclining, ClassRate };

// The method a stored name selects, by its beginning.
DepreciationMethod depreciationMethod(const QString &name);

// The standard names the mapping offers.
const QStringList &standardDepreciationMethods();

// A calculation that cannot start; nothing was written.
struct DepreciationError {
    QString message;
};

// Remaining depreciable years (the current one included) of an asset bought
// in `purchase` (yyyymm…) with a life of `lifeMonths`, in month `month`.
std::optional<int> remainingYears(const QString &purchase, const QString &month, int lifeMonths);

// The annual rate of double declining balance for a life of n whole years
// with k years remaining and residual rate czl.
std::optional<double> doubleDecliningRate(int n, int k, double czl);

// The month (yyyymmdd) kept in CS, or empty.
QString depreciationMonth(db::Database &project);
// Why a typed month is no yyyymmdd date; empty when it is one.
QString depreciationMonthProblem(const QString &month);
// Stores a month after checking it is a yyyymmdd date; throws DepreciationError.
void setDepreciationMonth(db::Database &project, const QString &month);

// Computes KZJNX, NZJL, YZJL, DWZJ and JTZJ of every asset for `month` in one
// transaction. Returns notes on assets left uncharged for want of data.
QStringList computeDepreciation(db::Database &project, const QString &month);

// The list with the window's filters (empty or 全部 means no filter).
QString depreciationListSql(const QString &method, const QString &term, const QString &assetClass,
                            QVariantList &params);

// 增加记录: an empty asset; its rowid.
qint64 addAsset(db::Database &project);
// One field of an asset as typed: number fields take a number or nothing,
// text fields the text. Throws DepreciationError for a field that is not
// typed (unknown, or one the calculation writes), a text that is not a
// number, a number no ledger figure can be, or a text over the length of a
// name; nothing is written then.
void setAssetField(db::Database &project, qint64 rowid, const QString &field, const QString &text);

// 刷新: adds a mapping row for each method name of GDZC not yet mapped.
int refreshMethodMapping(db::Database &project);
// Why a mapping row cannot be stored: a source name missing, a name over
// the length of a name, a rate no ledger figure can be. Empty when it can.
QString methodMappingProblem(const QString &source, const QString &standard, const std::optional<double> &rate);
// Sets one mapping row (adding it when missing); throws DepreciationError
// for what methodMappingProblem refuses.
void setMethodMapping(db::Database &project, const QString &source, const QString &standard,
                      const std::optional<double> &rate);
// 确定: gives every asset whose method is a mapped source name its standard name.
int applyMethodMapping(db::Database &project);

} // namespace ad::analysis
