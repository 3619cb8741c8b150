// 底稿附注 > 调整分录 > 整理, 显示, 汇总 and 财务帐表 > 重分类 in the running
// program: each opens its window on the open project.
#include "app/app_state.h"
#include "app/shell.h"
#include "workspace/workspace_fixture.h"
#include "platform/db/database.h"
#include "platform/office/appbook.h"
#include "platform/office/appword.h"
#include "projects/audit_wizard.h"
#include "reports/adjustment_summary_window.h"
#include "reports/entered_adjustments_window.h"
#include "reports/entry_gathering.h"
#include "reports/entry_gathering_window.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <QTreeWidget>

namespace {

using namespace ad;

class AdjustmentMenu : public app::StartedProgram {
protected:
    void TearDown() override
    {
        if (auto *wizard = qobject_cast<projects::Tfrm_mhxm *>(app::shell().wizard); wizard && wizard->Appword)
            while (wizard->Appword->count() > 0)
                wizard->Appword->close(1, office::Appword::SaveOption::DoNotSave);
        StartedProgram::TearDown();
    }
    // Closes the modal window of a type once it shows; m_seen gets its name.
    template <typename W>
    void closeWhenShown()
    {
        auto seen = std::make_shared<QString>();
        QTimer::singleShot(0, [seen] {
            if (auto *w = qobject_cast<W *>(QApplication::activeModalWidget())) {
                *seen = w->objectName();
                w->close();
            }
        });
        m_seen = seen;
    }
    std::shared_ptr<QString> m_seen;
};

TEST_F(AdjustmentMenu, EachItemOpensItsWindow)
{
    // Without a project the guard speaks.
    bar->runCommand("N40Click");
    EXPECT_TRUE(dialogs->said("请建立并选择相应的项目！"));

    const QString key = openNewProject(QStringLiteral("调整公司"));
    ASSERT_TRUE(app::state().projectOpen);
    auto project = db::Database::open(install.dataPath() + key + ".db");

    // 整理: the job runs and the wizard opens the draft of 审计报告.
    bar->runCommand("N38Click");
    const QString draft = reports::entriesDraftFile(app::state().workpath, key);
    EXPECT_TRUE(QFileInfo::exists(draft));
    auto *wizard = qobject_cast<projects::Tfrm_mhxm *>(app::shell().wizard);
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(wizard->currentPhase(), "审计报告");
    ASSERT_TRUE(wizard->jd_treeview()->currentItem());
    EXPECT_EQ(wizard->jd_treeview()->currentItem()->text(0), "调整分录草稿");
    EXPECT_EQ(project->scalar("SELECT onlyone FROM zsjk1 WHERE bookname = '调整分录草稿'").toInt(), 2);

    // 显示 makes the draft again from the stored entries.
    QFile::remove(draft);
    bar->runCommand("N39Click");
    EXPECT_TRUE(QFileInfo::exists(draft));

    closeWhenShown<reports::Tzbbf5>();
    bar->runCommand("N40Click");
    EXPECT_EQ(*m_seen, "Tzbbf5");

    closeWhenShown<reports::Tzlrbbtzf0>();
    bar->runCommand("N11Click");
    EXPECT_EQ(*m_seen, "Tzlrbbtzf0");
    EXPECT_FALSE(dialogs->said("此功能尚未建成"));
}

} // namespace
