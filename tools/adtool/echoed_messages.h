#pragma once
// While a window is shown for --show, its messages go to the error stream
// instead of boxes that nobody would close.

#include "command.h"

#include "platform/ui/dialogs.h"

#include <memory>

namespace adtool {

class EchoedMessages {
public:
    // A question is answered yes when answerYes, else no (nothing is done
    // on a question nobody answered).
    explicit EchoedMessages(const Context &c, bool answerYes = true)
        : m_echo(std::make_shared<Echo>(c.err, answerYes)), m_before(current())
    {
        ad::ui::Dialogs::setResponder(m_echo);
        current() = m_echo;
    }
    // Back to what answered before (the real boxes when nothing did).
    ~EchoedMessages()
    {
        current() = m_before;
        ad::ui::Dialogs::setResponder(m_before);
    }
    EchoedMessages(const EchoedMessages &) = delete;
    EchoedMessages &operator=(const EchoedMessages &) = delete;
    // Warnings and errors echoed so far.
    int problems() const { return m_echo->problems; }

private:
    struct Echo : ad::ui::Dialogs::Responder {
        Echo(QTextStream &err, bool answerYes) : err(err), answerYes(answerYes) {}
        ad::ui::Dialogs::Answer show(ad::ui::Dialogs::Kind kind, const QString &, const QString &text, bool) override
        {
            err << text << "\n";
            err.flush();
            problems += kind == ad::ui::Dialogs::Kind::Warning || kind == ad::ui::Dialogs::Kind::Error;
            if (kind != ad::ui::Dialogs::Kind::Question)
                return ad::ui::Dialogs::Answer::Ok;
            return answerYes ? ad::ui::Dialogs::Answer::Yes : ad::ui::Dialogs::Answer::No;
        }
        bool input(const QString &, const QString &, QString &) override { return false; }
        QTextStream &err;
        bool answerYes;
        int problems = 0;
    };
    // The echo in force, innermost first.
    static std::shared_ptr<ad::ui::Dialogs::Responder> &current()
    {
        static std::shared_ptr<ad::ui::Dialogs::Responder> echo;
        return echo;
    }
    std::shared_ptr<Echo> m_echo;
    std::shared_ptr<ad::ui::Dialogs::Responder> m_before;
};

} // namespace adtool
