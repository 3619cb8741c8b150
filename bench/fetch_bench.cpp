// 取数 on one paper holding 10,000 single-cell formulas (AD_BENCH_FORMULAS)
// over the ledger of the large sample (AD_BENCH_LINES voucher lines),
// against the same sums as plain prepared SQL in the same run.
// Goal: at least 1,000 formulas a second; the ratio says what the formula
// layer (dictionary look-ups, WHERE builder, translation) costs on top.
#include "bench_support.h"
#include "fetch/fetch_engine.h"
#include "fetch/fetch_session.h"
#include "import/delivered_templates.h"
#include "import/flow_runner.h"
#include "papers/paper_adding.h"
#include "papers/paper_name.h"
#include "platform/office/appbook.h"
#include "projects/project_registration.h"
#include "projects/wizard_papers.h"
#include "sampledata/sample_books.h"
#include "testkit/temp_install.h"

#include <benchmark/benchmark.h>

using namespace ad;

namespace {

struct FetchBooks {
    testkit::TempInstall install;
    db::DatabasePtr system, project;
    QString key, phase, book = QStringLiteral("取数基准");
    papers::PaperSite site;
    QStringList accounts;
    QString month;
    qint64 lines = 0;
    int formulas = 0;

    FetchBooks()
    {
        namespace sd = sampledata;
        sd::Options o;
        o.lines = adbench::benchLines(sd::kLargeLines);
        const QString dir = install.tempPath() + "/client";
        lines = sd::generateFolder(o, sd::Format::Dbase, dir).summary.lines;
        system = db::Database::open(install.dataPath() + "mhsys.db");
        projects::ProjectRegistration reg(*system, install.root());
        const QString y = QString::number(o.year);
        key = reg.linsxm({QStringLiteral("基准公司"), y + "0101", y + "1231", reg.industries().value(0),
                          import::delivered::Dbase, reg.paperSets().value(0)})
                  .key;
        system->execute("UPDATE SJLY SET PATH=?1 WHERE MBMC=?2", {dir, import::delivered::Dbase});
        import::AccountingFlowInputs in;
        in.installPath = install.root();
        in.projectKey = key;
        in.templateName = import::delivered::Dbase;
        in.approveSql = [](const QString &, const QStringList &) { return true; };
        const import::FlowReport r = import::accountingFlow(in).run();
        if (!r.succeeded())
            throw std::runtime_error(r.summary().toStdString());

        project = db::Database::open(install.dataPath() + key + ".db");
        phase = projects::phaseNames(*project).value(0);
        site = {install.workPath() + key + "/", key, phase, install.sourcePath()};
        month = projects::ledgerMonths(*project).value(0);
        for (const QVariantList &a : project->rows("SELECT DISTINCT KMBH FROM flz ORDER BY KMBH"))
            accounts << a[0].toString();

        papers::PaperAdder(*project, site).addWorkbook(book, "A");
        bool ok = false;
        formulas = qEnvironmentVariable("AD_BENCH_FORMULAS").toInt(&ok);
        if (!ok || formulas <= 0)
            formulas = 10000;
        auto wb = office::Workbook::open(site.file(book, papers::PaperKind::ExcelBook));
        office::Worksheet *ws = wb->sheet(0);
        for (int i = 0; i < formulas; ++i)
            ws->setComment(i / 10 + 1, i % 10 + 1,
                           fetch::joinLines({"---单格取数---", "选取数据库：---", "计算库.分类帐", "取数：------",
                                             "+,n,y,本期借方发生额", "-,n,y,本期贷方发生额", "条件：------",
                                             "and,0,科目编号,=," + accounts[i % accounts.size()] + ",0",
                                             "and,0,月份,月份字段,,0"}));
        wb->save();
    }
};

FetchBooks &books()
{
    static FetchBooks b;
    return b;
}

void BM_FetchRun(benchmark::State &state)
{
    FetchBooks &b = books();
    double run = 0, plain = 0;
    for (auto _ : state) {
        run += adbench::timeSeconds([&] {
            office::Appbook excel;
            fetch::FetchContext c = fetch::projectContext(*b.system, *b.project, b.install.root(), b.key);
            c.zwork1_sjjdname = b.phase;
            c.zwork1_bookname = b.book;
            c.zwork1_dglx = 1;
            fetch::Tzworkf1 engine(*b.project, excel, c);
            engine.zini();
            const fetch::RunReport r = engine.RUN();
            if (r.formulas != b.formulas)
                state.SkipWithError("not every formula ran");
        });
        plain += adbench::timeSeconds([&] {
            auto q = b.project->prepare("SELECT TOTAL(JFFSE) - TOTAL(DFFSE) FROM flz WHERE KMBH = ?1 AND YF LIKE ?2 "
                                        "AND YF NOT LIKE '%导入' AND YF NOT LIKE '%继承'");
            double sum = 0;
            for (int i = 0; i < b.formulas; ++i) {
                q.reset();
                q.bindAll({b.accounts[i % b.accounts.size()], b.month + "%"});
                if (q.next())
                    sum += q.real(0);
            }
            benchmark::DoNotOptimize(sum);
        });
    }
    const double n = double(state.iterations());
    state.counters["lines"] = double(b.lines);
    state.counters["formulas"] = b.formulas;
    state.counters["formulas_per_s"] = b.formulas / (run / n);
    state.counters["plain_s"] = plain / n;
    state.counters["run_s"] = run / n;
    state.counters["ratio"] = run / plain;
    state.counters["peak_rss_mb"] = adbench::peakRssMb();
}
BENCHMARK(BM_FetchRun)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
