/*
 * Works out one "#=" item formula for one month and prints its amount and remark as tab-separated
 * lines. Options are checked before the project database is opened, so a mistyped value never
 * reaches it. The stage then picks the table to read, and the field and remark names are checked
 * against that table's columns, because they become part of the SQL text. The checked choices are
 * packed into one column description, which the reports code evaluates together with the kind and
 * the formula. The adjustment kinds also need the roll-up refreshed before that evaluation.
 */
#include "command.h"
#include "stale_ledger.h"

#include "ledger/derived_tables.h"
#include "platform/db/database.h"
#include "reports/item_expressions.h"
#include "reports/rollup.h"

#include <QDate>

namespace {

using namespace ad;

// "+QMJFYE,-QMDFYE" into the select list and signs, each name checked
// against the table's columns.
void readFields(const QString &text, const QStringList &columns, reports::StatementColumn &column,
                QStringList &names)
{
    // The sign comes off before the bars, so "-|QMDFYE|" yields the sign "-", the absolute flag
    // "y" and the name QMDFYE. Written as "|-QMDFYE|", the minus would stay in the name and fail
    // the column check.
    for (QString f : text.split(u',', Qt::SkipEmptyParts)) {
        f = f.trimmed();
        QString sign = QStringLiteral("+");
        if (f.startsWith(u'+') || f.startsWith(u'-')) {
            sign = f.left(1);
            f.remove(0, 1);
        }
        bool absolute = false;
        // The size test keeps "|" and "||" from being cut down to an empty name; they go on
        // unchanged to the column check.
        if (f.startsWith(u'|') && f.endsWith(u'|') && f.size() > 2) {
            absolute = true;
            f = f.mid(1, f.size() - 2);
        }
        if (!columns.contains(f, Qt::CaseInsensitive))
            throw adtool::UsageError{QStringLiteral("表中没有字段：") + f};
        // The three lists grow together, so one index describes one field. The caller later
        // appends remark columns to names only, which leaves the amount fields first and the
        // entries without a sign after them.
        names << f;
        column.signs << sign;
        column.absolutes << (absolute ? QStringLiteral("y") : QStringLiteral("n"));
    }
    if (names.isEmpty())
        throw adtool::UsageError{QStringLiteral("--fields 中没有字段")};
}

} // namespace

AD_COMMAND("item",
           "--project 项目 --month YYYYMM [--stage 1|2|3|4] [--offset N] [--kind 0..6] [--side 借|贷] "
           "[--fields +QMJFYE,-QMDFYE] [--remarks KMMC] '#=项目公式'",
           "计算一个报表项目公式（#=…）在某月的金额和备注",
           [](adtool::Context &c) {
               QStringList args = c.args;
               const QString key = adtool::takeOption(args, "--project");
               const QString month = adtool::takeOption(args, "--month");
               const QString stageText = adtool::takeOption(args, "--stage");
               const QString offsetText = adtool::takeOption(args, "--offset");
               const QString kindText = adtool::takeOption(args, "--kind");
               const QString sideText = adtool::takeOption(args, "--side");
               QString fields = adtool::takeOption(args, "--fields");
               QString remarks = adtool::takeOption(args, "--remarks");
               if (args.size() != 1)
                   throw adtool::UsageError{QStringLiteral("应给出一个项目公式，如 '#=1122-1231'")};
               const QString item = args.first();
               if (!item.startsWith(QStringLiteral("#=")))
                   throw adtool::UsageError{QStringLiteral("项目公式应以 #= 开头：") + item};
               if (key.isEmpty() || month.isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少 --project 或 --month")};
               // Appending "01" lets QDate judge the month: 202303 becomes the valid 20230301,
               // while 202313 becomes 20231301 and is refused.
               if (month.size() != 6 || !QDate::fromString(month + "01", "yyyyMMdd").isValid())
                   throw adtool::UsageError{QStringLiteral("月份应为 YYYYMM，如 202303：%1").arg(month)};
               // Starts true because an omitted option skips toInt and leaves the flag alone. It
               // is reused below, so each conversion has to be checked before the next one.
               bool ok = true;
               const int stage = stageText.isEmpty() ? 1 : stageText.toInt(&ok);
               if (!ok || stage < 1 || stage > 4)
                   throw adtool::UsageError{QStringLiteral("--stage 应为 1 到 4：") + stageText};
               // Negative offsets are accepted, and -1 is the default; only text that is not an
               // integer is refused.
               const int offset = offsetText.isEmpty() ? -1 : offsetText.toInt(&ok);
               if (!ok)
                   throw adtool::UsageError{QStringLiteral("--offset 应为整数：") + offsetText};
               const int kind = kindText.isEmpty() ? 1 : kindText.toInt(&ok);
               if (!ok || kind < 0 || kind > 6)
                   throw adtool::UsageError{
                       QStringLiteral("--kind 应为 0（调整净额）、1（帐面数）、2 到 5（调整借贷、重分类借贷）或 6（方向）：") +
                       kindText};
               if (!sideText.isEmpty() && sideText != QStringLiteral("借") && sideText != QStringLiteral("贷"))
                   throw adtool::UsageError{QStringLiteral("--side 只能是 借 或 贷：") + sideText};

               // The adjustment kinds read the roll-up's totals, brought up to
               // date first as a statement computation does.
               const bool adjustments = kind == 0 || (kind >= 2 && kind <= 5);
               // Write access is asked for only where the roll-up will be refreshed, that is for
               // kinds 0 and 2 to 5. Kinds 1 and 6 open the project read only.
               auto project = db::Database::open(adtool::projectDatabasePath(c, key),
                                                 adjustments ? db::Database::Mode::ReadWrite
                                                             : db::Database::Mode::ReadOnly);
               // Every stage and kind reads the ledger or the entered trial balance.
               adtool::requireCurrentLedger(*project);
               const bool monthStatement = stage == reports::MonthStatement;
               const QString table = monthStatement ? ledger::readTable(*project, QStringLiteral("FLZ"))
                                                    : ledger::readTable(*project, QStringLiteral("FLZLR"));
               if (!project->tableExists(table))
                   throw adtool::UsageError{monthStatement ? QStringLiteral("分类帐没做")
                                                           : QStringLiteral("录入试算平衡表没做")};
               const QStringList columns = project->columns(table);
               reports::StatementColumn column;
               column.stage = stage;
               // No side gives -1, 借 gives 1 and 贷 gives 2. The last branch can stand for 贷
               // because other texts were refused above.
               column.accountSide = sideText.isEmpty() ? -1 : sideText == QStringLiteral("借") ? 1 : 2;
               column.monthOffset = offset;
               column.selectedMonth = month;
               column.lastMonth = month;
               QStringList names;
               readFields(fields.isEmpty() ? QStringLiteral("+QMJFYE,-QMDFYE") : fields, columns, column, names);
               // Only a null string gets the default; an empty one stays empty and adds no remark
               // column.
               if (remarks.isNull())
                   remarks = QStringLiteral("KMMC");
               for (const QString &r : remarks.split(u',', Qt::SkipEmptyParts)) {
                   if (!columns.contains(r.trimmed(), Qt::CaseInsensitive))
                       throw adtool::UsageError{QStringLiteral("表中没有字段：") + r};
                   names << r.trimmed();
               }
               column.keyLine = QStringLiteral(" where  (KMBH #=");
               // The query is a list of pieces, with the "#=" line as a piece of its own equal to
               // keyLine. With the default fields and remark the second piece reads
               // "QMJFYE,QMDFYE,KMMC".
               column.query = {" select ", names.join(u','), "from  " + table, column.keyLine, " ) "};
               // Only the month statement is narrowed by YF; for the other stages monthLine stays
               // unset and the query ends after the KMBH condition.
               if (monthStatement) {
                   column.monthLine = QStringLiteral(" and  (YF #=yf");
                   column.query << column.monthLine << " ) ";
               }
               // Kind 1 is the only kind not held to this check.
               if ((kind == 6 || adjustments) && !project->tableExists("FLZLR"))
                   throw adtool::UsageError{QStringLiteral("录入试算平衡表没做")};
               if (adjustments)
                   reports::zssphbinsertcol(*project);
               const reports::ItemValue v = reports::zgetkjgtocell(*project, column, kind, item);
               if (kind != 6)
                   c.out << "金额\t" << adtool::tsvCell(v.amount) << "\n";
               // Line breaks are folded so that the remark stays on one output line: "a\r\nb\r\n"
               // is printed as "a | b". Trimming comes before the last replacement, or the final
               // break would leave a trailing bar.
               c.out << "备注\t" << QString(v.remark).replace("\r\n", "\n").trimmed().replace("\n", " | ") << "\n";
               return 0;
           });
