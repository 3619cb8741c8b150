// The entry check against a plain recomputation from PZK, on hand-made
// vouchers and on the generated books.
#include "books/entry_check.h"

#include "books/converted_books_fixture.h"
#include "testkit/adtool_run.h"
#include "testkit/installed_project.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::books;
namespace sd = ad::sampledata;

namespace {

// One line of PZK. An amount left out stays 0, which counts as no movement on that side, as the
// check asks for amounts above 0.
struct Line {
    QString pzrq, pzbh, pzlx, kmbh;
    double jfje = 0, dfje = 0;
};

struct Member {
    QString code;
    bool debit;
};

// The statement is prepared once and reset after each line so that it can be bound again. The
// account name is made up as "科目" plus the code, which the expected adtool output further down
// relies on.
void addLines(db::Database &db, const QVector<Line> &lines)
{
    auto st = db.prepare("INSERT INTO PZK (PZRQ, PZBH, PZLX, KMBH, KMMC, JFJE, DFJE, ZY) VALUES (?,?,?,?,?,?,?,'摘要')");
    for (const Line &l : lines) {
        st.bindAll({l.pzrq, l.pzbh, l.pzlx, l.kmbh, "科目" + l.kmbh, l.jfje, l.dfje});
        st.run();
        st.reset();
    }
}

// Creates the groups in vector order, so in a project without groups they get the numbers 1, 2, 3
// that recompute() assumes for its labels. A failed ASSERT leaves this helper, not the calling
// test.
void addGroups(EntryCheck &check, const QVector<QVector<Member>> &groups)
{
    for (const auto &members : groups) {
        const int g = check.addGroup();
        for (const Member &m : members) {
            const int n = check.addMember(g, m.code, "名称");
            ASSERT_GT(n, 0);
            if (!m.debit)
                ASSERT_TRUE(check.setSide(g, n, false));
        }
    }
}

// The vouchers each group catches, computed straight from the PZK lines:
// "label|date|number|type" per marker, "date|number|type|code|debit|credit" per line.
struct Expected {
    QStringList markers;
    QMap<QString, int> lines;
};

// Works out the answer with plain loops instead of SQL flags, so that an error in the check's
// statements is not repeated here. It reads PZK alone and takes the groups from the caller, not
// from the table.
Expected recompute(db::Database &db, const QVector<QVector<Member>> &groups)
{
    QMap<QString, QVector<Line>> vouchers;
    auto st = db.prepare("SELECT coalesce(PZRQ,''), coalesce(PZBH,''), coalesce(PZLX,''), KMBH, JFJE, DFJE FROM PZK");
    while (st.next())
        vouchers[st.text(0) + "|" + st.text(1) + "|" + st.text(2)] << Line{st.text(0), st.text(1), st.text(2),
                                                                          st.text(3), st.real(4), st.real(5)};
    Expected e;
    QSet<QString> caught;
    for (int g = 0; g < groups.size(); ++g)
        for (auto it = vouchers.cbegin(); it != vouchers.cend(); ++it) {
            // Starts true, so a group without members catches each voucher, which is the rule
            // run() follows as well.
            bool all = true;
            for (const Member &m : groups[g]) {
                bool found = false;
                // Same test as in the check: the account starts with the member's code and the
                // amount on the member's side is above 0.
                for (const Line &l : it.value())
                    found = found || (l.kmbh.startsWith(m.code) && (m.debit ? l.jfje : l.dfje) > 0);
                all = all && found;
            }
            if (all) {
                e.markers << QStringLiteral("第%1组|").arg(g + 1) + it.key();
                caught << it.key();
            }
        }
    // The set holds a voucher once even if several groups caught it, so its lines are counted
    // once. Counting instead of just noting the key makes a missing or doubled identical line show
    // up.
    for (const QString &k : caught)
        for (const Line &l : vouchers[k])
            ++e.lines[k + "|" + l.kmbh + "|" + QString::number(l.jfje, 'f', 2) + "|" + QString::number(l.dfje, 'f', 2)];
    e.markers.sort();
    return e;
}

// Brings pzk2 into the same form as recompute(). Column 9 is pzk: 1 marks a marker row, whose
// label is in column 0, and other rows count as voucher lines. Sorting the markers takes their
// order out of the comparison; a separate test covers it.
Expected result(db::Database &db)
{
    Expected r;
    auto st = db.prepare(EntryCheck::resultSql());
    while (st.next()) {
        const QString key = st.text(1) + "|" + st.text(2) + "|" + st.text(3);
        if (st.integer(9) == 1)
            r.markers << st.text(0) + "|" + key;
        else
            ++r.lines[key + "|" + st.text(4) + "|" + QString::number(st.real(6), 'f', 2) + "|" +
                      QString::number(st.real(7), 'f', 2)];
    }
    r.markers.sort();
    return r;
}

void expectSame(const Expected &got, const Expected &want)
{
    EXPECT_EQ(got.markers, want.markers);
    EXPECT_EQ(got.lines, want.lines);
}

// Two vouchers share date 20230110 and number 2 and differ just in type, so they stay apart as
// long as pzlx holds data and merge when it is cleared.
const QVector<Line> kHandLines{
    // voucher 1: cash out to expenses
    {"20230105", "1", "记", "6602", 100, 0},
    {"20230105", "1", "记", "1001", 0, 100},
    // voucher 2: bank transfer between two sub-accounts, and cash out
    {"20230110", "2", "记", "100202", 50, 0},
    {"20230110", "2", "记", "100201", 0, 30},
    {"20230110", "2", "记", "1001", 0, 20},
    // voucher 3: same number, other type
    {"20230110", "2", "收", "1001", 10, 0},
    {"20230110", "2", "收", "6001", 0, 10},
};

} // namespace

TEST(EntryCheck, CasesOnHandMadeVouchers)
{
    struct Case {
        const char *name;
        QVector<QVector<Member>> groups;
        bool noType;
    };
    // Traced on the lines above: the empty group catches 3 vouchers. Credit on 1002 is met by
    // 100201 with 30. Debit on 1002 and on 100202 are both met by the one line of 50. Credit on
    // 6602 finds nothing, as that account has only a debit of 100, so an empty result is expected
    // there.
    const Case cases[] = {
        {"empty_group_reports_every_voucher", {{}}, false},
        {"prefix_1002_matched_by_100201", {{{"1002", false}}}, false},
        {"two_members_on_one_line", {{{"1002", true}, {"100202", true}}}, false},
        {"voucher_caught_by_two_groups", {{{"1001", false}, {"6602", true}}, {{"1001", false}}}, false},
        {"sides_must_match", {{{"6602", false}}}, false},
        {"no_type_keyed_by_date_and_number", {{{"1001", true}, {"100201", false}}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh project per case keeps the groups and lines of one case out of the next.
        testkit::InstalledProject p;
        QVector<Line> lines = kHandLines;
        // With the type blank on each line, pzlx holds no data and drops out of the voucher key.
        if (c.noType)
            for (Line &l : lines)
                l.pzlx.clear();
        addLines(*p.db, lines);
        EntryCheck check(*p.db);
        addGroups(check, c.groups);
        const EntryCheck::Outcome out = check.run(false);
        EXPECT_TRUE(out.keyed);
        const Expected want = recompute(*p.db, c.groups);
        expectSame(result(*p.db), want);
        EXPECT_EQ(out.markers, want.markers.size());
        // Neither voucher numbered 2 meets the group alone: 1001 has its debit of 10 in one and
        // 100201 its credit of 30 in the other. Merged they do, and their 3 and 2 lines make the 5
        // expected.
        if (c.noType) {
            // date and number alone make one voucher of the two numbered 2
            EXPECT_EQ(want.markers, QStringList{"第1组|20230110|2|"});
            EXPECT_EQ(out.lines, 5);
        }
    }
}

TEST(EntryCheck, MarkerRowsComeBeforeTheLinesOfTheirVoucher)
{
    testkit::InstalledProject p;
    addLines(*p.db, kHandLines);
    EntryCheck check(*p.db);
    addGroups(check, {{{"1001", false}, {"6602", true}}, {{"1001", false}}});
    check.run(false);
    QStringList kinds;
    auto st = p.db->prepare(EntryCheck::resultSql());
    while (st.next())
        kinds << st.text(0) + ":" + st.text(9);
    // Voucher 1 is caught by both groups, hence two markers and then its 2 lines. Voucher 2 of
    // type 记 credits 1001 but has no 6602, so just the second group marks it, ahead of its 3
    // lines. The 收 voucher debits 1001 and is not listed.
    EXPECT_EQ(kinds, QStringList({"第1组:1", "第2组:1", ":2", ":2", "第2组:1", ":2", ":2", ":2"}));
}

TEST(EntryCheck, GroupNumbersAndMembersCountAsNumbers)
{
    testkit::InstalledProject p;
    EntryCheck check(*p.db);
    // Eleven groups are enough to tell numeric from text order, since as text "10" and "11" sort
    // before "2".
    for (int i = 1; i <= 11; ++i)
        EXPECT_EQ(check.addGroup(), i);
    for (int i = 1; i <= 11; ++i)
        EXPECT_EQ(check.addMember(1, QString::number(1000 + i), "名称"), i);  // past 10 no number repeats
    EXPECT_EQ(check.addMember(99, "1001", "现金"), 0);
    // A member needs a code or a name; with both empty nothing is added, although group 2 exists.
    EXPECT_EQ(check.addMember(2, "", ""), 0);

    // a header row's side cannot change; a member's can
    EXPECT_FALSE(check.setSide(1, 0, false));
    EXPECT_TRUE(check.setSide(1, 3, false));
    EXPECT_TRUE(check.deleteRow(1, 2));

    EXPECT_TRUE(check.deleteGroup(1));
    QStringList left;
    for (const EntryGroupRow &r : check.groups())
        left << QString::number(r.group) + "/" + QString::number(r.member);
    // Group 1 went with its ten remaining members, so the headers of groups 2 to 11 are left.
    // Sorted as text the first would be 10 and the last 9.
    EXPECT_EQ(left.size(), 10);
    EXPECT_EQ(left.first(), "2/0");
    EXPECT_EQ(left.last(), "11/0");
    EXPECT_FALSE(check.deleteGroup(1));
    // Just the first dash separates, so a name may contain dashes itself.
    EXPECT_EQ(EntryCheck::splitNode("1002-银行存款-工行"), std::make_pair(QString("1002"), QString("银行存款-工行")));
    EXPECT_EQ(EntryCheck::splitNode("资产类"), std::make_pair(QString(), QString("资产类")));
}

TEST(EntryCheck, WithoutKeyFieldsNothingIsListed)
{
    testkit::InstalledProject p;
    // The line has an account and an amount but no date, number or type, so no key field holds
    // data. The group without members would otherwise catch it.
    addLines(*p.db, {{"", "", "", "1001", 5, 0}});
    EntryCheck check(*p.db);
    addGroups(check, {{}});
    EXPECT_FALSE(check.run(false).keyed);
    EXPECT_EQ(p.db->scalar("SELECT COUNT(*) FROM pzk2").toInt(), 0);
}

TEST(EntryCheck, FailedRunKeepsThePreviousResult)
{
    testkit::InstalledProject p;
    addLines(*p.db, kHandLines);
    EntryCheck check(*p.db);
    addGroups(check, {{{"1001", false}}});
    check.run(false);
    const Expected before = result(*p.db);
    ASSERT_FALSE(before.markers.isEmpty());
    // Takes the table pzk away from the next run. That run fails after it has emptied pzk1 and
    // pzk2 inside its transaction, so the old rows are there again only if the deletes are rolled
    // back.
    p.db->exec("ALTER TABLE PZK RENAME TO PZK_OLD");
    EXPECT_THROW(check.run(false), db::DbError);
    expectSame(result(*p.db), before);
}

TEST(EntryCheck, SampleBooksMatchARecomputation)
{
    testkit::InstalledProject p;
    sd::Options options;
    sd::writeProjectBooks(*p.db, options);
    const QVector<QVector<Member>> groups{{{"1001", false}, {"6602", true}}, {{"100201", false}, {"100202", true}}};
    EntryCheck check(*p.db);
    addGroups(check, groups);
    const EntryCheck::Outcome out = check.run(false);
    const Expected want = recompute(*p.db, groups);
    // Without this, two empty lists would compare equal and the test would prove nothing.
    ASSERT_FALSE(want.markers.isEmpty());
    expectSame(result(*p.db), want);
    // The markers are reduced to voucher keys by cutting off the label: "第1组|20230105|1|记" becomes
    // "20230105|1|记". The set then counts a voucher caught by both groups once, as pzk1 does.
    EXPECT_EQ(out.vouchers, QSet<QString>([&] {
                                QSet<QString> keys;
                                for (const QString &m : want.markers)
                                    keys << m.section('|', 1);
                                return keys;
                            }())
                                .size());
}

// With the option on, a saved condition of 凭证库 narrows the vouchers to
// those with a line meeting it; books brought in by the conversion.
TEST(EntryCheck, SavedConditionOnVouchersNarrowsTheList)
{
    ConvertedBooks books;
    auto project = books.db;
    EntryCheck check(*project);
    // A group without members catches each voucher by itself, so any narrowing seen below comes
    // from the condition.
    addGroups(check, {{}});
    const qint64 all = check.run(true).vouchers;  // no saved condition: nothing narrows
    EXPECT_EQ(all, project->scalar("SELECT COUNT(*) FROM (SELECT DISTINCT PZRQ, PZBH, PZLX FROM PZK)").toLongLong());

    const QString dateField = books.voucherField("PZRQ");
    ASSERT_FALSE(dateField.isEmpty());
    project->execute("INSERT INTO zfind3v2 (knamec, klx, bh, andor, kh1, zdnamec, zdtj, zdtjvalue, kh2) "
                     "VALUES ('凭证库', 0, 1, 'and', '0', ?1, '<', '20230201', '0')",
                     {dateField});
    const qint64 january = check.run(true).vouchers;
    // The date is part of the voucher key, so the lines of a voucher agree on this condition.
    // Counting the distinct keys among the matching lines therefore gives the number of vouchers.
    EXPECT_EQ(january, project
                           ->scalar("SELECT COUNT(*) FROM (SELECT DISTINCT PZRQ, PZBH, PZLX FROM PZK "
                                    "WHERE PZRQ < '20230201')")
                           .toLongLong());
    // Both bounds are needed to show that the condition took effect: some vouchers pass it and
    // some do not.
    EXPECT_GT(january, 0);
    EXPECT_LT(january, all);
    EXPECT_EQ(check.run(false).vouchers, all);  // the option off ignores it
}

TEST(EntryCheck, AdtoolKeepsGroupsAndRunsTheCheck)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    testkit::InstalledProject p;
    addLines(*p.db, kHandLines);
    // The tool runs as a process of its own. The checkpoint moves what is still in the write-ahead
    // log into the database file before that process opens it.
    p.db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    auto run = [&](const QStringList &args) {
        return testkit::runAdtool(QStringList{"--home", p.install.root(), "entrycheck", "--project", p.key} + args);
    };
    testkit::ToolRun r = run({"--add-group"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), "1");
    // As in the window, whose tree offers the chart's accounts only: none
    // while the chart is empty.
    r = run({"--fill", "1", QStringLiteral("1001:贷,6602")});
    // The refusal has to come as exit code 2 with the account named on the error output.
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("科目库中没有科目编号“1001”"))) << r.err.toStdString();
    p.db->exec("INSERT INTO KMK (KMBH, KMMC) VALUES ('1001', '库存现金'), ('6602', '管理费用')");
    p.db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    ASSERT_EQ(run({"--fill", "1", QStringLiteral("1001:贷,6602")}).code, 0);
    r = run({"--list"});
    // The members start at 1 although the first fill was refused, so that attempt left no rows
    // behind. An account given without a side is stored as debit, shown as 借, and the header has
    // neither name nor side.
    EXPECT_EQ(r.out.trimmed().split('\n'),
              QStringList({"组号\t序号\t科目编号\t科目名称\t借贷", "1\t0\t第1组\t\t", QStringLiteral("1\t1\t1001\t库存现金\t贷"),
                           QStringLiteral("1\t2\t6602\t管理费用\t借")}));
    // An unknown side and a group that does not exist are both refused with code 2.
    EXPECT_EQ(run({"--fill", "1", QStringLiteral("1001:欠")}).code, 2);
    EXPECT_EQ(run({"--fill", "7", "1001"}).code, 2);

    r = run({});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.out.trimmed().split('\n');
    EXPECT_EQ(lines.value(0), "来源\t日期\t凭证号\t类型\t科目编号\t科目名称\t借金额\t贷金额\t摘要\t标记");
    // Voucher 1 alone has a credit on 1001 together with a debit on 6602. The marker's amounts
    // print as blanks because they are NULL, while a zero amount on a voucher line prints as 0.00.
    EXPECT_EQ(lines.mid(1), QStringList({"第1组\t20230105\t1\t记\t\t\t\t\t\t1",
                                         "\t20230105\t1\t记\t6602\t科目6602\t100.00\t0.00\t摘要\t2",
                                         "\t20230105\t1\t记\t1001\t科目1001\t0.00\t100.00\t摘要\t2"}));
    EXPECT_EQ(run({"--delete-group", "1"}).code, 0);
    // The second delete finds no such group, which the tool reports as code 2.
    EXPECT_EQ(run({"--delete-group", "1"}).code, 2);
}
