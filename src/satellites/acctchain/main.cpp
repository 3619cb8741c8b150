/*
 * Runs the chaining window as a program of its own, refusing an unattended start before an
 * application object exists.
 */
#include "satellites/acctchain/acctchain_window.h"

#include "platform/sys/unattended.h"
#include "platform/ui/guarded_application.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // No one at the window: nothing is shown, no display is needed.
    if (ad::sys::runsUnattended())
        return ad::satellites::refuseUnattended(QStringLiteral("acctchain"), QStringLiteral("科目串联"));
    ad::ui::GuardedApplication app(argc, argv);
    ad::satellites::setUpApplication(app, QStringLiteral("acctchain"), QStringLiteral("科目串联"));
    ad::satellites::acctchain::Tkmchuanf window;
    window.show();
    const int code = app.exec();
    // A non-zero code from the event loop wins; with 0, the last run's code becomes the program's.
    return code != 0 ? code : ad::satellites::lastRunExitCode();
}
