// adtool filecopy: the naming rules of a template applied to a folder, as
// the file pre-processing window's 拷贝 does.
#include "command.h"

#include "import/file_copy.h"
#include "platform/db/database.h"

#include <QDir>
#include <QRegularExpression>

// Options and the folder are checked before the template database is opened, so a mistyped command
// ends without touching it. A template missing from SJLY returns 1, and so does a run in which any
// file could not be copied, even if others were.
AD_COMMAND("filecopy", "--template 模板 --folder 文件夹 --year YYYY [--mask 文件类型]",
           "按会计流模板的文件命名规则把文件夹中的文件拷贝为 MHTMP_ 文件（文件预处理）",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               const QString name = adtool::takeOption(args, "--template");
               const QString folder = adtool::takeOption(args, "--folder");
               const QString year = adtool::takeOption(args, "--year");
               QString mask = adtool::takeOption(args, "--mask");
               if (name.isEmpty() || folder.isEmpty() || year.isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少 --template、--folder 或 --year")};
               // The year is tested as text, so 2024 passes while 24 or 2024a is refused before
               // any file is handled.
               if (!QRegularExpression("^\\d{4}$").match(year).hasMatch())
                   throw adtool::UsageError{QStringLiteral("年份应为四位数字：%1").arg(year)};
               if (!QDir(folder).exists())
                   throw adtool::UsageError{QStringLiteral("文件路径找不到：%1").arg(folder)};
               auto system = db::Database::open(c.requireHome() + "DATA/mhsys.db");
               // A count of 0 reads as false here. Without this check, an unknown template name
               // would go on to the rule lookup and the copy step.
               if (!system->scalar("SELECT count(*) FROM SJLY WHERE MBMC = ?1", {name}).toInt()) {
                   c.err << QStringLiteral("无此模板") << "\n";
                   return 1;
               }
               // The rules are read from the system database first and handed over with the
               // folder, mask and year; an omitted mask becomes *.*.
               const auto r = import::applyNamingRules(folder, mask.isEmpty() ? QStringLiteral("*.*") : mask,
                                                       import::namingRules(*system, name), year);
               // Removed and copied names go to standard output with a tab after the verb, and
               // failures go to the error stream, so a script can separate them.
               for (const QString &f : r.removed)
                   c.out << QStringLiteral("删除\t") << f << "\n";
               for (const QString &f : r.copied)
                   c.out << QStringLiteral("拷贝\t") << f << "\n";
               for (const QString &f : r.failed)
                   c.err << QStringLiteral("未拷贝\t") << f << "\n";
               return r.failed.isEmpty() ? 0 : 1;
           });
