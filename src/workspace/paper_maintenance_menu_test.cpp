// 底稿初始化 and the drag window's 模板全部导入 on an open project: both ask
// before anything goes, and a Yes redoes the papers from the set.
#include "app/app_state.h"
#include "app/data_module.h"
#include "app/shell.h"
#include "workspace/workspace_fixture.h"
#include "install/content.h"
#include "projects/project_registration.h"
#include "projects/project_tree.h"
#include "projects/template_drag_window.h"

#include <QComboBox>
#include <QFile>
#include <QTreeWidget>

using namespace ad;

namespace {

// Overwrites one paper of a freshly opened project with a marker text, runs two commands against
// it, and reads the file back to tell a kept paper from a recreated one. openSampleProject must
// run first, because it sets the path that edit writes and content reads. Each command runs twice,
// refused and then accepted, with the dialog's answer scripted beforehand.
class PaperMaintenanceMenuTest : public app::StartedProgram {
protected:
    void openSampleProject()
    {
        key = openNewProject(QStringLiteral("示例公司"));
        ASSERT_TRUE(app::state().projectOpen);
        letter = app::state().workpath + key + QStringLiteral("-审计准备-审计业务约定书@.docx");
        ASSERT_TRUE(QFile::exists(letter));
    }
    void edit()
    {
        QFile f(letter);
        // WriteOnly truncates, so the file then holds exactly these six bytes.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("edited");
    }
    QByteArray content() const
    {
        QFile f(letter);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString key, letter;
};

TEST_F(PaperMaintenanceMenuTest, RedoAsksFirstAndYesRecreatesThePapers)
{
    openSampleProject();
    edit();
    projects::Txdgtzf drag(*app::dataModule().database("mh"));
    struct Case {
        const char *how;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"menu", [&] { bar->runCommand("N66Click"); }},
        {"drag window", [&] { drag.SpeedButton1Click(); }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.how);
        dialogs->shown.clear();
        dialogs->answer(ui::Dialogs::Answer::No);
        k.run();
        EXPECT_EQ(dialogs->last(), QStringLiteral("将删除原工作底稿，是否做？"));
        EXPECT_EQ(content(), "edited");
        dialogs->answer(ui::Dialogs::Answer::Yes);
        k.run();
        EXPECT_NE(content(), "edited");
        // A paper deleted but not recreated reads as empty, which the check above would accept.
        EXPECT_FALSE(content().isEmpty());
        EXPECT_FALSE(dialogs->said("该功能尚在建设中。"));
        // Puts the marker back, so the next command's No is checked against "edited" too.
        edit();
    }
}

} // namespace
