// adtool simple: the simple statements of a project headless, with the
// model and computation the window 简式报表 uses.
#include "command.h"
#include "stale_ledger.h"
#include "app/books_generation.h"

#include "app/input_checks.h"
#include "install/installer.h"
#include "platform/db/database.h"
#include "platform/office/workbook.h"
#include "reports/simple_statement.h"

#include <QDir>
#include <QFileInfo>

namespace {

using namespace ad;

// statements is built on the database that db points to, so db must live at least as long. Members
// are destroyed in reverse order, which lets statements go first; keep db declared above it.
// Moving a Session is fine because both members are pointers and what they point to stays in
// place.
struct Session {
    db::DatabasePtr db;
    std::unique_ptr<reports::SimpleStatements> statements;
};

// The schema is brought up to date by path before the database is opened for use. c.home is joined
// directly with "DATA/", so the command calls requireHome before any action gets here.
Session openProject(adtool::Context &c, const QString &key)
{
    if (key.isEmpty())
        throw adtool::UsageError{QStringLiteral("缺少 --project")};
    const QString path = adtool::projectDatabasePath(c, key);
    install::ensureProjectSchema(path);
    Session s;
    s.db = db::Database::open(path);
    s.statements = std::make_unique<reports::SimpleStatements>(*s.db, c.home + "DATA/mhsys.db");
    return s;
}

// The project key is compared with XMMC and ND joined together: a row with XMMC "甲" and ND "2023"
// matches the key "甲2023". The system database is opened read-only since this is a plain lookup.
QString industryOf(adtool::Context &c, const QString &key)
{
    auto system = db::Database::open(c.home + "DATA/mhsys.db", db::Database::Mode::ReadOnly);
    return system->scalar("SELECT HYNAME FROM SJXMK WHERE XMMC || ND = ?1", {key}).toString();
}

// Opening as the window does: the industry's template for a project
// without items, the group of unmatched accounts rebuilt.
void prepare(adtool::Context &c, Session &s, const QString &key)
{
    // The notice goes to the error stream to keep it out of the tab-separated output. Because this
    // step can load a template into the project, callers finish checking their arguments before
    // they call it.
    const reports::SimpleOpening o = reports::prepareSimpleStatements(*s.statements, industryOf(c, key));
    if (!o.notice.isEmpty())
        c.err << o.notice << "\n";
}

// Returns 1 or 2, or 0 when the option is absent and not required. runShow reads 0 as both
// statements; runEdit and runCopy demand a choice.
int statementOption(QStringList &args, bool required)
{
    const QString text = adtool::takeOption(args, "--statement");
    if (text.isEmpty()) {
        if (required)
            throw adtool::UsageError{QStringLiteral("缺少 --statement 1|2")};
        return 0;
    }
    // The text itself is compared, so forms such as "01" or "+1", which toInt would accept as 1,
    // are refused.
    if (text != "1" && text != "2")
        throw adtool::UsageError{QStringLiteral("--statement 应为 1（资产负债表）或 2（利润表）：") + text};
    return text.toInt();
}

// An empty result means that no month was asked for, and show() then leaves out the computation. A
// given month must be well formed and must also occur in the ledger. That needs an open project,
// and the callers run requireCurrentLedger before it, so the month is looked up in a ledger that
// passed that check.
QString monthOption(QStringList &args, Session &s)
{
    const QString month = adtool::takeOption(args, "--month");
    if (month.isEmpty())
        return {};
    adtool::refuseProblem(app::monthProblem(month, QStringLiteral("--month")));
    if (s.db->scalar(ad::app::ledgerSql(*s.db, "SELECT COUNT(*) FROM {flzyf} WHERE yf = ?1"), {month}).toInt() == 0)
        throw adtool::UsageError{QStringLiteral("分类帐中没有 %1 月份").arg(month)};
    return month;
}

// Each take removes its option from the list, so whatever is left here was not recognised. Call it
// after the last option has been taken, or a valid option would be refused as superfluous.
void noMore(const QStringList &args)
{
    if (!args.isEmpty())
        throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
}

// One statement as the window shows it, computed for the month when given.
struct Shown {
    // values is derived from columns, and both are needed to lay out the lines. root owns the item
    // tree. footers is filled only for a balance sheet computed for a month and is otherwise
    // empty.
    QVector<reports::SimpleColumn> columns;
    QVector<reports::ValueColumn> values;
    std::unique_ptr<reports::SimpleItem> root;
    QStringList footers;
};

// Loads the columns and the item tree, then computes into that tree when a month is given. Without
// a month, or when the statement has no columns, the tree is returned as it was loaded.
Shown show(reports::SimpleStatements &s, int bname, const QString &month)
{
    Shown out;
    out.columns = s.columns(bname);
    out.values = reports::valueColumns(out.columns);
    out.root = s.tree(bname);
    if (!month.isEmpty() && !out.columns.isEmpty()) {
        if (bname == reports::kBalanceSheet) {
            // Both branches work in two steps: the first call gets just the month, the second also
            // gets the tree that will be returned. The tree must therefore be loaded before this
            // point. Only the balance sheet's second step returns footers.
            s.zbbyfqs(month);
            out.footers = s.zsets(month, *out.root);
        } else {
            s.zbbyfqs2(month);
            s.zsets2(month, *out.root);
        }
    }
    return out;
}

// Prints the caption, the column headings, the indented items and, on request, a line of
// differences, all separated by tabs.
void printStatement(QTextStream &out, const QString &caption, const Shown &shown, bool footer)
{
    out << caption << "\n";
    QStringList captions;
    for (const reports::SimpleColumn &c : shown.columns)
        captions << c.bt;
    out << captions.join('\t') << "\n";
    const int n = shown.columns.size();
    const QString text = reports::linesText(reports::indentedLines(*shown.root, n, shown.values));
    // A statement without items prints no blank line between the headings and the footer.
    if (!text.isEmpty())
        out << text << "\n";
    // The caller decides on the footer, not the presence of values: a balance sheet shown without
    // a month still gets this line, built from an empty list. The first cell is overwritten with
    // the label.
    if (footer) {
        QStringList cells = reports::footerCells(shown.footers, n, shown.values);
        cells[0] = QStringLiteral("差额");
        out << reports::linesText({cells}) << "\n";
    }
}

// The balance sheet has a fixed caption, while that of the second statement is asked of the
// project's statements.
QString captionOf(reports::SimpleStatements &s, int bname)
{
    return bname == reports::kBalanceSheet ? QStringLiteral("资产负债表") : s.secondCaption();
}

// The project is opened between the options because monthOption has to query its ledger. noMore
// stands before prepare, so a mistyped option stops the command before a template can be loaded
// into the project.
int runShow(adtool::Context &c, QStringList args)
{
    const QString key = adtool::takeOption(args, "--project");
    const int bname = statementOption(args, false);
    Session s = openProject(c, key);
    adtool::requireCurrentLedger(*s.db);
    const QString month = monthOption(args, s);
    noMore(args);
    prepare(c, s, key);
    for (int b : {reports::kBalanceSheet, reports::kIncomeStatement}) {
        // A bname of 0 lets both statements through, with the balance sheet first.
        if (bname && b != bname)
            continue;
        const Shown shown = show(*s.statements, b, month);
        printStatement(c.out, captionOf(*s.statements, b), shown, b == reports::kBalanceSheet);
    }
    return 0;
}

// The arguments are settled before the project is opened. Unlike the other actions this one does
// not call prepare, so listing or loading starts from the project's items as they are.
int runTemplate(adtool::Context &c, QStringList args)
{
    const QString key = adtool::takeOption(args, "--project");
    const bool list = args.removeAll("--list") > 0;
    const QString load = adtool::takeOption(args, "--load");
    noMore(args);
    // Exactly one of the two must be given. With both, the test compares true with true, and with
    // neither, false with false; either way the sides are equal and the call is refused.
    if (list == !load.isEmpty())
        throw adtool::UsageError{QStringLiteral("请给 --list 或 --load 模板名 之一")};
    Session s = openProject(c, key);
    const QStringList names = s.statements->templateNames();
    if (list) {
        for (const QString &n : names)
            c.out << n << "\n";
        return 0;
    }
    // An unknown name is refused here, before loadTemplate gets to touch the project's items.
    if (!names.contains(load))
        throw adtool::UsageError{QStringLiteral("没有这个报表模板：") + load};
    s.statements->loadTemplate(load);
    s.statements->zsetcfkm();
    c.out << QStringLiteral("已调入报表模板：") << load << "\n";
    return 0;
}

// Builds the item for --insert-before and --add-under. With a code and no name, the name is looked
// up in KMK; if that gives nothing either, the call is refused, so the item returned has a name.
std::unique_ptr<reports::SimpleItem> newItem(Session &s, const QString &name, const QString &code)
{
    auto item = std::make_unique<reports::SimpleItem>();
    item->signedCode = code;
    item->name = name;
    // The code may carry a leading minus, so the lookup uses account() instead of the code as
    // typed. signedCode must be set before this.
    if (item->name.isEmpty() && !code.isEmpty())
        item->name = s.db->scalar("SELECT KMMC FROM KMK WHERE KMBH = ?1", {item->account()}).toString();
    if (item->name.isEmpty())
        throw adtool::UsageError{QStringLiteral("缺少 --name（科目库中也没有这个科目编号）")};
    return item;
}

// Loads the whole tree of one statement, changes it in memory and writes it back in one call. A
// refusal or an error before writeBack leaves the edit unsaved.
int runEdit(adtool::Context &c, QStringList args)
{
    const QString key = adtool::takeOption(args, "--project");
    const int bname = statementOption(args, true);
    const QString insertBefore = adtool::takeOption(args, "--insert-before");
    const QString addUnder = adtool::takeOption(args, "--add-under");
    const QString modify = adtool::takeOption(args, "--modify");
    const QString remove = adtool::takeOption(args, "--delete");
    const QString move = adtool::takeOption(args, "--move");
    const QString before = adtool::takeOption(args, "--before");
    const bool yes = args.removeAll("--yes") > 0;
    // Presence is recorded before the values are taken, so that --modify can tell an option given
    // as empty from one left out. An empty --code clears the item's code; without --code the old
    // one stays.
    const bool hasName = args.contains("--name"), hasCode = args.contains("--code");
    const QString name = adtool::takeOption(args, "--name");
    const QString code = adtool::takeOption(args, "--code");
    noMore(args);
    // Counts the actions with a non-empty path. Zero or two and more are refused, so the if chain
    // further down never has to choose between actions.
    const int chosen = int(!insertBefore.isEmpty()) + int(!addUnder.isEmpty()) + int(!modify.isEmpty()) +
                       int(!remove.isEmpty()) + int(!move.isEmpty());
    if (chosen != 1)
        throw adtool::UsageError{QStringLiteral("请给 --insert-before、--add-under、--modify、--delete、--move 之一")};

    Session s = openProject(c, key);
    // The check needs the open database, so it comes after openProject, but it still comes before
    // prepare and before the tree is loaded.
    adtool::refuseProblem(reports::itemInputProblem(*s.db, name, code));
    prepare(c, s, key);
    std::unique_ptr<reports::SimpleItem> root = s.statements->tree(bname);
    // Finds an item by its path or throws, so callers can use the result without a null test. The
    // pointer leads into root's tree and is valid as long as the item stays in it. The path is
    // shortened for the message.
    auto at = [&](const QString &path) {
        reports::SimpleItem *item = reports::findByPath(*root, path);
        if (!item)
            throw adtool::UsageError{QStringLiteral("没有这个报表项：") + path.left(app::kMaxNameLength)};
        return item;
    };
    // The edit functions report a refused change as text, and an empty string means that the
    // change was made. --modify and --delete do not set it and throw instead.
    QString refusal;
    if (!insertBefore.isEmpty()) {
        refusal = reports::SimpleEdits::insertBefore(bname, *root, *at(insertBefore), newItem(s, name, code));
    } else if (!addUnder.isEmpty()) {
        refusal = reports::SimpleEdits::addUnder(bname, *root, *at(addUnder), newItem(s, name, code));
    } else if (!modify.isEmpty()) {
        reports::SimpleItem *item = at(modify);
        if (hasName)
            item->name = name;
        if (hasCode)
            item->signedCode = code;
        // Tested after the assignment, so it catches an empty --name as well as an item that had
        // no name before. Only the tree in memory has changed by then.
        if (item->name.isEmpty())
            throw adtool::UsageError{QStringLiteral("报表项名称不能为空")};
    } else if (!remove.isEmpty()) {
        reports::SimpleItem *item = at(remove);
        if (item->depth() == 0)
            throw adtool::UsageError{QStringLiteral("顶层报表项不能删除")};
        // Deleting an item takes its whole substructure with it, so the command stops with a
        // warning unless --yes was given.
        if (!yes)
            throw adtool::UsageError{QStringLiteral("警告：删除将使") + item->name +
                                     QStringLiteral("原结构全部丢失；确认请加 --yes")};
        // Takes the item out of its parent together with its children, so writeBack stores the
        // tree without them.
        item->take();
    } else {
        if (before.isEmpty())
            throw adtool::UsageError{QStringLiteral("--move 需要 --before 报表项")};
        refusal = reports::SimpleEdits::moveBefore(bname, *root, *at(move), *at(before));
    }
    if (!refusal.isEmpty()) {
        c.err << refusal << "\n";
        return 1;
    }
    s.statements->writeBack(bname, *root);
    // show() loads the tree again, so the printout comes from what was stored and not from the
    // edited copy. No month is passed, so nothing is computed and the footer is left out.
    const Shown shown = show(*s.statements, bname, {});
    printStatement(c.out, captionOf(*s.statements, bname), shown, false);
    return 0;
}

// Puts out the item lines alone, without the caption and headings that printStatement adds, and
// requires one statement to be chosen.
int runCopy(adtool::Context &c, QStringList args)
{
    const QString key = adtool::takeOption(args, "--project");
    const int bname = statementOption(args, true);
    Session s = openProject(c, key);
    adtool::requireCurrentLedger(*s.db);
    const QString month = monthOption(args, s);
    noMore(args);
    prepare(c, s, key);
    const Shown shown = show(*s.statements, bname, month);
    const QString text = reports::linesText(reports::indentedLines(*shown.root, shown.columns.size(), shown.values));
    c.out << text << "\n";
    return 0;
}

// Writes both statements into one workbook, computed for the same month when one is given. The
// output path is checked before prepare and before the workbook is created, so a bad path costs no
// computation.
int runExport(adtool::Context &c, QStringList args)
{
    const QString key = adtool::takeOption(args, "--project");
    const QString file = adtool::takeOption(args, "--out");
    Session s = openProject(c, key);
    adtool::requireCurrentLedger(*s.db);
    const QString month = monthOption(args, s);
    noMore(args);
    if (file.isEmpty() || !file.endsWith(".xlsx", Qt::CaseInsensitive))
        throw adtool::UsageError{QStringLiteral("--out 应为 .xlsx 文件")};
    adtool::refuseProblem(app::outputFileProblem(file, QStringLiteral("--out")));
    prepare(c, s, key);
    const Shown balance = show(*s.statements, reports::kBalanceSheet, month);
    const Shown income = show(*s.statements, reports::kIncomeStatement, month);
    auto book = office::Workbook::create(QFileInfo(file).absoluteFilePath());
    // The two sheets are laid out differently: the balance sheet through sectionedLines, the
    // second statement through the same indentedLines that show and copy use.
    reports::writeSimpleWorkbook(*book, QStringLiteral("资产负债表"),
                                 reports::sectionedLines(*balance.root, balance.columns.size(), balance.values),
                                 s.statements->secondCaption(),
                                 reports::indentedLines(*income.root, income.columns.size(), income.values),
                                 balance.values, income.values);
    book->save();
    c.out << QStringLiteral("已写入：") << QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()) << "\n";
    return 0;
}

} // namespace

// The first argument picks the action and the rest goes to it by value, so each action removes
// options from its own copy. requireHome runs first because the helpers above read c.home without
// testing it.
AD_COMMAND("simple",
           "show --project 项目 [--statement 1|2] [--month YYYYMM] | template --project 项目 (--list | --load 模板) | "
           "edit --project 项目 --statement 1|2 (--insert-before 路径 | --add-under 路径 | --modify 路径 | "
           "--delete 路径 --yes | --move 路径 --before 路径) [--name 名称] [--code [-]科目] | "
           "copy --project 项目 --statement 1|2 [--month YYYYMM] | export --project 项目 --out 文件.xlsx [--month YYYYMM]",
           "简式报表：显示、取数、调入模板、编辑报表项、复制、输出工作簿",
           [](adtool::Context &c) {
               c.requireHome();
               if (c.args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少动作：show、template、edit、copy 或 export")};
               const QString action = c.args.first();
               const QStringList rest = c.args.mid(1);
               if (action == "show")
                   return runShow(c, rest);
               if (action == "template")
                   return runTemplate(c, rest);
               if (action == "edit")
                   return runEdit(c, rest);
               if (action == "copy")
                   return runCopy(c, rest);
               if (action == "export")
                   return runExport(c, rest);
               throw adtool::UsageError{QStringLiteral("未知动作：") + action};
           },
           true);
