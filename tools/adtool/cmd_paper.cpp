/*
 * Adds papers to a phase of a project, lists the project's paper index and drags papers in from a
 * template set, all from the command line. The command at the end checks the home folder and picks
 * the action; each action opens the project through openProject, which takes its options out of
 * the argument list, and then noneLeft refuses whatever no step has claimed. The adding and
 * dropping is done by PaperAdder and TemplateDropper, which share the project database and the
 * paper site prepared there. An action that none of the three functions handles is offered to the
 * registered subcommands before it is reported as unknown.
 */
#include "command.h"
#include "papers/paper_adding.h"
#include "papers/paper_name.h"
#include "platform/db/database.h"
#include "platform/office/appbook.h"
#include "platform/sys/path_name.h"
#include "projects/project_register.h"
#include "projects/template_drop.h"
#include "projects/wizard_papers.h"

#include <optional>

namespace {

using adtool::UsageError;

// The adder and the dropper are given the dereferenced database and the site, so callers keep this
// object in a local variable for as long as those helpers work.
struct Opened {
    ad::db::DatabasePtr project;
    ad::papers::PaperSite site;
};

// Takes --project and --phase out of the caller's list, which is why args is a reference: noneLeft
// can only judge the rest if these are gone. With phaseRequired false the phase may stay empty,
// which the listing reads as every phase. A phase that is given must be one of the project's own,
// in either case.
Opened openProject(adtool::Context &c, QStringList &args, bool phaseRequired)
{
    const QString key = adtool::takeOption(args, "--project");
    if (key.isEmpty())
        throw UsageError{QStringLiteral("缺少选项 --project")};
    Opened o;
    o.project = ad::db::Database::open(adtool::projectDatabasePath(c, key));
    o.site.phase = adtool::takeOption(args, "--phase");
    if (phaseRequired && o.site.phase.isEmpty())
        throw UsageError{QStringLiteral("缺少选项 --phase")};
    if (!o.site.phase.isEmpty() && !ad::projects::phaseNames(*o.project).contains(o.site.phase))
        throw UsageError{QStringLiteral("项目没有阶段：%1").arg(o.site.phase)};
    o.site.key = key;
    o.site.workpath = ad::projects::projectWorkFolder(c.home, key);
    o.site.sourcepath = c.home + "SOURCE/";
    return o;
}

// Call this after all options of an action have been taken and before anything is changed, so that
// a mistyped option stops the run while the project is untouched.
void noneLeft(const QStringList &args)
{
    if (!args.isEmpty())
        throw UsageError{QStringLiteral("多余的参数：%1").arg(args.join(' '))};
}

// Exactly one kind of paper can be added per call. The first matching branch takes its own
// options, and a second kind, or an option belonging to another branch such as --name with --word,
// stays in the list and is refused by noneLeft. Prints book, sheet, kind and file of the new
// paper.
int addPaper(adtool::Context &c, QStringList args)
{
    Opened o = openProject(c, args, true);
    ad::office::Appbook excel;
    ad::papers::PaperAdder adder(*o.project, o.site, &excel);
    // Asked before takeOption removes the option. It tells a missing --under from one with an
    // empty value: only a given value goes through the name check.
    const bool hasUnder = args.contains("--under");
    const QString under = adtool::takeOption(args, "--under");
    if (hasUnder)
        if (const QString problem = ad::sys::pathNameProblem(under, QStringLiteral("底稿名称")); !problem.isEmpty())
            throw UsageError{problem};
    ad::papers::AddedPaper added;
    // Wraps every adder call in the same way: the result lands in added, while a PaperError is
    // printed and turned into false, which becomes exit code 1. Other exceptions pass through.
    auto run = [&](auto &&f) {
        try {
            added = f();
            return true;
        } catch (const ad::papers::PaperError &e) {
            c.err << e.message() << "\n";
            return false;
        }
    };
    bool ok = false;
    // A workbook is always a book of its own: --under has nothing to name there.
    if (hasUnder && (args.contains("--worksheet") || args.contains("--workbook")))
        throw UsageError{QStringLiteral("--under 只用于 --word、--verification、--file 和 --common")};
    // This option has two values, so it is read by position and not with takeOption. In a list of
    // three with the option at 0, 0 + 2 is still below 3 and both names exist; with only one name,
    // 2 >= 2 is refused.
    if (int i = args.indexOf("--worksheet"); i >= 0) {
        if (i + 2 >= args.size())
            throw UsageError{QStringLiteral("--worksheet 需要底稿名和工作表名")};
        const QString book = args[i + 1], sheet = args[i + 2];
        // Removes the option together with both names; leaving any of them would make noneLeft
        // fail.
        args.remove(i, 3);
        noneLeft(args);
        ok = run([&] { return adder.addWorksheet(book, sheet); });
    } else if (args.contains("--workbook")) {
        const QString book = adtool::takeOption(args, "--workbook");
        const QString sheet = adtool::takeOption(args, "--sheet");
        noneLeft(args);
        ok = run([&] { return adder.addWorkbook(book, sheet); });
    } else if (args.contains("--word")) {
        const QString name = adtool::takeOption(args, "--word");
        noneLeft(args);
        ok = run([&] { return adder.addWord(name, under); });
    } else if (args.contains("--verification")) {
        const QString name = adtool::takeOption(args, "--verification");
        noneLeft(args);
        ok = run([&] { return adder.addVerificationTable(name, under); });
    } else if (args.contains("--file")) {
        const QString path = adtool::takeOption(args, "--file");
        // An empty optional means that no --name was given, which an empty string could not
        // express. The adder can thus tell "keep the name" from a name that was passed.
        std::optional<QString> rename;
        if (args.contains("--name"))
            rename = adtool::takeOption(args, "--name");
        noneLeft(args);
        ok = run([&] { return adder.addExistingFile(path, under, rename); });
    } else if (args.contains("--common")) {
        const QString name = adtool::takeOption(args, "--common");
        noneLeft(args);
        ok = run([&] { return adder.addCommonDocument(name, under); });
    } else {
        throw UsageError{QStringLiteral("缺少要添加的底稿：--workbook、--worksheet、--word、--verification、--file 或 "
                                        "--common")};
    }
    if (!ok)
        return 1;
    c.out << added.book << "\t" << added.sheet << "\t" << added.kind << "\t" << added.file << "\n";
    return 0;
}

// Book and sheet lines share five columns: phase, book, sheet, number and a last value that is
// onlyone for a book and sheetlx for a sheet. The sheet column is empty on a book's own line, and
// that is how a reader of the output tells the two apart.
int listPapers(adtool::Context &c, QStringList args)
{
    Opened o = openProject(c, args, false);
    noneLeft(args);
    const QStringList phases =
        o.site.phase.isEmpty() ? ad::projects::phaseNames(*o.project) : QStringList{o.site.phase};
    for (const QString &phase : phases) {
        // LENGTH(bookname) > 0 leaves out rows with an empty name and also those with NULL, since
        // LENGTH(NULL) is NULL and the comparison is then not true.
        for (const QVariantList &b : o.project->rows("SELECT bookbh, bookname, onlyone FROM zsjk1 WHERE sjjdname = ?1 "
                                                     "AND LENGTH(bookname) > 0 ORDER BY bookbh",
                                                     {phase})) {
            c.out << phase << "\t" << b[1].toString() << "\t\t" << b[0].toInt() << "\t" << b[2].toInt() << "\n";
            for (const QVariantList &s : o.project->rows("SELECT sheetbh, sheetname, sheetlx FROM zsjk2 "
                                                         "WHERE sjjdname = ?1 AND bookname = ?2 ORDER BY sheetbh",
                                                         {phase, b[1]}))
                c.out << phase << "\t" << b[1].toString() << "\t" << s[1].toString() << "\t" << s[0].toInt() << "\t"
                      << s[2].toInt() << "\n";
        }
    }
    return 0;
}

// Two places are involved: --from names the paper in the template set, while --phase and --onto
// name the target in the project. Options are read and checked before the system database is
// opened.
int dropPaper(adtool::Context &c, QStringList args)
{
    Opened o = openProject(c, args, true);
    const bool yes = args.removeAll("--yes") > 0;
    ad::projects::TemplatePaper paper;
    paper.set = adtool::takeOption(args, "--set");
    // Empty parts are kept here, so a missing --from gives a list with one empty element and fails
    // the size check below.
    const QStringList from = adtool::takeOption(args, "--from").split('/');
    // Empty parts are skipped here, so a missing --onto gives an empty list. value(0) and value(1)
    // are then empty strings, and the target names neither book nor sheet.
    const QStringList onto = adtool::takeOption(args, "--onto").split('/', Qt::SkipEmptyParts);
    noneLeft(args);
    if (paper.set.isEmpty() || from.size() < 2 || from.size() > 3 || onto.size() > 2)
        throw UsageError{QStringLiteral("用法：paper drop --project 项目 --set 模板 --from 阶段/底稿[/表页] --phase 阶段 "
                                        "[--onto 底稿[/表页]] [--yes]")};
    paper.phase = from[0];
    paper.book = from[1];
    // Empty for "阶段/底稿", filled for "阶段/底稿/表页".
    paper.sheet = from.value(2);
    ad::projects::DropTarget target{onto.value(0), onto.value(1)};

    auto system = ad::db::Database::open(c.home + "DATA/mhsys.db");
    ad::office::Appbook excel;
    ad::projects::TemplateDropper dropper(*o.project, *system, c.home, o.site, excel);
    // Stands in for the question the window would ask and has to be set before drop is called. The
    // question is printed with the answer either way, so the output shows why a paper was replaced
    // or kept.
    dropper.confirmReplace = [&](const QString &question) {
        c.err << question << (yes ? QStringLiteral("（--yes：替换）") : QStringLiteral("（未给 --yes：保留原底稿）"))
              << "\n";
        return yes;
    };
    try {
        // A paper that was kept or ignored is a normal outcome with exit code 0, and only the
        // printed text tells it from an added one. Scripts that need the difference must read the
        // output.
        switch (dropper.drop(paper, target)) {
        case ad::projects::DropOutcome::Added:
            c.out << QStringLiteral("已拖入") << "\n";
            return 0;
        case ad::projects::DropOutcome::Kept:
            c.out << QStringLiteral("未替换") << "\n";
            return 0;
        case ad::projects::DropOutcome::Ignored:
            c.out << QStringLiteral("未拖入：同一阶段，或底稿与表页的位置不对应") << "\n";
            return 0;
        }
    } catch (const ad::papers::PaperError &e) {
        c.err << e.message() << "\n";
        return 1;
    }
    return 0;
}

} // namespace

AD_COMMAND("paper",
           "add --project 项目 --phase 阶段 (--workbook 底稿 --sheet 表页 | --worksheet 底稿 表页 | --word 名称 "
           "[--under 底稿] | --verification 名称 [--under 底稿] | --file 路径 [--under 底稿] [--name 新名] | "
           "--common 文书 [--under 底稿]) | list --project 项目 [--phase 阶段] | drop --project 项目 --set 模板 "
           "--from 阶段/底稿[/表页] --phase 阶段 [--onto 底稿[/表页]] [--yes]",
           "向项目阶段添加底稿、列出底稿索引、从底稿模板拖入底稿（与审计向导相同）",
           [](adtool::Context &c) {
               // The helpers build paths from c.home without testing it, so the check belongs
               // ahead of the dispatch.
               c.requireHome();
               if (c.args.isEmpty())
                   throw UsageError{QStringLiteral("缺少操作：add、list 或 drop")};
               const QString action = c.args.first();
               const QStringList rest = c.args.mid(1);
               if (action == "add")
                   return addPaper(c, rest);
               if (action == "list")
                   return listPapers(c, rest);
               if (action == "drop")
                   return dropPaper(c, rest);
               // Actions registered elsewhere with AD_SUBCOMMAND under "paper", such as export and
               // import, are reached here. The full list is passed, with the action still at its
               // head, unlike rest above. A negative result is taken as no match, and any other
               // value is the exit code.
               if (int rc = adtool::runSubcommand("paper", c, c.args); rc >= 0)
                   return rc;
               throw UsageError{QStringLiteral("未知操作：%1").arg(action)};
           });
