// The ledger settings of a delivered template as its editors and adtool
// change them: ticks, reset, own periods and their closing day, opening
// options and reversed accounts.
#include "ledger/ledger_template_store.h"

#include "import/delivered_templates.h"
#include "testkit/installed_project.h"

#include <gtest/gtest.h>

using namespace ad;
using namespace ad::ledger;

namespace {

// Members are built in this order and destroyed in reverse: the database opens a file inside the
// temporary installation, and the store keeps a reference to that database. Reordering them would
// leave one using another that does not exist yet or is already gone.
struct Installed {
    testkit::TempInstall install;
    db::DatabasePtr system = db::Database::open(install.dataPath() + "mhsys.db");
    LedgerTemplateStore store{*system, import::delivered::Dbase};
};

// Cuts the year off both dates, so 20030126 prints as 0126. A wrong year in a start or end date
// therefore goes unseen here and needs a check on the field itself.
QStringList periodTexts(LedgerTemplateStore &store)
{
    QStringList out;
    for (const TemplatePeriod &p : store.periods())
        out << QStringLiteral("%1 %2 %3-%4").arg(p.bh).arg(p.ny, p.strq.mid(4), p.endrq.mid(4));
    return out;
}

} // namespace

TEST(LedgerTemplatePeriods, GenerateAndClosingDayFollowTheCalendar)
{
    using R = LedgerTemplateStore::ClosingRule;
    struct Case {
        const char *start, *end;
        int day;  // 0: generated only
        R rule;
        QStringList expected;
    } cases[] = {
        {"200301", "200303", 0, R::ByDate, {"1 200301 0101-0131", "2 200302 0201-0228", "3 200303 0301-0331"}},
        {"200301", "200303", 25, R::ByDate, {"1 200301 0101-0125", "2 200302 0126-0225", "3 200303 0226-0325"}},
        // 31 January 2003 is a Friday: each period ends on its month's last Friday.
        {"200301", "200303", 31, R::ByWeekday, {"1 200301 0101-0131", "2 200302 0201-0228", "3 200303 0301-0328"}},
        // February has no 29th in 2003: March starts on its 1st.
        {"200302", "200303", 30, R::ByDate, {"1 200302 0201-0228", "2 200303 0301-0330"}},
        {"200312", "200402", 0, R::ByDate, {"1 200312 1201-1231", "2 200401 0101-0131", "3 200402 0201-0229"}},
        {"200305", "200305", 0, R::ByDate, {"1 200305 0501-0531"}},
    };
    // One installation serves all cases; each generatePeriods call replaces the periods of the
    // case before, so no row carries over.
    Installed t;
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1-%2 %3").arg(c.start, c.end).arg(c.day).toStdString());
        ASSERT_TRUE(t.store.generatePeriods(c.start, c.end));
        if (c.day > 0)
            t.store.setClosingDay(c.day, c.rule);
        EXPECT_EQ(periodTexts(t.store), c.expected);
    }
    // The year of a period that crosses the year end is its start's.
    t.store.generatePeriods("200312", "200401");
    // The 200312 period ends on 20031225, so the one labelled 200401 must start on 20031226, in
    // the year before its label.
    t.store.setClosingDay(25, R::ByDate);
    EXPECT_EQ(t.store.periods()[1].strq, "20031226");
}

TEST(LedgerTemplatePeriods, RefusedInputKeepsThePeriods)
{
    // Each row breaks a different rule and expects its own message. In the last, 200001 to 201101
    // is 11 years of 12 months plus one, 133 against the limit of 131.
    struct Case {
        const char *start, *end, *message;
    } cases[] = {
        {"2003x1", "200303", "会计期间起始日要求数字输入"},
        {"200301", "abc", "会计期间截止日要求数字输入"},
        {"200201", "200112", "会计期间启止年不对"},
        {"200313", "200401", "会计期间月不对"},
        {"200305", "200302", "会计期间截止年月早于起始年月，会计期间未改变"},
        {"200001", "201101", "会计期间最多131个，200001至201101有133个"},
    };
    Installed t;
    // Twelve periods to begin with, so a refusal that had already deleted or replaced rows would
    // show in the count.
    t.store.generatePeriods("202301", "202312");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        try {
            t.store.generatePeriods(c.start, c.end);
            // Reached only when nothing was thrown; the failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const db::DbError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
        EXPECT_EQ(t.store.periods().size(), 12);
    }
    // Empty input is no error: it returns false without throwing and also leaves the twelve
    // periods alone.
    EXPECT_FALSE(t.store.generatePeriods("", "202312"));
    EXPECT_EQ(t.store.periods().size(), 12);

    // A label edited into something that is no month stops the closing day
    // with its name, and no date changes.
    TemplatePeriod p = t.store.periods()[2];
    // The bad label sits on the third period, so two valid ones come before it. Dates written
    // while still checking labels would already have changed those.
    p.ny = "2023三月";
    t.store.savePeriod(p);
    try {
        t.store.setClosingDay(25, LedgerTemplateStore::ClosingRule::ByWeekday);
        ADD_FAILURE() << "accepted";
    } catch (const db::DbError &e) {
        EXPECT_TRUE(e.message().contains("2023三月")) << e.message().toStdString();
    }
    // 25 January 2023 is a Wednesday and the last one of that month, so an early write would have
    // left 20230125 here.
    EXPECT_EQ(t.store.periods()[0].endrq, "20230131");
}

TEST(LedgerTemplateSettings, TicksResetAndOptions)
{
    Installed t;
    // Reads the steps afresh on each call and returns how many are ticked, not their captions.
    auto ticked = [&] {
        QStringList out;
        for (const auto &s : t.store.steps())
            if (s.ticked)
                out << s.caption;
        return out.size();
    };
    ASSERT_EQ(t.store.steps().size(), 9);
    EXPECT_EQ(ticked(), 9);
    EXPECT_FALSE(t.store.description(QStringLiteral("年初数处理")).isEmpty());
    EXPECT_TRUE(t.store.bottomLevelOpenings());
    EXPECT_TRUE(t.store.bottomLevelGoodsOpenings());

    t.store.setTicked(QStringLiteral("各月发生额汇总"), false);
    // Goes past the store to the column itself, because the stored text '不是' matters and not just
    // the flag steps() makes of it.
    EXPECT_EQ(t.system->scalar("SELECT BJCHECK FROM FLZMB1 WHERE MBMC = ?1 AND BJ = '各月发生额汇总'",
                               {import::delivered::Dbase}).toString(), QStringLiteral("不是"));
    t.store.setPeriodOptions(true, true);
    EXPECT_EQ(t.store.periodKind(), 2);
    EXPECT_TRUE(t.store.bottomLevelOnly());
    t.store.generatePeriods("202301", "202303");
    ASSERT_TRUE(t.store.addReversal({"2202", QStringLiteral("应付账款")}));

    // 清空: every master step unticked and without options, the opening
    // options gone; periods and reversals stay. Other templates untouched.
    t.store.reset();
    EXPECT_EQ(t.store.steps().size(), 9);
    EXPECT_EQ(ticked(), 0);
    // 0 is neither of the two kinds, 1 and 2: it shows that the option was emptied and not set
    // back to standard.
    EXPECT_EQ(t.store.periodKind(), 0);
    // One string checks three things: the template still has exactly one row, and DJH and a1 are
    // both NULL, each giving a '-'. An empty string in either column would lose its dash.
    EXPECT_EQ(t.system->scalar("SELECT COUNT(*) || COALESCE(MAX(DJH), '-') || COALESCE(MAX(a1), '-') FROM FLZMB4 "
                               "WHERE MBMC = ?1",
                               {import::delivered::Dbase}).toString(), "1--");
    EXPECT_EQ(t.store.periods().size(), 3);
    EXPECT_EQ(t.store.reversals().size(), 1);
    // A second store on the same connection, differing only in template name, shows that the reset
    // was limited to its own template.
    LedgerTemplateStore other(*t.system, import::delivered::Sqlite);
    EXPECT_TRUE(other.bottomLevelOpenings());
    EXPECT_EQ(other.steps().size(), 9);
    EXPECT_TRUE(other.steps().first().ticked);
}

TEST(LedgerTemplateSettings, ReversedAccountsByOneOrWithSubAccounts)
{
    testkit::InstalledProject p;
    // 10021 has five digits among six-digit codes: it belongs under 1002 by its prefix, and as
    // text it sorts after 100202.
    p.db->exec("INSERT INTO KMYE (KMBH, KMMC, NCJFYE, NCDFYE) VALUES ('1001', '库存现金', 5, 0), "
               "('1002', '银行存款', 0, 0), ('100201', '工行', 10, 0), ('100202', '建行', 0, 3), "
               "('10021', '其他银行', 1, 0), ('2202', '应付账款', 0, 8)");
    // A template name with a quote reaches SQL bound.
    LedgerTemplateStore store(*p.db, QStringLiteral("客户'甲"), "mhsys");
    auto codes = [&] {
        QStringList out;
        for (const auto &r : store.reversals())
            out << r.code;
        return out.join(',');
    };
    EXPECT_TRUE(store.addReversalTree("1002", openingsUnder(*p.db, "1002")));
    EXPECT_EQ(codes(), "1002,100201,100202,10021");
    EXPECT_FALSE(store.addReversalTree("1002", openingsUnder(*p.db, "1002")));  // 科目重名!
    EXPECT_FALSE(store.addReversal({"100201", QStringLiteral("工行")}));
    store.removeReversal("1002");
    // Only the exact code counts for a single drop.
    EXPECT_TRUE(store.addReversal({"1002", QStringLiteral("银行存款")}));
    // The prefix 10 also covers 1001, which is not listed yet. Since the others are, the whole
    // call is refused and 1001 must stay out of the list below.
    EXPECT_FALSE(store.addReversalTree("10", openingsUnder(*p.db, "10")));
    EXPECT_EQ(codes(), "1002,100201,100202,10021");
    EXPECT_EQ(store.reversals().first().name, QStringLiteral("银行存款"));
}
