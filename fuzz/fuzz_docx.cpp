/*
 * Opens the bytes as a Word document and walks its text, tables and page breaks; an OfficeError is
 * an accepted outcome, other exceptions escape.
 */
#include "fuzz_entry.h"
#include "fuzz_support.h"
#include "platform/office/document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace ad::office;
    const QString file = fuzz::writeInput("t.docx", data, size);
    try {
        auto doc = Document::open(file);
        doc->text();
        for (int i = 0; i < doc->tableCount(); ++i)
            doc->table(i);
        doc->pageBreakCount();
    } catch (const OfficeError &) {
    }
    return 0;
}
