// The account ratio analysis: one account's monthly movement against another's.
#include "analysis_project.h"
#include "stale_ledger.h"
#include "command.h"
#include "echoed_messages.h"

#include "analysis/ratio_analysis.h"
#include "analysis/ratio_window.h"

#include <QApplication>
#include <QRadioButton>

namespace {

// "科目[:贷]": the account by code or name, and its side.
ad::analysis::RatioSide side(ad::db::Database &db, const QString &text, const char *option)
{
    const QString account = text.section(':', 0, 0).trimmed();
    const QString word = text.section(':', 1).trimmed();
    if (account.isEmpty())
        throw adtool::UsageError{QStringLiteral("缺少 ") + option};
    if (!word.isEmpty() && word != QStringLiteral("借") && word != QStringLiteral("贷"))
        throw adtool::UsageError{QStringLiteral("借贷只能是“借”或“贷”：") + text};
    return {ad::analysis::accountCodeOf(db, account), word == QStringLiteral("贷")};
}

} // namespace

AD_COMMAND("ratio", "--project 项目 --num 科目[:贷] --den 科目[:贷] --year YYYY [--show 截图.png]",
           "科目比照分析：分子科目逐月发生额比分母科目（结果在 FzfmTemp1，制表符分隔）；可存窗口截图",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               const QString key = adtool::takeOption(args, "--project");
               const QString num = adtool::takeOption(args, "--num");
               const QString den = adtool::takeOption(args, "--den");
               const QString year = adtool::takeOption(args, "--year");
               const QString shot = adtool::takeOption(args, "--show");
               if (!args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
               if (year.trimmed().isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少 --year")};
               db::DatabasePtr db = adtool::openAnalysisProject(c, key);
               adtool::requireCurrentLedger(*db);
               analysis::RatioInputs in;
               try {
                   in.numerator = side(*db, num, "--num");
                   in.denominator = side(*db, den, "--den");
                   in.year = year;
                   analysis::runRatioAnalysis(*db, in);
               } catch (const analysis::AccountToolError &e) {
                   c.err << e.message << "\n";
                   return 1;
               } catch (const db::DbError &e) {
                   c.err << e.fullText() << "\n";
                   return 1;
               }
               adtool::printResult(c, *db, analysis::ratioSql());
               if (!shot.isEmpty()) {
                   adtool::EchoedMessages echo(c);
                   // The window as the auditor fills it: accounts from the picker, sides, year.
                   analysis::TWFzfmf w(db, year + "0101-" + year + "1231", c.home + "WORK/" + key + "/");
                   w.setAttribute(Qt::WA_DeleteOnClose, false);
                   w.show();
                   w.chooseNumerator(in.numerator.code);
                   w.chooseDenominator(in.denominator.code);
                   w.RadioButton(in.numerator.credit ? 2 : 1)->setChecked(true);
                   w.RadioButton(in.denominator.credit ? 4 : 3)->setChecked(true);
                   w.Chaxun();
                   QApplication::processEvents();
                   if (!w.grab().save(shot)) {
                       c.err << QStringLiteral("无法写入截图“%1”").arg(shot) << "\n";
                       return 1;
                   }
               }
               return 0;
           });
