// adtool adjust gather | draft: 整理 and 显示 of 底稿附注 > 调整分录.
#include "adjust_commands.h"

#include "fetch/fetch_session.h"
#include "platform/office/ooxml_package.h"
#include "reports/entry_gathering.h"

namespace {

using namespace ad;
using adtool::UsageError;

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
        throw UsageError{e.message()};
    }
    int code = 0;
    try {
        if (gather) {
            const reports::EntryGathering g = reports::gatherEntries(*project, ctx.workpath, key);
            c.out << QStringLiteral("已整理%1个工作底稿中的%2条调整分录").arg(g.workbooks).arg(g.entries) << "\n";
            for (const QString &u : g.unreadable) {
                c.err << QStringLiteral("无法打开：") << u << "\n";
                code = 1;
            }
        }
        c.out << QStringLiteral("调整分录草稿：")
              << reports::writeEntriesDraft(*project, ctx.workpath, key, c.home + "SOURCE/") << "\n";
    } catch (const office::OfficeError &e) {
        c.err << e.message() << "\n";
        return 1;
    }
    return code;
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

AD_SUBCOMMAND("adjust", "gather", "--project 项目", gather);
AD_SUBCOMMAND("adjust", "draft", "--project 项目", draft);
