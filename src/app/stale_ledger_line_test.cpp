// Which window gets the stale-ledger line when a read passes the gate: only
// a window that shows figures, and the one the figures are read for.
#include "app/books_generation.h"
#include "app/data_changed_line.h"
#include "app/stale_ledger_line.h"
#include "platform/db/query_model.h"
#include "testkit/scripted_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <optional>

using namespace ad;

namespace {

// A ledger older than its vouchers: FLZ built from generation 0, the
// vouchers converted once since.
db::DatabasePtr staleBooks()
{
    auto db = db::Database::openMemory();
    db->exec("CREATE TABLE FLZ (KMBH TEXT, QMJFYE REAL)");
    db->exec("INSERT INTO FLZ VALUES ('1001', 10)");
    app::recordLedgerBuilt(*db, 0);
    app::markVouchersConverted(*db);
    return db;
}

// A top-level window with a button, clicked as a user clicks it.
struct ClickedWindow {
    QDialog window;
    QPushButton *button = new QPushButton(QStringLiteral("按钮"), &window);
    explicit ClickedWindow(const QString &title)
    {
        window.setWindowTitle(title);
        (new QVBoxLayout(&window))->addWidget(button);
        window.resize(300, 200);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void click() { QTest::mouseClick(button, Qt::LeftButton); }
};

} // namespace

TEST(StaleLedgerLine, GoesOnlyOnTheWindowThatShowsTheFigures)
{
    testkit::ScriptedDialogsGuard dialogs;
    struct Case {
        const char *name;
        bool markedNoFigures;  // the window clicked last shows no figures
        bool readForAnother;   // the read names the window it shows its figures in
        bool lineOnClicked, lineOnOther;
    } cases[] = {
        {"a figures window read in", false, false, true, false},
        {"a window of buttons clicked, figures shown elsewhere", true, true, false, true},
        {"a window of buttons clicked, nothing named", true, false, false, false},
        {"a figures window clicked, another window read for", false, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto db = staleBooks();
        ClickedWindow clicked(QStringLiteral("点击的窗口"));
        if (c.markedNoFigures)
            app::markShowsNoFigures(&clicked.window);
        QDialog other;  // not shown yet, as a window reading in its constructor
        clicked.click();
        dialogs->shown.clear();
        {
            std::optional<app::ReadingFor> reading;
            if (c.readForAnother)
                reading.emplace(&other);
            db->scalar(app::ledgerSql(*db, "SELECT QMJFYE FROM {FLZ}"));
        }
        EXPECT_EQ(app::showsStaleLedgerLine(&clicked.window), c.lineOnClicked);
        EXPECT_EQ(app::showsStaleLedgerLine(&other), c.lineOnOther);
        // The auditor is told in every case.
        ASSERT_EQ(dialogs->shown.size(), 1);
        EXPECT_EQ(dialogs->last(), app::staleLedgerMessage());
        // A read for the window on a current ledger takes its line away.
        if (c.lineOnOther) {
            app::recordLedgerBuilt(*db, app::vouchersGeneration(*db));
            const app::ReadingFor reading(&other);
            db->scalar(app::ledgerSql(*db, "SELECT QMJFYE FROM {FLZ}"));
            EXPECT_FALSE(app::showsStaleLedgerLine(&other));
        }
    }
}

// One window read after read: a box only for books it was not yet told of
// (a new conversion, a ledger run that did not end), the line while its
// figures are an older ledger's, in the words of that state, and none after
// a read of other tables.
TEST(StaleLedgerLine, SaysOncePerStateOfTheBooksAndOnlyOverTheLedgersFigures)
{
    testkit::ScriptedDialogsGuard dialogs;
    auto db = staleBooks();
    db->exec("CREATE TABLE PZK (JF REAL)");
    ClickedWindow first(QStringLiteral("第一个窗口")), second(QStringLiteral("第二个窗口"));
    enum class Books { Same, Converted, Killed };
    struct Read {
        const char *name;
        Books books;         // what happened to the books before the read
        ClickedWindow *in;   // the window read for
        bool ledger;         // reads a ledger table; else the converted ones only
        int boxes;           // warnings of this read
        QString line;        // the window's line after it
    } reads[] = {
        {"the first read", Books::Same, &first, true, 1, app::staleLedgerLineText()},
        {"the same books again", Books::Same, &first, true, 0, app::staleLedgerLineText()},
        {"another window, after the first said it", Books::Same, &second, true, 1, app::staleLedgerLineText()},
        {"the vouchers only", Books::Same, &first, false, 0, QString()},
        {"the ledger again, same books", Books::Same, &first, true, 0, app::staleLedgerLineText()},
        {"after another conversion", Books::Converted, &first, true, 1, app::staleLedgerLineText()},
        {"after a killed ledger run", Books::Killed, &first, true, 1, app::unfinishedLedgerLineText()},
        {"the other window, killed run", Books::Same, &second, true, 1, app::unfinishedLedgerLineText()},
    };
    for (const Read &r : reads) {
        SCOPED_TRACE(r.name);
        if (r.books == Books::Converted)
            app::markVouchersConverted(*db);
        if (r.books == Books::Killed)
            app::markLedgerRunStarted(*db);
        r.in->click();
        dialogs->shown.clear();
        {
            const app::ReadingFor reading(&r.in->window);
            if (r.ledger) {
                // Two reads of the ledger in one: still one box.
                db->scalar(app::ledgerSql(*db, "SELECT QMJFYE FROM {FLZ}"));
                db->scalar(app::ledgerSql(*db, "SELECT COUNT(*) FROM {FLZ}"));
            } else {
                db->scalar("SELECT COUNT(*) FROM PZK");
            }
        }
        EXPECT_EQ(int(dialogs->shown.size()), r.boxes);
        EXPECT_EQ(app::staleLedgerLineShown(&r.in->window), r.line);
        if (r.boxes > 0 && r.books == Books::Killed) {
            EXPECT_TRUE(dialogs->last().contains(app::unfinishedLedgerMessage())) << dialogs->last().toStdString();
        }
    }
}

// A window whose tabs are read at different times (查账): each tab says what
// it shows, a read for one tab clears its lines alone, and the window
// answers with the lines of the tab in view. The box is said once for the
// window whichever tab reads first.
TEST(StaleLedgerLine, EachTabOfAWindowSaysWhichBooksItShows)
{
    testkit::ScriptedDialogsGuard dialogs;
    auto db = staleBooks();
    QDialog window;
    auto *tabs = new QTabWidget(&window);
    (new QVBoxLayout(&window))->addWidget(tabs);
    QWidget *pages[3];
    QWidget *grids[3];
    for (int i = 0; i < 3; ++i) {
        pages[i] = new QWidget;
        app::markBooksPart(pages[i]);
        grids[i] = new QPushButton(QStringLiteral("表"), pages[i]);
        tabs->addTab(pages[i], QStringLiteral("第%1页").arg(i + 1));
    }
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString stale = app::staleLedgerLineText();
    const QString kept = QStringLiteral("本表仍显示打开时读取的数据");
    struct Step {
        const char *name;
        int tab;            // the tab read for (in view while it reads)
        bool current;       // the ledger is current when it reads
        QString changed;    // what its grid says of the data after the read
        int boxes;
        QStringList lines;  // the stale line of each tab afterwards
    } steps[] = {
        {"the first tab reads the older ledger", 0, false, {}, 1, {stale, {}, {}}},
        {"a second tab reads it too: no second box", 1, false, {}, 0, {stale, stale, {}}},
        {"the ledger rebuilt, a third tab reads it", 2, true, {}, 0, {stale, stale, {}}},
        {"the second tab read again clears only its own", 1, true, {}, 0, {stale, {}, {}}},
        {"the first tab's grid keeps the rows it read", 0, true, kept, 0, {stale, {}, {}}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        if (s.current)
            app::recordLedgerBuilt(*db, app::vouchersGeneration(*db));
        tabs->setCurrentIndex(s.tab);
        dialogs->shown.clear();
        if (s.changed.isEmpty()) {
            const app::ReadingFor reading(grids[s.tab]);
            db->scalar(app::ledgerSql(*db, "SELECT QMJFYE FROM {FLZ}"));
        } else {
            app::showDataChangedLine(grids[s.tab], s.changed);
        }
        EXPECT_EQ(int(dialogs->shown.size()), s.boxes);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(app::staleLedgerLineShown(pages[i]), s.lines[i]) << "tab " << i;
            // The window answers for the tab in view.
            if (i == s.tab)
                EXPECT_EQ(app::staleLedgerLineShown(&window), s.lines[i]);
        }
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(app::dataChangedLineText(pages[i]), i == 0 ? kept : QString()) << "tab " << i;
    tabs->setCurrentIndex(1);
    EXPECT_EQ(app::dataChangedLineText(&window), QString()) << "the tab in view shows the books as they are";
    EXPECT_FALSE(app::showsStaleLedgerLine(&window));
    // Nothing of a tab's lines is the window's own.
    EXPECT_EQ(window.findChild<QLabel *>("staleLedgerLine", Qt::FindDirectChildrenOnly), nullptr);

    // A grid that read the whole current ledger again from the start (the
    // data changed under it) shows no stale line; the window's own line goes
    // once no tab keeps one.
    app::showStaleLedgerLine(&window);
    app::showStaleLedgerLine(pages[2]);
    const auto readAnew = [&](int tab) {
        app::showDataChangedLine(grids[tab], db::QueryModel::reloadedNotice());
        app::noteReadAnew(grids[tab], db);
    };
    readAnew(0);
    EXPECT_EQ(app::staleLedgerLineShown(pages[0]), QString());
    EXPECT_NE(window.findChild<QLabel *>("staleLedgerLine", Qt::FindDirectChildrenOnly), nullptr)
        << "another tab still shows the older ledger";
    readAnew(2);
    EXPECT_EQ(app::staleLedgerLineShown(pages[2]), QString());
    EXPECT_EQ(window.findChild<QLabel *>("staleLedgerLine", Qt::FindDirectChildrenOnly), nullptr);
    // Read again while the ledger is older than the vouchers: the line stays.
    app::markVouchersConverted(*db);
    app::showStaleLedgerLine(pages[1]);
    readAnew(1);
    EXPECT_EQ(app::staleLedgerLineShown(pages[1]), stale);
}

// Read again while a ledger run is under way: the line goes once the run
// ends whole, and stays where the grid has since kept older rows.
TEST(StaleLedgerLine, ARereadDuringALedgerRunCountsOnceTheRunEnds)
{
    auto db = staleBooks();
    QDialog reread, keptSince;
    auto *rereadGrid = new QPushButton(QStringLiteral("表"), &reread);
    auto *keptGrid = new QPushButton(QStringLiteral("表"), &keptSince);
    app::markLedgerRunStarted(*db);
    for (auto [window, grid] : {std::pair{&reread, rereadGrid}, std::pair{&keptSince, keptGrid}}) {
        window->show();
        app::showStaleLedgerLine(window);
        app::showDataChangedLine(grid, db::QueryModel::reloadedNotice());
        app::noteReadAnew(grid, db);
    }
    app::showDataChangedLine(keptGrid, db::QueryModel::keptNotice());
    QCoreApplication::processEvents();
    EXPECT_TRUE(app::showsStaleLedgerLine(&reread)) << "the run has not ended";
    app::recordLedgerBuilt(*db, app::vouchersGeneration(*db));
    app::markLedgerRunEnded(*db, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app::showsStaleLedgerLine(&reread); }, 10000));
    EXPECT_TRUE(app::showsStaleLedgerLine(&keptSince)) << "its rows are older than the run";
}
