// Arrays: functions of single values lifted element by element over
// ranges and arrays where a function takes arrays, operators broadcasting
// a single value, row or column, and array constants typed in formulas
// and defined names, over a ledger tie-out's detail (sheet 明细) with
// Excel's values.
#include "platform/office/formula_engine.h"
#include "platform/office/formula_test_table.h"
#include "platform/office/ooxml_package.h"
#include "platform/office/workbook.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ad::office::formula_test {
namespace {

// 明细 A2:A14 dates, C2:C14 accounts, E2:E14 debits, F2:F14 credits.
// 数据 C2:C9 figures.
const struct {
    int y, m, d;
    const char *account;
    double debit, credit;
} kDetail[] = {
    {2023, 1, 15, "应收账款-甲公司", 1000, 0},     {2023, 3, 2, "应收账款-乙公司", 2500.5, 0},
    {2023, 6, 30, "应付账款-丙公司", 0, 800},      {2023, 12, 1, "应收账款-甲公司", 3000.25, 0},
    {2023, 12, 31, "银行存款", 120, 0},            {2024, 1, 5, "应收账款-甲公司", 0, 1500},
    {2022, 12, 20, "其他应收款-丁公司", 450, 0},   {2023, 12, 15, "管理费用", 66, 0},
    {2023, 7, 7, "应收账款-乙公司", 0, 300},       {2023, 12, 20, "应收账款-甲公司", 700, 0},
    {2023, 2, 28, "库存现金", 35, 0},              {2023, 12, 31, "应收账款-甲公司", 0, 200},
    {2023, 11, 11, "预付账款-戊公司", 999.99, 0},
};

void arguments(Workbook &wb)
{
    Worksheet *d = wb.addSheet(QStringLiteral("明细"));
    d->setText(1, 1, QStringLiteral("日期"));
    d->setText(1, 3, QStringLiteral("科目"));
    d->setText(1, 5, QStringLiteral("借方"));
    d->setText(1, 6, QStringLiteral("贷方"));
    int r = 1;
    for (const auto &l : kDetail) {
        ++r;
        d->setNumber(r, 1, dateToSerial(QDate(l.y, l.m, l.d)));
        d->setText(r, 3, QString::fromUtf8(l.account));
        d->setNumber(r, 5, l.debit);
        d->setNumber(r, 6, l.credit);
    }
    Worksheet *n = wb.addSheet(QStringLiteral("数据"));
    const double figures[] = {10, 20, 35, 47, 52, 68, 71, 99};
    for (int k = 0; k < 8; ++k)
        n->setNumber(k + 2, 3, figures[k]);
    wb.setDefinedName(QStringLiteral("档次"), QStringLiteral("{0,1000,10000}"));
    wb.setDefinedName(QStringLiteral("账龄"), QStringLiteral("{0,\"30天内\";31,\"31-90天\";91,\"91-180天\";181,\"181-365天\";366,\"1年以上\"}"));
}

const Case kRows[] = {
    // the two silent wrong figures of a tie-out paper
    {R"f(SUMPRODUCT(明细!E2:E14*ISNUMBER(SEARCH("公司",明细!C2:C14))))f", num(8650.74)},
    {R"f(SUMPRODUCT(ROUND(数据!C2:C9/3,0)))f", num(135)},
    // scalar functions lifted over ranges: dates, texts, math, information, lookup
    {R"f(SUMPRODUCT((MONTH(明细!A2:A14)=12)*明细!E2:E14))f", num(4336.25)},
    {R"f(SUMPRODUCT((YEAR(明细!A2:A14)=2023)*明细!E2:E14))f", num(8421.74)},
    {R"f(SUMPRODUCT((LEFT(明细!C2:C14,4)="应收账款")*(明细!E2:E14-明细!F2:F14)))f", num(5200.75)},
    {R"f(SUMPRODUCT(ABS(明细!E2:E14-明细!F2:F14)))f", num(11671.74)},
    {R"f(SUMPRODUCT(--(TEXT(明细!A2:A14,"yyyymm")="202312")))f", num(5)},
    {R"f(SUMPRODUCT(MOD(数据!C2:C9,2)))f", num(4)},
    {R"f(SUMPRODUCT(LEN(明细!C2:C14)))f", num(93)},
    {R"f(SUMPRODUCT((ROW(明细!A2:A14)>10)*明细!E2:E14))f", num(1734.99)},
    {R"f(SUMPRODUCT(--ISNUMBER(1/{1,0,2})))f", num(2)},
    {R"f(SUMPRODUCT(IFERROR(1/(明细!F2:F14),0)*明细!F2:F14))f", num(4)},
    // the last match: LOOKUP over an array of 1 and #DIV/0!
    {R"f(LOOKUP(2,1/(明细!C2:C14="应收账款-甲公司"),明细!F2:F14))f", num(200)},
    {R"f(LOOKUP(2,1/(明细!C2:C14="应收账款-乙公司"),明细!A2:A14))f", num(45114)},
    {R"f(LOOKUP(2,1/(明细!C2:C14="无此科目"),明细!F2:F14))f", error("#N/A")},
    {R"f(INDEX(明细!E2:E14,MATCH(1,(明细!C2:C14="银行存款")*(明细!E2:E14>100),0)))f", num(120)},
    // aggregates over an expression, and over lifted functions
    {R"f(SUM(ROUND(数据!C2:C9/3,0)))f", num(135), Lo::Aggregates},
    {R"f(SUM(IF(明细!E2:E14>1000,明细!E2:E14)))f", num(5500.75), Lo::Aggregates},
    {R"f(MAX(明细!E2:E14-明细!F2:F14))f", num(3000.25), Lo::Aggregates},
    {R"f(MIN(明细!E2:E14-明细!F2:F14))f", num(-1500), Lo::Aggregates},
    {R"f(AVERAGE(明细!E2:E14-明细!F2:F14))f", num(6071.74 / 13), Lo::Aggregates},
    {R"f(COUNT(IF(明细!F2:F14>0,明细!F2:F14)))f", num(4), Lo::Aggregates},
    {R"f(AND(明细!E2:E14>=0))f", logical(true), Lo::Aggregates},
    {R"f(OR(明细!F2:F14>1000))f", logical(true), Lo::Aggregates},
    {R"f(SUM(COUNTIF(明细!C2:C14,{"应收账款-甲公司","银行存款"})))f", num(6)},
    {R"f(SUM(SUMIFS(明细!E2:E14,明细!C2:C14,{"应收账款-甲公司","应收账款-乙公司"})))f", num(7200.75)},
    // array constants
    {R"f(SUM({1,2,3}))f", num(6)},
    {R"f(MAX({3,9,2}))f", num(9)},
    {R"f(INDEX({10,20,30},2))f", num(20)},
    {R"f(INDEX({1,2;3,4},2,1))f", num(3)},
    {R"f(SUMPRODUCT({1,2,3},{4,5,6}))f", num(32)},
    {R"f(SUMPRODUCT({1,2;3,4}*{10;100}))f", num(730)},
    {R"f(SUMPRODUCT({1,2,3}*{1;10}))f", num(66)},
    {R"f(SUMPRODUCT({1,2,3}*{1,2}))f", error("#N/A"), Lo::Arrays},
    {R"f(SUMPRODUCT({1,2},{1,2,3}))f", error("#VALUE!")},
    {R"f(LOOKUP(100,{0,31,91,181,366},{"30天内","31-90天","91-180天","181-365天","1年以上"}))f", txt("91-180天")},
    {R"f(LOOKUP(400,账龄))f", txt("1年以上")},
    {R"f(VLOOKUP(45,账龄,2))f", txt("31-90天")},
    {R"f(CHOOSE(MATCH(5000,{0,1000,10000}),"小额","中额","大额"))f", txt("中额")},
    {R"f(MATCH(5000,档次))f", num(2)},
    {R"f(MATCH("乙",{"甲","乙","丙"},0))f", num(2)},
    {R"f(SUM({1,"2",TRUE}))f", num(1), Lo::Logicals},
    {R"f(COUNTA({1,"a",TRUE,#N/A}))f", num(4), Lo::ArrayErrors},
    {R"f(SUM({1,#DIV/0!}))f", error("#DIV/0!"), Lo::ArrayErrors},
    {R"f(ROWS({1,2;3,4;5,6}))f", num(3)},
    {R"f(COLUMNS({1,2;3,4;5,6}))f", num(2)},
    {R"f(SUM({-1.5,2E+3;4,0.5}))f", num(2003)},
    {R"f(AND({TRUE,FALSE}))f", logical(false)},
    {R"f(SUMPRODUCT(({"a","b","c"}="B")*{1,2,3}))f", num(2)},
    {R"f({4,5,6})f", num(4)},
    {R"f(ROUND({1.25,2.5},1))f", num(1.3)},
};

[[maybe_unused]] const bool kRegistered = registerTable({"Arrays", kRows, arguments});

// What a file keeps of a formula is what was typed: array constants in
// formulas and defined names come back byte for byte, and compute alike.
TEST(FormulaArrays, ArrayConstantsAreSavedAsTypedAndComputeAlikeWhenOpenedAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("账龄.xlsx"));
    const QStringList formulas = {
        QStringLiteral("LOOKUP(A1,{0,31,91},{\"30天内\",\"31-90天\",\"90天以上\"})"),
        QStringLiteral("SUM({1,2;3,4}*{10;100})"),
        QStringLiteral("COUNTA({\"a\",TRUE,#N/A,-1.5E+3})"),
        QStringLiteral("MATCH(A1,档次)"),
    };
    {
        auto wb = Workbook::create(path, QStringLiteral("表"));
        wb->setDefinedName(QStringLiteral("档次"), QStringLiteral("{0,31,91}"));
        Worksheet *s = wb->sheet(0);
        s->setNumber(1, 1, 45);
        for (int k = 0; k < formulas.size(); ++k)
            s->setFormula(k + 2, 1, QLatin1Char('=') + formulas[k]);
        wb->save();
    }
    auto pkg = OoxmlPackage::open(path);
    const QString sheet = QString::fromUtf8(pkg->readPart(QStringLiteral("xl/worksheets/sheet1.xml")));
    const QString book = QString::fromUtf8(pkg->readPart(QStringLiteral("xl/workbook.xml")));
    auto escaped = [](QString t) { return t.replace('&', "&amp;").replace('"', "&quot;").replace('<', "&lt;"); };
    for (const QString &f : formulas)
        EXPECT_TRUE(sheet.contains(QStringLiteral("<f>") + escaped(f) + QStringLiteral("</f>"))
                    || sheet.contains(QStringLiteral("<f>") + QString(f).replace('&', "&amp;").replace('<', "&lt;") + QStringLiteral("</f>")))
            << f.toStdString() << "\n"
            << sheet.toStdString();
    EXPECT_TRUE(book.contains(QStringLiteral(">{0,31,91}</definedName>"))) << book.toStdString();

    auto wb = Workbook::open(path);
    Worksheet *s = wb->sheet(0);
    const CellValue expected[] = {txt("31-90天"), num(730), num(4), num(2)};
    for (int k = 0; k < formulas.size(); ++k) {
        EXPECT_EQ(s->formula(k + 2, 1), QLatin1Char('=') + formulas[k]);
        EXPECT_TRUE(same(s->value(k + 2, 1), expected[k])) << formulas[k].toStdString() << ": " << shown(s->value(k + 2, 1));
    }
}

// A function given an array where it takes one value is computed for each
// element; where it can take none (a reference is asked for) it says
// #VALUE!, and a range in a single value is the cell beside the formula:
// never an array's first element standing for the whole.
TEST(FormulaArrays, NoArrayIsReadAsItsFirstElement)
{
    QTemporaryDir dir;
    auto wb = Workbook::create(dir.filePath(QStringLiteral("a.xlsx")), QStringLiteral("表"));
    Worksheet *s = wb->sheet(0);
    for (int r = 1; r <= 4; ++r)
        s->setNumber(r, 1, r * 1.5);
    FormulaEngine eng(*wb);
    const struct {
        const char *formula;
        CellPos at;
        CellValue want;
    } cases[] = {
        {"ROUND(A1:A4,0)", {3, 2}, num(5)},             // the cell in the formula's row
        {"ROUND(A1:A4,0)", {9, 2}, error("#VALUE!")},   // no cell in its row
        {"SUMPRODUCT(ROUND(A1:A4,0))", {9, 2}, num(16)}, // 2+3+5+6
        {"OFFSET({1,2},0,0)", {9, 2}, error("#VALUE!")},
        {"INDIRECT({\"A1\",\"A2\"})", {9, 2}, error("#VALUE!")},
        {"SUM(ROWS({1;2}),{1,2})", {9, 2}, num(5)},
        {"SUM({1,2;3})", {9, 2}, error("#VALUE!")},      // rows of different lengths
        {"SUM({1,A1})", {9, 2}, error("#VALUE!")},       // no references in a constant
    };
    for (const auto &c : cases)
        EXPECT_TRUE(same(eng.evaluate(s, QString::fromUtf8(c.formula), c.at), c.want))
            << c.formula << ": " << shown(eng.evaluate(s, QString::fromUtf8(c.formula), c.at));
}

} // namespace
} // namespace ad::office::formula_test
