/*
 * Shows and changes how the fields of one query target are displayed, and can set widths or hide
 * empty fields over the whole dictionary. The arguments are reduced to at most one action before
 * the project is opened. A dictionary-wide job runs first and ends there unless a target was also
 * named. For a target, a move or a set is applied, the closing rule follows, and the rows are then
 * loaded again and printed, so the output shows the state after the change.
 */
#include "command.h"

#include "app/column_width_service.h"
#include "platform/db/database.h"
#include "query/field_display_settings.h"


namespace {

using ad::query::FieldDisplaySettings;

// Loads again before printing, so the rows reflect what a preceding change or width job left
// behind.
void printRows(FieldDisplaySettings &s, QTextStream &out)
{
    s.load();
    out << FieldDisplaySettings::columns().join('\t') << "\n";
    for (int r = 0; r < s.rowCount(); ++r) {
        QStringList cells;
        // Tabs and line breaks inside a value become spaces; otherwise one value could split a
        // column or a row.
        for (int c = 0; c < FieldDisplaySettings::columns().size(); ++c)
            cells << s.value(r, c).toString().replace('\t', ' ').replace('\n', ' ');
        out << cells.join('\t') << "\n";
    }
}

// Finds the row number of a field, after loading so that the number fits the current order. An
// unknown name throws, so move and setValue never get a made-up row.
int fieldRow(FieldDisplaySettings &s, const QString &field)
{
    s.load();
    for (int r = 0; r < s.rowCount(); ++r)
        if (s.fieldName(r) == field)
            return r;
    throw adtool::UsageError{QStringLiteral("目标中没有字段：") + field};
}

} // namespace

AD_COMMAND("fields",
           "--project 项目 [--target 显示名 --kind 类别] [--list | --move 字段 up|down | --set 字段 列 值 | "
           "--widths | --hide-empty]",
           "查看和修改查询字典中一个目标的字段显示设置（与“字段高级设置”相同）；--widths/--hide-empty 对整个字典求最佳列宽或隐藏空字段",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               const QString key = adtool::takeOption(args, "--project");
               const QString target = adtool::takeOption(args, "--target");
               const QString kindText = adtool::takeOption(args, "--kind");
               const QString moveField = adtool::takeOption(args, "--move");
               QStringList set;
               // Taken out before the flags and before the direction of --move, so its three
               // values cannot be mistaken for either. With "--set F 列 1" as the whole list, at is
               // 0 and the size 4: 0 + 3 is below 4, three values are copied and four entries
               // removed. One value fewer makes the size 3 and is refused.
               if (const qsizetype at = args.indexOf("--set"); at >= 0) {
                   if (at + 3 >= args.size())
                       throw adtool::UsageError{QStringLiteral("--set 需要 字段 列 值 三个参数")};
                   set = args.mid(at + 1, 3);
                   args.remove(at, 4);
               }
               QString direction;
               if (!moveField.isEmpty()) {
                   // takeOption has removed --move and the field name, so the direction has to be
                   // the first word still left.
                   if (args.isEmpty() || (args.first() != "up" && args.first() != "down"))
                       throw adtool::UsageError{QStringLiteral("--move 之后应为 up 或 down")};
                   direction = args.takeFirst();
               }
               const bool list = args.removeAll("--list") > 0;
               const bool widths = args.removeAll("--widths") > 0;
               const bool hideEmpty = args.removeAll("--hide-empty") > 0;
               if (!args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
               if (key.isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少 --project")};
               // Each flag counts as 0 or 1, so --list with --widths gives 2 and is refused.
               // --list has no other use: with no action at all the rows are printed just the
               // same.
               const int actions = int(list) + int(widths) + int(hideEmpty) + int(!set.isEmpty()) +
                                   int(!moveField.isEmpty());
               if (actions > 1)
                   throw adtool::UsageError{QStringLiteral("一次只能做一件事")};
               const bool needsTarget = !widths && !hideEmpty;
               bool kindOk = false;
               const int kind = kindText.toInt(&kindOk);
               // The dictionary-wide jobs work without a target, but a target that is given needs
               // an integer kind in every case. kind is 0 when the text did not parse, and is then
               // not used.
               if ((needsTarget || !target.isEmpty()) && (target.isEmpty() || !kindOk))
                   throw adtool::UsageError{QStringLiteral("需要 --target 显示名 和整数 --kind 类别")};

               db::DatabasePtr project = db::Database::open(adtool::projectDatabasePath(c, key));

               // The actions exclude each other, so one of the two flags is enough to choose the
               // task.
               if (widths || hideEmpty) {
                   const auto report = app::runWidthJob(*project, widths ? app::WidthTask::Widths
                                                                         : app::WidthTask::HideEmpty);
                   c.err << "字典行 " << report.rows << "，设宽度 " << report.widened << "，隐藏 " << report.hidden
                         << "，跳过 " << report.skipped.size() << "\n";
                   for (const QString &s : report.skipped)
                       c.err << "跳过（表或字段不存在）：" << s << "\n";
                   // With a target named as well, the command goes on and prints that target's
                   // rows as the job left them.
                   if (target.isEmpty())
                       return 0;
               }

               FieldDisplaySettings settings(project, target, kind);
               // A name and kind that match nothing give an empty set of rows, reported with code
               // 1 before any change is tried.
               if (settings.rowCount() == 0) {
                   c.err << QStringLiteral("没有显示名为“%1”、类别为 %2 的查询表").arg(target).arg(kind) << "\n";
                   return 1;
               }
               try {
                   if (!moveField.isEmpty()) {
                       settings.move(fieldRow(settings, moveField), direction == "up"
                                                                        ? FieldDisplaySettings::Direction::Up
                                                                        : FieldDisplaySettings::Direction::Down);
                   } else if (!set.isEmpty()) {
                       // The three values are used in the order field, column, value; the field
                       // becomes a row number first.
                       settings.setValue(fieldRow(settings, set[0]), set[1], set[2]);
                   }
                   // Leaving the settings as the window does on closing.
                   if (!moveField.isEmpty() || !set.isEmpty())
                       if (settings.applyCloseRule())
                           c.err << "没有显示的字段，已重新显示前面的字段\n";
               } catch (const query::FieldSettingsError &e) {
                   c.err << e.message() << "\n";
                   return 1;
               }
               printRows(settings, c.out);
               return 0;
           });
