// adtool drafts: the drafts of the phase 审计报告 that 底稿附注 makes —
// 审计报告草稿, 报表附注 and 审计问题 (整理 with --gather, else 显示) — on
// the same code as the menu commands.
#include "command.h"
#include "paper_gatherings.h"

#include "fetch/fetch_session.h"
#include "platform/office/ooxml_package.h"
#include "reports/report_drafts.h"

namespace adtool {

using namespace ad;

namespace {

// Checks the arguments, opens the project and system databases and builds the fetch context, whose
// workpath is handed to the writers. The report kind is finished here; notes and issues go through
// regionDraft. An OfficeError from either way is printed and gives exit code 1.
int run(Context &c)
{
    // Called for its check alone; the lines below can then use c.home directly.
    c.requireHome();
    QStringList args = c.args;
    // With no arguments the kind stays empty, fails the comparison below and leads to the usage
    // text.
    const QString what = args.isEmpty() ? QString() : args.takeFirst();
    if (what != "report" && what != "notes" && what != "issues")
        throw UsageError{QStringLiteral("用法：adtool drafts report|notes|issues --project 项目 [--gather]")};
    const QString key = takeOption(args, "--project");
    const bool gather = args.removeAll("--gather") > 0;
    if (key.isEmpty())
        throw UsageError{QStringLiteral("需要 --project")};
    if (!args.isEmpty())
        throw UsageError{QStringLiteral("多余的参数：%1").arg(args.join(' '))};
    if (gather && what == "report")
        throw UsageError{QStringLiteral("审计报告草稿不整理底稿，--gather 只用于 notes 和 issues")};

    auto project = db::Database::open(projectDatabasePath(c, key));
    auto system = db::Database::open(c.home + "DATA/mhsys.db");
    fetch::FetchContext ctx;
    try {
        ctx = fetch::projectContext(*system, *project, c.home, key);
    } catch (const fetch::FetchError &e) {
        // A project whose context cannot be built is reported as a usage error, before any draft
        // is begun.
        throw UsageError{e.message()};
    }
    const QString sourcepath = c.home + "SOURCE/";
    try {
        if (what == "report") {
            const reports::ReportDraft d = reports::writeAuditReportDraft(*project, ctx.workpath, key, sourcepath);
            // Counts distinct combinations of the three columns, not rows: three rows of which two
            // agree in sjjd, sjx and sjxx give 2.
            c.out << QStringLiteral("审计查证表：%1张")
                         .arg(project->scalar("SELECT COUNT(*) FROM (SELECT DISTINCT sjjd, sjx, sjxx FROM zhtml12)")
                                  .toInt())
                  << "\n";
            if (!d.emptyNote.isEmpty())
                c.out << d.emptyNote << "\n";
            // One line is printed in every case: the indicators if there are any, else the note on
            // why they are lacking, else the fixed text that no indicator table was computed.
            c.out << QStringLiteral("经济指标：")
                  << (!d.indicators.isEmpty() ? d.indicators
                      : !d.indicatorsNote.isEmpty() ? d.indicatorsNote
                                                   : QStringLiteral("（没有计算报表的指标表）"))
                  << "\n";
            c.out << QStringLiteral("审计报告草稿：") << d.file << "\n";
            return 0;
        }
        // The report case has returned and other words were refused at the top, so anything but
        // notes can here only be issues.
        regionDraft(c, *project, what == "notes" ? reports::RegionKind::Notes : reports::RegionKind::Issues,
                    ctx.workpath, key, gather);
    } catch (const office::OfficeError &e) {
        c.err << e.message() << "\n";
        return 1;
    }
    return 0;
}

} // namespace

// Lies outside the unnamed namespace, and run above calls it before this definition. It builds the
// source folder from c.home without checking it, so a caller must have made sure of the home
// folder first, as run does with requireHome.
void regionDraft(Context &c, db::Database &project, reports::RegionKind kind, const QString &workpath,
                 const QString &key, bool gather)
{
    const reports::RegionDraftKind k = reports::regionDraftKind(kind);
    // Gathering comes before writing, so the draft is written after the regions were collected
    // anew. Without the flag the step is left out and the draft is written from what the project
    // already holds.
    if (gather) {
        const reports::RegionGathering g = reports::gatherRegions(project, kind, workpath, key);
        c.out << QStringLiteral("已整理%1个工作底稿中的%2个区域").arg(g.workbooks).arg(g.regions) << "\n";
        // A workbook that could not be opened is named on err and does not stop the draft.
        for (const QString &u : g.unreadable)
            c.err << QStringLiteral("无法打开：") << u << "\n";
    }
    // Regions left out are listed on err too. As the function returns nothing, they do not change
    // the exit code; an exception is what makes the command fail.
    const reports::DraftResult d = reports::writeRegionDraft(project, kind, workpath, key, c.home + "SOURCE/");
    for (const QString &s : d.skipped)
        c.err << QStringLiteral("没有写入：") << s << "\n";
    c.out << QStringLiteral("写入%1个区域").arg(d.parts) << "\n";
    if (!d.emptyNote.isEmpty())
        c.out << d.emptyNote << "\n";
    c.out << k.book << QStringLiteral("：") << d.file << "\n";
}

AD_COMMAND("drafts", "report|notes|issues --project 项目 [--gather]",
           "审计报告草稿、报表附注和审计问题草稿（--gather 先从工作底稿整理）", run, true);

} // namespace adtool
