// The entry check: its groups and its run.
#include "command.h"

#include "app/input_checks.h"
#include "books/entry_check.h"

namespace {

// Opens the project database and attaches the installation's DATA/mhsys.db to the same connection
// under the name mhsys, so one statement can reach tables of both. An empty key is refused before
// any path is built from it.
ad::db::DatabasePtr openWithSystem(adtool::Context &c, const QString &key)
{
    if (key.isEmpty())
        throw adtool::UsageError{QStringLiteral("缺少 --project")};
    auto db = ad::db::Database::open(adtool::projectDatabasePath(c, key));
    db->attach(c.requireHome() + "DATA/mhsys.db", "mhsys");
    return db;
}

// Turns a group number from the command line into a positive integer. Zero, a minus sign in front,
// letters and a value too large for int all end in the same usage error, so callers never see 0 or
// less.
int groupNumber(const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n <= 0)
        throw adtool::UsageError{QStringLiteral("组号“%1”不是正整数").arg(text)};
    return n;
}

} // namespace

// The arguments are taken apart completely before the database is opened, so a mistyped option
// changes nothing. After that the first matching branch wins, in the order add, delete, fill,
// list; the check itself runs when none of them was asked for.
AD_COMMAND("entrycheck",
           "--project 项目 [--conditions | --list | --add-group | --fill 组号 科目[:借|:贷],… | --delete-group 组号]",
           "分录检查：列出项目中含不正常科目组合的凭证（制表符分隔）；或列出、增加、填写、删除项目的科目组（每项都要 --project）",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               const QString key = adtool::takeOption(args, "--project");
               const QString fill = adtool::takeOption(args, "--fill");
               const QString remove = adtool::takeOption(args, "--delete-group");
               const bool list = args.removeAll("--list") > 0;
               const bool add = args.removeAll("--add-group") > 0;
               const bool conditions = args.removeAll("--conditions") > 0;
               QString members;
               // The account list has no option name of its own: it is what remains after the
               // number of --fill. For "--fill 3 1001,1002:贷" the option yields 3 and the first
               // word left is the list. The flags must be gone by now, or one standing in front
               // would hide it.
               if (!fill.isEmpty() && !args.isEmpty() && !args.first().startsWith("--"))
                   members = args.takeFirst();
               if (!args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
               db::DatabasePtr db = openWithSystem(c, key);
               books::EntryCheck check(*db);
               check.ensureTables();

               if (add) {
                   c.out << check.addGroup() << "\n";
                   return 0;
               }
               if (!remove.isEmpty()) {
                   if (!check.deleteGroup(groupNumber(remove)))
                       throw adtool::UsageError{QStringLiteral("没有第%1组").arg(remove)};
                   return 0;
               }
               if (!fill.isEmpty()) {
                   const int group = groupNumber(fill);
                   if (members.isEmpty())
                       throw adtool::UsageError{QStringLiteral("缺少科目")};
                   // Empty parts are dropped, so "1001,,1002:贷" gives two items.
                   const QStringList items = members.split(',', Qt::SkipEmptyParts);
                   // Every item is checked before any is added: the window
                   // takes only accounts of the chart, from its tree.
                   for (const QString &item : items) {
                       // Takes everything after the first colon: "1002:贷" gives 贷, "1002" gives an
                       // empty side, and "1002:贷:x" gives "贷:x", which is refused below.
                       const QString side = item.section(':', 1).trimmed();
                       if (!side.isEmpty() && side != QStringLiteral("借") && side != QStringLiteral("贷"))
                           throw adtool::UsageError{QStringLiteral("借贷只能是“借”或“贷”：") + item};
                       adtool::refuseProblem(app::accountProblem(*db, item.section(':', 0, 0).trimmed()));
                   }
                   for (const QString &item : items) {
                       const QString code = item.section(':', 0, 0).trimmed();
                       const QString side = item.section(':', 1).trimmed();
                       // The name is looked up only when the chart table KMK exists, since the
                       // query would fail without it; otherwise the member gets an empty name.
                       const QString name = db->tableExists("KMK")
                                                ? db->scalar("SELECT KMMC FROM KMK WHERE KMBH = ?1", {code}).toString()
                                                : QString();
                       // The returned number identifies the new member within the group and is
                       // what setSide needs; 0 means that the group does not exist.
                       const int member = check.addMember(group, code, name);
                       if (member == 0)
                           throw adtool::UsageError{QStringLiteral("没有第%1组").arg(group)};
                       // Only 贷 needs a call. 借 and a missing side are both left as addMember made
                       // them.
                       if (side == QStringLiteral("贷"))
                           check.setSide(group, member, false);
                   }
                   return 0;
               }
               if (list) {
                   c.out << "组号\t序号\t科目编号\t科目名称\t借贷\n";
                   // Header rows stand for the group itself and leave the side column blank; for
                   // the other rows debit chooses between 借 and 贷.
                   for (const books::EntryGroupRow &r : check.groups())
                       c.out << r.group << "\t" << r.member << "\t" << r.code << "\t" << r.name << "\t"
                             << (r.isHeader() ? QString() : r.debit ? QStringLiteral("借") : QStringLiteral("贷"))
                             << "\n";
                   return 0;
               }
               try {
                   // The run has to finish before resultSql() is read below. A database error ends
                   // the command with code 1 and prints no title line.
                   check.run(conditions);
               } catch (const db::DbError &e) {
                   c.err << e.fullText() << "\n";
                   return 1;
               }
               QStringList titles = books::EntryCheck::resultTitles();
               // The title line gets one column more than resultTitles(), while the rows print
               // whatever columns resultSql() selects, so a change to either must keep the two in
               // step.
               c.out << titles.join('\t') << "\t标记\n";
               auto st = db->prepare(books::EntryCheck::resultSql());
               while (st.next()) {
                   QStringList cells;
                   for (int i = 0; i < st.columnCount(); ++i)
                       cells << adtool::tsvCell(st.value(i));
                   c.out << cells.join('\t') << "\n";
               }
               return 0;
           });
