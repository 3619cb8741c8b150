// The text functions against Excel's values: figures shown through format
// codes (Chinese literal parts, sections, dates and times), finding and
// replacing with and without wildcards, case, and the code page.
#include "platform/office/formula_test_table.h"
#include "platform/office/number_format_cases.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad::office;
using namespace ad::office::formula_test;

namespace {

const Case kRows[] = {
    {R"f(TEXT(1234.567,"#,##0.00"))f", txt("1,234.57")},
    {R"f(TEXT(2.675,"0.00"))f", txt("2.68")},
    {R"f(TEXT(0.256,"0.0%"))f", txt("25.6%")},
    {R"f(TEXT(-1234.5,"#,##0.00;(#,##0.00)"))f", txt("(1,234.50)")},
    {R"f(TEXT(0,"0.00;-0.00;""零"""))f", txt("零")},
    {R"f(TEXT(45366,"yyyy""年""m""月""d""日"""))f", txt("2024年3月15日")},
    {R"f(TEXT(45366,"yyyy-mm-dd"))f", txt("2024-03-15")},
    {R"f(TEXT("2024-03-15","yyyy/mm/dd"))f", txt("2024/03/15")},
    {R"f(TEXT(45366.5,"hh:mm:ss"))f", txt("12:00:00")},
    {R"f(TEXT(45366.75,"h:mm AM/PM"))f", txt("6:00 PM")},
    {R"f(TEXT(1.5,"[h]:mm"))f", txt("36:00")},
    {R"f(TEXT(45366,"aaaa"))f", txt("星期五"), Lo::Locale},
    {R"f(TEXT(1234567,"0,"))f", txt("1235")},
    {R"f(TEXT(12.5,"General"))f", txt("12.5")},
    {R"f(TEXT("abc","0.00"))f", txt("abc")},
    {R"f(TEXT(D!A4,"0.0"))f", txt("0.0")},
    {R"f(TEXT(1/0,"0"))f", error("#DIV/0!")},
    {R"f(TEXT(TRUE,"0"))f", txt("TRUE"), Lo::Logicals},
    {R"f(FIXED(1234.567,1))f", txt("1,234.6")},
    {R"f(FIXED(1234.567,-1))f", txt("1,230")},
    {R"f(FIXED(-1234.567,-1,TRUE))f", txt("-1230")},
    {R"f(FIXED(44.332))f", txt("44.33")},
    {R"f(FIXED(2.675,2))f", txt("2.68")},
    {R"f(FIXED("abc"))f", error("#VALUE!")},
    {R"f(SUBSTITUTE("a-b-c","-","+"))f", txt("a+b+c")},
    {R"f(SUBSTITUTE("a-b-c","-","+",2))f", txt("a-b+c")},
    {R"f(SUBSTITUTE("a-b-c","-","+",3))f", txt("a-b-c")},
    {R"f(SUBSTITUTE("a-b-c","-","+",0))f", error("#VALUE!")},
    {R"f(SUBSTITUTE("Aa","a","x"))f", txt("Ax")},
    {R"f(SUBSTITUTE("abc","","x"))f", txt("abc")},
    {R"f(SUBSTITUTE(1234,2,""))f", txt("134")},
    {R"f(REPLACE("abcdef",2,3,"XY"))f", txt("aXYef")},
    {R"f(REPLACE("abc",5,1,"Z"))f", txt("abcZ")},
    {R"f(REPLACE("abc",0,1,"Z"))f", error("#VALUE!")},
    {R"f(REPLACE("应收账款",3,2,"票据"))f", txt("应收票据")},
    {R"f(REPLACE(123456,1,3,"@"))f", txt("@456")},
    {R"f(FIND("b","abcb"))f", num(2)},
    {R"f(FIND("b","abcb",3))f", num(4)},
    {R"f(FIND("B","abc"))f", error("#VALUE!")},
    {R"f(FIND("","abc"))f", num(1), Lo::Bounds},
    {R"f(FIND("a","abc",0))f", error("#VALUE!")},
    {R"f(FIND("a","abc",5))f", error("#VALUE!")},
    {R"f(FIND("款","应收账款"))f", num(4)},
    {R"f(FIND("*","a*b"))f", num(2)},
    {R"f(SEARCH("B","abc"))f", num(2)},
    {R"f(SEARCH("a?c","xxabc"))f", num(3)},
    {R"f(SEARCH("b*d","abcde"))f", num(2)},
    {R"f(SEARCH("~*","a*b"))f", num(2)},
    {R"f(SEARCH("z","abc"))f", error("#VALUE!")},
    {R"f(SEARCH("c","abcabc",4))f", num(6)},
    {R"f(REPT("ab",3))f", txt("ababab")},
    {R"f(REPT("ab",0))f", txt("")},
    {R"f(REPT("ab",-1))f", error("#VALUE!")},
    {R"f(REPT("-",2.9))f", txt("--")},
    {R"f(EXACT("abc","abc"))f", logical(true)},
    {R"f(EXACT("abc","ABC"))f", logical(false)},
    {R"f(EXACT(1,"1"))f", logical(true)},
    {R"f(EXACT(D!A4,""))f", logical(true)},
    {R"f(UPPER("abc 科目"))f", txt("ABC 科目")},
    {R"f(UPPER(1/0))f", error("#DIV/0!")},
    {R"f(LOWER("ABC"))f", txt("abc")},
    {R"f(PROPER("this is a TITLE"))f", txt("This Is A Title")},
    {R"f(PROPER("76BudGet"))f", txt("76Budget")},
    {R"f(PROPER("it's"))f", txt("It'S")},
    {R"f(CHAR(65))f", txt("A")},
    {R"f(CHAR(0))f", error("#VALUE!"), Lo::Bounds},
    {R"f(CHAR(45217))f", txt("啊"), Lo::CodePage},
    {R"f(CODE("A"))f", num(65)},
    {R"f(CODE("abc"))f", num(97)},
    {R"f(CODE(""))f", error("#VALUE!"), Lo::Bounds},
    {R"f(CODE(1))f", num(49)},
    {R"f(CODE("啊"))f", num(45217), Lo::CodePage},
    {R"f(CLEAN("a"&CHAR(9)&"b"))f", txt("ab")},
    {R"f(CLEAN(CHAR(10)&"x"))f", txt("x")},
};

const bool kText = registerTable({"TX", kRows, nullptr});

// The texts and bytes functions newer than CONCATENATE.
const Case kJoins[] = {
    {R"f(LENB("应收账款AB"))f", num(10)},
    {R"f(LENB(""))f", num(0)},
    {R"f(LENB(12.5))f", num(4)},
    {R"f(CONCAT(D!C1:C4))f", txt("1234")},
    {R"f(CONCAT("a",D!D1:D5,{1,2}))f", txt("axTRUEyFALSE12"), Lo::Logicals},
    {R"f(CONCAT(D!A4:A5))f", error("#DIV/0!")},
    {R"f(TEXTJOIN(",",TRUE,D!C1:C4,"x"))f", txt("1,2,3,4,x")},
    {R"f(TEXTJOIN("、",TRUE,"甲","","乙"))f", txt("甲、乙")},
    {R"f(TEXTJOIN("、",FALSE,"甲","","乙"))f", txt("甲、、乙")},
    {R"f(TEXTJOIN(",",FALSE,D!D3:D4))f", txt(",y")},
    {R"f(TEXTJOIN(",",TRUE,D!A4:A5))f", error("#DIV/0!")},
};

const bool kJoined = registerTable({"TJ", kJoins, nullptr});

// TEXT's format kinds: scientific, fractions, sections with conditions, and
// Chinese numerals for figures and dates as a Chinese-locale spreadsheet
// writes them.
const Case kFormats[] = {
    {R"f(TEXT(123456,"0.00E+00"))f", txt("1.23E+05")},
    {R"f(TEXT(1234.5,"0.0E+00"))f", txt("1.2E+03")},
    {R"f(TEXT(0.000123,"0.00E+00"))f", txt("1.23E-04")},
    {R"f(TEXT(-98765,"0.0E+00"))f", txt("-9.9E+04")},
    {R"f(TEXT(99999,"0.0E+00"))f", txt("1.0E+05")},
    {R"f(TEXT(123456,"##0.0E+0"))f", txt("123.5E+3")},
    {R"f(TEXT(123456,"0.00e+00"))f", txt("1.23e+05"), Lo::Exponents},
    {R"f(TEXT(500,"0.0E-00"))f", txt("5.0E02")},
    {R"f(TEXT(0,"0.00E+00"))f", txt("0.00E+00")},
    {R"f(TEXT(3.5,"# ?/?"))f", txt("3 1/2")},
    {R"f(TEXT(0.75,"?/?"))f", txt("3/4")},
    {R"f(TEXT(-1.5,"# ?/?"))f", txt("-1 1/2")},
    {R"f(TEXT(3.14159,"# ??/??"))f", txt("3 14/99")},
    {R"f(TEXT(2.3125,"# ??/??"))f", txt("2  5/16")},
    {R"f(TEXT(1.3,"# ?/8"))f", txt("1 2/8")},
    {R"f(TEXT(5,"[>=10]""大"";""小"""))f", txt("小")},
    {R"f(TEXT(15,"[>=10]""大"";""小"""))f", txt("大")},
    {R"f(TEXT(150,"[>100]""大"";[>10]""中"";""小"""))f", txt("大")},
    {R"f(TEXT(50,"[>100]""大"";[>10]""中"";""小"""))f", txt("中")},
    {R"f(TEXT(5,"[>100]""大"";[>10]""中"";""小"""))f", txt("小")},
    {R"f(TEXT(12345,"[<1000]0;[<1000000]0.0,""千"";0.0,,""百万"""))f", txt("12.3千")},
    {R"f(TEXT(123,"[DBNum1]"))f", txt("一百二十三"), Lo::Locale},
    {R"f(TEXT(123,"[DBNum2]"))f", txt("壹佰贰拾叁"), Lo::Locale},
    {R"f(TEXT(123,"[DBNum3]"))f", txt("１百２十３"), Lo::Locale},
    {R"f(TEXT(10010,"[DBNum1]"))f", txt("一万零一十"), Lo::Locale},
    {R"f(TEXT(15,"[DBNum1]"))f", txt("十五"), Lo::Locale},
    {R"f(TEXT(1234.5,"[DBNum2]G/通用格式"))f", txt("壹仟贰佰叁拾肆.伍"), Lo::Locale},
    {R"f(TEXT(45359,"[DBNum1]yyyy年m月d日"))f", txt("二〇二四年三月八日"), Lo::Locale},
    {R"f(TEXT(45646,"[DBNum2]yyyy年m月d日"))f", txt("贰零贰肆年壹拾贰月贰拾日"), Lo::Locale},
};

const bool kFormatKinds = registerTable({"TF", kFormats, nullptr});

// The format table, each row as TEXT(value, code).
const std::vector<Case> &formatTableRows()
{
    static const std::vector<std::string> formulas = [] {
        std::vector<std::string> out;
        for (const FormatCase &f : kFormatCases)
            out.push_back(std::string("TEXT(") + f.value + ",\"" + QString::fromUtf8(f.code).replace('"', "\"\"").toStdString()
                          + "\")");
        return out;
    }();
    static const std::vector<Case> rows = [] {
        std::vector<Case> out;
        size_t k = 0;
        for (const FormatCase &f : kFormatCases)
            out.push_back({formulas[k++].c_str(), f.shown ? txt(f.shown) : error("#VALUE!"), f.lo});
        return out;
    }();
    return rows;
}

const bool kFormatTable = registerTable({"TT", formatTableRows(), nullptr});

// Fractions read as figures.
const Case kFractions[] = {
    {R"f(VALUE("0 1/2"))f", num(0.5)},
    {R"f(VALUE("1 1/4"))f", num(1.25)},
    {R"f(VALUE("-2 3/4"))f", num(-2.75)},
    {R"f("1 1/2"*2)f", num(3)},
    {R"f(VALUE("1 1/0"))f", error("#VALUE!")},
};

const bool kFractionTexts = registerTable({"TV", kFractions, nullptr});

} // namespace

// A cell of a paper shows its figure through the same formatter as TEXT:
// what TEXT gives for a format is what a cell of that format shows.
TEST(FormulaText, CellsShowFiguresAsTEXTWritesThemInTheirFormats)
{
    const struct {
        double figure;
        const char *code, *shown;
    } cases[] = {
        {123456, "0.00E+00", "1.23E+05"},
        {3.5, "# ?/?", "3 1/2"},
        {5, "[>=10]\"大\";\"小\"", "小"},
        {1234.5, "[DBNum2]G/通用格式", "壹仟贰佰叁拾肆.伍"},
        {45359, "[DBNum1]yyyy年m月d日", "二〇二四年三月八日"},
    };
    QTemporaryDir dir;
    auto wb = Workbook::create(dir.filePath("格式.xlsx"), "表");
    Worksheet *s = wb->sheet(0);
    int r = 0;
    for (const auto &c : cases) {
        ++r;
        const QString code = QString::fromUtf8(c.code);
        s->setNumber(r, 1, c.figure);
        s->setNumberFormat({{r, 1}, {r, 1}}, code);
        s->setFormula(r, 2, QStringLiteral("=TEXT(A%1,\"%2\")").arg(r).arg(QString(code).replace('"', "\"\"")));
        EXPECT_EQ(s->displayText(r, 1), QString::fromUtf8(c.shown)) << c.code;
        EXPECT_EQ(s->value(r, 2), CellValue::fromText(QString::fromUtf8(c.shown))) << c.code;
    }
}
