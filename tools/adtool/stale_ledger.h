#pragma once
// Commands that print figures of the ledger refuse a ledger older than the
// project's vouchers unless given --stale-ok.

#include "app/books_generation.h"
#include "command.h"
#include "platform/ui/dialogs.h"

#include <memory>

namespace adtool {

inline bool takeStaleOk(QStringList &args)
{
    return args.removeAll(QStringLiteral("--stale-ok")) > 0;
}

// With --stale-ok the windows a command shows would say it again in a box
// that nobody closes: the message was printed already.
class StaleNoticePrinted : public ad::ui::Dialogs::Responder {
public:
    ad::ui::Dialogs::Answer show(ad::ui::Dialogs::Kind kind, const QString &caption, const QString &text,
                                 bool withCancel) override
    {
        if (text.startsWith(ad::app::staleLedgerMessage()))
            return kind == ad::ui::Dialogs::Kind::Question ? ad::ui::Dialogs::Answer::Yes : ad::ui::Dialogs::Answer::Ok;
        return m_next.show(kind, caption, text, withCancel);
    }
    bool input(const QString &caption, const QString &label, QString &value) override
    {
        return m_next.input(caption, label, value);
    }

private:
    ad::ui::WidgetResponder m_next;
};

// True (after printing the message) when the command must stop.
inline bool refuseStaleLedger(Context &c, ad::db::Database &project, bool staleOk)
{
    if (!ad::app::ledgerIsStale(project))
        return false;
    c.err << ad::app::staleLedgerMessage() << "\n";
    if (!staleOk)
        return true;
    c.err << QStringLiteral("（--stale-ok：仍按现有账簿输出）") << "\n";
    ad::ui::Dialogs::setResponder(std::make_shared<StaleNoticePrinted>());
    return false;
}

} // namespace adtool
