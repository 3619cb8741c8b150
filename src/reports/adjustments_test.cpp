// Adjusting and reclassifying entries: the entry text read back, the store
// of entries at their places, and entries made with adtool at a paper cell
// rolled up into the entered trial balance, checked against the generator's
// balances.
#include "reports/hooked_paper_fixture.h"
#include "reports/entry_editing.h"
#include "reports/entry_store.h"
#include "reports/entry_text.h"
#include "reports/fetch_hooks.h"
#include "reports/rollup.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ad;
using namespace ad::reports;
using fetch::EditedEntry;
using fetch::EntryLine;
using fetch::testing::PaperProject;

namespace {

// Follows an adjusting entry from its text form to the trial balance. The text test writes entries
// with the product's writer and reads them back; the store tests save, renumber, refuse and delete
// entries directly in the database; the last test sends entry files through adtool to a paper
// cell, sums them, rolls them up and compares FLZLR with figures worked out here from the
// generator's balances. The store and command tests share one sample database, so they begin by
// replacing the stored entries with their own. A roll-up has to run before FLZLR is compared,
// since storing an entry does not by itself bring its figures there.
EditedEntry entryOf(QVector<EntryLine> adjusting, QVector<EntryLine> reclass = {}, QStringList remark = {},
                    QString tzyn = "调整")
{
    EditedEntry e;
    e.accepted = true;
    e.adjusting = adjusting;
    e.reclassification = reclass;
    e.remark = remark;
    e.tzyn = tzyn;
    return e;
}

QString textOf(const EditedEntry &e)
{
    int estimate = 0;
    return fetch::zstringcommtzfls(e, estimate);
}

TEST(EntryText, ReadsWhatTheWriterWrites)
{
    struct Case {
        const char *name;
        EditedEntry entry;
    };
    // The adjusting part is 0.50 out (1200 against 1200.5) and must still read back without a
    // problem: balance is judged when an entry is stored, not when its text is read. The two
    // validity flags differ, so a reader that swapped them would be caught.
    EditedEntry both = entryOf({{"660202", "差旅费", "调", 1200, 0, 1}, {"1221", "其他应收款", "不调", 0, 1200.5, 2}},
                               {{"1122", "应收账款", "调", 800, 0, 1}, {"2202", "应付账款", "调", 0, 800, 2}},
                               {"补记差旅费", "见报销单"}, "不调整");
    both.reclassificationRemark = {"往来重分类"};
    both.cflyn = "调整";
    const Case cases[] = {
        {"both parts, notes, flags", both},
        {"empty", entryOf({})},
        {"name with quotes", entryOf({{"1002", "银行'存款\"工行", "调", 0.01, 0, 1}})},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        QString problem;
        const EditedEntry got = readEntryText(textOf(k.entry), &problem);
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        // These stop the case on a mismatch, because the loop below indexes the expected lines by
        // the size of the lines read.
        ASSERT_EQ(got.adjusting.size(), k.entry.adjusting.size());
        ASSERT_EQ(got.reclassification.size(), k.entry.reclassification.size());
        for (int i = 0; i < got.adjusting.size(); ++i) {
            const EntryLine &a = got.adjusting[i], &b = k.entry.adjusting[i];
            EXPECT_EQ(a.kmbh, b.kmbh);
            EXPECT_EQ(a.kmmc, b.kmmc);
            EXPECT_EQ(a.dbt, b.dbt);
            EXPECT_DOUBLE_EQ(a.jf, b.jf);
            EXPECT_DOUBLE_EQ(a.df, b.df);
            // The text carries no line numbers; the reader counts the lines from 1 itself.
            EXPECT_EQ(a.bh, i + 1);
        }
        EXPECT_EQ(got.remark, k.entry.remark);
        EXPECT_EQ(got.reclassificationRemark, k.entry.reclassificationRemark);
        EXPECT_EQ(got.tzyn, k.entry.tzyn);
        EXPECT_EQ(got.cflyn, k.entry.cflyn);
    }

    // An amount never typed is written as an empty field and loads as 0; an
    // amount that is no number is named.
    QString problem;
    // The first line has an empty debit and the second has x for a debit and an empty credit. The
    // text also ends before the section on validity.
    const EditedEntry typed = readEntryText(
        QStringLiteral("---调整分录---\n调整分录取数：------\n1001,库存现金,调,,5\n1002,银行存款,调,x,\n调整分录备注：------\n"),
        &problem);
    // A bad amount is reported through problem but does not cost the line, so both are returned.
    ASSERT_EQ(typed.adjusting.size(), 2);
    EXPECT_EQ(typed.adjusting[0].jf, 0);
    EXPECT_EQ(typed.adjusting[0].df, 5);
    EXPECT_TRUE(problem.contains("“x”")) << problem.toStdString();
    // With no validity section in the text, the entry counts as adopted.
    EXPECT_EQ(typed.tzyn, "调整");
}

// The place of a paper cell as the editor keys it.
EntryPlace cellPlace(const QString &sheet, int row, int col)
{
    PaperProject &s = sample();
    return EntryPlace::paperCell(s.site.workpath, s.project.key, s.phase, "应收账款", sheet, {row, col});
}

int count(db::Database &db, const QString &table, const QString &where = "1")
{
    // Table and condition are joined into the SQL as they stand, so pass literals only. The
    // default condition 1 is true for a row, which counts the whole table.
    return db.scalar("SELECT COUNT(*) FROM " + table + " WHERE " + where).toInt();
}

QString stale(db::Database &db)
{
    return db.scalar("SELECT ztzflhzwork FROM ztzflk3").toString();
}

TEST(EntryStore, NumbersAndReplacesOnlyThePlacesEntry)
{
    db::Database &db = *sample().db;
    EntryStore store(db);
    // Empties both tables, so that numbering starts at 1 and the counts below cover only what is
    // stored here.
    store.replaceAll({}, {});
    const EditedEntry one = entryOf({{"1122", "应收账款", "调", 10, 0, 1}, {"6001", "主营业务收入", "调", 0, 10, 2}},
                                    {{"1122", "应收账款", "调", 3, 0, 1}, {"2203", "预收账款", "调", 0, 3, 2}},
                                    {"O'Brien 的\"备注\""});
    storeEntry(db, cellPlace("审定表", 3, 2), one);
    // The same content at another cell is a separate entry: it gets the next bh, 2, and does not
    // replace the first.
    storeEntry(db, cellPlace("审定表", 9, 2), one);
    const auto entries = store.entries(EntryKind::Adjusting);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].id, (EntryId{1, 1, 1}));
    EXPECT_EQ(entries[1].id, (EntryId{2, 1, 1}));
    EXPECT_EQ(entries[0].place.sjjd, sample().phase + "-应收账款-审定表");
    EXPECT_EQ(entries[0].place.sheetname, "审定表!r3c2");
    EXPECT_EQ(entries[0].place.bookname, "-" + sample().phase + "-应收账款");
    EXPECT_TRUE(entries[0].place.zlinkB.endsWith(sample().project.key + "-" + sample().phase + "-应收账款.xlsx"));
    EXPECT_EQ(noteLines(entries[0].sm), QStringList{"O'Brien 的\"备注\""});
    // Editor lines are numbered from 2; the header sorts first.
    EXPECT_EQ(entries[0].lines.value(0).bh, 2);
    // The header is the row that carries the place, so reading sjjd from the first row in key
    // order shows that it comes before the lines.
    EXPECT_EQ(db.rows("SELECT sjjd FROM ztzflk2 ORDER BY bh, bh1, bh2, bh3 LIMIT 1").value(0).value(0).toString(),
              entries[0].place.sjjd);

    // Saving the entry with the highest number again keeps its number.
    storeEntry(db, cellPlace("审定表", 9, 2), one);
    EXPECT_EQ(store.entries(EntryKind::Adjusting).last().id, (EntryId{2, 1, 1}));
    // Two entries of one header and two lines each; a save that left the old rows behind would
    // give 9.
    EXPECT_EQ(count(db, "ztzflk2"), 6);

    // Gathered entries of one workbook share bh: remaking one keeps the others.
    StoredEntry a{cellPlace("审定表", 3, 2), {1, 1, 1}, {{"1122", "应收账款", "调", 1, 0, 1}}, "", "调整"};
    StoredEntry b{cellPlace("审定表", 5, 2), {1, 1, 2}, {{"1122", "应收账款", "调", 2, 0, 1}}, "", "调整"};
    StoredEntry c{cellPlace("明细表", 5, 2), {1, 2, 1}, {{"1122", "应收账款", "调", 4, 0, 1}}, "", "调整"};
    // Here bh stands for the workbook, bh1 for the sheet within it and bh2 for the cell within the
    // sheet. Entry b sits between a and c, so deleting by bh alone, or by bh and bh1, would take a
    // neighbour with it.
    store.replaceAll({a, b, c}, {});
    storeEntry(db, cellPlace("审定表", 5, 2), one);
    const auto after = store.entries(EntryKind::Adjusting);
    ASSERT_EQ(after.size(), 3);
    EXPECT_EQ(after[0].id, (EntryId{1, 1, 1}));
    EXPECT_EQ(after[1].id, (EntryId{1, 2, 1}));
    // The remade entry does not return to 1,1,2. It leaves the group and takes the highest bh plus
    // one, which is 2, while the other two keep their numbers.
    EXPECT_EQ(after[2].id, (EntryId{2, 1, 1}));

    // Closing empty removes the place's entry and stores nothing.
    storeEntry(db, cellPlace("审定表", 5, 2), entryOf({}));
    EXPECT_EQ(store.entries(EntryKind::Adjusting).size(), 2);
    // Counts rows and not entries, so a header left without lines would show up too.
    EXPECT_EQ(count(db, "ztzflk2", "bh = 2"), 0);
}

TEST(EntryStore, RefusesAnUnbalancedEntryAndStoresNothing)
{
    db::Database &db = *sample().db;
    EntryStore store(db);
    struct Case {
        const char *name;
        QVector<EntryLine> adjusting, reclass;
        QString refusal;  // empty: stored
    };
    // The tolerance lies between the first two cases: 0.02 is refused and 0.005 passes. In the
    // third the 不调 line must count, as 100 would otherwise stand against 0. A reclassification is
    // checked apart from the adjusting part and has its own message.
    const Case cases[] = {
        {"0.02 out", {{"1122", "应收账款", "调", 100.02, 0, 1}, {"6001", "主营业务收入", "调", 0, 100, 2}}, {}, "借贷不平"},
        {"0.005 out", {{"1122", "应收账款", "调", 100.005, 0, 1}, {"6001", "主营业务收入", "调", 0, 100, 2}}, {}, ""},
        {"不调 counts in the balance",
         {{"1122", "应收账款", "调", 100, 0, 1}, {"6001", "主营业务收入", "不调", 0, 100, 2}},
         {},
         ""},
        {"不调 line left out unbalances",
         {{"1122", "应收账款", "调", 100, 0, 1}, {"6001", "主营业务收入", "调", 0, 50, 2}},
         {},
         "借贷不平"},
        {"reclassification 0.02 out",
         {},
         {{"1122", "应收账款", "调", 8.02, 0, 1}, {"2202", "应付账款", "调", 0, 8, 2}},
         "重分类借贷不平"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        store.replaceAll({}, {});
        // Reset after replaceAll, so that the flag read below shows only what storeEntry did.
        db.exec("UPDATE ztzflk3 SET ztzflhzwork = '否'");
        try {
            storeEntry(db, cellPlace("审定表", 4, 4), entryOf(k.adjusting, k.reclass));
            // Reached only when storeEntry did not throw, so a case with a refusal text fails
            // here.
            EXPECT_TRUE(k.refusal.isEmpty()) << "stored";
            // A part with lines is stored as its lines plus one header, and an empty part leaves
            // no row. The 0.005 case gives 2 + 0 + 1 + 0 = 3.
            EXPECT_EQ(count(db, "ztzflk2") + count(db, "ztzflk2cfl"),
                      int(k.adjusting.size() + k.reclass.size()) + (k.adjusting.isEmpty() ? 0 : 1) +
                          (k.reclass.isEmpty() ? 0 : 1));
            EXPECT_EQ(stale(db), "是");
        } catch (const fetch::FetchError &e) {
            // If a case that should be stored throws, the message is compared with an empty text
            // and fails, so nothing slips through the catch.
            EXPECT_EQ(e.message(), k.refusal);
            EXPECT_EQ(count(db, "ztzflk2") + count(db, "ztzflk2cfl"), 0);
            // A refused entry must leave the flag alone too, as the stored entries have not
            // changed.
            EXPECT_EQ(stale(db), "否");
        }
    }
}

TEST(EntryStore, EveryChangeMarksTheTotalsStale)
{
    db::Database &db = *sample().db;
    EntryStore store(db);
    StoredEntry a{cellPlace("审定表", 3, 2), {1, 1, 1},
                  {{"1122", "应收账款", "调", 1, 0, 1}, {"6001", "主营业务收入", "调", 0, 1, 2}}, "", "调整"};
    // The same entry goes into both tables, so the line cases and the entry cases each have a
    // table of their own to work on.
    store.replaceAll({a}, {a});
    struct Case {
        const char *name;
        std::function<bool()> change;
        bool changed;
    };
    // The cases build on one another and must keep this order: the missing entry is missing
    // because the case before deleted it. Line number 0 stands for the header, which cannot be
    // deleted as a line. The level 1 cases return whether the new setting was read back.
    const Case cases[] = {
        {"delete a header as a line", [&] { return store.deleteLine(EntryKind::Adjusting, {1, 1, 1}, 0); }, false},
        {"delete a line", [&] { return store.deleteLine(EntryKind::Adjusting, {1, 1, 1}, 2); }, true},
        {"delete an entry", [&] { return store.deleteEntry(EntryKind::Reclassifying, {1, 1, 1}); }, true},
        {"delete a missing entry", [&] { return store.deleteEntry(EntryKind::Reclassifying, {1, 1, 1}); }, false},
        {"level 1 on", [&] { store.setLevelOne(true); return store.levelOne(); }, true},
        {"level 1 off", [&] { store.setLevelOne(false); return !store.levelOne(); }, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Reset before each change, so that a 是 left by the previous case cannot pass for this
        // one's.
        db.exec("UPDATE ztzflk3 SET ztzflhzwork = '否'");
        EXPECT_EQ(k.change(), k.changed);
        EXPECT_EQ(stale(db), k.changed ? "是" : "否");
    }
    EXPECT_EQ(count(db, "ztzflk2"), 2);  // the header and one line
}

// ---- adtool adjust at a paper cell, rolled up into FLZLR

struct Posting {
    QString kmbh;
    double jf = 0, df = 0;
};

QString writeFile(const QTemporaryDir &dir, const QString &name, const QString &text)
{
    // The file is closed when f goes out of scope, so the text is on disk before adtool, a
    // separate process, opens it. It exists only as long as dir does.
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(text.toUtf8());
    return f.fileName();
}

// The two 1001 lines are marked 不调 and cancel out at 55, so they keep the entry in balance but
// must not appear in the totals. The adjusting and the reclassifying part each balance on their
// own, at 1200 and 800 once the 55 pair is set aside.
const QString kEntry = QStringLiteral(
    "---调整分录---\r\n调整分录取数：------\r\n660202,差旅费,调,1200,0\r\n1221,其他应收款,调,0,1200\r\n"
    "1001,库存现金,不调,55,0\r\n1001,库存现金,不调,0,55\r\n"
    "调整分录备注：------\r\n补记差旅费\r\n调整分录有效：------\r\n调整\r\n"
    "重分类取数：------\r\n1122,应收账款,调,800,0\r\n2202,应付账款,调,0,800\r\n重分类备注：------\r\n"
    "重分类有效：------\r\n调整\r\n已取行数：7\r\n");
// Balanced and storable, but marked 不调整 as a whole. Its accounts 1002 and 6001 appear in no other
// entry here, so finding them in a total shows that it was wrongly summed.
const QString kUnadopted = QStringLiteral(
    "---调整分录---\r\n调整分录取数：------\r\n1002,银行存款,调,77,0\r\n6001,主营业务收入,调,0,77\r\n"
    "调整分录备注：------\r\n调整分录有效：------\r\n不调整\r\n"
    "重分类取数：------\r\n重分类备注：------\r\n重分类有效：------\r\n调整\r\n已取行数：3\r\n");

// What an FLZLR row receives: postings on its code, and (per code) on its
// sub-accounts; with the level-1 option only at the first level.
QPair<double, double> received(const QVector<Posting> &postings, const QString &code, bool levelOne)
{
    double jf = 0, df = 0;
    for (const Posting &p : postings) {
        // For a posting on 660202, per code both row 6602 and row 660202 receive it. At level 1
        // only row 6602 does, because the first four characters are compared with the whole code
        // and 660202 gets nothing.
        const bool hits = levelOne ? p.kmbh.left(4) == code : p.kmbh.startsWith(code);
        if (hits) {
            jf += p.jf;
            df += p.df;
        }
    }
    return {jf, df};
}

void expectTrialBalance(PaperProject &s, const QVector<Posting> &adjusting, const QVector<Posting> &reclass,
                        bool levelOne)
{
    db::Database &db = *s.db;
    const QString last = s.months.last();
    int rows = 0;
    for (const sampledata::BalanceRow &b : s.project.oracle.balances) {
        // The oracle has balances for several months, and FLZLR is compared with those of the last
        // one.
        if (b.yf != last)
            continue;
        SCOPED_TRACE(b.kmbh.toStdString());
        const auto r = db.rows("SELECT TJF, TDF, CJF, CDF, sds, sdslj FROM FLZLR WHERE kmbh = ?1", {b.kmbh});
        ASSERT_EQ(r.size(), 1);
        ++rows;
        const auto t = received(adjusting, b.kmbh, levelOne);
        const auto c = received(reclass, b.kmbh, levelOne);
        // Debit minus credit over both kinds of entry, in the same direction as the signed
        // balances below.
        const double net = t.first + c.first - t.second - c.second;
        // The entered trial balance states a balance on its own side; a
        // zero balance on the account's side.
        const double sign = b.qmye > 0 ? 1 : b.qmye < 0 ? -1 : b.kmfx == QStringLiteral("贷") ? -1 : 1;
        // The oracle holds cents, hence the division by 100; the postings are already in whole
        // units. The order must match the column list of the query above.
        const double want[] = {t.first,
                               t.second,
                               c.first,
                               c.second,
                               sign * (b.qmye / 100.0 + net),
                               sign * ((b.jfljfse - b.dfljfse) / 100.0 + net)};
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(r[0][i].toDouble(), want[i], 0.005) << "column " << i;
    }
    // Guards against a pass with nothing compared, for instance if no balance matched the last
    // month.
    EXPECT_GT(rows, 20);
    // At level 1 a posting stays on the four-digit account and its children get nothing, so the
    // footing holds only per code. A child is a code two characters longer that starts with the
    // parent's.
    if (!levelOne) {
        // A parent's adjustment columns foot to its children's.
        const auto bad = db.rows(
            "SELECT p.kmbh FROM FLZLR p JOIN FLZLR c ON length(c.kmbh) = length(p.kmbh) + 2 AND "
            "substr(c.kmbh, 1, length(p.kmbh)) = p.kmbh GROUP BY p.kmbh, p.TJF, p.TDF, p.CJF, p.CDF "
            "HAVING abs(p.TJF - TOTAL(c.TJF)) > 0.001 OR abs(p.TDF - TOTAL(c.TDF)) > 0.001 OR "
            "abs(p.CJF - TOTAL(c.CJF)) > 0.001 OR abs(p.CDF - TOTAL(c.CDF)) > 0.001");
        EXPECT_TRUE(bad.isEmpty()) << bad.value(0).value(0).toString().toStdString();
    }
}

TEST(AdjustCommand, EntriesMadeAtACellReachTheTrialBalance)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    PaperProject &s = sample();
    // The other tests leave entries behind that would otherwise be summed into the trial balance.
    EntryStore(*s.db).replaceAll({}, {});
    s.addPaper("应收账款", {"审定表", "明细表"});
    QTemporaryDir dir;
    const QString paper = QFileInfo(s.file("应收账款")).fileName();
    const QString key = s.project.key;
    // The cell names the entry file as well, so each call writes its own.
    auto make = [&](const QString &cell, const QString &text) {
        return s.adtool({"adjust", "make", "--project", key, "--paper", paper, "--sheet", "审定表", "--cell", cell,
                         "--entry", writeFile(dir, cell + ".txt", text)});
    };
    testkit::ToolRun r = make("D10", kEntry);
    ASSERT_EQ(r.code, 0) << r.err.toStdString() << r.out.toStdString();
    r = make("D20", kUnadopted);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Out of balance: refused, nothing stored, the paper untouched.
    QString unbalanced = kUnadopted;
    // Only the credit changes, from 77 to 76.98, which puts the entry 0.02 out and beyond the
    // tolerance.
    unbalanced.replace("6001,主营业务收入,调,0,77", "6001,主营业务收入,调,0,76.98");
    r = make("D30", unbalanced);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("借贷不平")) << r.err.toStdString();
    // Places are kept by row and column counted from 1, so cell D30 is r30c4.
    EXPECT_EQ(count(*s.db, "ztzflk2", "sheetname = '审定表!r30c4'"), 0);

    // The paper carries the comment as 制作 writes it, the table keeps the place.
    auto wb = office::Workbook::open(s.file("应收账款"));
    const auto comment = wb->sheet(QStringLiteral("审定表"))->comment(10, 4);
    ASSERT_TRUE(comment.has_value());
    EXPECT_TRUE(comment->text.contains("660202,差旅费,调,1200,0")) << comment->text.toStdString();
    EXPECT_FALSE(wb->sheet(QStringLiteral("审定表"))->comment(30, 4).has_value());
    r = s.adtool({"adjust", "list", "--project", key});
    EXPECT_TRUE(r.out.contains("审定表") && r.out.contains("660202\t差旅费\t1200.00")) << r.out.toStdString();

    // What should arrive: neither the 不调 lines on 1001 nor the unadopted entry from D20 is listed.
    const QVector<Posting> adjusting = {{"660202", 1200, 0}, {"1221", 0, 1200}};
    const QVector<Posting> reclass = {{"1122", 800, 0}, {"2202", 0, 800}};
    // Both passes use the same stored entries, so the second also shows that new totals replace
    // the old ones and are not added to them.
    for (const bool levelOne : {false, true}) {
        SCOPED_TRACE(levelOne ? "level 1" : "per code");
        r = s.adtool({"adjust", "summary", "--project", key, "--level1", levelOne ? "yes" : "no"});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(levelOne ? "6602\t" : "660202\t差旅费\t1200.00\t0.00")) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains("1002\t")) << "unadopted entry summed";
        r = s.adtool({"fetch", "rollup", "--project", key});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        expectTrialBalance(s, adjusting, reclass, levelOne);
        // Four postings on four different first-level accounts, 6602, 1221, 1122 and 2202. A fifth
        // row would be a sub-account or an unadopted posting that got through.
        if (levelOne)
            EXPECT_EQ(count(*s.db, "FLZLR", "TJF <> 0 OR TDF <> 0 OR CJF <> 0 OR CDF <> 0"), 4);
    }
    // The unadopted totals are shown, never stored.
    r = s.adtool({"adjust", "summary", "--project", key, "--unadopted", "--level1", "no"});
    EXPECT_TRUE(r.out.contains("1002\t银行存款\t77.00\t0.00")) << r.out.toStdString();
    EXPECT_EQ(count(*s.db, "ztzfl1", "kmbh = '1002'"), 0);
    // FLZLR still holds the level 1 figures from the loop, so this roll-up has to bring back the
    // per-code ones, and without the unadopted entry just shown.
    s.adtool({"fetch", "rollup", "--project", key});
    expectTrialBalance(s, adjusting, reclass, false);

    // Deleting the adopted entry takes its figures out at the next roll-up.
    const auto id = EntryStore(*s.db).entries(EntryKind::Adjusting, true).value(0).id;
    r = s.adtool({"adjust", "delete", "--project", key, "--entry", QString("%1,%2,%3").arg(id.bh).arg(id.bh1).arg(id.bh2),
                  "--yes"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    s.adtool({"fetch", "rollup", "--project", key});
    // Only the adjusting entry was deleted. The reclassification made at the same cell is stored
    // as an entry of its own and keeps its figures.
    expectTrialBalance(s, {}, reclass, false);

    // An item of a verification table keeps its entry at row 1, column 1 of
    // the item; the text comes back as 制作 writes it.
    ASSERT_EQ(s.adtool({"paper", "add", "--project", key, "--phase", s.phase, "--verification", "银行存款"}).code, 0);
    r = s.adtool({"adjust", "make", "--project", key, "--verification", s.phase + "/银行存款",
                  "--entry", writeFile(dir, "v.txt", kUnadopted)});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("---调整分录---")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("1002,银行存款,调,77,0")) << r.out.toStdString();
    const auto item = EntryStore(*s.db).entryAt(EntryKind::Adjusting,
                                                EntryPlace::verificationItem({}, s.phase, "银行存款", "@"));
    ASSERT_TRUE(item.has_value());
    // The rows of an entry share bh; the length condition picks the header, which holds the place
    // and the link.
    EXPECT_TRUE(s.db->scalar("SELECT zlinkB FROM ztzflk2 WHERE bh = ?1 AND length(sjjd) > 0", {item->bh})
                    .toString()
                    .endsWith(key + "-" + s.phase + "-银行存款.htm"));

    // The reclassification maker without its window.
    r = s.adtool({"adjust", "reclass", "--project", key, "--pair", "1122:2203", "--write"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("1122-应收账款\t2203-")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("已回写重分类分录")) << r.out.toStdString();
    // A pair without its second account is a wrong command line and ends with code 2, whereas a
    // refused entry ends with 1.
    EXPECT_EQ(s.adtool({"adjust", "reclass", "--project", key, "--pair", "1122"}).code, 2);
}

} // namespace
