/*
 * Checks the account-processing steps and the code rewriting they use, on a small project whose
 * template settings are written directly into the system tables. Two tests call the pure code
 * functions of CodeRewriter; the others fill a Books object with lengths, step rows and accounts,
 * run an AccountProcessor and compare the tables. Books::run() makes a new processor for each run,
 * while the database and the Recorder host live as long as the Books, so a second run sees the
 * first one's changes and the recorder keeps adding to its lists.
 */
#include "ledger/account_processing.h"
#include "ledger/code_rewriting.h"
#include "ledger/ledger_fixture.h"

#include <gtest/gtest.h>

using namespace ad;
using namespace ad::ledger;

namespace {

// Takes the place of the dialogs: notices and started steps are kept for the assertions, and
// onDefineLengths plays the user who edits the lengths.
struct Recorder : AccountProcessor::Host {
    QStringList messages;
    QStringList started;
    std::function<void()> onDefineLengths;
    void stepStarted(int index) override { started << accountSteps()[index]; }
    void message(const QString &text) override { messages << text; }
    void defineLengths(const QString &) override
    {
        // Calling an empty std::function throws, and most tests set none.
        if (onDefineLengths)
            onDefineLengths();
    }
};

// A project with the account-processing settings of its template written
// straight into the system tables.
struct Books {
    LedgerFixture fx;
    Recorder host;

    explicit Books(const QString &lengths = "1,3") { fx.setLengths(lengths); }
    db::Database &db() { return fx.db(); }

    // Writes one KMMB1 row. Only the text 是 counts as ticked when the processor selects steps, and
    // bhsm is the step's parameter, such as the separator, the filler or the chart source.
    void step(const QString &caption, const QString &bhsm = {}, bool ticked = true, int hy = 0)
    {
        // The row count gives each further step the next BH.
        const int bh = db().scalar("SELECT COUNT(*) FROM mhsys.KMMB1").toInt();
        db().execute("INSERT INTO mhsys.KMMB1 (MBMC, BH, BJ, BJCHECK, BHSM, HY) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                     {fx.templateName(), bh, caption, ticked ? "是" : "不是", bhsm, hy});
    }
    // A converted table and its fields in the query dictionary (display names).
    void dictionary(const QString &tableC, const QString &table, const QList<QPair<QString, QString>> &fields,
                    int type = 1)
    {
        // A test may register several tables, so this is called more than once on the same
        // fixture.
        fx.addQueryDictionary();
        db().execute("INSERT INTO zfind1v2 (knamec, knamee, klx) VALUES (?1, ?2, 0)", {tableC, table});
        for (const auto &[c, e] : fields)
            db().execute("INSERT INTO zfind2v2 (klx, knamec, knamee, zdnamec, zdnamee, zdlxint) "
                         "VALUES (0, ?1, ?2, ?3, ?4, ?5)",
                         {tableC, table, c, e, type});
    }
    // Fields are given as display names in the form table.field, matching dictionary(). The tests
    // use lxbh 1 for fields the uniform step cuts and 3 for a name field paired with its code
    // field; bh counts from 1 within each lxbh.
    void listed(int lxbh, const QString &field, const QString &code = {})
    {
        const int bh = db().scalar("SELECT COUNT(*) + 1 FROM mhsys.KMMB5 WHERE lxbh = ?1", {lxbh}).toInt();
        db().execute("INSERT INTO mhsys.KMMB5 (mbmc, lxbh, knamezdname, kname, bh) VALUES (?1, ?2, ?3, ?4, ?5)",
                     {fx.templateName(), lxbh, field, code, bh});
    }
    AccountRunReport run(const QString &single = {}, const QStringList &chosen = {})
    {
        // The schema is spelled out because chosen follows it in Inputs and the values are given
        // by position. Without single and chosen, the ticked steps run.
        AccountProcessor p(db(), {fx.templateName(), single, fx.projectKey(), "mhsys", chosen}, &host);
        return p.execute();
    }
    QStringList column(const QString &sql)
    {
        QStringList out;
        // The marker keeps a NULL apart from an empty string in the comparisons.
        for (const auto &r : db().rows(sql))
            out << (r.value(0).isNull() ? QStringLiteral("<null>") : r.value(0).toString());
        return out;
    }
    // An account without a name shows as its code and a trailing space, for example "1002 ".
    // Sorting by name as well fixes the order of rows that share a code.
    QStringList chart() { return column("SELECT KMBH || ' ' || COALESCE(KMMC, '') FROM KMK ORDER BY KMBH, KMMC"); }
};

} // namespace

// Each segment is padded to the width its level adds: with 1,3 the second level is two wide, so
// 1.2 gives 1 and 02. Segments beyond the last level are dropped, as 1.2.3 shows, and an empty one
// is skipped, so 1..2 gives 102 and not 10002.
TEST(CodeRewriting, SeparatedCodesJoinPaddedLevelSegments)
{
    struct Case {
        const char *lengths, *code, *expected;
    } cases[] = {
        {"1,3", "1.2", "102"},    {"1,3", "1", "1"},       {"1,3", "1.02", "102"},
        {"1,3", "1.2.3", "102"},  {"1,2", "1.23", "123"},  {"4,6,8", "2221.1.01", "22210101"},
        {"4,6,8", "1002", "1002"}, {"1,3,5", "1..2", "102"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CodeRewriter::joinedCode(c.code, ".", *AccountLevels::parse(c.lengths)), c.expected)
            << c.lengths << " " << c.code;
}

// The cut falls at the shortest level after which only filler follows: 110 keeps 11 because the
// tail after the first level is 10. A code shorter than the last level, such as 10, stays whole,
// and so does any code when the filler is empty or longer than one character.
TEST(CodeRewriting, UniformCodesAreCutToTheShortestLevelWithAFillerTail)
{
    const AccountLevels levels = *AccountLevels::parse("1,2,3");
    struct Case {
        const char *code, *filler, *expected;
    } cases[] = {
        {"100", "0", "1"}, {"110", "0", "11"}, {"111", "0", "111"}, {"10", "0", "10"},
        {"1000", "0", "1"}, {"100", "", "100"}, {"100", "00", "100"}, {"1xx", "x", "1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CodeRewriter::cutCode(c.code, c.filler, levels), c.expected) << c.code << " " << c.filler;
}

TEST(CodeRewriting, SeparatorStepRewritesChartVouchersOpeningsAndListedTables)
{
    Books b("1,3");
    b.step("科目去分隔符", ".");
    b.fx.addAccount("1", "现金");
    b.fx.addAccount("1.2", "银行");
    b.fx.addAccount("1.23", "其他");
    b.fx.addLine("20240105", "1", "1.2", 10, 0);
    b.fx.addLine("20240105", "1", "9.9", 0, 10);  // no account: keeps its form
    b.fx.addOpening("1.2", 5, 0);
    b.db().exec("CREATE TABLE WLK (KMBH TEXT, KMMC TEXT, DWMC TEXT)");
    b.db().exec("INSERT INTO WLK VALUES ('1.2', '旧名', '甲'), ('7.7', '未知', '乙')");
    b.dictionary("往来库", "WLK", {{"科目编号", "KMBH"}, {"科目名称", "KMMC"}});
    // Pairs the name field with its code field, which is how the step learns that WLK holds
    // account codes to rewrite.
    b.listed(3, "往来库.科目名称", "往来库.科目编号");

    const AccountRunReport r = b.run();
    ASSERT_FALSE(r.failed) << r.error.toStdString();
    EXPECT_EQ(b.chart(), QStringList({"1 现金", "102 银行", "123 其他"}));
    // Only codes found in the chart are rewritten, so 9.9 in the vouchers and 7.7 in WLK keep
    // their dots.
    EXPECT_EQ(b.column("SELECT KMBH FROM PZK ORDER BY rowid"), QStringList({"102", "9.9"}));
    EXPECT_EQ(b.column("SELECT KMBH FROM KMYE"), QStringList({"102"}));
    EXPECT_EQ(b.column("SELECT KMBH FROM WLK ORDER BY rowid"), QStringList({"102", "7.7"}));
}

// The first two cases end in the same code twice: 1.2.3 loses its third segment and 102 needs no
// change, so both meet 1.2 at 102. The other two go past twelve, once with the segments of a code
// and once with the defined levels.
TEST(CodeRewriting, SeparatorStepRefusesCollisionsAndTooManySegmentsBeforeChangingAnything)
{
    struct Case {
        const char *lengths;
        QStringList codes;
        QStringList named;  // texts the message must name
    } cases[] = {
        {"1,3", {"1.2", "1.2.3"}, {"1.2", "1.2.3", "102"}},
        {"1,3", {"102", "1.2"}, {"102", "1.2"}},
        {"1,3", {"1.1.1.1.1.1.1.1.1.1.1.1.1", "2.2"}, {"1.1.1.1.1.1.1.1.1.1.1.1.1", "12"}},
        {"1,2,3,4,5,6,7,8,9,10,11,12,13", {"1.2"}, {"12"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.codes.join(' ').toStdString());
        Books b(c.lengths);
        b.step("科目去分隔符", ".");
        // A second ticked step is needed to show that the refusal ends the run; without it a
        // single entry in the report would prove nothing.
        b.step("科目内容含多级");
        for (const QString &code : c.codes) {
            b.fx.addAccount(code, "名");
            b.fx.addLine("20240105", "1", code, 1, 0);
        }
        const QStringList before = b.chart();
        const AccountRunReport r = b.run();
        ASSERT_TRUE(r.failed);
        // The number is the position in accountSteps(), not the place among the steps that ran.
        EXPECT_EQ(r.failedStep, 1);
        for (const QString &n : c.named)
            EXPECT_TRUE(r.error.contains(n)) << r.error.toStdString();
        EXPECT_EQ(b.chart(), before);
        // The query returns codes in sorted order while the cases list them freely, such as 102
        // before 1.2.
        QStringList sorted = c.codes;
        sorted.sort();
        EXPECT_EQ(b.column("SELECT KMBH FROM PZK ORDER BY KMBH"), sorted);
        EXPECT_EQ(r.steps.size(), 1);  // the run ends at the refused step
    }
}

TEST(CodeRewriting, SeparatorStepWithoutSeparatorChangesNothing)
{
    Books b("1,3");
    b.step("科目去分隔符", "");
    b.fx.addAccount("1.2", "银行");
    const AccountRunReport r = b.run();
    ASSERT_FALSE(r.failed);
    EXPECT_EQ(b.chart(), QStringList({"1.2 银行"}));
    // Doing nothing is not a failure here, so the note is what tells the user that the step had no
    // effect.
    EXPECT_FALSE(r.steps[0].note.isEmpty());
}

// A quote as separator would end a string literal if it were pasted into the SQL text, so the run
// succeeds only when it is passed as a bound value.
TEST(CodeRewriting, SeparatorReachesSqlAsAValue)
{
    Books b("1,3");
    b.step("科目去分隔符", "'");
    b.fx.addAccount("1'2", "银行");
    b.fx.addAccount("1", "现金");
    const AccountRunReport r = b.run();
    ASSERT_FALSE(r.failed) << r.error.toStdString();
    EXPECT_EQ(b.chart(), QStringList({"1 现金", "102 银行"}));
}

TEST(CodeRewriting, UniformStepCutsOnlyTheListedFields)
{
    Books b("1,2,3");
    b.step("统长科目变级次科目", "0");
    for (const char *code : {"100", "110", "111", "10"})
        b.fx.addAccount(code, "名");
    b.fx.addLine("20240105", "1", "110", 1, 0);
    b.fx.addOpening("110", 1, 0);
    b.dictionary("科目库", "KMK", {{"科目编号", "KMBH"}});
    b.dictionary("凭证库", "PZK", {{"科目编号", "KMBH"}});
    b.listed(1, "科目库.科目编号");
    b.listed(1, "凭证库.科目编号");
    // The dictionary has no such field, and the run is still expected to succeed.
    b.listed(1, "凭证库.没有的字段");

    // "10" is shorter than the last level and stays.
    const AccountRunReport r = b.run();
    ASSERT_FALSE(r.failed) << r.error.toStdString();
    EXPECT_EQ(b.column("SELECT KMBH FROM KMK ORDER BY KMBH"), QStringList({"1", "10", "11", "111"}));
    EXPECT_EQ(b.column("SELECT KMBH FROM PZK"), QStringList({"11"}));
    EXPECT_EQ(b.column("SELECT KMBH FROM KMYE"), QStringList({"110"}));  // not listed
}

// With filler 0, 110 would be cut to 11, which another account already has. The step must refuse,
// since the two accounts would become one code.
TEST(CodeRewriting, UniformStepRefusesACutOntoAnotherAccount)
{
    Books b("1,2,3");
    b.step("统长科目变级次科目", "0");
    b.fx.addAccount("110", "甲");
    b.fx.addAccount("11", "乙");
    b.dictionary("科目库", "KMK", {{"科目编号", "KMBH"}});
    b.listed(1, "科目库.科目编号");
    const AccountRunReport r = b.run();
    ASSERT_TRUE(r.failed);
    EXPECT_TRUE(r.error.contains("110") && r.error.contains("11")) << r.error.toStdString();
    EXPECT_EQ(b.column("SELECT KMBH FROM KMK ORDER BY KMBH"), QStringList({"11", "110"}));
}

TEST(CodeRewriting, MultiLevelNamesCarryTheirAncestorsOnce)
{
    Books b("1,2,3");
    b.step("科目内容含多级");
    b.fx.addAccount("1", "银行存款");
    b.fx.addAccount("11", "工商银行");
    b.fx.addAccount("111", "东城支行");
    // This name already contains the joining dash, and it is expected to stay as it is, without
    // 银行存款 in front.
    b.fx.addAccount("12", "应收-甲");
    b.fx.addAccount("2", "负债");
    b.db().exec("CREATE TABLE WLK (KMBH TEXT, KMMC TEXT)");
    b.db().exec("INSERT INTO WLK VALUES ('111', '旧'), ('9', '不变')");
    b.dictionary("往来库", "WLK", {{"科目编号", "KMBH"}, {"科目名称", "KMMC"}});
    b.listed(3, "往来库.科目名称", "往来库.科目编号");

    const QStringList expected = {"1 银行存款", "11 银行存款-工商银行", "111 银行存款-工商银行-东城支行",
                                  "12 应收-甲", "2 负债"};
    ASSERT_FALSE(b.run().failed);
    EXPECT_EQ(b.chart(), expected);
    // WLK takes the new name by code: 111 gets the full chain from the chart, while 9 is no
    // account and keeps its text.
    EXPECT_EQ(b.column("SELECT KMMC FROM WLK ORDER BY KMBH"), QStringList({"银行存款-工商银行-东城支行", "不变"}));
    // The second run works on names that already carry their ancestors and must not put them in
    // front again.
    ASSERT_FALSE(b.run().failed);
    EXPECT_EQ(b.chart(), expected);
}

// With the option on, 1001 borrows its name from 100101, the first named account below it, and
// 2001 gets the bare suffix because 200101 has no name. With it off, only the listed addition and
// deletion happen.
TEST(AccountProcessing, AddDeleteAndMissingParents)
{
    struct Case {
        const char *bhsm;
        QStringList chart;
    } cases[] = {
        {"是", {"1001 工商银行(插补科目)", "100101 工商银行", "100102 ", "1002 新增", "2001 (插补科目)", "200101 "}},
        {"否", {"100101 工商银行", "100102 ", "1002 新增", "200101 "}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bhsm);
        Books b("4,6");
        b.step("增加删除科目", c.bhsm);
        b.fx.addAccount("100101", "工商银行");
        b.fx.addAccount("100102", "");
        b.fx.addAccount("200101", "");
        b.fx.addAccount("9999", "作废");
        // ADDDEL 1 adds the account and 2 deletes it.
        b.db().execute("INSERT INTO mhsys.KMMB4 (MBMC, BH, KMBH, KMMC, ADDDEL) VALUES (?1, 1, '1002', '新增', 1), "
                       "(?1, 2, '9999', '', 2)",
                       {b.fx.templateName()});
        ASSERT_FALSE(b.run().failed);
        EXPECT_EQ(b.chart(), c.chart);
    }
}

// After trimming, ' 1001' and '1001' are one code. The named row stays although it was inserted
// later, and its own direction 借 and type come with it instead of 贷 from the unnamed row.
TEST(AccountProcessing, DuplicatesCollapseToTheNamedRow)
{
    Books b("4");
    b.step("去除重复科目");
    b.db().exec("INSERT INTO KMK (KMBH, KMMC, KMFX, KMLX) VALUES (' 1001', NULL, '贷', ''), "
                "('1001', ' 现金 ', '借', '资产'), (NULL, '无编号', '', ''), ('1002', NULL, NULL, NULL), "
                "('1002', NULL, NULL, NULL)");
    ASSERT_FALSE(b.run().failed);
    // One NULL part would make the whole joined string NULL, hence a COALESCE around each column
    // that can be empty.
    EXPECT_EQ(b.column("SELECT KMBH || '|' || COALESCE(KMMC, '') || '|' || COALESCE(KMFX, '') || '|' || "
                       "COALESCE(KMLX, '') FROM KMK ORDER BY KMBH"),
              QStringList({"1001|现金|借|资产", "1002|||"}));
}

TEST(AccountProcessing, RebuildsTheChartFromItsSource)
{
    struct Case {
        int source;
        int hy;
        QStringList chart;
    } cases[] = {
        {0, 0, {"9 原有"}},
        {3, 0, {"9 原有"}},
        {1, 0, {"1001 现金", "1002 "}},
        {2, 1, {"1001 库存现金", "1002 银行存款"}},  // second industry in the list: code 5
        {2, 7, {}},                                   // an industry without a chart
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        Books b("4");
        b.step("重新生成科目库", QString::number(c.source), true, c.hy);
        b.fx.addAccount("9", "原有");
        // The step compares whole column names, so KMMC2 must not be taken for the name column.
        b.db().exec("ALTER TABLE PZK ADD COLUMN KMMC2 TEXT");
        // Covers the voucher rules: a padded and a plain 1001 merge and keep the one name, an
        // empty name counts as none, and a row without a code adds no account.
        b.db().exec("INSERT INTO PZK (KMBH, KMMC) VALUES (' 1001', '现金'), ('1001', NULL), ('1002', ''), "
                    "(NULL, 'x')");
        b.db().exec("CREATE TABLE mhsys.hy (hy INTEGER, HYNAME TEXT)");
        // The codes have a gap on purpose, so position 1 and code 5 cannot be mixed up without the
        // test noticing. Position 7 lies past the end and is used as a code itself, for which
        // KMSYS has no rows.
        b.db().exec("INSERT INTO mhsys.hy VALUES (2, '工业'), (5, '商业')");
        b.db().exec("CREATE TABLE mhsys.KMSYS (HY INTEGER, KMBH TEXT, KMMC TEXT, KMFX TEXT, KMLX TEXT)");
        b.db().exec("INSERT INTO mhsys.KMSYS VALUES (5, '1002', '银行存款', '借', '资产'), "
                    "(5, '1001', '库存现金', '借', '资产'), (2, '1', '别的', '借', '资产')");
        ASSERT_FALSE(b.run().failed);
        EXPECT_EQ(b.chart(), c.chart);
    }
}

// The step clears KMK before it reads the standard chart, so the missing table is noticed only
// after the delete. Both 1001 rows must be back afterwards, which shows the rollback and also that
// the duplicates step did not run.
TEST(AccountProcessing, AFailingStepKeepsItsTablesAndEndsTheRun)
{
    Books b("4");
    b.step("重新生成科目库", "2");  // the system database has no standard charts
    b.step("去除重复科目");
    b.fx.addAccount("1001", "现金");
    b.fx.addAccount("1001", "现金");
    const AccountRunReport r = b.run();
    ASSERT_TRUE(r.failed);
    EXPECT_EQ(r.failedStep, 0);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(b.chart(), QStringList({"1001 现金", "1001 现金"}));
    EXPECT_EQ(b.host.started, QStringList({"重新生成科目库"}));
}

TEST(AccountProcessing, RunsTheNamedStepOrTheTickedOnes)
{
    Books b("4,6");
    b.step("去除重复科目", {}, false);
    b.step("科目内容含多级", {}, true);
    // This caption is not one of accountSteps(), so its tick has to be ignored.
    b.step("定义科目长度", {}, true);
    b.fx.addAccount("1001", "银行");
    b.fx.addAccount("100101", "工行");
    b.fx.addAccount("100101", "工行");

    ASSERT_FALSE(b.run(QStringLiteral("去除重复科目")).failed);
    EXPECT_EQ(b.host.started, QStringList({"去除重复科目"}));
    EXPECT_EQ(b.chart(), QStringList({"1001 银行", "100101 工行"}));

    // The recorder collects across runs, so the first run's entry would spoil the next comparison.
    b.host.started.clear();
    ASSERT_FALSE(b.run().failed);
    EXPECT_EQ(b.host.started, QStringList({"科目内容含多级"}));
    EXPECT_EQ(b.chart(), QStringList({"1001 银行", "100101 银行-工行"}));

    b.host.started.clear();
    // An unknown caption selects no step: the run counts as prepared, yet nothing starts.
    const AccountRunReport r = b.run(QStringLiteral("余额方向设置"));
    EXPECT_TRUE(r.prepared);
    EXPECT_TRUE(b.host.started.isEmpty());
}

TEST(AccountProcessing, LengthsAreCheckedAgainstTheAccountsUnlessCodesAreStillToBeRewritten)
{
    {
        Books b("4,5,6,8");
        b.step("去除重复科目");
        for (const char *code : {"1001", "100101", "10010101"})
            b.fx.addAccount(code, "名");
        QString shownInDialog;
        // Reads the template at the moment the dialog would open, which proves that the measured
        // lengths were saved before the user sees them.
        b.host.onDefineLengths = [&] { shownInDialog = AccountLevels::load(b.db(), b.fx.templateName(), "mhsys").text(); };
        AccountProcessor p(b.db(), {b.fx.templateName(), {}, b.fx.projectKey()}, &b.host);
        ASSERT_TRUE(p.prepare());
        EXPECT_EQ(b.host.messages, QStringList({"请注意，科目长度5与实际不符,实测结果是4,6,8请调整"}));
        EXPECT_EQ(shownInDialog, "4,6,8");
        EXPECT_EQ(p.levels().text(), "4,6,8");
        // The project's own copy must follow the corrected lengths as well, not just the
        // processor's levels.
        EXPECT_EQ(AccountLevels::loadProject(b.db()).text(), "4,6,8");
    }
    // 1001.01 has seven characters and fits none of 4,6,8, so a check at this point would report
    // an error. Either rewriting step must hold it back and leave the defined lengths alone.
    for (const char *step : {"科目去分隔符", "统长科目变级次科目"}) {
        Books b("4,6,8");
        b.step(step, ".");
        b.fx.addAccount("1001.01", "名");
        AccountProcessor p(b.db(), {b.fx.templateName(), {}, b.fx.projectKey()}, &b.host);
        ASSERT_TRUE(p.prepare());
        EXPECT_TRUE(b.host.messages.isEmpty()) << step;
        EXPECT_EQ(p.levels().text(), "4,6,8");
    }
    {
        // The bare fixture is used because Books defines lengths in its constructor, and this case
        // needs a template without them.
        LedgerFixture fx;
        Recorder host;
        fx.addAccount("1", "x");
        AccountProcessor p(fx.db(), {fx.templateName(), {}, fx.projectKey()}, &host);
        const AccountRunReport r = p.execute();
        EXPECT_FALSE(r.prepared);
        EXPECT_EQ(host.messages, QStringList({"没有定义科目长度"}));
    }
}
