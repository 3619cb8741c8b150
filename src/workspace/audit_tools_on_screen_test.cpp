// The audit tools as a new auditor meets them on the README's project, by
// clicks and keys through the workspace bar's menus on an X display (run by
// ctest's audit_tools_on_screen_* under openbox at 1024×768 and 1366×768):
// no crash, the project's own period in every window, a word wherever a
// figure cannot be given, and every window framed below the bar with no
// text cut.
#include "analysis/ageing_window.h"
#include "analysis/bank_transfer_window.h"
#include "analysis/depreciation_window.h"
#include "analysis/finished_goods_window.h"
#include "analysis/graph_window.h"
#include "analysis/loan_window.h"
#include "analysis/ratio_window.h"
#include "books/trial_balance_window.h"
#include "platform/office/appbook.h"
#include "platform/office/document.h"
#include "reports/report_drafts.h"
#include "reports/simple_statement_window.h"
#include "reports/statement_check.h"
#include "reports/statement_check_window.h"
#include "reports/statement_formula_model.h"
#include "testkit/frame_wait.h"
#include "testkit/hardware_input.h"
#include "testkit/mouse_drag.h"
#include "workspace/menus_on_screen_fixture.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>

using namespace ad;

namespace {

using app::onscreen::drain;
using app::onscreen::waitFor;

class AuditToolsOnScreen : public app::MenusOnScreen {
protected:
    // A click on a button, or on the box of a check or radio button (its
    // middle may lie beyond its words).
    static void click(QWidget *w)
    {
        ASSERT_TRUE(w && w->isVisible());
        const bool box = qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w);
        testkit::mouseClick(w, Qt::LeftButton, {}, box ? QPoint(8, w->height() / 2) : w->rect().center());
    }
    // Types over what a line edit holds, as a user selects it all and types.
    static void typeInto(QLineEdit *e, const QString &text)
    {
        ASSERT_TRUE(e && e->isVisible());
        ASSERT_TRUE(testkit::typeOver(e, text)) << e->text().toStdString();
    }
    // No message box of the program is up.
    static bool noBoxShown()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->inherits("QMessageBox"))
                return false;
        return true;
    }
    // The boxes shown as a user sees them (the real ones, answered with a
    // click on 确定), for the stretch of a test that the guard lives.
    struct RealBoxes {
        explicit RealBoxes(testkit::ScriptedDialogs *scripted) : scripted(scripted)
        {
            ui::Dialogs::setResponder(nullptr);
        }
        ~RealBoxes()
        {
            ui::Dialogs::setResponder(std::shared_ptr<ui::Dialogs::Responder>(scripted, [](auto *) {}));
        }
        testkit::ScriptedDialogs *scripted;
    };
    // Runs `act`, which shows one message box: its text, after 确定 clicked.
    QString answeredBox(const std::function<void()> &act)
    {
        QString text;
        whileModal("QMessageBox", [&] {
            act();
            waitFor([&] { return !text.isEmpty(); });
        }, [&](QWidget *box) {
            text = qobject_cast<QMessageBox *>(box)->text();
            QAbstractButton *ok = qobject_cast<QMessageBox *>(box)->buttons().value(0);
            ASSERT_NE(ok, nullptr);
            testkit::mouseClick(ok, Qt::LeftButton);
        });
        return text;
    }
    // The audit-report draft's text as the document holds it.
    QString draftText() const
    {
        const QString file = reports::draftFile(app::state().workpath, app::state().xmkey, QStringLiteral("审计报告草稿"));
        auto doc = office::Document::open(file);
        return doc ? doc->text() : QStringLiteral("（没有草稿：%1）").arg(file);
    }
};

// 审计计算 > 贷款利息: a date that is none is named with the field and the
// text when the field is left, 测算 still takes its click and leaves no old
// interest on screen, and 关闭 with the date still typed closes the window
// without a stray box; the next window opens and closes.
TEST_F(AuditToolsOnScreen, LoanInterestNamesABadDateAndLivesThroughClose)
{
    RealBoxes real(&*dialogs);
    auto *loans = openTool<analysis::Tdklxf>("N29Click");
    ASSERT_NE(loans, nullptr);
    typeInto(loans->amountEdit(), "100000");
    typeInto(loans->annualEdit(), "0.0365");
    typeInto(loans->startEdit(), "1998-1-1");
    typeInto(loans->endEdit(), "1999-1-1");
    click(loans->findChild<QPushButton *>("Button2"));  // 测算
    ASSERT_EQ(loans->interestEdit()->text(), "3650.00");

    typeInto(loans->startEdit(), "2023ab01");
    EXPECT_EQ(loans->interestEdit()->text(), QString()) << "the interest of the old dates stays";
    const QString left = answeredBox([&] { testkit::keyClick(loans->startEdit(), Qt::Key_Tab); });
    EXPECT_TRUE(left.contains(QStringLiteral("起算日")) && left.contains(QStringLiteral("2023ab01"))) << left.toStdString();
    EXPECT_TRUE(waitFor([&] { return loans->startEdit()->hasFocus(); })) << "the focus did not come back";

    // 测算 from the field: its own refusal, not the field's box over its click.
    const QString estimate = answeredBox([&] { click(loans->findChild<QPushButton *>("Button2")); });
    EXPECT_TRUE(estimate.contains(QStringLiteral("起算日")) && estimate.contains(QStringLiteral("2023ab01")))
        << estimate.toStdString();
    drain();
    EXPECT_TRUE(noBoxShown()) << "a second box came";
    EXPECT_EQ(loans->interestEdit()->text(), QString());
    EXPECT_EQ(loans->monthlyEdit()->text(), QString()) << "a monthly rate from the annual one stays";

    const QPointer<QWidget> closing(loans);
    testkit::mouseClick(loans->startEdit(), Qt::LeftButton);
    click(loans->findChild<QPushButton *>("Button5"));  // 关闭
    EXPECT_TRUE(waitFor([&] { return !closing || !closing->isVisible(); }));
    drain();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    drain();
    EXPECT_TRUE(noBoxShown()) << "a box came after the window closed";

    auto *assets = openTool<analysis::Tlgdzcf>("N30Click");  // 固定资产
    ASSERT_NE(assets, nullptr);
    drain();
    EXPECT_TRUE(noBoxShown());
    assets->close();
    drain();
    EXPECT_TRUE(noBoxShown());
}

// 开户行倒帐 and 科目比照分析 from their menus take their dates and year from
// the project's period; 查询 on the defaults lists the transfers.
TEST_F(AuditToolsOnScreen, AccountChecksTakeTheProjectsPeriod)
{
    auto *transfers = openTool<analysis::TWyhckf>("N24Click");
    ASSERT_NE(transfers, nullptr);
    EXPECT_EQ(transfers->Edit2()->text(), "20230101");
    EXPECT_EQ(transfers->Edit3()->text(), "20231231");
    dialogs->shown.clear();
    click(transfers->findChild<QPushButton *>("Button1"));  // 查询
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->last().toStdString();
    auto *grid = transfers->findChild<analysis::ResultGrid *>("DBGridEh1");
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(waitFor([&] { return grid->isVisible() && grid->rowCount() > 0; })) << "查询 listed nothing";
    lookAt(transfers);
    transfers->close();

    auto *ratio = openTool<analysis::TWFzfmf>("N19Click");
    ASSERT_NE(ratio, nullptr);
    EXPECT_EQ(ratio->findChild<QLineEdit *>("Edit3")->text(), "2023");
    ratio->close();
}

// 公式向导 and 公式检查 find the 报表模板 brought back to the front by the
// window manager after another statement book was opened over it; 公式检查 says what its
// grid holds and why 报表负值提示 checks nothing on the template.
TEST_F(AuditToolsOnScreen, StatementToolsFindTheTemplateBroughtToTheFront)
{
    dialogs->answer(ui::Dialogs::Answer::Yes);
    clickMenu("N6Click");  // 初始化: the template opens
    auto *wizard = qobject_cast<projects::Tfrm_mhxm *>(app::shell().wizard);
    ASSERT_TRUE(wizard && wizard->Appbook);
    office::Appbook *excel = wizard->Appbook;
    const auto templateWindow = [] { return paperWindow(QStringLiteral("-会计报表-报表模板")); };
    ASSERT_TRUE(waitFor([&] { return templateWindow() != nullptr; })) << "初始化 opened no template";
    // A month book double-clicked in the wizard's tree opens over it and
    // becomes the active one.
    const QString month = app::state().months.value(0);
    ASSERT_FALSE(month.isEmpty());
    QTreeWidget *papers = wizard->jd_treeview();
    QTreeWidgetItem *node = nullptr;
    ASSERT_TRUE(waitFor([&] {
        const auto found = papers->findItems(month + QStringLiteral("月份计算报表"), Qt::MatchExactly | Qt::MatchRecursive);
        node = found.isEmpty() ? nullptr : found.first();
        return node != nullptr && papers->isVisible();
    })) << "no month book in the wizard";
    wizard->raise();
    wizard->activateWindow();
    papers->scrollToItem(node);
    testkit::doubleClick(papers->viewport(), papers->visualItemRect(node).center());
    ASSERT_TRUE(waitFor([&] {
        return excel->activeWorkbook() && excel->activeWorkbook()->title().contains(QStringLiteral("月份计算报表"));
    })) << "the month book did not open";

    // The template brought back to the front as a click on its title bar
    // does it: by the window manager, after a click on the wizard. (Synthetic
    // clicks carry no user time: the manager's focus-stealing guard would
    // refuse the program's own request that 窗口 makes for a real click, and
    // a switch straight from the window it has just focused.)
    QWidget *front = templateWindow();
    ASSERT_NE(front, nullptr);
    for (QWidget *w : {static_cast<QWidget *>(wizard), front})
        ASSERT_TRUE(bringToFront(w)) << w->windowTitle().toStdString() << " never came to the front";
    EXPECT_TRUE(excel->activeWorkbook()->title().contains(QStringLiteral("-会计报表-报表模板")))
        << excel->activeWorkbook()->title().toStdString();

    dialogs->shown.clear();
    whileModal("ad::reports::Tzbbxdf1", [&] { clickMenu("N9Click"); }, [&](QWidget *w) {
        auto *formulas = w->findChild<ui::DataGrid *>("DBGridEh1");
        ASSERT_NE(formulas, nullptr);
        EXPECT_TRUE(waitFor([&] { return formulas->model()->rowCount() > 0; })) << "no formulas";
        EXPECT_EQ(w->findChild<QScrollArea *>("fitScrollArea"), nullptr) << "the window scrolls as a whole";
        lookAt(w);
    });
    EXPECT_FALSE(dialogs->said(reports::kChooseTemplate)) << "公式向导 did not find the template in front";

    // 公式检查: a word over the grid from the start, the result of 刷新, and
    // 报表负值提示 refused on the template by name.
    whileModal("ad::reports::Tbbmbf7", [&] { clickMenu("N10Click"); }, [&](QWidget *w) {
        auto *check = qobject_cast<reports::Tbbmbf7 *>(w);
        ASSERT_NE(check, nullptr);
        EXPECT_TRUE(waitFor([&] { return !check->status()->text().isEmpty(); })) << "公式检查 opened without a word";
        dialogs->shown.clear();
        click(check->findChild<QPushButton *>("BitBtn1"));  // 刷新
        const int rows = check->DBGridEh1()->model()->rowCount();
        if (rows == 0) {
            EXPECT_EQ(check->status()->text(), QStringLiteral("检查完毕：报表公式已反映全部科目"));
            EXPECT_TRUE(dialogs->said(check->status()->text()));
        } else {
            EXPECT_TRUE(check->status()->text().contains(QString::number(rows))) << check->status()->text().toStdString();
        }
        click(check->negativeChoice());
        dialogs->shown.clear();
        click(check->findChild<QPushButton *>("BitBtn1"));
        EXPECT_TRUE(dialogs->said(reports::kNotComputedStatement)) << dialogs->last().toStdString();
        EXPECT_EQ(check->status()->text(), reports::kNotComputedStatement);
        lookAt(w, "negative-on-template");
    });
}

// The audit-report draft says in words what to run where the indicators
// cannot stand yet: 初始化 before it, 算全年 after it; once computed it
// holds the indicators and no "#VALUE!".
TEST_F(AuditToolsOnScreen, AuditReportDraftNamesWhatToRunForItsIndicators)
{
    clickMenu("N68Click");
    QString text = draftText();
    EXPECT_TRUE(text.contains(QStringLiteral("初始化"))) << text.toStdString();
    dialogs->answer(ui::Dialogs::Answer::Yes);
    clickMenu("N6Click");  // 初始化
    clickMenu("N68Click");
    text = draftText();
    EXPECT_TRUE(text.contains(QStringLiteral("尚未计算")) && text.contains(QStringLiteral("算全年"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("#VALUE!")));
    clickMenu("N7Click");  // 算全年
    clickMenu("N68Click");
    text = draftText();
    EXPECT_TRUE(text.contains(QStringLiteral("流动比率"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("#VALUE!")));
    EXPECT_FALSE(text.contains(QStringLiteral("尚未计算")));
}

// 往来分析 with 冻结 2: after 执行 and a move to the last column the first
// two shown columns (科目代码, 科目名称) stay in view, and no footer shows a
// fragment beside the row numbers.
TEST_F(AuditToolsOnScreen, AgeingFreezesTheFirstShownColumns)
{
    auto *ageing = openTool<analysis::Tzwlzf1>("N15Click");
    ASSERT_NE(ageing, nullptr);
    QSpinBox *frozen = ageing->findChild<QSpinBox *>("SpinEdit1");
    ASSERT_TRUE(frozen && frozen->isVisible());
    testkit::mouseClick(frozen, Qt::LeftButton, {}, QPoint(frozen->width() / 3, frozen->height() / 2));
    testkit::keyClick(frozen, Qt::Key_A, Qt::ControlModifier);
    testkit::keyClicks(frozen, "2");
    testkit::keyClick(frozen, Qt::Key_Tab);
    ASSERT_EQ(frozen->value(), 2);
    click(ageing->findChild<QPushButton *>("Button1"));  // 执行
    analysis::ResultGrid *grid = ageing->DBGridEh1();
    ASSERT_TRUE(waitFor([&] { return grid->rowCount() > 0; })) << "执行 listed nothing";
    QTableView *view = grid->view();
    testkit::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, grid->frozenColumns())).center());
    testkit::keyClick(view, Qt::Key_End);
    ASSERT_TRUE(waitFor([&] { return view->horizontalScrollBar()->value() > 0; })) << "the grid never scrolled";
    drain();

    QTableView *pinned = grid->frozenView();
    ASSERT_TRUE(pinned && pinned->isVisible()) << "nothing is frozen";
    QStringList shown;
    for (int c = 0; c < pinned->model()->columnCount(); ++c)
        if (!pinned->isColumnHidden(c))
            shown << pinned->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("科目代码"), QStringLiteral("科目名称")}));
    EXPECT_GT(pinned->width(), 0);
    // Each footer shows only over the cells it belongs to.
    const int cellsLeft = view->viewport()->mapTo(grid, QPoint(0, 0)).x();
    EXPECT_EQ(pinned->mapTo(grid, QPoint(pinned->width(), 0)).x(), cellsLeft) << "the frozen columns overlap the cells";
    auto *footer = grid->findChild<QWidget *>("Footer");
    ASSERT_NE(footer, nullptr);
    for (QLabel *cell : footer->findChildren<QLabel *>()) {
        if (!cell->isVisible() || cell->text().isEmpty())
            continue;
        const QRect where = (cell->mask().isEmpty() ? cell->rect() : cell->mask().boundingRect()).translated(cell->pos());
        const int left = footer->mapTo(grid, where.topLeft()).x();
        EXPECT_GE(left, cellsLeft) << cell->text().toStdString() << " shows beside the frozen columns";
    }
    lookAt(ageing, "frozen");
}

// At the screen's size: 产成品 fits with no window-level scroll bar, 刷新 on
// screen, its footers formatted as its cells; 图形分析's month chooser
// closes with 确定 and its 起始/终止时间 show the chart's range; 简式报表's
// 取数 fills 利润表 as well.
TEST_F(AuditToolsOnScreen, ToolsFitAndShowTheirRange)
{
    auto *goods = openTool<analysis::Tzccpf1>("N34Click");
    ASSERT_NE(goods, nullptr);
    EXPECT_EQ(goods->findChild<QScrollArea *>("fitScrollArea"), nullptr) << "the window scrolls as a whole";
    auto *refresh = goods->findChild<QPushButton *>("Button3");
    ASSERT_NE(refresh, nullptr);
    const QRect screen = goods->screen()->geometry();
    EXPECT_TRUE(screen.contains(QRect(refresh->mapToGlobal(QPoint(0, 0)), refresh->size()))) << "刷新 is off screen";
    click(refresh);
    analysis::ResultGrid *grid = goods->findChild<analysis::ResultGrid *>("DBGridEh1");
    ASSERT_NE(grid, nullptr);
    for (int c = 0; c < grid->view()->model()->columnCount(); ++c)
        if (grid->isFloating(c))
            EXPECT_EQ(grid->footerText(c), ui::formatNumber(grid->footerSumOf(c), QStringLiteral("#,##0.00")));
    lookAt(goods);
    goods->close();

    // 图形分析 on a project where it never ran asks for the months first:
    // 一年, then 确定.
    bool chooserClosed = false;
    whileModal("ad::analysis::Tzzbfxf3", [&] {
        clickMenu("N14Click");
        waitFor([&] { return chooserClosed; });
    }, [&](QWidget *chooser) {
        for (QRadioButton *r : chooser->findChildren<QRadioButton *>())
            if (r->text() == QStringLiteral("一年"))
                click(r);
        auto *ok = chooser->findChild<QPushButton *>("Button1");
        ASSERT_TRUE(ok && ok->text() == QStringLiteral("确定"));
        click(ok);
        chooserClosed = waitFor([&] { return !chooser->isVisible(); });
    });
    EXPECT_TRUE(chooserClosed) << "确定 left the month chooser open";
    QWidget *graphWindow = nullptr;
    ASSERT_TRUE(waitFor([&] { return (graphWindow = shownWindow("ad::analysis::Tzzbfxf2")) != nullptr; }));
    auto *graph = qobject_cast<analysis::Tzzbfxf2 *>(graphWindow);
    ASSERT_TRUE(waitFor([&] { return graph->startMonths()->count() > 0; }));
    EXPECT_EQ(graph->startMonths()->currentText(), graph->startMonths()->itemText(0));
    EXPECT_EQ(graph->endMonths()->currentText(), graph->endMonths()->itemText(graph->endMonths()->count() - 1));
    EXPECT_FALSE(graph->startMonths()->currentText().isEmpty());
    lookAt(graph);
    graph->close();

    clickMenu("N86Click");
    QWidget *shown = nullptr;
    ASSERT_TRUE(waitFor([&] { return (shown = shownWindow("ad::reports::Tzjsbbf1")) != nullptr; }));
    auto *simple = qobject_cast<reports::Tzjsbbf1 *>(shown);
    click(simple->findChild<QPushButton *>("Button2"));  // 取数
    auto *tabs = simple->findChild<QTabWidget *>("PageControl1");
    ASSERT_NE(tabs, nullptr);
    testkit::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    ASSERT_EQ(tabs->currentIndex(), 1);
    QAbstractItemModel *income = simple->model(1);
    int figures = 0;
    for (int r = 0; r < income->rowCount(); ++r)
        for (int c = 2; c < income->columnCount(); ++c)
            figures += income->index(r, c).data().toString().isEmpty() ? 0 : 1;
    EXPECT_GT(figures, 0) << "利润表 is empty after 取数";
    lookAt(simple, "income");
    simple->close();
}

// 会计流 → 科目余额表: the trial balance comes in front of the flow window,
// which stays open, framed below the bar to the pixel, and takes a click
// at once; the flow window still answers when it is closed.
TEST_F(AuditToolsOnScreen, TrialBalanceFromTheFlowWindowComesToTheFrontAndTakesAClick)
{
    whileModal("ad::import::TlkjlclF", [&] { app::onscreen::clickToolButton(bar, "bsSkinSpeedButton3Click"); }, [&](QWidget *flow) {
        EXPECT_TRUE(testkit::waitForFrame(flow));
        click(flow->findChild<QPushButton *>("BitBtn5"));  // 科目余额表
        books::TLBARF *tb = nullptr;
        ASSERT_TRUE(waitFor([&] { return (tb = qobject_cast<books::TLBARF *>(shownWindow("ad::books::TLBARF"))); }))
            << "科目余额表 opened no trial balance";
        ASSERT_TRUE(testkit::waitForFrame(tb));
        lookAt(tb, "from-flow");
        if (app::onscreen::underWindowManager())
            EXPECT_TRUE(waitFor([&] {
                const QList<WId> order = app::x11::stackingOrder();
                return order.indexOf(tb->winId()) > order.indexOf(flow->winId());
            })) << "the trial balance stands behind the flow window";
        // A click on the level list opens it: the window takes input.
        QComboBox *levels = tb->levelList();
        ASSERT_TRUE(levels && levels->isVisible());
        testkit::mouseClick(levels, Qt::LeftButton, {}, levels->rect().center());
        EXPECT_TRUE(waitFor([&] { return levels->view()->isVisible(); })) << "the trial balance took no click";
        testkit::keyClick(levels->view(), Qt::Key_Escape);
        waitFor([&] { return !levels->view()->isVisible(); });
        tb->close();
    });
}

// Every menu of the bar drops under its title once its items are there
// (当前月份's months with the project open, 窗口's entries once a window is
// open), kept on the screen, and never covers its own title; each entry of
// 窗口 brings its window to the front.
TEST_F(AuditToolsOnScreen, EveryMenuDropsUnderItsTitleOnceFilled)
{
    app::onscreen::clickToolButton(bar, "bsSkinSpeedButton11Click");  // 余额表: an entry in 窗口
    QWidget *tb = nullptr;
    ASSERT_TRUE(waitFor([&] { return (tb = shownWindow("ad::books::TLBARF")); }));
    ASSERT_TRUE(testkit::waitForFrame(tb));
    QMenuBar *menuBar = bar->menuBar();
    const QRect screen = bar->screen()->geometry();
    for (QAction *title : menuBar->actions()) {
        QMenu *menu = title->menu();
        if (!menu || !title->isVisible() || !title->isEnabled())
            continue;
        SCOPED_TRACE(menu->title().toStdString());
        const QRect titleRect = menuBar->actionGeometry(title);
        ASSERT_FALSE(titleRect.isEmpty()) << "the title is not on the bar";
        testkit::movePointer(menuBar, titleRect.center());
        testkit::mouseClick(menuBar, Qt::LeftButton, {}, titleRect.center());
        ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
        drain();
        const QRect globalTitle(menuBar->mapToGlobal(titleRect.topLeft()), titleRect.size());
        const int x = qMin(globalTitle.left(), screen.right() + 1 - menu->width());
        EXPECT_EQ(menu->pos().x(), x) << "title at " << globalTitle.left();
        EXPECT_LE(std::abs(menu->pos().y() - (globalTitle.bottom() + 1)), 2)
            << menu->pos().y() << " for a title ending at " << globalTitle.bottom();
        EXPECT_FALSE(menu->geometry().intersects(globalTitle)) << "the menu covers its title";
        EXPECT_GT(menu->actions().size(), 0);
        testkit::keyClick(menu, Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return !menu->isVisible(); }));
        // The menu bar keeps its highlight after Escape: a second one ends it.
        testkit::keyClick(menuBar, Qt::Key_Escape);
    }

    // 窗口's entries: each window it lists comes to the front when chosen.
    app::WindowRegistry *registry = app::shell().registry;
    for (int i = 0; i < registry->count(); ++i) {
        QAction *entry = registry->item(i);
        QWidget *w = registry->windowOf(entry);
        SCOPED_TRACE(entry->text().toStdString());
        ASSERT_NE(w, nullptr) << "an entry without a window";
        app::onscreen::clickMenuEntry(bar, entry, entry->text());
        EXPECT_TRUE(waitFor([&] { return w->isVisible() && testkit::waitForFrame(w); }));
        if (app::onscreen::underWindowManager())
            EXPECT_TRUE(waitFor([&] {
                // In front of every other window of the program's but the bar.
                const QList<WId> order = app::x11::stackingOrder();
                const int at = order.indexOf(w->winId());
                for (QWidget *other : QApplication::topLevelWidgets())
                    if (other != w && other != bar && other->isVisible() && other->testAttribute(Qt::WA_WState_Created)
                        && order.indexOf(other->winId()) > at)
                        return false;
                return at >= 0;
            })) << "the chosen window is not in front";
    }
    tb->close();
}

// 底稿维护 → 底稿整理 with a paper open: the 模板刷新 dialog is seen with
// its gauge, closes by itself when done, and the paper stays in front of
// the background picture.
TEST_F(AuditToolsOnScreen, PaperRefreshShowsItsGaugeAndLeavesThePapersInFront)
{
    QTreeWidget *tree = openPhase(QStringLiteral("审计实施"));
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(waitFor([&] { return tree->isVisible() && tree->topLevelItemCount() > 0; }));
    QTreeWidgetItem *book = tree->topLevelItem(0);
    testkit::doubleClick(tree->viewport(), tree->visualItemRect(book).center());
    QWidget *paper = nullptr;
    ASSERT_TRUE(waitFor([&] { return (paper = shownWindow("ad::office::PaperWindow")) != nullptr; }))
        << "no paper opened";
    ASSERT_TRUE(testkit::waitForFrame(paper));

    bool seen = false, closedItself = false;
    whileModal("ad::projects::Tzdgglf8", [&] { clickMenu("N67Click"); }, [&](QWidget *w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("模板刷新"));
        auto *gauge = w->findChild<QProgressBar *>("Gauge1");
        seen = testkit::waitForFrame(w) && gauge && gauge->isVisible();
        closedItself = waitFor([&] { return !w->isVisible(); });
    });
    EXPECT_TRUE(seen) << "the dialog was never on the screen with its gauge";
    EXPECT_TRUE(closedItself) << "the dialog stayed open when done";
    QWidget *picture = app::shell().picturePane;
    if (app::onscreen::underWindowManager() && picture && picture->isVisible())
        EXPECT_TRUE(waitFor([&] {
            const QList<WId> order = app::x11::stackingOrder();
            return order.indexOf(paper->winId()) > order.indexOf(picture->winId());
        })) << "the background picture came over the open paper";
}

// The bar's menus drop under their titles, a submenu beside its item, not
// at the bar's lower edge.
TEST_F(AuditToolsOnScreen, MenusDropUnderTheirTitles)
{
    QMenuBar *menuBar = bar->menuBar();
    QAction *item = bar->menuAction("N38Click");  // 底稿附注 > 调整分录 > 整理
    ASSERT_NE(item, nullptr);
    QMenu *sub = nullptr, *top = nullptr;
    for (QObject *o : item->associatedObjects())
        if (auto *m = qobject_cast<QMenu *>(o))
            sub = m;
    ASSERT_NE(sub, nullptr);
    for (QObject *o : sub->menuAction()->associatedObjects())
        if (auto *m = qobject_cast<QMenu *>(o); m && m != sub)
            top = m;
    ASSERT_NE(top, nullptr);
    const QPoint title = menuBar->actionGeometry(top->menuAction()).center();
    testkit::movePointer(menuBar, title);
    testkit::mouseClick(menuBar, Qt::LeftButton, {}, title);
    ASSERT_TRUE(waitFor([&] { return top->isVisible(); }));
    drain();
    const QPoint under = menuBar->mapToGlobal(menuBar->actionGeometry(top->menuAction()).bottomLeft());
    EXPECT_LE(std::abs(top->pos().y() - under.y()), 2) << top->pos().y() << " for a title ending at " << under.y();
    EXPECT_EQ(top->pos().x(), under.x());
    const QRect row = top->actionGeometry(sub->menuAction());
    ASSERT_TRUE(testkit::clickMenuItem(top, sub->menuAction())) << "the menu closed before the click";
    ASSERT_TRUE(waitFor([&] { return sub->isVisible(); }));
    drain();
    EXPECT_LE(std::abs(sub->pos().y() - top->mapToGlobal(row.topLeft()).y()), 2)
        << sub->pos().y() << " for an item at " << top->mapToGlobal(row.topLeft()).y();
    testkit::keyClick(sub, Qt::Key_Escape);
    testkit::keyClick(top, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !top->isVisible(); }));

    // The wizard's paper tree: a right click opens its menu at the mouse,
    // wherever the selected paper is.
    QTreeWidget *tree = openPhase(QStringLiteral("审计实施"));
    ASSERT_NE(tree, nullptr);
    auto *wizard = qobject_cast<projects::Tfrm_mhxm *>(app::shell().wizard);
    ASSERT_TRUE(waitFor([&] { return tree->isVisible() && tree->topLevelItemCount() > 1; }));
    testkit::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(tree->topLevelItem(0)).center());
    const QPoint at(tree->viewport()->width() / 2, tree->viewport()->height() / 2);
    testkit::mouseMove(tree->viewport(), at);
    // What the window system sends on a right click.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &rightClick);
    auto *popup = wizard->findChild<QMenu *>("PopupMenu1");
    ASSERT_TRUE(popup && waitFor([&] { return popup->isVisible(); })) << "no menu on a right click";
    const QPoint mouse = tree->viewport()->mapToGlobal(at);
    EXPECT_LE((popup->pos() - mouse).manhattanLength(), 4) << "the menu opened at " << popup->pos().x() << ","
                                                            << popup->pos().y() << " for the mouse at " << mouse.x()
                                                            << "," << mouse.y();
    testkit::keyClick(popup, Qt::Key_Escape);
}

} // namespace
