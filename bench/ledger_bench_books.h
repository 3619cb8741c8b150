#pragma once

// A project with a million generated voucher lines (AD_BENCH_LINES) and the
// template settings a user makes for them: code lengths, the four ledger
// steps ticked, openings summed up from the bottom level.
#include "bench_support.h"
#include "ledger/account_levels.h"
#include "ledger/ledger_fixture.h"
#include "sampledata/sample_books.h"

namespace adbench {

struct LedgerBenchBooks {
    ad::ledger::LedgerFixture fx{QStringLiteral("基准模板"), QStringLiteral("基准公司202301202312")};
    qint64 lines = 0;
    LedgerBenchBooks()
    {
        namespace sd = ad::sampledata;
        sd::Options o;
        o.lines = benchLines(sd::kLargeLines);
        fx.setLengths(ad::ledger::AccountLevels(sd::codeLevels()).text());
        fx.tickSteps({QStringLiteral("各月发生额汇总"), QStringLiteral("年初数处理"), QStringLiteral("计算期末余额"),
                      QStringLiteral("生成明细帐")});
        fx.db().execute("INSERT INTO mhsys.FLZMB4 (MBMC, DJH) VALUES (?1, '是')", {fx.templateName()});
        lines = sd::writeProjectBooks(fx.db(), o).summary.lines;
    }
};

} // namespace adbench
