/*
 * Runs the long jobs of paper maintenance inside progress windows. Each constructor sets a header
 * and hands mhwork() to the job window, which starts it later. mhwork() wraps the call that does
 * the work in guarded(), which turns a refusal or database error into a message and ends the
 * window as failed. On success the job brings the progress to 100 and finishes the window, and the
 * two project jobs also let the wizard rebuild its phases.
 */
#include "projects/paper_maintenance_windows.h"
#include "papers/folder_indexer.h"
#include "papers/paper_index_writer.h"
#include "platform/ui/dialogs.h"
#include "projects/paper_redo.h"

#include <QLabel>

namespace ad::projects {

namespace {

QLabel *headerLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setMinimumWidth(360);
    label->setWordWrap(true);
    return label;
}

// Runs work, showing a refusal or a database error in the window and a box;
// false when it failed.
bool guarded(ui::JobWindow &w, const std::function<void()> &work)
{
    // Just these two exception types are handled; others pass through to the caller. The box comes
    // before finish(false), so the window is reported as failed after the user has answered it.
    QString message;
    try {
        work();
        return true;
    } catch (const papers::PaperError &e) {
        message = e.message();
    } catch (const db::DbError &e) {
        message = e.fullText();
    }
    w.setStatus(message, true);
    ui::Dialogs::error(message, {}, &w);
    w.finish(false);
    return false;
}

} // namespace

Tzdgglf9::Tzdgglf9(db::Database &project, db::Database &system, Inputs inputs, QWidget *parent)
    : ui::JobWindow(QStringLiteral("底稿重做"), parent), m_project(project), m_system(system), m_in(std::move(inputs))
{
    setObjectName("zdgglf9");
    addHeader(headerLabel(QStringLiteral("按底稿模板重新生成本项目的工作底稿（会计报表底稿保留）。")));
    setJob([this] { mhwork(); });
}

// Two results are kept apart. changed means the redo ran through and the index is new; ok also
// demands that no file failed. With failed files the wizard is still rebuilt, yet the window stays
// open with the list of names.
void Tzdgglf9::mhwork()
{
    bool changed = false;
    const bool ok = guarded(*this, [&] {
        // An empty name falls back to the project's registered set. The look-up sits inside
        // guarded() so that its database errors are shown as well.
        QString set = m_in.zdggl9_dgmb;
        if (set.isEmpty())
            set = registeredPaperSet(m_system, m_in.key);
        setStatus(QStringLiteral("底稿模板：%1").arg(set));
        const RedoOutcome outcome =
            redoPapers(m_project, m_in.zdggl9_datapath + "mhsys.db", m_in.installpath, m_in.key, set, [this](int p) {
                setProgress(p);
                refresh();
            });
        changed = true;
        if (!outcome.failures.isEmpty())
            throw papers::PaperError(QStringLiteral("以下文件未能处理（可能正在使用）：\n") +
                                     outcome.failures.join("\n"));
    });
    if (changed && rebuildWizard)
        rebuildWizard();
    if (ok) {
        setProgress(100);
        finish(true);
    }
}

Tzdgglf8::Tzdgglf8(db::Database &project, QString zdggl8_workpath, QWidget *parent)
    : ui::JobWindow(QStringLiteral("模板刷新"), parent), m_project(project), m_workpath(std::move(zdggl8_workpath))
{
    setObjectName("zdgglf8");
    addHeader(headerLabel(QStringLiteral("按工作文件夹中的底稿文件重建本项目的底稿目录。")));
    setJob([this] { mhwork(); });
    // Long enough on the screen to be read before it closes itself.
    setStartDelay(1000);
}

void Tzdgglf8::mhwork()
{
    papers::FolderIndexer indexer;
    indexer.progress = [this](int p) {
        setProgress(p);
        refresh();
    };
    indexer.report = [this](const QString &m) { ui::Dialogs::information(m, {}, this); };
    papers::FolderIndex index;
    const bool ok = guarded(*this, [&] { index = papers::refreshProjectIndex(m_project, m_workpath, indexer); });
    if (ok) {
        // The summary is stored before finish(true), because the window closes itself then and the
        // caller reads summary() afterwards. Unreadable papers are counted in it and do not make
        // the run fail.
        m_summary = QStringLiteral("底稿目录已按工作文件夹重建：%1 本底稿，%2 张表。")
                        .arg(index.books.size())
                        .arg(index.sheets.size());
        if (!index.unreadable.isEmpty())
            m_summary += QStringLiteral("\n%1 本底稿未能打开，没有记入其中的表。").arg(index.unreadable.size());
        if (rebuildWizard)
            rebuildWizard();
        setProgress(100);
        finish(true);
    }
}

// The base class is initialised first and reads mbmc while it still holds its text; after the move
// the body must use m_mbmc instead.
TemplateRebuildWindow::TemplateRebuildWindow(db::Database &system, QString mbpath, QString mbmc, QWidget *parent)
    : ui::JobWindow(mbmc.isEmpty() ? QStringLiteral("工作底稿模板整理") : QStringLiteral("当前模板刷新"), parent),
      m_system(system), m_mbpath(std::move(mbpath)), m_mbmc(std::move(mbmc))
{
    setObjectName(m_mbmc.isEmpty() ? "zdgglf5" : "zdgglf6");
    addHeader(headerLabel(m_mbmc.isEmpty() ? QStringLiteral("按模板文件夹重建全部底稿模板的目录。")
                                           : QStringLiteral("按模板文件夹重建底稿模板“%1”的目录。").arg(m_mbmc)));
    setJob([this] { mhwork(); });
}

void TemplateRebuildWindow::mhwork()
{
    papers::FolderIndexer indexer;
    indexer.progress = [this](int p) {
        setProgress(p);
        refresh();
    };
    indexer.report = [this](const QString &m) { ui::Dialogs::information(m, {}, this); };
    // m_succeeded keeps the outcome for the caller once the window has closed; an empty m_mbmc
    // rebuilds the index of all sets.
    m_succeeded = guarded(*this, [&] { papers::rebuildTemplateIndex(m_system, m_mbpath, m_mbmc, indexer); });
    if (m_succeeded) {
        setProgress(100);
        finish(true);
    }
}

} // namespace ad::projects
