/*
 * Feeds the bytes to the dBase reader as a table file, columns first, then each value as text;
 * only a SourceError is an accepted refusal.
 */
#include "fuzz_entry.h"
#include "fuzz_support.h"
#include "platform/sources/dbase_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace ad::sources;
    const QString file = fuzz::writeInput("T.DBF", data, size);
    try {
        DbaseSource::fileColumns(file);
        auto c = DbaseSource::openFile(file);
        while (c->next())
            for (int i = 0; i < c->columnCount(); ++i)
                displayText(c->value(i));
    } catch (const SourceError &) {
    }
    return 0;
}
