// 整理 and 显示 of the adjusting entries: the entry tables rebuilt from the
// papers' comments, and the draft read back with adtool docx dump.
#include "reports/hooked_paper_fixture.h"
#include "reports/entry_gathering.h"
#include "reports/entry_store.h"
#include "reports/fetch_hooks.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace ad;
using namespace ad::reports;
using fetch::testing::PaperProject;

namespace {

// Builds a balanced entry comment: amount on the debit account, the same on the credit account,
// and a note made of the debit code. With reclassDebit it adds a balanced pair of 5; otherwise the
// reclassifying section has its headings but no lines, and must yield no entry.
QString entryText(const QString &debit, const QString &credit, double amount, const QString &flag,
                  const QString &reclassDebit = {})
{
    const QString a = QString::number(amount);
    QString t = "---调整分录---\n调整分录取数：------\n" + debit + ",借方科目,调," + a + ",0\n" + credit + ",贷方科目,调,0," + a +
                "\n调整分录备注：------\n备注" + debit + "\n调整分录有效：------\n" + flag + "\n重分类取数：------\n";
    if (!reclassDebit.isEmpty())
        t += reclassDebit + ",重分类借,调,5,0\n2202,应付账款,调,0,5\n";
    t += "重分类备注：------\n重分类有效：------\n调整\n已取行数：3\n";
    return t;
}

// Runs one project through successive stages, where later checks build on the papers and tables
// left by earlier ones: no entries, a full gathering, one entry remade, the draft, then a damaged
// workbook.
TEST(EntryGathering, RebuildsTheTablesFromThePapersAndWritesTheDraft)
{
    PaperProject &s = sample();
    const QString key = s.project.key;
    EntryStore store(*s.db);

    // No entry comment anywhere: empty tables and four tables with their
    // headings only.
    s.addPaper("往来款项", {"明细", "汇总"});
    EntryGathering g = gatherEntries(*s.db, s.site.workpath, key);
    EXPECT_EQ(g.entries, 0);
    EXPECT_TRUE(g.unreadable.isEmpty()) << g.unreadable.join(' ').toStdString();
    QString draft = writeEntriesDraft(*s.db, s.site.workpath, key, s.project.install.sourcePath());
    testkit::ToolRun dump = s.adtool({"docx", "dump", draft});
    ASSERT_EQ(dump.code, 0) << dump.err.toStdString();
    for (const char *title : {"调整分录（调整）", "调整分录（不调整）", "重分类（调整）", "重分类（不调整）"})
        EXPECT_TRUE(dump.out.contains(QString("#p\t") + title)) << title;
    // The column heads appear once in each table, so four hits show that empty lists still get
    // their table.
    EXPECT_EQ(dump.out.count("#p\t科目名称"), 4);
    EXPECT_FALSE(dump.out.contains("#link"));
    EXPECT_TRUE(dump.out.startsWith("#p\t" + key + "-审计报告-调整分录\n#p\t草稿")) << dump.out.toStdString();

    // Two formulas in one sheet, one more on the second sheet, one in the
    // statement template that is never read.
    s.edit("往来款项", [](office::Workbook &wb) {
        // This comment carries both kinds, so it counts once in entries yet shows up in both
        // stored tables.
        wb.sheet(0)->setComment(3, 2, entryText("1122", "6001", 100, "调整", "1122"));
        wb.sheet(0)->setComment(8, 4, entryText("1221", "1001", 40, "不调整"));
        wb.sheet(1)->setComment(2, 2, entryText("660202", "1221", 7, "调整"));
        // Has no entry label and must not be gathered.
        wb.sheet(1)->setComment(5, 5, "普通批注");
    });
    // A copy of the site with another phase, which puts the template into the index under the
    // statement phase without altering the fixture.
    papers::PaperSite statements = s.site;
    statements.phase = "会计报表";
    papers::PaperAdder(*s.db, statements).addWorkbook("报表模板", "资产负债表");
    {
        auto wb = office::Workbook::open(statements.file("报表模板", papers::PaperKind::ExcelBook));
        wb->sheet(0)->setComment(1, 1, entryText("1002", "6001", 999, "调整"));
        wb->save();
    }
    // A verification-table entry is discarded by the gathering.
    StoredEntry verification{EntryPlace::verificationItem("x.htm", "阶段", "项", "@"), {50, 1, 1},
                             {{"1001", "库存现金", "调", 1, 0, 1}}, "", "调整"};
    store.writeEntry(EntryKind::Adjusting, verification);

    g = gatherEntries(*s.db, s.site.workpath, key);
    // Two comments on the first sheet and one on the second.
    EXPECT_EQ(g.entries, 3);
    const auto adjusting = store.entries(EntryKind::Adjusting);
    ASSERT_EQ(adjusting.size(), 3);
    // The two are compared with each other because bh depends on the book's place in the index.
    // bh1 and bh2 follow from the sheet and comment order set up above.
    EXPECT_EQ(adjusting[0].id.bh, adjusting[1].id.bh);
    EXPECT_EQ(adjusting[0].id.bh1, 1);
    EXPECT_EQ(adjusting[0].id.bh2, 1);
    EXPECT_EQ(adjusting[1].id.bh2, 2);
    EXPECT_EQ(adjusting[2].id.bh1, 2);
    EXPECT_EQ(adjusting[0].place.sheetname, "明细!r3c2");
    EXPECT_EQ(adjusting[0].place.sjjd, s.phase + "-往来款项-明细");
    EXPECT_EQ(adjusting[0].lines.value(0).bh, 1);
    EXPECT_EQ(adjusting[1].yn, "不调整");
    EXPECT_EQ(noteLines(adjusting[0].sm), QStringList{"备注1122"});
    EXPECT_EQ(store.entries(EntryKind::Reclassifying).size(), 1);
    // Account 1002 is used solely in the template, so a count of 0 proves the template was
    // skipped.
    EXPECT_EQ(s.db->scalar("SELECT COUNT(*) FROM ztzflk2 WHERE kmbh = '1002'").toInt(), 0);
    EXPECT_EQ(s.db->scalar("SELECT ztzflhzwork FROM ztzflk3").toString(), "是");

    // Remaking one place keeps the workbook's other entries.
    const EntryPlace remade = EntryPlace::paperCell(s.site.workpath, key, s.phase, "往来款项", "明细", {8, 4});
    fetch::EditedEntry e;
    e.adjusting = {{"1221", "其他应收款", "调", 41, 0, 1}, {"1001", "库存现金", "调", 0, 41, 2}};
    // saveAtPlace takes the lines from the editing tables, so they have to be filled first. Both
    // sides are 41, which passes the balance check.
    store.loadEditing(e);
    store.saveAtPlace(remade, e);
    // Still 3: one removed and one added, while the two entries sharing the old bh remain.
    ASSERT_EQ(store.entries(EntryKind::Adjusting).size(), 3);

    // The draft: adopted and unadopted apart, each entry's row linked to its cell.
    draft = writeEntriesDraft(*s.db, s.site.workpath, key, s.project.install.sourcePath());
    dump = s.adtool({"docx", "dump", draft});
    const QStringList lines = dump.out.split('\n');
    const int adopted = int(lines.indexOf("#p\t调整分录（调整）"));
    const int unadopted = int(lines.indexOf("#p\t调整分录（不调整）"));
    const int reclass = int(lines.indexOf("#p\t重分类（调整）"));
    ASSERT_TRUE(adopted >= 0 && adopted < unadopted && unadopted < reclass);
    // indexOf finds the first occurrence, which must lie between the first two captions, as the
    // entry at r3c2 is adopted.
    const int first = int(lines.indexOf("#p\t" + s.phase + "-往来款项-明细"));
    EXPECT_TRUE(first > adopted && first < unadopted);
    // Cells are dumped one paragraph each, so name, code and debit follow the entry's header row
    // in turn.
    EXPECT_EQ(lines.value(first + 1), "#p\t借方科目");
    EXPECT_EQ(lines.value(first + 2), "#p\t1122");
    EXPECT_EQ(lines.value(first + 3), "#p\t100");
    EXPECT_TRUE(lines.contains("#link\t" + s.phase + "-往来款项-明细\t" + s.site.workpath + key + "-" + s.phase +
                               "-往来款项.xlsx\t明细!r3c2"))
        << dump.out.toStdString();
    EXPECT_EQ(dump.out.count("#link"), 4);  // three adjusting entries, one reclassifying
    // The draft has been written twice by now, and the index must still hold a single row.
    EXPECT_EQ(s.db->rows("SELECT jdbh, bookbh, onlyone FROM zsjk1 WHERE sjjdname = '审计报告' AND "
                         "bookname = '调整分录草稿'"),
              (QVector<QVariantList>{{6, 3, 2}}));
    EXPECT_EQ(s.db->scalar("SELECT COUNT(*) FROM zsjjdk1 WHERE sjjdname = '审计报告'").toInt(), 1);

    // A workbook that cannot be opened is named; the others still gather.
    QFile broken(s.file("往来款项"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a workbook");
    broken.close();
    // Added after the damaged book, so its entry is reached only if the run continues past the
    // failure.
    s.addPaper("存货", {"A"});
    s.edit("存货", [](office::Workbook &wb) { wb.sheet(0)->setComment(2, 2, entryText("1405", "6401", 3, "调整")); });
    const testkit::ToolRun r = s.adtool({"adjust", "gather", "--project", key});
    // The tool reports the unreadable paper through exit code 1 and the error output, yet still
    // makes the draft.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("往来款项")) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("调整分录草稿：")) << r.out.toStdString();
    // Only the new paper's entry is left: the damaged book's earlier entries went with the
    // replaced tables.
    EXPECT_EQ(store.entries(EntryKind::Adjusting).size(), 1);
}

} // namespace
