// adtool template list|add|copy|delete|describe|replace|export|import: the
// template library without its window.
#include "command.h"

#include "import/template_library.h"
#include "platform/db/database.h"

#include <QFileInfo>

namespace {

using namespace ad;

// Gives the template library's actions as subcommands, each opening the system database under the
// program's home and handing the work to TemplateLibrary or TemplateExchange. Arguments are
// checked first: options are taken out of the list, then what remains must have the expected
// count, so a malformed call ends in UsageError before the database is opened. Failures reported
// by the library itself go through fail and give exit code 1. Results go to the normal output,
// refusals and failed items to the error output.
std::shared_ptr<db::Database> systemDatabase(adtool::Context &c)
{
    return db::Database::open(c.requireHome() + "DATA/mhsys.db");
}

// Expects the list after the known options were removed. A leftover word starting with "--" is
// refused, so a mistyped option is not taken for a template name.
QString oneName(const QStringList &args, const QString &what)
{
    if (args.size() != 1 || args.first().startsWith("--"))
        throw adtool::UsageError{QStringLiteral("请给出%1").arg(what)};
    return args.first();
}

int fail(adtool::Context &c, const import::LibraryError &e)
{
    c.err << e.message() << "\n";
    return 1;
}

// "原值<TAB>现值" per line; a line without a tab is refused.
QVector<import::ReplacementPair> readPairs(const QString &file)
{
    QVector<import::ReplacementPair> pairs;
    // Counts blank lines too, so the number in the error message matches the line the user sees in
    // an editor.
    int n = 0;
    for (QString line : adtool::readSmallTextFile(file, QStringLiteral("替换清单")).split('\n')) {
        ++n;
        // Files with CR LF line ends leave a CR after the split on LF; kept, it would become part
        // of the replacement value.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        // Only the first tab separates. "a<Tab>b<Tab>c" gives "a" and "b<Tab>c", and "a<Tab>"
        // gives an empty new value. A tab at position 0 means an empty original and is refused
        // together with a missing tab (-1).
        const int tab = line.indexOf('\t');
        if (tab <= 0)
            throw adtool::UsageError{QStringLiteral("替换清单第%1行应为“原值<Tab>现值”，原值不能为空").arg(n)};
        pairs.push_back({line.left(tab), line.mid(tab + 1)});
    }
    return pairs;
}

// Splits the two halves of an exchange between the streams, so that a script reading the normal
// output gets only the templates that were moved.
void printReport(adtool::Context &c, const QString &what, const import::ExchangeReport &r)
{
    for (const QString &name : r.moved)
        c.out << what << "\t" << name << "\n";
    for (const QString &f : r.failed)
        c.err << QStringLiteral("未完成\t") << f << "\n";
}

} // namespace

AD_SUBCOMMAND("template", "list", "", [](adtool::Context &c, QStringList) {
    auto system = systemDatabase(c);
    for (const auto &r : import::TemplateLibrary(*system).list())
        c.out << r.mbmc << "\t" << r.industry << "\t" << r.description << "\n";
    return 0;
});

AD_SUBCOMMAND("template", "add", "模板名", [](adtool::Context &c, QStringList args) {
    const QString name = oneName(args, QStringLiteral("新模板名"));
    auto system = systemDatabase(c);
    try {
        import::TemplateLibrary(*system).add(name);
    } catch (const import::LibraryError &e) {
        return fail(c, e);
    }
    c.out << QStringLiteral("已增加模板：") << name << "\n";
    return 0;
});

AD_SUBCOMMAND("template", "copy", "源模板 新模板", [](adtool::Context &c, QStringList args) {
    if (args.size() != 2)
        throw adtool::UsageError{QStringLiteral("请给出源模板和新模板名")};
    auto system = systemDatabase(c);
    try {
        import::TemplateLibrary(*system).copy(args[0], args[1]);
    } catch (const import::LibraryError &e) {
        return fail(c, e);
    }
    c.out << QStringLiteral("已复制模板：") << args[0] << " -> " << args[1] << "\n";
    return 0;
});

AD_SUBCOMMAND("template", "delete", "模板名 --yes", [](adtool::Context &c, QStringList args) {
    // Removed before oneName runs, which would otherwise count it as a second name. The
    // confirmation is checked after the name so that its message can quote the template.
    const bool yes = args.removeAll("--yes") > 0;
    const QString name = oneName(args, QStringLiteral("要删除的模板名"));
    if (!yes)
        throw adtool::UsageError{QStringLiteral("真的删除%1模板吗?! 确认请加 --yes").arg(name)};
    auto system = systemDatabase(c);
    import::TemplateLibrary library(*system);
    if (!library.exists(name)) {
        c.err << QStringLiteral("没有模板“%1”").arg(name) << "\n";
        return 1;
    }
    // The window asks; here a template in use stays.
    if (const QStringList users = library.projectsUsing(name); !users.isEmpty()) {
        // --yes does not override this: a template still used by a project ends here with exit
        // code 1, and the message names those projects.
        c.err << QStringLiteral("模板“%1”正由下列项目使用，未删除：%2").arg(name, users.join(QStringLiteral("、"))) << "\n";
        return 1;
    }
    try {
        library.remove(name);
    } catch (const import::LibraryError &e) {
        return fail(c, e);
    }
    c.out << QStringLiteral("已删除模板：") << name << "\n";
    return 0;
});

AD_SUBCOMMAND("template", "describe", "模板名", [](adtool::Context &c, QStringList args) {
    const QString name = oneName(args, QStringLiteral("模板名"));
    auto system = systemDatabase(c);
    // Headings get a blank line on either side; the other lines are set in with spaces, 29 for a
    // source line and 7 for the rest.
    for (const auto &line : import::TemplateLibrary(*system).describe(name)) {
        if (line.heading)
            c.out << "\n" << line.text << "\n\n";
        else
            c.out << QString(line.sourceLine ? 29 : 7, ' ') << line.text << "\n";
    }
    return 0;
});

AD_SUBCOMMAND("template", "replace", "模板名 [--pairs 文件]", [](adtool::Context &c, QStringList args) {
    const QString pairsFile = adtool::takeOption(args, "--pairs");
    const QString name = oneName(args, QStringLiteral("模板名"));
    auto system = systemDatabase(c);
    import::TemplateLibrary library(*system);
    // Checked before the pairs are read, so a wrong template name is reported ahead of any error
    // in the list file.
    if (!library.exists(name)) {
        c.err << QStringLiteral("没有模板“%1”").arg(name) << "\n";
        return 1;
    }
    // Without a file the stored replacement list of the library is used.
    const auto pairs = pairsFile.isEmpty() ? library.replacementPairs() : readPairs(pairsFile);
    try {
        const int changed = library.replace(name, pairs);
        c.out << QStringLiteral("已替换%1处").arg(changed) << "\n";
    } catch (const import::LibraryError &e) {
        return fail(c, e);
    }
    return 0;
});

AD_SUBCOMMAND("template", "export", "文件 [模板名…]", [](adtool::Context &c, QStringList args) {
    if (args.isEmpty())
        throw adtool::UsageError{QStringLiteral("请给出导出文件")};
    // The first word is the file, made absolute against the current directory; the words left in
    // args are the template names.
    const QString file = QFileInfo(args.takeFirst()).absoluteFilePath();
    auto system = systemDatabase(c);
    try {
        printReport(c, QStringLiteral("已导出"), import::TemplateExchange(*system).exportTo(file, args));
    } catch (const import::LibraryError &e) {
        return fail(c, e);
    }
    return 0;
});

AD_SUBCOMMAND("template", "import", "文件 [模板名…] [--replace]", [](adtool::Context &c, QStringList args) {
    // Must go before the file is taken, since --replace may also stand first in the list.
    const bool replace = args.removeAll("--replace") > 0;
    if (args.isEmpty())
        throw adtool::UsageError{QStringLiteral("请给出导入文件")};
    const QString file = QFileInfo(args.takeFirst()).absoluteFilePath();
    auto system = systemDatabase(c);
    try {
        // Without names every template of the file is taken.
        const QStringList names = args.isEmpty() ? import::TemplateExchange::namesIn(file) : args;
        // The importer asks the callback about a template by name; here the answer is the same for
        // each, decided once by --replace.
        const auto r = import::TemplateExchange(*system).importFrom(file, names,
                                                                    [replace](const QString &) { return replace; });
        printReport(c, QStringLiteral("已导入"), r);
        // One failed template is enough for exit code 1, even when others were imported; the
        // report above tells which is which.
        return r.failed.isEmpty() ? 0 : 1;
    } catch (const import::LibraryError &e) {
        return fail(c, e);
    }
});
