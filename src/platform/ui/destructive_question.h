#pragma once

#include "platform/ui/dialogs.h"

namespace ad::ui {

// A Yes/No question whose 是 deletes, clears or overwrites data: 否 is the
// default button, so Enter keeps the data. `icon` is Question, Warning or
// Error, as the question's own form gives it. Answered by the responder in
// place like every other question.
bool confirmDestructive(const QString &text, const QString &caption = {}, QWidget *parent = nullptr,
                        Dialogs::Kind icon = Dialogs::Kind::Question);

// How the question being shown looks beyond its kind; the real boxes read it
// while a question shows.
struct QuestionLook {
    Dialogs::Kind icon = Dialogs::Kind::Question;
    bool defaultNo = false;
};
QuestionLook questionLook();

} // namespace ad::ui
