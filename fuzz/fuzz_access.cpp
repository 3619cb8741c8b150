#include "fuzz_entry.h"
#include "fuzz_support.h"
#include "platform/sources/access_source.h"

#include <QCoreApplication>

// The Access file goes through the program's own checks of the Jet header
// and then to the reader process (adaccessread) under its limits; whatever
// libmdb does there, the program must end in a SourceError.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace ad::sources;
    static const bool ready = [] {
        static int argc = 1;
        static char name[] = "fuzz_access";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        // A stuck reader is stopped well within the fuzzer's own timeout.
        if (!qEnvironmentVariableIsSet("AD_ACCESS_TIME_LIMIT"))
            qputenv("AD_ACCESS_TIME_LIMIT", "8");
        return true;
    }();
    (void)ready;
    const QString file = fuzz::writeInput("T.mdb", data, size);
    try {
        AccessSource source(file);
        for (const QString &table : source.tables()) {
            source.columns(table);
            source.rowCount(table);
            auto c = source.open(table);
            while (c->next())
                for (int i = 0; i < c->columnCount(); ++i)
                    displayText(c->value(i));
        }
    } catch (const SourceError &) {
    }
    return 0;
}
