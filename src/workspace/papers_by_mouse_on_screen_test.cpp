// Working papers as a new auditor works them on the README's project, by
// double clicks, right clicks and keys on an X display (run by ctest's
// papers_by_mouse_on_screen_* under openbox at 1024×768 and 1366×768): no
// crash when the project is opened again over its open papers, keys that
// land in the cells, an entry editor closed by its X that writes nothing, and
// a tree menu that acts on the row clicked.
#include "books/account_inquiry_window.h"
#include "books/voucher_view.h"
#include "platform/office/paper_window.h"
#include "platform/office/workbook.h"
#include "projects/project_tree.h"
#include "reports/entry_store.h"
#include "testkit/frame_wait.h"
#include "workspace/menus_on_screen_fixture.h"

#include <QSet>
#include <QToolBar>
#include <QWindow>

using namespace ad;

namespace {

using app::onscreen::drain;
using app::onscreen::waitFor;

const QString kClient = QStringLiteral("示例公司");
const QString kPeriod = QStringLiteral("20230101-20231231");
const QString kPhase = QStringLiteral("审计实施");

class PapersByMouseOnScreen : public app::MenusOnScreen {
protected:
    projects::Tfrm_mhxm *wizard() const { return qobject_cast<projects::Tfrm_mhxm *>(app::shell().wizard); }

    // 审计项目, then a double click on the README's period: the project is
    // opened again, as over any other.
    void openPeriodByDoubleClick()
    {
        openPhase(QStringLiteral("审计项目"));
        auto *projects = static_cast<projects::Tfrm_xmtree *>(app::shell().projectTree);
        ASSERT_NE(projects, nullptr);
        QTreeWidget *tree = projects->tree();
        ASSERT_TRUE(waitFor([&] { return tree->isVisible(); })) << "the project tree is not shown";
        QTreeWidgetItem *period = nullptr;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0) == kPeriod && (*it)->parent() && (*it)->parent()->text(0) == kClient)
                period = *it;
        ASSERT_NE(period, nullptr);
        period->parent()->setExpanded(true);
        tree->scrollToItem(period);
        doubleClick(tree->viewport(), tree->visualItemRect(period).center());
        drain();
    }

    // A double click on a book of the phase's paper tree: its window.
    office::PaperWindow *openBook(const QString &book)
    {
        QTreeWidget *tree = openPhase(kPhase);
        if (!tree)
            return nullptr;
        QTreeWidgetItem *node = nullptr;
        waitFor([&] {
            for (int i = 0; tree->isVisible() && i < tree->topLevelItemCount(); ++i)
                if (tree->topLevelItem(i)->text(0) == book)
                    node = tree->topLevelItem(i);
            return node != nullptr;
        });
        if (!node) {
            ADD_FAILURE() << "no " << book.toStdString() << " in " << kPhase.toStdString();
            return nullptr;
        }
        tree->scrollToItem(node);
        doubleClick(tree->viewport(), tree->visualItemRect(node).center());
        office::PaperWindow *paper = nullptr;
        if (!waitFor([&] {
                paper = qobject_cast<office::PaperWindow *>(paperWindow(book));
                return paper && paper->isVisible();
            })) {
            ADD_FAILURE() << book.toStdString() << " never opened";
            return nullptr;
        }
        EXPECT_TRUE(testkit::waitForFrame(paper)) << "the window manager never framed the paper";
        return paper;
    }

    // Papers listed in 窗口.
    static int listedPapers()
    {
        int n = 0;
        for (int i = 0; i < app::shell().registry->count(); ++i)
            if (app::shell().registry->item(i)->property("hint").toString() == app::WindowRegistry::PaperKind)
                ++n;
        return n;
    }

    // A click on a cell of the paper's grid, scrolled into view first.
    static void clickCell(office::PaperWindow *paper, office::CellPos cell)
    {
        QTableView *grid = paper->grid();
        const QModelIndex at = grid->model()->index(cell.row - 1, cell.col - 1);
        grid->scrollTo(at);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(at).center());
    }

    // The paper framed below the bar, and a picture of the screen. (Its title
    // names the whole path, which no window of this width shows whole.)
    void shootPaper(office::PaperWindow *paper, const QString &suffix = {})
    {
        expectBelowBar({paper});
        paper->raise();
        drain();
        testkit::saveScreen(testkit::screenName(paper, suffix));
    }

    // The paper closed as it is, its changes dropped.
    void discard(office::PaperWindow *paper)
    {
        if (paper && paper->workbook())
            wizard()->Appbook->close(paper->workbook(), office::Appbook::CloseMode::Discard);
    }
};

// Opening the period again closes every window of the project, its papers
// included (no question when nothing changed); papers then open again by
// double clicks, twice over, with no window list pointing at a freed window.
TEST_F(PapersByMouseOnScreen, PapersOpenAgainAfterTheProjectIsOpenedAgain)
{
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        office::PaperWindow *paper = openBook(QStringLiteral("存货"));
        ASSERT_NE(paper, nullptr);
        EXPECT_EQ(listedPapers(), 1);
        const QPointer<office::PaperWindow> was(paper);
        openPeriodByDoubleClick();
        ASSERT_TRUE(app::state().projectOpen);
        EXPECT_TRUE(waitFor([&] { return paperWindow(QStringLiteral("存货")) == nullptr; }))
            << "the paper stayed open over the project opened again";
        EXPECT_TRUE(waitFor([&] { return was.isNull() || !was->isVisible(); }));
        EXPECT_EQ(listedPapers(), 0);
        EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->last().toStdString();
        // The work area keeps its background picture beside the project tree.
        ASSERT_NE(app::shell().picturePane, nullptr);
        EXPECT_TRUE(waitFor([] { return app::shell().picturePane->isVisible(); })) << "no background picture";
    }
    office::PaperWindow *paper = openBook(QStringLiteral("存货"));
    ASSERT_NE(paper, nullptr);
    EXPECT_EQ(listedPapers(), 1);
    shootPaper(paper);
}

// A paper fresh from the tree takes typing in its grid: the text typed
// replaces the active cell's (never appended to it), Enter enters and moves
// down, Tab right.
TEST_F(PapersByMouseOnScreen, TypingIntoAFreshPaperFillsTheCellsDownAndRight)
{
    office::PaperWindow *paper = openBook(QStringLiteral("存货"));
    ASSERT_NE(paper, nullptr);
    // Placed and in front before a key is pressed, as a user sees it.
    settleFrames({paper});
    ASSERT_TRUE(bringToFront(paper));
    EXPECT_EQ(QApplication::focusWidget(), paper->grid()) << "the keyboard is not in the grid";
    office::Worksheet *ws = paper->activeSheet();
    ASSERT_NE(ws, nullptr);
    const office::CellPos first = ws->activeCell();
    const auto typed = [&](const QString &keys, Qt::Key key) {
        // Each key to whatever has the keyboard, as the window system sends it.
        for (const QChar ch : keys) {
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
        }
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), key);
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == paper->grid() && !paper->editingCell(); }));
    };
    typed("77", Qt::Key_Return);
    EXPECT_EQ(ws->value(first.row, first.col).type, office::CellValue::Number)
        << ws->value(first.row, first.col).text.toStdString();
    EXPECT_DOUBLE_EQ(ws->value(first.row, first.col).number, 77);
    EXPECT_EQ(ws->activeCell(), (office::CellPos{first.row + 1, first.col}));

    // On from there: three figures down the column, two across.
    const office::CellPos start = ws->activeCell();
    const int column = start.col;
    for (const char *figure : {"650000", "100", "50"})
        typed(QString::fromLatin1(figure), Qt::Key_Return);
    typed("7", Qt::Key_Tab);
    typed("8", Qt::Key_Tab);
    const struct {
        office::CellPos cell;
        double value;
    } cells[] = {{start, 650000},
                 {{start.row + 1, column}, 100},
                 {{start.row + 2, column}, 50},
                 {{start.row + 3, column}, 7},
                 {{start.row + 3, column + 1}, 8}};
    for (const auto &c : cells)
        EXPECT_DOUBLE_EQ(ws->value(c.cell.row, c.cell.col).number, c.value)
            << office::cellName(c.cell).toStdString() << " holds “" << ws->displayText(c.cell.row, c.cell.col).toStdString()
            << "”";
    EXPECT_EQ(ws->activeCell(), (office::CellPos{start.row + 3, column + 2}));
    shootPaper(paper, "typed");
    discard(paper);
}

// 底稿附注 > 调整分录 > 制作 at a cell, the editor closed by its X, 取消 or
// Esc with nothing entered: the cell, its comment and the entry tables stay
// as they were.
TEST_F(PapersByMouseOnScreen, EntryEditorClosedWithoutConfirmingWritesNothing)
{
    office::PaperWindow *paper = openBook(QStringLiteral("存货"));
    ASSERT_NE(paper, nullptr);
    office::Worksheet *ws = paper->activeSheet();
    const office::CellPos cell{ws->usedRange().last.row + 4, 3};
    db::DatabasePtr project = app::dataModule().database(app::state().xmalias);
    const int before = reports::EntryStore(*project).entries(reports::EntryKind::Adjusting).size();
    const struct {
        const char *how;
        std::function<void(QWidget *)> close;
    } cases[] = {
        {"X", [](QWidget *e) { e->windowHandle()->close(); }},
        {"取消", [](QWidget *e) { QTest::mouseClick(e->findChild<QPushButton *>("CancelButton"), Qt::LeftButton); }},
        {"Esc", [](QWidget *e) { QTest::keyClick(e, Qt::Key_Escape); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_TRUE(bringToFront(paper));
        clickCell(paper, cell);
        ASSERT_EQ(ws->activeCell(), cell);
        bool closed = false;
        whileModal("ad::reports::Tzbbf6", [&] { clickMenu("N37Click"); }, [&](QWidget *editor) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(editor, 30000));
            c.close(editor);
            closed = waitFor([&] { return !editor->isVisible(); });
        });
        EXPECT_TRUE(closed);
        EXPECT_FALSE(ws->comment(cell.row, cell.col).has_value());
        EXPECT_EQ(ws->value(cell.row, cell.col).type, office::CellValue::Empty);
        EXPECT_EQ(ws->value(cell.row + 1, cell.col).type, office::CellValue::Empty) << "an entry table below";
        EXPECT_EQ(reports::EntryStore(*project).entries(reports::EntryKind::Adjusting).size(), before);
    }
    discard(paper);
}

// With 货币资金 current, a right click on 应收账款 and 添加审计查证表: the
// table is added under 应收账款.
TEST_F(PapersByMouseOnScreen, TreeMenuActsOnTheRowRightClicked)
{
    QTreeWidget *tree = openPhase(kPhase);
    ASSERT_NE(tree, nullptr);
    const auto book = [&](const QString &name) -> QTreeWidgetItem * {
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->text(0) == name)
                return tree->topLevelItem(i);
        return nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return tree->isVisible() && book(QStringLiteral("应收账款")); }));
    QTreeWidgetItem *cash = book(QStringLiteral("货币资金"));
    ASSERT_NE(cash, nullptr);
    tree->scrollToItem(cash);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(cash).center());
    ASSERT_EQ(tree->currentItem(), cash);

    QTreeWidgetItem *receivables = book(QStringLiteral("应收账款"));
    tree->scrollToItem(receivables);
    const QRect r = tree->visualItemRect(receivables);
    const QPoint at(r.left() + 30, r.center().y());
    // A right click through the wizard's window, as the window system
    // delivers it: press, release and the menu request.
    QTest::mouseMove(tree->viewport(), at);
    QTest::mouseClick(wizard()->windowHandle(), Qt::RightButton, {}, tree->viewport()->mapTo(wizard(), at));
    auto *popup = wizard()->findChild<QMenu *>("PopupMenu1");
    ASSERT_TRUE(popup && waitFor([&] { return popup->isVisible(); })) << "no menu on a right click";
    QAction *add = nullptr;
    for (QAction *a : popup->actions())
        if (a->objectName() == "N10")
            add = a;
    ASSERT_NE(add, nullptr);
    dialogs->answerInput(QStringLiteral("函证查证"));
    ASSERT_TRUE(testkit::clickMenuItem(popup, add));
    drain();
    receivables = book(QStringLiteral("应收账款"));
    cash = book(QStringLiteral("货币资金"));
    ASSERT_TRUE(receivables && cash);
    const auto hasChild = [](QTreeWidgetItem *parent, const QString &name) {
        for (int i = 0; i < parent->childCount(); ++i)
            if (parent->child(i)->text(0) == name)
                return true;
        return false;
    };
    EXPECT_TRUE(waitFor([&] { return hasChild(book(QStringLiteral("应收账款")), QStringLiteral("函证查证")); }))
        << "the table was not added under the row clicked";
    EXPECT_FALSE(hasChild(book(QStringLiteral("货币资金")), QStringLiteral("函证查证")));
}

// 查账 → 分类明细帐 → an account → a month double-clicked into its 明细帐 →
// the last line before the month's subtotal rows double-clicked: 下张凭证
// shows the next voucher of the books by date and number (never an empty
// one), and 上张凭证 the one it came from.
TEST_F(PapersByMouseOnScreen, VoucherStepsOverTheMonthsSubtotalRows)
{
    auto *tools = bar->findChild<QToolBar *>("bsSkinToolBar1");
    ASSERT_NE(tools, nullptr);
    QAction *check = nullptr;
    for (QAction *a : tools->actions())
        if (a->objectName() == "bsSkinSpeedButton4_button")
            check = a;
    ASSERT_NE(check, nullptr);
    QTest::mouseClick(tools->widgetForAction(check), Qt::LeftButton);
    books::TLSJCZ *inquiry = nullptr;
    ASSERT_TRUE(waitFor([&] { return (inquiry = qobject_cast<books::TLSJCZ *>(shownWindow("ad::books::TLSJCZ"))); }))
        << "查账 opened no window";
    ASSERT_TRUE(testkit::waitForFrame(inquiry));

    // 分类明细帐, then the bank account.
    QTreeWidget *tree = inquiry->TreeView1;
    QTreeWidgetItem *bank = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0).startsWith("1002-") && (*it)->parent())
                bank = *it;
        return bank != nullptr;
    }));
    for (QTreeWidgetItem *p = bank->parent(); p; p = p->parent())
        p->setExpanded(true);
    tree->scrollToItem(bank);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(bank).center());
    ASSERT_TRUE(waitFor([&] { return inquiry->activeCaption().startsWith(QStringLiteral("分类帐\\1002")); }))
        << inquiry->activeCaption().toStdString();

    // A month of it, double-clicked.
    const auto doubleClickRow = [&](int row) {
        ui::DataGrid *grid = inquiry->GeTActiveDBGridEh();
        QTableView *view = grid->view();
        const QModelIndex at = view->model()->index(row, 0);
        view->scrollTo(at);
        doubleClick(view->viewport(), view->visualRect(at).center());
    };
    db::QueryModel *monthly = inquiry->modelOf(inquiry->GeTActiveDBGridEh());
    ASSERT_GT(monthly->rowCount(), 0);
    doubleClickRow(0);
    ASSERT_TRUE(waitFor([&] { return inquiry->activeCaption().startsWith(QStringLiteral("明细帐\\1002")); }))
        << inquiry->activeCaption().toStdString();

    // The last voucher line before the first subtotal row, and the next voucher after them.
    db::QueryModel *detail = inquiry->modelOf(inquiry->GeTActiveDBGridEh());
    while (detail->canFetchMore())
        detail->fetchMore();
    const auto keyAt = [&](int r) {
        const auto text = [&](const char *field) { return detail->value(r, detail->columnIndex(field)).toString(); };
        return books::VoucherKey{text("RQ1"), text("PZBH"), text("PZLX")};
    };
    int line = -1;
    for (int r = 0; r + 1 < detail->rowCount() && line < 0; ++r)
        if (keyAt(r).isVoucher() && !keyAt(r + 1).isVoucher())
            line = r;
    ASSERT_GE(line, 0) << "no subtotal row after a voucher line";
    const books::VoucherKey start = keyAt(line);
    db::DatabasePtr project = app::dataModule().database(app::state().xmalias);
    const auto after = project->rows("SELECT PZRQ, PZBH, PZLX FROM PZK WHERE (PZRQ, length(PZBH), PZBH, PZLX) > "
                                     "(?1, length(?2), ?2, ?3) AND PZBH <> '' "
                                     "ORDER BY PZRQ, length(PZBH), PZBH, PZLX LIMIT 1",
                                     {start.date, start.number, start.type});
    ASSERT_EQ(after.size(), 1) << "no voucher after it";
    const books::VoucherKey next{after[0][0].toString(), after[0][1].toString(), after[0][2].toString()};

    doubleClickRow(line);
    books::TLPZF *view = nullptr;
    ASSERT_TRUE(waitFor([&] { return (view = qobject_cast<books::TLPZF *>(shownWindow("ad::books::TLPZF"))); }))
        << "no voucher window";
    ASSERT_TRUE(testkit::waitForFrame(view));
    EXPECT_EQ(view->key(), start);
    QTest::mouseClick(view->nextButton(), Qt::LeftButton);
    EXPECT_EQ(view->key(), next) << "下张 showed " << view->key().date.toStdString() << "/"
                                 << view->key().number.toStdString();
    EXPECT_GT(view->lines()->rowCount(), 0);
    QTest::mouseClick(view->previousButton(), Qt::LeftButton);
    EXPECT_EQ(view->key(), start);
    lookAt(view);
    view->close();
}

} // namespace
