// adtool txt2000: the txt templates of 文本转入 without the window.
#include "command.h"

#include "import/text_definition_windows.h"
#include "platform/db/database.h"

#include <QDir>
#include <QFileInfo>

// Manages the txt templates and runs them over a directory of text files. One action word selects
// the branch, and each branch also tests the number of remaining words, so a known action with the
// wrong count matches none and ends in the usage error at the bottom. Template names are trimmed
// and put in upper case before they are looked up. The system database holds the template list,
// while the exchange file and the result databases are located from the DATA directory.
AD_COMMAND("txt2000", "list | add 模板 | export 模板 | import [模板] | run 模板 目录",
           "文本转入的 txt 模板：列出、增加、导出到 DATA/txtMB.db、从其导入，或把目录中的文本文件导入 DATA/<模板>文本导入2000数据库.db",
           [](adtool::Context &c) {
               using namespace ad;
               using namespace ad::import;
               const QString datapath = c.requireHome() + "DATA/";
               // Opened before the action is looked at, so even a mistyped action needs a home
               // directory and this database.
               auto system = db::Database::open(datapath + "mhsys.db");
               QStringList args = c.args;
               const QString action = args.isEmpty() ? QString() : args.takeFirst();
               try {
                   if (action == "list" && args.isEmpty()) {
                       for (const QString &t : txt2000::templates(*system))
                           c.out << t << "\n";
                       return 0;
                   }
                   if (action == "add" && args.size() == 1) {
                       txt2000::addTemplate(*system, datapath, args[0], false);
                       // addTemplate gets the name as typed; the message shows it in the
                       // normalised form the other actions look up, so " abc " is reported as
                       // "ABC".
                       c.out << QStringLiteral("已增加模板 %1，模板库 %2")
                                    .arg(args[0].trimmed().toUpper(),
                                         txt2000::templateDatabase(datapath, args[0].trimmed().toUpper()))
                             << "\n";
                       return 0;
                   }
                   if (action == "export" && args.size() == 1) {
                       // The lookup compares exactly, so the name must be in upper case first;
                       // "abc" then finds "ABC". The error message keeps the user's own spelling.
                       const QString name = args[0].trimmed().toUpper();
                       if (!txt2000::templates(*system).contains(name))
                           throw adtool::UsageError{QStringLiteral("没有这个txt模板：") + args[0]};
                       txt2000::exportTemplate(*system, datapath, name);
                       c.out << QStringLiteral("导出完成") << '\t' << txt2000::exchangeFile(datapath) << "\n";
                       return 0;
                   }
                   if (action == "import" && args.size() <= 1) {
                       // The exchange file decides which template is imported; the optional
                       // argument is only a check against picking up the wrong one, and ignores
                       // case. An empty name skips the check and leaves the outcome to
                       // importTemplate.
                       const QString name = txt2000::exchangeTemplateName(datapath);
                       if (!args.isEmpty() && name.compare(args[0].trimmed(), Qt::CaseInsensitive) != 0 && !name.isEmpty())
                           throw adtool::UsageError{QStringLiteral("交换文件中的模板是 %1，不是 %2").arg(name, args[0])};
                       txt2000::importTemplate(*system, datapath);
                       c.out << QStringLiteral("已导入模板 %1").arg(name) << "\n";
                       return 0;
                   }
                   if (action == "run" && args.size() == 2) {
                       const QString name = args[0].trimmed().toUpper();
                       if (!txt2000::templates(*system).contains(name))
                           throw adtool::UsageError{QStringLiteral("没有这个txt模板：") + args[0]};
                       // Tested here so that a wrong path is told apart from a directory without
                       // matching files.
                       if (!QDir(args[1]).exists())
                           throw adtool::UsageError{QStringLiteral("目录不存在：") + args[1]};
                       const auto result = txt2000::run(*system, datapath, name, QDir(args[1]).absolutePath());
                       // One line per import specification with its row count, in the container's
                       // key order.
                       for (auto it = result.rowsBySpecification.cbegin(); it != result.rowsBySpecification.cend(); ++it)
                           c.out << it.key() << "\t" << it.value() << "\n";
                       for (const QString &s : result.skipped)
                           c.out << QStringLiteral("跳过：") << s << "\n";
                       c.out << QStringLiteral("导入完成") << '\t' << txt2000::resultDatabase(datapath, name) << "\n";
                       // Skipped entries do not undo the rest: the result database is still named
                       // above, and only the exit code tells that the run was incomplete.
                       return result.skipped.isEmpty() ? 0 : 1;
                   }
               } catch (const TextDefinitionError &e) {
                   c.err << e.message << "\n";
                   return 1;
               }
               // Reached when no branch matched, whether the action was missing, unknown or had
               // the wrong number of words.
               throw adtool::UsageError{QStringLiteral("应为 list、add 模板、export 模板、import [模板] 或 run 模板 目录")};
           });
