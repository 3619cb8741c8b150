/*
 * Lists, sets or deletes entries of the staff password table in the system database. The first
 * argument chooses the action, and the checks on the arguments run before the database is opened.
 * The listing tells whether a password exists without printing it. Setting one reads a single line
 * from standard input and hands it to PasswordList.
 */
#include "app/password_list.h"
#include "command.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// The password comes from standard input only, never from the command line,
// where other users and the shell history would see it.
QString readPassword()
{
    std::string line;
    // Reads up to the first line break and drops it. When the input is already at its end, line
    // stays empty and an empty password is returned.
    std::getline(std::cin, line);
    QString pw = QString::fromStdString(line);
    // Input with Windows line ends leaves a carriage return behind, so "abc\r" becomes "abc".
    // Spaces are kept as part of the password.
    if (pw.endsWith('\r'))
        pw.chop(1);
    return pw;
}

} // namespace

AD_COMMAND("passwords", "list | set 名称（口令从标准输入读） | delete 名称",
           "人员口令表：列出人员及是否已设口令，设置或删除（口令只存散列值）",
           [](adtool::Context &c) {
               const QString home = c.requireHome();
               if (c.args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少操作：list、set 或 delete")};
               const QString action = c.args.first();
               // Comes before the action is recognised, so an unknown action without a name gets
               // this message and not the one at the end.
               if (action != "list" && c.args.size() != 2)
                   throw adtool::UsageError{QStringLiteral("%1 需要一个人员名称").arg(action)};
               auto system = ad::db::Database::open(home + "DATA/mhsys.db");
               ad::app::PasswordList list(*system);
               if (action == "list") {
                   for (const auto &r : list.rows())
                       c.out << r.name << "\t" << (r.hasPassword ? "已设置" : "未设置") << "\n";
                   return 0;
               }
               const QString name = c.args[1].trimmed();
               if (name.isEmpty())
                   throw adtool::UsageError{QStringLiteral("人员名称不能为空")};
               if (action == "set") {
                   list.setPasswordByName(name, readPassword());
                   return 0;
               }
               if (action == "delete") {
                   // The number of removed entries tells a missing name from a deletion; a missing
                   // name ends with exit code 1.
                   if (list.removeByName(name) == 0) {
                       c.err << QStringLiteral("没有此人员：") << name << "\n";
                       return 1;
                   }
                   return 0;
               }
               throw adtool::UsageError{QStringLiteral("未知操作：%1").arg(action)};
           });
