#include "platform/ui/data_grid.h"
#include "testkit/cut_texts.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace ad::ui;

TEST(DataGrid, NumberFormats)
{
    struct Case {
        double value;
        const char *format;
        const char *text;
    } cases[] = {
        {1234567.891, "#,##0.00", "1,234,567.89"},
        {-1234.5, "#,##0.00", "-1,234.50"},
        {-0.001, "#,##0.00", "0.00"},
        {2.675, "0.00", "2.68"},
        {1234.5, "#,##0.00_ ", "1,234.50"},
        {1234.5, "#,##0", "1,235"},
        {0.5, "0", "1"},
        {0.1 + 0.2, "", "0.3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatNumber(c.value, c.format), QString::fromUtf8(c.text)) << c.value << " " << c.format;
}

TEST(DataGrid, FootersAndWidths)
{
    QStandardItemModel model(3, 3);
    model.setHorizontalHeaderLabels({"科目编码", "借方", "贷方"});
    const double debit[] = {100.5, 200.25, 0}, credit[] = {0, 50, 250.75};
    for (int r = 0; r < 3; ++r) {
        model.setItem(r, 0, new QStandardItem(QString("100%1").arg(r + 1)));
        auto *d = new QStandardItem;
        d->setData(debit[r], Qt::DisplayRole);
        model.setItem(r, 1, d);
        auto *c = new QStandardItem;
        c->setData(credit[r], Qt::DisplayRole);
        model.setItem(r, 2, c);
    }
    DataGrid grid;
    grid.setModel(&model);
    grid.setColumnFormat(1, "#,##0.00");
    grid.setColumnFormat(2, "#,##0.00");
    grid.setFooterVisible(true);
    grid.sumColumns({1, 2});
    EXPECT_EQ(grid.footerText(1), "300.75");
    EXPECT_EQ(grid.footerText(2), "300.75");

    grid.setColumnWidths("120,90,70");
    EXPECT_EQ(grid.columnWidths(), "120,90,70");
}

// A database model gives text for display and the typed number for editing:
// the grid still shows the number in the column's format.
namespace {
// Reaches the delegate's protected member through a member pointer, with no
// cast of the delegate to a class it is not.
struct OpenDelegate : QStyledItemDelegate {
    static constexpr auto init = &OpenDelegate::initStyleOption;
};
} // namespace

TEST(DataGrid, FormatsNumbersOfModelsThatDisplayText)
{
    struct TextModel : QStandardItemModel {
        using QStandardItemModel::QStandardItemModel;
        QVariant data(const QModelIndex &i, int role) const override
        {
            return role == Qt::DisplayRole ? QVariant(QStringLiteral("1234.5")) : QVariant(1234.5);
        }
    } model(1, 1);
    ad::ui::DataGrid grid;
    grid.setModel(&model);
    grid.setColumnFormat(0, "#,##0.00");
    QStyleOptionViewItem option;
    const auto *delegate = qobject_cast<const QStyledItemDelegate *>(grid.view()->itemDelegate());
    ASSERT_TRUE(delegate);
    (delegate->*OpenDelegate::init)(&option, model.index(0, 0));
    EXPECT_EQ(option.text, "1,234.50");
    EXPECT_TRUE(option.displayAlignment & Qt::AlignRight);
    // What is copied is what is shown.
    EXPECT_EQ(grid.cellText(0, 0), "1,234.50");

    // A code held as text stays as it is in a formatted column.
    QStandardItemModel codes(1, 1);
    codes.setItem(0, 0, new QStandardItem(QStringLiteral("1001")));
    grid.setModel(&codes);
    EXPECT_EQ(grid.cellText(0, 0), "1001");
}

// The cells in view are measured as the grid draws them (formatted amounts
// included): a column set too narrow is found, the same column widened to
// its contents or marked as eliding is not, and a grid as wide as
// wholeWidth() shows every column without scrolling.
TEST(DataGrid, CutCellsAreFoundAndWholeWidthShowsEveryColumn)
{
    QStandardItemModel model(2, 3);
    model.setHorizontalHeaderLabels({"科目编号", "科目名称", "期末余额"});
    const char *names[] = {"其他应收款——备用金", "应付职工薪酬——工资及奖金"};
    for (int r = 0; r < 2; ++r) {
        model.setItem(r, 0, new QStandardItem(QString("112%1").arg(r)));
        model.setItem(r, 1, new QStandardItem(QString::fromUtf8(names[r])));
        auto *amount = new QStandardItem;
        amount->setData(1234567.5 * (r + 1), Qt::DisplayRole);
        model.setItem(r, 2, amount);
    }
    QWidget window;
    auto *grid = new DataGrid(&window);
    grid->setModel(&model);
    grid->setColumnFormat(2, "#,##0.00");
    for (int c = 0; c < 3; ++c)
        grid->view()->setColumnWidth(c, 60);
    window.resize(600, 300);
    grid->resize(600, 300);
    window.show();

    struct Case {
        const char *what;
        std::function<void()> change;
        QStringList cut;  // "row,column" of each cut cell
    } cases[] = {
        {"as set", [] {}, {"cell 0,1", "cell 1,1", "cell 0,2", "cell 1,2"}},
        {"names marked as eliding", [&] { grid->view()->setProperty("elidedColumns", QVariantList{1}); },
         {"cell 0,2", "cell 1,2"}},
        {"amounts widened", [&] { grid->widenToContents(2); }, {}},
        {"no mark, names widened",
         [&] {
             grid->view()->setProperty("elidedColumns", QVariant());
             grid->widenToContents(1);
         },
         {}},
    };
    for (const Case &c : cases) {
        c.change();
        QStringList found;
        for (const ad::testkit::CutText &cut : ad::testkit::cutTexts(&window))
            if (cut.where.startsWith("cell"))
                found << cut.where.section(' ', 0, 1);
        found.sort();
        QStringList expected = c.cut;
        expected.sort();
        EXPECT_EQ(found.join(" | ").toStdString(), expected.join(" | ").toStdString()) << c.what;
    }

    grid->resize(grid->wholeWidth(), 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->view()->horizontalScrollBar()->maximum(), 0);
}

namespace {

// A model that reads beside the grid, as the database models do: it says so
// by its readingText property and readingChanged.
class ReadingModel : public QStandardItemModel {
    Q_OBJECT
    Q_PROPERTY(QString readingText READ readingText)
public:
    using QStandardItemModel::QStandardItemModel;
    QString readingText() const { return m_text; }
    void say(const QString &text, int percent)
    {
        m_text = text;
        emit readingChanged(text, percent);
    }
signals:
    void readingChanged(const QString &what, int percent);

private:
    QString m_text;
};

} // namespace

// The grid shows what its model reads beside it, from the model it is given
// and as the model says more, until the model is done or another one comes.
TEST(DataGrid, SaysWhatItsModelReadsBesideIt)
{
    DataGrid grid;
    ReadingModel model(3, 2);
    model.say(QStringLiteral("正在排序"), -1);
    grid.setModel(&model);
    EXPECT_EQ(grid.readingShown(), QStringLiteral("正在排序"));
    model.say(QStringLiteral("正在读取"), 40);
    QApplication::processEvents();  // said from a paint too: shown from the event loop
    EXPECT_EQ(grid.readingShown(), QStringLiteral("正在读取"));
    model.say({}, -1);
    QApplication::processEvents();
    EXPECT_TRUE(grid.readingShown().isEmpty());
    model.say(QStringLiteral("正在排序"), -1);
    QApplication::processEvents();
    QStandardItemModel other(1, 1);
    grid.setModel(&other);
    EXPECT_TRUE(grid.readingShown().isEmpty()) << "another model's rows, the last one's gauge";
}

// A grid as it opens has no current cell: the first moving key moves as
// from the first cell, where a books grid's cursor starts (Qt's view would
// spend it going to the first cell, so the first Ctrl+End stayed at the top). The
// first shown column is where the cursor starts; a current cell the user
// chose is kept.
TEST(DataGrid, AFreshGridsFirstMovingKeyMovesFromItsFirstCell)
{
    struct Case {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int chosenRow;  // the current row before the key, -1 none
        std::function<bool(int row)> rowAfter;
        int columnAfter;
    };
    const int rows = 100;
    const Case cases[] = {
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, -1, [](int r) { return r == rows - 1; }, 2},
        {"Page Down", Qt::Key_PageDown, {}, -1, [](int r) { return r > 1; }, 1},
        {"Down", Qt::Key_Down, {}, -1, [](int r) { return r == 1; }, 1},
        {"Right", Qt::Key_Right, {}, -1, [](int r) { return r == 0; }, 2},
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, -1, [](int r) { return r == 0; }, 1},
        {"Down from a chosen row", Qt::Key_Down, {}, 5, [](int r) { return r == 6; }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStandardItemModel model(rows, 3);
        for (int r = 0; r < rows; ++r)
            for (int col = 0; col < 3; ++col)
                model.setItem(r, col, new QStandardItem(QString::number(r * 10 + col)));
        DataGrid grid;
        grid.setModel(&model);
        grid.view()->setColumnHidden(0, true);
        grid.resize(400, 300);
        grid.show();
        QTableView *view = grid.view();
        if (c.chosenRow >= 0)
            view->setCurrentIndex(model.index(c.chosenRow, 1));
        ASSERT_EQ(view->currentIndex().isValid(), c.chosenRow >= 0);
        view->setFocus();
        QTest::keyClick(view, c.key, c.modifiers);
        QApplication::processEvents();
        EXPECT_TRUE(c.rowAfter(view->currentIndex().row())) << "landed on row " << view->currentIndex().row();
        EXPECT_EQ(view->currentIndex().column(), c.columnAfter);
        if (c.key == Qt::Key_End)
            EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    }
}

// Ctrl+End pressed while the model counts its rows waits, and goes to the
// last row once the model says it counts no more, also where the last rows
// came before that word and changed no range of the scroll bar.
TEST(DataGrid, CtrlEndWhileCountingLandsOnTheLastRowWhenTheCountEnds)
{
    const int rows = 200;
    ReadingModel model(rows, 2);
    for (int r = 0; r < rows; ++r)
        model.setItem(r, 0, new QStandardItem(QString::number(r)));
    // No gauge shown meanwhile: its going would change the range by itself.
    model.setProperty("countsBeside", true);
    DataGrid grid;
    grid.setModel(&model);
    grid.resize(400, 300);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QTableView *view = grid.view();
    // Every row there and laid out: the count's end changes no range.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->verticalScrollBar()->maximum() > 0; }, 5000));
    QApplication::processEvents();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_LT(view->currentIndex().row(), rows - 1) << "went before the count ended";

    model.setProperty("countsBeside", false);
    model.say({}, -1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->currentIndex().row() == rows - 1; }, 5000))
        << "landed on row " << view->currentIndex().row();
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
}

#include "data_grid_test.moc"

