#pragma once

#include "platform/ui/dialogs.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <memory>

namespace ad::testkit {

// Answers every dialog from a queue and records what was shown. With an
// empty queue questions are answered with `defaultAnswer`.
class ScriptedDialogs : public ui::Dialogs::Responder {
public:
    struct Shown {
        ui::Dialogs::Kind kind;
        QString caption;
        QString text;
    };

    ui::Dialogs::Answer show(ui::Dialogs::Kind kind, const QString &caption, const QString &text, bool withCancel) override;
    bool input(const QString &caption, const QString &label, QString &value) override;

    void answer(ui::Dialogs::Answer a) { answers.enqueue(a); }
    void answerInput(const QString &v) { inputs.enqueue(v); }

    QList<Shown> shown;
    QQueue<ui::Dialogs::Answer> answers;
    QQueue<QString> inputs;
    ui::Dialogs::Answer defaultAnswer = ui::Dialogs::Answer::Yes;

    bool said(const QString &text) const;
    QString last() const { return shown.isEmpty() ? QString() : shown.last().text; }
};

// Installs a ScriptedDialogs for the lifetime of the guard.
class ScriptedDialogsGuard {
public:
    ScriptedDialogsGuard();
    ~ScriptedDialogsGuard();
    ScriptedDialogs &operator*() { return *m_dialogs; }
    ScriptedDialogs *operator->() { return m_dialogs.get(); }

private:
    std::shared_ptr<ScriptedDialogs> m_dialogs;
};

} // namespace ad::testkit
