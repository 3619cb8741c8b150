#include "platform/ui/closing_round.h"

#include <QStringList>
#include <gtest/gtest.h>

using ad::ui::ChangeHolder;
using ad::ui::ClosingRound;

namespace {

// A holder that answers as told and notes what was asked of it.
struct Holder : ChangeHolder {
    Holder(QString name, QStringList &log, bool answers = true, bool keeps = true)
        : name(std::move(name)), log(log), answers(answers), keeps(keeps)
    {
    }
    bool askBeforeClosing() override
    {
        log << "ask " + name;
        return answers;
    }
    bool keepAnswered() override
    {
        log << "keep " + name;
        return keeps;
    }
    void forgetAnswers() override { log << "forget " + name; }

    QString name;
    QStringList &log;
    bool answers, keeps;
};

} // namespace

// Everyone is asked before anything is kept or closed; a cancel, or a save
// that fails, stops the round with nothing closed and the answers forgotten.
TEST(ClosingRound, AsksEveryoneFirstAndClosesOnlyWhenAllAnswered)
{
    const struct {
        const char *name;
        int cancelAt;  // -1: none
        int failAt;    // -1: none
        QStringList log;
    } cases[] = {
        {"all answer", -1, -1, {"ask a", "ask b", "ask c", "keep a", "keep b", "keep c", "close"}},
        {"cancel at the first", 0, -1, {"ask a", "forget a"}},
        {"cancel at the last", 2, -1, {"ask a", "ask b", "ask c", "forget a", "forget b", "forget c"}},
        {"a save fails", -1, 1, {"ask a", "ask b", "ask c", "keep a", "keep b", "forget a", "forget b", "forget c"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList log;
        Holder a("a", log, c.cancelAt != 0, c.failAt != 0), b("b", log, c.cancelAt != 1, c.failAt != 1),
            d("c", log, c.cancelAt != 2, c.failAt != 2);
        const bool closed = ClosingRound({&a, &b, &d}).run([&] { log << "close"; });
        EXPECT_EQ(closed, c.cancelAt < 0 && c.failAt < 0);
        EXPECT_EQ(log, c.log);
    }
}
