// adtool statement wizard|check: the 财务帐表 commands 公式向导 and 公式检查
// of the workspace, on a project of the installation, with the same code
// as their windows.
#include "command.h"
#include "stale_ledger.h"
#include "app/input_checks.h"
#include "fetch/fetch_session.h"
#include "install/installer.h"
#include "platform/office/appbook.h"
#include "platform/office/workbook.h"
#include "reports/statement_check.h"
#include "reports/statement_formula_model.h"
#include "reports/statements.h"

#include <QFileInfo>
#include <QHash>

namespace {

using adtool::UsageError;
using namespace ad;

// The common start of wizard and check: it takes --project out of the arguments, opens the project
// and the system database and holds the workbooks opened along the way. Both commands keep it
// alive until they return, because the model and the check work on its database and its excel.
struct Session {
    db::DatabasePtr system, project;
    fetch::FetchContext ctx;
    QString key;
    office::Appbook excel;

    Session(adtool::Context &c, QStringList &args)
    {
        c.requireHome();
        key = adtool::takeOption(args, "--project");
        if (key.isEmpty())
            throw UsageError{QStringLiteral("需要 --project 项目")};
        const QString path = adtool::projectDatabasePath(c, key);
        // A project made by an older build gains the wizard's tables.
        install::ensureProjectSchema(path);
        project = db::Database::open(path);
        system = db::Database::open(c.home + "DATA/mhsys.db");
        // The system database is also attached to the project's connection under the name mhsys,
        // so that one statement can reach tables of both.
        project->attach(c.home + "DATA/mhsys.db", "mhsys");
        adtool::requireCurrentLedger(*project);
        // A context that can't be built is turned into a usage error, so the callers have just one
        // kind of failure to expect from the constructor here.
        try {
            ctx = fetch::projectContext(*system, *project, c.home, key);
        } catch (const fetch::FetchError &e) {
            throw UsageError{e.message()};
        }
    }
    // Gives the full path without an extension. wizard passes it to the model as the title and
    // adds ".xlsx" to open the file.
    QString bookTitle(const QString &book) const
    {
        return ctx.workpath + key + "-" + reports::kStatementPhase + "-" + book;
    }
    // Opens a statement workbook as the auditor's active one.
    office::Workbook *openActive(const QString &file)
    {
        // The path is checked before the open, and a negative position means that the open failed.
        // The book returned stays in excel, so callers must not delete it.
        adtool::refuseProblem(app::inputFileProblem(file, QStringLiteral("报表文件")));
        const int pos = excel.open(file);
        if (pos < 0)
            throw UsageError{excel.lastError()};
        office::Workbook *book = excel.item(pos);
        book->setTitle(reports::workbookTitle(QFileInfo(file).absoluteFilePath()));
        // Comes after the title is set, so that the freshly opened book counts as having no
        // unsaved changes.
        book->setSaved(true);
        excel.activate(book);
        return book;
    }
};

// "a:b:c" split into exactly n parts.
QStringList parts(const QString &option, const QString &value, int n)
{
    // Empty parts are kept: "1::3" has three parts and passes here, and its empty middle is
    // refused later by number() or by the account check.
    const QStringList p = value.split(':');
    if (p.size() != n)
        throw UsageError{QStringLiteral("%1 的值应为 %2 段，以“:”分隔：%3").arg(option).arg(n).arg(value.left(ad::app::kMaxNameLength))};
    return p;
}

// Checks only that the text is an integer. Whether such a row or position exists is decided by the
// model, which reports it through the results of addTerm, deleteTerm and setSign.
int number(const QString &option, const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok)
        throw UsageError{QStringLiteral("%1 中“%2”不是整数").arg(option, text.left(ad::app::kMaxNameLength))};
    return n;
}

// Every step's value checked before the first step runs, so that a bad
// one later on leaves nothing half done.
void checkSteps(db::Database &project, const QStringList &args, const QStringList &months)
{
    static const QStringList bare = {"--import", "--match", "--write", "--show"};
    // The number of parts in each option's value, separated by colons. An option that takes a
    // value must be listed here and also handled in wizard's loop, or it is refused as unknown.
    static const QHash<QString, int> sized = {{"--month", 1}, {"--add", 3}, {"--delete", 3}, {"--sign", 4}};
    for (int i = 0; i < args.size(); ++i) {
        const QString step = args[i];
        if (bare.contains(step))
            continue;
        if (!sized.contains(step))
            throw UsageError{QStringLiteral("未知选项：%1").arg(step.left(ad::app::kMaxNameLength))};
        // Steps on to the option's value; the loop's own increment then moves past it.
        if (++i >= args.size())
            throw UsageError{QStringLiteral("选项 %1 缺少值").arg(step)};
        const QString v = args[i];
        if (step == "--month") {
            adtool::refuseProblem(ad::app::monthProblem(v, QStringLiteral("--month")));
            if (!months.contains(v))
                throw UsageError{QStringLiteral("月份%1不在项目的月份中（%2）").arg(v, months.join(' '))};
            continue;
        }
        const QStringList p = parts(step, v, sized.value(step));
        // The numbers are discarded, as the call is made for its error alone. In "--add 1:5:1001"
        // the first two parts must be integers and 1001 is checked as an account. --delete and
        // --sign have three integers, and --sign a final + or -.
        for (int k = 0; k < (step == "--add" ? 2 : 3); ++k)
            number(step, p[k]);
        if (step == "--add")
            adtool::refuseProblem(ad::app::accountProblem(project, p[2]));
        if (step == "--sign" && p[3] != "+" && p[3] != "-")
            throw UsageError{QStringLiteral("--sign 的符号应为 + 或 -")};
    }
}

// Prints the month, the rows of zbbxdk1 in a fixed order and the account codes not yet covered.
// The month affects the first and last lines; the rows are read without a filter on it.
void show(adtool::Context &c, db::Database &project, reports::StatementFormulaModel &model, const QString &month)
{
    c.out << QStringLiteral("月份\t%1").arg(month) << "\n";
    c.out << "bh1\tbh\tbh3\tlx\txm\tadddel\tkmbh\tkmmc\ts1\ts2\tbh2\n";
    for (const QVariantList &r : project.rows("SELECT bh1, bh, bh3, lx, xm, adddel, kmbh, kmmc, s1, s2, bh2 FROM "
                                              "zbbxdk1 ORDER BY bh1, bh, bh3")) {
        QStringList cells;
        for (const QVariant &v : r)
            cells << adtool::tsvCell(v);
        c.out << cells.join('\t') << "\n";
    }
    c.out << QStringLiteral("未对应科目\t%1").arg(model.uncoveredCodes(month).join(' ')) << "\n";
}

// Opens the template workbook, checks all the steps and then runs them in the order given. The
// model works through s.excel, so the workbook must be open and active before the model is built.
int wizard(adtool::Context &c, QStringList args)
{
    Session s(c, args);
    const QString title = s.bookTitle(reports::kTemplateBook);
    s.openActive(title + ".xlsx");
    reports::StatementFormulaModel model(*s.project, s.excel, title);
    const QStringList months = model.months();
    // Starts with the first of the project's months, or with an empty string when there are none.
    // --month changes it for the steps that follow: "--add 1:5:1001 --month 202312" still adds
    // under the first month.
    QString month = months.value(0);
    checkSteps(*s.project, args, months);
    try {
        // As the window does when it opens: import when nothing is imported.
        if (!model.imported() && !args.contains("--import"))
            model.zini(month);
        while (!args.isEmpty()) {
            const QString step = args.takeFirst();
            // Takes the next argument as the value of the current step, so the loop goes on with
            // the step after it.
            auto value = [&]() {
                if (args.isEmpty())
                    throw UsageError{QStringLiteral("选项 %1 缺少值").arg(step)};
                return args.takeFirst();
            };
            if (step == "--import") {
                model.zini(month);
            } else if (step == "--month") {
                month = value();
                model.refresh(month);
            } else if (step == "--add") {
                const QStringList p = parts(step, value(), 3);
                const int pos = model.addTerm(number(step, p[0]), number(step, p[1]), p[2], month);
                // Position 0 means that the row named is not a report item; otherwise the position
                // is the one --delete and --sign expect as their third part.
                if (pos == 0)
                    throw UsageError{QStringLiteral("第%1方第%2行不是报表项目").arg(p[0], p[1])};
                c.err << QStringLiteral("已加入%1，位置%2").arg(p[2]).arg(pos) << "\n";
            } else if (step == "--delete") {
                const QStringList p = parts(step, value(), 3);
                if (!model.deleteTerm(number(step, p[0]), number(step, p[1]), number(step, p[2]), month))
                    throw UsageError{QStringLiteral("没有第%1方第%2行位置%3的科目").arg(p[0], p[1], p[2])};
            } else if (step == "--sign") {
                const QStringList p = parts(step, value(), 4);
                if (p[3] != "+" && p[3] != "-")
                    throw UsageError{QStringLiteral("--sign 的符号应为 + 或 -")};
                if (!model.setSign(number(step, p[0]), number(step, p[1]), number(step, p[2]), p[3].at(0)))
                    throw UsageError{QStringLiteral("没有第%1方第%2行位置%3的科目").arg(p[0], p[1], p[2])};
                // setSign is not given the month, unlike addTerm and deleteTerm, so the refresh is
                // called separately here.
                model.refresh(month);
            } else if (step == "--match") {
                const auto m = model.autoMatch();
                // A length of 0 means that no account code is shorter than the first-level codes,
                // so there was nothing to match. Otherwise the length and the number of rows
                // replaced are reported. The refresh runs in both cases.
                if (m.length == 0)
                    c.err << QStringLiteral("没有短于一级科目的科目编号") << "\n";
                else
                    c.err << QStringLiteral("已把%1位编号对应为一级科目：%2行").arg(m.length).arg(m.replaced) << "\n";
                // Where several first-level accounts begin with the same short code, the smallest
                // was taken; each such case is named so that the user can correct it.
                for (const QString &shared : m.shared)
                    c.err << QStringLiteral("多个一级科目以此开头，取了最小的：%1").arg(shared) << "\n";
                model.refresh(month);
            } else if (step == "--write") {
                const int n = model.write();
                c.err << QStringLiteral("已回写报表模板：%1个单元格").arg(n) << "\n";
            } else if (step == "--show") {
                show(c, *s.project, model, month);
            } else {
                throw UsageError{QStringLiteral("未知选项：%1").arg(step)};
            }
        }
    } catch (const reports::StatementFormulaError &e) {
        // Ends the run at the first step that fails. Steps already carried out are not undone
        // here, which is why checkSteps looks at the values beforehand.
        c.err << e.message << "\n";
        return 1;
    }
    return 0;
}

// Runs one of two checks, each of which fills a result that is then read back by a query and
// printed with tabs. All options are settled before a workbook is opened, except that --paper is
// demanded only once --negative is chosen.
int check(adtool::Context &c, QStringList args)
{
    Session s(c, args);
    const bool uncovered = args.removeAll("--uncovered") > 0;
    const bool negative = args.removeAll("--negative") > 0;
    const QString paper = adtool::takeOption(args, "--paper");
    const QString sheet = adtool::takeOption(args, "--sheet");
    if (!args.isEmpty())
        throw UsageError{QStringLiteral("多余的参数：%1").arg(args.join(' '))};
    // Equal flags mean that both or neither were given, and both cases are refused.
    if (uncovered == negative)
        throw UsageError{QStringLiteral("需要 --uncovered 或 --negative 之一")};
    reports::StatementCheck check{*s.project, s.excel, s.ctx.workpath, s.key, {}};
    try {
        if (uncovered) {
            // zbbgsinsert takes no workbook, so the template must be the active book in s.excel
            // when it is called. It returns the month it used, and its rows are read afterwards
            // through bbk1Sql.
            s.openActive(s.bookTitle(reports::kTemplateBook) + ".xlsx");
            const QString month = check.zbbgsinsert();
            c.out << QStringLiteral("月份\t%1").arg(month) << "\n";
            c.out << QStringLiteral("科目编号\t科目名称\t期初借方余额\t期初贷方余额\t借方累计\t贷方累计\t期末借方余额\t期末贷方余额")
                  << "\n";
            for (const QVariantList &r : s.project->rows(reports::StatementCheck::bbk1Sql())) {
                QStringList cells;
                for (const QVariant &v : r)
                    cells << adtool::tsvCell(v);
                c.out << cells.join('\t') << "\n";
            }
            return 0;
        }
        if (paper.isEmpty())
            throw UsageError{QStringLiteral("--negative 需要 --paper 文件")};
        // A relative path is looked up in the project's work folder, not in the current directory.
        const QString file = QFileInfo(paper).isAbsolute() ? paper : s.ctx.workpath + paper;
        office::Workbook *book = s.openActive(file);
        // Without --sheet the check uses the sheet that is active in the workbook as opened. An
        // unknown name is refused before the active sheet is changed.
        if (!sheet.isEmpty()) {
            office::Worksheet *ws = book->sheet(sheet);
            if (!ws)
                throw UsageError{QStringLiteral("没有工作表：%1").arg(sheet)};
            book->setActiveSheet(ws->index());
        }
        QStringList unreadable;
        // A false result means that the statement has not been computed. That is reported as a
        // notice with exit code 0, not as a failure.
        if (!check.bbfzts(&unreadable)) {
            c.err << reports::kNotComputedStatement << "\n";
            return 0;
        }
        // Cells that don't hold a number go to the error stream, and the rows found are still
        // printed.
        for (const QString &u : unreadable)
            c.err << QStringLiteral("不是数字：%1").arg(u) << "\n";
        c.out << QStringLiteral("项目名称\t年初数\t期末数") << "\n";
        for (const QVariantList &r : s.project->rows(reports::StatementCheck::lbbcheckSql())) {
            QStringList cells;
            for (const QVariant &v : r)
                cells << adtool::tsvCell(v);
            c.out << cells.join('\t') << "\n";
        }
        return 0;
    } catch (const reports::StatementFormulaError &e) {
        c.err << e.message << "\n";
        return 1;
    }
}

} // namespace

AD_COMMAND("statement",
           "wizard --project 项目 [--import] [--month 年月] [--add 方:行:科目] [--delete 方:行:位置] "
           "[--sign 方:行:位置:+|-] [--match] [--write] [--show] | "
           "check --project 项目 (--uncovered | --negative --paper 文件 [--sheet 工作表])",
           "报表公式向导与报表检查（与工作台的公式向导、公式检查相同；向导的各步按给出的次序执行）",
           [](adtool::Context &c) {
               // value(0) gives an empty string when there are no arguments, so a missing action
               // ends in the same error as an unknown one.
               const QString action = c.args.value(0);
               const QStringList rest = c.args.mid(1);
               if (action == "wizard")
                   return wizard(c, rest);
               if (action == "check")
                   return check(c, rest);
               throw UsageError{QStringLiteral("未知操作：%1（应为 wizard 或 check）").arg(action)};
           },
           true);
