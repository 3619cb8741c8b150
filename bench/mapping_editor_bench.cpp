// The mapping editor over a client folder whose voucher file holds a million
// rows: opening the editor on the template and showing that file in the
// content grid, against the same over a folder whose voucher file holds a
// thousand rows, in the same run. Goal: ratio <= 2 (the grid reads only the
// rows it shows), peak memory under 500 MB.
#include "bench_support.h"
#include "import/client_tables.h"
#include "import/data_interface_form.h"
#include "import/delivered_templates.h"
#include "import/mapping_editor.h"
#include "sampledata/dbf_file.h"
#include "testkit/temp_install.h"

#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QTableView>

using namespace ad;

namespace {

// KMK.DBF with a few accounts and PZ01.DBF with `rows` voucher lines.
void writeFolder(const QString &dir, qint64 rows)
{
    QDir().mkpath(dir);
    sampledata::TextEncoder gbk("GBK");
    sampledata::DbfFile chart(dir + "/KMK.DBF", {{"KMBH", 'C', 20}, {"KMMC", 'C', 40}}, gbk, 2023, 12, 31);
    for (const char *code : {"1001", "1002", "1122", "2202", "6001"})
        chart.text(0, code).text(1, "科目").endRow();
    chart.close();
    sampledata::DbfFile vouchers(dir + "/PZ01.DBF",
                                 {{"PZRQ", 'D', 8}, {"PZBH", 'N', 8}, {"ZY", 'C', 40}, {"KMBH", 'C', 20},
                                  {"JFJE", 'N', 16, 2}, {"DFJE", 'N', 16, 2}},
                                 gbk, 2023, 12, 31);
    for (qint64 i = 0; i < rows; ++i) {
        vouchers.date(0, "20230115").number(1, i / 2 + 1).text(2, "收到货款").text(3, i % 2 ? "1122" : "1002");
        vouchers.money(4, i % 2 ? 0 : 12345).money(5, i % 2 ? 12345 : 0).endRow();
    }
    vouchers.close();
}

struct Folders {
    testkit::TempInstall install;
    db::DatabasePtr system = db::Database::open(install.dataPath() + "mhsys.db");
    QString big = install.tempPath() + "/big", small = install.tempPath() + "/small";
    qint64 lines = adbench::benchLines(1000000);
    Folders()
    {
        writeFolder(big, lines);
        writeFolder(small, 1000);
    }
};

Folders &folders()
{
    static Folders f;
    return f;
}

// Seconds from opening the editor to the voucher file's first rows in its grid.
double openAndShow(Folders &f, const QString &dir, benchmark::State &state)
{
    import::DataLink(*f.system, import::delivered::Dbase).recordPath(dir);
    return adbench::timeSeconds([&] {
        QString error;
        auto tables = import::ClientTables::ofTemplate(*f.system, import::delivered::Dbase, &error);
        import::Tdyeditf e(*f.system, import::delivered::Dbase, std::move(tables));
        auto found = e.clientList()->findItems("PZ01.DBF", Qt::MatchFixedString);
        if (found.isEmpty()) {
            state.SkipWithError("PZ01.DBF not listed");
            return;
        }
        e.clientList()->setCurrentItem(found.first());
        const int shown = e.contentGrid()->model()->rowCount();
        if (shown == 0)
            state.SkipWithError("no rows shown");
        benchmark::DoNotOptimize(e.contentGrid()->model()->index(shown - 1, 2).data());
    });
}

void BM_MappingEditorOpensLargeClientTable(benchmark::State &state)
{
    Folders &f = folders();
    double small = 0, big = 0;
    for (auto _ : state) {
        small += openAndShow(f, f.small, state);
        big += openAndShow(f, f.big, state);
    }
    const double n = double(state.iterations());
    state.counters["lines"] = double(f.lines);
    state.counters["file_mb"] = double(QFileInfo(f.big + "/PZ01.DBF").size()) / (1024.0 * 1024.0);
    state.counters["small_s"] = small / n;
    state.counters["big_s"] = big / n;
    state.counters["ratio"] = big / small;
    state.counters["peak_rss_mb"] = adbench::peakRssMb();
}
BENCHMARK(BM_MappingEditorOpensLargeClientTable)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
