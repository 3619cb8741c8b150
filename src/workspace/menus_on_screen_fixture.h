#pragma once

// Test support: the program on the README's project on an X display,
// worked through the workspace bar's menus as a user works them: a click
// on each title and item, modal windows looked at while they show, every
// window checked to be framed below the bar with no text cut, and a
// picture of the screen for docs/screenshots.
#include "app/app_state.h"
#include "app/books_generation.h"
#include "app/data_module.h"
#include "app/shell.h"
#include "app/window_registry.h"
#include "app/x11_dock.h"
#include "platform/office/appbook.h"
#include "platform/office/appword.h"
#include "platform/office/paper_window.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/job_window.h"
#include "platform/ui/text_fit.h"
#include "projects/audit_wizard.h"
#include "reports/fetch_hooks.h"
#include "testkit/cut_texts.h"
#include "testkit/file_dialog_typing.h"
#include "testkit/hardware_input.h"
#include "testkit/mouse_drag.h"
#include "testkit/screenshots.h"
#include "workspace/workspace_bar.h"
#include "workspace/workspace_on_screen_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <iostream>
#include <utility>
#include <vector>


namespace ad::app {

namespace onscreen {

// The wizard in front with the group of `phase` opened by a click: its
// paper tree, or nullptr (the failure said) when the group is missing.
inline QTreeWidget *openPhase(const QString &phase)
{
    auto *wizard = qobject_cast<projects::Tfrm_mhxm *>(app::shell().wizard);
    if (!wizard || !onscreen::waitFor([&] { return wizard->isVisible(); })) {
        ADD_FAILURE() << "审计向导 not shown";
        return nullptr;
    }
    wizard->raise();
    wizard->activateWindow();
    QAbstractButton *button = nullptr;
    for (QAbstractButton *b : wizard->outbar()->findChildren<QAbstractButton *>())
        if (b->text() == phase)
            button = b;
    if (!button) {
        ADD_FAILURE() << "no " << phase.toStdString() << " group";
        return nullptr;
    }
    // A click the server gave another window (one still in front of the
    // wizard) opens nothing: click again, as a user would, until it opens.
    if (!onscreen::waitFor([&] {
            if (wizard->outbar()->activeCaption() != phase)
                testkit::mouseClick(button);
            return wizard->outbar()->activeCaption() == phase;
        })) {
        ADD_FAILURE() << "the " << phase.toStdString() << " group did not open";
        return nullptr;
    }
    return wizard->jd_treeview();
}
// Asks the window manager for `w` as a click on its title bar does, again
// each second (as a user clicks again) until it is in front; with no
// manager, the window raises and activates itself.
inline bool bringToFront(QWidget *w)
{
    // With no manager the program's own request is the only one there is.
    if (!onscreen::underWindowManager()) {
        w->raise();
        w->activateWindow();
        return onscreen::waitFor([w] { return w->isActiveWindow(); });
    }
    return onscreen::waitFor([w] {
        if (!app::x11::activateAsUser(w))
            return false;
        return testkit::waitFor([w] { return w->isActiveWindow(); }, 1000);
    });
}

// A double click on `book` in the wizard's group `phase`, as the auditor
// opens a paper; false (the failure said) when the group does not list it.
inline bool doubleClickBook(const QString &phase, const QString &book)
{
    QTreeWidget *tree = openPhase(phase);
    QTreeWidgetItem *node = nullptr;
    onscreen::waitFor([&] {
        for (int i = 0; tree && tree->isVisible() && i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->text(0) == book)
                node = tree->topLevelItem(i);
        return node != nullptr;
    });
    if (!node) {
        ADD_FAILURE() << "no " << book.toStdString() << " in " << phase.toStdString();
        return false;
    }
    tree->scrollToItem(node);
    testkit::doubleClick(tree->viewport(), tree->visualItemRect(node).center());
    return true;
}
// The window of the wizard's open workbook whose title holds `title`.
inline QWidget *paperWindow(const QString &title)
{
    auto *wizard = qobject_cast<projects::Tfrm_mhxm *>(app::shell().wizard);
    office::Appbook *excel = wizard ? wizard->Appbook : nullptr;
    for (int i = 1; excel && i <= excel->count(); ++i)
        if (excel->item(i)->title().contains(title))
            return excel->window(excel->item(i));
    return nullptr;
}
// A double click on a workbook of the group: its window, shown and framed,
// or nullptr (the failure said).
inline office::PaperWindow *openPaper(const QString &phase, const QString &book)
{
    if (!doubleClickBook(phase, book))
        return nullptr;
    office::PaperWindow *paper = nullptr;
    if (!onscreen::waitFor([&] {
            paper = qobject_cast<office::PaperWindow *>(paperWindow(book));
            return paper && paper->isVisible();
        })) {
        ADD_FAILURE() << book.toStdString() << " never opened";
        return nullptr;
    }
    EXPECT_TRUE(testkit::waitForFrame(paper)) << "the window manager never framed the paper";
    return paper;
}
} // namespace onscreen

class MenusOnScreen : public WorkspaceOnScreen {
protected:
    void SetUp() override
    {
        if (const QString missing = onscreen::whyNoDisplay(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        ASSERT_TRUE(onscreen::managerStarted()) << "openbox never started";
        WorkspaceOnScreen::SetUp();
        reports::installFetchHooks();  // as the program does at start
        openReadmeProject(install.tempPath() + "/books", amountsTimes());
    }
    // The client's amounts as the books carry them, or scaled.
    virtual double amountsTimes() const { return 1; }
    void TearDown() override
    {
        if (auto *wizard = qobject_cast<projects::Tfrm_mhxm *>(app::shell().wizard); wizard && wizard->Appword)
            while (wizard->Appword->count() > 0)
                wizard->Appword->close(1, office::Appword::SaveOption::DoNotSave);
        // Papers left open would stand behind the next test's windows.
        if (app::shell().registry)
            app::shell().registry->closeAllPapers();
        WorkspaceOnScreen::TearDown();
    }

    void clickMenu(const QString &handler) { onscreen::clickMenu(bar, handler); }
    // The real boxes from now on, each still recorded as the scripted ones
    // are, until scriptedBoxesAgain().
    void realBoxes()
    {
        struct RealBoxes : ui::WidgetResponder {
            explicit RealBoxes(testkit::ScriptedDialogs &record) : record(record) {}
            ui::Dialogs::Answer show(ui::Dialogs::Kind kind, const QString &caption, const QString &text,
                                     bool withCancel) override
            {
                record.shown.append({kind, caption, text});
                return ui::WidgetResponder::show(kind, caption, text, withCancel);
            }
            testkit::ScriptedDialogs &record;
        };
        ui::Dialogs::setResponder(std::make_shared<RealBoxes>(*dialogs));
    }
    // The fixture's scripted answers again (it owns them).
    void scriptedBoxesAgain()
    {
        ui::Dialogs::setResponder(std::shared_ptr<ui::Dialogs::Responder>(&*dialogs, [](ui::Dialogs::Responder *) {}));
    }
    // The message box on the screen, if any.
    static QMessageBox *shownMessageBox()
    {
        QMessageBox *box = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *b = qobject_cast<QMessageBox *>(w); b && b->isVisible())
                box = b;
        return box;
    }
    static void closeMenus() { onscreen::closeMenus(); }

    // A job window runs its job as soon as it shows and closes at the end:
    // it is looked at when its job has ended, before it closes.
    void lookAtJobWindows(QObject *scope)
    {
        struct Watch : QObject {
            std::function<void(ui::JobWindow *)> look;
            bool eventFilter(QObject *o, QEvent *e) override
            {
                if (e->type() == QEvent::Show)
                    if (auto *job = qobject_cast<ui::JobWindow *>(o); job && !job->property("watched").toBool()) {
                        job->setProperty("watched", true);
                        QObject::connect(job, &ui::JobWindow::jobEnded, job, [this, job] { look(job); });
                    }
                return false;
            }
        };
        auto *watch = new Watch;
        watch->setParent(scope);
        watch->look = [this](ui::JobWindow *job) { lookAt(job); };
        qApp->installEventFilter(watch);
    }

    // The window as the user sees it: framed below the bar, no text cut,
    // then a picture of the screen.
    void lookAt(QWidget *w, const QString &suffix = {})
    {
        SCOPED_TRACE(w->metaObject()->className());
        expectBelowBar({w});
        QList<testkit::CutText> cuts;
        onscreen::waitFor([&] { return (cuts = testkit::cutTexts(w)).isEmpty(); });
        EXPECT_TRUE(cuts.isEmpty()) << testkit::describe(cuts).toStdString();
        w->raise();
        onscreen::drain();
        looked << QString::fromLatin1(w->metaObject()->className()).section("::", -1);
        testkit::saveScreen(testkit::screenName(w, suffix));
    }

    // Every entry of 窗口 fits the menu: a third of the screen at most.
    void expectWindowEntriesFit()
    {
        const int widest = bar->screen()->geometry().width() / 3;
        app::WindowRegistry *registry = app::shell().registry;
        for (int i = 0; i < registry->count(); ++i)
            if (QAction *entry = registry->item(i)) {
                EXPECT_LE(QFontMetrics(bar->font()).horizontalAdvance(entry->text()), widest) << entry->text().toStdString();
            }
    }

    // In 制作录入余额表会计调整分录: 科目刷新, 1122 and 6001 double-clicked
    // into the grid, 250 typed on each side, then 确定.
    void enterAnEntry(QWidget *editor)
    {
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor, 30000));
        QPushButton *refresh = nullptr;
        for (QPushButton *b : editor->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("科目刷新"))
                refresh = b;
        ASSERT_NE(refresh, nullptr);
        testkit::mouseClick(refresh);
        auto *tree = editor->findChild<QTreeWidget *>();
        auto *grid = editor->findChild<ui::DataGrid *>("DBGridEh1");
        ASSERT_TRUE(tree && grid);
        QTableView *view = grid->view();
        for (const QString &account : {QStringLiteral("1122-"), QStringLiteral("6001-")}) {
            QTreeWidgetItem *node = accountNode(tree, account);
            ASSERT_NE(node, nullptr) << account.toStdString();
            testkit::doubleClick(tree->viewport(), tree->visualItemRect(node).center());
        }
        ASSERT_EQ(view->model()->rowCount(), 2);
        for (const auto &[row, column] : {std::pair{0, 2}, std::pair{1, 3}}) {
            testkit::doubleClick(view->viewport(), view->visualRect(view->model()->index(row, column)).center());
            QLineEdit *cell = nullptr;
            ASSERT_TRUE(onscreen::waitFor([&] {
                for (QLineEdit *e : view->viewport()->findChildren<QLineEdit *>())
                    if (e->isVisible())
                        cell = e;
                return cell != nullptr;
            })) << "no cell editor at " << row << "," << column;
            testkit::keyClick(cell, Qt::Key_A, Qt::ControlModifier);
            testkit::keyClicks(cell, "250");
            testkit::keyClick(cell, Qt::Key_Return);
        }
        lookAt(editor);
        auto *ok = editor->findChild<QPushButton *>("OkButton");
        ASSERT_NE(ok, nullptr);
        testkit::mouseClick(ok);  // 确定 stores the entry
    }
    static QTreeWidget *openPhase(const QString &phase) { return onscreen::openPhase(phase); }
    static bool bringToFront(QWidget *w) { return onscreen::bringToFront(w); }
    // The window of the wizard's open workbook whose title holds `title`.
    static QWidget *paperWindow(const QString &title) { return onscreen::paperWindow(title); }
    // The shown top-level window of class `kind`, if any.
    static QWidget *shownWindow(const char *kind)
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->inherits(kind))
                return w;
        return nullptr;
    }
    // The shown tool window of class `W` opened by a menu item, framed.
    template <class W>
    W *openTool(const QString &handler)
    {
        clickMenu(handler);
        W *w = nullptr;
        EXPECT_TRUE(onscreen::waitFor([&] { return (w = qobject_cast<W *>(shownWindow(W::staticMetaObject.className()))); }))
            << handler.toStdString() << " opened no " << W::staticMetaObject.className();
        if (w) {
            EXPECT_TRUE(testkit::waitForFrame(w)) << "the window manager never framed it";
        }
        return w;
    }
    // Other books of the same company (another seed) in a folder of their own.
    QString otherBooks(int seed)
    {
        const QString sampledata = QFileInfo(testkit::adtoolPath()).absolutePath() + "/../sampledata/sampledata";
        const QString out = install.tempPath() + QStringLiteral("/books-%1").arg(seed);
        QProcess generate;
        generate.start(sampledata, {"--size", "small", "--format", "sqlite", "--seed", QString::number(seed), "--out", out});
        const testkit::ToolRun generated = testkit::finish(generate);
        EXPECT_EQ(generated.code, 0) << generated.err.toStdString();
        return QFileInfo(out + "/books.db").absoluteFilePath();
    }
    // For each (heading, caption): the nearest heading above the caption,
    // over the same part of the window, is that one.
    static void expectHeadingsOver(QWidget *w, const std::vector<std::pair<const char *, const char *>> &cases)
    {
        QList<QLabel *> headings;
        for (QLabel *l : w->findChildren<QLabel *>("heading"))
            if (l->isVisible())
                headings << l;
        const auto at = [w](QWidget *c) { return QRect(c->mapTo(w, QPoint(0, 0)), c->size()); };
        for (const auto &[heading, caption] : cases) {
            QLabel *label = nullptr;
            for (QLabel *l : w->findChildren<QLabel *>())
                if (l->isVisible() && l->text() == QString::fromUtf8(caption))
                    label = l;
            ASSERT_NE(label, nullptr) << caption;
            const QRect under = at(label);
            QLabel *nearest = nullptr;
            for (QLabel *h : headings) {
                const QRect over = at(h);
                if (over.bottom() < under.top() && over.left() <= under.left() && over.right() > under.left()
                    && (!nearest || over.top() > at(nearest).top()))
                    nearest = h;
            }
            ASSERT_NE(nearest, nullptr) << caption << " has no heading";
            EXPECT_EQ(nearest->text().remove(QRegularExpression("<[^>]*>")).toStdString(), heading) << caption;
        }
    }
    // The account node whose text starts with `account`, scrolled into view.
    static QTreeWidgetItem *accountNode(QTreeWidget *tree, const QString &account)
    {
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0).startsWith(account)) {
                tree->scrollToItem(*it);
                return *it;
            }
        return nullptr;
    }
    // Drags the account node whose text starts with `account` to `to` on
    // `target`, as the mouse does.
    static void dragAccount(QTreeWidget *tree, const QString &account, QWidget *target, const QPoint &to)
    {
        QTreeWidgetItem *node = accountNode(tree, account);
        ASSERT_NE(node, nullptr) << account.toStdString();
        EXPECT_TRUE(testkit::dragAndDrop(tree->viewport(), tree->visualItemRect(node).center(), target, to))
            << account.toStdString() << " never dropped";
    }
    // An amount as a grid or box shows it ("42,054.38"), in cents.
    static qint64 cents(QString shown)
    {
        bool ok = false;
        const double v = shown.remove(',').toDouble(&ok);
        EXPECT_TRUE(ok) << "not an amount: " << shown.toStdString();
        return qRound64(v * 100);
    }
    // The balances on the wrong side in the ledger's last month, in cents by
    // account, at the lowest level that has one: credit balances under
    // `debit`, debit balances under `credit`. Read as the program reads the
    // ledger.
    static QMap<QString, qint64> wrongSideBalances(const QString &debit, const QString &credit)
    {
        db::DatabasePtr project = app::dataModule().database(app::state().xmalias);
        const QVariant month = project->scalar(app::ledgerSql(*project, "SELECT MAX(yf) FROM {flzyf}"));
        QMap<QString, qint64> found;
        for (const QVariantList &r : project->rows(
                 app::ledgerSql(*project, "SELECT kmbh, qmjfye, qmdfye FROM {flz} WHERE yf = ?1"), {month})) {
            const QString code = r[0].toString();
            const qint64 jf = qRound64(r[1].toDouble() * 100), df = qRound64(r[2].toDouble() * 100);
            qint64 wrong = 0;
            if (code.startsWith(debit))
                wrong = std::max<qint64>(df, 0) + std::max<qint64>(-jf, 0);
            else if (code.startsWith(credit))
                wrong = std::max<qint64>(jf, 0) + std::max<qint64>(-df, 0);
            if (wrong != 0)
                found[code] = wrong;
        }
        QMap<QString, qint64> lowest;
        for (auto it = found.cbegin(); it != found.cend(); ++it)
            if (std::none_of(found.keyBegin(), found.keyEnd(),
                             [&](const QString &c) { return c != it.key() && c.startsWith(it.key()); }))
                lowest.insert(it.key(), it.value());
        return lowest;
    }

    QStringList looked;
};


} // namespace ad::app
