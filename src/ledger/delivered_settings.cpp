#include "ledger/delivered_settings.h"

#include "ledger/account_template_store.h"
#include "ledger/ledger_template_store.h"

namespace ad::ledger {

// The delivered books use the 4-2-2 chart of the 2006 standard; a template
// comes with those code lengths, every ledger step ticked and openings summed
// up from the bottom level, so one flow run builds every book before anyone
// opens the template's editors. Rows a user already has are left alone, also
// when an older installation is upgraded.
void installDeliveredSettings(db::Database &system, const QStringList &templateNames)
{
    db::Transaction tx(system);
    LedgerTemplateStore::installMasterList(system);
    AccountTemplateStore::installMasterList(system);
    for (const QString &name : templateNames) {
        if (system.scalar("SELECT count(*) FROM KMCD WHERE mbname = ?", {name}).toInt() == 0) {
            int bh = 0;
            for (int length : {4, 6, 8})
                system.execute("INSERT INTO KMCD (mbname, BH, KMCD) VALUES (?, ?, ?)", {name, bh++, length});
        }
        LedgerTemplateStore(system, name).giveDeliveredSettings();
        AccountTemplateStore(system, name).giveDeliveredSteps();
    }
    tx.commit();
}

} // namespace ad::ledger
