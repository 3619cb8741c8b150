#pragma once
// Commands that print figures of the ledger refuse a ledger older than the
// project's vouchers unless given --stale-ok. main() takes the option from
// any command and sets the ledger gate's policy (useStaleLedgerOption), so a
// command reading a derived table refuses even where it does not ask first.

#include "app/books_generation.h"
#include "command.h"
#include "platform/ui/dialogs.h"

#include <memory>

namespace adtool {

inline bool &staleOkGiven()
{
    static bool given = false;
    return given;
}

inline bool takeStaleOk(QStringList &args)
{
    return args.removeAll(QStringLiteral("--stale-ok")) > 0 || staleOkGiven();
}

// With --stale-ok the windows a command shows would say it again in a box
// that nobody closes: the message was printed already.
class StaleNoticePrinted : public ad::ui::Dialogs::Responder {
public:
    ad::ui::Dialogs::Answer show(ad::ui::Dialogs::Kind kind, const QString &caption, const QString &text,
                                 bool withCancel) override
    {
        if (text.startsWith(ad::app::staleLedgerMessage()) || text.startsWith(ad::app::unfinishedLedgerMessage()))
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

inline bool &staleNoticePrinted()
{
    static bool printed = false;
    return printed;
}

inline void printStaleNotice(QTextStream &err, const QString &message = {})
{
    if (staleNoticePrinted())
        return;
    staleNoticePrinted() = true;
    err << (message.isEmpty() ? ad::app::staleLedgerNotice() : message) << "\n" << QStringLiteral("（--stale-ok：仍按现有账簿输出）") << "\n";
    ad::ui::Dialogs::setResponder(std::make_shared<StaleNoticePrinted>());
}

// Takes --stale-ok out of a command's arguments and answers the gate for it.
inline void useStaleLedgerOption(QStringList &args, QTextStream &err)
{
    staleOkGiven() = args.removeAll(QStringLiteral("--stale-ok")) > 0;
    if (staleOkGiven())
        ad::app::setStaleLedgerPolicy(ad::app::StaleLedgerPolicy::Allow, [&err] { printStaleNotice(err); });
    else
        ad::app::setStaleLedgerPolicy(ad::app::StaleLedgerPolicy::Refuse);
}

// A command that reads the ledger's tables calls this before it reads or
// prints anything: on a stale ledger the gate ends the command with the
// message and exit code 1, or with --stale-ok prints the notice.
inline void requireCurrentLedger(ad::db::Database &project)
{
    ad::app::requireCurrentLedger(project, ad::app::StaleLedger::Refuse);
}

// True (after printing the message) when the command must stop.
inline bool refuseStaleLedger(Context &c, ad::db::Database &project, bool staleOk)
{
    if (!ad::app::ledgerIsStale(project))
        return false;
    if (!staleOk) {
        c.err << ad::app::staleLedgerMessage(project) << "\n";
        return true;
    }
    printStaleNotice(c.err, ad::app::staleLedgerMessage(project));
    return false;
}

} // namespace adtool
