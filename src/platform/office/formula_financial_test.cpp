// The financial functions against the figures Excel's own examples give:
// loans and annuities (payments at the end and the start of periods),
// cash flows, and the depreciation methods.
#include "platform/office/formula_test_table.h"

using namespace ad::office;
using namespace ad::office::formula_test;

namespace {

// Pairs formulas with the figure or error they must give, and hands them to the shared table
// runner together with flows, which fills the sheet FNA that the NPV and IRR rows refer to. The
// rows cover ordinary figures as well as the edges where a function changes its path: a rate of 0,
// as in PMT(0,12,1200) = −1200 / 12 = −100, arguments left empty between commas, and periods just
// outside the life. DB with 7 months in the first year accepts period 7 of a 6-year life, for the
// remaining 5 months, and refuses period 8.
const Case kRows[] = {
    {R"f(PMT(0.05/12,360,200000))f", num(-1073.6432460242795)},
    {R"f(PMT(0.05/12,360,200000,0,1))f", num(-1069.188294795963)},
    {R"f(PMT(0,12,1200))f", num(-100)},
    {R"f(PMT(0.05,0,100))f", error("#NUM!")},
    {R"f(PMT("abc",12,100))f", error("#VALUE!")},
    {R"f(FV(0.06/12,10,-200,-500,1))f", num(2581.4033740601362)},
    {R"f(FV(0.11/12,35,-2000,,1))f", num(82846.24637190059)},
    {R"f(FV(0,10,-100))f", num(1000)},
    {R"f(PV(0.08/12,12*20,500,,0))f", num(-59777.14585118777)},
    {R"f(PV(0,10,-100))f", num(1000)},
    {R"f(NPER(0.12/12,-100,-1000,10000,1))f", num(59.67386567429457)},
    {R"f(NPER(0,-100,1000))f", num(10)},
    {R"f(NPER(0.01,0,1000))f", error("#NUM!")},
    {R"f(IPMT(0.1/12,1,3*12,8000))f", num(-66.66666666666667)},
    {R"f(IPMT(0.1,3,3,8000))f", num(-292.4471299093658)},
    {R"f(IPMT(0.1,0,3,8000))f", error("#NUM!"), Lo::ErrorCodes},
    {R"f(IPMT(0.1,4,3,8000))f", error("#NUM!"), Lo::ErrorCodes},
    {R"f(IPMT(0.1,1,3,8000,0,1))f", num(0)},
    {R"f(PPMT(0.1/12,1,2*12,2000))f", num(-75.62318600836664)},
    {R"f(PPMT(0.08,10,10,200000))f", num(-27598.053462421365)},
    {R"f(NPV(0.1,-10000,3000,4200,6800))f", num(1188.4434123352216)},
    {R"f(NPV(0.08,FNA!A2:A6)+FNA!A1)f", num(1922.061554932363)},
    {R"f(NPV(0.08,FNA!B1:B3))f", num(8000 / 1.08), Lo::Logicals},
    {R"f(NPV(-1,1))f", error("#DIV/0!"), Lo::ErrorCodes},
    {R"f(IRR(FNA!C1:C6))f", num(0.0866309480365316)},
    {R"f(IRR(FNA!C1:C5))f", num(-0.021244848273410943)},
    {R"f(IRR(FNA!A2:A6))f", error("#NUM!"), Lo::ErrorCodes},
    {R"f(RATE(4*12,-200,8000))f", num(0.007701472488201888)},
    {R"f(RATE(0,-200,8000))f", error("#NUM!"), Lo::ErrorCodes},
    {R"f(SLN(30000,7500,10))f", num(2250)},
    {R"f(SLN(1,0,0))f", error("#DIV/0!")},
    {R"f(SYD(30000,7500,10,1))f", num(4090.909090909091)},
    {R"f(SYD(30000,7500,10,10))f", num(409.09090909090907)},
    {R"f(SYD(30000,7500,10,11))f", error("#NUM!"), Lo::Bounds},
    {R"f(DDB(2400,300,10*365,1))f", num(1.3150684931506476)},
    {R"f(DDB(2400,300,10*12,1,2))f", num(40)},
    {R"f(DDB(2400,300,10,1,2))f", num(480)},
    {R"f(DDB(2400,300,10,2,1.5))f", num(306)},
    {R"f(DDB(2400,300,10,10))f", num(22.122547200000156)},
    {R"f(DDB(2400,300,10,11))f", error("#NUM!"), Lo::ErrorCodes},
    {R"f(DB(1000000,100000,6,1,7))f", num(186083.33333333334)},
    {R"f(DB(1000000,100000,6,2,7))f", num(259639.41666666666)},
    {R"f(DB(1000000,100000,6,7,7))f", num(15845.098473848071)},
    {R"f(DB(1000000,100000,6,8,7))f", error("#NUM!"), Lo::ErrorCodes},
    // dated cash flows, Excel's own example
    {R"f(ROUND(XNPV(0.09,{-10000,2750,4250,3250,2750},{39448,39508,39751,39859,39904}),2))f", num(2086.65)},
    {R"f(ROUND(XIRR({-10000,2750,4250,3250,2750},{39448,39508,39751,39859,39904}),6))f", num(0.373363)},
    {R"f(ROUND(XIRR({-10000,2750,4250,3250,2750},{39448,39508,39751,39859,39904},0.9),6))f", num(0.373363)},
    {R"f(XIRR({100,200},{39448,39508}))f", error("#NUM!"), Lo::ErrorCodes},
    {R"f(XNPV(0.09,{-100,50},{39448}))f", error("#NUM!"), Lo::ErrorCodes},
    {R"f(XNPV(0.09,{-100,50},{39448,39000}))f", error("#NUM!"), Lo::Bounds},
    {R"f(XNPV(0.09,{-100,"a"},{39448,39508}))f", error("#VALUE!"), Lo::ErrorCodes},
};

// A: an outlay and five years' inflows; B: a figure, a text and a logical
// (only the figure counts in a reference); C: IRR's outlay and inflows.
void flows(Workbook &wb)
{
    // The rows find this sheet by its name, so the two must change together.
    Worksheet *s = wb.addSheet(QStringLiteral("FNA"));
    // NPV discounts its first value by a whole period, so the outlay in A1 is added outside the
    // call and only A2:A6 go in. Those five are all inflows, which is why IRR over them alone is
    // #NUM!.
    const double a[] = {-40000, 8000, 9200, 10000, 12000, 14500};
    // Up to C5 the inflows total 66000 against 70000 paid out, so the rate is negative; C6 brings
    // them to 92000 and the rate to about 8.7%.
    const double c[] = {-70000, 12000, 15000, 18000, 21000, 26000};
    for (int r = 1; r <= 6; ++r) {
        s->setNumber(r, 1, a[r - 1]);
        s->setNumber(r, 3, c[r - 1]);
    }
    s->setNumber(1, 2, 8000);
    // A text that looks like a figure must still be passed over: NPV over B1:B3 is 8000 / 1.08,
    // with nothing added for this cell or the logical below it.
    s->setText(2, 2, QStringLiteral("9200"));
    s->setBoolean(3, 2, true);
}

// The initializer registers the table as the program starts; kRows stands above it in the same
// file and is therefore ready by then.
const bool kFinancial = registerTable({"FN", kRows, flows});

} // namespace
