// 财务帐表 > 初始化 and 算全年 in the running program, on a project
// registered with the shipped paper set (which has the phase 会计报表).
#include "app/app_state.h"
#include "app/shell.h"
#include "app/window_registry.h"
#include "workspace/statement_commands.h"
#include "workspace/paper_window_list.h"
#include "platform/office/paper_window.h"
#include "workspace/workspace_fixture.h"
#include "install/content.h"
#include "platform/db/database.h"
#include "platform/office/appbook.h"
#include "projects/audit_wizard.h"
#include "projects/project_registration.h"
#include "projects/project_tree.h"

#include "platform/office/workbook.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/dialogs.h"
#include "testkit/frame_wait.h"

#include <QAction>
#include <QApplication>
#include <QSet>
#include <QDialog>
#include <QTableView>
#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>

namespace {

using namespace ad;

// Drives the statement commands through the bar of a started program and checks what they leave on
// disk, in the project database and on screen. Tests on the fixture call openProject first,
// because it sets the key and the database that later checks use. Dialog answers are scripted
// before a command runs. Modal forms are watched by timers, since runCommand does not return while
// such a form is open. TearDown discards the open papers while the wizard still exists.
class StatementCommands : public app::StartedProgram {
protected:
    void TearDown() override
    {
        // The shared spreadsheet outlives the program: close the papers the
        // commands opened while their windows can still go.
        if (auto *wizard = qobject_cast<projects::Tfrm_mhxm *>(app::shell().wizard); wizard && wizard->Appbook)
            wizard->Appbook->closeAll(office::Appbook::CloseMode::Discard);
        StartedProgram::TearDown();
    }
    void openProject()
    {
        key = openNewProject(QStringLiteral("报表公司"));
        ASSERT_TRUE(app::state().projectOpen);
        project = db::Database::open(install.dataPath() + key + ".db");
    }
    QStringList statementFiles() const
    {
        // Sorted by name, so two listings can be compared directly with ==.
        return QDir(app::state().workpath).entryList({"*-会计报表-*"}, QDir::Files, QDir::Name);
    }
    QString key;
    db::DatabasePtr project;
};

TEST_F(StatementCommands, InitialiseAsksFirstAndYesBuildsTheBooksTheWizardShows)
{
    openProject();
    // Files and table rows are noted beforehand; answering No must leave both as they were.
    const QStringList before = statementFiles();
    const int rows = project->scalar("SELECT COUNT(*) FROM zsjk1 WHERE sjjdname = '会计报表'").toInt();

    dialogs->answer(ui::Dialogs::Answer::No);
    bar->runCommand("N6Click");
    EXPECT_TRUE(dialogs->said("将重建报表模板并删除各月计算报表，是否做？"));
    EXPECT_EQ(statementFiles(), before);
    EXPECT_EQ(project->scalar("SELECT COUNT(*) FROM zsjk1 WHERE sjjdname = '会计报表'").toInt(), rows);

    // Cleared so that the count below covers the second run alone.
    dialogs->shown.clear();
    dialogs->answer(ui::Dialogs::Answer::Yes);
    bar->runCommand("N6Click");
    // Just the question itself: an error or a warning about unplaced formulas would make it two.
    EXPECT_EQ(dialogs->shown.size(), 1) << dialogs->last().toStdString();
    const QString prefix = key + "-会计报表-";
    // Listed in the name order that statementFiles returns, not in the order of the tree.
    EXPECT_EQ(statementFiles(), (QStringList{prefix + "审定报表.xlsx", prefix + "录入报表.xlsx", prefix + "报表模板.xlsx",
                                             prefix + "试算报表.xlsx"}));
    // The wizard shows the phase with 报表模板 selected.
    auto *wizard = qobject_cast<projects::Tfrm_mhxm *>(app::shell().wizard);
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(wizard->currentPhase(), "会计报表");
    QTreeWidgetItem *selected = wizard->jd_treeview()->currentItem();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->text(0), "报表模板");
    EXPECT_EQ(wizard->jd_treeview()->topLevelItemCount(), 4);
    EXPECT_EQ(selected->childCount(), 3);

    // Each open book's window is listed in 窗口, and 全部关闭 closes them all.
    const auto openPapers = [] {
        QList<QWidget *> papers;
        // The top-level windows are walked afresh on each call, so the same lambda serves before
        // and after closing.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->inherits("ad::office::PaperWindow"))
                papers << w;
        return papers;
    };
    const QList<QWidget *> papers = openPapers();
    // Without this check an empty list would let the loop below pass with nothing examined.
    ASSERT_FALSE(papers.isEmpty());
    app::WindowRegistry *registry = app::shell().registry;
    for (QWidget *paper : papers) {
        auto *sheet = qobject_cast<office::PaperWindow *>(paper);
        ASSERT_NE(sheet, nullptr);
        // Listed by phase and book.
        const QString caption = app::paperCaption(sheet->workbook()->path(), app::state().xmkey);
        QAction *item = registry->findByCaption(caption);
        ASSERT_NE(item, nullptr) << caption.toStdString();
        EXPECT_EQ(registry->windowOf(item), paper);
        EXPECT_EQ(item->property("hint").toString(), app::WindowRegistry::PaperKind);
    }
    // Cascaded, not stacked on one point.
    QSet<int> tops;
    QString where;
    for (QWidget *paper : papers) {
        tops << testkit::managerFrame(paper).top();
        where += QStringLiteral("%1 at %2,%3; ").arg(paper->windowTitle()).arg(paper->x()).arg(paper->y());
    }
    // Distinct top positions are required for up to eight papers; beyond that they may repeat.
    // Four papers need 4 different tops, ten need 8.
    EXPECT_EQ(tops.size(), std::min<qsizetype>(papers.size(), 8)) << where.toStdString();
    registry->closeAllAction()->trigger();
    // Windows closed with deleteLater go only when their deferred delete is handled. No event loop
    // runs at this point, so it is forced here.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(openPapers().isEmpty());
    for (int i = 0; i < registry->count(); ++i)
        EXPECT_NE(registry->item(i)->property("hint").toString(), app::WindowRegistry::PaperKind);
}

// Needs no started program, since the sentence depends on the argument alone.
TEST(YearClosingLine, NamesTheMonthsComputed)
{
    EXPECT_EQ(app::yearClosingLine({"202301", "202302", "202303"}),
              QStringLiteral("报表全算完成：已计算3个月（202301、202302、202303）的报表。"));
    EXPECT_EQ(app::yearClosingLine({}), QStringLiteral("报表全算完成：没有月份需要计算。"));
}

TEST_F(StatementCommands, FullYearWithoutLedgerMonthsShowsTheGaugeAndCloses)
{
    openProject();
    bool seen = false;
    // Keeps the highest gauge value sampled; -1 lies below any value the bar can show here.
    int gauge = -1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget *w = QApplication::activeModalWidget(); w && w->objectName() == "Tzbbf12") {
            seen = true;
            if (auto *g = w->findChild<QProgressBar *>("Gauge1"))
                gauge = std::max(gauge, g->value());
        }
    });
    // Started before the command, because the form's own event loop, in which the timer fires,
    // runs inside runCommand.
    poll.start(1);
    bar->runCommand("N7Click");
    poll.stop();
    EXPECT_TRUE(seen);
    // With no month to compute, the gauge has nothing to advance through.
    EXPECT_LE(gauge, 1);
    // It ends with a word naming the months computed: none here.
    ASSERT_EQ(dialogs->shown.size(), 1) << dialogs->last().toStdString();
    EXPECT_EQ(dialogs->last(), app::yearClosingLine({}));
    // No month: only the four books of the phase, made because none existed.
    EXPECT_EQ(statementFiles().size(), 4);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Waits for the modal window of that name, lets check look at it, then
// closes it.
struct ModalProbe {
    QString name;
    std::function<bool(QWidget *)> check;  // true when done looking
    bool seen = false;
    QTimer poll;
    // The lambda holds this and the timer is a member, so polling stops when the probe goes out of
    // scope. That is why each probe below sits in its own block.
    explicit ModalProbe(QString n, std::function<bool(QWidget *)> c) : name(std::move(n)), check(std::move(c))
    {
        QObject::connect(&poll, &QTimer::timeout, [this] {
            if (QWidget *w = QApplication::activeModalWidget(); w && w->objectName() == name) {
                seen = true;
                // While check returns false the window stays open and is looked at again 5 ms
                // later; a check that never returns true would keep runCommand from returning. The
                // named window must be a QDialog for the cast to hold.
                if (check(w))
                    qobject_cast<QDialog *>(w)->reject();
            }
        });
        poll.start(5);
    }
};

TEST_F(StatementCommands, FormulaWizardOnlyOnTheTemplateAndChecksOpenModally)
{
    openProject();
    // Without a Yes the books would not be built, and the formula wizard would have no template to
    // open on.
    dialogs->answer(ui::Dialogs::Answer::Yes);
    bar->runCommand("N6Click");
    auto *wizard = qobject_cast<projects::Tfrm_mhxm *>(app::shell().wizard);
    // N6Click has to leave the template as the active workbook; the first N9Click below depends on
    // it.
    ASSERT_TRUE(wizard && wizard->Appbook && wizard->Appbook->activeWorkbook());
    ASSERT_TRUE(wizard->Appbook->activeWorkbook()->title().endsWith("-会计报表-报表模板"));
    dialogs->shown.clear();

    // On the template: the wizard opens and imports its formulas.
    int rows = 0;
    {
        ModalProbe probe("Tzbbxdf1", [&](QWidget *w) {
            EXPECT_EQ(w->windowTitle(), "报表公式向导");
            auto *grid = w->findChild<ui::DataGrid *>("DBGridEh1");
            rows = grid ? grid->view()->model()->rowCount() : 0;
            // Keeps the wizard open until its grid has rows, so the counts below are taken after
            // the formulas have arrived.
            return rows > 0;
        });
        bar->runCommand("N9Click");
        EXPECT_TRUE(probe.seen);
    }
    EXPECT_GT(rows, 40);
    EXPECT_GT(project->scalar("SELECT COUNT(*) FROM zbbxdk1 WHERE lx = 0").toInt(), 40);
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->last().toStdString();

    // Another workbook active: nothing opens.
    office::Appbook &excel = *wizard->Appbook;
    const QString entered = app::state().workpath + key + "-会计报表-录入报表.xlsx";
    // open gives the index that item turns into a workbook; activating it makes 录入报表 the book
    // whose title N9Click tests.
    excel.activate(excel.item(excel.open(entered)));
    {
        // The check accepts at once, so a wizard opened against expectation would be closed and
        // reported instead of blocking the test.
        ModalProbe probe("Tzbbxdf1", [](QWidget *) { return true; });
        bar->runCommand("N9Click");
        EXPECT_FALSE(probe.seen);
    }
    EXPECT_EQ(dialogs->last(), "请选报表模板");

    // 公式检查 opens 报表检查, whatever is active.
    {
        // 录入报表 is still active from the step above, which shows that this command does not depend
        // on the template.
        ModalProbe probe("Tbbmbf7", [](QWidget *w) {
            EXPECT_EQ(w->windowTitle(), "报表检查");
            return true;
        });
        bar->runCommand("N10Click");
        EXPECT_TRUE(probe.seen);
    }
}

} // namespace
