// The template library without a window: sets, phases and phase files, as
// the template-set editor makes them.
#include "command.h"
#include "papers/paper_index_writer.h"
#include "platform/db/database.h"
#include "projects/apply_template_set.h"
#include "projects/template_set_editor.h"

#include <QFileInfo>

namespace {

using adtool::UsageError;

// Carries out the template-set editor's add, rename and delete actions on sets, phases and phase
// files. Each command takes its own options first, lets takeAction check the action and its names,
// opens the editor, and passes two lambdas to run: one that changes and one that prints the state
// afterwards. Editing keeps the database and the editor built on it together; the editor is
// declared last so that it is destroyed before the database it was given.
struct Editing {
    ad::db::DatabasePtr system;
    std::unique_ptr<ad::projects::TemplateSetEditor> editor;
};

// Looks for the file before opening it, so a wrong home directory gives a message with the path.
Editing openEditor(const adtool::Context &c)
{
    const QString path = c.requireHome() + "DATA/mhsys.db";
    if (!QFileInfo::exists(path))
        throw UsageError{QStringLiteral("系统数据库不存在：") + path};
    Editing e;
    e.system = ad::db::Database::open(path);
    e.editor = std::make_unique<ad::projects::TemplateSetEditor>(*e.system, ad::projects::paperTemplateRoot(c.home));
    return e;
}

// "add|rename|delete" and its names; --yes required for delete.
QStringList takeAction(QStringList &args, const QString &what, int &names)
{
    // --yes has to go first because the loop below refuses any word that still starts with "--".
    // For the same reason callers take out --set and --phase before calling.
    const bool yes = args.removeAll("--yes") > 0;
    for (const QString &a : args)
        if (a.startsWith("--"))
            throw UsageError{QStringLiteral("未知选项：%1").arg(a)};
    const QString action = args.isEmpty() ? QString() : args.takeFirst();
    const QMap<QString, int> arity{{"add", 1}, {"rename", 2}, {"delete", 1}};
    if (!arity.contains(action))
        throw UsageError{QStringLiteral("%1 的操作应为 add、rename 或 delete").arg(what)};
    names = arity[action];
    if (action == "delete" && !yes)
        throw UsageError{QStringLiteral("删除不能恢复：确认请加 --yes")};
    // For "files" an add or delete may name any number of files, so the count is left to the
    // caller. Otherwise "rename" needs two names and the other actions one: "set rename A" is
    // refused.
    if ((names == 2 && args.size() != 2) || (names == 1 && args.size() != 1 && !(what == "files")))
        throw UsageError{QStringLiteral("%1 %2 的名称个数不对").arg(what, action)};
    // Callers rely on this layout: element 0 is the action and the names follow from element 1.
    return QStringList{action} + args;
}

// The show step runs only after the work succeeded, so a refused change prints its message and no
// listing. It stands outside the try, so only errors of the change itself become exit code 1 here.
int run(adtool::Context &c, const std::function<void()> &work, const std::function<void()> &show)
{
    try {
        work();
    } catch (const ad::papers::PaperError &e) {
        c.err << e.message() << "\n";
        return 1;
    }
    show();
    return 0;
}

int templateSet(adtool::Context &c, QStringList args)
{
    int names = 0;
    const QStringList a = takeAction(args, "set", names);
    // Opened only once the arguments have passed, so a malformed command does not reach the
    // database.
    Editing e = openEditor(c);
    return run(
        c,
        [&] {
            if (a[0] == "add")
                e.editor->addSet(a[1]);
            else if (a[0] == "rename")
                e.editor->renameSet(a[1], a[2]);
            else
                e.editor->deleteSet(a[1]);
        },
        [&] {
            for (const QString &set : e.editor->sets())
                c.out << set << "\t" << e.editor->phases(set).join(QStringLiteral("、")) << "\n";
        });
}

int templatePhase(adtool::Context &c, QStringList args)
{
    const QString set = adtool::takeOption(args, "--set");
    if (set.isEmpty())
        throw UsageError{QStringLiteral("缺少选项 --set")};
    int names = 0;
    const QStringList a = takeAction(args, "phase", names);
    Editing e = openEditor(c);
    // An unknown set is refused here, before the phase action runs.
    if (!e.editor->sets().contains(set))
        throw UsageError{QStringLiteral("没有这套底稿模板：%1").arg(set)};
    return run(
        c,
        [&] {
            if (a[0] == "add")
                e.editor->addPhase(set, a[1]);
            else if (a[0] == "rename")
                e.editor->renamePhase(set, a[1], a[2]);
            else
                e.editor->deletePhase(set, a[1]);
        },
        [&] { c.out << set << "\t" << e.editor->phases(set).join(QStringLiteral("、")) << "\n"; });
}

int templateFiles(adtool::Context &c, QStringList args)
{
    const QString set = adtool::takeOption(args, "--set");
    const QString phase = adtool::takeOption(args, "--phase");
    if (set.isEmpty() || phase.isEmpty())
        throw UsageError{QStringLiteral("缺少选项 --set 或 --phase")};
    int names = 0;
    const QStringList a = takeAction(args, "files", names);
    // takeAction lets "rename" through for all three commands, but files can only be added or
    // deleted.
    if (a[0] == "rename")
        throw UsageError{QStringLiteral("files 的操作应为 add 或 delete")};
    // Makes up for the count takeAction skips: the action alone is size 1, so a size below 2 means
    // no file was named.
    if (a.size() < 2)
        throw UsageError{QStringLiteral("缺少文件")};
    Editing e = openEditor(c);
    if (!e.editor->phases(set).contains(phase))
        throw UsageError{QStringLiteral("底稿模板“%1”没有审计阶段：%2").arg(set, phase)};
    return run(
        c,
        [&] {
            // mid(1) drops the action word and leaves the file list.
            if (a[0] == "add")
                e.editor->addFiles(set, phase, a.mid(1));
            else
                e.editor->deleteFiles(set, phase, a.mid(1));
        },
        [&] {
            for (const QString &f : e.editor->phaseFiles(set, phase))
                c.out << f << "\n";
        });
}

} // namespace

AD_SUBCOMMAND("template", "set", "add 名称 | rename 旧名 新名 | delete 名称 --yes", templateSet);
AD_SUBCOMMAND("template", "phase", "--set 底稿模板 add 名称 | rename 旧名 新名 | delete 名称 --yes", templatePhase);
AD_SUBCOMMAND("template", "files", "--set 底稿模板 --phase 阶段 add 文件… | delete 文件名… --yes", templateFiles);
