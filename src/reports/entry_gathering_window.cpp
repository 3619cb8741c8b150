/*
 * Runs the gathering and the draft as one window job, feeding their progress to the gauge. The job
 * calls mhwork when gathering is asked for, then mhwork1; an exception in the first skips the
 * second. Unreadable papers lead to a warning, not to failure.
 */
#include "reports/entry_gathering_window.h"

#include "platform/office/ooxml_package.h"
#include "platform/ui/dialogs.h"

namespace ad::reports {

Tzbbf13::Tzbbf13(db::Database &project, Inputs inputs, bool gather, QWidget *parent)
    : ui::JobWindow(QStringLiteral("调整分录明细汇总"), parent), m_project(project), m_in(std::move(inputs)),
      m_gather(gather)
{
    setObjectName(QStringLiteral("Tzbbf13"));
    // The draft is step 1 after a gathering and step 0 alone; mhwork1 relies on this order.
    if (m_gather)
        addStep(QStringLiteral("从工作底稿整理调整分录"), QStringLiteral("Label1"), QStringLiteral("Shape1"));
    addStep(QStringLiteral("制作调整分录草稿"), QStringLiteral("Label2"), QStringLiteral("Shape2"));
    setJob([this] {
        try {
            if (m_gather)
                mhwork();
            mhwork1();
            // Reached when no step threw, so m_ok stays false after either error.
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
        // Empty without a gathering, so no warning appears then.
        if (!m_gathering.unreadable.isEmpty())
            ui::Dialogs::warning(QStringLiteral("以下工作底稿无法打开，其中的调整分录没有整理：\n") +
                                     m_gathering.unreadable.join('\n'),
                                 {}, this);
        finish(true);
    });
}

void Tzbbf13::mhwork()
{
    setStepState(0, Marker::Running);
    setStatus(QStringLiteral("正在整理工作底稿中的调整分录…"));
    m_gathering = gatherEntries(m_project, m_in.workpath, m_in.key, m_in.excel, [this](int p) {
        setProgress(p);
        refresh();
    });
    setStepState(0, Marker::Done);
}

void Tzbbf13::mhwork1()
{
    const int step = m_gather ? 1 : 0;
    setStepState(step, Marker::Running);
    setStatus(QStringLiteral("正在制作调整分录草稿…"));
    // Reports run from 70 to 100, continuing where mhwork ended.
    m_draft = writeEntriesDraft(m_project, m_in.workpath, m_in.key, m_in.sourcepath, m_in.word, [this](int p) {
        setProgress(p);
        refresh();
    });
    setStepState(step, Marker::Done);
}

} // namespace ad::reports
