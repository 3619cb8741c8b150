// Writing a long draft (a table of entries, as the adjusting-entries draft
// does) against building the same WordprocessingML directly with pugixml.
#include "bench_support.h"
#include "platform/office/document.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <sstream>

using namespace ad::office;

namespace {

QString cellText(int r, int c) { return QStringLiteral("应收账款%1-%2").arg(r).arg(c); }

// The reference: the same table built directly with pugixml and serialised.
void pugixmlTable(int rows)
{
    pugi::xml_document d;
    pugi::xml_node tbl = d.append_child("w:document").append_child("w:body").append_child("w:tbl");
    for (int r = 0; r < rows; ++r) {
        pugi::xml_node tr = tbl.append_child("w:tr");
        for (int c = 0; c < 5; ++c)
            tr.append_child("w:tc").append_child("w:p").append_child("w:r").append_child("w:t").text().set(
                cellText(r, c).toUtf8().constData());
    }
    std::ostringstream out;
    d.save(out);
    benchmark::DoNotOptimize(out.str().size());
}

void modelTable(const QString &path, int rows)
{
    auto doc = Document::create(path);
    doc->appendParagraph(QStringLiteral("调整分录草稿"));
    DocumentTable t = doc->addTable(rows, 5);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 5; ++c)
            t.setCellText(r, c, cellText(r, c));
    doc->save();
}


// Reports the time of the model (written to a .docx) and its ratio to the
// reference; the goal is to stay within a small factor of it.
void draftTable(benchmark::State &state)
{
    const int rows = int(state.range(0));
    QTemporaryDir dir;
    double model = 0, reference = 0;
    for (auto _ : state) {
        reference += adbench::timeSeconds([&] { pugixmlTable(rows); });
        const double m = adbench::timeSeconds([&] { modelTable(dir.filePath(QStringLiteral("d.docx")), rows); });
        model += m;
        state.SetIterationTime(m);
    }
    state.counters["ratio_to_pugixml"] = model / reference;
    state.counters["reference_ms"] = 1000 * reference / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * rows);
}

} // namespace

BENCHMARK(draftTable)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
