/*
 * Runs the wizard's paper-adding commands and dialogs on a temporary installation with one sample
 * project, then checks the tree, the zsjk1 rows, the messages and the open documents. The fixture
 * registers the project, points the global application state at it and connects the wizard to its
 * databases. Many tests set the current node and the stored mouse point separately, because the
 * point decides between a new book and an existing one while the node names the book. Prompt
 * answers and dialog steps are queued before a command, since it returns only when its dialogs are
 * finished.
 */
#include "app/app_state.h"
#include "app/window_placement.h"
#include "install/content.h"
#include "papers/paper_adding.h"
#include "platform/office/appbook.h"
#include "platform/office/appword.h"
#include "projects/audit_wizard.h"
#include "projects/paper_adding_dialogs.h"
#include "projects/project_registration.h"
#include "projects/template_drag_window.h"
#include "testkit/event_wait.h"
#include "testkit/mouse_drag.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QMenu>
#include <QAction>
#include <QTest>
#include <QWindow>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::projects;

namespace {

// The wizard on the sample project's phase 审计实施, with the menu context
// set as the mouse would leave it.
class WizardAddingTest : public ::testing::Test {
protected:
    // The order matters: registering yields the key, the key names both the project database and
    // the work folder, and the application state must hold them before sjjdqs runs. An active
    // group is set last because the commands do nothing on group 0.
    void SetUp() override
    {
        system = db::Database::open(install.dataPath() + "mhsys.db");
        ProjectRegistration reg(*system, install.root());
        key = reg.linsxm({QStringLiteral("示例公司"), "20230101", "20231231", QStringLiteral("企业会计准则"), {},
                          install::defaultPaperSetName()})
                  .key;
        project = db::Database::open(install.dataPath() + key + ".db");
        app::AppState &s = app::state();
        // Copied before the changes, since the state is global and TearDown must give it back to
        // the tests that follow.
        saved = s;
        s.installpath = install.root();
        s.sourcepath = install.sourcePath();
        s.workpath = install.workPath() + key + "/";
        s.xmkey = key;
        s.projectOpen = true;
        wizard.projectDatabase = [this]() -> db::Database & { return *project; };
        wizard.systemDatabase = [this]() -> db::Database & { return *system; };
        wizard.Appbook = &excel;
        wizard.Appword = &word;
        wizard.show();
        // Tall enough to leave empty space below the last row, which mouseOver(nullptr) and the
        // drops at y 500 rely on.
        wizard.resize(300, 600);
        wizard.sjjdqs();
        wizard.outbar()->setActiveGroup(wizard.outbar()->findGroup(QStringLiteral("审计实施")));
    }
    // Documents are closed unsaved while the temporary installation still exists, because the
    // members are destroyed only after this.
    void TearDown() override
    {
        excel.closeAll();
        word.quit(office::Appword::SaveOption::DoNotSave);
        app::state() = saved;
    }
    // Searches books at the top level only, and sheets only in the first book found. A miss at
    // either level gives null, so tests use the result as a condition. Nodes are looked up again
    // after each command because the tree is refilled.
    QTreeWidgetItem *node(const QString &book, const QString &sheet = {})
    {
        const auto found = wizard.jd_treeview()->findItems(book, Qt::MatchExactly);
        if (found.isEmpty())
            return nullptr;
        if (sheet.isEmpty())
            return found.first();
        for (int i = 0; i < found.first()->childCount(); ++i)
            if (found.first()->child(i)->text(0) == sheet)
                return found.first()->child(i);
        return nullptr;
    }
    // The last mouse point: over the label of item, or below every node.
    void mouseOver(QTreeWidgetItem *item)
    {
        QTreeWidget *t = wizard.jd_treeview();
        // Two pixels above the bottom edge: a viewport of 280 by 500 gives the point (140, 498).
        QPoint p(t->viewport()->width() / 2, t->viewport()->height() - 2);
        if (item) {
            // A row inside a collapsed book has no visible rectangle, so the parent is opened and
            // the row scrolled into view before it is measured.
            if (item->parent())
                item->parent()->setExpanded(true);
            t->scrollToItem(item);
            const QRect r = t->visualItemRect(item);
            p = QPoint(r.left() + 24, r.center().y());
        }
        // Writes the labels that eventFilter fills, without sending a mouse event, so the current
        // node stays whatever the test chose.
        wizard.findChild<QLabel *>("Label1")->setText(QString::number(p.x()));
        wizard.findChild<QLabel *>("Label2")->setText(QString::number(p.y()));
    }
    // Runs f on the next modal dialog of type D.
    template <typename D>
    void onDialog(std::function<void(D &)> f)
    {
        // The timer fires when events are next processed, which is inside the dialog's own loop,
        // so this must be called right before the command that opens the dialog. f is copied
        // because this function has returned by then. With another type of dialog on top, f is not
        // run.
        QTimer::singleShot(0, [f] {
            if (auto *d = qobject_cast<D *>(QApplication::activeModalWidget()))
                f(*d);
        });
    }
    int rows(const QString &sql, const QVariantList &params = {}) { return project->scalar(sql, params).toInt(); }

    // Members are destroyed in reverse order: the wizard goes before the Office objects and
    // databases it refers to, and the temporary installation goes last, once nothing uses its
    // files.
    testkit::TempInstall install;
    db::DatabasePtr system, project;
    QString key;
    app::AppState saved;
    office::Appbook excel;
    office::Appword word;
    Tfrm_mhxm wizard;
    testkit::ScriptedDialogsGuard dialogs;
};

// Takes both branches of EXECLL1Click in turn, with only the stored point deciding between them.
TEST_F(WizardAddingTest, BlankExcelPaperFollowsTheMenuContext)
{
    QTreeWidget *t = wizard.jd_treeview();
    t->setCurrentItem(node(QStringLiteral("货币资金"), QStringLiteral("审定表")));
    // Over a node: a worksheet of the selected node's book, opened.
    mouseOver(node(QStringLiteral("货币资金"), QStringLiteral("审定表")));
    ASSERT_TRUE(wizard.menuOverNode());
    // Typed in lower case on purpose: the sheet is created as "ABC", and it is selected only if
    // the wizard looks it up by the name the adder returned.
    dialogs->answerInput("abc");
    wizard.EXECLL1Click();
    ASSERT_TRUE(node(QStringLiteral("货币资金"), "ABC"));
    EXPECT_EQ(t->currentItem(), node(QStringLiteral("货币资金"), "ABC"));
    // Selecting the new sheet must also have opened its workbook, with that sheet in front. Books
    // are counted from 1 here, as in Excel.
    ASSERT_EQ(excel.count(), 1);
    EXPECT_EQ(excel.item(1)->activeSheet()->name(), "ABC");

    // Over empty space: a new workbook from the dialog, whatever is selected.
    mouseOver(nullptr);
    ASSERT_FALSE(wizard.menuOverNode());
    // Queued first, because EXECLL1Click stays in the dialog until the second Button2Click accepts
    // it.
    onDialog<Tzsjf2>([](Tzsjf2 &d) {
        d.Edit1->setText(QStringLiteral("函证"));
        d.Edit2->setText(QStringLiteral("函证"));
        d.Button2Click(); // equal names: refused, the dialog stays
        d.Edit2->setText(QStringLiteral("银行"));
        d.Button2Click();
    });
    wizard.EXECLL1Click();
    EXPECT_TRUE(dialogs->said(QStringLiteral("审计项与审计项明细名称重负，请检查！")));
    ASSERT_TRUE(node(QStringLiteral("函证"), QStringLiteral("银行")));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM zsjk1 WHERE bookname = ?1 AND onlyone = 1", {QStringLiteral("函证")}), 1);
}

// The menu's commands act on the row right-clicked, not on the one that was
// current: 添加审计查证表 adds under it.
TEST_F(WizardAddingTest, ARightClickOpensTheMenuOnTheRowClicked)
{
    QTreeWidget *t = wizard.jd_treeview();
    // Another book is made current first, so the later checks pass only if the click itself moved
    // the selection.
    t->setCurrentItem(node(QStringLiteral("存货")));
    const QRect r = t->visualItemRect(node(QStringLiteral("货币资金")));
    const QPoint at = t->viewport()->mapTo(&wizard, QPoint(r.left() + 30, r.center().y()));
    // The click goes to the native window, hence the mapping to wizard coordinates. Qt then
    // delivers it as real input and derives the context menu request from it; a click sent
    // straight to the viewport would bring no menu.
    QTest::mouseClick(wizard.windowHandle(), Qt::RightButton, {}, at);
    EXPECT_TRUE(wizard.PopupMenu1()->isVisible());
    // The command is called directly below, so the menu is put away by hand.
    wizard.PopupMenu1()->hide();
    EXPECT_EQ(t->currentItem(), node(QStringLiteral("货币资金")));
    EXPECT_TRUE(wizard.menuOverNode()); // the point stored is over 货币资金
    dialogs->answerInput(QStringLiteral("盘点"));
    wizard.N10Click();
    EXPECT_TRUE(node(QStringLiteral("货币资金"), QStringLiteral("盘点")));
    EXPECT_FALSE(node(QStringLiteral("存货"), QStringLiteral("盘点")));
}

// Anywhere along a short label's row, right of the label too, the row
// right-clicked is the one acted on: 添加审计查证表 from the menu, clicked as
// the mouse clicks it, adds under that row's book.
TEST_F(WizardAddingTest, ARightClickAnywhereAlongARowActsOnThatRow)
{
    QTreeWidget *t = wizard.jd_treeview();
    QMenu *menu = wizard.PopupMenu1();
    auto *add = menu->findChild<QAction *>("N10");
    ASSERT_NE(add, nullptr);
    // Each x is computed from the row's rectangle. For a row from 40 to 239 and a label 24 wide,
    // the three points are 78, 139 and 236. Each case has its own table name, so one round's
    // result cannot pass for another's.
    const struct {
        const char *name;
        std::function<int(const QRect &)> x;
        const char *table;
    } cases[] = {
        {"label's right part", [t](const QRect &r) { return r.left() + t->fontMetrics().horizontalAdvance(QStringLiteral("存货")) + 14; }, "甲"},
        {"middle of the row", [](const QRect &r) { return r.center().x(); }, "乙"},
        {"right end of the row", [](const QRect &r) { return r.right() - 3; }, "丙"},
    };
    for (const auto &c : cases) {
        // Reset in each round, because the round before acted on 存货 and a click that selected
        // nothing would otherwise go unnoticed.
        t->setCurrentItem(node(QStringLiteral("货币资金")));
        // Measured anew each time, since the addition before it refilled the tree.
        const QRect r = t->visualItemRect(node(QStringLiteral("存货")));
        const QPoint at = t->viewport()->mapTo(&wizard, QPoint(c.x(r), r.center().y()));
        QTest::mouseClick(wizard.windowHandle(), Qt::RightButton, {}, at);
        ASSERT_TRUE(menu->isVisible()) << c.name;
        EXPECT_EQ(t->currentItem(), node(QStringLiteral("存货"))) << c.name;
        dialogs->answerInput(QString::fromUtf8(c.table));
        // The command runs within this click, so its answer is already queued. The next round
        // starts only after the menu has closed; an open popup would take the next click.
        ASSERT_TRUE(testkit::clickMenuItem(menu, add)) << c.name;
        ASSERT_TRUE(testkit::waitFor([&] { return !menu->isVisible(); })) << c.name;
        EXPECT_TRUE(node(QStringLiteral("存货"), QString::fromUtf8(c.table))) << c.name;
        // Without a sheet name node searches the top level, where the table would be if the point
        // had counted as empty space.
        EXPECT_FALSE(node(QString::fromUtf8(c.table))) << c.name << ": added as a book of its own";
    }
}

TEST_F(WizardAddingTest, VerificationTablesAndCommonDocumentsAreAddedNotOpened)
{
    QTreeWidget *t = wizard.jd_treeview();
    t->setCurrentItem(node(QStringLiteral("存货"), QStringLiteral("审定表")));
    mouseOver(node(QStringLiteral("存货"), QStringLiteral("审定表")));
    dialogs->answerInput(QStringLiteral("监盘"));
    wizard.N10Click();
    EXPECT_TRUE(node(QStringLiteral("存货"), QStringLiteral("监盘")));
    EXPECT_EQ(nodeImage(node(QStringLiteral("存货"), QStringLiteral("监盘"))), 12);

    mouseOver(nullptr);
    // Returns a step for onDialog that chooses a document by name. The name is captured by value
    // because the step runs after pick has returned.
    auto pick = [](const QString &name) {
        return [name](Txcywsmbf &d) {
            const auto items = d.FileListBox1->findItems(name, Qt::MatchExactly);
            if (!items.isEmpty())
                d.FileListBox1->setCurrentItem(items.first());
            d.Button1Click();
        };
    };
    onDialog<Txcywsmbf>([](Txcywsmbf &d) {
        d.Button1Click(); // nothing chosen: asked to choose, the dialog stays
        d.FileListBox1->setCurrentRow(0);
        d.Button1Click();
    });
    wizard.N8Click();
    EXPECT_TRUE(dialogs->said(QStringLiteral("请选择要选定的底稿文书!")));
    // The point was below the rows, so the first document listed became a book of its own and
    // brought the top level to 7.
    EXPECT_EQ(t->topLevelItemCount(), 7);
    // The refilled tree has no selection; the command then does nothing.
    t->setCurrentItem(node(QStringLiteral("存货")));
    onDialog<Txcywsmbf>(pick(QStringLiteral("银行询证函.docx")));
    wizard.N8Click();
    EXPECT_TRUE(node(QStringLiteral("银行询证函")));
    t->setCurrentItem(node(QStringLiteral("存货")));
    // The same document a second time. N8Click can return only if the dialog closes on the
    // repeated name, unlike the existing-file dialog, which stays open on one.
    onDialog<Txcywsmbf>(pick(QStringLiteral("银行询证函.docx")));
    wizard.N8Click();
    EXPECT_EQ(dialogs->last(), QStringLiteral("所添加的文书底稿名称重复！"));
    // Neither Excel nor Word holds a document, so the additions above opened nothing.
    EXPECT_EQ(excel.count() + word.count(), 0);
}

TEST_F(WizardAddingTest, AnExistingFileNamedLikeAPaperLeavesTheDialogOpen)
{
    // The file's base name equals a book of the project, so the name taken from the file is
    // refused as a duplicate.
    const QString picked = install.tempPath() + QStringLiteral("/货币资金.pdf");
    {
        QFile f(picked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4");
    }
    // The file picker is a replaceable function reached without a dialog object, so it is shared;
    // the former one is kept here and put back at the end.
    auto previous = Txaddlxf::pickFile();
    Txaddlxf::pickFile() = [&](const QString &title, const QString &folder, const QString &) {
        EXPECT_EQ(title, QStringLiteral("请选择已有的其他类型文件"));
        EXPECT_EQ(folder, app::state().workpath);
        return picked;
    };
    wizard.jd_treeview()->setCurrentItem(node(QStringLiteral("存货")));
    mouseOver(nullptr);
    // The dialog is built directly rather than through N3Click, and shown without exec, so the
    // test can look at it between clicks. The empty book name means no existing book is to be
    // joined.
    papers::PaperAdder adder(*project, wizard.site(), &excel);
    Txaddlxf dialog(adder, {}, app::state().workpath);
    dialog.show();
    dialog.radioItems->button(2)->setChecked(true);
    dialog.Button1Click();
    EXPECT_EQ(dialogs->last(), QStringLiteral("名称重复！"));
    EXPECT_TRUE(dialog.isVisible());

    // With the box checked the dialog asks for a name instead of using the file's. The same file
    // is then accepted as 银行回单, and the dialog closes.
    dialog.CheckBox1->setChecked(true);
    dialogs->answerInput(QStringLiteral("银行回单"));
    dialog.Button1Click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(rows("SELECT COUNT(*) FROM zsjk1 WHERE bookname = ?1 AND onlyone = 8", {QStringLiteral("银行回单")}), 1);
    Txaddlxf::pickFile() = previous;
}

// 确定 with no kind chosen asks for one and opens no file dialog.
TEST_F(WizardAddingTest, AddingAnExistingFileAsksForItsKindFirst)
{
    auto previous = Txaddlxf::pickFile();
    int opened = 0;
    // Counts its calls and returns an empty path, so a picker opened too early shows up as a count
    // above 0.
    Txaddlxf::pickFile() = [&](const QString &, const QString &, const QString &) {
        ++opened;
        return QString();
    };
    papers::PaperAdder adder(*project, wizard.site(), &excel);
    Txaddlxf dialog(adder, {}, app::state().workpath);
    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton *>("Button1"), Qt::LeftButton);
    EXPECT_EQ(dialogs->last(), QStringLiteral("请先选择添加底稿类型"));
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(dialog.isVisible());
    Txaddlxf::pickFile() = previous;
}

// 常用文书格式 opens centred on the desktop, not over the wizard at its left.
TEST_F(WizardAddingTest, TheCommonDocumentsDialogOpensCentredOnTheDesktop)
{
    // With the wizard in the corner, a dialog centred on its parent would be far from the middle
    // of the screen and fail the check.
    wizard.move(0, 0);
    papers::PaperAdder adder(*project, wizard.site(), &excel);
    Txcywsmbf dialog(adder, {}, app::state().sourcepath, &wizard);
    dialog.show();
    // Centred by its own frame once a window manager has framed it, which
    // it tells only after the dialog shows.
    const QRect area = dialog.screen()->availableGeometry();
    QPoint off;
    // Each poll updates off, and the checks after the wait judge and print its last value, so the
    // wait's own result is not needed. One pixel is allowed for whole-number centres: in an area
    // 1920 wide from 0 the centre is 959, and a frame 400 wide at 761 has 960, which passes.
    testkit::waitFor([&] {
        off = app::placement::frame(&dialog).center() - area.center();
        return std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1;
    });
    EXPECT_LE(std::abs(off.x()), 1) << off.x();
    EXPECT_LE(std::abs(off.y()), 1) << off.y();
}

TEST_F(WizardAddingTest, TemplatePapersDropOntoTheTreeOnlyWhileTheExportWindowIsClosed)
{
    // A paper of the phase shown in the tree is ignored, so the active phase must differ from that
    // of the template book dropped below.
    wizard.outbar()->setActiveGroup(wizard.outbar()->findGroup(QStringLiteral("审计准备")));
    Txdgtzf drag(*system);
    drag.TreeView1->expandAll();
    // The recursive flag also searches below the top level; exactly one hit makes books.first()
    // the only candidate.
    const auto books = drag.TreeView1->findItems(QStringLiteral("货币资金"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(books.size(), 1);

    // The message can appear only while dgdcbz is positive, because that flag is tested before the
    // selection.
    drag.TreeView1->setCurrentItem(nullptr);
    wizard.dropTemplatePaper(drag, QPoint(5, 500));
    EXPECT_EQ(dialogs->last(), QStringLiteral("选择无效！"));

    drag.TreeView1->setCurrentItem(books.first());
    // The flag is static and shared by all wizards, so it is set back to 1 right after the call.
    // The drop repeated below differs only in this flag, which shows that it alone blocked the
    // first.
    Tfrm_mhxm::dgdcbz = 0;
    wizard.dropTemplatePaper(drag, QPoint(5, 500));
    Tfrm_mhxm::dgdcbz = 1;
    EXPECT_FALSE(node(QStringLiteral("货币资金")));

    wizard.dropTemplatePaper(drag, QPoint(5, 500));
    ASSERT_TRUE(node(QStringLiteral("货币资金")));
    // Dropping a book brings its sheets along: the new node has as many children as the
    // template's.
    EXPECT_EQ(node(QStringLiteral("货币资金"))->childCount(), books.first()->childCount());
}

} // namespace
