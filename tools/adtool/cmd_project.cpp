/*
 * Registers, lists and deletes audit projects in the system database, and shows or edits the basic
 * facts kept in a project's own database. The command at the end opens the system database and
 * passes control to one function for each action, trying registered subcommands when none fits. A
 * project is addressed by a key that joins client name and period; registering and listing print
 * it, and the other actions take it. Results go to the normal output and notes or refusals to the
 * error stream, so the key can be read by a script.
 */
#include "command.h"
#include "platform/db/database.h"
#include "projects/paper_selection.h"
#include "projects/project_info.h"
#include "projects/project_register.h"
#include "projects/project_registration.h"

namespace {

// Options "--name value"; every option must carry a value.
QMap<QString, QStringList> options(QStringList args, const QStringList &known)
{
    // Values collect in a list for each option, so two --select options give two entries under one
    // key.
    QMap<QString, QStringList> out;
    while (!args.isEmpty()) {
        const QString opt = args.takeFirst();
        if (!known.contains(opt))
            throw adtool::UsageError{QStringLiteral("未知选项：%1").arg(opt)};
        if (args.isEmpty())
            throw adtool::UsageError{QStringLiteral("选项 %1 缺少值").arg(opt)};
        // The argument after an option is taken as its value whatever it looks like, so a value
        // may itself begin with two dashes.
        out[opt] << args.takeFirst();
    }
    return out;
}

int registerProject(adtool::Context &c, ad::db::Database &system)
{
    // mid(1) drops the word "register", which would otherwise be refused as an unknown option.
    const auto o = options(c.args.mid(1), {"--client", "--from", "--to", "--industry", "--papers", "--template",
                                           "--select"});
    for (const char *required : {"--client", "--from", "--to"})
        if (!o.contains(required))
            throw adtool::UsageError{QStringLiteral("缺少选项 %1").arg(required)};
    ad::projects::ProjectRegistration reg(system, c.home);
    // A selection belongs to one registration: start from none.
    QVector<ad::projects::SelectionRow> rows;
    for (const QString &s : o.value("--select")) {
        // Empty parts are kept, so "A|B|" has three parts and passes with an empty sheet, while
        // "A|B" has two and is refused.
        const QStringList parts = s.split('|');
        if (parts.size() != 3)
            throw adtool::UsageError{QStringLiteral("--select 的格式为 阶段|底稿|表页：%1").arg(s)};
        rows.push_back({parts[0], parts[1], parts[2]});
    }
    // The registration below is not given these rows as an argument, so they have to be in the
    // system database before linsxm runs.
    ad::projects::writeSelection(system, rows);
    // The dialog offers only the installation's templates; typed names are checked.
    if (const QString t = o.value("--template").value(0); !t.isEmpty() && !reg.conversionTemplates().contains(t)) {
        c.err << QStringLiteral("没有转换模板“%1”").arg(t) << "\n";
        return 1;
    }
    try {
        // value(0) takes the first value of a repeated option and gives an empty string for one
        // left out. The order of the fields matters: the template stands before the papers.
        const auto p = reg.linsxm({o.value("--client").value(0), o.value("--from").value(0),
                                   o.value("--to").value(0), o.value("--industry").value(0),
                                   o.value("--template").value(0), o.value("--papers").value(0)});
        reg.clearSelection();
        if (const QString note = ad::projects::cleanedNameNote(o.value("--client").value(0)); !note.isEmpty())
            c.err << note << "\n";
        c.out << p.key << "\n";
        return 0;
    } catch (const ad::projects::RegistrationError &e) {
        // The selection is cleared after a failure as well as after success, so it does not carry
        // over into the next registration.
        reg.clearSelection();
        c.err << e.message() << "\n";
        return 1;
    }
}

int listProjects(adtool::Context &c, ad::db::Database &system)
{
    // The first two columns also build the key, which is printed in front. The printed order is
    // key, XMMC, XMND, XMBH, HYNAME and DGMB, so it differs from the order selected here.
    for (const QVariantList &r : system.rows("SELECT XMMC, ND, XMND, XMBH, HYNAME, DGMB FROM SJXMK "
                                             "ORDER BY XMBH, XMMC, XMND"))
        c.out << ad::projects::projectKey(r[0].toString(), r[1].toString()) << "\t" << r[0].toString() << "\t"
              << r[2].toString() << "\t" << r[3].toLongLong() << "\t" << r[4].toString() << "\t" << r[5].toString()
              << "\n";
    return 0;
}

int deleteProject(adtool::Context &c, ad::db::Database &system)
{
    if (c.args.size() != 2)
        throw adtool::UsageError{QStringLiteral("缺少项目编号（项目名称加年度，如 甲公司202301202312）")};
    const QString key = c.args[1];
    // The key has no separator between name and period, so the match is made on the joined columns
    // instead of cutting the key apart. 甲公司202301202312 matches the row with XMMC 甲公司 and ND
    // 202301202312.
    const auto found = system.rows("SELECT XMMC, ND FROM SJXMK WHERE XMMC || ND = ?1", {key});
    if (found.isEmpty()) {
        c.err << QStringLiteral("找不到项目：%1").arg(key) << "\n";
        return 1;
    }
    const QString client = found[0][0].toString();
    // Counted while the project is still registered, so 1 means that the client has no other
    // project. With two periods of one client the count is 2 and the flag is false.
    const bool only = system.scalar("SELECT COUNT(*) FROM SJXMK WHERE XMMC = ?1", {client}).toInt() == 1;
    ad::projects::deleteProject(system, c.home, client, found[0][1].toString(), only, nullptr);
    c.out << key << "\n";
    return 0;
}

// Prints the project's basic facts (number, label, value; line breaks of the
// memo as "\n"); with --set BH=TEXT saves every item as closing the form does.
int projectInfo(adtool::Context &c)
{
    QStringList args = c.args.mid(1);
    const QString key = adtool::takeOption(args, "--project");
    if (key.isEmpty())
        throw adtool::UsageError{QStringLiteral("缺少选项 --project")};
    QMap<int, QString> changes;
    // Each pass removes one --set. Anything else left in args yields no --set value and ends in
    // the format error, so the loop cannot run on.
    while (!args.isEmpty()) {
        const QString set = adtool::takeOption(args, "--set");
        const int eq = set.indexOf('=');
        bool ok = false;
        // The first equals sign divides number and text: "12=a=b" gives 12 and "a=b". Text without
        // an equals sign, or with one in first place, leaves ok false and is refused below.
        const int bh = eq > 0 ? set.left(eq).toInt(&ok) : 0;
        if (set.isEmpty() || !ok)
            throw adtool::UsageError{QStringLiteral("--set 的格式为 编号=内容：%1").arg(args.value(0, set))};
        bool known = false;
        for (const auto &item : ad::projects::projectInfoItems())
            known = known || item.bh == bh;
        if (!known)
            throw adtool::UsageError{QStringLiteral("没有编号为 %1 的项目信息").arg(bh)};
        // Turns a typed backslash and n into a real line break, the reverse of the output below.
        // If a number is given twice, the later text wins.
        changes[bh] = set.mid(eq + 1).replace("\\n", "\n");
    }
    auto project = ad::db::Database::open(adtool::projectDatabasePath(c, key));
    // All the stored values are loaded and the changes laid over them, because the save is handed
    // the whole map and not just the changed items.
    QMap<int, QString> values = ad::projects::loadProjectInfo(*project);
    if (!changes.isEmpty()) {
        for (auto it = changes.begin(); it != changes.end(); ++it)
            values[it.key()] = it.value();
        ad::projects::saveProjectInfo(*project, values);
    }
    for (const auto &item : ad::projects::projectInfoItems())
        c.out << item.bh << "\t" << QString::fromUtf8(item.label) << "\t"
              << QString(values.value(item.bh)).replace("\n", "\\n") << "\n";
    return 0;
}

} // namespace

AD_COMMAND("project",
           "register --client 名称 --from yyyymmdd --to yyyymmdd [--industry 会计制度] [--papers 底稿模板] "
           "[--template 会计流模板] [--select 阶段|底稿|表页]… | list | delete 项目编号 | "
           "info --project 项目编号 [--set 编号=内容]…",
           "登记、列出或删除审计项目，查看或修改项目基本情况（与项目登记窗口相同）",
           [](adtool::Context &c) {
               const QString home = c.requireHome();
               if (c.args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少操作：register、list、delete 或 info")};
               auto system = ad::db::Database::open(home + "DATA/mhsys.db");
               const QString action = c.args.first();
               if (action == "register")
                   return registerProject(c, *system);
               if (action == "list")
                   return listProjects(c, *system);
               if (action == "delete")
                   return deleteProject(c, *system);
               if (action == "info")
                   return projectInfo(c);
               // A negative result means that no subcommand took the words; zero or more is the
               // exit code of one that ran. The actions above are tried first, so a subcommand
               // with one of their names would not be reached.
               if (int rc = adtool::runSubcommand("project", c, c.args); rc >= 0)
                   return rc;
               throw adtool::UsageError{QStringLiteral("未知操作：%1").arg(action)};
           });
