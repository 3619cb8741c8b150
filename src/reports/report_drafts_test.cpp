// The drafts of the phase 审计报告 on the README's path: the note and issue
// regions gathered from the papers and copied under their linked source
// lines, and the three-part audit report with the findings of the
// verification tables and the 指标 sheet of the last computed month.
#include "fetch/paper_fixture_test.h"
#include "platform/office/document.h"
#include "platform/office/workbook.h"
#include "projects/wizard_papers.h"
#include "reports/report_draft_windows.h"
#include "reports/report_drafts.h"
#include "reports/statement_readme_fixture.h"
#include "reports/verification_summary_windows.h"

#include "app/app_state.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace ad;
using namespace ad::reports;
using readme::kKey;
using readme::ReadmeProject;

namespace {

// The README's run with the delivered paper set chosen at registration,
// so that the project has phases of papers.
ReadmeProject &project()
{
    static ReadmeProject p({"--papers", "通用审计底稿"});
    return p;
}

// A phase of the paper set (not the statements' nor the drafts').
QString phaseOf(db::Database &db)
{
    for (const QString &p : projects::phaseNames(db))
        if (p != kStatementPhase && p != "审计报告")
            return p;
    return {};
}

// Rows of the tables of a draft, cells joined by "|".
QVector<QStringList> tableRows(office::Document &doc, int index)
{
    QVector<QStringList> out;
    office::DocumentTable t = doc.table(index);
    for (int r = 0; r < t.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < t.columnCount(); ++c)
            cells << t.cellText(r, c);
        out << cells;
    }
    return out;
}

} // namespace

TEST(RegionExtents, SettingsLine)
{
    const struct {
        const char *line;
        int rows, columns;
    } cases[] = {
        {"行,3,列,2", 3, 2}, {"行,10,列,0", 10, 0}, {"行,x,列,2", 0, 2},
        {"行,3", 3, 0},      {"", 0, 0},           {"行,3,列,2,9", 3, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(regionSize(QString::fromUtf8(c.line)), qMakePair(c.rows, c.columns)) << c.line;
}

TEST(RegionDrafts, GatherAndDraftNotesAndIssues)
{
    ReadmeProject &p = project();
    REQUIRE_README(p);
    auto db = p.database();
    const QString phase = phaseOf(*db);
    const QString book = QStringLiteral("附注底稿");
    ASSERT_TRUE(readme::ran(testkit::runAdtool({"paper", "add", "--project", kKey, "--phase", phase, "--workbook",
                                                 book, "--sheet", "明细"})));
    const QString file = p.workpath() + kKey + "-" + phase + "-" + book + ".xlsx";
    {
        // What the auditor types: a 4×3 block at D5 and a cell beside it.
        auto wb = office::Workbook::open(file);
        office::Worksheet *s = wb->sheet(0);
        for (int r = 5; r <= 9; ++r)
            for (int c = 4; c <= 7; ++c)
                s->setText(r, c, QStringLiteral("%1-%2").arg(r).arg(c));
        s->setNumber(6, 5, 1234.5);
        s->setNumberFormat({{6, 5}, {6, 5}}, "#,##0.00");
        s->setText(20, 2, QStringLiteral("问题一"));
        wb->save();
    }
    const auto mark = [&](const char *cell, const char *kind, const char *rows, const char *cols) {
        return testkit::runAdtool({"fetch", "write", "--project", kKey, "--paper", file, "--sheet", "明细", "--cell",
                                   cell, "--kind", kind, "--rows", rows, "--cols", cols, "--yes"});
    };
    // Selections of 3×2, 1×1 and 4×8 cells for each kind.
    ASSERT_TRUE(readme::ran(mark("D5", "5", "3", "2")));
    ASSERT_TRUE(readme::ran(mark("B40", "5", "1", "1")));
    ASSERT_TRUE(readme::ran(mark("A45", "5", "4", "8")));
    ASSERT_TRUE(readme::ran(mark("B20", "6", "1", "1")));
    ASSERT_TRUE(readme::ran(mark("C50", "6", "3", "2")));
    ASSERT_TRUE(readme::ran(mark("A55", "6", "4", "8")));
    // A comment that carries the marker below other lines counts too; one
    // written when markers held 0 for a single row reads as a row.
    {
        auto wb = office::Workbook::open(file);
        wb->sheet(0)->setComment(30, 1, QStringLiteral("复核意见\r\n---审计问题---\r\n行,0,列,2"));
        wb->sheet(0)->setText(30, 1, QStringLiteral("甲"));
        wb->sheet(0)->setText(30, 2, QStringLiteral("乙"));
        wb->save();
    }

    // 整理 of the notes: the region row as the marker says, the draft with it.
    testkit::ToolRun r = testkit::runAdtool({"drafts", "notes", "--project", kKey, "--gather"});
    ASSERT_TRUE(readme::ran(r));
    EXPECT_EQ(db->rows("SELECT sjjdname, bookname, sheetname, sheetbh, notebh, zrow, zcol, zfwrow, zfwcol FROM zbbfzk1"),
              (QVector<QVariantList>{{phase, book, "明细", 1, 1, 5, 4, 3, 2},
                                     {phase, book, "明细", 1, 4, 40, 2, 1, 1},
                                     {phase, book, "明细", 1, 5, 45, 1, 4, 8}}));
    const QString notes = draftFile(p.workpath(), kKey, "报表附注草稿");
    {
        auto doc = office::Document::open(notes);
        const QStringList ps = doc->paragraphTexts();
        EXPECT_EQ(ps.value(0), kKey + "-审计报告-报表附注汇总");
        EXPECT_EQ(ps.value(1), "草稿");
        const QString source = "来源: " + phase + "-" + book + "-明细";
        EXPECT_TRUE(ps.contains(source)) << ps.join('\n').toStdString();
        const QList<office::DocumentHyperlink> links = doc->hyperlinks();
        ASSERT_EQ(links.size(), 3);
        EXPECT_EQ(links[0].text, source);
        EXPECT_EQ(links[0].address, file);
        EXPECT_EQ(links[0].subAddress, "明细!r5c4");
        ASSERT_EQ(doc->tableCount(), 3);
        // Each table is exactly the selection.
        EXPECT_EQ(tableRows(*doc, 0), (QVector<QStringList>{{"5-4", "5-5"}, {"6-4", "1,234.50"}, {"7-4", "7-5"}}));
        EXPECT_EQ(tableRows(*doc, 1), (QVector<QStringList>{{""}}));
        EXPECT_EQ(doc->table(2).rowCount(), 4);
        EXPECT_EQ(doc->table(2).columnCount(), 8);
    }
    EXPECT_EQ(db->rows("SELECT jdbh, bookbh, onlyone FROM zsjk1 WHERE sjjdname = '审计报告' AND bookname = '报表附注草稿'"),
              (QVector<QVariantList>{{6, 2, 2}}));
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM zsjjdk1 WHERE sjjdname = '审计报告'").toInt(), 1);

    // Issues: the marked cell and the comment with the marker further down.
    r = testkit::runAdtool({"drafts", "issues", "--project", kKey, "--gather"});
    ASSERT_TRUE(readme::ran(r));
    EXPECT_EQ(db->rows("SELECT zrow, zcol, zfwrow, zfwcol, notebh FROM zsjwtk1 ORDER BY notebh"),
              (QVector<QVariantList>{{20, 2, 1, 1, 2}, {30, 1, 0, 2, 3}, {50, 3, 3, 2, 6}, {55, 1, 4, 8, 7}}));
    {
        auto doc = office::Document::open(draftFile(p.workpath(), kKey, "审计问题草稿"));
        EXPECT_EQ(doc->paragraphText(0), kKey + "-审计报告-审计问题汇总");
        ASSERT_EQ(doc->tableCount(), 4);
        EXPECT_EQ(tableRows(*doc, 0), (QVector<QStringList>{{"问题一"}}));
        EXPECT_EQ(tableRows(*doc, 1), (QVector<QStringList>{{"甲", "乙"}}));
        EXPECT_EQ(tableRows(*doc, 2), (QVector<QStringList>(3, QStringList{"", ""})));
        EXPECT_EQ(doc->table(3).rowCount(), 4);
        EXPECT_EQ(doc->table(3).columnCount(), 8);
    }

    // 显示 draws from the rows as they stand: a missing sheet is named and
    // skipped, an empty sheet name is left out, the rest is written.
    db->execute("INSERT INTO zsjwtk1 (sjjdname, bookname, sheetname, bookbh, sheetbh, notebh, zrow, zcol, zfwrow, "
                "zfwcol) VALUES (?1, ?2, '没有的表', 0, 1, 3, 1, 1, 0, 0), (?1, ?2, '', 0, 1, 4, 1, 1, 0, 0), "
                "(?1, '没有的底稿', '明细', 0, 1, 5, 1, 1, 0, 0)",
                {phase, book});
    r = testkit::runAdtool({"drafts", "issues", "--project", kKey});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(phase + "-" + book + "-没有的表（工作表不存在）")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(phase + "-没有的底稿（文件不存在）")) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("写入4个区域")) << r.out.toStdString();

    // An empty region table: the title and a line saying why and what to do.
    db->execute("DELETE FROM zbbfzk1");
    r = testkit::runAdtool({"drafts", "notes", "--project", kKey});
    ASSERT_TRUE(readme::ran(r));
    const QString why = QStringLiteral("没有报表附注：工作底稿中还没有标出报表附注区域。请在底稿中选定区域，用 底稿附注 > "
                                       "报表附注 > 制作 标出，再重做报表附注草稿。");
    EXPECT_TRUE(r.out.contains(why)) << r.out.toStdString();
    {
        auto doc = office::Document::open(notes);
        EXPECT_EQ(doc->tableCount(), 0);
        EXPECT_TRUE(doc->hyperlinks().isEmpty());
        QStringList texts = doc->paragraphTexts();
        texts.removeAll("  ");
        texts.removeAll("");
        EXPECT_EQ(texts, (QStringList{kKey + "-审计报告-报表附注汇总", "草稿", why}));
    }

    // Usage errors.
    EXPECT_NE(testkit::runAdtool({"drafts", "report", "--project", kKey, "--gather"}).code, 0);
    EXPECT_NE(testkit::runAdtool({"drafts", "minutes", "--project", kKey}).code, 0);
}

TEST(ReportDraft, ThreePartsFromInformationFindingsAndIndicators)
{
    ReadmeProject &p = project();
    REQUIRE_README(p);
    auto db = p.database();
    const QString phase = phaseOf(*db);
    const QString draft = draftFile(p.workpath(), kKey, "审计报告草稿");

    // Nothing saved yet: part two is empty, the free text still listed.
    ReportDraft d = writeAuditReportDraft(*db, p.workpath(), kKey, p.install.sourcePath());
    EXPECT_TRUE(d.findings.isEmpty());
    // ... with a line saying why.
    EXPECT_TRUE(d.emptyNote.startsWith(QStringLiteral("没有审计查证问题：本项目还没有保存过审计查证表。")))
        << d.emptyNote.toStdString();
    EXPECT_TRUE(office::Document::open(draft)->paragraphTexts().contains(d.emptyNote));

    ASSERT_TRUE(readme::ran(
        testkit::runAdtool({"project", "info", "--project", kKey, "--set", "100=示例公司", "--set", "103=张三"})));
    EXPECT_EQ(basicInformationLines(*db),
              (QStringList{"----", "单位名称 :示例公司", "单位负责人 :张三", "财务收支及资产负债 :", "----"}));

    for (const char *name : {"费用查证", "收入查证"})
        ASSERT_TRUE(readme::ran(testkit::runAdtool(
            {"paper", "add", "--project", kKey, "--phase", phase, "--verification", QString::fromUtf8(name)})));
    const QString items = QStringLiteral("%1/费用查证").arg(phase);
    ASSERT_TRUE(readme::ran(testkit::runAdtool(
        {"verify", "fill", "--project", kKey, "--paper", items, "--mode", "mixed", "--set", "DW=示例公司", "--set",
         "CHSXJX=抽查管理费用", "--set", "xcomb1=私设小金库", "--set", "sjrdje3=8000", "--set", "xcomb2=少计收入",
         "--set", "CHGJ=会计法", "--set", "BSDWYJ=同意"})));
    // A table with findings only stores no text row and is not listed.
    ASSERT_TRUE(readme::ran(testkit::runAdtool({"verify", "fill", "--project", kKey, "--paper",
                                                QStringLiteral("%1/收入查证").arg(phase), "--mode", "mixed", "--set",
                                                "xcomb1=私设小金库", "--set", "sjrdje3=5"})));

    const testkit::ToolRun r = testkit::runAdtool({"drafts", "report", "--project", kKey});
    ASSERT_TRUE(readme::ran(r));
    EXPECT_TRUE(r.out.contains("审计查证表：1张")) << r.out.toStdString();
    const QStringList findings = {"-----" + phase + "-费用查证", "被审计单位:示例公司", "查核事项纪实:抽查管理费用",
                                  "私设小金库--金额：8000", "查核的根据:会计法", "被审计单位意见:同意",
                                  "------------"};
    EXPECT_EQ(findingsLines(*db), findings) << "少计收入 has no amount and is left out";

    auto doc = office::Document::open(draft);
    QStringList texts = doc->paragraphTexts();
    EXPECT_EQ(texts.value(0), kKey + "-审计报告-审计报告");
    EXPECT_EQ(texts.value(1), "草稿");
    const auto at = [&](const QString &t) { return texts.indexOf(t); };
    const int one = at("第一部份－基本情况"), two = at("第二部份－审计查证问题"), three = at("第三部份－经济指标");
    ASSERT_GT(one, 1);
    ASSERT_GT(two, one);
    EXPECT_EQ(texts.value(two + 1), "汇总");
    ASSERT_GT(three, two);
    EXPECT_LT(at("单位名称 :示例公司"), two);
    EXPECT_GT(at("单位名称 :示例公司"), one);
    EXPECT_GT(at("财务收支及资产负债 :"), at("单位负责人 :张三"));
    for (const QString &f : findings) {
        EXPECT_GT(at(f), two) << f.toStdString();
        EXPECT_LT(at(f), three) << f.toStdString();
    }
    EXPECT_EQ(at("私设小金库--金额：5"), -1);

    // Part three: the 指标 sheet of the last computed month, linked.
    const QString month = indicatorMonth(*db);
    EXPECT_EQ(month, "202312");
    const QString statement = p.file(monthBook(month));
    EXPECT_EQ(d.indicators, statement) << "the first draft had the indicators already";
    auto wb = office::Workbook::open(statement);
    const office::Worksheet *sheet = wb->sheet(QStringLiteral("指标"));
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(doc->tableCount(), 1);
    const office::CellRange used = sheet->usedRange();
    const QVector<QStringList> rows = tableRows(*doc, 0);
    ASSERT_EQ(rows.size(), used.last.row);
    bool someNumber = false;
    for (int row = 1; row <= used.last.row; ++row)
        for (int col = 1; col <= used.last.col; ++col) {
            EXPECT_EQ(rows[row - 1].value(col - 1), sheet->displayText(row, col)) << row << "," << col;
            someNumber = someNumber || sheet->value(row, col).type == office::CellValue::Number;
        }
    EXPECT_TRUE(someNumber) << "the computed statement has figures";
    const QList<office::DocumentHyperlink> links = doc->hyperlinks();
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0].address, statement);
    EXPECT_EQ(links[0].subAddress, "指标!r1c1");
    EXPECT_GT(links[0].paragraph, doc->findText("第三部份－经济指标")->firstParagraph);

    if (const QString shots = qEnvironmentVariable("AD_SCREENSHOT_DIR"); !shots.isEmpty())
        testkit::runAdtool({"docx", "show", draft, shots + "/audit-report-draft.png"});

    // Months imported or inherited never give part three.
    db->execute("INSERT INTO flzyf (yf) VALUES ('999912导入'), ('999913继承')");
    EXPECT_EQ(indicatorMonth(*db), "202312");
    db->execute("DELETE FROM flzyf WHERE yf LIKE '9999%'");
}

// 产生汇总问题报告 of the verification summary shows Txhtmlf6, which makes
// the draft a moment later and shows the findings.
TEST(ReportDraft, SummaryButtonShowsTheFindings)
{
    ReadmeProject &p = project();
    REQUIRE_README(p);
    db::DatabasePtr db = p.database();
    app::AppState &s = app::state();
    s.workpath = p.workpath();
    s.xmkey = kKey;
    s.sourcepath = p.install.sourcePath();
    const QString draft = draftFile(p.workpath(), kKey, "审计报告草稿");
    QFile::remove(draft);

    Txhtmf2 summary(db, p.workpath());
    QString shown;
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *w = qobject_cast<Txhtmlf6 *>(QApplication::activeModalWidget());
        if (!w || !w->hasRun())
            return;
        seen = true;
        shown = w->text()->toPlainText();
        fetch::testing::saveScreenshot(*w, "Txhtmlf6.png");
        w->close();
    });
    poll.start(20);
    auto *button = summary.findChild<QPushButton *>("产生汇总问题报告");
    ASSERT_NE(button, nullptr);
    button->click();
    poll.stop();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(QFile::exists(draft));
    EXPECT_EQ(shown, findingsLines(*db).join('\n'));
}
