// Word papers run through adtool as the workspace runs them: values are
// the text their comment covers, column results and areas are tables at
// their comment, and a rerun replaces both; figures equal the test's SQL.
#include "fetch/paper_fixture_test.h"
#include "fetch/word_fetch.h"
#include "platform/office/appbook.h"
#include "platform/office/appword.h"
#include "platform/office/document.h"
#include "platform/office/document_window.h"


#include <gtest/gtest.h>

using namespace ad;
using fetch::testing::PaperProject;

namespace {

PaperProject &sample()
{
    static PaperProject s;
    return s;
}

QString lines(const QStringList &l)
{
    return fetch::joinLines(l);
}

const QString kMonth = "and,0,月份,月份字段,,0";

QString single(const QStringList &takes, const QStringList &conditions)
{
    return lines(QStringList{"---单格取数---", "选取数据库：---", "计算库.分类帐", "取数：------"} + takes +
                 QStringList{"条件：------"} + conditions);
}

// Level-1 accounts with their net closing balance, sorted by code.
QString balances(const QStringList &conditions, bool sorted = true)
{
    QStringList l = {"---列取数---", "---要标题---", "选取数据库：---", "计算库.分类帐", "取数：------", "第1列",
                     ",科目编号", "第2列", "+,期末借方余额", "-,期末贷方余额", "条件：------"};
    l << conditions;
    if (sorted)
        l << "排序：------" << "科目编号" << "取数行数：------";
    return lines(l);
}

struct Expected {
    double debit = 0;
    QVector<QPair<QString, double>> rows;
};

Expected expected(PaperProject &s, const QString &month)
{
    Expected e;
    e.debit = s.db->scalar("SELECT TOTAL(JFFSE) FROM flz WHERE KMBH = '1002' AND YF LIKE ?1 || '%' AND YF NOT LIKE "
                           "'%导入' AND YF NOT LIKE '%继承'",
                           {month})
                  .toDouble();
    for (const QVariantList &r :
         s.db->rows("SELECT KMBH, QMJFYE - QMDFYE FROM flz WHERE length(KMBH) = (SELECT kmcd FROM kmcd ORDER BY bh "
                    "LIMIT 1) AND YF = ?1 ORDER BY KMBH",
                    {month}))
        e.rows.append({r[0].toString(), r[1].toDouble()});
    return e;
}

TEST(WordFetch, ValuesTablesAndAreasAreReplacedOnEachRun)
{
    PaperProject &s = sample();
    ASSERT_GE(s.months.size(), 2);
    s.addPaper("附表", {"S1"});
    s.edit("附表", [](office::Workbook &wb) {
        office::Worksheet *w = wb.sheet(0);
        w->setText(1, 1, "项目");
        w->setText(1, 2, "金额");
        w->setText(2, 1, "现金");
        w->setNumber(2, 2, 1250.5);
        w->setNumberFormat({{2, 2}, {2, 2}}, "#,##0.00");
        wb.setDefinedName("明细", "S1!$A$1:$B$2");
    });
    papers::PaperAdder adder(*s.db, s.site);
    const papers::AddedPaper paper = adder.addWord("货币资金说明");
    {
        auto doc = office::Document::open(paper.file);
        const int value = doc->appendParagraph("银行存款本月借方：元");
        doc->addComment(office::TextRange::within(value, 9, 9),
                        single({"+,n,y,本期借方发生额"}, {"and,0,科目编号,=,1002,0", kMonth}));
        const int zero = doc->appendParagraph("轧差：");
        doc->addComment(office::TextRange::within(zero, 3, 3),
                        single({"+,n,y,本期借方发生额", "-,n,y,本期借方发生额"}, {kMonth}));
        const int column = doc->appendParagraph("科目余额如下：");
        doc->addComment(office::TextRange::within(column, 7, 7),
                        balances({"and,0,科目编号,级次,1,0", kMonth}));
        // The auditor's own table right before a formula at a paragraph's start.
        const int own = doc->appendParagraph("附表摘录");
        doc->addTable(2, 2, own).setCellText(0, 0, "审计员的表");
        // the table's cells are paragraphs too: the text is the last one now
        doc->addComment(office::TextRange::within(doc->paragraphCount() - 1, 0, 0),
                        lines({"---工作底稿取数---", "审计阶段：----", s.phase, "审计项：-----", "附表", "区域：------",
                               "明细"}));
        // Without "排序：------" the conditions still hold; nothing matches.
        const int none = doc->appendParagraph("无记录：");
        doc->addComment(office::TextRange::within(none, 4, 4),
                        balances({"and,0,科目编号,=,没有的科目,0", kMonth}, false));
        doc->save();
    }

    for (const QString &month : {s.months.first(), s.months.last()}) {
        const testkit::ToolRun r = s.adtool({"fetch", "run", "--project", s.project.key, "--paper",
                                             QFileInfo(paper.file).fileName(), "--month", month});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith("完成取数"));

        const Expected want = expected(s, month);
        ASSERT_NE(want.debit, 0.0);
        ASSERT_GE(want.rows.size(), 3);
        auto doc = office::Document::open(paper.file);
        const QList<office::DocumentComment> comments = doc->comments();
        ASSERT_EQ(comments.size(), 5);
        EXPECT_EQ(comments[0].coveredText, QString::number(want.debit, 'f', 2));
        EXPECT_EQ(comments[1].coveredText, "0.00");
        EXPECT_TRUE(doc->text().contains("银行存款本月借方：" + QString::number(want.debit, 'f', 2) + "元"));
        EXPECT_EQ(fetch::formulaKind(comments[0].text), fetch::SingleCell);

        // The balances, the auditor's table and the area: one table each.
        ASSERT_EQ(doc->tableCount(), 3);
        office::DocumentTable table = doc->table(0);
        office::DocumentTable own = doc->table(1);
        office::DocumentTable area = doc->table(2);
        EXPECT_EQ(own.cellText(0, 0), "审计员的表");
        EXPECT_EQ(table.title(), fetch::kFetchTableTitle);
        ASSERT_EQ(table.rowCount(), want.rows.size() + 1);
        ASSERT_EQ(table.columnCount(), 2);
        EXPECT_EQ(table.cellText(0, 0), ",科目编号");
        EXPECT_EQ(table.cellText(0, 1), "+,期末借方余额-,期末贷方余额");
        for (int i = 0; i < want.rows.size(); ++i) {
            EXPECT_EQ(table.cellText(i + 1, 0), want.rows[i].first);
            EXPECT_NEAR(table.cellText(i + 1, 1).toDouble(), want.rows[i].second, 0.005) << i;
            EXPECT_FALSE(table.cellText(i + 1, 1).isEmpty());
        }
        EXPECT_EQ(area.rowCount(), 2);
        EXPECT_EQ(area.cellText(0, 0), "项目");
        EXPECT_EQ(area.cellText(1, 1), "1,250.50");
    }

    // The paper after its runs, for the documentation when AD_SCREENSHOT_DIR is set.
    auto doc = office::Document::open(paper.file);
    office::DocumentWindow w(doc.get());
    w.resize(900, 640);
    fetch::testing::saveScreenshot(w, "word-paper-after-fetch.png");
}

TEST(WordFetch, AnAreaThatCopiesNothingRemovesOnlyTheRunsOwnTable)
{
    PaperProject &s = sample();
    papers::PaperAdder adder(*s.db, s.site);
    const papers::AddedPaper paper = adder.addWord("区域说明");
    s.addPaper("区域源", {"S1"});
    s.edit("区域源", [](office::Workbook &wb) {
        wb.sheet(0)->setNumber(1, 1, 7);
        wb.setDefinedName("一格", "S1!$A$1");
    });
    const QString area = lines({"---工作底稿取数---", "审计阶段：----", s.phase, "审计项：-----", "区域源", "区域：------",
                                "一格"});
    {
        auto doc = office::Document::open(paper.file);
        const int p = doc->appendParagraph("摘录：");
        doc->addComment(office::TextRange::within(p, 3, 3), area);
        // Group formulas are not evaluated in Word papers.
        const int g = doc->appendParagraph("分组：");
        doc->addComment(office::TextRange::within(g, 3, 3),
                        lines({"---分组取数---", "选取数据库：---", "计算库.分类帐", "取数：------", "第1列(分组)",
                               ",科目编号", "条件：------", "and,0,科目编号,分组字段,,0", "排序：------", "取数行数：------"}));
        doc->save();
    }
    const QStringList run = {"fetch", "run", "--project", s.project.key, "--paper", QFileInfo(paper.file).fileName()};
    ASSERT_EQ(s.adtool(run).code, 0);
    ASSERT_EQ(office::Document::open(paper.file)->tableCount(), 1);
    EXPECT_EQ(office::Document::open(paper.file)->table(0).cellText(0, 0), "7");
    EXPECT_TRUE(office::Document::open(paper.file)->paragraphTexts().contains("分组："));

    // The formula now names an area the source lacks: the old figure goes, nothing comes.
    auto doc = office::Document::open(paper.file);
    doc->setCommentText(0, lines({"---工作底稿取数---", "审计阶段：----", s.phase, "审计项：-----", "区域源",
                                  "区域：------", "没有的名字"}));
    doc->save();
    doc.reset();
    ASSERT_EQ(s.adtool(run).code, 0);
    EXPECT_EQ(office::Document::open(paper.file)->tableCount(), 0);
}

TEST(WordFetch, AFailingFormulaLeavesTheDocumentAsItWas)
{
    PaperProject &s = sample();
    papers::PaperAdder adder(*s.db, s.site);
    const papers::AddedPaper paper = adder.addWord("坏公式说明");
    {
        auto doc = office::Document::open(paper.file);
        const int p = doc->appendParagraph("甲：");
        doc->addComment(office::TextRange::within(p, 2, 2), single({"+,n,y,本期借方发生额"}, {}));
        const int q = doc->appendParagraph("乙：");
        doc->addComment(office::TextRange::within(q, 2, 2), balances({"and,0,没有的字段,=,1,0"}));
        doc->save();
    }
    QFile f(paper.file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    const testkit::ToolRun r =
        s.adtool({"fetch", "run", "--project", s.project.key, "--paper", QFileInfo(paper.file).fileName()});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.startsWith("第2个批注：")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("没有的字段"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// The look of a run as its properties give it: "size font bold".
QString runLook(pugi::xml_node run)
{
    pugi::xml_node rpr = run.child("w:rPr");
    return QStringLiteral("%1pt %2%3")
        .arg(rpr.child("w:sz").attribute("w:val").as_int() / 2.0)
        .arg(QString::fromUtf8(rpr.child("w:rFonts").attribute("w:eastAsia").value()))
        .arg(rpr.child("w:b") ? QStringLiteral(" 粗") : QString());
}

// A figure, a column fetch's table and a pasted area written into
// paragraphs of 12 pt 宋体 bold show in 12 pt 宋体 bold, as text typed there
// would; the auditor's own look of the figure is kept on a rerun.
TEST(WordFetch, FetchedTextTakesTheLookOfItsPlace)
{
    PaperProject &s = sample();
    s.addPaper("字体附表", {"S1"});
    s.edit("字体附表", [](office::Workbook &wb) {
        wb.sheet(0)->setText(1, 1, "现金");
        wb.sheet(0)->setNumber(1, 2, 88);
        wb.setDefinedName("字体区域", "S1!$A$1:$B$1");
    });
    papers::PaperAdder adder(*s.db, s.site);
    const papers::AddedPaper paper = adder.addWord("字体说明");
    const office::RunFormat look{true, {}, 12.0, QStringLiteral("宋体")};
    {
        auto doc = office::Document::open(paper.file);
        const int value = doc->appendParagraph("银行存款本月借方：", look);
        doc->addComment(office::TextRange::within(value, 9, 9),
                        single({"+,n,y,本期借方发生额"}, {"and,0,科目编号,=,1002,0", kMonth}));
        const int column = doc->appendParagraph("科目余额如下：", look);
        doc->addComment(office::TextRange::within(column, 7, 7), balances({"and,0,科目编号,级次,1,0", kMonth}));
        const int area = doc->appendParagraph("附表：", look);
        doc->addComment(office::TextRange::within(area, 3, 3),
                        lines({"---工作底稿取数---", "审计阶段：----", s.phase, "审计项：-----", "字体附表", "区域：------",
                               "字体区域"}));
        doc->save();
    }
    const QStringList run = {"fetch", "run", "--project", s.project.key, "--paper", QFileInfo(paper.file).fileName(),
                             "--month", s.months.last()};
    ASSERT_EQ(s.adtool(run).code, 0);

    auto looks = [&] {
        auto doc = office::Document::open(paper.file);
        pugi::xml_document xml;
        const QByteArray bytes = doc->package().readPart("word/document.xml");
        EXPECT_TRUE(xml.load_buffer(bytes.constData(), size_t(bytes.size())));
        QMap<QString, QString> out;  // text of each run with text → its look
        for (pugi::xpath_node x : xml.select_nodes("//w:r[w:t]")) {
            QString text;
            for (pugi::xml_node t : x.node().children("w:t"))
                text += QString::fromUtf8(t.child_value());
            out[text] = runLook(x.node());
        }
        return out;
    };
    const QString bold12 = QStringLiteral("12pt 宋体 粗");
    QMap<QString, QString> seen = looks();
    const QString figure = office::Document::open(paper.file)->comments().value(0).coveredText;
    ASSERT_FALSE(figure.isEmpty());
    EXPECT_EQ(seen.value(figure), bold12) << "the single figure " << figure.toStdString();
    int tableRuns = 0;
    for (const QString &text : {QStringLiteral("1002"), QStringLiteral("现金"), QStringLiteral("88")}) {
        EXPECT_EQ(seen.value(text), bold12) << text.toStdString();
        tableRuns += seen.contains(text);
    }
    EXPECT_EQ(tableRuns, 3);

    // The auditor makes the figure 14 pt; a rerun writes in that look.
    {
        auto doc = office::Document::open(paper.file);
        const auto place = doc->commentRange(0);
        ASSERT_TRUE(place);
        doc->formatParagraph(place->firstParagraph, {{}, {}, 14.0, {}});
        doc->save();
    }
    ASSERT_EQ(s.adtool(run).code, 0);
    EXPECT_EQ(looks().value(figure), QStringLiteral("14pt 宋体 粗"));
}

// The look of every cell of the run's table, row by row.
QVector<QStringList> tableLooks(const QString &file)
{
    auto doc = office::Document::open(file);
    QVector<QStringList> out;
    for (int i = 0; i < doc->tableCount(); ++i)
        if (doc->table(i).title() == fetch::kFetchTableTitle)
            out << doc->table(i).cellLooks();
    return out;
}

// A column fetch's table keeps the looks the auditor gave its cells on a
// rerun: cell by cell while the table keeps its shape, and each column its
// first row's look when the rerun brings another number of rows.
TEST(WordFetch, AColumnFetchRerunKeepsTheLooksOfItsCells)
{
    PaperProject &s = sample();
    papers::PaperAdder adder(*s.db, s.site);
    const papers::AddedPaper paper = adder.addWord("列表字体");
    {
        auto doc = office::Document::open(paper.file);
        const int column = doc->appendParagraph("科目余额如下：", {{}, {}, 12.0, QStringLiteral("仿宋")});
        doc->addComment(office::TextRange::within(column, 7, 7), balances({"and,0,科目编号,级次,1,0", kMonth}));
        doc->save();
    }
    const QStringList run = {"fetch", "run", "--project", s.project.key, "--paper", QFileInfo(paper.file).fileName(),
                             "--month", s.months.last()};
    ASSERT_EQ(s.adtool(run).code, 0);
    QVector<QStringList> before = tableLooks(paper.file);
    ASSERT_GE(before.size(), 3);

    // The auditor gives the first row a look of its own and one figure another.
    const office::RunFormat courier{true, {}, 9.0, QStringLiteral("Courier New")};
    const office::RunFormat big{{}, true, 16.0, QStringLiteral("黑体")};
    {
        auto doc = office::Document::open(paper.file);
        office::DocumentTable t = doc->table(doc->tableCount() - 1);
        ASSERT_EQ(t.title(), fetch::kFetchTableTitle);
        t.formatRow(0, courier);
        t.setCellText(2, 1, t.cellText(2, 1), big);
        doc->save();
    }
    const QVector<QStringList> given = tableLooks(paper.file);
    ASSERT_NE(given[0][0], before[0][0]);
    ASSERT_NE(given[2][1], before[2][1]);

    ASSERT_EQ(s.adtool(run).code, 0);
    EXPECT_EQ(tableLooks(paper.file), given) << "the same shape keeps every cell's look";

    // Level-2 accounts give the table another number of rows: each column
    // takes its first row's look.
    {
        auto doc = office::Document::open(paper.file);
        QString text = doc->comments().value(0).text;
        text.replace(QStringLiteral("科目编号,级次,1,0"), QStringLiteral("科目编号,级次,2,0"));
        doc->setCommentText(0, text);
        doc->save();
    }
    ASSERT_EQ(s.adtool(run).code, 0);
    const QVector<QStringList> after = tableLooks(paper.file);
    ASSERT_GT(after.size(), 1);
    ASSERT_NE(after.size(), given.size());
    for (const QStringList &row : after)
        EXPECT_EQ(row, given[0]);
}

} // namespace
