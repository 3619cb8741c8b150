#include "fuzz_entry.h"
#include "fuzz_support.h"
#include "platform/sources/text_source.h"

// The bytes are a delimited export described by a fixed schema.ini with a
// text, a number and a date column.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace ad::sources;
    static const bool schema = [] {
        QFile f(fuzz::scratch().filePath("schema.ini"));
        f.open(QIODevice::WriteOnly);
        f.write("[T.TXT]\r\nFormat=CSVDelimited\r\nColNameHeader=False\r\nCharacterSet=936\r\n"
                "Col1=KMBH Text Width 20\r\nCol2=JE Double\r\nCol3=RQ Date\r\n");
        return true;
    }();
    (void)schema;
    fuzz::writeInput("T.TXT", data, size);
    try {
        TextSource src(fuzz::scratch().path());
        for (const QString &t : src.tables()) {
            auto c = src.open(t);
            while (c->next())
                for (int i = 0; i < c->columnCount(); ++i)
                    displayText(c->value(i));
        }
    } catch (const SourceError &) {
    }
    return 0;
}
