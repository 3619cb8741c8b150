// The entry editor and the reclassification maker: the editor as 制作 opens
// it at a paper cell, and the maker's pairs, candidates and written lines on
// a small ledger of their own.
#include "platform/ui/data_grid.h"
#include "platform/ui/text_fit.h"
#include "reports/entry_editor_window.h"
#include "reports/entry_store.h"
#include "reports/fetch_hooks.h"
#include "reports/hooked_paper_fixture.h"
#include "reports/reclass_maker.h"
#include "reports/reclass_maker_window.h"
#include "testkit/cut_texts.h"
#include "testkit/event_wait.h"
#include "testkit/frame_wait.h"
#include "testkit/hardware_input.h"
#include "testkit/mouse_drag.h"
#include "testkit/screenshots.h"
#include "testkit/scripted_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::reports;
using fetch::testing::PaperProject;

namespace {

// The adjusting part holds 1122 with debit 100 and 6001 with credit 100, so it balances, and its
// flag is 不调整. The reclassifying part has both labels but no lines and the flag 调整. The two parts
// thus differ in lines and in flag, and a mix-up between them would show.
const QString kOld = QStringLiteral(
    "---调整分录---\r\n调整分录取数：------\r\n1122,应收账款,调,100,\r\n6001,主营业务收入,不调,,100\r\n"
    "调整分录备注：------\r\n补记收入\r\n调整分录有效：------\r\n不调整\r\n重分类取数：------\r\n重分类备注：------\r\n"
    "重分类有效：------\r\n调整\r\n已取行数：3\r\n");

// Searches all levels and takes the first match, or nullptr when there is none. Callers pass the
// dash as well: "1001-" finds account 1001 itself, while a bare "1001" could also match a
// sub-account such as 100101.
QTreeWidgetItem *findNode(QTreeWidget *tree, const QString &prefix)
{
    const auto found = tree->findItems(prefix, Qt::MatchStartsWith | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Takes one editor through its whole life without showing it: open on an existing text, add a
// line, be refused at closing, delete the line, close and store. The steps build on each other, so
// their order matters.
TEST(EntryEditor, OpensOnTheTextAddsFromTheTreeAndChecksTheBalanceOnClose)
{
    PaperProject &s = sample();
    testkit::ScriptedDialogsGuard dialogs;
    const EntryPlace place = EntryPlace::paperCell(s.site.workpath, s.project.key, s.phase, "货币资金", "A", {5, 3});
    // The tests work on a shared project, so entries stored by an earlier one are removed before
    // counts are compared.
    EntryStore(*s.db).replaceAll({}, {});
    Tzbbf6 editor(*s.db, s.site.workpath, 1, place, fetch::formulaLines(kOld));
    editor.Button1Click();  // 科目刷新 builds the tree file
    ASSERT_GT(editor.tree()->topLevelItemCount(), 0);
    EXPECT_FALSE(editor.adoptedBox(EntryKind::Adjusting)->isChecked());
    EXPECT_TRUE(editor.adoptedBox(EntryKind::Reclassifying)->isChecked());
    EXPECT_EQ(editor.note(EntryKind::Adjusting)->toPlainText(), "补记收入");
    EXPECT_EQ(editor.grid(EntryKind::Adjusting)->model()->rowCount(), 2);
    // Column 3 is the debit: 100 from the first line and 0 from the second, whose amount stands in
    // the credit field. The empty reclassifying grid shows no footer at all.
    EXPECT_EQ(editor.grid(EntryKind::Adjusting)->footerText(3), "100.00");
    EXPECT_FALSE(editor.grid(EntryKind::Reclassifying)->footerVisible());

    // A double click before any grid was clicked adds nothing.
    QTreeWidgetItem *cash = findNode(editor.tree(), "1001-");
    ASSERT_TRUE(cash);
    editor.TreeView1DblClick(cash);
    EXPECT_EQ(editor.grid(EntryKind::Reclassifying)->model()->rowCount(), 0);
    // The clicked grid becomes the target of the next double click in the tree; the same call that
    // added nothing above now adds a line.
    editor.gridClicked(EntryKind::Reclassifying);
    editor.TreeView1DblClick(cash);
    EXPECT_EQ(editor.grid(EntryKind::Reclassifying)->model()->rowCount(), 1);
    // Read from the editing table itself, which shows that the line is in the database before the
    // editor closes. It carries the default mark and the first line number.
    EXPECT_EQ(s.db->rows("SELECT kmbh, dbt, bh FROM ztzflk1cfl").value(0), (QVariantList{"1001", "调", 1}));

    // Out of balance: the dialog stays open and stores nothing.
    QAbstractItemModel *m = editor.grid(EntryKind::Reclassifying)->model();
    // A debit of 0.02 against no credit is just beyond the 0.01 that the balance check lets pass.
    m->setData(m->index(0, 3), "0.02");
    editor.accept();
    EXPECT_EQ(dialogs->last(), "重分类借贷不平");
    EXPECT_FALSE(editor.result().accepted);
    EXPECT_EQ(s.db->scalar("SELECT COUNT(*) FROM ztzflk2cfl").toInt(), 0);

    // Deleting the line closes that grid's sums; the close then stores.
    editor.grid(EntryKind::Reclassifying)->view()->setCurrentIndex(m->index(0, 0));
    // Works on the grid's current row, hence the index set just before. With the 0.02 line gone
    // the reclassifying part is empty and counts as balanced.
    editor.deleteCurrentLine(EntryKind::Reclassifying);
    EXPECT_FALSE(editor.grid(EntryKind::Reclassifying)->footerVisible());
    editor.accept();
    ASSERT_TRUE(editor.result().accepted);
    EXPECT_EQ(editor.result().tzyn, "不调整");
    // An entry flagged 不调整 is stored like any other; the flag travels with it in yn and the single
    // line's mark 不调 in dbt. Neither keeps the rows out of the table.
    const auto stored = EntryStore(*s.db).entries(EntryKind::Adjusting);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].yn, "不调整");
    EXPECT_EQ(stored[0].lines.size(), 2);
    EXPECT_EQ(stored[0].lines[1].dbt, "不调");
    // The reclassifying box is ticked, yet a part without lines stores no row, not even a header.
    EXPECT_EQ(s.db->scalar("SELECT COUNT(*) FROM ztzflk2cfl").toInt(), 0);

    if (fetch::testing::saveScreenshot(editor, "Tzbbf6.png"))
        editor.hide();
}

// The editor as a user meets it on a new place: a click on the empty
// adjusting grid, accounts double-clicked in the tree, amounts typed into the
// cells, 确定 to close; the entry is stored. Both grids show several lines.
TEST(EntryEditor, ByMouseFromAnEmptyGridToAStoredEntry)
{
    // As the program keeps them: grid titles widened.
    ui::keepTextsWhole();
    PaperProject &s = sample();
    testkit::ScriptedDialogsGuard dialogs;
    const EntryPlace place = EntryPlace::paperCell(s.site.workpath, s.project.key, s.phase, "货币资金", "A", {7, 3});
    EntryStore(*s.db).replaceAll({}, {});
    // The empty text stands for a cell that has no entry yet, so both grids open without lines.
    Tzbbf6 editor(*s.db, s.site.workpath, 1, place, {});
    editor.show();
    ASSERT_TRUE(testkit::waitForFrame(&editor)) << "the window manager never framed the editor";
    // In front with the focus, as the user's first click in it leaves it.
    editor.activateWindow();
    // The amounts are later typed into whatever widget has the focus, and Qt reports a focus
    // widget just for the active window. Without this wait the typing could find none.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor, 60000));
    // 科目刷新, clicked again as a user would who saw the tree stay empty:
    // on a loaded X server a click now and then lands before the window is
    // ready for it.
    auto *refresh = editor.findChild<QPushButton *>("Button1");
    // Clicks at most three times and stops as soon as the tree has nodes; each round waits up to
    // five seconds for them.
    for (int i = 0; i < 3 && editor.tree()->topLevelItemCount() == 0; ++i) {
        testkit::mouseClick(refresh, Qt::LeftButton);
        (void)QTest::qWaitFor([&] { return editor.tree()->topLevelItemCount() > 0; }, 5000);
    }
    ASSERT_GT(editor.tree()->topLevelItemCount(), 0);
    ui::DataGrid *grid = editor.grid(EntryKind::Adjusting);
    QTableView *view = grid->view();
    ASSERT_EQ(view->model()->rowCount(), 0);
    for (ui::DataGrid *g : {grid, editor.grid(EntryKind::Reclassifying)}) {
        // The number of default-height rows that fit into the visible area, rounded down. It is
        // measured while the grids are still empty, so it does not depend on their content.
        const int rows = (g->view()->viewport()->height()) / g->view()->verticalHeader()->defaultSectionSize();
        EXPECT_GE(rows, 4) << "a grid shows only " << rows << " lines";
    }

    using testkit::doubleClick;
    // Makes the adjusting grid the target of the double clicks that follow. The grid has no rows
    // yet, so the click has to land on the bare viewport.
    testkit::mouseClick(view->viewport(), Qt::LeftButton, {}, view->viewport()->rect().center());
    for (const char *account : {"1122-", "6001-"}) {
        QTreeWidgetItem *node = findNode(editor.tree(), QString::fromLatin1(account));
        ASSERT_TRUE(node) << account;
        // The item's rectangle is given in viewport coordinates, so a node outside the visible
        // part has to be scrolled in first or the double click would miss it.
        editor.tree()->scrollToItem(node);
        doubleClick(editor.tree()->viewport(), editor.tree()->visualItemRect(node).center());
    }
    ASSERT_EQ(view->model()->rowCount(), 2);
    // The double click opens the cell's editor, which then holds the focus. Ctrl+A selects the old
    // figure so that the typing replaces it, and Return commits it to the model. A failed
    // assertion in here leaves just this lambda, not the test.
    const auto typeAmount = [&](int row, int column, const QString &amount) {
        const QRect cell = view->visualRect(view->model()->index(row, column));
        doubleClick(view->viewport(), cell.center());
        QWidget *editorWidget = QApplication::focusWidget();
        ASSERT_NE(editorWidget, nullptr);
        testkit::keyClick(editorWidget, Qt::Key_A, Qt::ControlModifier);
        testkit::keyClicks(editorWidget, amount);
        testkit::keyClick(editorWidget, Qt::Key_Return);
    };
    // Debit in column 3 of the first line, credit in column 4 of the second. The equal amounts let
    // 确定 close without a balance message.
    typeAmount(0, 3, "250");
    typeAmount(1, 4, "250");
    // Measured once the window manager has framed it and the layout has settled.
    ASSERT_TRUE(testkit::waitForFrame(&editor)) << "the window manager never framed the editor";
    QList<testkit::CutText> cuts;
    // Asks again until no text is cut or a minute has passed. The last result stays in cuts, so a
    // failure can name the texts concerned.
    testkit::waitFor([&] { return (cuts = testkit::cutTexts(&editor)).isEmpty(); }, 60000);
    EXPECT_TRUE(cuts.isEmpty()) << testkit::describe(cuts).toStdString();
    editor.repaint();
    QCoreApplication::processEvents();
    // Taken before 确定 is clicked, since the window is gone afterwards.
    testkit::saveScreen(testkit::screenName(&editor));
    testkit::mouseClick(editor.findChild<QPushButton *>("OkButton"), Qt::LeftButton);
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->last().toStdString();
    ASSERT_TRUE(editor.result().accepted);
    const auto stored = EntryStore(*s.db).entries(EntryKind::Adjusting);
    ASSERT_EQ(stored.size(), 1);
    ASSERT_EQ(stored[0].lines.size(), 2);
    EXPECT_EQ(stored[0].lines[0].kmbh, "1122");
    EXPECT_DOUBLE_EQ(stored[0].lines[0].jf, 250);
    EXPECT_DOUBLE_EQ(stored[0].lines[1].df, 250);
}

// Only 确定 stores: 取消, Esc and the window's close button (the X) leave the
// place as it was, though the lines were made and balance.
TEST(EntryEditor, CancelEscAndTheCloseButtonStoreNothing)
{
    PaperProject &s = sample();
    testkit::ScriptedDialogsGuard dialogs;
    const EntryPlace place = EntryPlace::paperCell(s.site.workpath, s.project.key, s.phase, "货币资金", "A", {11, 3});
    // Each case pairs a way of closing with whether it must store. The 确定 row is the
    // counter-check: the same lines do get stored by it, so the empty results of the other three
    // come from how the window was closed and not from the lines.
    struct Case {
        const char *how;
        std::function<void(Tzbbf6 &)> close;
        bool stored;
    } cases[] = {
        {"取消", [](Tzbbf6 &e) { testkit::mouseClick(e.findChild<QPushButton *>("CancelButton"), Qt::LeftButton); }, false},
        {"Esc", [](Tzbbf6 &e) { testkit::keyClick(&e, Qt::Key_Escape); }, false},
        {"X", [](Tzbbf6 &e) { e.windowHandle()->close(); }, false},
        {"确定", [](Tzbbf6 &e) { testkit::mouseClick(e.findChild<QPushButton *>("OkButton"), Qt::LeftButton); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        EntryStore(*s.db).replaceAll({}, {});
        Tzbbf6 editor(*s.db, s.site.workpath, 1, place, {});
        editor.show();
        // The close button's case needs the native window behind windowHandle(), which exists once
        // the editor has been shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        editor.Button1Click();
        editor.gridClicked(EntryKind::Adjusting);
        ASSERT_TRUE(editor.addNode(QStringLiteral("1122-应收账款"), EntryKind::Adjusting));
        ASSERT_TRUE(editor.addNode(QStringLiteral("6001-主营业务收入"), EntryKind::Adjusting));
        QAbstractItemModel *m = editor.grid(EntryKind::Adjusting)->model();
        // 80 on both sides: an unbalanced entry would be refused anyway and would prove nothing
        // about the way of closing.
        m->setData(m->index(0, 3), "80");
        m->setData(m->index(1, 4), "80");
        c.close(editor);
        EXPECT_FALSE(editor.isVisible());
        // The editor's own result and the table are checked separately, because a close could
        // report a refusal and still have written rows.
        EXPECT_EQ(editor.result().accepted, c.stored);
        EXPECT_EQ(EntryStore(*s.db).entries(EntryKind::Adjusting).size(), c.stored ? 1 : 0);
        EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->last().toStdString();
    }
}

// 制作 at a cell: the engine opens the installed editor, which closes with
// the lines it shows; the paper then carries the entry.
TEST(EntryEditor, MakeAtACellOpensTheEditor)
{
    PaperProject &s = sample();
    testkit::ScriptedDialogsGuard dialogs;
    const QString book = "调整分录制作";
    s.addPaper(book, {"A"});
    EntryStore(*s.db).replaceAll({}, {});
    office::Appbook excel;
    fetch::FetchContext c = s.context(book);
    office::Workbook *wb = excel.item(excel.open(s.file(book)));
    // C4 is row 4, column 3. The same cell comes back below in the place's "A!r4c3" and as the
    // position of the comment.
    wb->sheet(0)->setActiveCell(*office::parseCell("C4"));
    excel.activate(wb);
    fetch::Tzworkf1 e(*s.db, excel, c);
    // Stands in for the question and message windows: every question is answered yes, and messages
    // are gathered in said, which has to stay empty.
    e.confirm = [](const QString &) { return true; };
    QStringList said;
    e.message = [&](const QString &m) { said << m; };
    e.zini();
    bool opened = false;
    // Must be queued before zsetexeclgs, which does not return while the modal editor is open. The
    // timer fires inside the editor's own event loop and plays the user there.
    QTimer::singleShot(0, [&] {
        auto *editor = qobject_cast<Tzbbf6 *>(QApplication::activeModalWidget());
        ASSERT_TRUE(editor);
        opened = true;
        // The lines go straight into the editing table, past the editor's widgets. The two updates
        // below address them as 1 and 2, which holds because the table has no lines when the
        // editor opens on a new cell.
        EntryStore(*s.db).addEditingLine(EntryKind::Adjusting, "1122", "应收账款");
        EntryStore(*s.db).addEditingLine(EntryKind::Adjusting, "6001", "主营业务收入");
        s.db->exec("UPDATE ztzflk1 SET jf = 10 WHERE bh = 1");
        s.db->exec("UPDATE ztzflk1 SET df = 10 WHERE bh = 2");
        // Ends the modal loop, which lets zsetexeclgs go on and write the entry into the paper.
        editor->done(QDialog::Accepted);
    });
    e.zsetexeclgs(fetch::AdjustingEntry);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(said.isEmpty()) << said.join(' ').toStdString();
    const auto stored = EntryStore(*s.db).entries(EntryKind::Adjusting);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].place.sheetname, "A!r4c3");
    // Opened anew from disk, so the checks below see what was saved and not the workbook still
    // held in memory.
    auto saved = office::Workbook::open(s.file(book));
    const auto comment = saved->sheet(0)->comment(4, 3);
    ASSERT_TRUE(comment);
    // The unused side is written out as 0, where the text at the top of these tests leaves it
    // empty.
    EXPECT_TRUE(comment->text.contains("1122,应收账款,调,10,0")) << comment->text.toStdString();
    // The table's 编号 is the number the entry is listed under, not a count of its lines.
    EXPECT_EQ(saved->sheet(0)->displayText(4, 8), QStringLiteral("编号"));
    EXPECT_EQ(saved->sheet(0)->displayText(5, 8), QString::number(stored[0].id.bh));
}

// ---- the reclassification maker on a ledger of its own (levels 4, 6, 8)

struct Balance {
    // One account with its two balance figures. A case that gives just a code, such as {"1122"},
    // makes an account with zero balances, used as a side of a pair or as a parent.
    QString kmbh;
    double qmjfye = 0, qmdfye = 0;
};

// Replaces the ledger's accounts and last month inside a savepoint that the
// destructor rolls back, so the shared project keeps its books.
struct SmallLedger {
    db::Database &db;
    explicit SmallLedger(db::Database &d, const QVector<Balance> &balances) : db(d)
    {
        // Everything from here on can be undone as one, including what the code under test writes
        // through the same connection.
        db.exec("SAVEPOINT small_ledger");
        db.exec("DELETE FROM kmk");
        db.exec("DELETE FROM flz");
        db.exec("DELETE FROM zcflk1");
        db.exec("DELETE FROM ztzflk1cfl");
        // flzyf keeps its other rows. 209912 sorts after any earlier month, so the rows written to
        // flz under it stand for the last month.
        db.exec("INSERT INTO flzyf (yf) VALUES ('209912')");
        for (const Balance &b : balances) {
            db.execute("INSERT INTO kmk (kmbh, kmmc) VALUES (?1, ?2)", {b.kmbh, "科目" + b.kmbh});
            db.execute("INSERT INTO flz (yf, kmbh, kmmc, qmjfye, qmdfye) VALUES ('209912', ?1, ?2, ?3, ?4)",
                       {b.kmbh, "科目" + b.kmbh, b.qmjfye, b.qmdfye});
        }
    }
    // ROLLBACK TO undoes the changes but leaves the savepoint itself open; RELEASE then removes
    // it, so the next ledger starts afresh.
    ~SmallLedger()
    {
        db.exec("ROLLBACK TO small_ledger");
        db.exec("RELEASE small_ledger");
    }
    QVector<QVariantList> lines() { return db.rows("SELECT kmbh, jf, df, bh FROM ztzflk1cfl ORDER BY bh"); }
};

// Runs each case on its own ledger from pairs to written lines: register the pairs, collect the
// candidates, perhaps untake them, write back, then compare the editing table with the expected
// rows.
TEST(ReclassMaker, PairsCandidatesAndWrittenLines)
{
    db::Database &db = *sample().db;
    // The cases rely on code lengths 4, 6 and 8: 1122, 112201 and 11220101 are parent, child and
    // grandchild.
    ASSERT_EQ(db.rows("SELECT kmcd FROM kmcd ORDER BY bh").size(), 3);  // 4, 6, 8
    using Pairs = QVector<QStringList>;  // debit side, credit side ("" none)
    struct Case {
        const char *name;
        QVector<Balance> ledger;
        Pairs pairs;
        bool untakeAll;
        // Numbers go by the pair's position: the first pair has 2 and 3, the second 4 and 5. A
        // pair that writes nothing keeps its numbers, so in the first case 1221 and 2241 still get
        // 4 and 5.
        QVector<QVariantList> lines;  // kmbh, jf, df, bh
    };
    // In the levels case the 500 of 112201 is passed over because 11220101 lies below it, leaving
    // 200. The negative case adds 40, 60 and 5 to 105, taking accounts from both sides of the
    // pair. In the nested case 112201 fits both pairs; its 70 goes to the pair naming 112201, and
    // 1122 keeps the 30 of 112202.
    const Case cases[] = {
        {"0.05 writes nothing, 0.10 writes two",
         {{"1122"}, {"112201", 0, 0.05}, {"2203"}, {"1221"}, {"122101", 0, 0.10}, {"2241"}},
         {{"1122", "2203"}, {"1221", "2241"}},
         false,
         {{"1221", 0.10, 0.0, 4}, {"2241", 0.0, 0.10, 5}}},
        {"an incomplete pair goes",
         {{"1122"}, {"112201", 0, 300}, {"2203"}},
         {{"1122", ""}},
         false,
         {}},
        {"lowest level only (levels 4/6/8)",
         {{"1122"}, {"112201", 0, 500}, {"11220101", 0, 200}, {"2203"}},
         {{"1122", "2203"}},
         false,
         {{"1122", 200.0, 0.0, 2}, {"2203", 0.0, 200.0, 3}}},
        {"全不调 leaves the entry empty",
         {{"1122"}, {"112201", 0, 300}, {"2203"}},
         {{"1122", "2203"}},
         true,
         {}},
        {"a negative balance counts by its size",
         {{"1122"}, {"112201", -40, 0}, {"112202", 0, 60}, {"2203"}, {"220301", 0, -5}},
         {{"1122", "2203"}},
         false,
         {{"1122", 105.0, 0.0, 2}, {"2203", 0.0, 105.0, 3}}},
        {"a candidate under nested pairs counts once, with the longer code",
         {{"1122"}, {"112201", 0, 70}, {"112202", 0, 30}, {"2203"}, {"2241"}},
         {{"1122", "2203"}, {"112201", "2241"}},
         false,
         {{"1122", 30.0, 0.0, 2}, {"2203", 0.0, 30.0, 3}, {"112201", 70.0, 0.0, 4}, {"2241", 0.0, 70.0, 5}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Declared before the maker, so the maker is destroyed first and the rollback comes last.
        SmallLedger ledger(db, k.ledger);
        ReclassMaker maker(db);
        for (const QStringList &p : k.pairs) {
            // The debit side makes the pair, and the credit side is then attached to it by that
            // code. An empty second code skips this and leaves the pair incomplete.
            ASSERT_TRUE(maker.addDebitSide(p[0], "科目" + p[0]));
            if (!p[1].isEmpty())
                ASSERT_TRUE(maker.setCreditSide(p[0], "科目" + p[0], p[1], "科目" + p[1]));
        }
        maker.collect();
        if (k.untakeAll)
            maker.setAllTaken(false);
        maker.writeBack();
        const auto got = ledger.lines();
        // Stops the test on a different count, as the loop below reads the expected rows by the
        // same index.
        ASSERT_EQ(got.size(), k.lines.size());
        for (int i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i][0].toString(), k.lines[i][0].toString());
            EXPECT_NEAR(got[i][1].toDouble(), k.lines[i][1].toDouble(), 0.001);
            EXPECT_NEAR(got[i][2].toDouble(), k.lines[i][2].toDouble(), 0.001);
            EXPECT_EQ(got[i][3].toInt(), k.lines[i][3].toInt());
        }
        // Chosen by the beginning of the case's name, so a renamed case must keep it. The
        // incomplete pair has to be gone from the maker's list as well, not just yield no lines.
        if (QString(k.name).startsWith("an incomplete"))
            EXPECT_TRUE(maker.pairs().isEmpty());
    }
}

// Drives the window through the handlers its drops and buttons use: pairs first, then candidates,
// then writing.
TEST(ReclassMaker, TheWindowRefusesARepeatedDebitSideAndShowsThePairAmount)
{
    PaperProject &s = sample();
    testkit::ScriptedDialogsGuard dialogs;
    SmallLedger ledger(*s.db, {{"1122"}, {"112201", 0, 300}, {"112202", 0, 20.5}, {"2203"}, {"1221"}});
    Tzcflf1 maker(*s.db, s.site.workpath);
    // The arguments after the text are column and row. Column 0 with row -1, below the existing
    // rows, starts a new pair.
    maker.dropNode("1122-应收账款", 0, -1);
    // Same code under another name: the repetition is judged by the code, although the message
    // speaks of the name.
    maker.dropNode("1122-别名", 0, -1);
    EXPECT_EQ(dialogs->last(), "科目名重复");
    // Column 2 of row 0 takes the credit side and completes the first pair.
    maker.dropNode("2203-预收账款", 2, 0);
    maker.dropNode("1221-其他应收款", 1, 0);  // another column changes nothing
    EXPECT_EQ(s.db->rows("SELECT jkmbh, dkmbh FROM zcflk1").value(0), (QVariantList{"1122", "2203"}));
    maker.Button2Click();
    // The two sub-accounts of 1122 that carry credit balances, 300 and 20.5, which make the
    // footer's 320.50.
    EXPECT_EQ(maker.candidatesGrid()->model()->rowCount(), 2);
    EXPECT_EQ(maker.candidatesGrid()->footerText(2), "320.50");
    QAbstractItemModel *m = maker.candidatesGrid()->model();
    // Unticks the second candidate, 112202. The footer sums ticked rows, so 320.50 less 20.50
    // leaves 300.00.
    m->setData(m->index(1, 4), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(maker.candidatesGrid()->footerText(2), "300.00");
    maker.Button3Click();
    EXPECT_EQ(dialogs->last(), "完成");
    // The written debit follows the ticks: 300, not 320.5. It bears number 2, the first number of
    // the first pair.
    EXPECT_EQ(ledger.lines().value(0), (QVariantList{"1122", 300.0, 0.0, 2}));
    if (fetch::testing::saveScreenshot(maker, "Tzcflf1.png"))
        maker.hide();
}

} // namespace
