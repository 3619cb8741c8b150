#pragma once

// Test support: one converted and ledgered project on sample books (seed 7,
// small), shared by the statement tests of one process, with the
// generator's balances of the ledger's year as the oracle.
#include "testkit/flow_test_fixture.h"

#include <algorithm>
#include <stdexcept>

namespace ad::reports {

struct LedgeredSample {
    import::FlowProject project{7};
    db::DatabasePtr db;
    QVector<sampledata::BalanceRow> balances;  // months of the ledger's year only
    QStringList months;
    LedgeredSample()
    {
        const import::FlowReport r = import::accountingFlow(project.inputs()).run();
        if (!r.succeeded())
            throw std::runtime_error(r.summary().toStdString());
        db = db::Database::open(project.install.dataPath() + project.key + ".db");
        const QString year = QString::number(project.options.year);
        for (const sampledata::BalanceRow &b : project.oracle.balances)
            if (b.yf.startsWith(year)) {
                balances.append(b);
                if (!months.contains(b.yf))
                    months.append(b.yf);
            }
        std::sort(months.begin(), months.end());
    }
    const sampledata::BalanceRow *row(const QString &yf, const QString &kmbh) const
    {
        for (const sampledata::BalanceRow &b : balances)
            if (b.yf == yf && b.kmbh == kmbh)
                return &b;
        return nullptr;
    }
    // Closing balance, debit positive, in yuan.
    double closing(const QString &yf, const QString &kmbh) const
    {
        const sampledata::BalanceRow *b = row(yf, kmbh);
        return b ? b->qmye / 100.0 : 0;
    }
    const sampledata::BalanceRow *account(int level, const QString &prefix = {}) const
    {
        for (const sampledata::BalanceRow &b : balances)
            if (b.level == level && b.kmbh.startsWith(prefix))
                return &b;
        return nullptr;
    }
};

inline LedgeredSample &ledgeredSample()
{
    static LedgeredSample s;
    return s;
}

} // namespace ad::reports
