/*
 * Checks the width job, the two lookups and the window against a small in-memory project. Each
 * case starts from its own WidthFixture, so changed dictionary rows never carry over between
 * tests, and results are read back as "shown/width" text through state(). The job tests call
 * runWidthJob directly, while the window tests go through runWindow, which runs the modal form
 * under a time limit. The expected totals and percentages follow from the fixture's 13 dictionary
 * rows and their order, so a row added or moved there changes the numbers expected here.
 */
#include "app/column_width_service.h"

#include "testkit/scripted_dialogs.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::app;

namespace {

// A project with a voucher table holding data, an empty ledger table, and
// dictionary rows for both plus rows whose table or field is gone.
struct WidthFixture {
    db::DatabasePtr db = db::Database::openMemory();

    WidthFixture()
    {
        // The longest values sit in different rows: ZY and SL peak in the second voucher, JE in
        // the first. A job that measured only one row would fail. BZ holds one NULL and one empty
        // text, the two forms of "no value".
        db->exec(R"(
CREATE TABLE zfind2v2 (klx INTEGER, knamec TEXT, knamee TEXT, zdbh INTEGER, zdnamee TEXT, showyn TEXT, showynwide TEXT);
CREATE TABLE pzk (PZBH TEXT, PZRQ TEXT, ZY TEXT, JE REAL, SL INTEGER, BZ TEXT);
INSERT INTO pzk VALUES ('1', '20240105', '差旅费', 1234.5, 7, NULL);
INSERT INTO pzk VALUES ('12', '20240106', '办公用品采购', 100.0, -12345, '');
CREATE TABLE wlk (PZBH TEXT, PZLX TEXT, PZRQ TEXT, DWMC TEXT);
)");
        // Every row starts as shown with width 10. No measured field is 10 long, so a 10 found
        // later means the job did not store a width.
        add(0, "凭证库", "pzk", "ZY", "是", "10");
        add(0, "凭证库", "pzk", "JE", "是", "10");
        add(0, "凭证库", "PZK", "sl", "是", "10");  // names in another case
        add(0, "凭证库", "pzk", "PZBH", "是", "10");
        add(0, "凭证库", "pzk", "BZ", "是", "10");
        add(0, "凭证库", "pzk", "NOPE", "是", "10");  // field gone
        add(6, "某单位", "wlk", "PZBH", "是", "10");
        add(6, "某单位", "wlk", "pzlx", "是", "10");
        add(6, "某单位", "wlk", "PZRQ", "是", "10");
        add(6, "某单位", "wlk", "DWMC", "是", "10");
        add(2, "中间表", "gone", "X", "是", "10");  // table gone
        // No table named pzxs is created, so the 6 expected for its ZY can only come from the
        // values in pzk.
        add(100, "凭证显示", "pzxs", "ZY", "是", "10");  // the voucher view's layout: the vouchers' values
        add(100, "凭证显示", "pzxs", "BZ", "是", "10");
    }
    void add(int klx, const QString &knamec, const QString &table, const QString &field, const QString &shown,
             const QString &width)
    {
        // The row number is the count of existing rows plus one, so rows are numbered from 1 in
        // the order of the add() calls.
        db->execute("INSERT INTO zfind2v2 (klx, knamec, knamee, zdbh, zdnamee, showyn, showynwide) "
                    "VALUES (?1, ?2, ?3, (SELECT COUNT(*) FROM zfind2v2) + 1, ?4, ?5, ?6)",
                    {klx, knamec, table, field, shown, width});
    }
    // "shown/width" of a dictionary row.
    QString state(const QString &table, const QString &field)
    {
        // Names must be given in the case they were stored in, such as "PZK" and "sl". Without a
        // match the result is an empty string, which differs from every expected state.
        const auto r = db->rows("SELECT showyn, showynwide FROM zfind2v2 WHERE knamee = ?1 AND zdnamee = ?2",
                                {table, field});
        return r.isEmpty() ? QString() : r[0][0].toString() + "/" + r[0][1].toString();
    }
};

} // namespace

TEST(ColumnWidthJob, StoresLongestLengthsHidesEmptyFieldsAndSkipsMissingTables)
{
    WidthFixture f;
    const WidthJobReport report = runWidthJob(*f.db, WidthTask::Widths);
    struct Case {
        const char *table, *field, *expected;
    };
    const Case cases[] = {
        {"pzk", "ZY", "是/6"},       // characters, not bytes
        {"pzk", "JE", "是/6"},       // 1234.5; 100.0 reads "100"
        {"PZK", "sl", "是/6"},       // -12345
        {"pzk", "PZBH", "是/2"},
        {"pzk", "BZ", "否/10"},      // only NULL and empty text
        {"wlk", "PZBH", "是/10"},    // empty table: voucher keys stay shown
        {"wlk", "pzlx", "是/10"},
        {"wlk", "PZRQ", "是/10"},
        {"wlk", "DWMC", "否/10"},    // empty table: hidden, width kept
        {"pzk", "NOPE", "是/10"},    // missing field: untouched
        {"gone", "X", "是/10"},      // missing table: untouched
        {"pzxs", "ZY", "是/6"},
        {"pzxs", "BZ", "否/10"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(f.state(c.table, c.field), QString::fromUtf8(c.expected)) << c.table << "." << c.field;
    EXPECT_EQ(report.rows, 13);
    // The five are ZY, JE, sl and PZBH of the voucher table and ZY of pzxs. With the three hidden
    // rows, three shown keys of the empty table and two skipped rows they make up the 13 looked
    // at.
    EXPECT_EQ(report.widened, 5);
    EXPECT_EQ(report.hidden, 3);
    EXPECT_EQ(report.skipped, (QStringList{"pzk.NOPE", "gone.X"}));
}

TEST(ColumnWidthJob, HideJobKeepsWidthsAndNeverShowsAField)
{
    WidthFixture f;
    // Hidden beforehand although it has values: the job may only hide, so this row has to stay at
    // 否.
    f.db->exec("UPDATE zfind2v2 SET showyn = '否' WHERE zdnamee = 'ZY' AND knamee = 'pzk'");
    runWidthJob(*f.db, WidthTask::HideEmpty);
    EXPECT_EQ(f.state("pzk", "ZY"), QStringLiteral("否/10"));
    EXPECT_EQ(f.state("pzk", "JE"), QStringLiteral("是/10"));
    EXPECT_EQ(f.state("pzk", "BZ"), QStringLiteral("否/10"));
    EXPECT_EQ(f.state("wlk", "DWMC"), QStringLiteral("否/10"));
    EXPECT_EQ(f.state("wlk", "PZRQ"), QStringLiteral("是/10"));
}

TEST(ColumnWidthJob, AStoppedJobKeepsWhatItChanged)
{
    WidthFixture f;
    int calls = 0;
    QList<int> seen;
    const auto report = runWidthJob(*f.db, WidthTask::Widths, [&](int percent) {
        seen << percent;
        // The third call returns false. As progress is asked before each row, exactly two rows
        // have been changed by then.
        return ++calls <= 2;
    });
    EXPECT_TRUE(report.stopped);
    // Shares of 13 rows, rounded to the nearest percent: 0/13 is 0, 1/13 is 7.7 and gives 8, 2/13
    // is 15.4 and gives 15.
    EXPECT_EQ(seen, (QList<int>{0, 8, 15}));
    EXPECT_EQ(f.state("pzk", "ZY"), QStringLiteral("是/6"));
    EXPECT_EQ(f.state("pzk", "JE"), QStringLiteral("是/6"));
    EXPECT_EQ(f.state("PZK", "sl"), QStringLiteral("是/10"));
}

TEST(ColumnWidthLookups, StoredWidthAndLongestValue)
{
    WidthFixture f;
    f.add(1, "分类帐", "flz", "KMBH", "是", "abc");
    f.add(1, "分类帐", "flz", "KMMC", "是", "");
    f.add(1, "分类帐", "flz", "JFJE", "是", " 14 ");
    struct Case {
        const char *kind, *table, *field;
        int width;
    };
    // Names match in any case, an unknown kind, table or field gives 0, and so does a width that
    // is empty or not numeric. Blanks around a number are ignored, so " 14 " gives 14.
    const Case cases[] = {
        {"0", "pzk", "ZY", 10},   {"0", "PZK", "zy", 10},  {"1", "pzk", "ZY", 0},  {"x", "pzk", "ZY", 0},
        {"0", "pzk", "XYZ", 0},   {"1", "flz", "KMBH", 0}, {"1", "flz", "KMMC", 0}, {"1", "flz", "JFJE", 14},
        {"0", "nowhere", "ZY", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(zgetzdwidth(*f.db, c.kind, c.table, c.field), c.width) << c.kind << c.table << c.field;

    EXPECT_EQ(zmaxlen(*f.db, "pzk", "ZY"), 6);
    EXPECT_EQ(zmaxlen(*f.db, "pzk", "BZ"), 0);
    EXPECT_EQ(zmaxlen(*f.db, "wlk", "DWMC"), 0);
    EXPECT_EQ(zmaxlen(*f.db, "", "ZY"), 0);
    EXPECT_EQ(zmaxlen(*f.db, "gone", "X"), 0);
    // zmaxlen answers 0 both for a missing table and for an empty field; only the optional tells
    // the two apart.
    EXPECT_FALSE(longestValueLength(*f.db, "gone", "X").has_value());
    EXPECT_FALSE(longestValueLength(*f.db, "pzk", "NOPE").has_value());
    // A name that is not a plain identifier is quoted, not run.
    EXPECT_FALSE(longestValueLength(*f.db, "pzk; DROP TABLE wlk", "ZY").has_value());
    EXPECT_TRUE(f.db->tableExists("wlk"));
}

namespace {

// Runs the window and fails the test instead of hanging when it stays open.
WidthJobReport runWindow(WidthFixture &f, int lx, bool &closedByItself)
{
    Tzallgetgridzdwidthf form(f.db, lx);
    bool forced = false;
    // Only a guard against a window that never closes: a loaded or
    // sanitized run may take minutes over the job.
    QTimer::singleShot(600000, &form, [&] {
        forced = true;
        form.finish(true);
    });
    form.exec();
    closedByItself = !forced && !form.isVisible();
    return form.report();
}

} // namespace

TEST(ColumnWidthWindow, RunsTheJobChosenAndClosesItself)
{
    struct Case {
        int lx;
        const char *zy, *bz;
    };
    // Job 1 stores widths and hides, job 2 only hides, and 0 starts no job but must still close
    // the window.
    for (const Case c : {Case{1, "是/6", "否/10"}, Case{2, "是/10", "否/10"}, Case{0, "是/10", "是/10"}}) {
        WidthFixture f;
        testkit::ScriptedDialogsGuard dialogs;
        bool closed = false;
        runWindow(f, c.lx, closed);
        EXPECT_TRUE(closed) << c.lx;
        EXPECT_EQ(f.state("pzk", "ZY"), QString::fromUtf8(c.zy)) << c.lx;
        EXPECT_EQ(f.state("pzk", "BZ"), QString::fromUtf8(c.bz)) << c.lx;
        EXPECT_TRUE(dialogs->shown.isEmpty());
    }
}

TEST(ColumnWidthWindow, AFailingWriteClosesTheWindowAndSaysSo)
{
    WidthFixture f;
    // The trigger aborts updates of BZ rows only. Four voucher rows are written before the first
    // BZ row is reached.
    f.db->exec("CREATE TRIGGER no_bz BEFORE UPDATE ON zfind2v2 WHEN old.zdnamee = 'BZ' "
               "BEGIN SELECT RAISE(ABORT, 'locked'); END");
    testkit::ScriptedDialogsGuard dialogs;
    bool closed = false;
    runWindow(f, 1, closed);
    EXPECT_TRUE(closed);
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(dialogs->shown[0].text.startsWith(QStringLiteral("调整列宽未能完成")));
    // Rows before the failure keep their change.
    EXPECT_EQ(f.state("pzk", "ZY"), QStringLiteral("是/6"));
    // DWMC comes after the failing row and would have been hidden, so its unchanged state shows
    // that the job ended at the failure.
    EXPECT_EQ(f.state("wlk", "DWMC"), QStringLiteral("是/10"));
}
