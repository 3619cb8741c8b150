#include "platform/db/own_connection.h"
#include "platform/db/database_files.h"
#include "platform/db/open_readers.h"

#include "platform/sys/vector_state.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <sqlite3.h>

#include <exception>
#include <system_error>
#include <thread>

namespace ad::db {

void runOnOwnConnection(Database &db, const std::function<void(Database &)> &work)
{
    const QCoreApplication *app = QCoreApplication::instance();
    const QString file = db.handle() && sqlite3_get_autocommit(db.handle()) ? db.walFile() : QString();
    if (file.isEmpty() || !app || QThread::currentThread() != app->thread()) {
        work(db);
        return;
    }
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread thread;
    try {
        thread = std::thread([&] {
            sys::clearUpperVectorState();  // a new thread starts with its parent's registers
            try {
                const HelperWork helper;
                const DatabasePtr own = Database::open(file);
                work(*own);
            } catch (...) {
                failure = std::current_exception();
            }
            // Queued: it ends the loop even when posted before the loop runs.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    } catch (const std::system_error &) {
        work(db);  // no thread to be had
        return;
    }
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread.join();
    // Grids that read on meanwhile hold the books as they were before the
    // work: let them go, so that what is read next on `db` sees it.
    releaseOpenReaders(db.handle());
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace ad::db
