/*
 * Stands in for the user at dialogs: the guard installs the responder, and each dialog is logged
 * in `shown` before a queue is asked for its answer.
 */
#include "testkit/scripted_dialogs.h"

namespace ad::testkit {

ui::Dialogs::Answer ScriptedDialogs::show(ui::Dialogs::Kind kind, const QString &caption, const QString &text, bool)
{
    shown.append({kind, caption, text});
    // Other kinds use up no queued answer, so a test queues answers for questions only.
    if (kind != ui::Dialogs::Kind::Question)
        return ui::Dialogs::Answer::Ok;
    return answers.isEmpty() ? defaultAnswer : answers.dequeue();
}

bool ScriptedDialogs::input(const QString &caption, const QString &label, QString &value)
{
    shown.append({ui::Dialogs::Kind::Input, caption, label});
    // `value` stays as the caller set it.
    if (inputs.isEmpty())
        return false;
    value = inputs.dequeue();
    return true;
}

bool ScriptedDialogs::said(const QString &text) const
{
    for (const Shown &s : shown)
        if (s.text == text)
            return true;
    return false;
}

ScriptedDialogsGuard::ScriptedDialogsGuard() : m_dialogs(std::make_shared<ScriptedDialogs>())
{
    ui::Dialogs::setResponder(m_dialogs);
}

ScriptedDialogsGuard::~ScriptedDialogsGuard()
{
    ui::Dialogs::setResponder(nullptr);
}

} // namespace ad::testkit
