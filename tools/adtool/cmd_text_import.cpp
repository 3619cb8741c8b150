// adtool schema-ini, import-txt, import-dbf: the text and dBASE tools of
// 专项工具 without their windows.
#include "command.h"

#include "import/batch_import.h"
#include "import/schema_ini_writer.h"
#include "import/text_to_database.h"
#include "platform/db/database.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Brings text and dBASE files into databases and writes schema.ini sections for text files.
// import-txt and import-dbf share runBatch, which lets a BatchImporter go through one directory,
// prints a line per result and derives the exit code from what was skipped or unreadable.
// schema-ini hands a directory and parsed separator settings to SchemaIniWriter, and txt2db
// imports named files by a specification stored in the target database. In each command the
// options are taken out of a copy of the arguments first, so the words left over are the directory
// or the files.
int runBatch(adtool::Context &c, ad::import::BatchImporter::Kind kind)
{
    using namespace ad;
    QStringList args = c.args;
    const QString key = adtool::takeOption(args, "--project");
    if (key.isEmpty() || args.size() != 1)
        throw adtool::UsageError{QStringLiteral("用法：--project 项目 目录")};
    auto project = db::Database::open(adtool::projectDatabasePath(c, key));
    import::BatchImporter importer(*project, kind, args[0]);
    const auto results = importer.run();
    // Counts files with unreadable values, not the values: three bad values in one file add 1.
    int unreadable = 0;
    for (const auto &r : results) {
        // An empty skip reason marks a file that was imported; a skipped one prints its reason in
        // place of table, row count and number.
        if (r.skipped.isEmpty())
            c.out << r.file << "\t" << r.table << "\t" << r.rows << "\t" << r.bh << "\n";
        else
            c.out << r.file << "\t" << QStringLiteral("跳过：") << r.skipped << "\n";
        for (const QString &m : r.unreadable)
            c.err << r.file << "\t" << m << "\n";
        unreadable += int(!r.unreadable.isEmpty());
    }
    // Unreadable values take precedence: the run then ends without the completion line. Skipped
    // files alone still print it, but also give exit code 1.
    if (unreadable > 0) {
        c.out << QStringLiteral("有值无法读取") << "\n";
        return 1;
    }
    c.out << QStringLiteral("完成") << "\n";
    return importer.skippedCount() > 0 ? 1 : 0;
}

} // namespace

AD_COMMAND("schema-ini", "目录 --sep tab|semicolon|comma|space|fixed|custom:X [--file 文件] [--no-best-width]",
           "按抽样结果为目录中的文本文件写 schema.ini 段（与“文本schema.ini”相同）", [](adtool::Context &c) {
               using namespace ad::import;
               QStringList args = c.args;
               const QString sepWord = adtool::takeOption(args, "--sep");
               const QString file = adtool::takeOption(args, "--file");
               // Has to be removed before the count below, which would otherwise take it for a
               // second directory.
               const bool noBest = args.removeAll("--no-best-width") > 0;
               if (args.size() != 1)
                   throw adtool::UsageError{QStringLiteral("需要一个目录")};
               if (!QDir(args[0]).exists())
                   throw adtool::UsageError{QStringLiteral("目录不存在：") + args[0]};
               // The result is empty when the word names no separator the parser knows, and the
               // command stops before a writer exists.
               auto settings = SchemaSettings::parse(sepWord);
               if (!settings)
                   throw adtool::UsageError{QStringLiteral("请选取字段分隔符")};
               settings->bestWidth = !noBest;
               SchemaIniWriter writer(args[0], *settings);
               // Declared outside the try because the exit code needs it at the end. It stays
               // empty with --file, where a problem shows up as a SchemaIniError instead.
               QStringList left;
               try {
                   if (!file.isEmpty()) {
                       writer.ztestzdnum(file);
                       c.out << file << "\n";
                   } else {
                       // Without --file the whole directory is sampled. Files that were left out
                       // do not stop the run; they are listed with their reasons and turn the exit
                       // code to 1.
                       for (const QString &f : writer.testAll())
                           c.out << f << "\n";
                       left = writer.leftOut();
                       for (const QString &why : left)
                           c.err << QStringLiteral("未写入：") << why << "\n";
                   }
               } catch (const SchemaIniError &e) {
                   c.err << e.message() << "\n";
                   return 1;
               }
               c.out << QStringLiteral("完成规格已写入") << QDir::toNativeSeparators(writer.schemaPath()) << QStringLiteral("中")
                     << "\n";
               return left.isEmpty() ? 0 : 1;
           });

AD_COMMAND("import-txt", "--project 项目 目录",
           "把目录中的全部 .TXT 文件导入项目库（表 DRTXT<名>，登记查询字典）；每个文件一行：表、行数、编号或跳过原因",
           [](adtool::Context &c) { return runBatch(c, ad::import::BatchImporter::Kind::Text); });

AD_COMMAND("import-dbf", "--project 项目 目录",
           "把目录中的全部 .DBF 文件导入项目库（表 DR<名>，登记查询字典）；每个文件一行：表、行数、编号或跳过原因",
           [](adtool::Context &c) { return runBatch(c, ad::import::BatchImporter::Kind::Dbase); });

AD_COMMAND("txt2db", "--db 数据库 --spec 导入规格 [--header] 文本文件…",
           "按数据库中的导入规格把文本文件逐个导入同名表（文件名第一个点之前），与“批量转入”相同",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               const QString file = adtool::takeOption(args, "--db");
               const QString spec = adtool::takeOption(args, "--spec");
               // Removed before the check below, so "--header" alone does not pass as a text file.
               const bool header = args.removeAll("--header") > 0;
               if (file.isEmpty() || spec.isEmpty() || args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("需要 --db、--spec 和至少一个文本文件")};
               if (!QFileInfo(file).isFile())
                   throw adtool::UsageError{QStringLiteral("数据库不存在：") + file};
               auto target = db::Database::open(file);
               // The rows appear only after the call has returned, since it hands back the results
               // of all files at once.
               for (const auto &r : import::textFilesToDatabase(*target, spec, header, args))
                   c.out << r.file << "\t" << r.table << "\t" << r.rows << "\n";
               return 0;
           });
