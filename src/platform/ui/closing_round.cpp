/*
 * Runs two passes over the holders, asking then keeping, and stops at the first false.
 */
#include "platform/ui/closing_round.h"

namespace ad::ui {

bool ClosingRound::decide()
{
    QList<ChangeHolder *> asked;
    const auto giveUp = [&asked] {
        for (ChangeHolder *h : asked)
            h->forgetAnswers();
        return false;
    };
    for (ChangeHolder *h : m_holders) {
        // Listed before it is asked, so the holder that cancels forgets its answers too.
        asked << h;
        if (!h->askBeforeClosing())
            return giveUp();
    }
    for (ChangeHolder *h : m_holders)
        if (!h->keepAnswered())
            return giveUp();
    return true;
}

} // namespace ad::ui
