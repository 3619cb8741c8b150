// A grid over a million voucher lines (AD_BENCH_LINES; AD_BENCH_BOOK names a
// books file to write once and read again) sorted by an amount no index
// covers, read by pages as a user scrolls: the first page, a page at 10/50/90%
// of the depth and the page after each, Ctrl+End and Ctrl+Home. Each page is
// set beside a plain indexed read of 256 rows at the same depth and beside
// the plain read by id of the rows the sort puts there (the yardsticks), the
// sort beside a plain read of the whole sorted result.
// Goals: the sort (read beside the grid) <= 3 s at 3M lines, the interface
// thread's part of the open <= 0.1 s and no turn of its event loop meanwhile
// longer, every page after it <= 50 ms, a page at 90% <= 1.5x one at 10%
// (each over the plain read of its own rows: where the rows lie is not depth),
// resident memory after Ctrl+End <= 100 MB above what it was before the grid
// opened, and given back when the grid goes; closing it while it sorts
// <= 0.1 s.
//
// Then the grids read by key (凭证查询, 查账's tables, 多栏账目分析 and the
// journals read this way), over every line and over one account's: the
// interface thread's part of opening (goal <= 0.1 s; the rows are counted
// beside it) and the wait for the count, the CPU of the first Ctrl+End, the page above it, Ctrl+Home and closing,
// each beside the plain read of the same 256 rows; goals: each action
// <= 1 s CPU, a page <= 50 ms, no temporary table and no log above 64 MB
// after the close. A drag of the scroll bar to the middle at once after the
// open: the interface thread's part (goal <= 0.1 s) and the wait until its
// rows show (the grid learns its places beside it from the open); a drag
// again once it knows them, beside the plain read of 256 rows at that depth
// by rowid: goal <= 50 ms.
//
// Then the same grids shown (a DataGrid of 1200 x 700), the thumb dragged to
// 90% at once after the open, while the rows are still counted: the grid
// lands at 90% of every row once they are counted (goal: its top row within
// 1% of that depth, the thumb where it was dropped), the wait, and the
// longest turn of the event loop meanwhile (goal <= 0.1 s); with
// AD_BENCH_TURNS set, every turn above 0.04 s with the rows before and after.
#include "bench_support.h"
#include "platform/ui/data_grid.h"
#include "platform/db/query_model.h"
#include "platform/db/table_generation.h"
#include "sampledata/sample_books.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#include <cstdio>
#include <memory>

using namespace ad;

namespace {

const char *const kSorted = "SELECT * FROM PZK ORDER BY JFJE";

struct Books {
    QTemporaryDir dir;
    db::DatabasePtr db;
    qint64 lines = 0;
    Books()
    {
        const qint64 wanted = adbench::benchLines(sampledata::kLargeLines);
        const QString kept = qEnvironmentVariable("AD_BENCH_BOOK");
        if (!kept.isEmpty() && QFileInfo::exists(kept)) {
            db = db::Database::open(kept);
            lines = db->scalar("SELECT count(*) FROM PZK").toLongLong();
            if (lines == wanted)
                return;
            db.reset();
            QFile::remove(kept);
            QFile::remove(kept + "-wal");
            QFile::remove(kept + "-shm");
        }
        db = db::Database::open(kept.isEmpty() ? dir.filePath("books.db") : kept, db::Database::Mode::Create);
        sampledata::Options o;
        o.lines = wanted;
        lines = sampledata::writeProjectBooks(*db, o).summary.lines;
        // A project's file: grids look at its tables' generations.
        db::trackTableGenerations(*db);
    }
};

Books &books()
{
    static Books b;
    return b;
}

// Turns the event loop until `done`, as an idle interface does; the longest
// turn, in seconds.
template <typename F>
double turnUntil(F &&done)
{
    double longest = 0;
    while (!done()) {
        longest = std::max(longest, adbench::timeSeconds([] { QCoreApplication::processEvents(); }));
        usleep(1000);
    }
    return longest;
}

// Resident memory now, in MB.
double rssMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The yardstick: 256 rows read by rowid from `first` on, median of three
// warmed runs.
double plainPageSeconds(db::Database &db, qint64 first)
{
    auto once = [&] {
        return adbench::timeSeconds([&] {
            auto st = db.prepare("SELECT * FROM PZK WHERE rowid > ?1 ORDER BY rowid LIMIT 256");
            st.bindAll({first});
            int n = 0;
            while (st.next())
                benchmark::DoNotOptimize(st.row()), ++n;
        });
    };
    once();
    return adbench::median({once(), once(), once()});
}

// The yardstick of a page of scattered rows: those 256 rows read plainly by
// id, once.
double plainIdsSeconds(db::Database &db, const std::vector<qint64> &ids)
{
    QStringList marks;
    QVariantList params;
    for (qint64 id : ids) {
        params << id;
        marks << "?" + QString::number(params.size());
    }
    const QString sql = "SELECT * FROM PZK WHERE rowid IN (" + marks.join(',') + ")";
    return adbench::timeSeconds([&] {
        auto st = db.prepare(sql);
        st.bindAll(params);
        while (st.next())
            benchmark::DoNotOptimize(st.row());
    });
}

// Seconds to read the page holding `row` and every cell of it, as a view
// painting the page does.
double pageSeconds(const db::QueryModel &model, int row)
{
    return adbench::timeSeconds([&] {
        const int first = row / db::QueryModel::BatchSize * db::QueryModel::BatchSize;
        const int end = qMin(first + db::QueryModel::BatchSize, model.rowCount());
        for (int r = first; r < end; ++r)
            benchmark::DoNotOptimize(model.row(r));
    });
}

// Bytes of files this process holds open that are deleted (SQLite's
// temporary files), in MB.
double deletedHeldMb()
{
    double bytes = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = fd.symLinkTarget();
        if (target.endsWith(QLatin1String(" (deleted)")))
            bytes += double(QFileInfo(fd.absoluteFilePath()).size());
    }
    return bytes / (1024.0 * 1024.0);
}

using adbench::cpuSeconds;
using adbench::threadCpuSeconds;

void BM_SortedGridPaging(benchmark::State &state)
{
    Books &b = books();
    db::Database &db = *b.db;
    const int rows = int(b.lines);
    // The yardstick of the sort: the plain sorted read, warmed (which also
    // warms the file's pages), median of three.
    adbench::querySeconds(db, kSorted);
    const double plainSort = adbench::median(
        {adbench::querySeconds(db, kSorted), adbench::querySeconds(db, kSorted), adbench::querySeconds(db, kSorted)});
    for (auto _ : state) {
        QCoreApplication::processEvents();
        const double before = rssMb();
        double sort = 0, sortCpu = 0, uiOpen = 0, longestTurn = 0, closeSorting = 0;
        double first = 0, end = 0, home = 0, afterEnd = 0, worst = 0, close = 0, copyMb = 0;
        double at[3] = {}, next[3] = {}, plainAt[3] = {}, plainIdsAt[3] = {};
        const int depths[3] = {10, 50, 90};
        {
            // Closed while it sorts: the interface thread's part of the close.
            auto closed = std::make_unique<db::QueryModel>();
            closed->setRandomAccess(true, QStringLiteral("SELECT COUNT(*) FROM PZK"));
            closed->setQuery(b.db, kSorted);
            usleep(300 * 1000);
            closeSorting = adbench::timeSeconds([&] { closed.reset(); });
        }
        {
            db::QueryModel model;
            model.setRandomAccess(true, QStringLiteral("SELECT COUNT(*) FROM PZK"));
            sortCpu = cpuSeconds([&] {
                sort = adbench::timeSeconds([&] {
                    uiOpen = threadCpuSeconds([&] { model.setQuery(b.db, kSorted); });
                    longestTurn = turnUntil([&] { return !model.isReading(); });
                });
            });
            if (model.rowCount() != rows) {
                state.SkipWithError("wrong row count");
                return;
            }
            first = pageSeconds(model, 0);
            QCoreApplication::processEvents();
            // Pages near each depth, none read before, the depths taken in
            // turn so that a busy moment of the machine falls on each alike:
            // the median of five.
            std::vector<double> pages[3], nexts[3];
            for (int k = 0; k < 5; ++k)
                for (int d = 0; d < 3; ++d) {
                    const int row = int(qint64(rows) * depths[d] / 100) + k * 4 * db::QueryModel::BatchSize;
                    pages[d].push_back(pageSeconds(model, row));
                    QCoreApplication::processEvents();  // the grid lets go of its reads
                    nexts[d].push_back(pageSeconds(model, row + db::QueryModel::BatchSize));
                    QCoreApplication::processEvents();
                }
            // The same depths' rows lie where their amounts put them: near
            // 10% the zero amounts in the order written, near 90% all over
            // the file. The yardstick of placement: the plain read by id of
            // 256 rows the plain sorted read gives at each depth, five pages
            // the grid has not read (each read once, as the grid's pages
            // are), the median.
            {
                const int pageRows = db::QueryModel::BatchSize;
                auto plainFrom = [&](int d, int k) { return qint64(rows) * depths[d] / 100 + (4 * k + 2) * pageRows; };
                std::vector<qint64> ids[3][5];
                auto st = db.prepare("SELECT rowid FROM PZK ORDER BY JFJE");
                for (qint64 r = 0; st.next(); ++r)
                    for (int d = 0; d < 3; ++d)
                        for (int k = 0; k < 5; ++k)
                            if (r >= plainFrom(d, k) && r < plainFrom(d, k) + pageRows)
                                ids[d][k].push_back(st.value(0).toLongLong());
                for (int d = 0; d < 3; ++d) {
                    std::vector<double> once;
                    for (int k = 0; k < 5; ++k)
                        once.push_back(plainIdsSeconds(db, ids[d][k]));
                    plainIdsAt[d] = adbench::median(once);
                }
            }
            for (int d = 0; d < 3; ++d) {
                at[d] = adbench::median(pages[d]);
                next[d] = adbench::median(nexts[d]);
                worst = std::max({worst, *std::max_element(pages[d].begin(), pages[d].end()),
                                  *std::max_element(nexts[d].begin(), nexts[d].end())});
                plainAt[d] = plainPageSeconds(db, qint64(rows) * depths[d] / 100);
            }
            end = pageSeconds(model, rows - 1);
            QCoreApplication::processEvents();
            home = pageSeconds(model, 0);
            worst = std::max({worst, first, end, home});
            afterEnd = rssMb();
            copyMb = deletedHeldMb();
            close = adbench::timeSeconds([&] { model.clear(); });
        }
        QCoreApplication::processEvents();
        const double closed = rssMb();
        const double heldAfter = deletedHeldMb();
        const double depthRatio = (at[2] / plainIdsAt[2]) / (at[0] / plainIdsAt[0]);
        state.counters["lines"] = rows;
        state.counters["plain_sort_s"] = plainSort;
        state.counters["sort_s"] = sort;
        state.counters["first_ms"] = first * 1e3;
        for (int d = 0; d < 3; ++d) {
            const std::string p = std::to_string(depths[d]);
            state.counters["page" + p + "_ms"] = at[d] * 1e3;
            state.counters["next" + p + "_ms"] = next[d] * 1e3;
            state.counters["plain" + p + "_ms"] = plainAt[d] * 1e3;
            state.counters["ratio" + p] = at[d] / plainAt[d];
        }
        state.counters["end_ms"] = end * 1e3;
        state.counters["home_ms"] = home * 1e3;
        state.counters["depth_90_over_10"] = at[2] / at[0];
        state.counters["depth_90_over_10_same_rows"] = depthRatio;
        state.counters["rss_growth_mb"] = afterEnd - before;
        state.counters["rss_after_close_mb"] = closed - before;
        std::printf("\nsorted grid, %d lines: sort beside the grid %.2f s, %.2f s CPU (goal <= 3 s at 3M lines); "
                    "plain sorted read %.2f s (%.2fx)\n",
                    rows, sort, sortCpu, plainSort, sort / plainSort);
        std::printf("  interface thread: open %.3f s CPU, longest turn of its event loop while sorting %.3f s, "
                    "close while sorting %.3f s (goal each <= 0.1 s)\n",
                    uiOpen, longestTurn, closeSorting);
        std::printf("  first page %.1f ms, Ctrl+End %.1f ms, Ctrl+Home %.1f ms\n", first * 1e3, end * 1e3,
                    home * 1e3);
        for (int d = 0; d < 3; ++d)
            std::printf("  %d%%: page %.1f ms, next %.1f ms; plain indexed read of 256 rows %.2f ms (%.1fx)\n",
                        depths[d], at[d] * 1e3, next[d] * 1e3, plainAt[d] * 1e3, at[d] / plainAt[d]);
        // Depth alone: each page over the plain read of its own rows by id.
        for (int d = 0; d < 3; ++d)
            std::printf("  %d%%: plain read of that depth's 256 rows by id %.2f ms (page %.1fx)\n", depths[d],
                        plainIdsAt[d] * 1e3, at[d] / plainIdsAt[d]);
        std::printf("  slowest page %.1f ms (goal <= 50 ms); 90%%/10%% %.2f, over the same rows read plainly %.2f "
                    "(goal <= 1.5)\n",
                    worst * 1e3, at[2] / at[0], depthRatio);
        std::printf("  memory: %+.0f MB after Ctrl+End (goal <= 100 MB), %+.0f MB after close (goal: given back)\n",
                    afterEnd - before, closed - before);
        std::printf("  temporary files %.1f MB while open, %.1f MB after close (goal <= 64 MB); close %.3f s "
                    "(goal <= 1 s)\n",
                    copyMb, heldAfter, close);
        state.counters["temp_open_mb"] = copyMb;
        state.counters["temp_closed_mb"] = heldAfter;
        state.counters["close_s"] = close;
        const double logMb = double(QFileInfo(db.walFile() + "-wal").size()) / (1024.0 * 1024.0);
        std::printf("  log after close %.1f MB (goal <= 64 MB)\n", logMb);
        state.counters["ui_open_s"] = uiOpen;
        state.counters["longest_turn_s"] = longestTurn;
        state.counters["close_sorting_s"] = closeSorting;
        const bool met = (rows > 3000000 || sort <= 3) && uiOpen <= 0.1 && longestTurn <= 0.1 && closeSorting <= 0.1 &&
            logMb <= 64 && worst <= 0.05 && depthRatio <= 1.5 && afterEnd - before <= 100
            && closed - before <= 0.5 * (afterEnd - before) + 5 && heldAfter <= 64 && close <= 1;
        std::printf("  goals %s\n", met ? "met" : "NOT met");
        state.counters["goals_met"] = met ? 1 : 0;
    }
}
BENCHMARK(BM_SortedGridPaging)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_KeyedGridActions(benchmark::State &state)
{
    Books &b = books();
    db::Database &db = *b.db;
    struct Kind {
        const char *name, *columns, *from;
    };
    const Kind kinds[] = {
        {"every line by rowid", "*", "PZK"},
        {"one account's lines", "*", "PZK WHERE KMBH GLOB '1122*'"},
    };
    bool met = true;
    for (auto _ : state) {
        for (const Kind &k : kinds) {
            const QString from = QString::fromUtf8(k.from);
            const QString columns = QString::fromUtf8(k.columns);
            const QString last = "SELECT " + columns + " FROM " + from + " ORDER BY rowid DESC LIMIT 256";
            // The yardstick: the plain read of the last 256 rows, warmed, median of three.
            adbench::querySeconds(db, last);
            const double plain =
                adbench::median({adbench::querySeconds(db, last), adbench::querySeconds(db, last),
                                 adbench::querySeconds(db, last)});
            double open = 0, end = 0, up = 0, home = 0, close = 0, dragCold = 0, drag = 0, learn = 0, shown = 0;
            double counted = 0, countTurn = 0;
            int rows = 0, firstRows = 0;
            bool byKey = false;
            {
                auto model = std::make_unique<db::QueryModel>();
                // The interface thread's part; a large table is counted beside it.
                open = threadCpuSeconds([&] { model->setKeyedQuery(b.db, columns, from, QStringLiteral("rowid")); });
                firstRows = model->rowCount();
                counted = adbench::timeSeconds([&] { countTurn = turnUntil([&] { return !model->countsBeside(); }); });
                rows = model->rowCount();
                byKey = model->readsByKey();
                end = cpuSeconds([&] { benchmark::DoNotOptimize(model->row(rows - 1)); });
                QCoreApplication::processEvents();
                up = cpuSeconds([&] { benchmark::DoNotOptimize(model->row(qMax(0, rows - 1 - db::QueryModel::BatchSize))); });
                QCoreApplication::processEvents();
                home = cpuSeconds([&] { benchmark::DoNotOptimize(model->row(0)); });
                // A drag to the middle before and after the grid knows its
                // places: the interface thread's part, and the wait until
                // its rows show.
                shown = adbench::timeSeconds([&] {
                    dragCold = threadCpuSeconds([&] { benchmark::DoNotOptimize(model->row(rows / 2)); });
                    turnUntil([&] { return !model->row(rows / 2).isEmpty(); });
                });
                learn = adbench::timeSeconds([&] { turnUntil([&] { return !model->learnsPlaces(); }); });
                drag = cpuSeconds([&] { benchmark::DoNotOptimize(model->row(rows / 3 + 1000)); });
                QCoreApplication::processEvents();
                close = cpuSeconds([&] {
                    model.reset();
                    QCoreApplication::processEvents();
                });
            }
            const int temps = db.scalar("SELECT count(*) FROM sqlite_temp_master WHERE type = 'table'").toInt();
            const double logMb = double(QFileInfo(db.walFile() + "-wal").size()) / (1024.0 * 1024.0);
            const double held = deletedHeldMb();
            const double worst = std::max({open, end, up, home, close});
            const bool ok = byKey && worst <= 1 && open <= 0.1 && countTurn <= 0.1 && dragCold <= 0.1 && up <= 0.05 &&
                drag <= 0.05 && temps == 0 && logMb <= 64 && held <= 64;
            const double plainDeep = plainPageSeconds(db, rows / 3);
            met = met && ok;
            std::printf("\nkeyed grid, %s (%d rows)%s: open %.3f s, first Ctrl+End %.3f s, page above %.1f ms, "
                        "Ctrl+Home %.1f ms, close %.3f s CPU (goal each <= 1 s, a page <= 50 ms)\n",
                        k.name, rows, byKey ? "" : " NOT read by key", open, end, up * 1e3, home * 1e3, close);
            std::printf("  open: %.3f s CPU of the interface thread (goal <= 0.1 s) showing %d rows; every row "
                        "counted beside it after %.2f s, longest turn of the event loop meanwhile %.3f s (goal <= 0.1 s)\n",
                        open, firstRows, counted, countTurn);
            std::printf("  plain read of the last 256 rows %.2f ms (Ctrl+End %.1fx)\n", plain * 1e3, end / plain);
            std::printf("  drag to the middle at once: %.3f s CPU of the interface thread (goal <= 0.1 s), its rows "
                        "shown after %.2f s (places learnt beside the grid from the open, %.2f s more); then a drag "
                        "%.1f ms CPU (goal <= 50 ms), plain read of 256 rows by rowid at a third %.2f ms (%.1fx)\n",
                        dragCold, shown, learn, drag * 1e3, plainDeep * 1e3, drag / plainDeep);
            std::printf("  after close: %d temporary tables, log %.1f MB, deleted files held %.1f MB "
                        "(goal none, <= 64 MB)\n",
                        temps, logMb, held);
            const std::string key = k.from == kinds[0].from ? "all_" : "account_";
            state.counters[key + "open_s"] = open;
            state.counters[key + "counted_s"] = counted;
            state.counters[key + "end_s"] = end;
            state.counters[key + "page_ms"] = up * 1e3;
            state.counters[key + "close_s"] = close;
            state.counters[key + "drag_cold_s"] = dragCold;
            state.counters[key + "drag_shown_s"] = shown;
            state.counters[key + "drag_ms"] = drag * 1e3;
            state.counters[key + "learn_s"] = learn;
            state.counters[key + "end_ratio"] = end / plain;
            state.counters[key + "held_mb"] = held + logMb;
        }
        std::printf("  peak RSS %.0f MB; goals %s\n", adbench::peakRssMb(), met ? "met" : "NOT met");
        state.counters["peak_rss_mb"] = adbench::peakRssMb();
        state.counters["goals_met"] = met ? 1 : 0;
    }
}
BENCHMARK(BM_KeyedGridActions)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FarDragAtOnce(benchmark::State &state)
{
    Books &b = books();
    struct Kind {
        const char *name, *from;
    };
    const Kind kinds[] = {
        {"every line by rowid", "PZK"},
        {"one account's lines", "PZK WHERE KMBH GLOB '1122*'"},
    };
    bool met = true;
    for (auto _ : state) {
        for (const Kind &k : kinds) {
            const QString from = QString::fromUtf8(k.from);
            ui::DataGrid grid;
            auto *model = new db::QueryModel(&grid);
            grid.setModel(model);
            grid.resize(1200, 700);
            grid.show();
            QCoreApplication::processEvents();
            model->setKeyedQuery(b.db, QStringLiteral("*"), from, QStringLiteral("rowid"));
            QCoreApplication::processEvents();
            QScrollBar *bar = grid.view()->verticalScrollBar();
            const bool counting = model->countsBeside();
            // The thumb pressed, moved to 90% of its way and let go, as a drag does.
            const double fraction = 0.9;
            bar->setSliderDown(true);
            bar->setSliderPosition(qRound(fraction * bar->maximum()));
            bar->setSliderDown(false);
            double longest = 0;
            QTableView *view = grid.view();
            auto landed = [&] {
                if (model->countsBeside() || !grid.readingShown().isEmpty())
                    return false;
                const int top = view->rowAt(0);
                return top >= 0 && !model->index(top, 0).data().isNull();
            };
            // The interface thread's CPU of each turn till then.
            const double wait = adbench::timeSeconds([&] {
                for (int i = 0; !landed() && i < 600000; ++i) {
                    const int before = model->rowCount();
                    const double t = adbench::threadCpuSeconds([] { QCoreApplication::processEvents(); });
                    if (t > 0.04 && qEnvironmentVariableIsSet("AD_BENCH_TURNS"))
                        std::printf("  a turn of %.3f s: rows %d -> %d, %s\n", t, before, model->rowCount(),
                                    model->countsBeside() ? "counting" : grid.readingShown().toUtf8().constData());
                    longest = std::max(longest, t);
                    usleep(1000);
                }
            });
            const int rows = model->rowCount();
            const int top = view->rowAt(0);
            const double depth = rows > 0 ? double(top) / rows : 0;
            const double thumb = bar->maximum() > 0 ? double(bar->value()) / bar->maximum() : 0;
            const bool ok = std::abs(depth - fraction) <= 0.01 && std::abs(thumb - fraction) <= 0.01 && longest <= 0.1;
            met = met && ok;
            std::printf("\nfar drag at once, %s (%d rows)%s: landed on row %d (%.1f%% of the rows, thumb at %.1f%%; "
                        "goal 90%% +- 1%%) after %.2f s; longest turn of the event loop meanwhile %.3f s "
                        "(goal <= 0.1 s): %s\n",
                        k.name, rows, counting ? ", dropped while the rows were counted" : ", counted before the drop",
                        top + 1, depth * 100, thumb * 100, wait, longest, ok ? "met" : "NOT met");
            const std::string key = k.from == kinds[0].from ? "all_" : "account_";
            state.counters[key + "drop_depth"] = depth;
            state.counters[key + "drop_wait_s"] = wait;
            state.counters[key + "drop_turn_s"] = longest;
        }
        std::printf("  far drags: goals %s\n", met ? "met" : "NOT met");
        state.counters["drop_goals_met"] = met ? 1 : 0;
    }
}
BENCHMARK(BM_FarDragAtOnce)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
