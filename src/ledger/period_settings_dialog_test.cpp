// 各月发生额汇总设置 opens at the open project's period when the template has
// no periods yet, and at the stored periods when it has.
#include "ledger/period_settings_dialog.h"

#include "app/app_state.h"
#include "import/delivered_templates.h"
#include "testkit/installed_project.h"
#include "testkit/scripted_dialogs.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::ledger;

TEST(PeriodSettingsDialog, OpensAtTheProjectsPeriodUntilPeriodsAreStored)
{
    testkit::ScriptedDialogsGuard dialogs;
    testkit::InstalledProject p(QStringLiteral("样本公司202104202203"));
    app::state().nd = QStringLiteral("202104202203");
    const QString t = import::delivered::Sqlite;
    {
        Tflzmbf2 fresh(*p.db, t, nullptr, "mhsys");
        EXPECT_EQ(fresh.startBox()->text(), "202104");
        EXPECT_EQ(fresh.endBox()->text(), "202203");
        EXPECT_EQ(fresh.calendar()->yearShown(), 2021);
        EXPECT_EQ(fresh.calendar()->monthShown(), 4);
        // The months stored from those fields are the project's.
        fresh.Button1Click();
    }
    // Stored periods win over the project's.
    app::state().nd = QStringLiteral("203001203012");
    Tflzmbf2 again(*p.db, t, nullptr, "mhsys");
    EXPECT_EQ(again.startBox()->text(), "202104");
    EXPECT_EQ(again.endBox()->text(), "202203");
    EXPECT_EQ(again.calendar()->yearShown(), 2021);
    app::state() = app::AppState{};
}
