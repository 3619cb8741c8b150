// The summary of the stored entries (Tzbbf5) and the entries against the
// entered balances (Tzlrbbtzf0 / Tzlrbbtzf1), driven as the auditor uses them.
#include "reports/hooked_paper_fixture.h"
#include "platform/ui/data_grid.h"
#include "reports/adjustment_summary_window.h"
#include "reports/entered_adjustments_window.h"
#include "reports/entry_store.h"
#include "reports/fetch_hooks.h"
#include "testkit/scripted_dialogs.h"

#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace ad;
using namespace ad::reports;
using fetch::testing::PaperProject;

namespace {

// Drives the summary window and the two entered-adjustment windows on the shared sample project
// and, step by step, compares the grid on screen with the tables beneath it. The first test takes
// one summary window from stored entries through summing, deleting and the level 1 option. The
// second makes entries in a fresh editor per case, folds them into the lr columns of FLZLR through
// the list window, then goes on with adtool in the same table, so its numbers continue from the
// editor's. Both tests use one database and first clear the rows their counts rest on.
QString stale(db::Database &db)
{
    return db.scalar("SELECT ztzflhzwork FROM ztzflk3").toString();
}

double column(db::Database &db, const QString &field, const QString &kmbh)
{
    // A column name cannot be bound as an SQL parameter, so field is joined into the text and must
    // be a literal column name; only kmbh is bound.
    return db.scalar("SELECT " + field + " FROM FLZLR WHERE kmbh = ?1", {kmbh}).toDouble();
}

TEST(AdjustmentSummary, DetailSummaryAndDeletions)
{
    PaperProject &s = sample();
    testkit::ScriptedDialogsGuard dialogs;
    db::Database &db = *s.db;
    // With the settings row gone, setting up the store and the window has to bring it back with
    // level 1 off, which the first check after construction reads.
    db.exec("DELETE FROM ztzflk3");
    const auto place = [&](int row) {
        return EntryPlace::paperCell(s.site.workpath, s.project.key, s.phase, "应收账款", "审定表", {row, 2});
    };
    EntryStore store(db);
    // Entry 1 is adopted and entry 2 is not, and they share no account, so a code seen in a grid
    // or table tells which of the two was counted.
    store.replaceAll(
        {{place(3), {1, 1, 1}, {{"660202", "差旅费", "调", 1200, 0, 2}, {"1221", "其他应收款", "调", 0, 1200, 3}},
          noteText({"补记差旅费"}), "调整"},
         {place(5), {2, 1, 1}, {{"1002", "银行存款", "调", 77, 0, 2}, {"6001", "主营业务收入", "调", 0, 77, 3}}, "",
          "不调整"}},
        {});
    // FLZLR may already hold figures on 1002, so the later check compares with this value and not
    // with zero.
    const double before = column(db, "TJF", "1002");

    Tzbbf5 w(s.db);
    EXPECT_EQ(db.scalar("SELECT ztzflhz FROM ztzflk3").toString(), "否");
    ui::DataGrid *g = w.grid(EntryKind::Adjusting);
    // One header and two lines: the entry marked 不调整 would add three more rows if it were listed
    // here.
    ASSERT_EQ(g->model()->rowCount(), 3);
    EXPECT_EQ(g->model()->index(0, 1).data().toString(), "第1号");
    EXPECT_EQ(g->model()->index(0, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(170, 173, 4));
    EXPECT_EQ(g->model()->index(1, 1).data().toString(), "660202");
    // The current row is a line, not the header, and the memo still has to show the note of the
    // entry it belongs to.
    g->view()->setCurrentIndex(g->model()->index(1, 0));
    EXPECT_EQ(w.memo(EntryKind::Adjusting)->toPlainText(), "补记差旅费");
    if (fetch::testing::saveScreenshot(w, "Tzbbf5.png"))
        w.hide();

    // Adopted totals through the roll-up; 调整 clear shows the others unstored.
    w.showSummary();
    ASSERT_EQ(g->model()->rowCount(), 2);
    // Rows are ordered by code, 1221 before 660202. The summary has the code in column 0, where
    // the detail view has it in column 1.
    EXPECT_EQ(g->model()->index(1, 0).data().toString(), "660202");
    EXPECT_EQ(stale(db), "否");
    // The entry posts 1200 on 660202, so finding it on the parent 6602 shows that the roll-up ran
    // as well as the sum.
    EXPECT_NEAR(column(db, "TJF", "6602"), 1200, 0.001);
    // In Qt setChecked does not emit clicked, so the handler is called by hand after the box is
    // changed.
    w.adoptedBox()->setChecked(false);
    w.adoptedClicked();
    ASSERT_EQ(g->model()->rowCount(), 2);
    EXPECT_EQ(g->model()->index(0, 0).data().toString(), "1002");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM ztzfl1 WHERE kmbh = '1002'").toInt(), 0);
    EXPECT_DOUBLE_EQ(column(db, "TJF", "1002"), before);

    // Deleting works in the detail view only and marks the totals stale.
    w.adoptedBox()->setChecked(true);
    w.showDetail();
    g->view()->setCurrentIndex(g->model()->index(0, 0));
    w.deleteLine(EntryKind::Adjusting);  // a header row: nothing
    EXPECT_EQ(g->model()->rowCount(), 3);
    EXPECT_EQ(stale(db), "否");
    g->view()->setCurrentIndex(g->model()->index(2, 0));
    w.deleteLine(EntryKind::Adjusting);
    EXPECT_EQ(g->model()->rowCount(), 2);
    EXPECT_EQ(stale(db), "是");
    // Cleared again so that the next 是 can only come from deleteEntry and not from the line
    // deleted before.
    db.exec("UPDATE ztzflk3 SET ztzflhzwork = '否'");
    // The remaining line is enough to name the entry; its header goes with it, and the grid ends
    // empty.
    g->view()->setCurrentIndex(g->model()->index(1, 0));
    w.deleteEntry(EntryKind::Adjusting);
    EXPECT_EQ(g->model()->rowCount(), 0);
    EXPECT_EQ(stale(db), "是");

    // The level-1 option is stored at once and the summary runs with it.
    store.replaceAll({{place(3), {1, 1, 1}, {{"660202", "差旅费", "调", 5, 0, 2}, {"1221", "其他应收款", "调", 0, 5, 3}},
                       "", "调整"}},
                     {});
    w.levelOneBox()->setChecked(true);
    w.levelOneClicked();
    EXPECT_EQ(db.scalar("SELECT ztzflhz FROM ztzflk3").toString(), "是");
    // The window was in the detail view, so the click on the option must also have switched it to
    // the summary.
    ASSERT_TRUE(w.inSummary());
    EXPECT_EQ(g->model()->index(1, 0).data().toString(), "6602");
    // The option lives in the shared project database, so it is put back for whatever runs next.
    w.levelOneBox()->setChecked(false);
    w.levelOneClicked();
}

TEST(EnteredAdjustments, EntriesAreNumberedAndTheRecomputeFoldsThemIn)
{
    PaperProject &s = sample();
    testkit::ScriptedDialogsGuard dialogs;
    db::Database &db = *s.db;
    // Numbers follow on from what the table holds; emptied, the first accepted entry becomes 1.
    db.exec("DELETE FROM ztzflk2lrbb");
    db.exec("UPDATE ztzflk3 SET ztzflhz = '否'");
    Tzlrbbtzf0 list(db, s.site.workpath);

    struct Case {
        const char *name;
        QVector<QVector<QVariant>> lines;  // code, name, debit, credit
        QString refusal;
        int number;  // 0: nothing added
    };
    // The order matters: a refused entry uses up no number, so the last case gets 2 although it is
    // the third with lines. A difference of 0.02 is refused, one of 0.005 (50.005 against 50) is
    // accepted.
    const Case cases[] = {
        {"empty", {}, "", 0},
        {"first", {{"1122", "应收账款", 300.0, 0.0}, {"1221", "其他应收款", 0.0, 300.0}}, "", 1},
        {"0.02 out", {{"1122", "应收账款", 10.02, 0.0}, {"1221", "其他应收款", 0.0, 10.0}}, "借贷不平", 0},
        {"0.005 out", {{"100201", "工商银行", 50.005, 0.0}, {"2202", "应付账款", 0.0, 50.0}}, "", 2},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Without this, last() could return the refusal of an earlier case.
        dialogs->shown.clear();
        Tzlrbbtzf1 editor(db, s.site.workpath);
        if (QString(k.name) == "first")
            editor.Button1Click();  // 科目刷新
        for (const auto &l : k.lines) {
            ASSERT_TRUE(editor.addNode(l[0].toString() + "-" + l[1].toString()));
            QAbstractItemModel *m = editor.grid()->model();
            // addNode appends its row at the end, so the amounts go into the last one.
            const int row = m->rowCount() - 1;
            m->setData(m->index(row, 2), l[2].toString());
            m->setData(m->index(row, 3), l[3].toString());
        }
        // The quote mark would break a statement that pasted the note into its SQL; the stored
        // text is read back after the loop.
        editor.note()->setPlainText(QString("备注'%1").arg(k.name));
        if (k.lines.size() == 2)
            EXPECT_FALSE(editor.grid()->footerText(2).isEmpty());
        if (QString(k.name) == "first" && fetch::testing::saveScreenshot(editor, "Tzlrbbtzf1.png"))
            editor.hide();
        editor.accept();  // 确定
        EXPECT_EQ(dialogs->last(), k.refusal);
        EXPECT_EQ(editor.added(), k.number);
        // bh3 is NULL on the header row, which carries the number as text.
        if (k.number > 0)
            EXPECT_EQ(db.scalar("SELECT sjjd FROM ztzflk2lrbb WHERE bh = ?1 AND bh3 IS NULL", {k.number}).toString(),
                      QString("第%1").arg(k.number));
    }
    EXPECT_EQ(db.scalar("SELECT MAX(bh) FROM ztzflk2lrbb").toInt(), 2);
    EXPECT_EQ(db.scalar("SELECT sm FROM ztzflk2lrbb WHERE bh = 1 AND bh3 = 2").toString(), "备注'first\r\n");

    list.recompute();
    EXPECT_EQ(list.grid()->model()->rowCount(), 4);
    // The sums of the entries are money to the cent: 50.005 counts as 50.01.
    for (const auto &[code, jf, df] : {std::tuple{"1122", 300.0, 0.0}, std::tuple{"1221", 0.0, 300.0},
                                       std::tuple{"100201", 50.01, 0.0}, std::tuple{"2202", 0.0, 50.0}}) {
        SCOPED_TRACE(code);
        EXPECT_NEAR(column(db, "lrTJF", code), jf, 0.0001);
        EXPECT_NEAR(column(db, "lrTDF", code), df, 0.0001);
    }
    EXPECT_EQ(stale(db), "是");
    list.showDetail();
    // Two headers and four lines, where the totals above had four rows for four different
    // accounts.
    EXPECT_EQ(list.grid()->model()->rowCount(), 6);
    if (fetch::testing::saveScreenshot(list, "Tzlrbbtzf0.png"))
        list.hide();

    // The same through adtool: an unbalanced entry is refused, a balanced one
    // becomes 第3, and the recompute lists the totals.
    QTemporaryDir dir;
    auto entryFile = [&](const QString &name, double credit) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(QString("---调整分录---\n调整分录取数：------\n1122,应收账款,调,20,0\n1221,其他应收款,调,0,%1\n"
                        "调整分录备注：------\n工具\n调整分录有效：------\n调整\n")
                    .arg(credit)
                    .toUtf8());
        return f.fileName();
    };
    const QString key = s.project.key;
    testkit::ToolRun r = s.adtool({"adjust", "entered", "--project", key, "--add", entryFile("bad.txt", 19.98)});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("借贷不平")) << r.err.toStdString();
    r = s.adtool({"adjust", "entered", "--project", key, "--add", entryFile("good.txt", 20)});
    // The refused file took no number, so this entry follows directly on the editor's 2.
    EXPECT_TRUE(r.out.contains("第3号")) << r.out.toStdString() << r.err.toStdString();
    r = s.adtool({"adjust", "entered", "--project", key, "--recompute"});
    // 300 from the first editor entry plus 20 from this file.
    EXPECT_TRUE(r.out.contains("1122\t\t320.00\t0.00")) << r.out.toStdString();
    EXPECT_NEAR(column(db, "lrTJF", "1122"), 320, 0.0001);
    r = s.adtool({"adjust", "entered", "--project", key, "--list"});
    EXPECT_TRUE(r.out.contains("第3\t")) << r.out.toStdString();
}

} // namespace
