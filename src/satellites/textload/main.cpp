/*
 * Shows the textload window and turns the outcome into the process exit code; an unattended run
 * returns refuseUnattended's code before the window is built.
 */
#include "satellites/textload/textload_window.h"

#include "platform/sys/unattended.h"
#include "platform/ui/guarded_application.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // No one at the window: nothing is shown, no display is needed.
    if (ad::sys::runsUnattended())
        return ad::satellites::refuseUnattended(QStringLiteral("textload"), QStringLiteral("浪潮5专门化处理"));
    ad::ui::GuardedApplication app(argc, argv);
    ad::satellites::setUpApplication(app, QStringLiteral("textload"), QStringLiteral("浪潮5专门化处理"));
    ad::satellites::textload::Ttextloadf1 window;
    window.show();
    const int code = app.exec();
    // A nonzero event loop code wins; only after 0 does lastRunExitCode decide.
    return code != 0 ? code : ad::satellites::lastRunExitCode();
}
