#include "platform/ui/data_grid.h"
#include "testkit/cut_texts.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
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

#include "data_grid_test.moc"

