#pragma once
// While a window is shown for --show, its messages go to the error stream
// instead of boxes that nobody would close.

#include "command.h"

#include "platform/ui/dialogs.h"

#include <memory>

namespace adtool {

class EchoedMessages {
public:
    explicit EchoedMessages(const Context &c)
    {
        ad::ui::Dialogs::setResponder(std::make_shared<Echo>(c.err));
    }
    // Back to the real message boxes.
    ~EchoedMessages() { ad::ui::Dialogs::setResponder(nullptr); }

private:
    struct Echo : ad::ui::Dialogs::Responder {
        explicit Echo(QTextStream &err) : err(err) {}
        ad::ui::Dialogs::Answer show(ad::ui::Dialogs::Kind, const QString &, const QString &text, bool) override
        {
            err << text << "\n";
            return ad::ui::Dialogs::Answer::Yes;
        }
        bool input(const QString &, const QString &, QString &) override { return false; }
        QTextStream &err;
    };
};

} // namespace adtool
