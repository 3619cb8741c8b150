// Inventory movements of one item and the costing of its issues.
#include "analysis_project.h"
#include "command.h"

#include "analysis/costing.h"
#include "app/input_checks.h"
#include "analysis/inventory_entry.h"
#include "analysis/inventory_window.h"
#include "window_shot.h"

#include <QComboBox>

namespace {

using namespace ad;

// Fields of the entry panel given as options; absent ones keep `base`.
analysis::MovementEntry entryFrom(QStringList &args, analysis::MovementEntry base)
{
    // Each option is paired with a pointer to the member it fills, so a new field needs only a new
    // row here. The date and serial are left out because the command handles them itself.
    const struct {
        const char *option;
        QString analysis::MovementEntry::*field;
    } fields[] = {
        {"--quantity", &analysis::MovementEntry::quantity}, {"--price", &analysis::MovementEntry::price},
        {"--amount", &analysis::MovementEntry::amount},     {"--type", &analysis::MovementEntry::type},
        {"--code", &analysis::MovementEntry::code},         {"--actual", &analysis::MovementEntry::actual},
        {"--difference", &analysis::MovementEntry::difference},
        {"--method-note", &analysis::MovementEntry::method},
    };
    for (const auto &f : fields) {
        const QString v = adtool::takeOption(args, QString::fromLatin1(f.option));
        // Null means the option was absent and keeps the base value. An option given with a blank
        // value is not null, so it can be used to empty a field during an edit.
        if (!v.isNull())
            base.*f.field = v;
    }
    return base;
}

QString text(const QVariant &v)
{
    if (v.isNull())
        return {};
    return QString::number(v.toDouble(), 'g', 15);
}

} // namespace

// The shared options are taken first, then the action word, then the options that belong to that
// action. Each action does its work on the database before calling shot(), so the pictures show
// the result. Errors from the inventory, costing and database layers are printed and return 1,
// while UsageError passes through to the caller.
AD_COMMAND("inventory",
           "--project 项目 --item 名称 (list | add --date yyyymmdd --serial N --quantity Q --price P --amount A "
           "--type 转入|发出|非正常发出 [--code C] [--actual X] [--difference D] [--method-note M] "
           "| edit --date D --serial N [--new-date D2] [--new-serial N2] [字段…] | delete --date D --serial N "
           "| cost --method 名称) [--show 截图.png] [--show-picker 截图.png]",
           "存货计价：列出、增加、修改（给出新日期或新序号时另存一条记录，原记录保留）、删除一个存货的收发记录，或按计价方法计算发出成本与结存；--show 存窗口截图，--show-picker 存存货名称选择截图",
           [](adtool::Context &c) {
               QStringList args = c.args;
               const QString key = adtool::takeOption(args, "--project");
               const QString item = adtool::takeOption(args, "--item");
               const QString show = adtool::takeShotOption(args);
               const QString showPicker = adtool::takeShotOption(args, "--show-picker");
               if (args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少 list、add、edit、delete 或 cost")};
               // The action is the first argument left once the shared options are gone, so it
               // must come before its own options: add --date D works, but --date D add would read
               // --date as the action.
               const QString action = args.takeFirst();
               if (item.trimmed().isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少 --item")};
               adtool::refuseProblem(app::nameProblem(item, QStringLiteral("--item")));
               db::DatabasePtr db = adtool::openAnalysisProject(c, key);
               // Only an entry adds an item: the rest act on one the records hold.
               if (action != "add" && db->scalar("SELECT COUNT(*) FROM CHK WHERE CHMC = ?1", {item}).toInt() == 0)
                   throw adtool::UsageError{QStringLiteral("存货收发记录中没有“%1”").arg(item)};
               QString methodName;
               // Everything is captured by reference, so a method name filled in later by the cost
               // action is seen when this is called. It returns the exit code for the whole
               // command, 0 when no picture was asked for.
               auto shot = [&]() {
                   if (!show.isEmpty()) {
                       analysis::TLCHF w(db);
                       // An item absent from the list is added first, because findText would
                       // otherwise give -1 and leave nothing selected.
                       if (w.itemList()->findText(item) < 0)
                           w.itemList()->addItem(item);
                       w.itemList()->setCurrentIndex(w.itemList()->findText(item));
                       // Only the cost action sets a method name; for the others, the window keeps
                       // its own choice.
                       if (!methodName.isEmpty())
                           w.methodList()->setCurrentText(methodName);
                       if (!adtool::saveWindowShot(c, w, show))
                           return 1;
                   }
                   if (!showPicker.isEmpty()) {
                       analysis::Tchmcf picker(db);
                       if (!adtool::saveWindowShot(c, picker, showPicker))
                           return 1;
                   }
                   return 0;
               };
               // These thirteen titles label the columns of movementsSql() by position, for both
               // list and cost, so a change in that statement's columns has to be made here as
               // well.
               const QStringList header{"日期",     "序号",     "数量",     "单价",   "金额",   "类型",      "结存数量",
                                        "结存单价", "结存金额", "实转金额", "差异额", "差异率", "结存差异额"};
               try {
                   if (action == "list") {
                       if (!args.isEmpty())
                           throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
                       adtool::printResult(c, *db, analysis::movementsSql(), {item}, header);
                       return shot();
                   }
                   if (action == "cost") {
                       methodName = adtool::takeOption(args, "--method");
                       // An unknown or missing method gives no value, and the message then lists
                       // the accepted names from the same module that parses them.
                       const auto method = analysis::costingMethod(methodName);
                       if (!method)
                           throw adtool::UsageError{QStringLiteral("--method 只能是 ") +
                                                    analysis::costingMethodNames().join("、")};
                       // The costing writes its results to the database; the query below takes
                       // only the item name, so it has to run afterwards to show them.
                       analysis::runCosting(*db, item, *method);
                       adtool::printResult(c, *db, analysis::movementsSql(), {item}, header);
                       return shot();
                   }
                   const QString date = adtool::takeOption(args, "--date");
                   const QString serial = adtool::takeOption(args, "--serial");
                   if (action == "delete") {
                       // A record is identified by item, date and serial together. False means
                       // nothing matched and is reported as an error, not ignored.
                       if (!analysis::deleteMovement(*db, item, date.trimmed(), serial.toLongLong())) {
                           c.err << QStringLiteral("没有该日期及序号的记录") << "\n";
                           return 1;
                       }
                       return shot();
                   }
                   // New is the starting mode for add; edit replaces it once the stored row has
                   // been found.
                   analysis::EntryMode mode = analysis::EntryMode::New;
                   analysis::MovementEntry entry;
                   entry.date = date;
                   entry.serial = serial;
                   if (action == "edit") {
                       // As a double click loads the row into the panel.
                       const QVector<QVariantList> rows = db->rows(
                           "SELECT CHRQ, CHXH, CHSL, CHDJ, CHJE, CHLX, chbh, chje1, chje2, CHFF FROM CHK "
                           "WHERE CHMC = ?1 AND CHRQ = ?2 AND CHXH = ?3",
                           {item, date.trimmed(), serial.toLongLong()});
                       // An edit needs an existing row to start from; without this check, first()
                       // would be called on an empty list.
                       if (rows.isEmpty()) {
                           c.err << QStringLiteral("没有该日期及序号的记录") << "\n";
                           return 1;
                       }
                       const QVariantList &r = rows.first();
                       mode = analysis::EntryMode::Edit;
                       // The values are assigned by position, so the column order of the SELECT
                       // and the member order of MovementEntry must stay in step. Numeric columns
                       // go through text() to keep null as an empty field.
                       entry = {r[0].toString(), r[1].toString(), text(r[2]), text(r[3]), text(r[4]),
                                r[5].toString(), r[6].toString(), text(r[7]), text(r[8]), r[9].toString()};
                       // These replace the key that the row was loaded by. saveMovement receives
                       // only the changed entry, not the old date and serial, so it has no way to
                       // tell from its arguments which row was the source.
                       const QString newDate = adtool::takeOption(args, "--new-date");
                       const QString newSerial = adtool::takeOption(args, "--new-serial");
                       if (!newDate.isNull())
                           entry.date = newDate;
                       if (!newSerial.isNull())
                           entry.serial = newSerial;
                   } else if (action != "add") {
                       throw adtool::UsageError{QStringLiteral("未知的操作：") + action};
                   }
                   // For edit, the given options are laid over the stored row, and unmentioned
                   // fields keep their values. For add, the base holds only the date and serial.
                   entry = entryFrom(args, entry);
                   // This can only be checked after entryFrom has removed the field options, or
                   // they would be counted as extra.
                   if (!args.isEmpty())
                       throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
                   // False means the entry had no date and serial and nothing was saved, so the
                   // command returns 1 and makes no picture.
                   if (!analysis::saveMovement(*db, item, entry, mode)) {
                       c.err << QStringLiteral("日期与序号为空，未保存") << "\n";
                       return 1;
                   }
                   return shot();
               } catch (const analysis::InventoryError &e) {
                   c.err << e.message << "\n";
                   return 1;
               } catch (const analysis::CostingError &e) {
                   c.err << e.message << "\n";
                   return 1;
               } catch (const db::DbError &e) {
                   c.err << e.fullText() << "\n";
                   return 1;
               }
           });
