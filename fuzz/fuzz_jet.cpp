#include "fuzz_entry.h"
#include "platform/db/database.h"
#include "platform/db/jet_translator.h"

// The bytes are a statement in the Jet dialect, as a template's clean-up
// step stores it; translation either succeeds or fails with DbError.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace ad::db;
    static DatabasePtr db = [] {
        auto d = Database::openMemory();
        d->exec("CREATE TABLE PZK (KMBH TEXT, PZRQ TEXT, JFJE REAL, DFJE REAL, ZY TEXT)");
        return d;
    }();
    const QString sql = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        jet::Translator tr(db.get());
        for (const QString &s : jet::Translator::splitStatements(sql))
            tr.translate(s);
    } catch (const DbError &) {
    }
    return 0;
}
