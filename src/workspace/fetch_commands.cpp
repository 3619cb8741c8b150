// 取数 on the toolbar and the formula commands of 取数公式 and 底稿附注:
// each takes the wizard's selection, the month and 取数只取当前页, hands
// them to a fresh engine and runs one operation.
#include "workspace/fetch_commands.h"
#include "app/app_state.h"
#include "app/books_generation.h"
#include "app/data_module.h"
#include "app/shell.h"
#include "workspace/workspace_bar.h"
#include "fetch/fetch_commands.h"
#include "platform/office/appbook.h"
#include "papers/paper_name.h"
#include "platform/office/appword.h"
#include "platform/office/document.h"
#include "platform/office/document_window.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/destructive_question.h"
#include "projects/audit_wizard.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QCheckBox>
#include <QMenu>
#include <QTreeWidget>

namespace ad::app {

namespace {

// Connects the bar's fetch button and formula commands to the fetch engine. A command gathers its
// inputs from the wizard, the program state and the bar, and the fetch module turns them into a
// hand-over that either stops, with or without a message, or carries a context. runEngine
// completes that context, builds an engine for the single run and shows its errors as dialogs.
// Word papers take the same route, with their window refreshed afterwards.
projects::Tfrm_mhxm *wizard()
{
    return qobject_cast<projects::Tfrm_mhxm *>(shell().wizard);
}

fetch::WizardNode selectedNode(projects::Tfrm_mhxm *w)
{
    // Without a wizard or a current item the node is returned as constructed. Level only tells a
    // top item (0) from one with a parent (1), however deep it lies.
    fetch::WizardNode n;
    QTreeWidgetItem *item = w ? w->jd_treeview()->currentItem() : nullptr;
    if (!item)
        return n;
    n.selected = true;
    n.level = item->parent() ? 1 : 0;
    n.image = projects::nodeImage(item);
    n.text = item->text(0);
    n.parentText = item->parent() ? item->parent()->text(0) : QString();
    n.firstChildText = item->childCount() > 0 ? item->child(0)->text(0) : QString();
    return n;
}

// The window that shows the Word paper of that phase and book, if any.
office::DocumentWindow *wordWindow(const QString &phase, const QString &book)
{
    // Key K, phase P and book B give the file name K-P-B plus the extension. Both paths are made
    // absolute before comparing, so a relative workpath still matches. Hidden windows do not count
    // as showing the paper.
    const QString file = QFileInfo(state().workpath + state().xmkey + "-" + phase + "-" + book +
                                   QString::fromLatin1(papers::DocumentExtension))
                             .absoluteFilePath();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dw = qobject_cast<office::DocumentWindow *>(w))
            if (dw->isVisible() && dw->document() && QFileInfo(dw->document()->path()).absoluteFilePath() == file)
                return dw;
    return nullptr;
}

// The cursor of the Word paper's window (the command has made sure it shows).
office::TextRange insertionPoint(const fetch::FetchContext &c)
{
    if (office::DocumentWindow *dw = wordWindow(c.zwork1_sjjdname, c.zwork1_bookname))
        return dw->insertionPoint();
    return office::TextRange::within(0, 0, 0);
}

fetch::CommandInputs inputs(Tmhwinf1 &bar)
{
    fetch::CommandInputs in;
    const AppState &s = state();
    in.projectOpen = s.projectOpen;
    projects::Tfrm_mhxm *w = wizard();
    in.node = selectedNode(w);
    // Called later by the hand-over code, so it captures the wizard pointer by value. It reads the
    // selection again after asking for the active paper, and succeeds only if phase, book and
    // sheet are all non-empty.
    in.activePaper = [w](fetch::WizardNode &node) {
        if (!w)
            return false;
        QString phase, book, sheet;
        w->zgetactivebooknamesheetname(phase, book, sheet);
        node = selectedNode(w);
        return !phase.isEmpty() && !book.isEmpty() && !sheet.isEmpty();
    };
    in.phase = w ? w->currentPhase() : QString();
    in.months = s.months;
    in.currentMonth = s.currentMonth;
    in.pageOnly = bar.CheckBox1()->isChecked();
    // The phase is copied into the lambda, since a reference to the local struct could dangle once
    // this function has returned.
    in.wordPaperShown = [phase = in.phase](const QString &book) { return wordWindow(phase, book) != nullptr; };
    return in;
}

// The project values every engine reads, beside the command's hand-over.
void completeContext(fetch::FetchContext &c)
{
    // Only the project-wide fields are written, so what the hand-over chose for the command stays.
    // The same dwmc value fills both dwmc and xmmc.
    const AppState &s = state();
    c.workpath = s.workpath;
    c.key = s.xmkey;
    c.dwmc = s.dwmc;
    c.xmmc = s.dwmc;
    c.sjnd = s.sjnd;
    c.hyname = s.hyname;
}

void runEngine(fetch::Handover &h, const std::function<void(fetch::Tzworkf1 &)> &operation)
{
    projects::Tfrm_mhxm *w = wizard();
    // Returns without a message and without running the operation, so a caller that reports
    // success must find out for itself whether its operation ran.
    if (!w || !w->Appbook)
        return;
    completeContext(h.context);
    try {
        // Opened inside the try so that a database error here ends in a dialog too, and declared
        // before the engine so that it outlives it.
        db::DatabasePtr project = dataModule().database(state().xmalias);
        fetch::Tzworkf1 engine(*project, *w->Appbook, h.context, w->Appword);
        // Both callbacks are set before zini and the operation, so that either can already ask or
        // report through them.
        engine.confirm = [](const QString &q) { return ui::confirmDestructive(q); };
        engine.message = [](const QString &m) { ui::Dialogs::information(m); };
        engine.zini();
        w->zshowactive();
        operation(engine);
    } catch (const fetch::FetchError &e) {
        ui::Dialogs::error(e.message());
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
}

// The Word paper's window shows what the engine put in, marked as not yet
// saved: the run leaves the saving to the window (保存, or the question on
// closing).
void showInWordWindow(fetch::Tzworkf1 &engine)
{
    // Matches by document object, not by file name as wordWindow does. The null check on the
    // window's document keeps an empty window from matching when the engine has no active
    // document.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *dw = qobject_cast<office::DocumentWindow *>(top))
            if (engine.word() && dw->document() && dw->document() == engine.word()->activeDocument())
                dw->refresh();
}

void fetchRun(Tmhwinf1 &bar)
{
    fetch::Handover h = fetch::fetchRunHandover(inputs(bar));
    if (!h.go) {
        if (!h.message.isEmpty())
            ui::Dialogs::information(h.message);
        return;
    }
    // A negative tickMonth leaves the menu alone, and an index past the last action is ignored.
    // With twelve actions, 0 to 11 would tick one.
    if (h.tickMonth >= 0) {
        const QList<QAction *> items = bar.N4()->actions();
        if (h.tickMonth < items.size())
            items[h.tickMonth]->setChecked(true);
    }
    // Stays false when runEngine returns early, the ledger check declines, the Word hook is not
    // set or an error is thrown. In each case the completion message below is skipped.
    bool done = false;
    QString finished = QStringLiteral("完成取数");
    runEngine(h, [&](fetch::Tzworkf1 &engine) {
        // Figures fetched from a ledger older than the vouchers would stay in the paper.
        if (!requireCurrentLedger(engine.project(), StaleLedger::Ask))
            return;
        if (h.word) {
            if (!fetch::fetchHooks().zdgqsword) {
                ui::Dialogs::information(fetch::kNotBuilt);
                return;
            }
            fetch::fetchHooks().zdgqsword(engine, h.context.zwork1_bookname);
            showInWordWindow(engine);
        } else {
            // Notes are shown first, as a separate message. If the report says nothing ran, the
            // plain 完成取数 remains as the closing text instead of the summary.
            const fetch::RunReport r = engine.RUN();
            if (!r.notes.isEmpty())
                ui::Dialogs::information(r.notes.join('\n'));
            if (r.ran)
                finished = r.summary();
        }
        done = true;
    });
    if (!done)
        return;
    bar.activateWindow();
    bar.raise();
    ui::Dialogs::information(finished);
}

} // namespace

void projectValues(fetch::FetchContext &c)
{
    completeContext(c);
}

void installFetchCommands(Tmhwinf1 &bar)
{
    // The stored commands hold the bar by reference, so it must still exist whenever one of them
    // runs.
    bar.setCommand("bsSkinSpeedButton6Click", [&bar] { fetchRun(bar); });
    for (const fetch::FormulaCommand &f : fetch::formulaCommands()) {
        // Copied out because the lambda runs long after the loop, when the reference f is no
        // longer usable.
        const int kind = f.kind;
        const char rule = f.rule;
        bar.setCommand(QString::fromLatin1(f.handler), [&bar, kind, rule] {
            fetch::Handover h = fetch::formulaHandover(inputs(bar), rule, kind);
            if (!h.go) {
                if (!h.message.isEmpty())
                    ui::Dialogs::information(h.message);
                return;
            }
            // Has to follow the hand-over, which supplies the phase and book used to find the
            // window, and precede runEngine, which builds the engine from this context.
            if (h.word)
                h.context.wordAt = insertionPoint(h.context);
            runEngine(h, [kind, word = h.word](fetch::Tzworkf1 &engine) {
                engine.zsetexeclgs(kind);
                if (word)
                    showInWordWindow(engine);
            });
        });
    }
}

} // namespace ad::app
