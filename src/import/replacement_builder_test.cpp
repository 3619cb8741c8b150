// The field-replacement builder on a converted project: the statements it
// composes run through the Jet layer and do what they say.
#include "app/sql_batch_runner.h"
#include "import/conversion_run.h"
#include "testkit/flow_test_fixture.h"
#include "import/replacement_builder.h"
#include "import/sql_steps.h"

#include <gtest/gtest.h>

using namespace ad;
using namespace ad::import;

namespace {

// Each test that creates one gets its own converted project: the constructor runs the conversion
// first and then opens the database it wrote, so that the tests can look at the data after a
// statement has run.
struct BuilderProject : FlowProject {
    QString mbmc = delivered::Dbase;
    db::DatabasePtr project;
    BuilderProject()
    {
        ProjectConversion run;
        run.installPath = install.root();
        run.projectKey = key;
        run.templateName = mbmc;
        run.run();
        project = db::Database::open(install.dataPath() + key + ".db");
    }
    // Stores the composition as step bh and runs the statement it gives.
    app::SqlStepOutcome runStep(int bh, const QVector<ReplacementEntry> &entries,
                                const QVector<ReplacementCondition> &conditions, QString *sql = nullptr)
    {
        SqlSteps steps(*system, mbmc);
        steps.add(bh);
        ReplacementBuilder b(*system, mbmc, bh);
        // Must precede addCondition(), which reads the target from the stored rows.
        b.store(entries);
        // store() leaves conditions alone, so a step number used twice in one project would also
        // carry the conditions of its first run.
        for (const auto &c : conditions)
            b.addCondition(c);
        const QString statement = b.generate();
        // Handed out before the run, so that a failing step can still be printed with its
        // statement.
        if (sql)
            *sql = statement;
        // runOne() is given the template and step number but not the text, so the statement has to
        // be saved first.
        steps.save(bh, statement);
        app::SqlBatchRunner runner(*system, install.dataPath() + key + ".db", install.root());
        // Answers yes in place of a user.
        runner.setApprover([](const QString &, const QVector<app::SqlStep> &) { return true; });
        return runner.runOne(mbmc, bh);
    }
};

// Overwrites the account name in 凭证库 with the one in 科目库; without a condition nothing ties the
// rows of the two tables together.
const QVector<ReplacementEntry> kNameFromAccounts{{true, {}, QStringLiteral("凭证库"), QStringLiteral("科目名称")},
                                                  {false, {}, QStringLiteral("科目库"), QStringLiteral("科目名称")}};

TEST(ReplacementBuilder, AccountNamesComeFromTheAccountTable)
{
    BuilderProject p;
    // Marks the rows beforehand, so a name found afterwards can only come from the statement.
    p.project->exec("UPDATE PZK SET KMMC = 'x'");
    QString sql;
    const auto outcome = p.runStep(1, kNameFromAccounts,
                                   {{0, "AND", QStringLiteral("凭证库->科目编码"), QStringLiteral("等于"),
                                     QStringLiteral("科目库(KMK)->科目编码(KMBH)")}},
                                   &sql);
    // The target's table leads and the source's follows; the condition uses the same two and adds
    // no further entry.
    EXPECT_TRUE(sql.contains(QStringLiteral("update PZK,KMK"))) << sql.toStdString();
    EXPECT_TRUE(sql.contains(QStringLiteral("PZK.KMBH = KMK.KMBH"))) << sql.toStdString();
    EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
    EXPECT_EQ(p.system->scalar("SELECT TRYRES FROM SJUPSQL WHERE MBMC = ?1 AND BH = 1", {p.mbmc}).toString(),
              QStringLiteral("正常执行"));
    const qint64 matched = p.project->scalar("SELECT count(*) FROM PZK WHERE KMBH IN (SELECT KMBH FROM KMK)").toLongLong();
    // With no matching rows the comparison below would hold without proving anything.
    ASSERT_GT(matched, 0);
    // The join counts a row once per matching account, so this equality relies on account codes
    // being unique in KMK.
    EXPECT_EQ(p.project->scalar("SELECT count(*) FROM PZK JOIN KMK ON KMK.KMBH = PZK.KMBH WHERE PZK.KMMC = KMK.KMMC")
                  .toLongLong(),
              matched);
    // Rows whose code has no account must keep the marker.
    EXPECT_EQ(p.project->scalar("SELECT count(*) FROM PZK WHERE KMMC = 'x'").toLongLong(),
              p.project->scalar("SELECT count(*) FROM PZK").toLongLong() - matched);
}

TEST(ReplacementBuilder, EveryConditionWordGivesAStatementThatRuns)
{
    BuilderProject p;
    // O'Brien exercises the doubled apostrophe, the field operands exercise the unquoted forms,
    // and the two null tests go without a value. The table is separate from conditionWords(), so a
    // new word needs a row here too.
    const struct {
        const char *word, *right;
    } words[] = {
        {"等于", "1002"},     {"不等于", "O'Brien"}, {"大于", "1001"}, {"大于等于", "科目库->科目编码"},
        {"小于", "9"},        {"小于等于", "9"},       {"含有", "10"},   {"不含有", "科目库->科目编码"},
        {"为空", ""},         {"不为空", ""},          {"象", "1"},      {"可视", "1?0*"},
    };
    int bh = 10;
    for (const auto &w : words) {
        SCOPED_TRACE(w.word);
        QString sql;
        // Steps 11 to 22 are used, one for each word, which keeps the conditions of the words
        // apart.
        const auto outcome = p.runStep(++bh, kNameFromAccounts,
                                       {{0, "AND", QStringLiteral("凭证库->科目编码"), QString::fromUtf8(w.word),
                                         QString::fromUtf8(w.right)},
                                        {0, "OR", QStringLiteral("科目库->科目编码"), QStringLiteral("等于"),
                                         QStringLiteral("凭证库->科目编码")}},
                                       &sql);
        EXPECT_TRUE(outcome.ok) << sql.toStdString() << "\n" << outcome.error.toStdString();
        // A joiner is written only in front of a second condition, so its presence shows that the
        // tested one was not skipped.
        EXPECT_TRUE(sql.contains(" OR ")) << sql.toStdString();
    }
    ASSERT_FALSE(conditionWords().isEmpty());
}

TEST(ReplacementBuilder, CompositionRoundTripsAndRefusesWhatCannotRun)
{
    BuilderProject p;
    ReplacementBuilder b(*p.system, p.mbmc, 5);
    // The step has no rows yet.
    EXPECT_THROW(b.generate(), BuilderError);
    // The target is also its own first source, and that source has no sign, which counts as plus.
    const QVector<ReplacementEntry> entries{{true, {}, QStringLiteral("凭证库"), QStringLiteral("借方金额")},
                                            {false, {}, QStringLiteral("凭证库"), QStringLiteral("借方金额")},
                                            {false, "-", QStringLiteral("凭证库"), QStringLiteral("贷方金额")}};
    b.store(entries);
    const auto back = b.load();
    ASSERT_EQ(back.size(), 3);
    EXPECT_TRUE(back[0].target);
    EXPECT_EQ(back[2].sign, "-");
    // XH 1 is the first source, and its BH1 carries the step number.
    EXPECT_EQ(p.system->scalar("SELECT BH1 FROM SJUP WHERE MBMC = ?1 AND BH = 5 AND XH = 1", {p.mbmc}).toInt(), 5);
    // The same table twice is listed once.
    EXPECT_TRUE(b.generate().contains(QStringLiteral("update PZK  set  PZK.JFJE=+PZK.JFJE-PZK.DFJE")))
        << b.generate().toStdString();

    // A condition stored under another template does not leak in.
    ReplacementBuilder other(*p.system, delivered::Sqlite, 5);
    // Same step number and same database, so only the template name keeps the two compositions
    // apart.
    other.store(entries);
    other.addCondition({0, "AND", QStringLiteral("凭证库->科目编码"), QStringLiteral("等于"), "1"});
    EXPECT_FALSE(b.generate().contains("WHERE"));

    // A field the structure does not know is named, not turned into bad SQL.
    b.store({{true, {}, QStringLiteral("凭证库"), QStringLiteral("没有的字段")},
             {false, {}, QStringLiteral("科目库"), QStringLiteral("科目名称")}});
    try {
        b.generate();
        // FAIL() leaves the function here if no exception came.
        FAIL();
    } catch (const BuilderError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("没有的字段")));
    }
}

} // namespace
