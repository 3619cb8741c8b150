/*
 * Builds the two tree caches from small hand-made ledgers in a temporary project database and
 * checks the file written, the scratch table KMYELS1 and the dialogs shown. A test first inserts
 * levels, codes, names and units, then runs the build, because the build reads those tables when
 * it is called. Files are compared as decoded GB18030 text or loaded back as a tree when the
 * nesting matters. The unit tests reuse the account fixture and add the current-account tables. A
 * scripted dialog guard records the messages, so no window opens.
 */
#include "query/ledger_tree_cache.h"
#include "platform/db/schema.h"
#include "platform/sys/encoding.h"
#include "query/query_schema.h"
#include "testkit/scripted_dialogs.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad;

namespace {

class LedgerTreeCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = db::Database::open(dir.filePath("p.db"), db::Database::Mode::Create);
        db::ensureTables(*db, query::projectTables());
        db->exec("CREATE TABLE KMK (KMBH TEXT, KMMC TEXT, KMFX TEXT, KMLX TEXT);"
                 "CREATE TABLE kmcd (bh INTEGER, kmcd INTEGER)");
        workpath = dir.path() + "/";
    }

    // Takes cumulative code lengths: {4, 6, 8} makes 1001, 100101 and 10020101 codes of the first,
    // second and third level. Rows are added to those already there and numbering restarts at 1,
    // so a test that wants other levels empties kmcd first.
    void levels(const QVector<int> &lengths)
    {
        for (int i = 0; i < lengths.size(); ++i)
            db->execute("INSERT INTO kmcd VALUES (?1, ?2)", {i + 1, lengths[i]});
    }
    // A per-account detail ledger target, as the ledger run registers it.
    void ledgerAccount(const QString &code, int kind = 4)
    {
        db->execute("INSERT INTO zfind1v2 (knamec, knamee, klx, klxname) VALUES (?1, 'mxz', ?2, '分类明细帐')",
                    {code, kind});
    }
    void account(const QString &code, const QString &name)
    {
        db->execute("INSERT INTO KMK (KMBH, KMMC) VALUES (?1, ?2)", {code, name});
    }
    QString file() const { return query::accountLedgerTreeFile(workpath); }
    // A missing file reads as an empty string, so tests about absence use QFile::exists instead.
    QString fileText() const
    {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? sys::fromGb18030(f.readAll()) : QString();
    }
    // ASSERT_TRUE needs a void function and only leaves this helper; the calling test goes on
    // after a failure here.
    void oldFile() const
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("9999-old\r\n");
    }

    // Declared before db: members are destroyed in reverse order, so the fixture's database handle
    // is released before the directory is removed.
    QTemporaryDir dir;
    db::DatabasePtr db;
    QString workpath;
    testkit::ScriptedDialogsGuard dialogs;
};

} // namespace

// The five expected codes are 1001 and 100101 from the first account, then 1002, 100201 and
// 10020101 from the others. 1002011 is cut to 1002 and 100201 and never appears whole. 1001 and
// 100201 have no name in KMK and so end in a bare dash, while 999999 is in KMK but has no ledger
// and stays out.
TEST_F(LedgerTreeCache, AncestorsByLevelAreAddedAndNamedFromTheAccountTable)
{
    levels({4, 6, 8});
    ledgerAccount("100101");
    ledgerAccount("1002");
    ledgerAccount("10020101");
    ledgerAccount("1002011");        // seven characters: only its level prefixes count
    ledgerAccount("凭证库", 1);      // another kind
    account("100101", "O'Brien户");  // apostrophe in a name
    account("1002", "银行存款");
    account("10020101", "");         // an empty name counts as none
    account("10020101", "工行北京");  // the row with a name is taken
    account("999999", "不在帐上");

    // Leftovers of an earlier build are cleared.
    db::ensureTable(*db, {"KMYELS1", {"KMBH TEXT", "KMMC TEXT", "KMLX TEXT"}, {}});
    db::ensureTable(*db, {"KMYELS2", {"KMBH TEXT", "KMMC TEXT", "KMLX TEXT"}, {}});
    // Without the clearing, 7777 would be taken as a seed code and become a root of its own.
    db->exec("INSERT INTO KMYELS1 (KMBH) VALUES ('8888'); INSERT INTO KMYELS2 (KMBH) VALUES ('7777')");

    const query::LedgerTreeBuild build = query::buildAccountLedgerTree(*db, workpath);
    ASSERT_TRUE(build.ok) << build.message.toStdString();
    EXPECT_TRUE(build.message.isEmpty());
    EXPECT_EQ(fileText(), "1001-\r\n"
                          "\t100101-O'Brien户\r\n"
                          "1002-银行存款\r\n"
                          "\t100201-\r\n"
                          "\t\t10020101-工行北京\r\n");
    EXPECT_EQ(db->scalar("SELECT count(*) FROM KMYELS1 WHERE KMLX = '4'").toInt(), 5);
}

TEST_F(LedgerTreeCache, StopsWithAMessageAndNoFile)
{
    struct Case {
        const char *what;
        QVector<int> lengths;
        QStringList codes;
        QString message;
    };
    // The last case has levels and a ledger, but the code 10 is shorter than 4, so no prefix is
    // taken and the result is as empty as with no ledger.
    const Case cases[] = {
        {"no levels", {}, {"1001"}, "没有定义科目长度"},
        {"no ledger accounts", {4, 6}, {}, "无记录，\n可能是会计流未做"},
        {"codes shorter than every level", {4, 6}, {"10"}, "无记录，\n可能是会计流未做"},
    };
    for (const Case &c : cases) {
        db->exec("DELETE FROM kmcd; DELETE FROM zfind1v2");
        levels(c.lengths);
        for (const QString &code : c.codes)
            ledgerAccount(code);
        // An old file is planted for each case, so its absence afterwards shows that the build
        // removed it before stopping.
        oldFile();
        dialogs->shown.clear();
        EXPECT_FALSE(query::ztreefile(*db, workpath)) << c.what;
        EXPECT_EQ(dialogs->last(), c.message) << c.what;
        EXPECT_FALSE(QFile::exists(file())) << c.what;
    }
}

// Runs a good build first, so that the failing one has both a file and scratch rows to lose.
TEST_F(LedgerTreeCache, ztreefileSaysNothingWhenItBuildsAndReportsDatabaseErrors)
{
    levels({4, 6});
    ledgerAccount("100101");
    EXPECT_TRUE(query::ztreefile(*db, workpath));
    EXPECT_TRUE(dialogs->shown.isEmpty());
    EXPECT_EQ(fileText(), "1001-\r\n\t100101-\r\n");

    // The build reads names from KMK inside its transaction, after it has already emptied and
    // refilled the scratch tables.
    db->exec("DROP TABLE KMK");
    EXPECT_FALSE(query::ztreefile(*db, workpath));
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_EQ(dialogs->shown[0].kind, ui::Dialogs::Kind::Error);
    // The file is removed before the transaction starts, so a rollback does not bring it back.
    EXPECT_FALSE(QFile::exists(file()));
    // the failed build rolled back: the scratch table still holds the last build
    EXPECT_EQ(db->scalar("SELECT count(*) FROM KMYELS1").toInt(), 2);
}

class UnitTreeCache : public LedgerTreeCache {
protected:
    void SetUp() override
    {
        LedgerTreeCache::SetUp();
        db->exec("CREATE TABLE WLKSUM (KMBH TEXT, KMMC TEXT, YF TEXT);"
                 "CREATE TABLE WLK (KMBH TEXT, DWBH TEXT, DWMC TEXT, RQ TEXT)");
        levels({4, 6});
    }
    // Each call adds a row to both tables: WLKSUM seeds the account, WLK supplies the unit.
    // Repeated accounts or units are harmless because the build selects distinct rows.
    void unit(const QString &account, const QString &name)
    {
        db->execute("INSERT INTO WLKSUM (KMBH) VALUES (?1)", {account});
        db->execute("INSERT INTO WLK (KMBH, DWMC) VALUES (?1, ?2)", {account, name});
    }
    QString unitFileText() const
    {
        QFile f(query::unitLedgerTreeFile(workpath));
        return f.open(QIODevice::ReadOnly) ? sys::fromGb18030(f.readAll()) : QString();
    }
    // Account rows carry KMLX '4' and unit rows leave it NULL, which keeps an account of the same
    // text from matching.
    QString unitCode(const QString &name)
    {
        return db->scalar("SELECT KMBH FROM KMYELS1 WHERE KMMC = ?1 AND KMLX IS NULL", {name}).toString();
    }
};

// Numbering runs on across accounts: 1131 takes 000 and 001, so the only unit of 2121 gets 002.
TEST_F(UnitTreeCache, UnitsAreNumberedOverAllAccountsAndNestUnderTheirAccount)
{
    account("1131", "应收账款");
    account("2121", "应付账款");
    unit("1131", "甲公司");
    unit("2121", "丙公司");
    unit("1131", "乙'公司");
    unit("1131", "甲公司");                   // the same unit again
    // Neither row may use up a number, or the codes checked below would shift.
    db->exec("INSERT INTO WLK (KMBH, DWMC) VALUES ('1131', ''), ('', '无科目')");  // left out

    ASSERT_TRUE(query::ztreefile1(*db, workpath));
    EXPECT_TRUE(dialogs->shown.isEmpty());
    // names in code-point order: 乙 (U+4E59) before 甲 (U+7532)
    EXPECT_EQ(unitCode("乙'公司"), "1131000");
    EXPECT_EQ(unitCode("甲公司"), "1131001");
    EXPECT_EQ(unitCode("丙公司"), "2121002");
    EXPECT_EQ(unitFileText(), "1131-应收账款\r\n\t乙'公司\r\n\t甲公司\r\n2121-应付账款\r\n\t丙公司\r\n");
    EXPECT_FALSE(QFile::exists(file()));  // the account-ledger cache is another file
}

// The names are zero-padded so that name order equals insertion order and unit i gets number i.
TEST_F(UnitTreeCache, RunningNumbersPastTenAndAHundredStayUnderTheirOwnAccount)
{
    account("1131", "应收账款");
    account("113101", "应收甲类");
    for (int i = 0; i < 101; ++i)
        unit("1131", QStringLiteral("单位%1").arg(i, 3, 10, QLatin1Char('0')));
    unit("113101", "子科目单位");

    ASSERT_TRUE(query::ztreefile1(*db, workpath));
    EXPECT_EQ(unitCode("单位010"), "1131010");  // the 11th
    EXPECT_EQ(unitCode("单位100"), "1131100");  // the 101st
    // 113101 sorts after 1131, whose units took 000 to 100, so this unit gets 101 appended to its
    // account code.
    EXPECT_EQ(unitCode("子科目单位"), "113101101");

    app::TextTree tree;
    ASSERT_TRUE(app::loadTreeFile(query::unitLedgerTreeFile(workpath), tree));
    ASSERT_EQ(tree.roots().size(), 1);
    const auto &top = tree.node(tree.roots()[0]);
    EXPECT_EQ(top.text, "1131-应收账款");
    // the sub-account first, then the 101 units of 1131 itself, none of them
    // under the sub-account although 1131010 contains 113101
    ASSERT_EQ(top.children.size(), 102);
    const auto &sub = tree.node(top.children[0]);
    EXPECT_EQ(sub.text, "113101-应收甲类");
    ASSERT_EQ(sub.children.size(), 1);
    EXPECT_EQ(tree.node(sub.children[0]).text, "子科目单位");
    // The sub-account holds index 0, so unit i is child i + 1: 010 at 11 and 100 at 101.
    EXPECT_EQ(tree.node(top.children[11]).text, "单位010");
    EXPECT_EQ(tree.node(top.children[101]).text, "单位100");
}

// Three digits are a minimum, so number 1000 is written in full and 11311000 starts with the code
// of unit 100. Placed by code alone, it would land under that unit.
TEST_F(UnitTreeCache, TheThousandthUnitStaysUnderItsAccountNotUnderTheHundredth)
{
    account("1131", "应收账款");
    for (int i = 0; i < 1001; ++i)
        unit("1131", QStringLiteral("单位%1").arg(i, 4, 10, QLatin1Char('0')));

    ASSERT_TRUE(query::ztreefile1(*db, workpath));
    EXPECT_EQ(unitCode("单位0100"), "1131100");
    EXPECT_EQ(unitCode("单位1000"), "11311000");  // begins with 1131100
    app::TextTree tree;
    ASSERT_TRUE(app::loadTreeFile(query::unitLedgerTreeFile(workpath), tree));
    ASSERT_EQ(tree.roots().size(), 1);
    const auto &top = tree.node(tree.roots()[0]);
    // There is no sub-account here, so a child's index equals its unit's number.
    ASSERT_EQ(top.children.size(), 1001);
    EXPECT_EQ(tree.node(top.children[1000]).text, "单位1000");
    EXPECT_TRUE(tree.node(top.children[100]).children.isEmpty());
}

// The first half has levels from SetUp but no accounts; the second has a unit but no levels, and
// the missing levels are reported.
TEST_F(UnitTreeCache, WithoutUnitsOrLevelsNoFileIsLeft)
{
    QFile old(query::unitLedgerTreeFile(workpath));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    EXPECT_FALSE(query::ztreefile1(*db, workpath));
    EXPECT_EQ(dialogs->last(), "无记录，\n可能是会计流未做");
    EXPECT_FALSE(QFile::exists(query::unitLedgerTreeFile(workpath)));

    db->exec("DELETE FROM kmcd");
    unit("1131", "甲公司");
    EXPECT_FALSE(query::ztreefile1(*db, workpath));
    EXPECT_EQ(dialogs->last(), "没有定义科目长度");
    EXPECT_FALSE(QFile::exists(query::unitLedgerTreeFile(workpath)));
}
