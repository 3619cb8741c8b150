// The summary analysis over a table of the query dictionary.
#include "analysis_project.h"
#include "command.h"

#include "analysis/summary_analysis.h"

namespace {

// Calls takeOption until it returns a null string, which works because each call also removes the
// option it found from args. Values keep their command-line order: "--field a --field b:sum" gives
// ["a", "b:sum"]. The test is isNull, so a value that is empty but not null does not end the loop.
QStringList takeAll(QStringList &args, const QString &name)
{
    QStringList values;
    for (QString v = adtool::takeOption(args, name); !v.isNull(); v = adtool::takeOption(args, name))
        values << v;
    return values;
}

} // namespace

AD_COMMAND("summary-analysis",
           "--project 项目 --table \"种类-显示名\" --main 字段 [--secondary 字段] [--choose 值,…] "
           "[--field 字段[:sum][:sort]]… [--where \"and|or 字段 运算 值\"]… [--unique] (--detail N | --summary)",
           "汇总分析：按主（副）汇总项目生成各值的明细表和汇总表，输出其一（制表符分隔）",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               const QString key = adtool::takeOption(args, "--project");
               const QString table = adtool::takeOption(args, "--table");
               const QString main = adtool::takeOption(args, "--main");
               const QString secondary = adtool::takeOption(args, "--secondary");
               const QString choose = adtool::takeOption(args, "--choose");
               const QString detail = adtool::takeOption(args, "--detail");
               const QStringList fields = takeAll(args, "--field");
               const QStringList wheres = takeAll(args, "--where");
               // removeAll returns the number removed, so repeating a flag does no harm, and both
               // flags are gone before the leftover check below.
               const bool unique = args.removeAll("--unique") > 0;
               const bool summary = args.removeAll("--summary") > 0;
               if (!args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
               if (table.isEmpty() || main.isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少 --table 或 --main")};
               // True when both or neither are given: with neither, isEmpty() and !summary are
               // both true; with both, they are both false. Exactly one output choice passes.
               if (detail.isEmpty() == !summary)
                   throw adtool::UsageError{QStringLiteral("请给出 --detail N 或 --summary 之一")};
               bool numberOk = false;
               const int n = detail.toInt(&numberOk);
               // With --summary the text is empty, so this check is skipped and n stays 0 without
               // being used.
               if (!detail.isEmpty() && (!numberOk || n < 0))
                   throw adtool::UsageError{QStringLiteral("--detail 要一个从 0 起的序号")};

               db::DatabasePtr db = adtool::openAnalysisProject(c, key);
               analysis::SummaryAnalysis s(*db);
               try {
                   if (!s.tableList().contains(table))
                       throw analysis::SummaryError{QStringLiteral("数据字典中没有“%1”").arg(table)};
                   // Tested ahead of generateItems, because a false result from that call is
                   // reported as a missing main field.
                   if (!secondary.isEmpty() && !s.resolve(table + "." + secondary))
                       throw analysis::SummaryError{QStringLiteral("副项目字段“%1”在数据字典中找不到").arg(secondary)};
                   if (!s.generateItems(table, main, secondary))
                       throw analysis::SummaryError{QStringLiteral("主项目字段“%1”在数据字典中找不到").arg(main)};
                   // Without --choose the selection left by generateItems stands. With "A,B" list
                   // 1 is first cleared as a whole, then A and B are switched on one by one.
                   if (!choose.isNull()) {
                       s.chooseAll(1, false);
                       for (const QString &v : choose.split(','))
                           s.choose(1, v, true);
                   }
                   for (const QString &f : fields) {
                       QStringList parts = f.split(':');
                       const QString name = parts.takeFirst();
                       s.addReportField(table, name);
                       // Works on a copy of the row just added, so updateReportField must hand it
                       // back and no other field may be added in between.
                       analysis::ReportField rf = s.reportFields().last();
                       // A bare field name keeps the flags addReportField gave it. Any suffix sets
                       // both flags, so "x:sum" gives hzzd true and pxzd false.
                       if (!parts.isEmpty()) {
                           rf.hzzd = parts.contains("sum");
                           rf.pxzd = parts.contains("sort");
                       }
                       s.updateReportField(rf);
                   }
                   for (const QString &w : wheres) {
                       QStringList parts = w.split(' ', Qt::SkipEmptyParts);
                       // Three parts are enough, so an operator may stand without a value and
                       // zdtjval is then empty.
                       if (parts.size() < 3 || (parts[0] != "and" && parts[0] != "or"))
                           throw adtool::UsageError{QStringLiteral("条件要写成“and|or 字段 运算 值”：") + w};
                       const QString andor = parts.takeFirst();
                       const QString field = parts.takeFirst();
                       const QString op = parts.takeFirst();
                       // A field written with a dot names its own table; otherwise the --table
                       // value is put in front. The split below is at the first dot, so later dots
                       // stay in the field part.
                       const QString ref = field.contains('.') ? field : table + "." + field;
                       s.addCondition(ref.section('.', 0, 0), ref.section('.', 1));
                       analysis::ReportCondition rc = s.conditions().last();
                       rc.andor = andor;
                       rc.zdtj = op;
                       // Puts a value containing spaces together again: "and F = a b" ends with "a
                       // b". Runs of spaces shrink to one, since the split dropped empty parts.
                       rc.zdtjval = parts.join(' ');
                       s.updateCondition(rc);
                   }
                   // Has to follow the choices, fields and conditions above, and the SQL read
                   // below comes from the same object after this call.
                   s.generateReport(unique);
               } catch (const analysis::SummaryError &e) {
                   c.err << e.message << "\n";
                   return 1;
               } catch (const db::DbError &e) {
                   c.err << e.fullText() << "\n";
                   return 1;
               }
               // Empty SQL is the sign that the requested table does not exist, such as a detail
               // number past the last one; it ends with exit code 1.
               const QString sql = summary ? s.summarySql() : s.detailSql(n);
               if (sql.isEmpty()) {
                   c.err << (summary ? QStringLiteral("没有汇总表") : QStringLiteral("没有第%1个明细表").arg(n)) << "\n";
                   return 1;
               }
               adtool::printResult(c, *db, sql);
               return 0;
           });
