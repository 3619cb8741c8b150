// The negative-amount analysis on small books written into a project's PZK.
#include "analysis/negative_analysis.h"
#include "analysis/negative_window.h"

#include "testkit/adtool_run.h"
#include "testkit/installed_project.h"
#include "testkit/scripted_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::analysis;

namespace {

struct PzLine {
    const char *date, *number, *type, *summary, *code, *name;
    QVariant debit, credit;
};

class NegativeBooks : public ::testing::Test {
protected:
    testkit::InstalledProject p;
    db::Database &db = *p.db;

    void write(const std::vector<PzLine> &lines)
    {
        db.exec("DELETE FROM PZK");
        for (const PzLine &l : lines)
            db.execute("INSERT INTO PZK (PZRQ, PZBH, PZLX, ZY, KMBH, KMMC, JFJE, DFJE) VALUES (?1,?2,?3,?4,?5,?6,?7,?8)",
                       {l.date, l.number, l.type, QString::fromUtf8(l.summary), l.code, QString::fromUtf8(l.name),
                        l.debit, l.credit});
    }

    // 科目名称 and the amounts of each listed line, "名称 借 贷".
    QStringList list(const SqlSelect &s)
    {
        QStringList out;
        db::Statement st = db.prepare(s.sql);
        st.bindAll(s.params);
        while (st.next()) {
            QStringList cells{st.text(5)};
            for (int c = 6; c < st.columnCount(); ++c)
                cells << QString::number(st.real(c));
            out << cells.join(' ');
        }
        return out;
    }

    // The standard fixture: two receivables, a payable, a positive line.
    void writeReceivablesAndPayables()
    {
        write({
            {"20230105", "1", "记", "冲销甲", "113101", "应收账款-甲", -100.0, 0.0},
            {"20230106", "2", "记", "冲销乙", "113102", "应收账款-乙", -50.0, 0.0},
            {"20230107", "3", "记", "红字", "212101", "应付账款-丙", 0.0, -30.0},
            {"20230107", "3", "记", "红字", "1001", "库存现金", 30.0, 0.0},
            {"20230109", "4", "记", "正常", "1001", "库存现金", 10.0, 0.0},
        });
    }
};

QString n(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST_F(NegativeBooks, NamesCategoriesAndStatistics)
{
    writeReceivablesAndPayables();
    NegativeAnalysis a(db);
    ASSERT_EQ(a.MainQuery("20230101", "20231231"), 3);
    EXPECT_EQ(a.names(), QStringList({n("所有科目"), n("应收账款"), n("应付账款")}));
    EXPECT_EQ(a.categoryCounts(), QVector<int>({1, 1}));
    EXPECT_DOUBLE_EQ(a.debitTotal(), -150);
    EXPECT_DOUBLE_EQ(a.creditTotal(), -30);

    const auto rows = a.Analyse("20230101", "20231231");
    // The same rows as NewFuZhi holds them, in order.
    struct Expect {
        QString name;
        QVariant d, dp, c, cp;
    } expected[] = {
        {n("应收账款"), -150.0, 100.0, {}, {}},
        {subtotalLabel(), -150.0, 100.0, 0.0, 0.0},
        {n("应付账款"), {}, {}, -30.0, 100.0},
        {subtotalLabel(), 0.0, 0.0, -30.0, 100.0},
        {totalLabel(), -150.0, 100.0, -30.0, 100.0},
    };
    const auto table = db.rows(NegativeAnalysis::statisticsSelect().sql);
    ASSERT_EQ(table.size(), std::size(expected));
    ASSERT_EQ(rows.size(), qsizetype(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const Expect &e = expected[i];
        EXPECT_EQ(table[i][0].toString(), e.name);
        const QVariant got[] = {table[i][1], table[i][2], table[i][3], table[i][4]};
        const QVariant want[] = {e.d, e.dp, e.c, e.cp};
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(got[c].isNull(), want[c].isNull()) << c;
            if (!want[c].isNull())
                EXPECT_NEAR(got[c].toDouble(), want[c].toDouble(), 1e-9) << c;
        }
    }
}

TEST_F(NegativeBooks, ZeroTotalsLeavePercentagesEmptyAndAZeroNameKeepsItsRow)
{
    write({
        {"20230105", "1", "记", "a", "1122", "应收账款", -80.0, 0.0},
        {"20230106", "2", "记", "b", "2202", "应付账款", 0.0, -20.0},
    });
    NegativeAnalysis a(db);
    ASSERT_EQ(a.MainQuery("20230101", "20231231"), 2);
    // The statistics run over the dates in the edits, where 应付账款 has nothing.
    a.Analyse("20230101", "20230105");
    const auto t = db.rows(NegativeAnalysis::statisticsSelect().sql);
    ASSERT_EQ(t.size(), 5);
    // D = 0 and C = 0: the credit columns with 0 and a percentage of 0.
    EXPECT_EQ(t[2][0].toString(), n("应付账款"));
    EXPECT_TRUE(t[2][1].isNull());
    EXPECT_DOUBLE_EQ(t[2][3].toDouble(), 0);
    EXPECT_FALSE(t[2][4].isNull());
    EXPECT_DOUBLE_EQ(t[2][4].toDouble(), 0);

    // No negative credit at all: every credit percentage is empty.
    write({{"20230105", "1", "记", "a", "1122", "应收账款", -80.0, 0.0}});
    ASSERT_EQ(a.MainQuery("20230101", "20231231"), 1);
    a.Analyse("20230101", "20231231");
    for (const QVariantList &r : db.rows(NegativeAnalysis::statisticsSelect().sql)) {
        SCOPED_TRACE(r[0].toString().toStdString());
        EXPECT_TRUE(r[4].isNull());
        EXPECT_DOUBLE_EQ(r[2].toDouble(), 100);
    }
}

TEST_F(NegativeBooks, FilterPanelInterplay)
{
    write({
        {"20230105", "1", "记", "a", "1122", "应收账款-甲", -800.0, 0.0},
        {"20230106", "2", "记", "b", "1122", "应收账款-乙", -20.0, 0.0},
        {"20230107", "3", "记", "c", "2202", "应付账款", 5.0, -30.0},
        {"20230108", "4", "记", "d", "1122", "应收账款2", -7.0, 0.0},
        {"20230109", "5", "记", "e", "6001", "主营业务收入", 0.0, 50.0},
    });
    const QString from = "20230101", to = "20231231";

    // A lower bound of 500 is replaced: the choice is cleared and every
    // negative line of both sides is listed; choosing again applies -1e9..0.
    NegativeFilter f;
    f.setBounds("500", "0");
    f.chooseRange(NegativeFilter::Range::Debit);
    SqlSelect s = NegativeAnalysis::AllConditions(f, from, to);
    EXPECT_EQ(f.range, NegativeFilter::Range::None);
    EXPECT_EQ(f.lower, "-1000000000");
    EXPECT_EQ(list(s).size(), 4);
    f.chooseRange(NegativeFilter::Range::Debit);
    s = NegativeAnalysis::AllConditions(f, from, to);
    EXPECT_EQ(f.range, NegativeFilter::Range::Debit);
    EXPECT_EQ(list(s).size(), 4);

    // A debit range with credits shown: the negative credit is listed
    // whatever its debit; without credits it is not. A zero debit is not in
    // the range -100..0.
    f.setBounds("-100", "0");
    f.chooseRange(NegativeFilter::Range::Debit);
    EXPECT_EQ(list(NegativeAnalysis::AllConditions(f, from, to)),
              QStringList({n("应收账款-乙 -20 0"), n("应收账款2 -7 0"), n("应付账款 5 -30")}));
    f.setShowCredit(false);
    EXPECT_EQ(f.range, NegativeFilter::Range::Debit);
    EXPECT_EQ(list(NegativeAnalysis::AllConditions(f, from, to)), QStringList({n("应收账款-乙 -20"), n("应收账款2 -7")}));

    // Unticking the last ticked side ticks both again; showing only credits
    // clears the debit range.
    f.setShowDebit(false);
    EXPECT_TRUE(f.showDebit && f.showCredit);
    f.setShowDebit(false);
    EXPECT_EQ(f.range, NegativeFilter::Range::None);
    EXPECT_EQ(list(NegativeAnalysis::AllConditions(f, from, to)), QStringList({n("应付账款 -30")}));
    // Choosing the debit range shows debits again.
    f.chooseRange(NegativeFilter::Range::Debit);
    EXPECT_TRUE(f.showDebit);

    // The account filter takes the first-level name exactly: 应收账款2 is
    // another account; the order follows the date when asked.
    NegativeFilter g;
    g.account = n("应收账款");
    g.byCode = false;
    EXPECT_EQ(list(NegativeAnalysis::AllConditions(g, from, to)),
              QStringList({n("应收账款-甲 -800 0"), n("应收账款-乙 -20 0")}));
}

TEST_F(NegativeBooks, QuotesInNamesAndVouchersAreTakenLiterally)
{
    write({
        {"20230105", "1'", "记", "a", "1122", "O'Neil-甲", -8.0, 0.0},
        {"20230105", "1'", "记", "a", "6001", "收入", 0.0, -8.0},
        {"20230106", "1'", "转", "b", "1001", "库存现金", 3.0, 0.0},
        {"20230107", "2", "记", "c", "1122", "O'Neil", -1.0, 0.0},
    });
    NegativeAnalysis a(db);
    ASSERT_EQ(a.MainQuery("20230101", "20231231"), 3);
    EXPECT_TRUE(a.names().contains("O'Neil"));
    NegativeFilter f;
    f.account = "O'Neil";
    EXPECT_EQ(list(NegativeAnalysis::AllConditions(f, "20230101", "20231231")).size(), 2);

    // The same voucher, every line whatever its amount, by number, date and type.
    struct Case {
        VoucherKey key;
        int lines;
    } cases[] = {
        {{"20230105", "1'", n("记")}, 2},
        {{"20230105", "1'", ""}, 2},
        {{"", "1'", n("转")}, 1},
        {{"", "1'", ""}, 3},
        {{"20230105", "9", ""}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(list(NegativeAnalysis::sameVoucher(c.key)).size(), c.lines) << c.key.date.toStdString();
}

TEST_F(NegativeBooks, WindowListsFiltersAndOpensTheStatistics)
{
    writeReceivablesAndPayables();
    testkit::ScriptedDialogsGuard dialogs;
    auto *w = new Twfuzhif(p.db);
    w->setDates("20230101", "20231231");
    w->MainQuery();
    ASSERT_TRUE(w->grid()->isVisible() || !w->grid()->isHidden());
    EXPECT_FALSE(w->filterPanel()->isHidden());
    EXPECT_EQ(w->grid()->rowCount(), 3);
    EXPECT_EQ(w->accountBox()->count(), 3);
    // Footer sums in the currency format.
    EXPECT_EQ(w->grid()->footerText(6), QStringLiteral("¥-150.00"));

    w->chooseAccount(n("应付账款"));
    EXPECT_EQ(w->grid()->rowCount(), 1);
    w->setShowDebit(false);
    EXPECT_EQ(w->grid()->columnNames().last(), n("贷方金额"));
    w->setShowCredit(false);  // the last side: both come back
    EXPECT_TRUE(w->filter().showDebit && w->filter().showCredit);

    w->setVoucher({"20230107", "3", n("记")});
    w->showSameVoucher();
    EXPECT_EQ(w->grid()->rowCount(), 2);
    EXPECT_FALSE(w->filter().byCode);

    QWidget *stats = w->Analyse();
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->windowTitle(), n("统计结果"));
    EXPECT_EQ(static_cast<TWanalyseF *>(stats)->grid()->rowCount(), 5);
    delete stats;

    // A range with no line: the message, the list empty.
    w->setDates("20240101", "20241231");
    w->MainQuery();
    EXPECT_TRUE(dialogs->said(n("未查询到相关记录!")));
    EXPECT_TRUE(w->filterPanel()->isHidden());
    delete w;
}

// Books that name voucher lines by their leaf (差旅费 under 管理费用): each
// row is the line's own name up to its first "-", as the account list shows
// it, and the window (by clicks) and adtool print the same hand-computed
// table.
TEST_F(NegativeBooks, StatisticsOfLeafNamedLinesInWindowAndAdtool)
{
    write({
        {"20230105", "1", "记", "冲销", "112201", "应收账款-甲", -1000.0, 0.0},
        {"20230106", "2", "记", "红字", "220201", "应付账款-乙", 0.0, -300.0},
        {"20230107", "3", "记", "红字", "6001", "主营业务收入", 0.0, -100.0},
        {"20230108", "4", "记", "冲销", "660201", "办公费", -794.52, 0.0},
        {"20230109", "5", "记", "冲销", "660202", "差旅费", -1489.74, 0.0},
        {"20230110", "6", "记", "正常", "660202", "差旅费", 80.0, 0.0},
    });
    // 科目, 借方金额, 借方百分比, 贷方金额, 贷方百分比 to the cent; "" where
    // the statement leaves the column empty.
    const QStringList expected = {
        n("应收账款|-1000.00|30.45||"),
        n("　　小计|-1000.00|30.45|0.00|0.00"),
        n("应付账款|||-300.00|75.00"),
        n("　　小计|0.00|0.00|-300.00|75.00"),
        n("主营业务收入|||-100.00|25.00"),
        n("办公费|-794.52|24.19||"),
        n("差旅费|-1489.74|45.36||"),
        n("　　小计|-2284.26|69.55|-100.00|25.00"),
        n("　　合计|-3284.26|100.00|-400.00|100.00"),
    };
    auto cell = [](const QVariant &v) { return v.isNull() ? QString() : QString::number(v.toDouble(), 'f', 2); };

    testkit::ScriptedDialogsGuard dialogs;
    Twfuzhif w(p.db);
    w.setDates("20230101", "20231231");
    w.show();
    QTest::mouseClick(w.findChild<QPushButton *>("queryButton"), Qt::LeftButton);
    ASSERT_EQ(w.grid()->rowCount(), 5);
    QPushButton *statistics = nullptr;
    for (auto *b : w.findChildren<QPushButton *>())
        if (b->text() == n("统计分析"))
            statistics = b;
    ASSERT_NE(statistics, nullptr);
    QTest::mouseClick(statistics, Qt::LeftButton);
    TWanalyseF *shown = nullptr;
    for (QWidget *t : QApplication::topLevelWidgets())
        if (auto *s = qobject_cast<TWanalyseF *>(t); s && s->isVisible())
            shown = s;
    ASSERT_NE(shown, nullptr);
    QStringList window;
    for (int r = 0; r < shown->grid()->rowCount(); ++r) {
        QStringList cells{shown->grid()->value(r, 0).toString()};
        for (int c = 1; c < 5; ++c)
            cells << cell(shown->grid()->value(r, c));
        window << cells.join('|');
    }
    shown->close();
    EXPECT_EQ(window, expected);

    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    const auto rows = testkit::tabTable(testkit::adtool(
        p.install.root(), {"negative", "--project", p.key, "--from", "20230101", "--to", "20231231", "--stats"}));
    QStringList printed;
    for (const auto &r : rows) {
        QStringList cells{r.value(n("科目"))};
        for (const char *c : {"借方金额", "借方百分比", "贷方金额", "贷方百分比"})
            cells << (r.value(n(c)).isEmpty() ? QString() : cell(r.value(n(c))));
        printed << cells.join('|');
    }
    EXPECT_EQ(printed, expected);
}

// Ctrl+C on the list copies what the popup menu's 复制 (shown with Ctrl+C)
// copies: the selected rows, not the current cell alone.
TEST_F(NegativeBooks, CtrlCCopiesWhatTheMenusCopyCopies)
{
    writeReceivablesAndPayables();
    testkit::ScriptedDialogsGuard dialogs;
    Twfuzhif w(p.db);
    w.setDates("20230101", "20231231");
    w.show();
    QTest::mouseClick(w.findChild<QPushButton *>("queryButton"), Qt::LeftButton);
    QTableView *view = w.grid()->view();
    ASSERT_EQ(view->model()->rowCount(), 3);
    // Rows 1 and 3 chosen on the row titles, the second with Ctrl held.
    QHeaderView *rows = view->verticalHeader();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, QPoint(5, rows->sectionViewportPosition(0) + 5));
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      QPoint(5, rows->sectionViewportPosition(2) + 5));
    view->setFocus();

    QApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    const QString byKeys = QApplication::clipboard()->text();

    QApplication::clipboard()->clear();
    QString shownShortcut;
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction *a : menu->actions())
            if (a->text() == n("复制")) {
                shownShortcut = a->shortcut().toString();
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                return;
            }
        menu->close();
    });
    const QPoint at = view->visualRect(view->model()->index(0, 3)).center();
    QContextMenuEvent right(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &right);
    const QString byMenu = QApplication::clipboard()->text();

    EXPECT_EQ(shownShortcut, QKeySequence(QKeySequence::Copy).toString());
    EXPECT_FALSE(byMenu.isEmpty());
    EXPECT_EQ(byKeys, byMenu);
    EXPECT_TRUE(byMenu.contains(n("应收账款-甲")) && byMenu.contains(n("应付账款-丙")) && !byMenu.contains(n("应收账款-乙")))
        << byMenu.toStdString();
}
