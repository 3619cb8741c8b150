// Column and group formulas on a converted and ledgered sample project: the
// blocks equal the test's own SQL over FLZ and MXZ, a rerun replaces its
// block without touching the rows below, and formula columns beside a block
// extend over it.
#include "fetch/column_fetch.h"
#include "fetch/fetch_engine.h"
#include "fetch/paper_fixture_test.h"
#include "platform/office/appbook.h"
#include "platform/office/paper_window.h"
#include "platform/office/workbook_dump.h"
#include "testkit/adtool_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

using namespace ad;
using fetch::FetchContext;
using fetch::Tzworkf1;
using office::CellValue;

namespace {

struct Books : fetch::testing::PaperProject {
    Books() { fetch::installColumnFetch(fetch::fetchHooks()); }
    QString fileName(const QString &book) const { return QFileInfo(file(book)).fileName(); }
    FetchContext context(const QString &book, const QString &month) const
    {
        FetchContext c = paperContext(book);
        c.monthIndex = int(c.months.indexOf(month));
        return c;
    }
    // A user's paper with what the auditor typed into it.
    void addPaper(const QString &book, const std::function<void(office::Worksheet &)> &typed = {})
    {
        papers::PaperAdder(*db, site).addWorkbook(book, "A");
        if (!typed)
            return;
        auto wb = office::Workbook::open(file(book));
        typed(*wb->sheet(0));
        wb->save();
    }
    // Runs the paper for a month; returns the messages shown.
    QStringList run(const QString &book, const QString &month)
    {
        office::Appbook excel;
        FetchContext c = context(book, month);
        Tzworkf1 e(*db, excel, c);
        QStringList said;
        e.message = [&](const QString &m) { said << m; };
        e.zini();
        if (!e.RUN().ran)
            throw std::runtime_error("paper not run");
        return said;
    }
    std::unique_ptr<office::Workbook> open(const QString &book) const { return office::Workbook::open(file(book)); }
    int levelOneLength() const { return db->scalar("SELECT kmcd FROM kmcd ORDER BY bh LIMIT 1").toInt(); }
};

Books &books()
{
    static Books b;
    return b;
}

QString formula(const QString &header, const QStringList &body)
{
    return fetch::joinLines(QStringList{header} + body);
}

const QString kBalance = "+,期末借方余额";
const QString kLessCredit = "-,期末贷方余额";

// The balance column as the column formula must show it.
struct Line {
    QString code;
    double balance = 0;
};

QVector<Line> levelOneBalances(Books &b, const QString &month)
{
    QVector<Line> out;
    for (const QVariantList &r : b.db->rows("SELECT KMBH, COALESCE(QMJFYE, 0) - COALESCE(QMDFYE, 0) FROM flz WHERE "
                                            "length(KMBH) = ?1 AND YF = ?2 ORDER BY KMBH",
                                            {b.levelOneLength(), month}))
        out.append({r[0].toString(), r[1].toDouble()});
    return out;
}

// Row r of a block holds the code in column 2 and the balance in column 3
// (a balance of 0 leaves the cell as the fill down left it).
void expectBlock(const office::Worksheet &w, int firstRow, const QVector<Line> &expected, int balanceCol = 3)
{
    for (int j = 0; j < expected.size(); ++j) {
        const int row = firstRow + j;
        EXPECT_EQ(w.value(row, 2).text, expected[j].code) << row;
        if (expected[j].balance != 0) {
            EXPECT_EQ(w.value(row, balanceCol).type, CellValue::Number) << row;
            EXPECT_NEAR(w.value(row, balanceCol).number, expected[j].balance, 0.005) << row;
        }
    }
}

int rowsTaken(const office::Worksheet &w, const QString &cell)
{
    const office::CellPos p = *office::parseCell(cell);
    const QStringList l = fetch::formulaLines(w.comment(p.row, p.col)->text);
    EXPECT_TRUE(l.last().startsWith("已取行数：")) << l.last().toStdString();
    return l.last().mid(5).toInt();
}

// A picture of a filled paper for the documentation, when AD_SCREENSHOT_DIR is set.
void photograph(office::Workbook &wb, const QString &name)
{
    const QString dir = qEnvironmentVariable("AD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    office::PaperWindow w(&wb);
    w.resize(980, 520);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(200);
    QDir().mkpath(dir);
    w.grab().save(dir + "/" + name + ".png");
}

// Runs the paper's formulas in the open workbook (after `unsaved` changes
// it) where the run must fail; the workbook stays as it was. The message.
QString refusedRun(Books &b, const QString &book, const std::function<void(office::Workbook &)> &unsaved = {})
{
    office::Appbook excel;
    const int at = excel.open(b.file(book));
    if (unsaved)
        unsaved(*excel.item(at));
    const QStringList before = office::dumpWorkbook(*excel.item(at));
    FetchContext c = b.context(book, b.months.first());
    Tzworkf1 e(*b.db, excel, c);
    e.zini();
    QString said;
    try {
        e.RUN();
        ADD_FAILURE() << "the run should fail";
    } catch (const fetch::FetchError &err) {
        said = err.message();
    }
    // A saved paper is read again from its file.
    EXPECT_EQ(office::dumpWorkbook(*excel.item(at)), before);
    return said;
}

class ColumnFetch : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_GE(books().months.size(), 3); }
};

TEST_F(ColumnFetch, FillsLevelOneBalancesAndARerunReplacesTheBlock)
{
    Books &b = books();
    const QString book = "科目余额明细";
    b.addPaper(book, [](office::Worksheet &w) {
        w.setText(1, 1, "一级科目余额");
        w.setText(3, 1, "科目");
        w.setFormula(3, 4, "=C3*2");  // a formula column beside the block
        w.setText(4, 1, "合计");
        w.setNumber(4, 3, 123.45);
        w.setText(5, 1, "编制人");
    });
    const QString text = formula("---列取数---", {"---要标题---", "选取数据库：---", "计算库.分类帐", "取数：------", "第1列",
                                                  "+,科目编号", "第2列", kBalance, kLessCredit, "条件：------",
                                                  "and,0,科目编号,级次,1,0", "and,0,月份,月份字段,,0", "排序：------",
                                                  "科目编号", "取数行数：------"});
    b.put(book, "A", "B3", text);
    const QString first = b.months.first(), last = b.months.last();

    // The first run goes through adtool, as support would run it.
    const testkit::ToolRun r = testkit::runAdtool({"--home", b.project.install.root(), "fetch", "run", "--project",
                                                   b.project.key, "--paper", b.fileName(book), "--month", first});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QVector<Line> one = levelOneBalances(b, first);
    ASSERT_GE(one.size(), 5);
    // The completion line counts the block's rows and cells, not "0个单元格".
    EXPECT_TRUE(r.out.contains(QStringLiteral("完成取数：1个公式，"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("个单元格，1个数据块共%1行").arg(one.size() + 1))) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("，0个单元格"))) << r.out.toStdString();
    {
        auto wb = b.open(book);
        const office::Worksheet &w = *wb->sheet(0);
        EXPECT_EQ(rowsTaken(w, "B3"), one.size() + 1);
        EXPECT_EQ(w.value(4, 2).text, "+,科目编号");
        EXPECT_EQ(w.value(4, 3).text, "+,期末借方余额-,期末贷方余额");
        EXPECT_TRUE(w.style(4, 2).bold);
        EXPECT_EQ(w.style(5, 3).numberFormat, "#,##0.00_ ");
        expectBlock(w, 5, one);
        // Rows below moved down as a whole.
        const int below = 5 + int(one.size());
        EXPECT_EQ(w.value(below, 1).text, "合计");
        EXPECT_EQ(w.value(below, 3).number, 123.45);
        EXPECT_EQ(w.value(below + 1, 1).text, "编制人");
        EXPECT_EQ(w.formula(3, 4), "=C3*2");
        for (int row = 4; row < below; ++row)
            EXPECT_EQ(w.formula(row, 4), QString("=C%1*2").arg(row)) << row;
        EXPECT_TRUE(w.formula(below, 4).isEmpty());
        photograph(*wb, "fetch-column-block");
    }

    // Another month replaces the block exactly.
    EXPECT_TRUE(b.run(book, last).isEmpty());
    const QVector<Line> two = levelOneBalances(b, last);
    {
        auto wb = b.open(book);
        const office::Worksheet &w = *wb->sheet(0);
        EXPECT_EQ(rowsTaken(w, "B3"), two.size() + 1);
        expectBlock(w, 5, two);
        const int below = 5 + int(two.size());
        EXPECT_EQ(w.value(below, 1).text, "合计");
        EXPECT_EQ(w.value(below + 1, 1).text, "编制人");
        EXPECT_EQ(w.comments().size(), 1);
    }

    // The formula written anew keeps its row memory: the next run replaces
    // the block instead of stacking another one above it.
    QFile f(b.project.install.tempPath() + "/column.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    f.close();
    const testkit::ToolRun rewrite = testkit::runAdtool({"--home", b.project.install.root(), "fetch", "write", "--project",
                                                   b.project.key, "--paper", b.fileName(book), "--sheet", "A",
                                                   "--cell", "B3", "--text", f.fileName()});
    ASSERT_EQ(rewrite.code, 0) << rewrite.err.toStdString();
    EXPECT_EQ(rowsTaken(*b.open(book)->sheet(0), "B3"), two.size() + 1);
    b.run(book, last);
    EXPECT_EQ(b.open(book)->sheet(0)->value(5 + int(two.size()), 1).text, "合计");

    // A month without records removes the block; the paper is as typed.
    b.run(book, QString());
    auto wb = b.open(book);
    const office::Worksheet &w = *wb->sheet(0);
    EXPECT_EQ(rowsTaken(w, "B3"), 0);
    EXPECT_EQ(w.value(4, 1).text, "合计");
    EXPECT_EQ(w.value(4, 3).number, 123.45);
    EXPECT_EQ(w.value(5, 1).text, "编制人");
    EXPECT_EQ(w.usedRange().last.row, 5);
}

// Without "排序：------" the conditions still apply; two formulas on one
// sheet each keep their own block, the lower one moved by the upper.
TEST_F(ColumnFetch, TwoBlocksOnASheetAndConditionsWithoutSort)
{
    Books &b = books();
    const QString book = "两个列取数";
    b.addPaper(book);
    const QString month = b.months.value(1);
    const QString upper = formula("---列取数---", {"---不要标题---", "选取数据库：---", "计算库.分类帐", "取数：------",
                                                   "第1列", "+,科目编号", "第2列", kBalance, kLessCredit,
                                                   "条件：------", "and,0,科目编号,级次,1,0",
                                                   "and,0,月份,月份字段,,0", "取数行数：------"});
    const QString lower = formula("---列取数---", {"---要标题---", "选取数据库：---", "计算库.分类帐", "取数：------",
                                                   "第1列", "+,科目编号", "第3列", "+,科目名称", "+,本期借方发生额",
                                                   "条件：------", "and,0,科目编号,象,1002,0",
                                                   "and,0,月份,月份字段,,0", "排序：------", "科目编号",
                                                   "取数行数：------"});
    b.put(book, "A", "B2", upper);
    b.put(book, "A", "B4", lower);
    b.run(book, month);
    b.run(book, month);

    QVector<Line> one = levelOneBalances(b, month);
    const auto bank = b.db->rows("SELECT KMBH, KMMC, JFFSE FROM flz WHERE KMBH LIKE '1002%' AND YF = ?1 ORDER BY KMBH",
                                 {month});
    ASSERT_FALSE(bank.isEmpty());
    auto wb = b.open(book);
    const office::Worksheet &w = *wb->sheet(0);
    EXPECT_EQ(rowsTaken(w, "B2"), one.size() + 1);
    EXPECT_TRUE(w.value(3, 2).isEmpty());  // no title wanted: the row stays empty
    QVector<Line> shown;
    for (int j = 0; j < one.size(); ++j)
        shown.append({w.value(4 + j, 2).text, w.value(4 + j, 3).number});
    auto byCode = [](const Line &x, const Line &y) { return x.code < y.code; };
    std::sort(shown.begin(), shown.end(), byCode);
    std::sort(one.begin(), one.end(), byCode);
    for (int j = 0; j < one.size(); ++j) {
        EXPECT_EQ(shown[j].code, one[j].code);
        EXPECT_NEAR(shown[j].balance, one[j].balance, 0.005) << shown[j].code.toStdString();
    }

    // The lower formula moved down with the upper block and kept its own.
    const int lowerRow = 4 + int(one.size()) + 1;
    ASSERT_TRUE(w.comment(lowerRow, 2).has_value());
    EXPECT_EQ(rowsTaken(w, QString("B%1").arg(lowerRow)), bank.size() + 1);
    EXPECT_EQ(w.value(lowerRow + 1, 4).text, "+,科目名称+,本期借方发生额");
    for (int j = 0; j < bank.size(); ++j) {
        const QVariantList &x = bank[j];
        const double debit = x[2].toDouble();
        EXPECT_EQ(w.value(lowerRow + 2 + j, 2).text, x[0].toString());
        // A text and a number under one column: the text followed by the number.
        EXPECT_EQ(w.value(lowerRow + 2 + j, 4).text,
                  x[1].toString() + (debit != 0 ? QString::number(debit, 'g', 15) : QString()));
        EXPECT_TRUE(w.value(lowerRow + 2 + j, 3).isEmpty());  // column 2 is not in the formula
    }
    EXPECT_EQ(w.usedRange().last.row, lowerRow + 1 + int(bank.size()));
}

TEST_F(ColumnFetch, AdjustmentSourcesGetLinksToThePaper)
{
    Books &b = books();
    const QString book = "调整分录来源表";
    b.addPaper(book);
    const QString paper = b.file("货币资金");
    // What the roll-up leaves after two entries made on papers and one gathered.
    b.db->execute("DELETE FROM ztzflklink");
    b.db->execute("INSERT INTO ztzflklink (lx, yn, zlinkb, zlinks, bh) VALUES ('调整', '调整', ?1, '现金!r5c2', 1), "
                  "('重分类', '不调整', ?1, '银行!r7c3', 2), ('调整', '调整', '', '', 3)",
                  {paper});
    b.put(book, "A", "A1", formula("---列取数---", {"---要标题---", "选取数据库：---", "审计调整库.调整分录来源", "取数：------",
                                                 "第1列", "+,分录号", "第2列", "+,分录类型", "第3列", "+,底稿名称",
                                                 "第4列", "+,底稿表页", "条件：------", "排序：------", "分录号",
                                                 "取数行数：------"}));
    b.run(book, b.months.first());
    auto wb = b.open(book);
    const office::Worksheet &w = *wb->sheet(0);
    EXPECT_EQ(rowsTaken(w, "A1"), 4);
    const auto links = w.hyperlinks();
    ASSERT_EQ(links.size(), 2);
    const QString places[] = {"现金!r5c2", "银行!r7c3"};
    for (int j = 0; j < 2; ++j) {
        EXPECT_EQ(links[j].ref.first, (office::CellPos{3 + j, 4}));
        EXPECT_EQ(links[j].target, paper);
        EXPECT_EQ(links[j].location, places[j]);
        EXPECT_EQ(w.value(3 + j, 4).text, "来源");
        EXPECT_TRUE(w.value(3 + j, 3).isEmpty());
        EXPECT_EQ(w.value(3 + j, 1).number, j + 1);
    }
    // A gathered entry has no paper: no link, nothing in its place.
    EXPECT_EQ(w.value(5, 1).number, 3);
    EXPECT_TRUE(w.value(5, 4).isEmpty());
}

// A formula failing after a block moved rows puts the open, unsaved paper
// back as it was, moved rows and rewritten row memory included.
TEST_F(ColumnFetch, AFailingRunPutsMovedRowsBack)
{
    Books &b = books();
    const QString book = "失败还原";
    b.addPaper(book, [](office::Worksheet &w) { w.setText(2, 1, "下方"); });
    b.put(book, "A", "A1", formula("---列取数---", {"---要标题---", "选取数据库：---", "计算库.分类帐", "取数：------", "第1列",
                                                 "+,科目编号", "条件：------", "and,0,科目编号,级次,1,0",
                                                 "and,0,月份,月份字段,,0", "排序：------", "科目编号",
                                                 "取数行数：------"}));
    b.put(book, "A", "B2", formula("---单格取数---", {"选取数据库：---", "计算库.分类帐", "取数：------", "+,n,y,没有的字段",
                                                 "条件：------"}));
    const QString said = refusedRun(b, book, [](office::Workbook &wb) { wb.sheet(0)->setText(3, 1, "没保存的修改"); });
    EXPECT_TRUE(said.contains("没有的字段")) << said.toStdString();
}

// Cells the auditor merged inside a block hide what a rerun writes into
// them: the rerun stops with the range named and the workbook as it was.
TEST_F(ColumnFetch, AMergedRangeInTheBlocksWayStopsTheRun)
{
    Books &b = books();
    const QString book = "合并单元格";
    b.addPaper(book);
    b.put(book, "A", "B2", formula("---列取数---", {"---要标题---", "选取数据库：---", "计算库.分类帐", "取数：------", "第1列",
                                                 "+,科目编号", "条件：------", "and,0,科目编号,级次,1,0",
                                                 "and,0,月份,月份字段,,0", "排序：------", "科目编号",
                                                 "取数行数：------"}));
    b.run(book, b.months.first());
    {
        auto wb = b.open(book);
        wb->sheet(0)->merge({{5, 2}, {6, 2}});
        wb->save();
    }
    const QString said = refusedRun(b, book);
    EXPECT_TRUE(said.contains("B5:B6")) << said.toStdString();
    EXPECT_TRUE(said.contains("没有写入")) << said.toStdString();
}

// Three months side by side: run 0 fills every column, later runs only the
// group column; every month's figures equal the SQL cross table.
TEST_F(ColumnFetch, GroupFormulaLaysMonthsSideBySide)
{
    Books &b = books();
    const QString book = "分组取数表";
    b.addPaper(book, [](office::Worksheet &w) { w.setText(20, 1, "以下空白"); });
    const QStringList months = b.months.mid(0, 3);
    const QString group = formula("---分组取数---", {"选取数据库：---", "计算库.分类帐", "取数：------", "第1列", "+,科目编号",
                                                    "第2列(分组)", kBalance, kLessCredit, "条件：------",
                                                    "and,0,科目编号,级次,1,0", "and,0,月份,分组字段,,0",
                                                    "and,0,月份,区间," + months.first() + "-" + months.last() + ",0",
                                                    "排序：------", "科目编号", "取数行数：------"});
    b.put(book, "A", "B2", group);
    EXPECT_TRUE(b.run(book, months.first()).isEmpty());
    EXPECT_TRUE(b.run(book, months.first()).isEmpty());

    const auto values = b.db->rows("SELECT DISTINCT YF FROM flz WHERE length(KMBH) = ?1 AND YF BETWEEN ?2 AND ?3 "
                                   "ORDER BY YF",
                                   {b.levelOneLength(), months.first(), months.last()});
    auto wb = b.open(book);
    const office::Worksheet &w = *wb->sheet(0);
    int longest = 0;
    for (int g = 0; g < values.size(); ++g) {
        const QString month = values[g][0].toString();
        const QVector<Line> lines = levelOneBalances(b, month);
        longest = std::max(longest, int(lines.size()));
        const int col = g == 0 ? 4 : 4 + g;  // c + C for run 0, then one group column each
        EXPECT_EQ(w.value(3, col).text, month + "-分组 ") << g;
        for (int j = 0; j < lines.size(); ++j) {
            if (g == 0)
                EXPECT_EQ(w.value(4 + j, 3).text, lines[j].code + " ");
            if (lines[j].balance != 0)
                EXPECT_NEAR(w.value(4 + j, col).number, lines[j].balance, 0.005) << month.toStdString() << j;
            else
                EXPECT_TRUE(w.value(4 + j, col).isEmpty());
        }
    }
    ASSERT_EQ(values.size(), 3);
    EXPECT_EQ(w.value(3, 3).text, "科目编号");
    EXPECT_TRUE(w.style(3, 3).bold);
    EXPECT_EQ(rowsTaken(w, "B2"), longest + 1);
    EXPECT_EQ(w.value(20 + longest + 1, 1).text, "以下空白");
    photograph(*wb, "fetch-group-block");
}

// The block is as high as the longest value run, not the first.
TEST_F(ColumnFetch, GroupBlockFitsTheLongestRunAndMessagesWhereDue)
{
    Books &b = books();
    const QString month = b.months.first();
    const int length = b.levelOneLength();
    // One month's voucher lines per level-2 account: a parent whose first
    // account has fewer lines than a later one.
    QString parent;
    QVector<QVariantList> children;
    for (const QVariantList &p : b.db->rows("SELECT DISTINCT substr(KMBH, 1, ?1) FROM mxz ORDER BY 1", {length})) {
        children = b.db->rows("SELECT KMBH, COUNT(*), TOTAL(JFJE) - TOTAL(DFJE) FROM mxz WHERE KMBH LIKE ?1 || '%' "
                              "AND length(KMBH) = (SELECT kmcd FROM kmcd ORDER BY bh LIMIT 1 OFFSET 1) "
                              "AND PZRQ LIKE ?2 || '%' GROUP BY KMBH ORDER BY KMBH",
                              {p[0], month});
        int longest = 0;
        for (const QVariantList &c : children)
            longest = std::max(longest, c[1].toInt());
        if (children.size() >= 2 && children.first()[1].toInt() < longest) {
            parent = p[0].toString();
            break;
        }
    }
    ASSERT_FALSE(parent.isEmpty()) << "the sample has no level-2 accounts of uneven length";

    const QString book = "分组长短";
    b.addPaper(book, [](office::Worksheet &w) { w.setText(2, 1, "下方"); });
    b.put(book, "A", "A1", formula("---分组取数---", {"选取数据库：---", "计算库.明细帐", "取数：------", "第1列", "+,科目编号",
                                                "第2列(分组)", "+,借方金额", "-,贷方金额", "条件：------",
                                                "and,0,科目编号,分组字段,,0", "and,0,科目编号,象," + parent + ",0",
                                                "and,0,科目编号,级次,2,0", "and,0,日期,象," + month + ",0",
                                                "排序：------", "日期", "凭证编号", "取数行数：------"}));
    EXPECT_TRUE(b.run(book, month).isEmpty());
    auto paper = b.open(book);
    const office::Worksheet &w = *paper->sheet(0);
    int longest = 0;
    for (int g = 0; g < children.size(); ++g) {
        const int col = 3 + g, lines = children[g][1].toInt();
        longest = std::max(longest, lines);
        EXPECT_EQ(w.value(2, col).text, children[g][0].toString() + "-分组 ");
        double sum = 0;
        for (int row = 3; row < 3 + lines; ++row)
            sum += w.value(row, col).number;
        EXPECT_NEAR(sum, children[g][2].toDouble(), 0.005) << children[g][0].toString().toStdString();
    }
    EXPECT_EQ(rowsTaken(w, "A1"), longest + 1);
    EXPECT_EQ(w.value(2 + longest + 1, 1).text, "下方");

    // Without a sort the rows may not line up: said, and run anyway.
    b.addPaper("分组无排序");
    const QString noSort = formula("---分组取数---", {"选取数据库：---", "计算库.分类帐", "取数：------", "第1列(分组)",
                                                     "+,科目编号", "条件：------", "and,0,月份,分组字段,,0",
                                                     "and,0,科目编号,级次,1,0", "取数行数：------"});
    b.put("分组无排序", "A", "A1", noSort);
    EXPECT_EQ(b.run("分组无排序", month), QStringList{"没有排序条件，可能行对不齐"});
    EXPECT_GT(rowsTaken(*b.open("分组无排序")->sheet(0), "A1"), 1);

    const QString book2 = "没有分组字段";
    b.addPaper(book2);
    b.put(book2, "A", "A1", formula("---分组取数---", {"选取数据库：---", "计算库.分类帐", "取数：------", "第1列", "+,科目编号",
                                                 "条件：------", "and,0,科目编号,级次,1,0", "排序：------",
                                                 "取数行数：------"}));
    EXPECT_EQ(b.run(book2, month), QStringList{"没有分组条件"});
    EXPECT_EQ(b.open(book2)->sheet(0)->usedRange().last.row, 0);  // nothing written
}

} // namespace
