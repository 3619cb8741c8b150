// The search of the client's source database.
#include "command.h"

#include "books/database_search.h"
#include "import/client_source.h"
#include "flow/flow_runner.h"

#include <QDir>
#include <QRegularExpression>

// The project's template, or the one given, supplies the data source settings; a source is opened
// from them, its tables are listed, and either that list is printed or the value is looked for in
// the chosen tables. Hits reach the output through the callbacks of a Sink.
AD_COMMAND("dbsearch",
           "--project 项目 值 [--tables 表,…] [--template 模板] [--source 路径] | --project 项目 --list",
           "数据库查找：在项目模板数据源的库表中查找含该值的字段，输出表名、行号、字段名、字段值（制表符分隔），"
           "最多30000条；--list 列出有数据的库表",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               const QString key = adtool::takeOption(args, "--project");
               const QString tablesText = adtool::takeOption(args, "--tables");
               QString mbmc = adtool::takeOption(args, "--template");
               const QString sourcePath = adtool::takeOption(args, "--source");
               const bool list = args.removeAll("--list") > 0;
               if (key.isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少 --project")};
               // After the options are removed, the single word left is the value to search for.
               // With --list there is no value, so nothing may be left.
               if (!list && args.size() != 1)
                   throw adtool::UsageError{QStringLiteral("用法：dbsearch --project 项目 值 [--tables 表,…]")};
               if (list && !args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
               adtool::projectDatabasePath(c, key);  // the project must exist
               // Opened read-only because the system database serves just to look up the template
               // and its settings.
               auto system = db::Database::open(c.requireHome() + "DATA/mhsys.db", db::Database::Mode::ReadOnly);
               if (mbmc.isEmpty())
                   mbmc = import::requireProjectTemplate(*system, key);
               import::DataSourceSettings settings = import::TemplateStore(*system).load(mbmc).source;
               // Replaces the path alone; the other settings still come from the template. A
               // relative path is resolved against the current directory.
               if (!sourcePath.isEmpty())
                   settings.path = QDir(sourcePath).absolutePath();
               const auto factory = books::dbsearch::sourceOf(settings, c.home + "WORK/" + key + "/", mbmc);
               try {
                   // The source is created inside the try, so a SearchFailed raised while opening
                   // it is reported like one raised during the search.
                   std::unique_ptr<import::ClientSource> source = factory();
                   const QStringList offered =
                       books::dbsearch::listTables(*source, books::dbsearch::listsEveryTable(settings));
                   if (list) {
                       for (const QString &t : offered)
                           c.out << t << "\n";
                       return 0;
                   }
                   QStringList tables = offered;
                   // Without --tables every offered table is searched. With it the list is rebuilt
                   // from the names given, and empty parts are dropped: "a,,b" gives two names.
                   if (!tablesText.isEmpty()) {
                       tables.clear();
                       for (const QString &t : tablesText.split(',', Qt::SkipEmptyParts)) {
                           // indexOf with a regular expression matches the whole entry, not a part
                           // of it. Escaping makes characters such as "." or "$" in a table name
                           // literal, and the option ignores case. The entry from the offered list
                           // is then used, so " abc" finds "ABC" and the search gets the source's
                           // own spelling.
                           const int at = int(offered.indexOf(QRegularExpression(
                               QRegularExpression::escape(t.trimmed()), QRegularExpression::CaseInsensitiveOption)));
                           if (at < 0)
                               throw adtool::UsageError{QStringLiteral("数据源中没有有数据的库表“%1”").arg(t)};
                           tables << offered[at];
                       }
                   }
                   books::dbsearch::Sink sink;
                   sink.hit = [&](const QString &line) {
                       const auto p = books::dbsearch::parseHitLine(line);
                       // The marker is 7 characters long: two spaces, the three of 字段值, a colon
                       // and a space. The value is what follows its first occurrence up to the end
                       // of the line, so a line ending in "  字段值: 100" gives "100". The number has
                       // to change with the marker.
                       const QString value = line.mid(line.indexOf(QStringLiteral("  字段值: ")) + 7);
                       c.out << p.table << "\t" << p.row << "\t" << p.field << "\t" << adtool::tsvCell(value) << "\n";
                   };
                   sink.limitReached = [&] {
                       c.err << QStringLiteral("查找出的记录太多，最多只能显示30000条查找结果！") << "\n";
                   };
                   // The search expects a stop flag; nothing in this command sets it.
                   std::atomic_bool stop{false};
                   books::dbsearch::search(*source, tables, args.first(), stop, sink);
               } catch (const books::dbsearch::SearchFailed &f) {
                   c.err << f.message << "\n";
                   return 1;
               }
               return 0;
           });
