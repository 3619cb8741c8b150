/*
 * Runs the writers of the report drafts and shows how they ended. The audit-report window writes
 * its draft in zini, called directly or by a timer after the first show, and puts the findings or
 * the failure in a read-only text box. The region window either gathers from the working papers
 * and then writes, as a job with steps, or writes alone through runDraft. Both turn database and
 * Office errors into messages and record success in m_ok; other exceptions pass through.
 */
#include "reports/report_draft_windows.h"

#include "app/app_state.h"
#include "app/shell.h"
#include "platform/office/ooxml_package.h"
#include "platform/ui/dialogs.h"
#include "projects/audit_wizard.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace ad::reports {

// ---------------------------------------------------------------- Txhtmlf6

Txhtmlf6::Txhtmlf6(db::Database &project, DraftInputs inputs, bool runOnShow, QWidget *parent)
    : QDialog(parent), m_project(project), m_in(std::move(inputs)), m_runOnShow(runOnShow)
{
    setObjectName(QStringLiteral("Txhtmlf6"));
    setWindowTitle(QStringLiteral("审计查证表内容汇总"));
    // Only a default: a caller may replace warn after construction to receive the text instead of
    // a message box.
    warn = [this](const QString &m) { ui::Dialogs::warning(m, windowTitle(), this); };
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("审计查证问题汇总："));
    layout->addWidget(label);
    m_text = new QPlainTextEdit;
    m_text->setObjectName(QStringLiteral("RichEdit1"));
    m_text->setReadOnly(true);
    m_text->setPlaceholderText(QStringLiteral("正在产生审计报告草稿…"));
    layout->addWidget(m_text);
    resize(640, 480);
}

void Txhtmlf6::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // A show event arrives each time the window is shown again, so m_started limits the automatic
    // run to the first.
    if (!m_runOnShow || m_started)
        return;
    m_started = true;
    // The window paints before the job holds the interface thread.
    QTimer::singleShot(1000, this, [this] { zini(); });
}

// Clears m_ok first, so a repeated run does not keep an earlier success. In both outcomes finished
// is emitted last, after the flags and text are set and warn has returned.
bool Txhtmlf6::zini()
{
    m_ok = false;
    QString failure;
    try {
        m_draft = writeAuditReportDraft(m_project, m_in.workpath, m_in.key, m_in.sourcepath, m_in.excel, m_in.word);
        m_ok = true;
    } catch (const db::DbError &e) {
        failure = e.fullText();
    } catch (const office::OfficeError &e) {
        failure = e.message();
    }
    m_ran = true;
    if (m_ok) {
        // With no findings the text is empty, which lets the placeholder show the draft's
        // emptyNote.
        m_text->setPlainText(m_draft.findings.join('\n'));
        if (m_draft.findings.isEmpty())
            m_text->setPlaceholderText(m_draft.emptyNote);
    } else {
        // Clears the "in progress" placeholder, which would otherwise show through if the failure
        // text were empty.
        m_text->setPlaceholderText(QString());
        m_text->setPlainText(failure);
        warn(QStringLiteral("审计报告草稿没有产生：") + failure);
    }
    emit finished();
    return m_ok;
}

// ---------------------------------------------------------------- Tzbbf7 / Tzbbf8

RegionDraftWindow::RegionDraftWindow(RegionKind kind, db::Database &project, DraftInputs inputs, bool gather,
                                     QWidget *parent)
    : ui::JobWindow(regionDraftKind(kind).caption, parent), m_kind(kind), m_project(project),
      m_in(std::move(inputs)), m_gather(gather)
{
    const bool notes = kind == RegionKind::Notes;
    if (m_gather)
        addStep(notes ? QStringLiteral("从工作底稿整理报表附注") : QStringLiteral("从工作底稿整理审计问题"),
                QStringLiteral("Label1"), QStringLiteral("Shape1"));
    addStep(notes ? QStringLiteral("制作报表附注草稿") : QStringLiteral("制作审计问题草稿"), QStringLiteral("Label2"),
            QStringLiteral("Shape2"));
    // The job covers both stages through mhwork1; drafting alone goes through runDraft. After a
    // success at most one message appears, and skipped items take precedence over the empty note.
    setJob([this] {
        try {
            mhwork1();
            m_ok = true;
        } catch (const db::DbError &e) {
            setStatus(e.fullText(), true);
        } catch (const office::OfficeError &e) {
            setStatus(e.message(), true);
        }
        if (!m_ok) {
            ui::Dialogs::error(status(), {}, this);
            finish(false);
            return;
        }
        if (!skipped().isEmpty())
            ui::Dialogs::warning(skipped().join('\n'), {}, this);
        else if (!m_draft.emptyNote.isEmpty())
            ui::Dialogs::information(m_draft.emptyNote, {}, this);
        finish(true);
    });
}

// Each group is a heading followed by its items: two unreadable papers and no skipped regions give
// three lines.
QStringList RegionDraftWindow::skipped() const
{
    QStringList out;
    if (!m_gathering.unreadable.isEmpty())
        out << QStringLiteral("以下工作底稿无法打开，没有整理：") << m_gathering.unreadable;
    if (!m_draft.skipped.isEmpty())
        out << QStringLiteral("以下区域没有写入草稿：") << m_draft.skipped;
    return out;
}

// Errors go to the caller. If gathering throws, step 0 stays marked as running and no draft is
// begun.
void RegionDraftWindow::mhwork1()
{
    setStepState(0, Marker::Running);
    setStatus(m_kind == RegionKind::Notes ? QStringLiteral("正在整理工作底稿中的报表附注…")
                                          : QStringLiteral("正在整理工作底稿中的审计问题…"));
    m_gathering = gatherRegions(m_project, m_kind, m_in.workpath, m_in.key, m_in.excel, [this](int p) {
        setProgress(p);
        refresh();
    });
    setStepState(0, Marker::Done);
    mhwork();
}

void RegionDraftWindow::mhwork()
{
    // Drafting is the second step after a gathering, index 1, but the only step, index 0, without
    // one.
    const int step = m_gather ? 1 : 0;
    setStepState(step, Marker::Running);
    setStatus(QStringLiteral("正在制作%1…").arg(regionDraftKind(m_kind).book));
    m_draft = writeRegionDraft(m_project, m_kind, m_in.workpath, m_in.key, m_in.sourcepath, m_in.excel, m_in.word,
                               [this](int p) {
                                   setProgress(p);
                                   refresh();
                               });
    setStepState(step, Marker::Done);
}

// Does for the draft alone what the job does for both stages, but its messages belong to the
// parent widget and the outcome is returned.
bool RegionDraftWindow::runDraft()
{
    QString failure;
    try {
        mhwork();
        m_ok = true;
    } catch (const db::DbError &e) {
        failure = e.fullText();
    } catch (const office::OfficeError &e) {
        failure = e.message();
    }
    if (!m_ok) {
        ui::Dialogs::error(failure, {}, parentWidget());
        return false;
    }
    if (!skipped().isEmpty())
        ui::Dialogs::warning(skipped().join('\n'), {}, parentWidget());
    else if (!m_draft.emptyNote.isEmpty())
        ui::Dialogs::information(m_draft.emptyNote, {}, parentWidget());
    return true;
}

DraftInputs currentDraftInputs()
{
    const app::AppState &s = app::state();
    DraftInputs in;
    in.workpath = s.workpath;
    in.key = s.xmkey;
    in.sourcepath = s.sourcepath;
    // The cast gives null when there is no wizard or it is of another class; excel and word then
    // keep their null defaults.
    if (auto *w = qobject_cast<projects::Tfrm_mhxm *>(app::shell().wizard)) {
        in.excel = w->Appbook;
        in.word = w->Appword;
    }
    return in;
}

void showReportDraftWindow(db::Database &project, QWidget *parent)
{
    // exec returns only once the window is closed, so the local object outlives the delayed run it
    // starts.
    Txhtmlf6 w(project, currentDraftInputs(), true, parent);
    w.exec();
}

} // namespace ad::reports
