#pragma once

// The statement workbooks of the phase 会计报表: the project's template
// (copied from the industry's SOURCE/BBS<hy>.xlsx), the entered, trial and
// audited statements and one computed statement per ledger month; their
// registration in the paper index and their computation.

#include "fetch/fetch_engine.h"
#include "reports/item_expressions.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace ad::office {
class Workbook;
class Worksheet;
} // namespace ad::office

namespace ad::reports {

inline const QString kStatementPhase = QStringLiteral("会计报表");
inline const QString kTemplateBook = QStringLiteral("报表模板");
inline const QString kEnteredBook = QStringLiteral("录入报表");
inline const QString kTrialBook = QStringLiteral("试算报表");
inline const QString kAuditedBook = QStringLiteral("审定报表");
inline const QString kMonthBookSuffix = QStringLiteral("月份计算报表");
inline const QString kTrialAssets = QStringLiteral("试算平衡表资产类");
inline const QString kTrialLiabilities = QStringLiteral("试算平衡表负债类");
inline const QString kInitQuestion = QStringLiteral("将重建报表模板并删除各月计算报表，是否做？");

QString monthBook(const QString &month);
// The file of a statement book: statement prefix + "-" + book + ".xlsx".
QString statementFile(const fetch::Tzworkf1 &engine, const QString &book);

// Creates the missing statement books from the industry template (sourcepath
// + "BBS<hy>.xlsx") and registers phase, books and sheets, in one
// transaction. prepareTemplate sees a freshly copied project template before
// the other books are copied from it. A missing industry template or a book
// that cannot be opened ends with a FetchError and registers nothing.
void bbini(fetch::Tzworkf1 &engine, const QString &sourcepath,
           const std::function<void(office::Workbook &)> &prepareTemplate = {});

// 初始化: asks first, then deletes the project template and the month
// statements of the month list, rebuilds them with bbini and carries the
// auditor's statement formulas and items of the old template over.
struct StatementInit {
    bool done = false;       // false: answered No, nothing changed
    int carried = 0;         // formulas and items put into the fresh template
    QStringList unplaced;    // "sheet!cell" of what had no place there
};
StatementInit initialiseStatements(fetch::Tzworkf1 &engine, const QString &sourcepath);

// ---- the computation
// Position (1-based) of the template sheet of that name, -1 when none.
int zfindbbmbsheetitem(fetch::Tzworkf1 &engine, const QString &sheet);
// The column context of the statement formula in engine.Memo1; 1 usable, -1 not.
int zgetcolgsinibb(fetch::Tzworkf1 &engine, StatementColumn &column, bool &adjusted);
// Reshapes the trial workbook into its two trial-balance sheets and closes it.
void changebook(fetch::Tzworkf1 &engine, const QString &file);
// Computes the statement book (stage in engine.ctx.zwork1_bblx); the trial
// and audited statements roll the adjustments up first.
void zgetexeclyfbbs(fetch::Tzworkf1 &engine, const QString &book);
// One sheet of it.
void zgetexeclyfbbs1(fetch::Tzworkf1 &engine, office::Worksheet &sheet);

// ---- 算全年
// Recreates, registers and computes the statement of every month of
// base.months; progress(percent, month index) as each month begins (month
// -1 for the start). A failing month ends
// the run with a FetchError naming it.
struct YearRun {
    db::Database &project;
    office::Appbook &excel;
    fetch::FetchContext base;  // project values and the month list
    QString sourcepath;
    std::function<void(int, int)> progress;
    std::function<void(const QString &)> message;
};
void recomputeYear(YearRun &run);

// Puts the statement computation into the engine's hooks.
void installStatementRun(fetch::FetchHooks &hooks);

} // namespace ad::reports
