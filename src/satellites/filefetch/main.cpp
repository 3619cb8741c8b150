#include "satellites/filefetch/filefetch_window.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ad::satellites::setUpApplication(app, QStringLiteral("filefetch"), QStringLiteral("浪潮5.5"));
    ad::satellites::filefetch::Tlc5copyfilef window;
    window.show();
    const int code = app.exec();
    return code != 0 ? code : window.succeeded() ? 0 : 1;
}
