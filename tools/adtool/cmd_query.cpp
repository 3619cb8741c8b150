/*
 * Runs one saved query object of a project and prints the generated SQL followed by its rows.
 * Conditions from the command line are parsed, checked against the object's fields and written to
 * the table the query builder reads, inside a transaction that is not committed. The builder then
 * turns the stored rows into SQL, which is printed and run on the same connection. A result window
 * can be pictured as well, and it must be gone before the transaction ends.
 */
#include "command.h"
#include "window_shot.h"

#include "app/app_state.h"
#include "platform/db/jet_translator.h"
#include "platform/db/query_model.h"
#include "query/condition_list.h"
#include "query/query_engine.h"
#include "query/result_window.h"
#include "query/sampling.h"

#include <QApplication>

namespace {

using ad::query::ConditionRow;

// bh is the row's number, counted from 1 in the order of the --where options. The parser's own
// error is turned into a usage error that quotes the text.
ConditionRow parseWhere(const QString &text, int bh)
{
    try {
        return ad::query::parseCondition(text, bh);
    } catch (const ad::query::ConditionError &) {
        throw adtool::UsageError{QStringLiteral("--where 应写成“[and|or] [(]字段 运算 [值][)]”：") + text};
    }
}

void checkWhereRows(const QVector<ConditionRow> &rows, const QStringList &texts, const QStringList &fields)
{
    // Throws and so does not return; the code after a call relies on that, such as removeLast on a
    // list that must not be empty. Index 0 is reported as the first --where.
    auto refuse = [&](int i, const QString &why) {
        throw adtool::UsageError{QStringLiteral("第%1个 --where（“%2”）：%3").arg(i + 1).arg(texts[i], why)};
    };
    // Brackets pair as the builder pairs them: a row with both is a group
    // of its own and groups may nest.
    QVector<int> open;
    // The stack holds the rows whose bracket is still open. With "(A", "(B)" and "C)", row 0 is
    // pushed, row 1 pairs with itself and changes nothing, and row 2 takes row 0 off, so the list
    // ends empty.
    for (int i = 0; i < rows.size(); ++i) {
        const ConditionRow &r = rows[i];
        if (!fields.contains(r.zdnamec))
            refuse(i, QStringLiteral("查询对象没有字段“%1”").arg(r.zdnamec));
        const bool opens = r.kh1 == "1", closes = r.kh2 == "1";
        if (opens && !closes)
            open << i;
        else if (closes && !opens) {
            if (open.isEmpty())
                refuse(i, QStringLiteral("“)”没有配对的“(”"));
            open.removeLast();
        }
    }
    // Names the latest bracket still open. With "(A", "(B" and "C)", the third row closes the
    // second, so the first is reported.
    if (!open.isEmpty())
        refuse(open.last(), QStringLiteral("“(”没有配对的“)”"));
}

void printResult(QTextStream &out, ad::db::Database &db, const QString &jetSql)
{
    ad::db::Statement st = ad::db::jet::prepare(db, jetSql);
    QStringList names;
    for (int i = 0; i < st.columnCount(); ++i)
        names << st.columnName(i);
    // The header is written before the first row is fetched, so a query without matches still
    // prints its column names.
    out << names.join('\t') << "\n";
    while (st.next()) {
        QStringList cells;
        for (int i = 0; i < st.columnCount(); ++i)
            cells << adtool::tsvCell(st.value(i));
        out << cells.join('\t') << "\n";
    }
}

} // namespace

AD_COMMAND("query",
           "--project 项目 --target 名称 --kind N [--where \"[and|or] [(]字段 运算 [值][)]\"]… [--same-voucher] "
           "[--preview] [--show 截图.png]",
           "按查询条件查询一个查询对象：先输出生成的SQL，再以“--”行隔开输出结果（制表符分隔）；"
           "--where 的条件只用于本次查询，已保存的条件不变",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               const QString key = adtool::takeOption(args, "--project");
               const QString target = adtool::takeOption(args, "--target");
               const QString kindText = adtool::takeOption(args, "--kind");
               const QString shot = adtool::takeShotOption(args);
               QStringList wheres;
               // Ends on a null string, not on an empty one, so an empty --where value is kept and
               // reaches the parser instead of ending the list.
               for (QString w; !(w = adtool::takeOption(args, "--where")).isNull();)
                   wheres << w;
               const bool sameVoucher = args.removeAll("--same-voucher") > 0;
               const bool preview = args.removeAll("--preview") > 0;
               if (!args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
               if (key.isEmpty() || target.isEmpty() || kindText.isEmpty())
                   throw adtool::UsageError{QStringLiteral("需要 --project、--target 和 --kind")};
               bool ok = false;
               const int klx = kindText.toInt(&ok);
               if (!ok)
                   throw adtool::UsageError{QStringLiteral("--kind 应为数字：") + kindText};

               db::DatabasePtr project = db::Database::open(adtool::projectDatabasePath(c, key));
               query::Tzqueryrunf1 &builder = query::queryBuilder();
               query::SamplingEngine::install();
               // Runs before the transaction starts, so what it sets up is not undone when the
               // conditions are rolled back.
               query::Tzqueryrunf1::ensureWorkTables(*project);
               if (project->scalar("SELECT COUNT(*) FROM zfind1v2 WHERE knamec = ?1 AND klx = ?2", {target, klx})
                       .toLongLong() == 0)
                   throw adtool::UsageError{QStringLiteral("查询对象“%1”（类别%2）不存在").arg(target).arg(klx)};

               // Conditions given here stand in for the saved ones during
               // this run only: everything is rolled back at the end.
               db::Transaction run(*project);
               // Without --where this block is skipped and the query uses the conditions saved for
               // the object.
               if (!wheres.isEmpty()) {
                   // The given conditions replace the saved ones and are not added to them. Rows
                   // of other objects, or of the same name with another klx, stay in place.
                   project->execute("DELETE FROM zfind3v2 WHERE knamec = ?1 AND klx = ?2", {target, klx});
                   auto insert = project->prepare(
                       "INSERT INTO zfind3v2 (knamec, klx, bh, andor, kh1, kh2, zdnamec, zdtj, zdtjvalue) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
                   // All texts are parsed and checked as a whole before the first insert, since
                   // brackets can be paired only across the full list.
                   QVector<ConditionRow> rows;
                   for (int i = 0; i < wheres.size(); ++i)
                       rows << parseWhere(wheres[i], i + 1);
                   // The window offers only real fields and whole brackets;
                   // here a row the query would quietly drop is refused.
                   checkWhereRows(rows, wheres, query::targetFieldNames(*project, target, klx));
                   for (const ConditionRow &r : rows) {
                       insert.bindAll({target, klx, r.bh, r.andor, r.kh1, r.kh2, r.zdnamec, r.zdtj, r.zdtjvalue});
                       insert.run();
                       // The statement is prepared once and used for each row, so it has to be
                       // reset before the next values are bound.
                       insert.reset();
                   }
               }
               query::BuiltQuery q;
               try {
                   // The preview call takes no voucher flag, so --same-voucher has no effect
                   // together with --preview.
                   q = preview ? builder.zgetshow1(*project, klx, target)
                               : builder.zgetsql(*project, sameVoucher ? 1 : 0, klx, target);
               } catch (const query::ConditionError &e) {
                   c.err << e.message() << "\n";
                   return 1;
               }
               if (q.statement.isEmpty()) {
                   c.err << QStringLiteral("“%1”没有要显示的字段").arg(target) << "\n";
                   return 1;
               }
               // Brackets the builder left out are reported on the error stream, and the query
               // still runs without them.
               for (const QString &dropped : q.droppedBrackets)
                   c.err << dropped << "\n";
               c.out << q.sql() << "\n--\n";
               printResult(c.out, *project, q.sql());
               // Sends the text out before a window is opened, so the result is complete even if
               // the picture then fails.
               c.out.flush();

               if (!shot.isEmpty() && !preview) {
                   app::state().cxcs = 0;
                   // The window is given the open connection and not the key, because the
                   // conditions are uncommitted and would not be visible on another connection.
                   query::Tzfindf2 *w = query::openResultWindow(project, target, klx, sameVoucher ? 1 : 0);
                   w->resize(1280, 720);
                   w->show();
                   // Lets the pending show and resize events run, so the picture is taken of a
                   // window that is laid out.
                   QApplication::processEvents();
                   // The result is kept until the window has been deleted; throwing straight away
                   // would leave the window alive while the transaction is undone.
                   const bool saved = adtool::savePicture(w->grab(), shot);
                   delete w;  // before the run's conditions are rolled back
                   if (!saved)
                       throw adtool::UsageError{QStringLiteral("截图无法保存：") + shot};
               }
               return 0;
           });
