// Account paths, the two ledger statements, level filter and locating,
// over a ledger built by the ledger executor from a few vouchers.
#include "app/books_generation.h"
#include "books/account_inquiry.h"
#include "books/ledger_tabs.h"
#include "books/inquiry_fixture.h"
#include "platform/db/query_model.h"

#include <gtest/gtest.h>

using namespace ad;
using namespace ad::books;

// Levels of 4 and 6 characters make showallkmmc take the 4-character prefix and then the
// 6-character one. For 220201 the walk first collects \2202-应付账款, then finds a "-" in the name at
// the code's own level and starts the path again from there. A code of 8 characters finds no
// length that fits, so the level index stays 0 and the walk ends after 1002.
TEST(AccountPath, ByLevelsAndNames)
{
    ledger::LedgerFixture fx;
    fx.addAccount("1002", "银行存款");
    fx.addAccount("100201", "工行");
    fx.addAccount("2202", "应付账款");
    fx.addAccount("220201", "应付账款-甲公司");
    const ledger::AccountLevels levels({4, 6});
    struct Case {
        const char *code;
        const char *path;
    } cases[] = {
        {"100201", "\\1002-银行存款\\100201-工行"},
        {"1002", "\\1002-银行存款"},
        // a full name at the code's own level replaces the higher levels
        {"220201", "\\220201-应付账款-甲公司"},
        // longer than every level: the first level only
        {"10020199", "\\1002-银行存款"},
        // unknown to KMK: empty names
        {"9999", "\\9999-"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(showallkmmc(fx.db(), levels, c.code), QString::fromUtf8(c.path)) << c.code;
}

TEST(LedgerCaptions, WholeCharactersDecideTheView)
{
    EXPECT_EQ(ledgerViewOf("分类帐\\1002-银行存款"), LedgerView::Monthly);
    EXPECT_EQ(ledgerViewOf("分类帐"), LedgerView::Monthly);
    EXPECT_EQ(ledgerViewOf("明细帐\\1002-银行存款"), LedgerView::Detail);
    // Two characters are shorter than either prefix, so neither startsWith can succeed and no view
    // is chosen.
    EXPECT_EQ(ledgerViewOf("分类"), LedgerView::None);
    EXPECT_EQ(ledgerViewOf("产成品汇总库"), LedgerView::None);
    EXPECT_EQ(captionHead("明细帐\\1002-x"), "明细帐");
}

// captionWidth runs its tests one after another without leaving early. 借贷方向编号 goes from 100 to 60
// for 编号 and then to 20 for 借贷, so the order of the tests is part of the result.
TEST(LedgerCaptions, WidthsFollowTitles)
{
    EXPECT_EQ(captionWidth("摘要"), 100);
    EXPECT_EQ(captionWidth("科目编号"), 60);
    EXPECT_EQ(captionWidth("凭证类型"), 50);
    EXPECT_EQ(captionWidth("借贷"), 20);
    EXPECT_EQ(captionWidth("借贷方向编号"), 20);  // the later test wins
}

// The declared type is upper-cased and searched for fragments, so Float matches FLOA and
// NUMERIC(18,2) matches in spite of its precision. An empty declaration contains no fragment and
// is not money.
TEST(LedgerCaptions, AmountTypesShownAsMoney)
{
    const QVector<QPair<QString, bool>> cases = {
        {"REAL", true},     {"double", true},    {"Float", true}, {"NUMERIC(18,2)", true},
        {"DECIMAL", true},  {"CURRENCY", true},  {"MONEY", true}, {"INTEGER", false},
        {"TEXT", false},    {"", false},         {"DATE", false},
    };
    for (const auto &[declared, money] : cases)
        EXPECT_EQ(isRealType(declared), money) << declared.toStdString();
}

// With lengths 4, 6 and 8, selection 0 is too short for the six characters of 100201 and rises to
// index 1, while selection 2 already covers them. An empty code is never longer than a level, and
// -1 returns before it could be used as an index.
TEST(MonthlyLevel, RaisedToTheAccountAndKeptWithoutSelection)
{
    const ledger::AccountLevels levels({4, 6, 8});
    EXPECT_EQ(monthlyLevel(levels, 0, "100201"), 1);
    EXPECT_EQ(monthlyLevel(levels, 2, "100201"), 2);
    EXPECT_EQ(monthlyLevel(levels, 0, ""), 0);
    EXPECT_EQ(monthlyLevel(levels, -1, "100201"), -1);
    EXPECT_EQ(monthlyLevel(levels, 0, "1002019999"), 0);  // longer than every level: stays
}

class LedgerViews : public ::testing::Test {
protected:
    void SetUp() override { books.build(); }
    // The query as the windows run it: its ledger table through the gate.
    LedgerQuery gated(LedgerQuery q)
    {
        // The builders leave the {MXZ} placeholder in the from clause, so it has to go through
        // ledgerSql before the text is run as a statement.
        q.from = app::ledgerSql(books.fx.db(), q.from);
        return q;
    }
    QVector<QVariantList> rows(const LedgerQuery &q) { return books.fx.db().rows(gated(q).sql(), q.params); }
    InquiryBooks books;
};

// Checks the monthly statement against FLZ in two directions: each month total must equal its FLZ
// row, and the number of totals must equal the number of FLZ rows with movement. The second check
// catches accounts or months that are absent from the result, which the loop over the rows cannot
// notice.
TEST_F(LedgerViews, MonthlySumsOfALevelEqualTheMonthlyLedger)
{
    for (int level : {0, 1}) {
        const auto got = rows(monthlyQuery(books.levels, level, ""));
        int totals = 0;
        for (const auto &r : got) {
            const QString code = r[0].toString();
            // year-to-date and closing rows carry no code of their own
            EXPECT_TRUE(code.isEmpty() || code.size() == 4 || (level == 1 && code.size() == 6))
                << code.toStdString();
            // Column 3 is ZY. Only the month totals have a counterpart in FLZ to compare with, so
            // the other kinds of summary row are passed over.
            if (!r[3].toString().contains("本期合计"))
                continue;
            ++totals;
            // Column 2 is RQ1, which on a total row holds the month and so serves as the YF key.
            const auto flz = books.fx.db().rows("SELECT JFFSE, DFFSE FROM FLZ WHERE KMBH = ?1 AND YF = ?2",
                                                {code, r[2]});
            ASSERT_EQ(flz.size(), 1) << code.toStdString();
            EXPECT_DOUBLE_EQ(r[4].toDouble(), flz[0][0].toDouble()) << code.toStdString();
            EXPECT_DOUBLE_EQ(r[5].toDouble(), flz[0][1].toDouble()) << code.toStdString();
        }
        // Months without debit or credit movement are left out of the expected count. The lengths
        // mirror the level filter: index 0 admits codes of 4 characters, index 1 those of 4 and 6.
        const qint64 expected = books.fx.db()
                                    .scalar(QStringLiteral("SELECT COUNT(*) FROM FLZ WHERE (JFFSE <> 0 OR DFFSE <> 0) "
                                                           "AND length(KMBH) IN (%1)")
                                                .arg(level == 0 ? "4" : "4,6"))
                                    .toLongLong();
        EXPECT_EQ(totals, expected) << level;
    }
}

// Rows without a code are skipped, and the remaining codes may repeat because one account has
// several summary rows; hence the comparison is "not less than" the previous code.
TEST_F(LedgerViews, MonthlyOfAnAccountKeepsItsSubAccountsInMonthOrder)
{
    const auto got = rows(monthlyQuery(books.levels, 1, "1002"));
    ASSERT_FALSE(got.isEmpty());
    QString last;
    for (const auto &r : got) {
        if (r[0].toString().isEmpty())
            continue;
        EXPECT_TRUE(r[0].toString().startsWith("1002"));
        EXPECT_GE(r[0].toString(), last);
        last = r[0].toString();
    }
    // In a LIKE pattern the underscore would match the second character of 1002. GLOB takes it
    // literally, so no account qualifies.
    EXPECT_TRUE(rows(monthlyQuery(books.levels, 1, "1_02")).isEmpty());  // no pattern characters
}

// Tells the two kinds of row apart by column 4, PZBH: summary rows have no voucher number. Lines
// are counted against the vouchers in PZK and summaries against the MXZ rows of 1002 itself, so a
// sub-account's summary slipping in would break the second count.
TEST_F(LedgerViews, DetailListsSubAccountLinesAndOwnSummaries)
{
    const auto got = rows(detailQuery("1002"));
    int lines = 0, summaries = 0;
    QString lastDate;
    for (const auto &r : got) {
        const QString code = r[0].toString();
        if (r[4].toString().isEmpty()) {
            ++summaries;
            EXPECT_TRUE(code.isEmpty() || code == "1002");  // summary rows of the account itself only
        } else {
            ++lines;
            EXPECT_TRUE(code.startsWith("1002"));
        }
    }
    EXPECT_EQ(lines, books.fx.db().scalar("SELECT COUNT(*) FROM PZK WHERE KMBH LIKE '1002%'").toInt());
    EXPECT_EQ(summaries, books.fx.db().scalar("SELECT COUNT(*) FROM MXZ WHERE KMBH = '1002' AND BZ <> 2").toInt());
    // Keeps the equality above from being met by zero on both sides.
    EXPECT_GT(summaries, 0);
    // With no account: the whole table.
    EXPECT_EQ(rows(detailQuery("")).size(), books.fx.db().scalar("SELECT COUNT(*) FROM MXZ").toInt());
}

// The two forms of detailQuery filter and sort differently: the general one has KMBH as its second
// sort term. For a leaf that term is constant, so both must give equal lists, order included. 1002
// is no leaf because 100201 lies under it, and an empty code is refused before the database is
// asked.
TEST_F(LedgerViews, LeafAccountReadsTheSameRowsInTheSameOrder)
{
    EXPECT_TRUE(isLeafAccount(books.fx.db(), "100201"));
    EXPECT_FALSE(isLeafAccount(books.fx.db(), "1002"));
    EXPECT_FALSE(isLeafAccount(books.fx.db(), ""));
    for (const char *code : {"100201", "6001"})
        EXPECT_EQ(rows(detailQuery(code, true)), rows(detailQuery(code))) << code;
}

TEST_F(LedgerViews, LocatesAVoucherLineByPrefixes)
{
    // locateRow puts the from clause into its own SQL as it stands, so the placeholder must be
    // resolved here first. The same q then feeds the model and the reference list, which keeps
    // their row numbers comparable.
    const LedgerQuery q = gated(detailQuery("1002"));
    const auto all = rows(q);
    struct Case {
        const char *rq, *pzh, *pzlx;
        bool found;
    } cases[] = {
        {"20240203", "1", "记", true},
        {"20240203", "1", "", true},   // empty type: date and number only
        {"202402", "", "", true},      // a month key finds the month's first row
        {"20240203", "1", "收", false},
        {"20241231", "", "", false},
    };
    // Each case runs against a sequential model, which locateRow fetches and scans, and a
    // random-access one, where the database computes the position. Both must give the same row.
    for (const bool paged : {false, true})
    for (const auto &c : cases) {
        db::QueryModel model;
        model.setRandomAccess(paged);
        model.setQuery(books.fx.project(), q.sql(), q.params);
        QVector<QPair<QString, QString>> keys = {{"RQ1", c.rq}, {"PZBH", c.pzh}};
        // An empty type adds no condition at all, whereas an empty number is still passed and
        // matches each row, since the empty text is a prefix of any text.
        if (*c.pzlx)
            keys.push_back({"PZLX", QString::fromUtf8(c.pzlx)});
        const int row = locateRow(books.fx.db(), q, model, keys);
        if (!c.found) {
            EXPECT_EQ(row, -1) << c.rq;
            continue;
        }
        ASSERT_GE(row, 0) << c.rq;
        // the first row of the view that matches
        int first = -1;
        // Plain scan of the complete result for the first match. Columns 2, 4 and 3 are RQ1, PZBH
        // and PZLX in the order detailQuery selects them.
        for (int i = 0; i < all.size() && first < 0; ++i)
            if (all[i][2].toString().startsWith(c.rq) && all[i][4].toString().startsWith(c.pzh) &&
                all[i][3].toString().startsWith(QString::fromUtf8(c.pzlx)))
                first = i;
        EXPECT_EQ(row, first) << c.rq;
        EXPECT_EQ(model.value(row, 2).toString(), all[first][2].toString());
    }
}

// Compares locateRow with a scan of a fully loaded model, where the row-value comparison in
// rowIndex and keysetSql has to cope with nulls and equal keys.
TEST(LocateRow, JumpsToTheSameRowAsAFullReadAmongTiesAndNulls)
{
    // Several pages of rows whose sort keys tie (same date and number, told
    // apart by rowid only) or are null, inserted out of order.
    auto db = db::Database::openMemory();
    db->exec("CREATE TABLE T (RQ1 TEXT, PZBH TEXT, ZY TEXT)");
    db->exec("CREATE INDEX T_RQ ON T (RQ1)");
    // Produces 900 rows: dates 20240101 to 20240105 with a null at each multiple of 97, and
    // numbers 1, 6 or 11 with a null at each multiple of 13. Row 13, for example, gets 20240102
    // and a null number.
    db->execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 900) "
                "INSERT INTO T SELECT CASE WHEN i % 97 = 0 THEN NULL ELSE printf('202401%02d', (i * 7) % 5 + 1) END, "
                "  CASE WHEN i % 13 = 0 THEN NULL ELSE CAST(i % 3 * 5 + 1 AS TEXT) END, 'r' || i FROM n");
    // Sorting by length first puts 6 before 11, which plain text order would reverse. The final
    // rowid makes each key unique, so a position is well defined among ties. The filter drops one
    // of the 900 rows, leaving 899.
    const LedgerQuery q{"RQ1, PZBH, ZY", "T WHERE ZY <> 'r5'", "RQ1, length(PZBH), PZBH, rowid", {}};
    db::QueryModel full;
    full.setQuery(db, q.sql(), q.params);
    full.fetchAll();
    ASSERT_EQ(full.rowCount(), 899);
    const QVector<QPair<QString, QString>> cases[] = {
        {{"20240103", ""}, {"PZBH", "11"}},
        {{"20240105", ""}, {"PZBH", "6"}},
        {{"20240105", ""}, {"PZBH", ""}},
        {{"", ""}, {"ZY", "r97"}},   // a null date sorts first
        {{"", ""}, {"ZY", "r899"}},  // the last row
        {{"", ""}, {"ZY", "r13"}},   // a null number among its date's rows
        {{"", ""}, {"ZY", "r5"}},    // r5 itself is outside the query
        {{"20240102", ""}, {"ZY", "r898"}},
    };
    for (const auto &c : cases) {
        QVector<QPair<QString, QString>> keys;
        // An empty date means that the case searches by its other field alone.
        if (!c[0].first.isEmpty())
            keys.push_back({"RQ1", c[0].first});
        keys.push_back(c[1]);
        // The first row of the full read whose fields start so (a null field as empty text).
        int expected = -1;
        for (int r = 0; r < full.rowCount() && expected < 0; ++r) {
            bool all = true;
            for (const auto &[field, prefix] : keys)
                all = all && (full.value(r, full.columnIndex(field)).toString() + "").startsWith(prefix);
            if (all)
                expected = r;
        }
        // Each case is meant to hit. The prefix r5 also does, through rows such as r50, although
        // r5 itself is filtered out.
        ASSERT_GE(expected, 0) << c[1].second.toStdString();
        for (const bool random : {false, true}) {
            db::QueryModel model;
            model.setRandomAccess(random);
            model.setQuery(db, q.sql(), q.params);
            EXPECT_EQ(locateRow(*db, q, model, keys), expected) << c[1].second.toStdString() << " " << random;
        }
        // A fresh model, so that its rows come from the jump and not from an earlier case. Reading
        // backwards from 300 rows after the target to 300 before it crosses the edges of the block
        // loaded around the target, where a gap or a repeated row would show.
        db::QueryModel paged;
        paged.setRandomAccess(true);
        paged.setQuery(db, q.sql(), q.params);
        EXPECT_EQ(paged.rowCount(), full.rowCount());
        EXPECT_EQ(locateRow(*db, q, paged, keys), expected);
        // The rows around it (read from the jump, then backwards) match the full read.
        for (int r = qMin(expected + 300, full.rowCount() - 1); r >= qMax(0, expected - 300); --r)
            ASSERT_EQ(paged.row(r), full.row(r)) << c[1].second.toStdString() << " row " << r;
    }
    db::QueryModel paged;
    paged.setRandomAccess(true);
    paged.setQuery(db, q.sql(), q.params);
    // Each ZY starts with r and each date with 2024, so neither prefix matches and rowIndex
    // returns -1 from its first statement.
    EXPECT_EQ(locateRow(*db, q, paged, {{"ZY", "x"}}), -1);
    EXPECT_EQ(locateRow(*db, q, paged, {{"RQ1", "2025"}}), -1);
}

// The parent is the account one level up: 10020101 hangs under 100201, which hangs under 1002. An
// account whose upper level is absent, like 220201, becomes a root with an empty parent.
TEST(AccountTree, NestsByLevelsAndSkipsMissingParents)
{
    ledger::LedgerFixture fx;
    for (auto [c, n] : {std::pair{"1002", "银行存款"}, {"100201", "工行"}, {"10020101", "活期"}, {"220201", "甲"}})
        fx.addAccount(c, n);
    const auto tree = accountTree(fx.db(), ledger::AccountLevels({4, 6, 8}));
    ASSERT_EQ(tree.size(), 4);
    EXPECT_EQ(tree[0].code, "1002");
    EXPECT_EQ(tree[0].parent, "");
    EXPECT_EQ(tree[1].parent, "1002");
    EXPECT_EQ(tree[2].parent, "100201");
    EXPECT_EQ(tree[3].parent, "");  // 2202 is not an account
}

// The dictionary spells the names differently from the database (HZ_SUM for Hz_Sum, KMBH for
// kmbh), so they must match regardless of case, and the table's own spelling is returned. Titles
// follow the table's columns, with empty text for one that has no entry under this caption.
TEST(RegisteredTable, OwnSpellingTitlesAndMissingTable)
{
    ledger::LedgerFixture fx;
    fx.addQueryDictionary();
    db::Database &project = fx.db();
    project.exec("CREATE TABLE Hz_Sum (kmbh TEXT, JE REAL, bz TEXT)");
    project.exec("INSERT INTO zfind1v2 (bh, knamec, knamee, klx, klxname) VALUES "
                 "(1, '汇总', 'HZ_SUM', 2, '计算库'), (2, '丢失', 'gone', 2, '计算库')");
    project.exec("INSERT INTO zfind2v2 (klx, knamec, zdnamec, zdnamee) VALUES "
                 "(2, '汇总', '科目编号', 'KMBH'), (2, '汇总', '金额', 'je'), (2, '别的', '币种', 'bz')");
    const RegisteredTable t = registeredTable(project, "汇总");
    EXPECT_EQ(t.table, "Hz_Sum");
    EXPECT_EQ(t.titles, (QStringList{"科目编号", "金额", ""}));  // another caption's title is not taken
    // Registered, but its table gone does not exist; the next caption has no entry at all. Both
    // end in DbError.
    EXPECT_THROW(registeredTable(project, "丢失"), db::DbError);
    EXPECT_THROW(registeredTable(project, "未登记"), db::DbError);
}
