/*
 * Lists and edits the query conditions saved for one query object of a project, and can picture
 * the windows that work on them. The command first takes its options apart and refuses bad
 * combinations, then opens the project database and checks that the object, found by its name and
 * kind together, exists. At most one change follows: an appended or inserted row, a deleted row,
 * or an emptied list. The rows are then read back from the database and printed, so the output
 * shows the stored state. A picture comes last and therefore shows the conditions after the
 * change.
 */
#include "command.h"
#include "window_shot.h"

#include "query/condition_list.h"
#include "query/query_engine.h"
#include "query/query_window.h"
#include "query/client_query_style.h"
#include "query/condition_editor.h"
#include "query/query_save_dialog.h"

#include <QApplication>
#include <QTreeWidget>

namespace {

// The heading names and the values in the loop are two separate lists in the same order, so a
// column added to one has to be added at the same place in the other. An object without conditions
// still gives the heading line.
void printRows(QTextStream &out, const QVector<ad::query::ConditionRow> &rows)
{
    out << "bh\tandor\tkh1\tzdnamec\tzdtj\tzdtjvalue\tkh2\n";
    for (const auto &r : rows)
        out << r.bh << '\t' << r.andor << '\t' << r.kh1 << '\t' << r.zdnamec << '\t' << r.zdtj << '\t' << r.zdtjvalue
            << '\t' << r.kh2 << '\n';
}

int number(const QString &text, const char *option)
{
    bool ok = false;
    // toInt needs the whole text to be a decimal integer in the range of int, so "12a", "1.5" and
    // an empty text all leave ok false. Negative numbers pass here; a caller with a lower limit
    // checks it itself, as --before does.
    const int n = text.toInt(&ok);
    if (!ok)
        throw adtool::UsageError{QStringLiteral("%1 应为数字：").arg(QLatin1String(option)) + text};
    return n;
}

} // namespace

AD_COMMAND("conditions",
           "--project 项目 --target 名称 --kind N [--list | --add \"[and|or] [(]字段 运算 [值][)]\" [--before BH] | "
           "--delete BH | --clear] [--show 截图.png [--as 查询|条件设置|鹤川查询|另存]]",
           "查看或修改一个查询对象保存的查询条件（与查询窗口的条件列表相同）：--add 追加一行，"
           "带 --before 时插在编号为 BH 的行之前（同拖放字段）；修改后输出全部条件；--show 把停在该对象上的查询窗口（或 --as 指定的条件设置、鹤川查询、另存窗口）存成截图",
           [](adtool::Context &c) {
               using namespace ad;
               // The options are taken out of a copy, and c.args stays as it was. Whatever is left
               // in the copy after the last option is unknown to this command and is refused as
               // surplus.
               QStringList args = c.args;
               const QString key = adtool::takeOption(args, "--project");
               const QString target = adtool::takeOption(args, "--target");
               const QString kindText = adtool::takeOption(args, "--kind");
               const QString add = adtool::takeOption(args, "--add");
               const QString before = adtool::takeOption(args, "--before");
               const QString del = adtool::takeOption(args, "--delete");
               const QString shot = adtool::takeShotOption(args);
               const QString as = adtool::takeOption(args, "--as");
               const bool clear = args.removeAll("--clear") > 0;
               // --list needs no variable: the rows are printed on every run, so the word is just
               // removed to keep it from counting as surplus.
               args.removeAll("--list");
               if (!args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
               if (key.isEmpty() || target.isEmpty() || kindText.isEmpty())
                   throw adtool::UsageError{QStringLiteral("需要 --project、--target 和 --kind")};
               // An option that was not given is a null string, so the test is isNull and not
               // isEmpty. The three flags are added as 0 or 1: --add together with --clear gives 2
               // and is refused, while a plain listing gives 0.
               if (int(!add.isNull()) + int(!del.isNull()) + int(clear) > 1)
                   throw adtool::UsageError{QStringLiteral("--add、--delete 和 --clear 只能用一个")};
               if (!before.isNull() && add.isNull())
                   throw adtool::UsageError{QStringLiteral("--before 只能与 --add 一起用")};
               const int klx = number(kindText, "--kind");

               db::DatabasePtr project = db::Database::open(adtool::projectDatabasePath(c, key));
               query::Tzqueryrunf1::ensureWorkTables(*project);
               // Checked ahead of every change, so a mistyped name or kind cannot leave conditions
               // stored for an object that does not exist.
               if (project->scalar("SELECT COUNT(*) FROM zfind1v2 WHERE knamec = ?1 AND klx = ?2", {target, klx})
                       .toLongLong() == 0)
                   throw adtool::UsageError{QStringLiteral("查询对象“%1”（类别%2）不存在").arg(target).arg(klx)};

               if (!add.isNull()) {
                   query::ConditionRow row;
                   try {
                       row = query::parseCondition(add, 0);
                   } catch (const query::ConditionError &e) {
                       // Turned into a usage error because the text came from the command line,
                       // with the parser's own message kept.
                       throw adtool::UsageError{e.message()};
                   }
                   // The field must belong to this very object; the check stands before both ways
                   // of storing the row, append and insert.
                   if (!query::targetFieldNames(*project, target, klx).contains(row.zdnamec))
                       throw adtool::UsageError{
                           QStringLiteral("“%1”没有字段“%2”").arg(target, row.zdnamec)};
                   if (before.isNull()) {
                       query::appendCondition(*project, target, klx, row);
                   } else {
                       const int bh = number(before, "--before");
                       // number accepts 0 and negative values, but condition numbers start at 1,
                       // so "--before 0" ends here.
                       if (bh < 1)
                           throw adtool::UsageError{QStringLiteral("--before 应为1或更大的条件编号：") + before};
                       query::insertConditionBefore(*project, target, klx, row, bh);
                   }
               } else if (!del.isNull()) {
                   if (!query::deleteCondition(*project, target, klx, number(del, "--delete")))
                       throw adtool::UsageError{QStringLiteral("没有编号为 %1 的条件").arg(del)};
               } else if (clear) {
                   query::clearConditions(*project, target, klx);
               }
               // Runs for all paths, including the one where no change was asked for.
               printRows(c.out, query::conditionRows(*project, target, klx));
               if (!shot.isEmpty()) {
                   // The base class pointer lets the four kinds of window share the showing and
                   // grabbing below, and it deletes the window at the end of the block. Without
                   // --show, --as has no effect.
                   std::unique_ptr<QWidget> window;
                   if (as.isEmpty() || as == QStringLiteral("查询")) {
                       auto *w = new query::Tzfindf1(project, c.requireHome() + "WORK/" + key + "/");
                       // Ownership is handed over before the calls on w, so an exception from one
                       // of them still deletes the window.
                       window.reset(w);
                       w->FormShow();
                       w->selectTarget(target, klx);
                       w->resize(1280, 800);
                   } else if (as == QStringLiteral("条件设置")) {
                       window = std::make_unique<query::Tzfindf8>(project, target, klx);
                   } else if (as == QStringLiteral("鹤川查询")) {
                       window = std::make_unique<query::Tzhccxf1>(project, target, klx);
                   } else if (as == QStringLiteral("另存")) {
                       auto *w = new query::Tzfindf7(project, db::Database::open(c.requireHome() + "DATA/mhsys.db"),
                                                     c.requireHome(), key);
                       window.reset(w);
                       w->setAllTicked(true);
                   } else {
                       throw adtool::UsageError{QStringLiteral("--as 应为 查询、条件设置、鹤川查询 或 另存：") + as};
                   }
                   window->show();
                   // Lets Qt deliver the pending layout and paint events before the window is
                   // grabbed.
                   QApplication::processEvents();
                   if (!adtool::savePicture(window->grab(), shot))
                       throw adtool::UsageError{QStringLiteral("截图无法保存：") + shot};
               }
               return 0;
           });
