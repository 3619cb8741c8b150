#include "fuzz_entry.h"
#include "fuzz_support.h"
#include "platform/sources/paradox_source.h"

// The bytes are a table's file, read as the folder source reads it: the
// header first, then the blocks one at a time.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace ad::sources;
    const QString file = fuzz::writeInput("T.DB", data, size);
    try {
        auto c = ParadoxTable::load(file).cursor();
        while (c->next())
            for (int i = 0; i < c->columnCount(); ++i)
                displayText(c->value(i));
    } catch (const SourceError &) {
    }
    return 0;
}
