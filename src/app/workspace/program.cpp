/*
 * Shows one label window and runs Qt's event loop, returning the exit code of that loop.
 */
#include "app/workspace/program.h"

#include <QApplication>
#include <QLabel>

namespace ad::app {

int runProgram(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("曜簿"));
    QLabel label(QStringLiteral("当前审计项目为：空"));
    label.show();
    return app.exec();
}

} // namespace ad::app
