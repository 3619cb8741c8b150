/*
 * Runs the ledger steps without a window and reports the time and row counts of each one. The
 * command turns its options into a prepared answer, opens the project, and gives the executor a
 * host object that stands in for the dialogs. While the steps run, the executor calls back into
 * that host for notices, period warnings and period editing. The command's exit code comes from
 * the report the run returns.
 */
#include "command.h"
#include "ledger_project.h"
#include "period_options.h"

#include "ledger/ledger_executor.h"
#include "ledger/ledger_schema.h"
#include "ledger/period_answer.h"
#include "ledger/period_warning_dialog.h"
#include "platform/db/database.h"
#include "platform/db/schema.h"

#include <QFileInfo>

namespace {

// Headless surroundings of a ledger run: notices go to stderr, the period
// warning is answered from the command line.
struct ConsoleHost : ad::ledger::LedgerExecutor::Host {
    QTextStream &err;
    ad::db::Database &db;
    ad::ledger::PeriodAnswer answer;
    // Number of period warnings raised so far in this run; the host lives for one run, so it
    // starts at zero each time.
    int warnings = 0;
    ConsoleHost(QTextStream &e, ad::db::Database &d, ad::ledger::PeriodAnswer a) : err(e), db(d), answer(a) {}
    void message(const QString &text) override { err << "提示：" << text << "\n"; }
    int periodWarning(const QString &bhsm) override
    {
        // Counted up before use, so the first warning asks for answer number 1 and the reply may
        // depend on how often the warning has come.
        const int given = answer.answerFor(++warnings);
        // The warning text has carriage returns as line breaks, which would overwrite the line on
        // a terminal. The list is indexed by the answer code, with an unused entry at 0; value()
        // gives an empty text for a code outside it.
        err << ad::ledger::TFLZMBF6::warningText(bhsm).replace('\r', '\n') << "\n→ "
            << QStringList{"", "调整", "忽略", "退出"}.value(given) << "\n";
        return given;
    }
    void editPeriods(const QString &templateName) override
    {
        // The adjustment is made through the open project connection, naming the schema "mhsys";
        // the period is printed afterwards, from the answer's own fields.
        answer.adjust(db, templateName, "mhsys");
        err << "会计期间：" << answer.start << "-" << answer.end << "\n";
    }
};


} // namespace

AD_COMMAND("ledger",
           "--project 项目 [--template 模板] [--steps 1,2,3,4] [--period-answer 调整|忽略|退出 "
           "[--periods 起始年月 截止年月 [--closing-day D]]]",
           "无窗口执行分类帐处理，按步骤显示用时和行数",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               const QString key = adtool::takeOption(args, "--project");
               QString templateName = adtool::takeOption(args, "--template");
               const QString steps = adtool::takeOption(args, "--steps");
               const QString answerText = adtool::takeOption(args, "--period-answer");
               ad::ledger::PeriodAnswer periodAnswer = adtool::takePeriodAnswer(args);
               if (!args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
               if (key.isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少 --project")};
               // The codes are those the host returns: 1 调整, 2 忽略, 3 退出. Without the option the
               // answer is 退出, so ignoring a warning has to be asked for. The value -1 marks an
               // unknown word.
               const int answer = answerText.isEmpty() ? 3
                                  : answerText == QStringLiteral("调整") ? 1
                                  : answerText == QStringLiteral("忽略") ? 2
                                  : answerText == QStringLiteral("退出") ? 3 : -1;
               if (answer < 0)
                   throw adtool::UsageError{QStringLiteral("--period-answer 只能是 调整、忽略 或 退出")};
               periodAnswer.answer = answer;

               const QString home = c.requireHome();
               adtool::LedgerProject opened = adtool::openLedgerProject(c, key, templateName);
               auto &project = opened.db;
               // The name that came back from opening replaces the one from the command line,
               // which may have been empty; the executor must get this one.
               templateName = opened.templateName;

               // Declared before the executor, which receives its address, so that it is destroyed
               // after it.
               ConsoleHost host(c.err, *project, periodAnswer);
               ledger::LedgerExecutor ex(*project, {templateName, {}, key, home + "WORK/" + key + "/"}, &host);
               if (!ex.prepare())
                   return 1;
               if (!steps.isEmpty()) {
                   // Naming steps replaces the executor's own selection: all are cleared first,
                   // then the listed ones are set. Numbers count from 1 and indexes from 0, so
                   // "2,4" selects indexes 1 and 3.
                   for (int i = 0; i < ledger::LedgerStepCount; ++i)
                       ex.setSelected(i, false);
                   for (const QString &s : steps.split(',', Qt::SkipEmptyParts)) {
                       bool ok = false;
                       int n = s.trimmed().toInt(&ok);
                       if (!ok || n < 1 || n > ledger::LedgerStepCount)
                           throw adtool::UsageError{QStringLiteral("步骤应为 1 到 9 的数字：") + s};
                       ex.setSelected(n - 1, true);
                   }
               }
               c.out << "科目长度：" << ex.levels().text() << "\n";
               const ledger::LedgerRunReport report = ex.run();
               qint64 total = 0;
               // The steps are printed before the failure checks, so a run that failed still shows
               // what the report holds for each step.
               for (const auto &s : report.steps) {
                   total += s.milliseconds;
                   c.out << s.index + 1 << " " << s.caption << "  " << s.milliseconds << " ms";
                   for (const auto &[table, n] : s.rows)
                       c.out << "  " << table << "=" << n;
                   if (s.state == ledger::StepState::Skipped)
                       c.out << "  （跳过）";
                   if (s.state == ledger::StepState::Failed)
                       c.out << "  （失败）";
                   if (!s.note.isEmpty())
                       c.out << "  " << s.note;
                   c.out << "\n";
               }
               c.out << "合计 " << total << " ms\n";
               if (!report.registrationNote.isEmpty())
                   c.err << report.registrationNote << "\n";
               if (report.failed) {
                   c.err << "分类帐处理失败：" << report.error << "\n";
                   return 1;
               }
               // A run can end without an error and still leave the ledger unbuilt; that also
               // returns 1, so scripts can tell.
               if (!report.notBuilt.isEmpty()) {
                   c.err << "分类帐未生成：" << report.notBuilt << "\n";
                   return 1;
               }
               return 0;
           });
