// The two-table compare on converted books against an intermediate table
// saved from them, checked against a plain recomputation.
#include "books/two_table_compare.h"

#include "app/copy_and_send.h"
#include "books/converted_books_fixture.h"
#include "books/two_table_compare_window.h"
#include "platform/db/query_model.h"
#include "testkit/adtool_run.h"
#include "testkit/scripted_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QMap>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::books;
using Side = TwoTableCompare::Side;

namespace {

// Saves the rows of `sql` as 另存中间库 does, with the captions as field titles.
QString saveIntermediate(db::DatabasePtr db, const QString &sql, const QStringList &captions, const QString &name)
{
    // The model supplies the rows and the captions supply one column description each, so the
    // captions have to stand in the order of the SELECT list.
    db::QueryModel model;
    model.setQuery(db, sql);
    QList<app::IntermediateColumn> columns;
    for (const QString &c : captions)
        columns << app::IntermediateColumn{c, true, 80};
    app::saveIntermediateTable(*db, model, columns, app::nextIntermediateNumber(*db), name);
    return QStringLiteral("中间库-") + name;
}

// Rows of A and B as key texts, and the number of (A, B) combinations whose
// keys are equal.
qint64 matches(db::Database &db, const QString &aSql, const QString &bSql)
{
    // Counts the A rows per key, then adds that count for each B row with the same key, which is
    // the size of an inner join. A key on two A rows and three B rows gives 2 + 2 + 2 = 6; a key
    // missing from A adds 0, because value() returns a default without inserting it.
    QMap<QString, qint64> a;
    for (const QVariantList &r : db.rows(aSql)) {
        QStringList k;
        for (const QVariant &v : r)
            k << v.toString();
        ++a[k.join('|')];
    }
    qint64 n = 0;
    for (const QVariantList &r : db.rows(bSql)) {
        QStringList k;
        for (const QVariant &v : r)
            k << v.toString();
        n += a.value(k.join('|'));
    }
    return n;
}

void save(QWidget *w, const char *name)
{
    const QString dir = qEnvironmentVariable("AD_BINARY_DIR", QDir::tempPath()) + "/screenshots";
    QDir().mkpath(dir);
    QApplication::processEvents();
    w->grab().save(dir + "/" + name);
}

struct CompareBooks : ::testing::Test {
    // The books are built once for the suite and shared by its tests. Pairs, conditions and
    // intermediate tables left by one test are still in the database for the next, which is why
    // the tests clear the pair lists they use and give their intermediate tables different names.
    static void SetUpTestSuite() { books = new ConvertedBooks; }
    static void TearDownTestSuite()
    {
        delete books;
        books = nullptr;
    }
    static ConvertedBooks *books;
    db::Database &db() { return *books->db; }
    QString field(const char *physical) { return books->voucherField(physical); }
};
ConvertedBooks *CompareBooks::books = nullptr;

} // namespace

TEST_F(CompareBooks, VouchersAgainstASavedIntermediateTable)
{
    const QString cash = saveIntermediate(books->db,
                                          "SELECT PZRQ, PZBH, JFJE FROM PZK WHERE KMBH LIKE '1001%' AND JFJE > 0",
                                          {"日期", "凭证号", "金额"}, "现金收入");
    TwoTableCompare cmp(db());
    EXPECT_TRUE(cmp.tableChoices().contains(QStringLiteral("转入库-凭证库")));
    EXPECT_TRUE(cmp.tableChoices().contains(cash));
    cmp.choose(Side::A, QStringLiteral("转入库-凭证库"));
    cmp.choose(Side::B, cash);
    EXPECT_EQ(cmp.fields(Side::B), QStringList({"日期", "凭证号", "金额"}));
    // choose() clears conditions but leaves the pairs, so both pair lists are emptied here by
    // hand.
    cmp.clearPairs(true);
    cmp.clearPairs(false);
    cmp.addPair(true, field("PZRQ"), "日期");
    cmp.addPair(true, field("PZBH"), "凭证号");
    cmp.addPair(true, field("JFJE"), "金额");
    const TwoTableCompare::Outcome out = cmp.run();
    // Both sides print the amount with two decimals, so the keys compare as the same text whatever
    // form the number has in storage; 5 and 5.0 both become 5.00.
    const qint64 want = matches(db(), "SELECT PZRQ, PZBH, printf('%.2f', JFJE) FROM PZK",
                                "SELECT PZRQ, PZBH, printf('%.2f', JFJE) FROM PZK WHERE KMBH LIKE '1001%' AND JFJE > 0");
    // With no match at all the next comparison would pass as 0 = 0, so the books must supply at
    // least one.
    ASSERT_GT(want, 0);
    EXPECT_EQ(out.rows, want);
    // KMBH is in no pair: the result carries other visible fields too and not just the compared
    // ones.
    EXPECT_TRUE(out.columns.contains("a库" + field("KMBH")));
    EXPECT_TRUE(out.columns.contains(QStringLiteral("b库金额")));
    // a second run drops and rebuilds the work tables with the same result
    EXPECT_EQ(cmp.run().rows, want);
}

TEST_F(CompareBooks, PairsConditionsAndRefusals)
{
    // one line per cash line: A lines of the voucher each match every one
    const QString keys = saveIntermediate(books->db, "SELECT PZRQ, PZBH FROM PZK WHERE KMBH LIKE '1001%'",
                                          {"日期", "凭证号"}, "现金凭证");
    TwoTableCompare cmp(db());
    cmp.choose(Side::A, QStringLiteral("转入库-凭证库"));
    cmp.choose(Side::B, keys);
    cmp.clearPairs(true);
    cmp.clearPairs(false);
    const QString aAll = "SELECT PZRQ, PZBH FROM PZK";
    const QString bAll = "SELECT PZRQ, PZBH FROM PZK WHERE KMBH LIKE '1001%'";

    // only a different-field pair: refused, the last result stays
    cmp.addPair(false, field("PZRQ"), "日期");
    try {
        cmp.run();
        ADD_FAILURE() << "not refused";
    } catch (const CompareRefused &r) {
        EXPECT_EQ(r.message, QStringLiteral("两库相同字段不存在，不能进行比较"));
    }
    cmp.clearPairs(false);

    cmp.addPair(true, field("PZRQ"), "日期");
    cmp.addPair(true, field("PZBH"), "凭证号");
    cmp.addPair(true, field("ZY"), "");  // one side only: ignored
    const qint64 all = cmp.run().rows;
    EXPECT_EQ(all, matches(db(), aAll, bAll));
    // A is the whole of PZK, so a cash line finds itself and also the other lines of its voucher.
    // A voucher with one cash line and two other lines gives 3 result rows for 1 B row, hence more
    // rows than cash lines.
    EXPECT_GT(all, db().scalar("SELECT COUNT(*) FROM PZK WHERE KMBH LIKE '1001%'").toLongLong());

    // a condition on A narrows its rows
    TwoTableCompare::Condition c;
    // Only three members are set; the defaults supply "and" and no brackets.
    c.zdnamec = field("PZRQ");
    c.zdtj = "<";
    c.zdtjvalue = "20230201";
    cmp.addCondition(Side::A, c);
    const qint64 january = cmp.run().rows;
    EXPECT_EQ(january, matches(db(), aAll + " WHERE PZRQ < '20230201'", bAll));
    EXPECT_LT(january, all);

    // choosing A again clears its conditions, not the pairs
    cmp.choose(Side::A, QStringLiteral("转入库-凭证库"));
    EXPECT_TRUE(cmp.conditions(Side::A).isEmpty());
    // Three, because the pair with an empty B side is ignored by the run but stays in the list.
    EXPECT_EQ(cmp.pairs(true).size(), 3);
    EXPECT_EQ(cmp.run().rows, all);

    // a pair that must differ on the same field leaves nothing
    cmp.addPair(false, field("PZBH"), "凭证号");
    EXPECT_EQ(cmp.run().rows, 0);

    // a field that B does not show is refused and the last result stays
    cmp.addPair(true, field("PZLX"), "类型");
    EXPECT_THROW(cmp.run(), CompareRefused);
    // The count is that of the last successful run, which was 0 rows; the query also shows that
    // ztowsjk8 still exists after the refusal.
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM ztowsjk8").toLongLong(), 0);
    EXPECT_THROW(cmp.choose(Side::B, QStringLiteral("中间库-没有")), CompareRefused);
}

TEST_F(CompareBooks, DroppedFieldsFillOrRenamePairs)
{
    TwoTableCompare cmp(db());
    cmp.clearPairs(true);
    // The last argument is a row's bh and not its position in a grid. After clearPairs the
    // numbering starts at 1, so the two appended rows are 1 and 2.
    cmp.dropField(true, Side::A, "日期");        // on the title row: a new pair
    cmp.dropField(true, Side::B, "凭证日期", 1);  // row 1 has no B field: the rows of its A field get it
    cmp.dropField(true, Side::A, "凭证号");
    cmp.dropField(true, Side::A, "编号", 2);      // renames the A field of row 2
    cmp.dropField(true, Side::B, "号", 2);
    QStringList got;
    for (const auto &p : cmp.pairs(true))
        got << QString::number(p.bh) + ":" + p.zda + "/" + p.zdb;
    EXPECT_EQ(got, QStringList({"1:日期/凭证日期", "2:编号/号"}));
}

TEST_F(CompareBooks, SetUpWindowDropsFieldsAndTheResultWindowRuns)
{
    testkit::ScriptedDialogsGuard dialogs;
    const QString keys = saveIntermediate(books->db, "SELECT PZRQ, PZBH FROM PZK WHERE KMBH LIKE '1002%'",
                                          {"日期", "凭证号"}, "银行凭证");
    TwoTableCompare(db()).clearPairs(true);
    TwoTableCompare(db()).clearPairs(false);
    Tztowsjkbjf1 w(books->db);
    w.show();
    QApplication::processEvents();
    w.choiceA()->setCurrentText(QStringLiteral("转入库-凭证库"));
    // setCurrentText does not emit activated, the signal the window listens to, so the handler is
    // called directly, as it is for the B box below.
    w.ComboBox1Change();
    w.choiceB()->setCurrentText(keys);
    w.ComboBox2Change();
    ASSERT_EQ(w.fieldsB()->count(), 2);
    EXPECT_GT(w.fieldsA()->count(), 5);

    w.pairDrop(true, Side::A, field("PZRQ"), -1, 1);  // a field of A on the B column: nothing
    EXPECT_EQ(w.samePairs()->rowCount(), 0);
    // Row -1 appends a pair with only its A field; the next drop names grid row 0 and fills the B
    // side of that same pair.
    w.pairDrop(true, Side::A, field("PZRQ"), -1, 0);
    w.pairDrop(true, Side::B, "日期", 0, 1);
    w.pairDrop(true, Side::A, field("PZBH"), -1, 0);
    w.pairDrop(true, Side::B, "凭证号", 1, 1);
    ASSERT_EQ(w.samePairs()->rowCount(), 2);
    EXPECT_EQ(w.samePairs()->item(1, 1)->text(), QStringLiteral("凭证号"));
    w.conditionDrop(Side::A, Side::B, "日期");  // B's field on A's conditions: nothing
    w.conditionDrop(Side::A, Side::A, field("PZRQ"));
    ASSERT_EQ(w.conditionsA()->rowCount(), 1);
    // Setting the text emits itemChanged and setting the combo box emits currentTextChanged;
    // either one saves the whole row at once.
    w.conditionsA()->item(0, 4)->setText("20230301");
    qobject_cast<QComboBox *>(w.conditionsA()->cellWidget(0, 3))->setCurrentText("<");
    // A new object reads the condition back from the database, so this checks the stored row and
    // not the grid.
    EXPECT_EQ(TwoTableCompare(db()).conditions(Side::A).value(0).zdtjvalue, "20230301");
    save(&w, "two_table_compare_setup.png");

    Tztowsjkbjf2 result(books->db);
    result.zrun();
    EXPECT_EQ(result.model()->rowCount(),
              matches(db(), "SELECT PZRQ, PZBH FROM PZK WHERE PZRQ < '20230301'",
                      "SELECT PZRQ, PZBH FROM PZK WHERE KMBH LIKE '1002%'"));
    EXPECT_EQ(result.model()->headerData(0, Qt::Horizontal).toString(), "a库" + field("PZRQ"));
    // Shown only after the row checks, since the first show schedules another run.
    result.show();
    save(&result, "two_table_compare_result.png");
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->last().toStdString();
}

TEST_F(CompareBooks, AdtoolSetsUpAndRuns)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    const QString keys = saveIntermediate(books->db, "SELECT PZRQ, PZBH FROM PZK WHERE KMBH LIKE '1122%'",
                                          {"日期", "凭证号"}, "应收凭证");
    // Moves the contents of the write-ahead log into the database file and empties the log before
    // a second process opens the books.
    db().exec("PRAGMA wal_checkpoint(TRUNCATE)");
    auto run = [&](const QStringList &args) {
        return testkit::runAdtool(QStringList{"--home", books->install.root(), "compare", "--project", books->key} +
                                  args);
    };
    // This call stores the tables, pairs and condition in the project; the later call without
    // options runs on what was stored.
    testkit::ToolRun r = run({"--a", QStringLiteral("转入库-凭证库"), "--b", keys, "--same",
                              field("PZRQ") + "=日期," + field("PZBH") + "=凭证号", "--different", "",
                              "--where-a", field("KMBH") + QStringLiteral(" 象 1122"), "--list"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("相同\t") + field("PZBH") + "\t凭证号")) << r.out.toStdString();
    r = run({});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.out.trimmed().split('\n');
    EXPECT_TRUE(lines.value(0).startsWith("a库" + field("PZRQ")));
    // 象 1122 selects the same rows as LIKE '1122%', and B was saved from those rows too, so a date
    // and number with n such lines contribute n * n rows: 2 lines give 4.
    EXPECT_EQ(lines.size() - 1, matches(db(), "SELECT PZRQ, PZBH FROM PZK WHERE KMBH LIKE '1122%'",
                                        "SELECT PZRQ, PZBH FROM PZK WHERE KMBH LIKE '1122%'"));
    EXPECT_EQ(run({"--b", QStringLiteral("中间库-没有")}).code, 2);
}
