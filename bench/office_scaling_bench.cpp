// Work that must grow in step with the file, each figure per item at a
// small and a ten times larger size (medians of three runs after a warm
// one), with a yardstick measured in the same run on the same file:
// - the paper window on a workbook of 1,000 and 10,000 sheets (one part),
//   opened, shown and painted, per sheet, against unzipping and parsing the
//   workbook part that lists the sheets; goal: the time per sheet at 10,000
//   at most 1.5 times the time at 1,000;
// - the document window on 10,000 and 100,000 paragraphs, shown and
//   painted, per paragraph, against unzipping and parsing the document
//   part; goal: at most 1.5 times per paragraph;
// - the same window on one paragraph of 10,000 and 100,000 inline elements
//   of each kind (tabs, breaks, texts in one run, runs, fields, bookmarks,
//   comment marks), per element; goal: at most 1.5 times per element;
// - recalculating 10,000 and 100,000 cells of =SUM(A:A) over as many
//   numbers, per formula, against adding the column up once in a plain
//   loop over the same cells; goal: at most 1.5 times per formula.

#include "bench_support.h"
#include "platform/office/document.h"
#include "platform/office/document_window.h"
#include "platform/office/ooxml_package.h"
#include "platform/office/paper_window.h"
#include "platform/office/workbook.h"
#include "testkit/crafted_packages.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <functional>
#include <memory>
#include <vector>

using namespace ad::office;
using adbench::median;
using adbench::timeSeconds;

namespace {

// Median of three runs after a warm one.
double medianOf3(const std::function<double()> &run)
{
    run();
    std::vector<double> t;
    for (int i = 0; i < 3; ++i)
        t.push_back(run());
    return median(t);
}

double parsePart(const QString &path, const QString &part)
{
    return timeSeconds([&] {
        auto pkg = OoxmlPackage::open(path);
        const QByteArray xml = pkg->readPart(part);
        pugi::xml_document doc;
        doc.load_buffer(xml.constData(), size_t(xml.size()));
        benchmark::DoNotOptimize(doc.first_child());
    });
}

// Seconds per item at the small and the large size, each beside its
// yardstick, and the growth beside its goal.
void reportScale(benchmark::State &state, int small, int large, const char *unit,
                 const std::function<double(int count, double &yardstick)> &perItem)
{
    for (auto _ : state) {
        double smallYard = 0, largeYard = 0;
        const double s = perItem(small, smallYard), l = perItem(large, largeYard);
        const std::string u(unit);
        state.counters["per_" + u + "_" + std::to_string(small) + "_us"] = s * 1e6;
        state.counters["per_" + u + "_" + std::to_string(large) + "_us"] = l * 1e6;
        state.counters["yardstick_" + std::to_string(small) + "_ms"] = smallYard * 1e3;
        state.counters["yardstick_" + std::to_string(large) + "_ms"] = largeYard * 1e3;
        state.counters["ratio_vs_yardstick_" + std::to_string(large)] = l * large / largeYard;
        state.counters["growth"] = l / s;
        state.counters["goal_growth"] = 1.5;
        state.counters["peak_rss_mb"] = adbench::peakRssMb();
    }
}

// A window opened on the file, shown and painted once, per item; the
// yardstick unzips and parses the part.
template <class Window>
double windowPerItem(const QString &path, const char *part, int count, double &yardstick)
{
    yardstick = medianOf3([&] { return parsePart(path, QString::fromLatin1(part)); });
    return medianOf3([&] {
               return timeSeconds([&] {
                   auto file = Window::open(path);
                   Window w(file.get());
                   w.setAttribute(Qt::WA_DeleteOnClose, false);
                   w.show();
                   w.grab(); // the first paint
               });
           })
           / count;
}

struct Paper : PaperWindow {
    using PaperWindow::PaperWindow;
    static std::unique_ptr<Workbook> open(const QString &path) { return Workbook::open(path); }
};
struct DocumentPane : DocumentWindow {
    using DocumentWindow::DocumentWindow;
    static std::unique_ptr<Document> open(const QString &path) { return Document::open(path); }
};

void BM_PaperWindowPerSheet(benchmark::State &state)
{
    QTemporaryDir dir;
    reportScale(state, 1000, 10000, "sheet", [&](int sheets, double &yard) {
        const QString path = ad::testkit::writeManySheetsOnOnePart(dir.filePath(QString::number(sheets) + ".xlsx"),
                                                                   sheets);
        return windowPerItem<Paper>(path, "xl/workbook.xml", sheets, yard);
    });
}
BENCHMARK(BM_PaperWindowPerSheet)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DocumentWindowPerParagraph(benchmark::State &state)
{
    QTemporaryDir dir;
    reportScale(state, 10000, 100000, "paragraph", [&](int paragraphs, double &yard) {
        const QString path =
            ad::testkit::writeParagraphs(dir.filePath(QString::number(paragraphs) + ".docx"), paragraphs);
        return windowPerItem<DocumentPane>(path, "word/document.xml", paragraphs, yard);
    });
}
BENCHMARK(BM_DocumentWindowPerParagraph)->Unit(benchmark::kMillisecond)->Iterations(1);

// One paragraph of 10,000 and 100,000 inline elements of one kind, shown
// and painted, per element, against unzipping and parsing the document
// part; goal: at most 1.5 times per element.
void documentWindowPerInlineElement(benchmark::State &state, const QByteArray &head, const QByteArray &unit,
                                    const QByteArray &tail)
{
    QTemporaryDir dir;
    reportScale(state, 10000, 100000, "element", [&](int elements, double &yard) {
        const QString path =
            ad::testkit::writeOneParagraph(dir.filePath(QString::number(elements) + ".docx"), head, unit, elements, tail);
        return windowPerItem<DocumentPane>(path, "word/document.xml", elements, yard);
    });
}
BENCHMARK_CAPTURE(documentWindowPerInlineElement, tabs_in_one_run, "<w:r>", "<w:tab/>", "</w:r>")
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(documentWindowPerInlineElement, breaks_in_one_run, "<w:r>", "<w:br/>", "</w:r>")
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(documentWindowPerInlineElement, carriage_returns_in_one_run, "<w:r>", "<w:cr/>", "</w:r>")
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(documentWindowPerInlineElement, hyphens_in_one_run, "<w:r>", "<w:noBreakHyphen/>", "</w:r>")
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(documentWindowPerInlineElement, texts_in_one_run, "<w:r>", "<w:t>字</w:t>", "</w:r>")
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(documentWindowPerInlineElement, runs, "", "<w:r><w:rPr><w:b/></w:rPr><w:t>字</w:t></w:r>", "")
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(documentWindowPerInlineElement, tab_runs, "", "<w:r><w:tab/></w:r>", "")
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(documentWindowPerInlineElement, fields, "",
                  "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r>"
                  "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>1</w:t></w:r>"
                  "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>",
                  "")
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(documentWindowPerInlineElement, simple_fields, "",
                  "<w:fldSimple w:instr=\"PAGE\"><w:r><w:t>1</w:t></w:r></w:fldSimple>", "")
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(documentWindowPerInlineElement, bookmarks, "",
                  "<w:bookmarkStart w:id=\"1\" w:name=\"b\"/><w:bookmarkEnd w:id=\"1\"/>", "")
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(documentWindowPerInlineElement, comment_marks, "<w:r><w:t>前</w:t></w:r>",
                  "<w:commentRangeStart w:id=\"1\"/><w:r><w:t>字</w:t></w:r><w:commentRangeEnd w:id=\"1\"/>", "")
    ->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RecalculateWholeColumnSums(benchmark::State &state)
{
    QTemporaryDir dir;
    reportScale(state, 10000, 100000, "formula", [&](int formulas, double &yard) {
        const QString path = dir.filePath(QString::number(formulas) + ".xlsx");
        {
            auto wb = Workbook::create(path, QStringLiteral("合计"));
            Worksheet *ws = wb->sheet(0);
            for (int r = 1; r <= formulas; ++r) {
                ws->setNumber(r, 1, r * 0.25);
                ws->setFormula(r, 2, QStringLiteral("=SUM(A:A)"));
            }
            wb->save();
        }
        auto wb = Workbook::open(path);
        Worksheet *ws = wb->sheet(0);
        ws->rows();
        // The yardstick: the column added up once, straight from the cells.
        yard = medianOf3([&] {
            return timeSeconds([&] {
                double sum = 0;
                for (const auto &[r, row] : ws->rows())
                    if (auto c = row.cells.find(1); c != row.cells.end())
                        sum += c->second.value.number;
                benchmark::DoNotOptimize(sum);
            });
        });
        return medianOf3([&] { return timeSeconds([&] { wb->recalculate(); }); }) / formulas;
    });
}
BENCHMARK(BM_RecalculateWholeColumnSums)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
