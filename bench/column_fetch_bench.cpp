// 取数 on a paper whose one column formula returns about 100,000 lines of
// the detail ledger (MXZ) of the large sample (AD_BENCH_LINES voucher lines),
// against the same rows read by plain SQL, written with one setValues and
// saved, in the same run. Goal: ratio at most 2, peak RSS under 500 MB.
#include "fetch_books.h"
#include "fetch/column_fetch.h"
#include "fetch/fetch_engine.h"
#include "fetch/fetch_session.h"
#include "papers/paper_name.h"
#include "platform/office/appbook.h"

#include <QFile>
#include <benchmark/benchmark.h>

using namespace ad;

namespace {

// Holds the sample project, one paper with a single column formula, and an untouched copy of that
// paper. The date range from..to drives the formula, the expected row count and the plain SQL
// alike, so all three must keep using the same pair.
struct ColumnBooks : adbench::FetchProject {
    QString book = QStringLiteral("列取数基准");
    QString file, pristine, from, to;
    qint64 rows = 0;

    ColumnBooks() : FetchProject(sampledata::kLargeLines)
    {
        fetch::installColumnFetch(fetch::fetchHooks());
        // The first dates of the year up to about 100,000 lines.
        from = project->scalar("SELECT MIN(PZRQ) FROM mxz").toString();
        // OFFSET 99999 picks the date of the 100,000th line. A smaller ledger has no such line,
        // and the range then runs to its last date.
        to = project->scalar("SELECT PZRQ FROM mxz ORDER BY PZRQ LIMIT 1 OFFSET 99999").toString();
        if (to.isEmpty())
            to = project->scalar("SELECT MAX(PZRQ) FROM mxz").toString();
        // BETWEEN takes in the whole last day, so this can exceed 100,000: if that day's lines run
        // from 99,900 to 100,300, rows is 100,300.
        rows = project->scalar("SELECT COUNT(*) FROM mxz WHERE PZRQ BETWEEN ?1 AND ?2", {from, to}).toLongLong();

        papers::PaperAdder(*project, site).addWorkbook(book, "A");
        file = site.file(book, papers::PaperKind::ExcelBook);
        auto wb = office::Workbook::open(file);
        wb->sheet(0)->setText(1, 1, QStringLiteral("明细"));
        // The formula sits in the cell comment at row 2, column 1, where the final check reads it
        // back. Its five columns match the plain SELECT, the fifth being debit minus credit, and
        // both sort by date.
        wb->sheet(0)->setComment(
            2, 1,
            fetch::joinLines({"---列取数---", "---要标题---", "选取数据库：---", "计算库.明细帐", "取数：------",
                              "第1列", "+,科目编号", "第2列", "+,日期", "第3列", "+,凭证编号", "第4列", "+,摘要",
                              "第5列", "+,借方金额", "-,贷方金额", "条件：------",
                              "and,0,日期,区间," + from + "-" + to + ",0", "排序：------", "日期",
                              "取数行数：------"}));
        wb->save();
        // Copied only after the save, so the pristine file already contains the formula.
        pristine = install.tempPath() + "/pristine.xlsx";
        QFile::copy(file, pristine);
    }

    void restore()
    {
        // QFile::copy does not overwrite, so the used paper has to be removed first.
        QFile::remove(file);
        QFile::copy(pristine, file);
    }
};

ColumnBooks &books()
{
    static ColumnBooks b;
    return b;
}

void BM_ColumnFetch(benchmark::State &state)
{
    ColumnBooks &b = books();
    double run = 0, plain = 0;
    for (auto _ : state) {
        // A run changes the paper, so each one starts from the pristine copy. The pause keeps the
        // copying out of the benchmark's own time; the counters come from timeSeconds and never
        // include it.
        state.PauseTiming();
        b.restore();
        state.ResumeTiming();
        run += adbench::timeSeconds([&] {
            office::Appbook excel;
            fetch::FetchContext c = b.paperContext(b.book);
            fetch::Tzworkf1 engine(*b.project, excel, c);
            engine.zini();
            // A run that skipped the formula would look very fast, so any count other than one
            // invalidates the result.
            if (engine.RUN().formulas != 1)
                state.SkipWithError("the column formula did not run");
        });
        plain += adbench::timeSeconds([&] {
            auto q = b.project->prepare("SELECT KMBH, PZRQ, PZBH, ZY, JFJE - DFJE FROM mxz WHERE PZRQ BETWEEN ?1 AND "
                                        "?2 ORDER BY PZRQ");
            q.bindAll({b.from, b.to});
            QVector<QVector<office::CellValue>> values;
            while (q.next()) {
                QVector<office::CellValue> row;
                for (int i = 0; i < 4; ++i)
                    row << office::CellValue::fromText(q.text(i));
                row << office::CellValue::fromNumber(q.real(4));
                values << row;
            }
            auto wb = office::Workbook::create(b.install.tempPath() + "/plain.xlsx");
            // All rows are gathered in memory first and written in a single call, with no heading
            // row.
            wb->sheet(0)->setValues(3, 1, values);
            wb->save();
        });
    }
    auto wb = office::Workbook::open(b.file);
    const auto memo = fetch::formulaLines(wb->sheet(0)->comment(2, 1)->text);
    // The formula asks for a heading, which counts as a line: 100,000 rows must read back as
    // 100,001. Checked after the loop, this covers the last iteration's paper.
    if (memo.last() != QStringLiteral("已取行数：%1").arg(b.rows + 1))
        state.SkipWithError("the block is not as long as the SQL result");
    const double n = double(state.iterations());
    state.counters["lines"] = double(b.lines);
    state.counters["rows"] = double(b.rows);
    state.counters["plain_s"] = plain / n;
    state.counters["run_s"] = run / n;
    state.counters["ratio"] = run / plain;
    // The peak is that of the whole process so far, including generating the books and the plain
    // SQL side.
    state.counters["peak_rss_mb"] = adbench::peakRssMb();
}
BENCHMARK(BM_ColumnFetch)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
