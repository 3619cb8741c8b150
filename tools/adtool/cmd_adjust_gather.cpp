// adtool adjust gather | draft: 整理 and 显示 of 底稿附注 > 调整分录.
#include "adjust_commands.h"
#include "paper_gatherings.h"

#include "fetch/fetch_session.h"
#include "platform/office/ooxml_package.h"
#include "reports/entry_gathering.h"

namespace {

using namespace ad;
using adtool::UsageError;

// Serves both subcommands, with the gather flag choosing between collecting the entries and then
// writing the draft, or writing the draft alone. It opens the project and the system database and
// builds the fetch context, which supplies the work path used by either route.
int run(adtool::Context &c, QStringList args, bool gather)
{
    QString key;
    auto project = adtool::openAdjustProject(c, args, &key);
    adtool::refuseExtra(args);
    auto system = db::Database::open(c.home + "DATA/mhsys.db");
    fetch::FetchContext ctx;
    try {
        ctx = fetch::projectContext(*system, *project, c.home, key);
    } catch (const fetch::FetchError &e) {
        // A context that cannot be built is turned into a usage error, while an office failure
        // further down is printed and gives exit code 1.
        throw UsageError{e.message()};
    }
    // The gather call returns from inside this try, so an OfficeError raised while it gathers or
    // writes the draft ends in the same handler as one from the draft route.
    try {
        if (gather)
            return adtool::gatherEntriesAndDraft(c, *project, ctx.workpath, key);
        c.out << QStringLiteral("调整分录草稿：")
              << reports::writeEntriesDraft(*project, ctx.workpath, key, c.home + "SOURCE/") << "\n";
    } catch (const office::OfficeError &e) {
        c.err << e.message() << "\n";
        return 1;
    }
    return 0;
}

int gather(adtool::Context &c, QStringList args)
{
    return run(c, args, true);
}

int draft(adtool::Context &c, QStringList args)
{
    return run(c, args, false);
}

} // namespace

int adtool::gatherEntriesAndDraft(Context &c, db::Database &project, const QString &workpath, const QString &key)
{
    int code = 0;
    const reports::EntryGathering g = reports::gatherEntries(project, workpath, key);
    c.out << QStringLiteral("已整理%1个工作底稿中的%2条调整分录").arg(g.workbooks).arg(g.entries) << "\n";
    for (const QString &u : g.unreadable) {
        c.err << QStringLiteral("无法打开：") << u << "\n";
        // An unreadable workbook does not stop the run. Each one is named, the draft is still
        // written from what was gathered, and the exit code 1 tells the caller that the result is
        // incomplete.
        code = 1;
    }
    c.out << QStringLiteral("调整分录草稿：") << reports::writeEntriesDraft(project, workpath, key, c.home + "SOURCE/")
          << "\n";
    return code;
}

AD_SUBCOMMAND("adjust", "gather", "--project 项目", gather);
AD_SUBCOMMAND("adjust", "draft", "--project 项目", draft);
