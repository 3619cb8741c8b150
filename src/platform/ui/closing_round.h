#pragma once

#include <QList>

namespace ad::ui {

// Something that may hold work not yet kept when many windows close
// together (the program's quit, a project switch): a workbook server, a
// window that saves on close.
class ChangeHolder {
public:
    virtual ~ChangeHolder() = default;
    // Asks about its changes while every window is still open, remembering
    // the answers; false when the auditor cancelled.
    virtual bool askBeforeClosing() = 0;
    // Keeps what the answers asked to keep (saves), after which it closes
    // without asking again; false when that failed (the reason was shown).
    virtual bool keepAnswered() { return true; }
    // The round was cancelled after it was asked: the answers no longer hold.
    virtual void forgetAnswers() {}
};

// One decision to close many windows: every holder is asked first, a cancel
// at any question (or a failed save) leaves everything open as it was, and
// only after the last answer does `closeAll` run.
class ClosingRound {
public:
    explicit ClosingRound(QList<ChangeHolder *> holders) : m_holders(std::move(holders)) {}

    template <class CloseAll>
    bool run(CloseAll closeAll)
    {
        if (!decide())
            return false;
        closeAll();
        return true;
    }

private:
    bool decide();

    QList<ChangeHolder *> m_holders;
};

} // namespace ad::ui
