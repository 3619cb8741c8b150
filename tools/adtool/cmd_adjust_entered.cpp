// adtool adjust entered: entries against the entered balances (财务帐表 >
// 重分类): add one, recompute the entered trial balance, list them.
#include "adjust_commands.h"
#include "app/books_generation.h"

#include "ledger/derived_tables.h"
#include "ledger/entered_trial_balance.h"
#include "reports/entered_adjustments.h"
#include "reports/entry_text.h"


namespace {

using namespace ad;
using adtool::UsageError;

// Runs one of three actions on a project's entered entries: store an entry read from a text file,
// rebuild the entered trial balance and print it, or list the stored lines. Options are taken out
// of args before the project is opened, and whatever is then left over is refused. The add and
// recompute branches each return on their own, so the listing at the end is reached only for
// --list.
int entered(adtool::Context &c, QStringList args)
{
    const QString add = adtool::takeOption(args, "--add");
    const bool recompute = adtool::takeSwitch(args, "--recompute");
    const bool list = adtool::takeSwitch(args, "--list");
    auto project = adtool::openAdjustProject(c, args);
    adtool::refuseExtra(args);
    // Each test counts as 0 or 1, so the sum is 1 for exactly one action. --add with --list gives
    // 2 and no action gives 0; both are refused. An empty file name counts as no --add.
    if (int(!add.isEmpty()) + int(recompute) + int(list) != 1)
        throw UsageError{QStringLiteral("需要 --add 分录文件、--recompute 或 --list 之一")};
    reports::EnteredEntries entries(*project);
    entries.ensureSettings();
    if (!add.isEmpty()) {
        QString problem;
        const fetch::EditedEntry e =
            reports::readEntryText(adtool::readSmallTextFile(add, QStringLiteral("分录文件")), &problem);
        // The reader reports a bad file through problem, so this has to be tested before e is
        // used.
        if (!problem.isEmpty())
            throw UsageError{QStringLiteral("分录文件%1：%2").arg(add, problem)};
        // The insert below is handed only the remark, so the entry's lines must be loaded first.
        entries.loadEditing(e.adjusting);
        try {
            const int n = entries.zinserttzflk2lrbb(e.remark);
            // A result of 0 means the entry had no account lines. That is reported as a message,
            // not as a failure, and the exit code stays 0.
            c.out << (n > 0 ? QStringLiteral("已增加第%1号分录").arg(n) : QStringLiteral("分录没有科目行，未增加"))
                  << "\n";
        } catch (const fetch::FetchError &err) {
            c.err << err.message() << "\n";
            return 1;
        }
        return 0;
    }
    if (recompute) {
        // Rebuilt from the monthly ledger.
        ledger::readTable(*project, QStringLiteral("FLZ"));
        ledger::rebuildEnteredTrialBalance(*project);
        c.out << QStringLiteral("科目编号\t科目名称\t借调整\t贷调整\n");
        for (const QVariantList &r : project->rows(ad::app::ledgerSql(*project, "SELECT kmbh, kmmc, jf, df FROM {ztzfl1lrbb} ORDER BY bh, kmbh")))
            c.out << adtool::tsvCell(r[0]) << "\t" << adtool::tsvCell(r[1]) << "\t" << adtool::tsvCell(r[2]) << "\t"
                  << adtool::tsvCell(r[3]) << "\n";
        return 0;
    }
    c.out << QStringLiteral("分录编号\t科目编号\t科目名称\t借调整\t贷调整\t备注\n");
    // sjjd decides whether amounts are shown: a row with a number there, say 3, prints empty cells
    // for jf and df, and a row without one prints both.
    for (const QVariantList &r :
         project->rows("SELECT sjjd, kmbh, kmmc, jf, df, sm FROM ztzflk2lrbb ORDER BY bh, bh1, bh2, bh3"))
        c.out << adtool::tsvCell(r[0]) << "\t" << adtool::tsvCell(r[1]) << "\t" << adtool::tsvCell(r[2]) << "\t"
              << (r[0].toString().isEmpty() ? adtool::tsvCell(r[3]) : QString()) << "\t"
              << (r[0].toString().isEmpty() ? adtool::tsvCell(r[4]) : QString()) << "\t" << adtool::tsvCell(r[5])
              << "\n";
    return 0;
}

} // namespace

AD_SUBCOMMAND("adjust", "entered", "--project 项目 (--add 分录文件 | --recompute | --list)", entered);
