/*
 * Runs whole conversions on small made-up books and checks the tables, target list, dictionary and
 * notes they leave behind. A test creates client tables, describes targets through the template
 * writer or alters their settings by SQL, then calls convert(), which loads the template, opens
 * the client file, prepares the targets and runs the engine. Two tests drive the engine by hand
 * instead, one to limit file size during run() alone, one to pass in a client source that fails
 * part way. Within a test the project database lives on, so what one run left is the baseline the
 * next is compared with.
 */
#include "import/client_source.h"
#include "import/conversion_engine.h"
#include "import/template_store.h"
#include "import/import_schema.h"
#include "import/template_writer.h"
#include "platform/db/schema.h"
#include "platform/sources/data_source.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sqlite3.h>
#include <sys/resource.h>

using namespace ad::import;
using ad::db::Database;

namespace {

// A system database with one template "T", a client SQLite file and a project database.
class ConversionFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        system = Database::openMemory();
        ad::db::ensureTables(*system, systemTables());
        // The project is a file and not in memory, because the disk test depends on its
        // write-ahead log and on writes that reach the file system. The client has to be a file as
        // well: openClientSource() gets only the path from the template and opens it for itself,
        // beside the connection kept here for adding and damaging rows.
        project = Database::open(dir.path() + "/project.db", Database::Mode::Create);
        clientPath = dir.path() + "/client.db";
        client = Database::open(clientPath, Database::Mode::Create);
        writer = std::make_unique<TemplateWriter>(*system, "T");
        writer->setSource("ACCESS97(*.MDB)", clientPath);
    }

    // The client's voucher table: 10 lines with codes, amounts and dates.
    void makeVouchers(int count = 10)
    {
        client->exec("CREATE TABLE pz (RQ TEXT, BH TEXT, KM TEXT, ZY TEXT, JF REAL, DF REAL, SL INTEGER)");
        // One transaction for the whole load. Without it each INSERT would commit by itself, which
        // the test with 60000 lines would pay for heavily.
        ad::db::Transaction tx(*client);
        for (int i = 1; i <= count; ++i)
            client->execute("INSERT INTO pz VALUES (?, ?, ?, ?, ?, ?, ?)",
                            {QString("23-%1-5").arg((i - 1) % 12 + 1), QString::number(i), i % 2 ? "1001" : "100201",
                             QString("摘要%1").arg(i), i * 10.5, i % 3 == 0 ? 1.25 : 0.0, i});
        tx.commit();
    }

    // Tables and fields are keyed by number, but main table, dates and items by the Chinese names,
    // so both must agree between the calls. 科目名称 gets no item here: it stays NULL until a test
    // maps it, and the lookup tests rely on that. A test that adds its own fields starts at 7,
    // after the six declared here.
    void voucherTarget(int number = 2, const QString &physical = "PZK", const QString &chinese = "凭证库")
    {
        writer->addTable(number, physical, chinese);
        writer->addField(number, 1, "PZRQ", "凭证日期", 3);
        writer->addField(number, 2, "PZBH", "凭证编号", 1, 20);
        writer->addField(number, 3, "KMBH", "科目编码", 7, 40, true);
        writer->addField(number, 4, "KMMC", "科目名称", 1, 60);
        writer->addField(number, 5, "JFJE", "借方金额", 2);
        writer->addField(number, 6, "DFJE", "贷方金额", 2);
        writer->setMainTable(chinese, "pz");
        writer->setDates(chinese, "YYMMDD", "-");
        writer->addItem(chinese, "凭证日期", "pz", "RQ");
        writer->addItem(chinese, "凭证编号", "pz", "BH");
        writer->addItem(chinese, "科目编码", "pz", "KM");
        writer->addItem(chinese, "借方金额", "pz", "JF");
        writer->addItem(chinese, "贷方金额", "pz", "DF");
    }

    // Loads the template and opens the client again on each call, so changes made to either
    // between two calls take effect. The results go into members because the engine keeps
    // references to them, and because a test may build a second engine on the same template and
    // source after this returns.
    ConversionReport convert()
    {
        tpl = TemplateStore(*system).load("T");
        QString error;
        source = openClientSource(tpl.source, &error);
        EXPECT_TRUE(source) << error.toStdString();
        ConversionEngine engine(*project, tpl, *source);
        // The counter is read and then lowered on each question, so with 1 the first answer is
        // false and the second true. After that it is negative and the answers are false again:
        // the stop is signalled once only, and the run must remember it.
        if (cancelAfter >= 0)
            engine.setCancelCheck([this] { return cancelAfter-- == 0; });
        engine.prepareTargets();
        return engine.run();
    }

    // The pointer leads into the report passed in, so it is valid only while that report lives. It
    // is null when no table of that name was converted or tried, which is why tests that are not
    // sure of the table check it first.
    const TableOutcome *outcome(const ConversionReport &r, const QString &chinese)
    {
        for (const auto &t : r.tables)
            if (t.chinese == chinese)
                return &t;
        return nullptr;
    }

    // A client table whose amounts are text as the client typed them, read
    // into the 借方金额 of target P.
    void amountsAsText(std::initializer_list<const char *> amounts)
    {
        // The amount column is TEXT so that SQLite keeps each value exactly as typed; a REAL
        // column would turn "7" into a number before the reader saw it. Rows go in by list order,
        // so the second amount is record 2 in the notes.
        client->exec("CREATE TABLE pz (KM TEXT, JF TEXT)");
        for (const char *v : amounts)
            client->execute("INSERT INTO pz VALUES ('1001', ?)", {QString::fromUtf8(v)});
        writer->addTable(1, "P", "凭证库");
        writer->addField(1, 1, "JFJE", "借方金额", 2);
        writer->setMainTable("凭证库", "pz");
        writer->addItem("凭证库", "借方金额", "pz", "JF");
    }

    // Reads the status word the project has stored, not the one in the report. The two differ
    // after a refused run, whose target list is not committed.
    QString jg(const QString &tc) { return project->scalar("SELECT JG FROM SJK WHERE TC = ?", {tc}).toString(); }

    // Declared first so that it is destroyed last: members go in reverse order, and the databases
    // must be closed before the directory that holds their files is removed.
    QTemporaryDir dir;
    std::shared_ptr<Database> system, project, client;
    QString clientPath;
    std::unique_ptr<TemplateWriter> writer;
    ConversionTemplate tpl;
    std::unique_ptr<ClientSource> source;
    // Below zero no cancel check is installed at all. Zero or more is the number of questions
    // answered with false before the one that stops the run.
    int cancelAfter = -1;
};

TEST_F(ConversionFixture, ConvertsVoucherLinesWithDatesSumsAndRunningNumbers)
{
    makeVouchers();
    voucherTarget();
    // Net amount: debit less credit less a constant; summary joined from text, a part and a constant.
    writer->addField(2, 7, "JE", "净额", 2);
    // Items of a number field are combined in the order they were added, each with its own sign;
    // this first one has none given and counts as plus.
    writer->addItem("凭证库", "净额", "pz", "JF");
    writer->addItem("凭证库", "净额", "pz", "DF", "-");
    writer->addItem("凭证库", "净额", "自定义", "10", "-");
    writer->addField(2, 8, "ZY", "摘要", 1, 100);
    writer->addItem("凭证库", "摘要", "pz", "ZY");
    // The constant contains a single quote, so it would break any SQL statement it was pasted into
    // without escaping. The expected summaries show that it arrives unchanged.
    writer->addItem("凭证库", "摘要", "自定义", ":'");
    writer->addItem("凭证库", "摘要", "pz", "KM", "+", 1, 4, 6);  // the first four characters of 100201

    auto report = convert();
    ASSERT_FALSE(report.failed()) << report.messages().join("\n").toStdString();
    EXPECT_EQ(jg("凭证库"), status::converted);
    auto rows = project->rows("SELECT PZRQ, PZBH, KMBH, JFJE, DFJE, JE, ZY, ZUSEINDEX FROM PZK ORDER BY ZUSEINDEX");
    ASSERT_EQ(rows.size(), 10);
    EXPECT_EQ(rows[0][0].toString(), "20230105");
    EXPECT_EQ(rows[9][0].toString(), "20231005");
    EXPECT_EQ(rows[2][3].toDouble(), 31.5);
    EXPECT_EQ(rows[2][4].toDouble(), 1.25);
    EXPECT_DOUBLE_EQ(rows[2][5].toDouble(), 20.25);  // 31.5 - 1.25 - 10
    EXPECT_EQ(rows[0][6].toString(), "摘要1:'1001");  // client text is kept as it is
    EXPECT_EQ(rows[1][6].toString(), "摘要2:'1002");
    EXPECT_EQ(rows[9][7].toInt(), 10);
    // The account code column was declared indexed: its index exists after the load.
    EXPECT_EQ(project->scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'PZKKMBH'").toInt(), 1);
}

TEST_F(ConversionFixture, SplitRecordsMakeOneRowPerPassFromThatPassesItems)
{
    makeVouchers(10);
    writer->addTable(1, "FL", "分录库");
    writer->addField(1, 1, "BH", "编号", 1, 10);
    writer->addField(1, 2, "JE", "金额", 2);
    writer->addField(1, 3, "FX", "方向", 1, 4);
    // Three passes over the ten vouchers. An item whose last argument is a pass number gives its
    // value in that pass alone, so one client line turns into a debit row, a credit row and a
    // quantity row.
    writer->setMainTable("分录库", "pz", 3);
    writer->addItem("分录库", "编号", "pz", "BH");  // not split: every pass
    writer->addItem("分录库", "金额", "pz", "JF", "+", 0, 0, 0, false, 1);
    writer->addItem("分录库", "金额", "pz", "DF", "+", 0, 0, 0, false, 2);
    writer->addItem("分录库", "金额", "pz", "SL", "+", 0, 0, 0, false, 3);
    writer->addItem("分录库", "方向", "自定义", "借", "+", 0, 0, 0, false, 1);
    writer->addItem("分录库", "方向", "自定义", "贷", "+", 0, 0, 0, false, 2);

    auto report = convert();
    ASSERT_FALSE(report.failed()) << report.messages().join("\n").toStdString();
    auto rows = project->rows("SELECT ZUSEINDEX, BH, JE, FX FROM FL ORDER BY ZUSEINDEX");
    ASSERT_EQ(rows.size(), 30);
    // Numbering runs on through the passes: rows 1 to 10 come from pass 1, 11 to 20 from pass 2
    // and 21 to 30 from pass 3. Index 12 is therefore the third voucher of pass 2, with its credit
    // of 1.25. Credits of 0 still make a row, otherwise there would be fewer than 30.
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(rows[i][0].toInt(), i + 1);
    EXPECT_EQ(rows[3].mid(1), (QVariantList{"4", 42.0, "借"}));   // pass 1: debit
    EXPECT_EQ(rows[12].mid(1), (QVariantList{"3", 1.25, "贷"}));  // pass 2: credit
    EXPECT_EQ(rows[24].mid(1), (QVariantList{"5", 5.0, QVariant()}));  // pass 3: quantity, no direction item
}

TEST_F(ConversionFixture, ExtentPreviewStopsEachPassAtOneHundredRecords)
{
    makeVouchers(500);
    voucherTarget();
    system->execute("UPDATE SJLY SET ZHLX = '预转'");
    // Two passes over 500 vouchers, each cut off at 100, give 200 rows. Were the limit on the
    // table and not on the pass, there would be 100; the highest index of 200 shows that the
    // second pass numbers onward and does not start again at 1.
    system->execute("UPDATE SJZK SET MAXREC = 2");
    auto report = convert();
    ASSERT_FALSE(report.failed());
    EXPECT_EQ(project->scalar("SELECT count(*) FROM PZK").toInt(), 200);
    EXPECT_EQ(project->scalar("SELECT max(ZUSEINDEX) FROM PZK").toInt(), 200);
}

TEST_F(ConversionFixture, OtherExtentKeepsTheTableAndAppends)
{
    makeVouchers(4);
    voucherTarget();
    // A word other than the ones for a full or a preview conversion keeps the existing rows. The
    // first run finds no table and has to create it all the same; the second adds its 4 rows to
    // the 4 already there.
    system->execute("UPDATE SJLY SET ZHLX = '追加'");
    auto first = convert();
    ASSERT_FALSE(first.failed()) << first.messages().join("\n").toStdString();
    auto second = convert();
    ASSERT_FALSE(second.failed()) << second.messages().join("\n").toStdString();
    EXPECT_EQ(project->scalar("SELECT count(*) FROM PZK").toInt(), 8);
    // The outcome counts the rows the table holds after the run, here 4 + 4, not just those this
    // run added.
    EXPECT_EQ(second.tables.value(0).rows, 8);
    // The index from the first run is still there when the second one loads, so asking for it
    // again must neither fail nor make a second one.
    EXPECT_EQ(project->scalar("SELECT count(*) FROM sqlite_master WHERE name = 'PZKKMBH'").toInt(), 1);
}

TEST_F(ConversionFixture, ConditionsFollowTheirOperatorsAndConnectives)
{
    client->exec("CREATE TABLE t (S TEXT, N REAL, D TEXT, B TEXT)");
    client->execute("INSERT INTO t VALUES ('1001', 5, '2023-01-05', NULL)");
    client->execute("INSERT INTO t VALUES ('100201', 15, '2023-06-30', 'x')");
    client->execute("INSERT INTO t VALUES ('2202', 25, '2023-12-31', char(1, 2))");
    // With OR on the first condition and AND on the second, either one is enough: 1001 passes
    // because its N of 5 is below 10, and 2202 passes by its code although its N is 25. Read as a
    // plain AND, no row would pass. For 可视 the third row's B holds the characters with codes 1 and
    // 2, which match the text 12.
    struct Case {
        const char *conditions;  // ANDOR|left field|operator|right; ...
        const char *expected;    // S of rows that get the value, joined by ','
    } cases[] = {
        {"AND|S|等于|1001", "1001"},
        {"AND|S|不等于|1001", "100201,2202"},
        {"AND|N|大于|5", "100201,2202"},
        {"AND|N|大于等于|15", "100201,2202"},
        {"AND|N|小于|15", "1001"},
        {"AND|N|小于等于|15", "1001,100201"},
        {"AND|S|含有|02", "100201,2202"},
        {"AND|S|不含有|02", "1001"},
        {"AND|B|为空|", "1001"},
        {"AND|B|不为空|", "100201,2202"},
        {"AND|S|象|1002", "100201"},
        {"AND|B|可视|12", "2202"},
        {"AND|N|含有|5", ""},  // text operators never hold for numbers
        {"AND|D|大于|2023-06-01", "100201,2202"},
        {"AND|S|象|100;AND|N|大于|10", "100201"},
        {"OR|S|等于|2202;AND|N|小于|10", "1001,2202"},
        {"AND|S|等于|t->S", "1001,100201,2202"},  // a right field of the same record
    };
    for (const auto &c : cases) {
        // Clears the tables, fields, items and conditions of the case before, but leaves SJLY
        // alone: the path and kind of the client file were written there once in SetUp and serve
        // for the whole loop.
        system->exec("DELETE FROM SJMB; DELETE FROM SJZK; DELETE FROM SJDY; DELETE FROM SJTJ; DELETE FROM SJCS");
        writer->addTable(1, "R", "结果库");
        writer->addField(1, 1, "S", "编码", 1, 10);
        writer->addField(1, 2, "V", "标记", 1, 10);
        writer->setMainTable("结果库", "t");
        // The code has no condition, so each client row lands in R whatever the test decides. Only
        // the mark Y depends on the conditions, and the query below reads the rows that passed
        // from it.
        writer->addItem("结果库", "编码", "t", "S");
        writer->addItem("结果库", "标记", "自定义", "Y");
        for (const auto &part : QString::fromUtf8(c.conditions).split(';')) {
            // The operators for empty and not empty take no right side. Their trailing "|" yields
            // an empty last part, which is handed on as a null string.
            QStringList p = part.split('|');
            writer->addCondition("结果库", "标记", p[0], "t->" + p[1], p[2], p[3].isEmpty() ? QString() : p[3]);
        }
        auto report = convert();
        ASSERT_FALSE(report.failed()) << c.conditions;
        QStringList got;
        for (const auto &r : project->rows("SELECT S FROM R WHERE V = 'Y' ORDER BY ZUSEINDEX"))
            got << r[0].toString();
        EXPECT_EQ(got.join(QLatin1Char(',')).toStdString(), std::string(c.expected)) << c.conditions;
    }
}

TEST_F(ConversionFixture, UnusableConditionsLeaveOnlyTheirFieldOut)
{
    makeVouchers(3);
    voucherTarget();
    writer->addField(2, 7, "ZY", "摘要", 1, 100);
    writer->addItem("凭证库", "摘要", "pz", "ZY");
    writer->addCondition("凭证库", "摘要", "and", "pz->KM", "等于", "1001");        // lower-case connective
    writer->addCondition("凭证库", "科目名称", "AND", "pz->JF", "大于", "abc");   // constant not a number
    writer->addItem("凭证库", "科目名称", "pz", "ZY");
    // Constants must suit the field: "ABC" and 1.5 are no integers, 1.5 is a number.
    writer->addField(2, 8, "SL", "数量", 4);
    writer->addItem("凭证库", "数量", "自定义", "ABC");
    writer->addField(2, 9, "SL2", "数量2", 4);
    writer->addItem("凭证库", "数量2", "自定义", "1.5");
    writer->addField(2, 10, "JE", "金额", 2);
    writer->addItem("凭证库", "金额", "自定义", "1.5");
    auto report = convert();
    ASSERT_FALSE(report.failed());
    // Each field with an unusable setting stays NULL in the three rows, while the rows themselves
    // and their other fields are converted. A bad setting costs its own field and does not fail
    // the table.
    EXPECT_EQ(project->scalar("SELECT count(*) FROM PZK WHERE ZY IS NULL AND KMMC IS NULL").toInt(), 3);
    EXPECT_EQ(project->scalar("SELECT count(*) FROM PZK WHERE KMBH IS NOT NULL").toInt(), 3);
    EXPECT_EQ(project->scalar("SELECT count(*) FROM PZK WHERE SL IS NULL AND SL2 IS NULL AND JE = 1.5").toInt(), 3);
    // Each unusable setting is named once; the fixture's vouchers do not balance, which is said apart.
    const QStringList messages = outcome(report, "凭证库")->messages;
    // The four are 摘要 for its connective, 科目名称 for comparing a number with "abc", and 数量 and 数量2
    // for constants that are no integers. 金额 takes the same 1.5 as a number and is not named.
    EXPECT_EQ(messages.filter("该字段不转换").size(), 4) << messages.join('\n').toStdString();
    EXPECT_EQ(messages.filter("借贷不平").size(), 1) << messages.join('\n').toStdString();
}

TEST_F(ConversionFixture, MissingClientFieldFailsTheRunAndKeepsEveryTable)
{
    makeVouchers(4);
    voucherTarget();
    writer->addTable(1, "KMK", "科目库");
    writer->addField(1, 1, "KMBH", "科目编码", 7, 40);
    writer->setMainTable("科目库", "pz");
    writer->addItem("科目库", "科目编码", "pz", "KM");
    // The condition names KMXX, a column pz does not have. Unlike an unusable constant, which only
    // drops its field, a client column that is not there fails the whole table and with it the
    // run.
    writer->addCondition("科目库", "科目编码", "AND", "pz->KMXX", "等于", "1001");
    project->exec("CREATE TABLE KMK (KMBH TEXT); INSERT INTO KMK VALUES ('old')");
    // SJK as a run before left it.
    project->exec("CREATE TABLE SJK (BH INTEGER, TE TEXT, TC TEXT, YN TEXT, JG TEXT);"
                  "INSERT INTO SJK VALUES (1, 'KMK', '科目库', '是', '正常转换')");
    // Taken before the run because prepareTargets() rebuilds SJK for the new template. The rebuild
    // is part of the run's transaction, so after a failure these very rows must be back.
    const auto targetsBefore = project->rows("SELECT * FROM SJK ORDER BY rowid");

    auto report = convert();
    EXPECT_TRUE(report.failed());
    const TableOutcome *kmk = outcome(report, "科目库");
    ASSERT_TRUE(kmk);
    EXPECT_TRUE(kmk->failed);
    EXPECT_TRUE(kmk->messages.value(0).contains("KMXX")) << kmk->messages.value(0).toStdString();
    EXPECT_EQ(kmk->status, status::failed);
    EXPECT_EQ(project->scalar("SELECT KMBH FROM KMK").toString(), "old");
    EXPECT_EQ(project->rows("SELECT * FROM SJK ORDER BY rowid"), targetsBefore);
    // The table that converted is not put in place either: no mix of two runs.
    EXPECT_EQ(outcome(report, "凭证库")->status, status::cancelled);
    EXPECT_EQ(outcome(report, "凭证库")->rows, 0);
    EXPECT_FALSE(project->tableExists("PZK"));
    EXPECT_FALSE(project->tableExists("zfind1v2"));
    EXPECT_FALSE(project->tableExists("books_generation"));
    EXPECT_TRUE(report.messages().contains(QStringLiteral("转换未完成，项目中的各表均保持转换前的内容")));

    // Once converted, a later failure keeps the tables' rows and their entries.
    system->execute("DELETE FROM SJTJ");
    ASSERT_FALSE(convert().failed());
    EXPECT_EQ(project->scalar("SELECT count(*) FROM PZK").toInt(), 4);
    // Six entries for the six fields of the template; the running number ZUSEINDEX is a column of
    // PZK but gets none.
    EXPECT_EQ(project->scalar("SELECT count(*) FROM zfind2v2 WHERE klx = 0 AND KNAMEE = 'PZK'").toInt(), 6);
    EXPECT_EQ(project->scalar("SELECT showyn FROM zfind2v2 WHERE ZDNAMEE = 'KMBH'").toString(), "是");
    // Points 科目库 at a client table that does not exist. The counts that follow, 4 rows, 2 table
    // entries and 1 field entry, are those of the good run before.
    system->execute("UPDATE SJZK SET KKMC = 'gone' WHERE XKZC = '科目库'");
    EXPECT_TRUE(convert().failed());
    EXPECT_EQ(project->scalar("SELECT count(*) FROM KMK").toInt(), 4);
    EXPECT_EQ(project->scalar("SELECT count(*) FROM zfind1v2 WHERE kLX = 0").toInt(), 2);
    EXPECT_EQ(project->scalar("SELECT count(*) FROM zfind2v2 WHERE klx = 0 AND KNAMEE = 'KMK'").toInt(), 1);
}

TEST_F(ConversionFixture, MissingMainTableOrClientTableFailsWithItsWord)
{
    makeVouchers(2);
    voucherTarget();
    // 余额库 has an item but is never given a main table, whereas 往来库 names one the client lacks. The
    // two cases have separate status words and messages, since the first is put right in the
    // template and the second in the client's data.
    writer->addTable(3, "KMYE", "余额库");
    writer->addField(3, 1, "KMBH", "科目编码", 7, 40);
    writer->addItem("余额库", "科目编码", "ye", "KM");
    writer->addTable(4, "WLK", "往来库");
    writer->addField(4, 1, "KMBH", "科目编码", 7, 40);
    writer->setMainTable("往来库", "nosuch");
    writer->addItem("往来库", "科目编码", "nosuch", "KM");

    auto report = convert();
    EXPECT_EQ(outcome(report, "余额库")->status, status::noMainTable);
    EXPECT_EQ(outcome(report, "余额库")->messages.value(0), "未对应主库，请对应");
    EXPECT_EQ(outcome(report, "往来库")->status, status::noClientTable);
    EXPECT_TRUE(outcome(report, "往来库")->messages.value(0).startsWith("没有往来库所对nosuch客户库"));
    EXPECT_EQ(outcome(report, "凭证库")->status, status::cancelled);
    // A refused first run leaves no record of itself either.
    EXPECT_FALSE(project->tableExists("SJK") && project->scalar("SELECT count(*) FROM SJK").toInt() > 0);
}

// A table the template takes values from is read as the main table is: a
// value with bytes its code page does not read is refused where it is
// compared or makes a key, and kept, marked and counted where it is only
// shown. A refused run changes no table.
TEST_F(ConversionFixture, UnreadableTextInATableValuesAreTakenFromIsRefusedOrCountedByItsUse)
{
    // Four vouchers give the codes 1001, 100201, 1001, 100201, so each row of km is reached by two
    // rows of KMK. The counts below depend on this.
    makeVouchers(4);
    client->exec("CREATE TABLE km (CODE TEXT, NAME TEXT, UP TEXT);"
                 "INSERT INTO km VALUES ('1001', '库存现金', '1'), ('100201', '工商银行', '1002')");
    voucherTarget();
    writer->addTable(1, "KMK", "科目库");
    writer->addField(1, 1, "KMBH", "科目编码", 7, 40);
    writer->addField(1, 2, "KMMC", "科目名称", 1, 40);
    writer->addField(1, 3, "SJBH", "上级编码", 1, 40);
    writer->setMainTable("科目库", "pz");
    writer->addItem("科目库", "科目编码", "pz", "KM");
    writer->addItem("科目库", "科目名称", "km", "NAME");
    writer->addCondition("科目库", "科目名称", "AND", "km->CODE", "等于", "pz->KM");
    writer->addItem("科目库", "上级编码", "km", "UP");
    writer->addCondition("科目库", "上级编码", "AND", "km->CODE", "等于", "pz->KM");
    ASSERT_FALSE(convert().failed());
    const auto kmk = [&] {
        QStringList rows;
        for (const auto &r : project->rows("SELECT KMBH, KMMC, SJBH FROM KMK ORDER BY rowid"))
            rows << r[0].toString() + "," + r[1].toString() + "," + r[2].toString();
        return rows.join(';').toStdString();
    };
    const std::string before = kmk();

    const struct {
        // The damage goes in as raw bytes, since a bound string would be encoded properly. CAST to
        // TEXT changes only the type and does not check the bytes; FF occurs in no UTF-8 text, so
        // x'3130FF' reads as "10" and a replacement mark. The BLOB cases store the bytes without
        // the cast, and must be treated the same way.
        const char *what, *damage;
        bool refused;
        const char *said;
    } cases[] = {
        {"a compared code", "UPDATE km SET CODE = CAST(x'3130FF' AS TEXT) WHERE rowid = 2", true,
         "km 第 2 条记录的字段“CODE”含有按文件编码无法识别的字节（读作“10\uFFFD”）：取值条件不能这样转换"},
        {"a code taken into a key field", "UPDATE km SET UP = CAST(x'3130FF' AS TEXT) WHERE rowid = 1", true,
         "km 第 1 条记录的字段“UP”含有按文件编码无法识别的字节（读作“10\uFFFD”）：“上级编码”不能这样转换"},
        {"a code as a BLOB", "UPDATE km SET CODE = x'313030FF' WHERE rowid = 1", true,
         "km 第 1 条记录的字段“CODE”含有按文件编码无法识别的字节（读作“100\uFFFD”）：取值条件不能这样转换"},
        // Counted in the rows the name reaches, named by the record it came from.
        {"a name", "UPDATE km SET NAME = CAST(x'B9A4C9CC' AS TEXT) WHERE rowid = 2", false,
         "字段“科目名称”有 %1 个值含有按文件编码无法识别的字节，已保留并以“\uFFFD”标出：km 第 2 条记录"},
        {"a name as a BLOB", "UPDATE km SET NAME = x'E5B7A5FF' WHERE rowid = 2", false,
         "字段“科目名称”有 %1 个值含有按文件编码无法识别的字节，已保留并以“\uFFFD”标出：km 第 2 条记录"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The copy keeps the two rows in their order, so records 1 and 2 mean the same in each
        // round. The table is put back right after the run and before the checks, so that the
        // closing conversion of the round reads whole data.
        client->exec("CREATE TABLE km_kept AS SELECT * FROM km");
        client->exec(QString::fromLatin1(c.damage));
        const ConversionReport report = convert();
        client->exec("DROP TABLE km; ALTER TABLE km_kept RENAME TO km");
        const QString said = report.messages().join('\n');
        // A single damaged name reaches two target rows here. More than one is required so that
        // the note's count can be told apart: it has to give the rows reached, 2, and not the
        // damaged client values, 1.
        const int reached = project->scalar("SELECT count(*) FROM KMK WHERE KMBH = '100201'").toInt();
        ASSERT_GT(reached, 1);
        QString expected = QString::fromUtf8(c.said);
        if (expected.contains("%1"))
            expected = expected.arg(reached);
        EXPECT_TRUE(said.contains(expected)) << said.toStdString();
        EXPECT_EQ(report.failed(), c.refused) << said.toStdString();
        if (c.refused)
            EXPECT_EQ(kmk(), before);
        else
            EXPECT_EQ(project->scalar("SELECT count(*) FROM KMK WHERE instr(KMMC, char(65533)) > 0").toInt(), reached);
        // Converting the restored client table again must give the first result. It also sets the
        // baseline for the next case, since a case that is not refused has replaced KMK with
        // marked names.
        ASSERT_FALSE(convert().failed());
        EXPECT_EQ(kmk(), before);
    }
}

// Each table the template reads has a role: the main table of a target and
// a table it takes values from must be there, readable and hold rows; a
// chained month may be absent or empty, which the run names. A run that
// meets anything else replaces no table, writes no dictionary entry and
// leaves the vouchers' generation; one that converted nothing marks nothing.
TEST_F(ConversionFixture, EveryRoleOfAClientTableIsCheckedAndARefusedRunChangesNothing)
{
    makeVouchers(6);
    client->exec("CREATE TABLE pz2 AS SELECT * FROM pz; CREATE TABLE km (CODE TEXT, NAME TEXT);"
                 "INSERT INTO km VALUES ('1001', '库存现金'), ('100201', '工商银行')");
    voucherTarget();
    writer->addChain("凭证库", "pz2");
    writer->addTable(1, "KMK", "科目库");
    writer->addField(1, 1, "KMBH", "科目编码", 7, 40);
    writer->addField(1, 2, "KMMC", "科目名称", 1, 40);
    writer->setMainTable("科目库", "pz");
    writer->addItem("科目库", "科目编码", "pz", "KM");
    writer->addItem("科目库", "科目名称", "km", "NAME");
    writer->addCondition("科目库", "科目名称", "AND", "km->CODE", "等于", "pz->KM");
    ASSERT_FALSE(convert().failed());
    // Writes out the rows of five tables as one string in rowid order, so a changed value, an
    // added entry or a different row order shows up. SJK is not among them.
    const auto state = [&] {
        QStringList out;
        for (const char *t : {"PZK", "KMK", "zfind1v2", "zfind2v2", "books_generation"}) {
            QStringList rows;
            for (const auto &r : project->rows(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(t))) {
                QStringList cells;
                for (const auto &v : r)
                    cells << v.toString();
                rows << cells.join(',');
            }
            out << QString::fromLatin1(t) + ":" + rows.join(';');
        }
        return out.join('\n').toStdString();
    };
    const std::string before = state();
    const qint64 generation = project->scalar("SELECT vouchers FROM books_generation").toLongLong();
    ASSERT_GT(generation, 0);

    // Each case changes one table and has the statement that undoes it. The empty ones are made
    // with WHERE 0, which copies the columns without rows, so that nothing but the emptiness
    // differs. The month in another layout gets a row, as it would otherwise pass for an empty
    // one.
    const struct {
        const char *role, *change, *restore;
        const char *said;  // in the report's messages
        bool refused;
    } cases[] = {
        {"main table absent", "ALTER TABLE pz RENAME TO pzx", "ALTER TABLE pzx RENAME TO pz", "没有凭证库所对pz客户库", true},
        {"main table empty", "ALTER TABLE pz RENAME TO pzx; CREATE TABLE pz AS SELECT * FROM pzx WHERE 0",
         "DROP TABLE pz; ALTER TABLE pzx RENAME TO pz", "凭证库所对客户库“pz”没有记录", true},
        {"chained month in another layout", "ALTER TABLE pz2 RENAME TO pzx; CREATE TABLE pz2 (X TEXT); INSERT INTO pz2 VALUES ('a')",
         "DROP TABLE pz2; ALTER TABLE pzx RENAME TO pz2", "串联库“pz2”的字段与主库“pz”不一致", true},
        {"lookup table absent", "ALTER TABLE km RENAME TO kmx", "ALTER TABLE kmx RENAME TO km", "取值客户库“km”无法打开",
         true},
        {"lookup table empty", "ALTER TABLE km RENAME TO kmx; CREATE TABLE km AS SELECT * FROM kmx WHERE 0",
         "DROP TABLE km; ALTER TABLE kmx RENAME TO km", "取值客户库“km”没有记录", true},
        {"chained month absent", "ALTER TABLE pz2 RENAME TO pzx", "ALTER TABLE pzx RENAME TO pz2",
         "串联库“pz2”在数据源中不存在，已跳过", false},
        {"chained month empty", "ALTER TABLE pz2 RENAME TO pzx; CREATE TABLE pz2 AS SELECT * FROM pzx WHERE 0",
         "DROP TABLE pz2; ALTER TABLE pzx RENAME TO pz2", "串联库“pz2”没有记录", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.role);
        client->exec(QString::fromLatin1(c.change));
        const ConversionReport report = convert();
        client->exec(QString::fromLatin1(c.restore));
        const QString said = report.messages().join('\n');
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.said))) << said.toStdString();
        EXPECT_EQ(report.failed(), c.refused) << said.toStdString();
        if (c.refused) {
            EXPECT_EQ(state(), before);
        } else {
            // A run that goes through raises the voucher generation by one, and the run on the
            // restored tables raises it again. The number is then set back by hand, because
            // state() includes it and could not equal the first dump otherwise.
            EXPECT_EQ(project->scalar("SELECT vouchers FROM books_generation").toLongLong(), generation + 1);
            ASSERT_FALSE(convert().failed());  // back to the books before
            EXPECT_EQ(project->scalar("SELECT vouchers FROM books_generation").toLongLong(), generation + 2);
            project->execute("UPDATE books_generation SET vouchers = ?1", {generation});
            EXPECT_EQ(state(), before);
        }
    }

    // Nothing marked for conversion: nothing replaced, nothing marked.
    system->execute("UPDATE SJMB SET ZHYN = '否'");
    // With no table marked, the run ends as having no targets. It must not count as a conversion:
    // the generation stays, and so do the dictionary entries.
    const ConversionReport none = convert();
    EXPECT_TRUE(none.noTargets);
    EXPECT_EQ(state(), before);
}

TEST_F(ConversionFixture, UnreadableNumbersAreCountedOncePerFieldWithAnExample)
{
    amountsAsText({"12.5", "abc", "", "x1", "3"});
    auto report = convert();
    ASSERT_FALSE(report.failed());
    // 12.5 + 3 = 15.5, with the others taken as 0. Only "abc" and "x1" are counted as unreadable;
    // the empty text is simply no amount, so the note speaks of two values and not three.
    EXPECT_DOUBLE_EQ(project->scalar("SELECT sum(JFJE) FROM P").toDouble(), 15.5);
    auto messages = outcome(report, "凭证库")->messages;
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("2个值")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("abc"));
}

// Amounts as clients write them: what reads unambiguously is taken; the
// rest is counted with its rows, and the table is not 正常转换.
TEST_F(ConversionFixture, UnreadableAmountsFlagTheTableWithTheirRows)
{
    // Full-width digits, a thousands comma and a space between groups are read. Parentheses, a
    // currency sign and a letter O among the digits are not: those three count as 0 and are listed
    // by record number, 2, 4 and 6. The sum below therefore has four terms.
    amountsAsText({"１９９３.６３", "(500.00)", "1,000.00", "¥1000.00", "1 000.50", "1O0.00", "7"});
    auto report = convert();
    ASSERT_FALSE(report.failed());
    // Unreadable values do not fail the run, so the rows are in place and the status is stored.
    // The separate flag is what lets the flow stop before the ledger until the user accepts them.
    EXPECT_TRUE(report.hasUnreadable());
    EXPECT_EQ(jg("凭证库"), status::unreadable);
    EXPECT_DOUBLE_EQ(project->scalar("SELECT sum(JFJE) FROM P").toDouble(), 1993.63 + 1000 + 1000.5 + 7);
    const QStringList messages = outcome(report, "凭证库")->messages;
    ASSERT_EQ(messages.size(), 1);
    for (const char *part : {"3个值", "pz 第 2 条记录“(500.00)”", "pz 第 4 条记录“¥1000.00”", "pz 第 6 条记录“1O0.00”"})
        EXPECT_TRUE(messages[0].contains(QString::fromUtf8(part))) << messages[0].toStdString();
}

TEST_F(ConversionFixture, ChainedTablesFollowTheMainTableAndNumberOnward)
{
    client->exec("CREATE TABLE PZ01 (KM TEXT, JF REAL); CREATE TABLE PZ02 (KM TEXT, JF REAL);"
                 " CREATE TABLE PZ03 (JF REAL, KM TEXT)");
    client->exec("INSERT INTO PZ01 VALUES ('a', 1), ('b', 2); INSERT INTO PZ02 VALUES ('c', 3);"
                 " INSERT INTO PZ03 VALUES (4, 'd')");
    writer->addTable(1, "P", "凭证库");
    writer->addField(1, 1, "KMBH", "科目编码", 7, 10);
    writer->addField(1, 2, "JFJE", "借方金额", 2);
    writer->setMainTable("凭证库", "PZ01");
    writer->addItem("凭证库", "科目编码", "PZ01", "KM");
    writer->addItem("凭证库", "借方金额", "PZ01", "JF");
    writer->addChain("凭证库", "pz01");  // the main table under another case: skipped
    writer->addChain("凭证库", "PZ03");  // other column order: read by name
    writer->addChain("凭证库", "PZ02");
    writer->addChain("凭证库", "PZ99");  // missing: skipped with a note
    auto report = convert();
    ASSERT_FALSE(report.failed());
    QStringList got;
    for (const auto &r : project->rows("SELECT ZUSEINDEX, KMBH, JFJE FROM P ORDER BY ZUSEINDEX"))
        got << QString("%1%2%3").arg(r[0].toInt()).arg(r[1].toString()).arg(r[2].toDouble());
    // Each group is index, code and amount. PZ02's row comes before PZ03's although PZ03 was
    // chained first, so the order is not that of the addChain() calls. Reading pz01 as a table of
    // its own would have brought a and b in twice, and reading PZ03 by position would have swapped
    // its code and amount.
    EXPECT_EQ(got.join(' '), "1a1 2b2 3c3 4d4");
}

TEST_F(ConversionFixture, LookupFillJoinsOtherClientTablesByTheConditions)
{
    makeVouchers(6);
    client->exec("CREATE TABLE km (CODE TEXT, NAME TEXT, KIND TEXT)");
    // Code 1001 stands here twice, and only KIND tells the right name from the wrong one. If the
    // condition with the constant were dropped from the join, 错误名称 could be picked or a row
    // doubled.
    client->exec("INSERT INTO km VALUES ('1001', '库存现金', 'A'), ('1001', '错误名称', 'B'),"
                 " ('100201', '工商银行', 'A')");
    voucherTarget();
    writer->addItem("凭证库", "科目名称", "km", "NAME");
    writer->addItem("凭证库", "科目名称", "自定义", "-");
    // The last part comes from the main table and the first from the looked-up one, so the text is
    // put together across both: voucher 1 gives 库存现金, "-" and 1.
    writer->addItem("凭证库", "科目名称", "pz", "BH");
    writer->addCondition("凭证库", "科目名称", "AND", "km->CODE", "等于", "pz->KM");
    writer->addCondition("凭证库", "科目名称", "AND", "km->KIND", "等于", "A");  // a constant stays in the join
    auto report = convert();
    ASSERT_FALSE(report.failed()) << report.messages().join("\n").toStdString();
    auto rows = project->rows("SELECT KMBH, KMMC FROM PZK ORDER BY ZUSEINDEX");
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0][1].toString(), "库存现金-1");
    EXPECT_EQ(rows[1][1].toString(), "工商银行-2");
    EXPECT_EQ(rows[2][1].toString(), "库存现金-3");
}

TEST_F(ConversionFixture, LookupFillCombinesNumbersAndRewritesDates)
{
    makeVouchers(3);
    client->exec("CREATE TABLE ye (CODE TEXT, AMT REAL, TXT TEXT, D TEXT)");
    client->exec("INSERT INTO ye VALUES ('1001', 100.456, '2.5', '22-3-9'), ('100201', 7, 'x', '99-12-31')");
    voucherTarget();
    writer->addField(2, 7, "YE", "余额", 2);
    writer->addItem("凭证库", "余额", "ye", "AMT");
    writer->addItem("凭证库", "余额", "ye", "TXT", "-");
    writer->addItem("凭证库", "余额", "pz", "JF", "+");
    writer->addCondition("凭证库", "余额", "AND", "ye->CODE", "等于", "pz->KM");
    writer->addField(2, 8, "RQ2", "余额日期", 3);
    writer->addItem("凭证库", "余额日期", "ye", "D");
    // Written the other way round from the condition of 余额, with the main table on the left. The
    // join has to work with the looked-up table on either side.
    writer->addCondition("凭证库", "余额日期", "AND", "pz->KM", "等于", "ye->CODE");
    auto report = convert();
    ASSERT_FALSE(report.failed()) << report.messages().join("\n").toStdString();
    auto rows = project->rows("SELECT KMBH, YE, RQ2 FROM PZK ORDER BY ZUSEINDEX");
    ASSERT_EQ(rows.size(), 3);
    // Rounding comes after the sum: 100.456 - 2.5 + 10.5 = 108.456, which becomes 108.46. Voucher
    // 2 gives 7 - 0 + 21 = 28.
    EXPECT_DOUBLE_EQ(rows[0][1].toDouble(), 108.46);  // 100.456 - 2.5 + 10.5, two decimals
    EXPECT_EQ(rows[0][2].toString(), "20220309");
    EXPECT_DOUBLE_EQ(rows[1][1].toDouble(), 28.0);  // 'x' reads 0
    EXPECT_EQ(rows[1][2].toString(), "19991231");
}

TEST_F(ConversionFixture, LookupWithoutJoiningConditionIsLeftOut)
{
    makeVouchers(2);
    client->exec("CREATE TABLE km (CODE TEXT, NAME TEXT)");
    voucherTarget();
    writer->addItem("凭证库", "科目名称", "km", "NAME");
    // km holds no rows, which would refuse the run if values were really taken from it. With no
    // condition to join it by, the field is dropped instead: the run succeeds, the name stays NULL
    // in both rows and a note says which field is missing.
    auto report = convert();
    ASSERT_FALSE(report.failed());
    EXPECT_EQ(project->scalar("SELECT count(*) FROM PZK WHERE KMMC IS NULL").toInt(), 2);
    EXPECT_TRUE(outcome(report, "凭证库")->messages.value(0).contains("科目名称"));
}

TEST_F(ConversionFixture, CancellingKeepsTablesAndDictionaryAndStopsTheFlow)
{
    makeVouchers(600);
    voucherTarget();
    project->exec("CREATE TABLE PZK (PZRQ TEXT); INSERT INTO PZK VALUES ('old')");
    cancelAfter = 1;  // the second test point
    auto report = convert();
    EXPECT_TRUE(report.cancelled);
    // A cancelled run counts as failed too, so a caller that only asks failed() stops the flow as
    // well.
    EXPECT_TRUE(report.failed());
    EXPECT_FALSE(report.registered);
    EXPECT_EQ(project->scalar("SELECT PZRQ FROM PZK").toString(), "old");
    EXPECT_FALSE(project->tableExists("zfind1v2"));
}

// Writes past a size fail (EFBIG) as they would on a full disk; SQLite then
// gives up the whole transaction, not just the statement.
struct FileSizeLimit {
    rlimit old{};
    void (*oldHandler)(int) = nullptr;
    // The limit holds for the whole process and for each file it writes, so an object of this type
    // should enclose as little as possible.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old);
        // By default the signal sent on crossing the limit ends the process. It is ignored before
        // the limit is set, so that the write returns an error which SQLite can handle.
        oldHandler = signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard one stays as it was, because a process without
        // privileges could not raise it again in the destructor.
        rlimit limited{bytes, old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        // The limit is lifted before the signal handler is put back, so there is no moment at
        // which a large write could end the process.
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, oldHandler);
    }
};

TEST_F(ConversionFixture, AFullDiskMidRunLeavesEveryTableAsItWas)
{
    makeVouchers(60000);  // more than the page cache holds: written out before the commit
    client->exec("CREATE TABLE km (KM TEXT); INSERT INTO km VALUES ('1001')");
    voucherTarget(1);
    writer->addTable(2, "KMK", "科目库");
    writer->addField(2, 1, "KMBH", "科目编码", 7, 40);
    writer->setMainTable("科目库", "km");
    writer->addItem("科目库", "科目编码", "km", "KM");
    enum Books { HandMade, None, Appended };
    // Three starting points need different things undone: tables that were replaced, tables that
    // did not exist, and tables that had rows added to them.
    for (const Books books : {HandMade, None, Appended}) {
        SCOPED_TRACE(books == HandMade ? "over old books" : books == None ? "into a new project" : "appending");
        project->exec("DROP TABLE IF EXISTS PZK; DROP TABLE IF EXISTS KMK");
        if (books == HandMade)
            project->exec("CREATE TABLE PZK (PZRQ TEXT); INSERT INTO PZK VALUES ('old');"
                          "CREATE TABLE KMK (KMBH TEXT); INSERT INTO KMK VALUES ('old')");
        if (books == Appended) {
            system->execute("UPDATE SJLY SET ZHLX = '追加'");
            ASSERT_FALSE(convert().failed());
        }
        // An empty log: the limit below then falls within the run's writes.
        ASSERT_EQ(sqlite3_wal_checkpoint_v2(project->handle(), "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr),
                  SQLITE_OK);
        // Row count, smallest and largest value of one column stand for each table, with "-" for
        // one that does not exist. This is enough to notice rows added, lost or replaced without
        // dumping 60000 of them.
        const auto state = [&] {
            QStringList out;
            for (const auto &[table, column] : {std::pair{"PZK", "PZRQ"}, std::pair{"KMK", "KMBH"}})
                out << (project->tableExists(table)
                            ? project->scalar(QStringLiteral("SELECT count(*) || ':' || ifnull(min(%1), '') || ':' || "
                                                             "ifnull(max(%1), '') FROM %2")
                                                  .arg(column, table))
                                  .toString()
                            : QStringLiteral("-"));
            return out.join(' ').toStdString();
        };
        const std::string before = state();
        QString error;
        tpl = TemplateStore(*system).load("T");
        source = openClientSource(tpl.source, &error);
        ASSERT_TRUE(source) << error.toStdString();
        ConversionEngine engine(*project, tpl, *source);
        // Called before the limit is in force. The run's transaction begins here, so the failure
        // inside run() must also undo what this step wrote.
        engine.prepareTargets();
        {
            FileSizeLimit limit(1 << 20);
            try {
                engine.run();
            } catch (const ad::db::DbError &e) {
                error = e.message();
            }
        }
        // The text is set only if run() throws; a run that got through under the limit would leave
        // it empty and fail here. The tables are read while the engine still exists, so the
        // rollback has to have happened by the time the exception arrives.
        EXPECT_TRUE(error.startsWith(QStringLiteral("转换中断，已恢复为转换前的数据："))) << error.toStdString();
        EXPECT_EQ(state(), before);
        EXPECT_EQ(project->scalar("PRAGMA integrity_check").toString(), "ok");
    }
    // Back to a full conversion. The last round left 60000 appended rows in PZK, and in append
    // mode the run below would bring them to 120000.
    system->execute("UPDATE SJLY SET ZHLX = '全转'");
    // With room again the run goes through.
    const ConversionReport report = convert();
    ASSERT_FALSE(report.failed()) << report.messages().join("\n").toStdString();
    EXPECT_EQ(project->scalar("SELECT count(*) FROM PZK").toInt(), 60000);
    EXPECT_EQ(project->scalar("SELECT KMBH FROM KMK").toString(), "1001");
}

TEST_F(ConversionFixture, TargetListMarksOnlyMappedTablesForConversion)
{
    makeVouchers(1);
    voucherTarget();
    writer->addTable(5, "X", "未映射库");
    writer->addField(5, 1, "A", "甲", 1, 5);
    writer->addTable(6, "Y", "不转换库", false);
    auto report = convert();
    auto targets = project->rows("SELECT BH, TE, YN, JG FROM SJK ORDER BY BH");
    // 未映射库 has a field but no value items: it is listed and its table made, yet its status stays
    // NULL because there was nothing to convert. 不转换库 is not marked for conversion and appears
    // neither in the list nor as a table.
    ASSERT_EQ(targets.size(), 2);
    EXPECT_EQ(targets[0], (QVariantList{2, "PZK", "是", status::converted}));
    EXPECT_EQ(targets[1], (QVariantList{5, "X", "是", QVariant()}));
    EXPECT_TRUE(project->tableExists("X"));  // made anew, empty
    EXPECT_FALSE(project->tableExists("Y"));
}

} // namespace

// Rows go to the target many to a statement: across batch edges, with rows
// that give nothing left out, every row lands once, in the client's order,
// numbered by its place in the client table.
TEST_F(ConversionFixture, RowsWrittenInBatchesKeepTheirOrderAndLeaveEmptyRowsOut)
{
    makeVouchers(123);
    client->exec("UPDATE pz SET KM = NULL, ZY = NULL WHERE SL % 7 = 0");
    writer->addTable(1, "P", "凭证库");
    writer->addField(1, 1, "KMBH", "科目编码", 7, 10);
    writer->addField(1, 2, "ZY", "摘要", 1, 60);
    writer->setMainTable("凭证库", "pz");
    writer->addItem("凭证库", "科目编码", "pz", "KM");
    writer->addItem("凭证库", "摘要", "pz", "ZY");
    // A chained table, here empty, keeps the rows from the straight SQL copy.
    client->exec("CREATE TABLE pz2 AS SELECT * FROM pz WHERE 0");
    writer->addChain("凭证库", "pz2");
    auto report = convert();
    ASSERT_FALSE(report.failed());
    const auto rows = project->rows("SELECT ZUSEINDEX, ZY FROM P ORDER BY rowid");
    // 123 / 7 is 17 in whole numbers, which leaves 106 rows.
    ASSERT_EQ(rows.size(), 123 - 123 / 7);
    int expected = 0;
    for (const auto &r : rows) {
        ++expected;
        // A row left out still uses up its number, so the index goes from 6 to 8. One step is
        // enough, as two multiples of 7 never follow each other.
        if (expected % 7 == 0)
            ++expected;
        ASSERT_EQ(r[0].toInt(), expected);
        ASSERT_EQ(r[1].toString(), QStringLiteral("摘要%1").arg(expected));
    }
}

// A reader that refuses part way through a table (a record too large, a
// damaged block) fails that table with the reader's message; the table
// keeps the rows it had, and the run says it failed.
TEST_F(ConversionFixture, AReaderRefusalPartWayFailsTheTableAndKeepsItsRows)
{
    makeVouchers();
    voucherTarget();
    // Gives the project ten good rows to keep, and also loads the template and opens the source
    // that are used again below.
    ASSERT_FALSE(convert().failed());
    const auto before = project->rows("SELECT * FROM PZK ORDER BY ZUSEINDEX");

    // The same client whose cursor refuses at its fourth record.
    class Refusing : public ClientCursor {
    public:
        explicit Refusing(std::unique_ptr<ClientCursor> inner) : m_inner(std::move(inner)) {}
        const QVector<ClientField> &fields() const override { return m_inner->fields(); }
        bool next() override
        {
            // Counts calls, so three records are handed over before the fourth call throws. The
            // conversion is then already under way, unlike with a table that cannot be opened.
            if (++m_read == 4)
                throw ad::sources::SourceError(QStringLiteral("文件 PZ.TXT 第4行超过 16 MB，不予读取"));
            return m_inner->next();
        }
        QVariant value(int column) const override { return m_inner->value(column); }
        qint64 recordCount() override { return m_inner->recordCount(); }

    private:
        std::unique_ptr<ClientCursor> m_inner;
        int m_read = 0;
    };
    class RefusingSource : public ClientSource {
    public:
        explicit RefusingSource(ClientSource &inner) : m_inner(inner) {}
        QStringList tables() override { return m_inner.tables(); }
        std::unique_ptr<ClientCursor> open(const QString &table, QString *error) override
        {
            // A table that does not open stays a null cursor with the error already filled in;
            // only a real cursor is wrapped.
            auto c = m_inner.open(table, error);
            return c ? std::make_unique<Refusing>(std::move(c)) : nullptr;
        }

    private:
        ClientSource &m_inner;
    } refusing(*source);

    // Wraps the source that convert() left in the fixture, which must stay open until the engine
    // is done. Calling convert() here would open a fresh one without the wrapper.
    ConversionEngine engine(*project, tpl, refusing);
    engine.prepareTargets();
    const ConversionReport report = engine.run();
    EXPECT_TRUE(report.failed());
    const TableOutcome *pzk = outcome(report, "凭证库");
    ASSERT_TRUE(pzk);
    EXPECT_EQ(pzk->status, status::failed);
    EXPECT_TRUE(pzk->messages.join('\n').contains(QStringLiteral("文件 PZ.TXT 第4行超过 16 MB")))
        << pzk->messages.join('\n').toStdString();
    // The same ten rows as before: neither the three records read nor the clearing of the table
    // for the new load may remain.
    EXPECT_EQ(project->rows("SELECT * FROM PZK ORDER BY ZUSEINDEX"), before);
}
