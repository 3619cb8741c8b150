// Reruns of column and group blocks on a sheet they share with each other
// and with the auditor's own cells: a rerun leaves the sheet exactly as a
// first run of the same formulas on a fresh paper would (values, formulas,
// comments, names and formats), whatever the old and new heights and the
// order the blocks run in, and stops without writing where the auditor
// changed a block.
#include "fetch/block_rerun_cases_test.h"
#include "platform/office/paper_window.h"
#include "testkit/adtool_run.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace ad;
using fetch::FetchContext;
using fetch::Tzworkf1;

namespace {

using namespace fetch::testing;

// Where a run happens: the paper file opened for each run and saved, or
// one paper kept open in its window across the runs, as the workspace's
// 取数 finds it.
enum class Path { File, Window };

class BlockRerun : public ::testing::TestWithParam<Path> {};

TEST_P(BlockRerun, ARerunLeavesTheSheetAsAFirstRunWould)
{
    Blocks &b = blocks();
    int n = 0;
    for (const Layout &l : kLayouts)
        for (const QVector<Heights> &h : kHeights) {
            const QString tag = QStringLiteral("%1-%2-%3").arg(l.name).arg(h[0].first).arg(h[0].second) +
                                (GetParam() == Path::Window ? "-窗口" : "-文件");
            SCOPED_TRACE(tag.toStdString());
            const QString book = QStringLiteral("重取%1").arg(++n) + (GetParam() == Path::Window ? "w" : "f");
            const QString fresh = book + "新";
            b.addPaper(book, typed);
            b.addPaper(fresh, typed);
            // The window path keeps the paper open and shown across both runs.
            const bool window = GetParam() == Path::Window;
            office::Appbook excel;
            if (window) {
                excel.open(b.file(book));
                excel.setVisible(true);
            }
            office::Appbook *open = window ? &excel : nullptr;
            auto run = [&] { return window ? b.runWith(excel, book) : b.run(book); };

            place(b, open, book, l, h, false);
            const auto first = run();
            ASSERT_TRUE(first.error.isEmpty()) << first.error.toStdString();
            place(b, open, book, l, h, true);
            const auto again = run();
            ASSERT_TRUE(again.error.isEmpty()) << again.error.toStdString();
            if (window) {
                ASSERT_NE(excel.window(excel.item(1)), nullptr);
                excel.closeAll(office::Appbook::CloseMode::Discard);  // the run saved it
            }

            place(b, nullptr, fresh, l, h, true);
            const auto once = b.run(fresh);
            ASSERT_TRUE(once.error.isEmpty()) << once.error.toStdString();
            EXPECT_EQ(picture(*office::Workbook::open(b.file(book))), picture(*office::Workbook::open(b.file(fresh))));

            // The completion line counts what the blocks wrote.
            EXPECT_EQ(again.report.blocks, 2);
            EXPECT_EQ(again.report.blockRows, once.report.blockRows);
            EXPECT_EQ(again.report.cellsWritten, once.report.cellsWritten);
            EXPECT_GT(again.report.cellsWritten, again.report.blockRows);
            EXPECT_EQ(again.report.summary(), QStringLiteral("完成取数：2个公式，%1个单元格，2个数据块共%2行")
                                                   .arg(again.report.cellsWritten)
                                                   .arg(again.report.blockRows));
        }
}

INSTANTIATE_TEST_SUITE_P(Paths, BlockRerun, ::testing::Values(Path::File, Path::Window),
                         [](const auto &info) { return info.param == Path::File ? "File" : "Window"; });

// The auditor's changes inside a block between two runs: what is kept and
// what stops the run with the cells named and nothing written.
TEST(BlockChanges, KeptOrRefusedNeverLost)
{
    Blocks &b = blocks();
    const QString prefix = b.prefixes[1];
    struct Change {
        const char *name;
        std::function<void(office::Worksheet &)> edit;
        QString refusal;  // empty: the rerun goes on
    };
    // After the first run the column block fills A3:C<3+n>, title in row 3.
    const Change changes[] = {
        {"改了一个单元格", [](office::Worksheet &w) { w.setNumber(5, 2, 1.5); }, "A5:B5"},
        {"块中插入一行并填写", [](office::Worksheet &w) {
             w.insertRows(5, 1);
             w.setText(5, 1, "补充");
         }, "A5:B5"},
        {"块中删除一行", [](office::Worksheet &w) { w.deleteRows(5, 1); }, "删除了1行"},
        {"块中插入空行", [](office::Worksheet &w) { w.insertRows(5, 1); }, {}},
        {"清空了整块", [](office::Worksheet &w) {
             for (int row = 3; row <= w.usedRange().last.row; ++row)
                 for (int col = 1; col <= 2; ++col)
                     w.clearCell(row, col);
         }, {}},
        {"块旁边的批注和文字", [](office::Worksheet &w) {
             w.setText(4, 4, "旁注");
             w.setComment(5, 4, "审计说明");
         }, {}},
    };
    int n = 0;
    for (const Change &ch : changes) {
        SCOPED_TRACE(ch.name);
        const QString book = QStringLiteral("改动%1").arg(++n), fresh = book + "新";
        auto layout = [](office::Worksheet &w) { w.setText(1, 1, "余额"); };
        b.addPaper(book, layout);
        b.put(book, "A", "A2", columnFormula(prefix));
        ASSERT_TRUE(b.run(book).error.isEmpty());
        b.edit(book, [&](office::Workbook &wb) { ch.edit(*wb.sheet(0)); });
        const std::string before = picture(*office::Workbook::open(b.file(book)));
        const auto again = b.run(book);
        if (!ch.refusal.isEmpty()) {
            EXPECT_TRUE(again.error.contains(QStringLiteral("工作表“A”单元格A2"))) << again.error.toStdString();
            EXPECT_TRUE(again.error.contains(ch.refusal)) << again.error.toStdString();
            EXPECT_EQ(picture(*office::Workbook::open(b.file(book))), before);
            // adtool says the same and fails.
            const testkit::ToolRun t = b.adtool({"fetch", "run", "--project", b.project.key, "--paper",
                                                 QFileInfo(b.file(book)).fileName(), "--month", b.month});
            EXPECT_NE(t.code, 0);
            EXPECT_TRUE(t.err.contains(ch.refusal)) << t.err.toStdString();
            EXPECT_FALSE(t.out.contains(QStringLiteral("完成取数"))) << t.out.toStdString();
            EXPECT_EQ(picture(*office::Workbook::open(b.file(book))), before);
            continue;
        }
        ASSERT_TRUE(again.error.isEmpty()) << again.error.toStdString();
        // What the auditor put beside the block stays; the block is as a first run lays it out.
        b.addPaper(fresh, layout);
        b.put(fresh, "A", "A2", columnFormula(prefix));
        ASSERT_TRUE(b.run(fresh).error.isEmpty());
        if (QString(ch.name) == "块旁边的批注和文字")
            b.edit(fresh, [&](office::Workbook &wb) { ch.edit(*wb.sheet(0)); });
        EXPECT_EQ(picture(*office::Workbook::open(b.file(book))), picture(*office::Workbook::open(b.file(fresh))));
    }
}

// A sum below the block reads it: growing and shrinking the block keeps
// the sum over exactly the block's figures.
TEST(BlockChanges, ASumBelowFollowsTheBlock)
{
    Blocks &b = blocks();
    const QString book = "合计跟随";
    b.addPaper(book, [](office::Worksheet &w) { w.setText(3, 1, "合计"); });
    for (int size : {1, 2, 0, 0}) {
        b.put(book, "A", "A2", columnFormula(b.prefixes[size]));
        ASSERT_TRUE(b.run(book).error.isEmpty());
        auto wb = office::Workbook::open(b.file(book));
        office::Worksheet &w = *wb->sheet(0);
        const int rows = b.db->scalar("SELECT COUNT(*) FROM flz WHERE KMBH LIKE ?1 || '%' AND YF = ?2",
                                      {b.prefixes[size], b.month})
                             .toInt();
        const int sumRow = 2 + rows + 2;
        ASSERT_EQ(w.value(sumRow, 1).text, "合计");
        const QString sum = QStringLiteral("=SUM(B4:B%1)").arg(sumRow - 1);
        if (w.formula(sumRow, 2).isEmpty()) {
            // The auditor writes the sum once, after the first run.
            w.setFormula(sumRow, 2, sum);
            wb->save();
            continue;
        }
        EXPECT_EQ(w.formula(sumRow, 2), sum);
    }
}

} // namespace
