// The statement, adjustment and draft windows on the README's books, opened
// by clicks through the workspace bar's menus on an X display (run by
// ctest's report_windows_on_screen_* under openbox at 1024×768 and
// 1366×768): each frame below the bar, no text of it cut, its 窗口 entry
// short enough for the menu, a picture of the screen for docs/screenshots.
#include "workspace/menus_on_screen_fixture.h"
#include "testkit/hardware_input.h"
#include "testkit/mouse_drag.h"

using namespace ad;

namespace {

using app::onscreen::drain;
using app::onscreen::underWindowManager;
using app::onscreen::waitFor;

class ReportWindowsOnScreen : public app::MenusOnScreen {};

// 财务帐表 > 初始化, 算全年, 公式向导, 公式检查 and 简式报表 with its two
// dialogs.
TEST_F(ReportWindowsOnScreen, StatementWindowsFitBelowTheBar)
{
    QObject scope;
    lookAtJobWindows(&scope);
    dialogs->answer(ui::Dialogs::Answer::Yes);
    clickMenu("N6Click");
    clickMenu("N7Click");
    EXPECT_TRUE(looked.contains("Tzbbf12")) << looked.join(' ').toStdString();
    expectWindowEntriesFit();

    // 算全年 leaves the month books it opened in front; the template comes
    // back as a click on the wizard, then on the template's title bar, does.
    auto *wizard = qobject_cast<projects::Tfrm_mhxm *>(app::shell().wizard);
    QWidget *front = paperWindow(QStringLiteral("-会计报表-报表模板"));
    ASSERT_TRUE(wizard && front) << "算全年 left no template open";
    for (QWidget *w : {static_cast<QWidget *>(wizard), front})
        ASSERT_TRUE(bringToFront(w)) << w->windowTitle().toStdString() << " never came to the front";

    // The formulas from the template, then the first-level accounts of two
    // leading digits beside them.
    whileModal("ad::reports::Tzbbxdf1", [&] { clickMenu("N9Click"); }, [&](QWidget *w) {
        auto *import = w->findChild<QPushButton *>("BitBtn1");
        ASSERT_NE(import, nullptr);
        testkit::mouseClick(import, Qt::LeftButton);
        for (const char *box : {"CheckBox1", "CheckBox2"}) {
            auto *b = w->findChild<QCheckBox *>(box);
            ASSERT_TRUE(b && b->isVisible()) << box;
            testkit::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
        }
        EXPECT_GT(w->findChild<ui::DataGrid *>("DBGridEh1")->model()->rowCount(), 0) << "no formulas";
        EXPECT_GT(w->findChild<ui::DataGrid *>("DBGridEh2")->model()->rowCount(), 0) << "no accounts";
        lookAt(w);
    });
    whileModal("ad::reports::Tbbmbf7", [&] { clickMenu("N10Click"); }, [&](QWidget *w) {
        auto *check = w->findChild<QPushButton *>("BitBtn1");
        ASSERT_NE(check, nullptr);
        testkit::mouseClick(check, Qt::LeftButton);
        lookAt(w);
        EXPECT_TRUE(dialogs->said("检查完毕：报表公式已反映全部科目")
                    || w->findChild<ui::DataGrid *>("DBGridEh1")->model()->rowCount() > 0)
            << "公式检查 said nothing";
    });

    clickMenu("N86Click");
    QWidget *simple = nullptr;
    ASSERT_TRUE(waitFor([&] { return (simple = shownWindow("ad::reports::Tzjsbbf1")) != nullptr; }));
    auto *fetch = simple->findChild<QPushButton *>("Button2");
    ASSERT_NE(fetch, nullptr);
    testkit::mouseClick(fetch, Qt::LeftButton);  // 取数
    lookAt(simple);
    expectWindowEntriesFit();

    // 修改项目 from the right-click menu of a line of the balance sheet.
    auto *tree = simple->findChild<QTreeView *>("TreeList1");
    ASSERT_NE(tree, nullptr);
    const QModelIndexList cash = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole,
                                                      QStringLiteral("货币资金"), 1,
                                                      Qt::MatchStartsWith | Qt::MatchRecursive);
    ASSERT_FALSE(cash.isEmpty()) << "no 货币资金 line";
    tree->scrollTo(cash.first());
    const QPoint at = tree->visualRect(cash.first()).center();
    testkit::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    // What the window system sends on a right click.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &rightClick);
    auto *popup = simple->findChild<QMenu *>("PopupMenu1");
    ASSERT_TRUE(popup && waitFor([&] { return popup->isVisible(); }));
    QAction *modify = nullptr;
    for (QAction *a : popup->actions())
        if (a->text() == QStringLiteral("修改项目"))
            modify = a;
    ASSERT_NE(modify, nullptr);
    whileModal("ad::reports::Tzjsbbf2", [&] {
        ASSERT_TRUE(testkit::clickMenuItem(popup, modify)) << "the menu closed before the click";
    }, [&](QWidget *w) { lookAt(w); });

    // 工具 > 更换报表模板 from the window's own menu bar.
    auto *own = simple->findChild<QMenuBar *>();
    ASSERT_NE(own, nullptr);
    QMenu *tools = own->actions().first()->menu();
    QAction *change = simple->findChild<QAction *>("N10");
    ASSERT_TRUE(tools && change);
    whileModal("ad::reports::Tzjsbbf3", [&] {
        const QPoint title = own->actionGeometry(tools->menuAction()).center();
        testkit::movePointer(own, title);
        testkit::mouseClick(own, Qt::LeftButton, {}, title);
        ASSERT_TRUE(waitFor([&] { return tools->isVisible(); }));
        ASSERT_TRUE(testkit::clickMenuItem(tools, change)) << "the menu closed before the click";
    }, [&](QWidget *w) { lookAt(w); });
    simple->close();
}

// 底稿附注 > 调整分录 > 整理, 显示, 汇总; 财务帐表 > 重分类 and its 录入.
TEST_F(ReportWindowsOnScreen, AdjustmentWindowsFitBelowTheBar)
{
    QObject scope;
    lookAtJobWindows(&scope);
    clickMenu("N38Click");
    EXPECT_TRUE(looked.contains("Tzbbf13")) << looked.join(' ').toStdString();
    whileModal("ad::reports::Tzbbf5", [&] { clickMenu("N40Click"); }, [&](QWidget *w) { lookAt(w); });
    // 制作分录: accounts double-clicked into the grid, amounts typed; the
    // list then shows the entry.
    whileModal("ad::reports::Tzlrbbtzf0", [&] { clickMenu("N11Click"); }, [&](QWidget *w) {
        auto *make = w->findChild<QPushButton *>("Button1");
        ASSERT_NE(make, nullptr);
        whileModal("ad::reports::Tzlrbbtzf1", [&] { testkit::mouseClick(make, Qt::LeftButton); },
                   [&](QWidget *editor) { enterAnEntry(editor); });
        auto *list = w->findChild<ui::DataGrid *>("DBGridEh1");
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(waitFor([&] { return list->model()->rowCount() >= 2; }))
            << list->model()->rowCount() << " " << (dialogs->shown.isEmpty() ? "" : dialogs->last().toStdString());
        lookAt(w);
    });
    expectWindowEntriesFit();
}

// In 审计向导 the user adds an 审计查证表 and opens it; its 审计查证汇总表,
// 审计项设置, and 制作调整分录 with the entry editor's 重分类工具, where a
// pair made by two drags collects the ledger's wrong-side balances and writes
// them back into the entry being made.
TEST_F(ReportWindowsOnScreen, ReclassifyingToolFitsBelowTheBar)
{
    QTreeWidget *tree = openPhase(QStringLiteral("审计实施"));
    ASSERT_NE(tree, nullptr);
    auto *wizard = qobject_cast<projects::Tfrm_mhxm *>(app::shell().wizard);

    // 添加审计查证表 from the tree's right-click menu, below its nodes.
    ASSERT_TRUE(waitFor([&] { return tree->isVisible(); }));
    if (tree->topLevelItemCount() > 0)
        testkit::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(tree->topLevelItem(0)).center());
    const QPoint below(tree->viewport()->width() / 2, tree->viewport()->height() - 4);
    testkit::mouseMove(tree->viewport(), below);
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, below, tree->viewport()->mapToGlobal(below));
    QApplication::sendEvent(tree->viewport(), &rightClick);
    auto *popup = wizard->findChild<QMenu *>("PopupMenu1");
    ASSERT_TRUE(popup && waitFor([&] { return popup->isVisible(); }));
    QAction *add = wizard->findChild<QAction *>("N10");
    ASSERT_NE(add, nullptr);
    dialogs->answerInput(QStringLiteral("重分类查证"));
    ASSERT_TRUE(testkit::clickMenuItem(popup, add)) << "the menu closed before the click";
    QTreeWidgetItem *node = nullptr;
    ASSERT_TRUE(waitFor([&] {
        const auto found = tree->findItems(QStringLiteral("重分类查证"), Qt::MatchStartsWith | Qt::MatchRecursive);
        node = found.isEmpty() ? nullptr : found.first();
        return node != nullptr;
    })) << (dialogs->shown.isEmpty() ? "" : dialogs->last().toStdString());
    tree->scrollToItem(node);
    testkit::doubleClick(tree->viewport(), tree->visualItemRect(node).center());
    QWidget *table = nullptr;
    ASSERT_TRUE(waitFor([&] { return (table = shownWindow("ad::reports::Txhtmf1")) != nullptr; }))
        << "the 审计查证表 never opened";
    lookAt(table);
    // The whole table in view, without scrolling the window.
    for (QScrollArea *scroll : table->findChildren<QScrollArea *>())
        EXPECT_TRUE(waitFor([&] { return scroll->verticalScrollBar()->maximum() == 0; }))
            << scroll->widget()->sizeHint().height() << " px for " << scroll->viewport()->height();
    // Its 审计查证汇总表, each column under its heading, and 审计项设置.
    auto *summary = table->findChild<QPushButton *>(QStringLiteral("审计查证汇总表"));
    ASSERT_NE(summary, nullptr);
    whileModal("ad::reports::Txhtmf2", [&] { testkit::mouseClick(summary, Qt::LeftButton); }, [&](QWidget *w) {
        lookAt(w);
        expectHeadingsOver(w, {{"基本情况", "审计总金额"}, {"基本情况", "利润总额"}, {"潜 盈", "潜盈合计"},
                               {"潜 盈", "虚列支出"}, {"潜 亏", "潜亏合计"}, {"潜 亏", "潜亏挂账"},
                               {"违纪违规", "违纪违规合计"}, {"违纪违规", "白条抵库"}});
        // A total typed in, two copies by 另存, and 多项目汇总 over both.
        auto *loss = w->findChild<QLineEdit *>(QStringLiteral("潜亏合计"));
        ASSERT_TRUE(loss && !loss->isReadOnly());
        ASSERT_TRUE(testkit::typeOver(loss, "120.5"));
        auto *saveCopy = w->findChild<QPushButton *>(QStringLiteral("另存"));
        auto *multi = w->findChild<QPushButton *>(QStringLiteral("多项目汇总"));
        ASSERT_TRUE(saveCopy && multi);
        for (const char *name : {"copy-a.htm", "copy-b.htm"}) {
            whileModal("QFileDialog", [&] { testkit::mouseClick(saveCopy, Qt::LeftButton); },
                       [&](QWidget *d) { testkit::typeFileName(d, QString::fromLatin1(name)); });
            EXPECT_TRUE(dialogs->last().startsWith(QStringLiteral("完成另存,"))) << dialogs->last().toStdString();
        }
        whileModal("ad::reports::Txhtmf3", [&] {
            whileModal("QFileDialog", [&] { testkit::mouseClick(multi, Qt::LeftButton); },
                       [&](QWidget *d) { testkit::typeFileName(d, "\"copy-a.htm\" \"copy-b.htm\""); });
        }, [&](QWidget *sum) {
            // Shown before it has read the copies: its page is built after.
            QLineEdit *total = nullptr;
            ASSERT_TRUE(waitFor([&] {
                total = sum->findChild<QLineEdit *>(QStringLiteral("潜亏合计"));
                return total && total->text() == QStringLiteral("241");
            })) << (total ? total->text().toStdString() : "no 潜亏合计");
            lookAt(sum);
            expectHeadingsOver(sum, {{"基本情况", "审计总金额"}, {"潜 盈", "潜盈合计"}, {"潜 亏", "潜亏合计"},
                                     {"违纪违规", "违纪违规合计"}, {"违纪违规", "白条抵库"}});
        });
    });
    auto *items = table->findChild<QPushButton *>(QStringLiteral("审计项设置"));
    ASSERT_NE(items, nullptr);
    whileModal("ad::reports::Txhtmlf4", [&] { testkit::mouseClick(items, Qt::LeftButton); },
               [&](QWidget *w) { lookAt(w); });
    auto *make = table->findChild<QPushButton *>(QStringLiteral("制作调整分录"));
    ASSERT_NE(make, nullptr);
    whileModal("ad::reports::Tzbbf6", [&] { testkit::mouseClick(make, Qt::LeftButton); }, [&](QWidget *editor) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor, 30000));
        lookAt(editor);
        auto *tool = editor->findChild<QPushButton *>("Button2");
        ASSERT_NE(tool, nullptr);
        // A pair made by dragging 1122 onto 借科目编号 and 2221 onto its
        // 贷科目编号, its candidates collected and written back as the
        // reclassifying entry; every column in view.
        const QMap<QString, qint64> expected = wrongSideBalances("1122", "2221");
        ASSERT_FALSE(expected.isEmpty()) << "the README books have no wrong-side balance under 2221";
        qint64 total = 0;
        for (qint64 cents : expected)
            total += cents;
        whileModal("ad::reports::Tzcflf1", [&] { testkit::mouseClick(tool, Qt::LeftButton); }, [&](QWidget *w) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(w, 30000));
            testkit::mouseClick(w->findChild<QPushButton *>("Button1"), Qt::LeftButton);  // 科目刷新
            auto *accounts = w->findChild<QTreeWidget *>();
            auto *pairs = w->findChild<ui::DataGrid *>("DBGridEh1");
            auto *candidates = w->findChild<ui::DataGrid *>("DBGridEh2");
            ASSERT_TRUE(accounts && pairs && candidates);
            QTableView *view = pairs->view();
            dragAccount(accounts, "1122-", view->viewport(), QPoint(view->columnViewportPosition(0) + 20, 20));
            ASSERT_TRUE(waitFor([&] { return view->model()->rowCount() == 1; })) << "the drop made no pair";
            EXPECT_EQ(view->model()->index(0, 1).data().toString(), QStringLiteral("应收账款"));
            dragAccount(accounts, "2221-", view->viewport(), view->visualRect(view->model()->index(0, 2)).center());
            ASSERT_TRUE(waitFor([&] { return pairs->cellText(0, 2) == "2221"; }))
                << "the drop set no credit side: " << view->model()->rowCount() << " rows";
            EXPECT_EQ(view->model()->rowCount(), 1) << "the credit side made a pair of its own";
            EXPECT_EQ(pairs->cellText(0, 3), QStringLiteral("应交税费"));
            // While over 贷科目编号 the drag named the pair it completes.
            EXPECT_EQ(w->findChild<QLineEdit *>("Edit1")->text(), "1122");
            EXPECT_EQ(w->findChild<QLineEdit *>("Edit2")->text(), QStringLiteral("应收账款"));

            testkit::mouseClick(w->findChild<QPushButton *>("Button2"), Qt::LeftButton);  // 生成调整分录组
            ASSERT_TRUE(waitFor([&] { return candidates->model()->rowCount() == expected.size(); }))
                << candidates->model()->rowCount() << " candidates for " << expected.size();
            QMap<QString, qint64> shown;
            for (int r = 0; r < candidates->model()->rowCount(); ++r)
                shown[candidates->cellText(r, 0)] += cents(candidates->cellText(r, 2)) + cents(candidates->cellText(r, 3));
            EXPECT_EQ(shown, expected);
            EXPECT_EQ(w->findChild<QLineEdit *>("Edit3")->text(), QStringLiteral("1122-应收账款"));
            EXPECT_EQ(w->findChild<QLineEdit *>("Edit4")->text(), QStringLiteral("2221-应交税费"));
            for (const char *box : {"Edit5", "Edit6"})
                EXPECT_EQ(cents(w->findChild<QLineEdit *>(box)->text()), total) << box;
            for (int column : {2, 3})
                EXPECT_EQ(cents(candidates->footerText(column)), total) << "footer of column " << column;
            lookAt(w);
            for (ui::DataGrid *g : w->findChildren<ui::DataGrid *>())
                EXPECT_EQ(g->view()->horizontalScrollBar()->maximum(), 0) << g->objectName().toStdString();

            testkit::mouseClick(w->findChild<QPushButton *>("Button3"), Qt::LeftButton);  // 回写调整分录组
            EXPECT_TRUE(dialogs->said(QStringLiteral("完成"))) << dialogs->last().toStdString();
            testkit::keyClick(w, Qt::Key_Escape);
        });
        // The entry editor shows the two lines written, balanced.
        auto *lines = editor->findChild<ui::DataGrid *>("DBGridEh2");
        ASSERT_NE(lines, nullptr);
        ASSERT_TRUE(waitFor([&] { return lines->model()->rowCount() == 2; })) << lines->model()->rowCount() << " lines";
        const struct {
            const char *code, *name;
            qint64 debit, credit;
        } written[] = {{"1122", "应收账款", total, 0}, {"2221", "应交税费", 0, total}};
        for (int r = 0; r < 2; ++r) {
            SCOPED_TRACE(r);
            EXPECT_EQ(lines->cellText(r, 0), written[r].code);
            EXPECT_EQ(lines->cellText(r, 1), QString::fromUtf8(written[r].name));
            EXPECT_EQ(cents(lines->cellText(r, 3)), written[r].debit);
            EXPECT_EQ(cents(lines->cellText(r, 4)), written[r].credit);
        }
        EXPECT_TRUE(lines->footerVisible());
        EXPECT_EQ(cents(lines->footerText(3)), total);
        EXPECT_EQ(cents(lines->footerText(4)), total);
        lookAt(editor, "reclassified");
    });
    table->close();
}

// 底稿附注 > 审计问题 and 报表附注 > 整理.
TEST_F(ReportWindowsOnScreen, DraftWindowsFitBelowTheBar)
{
    QObject scope;
    lookAtJobWindows(&scope);
    clickMenu("N43Click");
    EXPECT_TRUE(looked.contains("Tzbbf8")) << looked.join(' ').toStdString();
    clickMenu("N47Click");
    EXPECT_TRUE(looked.contains("Tzbbf7")) << looked.join(' ').toStdString();
    expectWindowEntriesFit();
}

// 底稿附注 > 调整分录 > 整理 ten times while every core is busy: the draft it
// opens is framed below the bar each time, its title bar never under it.
TEST_F(ReportWindowsOnScreen, AdjustingEntryDraftOpensBelowTheBarUnderCpuLoad)
{
    auto *wizard = qobject_cast<projects::Tfrm_mhxm *>(app::shell().wizard);
    ASSERT_NE(wizard, nullptr);
    app::onscreen::CpuLoad load;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        clickMenu("N38Click");
        QWidget *draft = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->inherits("ad::office::DocumentWindow")
                    && w->windowTitle().contains(QStringLiteral("调整分录草稿")))
                    draft = w;
            return draft != nullptr;
        })) << "整理 opened no draft";
        expectBelowBar({draft});
        if (round == 0) {
            draft->raise();
            drain();
            testkit::saveScreen(testkit::screenName(draft, "adjusting-entries"));
        }
        if (HasFailure())
            break;
        while (wizard->Appword->count() > 0)
            wizard->Appword->close(1, office::Appword::SaveOption::DoNotSave);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(waitFor([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->inherits("ad::office::DocumentWindow"))
                    return false;
            return true;
        }));
    }
}

} // namespace
