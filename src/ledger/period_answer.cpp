#include "ledger/period_answer.h"

#include "ledger/ledger_template_store.h"

namespace ad::ledger {

void PeriodAnswer::adjust(db::Database &db, const QString &templateName, const QString &schema) const
{
    if (start.isEmpty() && end.isEmpty())
        return;
    LedgerTemplateStore store(db, templateName, schema);
    store.generatePeriods(start, end);
    if (closingDay > 0)
        store.setClosingDay(closingDay, LedgerTemplateStore::ClosingRule::ByDate);
    // Periods the user set are meant to be used, as choosing
    // "使用非标准会计期间" in the dialog does.
    store.setPeriodOptions(true, store.bottomLevelOnly());
}

} // namespace ad::ledger
