// Paper maintenance without a window: redo a project's papers, refresh its
// index from the working folder, rebuild the template index from the folders.
#include "command.h"
#include "papers/folder_indexer.h"
#include "papers/paper_index_writer.h"
#include "platform/db/database.h"
#include "projects/apply_template_set.h"
#include "projects/paper_docking.h"
#include "projects/paper_redo.h"
#include "projects/project_register.h"
#include "projects/wizard_papers.h"

#include <QDir>
#include <QFileInfo>

namespace {

using adtool::UsageError;

// Called once the options a command knows have been taken out of args, so whatever is left is a
// stray word or a mistyped option. Calling it earlier would refuse valid options.
void noneLeft(const QStringList &args)
{
    if (!args.isEmpty())
        throw UsageError{QStringLiteral("多余的参数：%1").arg(args.join(' '))};
}

bool takeFlag(QStringList &args, const QString &flag)
{
    // removeAll takes out each occurrence, so a repeated flag counts as one and does not make
    // noneLeft fail afterwards.
    return args.removeAll(flag) > 0;
}

QString requireKey(QStringList &args)
{
    const QString key = adtool::takeOption(args, "--project");
    // An absent option and an empty value are refused alike, so callers can rely on a non-empty
    // key.
    if (key.isEmpty())
        throw UsageError{QStringLiteral("缺少选项 --project")};
    return key;
}

ad::db::DatabasePtr openSystem(const adtool::Context &c)
{
    // The parts are joined without a separator, so the home path must end in a slash.
    const QString path = c.requireHome() + "DATA/mhsys.db";
    // Checked before opening, so that a wrong home folder is reported as a usage error naming the
    // path.
    if (!QFileInfo::exists(path))
        throw UsageError{QStringLiteral("系统数据库不存在：") + path};
    return ad::db::Database::open(path);
}

void printIndex(adtool::Context &c, const ad::papers::FolderIndex &index)
{
    // Renamed files and the closing counts go to the normal output, while unreadable papers go to
    // the error stream, so a script can tell them apart.
    for (const QString &f : index.renamed)
        c.out << "改名：" << QFileInfo(f).fileName() << "\n";
    // The pair is looked for in the order \n\r and becomes a space, which keeps a two-part message
    // on one line. The copy is needed because replace changes the string it is called on.
    for (const QString &m : index.unreadable)
        c.err << QString(m).replace("\n\r", " ") << "\n";
    c.out << QStringLiteral("索引：%1 个阶段，%2 个底稿，%3 个表页与附件\n")
                 .arg(index.phases.size())
                 .arg(index.books.size())
                 .arg(index.sheets.size());
}

int redo(adtool::Context &c, QStringList args)
{
    const QString key = requireKey(args);
    QString set = adtool::takeOption(args, "--set");
    const bool yes = takeFlag(args, "--yes");
    noneLeft(args);
    auto project = ad::db::Database::open(adtool::projectDatabasePath(c, key));
    // Without --set the papers are redone from the set the project is registered with. The system
    // database pointer is a temporary that lasts for this statement only; redoPapers is given the
    // file's path instead.
    if (set.isEmpty())
        set = ad::projects::registeredPaperSet(*openSystem(c), key);
    // Stands before the first call that deletes anything, so a run without --yes leaves the papers
    // as they are.
    if (!yes)
        throw UsageError{QStringLiteral("将删除原工作底稿：确认请加 --yes")};
    try {
        const auto outcome =
            ad::projects::redoPapers(*project, c.home + "DATA/mhsys.db", c.home, key, set);
        for (const QString &f : outcome.failures)
            c.err << "未能处理：" << f << "\n";
        c.out << QStringLiteral("底稿重做完成（%1）：删除 %2 个文件，建立 %3 个文件\n")
                     .arg(set)
                     .arg(outcome.removed.size())
                     .arg(outcome.created.size());
        // Single files that failed do not stop the summary, but they turn the exit code to 1. A
        // run that removed and created files can therefore still end with 1.
        return outcome.failures.isEmpty() ? 0 : 1;
    } catch (const ad::papers::PaperError &e) {
        // A PaperError ends the run without the summary; usage errors are not caught here and pass
        // on to the caller.
        c.err << e.message() << "\n";
        return 1;
    }
}

int refresh(adtool::Context &c, QStringList args)
{
    const QString key = requireKey(args);
    noneLeft(args);
    auto project = ad::db::Database::open(adtool::projectDatabasePath(c, key));
    ad::papers::FolderIndexer indexer;
    printIndex(c, ad::papers::refreshProjectIndex(*project, ad::projects::projectWorkFolder(c.home, key), indexer));
    return 0;
}

int rebuild(adtool::Context &c, QStringList args)
{
    const QString set = adtool::takeOption(args, "--set");
    noneLeft(args);
    auto system = openSystem(c);
    const QString root = ad::projects::paperTemplateRoot(c.home);
    // The folder is checked only when a set is named. An empty set skips the check and is handed
    // on as it is to rebuildTemplateIndex.
    if (!set.isEmpty() && !QFileInfo(root + set).isDir())
        throw UsageError{QStringLiteral("没有这套底稿模板的文件夹：%1").arg(root + set)};
    ad::papers::FolderIndexer indexer;
    printIndex(c, ad::papers::rebuildTemplateIndex(*system, root, set, indexer));
    return 0;
}

} // namespace

AD_SUBCOMMAND("paper", "redo", "--project 项目 [--set 底稿模板] --yes", redo);
AD_SUBCOMMAND("paper", "refresh", "--project 项目", refresh);
// Registered under "template" and not "paper", because it works on the system database and the
// template folders and needs no project key.
AD_SUBCOMMAND("template", "rebuild", "[--set 底稿模板]", rebuild);

namespace {

int dock(adtool::Context &c, QStringList args)
{
    const QString key = requireKey(args);
    const QString set = adtool::takeOption(args, "--set");
    // Empty parts are skipped, so a trailing slash changes nothing, and a missing option gives an
    // empty list that the size checks below refuse.
    const QStringList from = adtool::takeOption(args, "--from").split('/', Qt::SkipEmptyParts);
    const QString phase = adtool::takeOption(args, "--phase");
    const QStringList onto = adtool::takeOption(args, "--onto").split('/', Qt::SkipEmptyParts);
    noneLeft(args);
    if (set.isEmpty() || phase.isEmpty())
        throw UsageError{QStringLiteral("缺少选项 --set 或 --phase")};
    if (from.size() < 2 || from.size() > 3)
        throw UsageError{QStringLiteral("--from 的格式为 阶段/底稿[/表页]")};
    if (onto.isEmpty() || onto.size() > 2)
        throw UsageError{QStringLiteral("--onto 的格式为 底稿[/表页]")};
    auto project = ad::db::Database::open(adtool::projectDatabasePath(c, key));
    auto system = openSystem(c);
    // The target phase must already exist in the project; docking from here does not add one.
    if (!ad::projects::phaseNames(*project).contains(phase))
        throw UsageError{QStringLiteral("项目没有阶段：%1").arg(phase)};
    ad::projects::PaperDocker docker(*project, *system, ad::projects::paperTemplateRoot(c.home),
                                     ad::projects::projectWorkFolder(c.home, key), key, c.home + "SOURCE/");
    try {
        // value(2) and value(1) give an empty sheet name when that part was left out. For example,
        // --from A/B with --onto C passes {set, A, B, empty} and {phase, C, empty}, so whole books
        // are named on both sides.
        if (!docker.dock({set, from[0], from[1], from.value(2)}, {phase, onto[0], onto.value(1)})) {
            c.err << QStringLiteral("此处不能放入该底稿。") << "\n";
            return 1;
        }
    } catch (const ad::papers::PaperError &e) {
        c.err << e.message() << "\n";
        return 1;
    }
    // Lists the target phase as it stands after docking: a book starts at the margin and its
    // sheets follow with a leading tab.
    for (const ad::projects::BookEntry &b : ad::projects::PaperDocker::projectBooks(*project, phase)) {
        c.out << b.book << "\t" << b.kind << "\n";
        for (const ad::projects::SheetEntry &s : b.sheets)
            c.out << "\t" << s.sheet << "\t" << s.kind << "\n";
    }
    return 0;
}

} // namespace

AD_SUBCOMMAND("paper", "dock",
              "--project 项目 --set 底稿模板 --from 阶段/底稿[/表页] --phase 阶段 --onto 底稿[/表页]", dock);
