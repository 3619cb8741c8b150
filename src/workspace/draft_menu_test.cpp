// 底稿附注 > 审计问题 and 报表附注 (整理, 显示) and 审计报告草稿 in the running
// program, and the paper import's two gatherings when ticked.
#include "app/app_state.h"
#include "app/shell.h"
#include "platform/db/database.h"
#include "platform/office/appword.h"
#include "platform/office/workbook.h"
#include "projects/audit_wizard.h"
#include "projects/paper_exchange_windows.h"
#include "projects/wizard_papers.h"
#include "reports/report_drafts.h"
#include "workspace/workspace_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QTreeWidget>

namespace {

using namespace ad;

// Drives the draft commands by their handler names on the workspace bar and checks the outcome in
// three places: the project database, the draft's file on disk and the wizard's selection. One
// test carries its state forward, from a refusal with no project open, through a new project and
// the import of a marked workbook, to the commands that make the drafts again. Later steps use the
// project, rows and files that earlier ones left, so their order matters.
class DraftMenu : public app::StartedProgram {
protected:
    void TearDown() override
    {
        // Papers still open are dropped unsaved before the base class ends the program. Document 1
        // is closed each time because the count shrinks with every close.
        if (auto *wizard = qobject_cast<projects::Tfrm_mhxm *>(app::shell().wizard); wizard && wizard->Appword)
            while (wizard->Appword->count() > 0)
                wizard->Appword->close(1, office::Appword::SaveOption::DoNotSave);
        StartedProgram::TearDown();
    }
    QString selectedPaper() const
    {
        auto *wizard = qobject_cast<projects::Tfrm_mhxm *>(app::shell().wizard);
        // A missing wizard, another phase or no current item gives an empty string, so the
        // comparison with a book name fails instead of dereferencing null. The check therefore
        // covers the phase as well as the paper.
        if (!wizard || wizard->currentPhase() != "审计报告" || !wizard->jd_treeview()->currentItem())
            return {};
        return wizard->jd_treeview()->currentItem()->text(0);
    }
};

TEST_F(DraftMenu, ImportGathersThenEachCommandMakesAndShowsItsDraft)
{
    bar->runCommand("N68Click");
    EXPECT_TRUE(dialogs->said("请建立并选择相应的项目！"));

    const QString key = openNewProject(QStringLiteral("附注公司"));
    ASSERT_TRUE(app::state().projectOpen);
    auto project = db::Database::open(install.dataPath() + key + ".db");
    // The first phase name prefixes the input file's name; the part after the dash, 附注往来, is what
    // the import stores as bookname.
    const QString phase = projects::phaseNames(*project).value(0);
    const QString input = app::state().installpath + "input/";
    QDir().mkpath(input);
    {
        auto wb = office::Workbook::create(input + phase + "-附注往来.xlsx", "明细");
        wb->sheet(0)->setText(5, 4, QStringLiteral("应收账款附注"));
        // The heading inside the comment picks the table, and the numbers become zfwrow and
        // zfwcol: this one at row 5, column 4 is expected in zbbfzk1 as 5, 4, 1, 1.
        wb->sheet(0)->setComment(5, 4, "---报表附注---\n行,1,列,1\n");
        wb->sheet(0)->setText(2, 2, QStringLiteral("未计提坏账"));
        wb->sheet(0)->setComment(2, 2, "---审计问题---\n行,0,列,0\n");
        wb->save();
    }
    // Both 刷新 ticked: the issues and the notes are gathered after the entries.
    QTimer::singleShot(0, [] {
        // Queued before N70Click is run, because the import window is modal and this has to act
        // while that command is still waiting on it.
        auto *w = qobject_cast<projects::TTdgdrf *>(QApplication::activeModalWidget());
        if (!w)
            return;
        for (QCheckBox *b : w->findChildren<QCheckBox *>())
            b->setChecked(true);
        w->Button1Click();
    });
    bar->runCommand("N70Click");
    EXPECT_EQ(project->rows("SELECT bookname, sheetname, zrow, zcol, zfwrow, zfwcol FROM zbbfzk1"),
              (QVector<QVariantList>{{"附注往来", "明细", 5, 4, 1, 1}}));
    EXPECT_EQ(project->rows("SELECT bookname, sheetname, zrow, zcol, zfwrow, zfwcol FROM zsjwtk1"),
              (QVector<QVariantList>{{"附注往来", "明细", 2, 2, 0, 0}}));
    const QString workpath = app::state().workpath;
    for (const char *book : {"审计问题草稿", "报表附注草稿"})
        EXPECT_TRUE(QFileInfo::exists(reports::draftFile(workpath, key, QString::fromUtf8(book)))) << book;

    // Each command makes its draft again and the wizard selects it.
    const struct {
        const char *handler, *book;
    } commands[] = {{"N44Click", "审计问题草稿"}, {"N48Click", "报表附注草稿"}, {"N43Click", "审计问题草稿"},
                    {"N47Click", "报表附注草稿"}, {"N68Click", "审计报告草稿"}};
    for (const auto &c : commands) {
        const QString draft = reports::draftFile(workpath, key, QString::fromUtf8(c.book));
        if (auto *wizard = qobject_cast<projects::Tfrm_mhxm *>(app::shell().wizard))
            while (wizard->Appword->count() > 0)
                wizard->Appword->close(1, office::Appword::SaveOption::DoNotSave);
        // With the old file gone, its existence after the command proves that this command wrote
        // it.
        QFile::remove(draft);
        bar->runCommand(c.handler);
        EXPECT_TRUE(QFileInfo::exists(draft)) << c.handler;
        EXPECT_EQ(selectedPaper(), QString::fromUtf8(c.book)) << c.handler;
    }
    // Five commands ran and two drafts were made repeatedly, yet three rows are expected: making a
    // draft again must not register its paper twice.
    EXPECT_EQ(project->scalar("SELECT COUNT(*) FROM zsjk1 WHERE sjjdname = '审计报告' AND bookname IN "
                              "('审计问题草稿', '报表附注草稿', '审计报告草稿')")
                  .toInt(),
              3);
    EXPECT_FALSE(dialogs->said("此功能尚未建成"));
}

} // namespace
