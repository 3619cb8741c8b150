// Voucher query, ledger review, multi-column ledger and counterpart analysis.
#include "command.h"
#include "app/books_generation.h"

#include "books/counterpart_analysis.h"
#include "books/ledger_review.h"
#include "books/multi_column_ledger.h"
#include "books/voucher_query.h"

namespace {

using ad::db::Database;
using ad::db::DatabasePtr;

// Prints a statement's rows under a header line of column names (or titles).
void printRows(QTextStream &out, Database &db, const QString &sql, const QVariantList &params,
               const QStringList &titles = {})
{
    // Columns without a title fall back to the name the statement gives them, so a short or empty
    // titles list still yields a full header. The header is printed even when the query returns no
    // rows.
    auto st = db.prepare(sql);
    st.bindAll(params);
    QStringList header;
    for (int i = 0; i < st.columnCount(); ++i)
        header << (i < titles.size() ? titles[i] : st.columnName(i));
    out << header.join('\t') << "\n";
    while (st.next()) {
        // tsvCell turns tabs and line breaks inside texts into blanks, so each row stays on one
        // line with as many cells as the header.
        QStringList cells;
        for (int i = 0; i < st.columnCount(); ++i)
            cells << adtool::tsvCell(st.value(i));
        out << cells.join('\t') << "\n";
    }
}

// Removes --project and its value from args, so that noMoreArguments can later treat what remains
// as an error. A missing or empty key is refused here; projectDatabasePath refuses a key that
// holds a path or has no database.
DatabasePtr openProject(adtool::Context &c, QStringList &args)
{
    const QString key = adtool::takeOption(args, "--project");
    if (key.isEmpty())
        throw adtool::UsageError{QStringLiteral("缺少 --project")};
    return Database::open(adtool::projectDatabasePath(c, key));
}

// Call this after the last takeOption or takeDateRange of a command: those remove what they
// recognise, so a misspelt option is still in args and is reported here instead of being ignored.
void noMoreArguments(const QStringList &args)
{
    if (!args.isEmpty())
        throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
}

// The table check comes first and short-circuits, so the count is not run when FLZ does not exist.
// A missing ledger and an empty one give the same message.
void requireLedger(Database &db)
{
    if (!db.tableExists("FLZ") || db.scalar(ad::app::ledgerSql(db, "SELECT count(*) FROM {FLZ}")).toLongLong() == 0)
        throw adtool::UsageError{QStringLiteral("分类帐没做")};
}

} // namespace

AD_COMMAND("vouchers", "--project 项目 [--date 前缀] [--number 凭证号] [--type 类型] [--summary 词]",
           "凭证查询：按日期前缀、凭证号、类型和摘要中的词列出凭证行（制表符分隔，首行为字段名）",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               DatabasePtr db = openProject(c, args);
               books::VoucherFilter f;
               f.date = adtool::takeOption(args, "--date");
               f.number = adtool::takeOption(args, "--number");
               f.type = adtool::takeOption(args, "--type");
               f.summary = adtool::takeOption(args, "--summary");
               noMoreArguments(args);
               // The filter becomes SQL text plus a separate parameter list, which printRows
               // binds, so the option values are not pasted into the statement here.
               const books::LedgerQuery q = books::VoucherQuery::find(f);
               try {
                   printRows(c.out, *db, q.sql(), q.params);
               } catch (const db::DbError &) {
                   // A database error while the rows are prepared or read is reported as an input
                   // error about the voucher database, not passed on as a DbError.
                   throw adtool::UsageError{QStringLiteral("检查凭证库")};
               }
               return 0;
           });

AD_COMMAND("review", "--project 项目",
           "分类帐审查：查上下级不平和凭证不平，输出两张结果表（制表符分隔）",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               DatabasePtr db = openProject(c, args);
               noMoreArguments(args);
               requireLedger(*db);
               // The review has to run before the two tables are printed: their queries come from
               // static functions that receive nothing from this run, so they read what is in the
               // database.
               const books::LedgerReview::Outcome out = books::LedgerReview(*db).run();
               c.out << "# " << QStringLiteral("上下级不平") << "\n";
               printRows(c.out, *db, books::LedgerReview::parentFindingsSql(), {}, books::LedgerReview::parentTitles());
               c.out << "# " << QStringLiteral("凭证不平") << "\n";
               printRows(c.out, *db, books::LedgerReview::voucherFindingsSql(), {},
                         books::LedgerReview::voucherTitles());
               // Messages go to the error stream, which keeps the two tables on the output clean
               // for other tools. Findings do not change the exit code, which stays 0.
               for (const QString &m : out.messages())
                   c.err << m << "\n";
               return 0;
           });

AD_COMMAND("multicolumn", "--project 项目 --account 科目 [--remove]",
           "多栏帐：建立科目的多栏帐并输出（制表符分隔，首行为栏目标题），或删除它",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               DatabasePtr db = openProject(c, args);
               const QString code = adtool::takeOption(args, "--account");
               // --remove is a flag without a value, so it is taken out directly and not through
               // takeOption. Giving it twice has the same effect as once.
               const bool remove = args.removeAll("--remove") > 0;
               noMoreArguments(args);
               if (code.isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少 --account")};
               books::MultiColumnLedger ledger(*db);
               // Removal comes before requireLedger, so a multi-column ledger can be removed even
               // when the project's ledger is missing or empty.
               if (remove) {
                   ledger.remove(code);
                   c.out << QStringLiteral("已删除多栏帐：") << code << "\n";
                   return 0;
               }
               requireLedger(*db);
               const QString name = db->scalar("SELECT KMMC FROM KMK WHERE KMBH = ?1", {code}).toString();
               // An empty name can mean an unknown account or a known one whose name is blank. The
               // count tells them apart, so an account with a blank name is still built.
               if (name.isEmpty() && db->scalar("SELECT count(*) FROM KMK WHERE KMBH = ?1", {code}).toInt() == 0)
                   throw adtool::UsageError{QStringLiteral("科目不存在：") + code};
               try {
                   ledger.build(code, name);
               } catch (const books::MultiColumnRefused &r) {
                   // Not even with --stale-ok: the table would join two generations.
                   if (app::ledgerIsStale(*db)) {
                       c.err << r.message << "\n";
                       return 1;
                   }
                   // With a current ledger the refusal is about the request itself and becomes a
                   // usage error with exit code 2; the stale case above ends with 1.
                   throw adtool::UsageError{r.message};
               }
               const books::MultiColumnLedger::View v = ledger.view(code);
               printRows(c.out, *db, v.sql, {}, v.titles);
               return 0;
           });

AD_COMMAND("counterpart", "--project 项目 --base 科目 [--from yyyymmdd --to yyyymmdd]",
           "多栏账目分析：基准科目的凭证按对方一级科目分栏列示（制表符分隔，首行为栏目名）",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               DatabasePtr db = openProject(c, args);
               const QString base = adtool::takeOption(args, "--base");
               // The range is optional here (false), so both dates may come back empty and are
               // filled in below.
               auto [from, to] = adtool::takeDateRange(args, false);
               noMoreArguments(args);
               if (base.isEmpty())
                   throw adtool::UsageError{QStringLiteral("请选择基准科目!")};
               // Without a range, every voucher of the books.
               if (from.isEmpty())
                   from = "00000000";
               // Each bound is filled in on its own. As eight-digit text, "00000000" sorts before
               // a date such as 20240131 and "99999999" after it, so the defaults exclude no date.
               if (to.isEmpty())
                   to = "99999999";
               books::CounterpartAnalysis analysis(*db);
               // An empty second part of firstLevel is taken to mean that the account does not
               // exist, which is reported before the analysis starts.
               if (analysis.firstLevel(base).second.isEmpty())
                   throw adtool::UsageError{QStringLiteral("科目不存在：") + base};
               try {
                   analysis.run(base, from, to);
               } catch (const books::CounterpartRefused &r) {
                   c.err << r.message << "\n";
                   return 1;
               }
               // whole() is static and knows nothing of this analysis object, so the query relies
               // on run having finished first. A refused run returns above and prints no table.
               const auto s = books::CounterpartAnalysis::whole();
               printRows(c.out, *db, s.sql(), s.params);
               return 0;
           });
