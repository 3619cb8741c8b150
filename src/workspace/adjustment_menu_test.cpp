// 底稿附注 > 调整分录 > 整理, 显示, 汇总 and 财务帐表 > 重分类 in the running
// program: each opens its window on the open project.
#include "app/app_state.h"
#include "app/shell.h"
#include "workspace/workspace_fixture.h"
#include "platform/db/database.h"
#include "platform/office/appbook.h"
#include "platform/office/appword.h"
#include "projects/audit_wizard.h"
#include "projects/paper_exchange_windows.h"
#include "projects/wizard_papers.h"
#include "platform/office/workbook.h"
#include "reports/adjustment_summary_window.h"
#include "reports/entered_adjustments_window.h"
#include "reports/entry_gathering.h"
#include "reports/entry_gathering_window.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QTreeWidget>

namespace {

using namespace ad;

class AdjustmentMenu : public app::StartedProgram {
protected:
    void TearDown() override
    {
        // Closing position 1 moves the remaining papers up, so the loop empties the list.
        // DoNotSave drops their changes. This comes before the base teardown, while the shell's
        // wizard can still be looked up.
        if (auto *wizard = qobject_cast<projects::Tfrm_mhxm *>(app::shell().wizard); wizard && wizard->Appword)
            while (wizard->Appword->count() > 0)
                wizard->Appword->close(1, office::Appword::SaveOption::DoNotSave);
        StartedProgram::TearDown();
    }
    // Closes the modal window of a type once it shows; m_seen gets its name.
    template <typename W>
    void closeWhenShown()
    {
        // Shared with the timer's callback, which holds its own reference: a callback that fires
        // late still writes to live memory, even if m_seen has been replaced.
        auto seen = std::make_shared<QString>();
        // Must be queued before the command: exec() blocks the test, and the zero timer fires in
        // the dialog's own event loop. When the active modal window is of another type, nothing is
        // closed and the name stays empty.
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
    // The handler returns at projectGuard() before any exec(), so no closing timer is needed here.
    EXPECT_TRUE(dialogs->said("请建立并选择相应的项目！"));

    const QString key = openNewProject(QStringLiteral("调整公司"));
    ASSERT_TRUE(app::state().projectOpen);
    // A handle of the test's own on the project's database, to read back what the commands stored.
    auto project = db::Database::open(install.dataPath() + key + ".db");

    // 整理: the job runs and the wizard opens the draft of 审计报告.
    bar->runCommand("N38Click");
    const QString draft = reports::entriesDraftFile(app::state().workpath, key);
    EXPECT_TRUE(QFileInfo::exists(draft));
    auto *wizard = qobject_cast<projects::Tfrm_mhxm *>(app::shell().wizard);
    ASSERT_NE(wizard, nullptr);
    // selectDraft() runs after a job that succeeded: it switches the wizard to the phase, then
    // findtree() looks for the book. The phase and the current item therefore show both steps.
    EXPECT_EQ(wizard->currentPhase(), "审计报告");
    ASSERT_TRUE(wizard->jd_treeview()->currentItem());
    EXPECT_EQ(wizard->jd_treeview()->currentItem()->text(0), "调整分录草稿");
    EXPECT_EQ(project->scalar("SELECT onlyone FROM zsjk1 WHERE bookname = '调整分录草稿'").toInt(), 2);

    // 显示 makes the draft again from the stored entries.
    QFile::remove(draft);
    bar->runCommand("N39Click");
    // The old file was removed just before, so its presence now proves that 显示 wrote it again.
    EXPECT_TRUE(QFileInfo::exists(draft));

    closeWhenShown<reports::Tzbbf5>();
    bar->runCommand("N40Click");
    EXPECT_EQ(*m_seen, "Tzbbf5");

    closeWhenShown<reports::Tzlrbbtzf0>();
    bar->runCommand("N11Click");
    // Each closeWhenShown() call starts with a new empty string, so the name seen for 汇总 cannot
    // satisfy this check.
    EXPECT_EQ(*m_seen, "Tzlrbbtzf0");
    EXPECT_FALSE(dialogs->said("此功能尚未建成"));
}

// The paper import gathers the entries of what it brought in.
TEST_F(AdjustmentMenu, PaperImportGathersTheEntryComments)
{
    const QString key = openNewProject(QStringLiteral("导入公司"));
    ASSERT_TRUE(app::state().projectOpen);
    auto project = db::Database::open(install.dataPath() + key + ".db");
    const QString phase = projects::phaseNames(*project).value(0);
    const QString input = app::state().installpath + "input/";
    QDir().mkpath(input);
    {
        // The file name carries the phase in front and the sheet is 明细; both come back in the
        // reference checked below.
        auto wb = office::Workbook::create(input + phase + "-导入往来.xlsx", "明细");
        // Two entry lines that balance: 9 and 0 on 1122, 0 and 9 on 6001. The comment sits at row
        // 4, column 3, which the import must report as r4c3.
        wb->sheet(0)->setComment(4, 3,
                                 "---调整分录---\n调整分录取数：------\n1122,应收账款,调,9,0\n6001,主营业务收入,调,0,9\n"
                                 "调整分录备注：------\n调整分录有效：------\n调整\n重分类取数：------\n"
                                 "重分类备注：------\n重分类有效：------\n调整\n已取行数：3\n");
        wb->save();
    }
    // Queued first because the import window is modal; the click on its button runs inside that
    // window's event loop.
    QTimer::singleShot(0, [] {
        if (auto *w = qobject_cast<projects::TTdgdrf *>(QApplication::activeModalWidget()))
            w->Button1Click();
    });
    bar->runCommand("N70Click");
    // Exactly one row is expected, although the comment holds two entry lines. Its reference joins
    // file name and sheet, and its location joins sheet and cell: 明细!r4c3. Rows with an empty or
    // null sjjd are filtered out.
    EXPECT_EQ(project->rows("SELECT sjjd, sheetname FROM ztzflk2 WHERE length(sjjd) > 0"),
              (QVector<QVariantList>{{phase + "-导入往来-明细", "明细!r4c3"}}));
    EXPECT_TRUE(QFileInfo::exists(reports::entriesDraftFile(app::state().workpath, key)));
    EXPECT_FALSE(dialogs->said("调整分录、审计问题、报表附注的整理尚未建成，本次导入没有执行整理。"));
}

} // namespace
