/*
 * Checks, runs and writes the fetch formulas that are kept as comments in Excel and Word papers.
 * The command at the end picks one of three actions by its first word and hands any other word to
 * the subcommands registered under fetch. Running and writing open a FetchSession for the project
 * and paper, complete its context, and give that context with the office objects to a Tzworkf1
 * engine, on which zini() is called before any work. Checking needs a session and engine only when
 * a project is named. Results go to the output stream and engine messages to the error stream, and
 * failures of the work return 1.
 */
#include "command.h"
#include "stale_ledger.h"
#include "fetch_tool_session.h"
#include "fetch/fetch_engine.h"
#include "fetch/fetch_session.h"
#include "platform/db/database.h"
#include "platform/office/appbook.h"
#include "platform/office/appword.h"
#include "platform/office/document.h"
#include "platform/office/workbook.h"
#include "projects/project_register.h"

#include <QFileInfo>

namespace {

using adtool::FetchSession;
using adtool::UsageError;
using namespace ad;

// Must be called after every known option has been taken out of the list, because whatever is
// still there counts as unknown.
void noneLeft(const QStringList &args)
{
    if (!args.isEmpty())
        throw UsageError{QStringLiteral("多余的参数：%1").arg(args.join(' '))};
}

// A Word paper: the workspace's Word run, then the document is saved.
int runWordPaper(adtool::Context &c, FetchSession &s)
{
    // The Word run is reached through a hook that may be unset; calling it then would fail, so
    // this is tested before any object is built.
    if (!fetch::fetchHooks().zdgqsword)
        throw UsageError{fetch::kNotBuilt};
    // The engine is given both office objects even for a Word paper, and they are declared before
    // it so that they outlive it.
    office::Appbook excel;
    office::Appword word;
    fetch::Tzworkf1 engine(*s.project, excel, s.ctx, &word);
    engine.zini();
    try {
        fetch::fetchHooks().zdgqsword(engine, s.ctx.zwork1_bookname);
        // Documents are numbered from 1, and those already saved are passed over. An error thrown
        // by the run jumps past this loop, so a failed run is not saved here.
        for (int i = 1; i <= word.count(); ++i)
            if (!word.item(i)->isSaved())
                word.save(i);
    } catch (const fetch::FetchError &e) {
        c.err << e.message() << "\n";
        return 1;
    } catch (const office::OfficeError &e) {
        c.err << e.message() << "\n";
        return 1;
    }
    c.out << QStringLiteral("完成取数") << "\n";
    return 0;
}

// Fetches one paper. Arguments are checked first, then the age of the ledger, and only then is the
// session opened, whose paper kind decides between the Excel run here and runWordPaper.
int runPaper(adtool::Context &c, QStringList args)
{
    const QString key = adtool::takeOption(args, "--project");
    const QString paper = adtool::takeOption(args, "--paper");
    const QString sheet = adtool::takeOption(args, "--sheet");
    const QString month = adtool::takeOption(args, "--month");
    const bool staleOk = adtool::takeStaleOk(args);
    noneLeft(args);
    if (key.isEmpty() || paper.isEmpty())
        throw UsageError{QStringLiteral("需要 --project 和 --paper")};
    // Before the paper is looked at: nothing is fetched from a stale ledger.
    if (adtool::refuseStaleLedger(c, *db::Database::open(adtool::projectDatabasePath(c, key)), staleOk))
        return 1;
    FetchSession s(c, key, paper);
    s.selectMonth(month);
    // Kind 1 is an Excel paper. The others leave here, so --sheet has no effect on them.
    if (s.paper.kind != 1)
        return runWordPaper(c, s);
    s.ctx.zwork1_sheetname = sheet;
    s.ctx.runSheet = sheet;
    office::Appbook excel;
    fetch::Tzworkf1 engine(*s.project, excel, s.ctx);
    // Engine messages go to the error stream, which leaves the output stream to the summary.
    engine.message = [&](const QString &m) { c.err << m << "\n"; };
    engine.zini();
    try {
        const fetch::RunReport r = engine.RUN();
        for (const QString &n : r.notes)
            c.err << n << "\n";
        // A run can end without an exception and still have done nothing; its notes are already
        // printed at this point, and the code is 1.
        if (!r.ran) {
            c.err << QStringLiteral("底稿不在底稿索引中，或不是Excel底稿：未取数") << "\n";
            return 1;
        }
        c.out << r.summary() << "\n";
        return 0;
    } catch (const fetch::FetchError &e) {
        c.err << e.message() << "\n";
        return 1;
    }
}

// Parses every comment of a paper as a formula and prints a line for each finding. The return code
// is 1 when there is at least one error; warnings alone leave it 0.
int checkPaper(adtool::Context &c, QStringList args)
{
    const QString key = adtool::takeOption(args, "--project");
    if (args.size() != 1)
        throw UsageError{QStringLiteral("需要一个底稿文件")};
    const QString path = args.first();
    // The order matters: the engine is built on the session's project and context and on excel,
    // and locals are destroyed in reverse, so the engine goes first. All three stay null without
    // --project, and then only the text of the formulas is checked.
    std::unique_ptr<FetchSession> session;
    std::unique_ptr<office::Appbook> excel;
    std::unique_ptr<fetch::Tzworkf1> engine;
    if (!key.isEmpty()) {
        session = std::make_unique<FetchSession>(c, key, path);
        excel = std::make_unique<office::Appbook>();
        engine = std::make_unique<fetch::Tzworkf1>(*session->project, *excel, session->ctx);
        engine->zini();
    }
    // (place, text) of every comment of the paper
    QVector<QPair<QString, QString>> formulas;
    // Both branches build a place of two tab-separated parts, so the output columns agree: "批注1",
    // tab, "3:0" for Word, and the sheet name, tab, "B5" for Excel. A Word comment without a range
    // is shown at -1:0.
    if (path.endsWith(".docx", Qt::CaseInsensitive)) {
        auto doc = office::Document::open(path);
        const auto comments = doc->comments();
        for (int i = 0; i < comments.size(); ++i) {
            const auto r = doc->commentRange(i);
            formulas.append({QStringLiteral("批注%1\t%2:%3").arg(i + 1).arg(r ? r->firstParagraph : -1).arg(r ? r->start : 0),
                             comments[i].text});
        }
    } else {
        auto wb = office::Workbook::open(path);
        for (int i = 0; i < wb->sheetCount(); ++i)
            for (const office::Comment &cm : wb->sheet(i)->comments())
                formulas.append({wb->sheet(i)->name() + "\t" + office::cellName(cm.pos), cm.text});
    }
    int errors = 0;
    for (const auto &[place, text] : formulas) {
        fetch::FormulaCheck check = fetch::parseFormula(text);
        // An ordinary remark is neither a formula nor an error and gives no line. Text that is no
        // formula but did raise errors is still reported.
        if (check.formula.kind == fetch::NoFormula && check.ok())
            continue;
        // The dictionary is asked only about formulas that parsed without errors, since a broken
        // one has no dependable parts to look up.
        if (engine && check.ok())
            check.errors += fetch::dictionaryIssues(*engine, check.formula);
        const QString kind = QString::number(check.formula.kind);
        if (check.errors.isEmpty() && check.warnings.isEmpty())
            c.out << place << "\t" << kind << QStringLiteral("\t正确\t") << "\n";
        // One comment may give several lines: two errors and one warning print three, and add 2 to
        // the count.
        for (const fetch::FormulaIssue &e : check.errors)
            c.out << place << "\t" << kind << QStringLiteral("\t错误\t") << e.text() << "\n";
        for (const fetch::FormulaIssue &w : check.warnings)
            c.out << place << "\t" << kind << QStringLiteral("\t警告\t") << w.text() << "\n";
        errors += int(check.errors.size());
    }
    return errors > 0 ? 1 : 0;
}

// Writes one formula into a paper, at a cell for Excel or at a paragraph and offset for Word. The
// place is put into the context or the active cell first, because the engine calls that write take
// only a kind or a text.
int writeFormula(adtool::Context &c, QStringList args)
{
    const QString key = adtool::takeOption(args, "--project");
    const QString paper = adtool::takeOption(args, "--paper");
    const QString sheet = adtool::takeOption(args, "--sheet");
    const QString cell = adtool::takeOption(args, "--cell");
    const QString at = adtool::takeOption(args, "--at");
    const QString kindText = adtool::takeOption(args, "--kind");
    const QString textFile = adtool::takeOption(args, "--text");
    const QString rowsText = adtool::takeOption(args, "--rows");
    const QString colsText = adtool::takeOption(args, "--cols");
    const bool yes = args.removeAll("--yes") > 0;
    noneLeft(args);
    if (key.isEmpty() || paper.isEmpty())
        throw UsageError{QStringLiteral("需要 --project 和 --paper")};
    // The two tests are equal when both options are missing and when both are given, so exactly
    // one passes.
    if (kindText.isEmpty() == textFile.isEmpty())
        throw UsageError{QStringLiteral("需要 --kind 10..16 或 --text 文件（二者取一）")};
    FetchSession s(c, key, paper);
    const bool word = s.paper.kind != 1;
    // Notes and issues cover the selection the auditor made.
    const bool location = kindText == "5" || kindText == "6";
    if (!location && (!rowsText.isEmpty() || !colsText.isEmpty()))
        throw UsageError{QStringLiteral("--rows 和 --cols 只用于 --kind 5 或 6")};
    if (location) {
        bool ok1 = false, ok2 = false;
        // A missing option is an empty string, which toInt rejects, so absent, non-numeric and
        // non-positive values share the one error below.
        s.ctx.selectionRows = rowsText.toInt(&ok1);
        s.ctx.selectionColumns = colsText.toInt(&ok2);
        if (!ok1 || !ok2 || s.ctx.selectionRows < 1 || s.ctx.selectionColumns < 1)
            throw UsageError{QStringLiteral("--kind 5 或 6 需要 --rows 行数 --cols 列数（正整数）")};
        if (word)
            throw UsageError{QStringLiteral("报表附注和审计问题只能写在Excel底稿中")};
    }
    // Each kind of paper demands its own place option and refuses the other's, so a stray --cell
    // for a Word paper is an error and is not silently dropped.
    if (word ? at.isEmpty() || !cell.isEmpty() : cell.isEmpty() || !at.isEmpty())
        throw UsageError{word ? QStringLiteral("文字底稿需要 --at 段落:位置") : QStringLiteral("Excel底稿需要 --cell 单元格")};

    office::Appbook excel;
    office::Appword wordApp;
    if (word) {
        // "3:0" gives paragraph 3 and offset 0. With "3" alone value(1) is an empty string, so the
        // parse fails without reading past the list.
        const QStringList p = at.split(':');
        bool ok1 = false, ok2 = false;
        const int para = p.value(0).toInt(&ok1), offset = p.value(1).toInt(&ok2);
        if (p.size() != 2 || !ok1 || !ok2 || para < 0 || offset < 0)
            throw UsageError{QStringLiteral("--at 应写成 段落:位置（例如 3:0）")};
        // Start and end are the same offset, which makes the range an insertion point and not a
        // stretch of text.
        s.ctx.wordAt = office::TextRange::within(para, offset, offset);
    } else {
        const auto pos = office::parseCell(cell);
        if (!pos)
            throw UsageError{QStringLiteral("“%1”不是单元格地址（例如 B5）").arg(cell)};
        const int i = excel.open(s.file);
        if (i < 0)
            throw UsageError{excel.lastError()};
        office::Workbook *wb = excel.item(i);
        // Without --sheet the sheet that is active in the paper is used; its real name then goes
        // into the context.
        office::Worksheet *ws = sheet.isEmpty() ? wb->activeSheet() : wb->sheet(sheet);
        if (!ws)
            throw UsageError{QStringLiteral("底稿中没有工作表“%1”").arg(sheet)};
        s.ctx.zwork1_sheetname = ws->name();
        // The formula goes where the auditor put the cursor.
        const int before = wb->activeSheetIndex();
        wb->setActiveSheet(ws->index());
        ws->setActiveCell(*pos);
        excel.activate(wb);
        Q_UNUSED(before);
    }
    fetch::Tzworkf1 engine(*s.project, excel, s.ctx, &wordApp);
    QString declined;
    // Every question is echoed together with the answer given for it. A refused one is also
    // remembered, because the result has to be judged after the engine has returned.
    engine.confirm = [&](const QString &q) {
        c.err << q << (yes ? QStringLiteral("（--yes：是）") : QStringLiteral("（未给 --yes：否）")) << "\n";
        if (!yes)
            declined = q;
        return yes;
    };
    QString said;
    // Only the last message is kept, and any message at all makes the command return 1 further
    // down.
    engine.message = [&](const QString &m) { said = m; };
    engine.zini();
    try {
        if (!textFile.isEmpty()) {
            engine.writeFormulaText(adtool::readSmallTextFile(textFile, QStringLiteral("公式文件")));
        } else {
            bool ok = false;
            const int kind = kindText.toInt(&ok);
            // The parse result is tested along with the range, as toInt yields 0 for text that is
            // no number. Kinds 7 to 9, for example, are turned away.
            if (!ok || ((kind < 10 || kind > 16) && kind != 5 && kind != 6))
                throw UsageError{QStringLiteral("--kind 只能是5、6或10到16（其他种类由公式对话框制作）")};
            engine.zsetexeclgs(kind);
        }
        // Nothing above opens a Word document, so the count is above 0 only once the engine has
        // opened one.
        if (word && wordApp.count() > 0)
            wordApp.save(1);
    } catch (const fetch::FetchError &e) {
        c.err << e.message() << "\n";
        return 1;
    }
    if (!said.isEmpty()) {
        c.err << said << "\n";
        return 1;
    }
    // A question answered no leaves the paper as it was.
    if (!declined.isEmpty()) {
        c.err << QStringLiteral("%1 的公式没有改写，底稿未变（加 --yes 改写）").arg(word ? at : cell) << "\n";
        return 1;
    }
    c.out << QStringLiteral("已写入公式") << "\n";
    return 0;
}

} // namespace

AD_COMMAND("fetch",
           "check 文件 [--project 项目] | run --project 项目 --paper 底稿文件 [--sheet 工作表] [--month 年月] [--stale-ok] | "
           "write --project 项目 --paper 底稿文件 (--sheet 工作表 --cell 单元格 | --at 段落:位置) "
           "(--kind 10..16 | --kind 5|6 --rows 行数 --cols 列数 | --text 公式文件) [--yes]",
           "检查底稿中的取数公式、对底稿取数、把取数公式写进底稿（与工作台的取数和取数公式相同）",
           [](adtool::Context &c) {
               const QString action = c.args.value(0);
               const QStringList rest = c.args.mid(1);
               if (action == "check")
                   return checkPaper(c, rest);
               if (action == "run")
                   return runPaper(c, rest);
               if (action == "write")
                   return writeFormula(c, rest);
               // The subcommand runner gets the whole list, its own name included. A negative
               // result means that no subcommand took the word, and only then is it reported as
               // unknown; 0 and above is the subcommand's return code.
               if (const int r = adtool::runSubcommand("fetch", c, c.args); r >= 0)
                   return r;
               throw UsageError{QStringLiteral("未知操作：%1").arg(action)};
           });
