// adtool adjust: the adjusting and reclassifying entries as the windows of
// 底稿附注 > 调整分录 and 财务帐表 > 重分类 handle them, on the same code.
#include "adjust_commands.h"

#include "fetch_tool_session.h"
#include "platform/office/appbook.h"
#include "reports/entry_editing.h"
#include "reports/entry_text.h"
#include "reports/rollup.h"

#include <QFileInfo>


namespace adtool {

using namespace ad;

// Call it after every takeOption and takeSwitch of a command: whatever is still in the list then
// was recognised by none of them.
void refuseExtra(const QStringList &args)
{
    if (!args.isEmpty())
        throw UsageError{QStringLiteral("多余的参数：%1").arg(args.join(' '))};
}

// Takes out all occurrences of the switch, so a repeated one does not reach refuseExtra.
bool takeSwitch(QStringList &args, const QString &name)
{
    return args.removeAll(name) > 0;
}

// Takes --project out of args itself, so callers run refuseExtra only afterwards. The key is
// written back only once the table check has passed.
db::DatabasePtr openAdjustProject(Context &c, QStringList &args, QString *key)
{
    const QString k = takeOption(args, "--project");
    if (k.isEmpty())
        throw UsageError{QStringLiteral("需要 --project")};
    auto project = db::Database::open(projectDatabasePath(c, k));
    // The schema is not brought up to date here; a project without one of these tables is refused,
    // and the message names the first one absent.
    for (const char *table : {"ztzflk1", "ztzflk2", "ztzflk3", "FLZLR"})
        if (!project->tableExists(table))
            throw UsageError{QStringLiteral("项目%1还没有调整分录表（缺少%2）").arg(k, table)};
    if (key)
        *key = k;
    return project;
}

// Writes one row for the entry and then one for each of its lines, all under the same nine
// columns. Cells that do not apply are left empty, so the runs of tabs have to match the header.
void printEntries(Context &c, const QVector<reports::StoredEntry> &entries)
{
    c.out << QStringLiteral("分录来源\t科目编号\t科目名称\t借调整\t贷调整\t是否调整\t不调\t编号\t链接\n");
    for (const reports::StoredEntry &e : entries) {
        // The three numbers are in the form that delete takes as --entry. For entry 3,1,1 a line
        // numbered 2 prints 3,1,1,2, and its last figure is what --line expects.
        const QString number = QString("%1,%2,%3").arg(e.id.bh).arg(e.id.bh1).arg(e.id.bh2);
        const QString link = e.place.zlinkB.isEmpty() ? QString() : e.place.zlinkB + "#" + e.place.ZLINKS;
        c.out << tsvCell(e.place.sjjd) << "\t" << QStringLiteral("第%1号").arg(e.id.bh) << "\t\t\t\t"
              << tsvCell(e.yn) << "\t\t" << number << "\t" << tsvCell(link) << "\n";
        for (const fetch::EntryLine &l : e.lines)
            c.out << "\t" << tsvCell(l.kmbh) << "\t" << tsvCell(l.kmmc) << "\t" << tsvCell(l.jf) << "\t"
                  << tsvCell(l.df) << "\t" << tsvCell(e.yn) << "\t" << tsvCell(l.dbt) << "\t" << number << ","
                  << l.bh << "\t\n";
        // The note's lines are joined with spaces to stay on one row, since a line break would
        // split the table.
        if (!e.sm.isEmpty())
            c.out << QStringLiteral("\t备注：") << tsvCell(reports::noteLines(e.sm).join(' ')) << "\n";
    }
}

void printTotals(Context &c, const QVector<reports::AccountTotal> &totals)
{
    c.out << QStringLiteral("科目编号\t科目名称\t借调整\t贷调整\n");
    for (const reports::AccountTotal &t : totals)
        c.out << tsvCell(t.kmbh) << "\t" << tsvCell(t.kmmc) << "\t" << tsvCell(t.jf) << "\t" << tsvCell(t.df)
              << "\n";
}

namespace {

// The entry of an entry file, its accounts and amounts checked against the
// project's books before anything is opened or stored.
fetch::EditedEntry entryFile(db::Database &project, const QString &file)
{
    const QString text = readSmallTextFile(file, QStringLiteral("分录文件"));
    // The kind is settled before parsing, so a text of another kind gets a message about its first
    // line rather than a parsing problem.
    if (fetch::formulaKind(text) != fetch::AdjustingEntry)
        throw UsageError{QStringLiteral("分录文件的第一行应为“---调整分录---”：%1").arg(file)};
    QString problem;
    fetch::EditedEntry e = reports::readEntryText(text, &problem);
    // The books are consulted only when the text was read without a problem, so the first problem
    // found is the one reported.
    if (problem.isEmpty())
        problem = reports::entryLinesProblem(project, e);
    if (!problem.isEmpty())
        throw UsageError{QStringLiteral("分录文件%1：%2").arg(file, problem)};
    return e;
}

// 制作 at a paper cell (the engine with the editor's close in place of the
// dialog) or at an item of a verification table.
int make(Context &c, QStringList args)
{
    const QString key = takeOption(args, "--project");
    const QString paper = takeOption(args, "--paper");
    const QString sheet = takeOption(args, "--sheet");
    const QString cell = takeOption(args, "--cell");
    const QString verification = takeOption(args, "--verification");
    const QString file = takeOption(args, "--entry");
    refuseExtra(args);
    if (key.isEmpty() || file.isEmpty())
        throw UsageError{QStringLiteral("需要 --project 和 --entry")};
    // Equal means both given or both absent, and either case is refused; past this point exactly
    // one target is set.
    if (paper.isEmpty() == verification.isEmpty())
        throw UsageError{QStringLiteral("需要 --paper 底稿文件 --cell 单元格 或 --verification 阶段/审计项[/子项]（二者取一）")};
    // The entry is read and checked ahead of either branch, so a bad file stops the command before
    // a paper is opened or anything is stored. The pointer to this connection is a temporary; the
    // verification branch opens its own.
    const fetch::EditedEntry entry = entryFile(*db::Database::open(projectDatabasePath(c, key)), file);

    if (!verification.isEmpty()) {
        const QStringList v = verification.split('/');
        if (v.size() < 2 || v.size() > 3 || v[0].isEmpty() || v[1].isEmpty())
            throw UsageError{QStringLiteral("--verification 应写成 阶段/审计项[/子项]")};
        auto project = db::Database::open(projectDatabasePath(c, key));
        auto system = db::Database::open(c.home + "DATA/mhsys.db");
        fetch::FetchContext ctx;
        // A project whose context cannot be built is reported as a usage error, unlike a failure
        // to store below, which prints and returns 1.
        try {
            ctx = fetch::projectContext(*system, *project, c.home, key);
        } catch (const fetch::FetchError &e) {
            throw UsageError{e.message()};
        }
        // A/B gives "@", A/B/C gives "C", and A/B/ has an empty third part and gives "@" too.
        // value(2) is used for the test because v[2] must not be read when only two parts exist.
        const QString sub = v.value(2).isEmpty() ? QStringLiteral("@") : v[2];
        const QString htm = reports::verificationPaper(ctx.workpath, key, v[0], v[1], sub);
        // An entry at a table the project lacks would stand in the summaries
        // with no paper behind it.
        if (!QFileInfo(htm).isFile())
            throw UsageError{QStringLiteral("没有这张审计查证表：%1").arg(verification)};
        const auto place = reports::EntryPlace::verificationItem(htm, v[0], v[1], sub);
        try {
            // What gets printed is the entry that storeEntry returned, not the one read from the
            // file.
            const fetch::EditedEntry stored = reports::storeEntry(*project, place, entry);
            int estimate = 0;
            c.out << fetch::zstringcommtzfls(stored, estimate);
        } catch (const fetch::FetchError &e) {
            c.err << e.message() << "\n";
            return 1;
        }
        return 0;
    }

    if (cell.isEmpty())
        throw UsageError{QStringLiteral("Excel底稿需要 --cell 单元格")};
    const auto pos = office::parseCell(cell);
    if (!pos)
        throw UsageError{QStringLiteral("“%1”不是单元格地址（例如 D10）").arg(cell)};
    FetchSession s(c, key, paper);
    // Can only be checked once the session has looked at the paper; kinds other than 1 and 4 are
    // refused before the workbook is opened.
    if (s.paper.kind != 1 && s.paper.kind != 4)
        throw UsageError{QStringLiteral("调整分录只能在Excel底稿中制作")};
    office::Appbook excel;
    // Gives the index of the workbook, or a negative number on failure, which must not reach
    // item().
    const int i = excel.open(s.file);
    if (i < 0)
        throw UsageError{excel.lastError()};
    office::Workbook *wb = excel.item(i);
    office::Worksheet *ws = sheet.isEmpty() ? wb->activeSheet() : wb->sheet(sheet);
    if (!ws)
        throw UsageError{QStringLiteral("底稿中没有工作表“%1”").arg(sheet)};
    // No cell is passed to the engine directly: it is given the context and the open books. The
    // sheet name, active sheet and active cell therefore have to be in place before it is built
    // and run.
    s.ctx.zwork1_sheetname = ws->name();
    wb->setActiveSheet(ws->index());
    ws->setActiveCell(*pos);
    excel.activate(wb);

    fetch::Tzworkf1 engine(*s.project, excel, s.ctx);
    QString said;
    // Nobody is there to answer, so confirmations get yes and the text of a message is kept for
    // the check after the run. A later message replaces an earlier one.
    engine.message = [&](const QString &m) { said = m; };
    engine.confirm = [](const QString &) { return true; };
    engine.zini();
    // The editor closes at once with the file's entry.
    fetch::EntryEditor kept = fetch::entryEditor();
    // The editor is a slot outside this function, reached through a returned reference. The
    // replacement stores the entry at the place the engine has reached, and it captures the local
    // entry by reference, so it must not stay in the slot after make returns.
    fetch::entryEditor() = [&](fetch::Tzworkf1 &e, const QStringList &) {
        return reports::storeEntry(e.project(), reports::enginePlace(e), entry);
    };
    // Puts the former editor back on every way out, including an exception other than FetchError.
    // Being declared after the engine and the entry, it is destroyed before them, so the slot
    // never refers to a dead entry.
    struct Restore {
        fetch::EntryEditor &slot, kept;
        ~Restore() { slot = kept; }
    } restore{fetch::entryEditor(), kept};
    try {
        engine.zsetexeclgs(fetch::AdjustingEntry);
    } catch (const fetch::FetchError &e) {
        c.err << e.message() << "\n";
        return 1;
    }
    // Any message from the engine counts as failure here, even when nothing was thrown, so the
    // success line appears only after a silent run.
    if (!said.isEmpty()) {
        c.err << said << "\n";
        return 1;
    }
    c.out << QStringLiteral("已制作调整分录：%1!%2").arg(ws->name(), cell) << "\n";
    return 0;
}

int list(Context &c, QStringList args)
{
    const bool reclass = takeSwitch(args, "--reclass");
    const bool unadopted = takeSwitch(args, "--unadopted");
    // Has to come before refuseExtra, because it is what takes --project out of args. A project
    // without the entry tables is thus reported ahead of surplus arguments.
    auto project = openAdjustProject(c, args);
    refuseExtra(args);
    const auto kind = reclass ? reports::EntryKind::Reclassifying : reports::EntryKind::Adjusting;
    // The switch is inverted for the call: without --unadopted the flag passed is true.
    printEntries(c, reports::EntryStore(*project).entries(kind, !unadopted));
    return 0;
}

int summary(Context &c, QStringList args)
{
    const bool reclass = takeSwitch(args, "--reclass");
    const bool unadopted = takeSwitch(args, "--unadopted");
    const QString levelOne = takeOption(args, "--level1");
    auto project = openAdjustProject(c, args);
    refuseExtra(args);
    // Checked before the store is used, so a mistyped value changes nothing; an absent option
    // skips the setting altogether.
    if (!levelOne.isEmpty() && levelOne != "yes" && levelOne != "no")
        throw UsageError{QStringLiteral("--level1 只能是 yes 或 no")};
    reports::EntryStore store(*project);
    // Has to happen before the totals, since summaryTotals gets only the project and is not told
    // of --level1. The setting is written only when it differs, and it is not put back after
    // printing.
    if (!levelOne.isEmpty() && store.levelOne() != (levelOne == "yes"))
        store.setLevelOne(levelOne == "yes");
    printTotals(c, reports::summaryTotals(*project, reclass, !unadopted));
    return 0;
}

// Every check, the confirmation last, comes before the store is asked to delete, so a run without
// --yes removes nothing.
int remove(Context &c, QStringList args)
{
    const bool reclass = takeSwitch(args, "--reclass");
    const bool yes = takeSwitch(args, "--yes");
    const QString entryText = takeOption(args, "--entry");
    const QString lineText = takeOption(args, "--line");
    auto project = openAdjustProject(c, args);
    refuseExtra(args);
    const QStringList n = entryText.split(',');
    reports::EntryId id;
    bool ok1 = false, ok2 = false, ok3 = false;
    // The flags start as false, so a wrong number of parts fails the same test as a bad number:
    // 3,1,1 passes, 3,1 leaves all three false, and 3,x,1 fails on the second.
    if (n.size() == 3) {
        id = {n[0].toInt(&ok1), n[1].toInt(&ok2), n[2].toInt(&ok3)};
    }
    if (!ok1 || !ok2 || !ok3)
        throw UsageError{QStringLiteral("--entry 应写成 编号,编号1,编号2（例如 3,1,1）")};
    bool lineOk = true;
    const int line = lineText.isEmpty() ? 0 : lineText.toInt(&lineOk);
    if (!lineOk)
        throw UsageError{QStringLiteral("--line 应是分录行的编号")};
    if (!yes)
        throw UsageError{QStringLiteral("将删除分录：确认请加 --yes")};
    const auto kind = reclass ? reports::EntryKind::Reclassifying : reports::EntryKind::Adjusting;
    reports::EntryStore store(*project);
    // False is reported as an entry or line that was not found, with the numbers as they were
    // typed.
    const bool done = lineText.isEmpty() ? store.deleteEntry(kind, id) : store.deleteLine(kind, id, line);
    if (!done) {
        c.err << (lineText.isEmpty() ? QStringLiteral("没有这组分录：%1").arg(entryText)
                                      : QStringLiteral("没有这条分录行：%1,%2").arg(entryText, lineText))
              << "\n";
        return 1;
    }
    c.out << QStringLiteral("已删除") << "\n";
    return 0;
}

} // namespace

} // namespace adtool

AD_COMMAND("adjust",
           "make --project 项目 (--paper 底稿文件 [--sheet 工作表] --cell 单元格 | --verification 阶段/审计项[/子项]) "
           "--entry 分录文件 | list|summary --project 项目 [--reclass] [--unadopted] [--level1 yes|no] | "
           "delete --project 项目 --entry 编号,编号1,编号2 [--line 行号] [--reclass] --yes",
           "制作、列出、汇总和删除调整分录与重分类分录（与底稿附注 > 调整分录的窗口相同）",
           [](adtool::Context &c) {
               // value(0) gives an empty string and mid(1) an empty list when no arguments came,
               // so a bare command ends at the unknown-operation error unless a subcommand takes
               // it.
               const QString action = c.args.value(0);
               const QStringList rest = c.args.mid(1);
               if (action == "make")
                   return adtool::make(c, rest);
               if (action == "list")
                   return adtool::list(c, rest);
               if (action == "summary")
                   return adtool::summary(c, rest);
               if (action == "delete")
                   return adtool::remove(c, rest);
               // Tried after the four actions above, which therefore win over a registered
               // subcommand of the same name. It gets the full arguments with the action still in
               // front, and a negative result means that none took it.
               if (const int r = adtool::runSubcommand("adjust", c, c.args); r >= 0)
                   return r;
               throw adtool::UsageError{QStringLiteral("未知操作：%1").arg(action)};
           });
