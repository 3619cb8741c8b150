#pragma once
// While a window is shown for --show, its messages go to the error stream
// instead of boxes that nobody would close.

#include "command.h"

#include "platform/ui/dialogs.h"

#include <memory>

namespace adtool {

class EchoedMessages {
public:
    explicit EchoedMessages(const Context &c) : m_echo(std::make_shared<Echo>(c.err))
    {
        ad::ui::Dialogs::setResponder(m_echo);
    }
    // Back to the real message boxes.
    ~EchoedMessages() { ad::ui::Dialogs::setResponder(nullptr); }
    // Warnings and errors echoed so far.
    int problems() const { return m_echo->problems; }

private:
    struct Echo : ad::ui::Dialogs::Responder {
        explicit Echo(QTextStream &err) : err(err) {}
        ad::ui::Dialogs::Answer show(ad::ui::Dialogs::Kind kind, const QString &, const QString &text, bool) override
        {
            err << text << "\n";
            problems += kind == ad::ui::Dialogs::Kind::Warning || kind == ad::ui::Dialogs::Kind::Error;
            return ad::ui::Dialogs::Answer::Yes;
        }
        bool input(const QString &, const QString &, QString &) override { return false; }
        QTextStream &err;
        int problems = 0;
    };
    std::shared_ptr<Echo> m_echo;
};

} // namespace adtool
