/*
 * Two commands that work on the import templates kept in the system database. One prints a
 * template's field mapping as text or loads such text back; the other creates a target table
 * structure from a client's table. Both take the action word first, then the options, and open the
 * system database only after the action has been recognised. Both also require that the named
 * template exists before any store object is used on it.
 */
#include "command.h"

#include "import/client_tables.h"
#include "import/mapping_text.h"
#include "import/structure_store.h"
#include "import/template_store.h"
#include "platform/db/database.h"

#include <QFileInfo>

namespace {

// Opens mhsys.db under the home directory. The existence test comes first so that a wrong home is
// reported as a usage error with the full path.
ad::db::DatabasePtr systemDatabase(const adtool::Context &c)
{
    const QString path = c.requireHome() + "DATA/mhsys.db";
    if (!QFileInfo::exists(path))
        throw adtool::UsageError{QStringLiteral("系统数据库不存在：") + path};
    return ad::db::Database::open(path);
}

// The empty name has its own message, so that a forgotten option is not reported as an unknown
// template.
void requireTemplate(ad::db::Database &system, const QString &name)
{
    if (name.isEmpty())
        throw adtool::UsageError{QStringLiteral("缺少 --template")};
    if (!ad::import::TemplateStore(system).exists(name))
        throw adtool::UsageError{QStringLiteral("没有这个模板：") + name};
}

} // namespace

AD_COMMAND("mapping", "show|load --template 模板 [--table 转入库] [文件]",
           "显示或写入会计流模板的数据对应关系（主库、对应项、条件、日期格式、串联），与“编辑数据对应关系”窗口相同",
           [](adtool::Context &c) {
               using namespace ad::import;
               QStringList args = c.args;
               // The first argument is taken as the action before the options are read, so
               // "mapping --template X show" is refused: its action would be "--template".
               const QString action = args.isEmpty() ? QString() : args.takeFirst();
               const QString name = adtool::takeOption(args, "--template");
               const QString table = adtool::takeOption(args, "--table");
               if (action != "show" && action != "load")
                   throw adtool::UsageError{QStringLiteral("未知操作：应为 show 或 load")};
               auto system = systemDatabase(c);
               requireTemplate(*system, name);
               MappingStore store(*system, name);
               if (action == "show") {
                   if (!args.isEmpty())
                       throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
                   // Starts with all target tables of the template and is cut down to one if
                   // --table is given. The name must match exactly, including case.
                   QStringList tables = store.targetTables();
                   if (!table.isEmpty()) {
                       const int at = tables.indexOf(table);
                       if (at < 0)
                           throw adtool::UsageError{QStringLiteral("模板没有转入库：") + table};
                       tables = {tables[at]};
                   }
                   c.out << mappingText(store, tables);
                   return 0;
               }
               if (args.size() != 1)
                   throw adtool::UsageError{QStringLiteral("mapping load 需要一个文件")};
               // The file is read in full before anything is written, so an unreadable file leaves
               // the template as it was.
               const QString text = adtool::readSmallTextFile(args.first(), QStringLiteral("对应关系文件"));
               try {
                   loadMappingText(store, text);
               } catch (const ad::db::DbError &e) {
                   c.err << e.message() << "\n";
                   return 1;
               }
               c.out << QStringLiteral("已写入模板“%1”的数据对应关系\n").arg(name);
               return 0;
           });

AD_COMMAND("structure", "from-table --template 模板 --table 客户库 --name 转入库中文名",
           "由客户库的结构自动增加转入表结构（与“自动转入表结构”窗口相同）",
           [](adtool::Context &c) {
               using namespace ad::import;
               QStringList args = c.args;
               const QString action = args.isEmpty() ? QString() : args.takeFirst();
               const QString name = adtool::takeOption(args, "--template");
               const QString client = adtool::takeOption(args, "--table");
               const QString target = adtool::takeOption(args, "--name");
               if (action != "from-table")
                   throw adtool::UsageError{QStringLiteral("未知操作：应为 from-table")};
               if (!args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
               // The target name is judged after trimming, so a name made only of blanks counts as
               // missing.
               if (client.isEmpty() || target.trimmed().isEmpty())
                   throw adtool::UsageError{QStringLiteral("需要 --table 客户库 和 --name 转入库中文名")};
               auto system = systemDatabase(c);
               requireTemplate(*system, name);
               QString error;
               // A null result means the client's tables could not be had, and the reason is then
               // in error.
               auto tables = ClientTables::ofTemplate(*system, name, &error);
               if (!tables) {
                   c.err << error << "\n";
                   return 1;
               }
               // The name as the editors list it; the extension may be left out.
               QString listed;
               // A full match, ignoring case, always wins, even over a base name found earlier. A
               // base name counts only while nothing has been found, so for "kmye" the first of
               // "kmye.dbf" and "kmye.xls" is taken, unless a table called just "kmye" is listed
               // too.
               for (const QString &t : tables->allTables())
                   if (t.compare(client, Qt::CaseInsensitive) == 0
                       || (listed.isEmpty() && QFileInfo(t).completeBaseName().compare(client, Qt::CaseInsensitive) == 0))
                       listed = t;
               // A name not found gives a null cursor without trying to open anything, and so
               // shares the message for a table that would not open.
               auto cursor = listed.isEmpty() ? nullptr : tables->source()->open(listed, &error);
               if (!cursor) {
                   c.err << QStringLiteral("客户数据中没有表“%1”").arg(client) << "\n";
                   return 1;
               }
               // The cursor has to stand on a record before its fields are used below, so a table
               // without records is refused.
               if (!cursor->next()) {
                   c.err << QStringLiteral("客户库“%1”没有记录").arg(listed) << "\n";
                   return 1;
               }
               // The return value is the reason for a refusal; an empty text means the structure
               // was added.
               const QString refused = StructureStore(*system, name).fromClientTable(target, listed, cursor->fields());
               if (!refused.isEmpty()) {
                   c.err << refused << "\n";
                   return 1;
               }
               // Both names are filled in by one call, so a "%2" inside the client table's name is
               // not taken for the second place.
               c.out << QStringLiteral("已由客户库“%1”增加转入库“%2”（%3个字段）\n")
                            .arg(listed, target.trimmed())
                            .arg(cursor->fields().size());
               return 0;
           });
