#pragma once
// Tables of formulas with the value Excel gives, for the tests: each
// family of functions registers its own table (and the argument cells it
// needs); formula_excel_test.cpp computes every table in one book, checks
// Excel's values, and has LibreOffice compute the same book.

#include "platform/office/workbook.h"

#include <map>
#include <span>
#include <string>
#include <vector>

namespace ad::office::formula_test {

// How LibreOffice departs from Excel on a row; Same where it agrees.
enum class Lo {
    Same,
    Logicals,    // it holds logicals as the figures 1 and 0
    Serials,     // it counts days from 1899-12-30, without 29 February 1900
    TypedTexts,  // it refuses texts typed as arguments of aggregates and AND/OR (or takes them as 0)
    NumberTexts, // it writes every digit, and exponents with three digits
    Kinds,       // it matches texts and figures with each other
    ErrorCodes,  // it gives another error than Excel's: #VALUE! for #NUM!, #REF!, #DIV/0! or #N/A; #N/A or #NUM! for #NUM! or #DIV/0!
    DateTexts,   // it reads only ISO dates, and no 29 February 1900
    Conditions,  // it reads a text holding a figure as a condition
    Years,       // it reads years below 100 as two-digit years, and takes years outside 1900–9999
    Roots,       // it takes odd roots of negative figures, and multiples of the other sign
    Blanks,      // it refuses a blank cell where Excel reads 0
    Arrays,      // it cuts arrays of different sizes to the smaller instead of filling them with #N/A
    CodePage,    // its CHAR and CODE read Unicode, not the Chinese system's code page
    Locale,      // it writes weekday names in its own language
    Bounds,      // it computes past the bounds where Excel refuses (or refuses where Excel computes)
    Missing,     // it does not compute the function at all (XLOOKUP in LibreOffice 7.4)
    Aggregates,  // it takes a range in an expression in SUM, MAX, AND … as the cell beside the formula, as
                 // spreadsheets before dynamic arrays did, where Excel goes element by element
    ArrayErrors, // an error in an array constant ends COUNTA, or becomes #N/A, where Excel counts or keeps it
    Exponents,   // it writes the exponent of a lower-case "e+" format in upper case
    FormatCodes, // it shows nothing for a section of only tags, refuses "[ss].00", writes A/P in lower case,
                 // and shows dates and times before serial 0
};

struct Case {
    const char *formula;
    CellValue excel;
    Lo lo = Lo::Same;
};

inline CellValue num(double v) { return CellValue::fromNumber(v); }
inline CellValue txt(const char *t) { return CellValue::fromText(QString::fromUtf8(t)); }
inline CellValue logical(bool b) { return CellValue::fromBool(b); }
inline CellValue error(const char *code) { return CellValue::error(QString::fromLatin1(code)); }

struct Table {
    const char *sheet;             // the formulas go down column A of this sheet
    std::span<const Case> rows;
    void (*arguments)(Workbook &); // adds the sheets the formulas read; may be null
};

// Every registered table, in no fixed order.
inline std::vector<Table> &tables()
{
    static std::vector<Table> all;
    return all;
}

inline bool registerTable(const Table &t)
{
    tables().push_back(t);
    return true;
}

// A1:A6 1, 2, =1/0, 3, =SUBTOTAL(9,A1:A2), 4; B1:B3 "x", TRUE, 5: what
// AGGREGATE's options leave out or keep.
void aggregateArguments(Worksheet &s);

// Whether two values are the same, figures within their last digits.
bool same(const CellValue &got, const CellValue &want);
std::string shown(const CellValue &v);
// The results a file stores for the formula cells of a sheet, by cell name.
std::map<QString, CellValue> storedResults(const QString &path, const QString &sheetName);
// Has LibreOffice recalculate every formula of a workbook and save it in a
// directory under `workDir`: the saved file, or empty with the problem.
QString recalculatedByLibreOffice(const QString &path, const QString &workDir, QString &problem);

} // namespace ad::office::formula_test
