// What a fresh installation gives each delivered conversion template of the
// ledger and the account processing, and that installing again over an
// installation keeps what its user changed.
#include "ledger/delivered_settings.h"

#include "import/delivered_templates.h"
#include "install/installer.h"
#include "ledger/account_levels.h"
#include "ledger/account_template_store.h"
#include "ledger/ledger_template_store.h"
#include "testkit/temp_install.h"

#include <gtest/gtest.h>

using namespace ad;
using namespace ad::ledger;

TEST(DeliveredSettings, EveryDeliveredTemplateBuildsEveryBookAndAUsersChangesStay)
{
    testkit::TempInstall install;
    auto system = db::Database::open(install.dataPath() + "mhsys.db");
    for (const QString &name : import::deliveredTemplateNames()) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(AccountLevels::load(*system, name).text(), "4,6,8");
        const auto steps = LedgerTemplateStore(*system, name).steps();
        ASSERT_EQ(steps.size(), LedgerTemplateStore::masterSteps().size());
        for (const TemplateStep &s : steps)
            EXPECT_TRUE(s.ticked) << s.caption.toStdString();
        EXPECT_EQ(AccountTemplateStore(*system, name).steps().size(), AccountTemplateStore::masterSteps().size());
    }

    // The user's own lengths and an unticked step survive another install.
    const QString dbase = import::delivered::Dbase;
    AccountLevels::parse("3,5,7")->save(*system, dbase);
    const QString unticked = LedgerTemplateStore(*system, dbase).steps().value(1).caption;
    LedgerTemplateStore(*system, dbase).setTicked(unticked, false);
    install::Installer(install.root()).run(false);
    EXPECT_EQ(AccountLevels::load(*system, dbase).text(), "3,5,7");
    for (const TemplateStep &s : LedgerTemplateStore(*system, dbase).steps())
        EXPECT_EQ(s.ticked, s.caption != unticked) << s.caption.toStdString();
    EXPECT_EQ(AccountLevels::load(*system, import::delivered::Sqlite).text(), "4,6,8");
}

TEST(DeliveredSettings, OnlyTheNamedTemplatesGetRows)
{
    testkit::TempInstall install;
    auto system = db::Database::open(install.dataPath() + "mhsys.db");
    installDeliveredSettings(*system, {QStringLiteral("用户模板")});
    EXPECT_EQ(AccountLevels::load(*system, QStringLiteral("用户模板")).text(), "4,6,8");
    // The master lists are not written twice.
    const int master = system->scalar("SELECT count(*) FROM FLZMB2").toInt();
    installDeliveredSettings(*system, {});
    EXPECT_EQ(system->scalar("SELECT count(*) FROM FLZMB2").toInt(), master);
}
