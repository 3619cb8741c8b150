// Test support: with ADTOOL_RECORD_TABLES=F every table use of every
// statement the process compiles is appended to F, one line each (see
// ledger/gate_check.h), so a test can see what reached the database whatever
// way the SQL was put together.
#include "ledger/gate_check.h"
#include "platform/db/table_use.h"

#include <QFile>
#include <memory>

namespace {

const bool g_installed = [] {
    const QString path = qEnvironmentVariable("ADTOOL_RECORD_TABLES");
    if (path.isEmpty())
        return false;
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::Append))
        return false;
    auto last = std::make_shared<QByteArray>();
    ad::db::observeTableUses([file, last](sqlite3 *connection, const QString &sql, const ad::db::TableUse &use) {
        const QByteArray line = ad::ledger::recordedUseLine({quintptr(connection), use, sql});
        if (line == *last)
            return;
        *last = line;
        file->write(line);
        file->flush();
    });
    return true;
}();

} // namespace
