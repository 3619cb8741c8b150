// The Access reader process: libmdb runs here, apart from the program, so
// that a damaged client file can only end this process.
#include "platform/sources/access_reader.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    return ad::sources::runAccessReader(args);
}
