/*
 * Shows one of three cached account trees of a project, or the figures of a single account. Both
 * uses share the option checks and the opened project, then part: --figures queries the database
 * and returns without touching a tree file. The tree path picks a cache file, builds it when it is
 * absent or --rebuild is given, and loads it back for printing. Failures after the option checks
 * that are reported here go to c.err with exit code 1.
 */
#include "command.h"
#include "app/books_generation.h"

#include "app/account_picker.h"
#include "app/tree_file.h"
#include "install/installer.h"
#include "platform/db/database.h"
#include "query/ledger_tree_cache.h"

#include <QFileInfo>

namespace {

// Removes every occurrence, so a flag typed twice leaves nothing behind for the leftover check.
bool takeFlag(QStringList &args, const QString &name)
{
    return args.removeAll(name) > 0;
}

} // namespace

AD_COMMAND("accounts-tree", "--project 项目 [--kmb|--zfind1|--zfind2] [--rebuild] [--figures 科目编号]",
           "显示项目的科目树缓存（KMB，或查询窗口的分类明细帐树 zfind1、分类往来明细帐树 zfind2），缺文件或 --rebuild 时重建；"
           "--figures 显示一个科目的方向、类别和最近月份的余额与累计",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               const QString key = adtool::takeOption(args, "--project");
               const QString figuresCode = adtool::takeOption(args, "--figures");
               // Asked of c.args because args has already given the option up; this way --figures
               // counts as requested whatever value came with it.
               const bool figures = c.args.contains("--figures");
               const bool kmb = takeFlag(args, "--kmb");
               const bool zfind1 = takeFlag(args, "--zfind1");
               const bool zfind2 = takeFlag(args, "--zfind2");
               const bool rebuild = takeFlag(args, "--rebuild");
               if (!args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
               if (key.isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少 --project")};
               // At most one may be set. With none, the choices below fall through to the KMB
               // tree, so --kmb only states the default.
               if (int(kmb) + int(zfind1) + int(zfind2) > 1)
                   throw adtool::UsageError{QStringLiteral("--kmb、--zfind1 和 --zfind2 只能选一个")};

               const QString dbPath = adtool::projectDatabasePath(c, key);
               const QString workpath = c.home + "WORK/" + key + "/";
               install::ensureProjectSchema(dbPath);
               db::DatabasePtr project = db::Database::open(dbPath);

               if (figures) {
                   // The table is tested first because a query on a table that does not exist
                   // would fail. An account passes if either KMK or the ledger holds it, so one
                   // that has entries but no KMK row still gets its figures.
                   const bool known = project->tableExists("KMK")
                                      && project->scalar("SELECT COUNT(*) FROM KMK WHERE KMBH = ?1", {figuresCode}).toInt() > 0;
                   const bool inLedger = project->tableExists("FLZ")
                                         && project->scalar(ad::app::ledgerSql(*project, "SELECT COUNT(*) FROM {FLZ} WHERE KMBH = ?1"), {figuresCode}).toInt() > 0;
                   if (!known && !inLedger) {
                       c.err << QStringLiteral("没有科目“%1”").arg(figuresCode) << "\n";
                       return 1;
                   }
                   const app::AccountFigures f = app::accountFigures(*project, figuresCode);
                   c.out << "方向：" << f.kmfx << "\n"
                         << "类别：" << f.kmlx << "\n"
                         << "年初借方：" << app::figureText(f.ncjfye) << "\n"
                         << "年初贷方：" << app::figureText(f.ncdfye) << "\n"
                         << "本年借累：" << app::figureText(f.jfljfse) << "\n"
                         << "本年贷累：" << app::figureText(f.dfljfse) << "\n"
                         << "期末借方：" << app::figureText(f.qmjfye) << "\n"
                         << "期末贷方：" << app::figureText(f.qmdfye) << "\n";
                   return 0;
               }

               // Tests the flags in the same order as the builders below. The two choices have to
               // agree, or the file loaded would not be the one just built.
               const QString file = zfind1   ? query::accountLedgerTreeFile(workpath)
                                    : zfind2 ? query::unitLedgerTreeFile(workpath)
                                             : app::accountTreeFile(workpath);
               // Only existence is tested, not age: a file already there is shown as it stands
               // until --rebuild is given.
               if (rebuild || !QFileInfo::exists(file)) {
                   QString message;
                   bool ok = false;
                   // The builders return different types, so the outcome and message are copied
                   // into common variables for one check.
                   if (zfind1 || zfind2) {
                       const query::LedgerTreeBuild b = zfind1 ? query::buildAccountLedgerTree(*project, workpath)
                                                               : query::buildUnitLedgerTree(*project, workpath);
                       ok = b.ok;
                       message = b.message;
                   } else {
                       const app::AccountTreeBuild b = app::buildAccountTree(*project, workpath);
                       ok = b.ok;
                       message = b.message;
                   }
                   if (!ok) {
                       c.err << message << "\n";
                       return 1;
                   }
               }
               app::TextTree tree;
               QString error;
               // Read from the file even right after a build, so the output is what the cache
               // really holds.
               if (!app::loadTreeFile(file, tree, &error)) {
                   c.err << error << "\n";
                   return 1;
               }
               c.out << app::treeText(tree).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
               return 0;
           });
