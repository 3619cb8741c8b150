#include "satellites/filefetch/filefetch.h"
#include "satellites/filefetch/filefetch_window.h"

#include "platform/sys/unattended.h"
#include "platform/ui/guarded_application.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // Run by the flow, no one is there to look at the window or close a box:
    // the job runs at once, without a display, and says how it went on
    // standard output.
    if (ad::sys::runsUnattended()) {
        QCoreApplication app(argc, argv);
        app.setApplicationName(QStringLiteral("filefetch"));
        return ad::satellites::printReport(ad::satellites::filefetch::Button1Click());
    }
    ad::ui::GuardedApplication app(argc, argv);
    ad::satellites::setUpApplication(app, QStringLiteral("filefetch"), QStringLiteral("浪潮5.5"));
    ad::satellites::filefetch::Tlc5copyfilef window;
    window.show();
    const int code = app.exec();
    return code != 0 ? code : window.succeeded() ? 0 : 1;
}
