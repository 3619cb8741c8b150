// The analysis windows worked as a new auditor works them on the README's
// books: clicks, double clicks, drags and typing on the shown windows. Run
// offscreen with the suite and, by ctest's analysis_windows_under_window_manager_*
// runs, on an X display managed by openbox at 1024×768 and 1366×768.
#include "analysis/ageing_window.h"
#include "analysis/bad_debt_window.h"
#include "analysis/bank_transfer_window.h"
#include "analysis/composition_window.h"
#include "analysis/depreciation_window.h"
#include "analysis/direction_window.h"
#include "analysis/finished_goods_window.h"
#include "analysis/graph_window.h"
#include "analysis/inventory_window.h"
#include "analysis/loan_interest.h"
#include "analysis/loan_window.h"
#include "analysis/movement_window.h"
#include "analysis/negative_window.h"
#include "analysis/ratio_window.h"
#include "analysis/summary_window.h"
#include "app/input_checks.h"
#include "platform/db/database.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/text_fit.h"
#include "testkit/adtool_sample.h"
#include "testkit/cut_texts.h"
#include "testkit/frame_wait.h"
#include "testkit/hardware_input.h"
#include "testkit/mouse_drag.h"
#include "testkit/screenshots.h"
#include "testkit/scripted_dialogs.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMessageBox>
#include <QScreen>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace ad;
using namespace ad::analysis;

namespace {

testkit::AdtoolSample &sample()
{
    static testkit::AdtoolSample s;
    return s;
}

// Framing and exposure take their time under a window manager on a busy
// machine; every wait ends as soon as its condition holds.
constexpr int kPatience = 30000;

template <class W>
void showAndWait(W &w)
{
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    ASSERT_TRUE(testkit::waitForFrame(&w, kPatience)) << "the window manager never framed it";
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w, kPatience));
}

void click(QWidget *w)
{
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString();
    testkit::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

QPushButton *buttonText(QWidget *window, const QString &text)
{
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Types over what a line edit holds, as a user selects it all and types.
void typeInto(QLineEdit *e, const QString &text)
{
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(testkit::typeOver(e, text)) << e->text().toStdString();
}

// Picks an entry of a closed combo box with the arrow keys, each step
// reported as the user's choice.
void chooseByKeys(QComboBox *box, const QString &text)
{
    const int target = box->findText(text);
    ASSERT_GE(target, 0) << text.toStdString();
    testkit::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < box->count() && box->currentIndex() < target; ++i)
        testkit::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(box->currentText(), text);
}

void clickTab(QTabWidget *tabs, int index)
{
    QTabBar *bar = tabs->tabBar();
    testkit::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    ASSERT_EQ(tabs->currentIndex(), index);
}

using testkit::doubleClick;

void doubleClickItem(QListWidget *list, const QString &text)
{
    const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    list->scrollToItem(found[0]);
    doubleClick(list->viewport(), list->visualItemRect(found[0]).center());
}

QTreeWidgetItem *treeItem(QTreeWidget *tree, const QString &codePrefix)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0).startsWith(codePrefix + "-"))
            return *it;
    return nullptr;
}

qint64 cents(double v)
{
    return std::llround(v * 100);
}

// A picture of the whole screen with `w` in front, for docs/screenshots.
void screenshot(QWidget *w, const QString &suffix = {})
{
    w->raise();
    QCoreApplication::processEvents();
    testkit::saveScreen(testkit::screenName(w, suffix));
}

class AnalysisWindowsByMouse : public ::testing::Test {
protected:
    testkit::ScriptedDialogsGuard dialogs;
};

// 汇总分析 on a project where it was never used: the empty 报告字段 grid takes
// a click and then the double-clicked fields; the summary equals a GROUP BY.
TEST_F(AnalysisWindowsByMouse, SummaryFromAnEmptyFieldGridToAReport)
{
    auto db = sample().open();
    Tzxmhzf1 w(db);
    showAndWait(w);
    chooseByKeys(w.ComboBox1(), QStringLiteral("转入库-凭证库"));
    chooseByKeys(w.ComboBox2(), QStringLiteral("科目编码"));
    click(w.findChild<QPushButton *>("Button1"));  // 生成项目
    typeInto(w.Edit1(), "1002");
    click(w.filterKinds()->button(1));  // 象
    click(w.findChild<QPushButton *>("Button4"));  // 执行
    QStringList chosen;
    for (int i = 0; i < w.DBGrid2()->count(); ++i)
        chosen << w.DBGrid2()->item(i)->text();
    ASSERT_FALSE(chosen.isEmpty());

    clickTab(w.pages(), 1);
    ASSERT_EQ(w.DBGridEh5()->rowCount(), 0);
    // A double click before any grid was clicked goes nowhere.
    doubleClickItem(w.DBGrid4(), QStringLiteral("借方金额"));
    EXPECT_EQ(w.DBGridEh5()->rowCount(), 0);
    click(w.DBGridEh5()->viewport());
    doubleClickItem(w.DBGrid4(), QStringLiteral("科目编码"));
    doubleClickItem(w.DBGrid4(), QStringLiteral("借方金额"));
    ASSERT_EQ(w.DBGridEh5()->rowCount(), 2);
    EXPECT_EQ(w.DBGridEh5()->item(1, 0)->text(), QStringLiteral("转入库-凭证库.借方金额"));

    clickTab(w.pages(), 2);
    click(w.findChild<QPushButton *>("Button5"));  // 生成报告
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->last().toStdString();
    ASSERT_EQ(w.pages()->currentIndex(), 2);
    click(w.summaryRadio());
    ResultGrid *report = w.DBGridEh3();
    const int code = report->columnIndex(QStringLiteral("主汇总科目编码"));
    const int debit = report->columnIndex(QStringLiteral("借方金额"));
    ASSERT_GE(code, 0) << report->columnNames().join(',').toStdString();
    ASSERT_GE(debit, 0) << report->columnNames().join(',').toStdString();
    QMap<QString, qint64> shown, expected;
    for (int r = 0; r < report->rowCount(); ++r)
        shown[report->value(r, code).toString()] = cents(report->value(r, debit).toDouble());
    for (const QVariantList &row : db->rows("SELECT KMBH, TOTAL(JFJE) FROM PZK WHERE KMBH LIKE '1002%' GROUP BY KMBH"))
        if (chosen.contains(row[0].toString()))
            expected[row[0].toString()] = cents(row[1].toDouble());
    EXPECT_EQ(shown, expected);
    screenshot(&w, "summary");
}

// 图形分析: accounts dragged from the tree onto 拖拽生成分析科目 (and one
// double-clicked) are analysed, and 生成图形 draws them.
TEST_F(AnalysisWindowsByMouse, GraphTakesAccountsDraggedOntoItsGrid)
{
    if (QGuiApplication::platformName() == "offscreen")
        GTEST_SKIP() << "the offscreen platform drops nothing; run under scripts/with-window-manager";
    auto db = sample().open();
    Tzzbfxf2::dialogRunner() = [](QDialog &months) {
        // The month chooser: 一年, then Esc closes it.
        months.show();
        for (QRadioButton *r : months.findChildren<QRadioButton *>())
            if (r->text() == QStringLiteral("一年"))
                testkit::mouseClick(r, Qt::LeftButton, {}, r->rect().center());
        testkit::keyClick(&months, Qt::Key_Escape);
    };
    Tzzbfxf2 w(db, sample().install.workPath() + sample().key + "/");
    showAndWait(w);
    QTreeWidget *tree = w.tree();
    QTableWidget *grid = w.accountGrid();
    QTreeWidgetItem *bank = treeItem(tree, "1002");
    ASSERT_NE(bank, nullptr);
    ASSERT_EQ(grid->rowCount(), 0);

    tree->scrollToItem(bank);
    ASSERT_TRUE(testkit::dragAndDrop(tree->viewport(), tree->visualItemRect(bank).center(), grid->viewport(),
                                     grid->viewport()->rect().center(), kPatience));
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->rowCount() == 1; }, kPatience)) << "the drop added nothing";
    EXPECT_EQ(grid->item(0, 0)->text(), "1002");

    QTreeWidgetItem *receivable = treeItem(tree, "1122");
    ASSERT_NE(receivable, nullptr);
    tree->scrollToItem(receivable);
    doubleClick(tree->viewport(), tree->visualItemRect(receivable).center());
    ASSERT_EQ(grid->rowCount(), 2);

    click(w.findChild<QPushButton *>("Button2"));  // 生成图形
    Txchartf *chart = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            chart = w.findChild<Txchartf *>();
            return chart && chart->isVisible();
        },
        kPatience));
    EXPECT_FALSE(chart->chart()->series().isEmpty());
    screenshot(&w, "dropped");
    screenshot(chart);
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->last().toStdString();
    Tzzbfxf2::dialogRunner() = [](QDialog &d) { d.exec(); };
}

// 固定资产: a bad month left for 关 闭 closes the window without a word and
// keeps the stored month.
TEST_F(AnalysisWindowsByMouse, DepreciationClosesWithABadMonthTyped)
{
    auto db = sample().open();
    const QVariant stored = db->scalar("SELECT CSNR1 FROM CS WHERE CSMC = '当前月份'");
    Tlgdzcf w(db);
    showAndWait(w);
    typeInto(w.monthEdit(), "2023ab");
    click(w.findChild<QPushButton *>("Button8"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, kPatience));
    QCoreApplication::processEvents();  // what the focus change queued
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->last().toStdString();
    EXPECT_EQ(db->scalar("SELECT CSNR1 FROM CS WHERE CSMC = '当前月份'"), stored);
}

// 贷款利息: a loan of fourteen digits entered by keys and 确认 shows whole in
// the grid, in 贷款额 as in the columns computed from it, and in the sums.
TEST_F(AnalysisWindowsByMouse, LoanOfFourteenDigitsShowsWhole)
{
    auto db = sample().open();
    Tdklxf w(db);
    showAndWait(w);
    typeInto(w.amountEdit(), "12345678901234");
    typeInto(w.annualEdit(), "0.0365");
    typeInto(w.startEdit(), "1998-1-1");
    typeInto(w.endEdit(), "1999-1-1");
    click(buttonText(&w, QStringLiteral("确认(&A)")));
    ResultGrid *grid = w.grid();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->rowCount() == 1; }, kPatience)) << "确认 listed no loan";
    EXPECT_EQ(grid->cellText(0, grid->columnIndex("DKE")), QStringLiteral("12,345,678,901,234.00"));
    QList<testkit::CutText> cuts;
    QTest::qWaitFor([&] {
        cuts.clear();
        for (const testkit::CutText &c : testkit::cutTexts(&w))
            if (c.where.startsWith(QLatin1String("cell")) || c.where.startsWith(QLatin1String("footer")))
                cuts << c;
        return cuts.isEmpty();
    }, kPatience);
    EXPECT_TRUE(cuts.isEmpty()) << testkit::describe(cuts).toStdString();
    screenshot(&w, "fourteen-digits");
}

// 贷款利息: a date that is none, left by Tab, is named with its field and
// text once; 测算 clicked from the field says it once more in its own words
// and shows no interest; 关闭 with it still typed closes without a word.
TEST_F(AnalysisWindowsByMouse, LoanDateLeftBadIsNamedAndCloseSaysNothing)
{
    auto db = sample().open();
    Tdklxf w(db);
    showAndWait(w);
    typeInto(w.amountEdit(), "100000");
    typeInto(w.annualEdit(), "0.0365");
    typeInto(w.startEdit(), "1998-1-1");
    typeInto(w.endEdit(), "1999-1-1");
    click(buttonText(&w, QStringLiteral("测算(&H)")));
    ASSERT_EQ(w.interestEdit()->text(), "3650.00");
    dialogs->shown.clear();
    typeInto(w.startEdit(), "2023ab01");
    EXPECT_EQ(w.interestEdit()->text(), QString()) << "the old interest stays beside the new dates";
    testkit::keyClick(w.startEdit(), Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs->shown.isEmpty(); }, kPatience));
    EXPECT_EQ(dialogs->last(), loanDateProblem("2023ab01", QStringLiteral("起算日")));
    EXPECT_TRUE(dialogs->last().contains(QStringLiteral("2023ab01")));

    dialogs->shown.clear();
    testkit::mouseClick(w.startEdit(), Qt::LeftButton);
    click(buttonText(&w, QStringLiteral("测算(&H)")));
    QCoreApplication::processEvents();  // what the focus change queued
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_EQ(dialogs->last(), loanDateProblem("2023ab01", QStringLiteral("起算日")));
    EXPECT_EQ(w.interestEdit()->text(), QString());
    EXPECT_EQ(w.monthlyEdit()->text(), QString());

    dialogs->shown.clear();
    testkit::mouseClick(w.startEdit(), Qt::LeftButton);
    click(w.findChild<QPushButton *>("Button5"));  // 关闭
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, kPatience));
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->last().toStdString();
}

// Bad dates typed into the windows are refused with the words adtool uses
// for the same input, before anything runs.
TEST_F(AnalysisWindowsByMouse, BadDatesAreRefusedByName)
{
    auto db = sample().open();
    const QString dates[][2] = {{"2023ab01", "20231231"}, {"20231231", "20230101"}, {"20230101", "ab"}};
    const QString months[][2] = {{"202312", "202301"}, {"2023ab", "202312"}};
    for (const char *window : {"负值分析", "金额构成分析", "开户行倒帐"})
        for (const auto &d : dates) {
            SCOPED_TRACE(std::string(window) + " " + d[0].toStdString() + " " + d[1].toStdString());
            const QString expected = app::dateRangeProblem(d[0], d[1]);
            ASSERT_FALSE(expected.isEmpty());
            std::unique_ptr<AnalysisWindow> w;
            QLineEdit *from = nullptr, *to = nullptr;
            QPushButton *run = nullptr;
            if (QString::fromUtf8(window) == QStringLiteral("开户行倒帐")) {
                auto *t = new TWyhckf(db, app::AuditPeriod::fromXmnd("20230101-20231231"));
                from = t->Edit2();
                to = t->Edit3();
                run = t->findChild<QPushButton *>("Button1");
                w.reset(t);
            } else {
                if (QString::fromUtf8(window) == QStringLiteral("负值分析"))
                    w.reset(new Twfuzhif(db));
                else
                    w.reset(new Tquxiangf(db));
                from = w->findChild<QLineEdit *>("fromDate");
                to = w->findChild<QLineEdit *>("toDate");
                run = w->findChild<QPushButton *>("queryButton");
            }
            showAndWait(*w);
            dialogs->shown.clear();
            typeInto(from, d[0]);
            typeInto(to, d[1]);
            click(run);
            ASSERT_EQ(dialogs->shown.size(), 1);
            EXPECT_EQ(dialogs->shown[0].kind, ui::Dialogs::Kind::Warning);
            EXPECT_EQ(dialogs->last(), expected);
            w->close();
        }

    // 往来分析: a refused period runs nothing and is not offered next time.
    for (const auto &m : months) {
        SCOPED_TRACE(m[0].toStdString() + " " + m[1].toStdString());
        QString offeredStart, offeredEnd;
        {
            Tzwlzf1 w(db);
            showAndWait(w);
            offeredStart = w.startEdit()->text();
            offeredEnd = w.endEdit()->text();
            dialogs->shown.clear();
            typeInto(w.startEdit(), m[0]);
            typeInto(w.endEdit(), m[1]);
            click(w.findChild<QPushButton *>("Button1"));  // 执行
            ASSERT_EQ(dialogs->shown.size(), 1);
            EXPECT_EQ(dialogs->last(), app::monthRangeProblem(m[0], m[1]));
            w.close();
        }
        Tzwlzf1 again(db);
        showAndWait(again);
        EXPECT_EQ(again.startEdit()->text(), offeredStart);
        EXPECT_EQ(again.endEdit()->text(), offeredEnd);
    }

    // 贷款利息: 测算 with the end before the start shows no interest.
    Tdklxf loans(db);
    showAndWait(loans);
    typeInto(loans.amountEdit(), "100000");
    typeInto(loans.annualEdit(), "0.0365");
    typeInto(loans.startEdit(), "1999-1-1");
    typeInto(loans.endEdit(), "1998-1-1");
    dialogs->shown.clear();
    click(buttonText(&loans, QStringLiteral("测算(&H)")));
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_EQ(dialogs->last(), app::dateRangeProblem("19990101", "19980101"));
    EXPECT_EQ(loans.interestEdit()->text(), QString());
    // The right way round: two decimals of money.
    typeInto(loans.endEdit(), "2000-1-1");
    click(buttonText(&loans, QStringLiteral("测算(&H)")));
    EXPECT_EQ(loans.interestEdit()->text(), "3650.00");
}

// Years the books lack, names over the length and figures beyond a
// ledger's, typed into the windows, are refused with the words adtool uses
// for the same input, and nothing runs or is stored.
TEST_F(AnalysisWindowsByMouse, YearsNamesAndFiguresBeyondTheBooksAreRefused)
{
    auto db = sample().open();
    const QStringList years = app::bookYears(*db);
    const QString farYear = app::yearProblem("1900", years, QStringLiteral("年度"));
    ASSERT_TRUE(farYear.contains(QStringLiteral("不在项目的帐中"))) << farYear.toStdString();
    auto expectWarning = [&](const QString &says) {
        QStringList texts;
        for (const auto &d : dialogs->shown)
            texts << d.text;
        ASSERT_EQ(dialogs->shown.size(), 1) << texts.join(" | ").toStdString();
        EXPECT_EQ(dialogs->shown[0].kind, ui::Dialogs::Kind::Warning);
        EXPECT_EQ(dialogs->last(), says);
        dialogs->shown.clear();
    };

    {  // 坏帐准备: the year, then the rate.
        SCOPED_TRACE("坏帐准备");
        TWhzzbjc w(db);
        showAndWait(w);
        dialogs->shown.clear();
        typeInto(w.yearEdit(), "1900");
        click(buttonText(&w, QStringLiteral("查询")));
        expectWarning(farYear);
        typeInto(w.yearEdit(), "2023");
        typeInto(w.rateEdit(), "1e308");
        click(buttonText(&w, QStringLiteral("查询")));
        expectWarning(app::amountProblem(1e308, QStringLiteral("计提比率")));
        EXPECT_FALSE(w.findChild<QWidget *>("DBGridEh1")->isVisible());
    }
    {  // 科目比照分析: accounts typed by code, a year the books lack.
        SCOPED_TRACE("科目比照分析");
        TWFzfmf w(db, app::AuditPeriod::fromXmnd("20230101-20231231"), {});
        showAndWait(w);
        dialogs->shown.clear();
        typeInto(w.findChild<QLineEdit *>("Edit1"), "1002");
        typeInto(w.findChild<QLineEdit *>("Edit2"), "1122");
        typeInto(w.findChild<QLineEdit *>("Edit3"), "1900");
        click(w.findChild<QPushButton *>("Button3"));
        expectWarning(farYear);
        EXPECT_FALSE(w.DBGridEh1()->isVisible());
    }
    {  // 负值分析: 同张凭证 with a date that is none.
        SCOPED_TRACE("负值分析");
        // Books with reversed lines, for the filter panel to show.
        static testkit::AdtoolSample reversed(sampledata::NegativeAmounts);
        Twfuzhif w(reversed.open());
        showAndWait(w);
        typeInto(w.findChild<QLineEdit *>("fromDate"), "20230101");
        typeInto(w.findChild<QLineEdit *>("toDate"), "20231231");
        click(w.findChild<QPushButton *>("queryButton"));
        dialogs->shown.clear();
        QLineEdit *date = nullptr;
        for (QLineEdit *e : w.findChildren<QLineEdit *>())
            if (e->text() == "19980101")
                date = e;
        typeInto(date, "20231301");
        QCheckBox *same = nullptr;
        for (QCheckBox *b : w.findChildren<QCheckBox *>())
            if (b->text() == QStringLiteral("同张凭证"))
                same = b;
        click(same);
        expectWarning(app::dateProblem("20231301", QStringLiteral("凭证日期")));
        EXPECT_FALSE(same->isChecked());
    }
    {  // 产成品: an account the chart lacks.
        SCOPED_TRACE("产成品");
        Tzccpf1 w(db, QString());
        showAndWait(w);
        dialogs->shown.clear();
        typeInto(w.accountEdit(), "9999");
        click(w.findChild<QPushButton *>("Button3"));  // 刷新
        expectWarning(QStringLiteral("科目库中没有科目“9999”"));
    }
    {  // 贷款利息: an amount of sixteen digits is no ledger figure.
        SCOPED_TRACE("贷款利息");
        Tdklxf w(db);
        showAndWait(w);
        typeInto(w.amountEdit(), "9999999999999999");
        typeInto(w.annualEdit(), "0.0365");
        typeInto(w.startEdit(), "2023-1-1");
        typeInto(w.endEdit(), "2023-12-31");
        dialogs->shown.clear();
        click(buttonText(&w, QStringLiteral("测算(&H)")));
        expectWarning(app::amountProblem(9999999999999999.0, QStringLiteral("贷款额")));
        EXPECT_EQ(w.findChild<QLineEdit *>("Edit6")->text(), QString());

        // A loan stored, then a minus typed into its amount in the grid:
        // refused as 确认 refuses it, the stored amount kept.
        typeInto(w.amountEdit(), "1000");
        dialogs->shown.clear();
        click(buttonText(&w, QStringLiteral("确认(&A)")));
        ASSERT_EQ(db->scalar("SELECT COUNT(*) FROM LDKLX WHERE DKE = 1000").toInt(), 1);
        ResultGrid *g = w.grid();
        QTableView *view = g->view();
        int row = -1;
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->value(r, g->columnIndex("DKE")).toDouble() == 1000)
                row = r;
        ASSERT_GE(row, 0);
        const QModelIndex cell = view->model()->index(row, g->columnIndex("DKE"));
        view->scrollTo(cell);
        testkit::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->currentIndex() == cell; }, kPatience)) << "the cell takes no click";
        testkit::keyClick(view, Qt::Key_F2);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != view; }, kPatience));
        testkit::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        testkit::keyClicks(QApplication::focusWidget(), "-5");
        dialogs->shown.clear();
        testkit::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs->shown.isEmpty(); }, kPatience));
        expectWarning(QStringLiteral("贷款额“-5”不能为负数"));
        EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM LDKLX WHERE DKE = 1000").toInt(), 1);
        db->execute("DELETE FROM LDKLX WHERE DKE = 1000");

        // A minus typed into the form's 贷款额 stays in the field, and 确认
        // refuses the figure by name as the grid does: never saved unsigned.
        typeInto(w.amountEdit(), "-100000");
        EXPECT_EQ(w.amountEdit()->text(), QStringLiteral("-100000"));
        dialogs->shown.clear();
        click(buttonText(&w, QStringLiteral("确认(&A)")));
        expectWarning(QStringLiteral("贷款额“-100000”不能为负数"));
        EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM LDKLX WHERE ABS(DKE) = 100000").toInt(), 0);
    }
    {  // 存货计算: an item name over the length.
        SCOPED_TRACE("存货计算");
        TLCHF w(db);
        showAndWait(w);
        auto *items = w.findChild<QComboBox *>("ComboBox1");
        const int before = items->count();
        dialogs->shown.clear();
        const QString longName(101, QChar(0x540D));
        dialogs->answerInput(longName);
        click(w.findChild<QPushButton *>("Button1"));  // 增加存货名称
        ASSERT_FALSE(dialogs->shown.isEmpty());
        EXPECT_EQ(dialogs->shown.takeFirst().text, QStringLiteral("请输入商品名:"));
        expectWarning(app::nameProblem(longName, QStringLiteral("商品名称")));
        EXPECT_EQ(items->count(), before);
    }
    {  // 固定资产: a figure typed into a new asset's cell.
        SCOPED_TRACE("固定资产");
        const int assets = db->scalar("SELECT COUNT(*) FROM GDZC").toInt();
        Tlgdzcf w(db);
        showAndWait(w);
        dialogs->shown.clear();
        click(w.findChild<QPushButton *>("Button5"));  // 增加记录
        ASSERT_EQ(db->scalar("SELECT COUNT(*) FROM GDZC").toInt(), assets + 1);
        ResultGrid *g = w.grid();
        QTableView *view = g->view();
        const QModelIndex cell = view->model()->index(g->rowCount() - 1, g->columnIndex("ZCYZ"));
        view->scrollTo(cell);
        testkit::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->currentIndex() == cell; }, kPatience)) << "the cell takes no click";
        testkit::keyClick(view, Qt::Key_F2);  // the cell's editor
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != view; }, kPatience));
        testkit::keyClicks(QApplication::focusWidget(), "1e308");
        testkit::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs->shown.isEmpty(); }, kPatience));
        expectWarning(app::amountProblem(1e308, "ZCYZ"));
        EXPECT_TRUE(db->scalar("SELECT ZCYZ FROM GDZC ORDER BY rowid DESC LIMIT 1").isNull());
        db->execute("DELETE FROM GDZC WHERE rowid = (SELECT MAX(rowid) FROM GDZC)");
    }
}

// Every analysis window at the size the workspace gives it on this screen
// (from a fifth of the width to the right edge, below the bar): no title,
// label, button, grid title or footer is cut; nor the title of a message box
// with a short text.
TEST_F(AnalysisWindowsByMouse, TextsFitInEveryWindowAtTheScreensSize)
{
    // As the program keeps them: grid titles and dialog titles widened.
    ui::keepTextsWhole();
    auto db = sample().open();
    const QString work = sample().install.workPath() + sample().key + "/";
    const auto period = app::AuditPeriod::fromXmnd("20230101-20231231");
    Tzzbfxf2::dialogRunner() = [](QDialog &) {};
    const struct {
        const char *name;
        std::function<QWidget *()> make;
    } windows[] = {
        {"汇总分析", [&] { return new Tzxmhzf1(db); }},
        {"图形分析", [&] { return new Tzzbfxf2(db, work); }},
        {"往来分析", [&] { return new Tzwlzf1(db); }},
        {"负值分析", [&] { return new Twfuzhif(db); }},
        {"金额构成分析", [&] { return new Tquxiangf(db); }},
        {"贷款利息", [&] { return new Tdklxf(db); }},
        {"固定资产", [&] { return new Tlgdzcf(db); }},
        {"坏帐准备", [&] { return new TWhzzbjc(db); }},
        {"存货", [&] { return new TLCHF(db); }},
        {"产成品", [&] { return new Tzccpf1(db, work); }},
        {"科目比照分析", [&] { return new TWFzfmf(db, period, work); }},
        {"开户行倒帐", [&] { return new TWyhckf(db, period); }},
        {"科目变动分析", [&] { return new TWkmbdf(db, work); }},
        {"科目余额方向", [&] { return new TWkmyef(db); }},
        {"调整显示内容", [&] { return new Tzwlzf4(db); }},
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const int fifth = int(std::lround(screen.width() / 5.0));
    for (const auto &w : windows) {
        SCOPED_TRACE(w.name);
        std::unique_ptr<QWidget> window(w.make());
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(screen.width() - fifth, qMin(window->height(), screen.height() - 116));
        window->move(fifth, screen.top() + 10);
        window->show();
        ASSERT_TRUE(testkit::waitForFrame(window.get(), kPatience)) << "the window manager never framed it";
        // Until its layout has settled in the frame.
        QList<testkit::CutText> cuts;
        QTest::qWaitFor([&] { return (cuts = testkit::cutTexts(window.get())).isEmpty(); }, kPatience);
        EXPECT_TRUE(cuts.isEmpty()) << testkit::describe(cuts).toStdString();
        screenshot(window.get());
    }
    Tzzbfxf2::dialogRunner() = [](QDialog &d) { d.exec(); };

    for (const auto &[caption, text] : {std::pair{QStringLiteral("曜簿"), QStringLiteral("借贷不平")},
                                        std::pair{QStringLiteral("警告框"), QStringLiteral("时间不对")}}) {
        QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok);
        ui::fitTitle(box);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box, kPatience));
        EXPECT_GE(box.width(), ui::windowTitleWidth(caption, box.font())) << caption.toStdString();
        box.close();
    }
}

} // namespace
