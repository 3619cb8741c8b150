/*
 * Checks the trial balance from its SQL up to its window, on small in-code ledgers. TbFixture
 * fills the account levels, months and ledger rows; the TrialBalance tests run queries on it and
 * compare codes or sums, while the TrialBalanceWindow tests open TLBARF or the column dialog
 * TLYEB1f and read the grid, footer and messages. Expected totals are worked out from the
 * fixture's rows, so a changed amount there shifts numbers in many tests. Window tests install
 * ScriptedDialogsGuard before opening a window, so messages can be read back through it.
 */
#include "app/books_generation.h"
#include "books/trial_balance.h"
#include "books/trial_balance_window.h"

#include "ledger/ledger_fixture.h"
#include "platform/db/query_model.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/whole_numbers.h"
#include "platform/sys/encoding.h"
#include "testkit/cut_texts.h"
#include "testkit/scripted_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::books;

namespace {

// A small ledger: levels 4-2-2, three months; 100201 has no row in month 03,
// 112201 appears only from month 02.
struct TbFixture {
    ledger::LedgerFixture fx;
    TbFixture()
    {
        auto &db = fx.db();
        // Clears any levels already present, so the three inserted next are the whole set.
        db.exec("DELETE FROM KMCD");
        // KMCD holds cumulative lengths: segments of 4, 2 and 2 characters become 4, 6 and 8.
        for (int i = 0; i < 3; ++i)
            db.execute("INSERT INTO KMCD (BH, KMCD) VALUES (?1, ?2)", {i, QVector<int>{4, 6, 8}[i]});
        // Inserted out of order on purpose of the month test: the ascending list it expects must
        // come from the query, not from insertion order.
        for (const char *m : {"202403", "202401", "202402"})
            db.execute("INSERT INTO flzyf (yf) VALUES (?1)", {m});
        // Level 1 of 202401 has debits 10 + 100 + 1 = 111 and credits 4 + 40 + 1 = 45. The footer
        // and balance-note tests build on these two totals.
        add("1001", "库存现金", "202401", 10, 4);
        add("1001", "库存现金", "202402", 20, 5);
        add("1001", "库存现金", "202403", 30, 6);
        add("1002", "银行存款", "202401", 100, 40);
        add("1002", "银行存款", "202402", 200, 50);
        add("1002", "银行存款", "202403", 300, 60);
        add("100201", "工行", "202401", 60, 10);
        add("100201", "工行", "202402", 70, 20);
        add("10020101", "工行基本户", "202401", 60, 10);
        add("1122", "应收账款", "202401", 1, 1);
        add("112201", "甲公司", "202402", 7, 3);
    }
    // Closing balances are twice the movements, so a test that picked up the wrong one of the two
    // would see a different number. Opening balances and running totals are not set here.
    void add(const QString &code, const QString &name, const QString &yf, double j, double d)
    {
        fx.db().execute("INSERT INTO FLZ (KMBH, KMMC, KMFX, YF, JFFSE, DFFSE, QMJFYE, QMDFYE) "
                        "VALUES (?1, ?2, '借', ?3, ?4, ?5, ?4 * 2, ?5 * 2)",
                        {code, name, yf, j, d});
    }
    // Gives KMBH@YF per row. It takes YF from the third result column, so it fits queries made
    // with the standard column order; with fewer than three columns just the code is returned.
    QStringList codes(const TbQuery &q)
    {
        QStringList out;
        for (const auto &r : fx.db().rows(app::ledgerSql(fx.db(), q.sql), q.params))
            out << r[0].toString() + (r.size() > 2 ? "@" + r[2].toString() : QString());
        return out;
    }
};

// The months were inserted as 03, 01, 02 and must come back sorted.
TEST(TrialBalance, ReadsMonthsAndLevels)
{
    TbFixture t;
    TrialBalance tb(t.fx.db());
    EXPECT_EQ(tb.months(), (QStringList{"202401", "202402", "202403"}));
    EXPECT_EQ(tb.levelLengths(), (QVector<int>{4, 6, 8}));
}

TEST(TrialBalance, OrdinaryViewFilters)
{
    TbFixture t;
    const QVector<int> lengths{4, 6, 8};
    // Level 0 means no level filter, and the whole-year case leaves the month empty because it is
    // not used. With LIKE, the code 10% would have matched 1001 and 1002; compared as text it
    // finds no row.
    struct Case {
        const char *name;
        TbFilter filter;
        QStringList expected;  // KMBH@YF
    } cases[] = {
        {"level 1 of one month", {"202401", false, 1, false, ""}, {"1001@202401", "1002@202401", "1122@202401"}},
        {"level 2 only", {"202402", false, 2, false, ""}, {"100201@202402", "112201@202402"}},
        {"levels 1 to 2", {"202402", false, 2, true, "1002"}, {"1002@202402", "100201@202402"}},
        {"all levels under a prefix", {"202401", false, 0, false, "1002"},
         {"1002@202401", "100201@202401", "10020101@202401"}},
        {"whole year ordered by code and month", {"", true, 1, false, "1001"},
         {"1001@202401", "1001@202402", "1001@202403"}},
        // A code is compared as text: pattern characters match nothing.
        {"pattern characters in the code", {"202401", false, 0, false, "10%"}, {}},
    };
    for (const Case &c : cases) {
        const TbQuery q = TrialBalance::ordinaryQuery(standardColumns(), c.filter, lengths);
        EXPECT_EQ(t.codes(q), c.expected) << c.name;
    }
}

// 全年 lists every month of each account: its footer adds the movements of
// all months, but takes each account's opening balances from its first month
// and its closing balances and running totals from its last, once.
TEST(TrialBalance, WholeYearSumsTakeEachBalanceFromOneMonth)
{
    TbFixture t;
    // The values are chosen so that each rule gives its own number. The start-of-year balance is
    // 1000 in every row, the period's opening balance is 100, 200 or 300 by month, and the running
    // total is ten times the movement.
    t.fx.db().exec("UPDATE FLZ SET NCJFYE = 1000, QCJFYE = 100 * CAST(substr(YF, 5, 2) AS INTEGER), "
                   "JFLJFSE = JFFSE * 10");
    TrialBalance tb(t.fx.db());
    const QStringList columns = {"NCJFYE", "QCJFYE", "JFFSE", "QMJFYE", "JFLJFSE"};
    // For the whole year at level 1, three accounts give 3 * 1000 and 3 * 100 from their first
    // months. Movements add to 60 + 600 + 1 = 661. Closing balances come from the last months, 60
    // + 600 + 2 = 662, where 1122 has January as both first and last month. For 202402 alone, just
    // 1001 and 1002 have rows: 20 + 200 = 220.
    struct Case {
        const char *what;
        TbFilter filter;
        QVector<double> sums;
    } cases[] = {
        // 1001 and 1002 in three months, 1122 only in January.
        {"whole year, level 1", {"", true, 1, false, ""}, {3000, 300, 661, 662, 3310}},
        {"whole year, one account", {"", true, 0, false, "1001"}, {1000, 100, 60, 60, 300}},
        {"one month as before", {"202402", false, 1, false, ""}, {2000, 400, 220, 440, 2200}},
    };
    for (const Case &c : cases) {
        const TbQuery q = TrialBalance::ordinaryQuery(standardColumns(), c.filter, {4, 6, 8});
        EXPECT_EQ(tb.columnSums(q, columns), c.sums) << c.what;
    }
}

TEST(TrialBalance, OrdinaryViewFollowsColumnState)
{
    auto cols = standardColumns();
    // The rotation moves entry 11 to the front and pushes entries 0 to 10 one place to the right;
    // entry 12 stays.
    std::rotate(cols.begin(), cols.begin() + 11, cols.begin() + 12);  // 期末借方 first
    cols[3].shown = false;                                          // 月份  hidden (shifted by one)
    const TbQuery q = TrialBalance::ordinaryQuery(cols, {"202401", false, 1, false, ""}, {4, 6, 8});
    EXPECT_TRUE(q.sql.startsWith(" select QMJFYE, KMBH, KMMC, NCJFYE")) << q.sql.toStdString();
    // With no column shown there is nothing to select, and the empty SQL tells callers so.
    for (auto &c : cols)
        c.shown = false;
    EXPECT_TRUE(TrialBalance::ordinaryQuery(cols, {}, {4, 6, 8}).sql.isEmpty());
}

TEST(TrialBalance, LevelAutoChoice)
{
    const QVector<int> lengths{1, 3, 5};
    // In turn: 101 is longer than level 1 and moves to level 2; level 0 is kept; level 3 is
    // already long enough; seven characters exceed the deepest level, so the level stays; an empty
    // prefix changes nothing.
    struct Case {
        int level;
        const char *prefix;
        int expected;
    } cases[] = {{1, "101", 2}, {0, "101", 0}, {3, "101", 3}, {1, "1010101", 1}, {1, "", 1}};
    for (const Case &c : cases)
        EXPECT_EQ(TrialBalance::autoLevel(lengths, c.level, c.prefix), c.expected) << c.level << c.prefix;
}

TEST(TrialBalance, ColumnFileRoundTripAndOddLines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("yeb");
    // Nothing has been written yet, so this takes the path for a missing file.
    EXPECT_EQ(readColumnFile(path).size(), 13);  // no file: standard order

    auto cols = standardColumns();
    std::rotate(cols.begin(), cols.begin() + 11, cols.begin() + 12);
    cols[3].shown = false;  // 月份
    writeColumnFile(path, cols);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Compared as raw bytes, since a round trip alone would also pass if writer and reader shared
    // a wrong encoding or line end.
    EXPECT_TRUE(bytes.startsWith(sys::toGb18030(QStringLiteral("期末借方\r\n\t1\r\n"))));
    EXPECT_TRUE(bytes.contains(sys::toGb18030(QStringLiteral("\r\n月份 \r\n\t2\r\n"))));
    f.close();
    const auto back = readColumnFile(path);
    ASSERT_EQ(back.size(), 13);
    EXPECT_EQ(back[0].field, "QMJFYE");
    EXPECT_EQ(back[3].caption, QStringLiteral("月份 "));
    EXPECT_FALSE(back[3].shown);

    // A caption that names no field contributes no column; a flag other
    // than exactly 1 hides.
    QFile g(path);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    // KMBH is a field name, not a caption, so it maps to no field. The flag 12 starts with 1 but
    // is not equal to it, so 科目名称 ends up hidden.
    g.write(sys::toGb18030(QStringLiteral("KMBH\r\n\t1\r\n科目编号\r\n\t1\r\n科目名称\r\n\t12\r\n")));
    g.close();
    const auto odd = readColumnFile(path);
    ASSERT_EQ(odd.size(), 3);
    EXPECT_TRUE(odd[0].field.isEmpty());
    EXPECT_TRUE(odd[1].shown);
    EXPECT_FALSE(odd[2].shown);
    // One column survives: the first has no field and the third is hidden. The brace belongs to
    // the table placeholder, which ledgerSql replaces later.
    EXPECT_EQ(TrialBalance::ordinaryQuery(odd, {"", true, 0, false, ""}, {}).sql.trimmed().left(18),
              "select KMBH from {");
}

TEST(TrialBalance, PivotShowsEachMonthsOwnFigures)
{
    TbFixture t;
    TrialBalance tb(t.fx.db());
    const QStringList months = tb.months();
    // Prefix 1 and level 2 keep codes of 4 and 6 characters; 10020101 with its 8 must stay out.
    tb.buildPivot(months, "1", 2, {4, 6, 8});
    ASSERT_TRUE(tb.pivotReady("202401"));
    // Level 0 adds no filter here, so the result shows exactly which accounts buildPivot stored.
    const TbQuery q = TrialBalance::pivotQuery(months, true, false, false, 0, false, {4, 6, 8});
    QMap<QString, QVariantList> got;
    // Skips kmbh, kmmc and kmfx, which leaves one debit figure per month.
    for (const auto &r : t.fx.db().rows(q.sql, q.params))
        got[r[0].toString()] = r.mid(3);
    // Levels 1 to 2 under "1", rows of any month.
    EXPECT_EQ(got.keys(), (QStringList{"1001", "1002", "100201", "1122", "112201"}));
    EXPECT_EQ(got["1001"], (QVariantList{10.0, 20.0, 30.0}));
    EXPECT_EQ(got["100201"], (QVariantList{60.0, 70.0, 0.0}));  // no row in 03: zeros
    EXPECT_EQ(got["112201"], (QVariantList{0.0, 7.0, 0.0}));    // first seen in 02
    EXPECT_EQ(got["1122"], (QVariantList{1.0, 0.0, 0.0}));

    // The table was built down to level 2; the query narrows it to level 1 without a rebuild.
    const TbQuery closing = TrialBalance::pivotQuery(months, true, true, true, 1, false, {4, 6, 8});
    const auto rows = t.fx.db().rows(closing.sql, closing.params);
    ASSERT_EQ(rows.size(), 3);              // level 1 only
    EXPECT_EQ(rows[0].size(), 3 + 3 * 4);  // four columns per month
    // Skip the 3 leading columns and the 4 of 202401, then take the third of 202402: closing
    // debit, 200 * 2 = 400. Row 1 is 1002 because the rows are ordered by code.
    EXPECT_EQ(rows[1][3 + 4 + 2].toDouble(), 400.0);  // 1002, 02 期末借方余额
}

TEST(TrialBalanceWindow, OpensWithSumsFiltersAndPivot)
{
    TbFixture t;
    testkit::ScriptedDialogsGuard dialogs;
    QTemporaryDir work;
    auto *w = new TLBARF(t.fx.project(), work.path());
    w->show();
    // The window starts on the earliest month and on level 1, which the list shows by its code
    // length, 4.
    EXPECT_EQ(w->monthList()->currentText(), "202401");
    EXPECT_EQ(w->levelList()->currentText(), "4");
    ASSERT_EQ(w->model()->rowCount(), 3);
    const int jf = w->model()->columnIndex("JFFSE");
    EXPECT_EQ(w->model()->headerData(jf, Qt::Horizontal).toString(), QStringLiteral("借方发生额"));
    EXPECT_EQ(w->grid()->footerText(jf), "111.00");

    w->accountEdit()->setText("1002");
    // Entry 0 of the list stands for all levels. Under 1002 that gives three accounts in 202401,
    // with debits 100 + 60 + 60 = 220.
    w->levelList()->setCurrentIndex(0);
    w->levelChanged();
    EXPECT_EQ(w->model()->rowCount(), 3);
    EXPECT_EQ(w->grid()->footerText(jf), "220.00");

    w->pivotBox()->setChecked(true);
    w->pivotClick();
    EXPECT_EQ(w->model()->columnCount(), 3 + 3 * 4);
    // Without the closing balances each month keeps two columns. zgshow must redraw the pivot from
    // the table already built.
    w->closingBox()->setChecked(false);
    w->zgshow();
    EXPECT_EQ(w->model()->columnCount(), 3 + 3 * 2);
    EXPECT_EQ(w->grid()->footerText(3), "220.00");  // 202401借方发生额 of 1002, 100201, 10020101

    // Changing the month shows the ordinary view of that month.
    w->monthList()->setCurrentIndex(2);
    // The pivot has no YF column, so finding one proves that the ordinary view is back.
    EXPECT_EQ(w->model()->columnIndex("YF") >= 0, true);
    w->close();
}

TEST(TrialBalanceWindow, EmptyPivotAccountAndNoLedger)
{
    // This fixture gets no ledger months, unlike TbFixture, so opening the window must bring up
    // the message.
    ledger::LedgerFixture fx;
    testkit::ScriptedDialogsGuard dialogs;
    QTemporaryDir work;
    auto *w = new TLBARF(fx.project(), work.path());
    w->show();
    EXPECT_TRUE(dialogs->said(QStringLiteral("分类帐没做")));
    w->pivotBox()->setChecked(true);
    // The account field is still empty, and the pivot needs a code to start from.
    w->pivotClick();
    EXPECT_TRUE(dialogs->said(QStringLiteral("科目栏里填上或选择科目")));
    w->close();
}

TEST(TrialBalanceWindow, LargeLedgerOpensLazilyWithFullSums)
{
    ledger::LedgerFixture fx;
    testkit::ScriptedDialogsGuard dialogs;
    auto &db = fx.db();
    // A single level of length 6 matches the six-digit codes made below, so the level filter keeps
    // all 20000 accounts.
    db.exec("INSERT INTO KMCD (BH, KMCD) VALUES (0, 6)");
    db.exec("INSERT INTO flzyf (yf) VALUES ('202412')");
    db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO FLZ (KMBH, KMMC, YF, JFFSE, DFFSE) SELECT printf('%06d', i), 'x', '202412', i, 0.5 FROM n");
    QTemporaryDir work;
    auto *w = new TLBARF(fx.project(), work.path());
    w->show();
    // The grid must have loaded just part of the rows while the footer already shows full totals,
    // which therefore cannot come from adding up loaded rows.
    EXPECT_FALSE(w->model()->isComplete());
    EXPECT_LT(w->model()->rowCount(), 20000);
    const int jf = w->model()->columnIndex("JFFSE");
    // bold totals with two decimals and no thousands separators
    EXPECT_EQ(w->grid()->footerText(jf), "200,010,000.00");  // 20000 * 20001 / 2, as the cells show it
    // 20000 rows of 0.5 each. DFFSE follows JFFSE in the standard order, hence the next column.
    EXPECT_EQ(w->grid()->footerText(jf + 1), "10,000.00");
    EXPECT_TRUE(w->grid()->footerBold());
    w->close();
}

TEST(TrialBalanceWindow, FrozenColumnsStayInViewWhenScrolledRight)
{
    TbFixture t;
    // Figures wider than the columns' set width of 120.
    t.add("1012", "其他货币资金", "202401", 14495140.29, 123456789012.34);
    testkit::ScriptedDialogsGuard dialogs;
    QTemporaryDir work;
    auto *w = new TLBARF(t.fx.project(), work.path());
    w->resize(600, 400);
    w->show();
    w->frozenSpin()->setValue(2);
    QApplication::processEvents();
    // The same checks run on the ordinary view and then on the pivot in one window, so the frozen
    // columns must survive the switch between them.
    for (bool pivot : {false, true}) {
        SCOPED_TRACE(pivot ? "pivot" : "ordinary");
        if (pivot) {
            w->accountEdit()->setText("1002");
            w->pivotBox()->setChecked(true);
            w->pivotClick();
            QApplication::processEvents();
        }
        QTableView *main = w->grid()->view();
        QTableView *frozen = w->grid()->frozenView();
        ASSERT_NE(frozen, nullptr);
        EXPECT_TRUE(frozen->isVisible());
        EXPECT_EQ(w->grid()->frozenColumns(), 2);
        QStringList shown;
        // The frozen view holds the same model columns as the main one and hides the rest, so its
        // visible ones are found by asking for each column in turn.
        for (int c = 0; c < w->model()->columnCount(); ++c)
            if (!frozen->isColumnHidden(c))
                shown << w->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_EQ(shown, QStringList({QStringLiteral("科目编号"), QStringLiteral("科目名称")}));

        QScrollBar *h = main->horizontalScrollBar();
        // Without a scroll range the loop below would pass without testing anything.
        ASSERT_GT(h->maximum(), h->minimum());
        // At every place of the scroll bar each figure shows whole.
        for (int value = h->minimum(); value <= h->maximum(); ++value) {
            h->setValue(value);
            QApplication::processEvents();
            // Collects just cells that hold figures; names and headers may be shortened.
            QStringList cut;
            for (const testkit::CutText &c : testkit::cutTexts(w))
                if (c.where.startsWith("cell") && ui::isFigure(c.text))
                    cut << c.where + " " + c.text;
            EXPECT_TRUE(cut.isEmpty()) << "scrolled to " << value << ": " << cut.join(" | ").toStdString();
        }
        // The loop ends at the far right, and the position checks below depend on that.
        ASSERT_EQ(h->value(), h->maximum());
        if (!pivot) {  // a picture of the far right, figures of fourteen digits beside the frozen columns
            const QString dir = qEnvironmentVariable("AD_BINARY_DIR", QDir::tempPath()) + "/screenshots";
            QDir().mkpath(dir);
            w->grab().save(dir + "/trial_balance_frozen_far_right.png");
        }
        EXPECT_LT(main->columnViewportPosition(1), 0);  // scrolled out of the main view…
        // …and still in view beside its cells, never over them
        EXPECT_EQ(frozen->geometry().right() + 1, main->viewport()->geometry().left());
        EXPECT_EQ(frozen->viewport()->width(), main->columnWidth(0) + main->columnWidth(1));
        // Whole columns scroll: the first scrolled one starts at the cells' edge.
        EXPECT_EQ(main->columnViewportPosition(main->columnAt(0)), 0);
        EXPECT_EQ(frozen->columnViewportPosition(0), 0);
        // Back to the left edge, so the pivot pass starts from the same place.
        h->setValue(h->minimum());
    }
    const QString dir = qEnvironmentVariable("AD_BINARY_DIR", QDir::tempPath()) + "/screenshots";
    QDir().mkpath(dir);
    // Taken after the loop, so this picture shows the pivot at its far right.
    w->grid()->view()->horizontalScrollBar()->setValue(w->grid()->view()->horizontalScrollBar()->maximum());
    QApplication::processEvents();
    w->grab().save(dir + "/trial_balance_frozen_columns.png");
    w->close();
}

// 调整字段排列's ∧ on the first field and ∨ on the last say so, and with no
// field selected the dialog asks for one; the order stays as it was.
TEST(TrialBalanceWindow, ColumnDialogSaysWhyAFieldDoesNotMove)
{
    testkit::ScriptedDialogsGuard dialogs;
    QTemporaryDir work;
    TLYEB1f d(standardColumns(), work.filePath("yeb"));
    d.show();
    QListWidget *list = d.list();
    // Reads the names from the list itself, so the comparison covers what the user sees.
    auto order = [&] {
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        return names;
    };
    const QStringList before = order();
    // The 13 standard columns make row 0 the first and row 12 the last. The first case clicks no
    // row and expects to be asked for a selection.
    const struct {
        int row;  // clicked first; -1 none
        const char *button;
        const char *says;
    } cases[] = {
        {-1, "Button3", "请先选择要移动的字段"},
        {0, "Button3", "已经在最前面，不能再上移"},
        {12, "Button8", "已经在最后面，不能再下移"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button + std::to_string(c.row));
        list->clearSelection();
        if (c.row >= 0) {
            // The row has to be inside the visible part of the list, or the click at its centre
            // would miss it.
            list->scrollToItem(list->item(c.row));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(c.row)).center());
        }
        // Drops messages of the earlier cases, so last() can return only what this click produced.
        dialogs->shown.clear();
        QTest::mouseClick(d.findChild<QPushButton *>(c.button), Qt::LeftButton);
        EXPECT_EQ(dialogs->last(), QString::fromUtf8(c.says));
        EXPECT_EQ(order(), before);
    }
}

TEST(TrialBalanceWindow, ColumnDialogMovesHidesAndStores)
{
    TbFixture t;
    testkit::ScriptedDialogsGuard dialogs;
    QTemporaryDir work;
    const QString yeb = work.filePath("yeb");
    {
        TLYEB1f d(standardColumns(), yeb);
        ASSERT_EQ(d.list()->count(), 13);
        d.list()->setCurrentRow(11);  // 期末借方
        // From row 11, eleven steps up reach row 0. The selection has to follow the moved item, or
        // the later steps would move a different one.
        for (int i = 0; i < 11; ++i)
            d.Button3Click();
        d.Button3Click();  // at the top already: nothing
        // 月份 was entry 2 and has moved to 3, since 期末借方 now stands before it.
        d.list()->item(3)->setCheckState(Qt::Unchecked);  // 月份
        d.Button2Click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    const auto stored = readColumnFile(yeb);
    EXPECT_EQ(stored[0].caption, QStringLiteral("期末借方"));
    EXPECT_FALSE(stored[3].shown);
    {
        // The standard columns are passed in again, so seeing 期末借方 first proves that the stored
        // file takes precedence.
        TLYEB1f d(standardColumns(), yeb);  // reads the file
        EXPECT_EQ(d.list()->item(0)->text(), QStringLiteral("期末借方"));
        d.N2Click();
        // Rejecting must leave the file as Button2Click stored it; the check after this block
        // reads it again.
        d.reject();  // 取消 keeps the file
    }
    EXPECT_TRUE(readColumnFile(yeb)[0].shown);

    // The window opens with the stored order and without the month column.
    auto *w = new TLBARF(t.fx.project(), work.path());
    w->show();
    EXPECT_EQ(w->model()->columnNames().first(), "QMJFYE");
    // A column hidden in the file is left out of the query, so the model has no such column at
    // all.
    EXPECT_EQ(w->model()->columnIndex("YF"), -1);
    w->close();
}

} // namespace

// Totals that disagree are said under the footer in red; balanced books
// say nothing.
TEST(TrialBalanceWindow, SaysWhenDebitAndCreditTotalsDiffer)
{
    TbFixture t;  // month 202401, level 4: debits 111, credits 45
    testkit::ScriptedDialogsGuard dialogs;
    QTemporaryDir work;
    auto *w = new TLBARF(t.fx.project(), work.path());
    w->show();
    ASSERT_TRUE(w->balanceNote()->isVisible());
    const QString note = w->balanceNote()->text();
    EXPECT_TRUE(note.startsWith(QStringLiteral("借贷不平：差额 "))) << note.toStdString();
    // 66 is 111 - 45. The closing pair checked next is doubled on both sides, 222 - 90 = 132.
    EXPECT_TRUE(note.contains(QStringLiteral("66.00（借方发生额－贷方发生额）"))) << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("132.00（期末借方－期末贷方）"))) << note.toStdString();
    EXPECT_TRUE(w->balanceNote()->styleSheet().contains("red"));
    w->close();

    ledger::LedgerFixture balanced;
    balanced.db().exec("DELETE FROM KMCD");
    balanced.db().execute("INSERT INTO KMCD (BH, KMCD) VALUES (0, 4)");
    balanced.db().execute("INSERT INTO flzyf (yf) VALUES ('202401')");
    // One account has 50 on the debit side and the other 50 on the credit side. Neither balances
    // alone, but the totals agree, and the totals are what the note compares.
    for (const auto &[code, j, d] : {std::tuple{"1001", 50.0, 0.0}, std::tuple{"6001", 0.0, 50.0}})
        balanced.db().execute("INSERT INTO FLZ (KMBH, KMMC, KMFX, YF, JFFSE, DFFSE, QMJFYE, QMDFYE) "
                              "VALUES (?1, '科目', '借', '202401', ?2, ?3, ?2, ?3)",
                              {QString(code), j, d});
    auto *ok = new TLBARF(balanced.project(), work.path());
    ok->show();
    // Makes sure both rows are loaded; an empty grid would hide the note as well and prove
    // nothing.
    ASSERT_EQ(ok->model()->rowCount(), 2);
    EXPECT_FALSE(ok->balanceNote()->isVisible()) << ok->balanceNote()->text().toStdString();
    ok->close();
}

// In its standard place on a 1024-pixel screen (819 wide) the window fits
// and its last, closing columns can be scrolled into view.
TEST(TrialBalanceWindow, ClosingColumnsAreReachableInTheStandardPlace)
{
    TbFixture t;
    testkit::ScriptedDialogsGuard dialogs;
    QTemporaryDir work;
    auto *w = new TLBARF(t.fx.project(), work.path());
    w->resize(819, 622);
    w->show();
    QApplication::processEvents();
    // A larger minimum width would force the window beyond the place it is given, whatever size
    // was set before.
    EXPECT_LE(w->minimumSizeHint().width(), 819);
    EXPECT_LE(w->width(), 819);
    QTableView *view = w->grid()->view();
    const int last = w->model()->columnIndex("QMDFYE");
    ASSERT_GE(last, 0);
    view->scrollTo(w->model()->index(0, last));
    QApplication::processEvents();
    const int left = view->horizontalHeader()->sectionViewportPosition(last);
    // Both edges are tested: the column must start at or after the left edge of the view and end
    // within its width, so it is wholly visible.
    EXPECT_GE(left, 0);
    EXPECT_LE(left + view->columnWidth(last), view->viewport()->width());
    w->close();
}
