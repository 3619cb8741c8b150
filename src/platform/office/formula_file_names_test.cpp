// Newer functions carry "_xlfn." in the file and nowhere else: a book
// saved with them opens in a spreadsheet program without #NAME?, and reads
// back as typed.
#include "platform/office/formula_file_names.h"
#include "platform/office/ooxml_package.h"
#include "platform/office/workbook.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad::office;

// Checks the change of names at two levels: first the two conversion functions directly on
// strings, in both directions, then whole workbooks that are saved, looked at as raw XML and
// opened again. The raw part has to be read because a Workbook hands formulas back without the
// prefixes, so it could not show what was stored.
TEST(FormulaFileNames, NewerFunctionsArePrefixedInTheFileOnly)
{
    // Only whole function names outside quotes take the prefix: MYDAYS, plain CEILING, the text
    // "IFNA(" and the sheet 'DAYS(1)' stay as typed, and days keeps its lower case.
    const struct {
        const char *typed, *stored;
    } cases[] = {
        {"DAYS(B1,B2)", "_xlfn.DAYS(B1,B2)"},
        {"IFNA(VLOOKUP(A1,D!A:B,2,FALSE),0)+days(1,2)", "_xlfn.IFNA(VLOOKUP(A1,D!A:B,2,FALSE),0)+_xlfn.days(1,2)"},
        {"CEILING.MATH(A1)+CEILING(A1,1)", "_xlfn.CEILING.MATH(A1)+CEILING(A1,1)"},
        {R"(IF(A1="IFNA(",SUM(A1:A2),0))", R"(IF(A1="IFNA(",SUM(A1:A2),0))"},
        {"'DAYS(1)'!A1+MYDAYS(1)", "'DAYS(1)'!A1+MYDAYS(1)"},
        {"SUM(1,2)", "SUM(1,2)"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(formulaForFile(QString::fromUtf8(c.typed)), QString::fromUtf8(c.stored)) << c.typed;
        EXPECT_EQ(formulaFromFile(QString::fromUtf8(c.stored)), QString::fromUtf8(c.typed)) << c.stored;
    }
    // Two prefixes in a row both come off; this form is checked for reading only.
    EXPECT_EQ(formulaFromFile("_xlfn._xlws.SORT(A1:A3)"), "SORT(A1:A3)");

    QTemporaryDir dir;
    const QString path = dir.filePath("b.xlsx");
    {
        // wb goes out of scope with this block, before the file is opened again.
        auto wb = Workbook::create(path, "表1");
        Worksheet *s = wb->sheet(0);
        s->setNumber(1, 1, 45366);
        s->setNumber(2, 1, 45292);
        s->setFormula(3, 1, "=DAYS(A1,A2)");
        s->setFormula(4, 1, "=IFNA(1/0,5)");
        wb->save();
    }
    auto pkg = OoxmlPackage::open(path);
    const QString xml = QString::fromUtf8(pkg->readPart("xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(xml.contains("<f>_xlfn.DAYS(A1,A2)</f>")) << xml.toStdString();
    auto back = Workbook::open(path);
    EXPECT_EQ(back->sheet(0)->formula(3, 1), "=DAYS(A1,A2)");
    // 45366 − 45292 = 74.
    EXPECT_EQ(back->sheet(0)->value(3, 1), CellValue::fromNumber(74));
}

// A defined name is a formula too: stored with the prefixes, read and
// computed without them.
TEST(FormulaFileNames, DefinedNamesCarryThePrefixesInTheFileOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("n.xlsx");
    {
        auto wb = Workbook::create(path, "表1");
        // NA() gives #N/A, so IFNA yields 5; DAYS(2,1) adds 1, and the cell below doubles 6 to 12.
        wb->setDefinedName("替代值", "=IFNA(NA(),5)+DAYS(2,1)");
        wb->sheet(0)->setFormula(1, 1, "=替代值*2");
        wb->save();
    }
    auto pkg = OoxmlPackage::open(path);
    const QString xml = QString::fromUtf8(pkg->readPart("xl/workbook.xml"));
    EXPECT_TRUE(xml.contains(">_xlfn.IFNA(NA(),5)+_xlfn.DAYS(2,1)</definedName>")) << xml.toStdString();
    auto back = Workbook::open(path);
    // Ends the test on a wrong count, since the next line indexes the list.
    ASSERT_EQ(back->definedNames().size(), 1);
    EXPECT_EQ(back->definedNames()[0].ref, "IFNA(NA(),5)+DAYS(2,1)");
    back->recalculate();
    EXPECT_EQ(back->sheet(0)->value(1, 1), CellValue::fromNumber(12));
}
