// Working papers as a new auditor works them on the README's project, by
// double clicks, right clicks and keys on an X display (run by ctest's
// papers_by_mouse_on_screen_* under openbox at 1024×768 and 1366×768): no
// crash when the project is opened again over its open papers, keys that
// land in the cells, an entry editor closed by its X that writes nothing, and
// a tree menu that acts on the row clicked.
#include "app/result_frame.h"
#include "books/account_inquiry_window.h"
#include "books/voucher_view.h"
#include "platform/office/document.h"
#include "platform/office/document_window.h"
#include "platform/office/paper_window.h"
#include "platform/office/workbook.h"
#include "projects/project_tree.h"
#include "reports/entry_store.h"
#include "testkit/frame_wait.h"
#include "testkit/hardware_input.h"
#include "testkit/mouse_drag.h"
#include "workspace/menus_on_screen_fixture.h"
#include "workspace/project_windows.h"

#include <QMessageBox>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QToolButton>
#include <QWindow>

#include <optional>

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

    // 审计项目, then a double click on a client's period (the README's: the
    // project is opened again, as over any other).
    void openPeriodByDoubleClick(const QString &client = kClient)
    {
        openPhase(QStringLiteral("审计项目"));
        auto *projects = static_cast<projects::Tfrm_xmtree *>(app::shell().projectTree);
        ASSERT_NE(projects, nullptr);
        QTreeWidget *tree = projects->tree();
        ASSERT_TRUE(waitFor([&] { return tree->isVisible(); })) << "the project tree is not shown";
        QTreeWidgetItem *period = nullptr;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0) == kPeriod && (*it)->parent() && (*it)->parent()->text(0) == client)
                period = *it;
        ASSERT_NE(period, nullptr);
        period->parent()->setExpanded(true);
        tree->scrollToItem(period);
        testkit::doubleClick(tree->viewport(), tree->visualItemRect(period).center());
        drain();
    }

    // A double click on a book of the phase's paper tree: its window.
    office::PaperWindow *openBook(const QString &book) { return app::onscreen::openPaper(kPhase, book); }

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
        testkit::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(at).center());
        // The keyboard follows the click once the toolkit has heard of it.
        EXPECT_TRUE(waitFor([&] { return grid->currentIndex() == at && QApplication::focusWidget() == grid; }))
            << "the cell took no click";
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

    // Keys typed into a cell as the window system sends them, each to what
    // has the keyboard; with `enter` the cell is entered, else left open.
    static void typeInto(office::PaperWindow *paper, office::CellPos cell, const QString &keys, bool enter)
    {
        ASSERT_TRUE(bringToFront(paper));
        clickCell(paper, cell);
        for (const QChar ch : keys)
            testkit::keyClicks(QApplication::focusWidget(), QString(ch));
        if (enter)
            testkit::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return paper->editingCell() != enter; }));
    }

    // 凭证查询 from the bar's menu, then its first voucher double-clicked:
    // the list and the voucher window.
    std::pair<QWidget *, QWidget *> openVoucher()
    {
        clickMenu("N87Click");
        QWidget *list = nullptr, *voucher = nullptr;
        if (!waitFor([&] { return (list = shownWindow("ad::books::TpzcxF")) != nullptr; })) {
            ADD_FAILURE() << "凭证查询 opened no window";
            return {};
        }
        auto *grid = list->findChild<ui::DataGrid *>();
        QTableView *view = grid ? grid->view() : nullptr;
        if (!view || !waitFor([&] { return view->model() && view->model()->rowCount() > 0; })) {
            ADD_FAILURE() << "凭证查询 lists no voucher";
            return {};
        }
        EXPECT_TRUE(testkit::waitForFrame(list));
        testkit::doubleClick(view->viewport(), view->visualRect(view->model()->index(0, 1)).center());
        if (!waitFor([&] { return (voucher = shownWindow("ad::books::TLPZF")) != nullptr; }))
            ADD_FAILURE() << "no voucher window from the list";
        return {list, voucher};
    }

    // A second client registered and listed in 审计项目: its name.
    QString registerOtherProject()
    {
        const QString other = QStringLiteral("另一公司");
        projects::ProjectRegistration(*app::dataModule().database("mh"), install.root())
            .linsxm({other, "20230101", "20231231", QStringLiteral("企业会计准则"), {}, install::defaultPaperSetName()});
        static_cast<projects::Tfrm_xmtree *>(app::shell().projectTree)->createxm();
        return other;
    }

    // The texts of the questions shown since `from`.
    QStringList asked(int from = 0)
    {
        QStringList texts;
        for (int i = from; i < dialogs->shown.size(); ++i)
            texts << dialogs->shown[i].text;
        return texts;
    }

    static QString saveQuestion(office::PaperWindow *paper)
    {
        return QStringLiteral("是否保存对“%1”的更改？").arg(paper->workbook()->fileName());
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
            testkit::keyClicks(QApplication::focusWidget(), QString(ch));
        }
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        testkit::keyClick(QApplication::focusWidget(), key);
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
        {"取消", [](QWidget *e) { testkit::mouseClick(e->findChild<QPushButton *>("CancelButton"), Qt::LeftButton); }},
        {"Esc", [](QWidget *e) { testkit::keyClick(e, Qt::Key_Escape); }},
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
    testkit::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(cash).center());
    ASSERT_EQ(tree->currentItem(), cash);

    QTreeWidgetItem *receivables = book(QStringLiteral("应收账款"));
    tree->scrollToItem(receivables);
    const QRect r = tree->visualItemRect(receivables);
    const QPoint at(r.left() + 30, r.center().y());
    // A right click through the wizard's window, as the window system
    // delivers it: press, release and the menu request.
    testkit::mouseMove(tree->viewport(), at);
    testkit::mouseClick(tree->viewport(), Qt::RightButton, {}, at);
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
    app::onscreen::clickToolButton(bar, "bsSkinSpeedButton4Click");  // 查账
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
    testkit::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(bank).center());
    ASSERT_TRUE(waitFor([&] { return inquiry->activeCaption().startsWith(QStringLiteral("分类帐\\1002")); }))
        << inquiry->activeCaption().toStdString();

    // A month of it, double-clicked.
    const auto doubleClickRow = [&](int row) {
        ui::DataGrid *grid = inquiry->GeTActiveDBGridEh();
        QTableView *view = grid->view();
        const QModelIndex at = view->model()->index(row, 0);
        view->scrollTo(at);
        testkit::doubleClick(view->viewport(), view->visualRect(at).center());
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
    testkit::mouseClick(view->nextButton(), Qt::LeftButton);
    EXPECT_EQ(view->key(), next) << "下张 showed " << view->key().date.toStdString() << "/"
                                 << view->key().number.toStdString();
    EXPECT_GT(view->lines()->rowCount(), 0);
    testkit::mouseClick(view->previousButton(), Qt::LeftButton);
    EXPECT_EQ(view->key(), start);
    lookAt(view);
    view->close();
}

} // namespace

// The bar's ✕ with two changed papers (one with a cell still being typed
// into) and a voucher window open, the quit cancelled at each of its
// questions: every window stays as it was and no paper is saved. Then 是 to
// the quit, 是 for one paper and 否 for the other: every question comes
// before any window closes, the first paper is saved, the second left as
// it was on disk, and the frame whose end ends the program goes.
TEST_F(PapersByMouseOnScreen, AQuitCancelledAtAnyQuestionKeepsEveryWindow)
{
    office::PaperWindow *stock = openBook(QStringLiteral("存货"));
    ASSERT_NE(stock, nullptr);
    office::Worksheet *stockSheet = stock->activeSheet();
    const office::CellPos stockCell{stockSheet->usedRange().last.row + 3, 2};
    const int stockSheetIndex = stockSheet->index();
    typeInto(stock, stockCell, "4242", true);
    office::PaperWindow *cash = openBook(QStringLiteral("货币资金"));
    ASSERT_NE(cash, nullptr);
    const QString cashFile = cash->workbook()->path();
    const QString stockFile = stock->workbook()->path();
    const auto [list, voucher] = openVoucher();
    ASSERT_TRUE(list && voucher);
    // An empty cell below the paper's figures that the voucher window
    // leaves in view: the auditor types where they can click.
    // It stays on top of every window: the auditor drags it aside first.
    const QRect screen = voucher->screen()->availableGeometry();
    voucher->move(screen.center() + QPoint(screen.width() / 6, screen.height() / 6));
    EXPECT_TRUE(waitFor([&] { return testkit::waitForFrame(voucher) && voucher->geometry().top() > screen.center().y(); }));
    std::optional<office::CellPos> free;
    const int below = cash->activeSheet()->usedRange().last.row + 3;
    ASSERT_TRUE(bringToFront(cash));
    cash->grid()->scrollTo(cash->grid()->model()->index(below - 1, 0), QAbstractItemView::PositionAtTop);
    for (int row = below; row < below + 40 && !free; ++row)
        for (int col = 2; col <= 12 && !free; ++col) {
            QTableView *grid = cash->grid();
            const QRect r = grid->visualRect(grid->model()->index(row - 1, col - 1));
            const QPoint at = grid->viewport()->mapToGlobal(r.center());
            if (grid->viewport()->rect().contains(r) && QApplication::widgetAt(at) == grid->viewport())
                free = office::CellPos{row, col};
        }
    ASSERT_TRUE(free) << "the voucher window covers the whole paper";
    const office::CellPos cashCell = *free;
    typeInto(cash, cashCell, "77", false);

    // Every window shown now (the picture pane gives way to papers).
    QList<QPointer<QWidget>> windows;
    for (QWidget *w : std::initializer_list<QWidget *>{bar, app::shell().wizard, app::shell().picturePane, stock, cash, list, voucher})
        if (w->isVisible())
            windows << w;
    ASSERT_GE(windows.size(), 6);
    auto *closeButton = bar->findChild<QToolButton *>("closeButton");
    ASSERT_NE(closeButton, nullptr);
    const QString quit = QStringLiteral("是否退出主程序？");
    const QString askStock = saveQuestion(stock), askCash = saveQuestion(cash);
    using A = ui::Dialogs::Answer;
    const struct {
        const char *name;
        QList<A> answers;
        QStringList asked;
    } cancelled[] = {
        {"否 to the quit", {A::No}, {quit}},
        {"取消 at the first paper", {A::Yes, A::Cancel}, {quit, askStock}},
        {"取消 at the second paper", {A::Yes, A::Yes, A::Cancel}, {quit, askStock, askCash}},
    };
    for (const auto &c : cancelled) {
        SCOPED_TRACE(c.name);
        const int from = dialogs->shown.size();
        for (A a : c.answers)
            dialogs->answer(a);
        testkit::mouseClick(closeButton, Qt::LeftButton);
        drain();
        EXPECT_EQ(asked(from), c.asked);
        for (const QPointer<QWidget> &w : windows)
            EXPECT_TRUE(w && w->isVisible()) << (w ? w->metaObject()->className() : "a freed window");
        EXPECT_EQ(app::state().tcbz, 0);
        EXPECT_TRUE(app::state().projectOpen);
        EXPECT_FALSE(stock->workbook()->saved());
    }
    EXPECT_EQ(cash->activeSheet()->displayText(cashCell.row, cashCell.col), "77") << "what was typed is kept";
    EXPECT_FALSE(cash->workbook()->saved());

    // For real, as the program's end runs it: the frame's going ends the loop.
    QPointer<QWidget> frame = static_cast<QWidget *>(app::shell().resultFrame);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    const int from = dialogs->shown.size();
    for (A a : {A::Yes, A::Yes, A::No})
        dialogs->answer(a);
    testkit::mouseClick(closeButton, Qt::LeftButton);
    EXPECT_EQ(asked(from), (QStringList{quit, askStock, askCash}));
    EXPECT_EQ(app::state().tcbz, 1);
    EXPECT_TRUE(waitFor([&] { return frame.isNull(); })) << "the result frame stayed: the program would not end";
    for (const QPointer<QWidget> &w : windows)
        EXPECT_TRUE(!w || !w->isVisible()) << w->metaObject()->className() << " stayed open";
    EXPECT_DOUBLE_EQ(office::Workbook::open(stockFile)->sheet(stockSheetIndex)->value(stockCell.row, stockCell.col).number,
                     4242);
    auto cashOnDisk = office::Workbook::open(cashFile);
    for (int i = 0; i < cashOnDisk->sheetCount(); ++i)
        EXPECT_TRUE(cashOnDisk->sheet(i)->displayText(cashCell.row, cashCell.col).isEmpty()) << "否 saved the paper";
}

// A project switch with a changed paper and a voucher window open: 取消 at
// the paper's question keeps the old project open with every window; 否
// opens the other project and leaves no window of the old one.
TEST_F(PapersByMouseOnScreen, AProjectSwitchClosesEveryWindowOfTheOldProjectOrNone)
{
    const QString other = registerOtherProject();

    office::PaperWindow *stock = openBook(QStringLiteral("存货"));
    ASSERT_NE(stock, nullptr);
    const QString stockFile = stock->workbook()->path();
    const office::CellPos cell{stock->activeSheet()->usedRange().last.row + 3, 2};
    const int sheet = stock->activeSheet()->index();
    typeInto(stock, cell, "4242", true);
    const auto [list, voucher] = openVoucher();
    ASSERT_TRUE(list && voucher);
    QList<QPointer<QWidget>> windows;
    for (QWidget *w : std::initializer_list<QWidget *>{stock, list, voucher})
        windows << w;
    const QString oldProject = app::state().xmmcnd;
    const QString askStock = saveQuestion(stock);

    dialogs->answer(ui::Dialogs::Answer::Cancel);
    int from = dialogs->shown.size();
    openPeriodByDoubleClick(other);
    EXPECT_EQ(asked(from), QStringList{askStock});
    EXPECT_EQ(app::state().xmmcnd, oldProject);
    EXPECT_EQ(app::state().dwmc, kClient);
    for (const QPointer<QWidget> &w : windows)
        EXPECT_TRUE(w && w->isVisible()) << (w ? w->metaObject()->className() : "a freed window");
    EXPECT_FALSE(stock->workbook()->saved());

    dialogs->answer(ui::Dialogs::Answer::No);
    from = dialogs->shown.size();
    openPeriodByDoubleClick(other);
    EXPECT_EQ(asked(from), QStringList{askStock});
    EXPECT_EQ(app::state().dwmc, other);
    for (const QPointer<QWidget> &w : windows)
        EXPECT_TRUE(waitFor([&] { return !w || !w->isVisible(); })) << w->metaObject()->className() << " of the old project stayed";
    EXPECT_TRUE(app::projectWindows().isEmpty()) << app::projectWindows().first()->metaObject()->className();
    auto onDisk = office::Workbook::open(stockFile);
    EXPECT_TRUE(onDisk->sheet(sheet)->displayText(cell.row, cell.col).isEmpty()) << "否 saved the paper";
}

// A project switch from 审计项目 with a changed paper, 凭证查询, a voucher
// (kept above other windows) and 查询 open: the question about the paper
// comes up in front of every window of the program and has the keys, under
// a window manager and without one. 取消 there, clicked, keeps the old
// project and the paper as it was.
TEST_F(PapersByMouseOnScreen, TheSwitchsQuestionComesUpInFrontOfEveryWindow)
{
    const QString other = registerOtherProject();

    office::PaperWindow *paper = openBook(QStringLiteral("存货"));
    ASSERT_NE(paper, nullptr);
    typeInto(paper, {paper->activeSheet()->usedRange().last.row + 3, 2}, "4242", true);
    const auto [list, voucher] = openVoucher();
    ASSERT_TRUE(list && voucher);
    app::onscreen::clickToolButton(bar, "bsSkinSpeedButton1Click");  // 查询
    QWidget *queryWindow = nullptr;
    ASSERT_TRUE(waitFor([&] { return (queryWindow = shownWindow("ad::query::Tzfindf1")) != nullptr; }))
        << "查询 opened no window";
    settleFrames({paper, list, voucher, queryWindow});
    // The switch is a double click in 审计项目, which the auditor's click
    // brings in front of all but the voucher.
    ASSERT_TRUE(bringToFront(wizard()));
    const QString oldProject = app::state().xmmcnd;

    // The real box, looked at while it shows, recorded all the same.
    realBoxes();
    bool inFront = false, answered = false;
    QString behind;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QMessageBox *box = shownMessageBox();
        if (!box)
            return;
        poll.stop();
        EXPECT_TRUE(testkit::waitForFrame(box));
        inFront = waitFor([&] {
            const QList<WId> order = app::x11::stackingOrder();
            const int at = order.indexOf(box->winId());
            behind.clear();
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w != box && w->isVisible() && w->testAttribute(Qt::WA_WState_Created)
                    && order.indexOf(w->winId()) > at)
                    behind = w->metaObject()->className();
            const bool hasKeys = app::onscreen::underWindowManager() ? app::x11::activeWindow() == box->winId()
                                                                     : QApplication::activeWindow() == box;
            return at >= 0 && behind.isEmpty() && hasKeys;
        });
        const bool managed = app::onscreen::underWindowManager();
        app::onscreen::screenshot(QStringLiteral("switch-question%1").arg(managed ? "-openbox" : ""));
        QAbstractButton *cancel = box->button(QMessageBox::Cancel);
        ASSERT_NE(cancel, nullptr);
        testkit::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
        answered = true;
    });
    poll.start(50);
    const int from = dialogs->shown.size();
    openPeriodByDoubleClick(other);
    EXPECT_TRUE(waitFor([&] { return answered; })) << "no question came up";
    poll.stop();
    scriptedBoxesAgain();
    EXPECT_TRUE(inFront) << "the question stands behind " << behind.toStdString();
    EXPECT_EQ(asked(from), QStringList{saveQuestion(paper)});
    EXPECT_EQ(app::state().xmmcnd, oldProject);
    for (QWidget *w : {static_cast<QWidget *>(paper), list, voucher, queryWindow})
        EXPECT_TRUE(w->isVisible()) << w->metaObject()->className();
    EXPECT_FALSE(paper->workbook()->saved());
    discard(paper);
}

// Fifty values typed into a paper through the X server at one millisecond
// a key, each followed by Enter: each lands in its own cell down the column.
TEST_F(PapersByMouseOnScreen, FiftyValuesTypedAtAMillisecondAKeyLandInTheirCells)
{
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    if (xdotool.isEmpty())
        GTEST_SKIP() << "xdotool 未安装（scripts/setup 安装它）";
    office::PaperWindow *paper = openBook(QStringLiteral("存货"));
    ASSERT_NE(paper, nullptr);
    settleFrames({paper});
    ASSERT_TRUE(bringToFront(paper));
    office::Worksheet *ws = paper->activeSheet();
    const office::CellPos start{ws->usedRange().last.row + 3, 2};
    clickCell(paper, start);
    ASSERT_EQ(ws->activeCell(), start);
    QString keys;
    for (int i = 0; i < 50; ++i)
        keys += QString::number(101 + i) + '\r';  // xdotool types '\r' as Return, '\n' as Linefeed
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { warnings << text; });
    QProcess typing;
    typing.start(xdotool, {"type", "--delay", "1", keys});
    const bool typed = waitFor([&] { return typing.state() == QProcess::NotRunning; });
    const bool entered = waitFor([&] { return !paper->editingCell() && ws->activeCell().row == start.row + 50; });
    qInstallMessageHandler(previous);
    ASSERT_TRUE(typed) << "xdotool never ended";
    ASSERT_EQ(typing.exitCode(), 0) << typing.readAllStandardError().toStdString();
    EXPECT_TRUE(entered) << "the active cell is " << office::cellName(ws->activeCell()).toStdString();
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(ws->displayText(start.row + i, start.col), QString::number(101 + i))
            << office::cellName({start.row + i, start.col}).toStdString();
    for (const QString &text : warnings)
        EXPECT_FALSE(text.contains("commitData")) << text.toStdString();
    discard(paper);
}

// 取数 on the Word paper 审计业务约定书 in its window, then the window
// closed by the window manager's close: 取消 keeps the window with the figure
// still marked unsaved, 否 drops it (the file and the paper opened again
// hold the old figure), 是 writes it to the file; Ctrl+S saves without
// asking. The file always holds what the window last showed as saved.
TEST_F(PapersByMouseOnScreen, AFetchedWordFigureReachesTheFileWhenKept)
{
    const QString book = QStringLiteral("审计业务约定书");
    const QString file = app::state().workpath + app::state().xmkey + QStringLiteral("-审计准备-") + book + "@.docx";
    ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    // The letter as an earlier 取数 left it: a formula on its fee line (the
    // current month's debit movement of 1002) over an older figure.
    const QString old = QStringLiteral("153250.00");
    {
        auto doc = office::Document::open(file);
        int feeLine = -1;
        for (int p = 0; p < doc->paragraphCount() && feeLine < 0; ++p)
            if (doc->paragraphText(p).startsWith(QStringLiteral("本次审计服务的收费")))
                feeLine = p;
        ASSERT_GE(feeLine, 0);
        doc->addComment(office::TextRange::within(feeLine, 0, 0),
                        QStringList{"---单格取数---", "选取数据库：---", "计算库.分类帐", "取数：------",
                                    "+,n,y,本期借方发生额", "条件：------", "and,0,科目编号,=,1002,0",
                                    "and,0,月份,月份字段,,0"}
                            .join('\n'));
        doc->setCoveredText(0, old);
        doc->save();
    }
    const auto onDisk = [&] {
        const QList<office::DocumentComment> c = office::Document::open(file)->comments();
        return c.isEmpty() ? QString() : c.first().coveredText;
    };
    ASSERT_EQ(onDisk(), old);
    QWidget *fetchButton = app::onscreen::toolButton(bar, "bsSkinSpeedButton6Click");
    ASSERT_NE(fetchButton, nullptr) << "no 取数 on the toolbar";

    // Double click on the letter in 审计准备, then 取数: the window shows the
    // new figure, marked unsaved, the file keeps the old one.
    const auto openAndFetch = [&]() -> office::DocumentWindow * {
        if (!app::onscreen::doubleClickBook(QStringLiteral("审计准备"), book))
            return nullptr;
        office::DocumentWindow *window = nullptr;
        if (!waitFor([&] {
                window = qobject_cast<office::DocumentWindow *>(shownWindow("ad::office::DocumentWindow"));
                return window != nullptr;
            })) {
            ADD_FAILURE() << "the letter never opened";
            return nullptr;
        }
        EXPECT_TRUE(testkit::waitForFrame(window));
        dialogs->shown.clear();
        testkit::mouseClick(fetchButton, Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return dialogs->said(QStringLiteral("完成取数")); })) << dialogs->last().toStdString();
        return window;
    };
    office::DocumentWindow *window = openAndFetch();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->document(), nullptr);
    const QString fetched = window->document()->comments().value(0).coveredText;
    EXPECT_NE(fetched, old);
    EXPECT_TRUE(QRegularExpression("^-?\\d+\\.\\d\\d$").match(fetched).hasMatch()) << fetched.toStdString();
    EXPECT_TRUE(window->html().contains(fetched));
    EXPECT_TRUE(window->windowTitle().endsWith(" *")) << window->windowTitle().toStdString();
    EXPECT_EQ(onDisk(), old);
    const QString question = QStringLiteral("是否保存对“%1”的更改？").arg(QFileInfo(file).fileName());
    // The manager's close with the question answered: whether the window went.
    const auto closeAnswering = [&](office::DocumentWindow *w, std::optional<ui::Dialogs::Answer> answer) {
        const QPointer<office::DocumentWindow> closing(w);
        dialogs->shown.clear();
        if (answer)
            dialogs->answer(*answer);
        // The close is decided while the request is handled.
        w->windowHandle()->close();
        drain();
        const bool gone = closing.isNull() || !closing->isVisible();
        EXPECT_EQ(asked(), answer ? QStringList{question} : QStringList{});
        return gone;
    };

    // 取消: the window stays, its change with it.
    EXPECT_FALSE(closeAnswering(window, ui::Dialogs::Answer::Cancel)) << "取消 closed the window";
    EXPECT_FALSE(window->document()->isSaved());
    EXPECT_EQ(onDisk(), old);

    // 否: dropped; opened again, the letter holds the old figure.
    EXPECT_TRUE(closeAnswering(window, ui::Dialogs::Answer::No));
    EXPECT_EQ(onDisk(), old);
    EXPECT_EQ(wizard()->Appword->count(), 0) << "the dropped change lingers in the open document";

    // 是: the file holds the figure the window showed.
    window = openAndFetch();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->document()->comments().value(0).coveredText, fetched);
    EXPECT_TRUE(closeAnswering(window, ui::Dialogs::Answer::Yes));
    EXPECT_EQ(onDisk(), fetched);

    // Ctrl+S in the window saves; closing then asks nothing.
    {
        auto doc = office::Document::open(file);
        doc->setCoveredText(0, old);
        doc->save();
    }
    window = openAndFetch();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(bringToFront(window));
    testkit::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return window->document()->isSaved(); })) << "Ctrl+S did not save";
    EXPECT_FALSE(window->windowTitle().endsWith(" *"));
    EXPECT_EQ(onDisk(), fetched);
    EXPECT_TRUE(closeAnswering(window, std::nullopt));
}
