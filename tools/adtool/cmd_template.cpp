/*
 * Routes the template command to the ledger or the accounts editor and holds small helpers for
 * reading option values and printing steps. The command first offers its arguments to registered
 * subcommands, then takes the kind, answers --help, and checks that the named template exists in
 * the system database. The open database and the remaining arguments are then passed on to the
 * chosen editor, whose return value becomes the exit code.
 */
#include "template_commands.h"

#include <QFileInfo>

namespace adtool {

// Takes the next argument whatever it looks like, so in "--tick --reset" the second word becomes
// the value.
QString takeValue(QStringList &args, const QString &option)
{
    if (args.isEmpty())
        throw UsageError{QStringLiteral("%1 缺少取值").arg(option)};
    return args.takeFirst();
}

QStringList stepCaptions(const QString &list, const QVector<ad::ledger::MasterStep> &master, const QString &kind)
{
    QStringList out;
    for (const QString &item : list.split(',', Qt::SkipEmptyParts)) {
        bool number = false;
        const int n = item.trimmed().toInt(&number);
        QString caption;
        // Numbers are positions counted from 1, names must match bj exactly after trimming. With
        // "2,X" the first item gives the second step's caption and the other is searched by name;
        // 0 or a number past the end matches nothing and throws below.
        for (int i = 0; i < master.size(); ++i)
            if ((number && i + 1 == n) || (!number && QString::fromUtf8(master[i].bj) == item.trimmed()))
                caption = QString::fromUtf8(master[i].bj);
        if (caption.isEmpty())
            throw UsageError{QStringLiteral("没有这个%1步骤：%2").arg(kind, item)};
        out << caption;
    }
    return out;
}

void printSteps(QTextStream &out, const QString &templateName, const QVector<ad::ledger::TemplateStep> &steps)
{
    out << "模板：" << templateName << "\n步骤：\n";
    for (const auto &s : steps)
        out << "  [" << (s.ticked ? "√" : " ") << "] " << s.caption << "\n";
}

bool yesNo(const QString &option, const QString &value)
{
    if (value == QStringLiteral("是"))
        return true;
    if (value == QStringLiteral("否"))
        return false;
    throw UsageError{QStringLiteral("%1 只能是 是 或 否：%2").arg(option, value)};
}

} // namespace adtool

AD_COMMAND("template",
           "ledger|accounts --template 模板 [编辑选项…]（adtool template ledger --help 或 adtool template accounts --help 列出选项）",
           "无窗口编辑会计流模板的分类帐处理或科目库处理设置，并显示设置",
           [](adtool::Context &c) {
               using namespace ad;
               // A negative result means no subcommand took the call; 0 or more is a finished exit
               // code.
               if (int rc = adtool::runSubcommand("template", c, c.args); rc >= 0)
                   return rc;
               QStringList args = c.args;
               const QString kind = args.isEmpty() ? QString() : args.takeFirst();
               if (kind != "ledger" && kind != "accounts")
                   throw adtool::UsageError{QStringLiteral("未知操作：应为 ledger、accounts") +
                                            adtool::subcommandUsage("template")};
               // Its options, before anything is asked of the installation.
               if (args.contains("--help")) {
                   c.out << "用法：adtool template " << kind << " --template 模板 [选项…]\n\n";
                   if (kind == "ledger")
                       adtool::printTemplateLedgerOptions(c.out);
                   else
                       adtool::printTemplateAccountsOptions(c.out);
                   return 0;
               }
               const QString name = adtool::takeOption(args, "--template");
               if (name.isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少 --template")};
               const QString sysPath = c.requireHome() + "DATA/mhsys.db";
               if (!QFileInfo::exists(sysPath))
                   throw adtool::UsageError{QStringLiteral("系统数据库不存在：") + sysPath};
               auto system = db::Database::open(sysPath);
               // A template counts as known if either table has a row for it, so both counts must
               // be 0 before it is refused.
               if (system->scalar("SELECT COUNT(*) FROM MBXMK WHERE MBMC = ?1", {name}).toInt() == 0 &&
                   system->scalar("SELECT COUNT(*) FROM KMCD WHERE mbname = ?1", {name}).toInt() == 0)
                   throw adtool::UsageError{QStringLiteral("没有这个模板：") + name};
               return kind == "ledger" ? adtool::templateLedger(c, *system, name, args)
                                       : adtool::templateAccounts(c, *system, name, args);
           },
           true);
