// Workbook speed, each figure against a yardstick measured in the same run
// (medians of at least three runs after a warm one):
// - writing 10,000 cell values and saving, against copying the saved file
//   byte for byte in the same process; goal at most 10 times the copy;
// - opening a 50,000-row × 20-column paper in the paper window up to its
//   first paint, against unzipping its sheet XML and parsing it with
//   pugixml; goal at most 2 times the parse;
// - opening a workbook of 1,000 and of 10,000 sheets on one part and reading
//   every sheet, per sheet, against unzipping and parsing that part once in
//   the same process; goal at most 20 times that parse per sheet, and the
//   time per sheet at 10,000 at most 1.5 times the time at 1,000 (linear).

#include "bench_support.h"
#include "platform/office/ooxml_package.h"
#include "platform/office/paper_window.h"
#include "platform/office/workbook.h"
#include "testkit/crafted_packages.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace ad::office;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

using adbench::median;

double peakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// Five columns a row: two numbers, two texts (few distinct), one amount.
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
    const QString path = dir.path() + "/bench.xlsx";
    auto writeOnce = [&] {
        auto wb = Workbook::create(path, "数据");
        const auto t0 = Clock::now();
        writeValues(wb->sheet(0), 2000); // 2,000 rows × 5 columns
        wb->save();
        return secondsSince(t0);
    };
    auto copyOnce = [&] {
        const auto t0 = Clock::now();
        copyFile(path, dir.path() + "/copy.xlsx");
        return secondsSince(t0);
    };
    writeOnce();
    copyOnce();
    std::vector<double> write, copy;
    for (auto _ : state) {
        write.push_back(writeOnce());
        copy.push_back(copyOnce());
    }
    const double w = median(write), c = median(copy);
    state.counters["write_ms"] = w * 1000;
    state.counters["copy_ms"] = c * 1000;
    state.counters["ratio_vs_copy"] = w / c;
    state.counters["goal_ratio"] = 10;
}
BENCHMARK(BM_Write10000ValuesAndSave)->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_PaperWindowOpen50000Rows(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/rows.xlsx";
    const int rows = 50000;
    {
        auto wb = Workbook::create(path, "明细");
        Worksheet *ws = wb->sheet(0);
        for (int r = 1; r <= rows; ++r)
            for (int k = 0; k < 4; ++k) {
                ws->setNumber(r, k * 5 + 1, r + k);
                ws->setText(r, k * 5 + 2, QStringLiteral("摘要%1").arg((r + k) % 97));
                ws->setNumber(r, k * 5 + 3, r * 12.34 + k);
                ws->setText(r, k * 5 + 4, QStringLiteral("1002%1").arg((r + k) % 10));
                ws->setNumber(r, k * 5 + 5, -r * 0.5 - k);
            }
        ws->setFormula(rows + 1, 3, QStringLiteral("=SUM(C1:C%1)").arg(rows));
        ws->setNumberFormat({{1, 3}, {rows + 1, 3}}, "#,##0.00");
        wb->save();
    }
    auto windowOnce = [&] {
        const auto t0 = Clock::now();
        auto wb = Workbook::open(path);
        PaperWindow w(wb.get());
        w.show();
        w.grab(); // the first paint
        return secondsSince(t0);
    };
    auto parseOnce = [&] {
        const auto t0 = Clock::now();
        auto pkg = OoxmlPackage::open(path);
        const QByteArray xml = pkg->readPart("/xl/worksheets/sheet1.xml");
        pugi::xml_document doc;
        doc.load_buffer(xml.constData(), size_t(xml.size()));
        benchmark::DoNotOptimize(doc.first_child());
        return secondsSince(t0);
    };
    windowOnce();
    parseOnce();
    std::vector<double> window, parse;
    for (auto _ : state) {
        window.push_back(windowOnce());
        parse.push_back(parseOnce());
    }
    const double w = median(window), p = median(parse);
    state.counters["rows"] = rows;
    state.counters["window_ms"] = w * 1000;
    state.counters["parse_ms"] = p * 1000;
    state.counters["ratio_vs_parse"] = w / p;
    state.counters["goal_ratio"] = 2;
    state.counters["peak_rss_mb"] = peakRssMb();
}
BENCHMARK(BM_PaperWindowOpen50000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenSheetsOnOnePart(benchmark::State &state)
{
    QTemporaryDir dir;
    // Seconds per sheet to open the workbook and read every sheet, and to
    // unzip and parse the part they share once.
    auto perSheet = [&](int sheets, double &parse) {
        const QString path = ad::testkit::writeManySheetsOnOnePart(dir.filePath(QString::number(sheets) + ".xlsx"),
                                                                   sheets);
        auto openOnce = [&] {
            const auto t0 = Clock::now();
            auto wb = Workbook::open(path);
            for (int i = 0; i < wb->sheetCount(); ++i)
                wb->sheet(i)->rows();
            wb->recalculate();
            return secondsSince(t0) / sheets;
        };
        auto parseOnce = [&] {
            const auto t0 = Clock::now();
            auto pkg = OoxmlPackage::open(path);
            const QByteArray xml = pkg->readPart("xl/worksheets/sheet1.xml");
            pugi::xml_document doc;
            doc.load_buffer(xml.constData(), size_t(xml.size()));
            benchmark::DoNotOptimize(doc.first_child());
            return secondsSince(t0);
        };
        openOnce();
        parseOnce();
        std::vector<double> open, parses;
        for (int i = 0; i < 3; ++i) {
            open.push_back(openOnce());
            parses.push_back(parseOnce());
        }
        parse = median(parses);
        return median(open);
    };
    for (auto _ : state) {
        double parse1000 = 0, parse10000 = 0;
        const double t1000 = perSheet(1000, parse1000);
        const double t10000 = perSheet(10000, parse10000);
        state.counters["per_sheet_1000_us"] = t1000 * 1e6;
        state.counters["per_sheet_10000_us"] = t10000 * 1e6;
        state.counters["parse_us"] = parse1000 * 1e6;
        state.counters["ratio_vs_parse_1000"] = t1000 / parse1000;
        state.counters["ratio_vs_parse_10000"] = t10000 / parse10000;
        state.counters["goal_ratio"] = 20;
        state.counters["growth_10000_vs_1000"] = t10000 / t1000;
        state.counters["goal_growth"] = 1.5;
    }
}
BENCHMARK(BM_OpenSheetsOnOnePart)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
