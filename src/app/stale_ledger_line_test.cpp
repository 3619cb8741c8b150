// Which window gets the stale-ledger line when a read passes the gate: only
// a window that shows figures, and the one the figures are read for.
#include "app/books_generation.h"
#include "app/stale_ledger_line.h"
#include "testkit/scripted_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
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
