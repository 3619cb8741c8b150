#include "satellites/acctchain/acctchain_window.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ad::satellites::setUpApplication(app, QStringLiteral("acctchain"));
    ad::satellites::acctchain::Tkmchuanf window;
    window.show();
    return app.exec();
}
