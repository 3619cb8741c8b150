// adtool verify: the verification tables (审计查证表) as the window
// 审计查证表 stores and shows them, on the same code.
#include "command.h"

#include "fetch/fetch_session.h"
#include "reports/entry_editing.h"
#include "reports/verification_table.h"

#include <QFileInfo>

namespace adtool {

using namespace ad;

namespace {

struct VerifySession {
    QString key;
    db::DatabasePtr project;
    QString workpath;
    reports::VerificationKey table;
    QString htmfile;
};

db::DatabasePtr openVerifyProject(Context &c, const QString &key, QString *workpath)
{
    if (key.isEmpty())
        throw UsageError{QStringLiteral("需要 --project")};
    auto project = db::Database::open(projectDatabasePath(c, key));
    if (!project->tableExists("zhtml10"))
        throw UsageError{QStringLiteral("项目%1还没有查证表的表（请用新版本打开一次项目）").arg(key)};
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

VerifySession openTable(Context &c, QStringList &args)
{
    VerifySession s;
    s.key = takeOption(args, "--project");
    const QString paper = takeOption(args, "--paper");
    s.project = openVerifyProject(c, s.key, &s.workpath);
    const QStringList v = paper.split('/');
    if (paper.isEmpty() || v.size() < 2 || v.size() > 3 || v[0].isEmpty() || v[1].isEmpty())
        throw UsageError{QStringLiteral("--paper 应写成 阶段/审计项[/子项]")};
    s.table = {v[0], v[1], v.value(2).isEmpty() ? QStringLiteral("@") : v[2]};
    s.htmfile = reports::verificationPaper(s.workpath, s.key, s.table.sjjd, s.table.sjx, s.table.sjxx);
    if (!QFileInfo::exists(s.htmfile))
        throw UsageError{QStringLiteral("没有这张审计查证表：%1").arg(s.htmfile)};
    return s;
}

QString modeName(const reports::CategoryMode &m)
{
    if (m.mixed)
        return QStringLiteral("混合");
    switch (m.category) {
    case reports::Gain: return QStringLiteral("潜盈");
    case reports::Loss: return QStringLiteral("潜亏");
    case reports::Violation: return QStringLiteral("违纪违规");
    default: return QStringLiteral("未定");
    }
}

int fill(Context &c, QStringList args)
{
    VerifySession s = openTable(c, args);
    const QString mode = takeOption(args, "--mode");
    QStringList sets;
    for (QString v; !(v = takeOption(args, "--set")).isEmpty();)
        sets << v;
    if (!args.isEmpty())
        throw UsageError{QStringLiteral("多余的参数：%1").arg(args.join(' '))};

    reports::CategoryMode m = reports::storedMode(*s.project, s.table);
    if (mode == "mixed")
        m = {true, reports::NoCategory};
    else if (mode == "1" || mode == "2" || mode == "3")
        m = {false, mode.toInt()};
    else if (!mode.isEmpty())
        throw UsageError{QStringLiteral("--mode 应为 mixed、1、2 或 3")};
    else if (m.category == reports::NoCategory)
        m.mixed = true;  // no radio button checked saves as mixed

    QHash<QString, QString> values = reports::storedValues(*s.project, s.table);
    const QHash<QString, QString> stored = values;
    const reports::ItemLists lists = reports::itemLists(*s.project);
    QHash<QString, int> kinds;
    for (const reports::PageElement &e : reports::pageElements(*s.project))
        kinds.insert(e.id.toLower(), e.lx);
    for (const QString &set : sets) {
        const int eq = set.indexOf('=');
        const QString id = set.left(eq).toLower();
        if (eq <= 0 || !kinds.contains(id))
            throw UsageError{QStringLiteral("查证表没有元素“%1”").arg(set.left(eq))};
        const QString value = set.mid(eq + 1);
        const int lx = kinds.value(id);
        // A list offers its items; a stored text no longer there stays.
        if (reports::isListKind(lx) && !value.isEmpty() && value != stored.value(id) &&
            !lists.of(reports::listCategory(m, lx)).contains(value))
            throw UsageError{QStringLiteral("“%1”不在%2的列表中").arg(value, set.left(eq))};
        values.insert(id, value);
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

int show(Context &c, QStringList args)
{
    VerifySession s = openTable(c, args);
    const QString html = takeOption(args, "--html");
    if (!args.isEmpty())
        throw UsageError{QStringLiteral("多余的参数：%1").arg(args.join(' '))};
    const reports::CategoryMode m = reports::storedMode(*s.project, s.table);
    const QHash<QString, QString> values = reports::storedValues(*s.project, s.table);
    c.out << QStringLiteral("类别\t%1\n").arg(modeName(m));
    for (const reports::PageElement &e : reports::pageElements(*s.project)) {
        const QString caption = e.lx == 1 ? reports::fieldCaption(*s.project, e.id) : QString();
        c.out << e.id << "\t" << e.lx << "\t" << tsvCell(caption) << "\t" << tsvCell(values.value(e.id.toLower()))
              << "\n";
    }
    if (!html.isEmpty()) {
        try {
            reports::writeLines(reports::checkedCopyName(html), reports::staticCopyOfStored(*s.project, s.table));
        } catch (const reports::VerificationError &e) {
            c.err << e.message << "\n";
            return 1;
        }
    }
    return 0;
}

int run(Context &c)
{
    c.requireHome();
    QStringList args = c.args;
    const QString action = args.isEmpty() ? QString() : args.takeFirst();
    if (action == "fill")
        return fill(c, args);
    if (action == "show")
        return show(c, args);
    const int r = runSubcommand("verify", c, c.args);
    if (r >= 0)
        return r;
    throw UsageError{QStringLiteral("用法：adtool verify fill|show --project KEY --paper 阶段/审计项[/子项] …%1")
                         .arg(subcommandUsage("verify"))};
}

} // namespace

AD_COMMAND("verify",
           "fill --project KEY --paper PHASE/BOOK[/SHEET] [--mode mixed|1|2|3] --set ID=VALUE… | "
           "show --project KEY --paper PHASE/BOOK[/SHEET] [--html OUT]",
           "审计查证表：填写、显示、另存", run, true);

} // namespace adtool
