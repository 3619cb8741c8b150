// The account ratio analysis: one account's monthly movement against another's.
#include "analysis_project.h"
#include "command.h"

#include "analysis/ratio_analysis.h"
#include "analysis/ratio_window.h"

#include <QRadioButton>

namespace {

// "科目[:贷]": the account by code or name, and its side.
ad::analysis::RatioSide side(ad::db::Database &db, const QString &text, const char *option)
{
    const QString account = text.section(':', 0, 0).trimmed();
    // This takes everything after the first colon, so "1001:贷:x" leaves "贷:x" and is refused
    // below.
    const QString word = text.section(':', 1).trimmed();
    if (account.isEmpty())
        throw adtool::UsageError{QStringLiteral("缺少 ") + option};
    if (!word.isEmpty() && word != QStringLiteral("借") && word != QStringLiteral("贷"))
        throw adtool::UsageError{QStringLiteral("借贷只能是“借”或“贷”：") + text};
    // No word counts as debit: "1001", "1001:" and "1001:借" all give credit = false.
    return {ad::analysis::accountCodeOf(db, account), word == QStringLiteral("贷")};
}

} // namespace

AD_COMMAND("ratio", "--project 项目 --num 科目[:贷] --den 科目[:贷] --year YYYY [--show 截图.png]",
           "科目比照分析：分子科目逐月发生额比分母科目（结果在 FzfmTemp1，制表符分隔）；可存窗口截图",
           [](adtool::Context &c) {
               using namespace ad;
               // Both callbacks below share this by reference: the first fills it and runs the
               // analysis, and the second reads it to set up the window. The window step therefore
               // depends on the run step having gone first.
               analysis::RatioInputs in;
               return adtool::runAccountTool(
                   c, {"--num", "--den", "--year"},
                   [&](db::Database &db, const adtool::ToolOptions &o) {
                       adtool::checkBookYear(db, o["--year"]);
                       in.numerator = side(db, o["--num"], "--num");
                       in.denominator = side(db, o["--den"], "--den");
                       in.year = o["--year"];
                       analysis::runRatioAnalysis(db, in);
                   },
                   analysis::ratioSql(),
                   [&](const db::DatabasePtr &db, const adtool::ToolOptions &o) -> std::unique_ptr<QWidget> {
                       // The window as the auditor fills it: accounts from the picker, sides, year.
                       auto w = std::make_unique<analysis::TWFzfmf>(db, app::AuditPeriod{in.year + "0101", in.year + "1231"},
                                                                   c.home + "WORK/" + o["--project"] + "/");
                       // The unique_ptr owns the window. If closing it also deleted it, the
                       // pointer would be left dangling and would delete it a second time.
                       w->setAttribute(Qt::WA_DeleteOnClose, false);
                       w->show();
                       w->chooseNumerator(in.numerator.code);
                       w->chooseDenominator(in.denominator.code);
                       // Buttons 1 and 2 are the numerator's debit and credit, 3 and 4 the
                       // denominator's. A credit numerator over a debit denominator checks 2 and
                       // 3.
                       w->RadioButton(in.numerator.credit ? 2 : 1)->setChecked(true);
                       w->RadioButton(in.denominator.credit ? 4 : 3)->setChecked(true);
                       // Called last, once both accounts and both sides are in place.
                       w->Chaxun();
                       return w;
                   });
           });
