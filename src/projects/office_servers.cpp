#include "projects/office_servers.h"
#include "platform/office/appbook.h"
#include "platform/office/appword.h"

#include <QCoreApplication>
#include <QPointer>

namespace ad::projects {

// Owned by the application object, so that their windows go before it.
office::Appbook &sharedAppbook()
{
    static QPointer<office::Appbook> app;
    if (!app)
        app = new office::Appbook(QCoreApplication::instance());
    return *app;
}

office::Appword &sharedAppword()
{
    static QPointer<office::Appword> app;
    if (!app)
        app = new office::Appword(QCoreApplication::instance());
    return *app;
}

} // namespace ad::projects
