/*
 * Drives the registration dialog and the paper selection dialog against a temporary install and
 * checks what they leave behind: register rows, paper files, the tree's current item and the
 * application state. The fixture gives the dialogs, the tree and the test itself one system
 * database, so a test can query directly what a dialog wrote. Tests fill the fields, call
 * Button1Click instead of running a modal loop, then read the result and the messages caught by
 * the scripted dialogs. The tick-to-row conversion is tested on its own, without a database.
 */
#include "app/app_state.h"
#include "app/shell.h"
#include "install/content.h"
#include "projects/paper_selection.h"
#include "projects/project_registration.h"
#include "projects/paper_selection_dialog.h"
#include "projects/project_tree.h"
#include "projects/registration_dialog.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace ad;
using projects::SelectionRow;
using projects::TickedItem;

namespace {

class RegistrationDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // State, shell and lxmdj_dgmb outlive a single test. Without this reset, a set remembered
        // by one test would be preselected in the dialogs of the next.
        app::state() = app::AppState{};
        app::state().installpath = install.root();
        projects::Tlxmdjf::lxmdj_dgmb.clear();
        system = db::Database::open(install.dataPath() + "mhsys.db");
        // The database is looked up when the tree asks for it, so system must be open before the
        // first dialog registers anything.
        tree.services.systemDatabase = [this]() -> db::Database & { return *system; };
        tree.services.bindProject = [](const QString &) { return QStringLiteral("mhxm0"); };
        app::shell().setCaption = [this](const QString &c) { caption = c; };
    }
    void TearDown() override
    {
        // The caption callback holds a pointer to this fixture, so the shell must be replaced
        // before the fixture is destroyed.
        app::shell() = app::Shell{};
        app::state() = app::AppState{};
        projects::Tlxmdjf::lxmdj_dgmb.clear();
    }
    std::unique_ptr<projects::Tlxmdjf> dialog(const QString &mode = {})
    {
        return std::make_unique<projects::Tlxmdjf>(*system, install.root(), &tree, mode);
    }
    // Cuts eight-digit dates into the three fields of each date: "20230101" becomes "2023", "01"
    // and "01". Nothing is checked here, so impossible dates reach the dialog's own checks.
    static void type(projects::Tlxmdjf &d, const QString &name, const QString &start, const QString &end)
    {
        d.ComboBox1()->setCurrentText(name);
        d.Mask1()->setText(start.mid(0, 4));
        d.Com1()->setCurrentText(start.mid(4, 2));
        d.RE1()->setText(start.mid(6, 2));
        d.Mask2()->setText(end.mid(0, 4));
        d.Com2()->setCurrentText(end.mid(4, 2));
        d.RE2()->setText(end.mid(6, 2));
    }
    // Gives "client/period" for a current project node. With no current item, or a top-level one,
    // the result is empty.
    QString selected() const
    {
        QTreeWidgetItem *n = tree.tree()->currentItem();
        return n && n->parent() ? n->parent()->text(0) + "/" + n->text(0) : QString();
    }

    // Members are destroyed in reverse order, so install, declared first, outlives the database
    // opened inside it.
    testkit::TempInstall install;
    testkit::ScriptedDialogsGuard dialogs;
    db::DatabasePtr system;
    projects::Tfrm_xmtree tree;
    QString caption;
};

TEST_F(RegistrationDialogTest, RegistersOpensAndSelectsTheNewProject)
{
    auto d = dialog();
    EXPECT_EQ(d->ComboBox3()->currentText(), install::defaultPaperSetName());  // the first set
    EXPECT_EQ(d->Mask2()->text(), "2001");
    d->ComboBox2()->setCurrentText(QStringLiteral("企业会计准则"));
    // Six characters have to go: both brackets, the dot, the hyphen, the space and the semicolon.
    // ABCDEF remains.
    type(*d, "A(B).C-D E;F", "20230101", "20231231");
    d->Button1Click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(d->ComboBox1()->currentText(), "ABCDEF");
    // The dialog says what it took out of the name and why.
    EXPECT_TRUE(dialogs->said(projects::cleanedNameNote("A(B).C-D E;F")));
    EXPECT_TRUE(projects::cleanedNameNote("A(B).C-D E;F").contains(QStringLiteral("“-”")));
    EXPECT_EQ(selected(), "ABCDEF/20230101-20231231");
    EXPECT_TRUE(app::state().projectOpen);
    // The key is the name plus year and month of both dates, without the days: ABCDEF + 202301 +
    // 202312. The tree and the caption show the full dates.
    EXPECT_EQ(app::state().xmkey, "ABCDEF202301202312");
    EXPECT_EQ(caption, "当前审计项目为：ABCDEF20230101-20231231");
    EXPECT_TRUE(QFileInfo::exists(install.workPath() + "ABCDEF202301202312/ABCDEF202301202312-审计实施-存货.xlsx"));
}

TEST_F(RegistrationDialogTest, RefusalsKeepTheDialogOpenWithTheInput)
{
    auto first = dialog();
    // This project has to exist first, because the first case below repeats its name and period to
    // provoke the duplicate message.
    type(*first, "甲公司", "20230101", "20231231");
    first->Button1Click();
    ASSERT_EQ(first->result(), QDialog::Accepted);

    const struct {
        const char *name, *start, *end, *message;
    } cases[] = {
        {"甲公司", "20230101", "20231231", "年度重复"},
        {"乙公司", "20230231", "20231231", "审计时限的开始日期不是有效日期：20230231"},
        {"乙公司", "20231231", "20230101", "审计时限的开始日期不能晚于结束日期"},
        {"", "20230101", "20231231", "请输入名称"},
    };
    // Each case gets a new dialog, so no input or result carries over. 20230231 fails because
    // February has no 31st; in the third case both dates are valid and only their order is wrong.
    for (const auto &c : cases) {
        auto d = dialog();
        type(*d, c.name, c.start, c.end);
        d->Button1Click();
        EXPECT_NE(d->result(), QDialog::Accepted) << c.message;
        EXPECT_EQ(dialogs->last(), QString::fromUtf8(c.message));
        EXPECT_EQ(d->ComboBox1()->currentText(), QString::fromUtf8(c.name));
        EXPECT_EQ(d->startDate(), QString::fromUtf8(c.start));
    }
    // The one row is the project registered at the start; no refused attempt may add another.
    EXPECT_EQ(system->scalar("SELECT COUNT(*) FROM SJXMK").toInt(), 1);
}

TEST_F(RegistrationDialogTest, ProjectWithoutTemplateSetStillOpens)
{
    auto d = dialog();
    // Index -1 clears the choice, so registration runs with no template set at all.
    d->ComboBox3()->setCurrentIndex(-1);
    type(*d, "甲公司", "20230101", "20231231");
    d->Button1Click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_TRUE(app::state().projectOpen);
    EXPECT_EQ(app::state().xmkey, "甲公司202301202312");
}

TEST_F(RegistrationDialogTest, ModifyWithoutSelectionWritesOnlyTheRegisterRow)
{
    auto first = dialog();
    type(*first, "甲公司", "20230101", "20231231");
    first->Button1Click();
    // File names are noted before the change so that the list can be compared afterwards.
    const QStringList papers = QDir(install.workPath() + "甲公司202301202312").entryList(QDir::Files);

    // No project is passed in: the dialog loads the one selected in the tree, which the
    // registration above has just left selected.
    auto d = dialog(QStringLiteral("修改"));
    EXPECT_FALSE(d->ComboBox1()->isEnabled());
    EXPECT_EQ(d->startDate(), "20230101");
    EXPECT_EQ(d->endDate(), "20231231");
    d->ComboBox2()->setCurrentText(QStringLiteral("小企业会计准则"));
    d->Cbxdatate()->setCurrentText(QStringLiteral("某财务软件"));
    d->Button1Click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(system->rows("SELECT HY, HYNAME, MBMC FROM SJXMK")[0], (QVariantList{1, "小企业会计准则", "某财务软件"}));
    EXPECT_EQ(QDir(install.workPath() + "甲公司202301202312").entryList(QDir::Files), papers);
    // A later new-project dialog preselects the modified project's set.
    EXPECT_EQ(projects::Tlxmdjf::lxmdj_dgmb, install::defaultPaperSetName());
}

// Covers each level at which a branch can end. A ticked sheet gives phase, book and sheet; a book
// without sheets gets "@" as its sheet; a phase without books leaves both other fields empty.
TEST(PaperSelectionRows, TicksBecomeRowsOfLeavesOnly)
{
    auto item = [](const char *text, bool ticked, QVector<TickedItem> children = {}) {
        return TickedItem{QString::fromUtf8(text), ticked, std::move(children)};
    };
    const QVector<TickedItem> phases = {
        item("审计准备", true, {item("审计计划", true, {item("总体审计策略", false), item("具体审计计划", true)}),
                               item("审计业务约定书", true)}),
        // A ticked book whose sheets are all unticked brings nothing.
        item("审计实施", true, {item("存货", true, {item("审定表", false)}),
                               // A ticked sheet under an unticked book brings its book.
                               item("货币资金", false, {item("明细表", true)})}),
        item("会计报表", true),
        item("审计报告", false),
    };
    EXPECT_EQ(projects::selectionRows(phases),
              (QVector<SelectionRow>{{"审计准备", "审计计划", "具体审计计划"},
                                     {"审计准备", "审计业务约定书", "@"},
                                     {"审计实施", "货币资金", "明细表"},
                                     {"会计报表", "", ""}}));
}

TEST_F(RegistrationDialogTest, SelectionDialogShowsTheSetAndWritesTheTicks)
{
    projects::Tzdgsqf1 d(*system, 0);
    QTreeWidget *t = d.TreeView1();
    ASSERT_EQ(t->topLevelItemCount(), 4);
    EXPECT_EQ(t->topLevelItem(0)->text(0), "审计准备");
    EXPECT_EQ(t->topLevelItem(3)->text(0), "审计报告");
    QTreeWidgetItem *work = t->topLevelItem(2);
    EXPECT_EQ(work->child(0)->text(0), "货币资金");  // statement order
    // Clears all ticks first, so that the rows read back below can come only from the book ticked
    // next.
    d.selectAll(false);
    // Ticking a book ticks its sheets.
    work->child(0)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(work->child(0)->child(2)->checkState(0), Qt::Checked);
    d.Button1Click();
    EXPECT_EQ(system->rows("SELECT sjjdname, bookname, sheetname FROM zsjk2temp"),
              (QVector<QVariantList>{{"审计实施", "货币资金", "审定表"},
                                     {"审计实施", "货币资金", "明细表"},
                                     {"审计实施", "货币资金", "银行存款余额调节表"}}));
}

TEST_F(RegistrationDialogTest, SelectionMadeInTheDialogLimitsThePapers)
{
    auto d = dialog();
    type(*d, "甲公司", "20230101", "20231231");
    // The selection is written after the fields are filled and before the confirm click, because
    // registration reads it from the database. "@" stands for a book without sheets and shows up
    // again in the file name expected below.
    projects::writeSelection(*system, {{"审计报告", "管理建议书", "@"}});
    d->Button1Click();
    EXPECT_EQ(QDir(install.workPath() + "甲公司202301202312").entryList(QDir::Files),
              QStringList{"甲公司202301202312-审计报告-管理建议书@.docx"});
    // The selection is used up by the registration.
    EXPECT_EQ(system->scalar("SELECT COUNT(*) FROM zsjk2temp").toInt(), 0);
}

} // namespace
