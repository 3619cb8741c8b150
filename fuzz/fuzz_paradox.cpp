#include "fuzz_entry.h"
#include "platform/sources/paradox_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace ad::sources;
    try {
        ParadoxTable t(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), "T");
        auto c = t.cursor();
        while (c->next())
            for (int i = 0; i < c->columnCount(); ++i)
                displayText(c->value(i));
    } catch (const SourceError &) {
    }
    return 0;
}
