// The yellow line and the warning of a ledger older than the vouchers, in
// every kind of window that shows the books' figures, worked by clicks on an
// X display (ctest's stale_ledger_on_screen_*): the README's books, then
// other books converted beside the program, a ledger run killed half-way,
// and a whole ledger run. For each window and each read: how many boxes,
// what the line says, and whose figures it shows.
#include "analysis/ageing_window.h"
#include "analysis/summary_window.h"
#include "app/stale_ledger_line.h"
#include "testkit/frame_wait.h"
#include "testkit/hardware_input.h"
#include "workspace/menus_on_screen_fixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QProcess>
#include <QTableView>

using namespace ad;

namespace {

using app::onscreen::drain;
using app::onscreen::waitFor;

class StaleLedgerOnScreen : public app::MenusOnScreen {
protected:
    // The program's own boxes, shown and answered with a click on 确定; the
    // ledger's warnings among them counted.
    struct Boxes : QObject {
        QStringList stale;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() != QEvent::Show)
                return false;
            auto *box = qobject_cast<QMessageBox *>(o);
            if (!box || box->property("answered").toBool())
                return false;
            box->setProperty("answered", true);
            const QString text = box->text();
            if (text.startsWith(app::staleLedgerMessage()) || text.startsWith(app::unfinishedLedgerMessage()))
                stale << text;
            QPointer<QMessageBox> shown(box);
            QTimer::singleShot(0, box, [shown] {
                if (shown && !shown->buttons().isEmpty())
                    testkit::mouseClick(shown->buttons().first(), Qt::LeftButton);
            });
            return false;
        }
    };

    void SetUp() override
    {
        app::MenusOnScreen::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ui::Dialogs::setResponder(nullptr);
        qApp->installEventFilter(&boxes);
    }
    void TearDown() override
    {
        qApp->removeEventFilter(&boxes);
        ui::Dialogs::setResponder(std::shared_ptr<ui::Dialogs::Responder>(&*dialogs, [](auto *) {}));
        app::MenusOnScreen::TearDown();
    }

    static void click(QWidget *w)
    {
        ASSERT_TRUE(w && w->isVisible());
        testkit::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        drain();
    }
    static void typeInto(QLineEdit *e, const QString &text)
    {
        ASSERT_TRUE(e && e->isVisible());
        ASSERT_TRUE(testkit::typeOver(e, text)) << e->text().toStdString();
    }
    // Chooses an entry of a closed list with the arrow keys, as a user does.
    static void choose(QComboBox *box, const QString &text)
    {
        ASSERT_TRUE(box && box->isVisible());
        testkit::keyClick(box, Qt::Key_Home);
        for (int i = 0; i < box->count() && box->currentText() != text; ++i)
            testkit::keyClick(box, Qt::Key_Down);
        ASSERT_EQ(box->currentText(), text);
    }
    // What the window's grids and trees show, cell by cell (the first 400
    // rows).
    static QString figures(QWidget *w)
    {
        QStringList cells;
        std::function<void(QAbstractItemModel *, const QModelIndex &)> walk = [&](QAbstractItemModel *m,
                                                                                  const QModelIndex &parent) {
            for (int r = 0; r < m->rowCount(parent) && cells.size() < 400 * 8; ++r) {
                for (int c = 0; c < m->columnCount(parent); ++c)
                    cells << m->index(r, c, parent).data().toString();
                walk(m, m->index(r, 0, parent));
            }
        };
        for (QAbstractItemView *v : w->findChildren<QAbstractItemView *>())
            if (v->model() && v->isVisible() && !qobject_cast<QComboBox *>(v->parentWidget()))
                walk(v->model(), v->rootIndex());
        return cells.join('|');
    }

    Boxes boxes;
};

// One kind of window: how it opens and how a user makes it read again.
struct Row {
    const char *name;
    const char *handler;  // the bar's menu item that opens it
    const char *kind;     // the class of its window
    bool modal;           // the item blocks until it is closed
    // A read by clicks in the window; null for a window that reads as it opens.
    std::function<void(StaleLedgerOnScreen *, QWidget *)> read;
    bool ledger;      // its figures are the ledger's; else the conversion's
    bool kept;        // left open from one state of the books to the next
    bool amounts = true;  // shows amounts, which differ between the two books
};

// What one window showed in one state of the books.
struct Seen {
    int boxes = 0;       // the ledger's warnings of the first read
    int againBoxes = 0;  // of a second read, where the window reads again
    QString line, againLine, figures;
};

TEST_F(StaleLedgerOnScreen, EveryWindowSaysWhatItsFiguresAreOncePerBooksAndRead)
{
    const QString key = readmeKey;
    const QString booksB = install.tempPath() + "/books-b";
    {
        const QString sampledata = QFileInfo(testkit::adtoolPath()).absolutePath() + "/../sampledata/sampledata";
        QProcess generate;
        generate.start(sampledata, {"--size", "small", "--format", "sqlite", "--seed", "2", "--out", booksB});
        ASSERT_TRUE(generate.waitForFinished(-1));
        ASSERT_EQ(generate.exitCode(), 0) << generate.readAllStandardError().toStdString();
    }

    using Self = StaleLedgerOnScreen;
    const auto button = [](const char *name) {
        return [name](Self *, QWidget *w) { Self::click(w->findChild<QPushButton *>(name)); };
    };
    const std::vector<Row> rows = {
        {"余额表", "N8Click", "ad::books::TLBARF", false, button("Button1"), true, true},
        {"现金日记帐", "N112Click", "ad::books::Tzxjrjzf1", true, nullptr, true, false},
        {"科目变动", "N25Click", "ad::analysis::TWkmbdf", false,
         [](Self *, QWidget *w) {
             Self::typeInto(w->findChild<QLineEdit *>("Edit1"), "1002");
             Self::click(w->findChild<QPushButton *>("Button1"));
         },
         true, false},
        {"汇总分析", "N16Click", "ad::analysis::Tzxmhzf1", false,
         [](Self *, QWidget *w) {
             auto *summary = qobject_cast<analysis::Tzxmhzf1 *>(w);
             Self::choose(summary->ComboBox1(), QStringLiteral("计算库-分类帐"));
             Self::choose(summary->ComboBox2(), QStringLiteral("科目编号"));
             Self::click(w->findChild<QPushButton *>("Button1"));
         },
         true, false, false},  // its items: the same accounts in both books
        {"往来分析", "N15Click", "ad::analysis::Tzwlzf1", false, button("Button1"), false, true},
        {"第二个往来分析", "N15Click", "ad::analysis::Tzwlzf1", false, button("Button1"), false, true},
        {"产成品", "N34Click", "ad::analysis::Tzccpf1", false, button("Button3"), true, false},
        {"第二个科目变动", "N25Click", "ad::analysis::TWkmbdf", false,
         [](Self *, QWidget *w) {
             Self::typeInto(w->findChild<QLineEdit *>("Edit1"), "1002");
             Self::click(w->findChild<QPushButton *>("Button1"));
         },
         true, false},
        {"简式报表", "N86Click", "ad::reports::Tzjsbbf1", false, button("Button2"), true, false},
    };

    // Opens (or brings to the front) each window and reads as a user does.
    std::map<std::string, QPointer<QWidget>> open;
    const auto visit = [&](const Row &row) {
        SCOPED_TRACE(row.name);
        Seen seen;
        const int before = boxes.stale.size();
        const auto look = [&](QWidget *w) {
            if (row.read)
                row.read(this, w);
            drain();
            seen.boxes = boxes.stale.size() - before;
            seen.line = app::staleLedgerLineShown(w);
            seen.figures = figures(w);
            if (row.read) {
                const int again = boxes.stale.size();
                row.read(this, w);
                drain();
                seen.againBoxes = boxes.stale.size() - again;
                seen.againLine = app::staleLedgerLineShown(w);
            } else {
                seen.againLine = seen.line;
            }
        };
        if (row.modal) {
            whileModal(row.kind, [&] { clickMenu(row.handler); }, look);
            return seen;
        }
        // The window left open from the books' last state, worked as it is.
        if (QPointer<QWidget> kept = open[row.name]; row.kept && kept) {
            kept->raise();
            kept->activateWindow();
            drain();
            look(kept);
            return seen;
        }
        QList<QWidget *> earlier;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits(row.kind))
                earlier << w;
        clickMenu(row.handler);
        QWidget *w = nullptr;
        waitFor([&] {
            for (QWidget *t : QApplication::topLevelWidgets())
                if (t->isVisible() && t->inherits(row.kind) && !earlier.contains(t))
                    w = t;
            return w != nullptr;
        });
        if (!w) {
            ADD_FAILURE() << row.handler << " opened no " << row.kind;
            return seen;
        }
        testkit::waitForFrame(w);
        open[row.name] = w;
        look(w);
        return seen;
    };
    const auto closeAll = [&](bool keepKept) {
        for (const Row &row : rows)
            if (QPointer<QWidget> &w = open[row.name]; w && !(keepKept && row.kept))
                w->close();
        drain();
    };
    const auto visitAll = [&] {
        std::map<std::string, Seen> seen;
        for (const Row &row : rows)
            seen[row.name] = visit(row);
        closeAll(true);
        return seen;
    };

    // The README's books, current: no box, no line anywhere.
    const std::map<std::string, Seen> current = visitAll();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Seen &s = current.at(row.name);
        EXPECT_EQ(s.boxes + s.againBoxes, 0);
        EXPECT_EQ(s.line, QString());
        EXPECT_FALSE(s.figures.isEmpty()) << "the window showed no figures to compare";
    }

    // Other books converted beside the program, the ledger not run: each
    // window that reads the ledger says it once, whichever said it before,
    // and keeps the line over the last run's figures; the windows of the
    // converted tables show the new books with neither.
    ASSERT_EQ(testkit::runAdtool(install.root(), {"convert", "--project", key, "--source", booksB + "/books.db"}).code, 0);
    const std::map<std::string, Seen> converted = visitAll();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Seen &s = converted.at(row.name);
        EXPECT_EQ(s.boxes, row.ledger ? 1 : 0);
        EXPECT_EQ(s.againBoxes, 0) << "one box per read, once per conversion";
        EXPECT_EQ(s.line, row.ledger ? app::staleLedgerLineText() : QString());
        EXPECT_EQ(s.againLine, s.line);
        if (row.ledger) {
            EXPECT_EQ(s.figures, current.at(row.name).figures) << "the last ledger run's figures";
        } else if (row.amounts) {
            EXPECT_NE(s.figures, current.at(row.name).figures) << "the new conversion's figures";
        }
    }

    // A ledger run killed half-way: the line says the run did not finish,
    // and every window that reads the ledger says so once more.
    // Killed at the first commit after the run marked the books as begun; an
    // earlier kill leaves them as they were.
    for (int at = 2; at < 60 && !app::ledgerRunUnfinished(*app::dataModule().database(app::state().xmalias)); ++at) {
        const testkit::KilledRun killed = testkit::runAdtoolKilledAt(
            {"--home", install.root(), "ledger", "--project", key}, at, {}, install.tempPath());
        ASSERT_TRUE(killed.crashed || killed.code != 0) << "the ledger run ended before commit " << at;
    }
    ASSERT_TRUE(app::ledgerRunUnfinished(*app::dataModule().database(app::state().xmalias)));
    const std::map<std::string, Seen> unfinished = visitAll();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Seen &s = unfinished.at(row.name);
        EXPECT_EQ(s.boxes, row.ledger ? 1 : 0);
        EXPECT_EQ(s.againBoxes, 0);
        EXPECT_EQ(s.line, row.ledger ? app::unfinishedLedgerLineText() : QString());
        EXPECT_EQ(s.againLine, s.line);
        if (!row.ledger) {
            EXPECT_EQ(s.figures, converted.at(row.name).figures);
        }
    }
    ASSERT_FALSE(boxes.stale.isEmpty());
    EXPECT_TRUE(boxes.stale.last().contains(app::unfinishedLedgerMessage())) << boxes.stale.last().toStdString();

    // The whole ledger run: no box, no line, the new books' figures.
    ASSERT_EQ(testkit::runAdtool(install.root(), {"ledger", "--project", key}).code, 0);
    const std::map<std::string, Seen> rebuilt = visitAll();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Seen &s = rebuilt.at(row.name);
        EXPECT_EQ(s.boxes + s.againBoxes, 0);
        EXPECT_EQ(s.line, QString());
        if (row.ledger && row.amounts) {
            EXPECT_NE(s.figures, current.at(row.name).figures) << "the rebuilt ledger's figures";
        } else if (!row.ledger) {
            EXPECT_EQ(s.figures, converted.at(row.name).figures);
        }
    }
    closeAll(false);
}

} // namespace
