// The window 简式报表 on a fresh installation's project with a few ledger
// rows, driven as the auditor drives it.
#include "reports/simple_statement_window.h"

#include "reports/ledgered_sample_fixture.h"
#include "platform/office/appbook.h"
#include "testkit/frame_wait.h"
#include "testkit/hardware_input.h"
#include "testkit/installed_project.h"
#include "testkit/scripted_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QHash>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::reports;

namespace {

// Holds a fresh project, the scripted dialogs and the shown window for one test. The guard is
// built before the window, so the notice given on opening is recorded. The destructor body deletes
// the window before the members go, so it never outlives the project or the guard.
struct WindowFixture {
    testkit::InstalledProject p;
    testkit::ScriptedDialogsGuard dialogs;
    Tzjsbbf1 *w = nullptr;
    WindowFixture()
    {
        // Account codes have 4 characters at the first level and 6 at the second. The five
        // accounts inserted next are therefore all first-level ones.
        p.db->exec("DELETE FROM KMCD; INSERT INTO KMCD (BH, KMCD) VALUES (0, 4), (1, 6)");
        for (const char *code : {"1001", "2001", "9101", "9102", "9103"})
            p.db->execute("INSERT INTO KMK (KMBH, KMMC) VALUES (?1, ?2)", {code, QString("科目") + code});
        // Two months fill the month list, but only 202301 gets ledger rows below.
        p.db->exec("INSERT INTO flzyf (yf) VALUES ('202301'), ('202302')");
        // The two closing balances, 50 debit and 50 credit, cancel out. The tests rely on this
        // when they expect both footers to be 0.00 and the closing figure of 库存现金 to be 50.00.
        p.db->exec("INSERT INTO FLZ (YF, KMBH, QMJFYE, QMDFYE) VALUES ('202301', '1001', 50, 0), "
                   "('202301', '2001', 0, 50)");
        // The braces fill Inputs in member order: project, system database, industry, work path,
        // caption prefix, workbook application. The null at the end means there is no application
        // for the workbook output, so the Excel test replaces this window.
        w = new Tzjsbbf1({p.db, p.install.dataPath() + "mhsys.db", QStringLiteral("企业会计准则"),
                          p.install.workPath(), {}, nullptr});
        w->show();
    }
    ~WindowFixture() { delete w; }
    // Returns the first item the walk visits under that name, or nullptr when there is none. The
    // pointer leads into the model's own tree, so look the item up again after an edit that moves
    // or deletes items.
    SimpleItem *find(int tree, const QString &name)
    {
        SimpleItem *found = nullptr;
        w->model(tree)->root().walk([&](const SimpleItem &i) {
            if (!found && i.name == name)
                found = const_cast<SimpleItem *>(&i);
        });
        return found;
    }
    // Makes the named item the current one, which the popup commands called afterwards act on.
    void focus(int tree, const QString &name)
    {
        w->tree(tree)->setCurrentIndex(w->model(tree)->indexOf(find(tree, name)));
    }
    QStringList captions(QMenu *m)
    {
        QStringList out;
        for (QAction *a : m->actions())
            out << a->text();
        return out;
    }
    // Builds the index from the item's row and its parent's index, then reads the display text.
    // The item is dereferenced unchecked, so the name must exist in that tree.
    QString cell(int tree, const QString &name, int column)
    {
        return w->model(tree)->index(find(tree, name)->row(), column, w->model(tree)->indexOf(find(tree, name)->parent))
            .data()
            .toString();
    }
};

TEST(SimpleStatementWindow, OpensWithTheIndustryTemplateAndComputesNothing)
{
    WindowFixture f;
    EXPECT_TRUE(f.dialogs->said(QStringLiteral("本项目尚无简式报表，已按行业“企业会计准则”调入报表模板“企业会计准则简式报表”")));
    EXPECT_EQ(f.w->tabs()->tabText(1), "利润表");
    EXPECT_EQ(f.w->monthList()->count(), 2);
    // Column 3 is the closing balance. It stays blank until 取数, although the ledger already has 50
    // for this account.
    EXPECT_EQ(f.cell(0, "库存现金", 3), "");
    EXPECT_TRUE(f.w->tree(0)->footers.isEmpty());
    // 取数 fills both statements of the month, whichever tab is in front.
    f.w->Button2Click();
    EXPECT_EQ(f.cell(0, "库存现金", 3), "50.00");
    EXPECT_EQ(f.w->tree(0)->footers, (QStringList{"0.00", "0.00"}));
    // The income statement is checked without switching tabs. It is enough that a figure is there,
    // since the ledger rows hold no income accounts.
    EXPECT_NE(f.cell(1, "四、净利润", 2), "");
}

// Pixels of a cell whose grey differs clearly from the cell's commonest
// colour: the strokes of its text.
int textPixels(const QImage &image, const QRect &cell)
{
    // Counts how many pixels each exact colour has. The most frequent colour is then taken as the
    // background, so the measure works on a selected row as well as on a plain one.
    QHash<QRgb, int> counts;
    // QRect's bottom() and right() are the last pixels inside the rectangle, hence <= in both
    // loops. The cell has to lie within the image.
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    int strokes = 0;
    // Grey runs from 0 to 255. Black text on white differs by 255 and counts, while a pale grey of
    // 200 on white differs by 55 and does not. Text too close to its background thus scores as
    // missing.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (std::abs(qGray(it.key()) - qGray(background)) > 90)
            strokes += it.value();
    return strokes;
}

// A row the auditor clicks stays as readable as the rows around it, with and
// without 网线, while the window is active and after another took the focus.
TEST(SimpleStatementWindow, AClickedRowStaysReadable)
{
    WindowFixture f;
    // Real mouse input needs a framed and active window, so both are awaited before the first
    // click.
    ASSERT_TRUE(testkit::waitForFrame(f.w)) << "the window manager never framed it";
    f.w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.w, 60000));
    testkit::mouseClick(f.w->findChild<QPushButton *>("Button2"), Qt::LeftButton);  // 取数
    SimpleStatementTree *tree = f.w->tree(0);
    const SimpleItem *cash = f.find(0, "库存现金");
    ASSERT_TRUE(cash);
    const QModelIndex name = f.w->model(0)->indexOf(cash);
    const QModelIndex amount = f.w->model(0)->indexOf(cash, 3);
    // Clicks and grabs reach just the visible part of the viewport, so the row must be scrolled
    // into view first.
    tree->scrollTo(name);
    auto *lines = f.w->findChild<QCheckBox *>("CheckBox1");
    ASSERT_TRUE(lines);
    for (bool gridLines : {false, true}) {
        SCOPED_TRACE(gridLines ? "网线" : "no 网线");
        // The box is clicked only when its state differs from the wanted one, because a click
        // toggles it. The point near the left edge hits the indicator. The middle of a wide check
        // box may lie outside the area that reacts to clicks.
        if (lines->isChecked() != gridLines)
            testkit::mouseClick(lines, Qt::LeftButton, {}, QPoint(8, lines->height() / 2));
        ASSERT_EQ(lines->isChecked(), gridLines);
        testkit::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(name).center());
        ASSERT_TRUE(tree->selectionModel()->isSelected(name));
        // The row below is not selected and serves as the yardstick. If even its text gave 20
        // pixels or fewer, the measure itself would be failing and the results for the clicked row
        // would mean nothing.
        const QModelIndex other = tree->indexBelow(name);
        ASSERT_TRUE(other.isValid());
        const QImage shown = tree->viewport()->grab().toImage();
        const int plain = textPixels(shown, tree->visualRect(other));
        ASSERT_GT(plain, 20) << "no text in an unselected row";
        for (const QModelIndex &cell : {name, amount})
            EXPECT_GT(textPixels(shown, tree->visualRect(cell)), 20) << "column " << cell.column() << " unreadable";
    }
    // A second active window makes the tree paint its selection with the inactive colours, which
    // can differ from the active ones. The selection and the grid lines from the last pass,
    // switched on, are still in place.
    QWidget elsewhere;
    elsewhere.resize(200, 100);
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere, 60000));
    const QImage inactive = tree->viewport()->grab().toImage();
    for (const QModelIndex &cell : {name, amount})
        EXPECT_GT(textPixels(inactive, tree->visualRect(cell)), 20) << "column " << cell.column() << " unreadable";
}

// A project registered without an industry: the general template with a
// hint. Emptied afterwards, 取数 says what to do instead of nothing.
TEST(SimpleStatementWindow, WithoutIndustryTheGeneralTemplateAndAnEmptyStatementSaysWhatToDo)
{
    // The fixture always passes an industry, so this test sets up its project and window itself.
    testkit::InstalledProject p;
    testkit::ScriptedDialogsGuard dialogs;
    p.db->exec("INSERT INTO flzyf (yf) VALUES ('202301')");
    auto w = std::make_unique<Tzjsbbf1>(Tzjsbbf1::Inputs{p.db, p.install.dataPath() + "mhsys.db", QString(),
                                                        p.install.workPath(), {}, nullptr});
    w->show();
    EXPECT_TRUE(dialogs->said(QStringLiteral("本项目尚无简式报表，项目未登记行业，已调入报表模板“企业会计准则简式报表”；"
                                             "可用 工具 > 更换报表模板 另选")));
    EXPECT_EQ(p.db->scalar("SELECT mbmc FROM zjsbblx").toString(), "企业会计准则简式报表");
    EXPECT_GT(p.db->scalar("SELECT COUNT(*) FROM zjsbb1").toInt(), 10);
    // The first window is destroyed before its tables are emptied, so the next one opens on a
    // project without statements and has to choose a template again.
    w.reset();

    p.db->exec("DELETE FROM zjsbb1");
    p.db->exec("DELETE FROM zjsbbbt1");
    w = std::make_unique<Tzjsbbf1>(Tzjsbbf1::Inputs{p.db, p.install.dataPath() + "mhsys.db", QStringLiteral("其他"),
                                                   p.install.workPath(), {}, nullptr});
    // An industry without a template of its own: the general one too.
    w->show();
    EXPECT_TRUE(dialogs->said(QStringLiteral("本项目尚无简式报表，行业“其他”没有简式报表模板，已调入报表模板"
                                             "“企业会计准则简式报表”；可用 工具 > 更换报表模板 另选")));
    // This time the rows vanish while the window is open. The click on 取数 must notice that and
    // explain what to do.
    p.db->exec("DELETE FROM zjsbb1");
    testkit::mouseClick(w->findChild<QPushButton *>("Button2"), Qt::LeftButton);
    EXPECT_TRUE(dialogs->said(QStringLiteral("本项目的简式报表没有报表项目，无数可取：请用 工具 > 更换报表模板 "
                                             "选取报表模板，或右击报表加入新项目后再取数")));
}

// The dialog as the auditor meets it: shown, with its list focused, a row
// clicked or none, then 确定 clicked.
TEST(SimpleStatementWindow, TemplateDialogLoadsOnlyAChosenTemplate)
{
    WindowFixture f;
    // Gives the row counts of the three statement tables as text. Comparing two such lists shows
    // whether a template load has added or removed rows.
    auto model = [&] {
        QStringList counts;
        for (const char *t : {"zjsbb1", "zjsbbbt1", "zjsbb2"})
            counts << f.p.db->scalar(QStringLiteral("SELECT count(*) FROM %1").arg(t)).toString();
        return counts;
    };
    auto clickOk = [](Tzjsbbf3 &d) {
        testkit::mouseClick(d.findChild<QPushButton *>("Button1"), Qt::LeftButton);
    };
    // Runs one complete dialog: show it, click the row with exactly this name, confirm, and expect
    // it to close. An ASSERT that fails here leaves just the lambda, and the test goes on.
    auto choose = [&](const QString &name) {
        Tzjsbbf3 d(*f.w, f.w);
        d.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
        ASSERT_GE(d.list()->count(), 4);
        // value(0) gives nullptr when no entry matches, which the next line catches instead of
        // reading past an empty list.
        QListWidgetItem *item = d.list()->findItems(name, Qt::MatchExactly).value(0);
        ASSERT_TRUE(item);
        d.list()->scrollToItem(item);
        testkit::mouseClick(d.list()->viewport(), Qt::LeftButton, {}, d.list()->visualItemRect(item).center());
        clickOk(d);
        EXPECT_FALSE(d.isVisible());
    };
    // Gives zjsbb2 a row, so that clearing the table by mistake would change the counts compared
    // below.
    f.p.db->exec("INSERT INTO zjsbb2 (yf, bh, kmbh, NCS, QMS) VALUES ('202301', 1, '1001', 10, 50)");
    const QStringList before = model();
    const QString kind = f.p.db->scalar("SELECT mbmc FROM zjsbblx").toString();
    {
        // Nothing chosen: the focused list has a current row, but 确定
        // changes nothing and the dialog stays.
        Tzjsbbf3 d(*f.w, f.w);
        d.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
        d.list()->setFocus();
        EXPECT_TRUE(d.list()->currentItem());
        clickOk(d);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(model(), before);
        EXPECT_EQ(f.p.db->scalar("SELECT mbmc FROM zjsbblx").toString(), kind);
    }
    choose(QStringLiteral("事业单位会计制度简式报表"));
    // The second tab takes its caption from the loaded template, so it changes here and changes
    // back with the next choice.
    EXPECT_EQ(f.w->tabs()->tabText(1), "收入支出表");
    EXPECT_TRUE(f.find(0, "资产部类"));
    EXPECT_EQ(f.p.db->scalar("SELECT mbmc FROM zjsbblx").toString(), "事业单位会计制度简式报表");
    choose(QStringLiteral("小企业会计准则简式报表"));
    EXPECT_EQ(f.w->tabs()->tabText(1), "利润表");
    EXPECT_EQ(f.p.db->scalar("SELECT mbmc FROM zjsbblx").toString(), "小企业会计准则简式报表");
}

TEST(SimpleStatementWindow, TakingAnUnmatchedAccountLeavesTheSubmenusAndTheGroup)
{
    WindowFixture f;
    const QStringList all{"科目9101-9101", "科目9102-9102", "科目9103-9103"};
    // Both trees offer the same unmatched accounts, at the same level and under the item. 1001 and
    // 2001 are missing because the template already uses them.
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(f.captions(f.w->unmatchedMenu(t, false)), all);
        EXPECT_EQ(f.captions(f.w->unmatchedMenu(t, true)), all);
    }
    f.focus(0, "货币资金");
    // The index counts from 0 in the submenu as it stands, so 1 picks 9102 out of 9101, 9102 and
    // 9103.
    f.w->takeUnmatched(0, true, 1);  // the second: 9102
    const QStringList rest{"科目9101-9101", "科目9103-9103"};
    EXPECT_EQ(f.captions(f.w->unmatchedMenu(0, false)), rest);
    EXPECT_EQ(f.captions(f.w->unmatchedMenu(0, true)), rest);
    EXPECT_EQ(f.captions(f.w->unmatchedMenu(1, true)), all);  // until the next rebuild
    // The third top item of the balance sheet is the group of unmatched accounts. With 9102 taken
    // it keeps 9101 and 9103, in that order.
    SimpleItem &group = *f.w->model(0)->root().children[2];
    ASSERT_EQ(group.children.size(), 2u);
    EXPECT_EQ(group.children[1]->signedCode, "9103");
    // An account taken under an item becomes its first child, ahead of those already there.
    EXPECT_EQ(f.find(0, "货币资金")->children.front()->signedCode, "9102");
    // Stored at once.
    EXPECT_EQ(f.p.db->scalar("SELECT COUNT(*) FROM zjsbb1 WHERE gs1 = '9102' AND cc1 = '01'").toInt(), 1);
    // Taking one at the top level of the balance sheet is refused.
    f.focus(0, "资产");
    // With under false the account would go beside 资产, that is to the top level. The refusal must
    // leave the submenu as it was and show a warning.
    f.w->takeUnmatched(0, false, 0);
    EXPECT_EQ(f.captions(f.w->unmatchedMenu(0, false)), rest);
    EXPECT_EQ(f.dialogs->shown.last().kind, ui::Dialogs::Kind::Warning);
}

TEST(SimpleStatementWindow, ModifyKeepsTheSignWhenConfirmedUnchanged)
{
    WindowFixture f;
    f.focus(1, "主营业务成本");
    ASSERT_EQ(f.find(1, "主营业务成本")->signedCode, "-6401");
    // modifyItem blocks in the modal dialog, so the handler is queued beforehand and runs once the
    // dialog's event loop turns. It has to close the dialog, or the call would not return.
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<Tzjsbbf2 *>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        // The dialog shows the signed code in two parts: -6401 becomes the minus button and the
        // bare 6401. Confirming must join them again without losing the sign.
        EXPECT_TRUE(d->minusButton()->isChecked());
        EXPECT_EQ(d->codeEdit()->text(), "6401");
        d->Button1Click();
    });
    f.w->modifyItem(1);
    EXPECT_EQ(f.find(1, "主营业务成本")->signedCode, "-6401");
    // The table keeps the parts separate too, with the sign in adddel and the code in gs1.
    EXPECT_EQ(f.p.db->scalar("SELECT adddel FROM zjsbb1 WHERE bname = 2 AND gs1 = '6401'").toString(), "-");
    // 放弃 changes nothing.
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<Tzjsbbf2 *>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        d->nameEdit()->setText("改名");
        d->reject();
    });
    f.w->modifyItem(1);
    EXPECT_TRUE(f.find(1, "主营业务成本"));
}

TEST(SimpleStatementWindow, DeleteAsksFirst)
{
    WindowFixture f;
    const int before = f.p.db->scalar("SELECT COUNT(*) FROM zjsbb1 WHERE bname = 1").toInt();
    f.focus(0, "货币资金");
    // The answer has to be scripted before the command, because the question is asked inside
    // deleteItem.
    f.dialogs->answer(ui::Dialogs::Answer::No);
    f.w->deleteItem(0);
    EXPECT_TRUE(f.dialogs->said(QStringLiteral("警告：删除将使货币资金原结构全部丢失，是继续吗？")));
    EXPECT_TRUE(f.find(0, "库存现金"));
    EXPECT_EQ(f.p.db->scalar("SELECT COUNT(*) FROM zjsbb1 WHERE bname = 1").toInt(), before);
    // Yes removes the whole branch and shows the month again.
    f.focus(0, "货币资金");
    f.dialogs->answer(ui::Dialogs::Answer::Yes);
    f.w->deleteItem(0);
    EXPECT_FALSE(f.find(0, "货币资金"));
    EXPECT_FALSE(f.find(0, "库存现金"));
    // Its account is unmatched now.
    EXPECT_EQ(f.p.db->scalar("SELECT group_concat(cc1) FROM zjsbb1 WHERE bname = 1 AND gs1 = '1001'").toString(), "03");
    // The footers are filled although 取数 was not called here, which shows that the deletion
    // computed the figures again.
    EXPECT_FALSE(f.w->tree(0)->footers.isEmpty());
    // A top item is never deleted: it says so and asks nothing.
    f.focus(0, "资产");
    // Exactly one more dialog may appear, the message itself. A confirmation question as well
    // would raise the count by two.
    const int asked = f.dialogs->shown.size();
    f.w->deleteItem(0);
    EXPECT_EQ(f.dialogs->shown.size(), asked + 1);
    EXPECT_EQ(f.dialogs->last(), QStringLiteral("“资产”是报表的顶级项目，不能删除"));
    EXPECT_TRUE(f.find(0, "资产"));
}

TEST(SimpleStatementWindow, DropsStayInTheirTree)
{
    WindowFixture f;
    SimpleItem *cash = f.find(0, "库存现金");
    // A drop moves the selected rows of the source tree, not its current item, so the selection is
    // set directly.
    f.w->tree(0)->selectionModel()->select(f.w->model(0)->indexOf(cash),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // From the other tab's tree: refused.
    EXPECT_FALSE(f.w->dropOn(f.w->tree(1), 0, f.w->model(0)->indexOf(f.find(0, "应收票据"))));
    EXPECT_EQ(cash->parent->name, "货币资金");
    // Within its tree: moved before the item under the mouse, at its level.
    EXPECT_TRUE(f.w->dropOn(f.w->tree(0), 0, f.w->model(0)->indexOf(f.find(0, "应收票据"))));
    EXPECT_EQ(f.find(0, "库存现金")->parent->name, "流动资产");
    // Each level's code takes two characters, so three filled levels give a length of 6 and cc4
    // stays empty. Under 货币资金 the item sat one level deeper. A NULL among cc1 to cc3 would make
    // the whole expression NULL, which reads as 0.
    EXPECT_EQ(f.p.db->scalar("SELECT length(cc1 || cc2 || cc3) FROM zjsbb1 WHERE bname = 1 AND gs1 = '1001' "
                             "AND (cc4 IS NULL OR cc4 = '')")
                  .toInt(),
              6);
}

TEST(SimpleStatementWindow, DoubleClickOpensTheInquiryAtTheAccount)
{
    WindowFixture f;
    QStringList opened;
    // The hook is static and shared by all windows. The lambda refers to a local list, so the hook
    // is cleared at the end of the test.
    Tzjsbbf1::accountInquiry() = [&](const QString &code) { opened << code; };
    // The item's code is -6401, but the inquiry must receive the account without its sign.
    f.w->doubleClick(1, f.w->model(1)->indexOf(f.find(1, "主营业务成本")));
    f.w->doubleClick(1, f.w->model(1)->indexOf(f.find(1, "二、营业利润")));  // no account
    EXPECT_EQ(opened, QStringList{"6401"});
    Tzjsbbf1::accountInquiry() = nullptr;
}

TEST(SimpleStatementWindow, CopiesAsTabSeparatedText)
{
    WindowFixture f;
    f.w->Button2Click();
    f.w->copyAll(0);
    const QStringList lines = QApplication::clipboard()->text().split('\n');
    // A line holds name, code, opening and closing figure, each followed by a tab. 资产 has no code,
    // hence the two tabs in a row. Names are indented by one space per level, so 库存现金 on the
    // fourth level starts with three.
    EXPECT_EQ(lines.first(), "资产\t\t0.00\t50.00\t");
    EXPECT_TRUE(lines.contains("   库存现金\t1001\t0.00\t50.00\t"));
    f.focus(1, "二、营业利润");
    f.w->copySameLevel(1);
    // Splitting gives four parts for four items, so the text must not end with a line break.
    EXPECT_EQ(QApplication::clipboard()->text().split('\n').size(), 4);  // the four top items
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("一、主营业务收入\t6001\t"));
}

} // namespace

// The pictures of docs/screenshots, on the ledgered sample books, when
// AD_SCREENSHOT_DIR names a folder (run under scripts/with-window-manager).
TEST(SimpleStatementWindow, Screenshots)
{
    // Without the variable the test is skipped before it opens the sample books.
    const QString dir = qEnvironmentVariable("AD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "AD_SCREENSHOT_DIR not set";
    LedgeredSample &s = ledgeredSample();
    testkit::ScriptedDialogsGuard dialogs;
    auto *w = new Tzjsbbf1({s.db, s.project.install.dataPath() + "mhsys.db", QStringLiteral("企业会计准则"),
                            s.project.install.workPath(), QStringLiteral("样本公司"), nullptr});
    w->resize(1000, 700);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // The last entry of the month list is chosen before 取数, so the figures belong to that month.
    w->monthList()->setCurrentIndex(w->monthList()->count() - 1);
    w->Button2Click();
    // Waits 300 ms with events running, so that pending painting is done before the widget is
    // grabbed.
    auto shot = [&](QWidget &widget, const QString &name) {
        QTest::qWait(300);
        EXPECT_TRUE(widget.grab().save(dir + "/" + name));
    };
    shot(*w, "Tzjsbbf1.png");
    w->tabs()->setCurrentIndex(1);
    w->Button2Click();
    shot(*w, "Tzjsbbf1-利润表.png");
    {
        // The dialog lives on the stack although the window is its parent. The inner scope
        // destroys it before the window is deleted.
        Tzjsbbf2 d(*w, QStringLiteral("主营业务成本"), "6401", true, w);
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        shot(d, "Tzjsbbf2.png");
    }
    {
        Tzjsbbf3 d(*w, w);
        d.show();
        d.list()->setCurrentRow(0);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        shot(d, "Tzjsbbf3.png");
    }
    delete w;
}

TEST(SimpleStatementWindow, ExcelOutputOpensAnUnsavedBookOfTwoSheets)
{
    WindowFixture f;
    office::Appbook excel;
    // The fixture's window has no workbook application, so it is replaced by one that has. The
    // fixture then deletes the new window.
    delete f.w;
    f.w = new Tzjsbbf1({f.p.db, f.p.install.dataPath() + "mhsys.db", QStringLiteral("企业会计准则"),
                        f.p.install.workPath(), {}, &excel});
    f.w->show();
    f.w->Button2Click();
    f.w->excelOutput();
    ASSERT_EQ(excel.count(), 1);
    office::Workbook *book = excel.item(1);
    // The book counts as saved although no file exists at its path.
    EXPECT_TRUE(book->saved());
    EXPECT_FALSE(QFile::exists(book->path()));
    ASSERT_EQ(book->sheetCount(), 2);
    EXPECT_EQ(book->sheet(0)->name(), "资产负债表");
    EXPECT_EQ(book->sheet(1)->name(), "利润表");
    EXPECT_EQ(book->sheet(0)->value(1, 1).toString(), "资产");
    // Rows and columns count from 1 here and sheets from 0, so the tree's column 3 is column 4 on
    // the sheet. The figure must arrive as a number, not as the text 50.00.
    EXPECT_EQ(book->sheet(0)->value(1, 4).number, 50);
    EXPECT_EQ(book->sheet(0)->value(2, 1).toString(), " 流动资产");
    excel.closeAll();
}
