/*
 * Generates a set of books from a few options and writes it to a database file, optionally with a
 * folder of reference results. The options are parsed in full before the database is opened, so a
 * bad value leaves no file behind. The Oracle returned by the writing step supplies both the
 * optional folder and the totals printed at the end.
 */
#include "command.h"
#include "platform/db/database.h"
#include "sampledata/sample_books.h"

// Fills a project database with generated books, for trying the ledger and
// the book tools without client data.
AD_COMMAND("sample-books", "数据库文件 [--seed N] [--size tiny|small|large|行数] [--variant 变体] [--oracle 文件夹]",
           "把生成的示例账套写入项目数据库的 KMK、PZK、KMYE、WLK、CCPK1、ccpk2",
           [](adtool::Context &c) {
               using namespace ad::sampledata;
               if (c.args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少数据库文件")};
               Options o;
               QString oracleDir;
               QStringList variants;
               try {
                   // Argument 0 is the database file. The rest are read in pairs, with ++i
                   // stepping over the value: in "f --seed 5", i goes from 1 to 2.
                   for (int i = 1; i < c.args.size(); ++i) {
                       const QString &a = c.args[i];
                       if (i + 1 >= c.args.size())
                           throw adtool::UsageError{QStringLiteral("参数 %1 缺少取值").arg(a)};
                       const QString v = c.args[++i];
                       if (a == "--seed") {
                           o.seed = parseSeed(v);
                       } else if (a == "--size") {
                           o.lines = parseSize(v);
                       } else if (a == "--variant") {
                           // Repeated --variant options add up, while for the others the last one
                           // counts.
                           variants << v;
                       } else if (a == "--oracle") {
                           oracleDir = v;
                       } else {
                           throw adtool::UsageError{QStringLiteral("不认识的参数：%1").arg(a)};
                       }
                   }
                   o.variants = parseVariants(variants);
                   // Checked before the open, because Create mode may make the file.
                   adtool::refuseOutputFile(c.args[0], QStringLiteral("数据库文件"));
                   auto db = ad::db::Database::open(c.args[0], ad::db::Database::Mode::Create);
                   const Oracle oracle = writeProjectBooks(*db, o);
                   if (!oracleDir.isEmpty())
                       writeOracle(oracle, o, oracleDir);
                   c.out << QStringLiteral("已写入凭证 %1 张，分录 %2 行\n")
                                .arg(oracle.summary.vouchers)
                                .arg(oracle.summary.lines);
               } catch (const SampleDataError &e) {
                   // Errors from the generator, including those of the value parsers, are shown as
                   // usage errors.
                   throw adtool::UsageError{e.message()};
               }
               return 0;
           });
