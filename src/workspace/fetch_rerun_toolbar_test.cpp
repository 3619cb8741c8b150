// The rerun cases of the fetch tests, run as the auditor runs them: the
// paper opened from the audit wizard into its window and 取数 pressed on the
// workspace bar, twice. Each sheet must equal a first run of the same
// formulas on a fresh paper, and the completion line must say what was
// written; a block the auditor changed is refused with the cells named.
#include "app/app_state.h"
#include "app/shell.h"
#include "fetch/block_rerun_cases_test.h"
#include "projects/audit_wizard.h"
#include "projects/project_tree.h"
#include "workspace/program.h"
#include "workspace/workspace_bar.h"
#include "testkit/event_wait.h"
#include "testkit/scripted_dialogs.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>

using namespace ad;
using namespace ad::fetch::testing;

namespace {

class ToolbarRerun : public ::testing::Test {
protected:
    void SetUp() override
    {
        Blocks &b = blocks();  // its installation is the program's
        app::state() = app::AppState{};
        program = std::make_unique<app::Program>();
        program->createForms();
        auto *tree = static_cast<projects::Tfrm_xmtree *>(app::shell().projectTree);
        tree->services.openRegistration = [](const QString &) {};
        bar = static_cast<app::Tmhwinf1 *>(app::shell().workspaceBar);
        ASSERT_TRUE(testkit::waitFor([this] { return bar->isVisible(); }));
        const QString y = QString::number(b.project.options.year);
        tree->createxm();
        tree->selectbyitem(QStringLiteral("样本公司"), y + "0101-" + y + "1231");
        tree->openxm();
        ASSERT_TRUE(app::state().projectOpen);
        wizard = qobject_cast<projects::Tfrm_mhxm *>(app::shell().wizard);
        ASSERT_NE(wizard, nullptr);
        app::state().currentMonth = int(app::state().months.indexOf(b.month));
        ASSERT_GE(app::state().currentMonth, 0);
    }
    void TearDown() override
    {
        if (wizard && wizard->Appbook)
            wizard->Appbook->closeAll(office::Appbook::CloseMode::Discard);
        program.reset();
        app::state() = app::AppState{};
    }
    // Opens sheet A of a book from the wizard, as a double click does.
    void openFromWizard(const QString &book)
    {
        ASSERT_EQ(wizard->byoutbar(blocks().phase), 0);  // the papers added since
        int found = 0;
        wizard->findtree(book, "A", found);
        ASSERT_EQ(found, -1) << book.toStdString();
        ASSERT_NE(wizard->Appbook->activeWorkbook(), nullptr);
    }
    // 取数 on the bar; the last thing it said.
    QString fetchOnToolbar()
    {
        dialogs->shown.clear();
        bar->runCommand("bsSkinSpeedButton6Click");
        return dialogs->last();
    }

    testkit::ScriptedDialogsGuard dialogs;
    std::unique_ptr<app::Program> program;
    app::Tmhwinf1 *bar = nullptr;
    projects::Tfrm_mhxm *wizard = nullptr;
};

TEST_F(ToolbarRerun, EveryRerunCaseLeavesTheSheetAsAFirstRunWould)
{
    Blocks &b = blocks();
    int n = 0;
    for (const Layout &l : kLayouts)
        for (const QVector<Heights> &h : kHeights) {
            const QString tag = QStringLiteral("%1-%2-%3").arg(l.name).arg(h[0].first).arg(h[0].second);
            SCOPED_TRACE(tag.toStdString());
            const QString book = QStringLiteral("工具栏重取%1").arg(++n), fresh = book + "新";
            b.addPaper(book, typed);
            b.addPaper(fresh, typed);
            openFromWizard(book);
            office::Appbook &excel = *wizard->Appbook;

            place(b, &excel, book, l, h, false);
            const QString first = fetchOnToolbar();
            ASSERT_TRUE(first.startsWith(QStringLiteral("完成取数：2个公式"))) << first.toStdString();
            place(b, &excel, book, l, h, true);
            const QString again = fetchOnToolbar();
            excel.closeAll(office::Appbook::CloseMode::Discard);  // the run saved it

            place(b, nullptr, fresh, l, h, true);
            const auto once = b.run(fresh);
            ASSERT_TRUE(once.error.isEmpty()) << once.error.toStdString();
            EXPECT_EQ(again, once.report.summary());
            EXPECT_EQ(picture(*office::Workbook::open(b.file(book))), picture(*office::Workbook::open(b.file(fresh))));
        }
}

// A block the auditor changed in the open paper: 取数 names the cells and
// leaves the paper, in the window and on disk, as it was.
TEST_F(ToolbarRerun, AChangedBlockIsRefusedWithItsCellsNamed)
{
    Blocks &b = blocks();
    struct Change {
        const char *name;
        std::function<void(office::Worksheet &)> edit;
        const char *refusal;
    };
    // After the first run the column block fills A3:C<3+n>, title in row 3.
    const Change changes[] = {
        {"改了一个单元格", [](office::Worksheet &w) { w.setNumber(5, 2, 1.5); }, "A5:B5"},
        {"块中插入一行并填写", [](office::Worksheet &w) {
             w.insertRows(5, 1);
             w.setText(5, 1, "补充");
         }, "A5:B5"},
        {"块中删除一行", [](office::Worksheet &w) { w.deleteRows(5, 1); }, "删除了1行"},
    };
    int n = 0;
    for (const Change &ch : changes) {
        SCOPED_TRACE(ch.name);
        const QString book = QStringLiteral("工具栏改动%1").arg(++n);
        b.addPaper(book, [](office::Worksheet &w) { w.setText(1, 1, "余额"); });
        openFromWizard(book);
        office::Appbook &excel = *wizard->Appbook;
        b.putWith(excel, book, "A2", columnFormula(b.prefixes[1]));
        ASSERT_TRUE(fetchOnToolbar().startsWith(QStringLiteral("完成取数：1个公式")));

        office::Workbook *wb = excel.activeWorkbook();
        ch.edit(*wb->sheet(0));
        wb->save();
        const std::string before = picture(*wb);
        const QString said = fetchOnToolbar();
        EXPECT_TRUE(said.contains(QStringLiteral("工作表“A”单元格A2")) && said.contains(QString::fromUtf8(ch.refusal)))
            << said.toStdString();
        EXPECT_FALSE(dialogs->said(QStringLiteral("完成取数")));
        EXPECT_EQ(picture(*excel.activeWorkbook()), before);
        EXPECT_EQ(picture(*office::Workbook::open(b.file(book))), before);
        excel.closeAll(office::Appbook::CloseMode::Discard);
    }
}

} // namespace
