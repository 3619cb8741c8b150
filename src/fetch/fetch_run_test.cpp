// Running and writing fetch formulas on a converted and ledgered sample
// project: every figure equals the test's own SQL over FLZ and MXZ, runs are
// repeatable and all or nothing, and formulas are written as hidden,
// coloured comments (Excel) or Word comments at the insertion point.
#include "fetch/fetch_engine.h"
#include "fetch/fetch_session.h"
#include "fetch/paper_fixture_test.h"
#include "testkit/flow_test_fixture.h"
#include "papers/paper_adding.h"
#include "papers/paper_name.h"
#include "platform/office/appbook.h"
#include "platform/office/appword.h"
#include "platform/office/paper_window.h"
#include "platform/office/workbook_dump.h"
#include "projects/project_registration.h"
#include "projects/wizard_papers.h"
#include "testkit/adtool_run.h"
#include "testkit/file_and_row_checks.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QToolTip>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cmath>

using namespace ad;
using fetch::FetchContext;
using fetch::Tzworkf1;

namespace {

// Each run builds its own Appbook, context and engine, since an engine serves one operation only.
// The results a test reads afterwards come from the paper file, which it has to open again.
struct Sample : fetch::testing::PaperProject {
    fetch::RunReport run(const QString &book, const QString &month = {}, const QString &onlySheet = {})
    {
        office::Appbook excel;
        FetchContext c = context(book);
        // A month that is not in the list gives index -1, which the context reads as no current
        // month. With no month given, the month of the fixture's context stands.
        if (!month.isEmpty())
            c.monthIndex = int(c.months.indexOf(month));
        // An empty name leaves the choice of sheets to zwork1_dqy.
        c.runSheet = onlySheet;
        Tzworkf1 e(*db, excel, c);
        // zini has to come before RUN: it prepares the engine and drops prepared queries.
        e.zini();
        return e.RUN();
    }
    double number(const QString &sql, const QVariantList &params = {})
    {
        // The figure loop hands the month to each statement, but some, such as "SELECT 0", have no
        // placeholder. Values are bound only where ?1 occurs. A NULL result turns into 0.
        return db->scalar(sql, sql.contains("?1") ? params : QVariantList()).toDouble();
    }
};

// Built on first use and shared by all tests of this program. Papers added by one test stay in the
// project for the next, so each test needs book names of its own.
Sample &sample()
{
    static Sample s;
    return s;
}

QString lines(const QStringList &l)
{
    return fetch::joinLines(l);
}

// A single-cell formula over a source with take and condition lines.
QString single(const QString &source, const QStringList &takes, const QStringList &conditions)
{
    return lines(QStringList{"---单格取数---", "选取数据库：---", source, "取数：------"} + takes +
                 QStringList{"条件：------"} + conditions);
}

// A prefix match, so one filter serves both a month field and a date field that starts with the
// month. The two NOT LIKE parts leave out rows whose field ends in 导入 or 继承.
const char *kMonthFilter = " LIKE ?1 || '%' AND %1 NOT LIKE '%导入' AND %1 NOT LIKE '%继承'";
QString monthOf(const QString &field)
{
    // arg replaces both %1 marks and leaves ?1 for binding: YF gives "YF LIKE ?1 || '%' AND YF NOT
    // LIKE ... AND YF NOT LIKE ...". The result has no brackets of its own, so it may only be
    // joined with AND, and an OR beside it needs brackets.
    return field + QString::fromUtf8(kMonthFilter).arg(field);
}

// Compares files byte for byte, so even a save that leaves the content alone would show if it
// changed the bytes.
QByteArray digest(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

class FetchRun : public ::testing::Test {
protected:
    // A failed assertion here skips the test body. Two months are needed because the tests tell
    // the first from the last; with one month, both would name the same book.
    void SetUp() override { ASSERT_GE(sample().months.size(), 2); }
};

// One run covers single-cell figures, a text take, paper areas and the special formulas. The same
// paper is then run again unchanged, and once more for another month on one sheet.
TEST_F(FetchRun, FillsEveryKindFromTheBooksAndRepeats)
{
    Sample &s = sample();
    const QString book = "取数测试";
    const QString first = s.months.first(), last = s.months.last();
    s.addPaper(book, {"A", "B"});
    s.addPaper("附表", {"S1"});
    // The two month books hold the same area name with different text, so the text that arrives
    // shows which month's book was read.
    s.addPaper(first + "月份计算报表", {"S1"});
    s.addPaper(last + "月份计算报表", {"S1"});
    s.edit("附表", [](office::Workbook &wb) {
        office::Worksheet *w = wb.sheet(0);
        w->setNumber(1, 1, 42.5);
        // Each cell gets a different number, so a shifted or transposed copy is noticed: row 2,
        // column 1 of the block is B5 and holds 21.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 2; ++c)
                w->setNumber(3 + r, 1 + c, r * 10 + c);
        wb.setDefinedName("合计", "S1!$A$1");
        // A block of three rows by two columns. The formula in C3 of sheet A will fill C3:D5, so
        // the other formulas must stay out of that range.
        wb.setDefinedName("明细", "S1!$A$3:$B$5");
    });
    s.edit(first + "月份计算报表", [](office::Workbook &wb) {
        wb.sheet(0)->setText(1, 1, "首月");
        wb.setDefinedName("期末", "S1!$A$1");
    });
    s.edit(last + "月份计算报表", [](office::Workbook &wb) {
        wb.sheet(0)->setText(1, 1, "末月");
        wb.setDefinedName("期末", "S1!$A$1");
    });
    s.edit(book, [](office::Workbook &wb) {
        // B9 computes to 0. If a run skipped zero results, this old figure would survive and the
        // check would fail.
        wb.sheet(0)->setNumber(9, 2, 999);  // a figure an earlier run left
        wb.sheet(1)->setText(1, 5, "本页");
        wb.setDefinedName("本页", "B!$E$1");
        // A20 later gets an adjustment comment. The text must still be there after the run, which
        // shows that the cell was not emptied.
        wb.sheet(0)->setText(20, 1, "调整");
    });

    const QString flz = "计算库.分类帐", mxz = "计算库.明细帐";
    // The parts are joiner, opening bracket, field, comparison, value and closing bracket. The
    // value is empty because 月份字段 takes the current month.
    const QString month = "and,0,月份,月份字段,,0";
    // Each figure pairs a formula with SQL written by hand. A take line is sign, absolute value,
    // numeric, field: "-,y,y,本期贷方发生额" becomes -ABS(TOTAL(DFFSE)). Among the conditions, 象 is a
    // prefix match, 区间 includes both ends, and 级次 1 compares the code length with the first row of
    // kmcd.
    struct Figure {
        QString cell, text, sql;
    } figures[] = {
        {"B2", single(flz, {"+,n,y,本期借方发生额", "-,n,y,本期贷方发生额"}, {"and,0,科目编号,=,1002,0", month}),
         "SELECT TOTAL(JFFSE) - TOTAL(DFFSE) FROM flz WHERE KMBH = '1002' AND " + monthOf("YF")},
        {"B3", single(flz, {"-,y,y,本期贷方发生额"}, {"and,0,科目编号,象,6001,0", month}),
         "SELECT -ABS(TOTAL(DFFSE)) FROM flz WHERE KMBH LIKE '6001%' AND " + monthOf("YF")},
        {"B4", single(flz, {"+,n,y,期末借方余额", "-,n,y,期末贷方余额"}, {"and,0,科目编号,级次,1,0", month}),
         "SELECT TOTAL(QMJFYE) - TOTAL(QMDFYE) FROM flz WHERE length(KMBH) = (SELECT kmcd FROM kmcd ORDER BY bh "
         "LIMIT 1) AND " + monthOf("YF")},
        {"B5", single(flz, {"+,n,y,本期借方发生额"}, {"and,0,科目编号,区间,1001-1122,0", month}),
         "SELECT TOTAL(JFFSE) FROM flz WHERE KMBH BETWEEN '1001' AND '1122' AND " + monthOf("YF")},
        {"B6", single(mxz, {"+,n,y,借方金额"}, {"and,0,科目编号,象,1122,0", "and,0,日期,月份字段,,0", "and,0,标志,=,2,0"}),
         "SELECT TOTAL(JFJE) FROM mxz WHERE KMBH LIKE '1122%' AND BZ = 2 AND " + monthOf("PZRQ")},
        {"B9", single(flz, {"+,n,y,本期借方发生额", "-,n,y,本期借方发生额"}, {month}), "SELECT 0"},
        // A row with both brackets is a group of its own; the next two rows form another.
        {"B10",
         single(mxz, {"+,n,y,贷方金额"},
                {"and,1,科目编号,象,1002,1", "and,1,借方金额,>,0,0", "or,0,贷方金额,>,0,1", "and,0,日期,月份字段,,0"}),
         "SELECT TOTAL(DFJE) FROM mxz WHERE KMBH LIKE '1002%' AND (JFJE > 0 OR DFJE > 0) AND " + monthOf("PZRQ")},
        // Every voucher line of the year, debit less credit: balanced books tie out at exactly 0.
        {"B11", single(mxz, {"+,n,y,借方金额", "-,n,y,贷方金额"}, {"and,0,标志,=,2,0"}), "SELECT 0"},
    };
    for (const Figure &f : figures)
        s.put(book, "A", f.cell, f.text);
    // The third part of the take is n, so the field is taken as text. It is kept out of the
    // figures because they are all checked as numbers.
    s.put(book, "A", "B7", single(flz, {"+,n,n,科目名称"}, {"and,0,科目编号,=,1001,0", month}));
    s.put(book, "A", "C1", lines({"---工作底稿取数---", "审计阶段：----", s.phase, "审计项：-----", "附表", "区域：------", "合计"}));
    s.put(book, "A", "C3", lines({"---工作底稿取数---", "审计阶段：----", s.phase, "审计项：-----", "附表", "区域：------", "明细"}));
    // Position 1 must reach the first month's book and -1 the last month's; the book name is given
    // without its month part.
    s.put(book, "A", "E1", fetch::renderPaperArea(s.phase, "报表", "期末", 1));
    s.put(book, "A", "E2", fetch::renderPaperArea(s.phase, "报表", "期末", -1));
    // No book defines this area. The run must still succeed and leave the cell empty, unlike an
    // unknown database field, which fails the whole run.
    s.put(book, "A", "E3", fetch::renderPaperArea(s.phase, "附表", "没有的区域", std::nullopt));
    // The area is read from the workbook that is being run, across to its sheet B.
    s.put(book, "A", "E4", fetch::renderPaperArea(s.phase, fetch::label::ownBook, "本页", std::nullopt));
    // The kinds are consecutive and fill A1 downwards: kind 16, the current month, lands in A7.
    for (int kind = fetch::RunDate; kind <= fetch::CurrentMonth; ++kind)
        s.put(book, "B", QString("A%1").arg(kind - 9), fetch::renderSpecial(kind));
    // Comments that a run leaves alone, as their own commands place them.
    s.edit(book, [](office::Workbook &wb) {
        wb.sheet(0)->setComment(20, 1, lines({"---调整分录---", "调整分录取数：------"}));
        wb.sheet(0)->setComment(21, 1, fetch::renderLocation(fetch::ReportNote, 2, 3));
        wb.sheet(0)->setComment(22, 1, lines({"---审计标识---", "时间：---2024年01月01日-10:00:00",
                                               "审计标识内容：---核对", "执行人：---"}));
    });

    const fetch::RunReport report = s.run(book);
    ASSERT_TRUE(report.ran);
    // A note would mean that a formula was passed over, so the comments in A20 to A22 must not
    // produce one either.
    EXPECT_TRUE(report.notes.isEmpty()) << report.notes.join('\n').toStdString();

    auto wb = office::Workbook::open(s.file(book));
    office::Worksheet *a = wb->sheet("A");
    for (const Figure &f : figures) {
        const office::CellPos p = *office::parseCell(f.cell);
        // The run used the context's own month, and the expected value is taken for the first
        // month, so the two must agree.
        const double expected = s.number(f.sql, {first});
        // The type tells a written 0 from a cell left empty. This matters for B11, which held
        // nothing before the run.
        EXPECT_EQ(a->value(p.row, p.col).type, office::CellValue::Number) << f.cell.toStdString();
        EXPECT_NEAR(a->value(p.row, p.col).number, expected, 0.005) << f.cell.toStdString();
        // The figure to the cent, as the books hold it.
        const double figure = a->value(p.row, p.col).number;
        // The tolerance above would let binary remainders through. A sum of 0.1 and 0.2 is
        // 0.30000000000000004, which differs from its rounded 0.3 and fails here.
        EXPECT_EQ(figure, std::round(figure * 100) / 100) << f.cell.toStdString();
        EXPECT_EQ(a->style(p.row, p.col).hAlign, "center");
        EXPECT_TRUE(a->style(p.row, p.col).wrap);
    }
    // Guards the sample data: without movement on account 1002, B2 would compare 0 with 0 and
    // prove nothing.
    EXPECT_NE(s.number(figures[0].sql, {first}), 0.0);
    EXPECT_EQ(a->value(7, 2).text,
              s.db->scalar("SELECT KMMC FROM flz WHERE KMBH = '1001' AND " + monthOf("YF"), {first}).toString());
    EXPECT_EQ(a->value(1, 3).number, 42.5);
    // The block keeps its shape from the formula's cell onwards: 21 from B5 of the source must
    // arrive in D5.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(a->value(3 + r, 3 + c).number, r * 10 + c);
    EXPECT_EQ(a->value(1, 5).text, "首月");
    EXPECT_EQ(a->value(2, 5).text, "末月");
    EXPECT_TRUE(a->value(3, 5).isEmpty());  // area not found: emptied
    EXPECT_EQ(a->value(4, 5).text, "本页");
    EXPECT_EQ(a->value(20, 1).text, "调整");
    // A location comment marks a place and brings no value, so its cell stays empty.
    EXPECT_TRUE(a->value(21, 1).isEmpty());

    office::Worksheet *b = wb->sheet("B");
    const FetchContext c = s.context(book);
    // Both halves of the index may be NULL, and joining a NULL would make the whole result NULL,
    // hence COALESCE. Without a row, value(0) gives an empty text.
    const QString index =
        s.db->rows("SELECT COALESCE(sy1, '') || COALESCE(sy2, '') FROM zsjk2 WHERE sjjdname = ?1 AND bookname = ?2 "
                   "AND sheetname = 'B'",
                   {s.phase, book})
            .value(0)
            .value(0)
            .toString();
    // In the order of the kinds, so entry i belongs in row i + 1. The first is a fixed time, which
    // works because the context sets the clock. A month beginning 202401 would show as 2024年01月.
    const QStringList specials = {"2024年03月05日-09:07:03", index, c.sjnd, c.xmmc, c.hyname, QString(),
                                  first.left(4) + "年" + first.mid(4, 2) + "月"};
    for (int i = 0; i < specials.size(); ++i)
        EXPECT_EQ(b->value(i + 1, 1).text, specials[i]) << i;
    // An empty period would equal an unfilled cell, and the comparison above would pass without a
    // value.
    EXPECT_FALSE(c.sjnd.isEmpty());

    // A second run gives the same workbook.
    const QStringList before = office::dumpWorkbook(*wb);
    // Lets go of the loaded workbook before the file is run again. The sheets a and b belong to it
    // and must not be used from here on.
    wb.reset();
    s.run(book);
    // Content is compared rather than bytes. A run that added to old values or laid the area block
    // elsewhere would differ here.
    EXPECT_EQ(office::dumpWorkbook(*office::Workbook::open(s.file(book))), before);

    // Another month changes sheet A only where month conditions apply; a run
    // of sheet B alone leaves sheet A as it was.
    const QByteArray sheetA = office::dumpWorkbook(*office::Workbook::open(s.file(book))).filter("A!").join('\n').toUtf8();
    // Sheet A has formulas that depend on the month, so running it by mistake would change its
    // figures.
    s.run(book, last, "B");
    auto after = office::Workbook::open(s.file(book));
    EXPECT_EQ(office::dumpWorkbook(*after).filter("A!").join('\n').toUtf8(), sheetA);
    // Shows that sheet B really was run for the other month; an unchanged sheet A alone would also
    // fit a run that did nothing.
    EXPECT_EQ(after->sheet("B")->value(7, 1).text, last.left(4) + "年" + last.mid(4, 2) + "月");
}

// Each bad paper also holds a good formula in B2. It may already be computed when C3 fails, so an
// unchanged file shows that a run keeps all of its results or none.
TEST_F(FetchRun, AMalformedOrFailingFormulaLeavesThePaperAsItWas)
{
    Sample &s = sample();
    const QString flz = "计算库.分类帐";
    const QString good = single(flz, {"+,n,y,本期借方发生额"}, {"and,0,科目编号,=,1002,0"});
    struct Case {
        QString name, text, message;
    } cases[] = {
        {"坏行", single(flz, {"+,n,y,"}, {}), "工作表“A”单元格C3：第5行：取数行没有字段名"},
        {"坏源", single("计算库.没有的帐", {"+,n,y,本期借方发生额"}, {}),
         "工作表“A”单元格C3：数据来源“计算库.没有的帐”不是已登记的数据库"},
        {"坏字段", single(flz, {"+,n,y,没有的字段"}, {}), "工作表“A”单元格C3：第5行：字段“没有的字段”不在“计算库.分类帐”中"},
        {"坏条件", single(flz, {"+,n,y,本期借方发生额"}, {"and,0,没有的字段,=,1,0"}),
         "工作表“A”单元格C3：第7行：条件字段“没有的字段”不在“计算库.分类帐”中"},
        {"坏值", single(flz, {"+,n,y,本期借方发生额"}, {"and,0,本期借方发生额,>,abc,0"}), "工作表“A”单元格C3："},
    };
    for (const Case &c : cases) {
        const QString book = "坏公式" + c.name;
        s.addPaper(book, {"A"});
        s.put(book, "A", "B2", good);
        // Written as a user's own text would be: the writer refuses bad texts.
        s.edit(book, [&](office::Workbook &wb) { wb.sheet(0)->setComment(3, 3, c.text); });
        const QByteArray before = digest(s.file(book));
        const testkit::ToolRun r = testkit::runAdtool({"--home", s.project.install.root(), "fetch", "run", "--project",
                                                       s.project.key, "--paper", QFileInfo(s.file(book)).fileName()});
        EXPECT_EQ(r.code, 1) << c.name.toStdString();
        // Only the start of the message is compared. For 坏值 that is just the sheet and cell, as
        // the reason comes from the evaluation and is not fixed here.
        EXPECT_TRUE(r.err.startsWith(c.message)) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains("完成取数"));
        EXPECT_EQ(digest(s.file(book)), before) << c.name.toStdString();

        const testkit::ToolRun check = testkit::runAdtool({"--home", s.project.install.root(), "fetch", "check",
                                                           s.file(book), "--project", s.project.key});
        // The check finds bad lines and names that do not resolve. In 坏值 all names are known; the
        // text abc against an amount fails only when the formula is evaluated, so the check
        // reports no error.
        EXPECT_EQ(check.out.contains("\t错误\t"), c.name != "坏值") << check.out.toStdString();
    }
    // A good paper through adtool: the same figure as the SQL.
    const QString book = "好公式";
    s.addPaper(book, {"A"});
    s.put(book, "A", "B2", good);
    const testkit::ToolRun r = testkit::runAdtool({"--home", s.project.install.root(), "fetch", "run", "--project",
                                                   s.project.key, "--paper", QFileInfo(s.file(book)).fileName()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("完成取数"));
    // The formula has no month condition, so the expected sum runs over all months.
    EXPECT_NEAR(office::Workbook::open(s.file(book))->sheet(0)->value(2, 2).number,
                s.number("SELECT TOTAL(JFFSE) FROM flz WHERE KMBH = '1002'"), 0.005);
}

TEST_F(FetchRun, WritesHiddenColouredCommentsAndAsksBeforeAnotherKind)
{
    Sample &s = sample();
    const QString book = "写公式";
    s.addPaper(book, {"A"});
    // All writes go to the same cell, so each call meets the formula that the previous one left.
    auto write = [&](const QStringList &more) {
        return testkit::runAdtool(QStringList{"--home", s.project.install.root(), "fetch", "write", "--project",
                                              s.project.key, "--paper", QFileInfo(s.file(book)).fileName(), "--sheet",
                                              "A", "--cell", "B5"} +
                                  more);
    };
    for (int kind = fetch::RunDate; kind <= fetch::CurrentMonth; ++kind) {
        // From the second round on the cell holds another kind, so without --yes the write would
        // be refused.
        ASSERT_EQ(write({"--kind", QString::number(kind), "--yes"}).code, 0);
        // The workbook is a temporary that ends with this statement, so the text is copied out and
        // no pointer to the comment is kept.
        const QString text = office::Workbook::open(s.file(book))->sheet(0)->comment(5, 2)->text;
        EXPECT_EQ(fetch::formulaKind(text), kind);
        // Each line of the stored text ends with a line break, the last one included.
        EXPECT_EQ(text, fetch::formulaLines(fetch::renderSpecial(kind)).join('\n') + "\n");
    }
    // Another kind without a Yes keeps the old formula and says so.
    const QByteArray written = testkit::fileDigest(s.file(book));
    // The cell holds kind 16 after the loop, so both kinds here differ from it. Kind 6 also needs
    // a size in rows and columns. Neither call may change the file.
    for (const QStringList &other : {QStringList{"--kind", "10"}, QStringList{"--kind", "6", "--rows", "2", "--cols", "2"}}) {
        const testkit::ToolRun no = write(other);
        EXPECT_NE(no.code, 0) << no.out.toStdString();
        EXPECT_TRUE(no.err.contains("新取数公式类型与原类型不一致，是否做？"));
        EXPECT_TRUE(no.err.contains("B5 的公式没有改写")) << no.err.toStdString();
        EXPECT_FALSE(no.out.contains("已写入公式"));
        EXPECT_EQ(testkit::fileDigest(s.file(book)), written);
    }

    QFile f(s.project.install.tempPath() + "/formula.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QString text = single("计算库.分类帐", {"+,n,y,本期借方发生额", "-,n,y,本期贷方发生额"},
                                {"and,0,科目编号,=,1002,0", "and,0,月份,月份字段,,0", "and,0,科目名称,不空,,0"});
    f.write(text.toUtf8());
    f.close();
    ASSERT_EQ(write({"--text", f.fileName(), "--yes"}).code, 0);
    const office::Comment c = *office::Workbook::open(s.file(book))->sheet(0)->comment(5, 2);
    EXPECT_FALSE(c.visible);
    EXPECT_EQ(c.width, 200);
    // Eight lines of 22 make 176, although the text itself has ten lines: the height is an
    // estimate, not a line count.
    EXPECT_EQ(c.height, 22 * (2 + 2 * 3));
    QStringList coloured;
    for (const office::CommentColour &k : c.colours) {
        EXPECT_EQ(k.colorIndex, 33);
        // A colour run is a start and a length in the comment text. Cutting those pieces out shows
        // that the offsets meet the headings exactly, and that the kind line and the data lines
        // stay uncoloured.
        coloured << c.text.mid(k.start, k.length);
    }
    EXPECT_EQ(coloured, (QStringList{"选取数据库：---", "取数：------", "条件：------"}));

    // The smallest comment is five lines high.
    ASSERT_EQ(write({"--kind", "12", "--yes"}).code, 0);
    EXPECT_EQ(office::Workbook::open(s.file(book))->sheet(0)->comment(5, 2)->height, 110);
}

TEST_F(FetchRun, WordCommentsAtOnePointTheLowerIsReadBothReplaced)
{
    Sample &s = sample();
    papers::PaperAdder adder(*s.db, s.site);
    const papers::AddedPaper added = adder.addWord("说明");
    {
        auto doc = office::Document::open(added.file);
        // The text has seven characters, so offsets 6 to 7 cover the closing colon. Two comments
        // share that place and a third lies apart on the first two characters.
        const int p = doc->appendParagraph("货币资金余额：");
        doc->addComment(office::TextRange::within(p, 6, 7), fetch::renderSpecial(fetch::AuditPeriod));
        doc->addComment(office::TextRange::within(p, 6, 7), fetch::renderSpecial(fetch::ProjectName));
        doc->addComment(office::TextRange::within(p, 0, 2), fetch::renderSpecial(fetch::Industry));
        doc->save();
    }
    auto doc = office::Document::open(added.file);
    const int p = doc->paragraphCount() - 1;
    // Offset 7 is the end of the range and still counts as inside. Of the two comments there, the
    // one added first is found. The result is 1-based, with 0 for none, hence at - 1 below.
    const int at = Tzworkf1::zwordgetcomment(*doc, office::TextRange::within(p, 7, 7));
    ASSERT_GT(at, 0);
    EXPECT_EQ(fetch::formulaKind(doc->comments()[at - 1].text), fetch::AuditPeriod);
    // Offset 4 lies between the two commented places.
    EXPECT_EQ(Tzworkf1::zwordgetcomment(*doc, office::TextRange::within(p, 4, 4)), 0);
    // The document is released before the tool opens and rewrites the same file.
    doc.reset();

    // Writes at offset 6, the start of the range, so both edges are covered by this test. The old
    // comment is of another kind, hence --yes.
    const testkit::ToolRun r = testkit::runAdtool({"--home", s.project.install.root(), "fetch", "write", "--project",
                                                   s.project.key, "--paper", QFileInfo(added.file).fileName(), "--at",
                                                   QString("%1:6").arg(p), "--kind", "16", "--yes"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    doc = office::Document::open(added.file);
    QList<int> kinds;
    for (const office::DocumentComment &c : doc->comments())
        kinds << fetch::formulaKind(c.text);
    // The order of the comments after the rewrite is not part of the check. Both comments at the
    // colon must be gone and the distant one kept.
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (QList<int>{fetch::Industry, fetch::CurrentMonth}));
}

// The statement stage registers its workbooks: every sheet in its order as
// a worksheet row, whatever rows the book had before.
TEST_F(FetchRun, RegistersEverySheetOfAWorkbook)
{
    Sample &s = sample();
    const QString book = "登记测试";
    s.addPaper(book, {"甲", "乙"});
    // The third sheet is added to the workbook alone, so the index still knows two sheets until
    // the registration below.
    s.edit(book, [](office::Workbook &wb) { wb.addSheet("丙"); });
    office::Appbook excel;
    FetchContext c = s.context(book);
    Tzworkf1 e(*s.db, excel, c);
    e.zini();
    e.zinsertbookname(s.phase, book, "7");
    // The method takes the path without its extension, so the last five characters are cut off.
    e.zinsertbooksheetname(s.phase, book, s.file(book).chopped(5));
    EXPECT_EQ(s.db->rows("SELECT bookbh, onlyone FROM zsjk1 WHERE sjjdname = ?1 AND bookname = ?2", {s.phase, book}),
              (QVector<QVariantList>{{7, 1}}));
    // Sheets are numbered from 1 in workbook order, and type 4 stands for an Excel sheet as in
    // zwork1_dglx. Exactly three rows means the old ones were replaced, not added to.
    EXPECT_EQ(s.db->rows("SELECT sheetname, sheetbh, sheetlx FROM zsjk2 WHERE sjjdname = ?1 AND bookname = ?2 "
                         "ORDER BY sheetbh",
                         {s.phase, book}),
              (QVector<QVariantList>{{"甲", 1, 4}, {"乙", 2, 4}, {"丙", 3, 4}}));
    // A workbook that is not there changes nothing.
    e.zinsertbooksheetname(s.phase, book, s.file("没有的底稿").chopped(5));
    // The three rows survive, so old rows must not be deleted before the workbook is known to be
    // there.
    EXPECT_EQ(s.db->scalar("SELECT COUNT(*) FROM zsjk2 WHERE sjjdname = ?1 AND bookname = ?2", {s.phase, book}), 3);
}

TEST_F(FetchRun, FilledPaperShowsItsFormulaOnHover)
{
    Sample &s = sample();
    const QString book = "货币资金审定表";
    s.addPaper(book, {"审定表"});
    s.edit(book, [](office::Workbook &wb) {
        office::Worksheet *w = wb.sheet(0);
        w->setText(1, 1, "货币资金审定表");
        w->setText(2, 1, "项目");
        w->setText(2, 2, "本月借方");
        w->setText(2, 3, "本月贷方");
        w->setText(3, 1, "银行存款");
        w->setText(4, 1, "审计期间");
        w->setColumnWidth(1, 14);
        w->setColumnWidth(2, 16);
        w->setColumnWidth(3, 16);
    });
    const QString debit = single("计算库.分类帐", {"+,n,y,本期借方发生额"},
                                 {"and,0,科目编号,=,1002,0", "and,0,月份,月份字段,,0"});
    s.put(book, "审定表", "B3", debit);
    s.put(book, "审定表", "C3",
          single("计算库.分类帐", {"+,n,y,本期贷方发生额"}, {"and,0,科目编号,=,1002,0", "and,0,月份,月份字段,,0"}));
    s.put(book, "审定表", "B4", fetch::renderSpecial(fetch::AuditPeriod));
    ASSERT_TRUE(s.run(book).ran);

    auto wb = office::Workbook::open(s.file(book));
    // The window works on a workbook it does not own. Declared after wb, it is destroyed first.
    office::PaperWindow w(wb.get());
    w.resize(820, 420);
    w.move(40, 40);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Model indexes count from 0, so this is B3; setActiveCell below counts from 1 and names the
    // same cell as {3, 2}.
    const QModelIndex cell = w.model()->index(2, 1);
    EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), fetch::formulaLines(debit).join('\n') + "\n");
    // The grid shows up to 15 significant digits, so the expected number is formatted the same
    // way.
    EXPECT_EQ(cell.data(Qt::DisplayRole).toString(),
              QString::number(s.number("SELECT TOTAL(JFFSE) FROM flz WHERE KMBH = '1002' AND " + monthOf("YF"),
                                       {s.months.first()}),
                              'g', 15));

    // A picture of the paper with the formula shown as on hover, for the
    // documentation when AD_SCREENSHOT_DIR is set.
    const QString dir = qEnvironmentVariable("AD_SCREENSHOT_DIR");
    // A normal test run ends here; what follows only makes the picture and checks nothing.
    if (dir.isEmpty())
        return;
    w.setActiveCell({3, 2});
    w.activateWindow();
    QTest::qWait(300);
    const QRect r = w.grid()->visualRect(cell);
    QTest::mouseMove(w.grid()->viewport(), r.center());
    QTest::qWait(300);
    // The tooltip is also shown directly, with a long display time, so the picture does not depend
    // on the hover delay.
    QToolTip::showText(w.grid()->viewport()->mapToGlobal(r.center()), cell.data(Qt::ToolTipRole).toString(),
                       w.grid()->viewport(), r, 60000);
    QTest::qWait(1200);
    QDir().mkpath(dir);
    QScreen *screen = QGuiApplication::primaryScreen();
    // The window starts at 40, 40 and measures 820 by 420, so its content ends at about 860 by 460
    // and fits into this part of the screen.
    QPixmap shot = screen->grabWindow(0).copy(QRect(0, 0, 900, 520));
    if (QGuiApplication::platformName() == "offscreen") {
        // On the offscreen platform the picture is put together from the widgets. Tooltips are
        // windows of their own and missing from this grab, so they are painted on top, with their
        // screen position converted to the window's.
        shot = w.grab();
        QPainter p(&shot);
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->isVisible() && t->windowType() == Qt::ToolTip)
                p.drawPixmap(w.mapFromGlobal(t->geometry().topLeft()), t->grab());
    }
    shot.save(dir + "/fetch-filled-paper-formula-comment.png");
}

} // namespace
