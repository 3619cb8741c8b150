// Conditional counts and averages, middles, ranks, spreads and SUBTOTAL,
// over sheet D (see formula_excel_test.cpp) and the subtotals of sheet SA,
// with Excel's values.
#include "platform/office/formula_test_table.h"

namespace ad::office::formula_test {

// Kept outside the unnamed namespace below because the shared header declares it, so another table
// can put the same cells on a sheet of its own. The formulas in it name no sheet, so they refer to
// whichever sheet is passed in. Changing a value here shifts almost every figure expected in
// kAggregates.
void aggregateArguments(Worksheet &s)
{
    // Besides being the minimum, this 1 makes the array-form row work: in A1:A6/(A1:A6>1) it
    // becomes 1/FALSE, an error that option 6 drops, so the smallest value left is 2.
    s.setNumber(1, 1, 1);
    s.setNumber(2, 1, 2);
    // The error splits the options: 6, 3 and 2 skip it and still give a figure, while 4 and 0
    // return #DIV/0!.
    s.setFormula(3, 1, "=1/0");
    // Equal to the result of the subtotal below, which gives MODE (function 13) its only repeated
    // value. With option 6 the figures are 1, 2, 3, 3, 4.
    s.setNumber(4, 1, 3);
    // Comes to 3, and so shows whether nested subtotals count: the sum is 1+2+3+3+4 = 13 with it
    // and 10 without it.
    s.setFormula(5, 1, "=SUBTOTAL(9,A1:A2)");
    s.setNumber(6, 1, 4);
    // Column B serves the COUNTA row over A1:B3, which needs a text, a logical and a number: 1, 2,
    // "x", TRUE and 5 make 5 once the error in A3 is left out.
    s.setText(1, 2, "x");
    s.setBoolean(2, 2, true);
    s.setNumber(3, 2, 5);
}

namespace {

// SA!A1:A5  1, 2, 3, =SUBTOTAL(9,A1:A3), 4; SA!B1 "x"; SA!C1:C5 7, 3, 7, 1, 7.
void subtotals(Workbook &wb)
{
    // The name must stay as the formulas in kRows spell it.
    Worksheet *s = wb.addSheet("SA");
    for (int r = 1; r <= 3; ++r)
        s->setNumber(r, 1, r);
    // Holds 6, which an outer SUBTOTAL must pass over: the sum of A1:A5 is 1+2+3+4 = 10, not 16,
    // and the maximum is 4, not 6.
    s->setFormula(4, 1, "=SUBTOTAL(9,A1:A3)");
    // Placed after the nested subtotal, so a range has to skip a cell in its middle and carry on
    // to reach this one.
    s->setNumber(5, 1, 4);
    // Separates counting numbers from counting filled cells: over A1:B5 function 2 gives 4 and
    // function 3 gives 5.
    s->setText(1, 2, "x");
    // Three 7s share places 1, 2 and 3 in descending order, so RANK.AVG gives 2 and RANK.EQ gives
    // 1. Ascending, they hold places 3, 4 and 5, averaging 4. The 3 is fourth from the top, after
    // all the ties. The value 5 must stay absent, since one row expects #N/A for it.
    const double ties[] = {7, 3, 7, 1, 7};
    // Rows count from 1 and the array from 0; the bound has to match the number of entries in the
    // array.
    for (int r = 1; r <= 5; ++r)
        s->setNumber(r, 3, ties[r - 1]);
}

// Raw strings let the formulas keep their quotes unescaped. A third entry marks a row where
// LibreOffice is known to differ; without it the row is Lo::Same. Some rows pin down edge cases:
// with no match AVERAGEIFS is #DIV/0! but MAXIFS is 0, and criteria ranges of unequal size give
// #VALUE!. STDEV near 1E+15 catches methods that subtract huge squares, whose last digits a double
// cannot hold. For percentiles of 1 to 4 at 0.3, the inclusive form steps 0.3*(4-1) = 0.9 past the
// first value, giving 1.9, while the exclusive one takes position 0.3*(4+1) = 1.5, giving 1.5.
const Case kRows[] = {
    {R"f(COUNTIFS(D!E1:E7,"<>apple",D!F1:F7,"<=300"))f", num(2)},
    {R"f(COUNTIFS(D!K1:K12,"a*"))f", num(6)},
    {R"f(COUNTIFS(D!K1:K12,""))f", num(1)},
    {R"f(COUNTIFS(D!A1:A12,""))f", num(2)},
    {R"f(COUNTIFS(D!A1:A12,"",D!B1:B12,">100"))f", num(1)},
    {R"f(COUNTIFS(D!A:A,"",D!B:B,"<>"))f", num(2)},
    {R"f(COUNTIFS(D!E1:E7,"a*",D!F1:F6,">0"))f", error("#VALUE!")},
    {R"f(COUNTIF(D!K1:K12,"a?c"))f", num(2)},
    {R"f(AVERAGEIF(D!F1:F7,">300"))f", num(550)},
    {R"f(AVERAGEIF(D!E1:E7,"a*",D!F1:F7))f", num(250)},
    {R"f(AVERAGEIF(D!E1:E7,"a*",D!F1))f", num(250)},
    {R"f(AVERAGEIF(D!E1:E7,"zzz",D!F1:F7))f", error("#DIV/0!")},
    {R"f(AVERAGEIFS(D!F1:F7,D!E1:E7,"<>banana",D!F1:F7,"<600"))f", num(325)},
    {R"f(AVERAGEIFS(D!F1:F7,D!E1:E7,"none"))f", error("#DIV/0!")},
    {R"f(MAXIFS(D!F1:F7,D!E1:E7,"a*"))f", num(400)},
    {R"f(MAXIFS(D!F1:F7,D!E1:E7,"none"))f", num(0)},
    {R"f(MINIFS(D!F1:F7,D!F1:F7,">150"))f", num(200)},
    {R"f(MINIFS(D!B1:B12,D!A1:A12,"<>"))f", num(1)},
    {R"f(COUNTBLANK(D!A1:A12))f", num(2)},
    {R"f(COUNTBLANK(D!D1:D5))f", num(1)},
    {R"f(COUNTBLANK(D!C1:C4))f", num(0)},
    {R"f(COUNTBLANK(D!C:C))f", num(1048576 - 4)},
    {R"f(MEDIAN(1,2,3,4))f", num(2.5)},
    {R"f(MEDIAN(D!C1:C4,10))f", num(3)},
    {R"f(MEDIAN("3",TRUE,5))f", num(3), Lo::TypedTexts},
    {R"f(MEDIAN(D!D1:D5))f", error("#NUM!"), Lo::Logicals},
    {R"f(MEDIAN(D!A1:A12))f", error("#DIV/0!")},
    {R"f(LARGE(D!B1:B12,2))f", num(1024)},
    {R"f(LARGE(D!B1:B12,13))f", error("#NUM!"), Lo::ErrorCodes},
    {R"f(LARGE(D!B1:B12,0))f", error("#NUM!"), Lo::ErrorCodes},
    {R"f(SMALL(D!B1:B12,3))f", num(4)},
    {R"f(SMALL(D!A1:A4,1))f", num(10), Lo::Logicals},
    {R"f(SMALL(D!A1:A12,1))f", error("#DIV/0!")},
    {R"f(RANK(3,D!C1:C4))f", num(2)},
    {R"f(RANK(3,D!C1:C4,1))f", num(3)},
    {R"f(RANK(5,D!C1:C4))f", error("#N/A"), Lo::ErrorCodes},
    {R"f(RANK(4,D!B1:B12,0))f", num(10)},
    {R"f(RANK.EQ(1024,D!B1:B12))f", num(2)},
    {R"f(RANK("abc",D!C1:C4))f", error("#VALUE!")},
    {R"f(STDEV(2,4,4,4,5,5,7,9))f", num(2.138089935299395)},
    {R"f(STDEVP(2,4,4,4,5,5,7,9))f", num(2)},
    {R"f(STDEV(5))f", error("#DIV/0!")},
    {R"f(STDEVP(D!A1:A12))f", error("#DIV/0!")},
    {R"f(STDEV(1E+15+1,1E+15+2,1E+15+3))f", num(1)},
    {R"f(VAR(D!C1:C4))f", num(5.0 / 3)},
    {R"f(VARP(1,2,3,4))f", num(1.25)},
    {R"f(VAR(D!A1:A4,"abc"))f", error("#VALUE!")},
    {R"f(MAXA(D!A1:A4))f", num(10)},
    {R"f(MAXA(D!D1:D5))f", num(1)},
    {R"f(MINA(D!D1:D5))f", num(0)},
    {R"f(MINA(D!C1:C4))f", num(1)},
    {R"f(MAXA(D!A1:A12))f", error("#DIV/0!")},
    {R"f(MAXA("abc"))f", error("#VALUE!"), Lo::TypedTexts},
    {R"f(AVERAGEA(D!D1:D5))f", num(0.25)},
    {R"f(AVERAGEA(D!A1:A3))f", num(11.0 / 3)},
    {R"f(AVERAGEA(D!D4))f", num(0)},
    {R"f(MODE(1,2,2,3,3))f", num(2)},
    {R"f(MODE(1,2,3))f", error("#N/A"), Lo::ErrorCodes},
    {R"f(MODE(D!C1:C4,4))f", num(4)},
    {R"f(MODE(D!B1:B12,2,2))f", num(2)},
    {R"f(SUBTOTAL(9,SA!A1:A5))f", num(10)},
    {R"f(SUBTOTAL(109,SA!A1:A5))f", num(10)},
    {R"f(SUBTOTAL(2,SA!A1:B5))f", num(4)},
    {R"f(SUBTOTAL(3,SA!A1:B5))f", num(5)},
    {R"f(SUBTOTAL(1,SA!A1:A5))f", num(2.5)},
    {R"f(SUBTOTAL(4,SA!A1:A5))f", num(4)},
    {R"f(SUBTOTAL(5,SA!A1:A5))f", num(1)},
    {R"f(SUBTOTAL(6,SA!A1:A5))f", num(24)},
    {R"f(SUBTOTAL(7,SA!A1:A5))f", num(1.2909944487358056)},
    {R"f(SUBTOTAL(8,SA!A1:A5))f", num(1.118033988749895)},
    {R"f(SUBTOTAL(10,SA!A1:A5))f", num(5.0 / 3)},
    {R"f(SUBTOTAL(11,SA!A1:A5))f", num(1.25)},
    {R"f(SUBTOTAL(9,D!A1:A12))f", error("#DIV/0!")},
    {R"f(SUBTOTAL(3,D!A1:A12))f", num(11)},
    {R"f(SUBTOTAL(12,SA!A1:A5))f", error("#VALUE!")},
    {R"f(SUBTOTAL(9,SA!A1:A2,SA!A5))f", num(7)},
    // percentiles and quartiles, inclusive and exclusive, and their bounds
    {R"f(PERCENTILE(D!C1:C4,0.3))f", num(1.9)},
    {R"f(PERCENTILE.INC(D!C1:C4,1))f", num(4)},
    {R"f(PERCENTILE(D!C1:C4,1.5))f", error("#NUM!"), Lo::ErrorCodes},
    {R"f(PERCENTILE({5,1,3},0.5))f", num(3)},
    {R"f(PERCENTILE.EXC(D!C1:C4,0.3))f", num(1.5)},
    {R"f(PERCENTILE.EXC(D!C1:C4,0.1))f", error("#NUM!"), Lo::ErrorCodes},
    {R"f(PERCENTILE.EXC(D!C1:C4,0.8))f", num(4)},
    {R"f(QUARTILE(D!C1:C4,1))f", num(1.75)},
    {R"f(QUARTILE.INC(D!C1:C4,3))f", num(3.25)},
    {R"f(QUARTILE(D!C1:C4,5))f", error("#NUM!"), Lo::ErrorCodes},
    {R"f(QUARTILE.EXC(D!C1:C4,1))f", num(1.25)},
    {R"f(QUARTILE.EXC(D!C1:C4,0))f", error("#NUM!"), Lo::ErrorCodes},
    {R"f(PERCENTILE(D!A1:A12,0.5))f", error("#DIV/0!")},
    // ranks of ties: the best place, or the average of the places they hold
    {R"f(RANK.AVG(7,SA!C1:C5))f", num(2)},
    {R"f(RANK.AVG(3,SA!C1:C5))f", num(4)},
    {R"f(RANK.AVG(7,SA!C1:C5,1))f", num(4)},
    {R"f(RANK.EQ(7,SA!C1:C5))f", num(1)},
    {R"f(RANK.AVG(5,SA!C1:C5))f", error("#N/A"), Lo::Bounds},
    // the newer names of the spreads and of MODE
    {R"f(STDEV.S(D!C1:C4))f", num(1.2909944487358056)},
    {R"f(STDEV.P(D!C1:C4))f", num(1.118033988749895)},
    {R"f(VAR.S(D!C1:C4))f", num(1.6666666666666667)},
    {R"f(VAR.P(D!C1:C4,5))f", num(2)},
    {R"f(MODE.SNGL(SA!C1:C5))f", num(7)},
    {R"f(MODE.SNGL(D!C1:C4))f", error("#N/A"), Lo::ErrorCodes},
};

// The initializer is there for its side effect: it adds the table during static initialization,
// and the bool itself is not read. The table holds only a span over kRows, so the array must keep
// static storage. The list lives in a function-local static, so it exists whichever source file
// registers first. The callback is only stored here and runs later, once there is a workbook to
// fill.
[[maybe_unused]] const bool kRegistered = registerTable({"Stat", kRows, subtotals});

// AG!A1:A6  1, 2, =1/0, 3, =SUBTOTAL(9,A1:A2), 4; AG!B1:B3 "x", TRUE, 5.
void aggregates(Workbook &wb)
{
    aggregateArguments(*wb.addSheet("AG"));
}

// AGGREGATE's nineteen functions with the errors left out (option 6: the
// nested SUBTOTAL counts), and the options' other bits.
const Case kAggregates[] = {
    {R"f(AGGREGATE(1,6,AG!A1:A6))f", num(2.6)},
    {R"f(AGGREGATE(2,6,AG!A1:A6))f", num(5)},
    {R"f(AGGREGATE(3,6,AG!A1:B3))f", num(5)},
    {R"f(AGGREGATE(4,6,AG!A1:A6))f", num(4)},
    {R"f(AGGREGATE(5,6,AG!A1:A6))f", num(1)},
    {R"f(AGGREGATE(6,6,AG!A1:A6))f", num(72)},
    {R"f(AGGREGATE(7,6,AG!A1:A6))f", num(1.140175425099138)},
    {R"f(AGGREGATE(8,6,AG!A1:A6))f", num(1.019803902718557)},
    {R"f(AGGREGATE(9,6,AG!A1:A6))f", num(13)},
    {R"f(AGGREGATE(10,6,AG!A1:A6))f", num(1.3)},
    {R"f(AGGREGATE(11,6,AG!A1:A6))f", num(1.04)},
    {R"f(AGGREGATE(12,6,AG!A1:A6))f", num(3)},
    {R"f(AGGREGATE(13,6,AG!A1:A6))f", num(3)},
    {R"f(AGGREGATE(14,6,AG!A1:A6,2))f", num(3)},
    {R"f(AGGREGATE(15,6,AG!A1:A6,2))f", num(2)},
    {R"f(AGGREGATE(16,6,AG!A1:A6,0.5))f", num(3)},
    {R"f(AGGREGATE(17,6,AG!A1:A6,1))f", num(2)},
    {R"f(AGGREGATE(18,6,AG!A1:A6,0.5))f", num(3)},
    {R"f(AGGREGATE(19,6,AG!A1:A6,1))f", num(1.5)},
    // 3 and 2 leave out the nested SUBTOTAL too; 4 and 0 end at the error.
    {R"f(AGGREGATE(9,3,AG!A1:A6))f", num(10)},
    {R"f(AGGREGATE(9,2,AG!A1:A6))f", num(10)},
    {R"f(AGGREGATE(9,4,AG!A1:A6))f", error("#DIV/0!")},
    {R"f(AGGREGATE(9,0,AG!A1:A6))f", error("#DIV/0!")},
    {R"f(AGGREGATE(9,5,AG!A1:A2,AG!A4))f", num(6)},
    {R"f(AGGREGATE(14,4,AG!A1:A6,1))f", error("#DIV/0!")},
    // The array form over a computed array, its errors left out.
    {R"f(AGGREGATE(15,6,AG!A1:A6/(AG!A1:A6>1),1))f", num(2)},
    {R"f(AGGREGATE(14,6,AG!A1:A6,9))f", error("#NUM!"), Lo::ErrorCodes},
    {R"f(AGGREGATE(20,6,AG!A1:A6))f", error("#VALUE!")},
    {R"f(AGGREGATE(9,8,AG!A1:A6))f", error("#VALUE!")},
};

// A second table with its own formula sheet and argument callback, so its rows do not depend on
// the SA cells. Functions 14 to 19 take a further argument after the range: the second largest of
// 1, 2, 3, 3, 4 is 3, and the first exclusive quartile sits at position 0.25*(5+1) = 1.5, giving
// 1.5. Asking for the ninth largest of five values is #NUM!, whereas function 20 or option 8 is
// out of range and gives #VALUE!.
[[maybe_unused]] const bool kAggregated = registerTable({"Agg", kAggregates, aggregates});

} // namespace
} // namespace ad::office::formula_test
