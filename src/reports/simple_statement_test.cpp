// The simple-statement model and computation on a fresh installation's
// project: the delivered template loaded as the auditor loads it, books
// written into the project, items edited through the same edits as the
// window.
#include "reports/simple_statement.h"

#include "testkit/adtool_run.h"
#include "testkit/installed_project.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ad;
using namespace ad::reports;

namespace {

// Template names are the lookup key: loadTemplate takes them, and the rows in mhsys.zjsbbSYS and
// mhsys.zjsbbSYSbt carry them in mbmc. They must match the installed templates character for
// character.
const QString kEnterprise = QStringLiteral("企业会计准则简式报表");
const QString kInstitution = QStringLiteral("事业单位会计制度简式报表");

// The code is compared with its sign, so an item changed to "-1231" is no longer found under
// "1231". walk goes on after a match, and the !found test keeps the first of several items with
// the same code. The result is null when no item matches. It points into root and is valid only as
// long as that tree and the item in it exist.
SimpleItem *byCode(SimpleItem &root, const QString &signedCode)
{
    SimpleItem *found = nullptr;
    root.walk([&](const SimpleItem &i) {
        if (!found && i.signedCode == signedCode)
            found = const_cast<SimpleItem *>(&i);
    });
    return found;
}

// Works as byCode does, on the name: first match in walk order, null when there is none. Most
// callers dereference the result at once, so the name has to exist in the loaded template or have
// been added by the test.
SimpleItem *byName(SimpleItem &root, const QString &name)
{
    SimpleItem *found = nullptr;
    root.walk([&](const SimpleItem &i) {
        if (!found && i.name == name)
            found = const_cast<SimpleItem *>(&i);
    });
    return found;
}

// Builds an item outside any tree. The caller owns it until it is moved into an edit or addChild.
// Without a code it serves as a plain group.
std::unique_ptr<SimpleItem> item(const QString &name, const QString &signedCode = {})
{
    auto i = std::make_unique<SimpleItem>();
    i->name = name;
    i->signedCode = signedCode;
    return i;
}

// A fresh project together with the statements object working on its database. The statements
// object is constructed from *p.db, so p has to stay declared before s: members are built in this
// order and destroyed in reverse.
struct Books {
    testkit::InstalledProject p;
    SimpleStatements s{*p.db};
    explicit Books(const QString &templateName = kEnterprise)
    {
        // Replaces whatever KMCD rows the installation brought, before the template loads, so
        // every test starts from the same three rows.
        p.db->exec("DELETE FROM KMCD; INSERT INTO KMCD (BH, KMCD) VALUES (0, 4), (1, 6), (2, 8)");
        s.loadTemplate(templateName);
    }
    void accounts(const QStringList &codes)
    {
        // Fills the chart of accounts only, as ledger() fills FLZ only. A test can therefore have
        // an account without a ledger row (4001) or a ledger row without an account (100203).
        for (const QString &c : codes)
            p.db->execute("INSERT INTO KMK (KMBH, KMMC) VALUES (?1, ?2)", {c, "科目" + c});
    }
    // A ledger row: closing and opening as net debit, movements of the month
    // and of the year.
    void ledger(const QString &yf, const QString &code, double closing, double opening = 0, double debit = 0,
                double credit = 0, const QString &direction = QStringLiteral("借"))
    {
        // Each signed balance is split over a debit and a credit column of which at least one is
        // 0: closing -300 is stored as QMJFYE 0 and QMDFYE 300. Parameters ?8 and ?9 are used
        // twice, so the year's movements equal the month's. The direction is stored as given and
        // is not derived from the sign.
        p.db->execute("INSERT INTO FLZ (YF, KMBH, KMFX, QMJFYE, QMDFYE, NCJFYE, NCDFYE, JFFSE, DFFSE, JFLJFSE, DFLJFSE) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?8, ?9)",
                      {yf, code, direction, closing > 0 ? closing : 0, closing < 0 ? -closing : 0,
                       opening > 0 ? opening : 0, opening < 0 ? -opening : 0, debit, credit});
    }
    // Reads any single integer, not only a count; the write-back test fetches a QSH value through
    // it.
    int count(const QString &sql) { return p.db->scalar(sql).toInt(); }
};

// ---- the group of unmatched accounts and the marks

TEST(SimpleStatementModel, UnmatchedAccountsFormTheThirdGroup)
{
    struct Case {
        const char *what;
        QStringList accounts;
        bool emptyBalanceSheet;
        QStringList expectCodes;  // sub-items of the group in order
    };
    // The first case includes 100101 to show that only first-level accounts are looked at. The
    // second inserts 9001 before 1001 and expects them sorted by code. The third needs ten
    // accounts so that the level code passes from 09 to 10.
    const QVector<Case> cases{
        {"每个一级科目都有对应", {"1001", "2001", "100101"}, false, {}},
        {"空的资产负债表", {"9001", "1001"}, true, {"1001", "9001"}},
        {"十个未对应科目", {"9001", "9002", "9003", "9004", "9005", "9006", "9007", "9008", "9009", "9010"}, false,
         {"9001", "9002", "9003", "9004", "9005", "9006", "9007", "9008", "9009", "9010"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Books b;
        b.accounts(c.accounts);
        if (c.emptyBalanceSheet)
            b.p.db->exec("DELETE FROM zjsbb1 WHERE bname = 1");
        // The highest row number before the rebuild, from which the expected numbers are counted.
        // COALESCE gives 0 for the emptied sheet, so there the group is expected at 1 and its two
        // accounts at 2 and 3.
        const int last = b.p.db->scalar("SELECT COALESCE(MAX(bh), 0) FROM zjsbb1 WHERE bname = 1").toInt();
        b.s.zsetcfkm();
        // The row of the group itself has no second-level code, stored either as NULL or as an
        // empty string. The group is expected even when no account is unmatched, as in the first
        // case.
        const QVector<QVariantList> group =
            b.p.db->rows("SELECT bh, bt FROM zjsbb1 WHERE bname = 1 AND cc1 = '03' AND (cc2 IS NULL OR cc2 = '')");
        ASSERT_EQ(group.size(), 1);
        EXPECT_EQ(group[0][0].toInt(), last + 1);
        EXPECT_EQ(group[0][1].toString(), kUnmatchedGroup);
        const QVector<QVariantList> subs =
            b.p.db->rows("SELECT gs1, cc2, bh FROM zjsbb1 WHERE bname = 1 AND cc1 = '03' AND length(cc2) > 0 ORDER BY bh");
        QStringList codes;
        for (int i = 0; i < subs.size(); ++i) {
            codes << subs[i][0].toString();
            // Level codes count from 1 while i counts from 0. The group's own row took last + 1,
            // so the first account follows at last + 2.
            EXPECT_EQ(subs[i][1].toString(), levelCode(i + 1));
            EXPECT_EQ(subs[i][2].toInt(), last + 2 + i);
        }
        EXPECT_EQ(codes, c.expectCodes);
        // A second rebuild gives the same group.
        b.s.zsetcfkm();
        // One row for the group plus one for each account, 11 in the third case. Rows appended by
        // the second call instead of replacing the first ones would raise this count.
        EXPECT_EQ(b.count("SELECT COUNT(*) FROM zjsbb1 WHERE bname = 1 AND cc1 = '03'"), 1 + c.expectCodes.size());
    }
    EXPECT_EQ(levelCode(9), "09");
    EXPECT_EQ(levelCode(10), "10");
}

TEST(SimpleStatementModel, CodeUsedTwiceInTheBalanceSheetMarksBothRows)
{
    Books b;
    b.accounts({"1001", "6001"});
    // tree() builds a separate copy from the stored rows. Edits to it reach the table only through
    // writeBack, and later changes to the table do not show in it.
    auto bs = b.s.tree(kBalanceSheet);
    SimpleItem *cash = byName(*bs, "库存现金");
    ASSERT_TRUE(cash);
    // Edits report through their return value: an empty string means the edit was made, any other
    // text is the reason for refusing it.
    ASSERT_TRUE(SimpleEdits::insertBefore(kBalanceSheet, *bs, *cash, item("现金二", "1001")).isEmpty());
    b.s.writeBack(kBalanceSheet, *bs);
    // Has to follow writeBack, because the marks are set on the stored rows and the second 1001 is
    // not stored before that.
    b.s.zsetcfkm();
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM zjsbb1 WHERE bname = 1 AND gs1 = '1001' AND lx = 10"), 2);
    // 6001 stands once in each statement: covered, not marked.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM zjsbb1 WHERE gs1 = '6001' AND lx = 10"), 0);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM zjsbb1 WHERE cc1 = '03' AND gs1 = '6001'"), 0);
    // Read again because the first tree was built before the rows were marked.
    auto shown = b.s.tree(kBalanceSheet);
    EXPECT_EQ(byName(*shown, "现金二")->lx, 10);
}

// ---- write-back

TEST(SimpleStatementModel, WriteBackRenumbersAndStoresSignsAndQsh)
{
    Books b;
    auto is = b.s.tree(kIncomeStatement);
    SimpleItem *top = is->children.front().get();
    // addUnder places the new item ahead of the existing sub-items. Three calls on the same parent
    // therefore end up in reverse order: 空组, 加项, 减项.
    ASSERT_TRUE(SimpleEdits::addUnder(kIncomeStatement, *is, *top, item("减项", "-6401")).isEmpty());
    ASSERT_TRUE(SimpleEdits::addUnder(kIncomeStatement, *is, *top, item("加项", "6051")).isEmpty());
    ASSERT_TRUE(SimpleEdits::addUnder(kIncomeStatement, *is, *top, item("空组")).isEmpty());
    b.s.writeBack(kIncomeStatement, *is);

    const QVector<QVariantList> rows =
        b.p.db->rows("SELECT bt, gs1, adddel, QSH, cc1, cc2, cc3, bh FROM zjsbb1 WHERE bname = 2 ORDER BY bh");
    // Stops here if there are too few rows, since the checks below index up to rows[3]. rows[0] is
    // the top item itself.
    ASSERT_GE(rows.size(), 4);
    // The new items come first under the first top item, in tree order.
    EXPECT_EQ(rows[1][0].toString(), "空组");
    EXPECT_EQ(rows[1][3].toInt(), 1);  // no code, no sub-items
    EXPECT_EQ(rows[1][5].toString(), "01");
    EXPECT_EQ(rows[2][0].toString(), "加项");
    // The signed code is stored in two columns: "6051" leaves adddel empty, while "-6401" becomes
    // gs1 6401 with adddel "-".
    EXPECT_EQ(rows[2][2].toString(), "");
    EXPECT_EQ(rows[3][0].toString(), "减项");
    EXPECT_EQ(rows[3][1].toString(), "6401");
    EXPECT_EQ(rows[3][2].toString(), "-");
    // Row numbers run without gaps from 0 in tree order, across all levels of the statement.
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i][7].toInt(), i);
    // A group without a code but with sub-items does not take values itself.
    EXPECT_EQ(b.count("SELECT QSH FROM zjsbb1 WHERE bname = 2 AND bt = '二、营业利润'"), 0);
    // Reading back joins the two columns into the signed code again, so a tree can be written and
    // read repeatedly without losing the minus.
    auto again = b.s.tree(kIncomeStatement);
    EXPECT_EQ(byName(*again, "减项")->signedCode, "-6401");
}

TEST(SimpleStatementModel, EditsThatBreakTheStructureAreRefused)
{
    Books b;
    auto bs = b.s.tree(kBalanceSheet);
    auto is = b.s.tree(kIncomeStatement);
    // Called between the two reads on purpose: bs has no group of unmatched accounts, while
    // withGroup has it as its third top item, children[2].
    b.s.zsetcfkm();
    auto withGroup = b.s.tree(kBalanceSheet);
    SimpleItem *cash = byName(*bs, "库存现金");  // level 4
    // depth() counts from 0 at the top items, so depth 3 is level 4.
    ASSERT_EQ(cash->depth(), 3);
    // A level-5 item under 库存现金 would still be allowed. It is the child, landing on level 6, that
    // makes this edit a refusal, so the check has to look at the whole added subtree and not just
    // its root.
    auto deep = item("五级");
    deep->addChild(item("六级"));

    struct Case {
        const char *what;
        // The edits run once each and in order, on trees captured by reference. The one that moves
        // deep away has nothing left to add if it is called a second time.
        std::function<QString()> edit;
    };
    const QVector<Case> cases{
        {"资产负债表顶层插入", [&] { return SimpleEdits::insertBefore(1, *bs, *bs->children[1], item("新方")); }},
        {"移到资产负债表顶层", [&] { return SimpleEdits::moveBefore(1, *bs, *cash, *bs->children[0]); }},
        {"资产负债表第六级", [&] { return SimpleEdits::addUnder(1, *bs, *cash, std::move(deep)); }},
        {"加入未对应科目组",
         [&] { return SimpleEdits::addUnder(1, *withGroup, *withGroup->children[2], item("x", "1001")); }},
        {"移到自己的下级",
         [&] { return SimpleEdits::moveBefore(1, *bs, *bs->children[0]->children[0], *cash); }},
        {"利润表第八级",
         [&] {
             // Starts at a level-1 item and goes down one level per round, creating levels 2 to 7.
             // children[0] is the item just added, since addUnder puts it first. The final call
             // asks for level 8.
             SimpleItem *at = is->children[0].get();
             for (int i = 0; i < 6; ++i) {
                 if (!SimpleEdits::addUnder(2, *is, *at, item(QString("第%1级").arg(i + 2))).isEmpty())
                     return QStringLiteral("too early");
                 at = at->children[0].get();
             }
             return SimpleEdits::addUnder(2, *is, *at, item("第八级"));
         }},
        {"第100个下级",
         [&] {
             // A level code has two digits, so 99 is the last number a sub-item can get and the
             // hundredth has to be refused.
             SimpleItem *top = is->children[3].get();
             for (int i = 0; i < 99; ++i)
                 if (!SimpleEdits::addUnder(2, *is, *top, item(QString::number(i))).isEmpty())
                     return QStringLiteral("too early");
             return SimpleEdits::addUnder(2, *is, *top, item("第100个"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.edit().isEmpty());
    }
    // An income-statement section may still be added at the top.
    EXPECT_TRUE(SimpleEdits::insertBefore(2, *is, *is->children[0], item("新段")).isEmpty());
}

TEST(SimpleStatementModel, FailingWriteBackKeepsTheStoredStatement)
{
    Books b;
    // Taken before any edit, so the count expected at the end is this number plus the one item
    // stored successfully.
    const int before = b.count("SELECT COUNT(*) FROM zjsbb1 WHERE bname = 1");
    auto bs = b.s.tree(kBalanceSheet);
    SimpleItem *cash = byName(*bs, "库存现金");
    // Quotes are data, not SQL.
    ASSERT_TRUE(SimpleEdits::insertBefore(1, *bs, *cash, item("O'Brien's 现金", "1001'")).isEmpty());
    b.s.writeBack(kBalanceSheet, *bs);
    // The literals double each quote as SQL requires; the stored texts hold O'Brien's and 1001'
    // with single ones. Both the name and the code column are covered.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM zjsbb1 WHERE bt = 'O''Brien''s 现金' AND gs1 = '1001'''"), 1);

    // A statement that fails halfway leaves what was stored.
    b.p.db->exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON main.zjsbb1 WHEN NEW.bt = '坏' "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    auto again = b.s.tree(kBalanceSheet);
    // The trigger refuses only the row with this name. The item sits inside the tree, so rows of
    // the statement stand both before and after the one that fails.
    ASSERT_TRUE(SimpleEdits::addUnder(1, *again, *byName(*again, "货币资金"), item("坏")).isEmpty());
    // The database error passes through writeBack to the caller. The checks below then show that
    // the previous rows are all there again, including the item from the first write.
    EXPECT_THROW(b.s.writeBack(kBalanceSheet, *again), db::DbError);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM zjsbb1 WHERE bname = 1"), before + 1);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM zjsbb1 WHERE bt = 'O''Brien''s 现金'"), 1);
}

// ---- computation

TEST(SimpleStatementCompute, BalanceSheetSignsGroupsAndFooter)
{
    Books b;
    b.accounts({"1001", "1002", "1122", "1231", "2001", "4001"});
    // The auditor adds a level-4 group 外币 with a level-5 account, and turns
    // 坏账准备 into a subtracted item.
    auto bs = b.s.tree(kBalanceSheet);
    SimpleItem *cash = byName(*bs, "库存现金");
    SimpleItem *foreign = nullptr;
    // The last argument receives the address of the inserted item, which the next edit needs as
    // its parent. 外币 lands beside 库存现金 on level 4, which leaves level 5 for 美元户.
    ASSERT_TRUE(SimpleEdits::insertBefore(1, *bs, *cash, item("外币"), &foreign).isEmpty());
    ASSERT_TRUE(SimpleEdits::addUnder(1, *bs, *foreign, item("美元户", "100203")).isEmpty());
    // The minus belongs to the item, not to the account: the balance is read as usual and then its
    // sign is turned.
    byName(*bs, "坏账准备")->signedCode = "-1231";
    // The order matters from here on: the edited items are stored, zbbyfqs fills the month's
    // values for the stored items from the ledger, and zsets puts them into a tree and adds up the
    // groups.
    b.s.writeBack(kBalanceSheet, *bs);
    b.s.zsetcfkm();

    const QString m = "202301";
    b.ledger(m, "1001", 100, 40);
    b.ledger(m, "1002", 250, 200);
    b.ledger(m, "100203", 30);
    b.ledger(m, "1122", 80);
    b.ledger(m, "1231", -5);
    b.ledger(m, "2001", -300, -240);
    // 4001 has no ledger row this month.
    b.s.zbbyfqs(m);
    auto shown = b.s.tree(kBalanceSheet);
    const QStringList footer = b.s.zsets(m, *shown);
    // values[0] is the opening and values[1] the closing amount. The fallback -999 keeps a missing
    // value from passing as the 0 that an account without a ledger row must show.
    auto closing = [&](const QString &name) { return byName(*shown, name)->values[1].value_or(-999); };
    EXPECT_DOUBLE_EQ(closing("库存现金"), 100);
    EXPECT_DOUBLE_EQ(closing("美元户"), 30);
    EXPECT_DOUBLE_EQ(closing("外币"), 30);           // level 5 rolled into level 4
    EXPECT_DOUBLE_EQ(closing("货币资金"), 380);      // 30 + 100 + 250
    EXPECT_DOUBLE_EQ(closing("坏账准备"), 5);        // -(-5)
    EXPECT_DOUBLE_EQ(byCode(*shown, "1122")->values[1].value_or(0), 80);
    // The parent adds the receivable and the already turned 坏账准备: 80 + 5 = 85.
    EXPECT_DOUBLE_EQ(byCode(*shown, "1122")->parent->values[1].value_or(0), 85);
    EXPECT_DOUBLE_EQ(closing("实收资本"), 0);        // no ledger row
    EXPECT_DOUBLE_EQ(closing("短期借款"), 300);      // liabilities read credit less debit
    // 货币资金 380 plus the 85 of the receivables group.
    EXPECT_DOUBLE_EQ(closing("资产"), 465);
    EXPECT_DOUBLE_EQ(closing("负债和所有者权益"), 300);
    // Opening balances 40 + 200; the other asset rows were given none.
    EXPECT_DOUBLE_EQ(byName(*shown, "资产")->values[0].value_or(0), 240);
    // The footer holds assets less liabilities and equity, opening first: 240 - 240 = 0.00, then
    // 465 - 300 = 165.00.
    EXPECT_EQ(footer, (QStringList{"0.00", "165.00"}));

    // A group with an account of its own keeps that account's value.
    auto own = b.s.tree(kBalanceSheet);
    // With a code on the group, its amount comes from account 1012 alone. The 380 of its sub-items
    // is not added to the 7, although they still stand below it.
    byName(*own, "货币资金")->signedCode = "1012";
    b.s.writeBack(kBalanceSheet, *own);
    b.ledger(m, "1012", 7);
    // Needed again because both the items and the ledger changed after the month was first
    // computed.
    b.s.zbbyfqs(m);
    auto shown2 = b.s.tree(kBalanceSheet);
    b.s.zsets(m, *shown2);
    EXPECT_DOUBLE_EQ(byName(*shown2, "货币资金")->values[1].value_or(0), 7);

    // A month without ledger rows gives 0 everywhere, and a balanced footer.
    b.s.zbbyfqs("202302");
    auto empty = b.s.tree(kBalanceSheet);
    // The fallback -1 in the walk tells a real 0 from a missing value, so this month must have a
    // number in every column of every item.
    EXPECT_EQ(b.s.zsets("202302", *empty), (QStringList{"0.00", "0.00"}));
    empty->walk([](const SimpleItem &i) {
        for (const auto &v : i.values)
            EXPECT_EQ(v.value_or(-1), 0);
    });
    // The first month's rows stay.
    EXPECT_GT(b.count("SELECT COUNT(*) FROM zjsbb2 WHERE yf = '202301'"), 0);
}

TEST(SimpleStatementCompute, ProfitCascadesThroughTheTopItems)
{
    Books b;
    const QString m = "202303";
    b.ledger(m, "6001", -1000, 0, 0, 1000, "贷");
    b.ledger(m, "6051", -200, 0, 0, 200, "贷");
    b.ledger(m, "6401", 600, 0, 600, 0);
    b.ledger(m, "6602", 100, 0, 100, 0);
    b.ledger(m, "6301", -50, 0, 0, 50, "贷");
    b.ledger(m, "6711", 20, 0, 20, 0);
    b.ledger(m, "6801", 30, 0, 30, 0);
    // The income statement has its own pair of calls: zbbyfqs2 stores the month's values and
    // zsets2 fills a tree and computes the totals. The balance-sheet pair is not needed for it.
    b.s.zbbyfqs2(m);
    auto is = b.s.tree(kIncomeStatement);
    b.s.zsets2(m, *is);
    // In this statement values[0] is the amount of the month. Income posted on the credit side is
    // shown positive, so 6001 with 1000 credit reads as 1000.
    auto month = [&](const QString &name) { return byName(*is, name)->values[0].value_or(-999); };
    EXPECT_DOUBLE_EQ(month("一、主营业务收入"), 1000);
    EXPECT_DOUBLE_EQ(month("主营业务成本"), 600);  // stored as read
    EXPECT_DOUBLE_EQ(month("二、营业利润"), 500);  // 1000 + 200 - 600 - 100
    // Continues from the total above it: 500 + 50 - 20 = 530. The next top item takes 30 off that
    // and comes to 500, so the two equal amounts of 500 are separate results.
    EXPECT_DOUBLE_EQ(month("三、利润总额"), 530);
    EXPECT_DOUBLE_EQ(month("四、净利润"), 500);
    EXPECT_DOUBLE_EQ(month("投资收益"), 0);        // no ledger row
    EXPECT_EQ(b.s.secondCaption(), "利润表");
}

TEST(SimpleStatementCompute, IncomeAndExpenditureTotalsTheirOwnSections)
{
    Books b(kInstitution);
    EXPECT_EQ(b.s.secondCaption(), "收入支出表");
    const QString m = "202306";
    b.ledger(m, "401", -900, 0, 0, 900, "贷");
    b.ledger(m, "405", -100, 0, 0, 100, "贷");
    b.ledger(m, "504", 700, 0, 700, 0, "借");
    // The only row with movements on both sides. Expenditure reads debit less credit, 60 - 10 =
    // 50, which makes the section 700 + 50 = 750.
    b.ledger(m, "505", 50, 0, 60, 10, "借");
    b.ledger(m, "102", 250);
    b.s.zbbyfqs2(m);
    auto is = b.s.tree(kIncomeStatement);
    b.s.zsets2(m, *is);
    auto month = [&](const QString &name) { return byName(*is, name)->values[0].value_or(-999); };
    EXPECT_DOUBLE_EQ(month("一、收入合计"), 1000);
    EXPECT_DOUBLE_EQ(month("二、支出合计"), 750);
    EXPECT_DOUBLE_EQ(month("事业支出"), 700);
    // Nothing is carried from one section to the next here, unlike in the enterprise statement. A
    // cascade would show 1000 - 750 = 250 instead of 0.
    EXPECT_DOUBLE_EQ(month("三、结余"), 0);
    // The balance sheet of the two 部类 balances.
    b.s.zbbyfqs(m);
    auto bs = b.s.tree(kBalanceSheet);
    // Closing debits 250 + 700 + 50 equal closing credits 900 + 100, so income and expenditure
    // accounts have to be counted in the balance sheet too. All openings are 0.
    EXPECT_EQ(b.s.zsets(m, *bs), (QStringList{"0.00", "0.00"}));
}

// The stored rows of both values tables, in the order they are read back.
QStringList storedRows(db::Database &db)
{
    // Each row becomes one line of text, so two states compare as lists. The rowid settles the
    // order of rows sharing a month and number, which keeps duplicates visible and the result
    // repeatable.
    QStringList out;
    for (const char *sql : {"SELECT yf, bh, kmbh, NCS, QMS FROM zjsbb2 ORDER BY yf, bh, rowid",
                            "SELECT yf, bh, kmbh, BYS, LJS FROM zjsbb3 ORDER BY yf, bh, rowid"})
        for (const QVariantList &r : db.rows(sql)) {
            QStringList cells;
            for (const QVariant &v : r)
                cells << v.toString();
            out << cells.join('|');
        }
    return out;
}

// Both statements of each month as shown: footer, then item by item.
QStringList shownMonths(SimpleStatements &s, const QStringList &months)
{
    // Computes nothing from the ledger: it shows what is stored at the time of the call. A missing
    // value is written as "-" so that it differs from 0.
    QStringList out;
    auto items = [&](const SimpleItem &root) {
        root.walk([&](const SimpleItem &i) {
            QStringList cells{i.path(), i.name};
            for (const auto &v : i.values)
                cells << (v ? QString::number(*v) : QStringLiteral("-"));
            out << cells.join('|');
        });
    };
    for (const QString &m : months) {
        auto bs = s.tree(kBalanceSheet);
        // zsets also fills the tree, so it has to run before the items are listed.
        out << m + " " + s.zsets(m, *bs).join('|');
        items(*bs);
        auto is = s.tree(kIncomeStatement);
        s.zsets2(m, *is);
        items(*is);
    }
    return out;
}

TEST(SimpleStatementCompute, StoredRowsFollowEveryChangeWhateverTheWay)
{
    Books b;
    b.accounts({"1001", "1002", "2001"});
    b.s.zsetcfkm();
    const QStringList months{"202301", "202302", "202303"};
    for (const QString &m : months.mid(0, 2)) {
        // Account 1001 closes differently in the two months, so values taken from the wrong month
        // would show.
        b.ledger(m, "1001", m == "202301" ? 100 : 120, 40, 60, 0);
        b.ledger(m, "2001", -300, -240);
        b.ledger(m, "6001", -500, 0, 0, 500, "贷");
        b.ledger(m, "6401", 300, 0, 300, 0);
    }
    // 202303 has no ledger rows.
    const QString file = b.p.db->path();
    // Runs the change on a second connection to the same file, so it does not pass through the
    // connection the kept object works with.
    auto other = [&](const QString &sql) { db::Database::open(file)->exec(sql); };
    // The window keeps one object and computes again and again.
    SimpleStatements &kept = b.s;
    kept.computeMonths(months);
    struct Case {
        const char *what;
        std::function<void()> change;
    };
    // The cases build on each other. Damage to the value tables is repaired by the next
    // computation, but the changed ledger row and the added 备用金 stay for the cases after them.
    const QVector<Case> cases{
        {"nothing changed", [] {}},
        {"another connection changed amounts",
         [&] { other("UPDATE zjsbb2 SET QMS = QMS + 1 WHERE yf = '202302'"); }},
        {"this connection deleted rows", [&] { b.p.db->exec("DELETE FROM zjsbb3 WHERE yf = '202301' AND bh > 3"); }},
        {"rows beyond the items",
         [&] {
             b.p.db->exec("INSERT INTO zjsbb2 (yf, bh, kmbh, NCS, QMS) VALUES ('202301', 0, '01', 9, 9), "
                          "('202303', 9999, '0199', 1, 1)");
         }},
        {"a month emptied", [&] { b.p.db->exec("DELETE FROM zjsbb2 WHERE yf = '202303'"); }},
        {"fields without a number",
         [&] {
             other("UPDATE zjsbb2 SET QMS = NULL WHERE yf = '202302'; "
                   "UPDATE zjsbb3 SET BYS = '', kmbh = 1 WHERE yf = '202301'");
         }},
        {"another connection changed the ledger",
         [&] { other("UPDATE FLZ SET QMJFYE = QMJFYE + 10, JFFSE = JFFSE + 10 WHERE YF = '202301' AND KMBH = '1001'"); }},
        {"items renumbered",
         [&] {
             // The inserted item moves every later item one number on, so values stored under the
             // old numbers now belong to other items.
             auto bs = kept.tree(kBalanceSheet);
             SimpleItem *cash = byName(*bs, "库存现金");
             ASSERT_TRUE(SimpleEdits::insertBefore(1, *bs, *cash, item("备用金", "1002")).isEmpty());
             kept.writeBack(kBalanceSheet, *bs);
         }},
        {"the connection reopened after an outside change",
         [&] {
             other("UPDATE zjsbb3 SET BYS = 1");
             // The Database object stays the same while its connection is replaced. What the kept
             // object knew from the earlier connection must not hide the change just made outside.
             b.p.db->reopen(file);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        // Both results of the kept object are collected before the tables are emptied below;
        // afterwards the tables hold the rows to compare with.
        kept.computeMonths(months);
        const QStringList rows = storedRows(*b.p.db);
        const QStringList shown = shownMonths(kept, months);
        // What a first computation month by month writes, and shows from
        // the table.
        b.p.db->exec("DELETE FROM zjsbb2; DELETE FROM zjsbb3");
        for (const QString &m : months) {
            // A new object for each month, so nothing remembered from an earlier computation can
            // influence the reference rows. These rows also form the starting state of the next
            // case.
            SimpleStatements first(*b.p.db);
            first.zbbyfqs(m);
            first.zbbyfqs2(m);
        }
        EXPECT_EQ(rows, storedRows(*b.p.db));
        SimpleStatements reader(*b.p.db);
        EXPECT_EQ(shown, shownMonths(reader, months));
    }
    // An ASSERT inside a lambda leaves only the lambda. This confirms that the item was really
    // inserted and stored, on the same level as 库存现金.
    EXPECT_EQ(byName(*kept.tree(kBalanceSheet), "备用金")->depth(), 3);

    // A computation rolled back with the caller's transaction leaves the
    // stored rows, and what is shown, as they were.
    kept.computeMonths(months);
    const QStringList rows = storedRows(*b.p.db);
    const QStringList shown = shownMonths(kept, months);
    {
        // Never committed, so the end of the block rolls back the ledger change together with the
        // computed rows.
        db::Transaction outer(*b.p.db);
        b.p.db->exec("UPDATE FLZ SET QMJFYE = QMJFYE + 100 WHERE YF = '202301' AND KMBH = '1001'");
        kept.computeMonths(months);
        // Proves that the computation did write different rows inside the transaction. Without it,
        // the comparisons after the rollback could pass because nothing had happened.
        EXPECT_NE(storedRows(*b.p.db), rows);
    }
    EXPECT_EQ(storedRows(*b.p.db), rows);
    // The kept object computed the larger amounts itself and must not go on showing them once they
    // are rolled back.
    EXPECT_EQ(shownMonths(kept, months), shown);
    kept.computeMonths(months);
    EXPECT_EQ(storedRows(*b.p.db), rows);

    // Shown without computing again: what the table holds now.
    for (const auto &change : {std::function<void()>([&] { other("UPDATE zjsbb2 SET QMS = 5 WHERE yf = '202301'"); }),
                               std::function<void()>([&] { b.p.db->exec("UPDATE zjsbb3 SET LJS = 6"); })}) {
        // Restores correct rows before each change, one made from outside and one on this
        // connection. No computation follows the change, so the kept object has to show the
        // altered amounts just as a new reader does.
        kept.computeMonths(months);
        change();
        SimpleStatements reader(*b.p.db);
        EXPECT_EQ(shownMonths(kept, months), shownMonths(reader, months));
    }
}

// ---- templates

TEST(SimpleStatementTemplates, BadTemplateChangesNothing)
{
    Books b;
    b.s.zsetcfkm();
    // Gives zjsbb2 its rows for a month, so that the snapshot would also reveal stored values lost
    // to a refused template.
    b.s.zbbyfqs("202301");
    // The count alone would miss rows replaced by the same number of others. The sum of the rowids
    // changes when the new rows get different ones.
    auto snapshot = [&] {
        QStringList out;
        for (const char *t : {"zjsbb1", "zjsbb2", "zjsbbbt1", "zjsbblx"})
            out << b.p.db->scalar(QStringLiteral("SELECT COUNT(*) || '/' || TOTAL(rowid) FROM %1")
                                      .arg(t))
                       .toString();
        return out;
    };
    const QStringList before = snapshot();
    struct Case {
        const char *what;
        const char *set;  // change to the copied columns
        const char *expect;
    };
    // The first two break a column's formula and expect its title, 期末数, in the message. The third
    // names a value field that does not exist and expects that field's name.
    const QVector<Case> cases{
        {"未知列", "lqsgs2 = 'QMJFYE-NOSUCH'", "期末数"},
        {"子查询", "lqsgs2 = '(SELECT 1 FROM KMK)'", "期末数"},
        {"取值字段", "hzzdname = 'NOFIELD'", "NOFIELD"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A separate name for each case, since the copies stay in mhsys and the rows of a template
        // are selected by this name alone.
        const QString name = QStringLiteral("坏模板") + c.what;
        b.p.db->execute("INSERT INTO mhsys.zjsbbmbname (mbmc, lx, bh) VALUES (?1, 0, 99)", {name});
        // The bad template is a full copy of a good one under another name. The single UPDATE
        // below is then the only possible cause of the refusal.
        b.p.db->execute("INSERT INTO mhsys.zjsbbSYS SELECT bname, BLX, bh, bt, gs1, gs2, adddel, lx, QSH, cc1, cc2, "
                        "cc3, cc4, cc5, cc6, cc7, ?1 FROM mhsys.zjsbbSYS WHERE mbmc = ?2",
                        {name, kEnterprise});
        b.p.db->execute("INSERT INTO mhsys.zjsbbSYSbt SELECT bname, blx, bh, bt, wide, qslbh, hzzdname, lqsgs, "
                        "lqsgs1, lqsgs2, lqsgs3, ?1 FROM mhsys.zjsbbSYSbt WHERE mbmc = ?2",
                        {name, kEnterprise});
        // The assignment is SQL text and cannot be bound, so it is inserted for %1. The template
        // name stays a bound parameter.
        b.p.db->execute(QStringLiteral("UPDATE mhsys.zjsbbSYSbt SET %1 WHERE mbmc = ?1 AND bname = 1 AND bt = '期末数'")
                            .arg(c.set),
                        {name});
        try {
            b.s.loadTemplate(name);
            ADD_FAILURE() << "loaded";
        } catch (const SimpleStatementError &e) {
            EXPECT_TRUE(e.message().contains(name)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(c.expect)) << e.message().toStdString();
        }
        EXPECT_EQ(snapshot(), before);
    }
    // Loading a good template replaces every item, column and stored value.
    b.p.db->exec("INSERT INTO zjsbb1 (bname, BLX, bt, cc1) VALUES (1, 2, '旧样式', '01')");
    b.s.loadTemplate(kInstitution);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM zjsbb1 WHERE bt = '旧样式'"), 0);
    // Values are stored by item number, and under the new template those numbers stand for other
    // items.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM zjsbb2"), 0);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM zjsbb1 WHERE mbmc <> '事业单位会计制度简式报表'"), 0);
    // No name, no change.
    b.s.loadTemplate({});
    EXPECT_EQ(b.s.kind(), 1);
}

TEST(SimpleStatementTemplates, EveryIndustryChartLandsInOneItem)
{
    Books b;
    const QStringList names = b.s.templateNames();
    EXPECT_EQ(names, (QStringList{"企业会计准则简式报表", "小企业会计准则简式报表", "企业会计制度简式报表",
                                  "事业单位会计制度简式报表"}));
    // Each chart account stands in exactly one balance-sheet item, and the
    // income accounts once in the income statement too.
    for (const QVariantList &r : b.p.db->rows("SELECT h.HYNAME, k.KMBH, k.KMLX FROM mhsys.KMSYS AS k "
                                              "JOIN mhsys.hy AS h ON h.hy = k.HY WHERE length(k.KMBH) = 4")) {
        // Templates are found by the industry's name plus a fixed ending, so a renamed industry or
        // template breaks this link.
        const QString name = r[0].toString() + "简式报表";
        SCOPED_TRACE((name + " " + r[1].toString()).toStdString());
        // With no item the account would end up in the group of unmatched accounts; with two, both
        // rows would be marked as used twice.
        EXPECT_EQ(b.p.db->scalar("SELECT COUNT(*) FROM mhsys.zjsbbSYS WHERE mbmc = ?1 AND bname = 1 AND gs1 = ?2",
                                 {name, r[1]})
                      .toInt(),
                  1);
        if (r[2].toString() == "损益") {
            EXPECT_EQ(b.p.db->scalar("SELECT COUNT(*) FROM mhsys.zjsbbSYS WHERE mbmc = ?1 AND bname = 2 AND gs1 = ?2",
                                     {name, r[1]})
                          .toInt(),
                      1);
        }
    }
    // Items reach level 4 at most.
    EXPECT_EQ(b.p.db->scalar("SELECT COUNT(*) FROM mhsys.zjsbbSYS WHERE length(cc5) > 0").toInt(), 0);
}

} // namespace

namespace {

TEST(SimpleStatementAdtool, EditsThroughAdtool)
{
    testkit::InstalledProject p;
    // The name stored here is what the tool must fill in when an item is added with a code but no
    // --name.
    p.db->exec("INSERT INTO KMK (KMBH, KMMC) VALUES ('100201', '工商银行')");
    const QString home = p.install.root();
    auto run = [&](const QStringList &args) {
        return testkit::runAdtool(QStringList{"--home", home, "simple"} + args);
    };
    ASSERT_EQ(run({"template", "--project", p.key, "--load", kEnterprise}).code, 0);
    struct Case {
        const char *what;
        QStringList args;
        int code;
        const char *said;  // in the output or the message
    };
    // The order is part of the test. The new item becomes the first one under 010101 and so gets
    // the path 01010101, which the next three cases use. After its deletion 库存现金 takes that path
    // again. A refused edit ends with code 1, a missing confirmation or an unknown path with 2.
    const QVector<Case> cases{
        {"顶层插入被拒", {"--insert-before", "01", "--name", "新方"}, 1, "不能在顶层加入项目"},
        {"名称取自科目库", {"--add-under", "010101", "--code", "100201"}, 0, "   工商银行\t100201"},
        {"减号", {"--modify", "01010101", "--code", "-100201"}, 0, "   工商银行\t-100201"},
        {"删除要确认", {"--delete", "01010101"}, 2, "确认请加 --yes"},
        {"确认后删除", {"--delete", "01010101", "--yes"}, 0, "   库存现金\t1001"},
        {"没有的路径", {"--modify", "0199"}, 2, "没有这个报表项：0199"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const testkit::ToolRun r = run(QStringList{"edit", "--project", p.key, "--statement", "1"} + c.args);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE((r.out + r.err).contains(QString::fromUtf8(c.said))) << (r.out + r.err).toStdString();
    }
    // Checks the stored rows through the test's own database object, not just the listing the tool
    // printed.
    EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM zjsbb1 WHERE gs1 = '100201'").toInt(), 0);
}

} // namespace
