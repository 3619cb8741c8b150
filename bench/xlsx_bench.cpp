// Workbook speed, each figure against a reference measured in the same run:
// - writing 10,000 cell values and saving, against copying the saved file
//   byte for byte;
// - opening a 10,000-row paper in the paper window up to its first paint,
//   against opening the same workbook and reading every cell without a window.

#include "platform/office/paper_window.h"
#include "platform/office/workbook.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>

using namespace ad::office;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void writeValues(Worksheet *ws, int rows)
{
    for (int r = 1; r <= rows; ++r) {
        ws->setNumber(r, 1, r);
        ws->setText(r, 2, QStringLiteral("摘要%1").arg(r % 97));
        ws->setNumber(r, 3, r * 12.34);
        ws->setText(r, 4, QStringLiteral("1002%1").arg(r % 10));
        ws->setNumber(r, 5, -r * 0.5);
    }
}

void copyFile(const QString &from, const QString &to)
{
    QFile in(from), out(to);
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(in.readAll());
}

void BM_Write10000ValuesAndSave(benchmark::State &state)
{
    QTemporaryDir dir;
    QString path = dir.path() + "/bench.xlsx";
    double copySeconds = 0, writeSeconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto wb = Workbook::create(path, "数据");
        writeValues(wb->sheet(0), 2000); // 2,000 rows × 5 columns
        wb->save();
        writeSeconds += secondsSince(t0);
        auto t1 = Clock::now();
        copyFile(path, dir.path() + "/copy.xlsx");
        copySeconds += secondsSince(t1);
    }
    state.counters["write_ms"] = benchmark::Counter(writeSeconds * 1000 / double(state.iterations()));
    state.counters["copy_ms"] = benchmark::Counter(copySeconds * 1000 / double(state.iterations()));
    state.counters["ratio_vs_copy"] = benchmark::Counter(writeSeconds / copySeconds);
}
BENCHMARK(BM_Write10000ValuesAndSave)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PaperWindowOpen10000Rows(benchmark::State &state)
{
    QTemporaryDir dir;
    QString path = dir.path() + "/rows.xlsx";
    {
        auto wb = Workbook::create(path, "明细");
        writeValues(wb->sheet(0), 10000);
        wb->sheet(0)->setFormula(10001, 3, "=SUM(C1:C10000)");
        wb->sheet(0)->setNumberFormat({{1, 3}, {10001, 3}}, "#,##0.00");
        wb->save();
    }
    double windowSeconds = 0, readSeconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            auto wb = Workbook::open(path);
            PaperWindow w(wb.get());
            w.show();
            w.grab(); // the first paint
        }
        windowSeconds += secondsSince(t0);
        auto t1 = Clock::now();
        {
            auto wb = Workbook::open(path);
            Worksheet *ws = wb->sheet(0);
            double sum = 0;
            for (const auto &[r, row] : ws->rows())
                for (const auto &[c, cell] : row.cells)
                    sum += ws->value(r, c).number;
            benchmark::DoNotOptimize(sum);
        }
        readSeconds += secondsSince(t1);
    }
    state.counters["window_ms"] = benchmark::Counter(windowSeconds * 1000 / double(state.iterations()));
    state.counters["read_ms"] = benchmark::Counter(readSeconds * 1000 / double(state.iterations()));
    state.counters["ratio_vs_read"] = benchmark::Counter(windowSeconds / readSeconds);
}
BENCHMARK(BM_PaperWindowOpen10000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
