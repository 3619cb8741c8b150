/*
 * Prepares projects with a finished ledger for the voucher book tests. The ledger steps have to be
 * ticked on a fixture, and its accounts and lines written, before the ledger is built over them.
 * SampleProject does all of this in its constructor, while tests with hand-made books call the two
 * helpers themselves.
 */
#pragma once

#include "ledger/ledger_executor.h"
#include "ledger/ledger_fixture.h"
#include "sampledata/sample_books.h"

#include <stdexcept>

namespace ad::books {

// Runs the ledger (monthly totals, openings, closings, detail ledger) of a
// fixture's project.
inline void buildLedger(ledger::LedgerFixture &fx)
{
    struct Quiet : ledger::LedgerExecutor::Host {
        void message(const QString &) override {}
    } host;
    ledger::LedgerExecutor ex(fx.db(), {fx.templateName(), {}, fx.projectKey(), {}}, &host);
    const auto report = ex.execute();
    // A failed run becomes an exception, so a test stops here and does not go on to check a
    // half-built ledger.
    if (report.failed)
        throw std::runtime_error(report.error.toStdString());
}

inline void tickLedgerSteps(ledger::LedgerFixture &fx)
{
    fx.tickSteps({QStringLiteral("各月发生额汇总"), QStringLiteral("年初数处理"), QStringLiteral("计算期末余额"),
                  QStringLiteral("生成明细帐")});
}

// A project holding the sample generator's books (with variants) and their ledger.
struct SampleProject {
    sampledata::Options options;
    ledger::LedgerFixture fx;
    sampledata::Oracle oracle;

    // The company name needs options.year, so options must stay declared before fx: members are
    // initialised in declaration order. A year of 2024 gives a name ending in 202401202412.
    explicit SampleProject(unsigned variants, qint64 lines = sampledata::kSmallLines)
        : options(optionsFor(variants, lines)),
          fx(QStringLiteral("样本模板"),
             QStringLiteral("样本公司%1%2").arg(options.year * 100 + 1).arg(options.year * 100 + 12))
    {
        QStringList lengths;
        for (int n : sampledata::codeLevels())
            lengths << QString::number(n);
        fx.setLengths(lengths.join(','));
        tickLedgerSteps(fx);
        // the generator gives openings on leaf accounts
        fx.db().execute("INSERT INTO mhsys.FLZMB4 (MBMC, DJH) VALUES (?1, '是')", {fx.templateName()});
        oracle = sampledata::writeProjectBooks(fx.db(), options);
        buildLedger(fx);
    }

    static sampledata::Options optionsFor(unsigned variants, qint64 lines)
    {
        sampledata::Options o;
        o.variants = variants;
        o.lines = lines;
        return o;
    }
};

} // namespace ad::books
