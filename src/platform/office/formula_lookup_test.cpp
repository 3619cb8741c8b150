// Looking values up and references made by formulas, over sheet D (see
// formula_excel_test.cpp) and a table of months on sheet LA, with Excel's values.
#include "platform/office/formula_test_table.h"

namespace ad::office::formula_test {
namespace {

// LA!A1:D4  项目 一月 二月 三月 / 现金 10 20 30 / 银行 40 50 60 / 应收 70 80 90
// LA!F1:F4  400, 300, 200, 100 (descending)
void monthTable(Workbook &wb)
{
    // The rows below and the setup share this name; renaming the sheet means renaming it in every
    // formula that reads it.
    Worksheet *s = wb.addSheet("LA");
    // The order fixes the columns: 二月 stands third, which is what MATCH over A1:D1 expects. The
    // literals are narrow strings, so they must go through fromUtf8 to become text.
    const char *heads[] = {"项目", "一月", "二月", "三月"};
    const char *items[] = {"现金", "银行", "应收"};
    // Array indexes start at 0 and sheet columns at 1, hence c + 1.
    for (int c = 0; c < 4; ++c)
        s->setText(1, c + 1, QString::fromUtf8(heads[c]));
    // Index 0 goes to sheet row 2, as row 1 holds the headings.
    for (int r = 0; r < 3; ++r) {
        s->setText(r + 2, 1, QString::fromUtf8(items[r]));
        // Gives nine different figures, 10 to 90, so a lookup that lands one row or column off
        // shows up as a wrong value. For r = 1 and c = 1 it writes 30 + 20 = 50 to C3, the figure
        // HLOOKUP of 二月 in row 3 expects.
        for (int c = 0; c < 3; ++c)
            s->setNumber(r + 2, c + 2, 30 * r + 10 * (c + 1));
    }
    // Falling keys for MATCH with −1, which keeps the last key not below the value: for 250 it
    // passes 400 and 300, stops at 200 and answers 2. For 500 the first key is already too small,
    // so the answer is #N/A.
    for (int r = 1; r <= 4; ++r)
        s->setNumber(r, 6, 500 - 100 * r);
}

// Several rows prove that a function gives back a reference and not just a value.
// INDEX(LA!B2:D4,2,2) is C3, so LA!B2:INDEX(...) covers B2:C3 and sums 10 + 20 + 40 + 50 = 120;
// the last XLOOKUP row reaches D3 in the same way and sums 210. COLUMN() expects 1, which holds
// only while the formula itself stands in column A. The search over {1,2,1} from the end must give
// "c", as the first match met from that side is the third key.
const Case kRows[] = {
    {R"f(MATCH("banana",D!E1:E7,0))f", num(2)},
    {R"f(MATCH("B*",D!E1:E7,0))f", num(2)},
    {R"f(MATCH("a~*b",D!E1:E7,0))f", num(4)},
    {R"f(MATCH("zzz",D!E1:E7,0))f", error("#N/A")},
    {R"f(MATCH(1,D!E1:E7,0))f", num(5)},
    {R"f(MATCH(150,D!H1:H4))f", num(2)},
    {R"f(MATCH(10000,D!H1:H4,1))f", num(4)},
    {R"f(MATCH(-1,D!H1:H4))f", error("#N/A")},
    {R"f(MATCH(250,LA!F1:F4,-1))f", num(2)},
    {R"f(MATCH(100,LA!F1:F4,-1))f", num(4)},
    {R"f(MATCH(500,LA!F1:F4,-1))f", error("#N/A")},
    {R"f(MATCH("二月",LA!A1:D1,0))f", num(3)},
    {R"f(MATCH(10,LA!A1:D4,0))f", error("#N/A"), Lo::ErrorCodes},
    {R"f(MATCH(1/0,D!C1:C4,0))f", error("#DIV/0!")},
    {R"f(INDEX(LA!A1:D4,3,2))f", num(40)},
    {R"f(INDEX(LA!A2:A4,2))f", txt("银行")},
    {R"f(INDEX(LA!A1:D1,3))f", txt("二月")},
    {R"f(INDEX(LA!A1:D4,5,1))f", error("#REF!"), Lo::ErrorCodes},
    {R"f(INDEX(LA!A1:D4,1,-1))f", error("#VALUE!")},
    {R"f(SUM(INDEX(LA!B2:D4,0,2)))f", num(150)},
    {R"f(SUM(INDEX(LA!B2:D4,3,0)))f", num(240)},
    {R"f(SUM(LA!B2:INDEX(LA!B2:D4,2,2)))f", num(120)},
    {R"f(INDEX(LA!B2:B4,MATCH("应收",LA!A2:A4,0)))f", num(70)},
    {R"f(INDEX(LA!B2:D4,MATCH("银行",LA!A2:A4,0),MATCH("三月",LA!B1:D1,0)))f", num(60)},
    {R"f(HLOOKUP("二月",LA!A1:D4,3,FALSE))f", num(50)},
    {R"f(HLOOKUP("三月",LA!A1:D4,5,FALSE))f", error("#REF!"), Lo::ErrorCodes},
    {R"f(HLOOKUP("四月",LA!A1:D4,2,FALSE))f", error("#N/A")},
    {R"f(HLOOKUP("二月",LA!A1:D4,0,FALSE))f", error("#VALUE!")},
    {R"f(LOOKUP(150,D!H1:H4,D!I1:I4))f", txt("mid")},
    {R"f(LOOKUP(5000,D!H1:H4,D!I1:I4))f", txt("high")},
    {R"f(LOOKUP(-5,D!H1:H4,D!I1:I4))f", error("#N/A")},
    {R"f(LOOKUP(2.5,D!C1:C4))f", num(2)},
    {R"f(LOOKUP(1000,D!H1:I4))f", txt("high")},
    {R"f(CHOOSE(2,"a","b","c"))f", txt("b")},
    {R"f(CHOOSE(1.9,"a","b"))f", txt("a")},
    {R"f(CHOOSE(4,"a","b"))f", error("#VALUE!")},
    {R"f(CHOOSE(0,"a","b"))f", error("#VALUE!")},
    {R"f(SUM(CHOOSE(2,D!C1:C2,D!C3:C4)))f", num(7)},
    {R"f(ROW(D!C3))f", num(3)},
    {R"f(ROW(D!C2:C4))f", num(2)},
    {R"f(COLUMN(D!C3))f", num(3)},
    {R"f(COLUMN())f", num(1)},
    {R"f(ROWS(D!A1:C12))f", num(12)},
    {R"f(COLUMNS(D!A1:C12))f", num(3)},
    {R"f(INDIRECT("D!R1C2",FALSE))f", num(1)},
    {R"f(INDIRECT("'D'!r3c3",FALSE))f", num(3)},
    {R"f(SUM(INDIRECT("D!R1C3:R4C3",FALSE)))f", num(10)},
    {R"f(SUM(INDIRECT("D!C3",FALSE)))f", num(10)},
    {R"f(SUM(INDIRECT("D!R3",FALSE)))f", num(4 + 3 + 300 + 1000 + 4), Lo::Logicals},
    {R"f(INDIRECT("D!R0C1",FALSE))f", error("#REF!")},
    {R"f(INDIRECT("D!A1",FALSE))f", error("#REF!")},
    {R"f(INDIRECT("D!A1",TRUE))f", num(10)},
    // XLOOKUP's match and search modes, its not-found value, rows of results
    {R"f(XLOOKUP("银行",LA!A2:A4,LA!C2:C4))f", num(50), Lo::Missing},
    {R"f(XLOOKUP("存货",LA!A2:A4,LA!C2:C4,"无"))f", txt("无"), Lo::Missing},
    {R"f(XLOOKUP("存货",LA!A2:A4,LA!C2:C4))f", error("#N/A"), Lo::Missing},
    {R"f(XLOOKUP(45,LA!B2:B4,LA!A2:A4,,-1))f", txt("银行"), Lo::Missing},
    {R"f(XLOOKUP(45,LA!B2:B4,LA!A2:A4,,1))f", txt("应收"), Lo::Missing},
    {R"f(XLOOKUP(250,LA!F1:F4,LA!F1:F4,,1))f", num(300), Lo::Missing},
    {R"f(XLOOKUP(250,LA!F1:F4,LA!F1:F4,,-1,-2))f", num(200), Lo::Missing},
    {R"f(XLOOKUP("应*",LA!A2:A4,LA!B2:B4,,2))f", num(70), Lo::Missing},
    {R"f(XLOOKUP("应*",LA!A2:A4,LA!B2:B4))f", error("#N/A"), Lo::Missing},
    {R"f(SUM(XLOOKUP("银行",LA!A2:A4,LA!B2:D4)))f", num(150), Lo::Missing},
    {R"f(XLOOKUP(1,{1,2,1},{"a","b","c"},,0,-1))f", txt("c"), Lo::Missing},
    {R"f(XLOOKUP("银行",LA!A2:A4,LA!C2:C3))f", error("#VALUE!"), Lo::Missing},
    {R"f(XLOOKUP("银行",LA!A2:A4,LA!C2:C4,,3))f", error("#VALUE!"), Lo::Missing},
    {R"f(SUM(LA!B2:XLOOKUP("银行",LA!A2:A4,LA!D2:D4)))f", num(210), Lo::Missing},
};

// Hands monthTable over with the rows, since those on LA depend on its cells. The call runs when
// the constant is initialised, and its result is not used again.
[[maybe_unused]] const bool kRegistered = registerTable({"Lookup", kRows, monthTable});

} // namespace
} // namespace ad::office::formula_test
