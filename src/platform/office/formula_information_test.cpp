// Conditions, logicals and what values are, over sheet D (see
// formula_excel_test.cpp), with Excel's values; every error literal
// typed in a formula.
#include "platform/office/formula_test_table.h"

namespace ad::office::formula_test {
namespace {

// Checks formulas against expected values held as data: each row pairs a formula with its result,
// and some rows carry a Lo mark as well. Two tables go to registerTable from the initialisers of
// constants, so nothing here has to be called by hand. The first reads sheet D; the second reads
// sheet IR, whose filling function is handed over along with the table. The expected figures
// follow from the cell contents, so cells and rows must be changed together.
const Case kRows[] = {
    {R"f(IFNA(NA(),"x"))f", txt("x")},
    {R"f(IFNA(#N/A,0))f", num(0)},
    {R"f(IFNA(1/0,"x"))f", error("#DIV/0!")},
    {R"f(IFNA(5,"x"))f", num(5)},
    {R"f(IFNA(MATCH("zzz",D!E1:E7,0),-1))f", num(-1)},
    {R"f(XOR(TRUE,FALSE))f", logical(true)},
    {R"f(XOR(TRUE,TRUE))f", logical(false)},
    {R"f(XOR(1,1,1))f", logical(true)},
    {R"f(XOR(D!D1:D5))f", logical(true)},
    {R"f(XOR("abc"))f", error("#VALUE!")},
    {R"f(XOR(D!A1:A12))f", error("#DIV/0!")},
    {R"f(IFS(1>2,"a",2>1,"b"))f", txt("b")},
    {R"f(IFS(FALSE,1))f", error("#N/A")},
    {R"f(IFS("abc",1))f", error("#VALUE!")},
    {R"f(IFS(D!A5,1,TRUE,2))f", error("#DIV/0!")},
    {R"f(SWITCH(2,1,"a",2,"b","c"))f", txt("b")},
    {R"f(SWITCH(9,1,"a","none"))f", txt("none")},
    {R"f(SWITCH(9,1,"a"))f", error("#N/A")},
    {R"f(SWITCH("B","a",1,"b",2))f", num(2)},
    {R"f(SWITCH(1/0,1,"a"))f", error("#DIV/0!")},
    {R"f(SWITCH("1",1,"figure","1","text"))f", txt("text"), Lo::Kinds},
    {R"f(TRUE())f", logical(true)},
    {R"f(FALSE())f", logical(false)},
    {R"f(AND(TRUE(),NOT(FALSE())))f", logical(true)},
    {R"f(ISERR(#N/A))f", logical(false)},
    {R"f(ISERR(1/0))f", logical(true)},
    {R"f(ISERR("x"))f", logical(false)},
    {R"f(ISNA(#N/A))f", logical(true)},
    {R"f(ISNA(D!A5))f", logical(false)},
    {R"f(ISLOGICAL(D!A3))f", logical(true)},
    {R"f(ISLOGICAL(1))f", logical(false)},
    {R"f(ISLOGICAL("TRUE"))f", logical(false)},
    {R"f(ISNONTEXT(D!A4))f", logical(true)},
    {R"f(ISNONTEXT("x"))f", logical(false)},
    {R"f(ISNONTEXT(D!A12))f", logical(false)},
    {R"f(ISNONTEXT(1/0))f", logical(true)},
    {R"f(ISEVEN(-2.5))f", logical(true)},
    {R"f(ISEVEN(D!A4))f", logical(true), Lo::Blanks},
    {R"f(ISODD(3))f", logical(true)},
    {R"f(ISODD(D!A11))f", logical(true)},
    {R"f(ISODD("abc"))f", error("#VALUE!")},
    {R"f(ISEVEN(TRUE))f", error("#VALUE!"), Lo::Logicals},
    {R"f(ISREF(D!A1))f", logical(true)},
    {R"f(ISREF("D!A1"))f", logical(false)},
    {R"f(ISREF(INDIRECT("D!A1")))f", logical(true)},
    {R"f(ISREF(1/0))f", logical(false)},
    {R"f(N(5))f", num(5)},
    {R"f(N(TRUE))f", num(1)},
    {R"f(N("7"))f", num(0)},
    {R"f(N(D!A5))f", error("#DIV/0!")},
    {R"f(N(D!A6))f", num(0)},
    {R"f(N(D!A7))f", num(45366)},
    {R"f(T("x"))f", txt("x")},
    {R"f(T(5))f", txt("")},
    {R"f(T(D!A5))f", error("#DIV/0!")},
    {R"f(T(D!A3))f", txt("")},
    {R"f(TYPE(1))f", num(1)},
    {R"f(TYPE("a"))f", num(2)},
    {R"f(TYPE(TRUE))f", num(4), Lo::Logicals},
    {R"f(TYPE(1/0))f", num(16)},
    {R"f(TYPE(D!A4))f", num(1)},
    {R"f(ERROR.TYPE(#NULL!))f", num(1), Lo::ErrorCodes},
    {R"f(ERROR.TYPE(#DIV/0!))f", num(2)},
    {R"f(ERROR.TYPE(#VALUE!))f", num(3)},
    {R"f(ERROR.TYPE(#REF!))f", num(4)},
    {R"f(ERROR.TYPE(#NAME?))f", num(5)},
    {R"f(ERROR.TYPE(#NUM!))f", num(6)},
    {R"f(ERROR.TYPE(#N/A))f", num(7)},
    {R"f(ERROR.TYPE(1))f", error("#N/A")},
    {R"f(NA())f", error("#N/A")},
    {R"f(#N/A)f", error("#N/A")},
    {R"f(#div/0!)f", error("#DIV/0!")},
    {R"f(SUM(1,#N/A))f", error("#N/A")},
    {R"f(-#NUM!)f", error("#NUM!")},
    {R"f(LEN(#N/A))f", error("#N/A")},
    {R"f(IFERROR(#N/A,#N/A))f", error("#N/A")},
    {R"f(IFERROR(#DIV/0!,1))f", num(1)},
    {R"f(ROUND(#DIV/0!,1))f", error("#DIV/0!")},
    {R"f(#NAME?&"x")f", error("#NAME?")},
    {R"f(IF(#VALUE!=1,1,2))f", error("#VALUE!")},
    {R"f(COUNT(#REF!,1,#NULL!))f", num(1)},
};

// The constant exists for the sake of its initialiser, which makes the call during static
// initialisation; nothing reads the value, hence maybe_unused. The null pointer stands where the
// second table passes a filling function: these rows name no sheet but D.
[[maybe_unused]] const bool kRegistered = registerTable({"Info", kRows, nullptr});

// IR!A1:A6 0, 1, 2, 3, 4, 5; IR!B1:B3 "甲", 5, "乙".
void references(Workbook &wb)
{
    // The name has to stay as the formulas in kArrays spell it.
    Worksheet *s = wb.addSheet("IR");
    // Each cell holds its distance from A1, so an offset of n rows reads back n. Offsets {1,3,5}
    // therefore sum to 9, and {1;3} against {0,0} spreads to 1, 1, 3, 3, which is 8.
    for (int r = 1; r <= 6; ++r)
        s->setNumber(r, 1, r - 1);
    // One character long on purpose: the LEN row counts 1 for this cell.
    s->setText(1, 2, QStringLiteral("甲"));
    // A number between two texts: T turns it into an empty text, so the lengths add up as 1 + 0 +
    // 1 = 2. Were the 5 passed through as text, the sum would be 3.
    s->setNumber(2, 2, 5);
    s->setText(3, 2, QStringLiteral("乙"));
}

// Arrays: TYPE names them; N and T read each reference of the array OFFSET
// makes of an array of offsets.
const Case kArrays[] = {
    {R"f(TYPE({1,2}))f", num(64)},
    {R"f(TYPE(IR!A2))f", num(1)},
    {R"f(SUMPRODUCT(N(OFFSET(IR!A1,{1,3,5},0))))f", num(9)},
    {R"f(SUMPRODUCT(N(OFFSET(IR!A1,{1;3},{0,0}))))f", num(8)},
    {R"f(SUMPRODUCT(LEN(T(OFFSET(IR!B1,{0,1,2},0)))))f", num(2)},
    {R"f(N(OFFSET(IR!A1,{1,3,5},0)))f", num(1)},
};

// Passes references with the rows, because they can't be worked out without the cells of IR.
[[maybe_unused]] const bool kArrayKinds = registerTable({"IA", kArrays, references});

} // namespace
} // namespace ad::office::formula_test
