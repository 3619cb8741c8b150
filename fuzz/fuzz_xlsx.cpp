/*
 * Writes the fuzzer's bytes to an .xlsx file, opens it as a workbook, reads the value of each cell
 * its sheets hold and then recalculates the formulas; an OfficeError counts as a normal end.
 */
#include "fuzz_entry.h"
#include "fuzz_support.h"
#include "platform/office/formula_engine.h"
#include "platform/office/workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace ad::office;
    const QString file = fuzz::writeInput("t.xlsx", data, size);
    try {
        auto wb = Workbook::open(file);
        for (int s = 0; wb->sheet(s); ++s) {
            Worksheet *ws = wb->sheet(s);
            for (const auto &[r, row] : ws->rows())
                for (const auto &[col, cell] : row.cells)
                    ws->value(r, col);
        }
        FormulaEngine(*wb).recalculate();
    } catch (const OfficeError &) {
    }
    return 0;
}
