#include "satellites/acctchain/acctchain_window.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ad::satellites::setUpApplication(app, QStringLiteral("acctchain"), QStringLiteral("科目串联"));
    ad::satellites::acctchain::Tkmchuanf window;
    window.show();
    const int code = app.exec();
    return code != 0 ? code : ad::satellites::lastRunExitCode();
}
