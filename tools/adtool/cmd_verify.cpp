// adtool verify: the verification tables (审计查证表) as the window
// 审计查证表 stores and shows them, on the same code.
#include "command.h"
#include "app/input_checks.h"

#include "fetch/fetch_session.h"
#include "reports/entry_editing.h"
#include "reports/verification_summary.h"
#include "reports/verification_table.h"
#include "reports/verification_window.h"
#include "window_shot.h"

#include <QDir>
#include <QFileInfo>

namespace adtool {

using namespace ad;

namespace {

// Fills in, shows and sums up verification tables, using the same report functions as the window.
// run picks the action; fill and show work on one table, which openTable resolves into a
// VerifySession, while items, summary and multi need only the project from openVerifyProject.
// Arguments and output targets are checked before results are written or printed, and an HTML copy
// passes copyTarget first and writeCopy last. VerificationError messages go to the error output
// with exit code 1, wrong usage is thrown as UsageError.
struct VerifySession {
    QString key;
    db::DatabasePtr project;
    QString workpath;
    reports::VerificationKey table;
    QString htmfile;
};

// The work directory is filled in only when the caller passes a pointer for it; with null the
// system database is not opened at all.
db::DatabasePtr openVerifyProject(Context &c, const QString &key, QString *workpath)
{
    if (key.isEmpty())
        throw UsageError{QStringLiteral("需要 --project")};
    auto project = db::Database::open(projectDatabasePath(c, key));
    if (!project->tableExists("zhtml10"))
        throw UsageError{QStringLiteral("项目%1还没有查证表的表（请用新版本打开一次项目）").arg(key)};
    // Fills the content table only when it has no rows, so content already there is not written
    // again. It also means that a command which merely shows something may write to the project
    // the first time.
    if (project->scalar("SELECT COUNT(*) FROM zhtml10").toInt() == 0)
        reports::writeVerificationContent(*project);
    if (workpath) {
        auto system = db::Database::open(c.home + "DATA/mhsys.db");
        try {
            *workpath = fetch::projectContext(*system, *project, c.home, key).workpath;
        } catch (const fetch::FetchError &e) {
            throw UsageError{e.message()};
        }
    }
    return project;
}

// Takes --project and --paper out of args and leaves the rest, so callers can refuse whatever is
// still there after removing their own options.
VerifySession openTable(Context &c, QStringList &args)
{
    VerifySession s;
    s.key = takeOption(args, "--project");
    const QString paper = takeOption(args, "--paper");
    s.project = openVerifyProject(c, s.key, &s.workpath);
    const QStringList v = paper.split('/');
    if (paper.isEmpty() || v.size() < 2 || v.size() > 3 || v[0].isEmpty() || v[1].isEmpty())
        throw UsageError{QStringLiteral("--paper 应写成 阶段/审计项[/子项]")};
    // The third part is optional and "@" stands in for it: "A/B" and "A/B/" both give "@", "A/B/C"
    // gives "C". QStringList::value returns an empty string past the end, which covers the
    // two-part form.
    s.table = {v[0], v[1], v.value(2).isEmpty() ? QStringLiteral("@") : v[2]};
    s.htmfile = reports::verificationPaper(s.workpath, s.key, s.table.sjjd, s.table.sjx, s.table.sjxx);
    // The paper file must already exist; neither fill nor show creates one.
    if (!QFileInfo::exists(s.htmfile))
        throw UsageError{QStringLiteral("没有这张审计查证表：%1").arg(s.htmfile)};
    return s;
}

QString modeName(const reports::CategoryMode &m)
{
    // The mixed flag wins over the category, which is not looked at when the flag is set.
    if (m.mixed)
        return QStringLiteral("混合");
    switch (m.category) {
    case reports::Gain: return QStringLiteral("潜盈");
    case reports::Loss: return QStringLiteral("潜亏");
    case reports::Violation: return QStringLiteral("违纪违规");
    default: return QStringLiteral("未定");
    }
}

// Merges the stored state with the options and saves it in one call at the end, so a bad --set
// anywhere in the list stops the command before anything of the table is written.
int fill(Context &c, QStringList args)
{
    VerifySession s = openTable(c, args);
    const QString mode = takeOption(args, "--mode");
    // Each takeOption call yields one --set, and the loop ends at the first empty result.
    QStringList sets;
    for (QString v; !(v = takeOption(args, "--set")).isEmpty();)
        sets << v;
    if (!args.isEmpty())
        throw UsageError{QStringLiteral("多余的参数：%1").arg(args.join(' '))};

    // The stored mode is the starting point, so leaving out --mode keeps it.
    reports::CategoryMode m = reports::storedMode(*s.project, s.table);
    if (mode == "mixed")
        m = {true, reports::NoCategory};
    else if (mode == "1" || mode == "2" || mode == "3")
        m = {false, mode.toInt()};
    else if (!mode.isEmpty())
        throw UsageError{QStringLiteral("--mode 应为 mixed、1、2 或 3")};
    else if (m.category == reports::NoCategory)
        m.mixed = true;  // no radio button checked saves as mixed

    // Starts from what is stored, so elements not named by a --set keep their value. The keys are
    // element ids in lower case, as the lookups below expect.
    QHash<QString, QString> values = reports::storedValues(*s.project, s.table);
    const reports::ItemLists lists = reports::itemLists(*s.project);
    // Maps each known element id to its lx number, which serves both to recognise an id and to
    // tell listOffers which list applies.
    QHash<QString, int> kinds;
    for (const reports::PageElement &e : reports::pageElements(*s.project))
        kinds.insert(e.id.toLower(), e.lx);
    for (const QString &set : sets) {
        // Only the first "=" separates, so "x=a=b" sets x to "a=b". A missing "=" gives -1 and an
        // empty id gives 0; both are refused.
        const int eq = set.indexOf('=');
        const QString id = set.left(eq).toLower();
        if (eq <= 0 || !kinds.contains(id))
            throw UsageError{QStringLiteral("查证表没有元素“%1”").arg(set.left(eq).left(ad::app::kMaxNameLength))};
        const QString value = set.mid(eq + 1);
        const int lx = kinds.value(id);
        // A list offers its items only.
        if (!reports::listOffers(lists, m, lx, value))
            throw UsageError{QStringLiteral("“%1”不在%2的列表中").arg(value.left(ad::app::kMaxNameLength), set.left(eq))};
        // A later --set for the same id replaces an earlier one.
        values.insert(id, value);
    }
    // A stored classification its list no longer offers is not saved again,
    // as the window's list shows it unselected.
    for (auto it = values.begin(); it != values.end(); ++it)
        if (!reports::listOffers(lists, m, kinds.value(it.key()), it.value())) {
            // The test uses the mode chosen above, so changing --mode can also drop values that
            // were valid under the former mode. Each dropped value is named, because the save
            // below would otherwise lose it silently.
            c.err << QStringLiteral("“%1”已不在%2的列表中，不再保存").arg(it.value(), it.key()) << "\n";
            // Cleared in place and not removed, so the loop's iterator stays valid and saveTable
            // receives the id with an empty value.
            it.value().clear();
        }
    try {
        reports::saveTable(*s.project, s.table, m, values);
    } catch (const reports::VerificationError &e) {
        c.err << e.message << "\n";
        return 1;
    }
    c.out << QStringLiteral("已保存：%1（%2）\n").arg(QFileInfo(s.htmfile).fileName(), modeName(m));
    return 0;
}

// The file a copy goes to, checked before any work: never a folder, a
// device or a FIFO, nor anything beside one. False (said) when refused;
// `file` stays empty without --html.
bool copyTarget(Context &c, const QString &html, QString &file)
{
    if (html.isEmpty())
        return true;
    try {
        file = reports::checkedCopyName(html);
    } catch (const reports::VerificationError &e) {
        c.err << e.message << "\n";
        return false;
    }
    return true;
}

// The copy is written to the checked file; the output says which file it
// went to.
int writeCopy(Context &c, const QString &file, const QStringList &lines)
{
    // An empty name means that no copy was asked for, which counts as success; callers can
    // therefore end with this call in either case.
    if (file.isEmpty())
        return 0;
    try {
        reports::writeLines(file, lines);
        c.out << QStringLiteral("已另存为：%1").arg(QDir::toNativeSeparators(file)) << "\n";
    } catch (const reports::VerificationError &e) {
        c.err << e.message << "\n";
        return 1;
    }
    return 0;
}

// Both output targets are vetted before the table is opened, so a refused file name costs no work.
// Taking --html and --png out early also matters for the later check, which treats any word left
// over as an error.
int show(Context &c, QStringList args)
{
    QString html;
    if (!copyTarget(c, takeOption(args, "--html"), html))
        return 1;
    const QString png = takeOption(args, "--png");
    if (!png.isEmpty())
        refuseOutputFile(png, QStringLiteral("--png"));
    VerifySession s = openTable(c, args);
    if (!args.isEmpty())
        throw UsageError{QStringLiteral("多余的参数：%1").arg(args.join(' '))};
    const reports::CategoryMode m = reports::storedMode(*s.project, s.table);
    const QHash<QString, QString> values = reports::storedValues(*s.project, s.table);
    c.out << QStringLiteral("类别\t%1\n").arg(modeName(m));
    for (const reports::PageElement &e : reports::pageElements(*s.project)) {
        // Only elements with lx 1 have a caption looked up; the others leave that column empty,
        // which keeps the number of columns constant.
        const QString caption = e.lx == 1 ? reports::fieldCaption(*s.project, e.id) : QString();
        c.out << e.id << "\t" << e.lx << "\t" << tsvCell(caption) << "\t" << tsvCell(values.value(e.id.toLower()))
              << "\n";
    }
    // The argument is evaluated before the call, so the condition is needed to avoid building the
    // copy when --html was not given.
    if (writeCopy(c, html, html.isEmpty() ? QStringList() : reports::staticCopyOfStored(*s.project, s.table)) != 0)
        return 1;
    if (!png.isEmpty()) {
        // The window as the wizard opens it; it is dropped without closing,
        // so nothing is saved.
        reports::Txhtmf1 w(s.project, s.workpath, s.htmfile, s.table);
        w.resize(900, 760);
        if (!saveWindowShot(c, w, png))
            return 1;
    }
    return 0;
}

// Indexed by category minus 1, so the order must follow the category numbers 1 to 4. The entries
// are plain char strings and go through fromUtf8 before they are compared or printed.
const char *kCategoryNames[] = {"潜盈", "潜亏", "违纪违规", "基本情况"};

// Prints the item lists, after first adding or deleting one item if asked. A refused change
// returns before the listing.
int items(Context &c, QStringList args)
{
    auto project = openVerifyProject(c, takeOption(args, "--project"), nullptr);
    const bool add = args.removeAll("--add") > 0, remove = args.removeAll("--delete") > 0;
    reports::ItemLists lists = reports::itemLists(*project);
    if (add || remove) {
        // At least one of the two flags is set here, so equal flags mean both were given. The two
        // words needed are the category and the item.
        if (add == remove || args.size() != 2)
            throw UsageError{QStringLiteral("用法：verify items --project 项目 [--add|--delete 类别 事项]")};
        // The category may be a number or a name. toInt gives 0 for a word, which stays unless the
        // loop finds the name: "2" and "潜亏" both give 2, while "5" or an unknown word is refused
        // below.
        int category = args[0].toInt();
        for (int i = 0; i < 4; ++i)
            if (args[0] == QString::fromUtf8(kCategoryNames[i]))
                category = i + 1;
        if (category < 1 || category > 4)
            throw UsageError{QStringLiteral("类别应为 1 潜盈、2 潜亏、3 违纪违规 或 4 基本情况")};
        // Only new items have their name checked, so an existing item can be deleted even if its
        // name would not be accepted today.
        if (add)
            refuseProblem(ad::app::nameProblem(args[1], QStringLiteral("事项")));
        // of() gives read-only access, so the cast is what allows editing the list in place. The
        // object behind it, lists, is a non-const local, and the change reaches saveItemLists
        // through it.
        QStringList &list = const_cast<QStringList &>(lists.of(category));
        if (add && list.contains(args[1])) {
            c.err << QStringLiteral("有重复") << "\n";
            return 1;
        }
        if (remove && !list.contains(args[1])) {
            c.err << QStringLiteral("没有这个事项：%1").arg(args[1]) << "\n";
            return 1;
        }
        if (add)
            list.append(args[1]);
        else
            list.removeAll(args[1]);
        // All lists are saved together, not just the one that changed.
        reports::saveItemLists(*project, lists);
    } else if (!args.isEmpty()) {
        throw UsageError{QStringLiteral("多余的参数：%1").arg(args.join(' '))};
    }
    for (int category = 1; category <= 4; ++category)
        for (const QString &item : lists.of(category))
            c.out << category << "\t" << QString::fromUtf8(kCategoryNames[category - 1]) << "\t" << item << "\n";
    return 0;
}

// Each row has three cells and each cell writes two columns, id and value, so every line has six.
// A header or blank cell supplies its own tab to keep the columns aligned. The caller's function
// turns an id into the text of its value.
void printRows(Context &c, const QVector<reports::SummaryRow> &rows, const std::function<QString(const QString &)> &shown)
{
    for (const reports::SummaryRow &r : rows) {
        QStringList cells;
        for (const reports::SummaryCell *cell : {&r.left, &r.middle, &r.right})
            cells << (cell->kind == reports::SummaryCell::GainHeader ? QStringLiteral("[潜 盈]\t")
                      : cell->kind == reports::SummaryCell::Item    ? cell->id + "\t" + shown(cell->id)
                                                                    : QStringLiteral("\t"));
        c.out << cells.join('\t') << "\n";
    }
}

// Recomputes the project's sums on each call, then prints a line of totals and the rows of items
// beneath it. The optional copy is made from the same rows and the same value function, so both
// show the same amounts.
int summary(Context &c, QStringList args)
{
    QString html;
    if (!copyTarget(c, takeOption(args, "--html"), html))
        return 1;
    auto project = openVerifyProject(c, takeOption(args, "--project"), nullptr);
    if (!args.isEmpty())
        throw UsageError{QStringLiteral("多余的参数：%1").arg(args.join(' '))};
    const QMap<QString, double> sums = reports::rebuildSums(*project);
    const reports::ItemLists lists = reports::itemLists(*project);
    QHash<QString, QString> shown;
    // Sums are kept by item name, so a name listed in two categories has one amount and is
    // formatted once. Category 4 is not part of this loop.
    for (int category = 1; category <= 3; ++category)
        for (const QString &item : lists.of(category))
            if (sums.contains(item) && !shown.contains(item))
                shown.insert(item, reports::formatAmount(sums.value(item)));
    // A total without an entry in the sums is left out here, so its cell comes out blank instead
    // of as a zero amount.
    for (const char *t : {"潜盈合计", "潜亏合计", "违纪违规合计"})
        if (sums.contains(QString::fromUtf8(t)))
            shown.insert(QString::fromUtf8(t), reports::formatAmount(sums.value(QString::fromUtf8(t))));
    // Unlike the three totals above, this one is inserted unconditionally, as it is calculated and
    // not looked up.
    shown.insert(QStringLiteral("审计总金额"), reports::formatAmount(reports::auditTotal(sums)));
    const auto value = [&](const QString &id) { return shown.value(id); };
    const QVector<reports::SummaryRow> rows = reports::summaryRows(lists);
    // A single hand-made row printed ahead of the others; its ids must match the keys put into
    // shown above, or the cells stay blank.
    printRows(c, {{{reports::SummaryCell::Item, QStringLiteral("审计总金额"), 4},
                   {reports::SummaryCell::Item, QStringLiteral("潜亏合计"), 2},
                   {reports::SummaryCell::Item, QStringLiteral("违纪违规合计"), 3}}},
              value);
    printRows(c, rows, value);
    return writeCopy(c, html, reports::summaryCopyLines(*project, rows, value, 4));
}

// After --html and --project are taken out, every remaining word is a file to sum up. All of them
// are checked before the summary starts, so one bad name stops the run before any file is summed.
int multi(Context &c, QStringList args)
{
    QString html;
    if (!copyTarget(c, takeOption(args, "--html"), html))
        return 1;
    auto project = openVerifyProject(c, takeOption(args, "--project"), nullptr);
    if (args.isEmpty())
        throw UsageError{QStringLiteral("缺少要汇总的文件")};
    for (const QString &file : args)
        refuseProblem(ad::app::inputFileProblem(file, QStringLiteral("文件")));
    reports::MultiSummary m;
    try {
        m = reports::runMultiSummary(*project, args);
    } catch (const reports::VerificationError &e) {
        c.err << e.message << "\n";
        return 1;
    }
    // Tells a missing sum from a zero one: an id without a sum prints blank, an id whose sum is 0
    // prints as a formatted amount.
    const auto value = [&](const QString &id) {
        return m.sums.contains(id) ? reports::formatAmount(m.sums.value(id)) : QString();
    };
    printRows(c, m.rows, value);
    return writeCopy(c, html, reports::multiSummaryCopyLines(*project, m.rows, value));
}

int run(Context &c)
{
    // Called for its check before any action runs, because the functions below use c.home
    // directly.
    c.requireHome();
    // A copy, so that c.args still holds the action word when the subcommand lookup further down
    // receives it.
    QStringList args = c.args;
    const QString action = args.isEmpty() ? QString() : args.takeFirst();
    if (action == "fill")
        return fill(c, args);
    if (action == "show")
        return show(c, args);
    if (action == "items")
        return items(c, args);
    if (action == "summary")
        return summary(c, args);
    if (action == "multi")
        return multi(c, args);
    // Actions not handled above may be registered as subcommands. A result of 0 or more is taken
    // as their exit code; a negative one falls through to the usage message.
    const int r = runSubcommand("verify", c, c.args);
    if (r >= 0)
        return r;
    throw UsageError{QStringLiteral("用法：adtool verify fill|show|items|summary|multi --project 项目 --paper 阶段/审计项[/子项] …%1")
                         .arg(subcommandUsage("verify"))};
}

} // namespace

AD_COMMAND("verify",
           "fill --project 项目 --paper 阶段/审计项[/子项] [--mode mixed|1|2|3] --set 编号=值… | "
           "show --project 项目 --paper 阶段/审计项[/子项] [--html 输出.html] [--png 截图.png] | "
           "items --project 项目 [--add|--delete 类别 事项] | "
           "summary --project 项目 [--html 输出.html] | multi --project 项目 查证表文件… [--html 输出.html]",
           "审计查证表：填写、显示、另存、审计项、汇总、多项目汇总", run, true);

} // namespace adtool
