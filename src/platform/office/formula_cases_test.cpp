// Formulas against the figures a spreadsheet program gives, or, where it
// gives an error, the error value and the sentence the workbook says
// about it: defined names, circles, functions, whole rows and columns,
// ranges through sheets, and stored values no figure may come from.
#include "platform/office/formula_engine.h"
#include "platform/office/formula_test_table.h"
#include "platform/office/number_format.h"
#include "platform/office/ooxml_package.h"
#include "platform/office/workbook.h"
#include "platform/office/workbook_dump.h"
#include "testkit/adtool_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <cmath>
#include <zip.h>

using namespace ad::office;
namespace testkit = ad::testkit;

namespace {

// S1: A1:C1 = 1, 10, 1; B2 = 20; D1:E4 accounts and amounts.
// S2: B1 = 5. T: A2:B2 = 3, 4, and the formula under test in A1.
std::unique_ptr<Workbook> fixture(const QString &path)
{
    auto wb = Workbook::create(path, "S1");
    Worksheet *s1 = wb->sheet(0);
    s1->setNumber(1, 1, 1);
    s1->setNumber(1, 2, 10);
    s1->setNumber(1, 3, 1);
    s1->setNumber(2, 2, 20);
    const char *accounts[] = {"应收账款", "应付账款", "应收票据", "其他"};
    const double amounts[] = {100, 50, 7, 1};
    for (int r = 0; r < 4; ++r) {
        s1->setText(r + 1, 4, QString::fromUtf8(accounts[r]));
        s1->setNumber(r + 1, 5, amounts[r]);
    }
    wb->addSheet("S2")->setNumber(1, 2, 5);
    Worksheet *t = wb->addSheet("T");
    t->setNumber(2, 1, 3);
    t->setNumber(2, 2, 4);
    wb->setDefinedName("七", "3+4");
    wb->setDefinedName("期初", "S1!$B$1+1");
    wb->setDefinedName("合计", "SUM(S1!$B$1:$B$2)");
    wb->setDefinedName("双倍", "七*2");
    wb->setDefinedName("区域", "S1!$B$1:$B$2");
    wb->setDefinedName("甲", "乙+1");
    wb->setDefinedName("乙", "甲");
    // A chain longer than the engine follows, and a short one.
    const int deep = FormulaEngine::kMaxChain + 500;
    for (int k = 1; k < deep; ++k)
        wb->setDefinedName(QStringLiteral("长链%1").arg(k), QStringLiteral("长链%1").arg(k + 1));
    wb->setDefinedName(QStringLiteral("长链%1").arg(deep), "1");
    for (int k = 1; k < 100; ++k)
        wb->setDefinedName(QStringLiteral("短链%1").arg(k), QStringLiteral("短链%1+1").arg(k + 1));
    wb->setDefinedName("短链100", "1");
    return wb;
}

struct Case {
    const char *formula;
    CellValue expected;
    const char *says; // words of the workbook's calculation problem; "" for none
};

CellValue num(double v) { return CellValue::fromNumber(v); }
CellValue error(const char *code) { return CellValue::error(code); }

} // namespace

TEST(FormulaCases, ValuesAsASpreadsheetGivesThemOrTheErrorAndItsReason)
{
    const Case cases[] = {
        // names that are expressions, names of names, a circle, a chain
        {"七", num(7), ""},
        {"期初", num(11), ""},
        {"合计", num(30), ""},
        {"双倍", num(14), ""},
        {"SUM(区域)+七", num(37), ""},
        {"甲", error("#NUM!"), "循环引用"},
        {"长链1", error("#NUM!"), "超过 1500 层"},
        {"短链1", num(100), ""},
        {"没有的名称*2", error("#NAME?"), "没有的名称"},
        // functions the engine does not compute are named
        {"FORECAST(1,S1!B1:B2,S1!A1:A2)", error("#NAME?"), "FORECAST"},
        {"IFERROR(NOSUCH(1),0)", num(0), "NOSUCH"},
        // ways of writing the engine does not compute are named, not taken for names
        {"SUM(S1!A1:C1 S1!B1:B2)", error("#VALUE!"), "不计算的写法 “S1!B1:B2)”"},
        {"SUM((S1!A1,S1!B2))", error("#VALUE!"), "不计算的写法 “(S1!A1,S1!B2”"},
        {"S1!A1#", error("#VALUE!"), "不计算的写法 “#”"},
        // whole rows and columns, with or without $, and across sheets
        {"SUM(S1!1:1)", num(112), ""},
        {"SUM(S1!$1:$1)", num(112), ""},
        {"SUM(2:2)", num(7), ""},
        {"SUM($2:$2)", num(7), ""},
        {"SUM(B:B)", num(4), ""},
        {"SUM(S1!B:B)", num(30), ""},
        {"SUM(S1!$B:$B)", num(30), ""},
        {"SUM(S1:S2!B1)", num(15), ""},
        {"SUM(S1:S99999!A1)", error("#REF!"), ""},
        {"SUM(无此表!A1)", error("#REF!"), ""},
        // functions of ordinary papers
        {"SUMIF(S1!D1:D4,\"应收*\",S1!E1:E4)", num(107), ""},
        {"SUMIF(S1!E1:E4,\">=50\")", num(150), ""},
        {"SUMIF(S1!D1:D4,\"其他\",S1!E1)", num(1), ""},
        {"COUNTIF(S1!D1:D4,\"应*\")", num(3), ""},
        {"COUNTIF(S1!E1:E9,\"\")", num(5), ""},
        {"DATE(2023,12,31)", num(45291), ""},
        {"DATE(2023,14,1)", num(45323), ""},
        {"DATE(2023,3,0)", num(44985), ""},
        {"DATEVALUE(\"2023-12-31\")", num(45291), ""},
        {"DATEVALUE(\"2023年12月31日\")", num(45291), ""},
        {"DATEVALUE(\"2023-02-30\")", error("#VALUE!"), ""},
        {"EDATE(DATE(2023,12,31),2)", num(45351), ""},
        {"EDATE(DATE(2024,3,31),-1)", num(45351), ""},
        {"EOMONTH(DATE(2023,12,31),1)", num(45322), ""},
        {"YEAR(45291)*100+MONTH(45291)", num(202312), ""},
        {"INDIRECT(\"S1!B2\")", num(20), ""},
        {"SUM(INDIRECT(\"S1!B1:B2\"))", num(30), ""},
        {"INDIRECT(\"无此表!A1\")", error("#REF!"), ""},
        {"SUM(OFFSET(S1!A1,0,1,2,1))", num(30), ""},
        {"OFFSET(S1!A1,1,1)", num(20), ""},
        {"OFFSET(S1!A1,-1,0)", error("#REF!"), ""},
        {"VLOOKUP(\"应付账款\",S1!D1:E4,2,FALSE)", num(50), ""},
        {"VLOOKUP(\"无\",S1!D1:E4,2,0)", error("#N/A"), ""},
        {"MOD(-7,3)", num(2), ""},
        // figures no double holds
        {"1e309", error("#NUM!"), ""},
        {"10^400", error("#NUM!"), ""},
    };
    QTemporaryDir dir;
    // Each formula replaces the last: the workbook's words are about it alone.
    auto wb = fixture(dir.filePath("f.xlsx"));
    Worksheet *t = wb->sheet("T");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.formula);
        t->setFormula(1, 1, QStringLiteral("=") + QString::fromUtf8(c.formula));
        const CellValue v = t->value(1, 1);
        if (c.expected.type == CellValue::Number) {
            ASSERT_EQ(v.type, CellValue::Number) << v.toString().toStdString();
            EXPECT_NEAR(v.number, c.expected.number, 1e-9);
        } else {
            EXPECT_EQ(v, c.expected) << v.toString().toStdString();
        }
        const QString problem = wb->calculationProblem();
        if (*c.says) {
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.says))) << problem.toStdString();
            EXPECT_TRUE(problem.contains(QDir::toNativeSeparators(wb->path()))) << problem.toStdString();
        } else {
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        }
    }
}

// A circle gives the same error in each of its cells whatever cell the
// calculation meets first, and the workbook names exactly those cells; a
// cell that only leans on the circle shows the error and is not named.
TEST(FormulaCases, CirclesGiveOneErrorInEveryCellWhateverTheOrder)
{
    const struct {
        const char *what;
        QList<std::pair<const char *, const char *>> formulas; // cell, formula
        QStringList circle;
        QStringList leaning;
    } cases[] = {
        {"A1→B1→C1→A1 along a row", {{"A1", "B1+1"}, {"B1", "C1+1"}, {"C1", "A1+1"}}, {"A1", "B1", "C1"}, {}},
        {"the same circle met from its end", {{"A1", "C1+1"}, {"B1", "A1+1"}, {"C1", "B1+1"}}, {"A1", "B1", "C1"}, {}},
        {"down a column, entered from a cell before it",
         {{"A1", "B2*2"}, {"B2", "B3+1"}, {"B3", "B4+1"}, {"B4", "B2+1"}},
         {"B2", "B3", "B4"},
         {"A1"}},
        {"a sum over a block holding itself and a column sum",
         {{"B5", "SUM(A1:C9)"}, {"C5", "SUM(A:A)+B5"}, {"A1", "1"}, {"A2", "2"}},
         {"B5", "C5"},
         {}},
        {"a cell that is its own range", {{"D1", "SUM(D:D)+1"}, {"D2", "SUM(D:D)"}, {"E1", "D1"}}, {"D1", "D2"}, {"E1"}},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto wb = Workbook::create(dir.filePath("c.xlsx"), "表");
        Worksheet *ws = wb->sheet(0);
        for (const auto &[cell, formula] : c.formulas)
            ws->setFormula(parseCell(cell)->row, parseCell(cell)->col, QStringLiteral("=") + formula);
        for (const QString &cell : c.circle + c.leaning)
            EXPECT_EQ(ws->value(parseCell(cell)->row, parseCell(cell)->col),
                      CellValue::error(FormulaEngine::kCycleError))
                << cell.toStdString();
        const QString problem = wb->calculationProblem();
        EXPECT_TRUE(problem.contains(QStringLiteral("循环引用"))) << problem.toStdString();
        QStringList named;
        for (const QString &cell : c.circle)
            named << QStringLiteral("表!") + cell;
        EXPECT_TRUE(problem.contains(named.join(QStringLiteral("、")))) << problem.toStdString();
        for (const QString &cell : c.leaning)
            EXPECT_FALSE(problem.contains(QStringLiteral("表!") + cell + QStringLiteral("、"))
                         || problem.contains(QStringLiteral("、表!") + cell + QStringLiteral(" ")))
                << problem.toStdString();
        // Cells off the circle keep their figures.
        if (ws->cell(1, 1) && ws->formula(1, 1) == "=1") {
            EXPECT_EQ(ws->value(1, 1), CellValue::fromNumber(1));
        }
    }
}

namespace {

// A workbook whose one sheet holds `rows` as written, with the shared
// strings "甲" and "乙".
QString sheetWith(const QString &path, const QByteArray &rows)
{
    {
        auto wb = Workbook::create(path, "表");
        wb->sheet(0)->setText(1, 1, "甲");
        wb->sheet(0)->setText(1, 2, "乙");
        wb->save();
    }
    auto pkg = OoxmlPackage::open(path);
    QByteArray xml = pkg->readPart("xl/worksheets/sheet1.xml");
    const qsizetype from = xml.indexOf("<sheetData>") + 11, to = xml.indexOf("</sheetData>");
    xml.replace(from, to - from, rows);
    pkg->writePart("xl/worksheets/sheet1.xml", xml);
    pkg->save();
    return path;
}

} // namespace

// Stored values that are no figure, shared strings that do not exist and
// cells written in another row than their own are refused by name; plain
// stored numbers still read.
TEST(FormulaCases, StoredValuesNoFigureMayComeFromAreRefusedByName)
{
    const QByteArray digits400 = QByteArray("9").repeated(400);
    const struct {
        const char *what;
        QByteArray rows;
        CellValue a1;       // when it reads
        const char *says;   // when it is refused: words naming the value
    } cases[] = {
        {"1e309", "<row r=\"1\"><c r=\"A1\"><v>1e309</v></c></row>", {}, "“1e309”"},
        {"400 digits", "<row r=\"1\"><c r=\"A1\"><v>" + digits400 + "</v></c></row>", {}, "不是有效的数字"},
        {"hexadecimal", "<row r=\"1\"><c r=\"A1\"><v>0x1p3</v></c></row>", {}, "“0x1p3”"},
        {"NaN", "<row r=\"1\"><c r=\"A1\"><v>NaN</v></c></row>", {}, "“NaN”"},
        {"-inf", "<row r=\"1\"><c r=\"A1\"><f>1/0</f><v>-inf</v></c></row>", {}, "“-inf”"},
        {"shared string 1999999999", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1999999999</v></c></row>", {},
         "“1999999999”超出范围"},
        {"shared string -1", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>-1</v></c></row>", {}, "“-1”超出范围"},
        {"shared string 4294967297", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>4294967297</v></c></row>", {},
         "“4294967297”超出范围"},
        {"B2 inside row 1", "<row r=\"1\"><c r=\"B2\"><v>1</v></c></row>", {}, "“B2”写在第 1 行"},
        {"a plain number", "<row r=\"1\"><c r=\"A1\"><v>1.5E+3</v></c></row>", CellValue::fromNumber(1500), ""},
        {"a shared string", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row>", CellValue::fromText("乙"), ""},
        {"cells without r", "<row r=\"1\"><c><v>-2</v></c></row>", CellValue::fromNumber(-2), ""},
    };
    QTemporaryDir dir;
    const bool haveAdtool = QFileInfo::exists(testkit::adtoolPath());
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = sheetWith(dir.filePath(QStringLiteral("v%1.xlsx").arg(n++)), c.rows);
        if (!*c.says) {
            EXPECT_EQ(Workbook::open(path)->sheet(0)->value(1, 1), c.a1);
            continue;
        }
        try {
            const CellValue v = Workbook::open(path)->sheet(0)->value(1, 1);
            ADD_FAILURE() << "read as " << v.toString().toStdString();
        } catch (const OfficeError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.says))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(path))) << e.message().toStdString();
        }
        if (haveAdtool) {
            const testkit::ToolRun r = testkit::runAdtool({"xlsx", "dump", path});
            EXPECT_EQ(r.code, 1);
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
            EXPECT_FALSE(r.out.contains("nan") || r.out.contains("inf")) << r.out.toStdString();
        }
    }
}

// Should a figure ever be infinite or NaN, it is shown as the error, not
// as "nan" or "-inf".
TEST(FormulaCases, NonFiniteFiguresShowAsTheError)
{
    for (double v : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        EXPECT_EQ(CellValue::fromNumber(v).toString(), "#NUM!");
        EXPECT_EQ(formatValue(CellValue::fromNumber(v), "#,##0.00"), "#NUM!");
        EXPECT_EQ(formatValue(CellValue::fromNumber(v), "General"), "#NUM!");
    }
}

// The dump and its words: the circle's cells are named on stderr.
TEST(FormulaCases, TheDumpNamesTheCellsOfACircle)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    QTemporaryDir dir;
    const QString path = dir.filePath("圈.xlsx");
    {
        auto wb = Workbook::create(path, "表");
        wb->sheet(0)->setFormula(1, 1, "=C1+1");
        wb->sheet(0)->setFormula(1, 2, "=A1+1");
        wb->sheet(0)->setFormula(1, 3, "=B1+1");
        wb->save();
    }
    const testkit::ToolRun r = testkit::runAdtool({"xlsx", "dump", path});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    for (const char *line : {"表!A1\t#NUM!\t=C1+1", "表!B1\t#NUM!\t=A1+1", "表!C1\t#NUM!\t=B1+1"})
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(line))) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("表!A1、表!B1、表!C1 的公式循环引用"))) << r.err.toStdString();
}

namespace {

QString sheetXml(const QString &path)
{
    return QString::fromUtf8(OoxmlPackage::open(path)->readPart("xl/worksheets/sheet1.xml"));
}

} // namespace

// Every error code typed as itself is read whole, in formulas and as a
// stored value: IFERROR and ERROR.TYPE know it, COUNTIF's criterion meets
// it, the file stores the code, and the dump prints it.
TEST(FormulaCases, EveryErrorLiteralIsReadWholeCountedAndSaved)
{
    const QStringList codes = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};
    QTemporaryDir dir;
    const QString path = dir.filePath("错误.xlsx");
    {
        auto wb = Workbook::create(path, "表");
        Worksheet *s = wb->sheet(0);
        for (int k = 0; k < codes.size(); ++k) {
            const int r = k + 1;
            const QString code = codes[k];
            s->setFormula(r, 1, "=" + code);
            s->setValue(r, 2, CellValue::error(code));
            s->setFormula(r, 3, QStringLiteral("=IFERROR(A%1,\"有误\")").arg(r));
            s->setFormula(r, 4, QStringLiteral("=COUNTIF(A$1:A$7,\"%1\")+COUNTIF(B$1:B$7,\"%1\")").arg(code));
            s->setFormula(r, 5, QStringLiteral("=ERROR.TYPE(B%1)").arg(r));
            s->setFormula(r, 6, QStringLiteral("=SUM(1,A%1)").arg(r));
        }
        wb->save();
    }
    auto check = [&](Workbook &wb, const char *when) {
        SCOPED_TRACE(when);
        Worksheet *s = wb.sheet(0);
        for (int k = 0; k < codes.size(); ++k) {
            const int r = k + 1;
            EXPECT_EQ(s->value(r, 1), error(codes[k].toLatin1()));
            EXPECT_EQ(s->value(r, 2), error(codes[k].toLatin1()));
            EXPECT_EQ(s->value(r, 3), CellValue::fromText("有误"));
            EXPECT_EQ(s->value(r, 4), num(2)) << codes[k].toStdString();
            EXPECT_EQ(s->value(r, 5), num(k + 1));
            EXPECT_EQ(s->value(r, 6), error(codes[k].toLatin1()));
        }
    };
    check(*Workbook::open(path), "opened");
    // The file stores each code whole, for the formulas and the values alike.
    const QString xml = sheetXml(path);
    static const QRegularExpression stored(QStringLiteral("t=\"e\"[^>]*>(?:<f>[^<]*</f>)?<v>([^<]*)</v>"));
    int errors = 0;
    for (auto it = stored.globalMatch(xml); it.hasNext(); ++errors)
        EXPECT_TRUE(codes.contains(it.next().captured(1))) << xml.toStdString();
    EXPECT_EQ(errors, 3 * codes.size());

    if (QFileInfo::exists(testkit::adtoolPath())) {
        const testkit::ToolRun r = testkit::runAdtool({"xlsx", "dump", path});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        for (const char *line : {"表!A2\t#DIV/0!\t=#DIV/0!", "表!A7\t#N/A\t=#N/A", "表!B5\t#NAME?", "表!D7\t2\t"})
            EXPECT_TRUE(r.out.contains(QString::fromUtf8(line))) << line << "\n" << r.out.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("未定义的名称"))) << r.err.toStdString();
    }

    // A code no spreadsheet knows, in a file from elsewhere, is kept as its
    // text and never written back as an error.
    {
        auto pkg = OoxmlPackage::open(path);
        QString sheet = QString::fromUtf8(pkg->readPart("xl/worksheets/sheet1.xml"));
        const int at = int(sheet.indexOf("<c r=\"B1\""));
        ASSERT_GE(at, 0);
        const int end = int(sheet.indexOf("</c>", at)) + 4;
        sheet.replace(at, end - at, "<c r=\"B1\" t=\"e\"><v>#N</v></c>");
        pkg->writePart("xl/worksheets/sheet1.xml", sheet.toUtf8());
        pkg->save();
    }
    {
        auto wb = Workbook::open(path);
        EXPECT_EQ(wb->sheet(0)->value(1, 2), CellValue::fromText("#N"));
        wb->sheet(0)->setNumber(9, 1, 1);
        wb->save();
    }
    EXPECT_FALSE(sheetXml(path).contains("<v>#N</v>"));
    EXPECT_EQ(Workbook::open(path)->sheet(0)->value(1, 2), CellValue::fromText("#N"));

    // Typed or pasted, a code is the error it names; anything longer stays text.
    auto wb = Workbook::open(path);
    Worksheet *s = wb->sheet(0);
    s->setInput(10, 1, " #n/a ");
    s->pasteText(11, 1, "#DIV/0!\t#REF!x\t#NULL!");
    EXPECT_EQ(s->value(10, 1), error("#N/A"));
    EXPECT_EQ(s->value(11, 1), error("#DIV/0!"));
    EXPECT_EQ(s->value(11, 2), CellValue::fromText("#REF!x"));
    EXPECT_EQ(s->value(11, 3), error("#NULL!"));
}

// The dump prints figures in the spreadsheet's General form.
TEST(FormulaCases, TheDumpPrintsFiguresInTheGeneralForm)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    QTemporaryDir dir;
    const QString path = dir.filePath("g.xlsx");
    {
        auto wb = Workbook::create(path, "G");
        Worksheet *s = wb->sheet(0);
        s->setNumber(1, 1, 1e15);
        s->setFormula(2, 1, "=10^15");
        s->setFormula(3, 1, "=0.1+0.2");
        s->setFormula(4, 1, "=1/3");
        s->setNumber(5, 1, 1e-7);
        s->setNumber(6, 1, -1234567890123456789.0);
        s->setNumber(7, 1, 123456789012345);
        wb->save();
    }
    const testkit::ToolRun r = testkit::runAdtool({"xlsx", "dump", path});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    for (const char *line : {"G!A1\t1E+15\n", "G!A2\t1E+15\t=10^15", "G!A3\t0.3\t", "G!A4\t0.333333333333333\t",
                             "G!A5\t1E-07\n", "G!A6\t-1.23457E+18\n", "G!A7\t123456789012345\n"})
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(line))) << line << "\n" << r.out.toStdString();
}

namespace {

// What formulas down column D of a sheet give when its row 2 is hidden in
// the file, as a filter or a user hides it; `fill` writes the other cells.
std::vector<CellValue> resultsWithRowTwoHidden(const std::function<void(Worksheet *)> &fill,
                                               const std::vector<const char *> &formulas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("隐藏行.xlsx");
    {
        auto wb = Workbook::create(path, "S");
        fill(wb->sheet(0));
        int r = 0;
        for (const char *f : formulas)
            wb->sheet(0)->setFormula(++r, 4, QStringLiteral("=") + f);
        wb->save();
    }
    {
        auto pkg = OoxmlPackage::open(path);
        QString sheet = QString::fromUtf8(pkg->readPart("xl/worksheets/sheet1.xml"));
        EXPECT_TRUE(sheet.contains("<row r=\"2\""));
        sheet.replace("<row r=\"2\"", "<row r=\"2\" hidden=\"1\"");
        pkg->writePart("xl/worksheets/sheet1.xml", sheet.toUtf8());
        pkg->save();
    }
    auto wb = Workbook::open(path);
    std::vector<CellValue> out;
    for (int r = 1; r <= int(formulas.size()); ++r)
        out.push_back(wb->sheet(0)->value(r, 4));
    return out;
}

} // namespace

// AGGREGATE's options over a hidden row, an error and a nested SUBTOTAL:
// bit 1 leaves the hidden row out, bit 2 the errors, options below 4 the
// nested totals. A computed array has no rows to hide.
TEST(FormulaCases, AggregateLeavesOutHiddenRowsErrorsAndNestedTotalsAsItsOptionsSay)
{
    const std::vector<std::pair<const char *, CellValue>> cases = {
        {"AGGREGATE(9,5,A1:A2,A4,A6)", CellValue::fromNumber(8)},
        {"AGGREGATE(9,7,A1:A6)", CellValue::fromNumber(11)},
        {"AGGREGATE(9,3,A1:A6)", CellValue::fromNumber(8)},
        {"AGGREGATE(9,6,A1:A6)", CellValue::fromNumber(13)},
        {"AGGREGATE(9,1,A1:A6)", CellValue::error("#DIV/0!")},
        {"AGGREGATE(2,3,A1:A6)", CellValue::fromNumber(3)},
        {"AGGREGATE(5,3,A1:A6)", CellValue::fromNumber(1)},
        {"AGGREGATE(12,3,A1:A6)", CellValue::fromNumber(3)},
        {"AGGREGATE(14,3,A1:A6,1)", CellValue::fromNumber(4)},
        {"AGGREGATE(15,7,A2:A6,1)", CellValue::fromNumber(3)},
        {"AGGREGATE(15,7,A2:A6*1,1)", CellValue::fromNumber(2)},
        {"SUBTOTAL(109,A1:A2,A4,A6)", CellValue::fromNumber(8)},
    };
    std::vector<const char *> formulas;
    for (const auto &c : cases)
        formulas.push_back(c.first);
    // A1:A6 1, 2 (the hidden row), =1/0, 3, =SUBTOTAL(9,A1:A2), 4.
    const auto got = resultsWithRowTwoHidden([](Worksheet *s) { formula_test::aggregateArguments(*s); }, formulas);
    for (size_t k = 0; k < cases.size(); ++k)
        EXPECT_EQ(got[k], cases[k].second) << cases[k].first;
}

// SUBTOTAL's kinds from 101 on leave hidden rows out; every kind leaves out
// the cells that are SUBTOTALs themselves.
TEST(FormulaCases, SubtotalsLeaveOutHiddenRowsAndOtherSubtotals)
{
    const std::vector<std::pair<const char *, double>> cases = {
        {"SUBTOTAL(9,A1:A5)", 10},  {"SUBTOTAL(109,A1:A5)", 8}, {"SUBTOTAL(2,A1:A5)", 4},
        {"SUBTOTAL(102,A1:A5)", 3}, {"SUBTOTAL(103,A1:B5)", 3}, {"SUBTOTAL(101,A1:A5)", 8.0 / 3},
        {"SUBTOTAL(104,A1:A5)", 4}, {"SUBTOTAL(105,A1:A5)", 1}, {"SUBTOTAL(106,A1:A5)", 12},
        {"SUBTOTAL(5,A1:A5)", 1},   {"SUM(A1:A5)", 16},
    };
    std::vector<const char *> formulas;
    for (const auto &c : cases)
        formulas.push_back(c.first);
    // A1:A5 1, 2 (the hidden row), 3, =SUBTOTAL(9,A1:A3), 4; B2 "x" in the hidden row.
    const auto got = resultsWithRowTwoHidden(
        [](Worksheet *s) {
            s->setNumber(1, 1, 1);
            s->setNumber(2, 1, 2);
            s->setText(2, 2, "x");
            s->setNumber(3, 1, 3);
            s->setFormula(4, 1, "=SUBTOTAL(9,A1:A3)");
            s->setNumber(5, 1, 4);
        },
        formulas);
    for (size_t k = 0; k < cases.size(); ++k)
        EXPECT_NEAR(got[k].number, cases[k].second, 1e-12) << cases[k].first;
}
