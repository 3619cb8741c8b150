// Every function a workbook's formulas compute, over every kind of
// argument (figures, texts that read as figures, dates or percents,
// logicals, blanks, errors, references holding any of these, negative and
// nought counts), against the value Excel gives. The same book computed by
// LibreOffice agrees cell by cell, but on the rows that say how LibreOffice
// departs from Excel. And a book whose sheets lean on one another stores
// every result current after a paste into one of them.
#include "platform/office/formula_engine.h"
#include "platform/office/formula_test_table.h"
#include "platform/office/ooxml_package.h"
#include "platform/office/workbook.h"
#include "testkit/adtool_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>

using namespace ad::office;
namespace testkit = ad::testkit;
using namespace ad::office::formula_test;

namespace {

// Sheet D holds the arguments:
//   A1:A12  10, "5", TRUE, blank, =1/0, "abc", 45366 (2024-03-15),
//           "2024-03-15", "50%", FALSE, -3.5, =""
//   B1:B12  1, 2, 4 … 2048 (a figure per row, to see which rows a sum took)
//   C1:C4   1, 2, 3, 4
//   D1:D5   "x", TRUE, blank, "y", FALSE
//   E1:F7   apple 100, banana 200, cherry 300, "a*b" 400, 1 500, TRUE 600, "1" 700
//   H1:I4   0 low, 100 mid, 1000 high, 10000 top (sorted)
//   K1:K12  apple, apricot, "a*b", "a?c", abc, "~x", "1", 1, TRUE, blank, zz, Apple
//   L1:L12  1, 2, 4 … 2048
// Sheet F holds the formulas, row by row in column A.
const Case kRows[] = {
    {R"f(ABS(-2.5))f", num(2.5)},
    {R"f(ABS("-3"))f", num(3)},
    {R"f(ABS("50%"))f", num(0.5)},
    {R"f(ABS("2024-03-15"))f", num(45366)},
    {R"f(ABS(TRUE))f", num(1)},
    {R"f(ABS(D!A4))f", num(0)},
    {R"f(ABS(1/0))f", error("#DIV/0!")},
    {R"f(ABS("abc"))f", error("#VALUE!")},
    {R"f(ABS(D!A11))f", num(3.5)},
    {R"f(ABS(D!A2))f", num(5)},
    {R"f(ABS(D!A5))f", error("#DIV/0!")},
    {R"f(ABS(0))f", num(0)},
    {R"f(AND(TRUE,1))f", logical(true)},
    {R"f(AND(TRUE,0))f", logical(false)},
    {R"f(AND("TRUE",TRUE))f", logical(true), Lo::TypedTexts},
    {R"f(AND("abc",TRUE))f", error("#VALUE!")},
    {R"f(AND("1",TRUE))f", error("#VALUE!")},
    {R"f(AND(D!D1:D4))f", logical(true)},
    {R"f(AND(D!D1:D5))f", logical(false)},
    {R"f(AND(D!A6))f", error("#VALUE!")},
    {R"f(AND(D!A1:A4))f", logical(true)},
    {R"f(AND(D!A1:A12))f", error("#DIV/0!")},
    {R"f(AND(1/0,TRUE))f", error("#DIV/0!")},
    {R"f(AND(D!A4))f", error("#VALUE!")},
    {R"f(AND(-1,2))f", logical(true)},
    {R"f(AND(D!A10,TRUE))f", logical(false)},
    {R"f(OR(FALSE,0))f", logical(false)},
    {R"f(OR(FALSE,2))f", logical(true)},
    {R"f(OR(D!D1:D4))f", logical(true)},
    {R"f(OR(D!A6,D!A10))f", logical(false)},
    {R"f(OR("abc"))f", error("#VALUE!")},
    {R"f(OR("FALSE",FALSE))f", logical(false), Lo::TypedTexts},
    {R"f(OR(1/0))f", error("#DIV/0!")},
    {R"f(OR(D!A4:A4))f", error("#VALUE!")},
    {R"f(OR(D!A11))f", logical(true)},
    {R"f(AVERAGE(1,2,3))f", num(2)},
    {R"f(AVERAGE("3",TRUE))f", num(2), Lo::TypedTexts},
    {R"f(AVERAGE(D!C1:C4))f", num(2.5)},
    {R"f(AVERAGE(D!A1:A4))f", num(10), Lo::Logicals},
    {R"f(AVERAGE(D!A1:A12))f", error("#DIV/0!")},
    {R"f(AVERAGE(D!D1:D4))f", error("#DIV/0!"), Lo::Logicals},
    {R"f(AVERAGE("abc",1))f", error("#VALUE!")},
    {R"f(AVERAGE(D!A6:A7))f", num(45366)},
    {R"f(AVERAGE(D!C1:C4,10))f", num(4)},
    {R"f(AVERAGE("50%",1.5))f", num(1), Lo::TypedTexts},
    {R"f(AVERAGE(1/0,1))f", error("#DIV/0!")},
    {R"f(CONCATENATE("a",1,TRUE))f", txt("a1TRUE"), Lo::Logicals},
    {R"f(CONCATENATE("x",1E+20))f", txt("x1E+20"), Lo::NumberTexts},
    {R"f(CONCATENATE(1234567890123456))f", txt("1.23457E+15"), Lo::NumberTexts},
    {R"f(CONCATENATE(0.1+0.2))f", txt("0.3")},
    {R"f(CONCATENATE(1/3))f", txt("0.333333333333333")},
    {R"f(CONCATENATE(D!A4,"|"))f", txt("|")},
    {R"f(CONCATENATE(D!A5,"x"))f", error("#DIV/0!")},
    {R"f(CONCATENATE(D!A7))f", txt("45366")},
    {R"f(CONCATENATE(-3.5,""))f", txt("-3.5")},
    {R"f(CONCATENATE(D!A3,D!A10))f", txt("TRUEFALSE"), Lo::Logicals},
    {R"f(CONCATENATE(123456789012345))f", txt("123456789012345")},
    {R"f(CONCATENATE("a",1/0))f", error("#DIV/0!")},
    {R"f(CONCATENATE(D!A2,D!A9))f", txt("550%")},
    {R"f(COUNT(1,"2","abc",TRUE))f", num(3)},
    {R"f(COUNT(1/0,1))f", num(1)},
    {R"f(COUNT(D!A1:A12))f", num(3), Lo::Logicals},
    {R"f(COUNT(D!A3))f", num(0), Lo::Logicals},
    {R"f(COUNT(D!C1:C4,D!A2))f", num(4)},
    {R"f(COUNT("2024-03-15"))f", num(1)},
    {R"f(COUNT("50%"))f", num(1)},
    {R"f(COUNT(D!A4))f", num(0)},
    {R"f(COUNT(D!A5,D!A6))f", num(0)},
    {R"f(COUNT(-1,0))f", num(2)},
    {R"f(COUNTA(D!A1:A12))f", num(11)},
    {R"f(COUNTA(1/0,""))f", num(2)},
    {R"f(COUNTA(D!A4))f", num(0)},
    {R"f(COUNTA(D!A4:A5))f", num(1)},
    {R"f(COUNTA(D!D1:D5))f", num(4)},
    {R"f(COUNTA(FALSE,0))f", num(2)},
    {R"f(COUNTA(D!A12))f", num(1)},
    {R"f(COUNTIF(D!A1:A12,10))f", num(1)},
    {R"f(COUNTIF(D!A1:A12,">0"))f", num(2), Lo::Logicals},
    {R"f(COUNTIF(D!A1:A12,5))f", num(1), Lo::Kinds},
    {R"f(COUNTIF(D!A1:A12,TRUE))f", num(1)},
    {R"f(COUNTIF(D!A1:A12,"TRUE"))f", num(1)},
    {R"f(COUNTIF(D!A1:A12,FALSE))f", num(1)},
    {R"f(COUNTIF(D!A1:A12,1))f", num(0), Lo::Logicals},
    {R"f(COUNTIF(D!A1:A12,""))f", num(2)},
    {R"f(COUNTIF(D!A1:A12,"="))f", num(1)},
    {R"f(COUNTIF(D!A1:A12,"<>"))f", num(11)},
    {R"f(COUNTIF(D!A1:A12,"#DIV/0!"))f", num(1)},
    {R"f(COUNTIF(D!A1:A12,"abc"))f", num(1)},
    {R"f(COUNTIF(D!A1:A12,"ABC"))f", num(1)},
    {R"f(COUNTIF(D!A1:A12,"a*"))f", num(1)},
    {R"f(COUNTIF(D!A1:A12,"?"))f", num(1)},
    {R"f(COUNTIF(D!A1:A12,">=2024-03-15"))f", num(1)},
    {R"f(COUNTIF(D!C1:C4,"<250%"))f", num(2)},
    {R"f(COUNTIF(D!C1:C4,">=2"))f", num(3)},
    {R"f(COUNTIF(D!C1:C4,"<>2"))f", num(3)},
    {R"f(COUNTIF(D!C1:C4,-1))f", num(0)},
    {R"f(COUNTIF(D!A1:A12,0))f", num(0), Lo::Logicals},
    {R"f(COUNTIF(D!A1:A12,"<0"))f", num(1)},
    {R"f(COUNTIF(D!K1:K12,"a*"))f", num(6)},
    {R"f(COUNTIF(D!K1:K12,"apple"))f", num(2)},
    {R"f(COUNTIF(D!K1:K12,"a~*b"))f", num(1)},
    {R"f(COUNTIF(D!K1:K12,"a~?c"))f", num(1)},
    {R"f(COUNTIF(D!K1:K12,"a?c"))f", num(2)},
    {R"f(COUNTIF(D!K1:K12,"~~x"))f", num(1)},
    {R"f(COUNTIF(D!K1:K12,1))f", num(2)},
    {R"f(COUNTIF(D!K1:K12,"1"))f", num(2), Lo::Logicals},
    {R"f(COUNTIF(D!K1:K12,TRUE))f", num(1), Lo::Logicals},
    {R"f(COUNTIF(D!K1:K12,"<>a*"))f", num(6)},
    {R"f(COUNTIF(D!K1:K5,"<b"))f", num(5)},
    {R"f(COUNTIF(D!A1:A12,1/0))f", error("#DIV/0!")},
    {R"f(DATE(2024,3,15))f", num(45366)},
    {R"f(DATE("2024","3","15"))f", num(45366)},
    {R"f(DATE(2024,14,1))f", num(45689)},
    {R"f(DATE(2024,0,1))f", num(45261)},
    {R"f(DATE(2024,-1,1))f", num(45231)},
    {R"f(DATE(2024,3,0))f", num(45351)},
    {R"f(DATE(2024,3,-1))f", num(45350)},
    {R"f(DATE(1900,2,29))f", num(60), Lo::Serials},
    {R"f(DATE(1900,3,1))f", num(61)},
    {R"f(DATE(1900,1,1))f", num(1), Lo::Serials},
    {R"f(DATE(1900,1,0))f", num(0), Lo::Serials},
    {R"f(DATE(99,1,1))f", num(36161)},
    {R"f(DATE(-1,1,1))f", error("#NUM!"), Lo::ErrorCodes},
    {R"f(DATE(10000,1,1))f", error("#NUM!"), Lo::Years},
    {R"f(DATE(2024.9,3.9,15.9))f", num(45366)},
    {R"f(DATE(TRUE,1,1))f", num(367), Lo::Years},
    {R"f(DATE(1/0,1,1))f", error("#DIV/0!")},
    {R"f(DATE("abc",1,1))f", error("#VALUE!")},
    {R"f(DATE(D!A4,1,1))f", num(1), Lo::Years},
    {R"f(DATE(1899,12,31))f", num(693962), Lo::Years},
    {R"f(DATEVALUE("2024-03-15"))f", num(45366)},
    {R"f(DATEVALUE("2024/3/15"))f", num(45366), Lo::DateTexts},
    {R"f(DATEVALUE("2024年3月15日"))f", num(45366), Lo::DateTexts},
    {R"f(DATEVALUE("2024-03-15 10:30"))f", num(45366)},
    {R"f(DATEVALUE("1900-02-29"))f", num(60), Lo::DateTexts},
    {R"f(DATEVALUE("2023-02-30"))f", error("#VALUE!")},
    {R"f(DATEVALUE("abc"))f", error("#VALUE!")},
    {R"f(DATEVALUE(45366))f", error("#VALUE!")},
    {R"f(DATEVALUE(D!A8))f", num(45366)},
    {R"f(DATEVALUE(1/0))f", error("#DIV/0!")},
    {R"f(DATEVALUE(TRUE))f", error("#VALUE!")},
    {R"f(DAY(45366))f", num(15)},
    {R"f(MONTH(45366))f", num(3)},
    {R"f(YEAR(45366))f", num(2024)},
    {R"f(DAY("2024-03-15"))f", num(15)},
    {R"f(MONTH("2024-03-15"))f", num(3)},
    {R"f(YEAR("2024-03-15"))f", num(2024)},
    {R"f(DAY(60))f", num(29), Lo::Serials},
    {R"f(MONTH(60))f", num(2)},
    {R"f(YEAR(60))f", num(1900)},
    {R"f(DAY(59))f", num(28), Lo::Serials},
    {R"f(DAY(61))f", num(1)},
    {R"f(MONTH(61))f", num(3)},
    {R"f(DAY(0))f", num(0), Lo::Serials},
    {R"f(MONTH(0))f", num(1), Lo::Serials},
    {R"f(YEAR(0))f", num(1900), Lo::Serials},
    {R"f(DAY(-1))f", error("#NUM!"), Lo::Serials},
    {R"f(YEAR(TRUE))f", num(1900), Lo::Serials},
    {R"f(DAY(45366.75))f", num(15)},
    {R"f(DAY(D!A4))f", num(0), Lo::Serials},
    {R"f(YEAR(1/0))f", error("#DIV/0!")},
    {R"f(YEAR("abc"))f", error("#VALUE!")},
    {R"f(YEAR(2958465))f", num(9999)},
    {R"f(YEAR(2958466))f", error("#NUM!"), Lo::Serials},
    {R"f(MONTH(D!A7))f", num(3)},
    {R"f(YEAR(D!A8))f", num(2024)},
    {R"f(MONTH(-5))f", error("#NUM!"), Lo::Serials},
    {R"f(EDATE(45366,1))f", num(45397)},
    {R"f(EDATE("2024-03-15",1))f", num(45397)},
    {R"f(EDATE(DATE(2024,1,31),1))f", num(45351)},
    {R"f(EDATE(45366,-2))f", num(45306)},
    {R"f(EDATE(45366,0))f", num(45366)},
    {R"f(EDATE(45366,1.9))f", num(45397)},
    {R"f(EDATE(45366,"1"))f", num(45397)},
    {R"f(EDATE(-1,1))f", error("#NUM!"), Lo::Serials},
    {R"f(EDATE(1/0,1))f", error("#DIV/0!")},
    {R"f(EDATE("abc",1))f", error("#VALUE!")},
    {R"f(EDATE(D!A7,D!A4))f", num(45366)},
    {R"f(EOMONTH("2024-02-15",0))f", num(45351)},
    {R"f(EOMONTH(45366,0))f", num(45382)},
    {R"f(EOMONTH(45366,-1))f", num(45351)},
    {R"f(EOMONTH(45366,12))f", num(45747)},
    {R"f(EOMONTH(45366,-3))f", num(45291)},
    {R"f(EOMONTH(D!A8,1))f", num(45412)},
    {R"f(EOMONTH(45366.9,0))f", num(45382)},
    {R"f(EOMONTH(1/0,0))f", error("#DIV/0!")},
    {R"f(EOMONTH(DATE(1900,1,15),-1))f", error("#NUM!"), Lo::Serials},
    {R"f(EOMONTH(45366,"x"))f", error("#VALUE!")},
    {R"f(IF(TRUE,1,2))f", num(1)},
    {R"f(IF(0,1,2))f", num(2)},
    {R"f(IF(5,"y","n"))f", txt("y")},
    {R"f(IF("TRUE",1,2))f", num(1)},
    {R"f(IF("abc",1,2))f", error("#VALUE!")},
    {R"f(IF(1/0,1,2))f", error("#DIV/0!")},
    {R"f(IF(D!A4,1,2))f", num(2)},
    {R"f(IF(FALSE,1))f", logical(false)},
    {R"f(IF(TRUE,D!A6))f", txt("abc")},
    {R"f(IF(D!A3,"t","f"))f", txt("t")},
    {R"f(IF("1",1,2))f", error("#VALUE!"), Lo::Conditions},
    {R"f(IF(TRUE,1/0,2))f", error("#DIV/0!")},
    {R"f(IF(FALSE,1/0,2))f", num(2)},
    {R"f(SUM(IF(TRUE,D!C1:C4)))f", num(10)},
    {R"f(IF(0.1+0.2=0.3,"eq","ne"))f", txt("eq")},
    {R"f(IF(D!A11,1,2))f", num(1)},
    {R"f(IF(-0.0001,1,2))f", num(1)},
    {R"f(IFERROR(1/0,"x"))f", txt("x")},
    {R"f(IFERROR(5,"x"))f", num(5)},
    {R"f(IFERROR(D!A5,0))f", num(0)},
    {R"f(IFERROR("abc"+1,-1))f", num(-1)},
    {R"f(IFERROR(D!A6,0))f", txt("abc")},
    {R"f(IFERROR(VLOOKUP("zz",D!E1:F7,2,FALSE),"none"))f", txt("none")},
    {R"f(IFERROR(TRUE,1))f", logical(true)},
    {R"f(IFERROR(D!A4,"b"))f", num(0)},
    {R"f(INDIRECT("D!B3"))f", num(4)},
    {R"f(SUM(D!B1:INDIRECT("D!B3")))f", num(7)},
    {R"f(SUM(INDIRECT("D!C1:C4")))f", num(10)},
    {R"f(INDIRECT("D!$C$2"))f", num(2)},
    {R"f(INDIRECT("'D'!C3"))f", num(3)},
    {R"f(INDIRECT("nosuch!A1"))f", error("#REF!")},
    {R"f(INDIRECT(""))f", error("#REF!")},
    {R"f(INDIRECT(1/0))f", error("#DIV/0!")},
    {R"f(INDIRECT("D!A6"))f", txt("abc")},
    {R"f(SUM(INDIRECT("D!C1"):D!C3))f", num(6)},
    {R"f(COUNT(INDIRECT("D!A1:A12")))f", num(3), Lo::Logicals},
    {R"f(INDIRECT("D!A4"))f", num(0)},
    {R"f(INT(4.35*100))f", num(435)},
    {R"f(INT(0.3/0.1))f", num(3)},
    {R"f(INT(-2.5))f", num(-3)},
    {R"f(INT(2.9))f", num(2)},
    {R"f(INT("7.8"))f", num(7)},
    {R"f(INT("50%"))f", num(0)},
    {R"f(INT(TRUE))f", num(1)},
    {R"f(INT(D!A4))f", num(0)},
    {R"f(INT(1/0))f", error("#DIV/0!")},
    {R"f(INT("abc"))f", error("#VALUE!")},
    {R"f(INT(D!A11))f", num(-4)},
    {R"f(INT(D!A2))f", num(5)},
    {R"f(INT("2024-03-15 12:00"))f", num(45366)},
    {R"f(INT(1.1+2.2))f", num(3)},
    {R"f(ISBLANK(D!A4))f", logical(true)},
    {R"f(ISBLANK(D!A12))f", logical(false)},
    {R"f(ISBLANK(""))f", logical(false)},
    {R"f(ISBLANK(D!A1))f", logical(false)},
    {R"f(ISBLANK(D!A5))f", logical(false)},
    {R"f(ISBLANK(0))f", logical(false)},
    {R"f(ISERROR(1/0))f", logical(true)},
    {R"f(ISERROR(D!A5))f", logical(true)},
    {R"f(ISERROR("abc"))f", logical(false)},
    {R"f(ISERROR(D!A4))f", logical(false)},
    {R"f(ISERROR("a"+1))f", logical(true)},
    {R"f(ISERROR(INDIRECT("nosuch!A1")))f", logical(true)},
    {R"f(ISNUMBER(1))f", logical(true)},
    {R"f(ISNUMBER("1"))f", logical(false)},
    {R"f(ISNUMBER(D!A2))f", logical(false)},
    {R"f(ISNUMBER(D!A3))f", logical(false), Lo::Logicals},
    {R"f(ISNUMBER(D!A7))f", logical(true)},
    {R"f(ISNUMBER(D!A4))f", logical(false)},
    {R"f(ISNUMBER(1/0))f", logical(false)},
    {R"f(ISNUMBER("1"+0))f", logical(true)},
    {R"f(ISTEXT("a"))f", logical(true)},
    {R"f(ISTEXT(D!A2))f", logical(true)},
    {R"f(ISTEXT(D!A12))f", logical(true)},
    {R"f(ISTEXT(1))f", logical(false)},
    {R"f(ISTEXT(D!A4))f", logical(false)},
    {R"f(ISTEXT(TRUE))f", logical(false)},
    {R"f(ISTEXT(D!A5))f", logical(false)},
    {R"f(LEFT("hello",2))f", txt("he")},
    {R"f(LEFT("hello"))f", txt("h")},
    {R"f(LEFT("hello",0))f", txt("")},
    {R"f(LEFT("hello",-1))f", error("#VALUE!")},
    {R"f(LEFT("hello",10))f", txt("hello")},
    {R"f(LEFT(12345,2))f", txt("12")},
    {R"f(LEFT(TRUE,2))f", txt("TR"), Lo::Logicals},
    {R"f(LEFT(D!A4,2))f", txt("")},
    {R"f(LEFT(1/0,1))f", error("#DIV/0!")},
    {R"f(LEFT("abc",1/0))f", error("#DIV/0!")},
    {R"f(LEFT("hello","2"))f", txt("he")},
    {R"f(LEFT("hello",2.9))f", txt("he")},
    {R"f(LEFT(0.1+0.2,3))f", txt("0.3")},
    {R"f(LEFT("hello","x"))f", error("#VALUE!")},
    {R"f(LEFT(D!A7,3))f", txt("453")},
    {R"f(RIGHT("hello",2))f", txt("lo")},
    {R"f(RIGHT("hello"))f", txt("o")},
    {R"f(RIGHT("hello",-1))f", error("#VALUE!")},
    {R"f(RIGHT("hello",0))f", txt("")},
    {R"f(RIGHT(12345,3))f", txt("345")},
    {R"f(RIGHT(FALSE,2))f", txt("SE"), Lo::Logicals},
    {R"f(RIGHT(1E+20,3))f", txt("+20"), Lo::NumberTexts},
    {R"f(RIGHT(D!A6,10))f", txt("abc")},
    {R"f(RIGHT(1/0,1))f", error("#DIV/0!")},
    {R"f(MID("hello",2,3))f", txt("ell")},
    {R"f(MID("hello",0,1))f", error("#VALUE!")},
    {R"f(MID("hello",1,-1))f", error("#VALUE!")},
    {R"f(MID("hello",6,1))f", txt("")},
    {R"f(MID("hello",5,10))f", txt("o")},
    {R"f(MID("hello",10,1))f", txt("")},
    {R"f(MID(12345,2,2))f", txt("23")},
    {R"f(MID(TRUE,2,2))f", txt("RU"), Lo::Logicals},
    {R"f(MID("hello","2","2"))f", txt("el")},
    {R"f(MID("hello",1/0,1))f", error("#DIV/0!")},
    {R"f(MID("hello",2,0))f", txt("")},
    {R"f(MID(D!A4,1,1))f", txt("")},
    {R"f(LEN("hello"))f", num(5)},
    {R"f(LEN(""))f", num(0)},
    {R"f(LEN(12345))f", num(5)},
    {R"f(LEN(1/0))f", error("#DIV/0!")},
    {R"f(LEN(TRUE))f", num(4), Lo::Logicals},
    {R"f(LEN(D!A4))f", num(0)},
    {R"f(LEN(0.1+0.2))f", num(3)},
    {R"f(LEN(1/3))f", num(17)},
    {R"f(LEN(1E+20))f", num(5), Lo::NumberTexts},
    {R"f(LEN(D!A12))f", num(0)},
    {R"f(LEN("  a "))f", num(4)},
    {R"f(LEN(-3.5))f", num(4)},
    {R"f(LEN(D!A5))f", error("#DIV/0!")},
    {R"f(LEN(1234567890123456))f", num(11), Lo::NumberTexts},
    {R"f(MAX(1,5,3))f", num(5)},
    {R"f(MAX("7",2))f", num(7), Lo::TypedTexts},
    {R"f(MAX(TRUE,0.5))f", num(1)},
    {R"f(MAX(D!A1:A4))f", num(10)},
    {R"f(MAX(D!A1:A12))f", error("#DIV/0!")},
    {R"f(MAX(D!D1:D4))f", num(0), Lo::Logicals},
    {R"f(MAX("abc",1))f", error("#VALUE!")},
    {R"f(MAX(D!C1:C4,-20))f", num(4)},
    {R"f(MAX(-1,-5))f", num(-1)},
    {R"f(MAX(D!A6:A11))f", num(45366)},
    {R"f(MAX(1/0,1))f", error("#DIV/0!")},
    {R"f(MIN(1,5,3))f", num(1)},
    {R"f(MIN("-7",2))f", num(-7), Lo::TypedTexts},
    {R"f(MIN(FALSE,0.5))f", num(0)},
    {R"f(MIN(D!A1:A4))f", num(10), Lo::Logicals},
    {R"f(MIN(D!A6:A11))f", num(-3.5)},
    {R"f(MIN(D!D1:D4))f", num(0), Lo::Logicals},
    {R"f(MIN("abc"))f", error("#VALUE!")},
    {R"f(MIN(D!C1:C4))f", num(1)},
    {R"f(MIN(D!A4))f", num(0)},
    {R"f(MOD(-7,3))f", num(2)},
    {R"f(MOD(7,-3))f", num(-2)},
    {R"f(MOD(-7,-3))f", num(-1)},
    {R"f(MOD(7,3))f", num(1)},
    {R"f(MOD(4.35*100,1))f", num(0)},
    {R"f(MOD(7,0))f", error("#DIV/0!")},
    {R"f(MOD(0,5))f", num(0)},
    {R"f(MOD(5.5,2))f", num(1.5)},
    {R"f(MOD("7","3"))f", num(1)},
    {R"f(MOD(TRUE,2))f", num(1)},
    {R"f(MOD(D!A4,3))f", num(0)},
    {R"f(MOD(1/0,3))f", error("#DIV/0!")},
    {R"f(MOD("abc",3))f", error("#VALUE!")},
    {R"f(MOD(-0.5,1))f", num(0.5)},
    {R"f(MOD(D!A11,2))f", num(0.5)},
    {R"f(NOT(TRUE))f", logical(false)},
    {R"f(NOT(0))f", logical(true)},
    {R"f(NOT(5))f", logical(false)},
    {R"f(NOT("TRUE"))f", logical(false)},
    {R"f(NOT("abc"))f", error("#VALUE!")},
    {R"f(NOT(1/0))f", error("#DIV/0!")},
    {R"f(NOT(D!A4))f", logical(true)},
    {R"f(NOT(D!A10))f", logical(true)},
    {R"f(NOT("1"))f", error("#VALUE!"), Lo::Conditions},
    {R"f(NOT(D!A6))f", error("#VALUE!")},
    {R"f(OFFSET(D!C1,1,0))f", num(2)},
    {R"f(SUM(OFFSET(D!C1,0,0,4,1)))f", num(10)},
    {R"f(SUM(OFFSET(D!C1,1,0,2)))f", num(5)},
    {R"f(OFFSET(D!C1,-1,0))f", error("#REF!"), Lo::ErrorCodes},
    {R"f(SUM(OFFSET(D!C1,0,0,0,1)))f", error("#REF!"), Lo::ErrorCodes},
    {R"f(OFFSET(D!C1,"2",0))f", num(3)},
    {R"f(OFFSET(D!C1,1.9,0))f", num(2)},
    {R"f(OFFSET(D!C1,TRUE,0))f", num(2)},
    {R"f(OFFSET(D!C1,1/0,0))f", error("#DIV/0!")},
    {R"f(OFFSET(D!C1,"x",0))f", error("#VALUE!")},
    {R"f(OFFSET(D!A1,5,0))f", txt("abc")},
    {R"f(SUM(OFFSET(D!C1:C2,2,0)))f", num(7)},
    {R"f(COUNT(OFFSET(D!A1,0,0,12)))f", num(3), Lo::Logicals},
    {R"f(OFFSET(D!C4,-3,0))f", num(1)},
    {R"f(ROUND(2.675,2))f", num(2.68)},
    {R"f(ROUND(-2.5,0))f", num(-3)},
    {R"f(ROUND(2.5,0))f", num(3)},
    {R"f(ROUND(1234.5,-2))f", num(1200)},
    {R"f(ROUND(1.005,2))f", num(1.01)},
    {R"f(ROUND("3.14159","2"))f", num(3.14)},
    {R"f(ROUND(TRUE,0))f", num(1)},
    {R"f(ROUND(D!A4,2))f", num(0)},
    {R"f(ROUND(1/0,2))f", error("#DIV/0!")},
    {R"f(ROUND("abc",2))f", error("#VALUE!")},
    {R"f(ROUND(3.14159,1.9))f", num(3.1)},
    {R"f(ROUND(45.678,-1))f", num(50)},
    {R"f(ROUND(-45.678,-1))f", num(-50)},
    {R"f(ROUND(0.5,0))f", num(1)},
    {R"f(ROUND(4.35*100,0))f", num(435)},
    {R"f(ROUND(2.5,1/0))f", error("#DIV/0!")},
    {R"f(ROUNDDOWN(3.99,1))f", num(3.9)},
    {R"f(ROUNDDOWN(-3.99,1))f", num(-3.9)},
    {R"f(ROUNDDOWN(4.35*100,0))f", num(435)},
    {R"f(ROUNDDOWN(1299,-2))f", num(1200)},
    {R"f(ROUNDDOWN("2.5",0))f", num(2)},
    {R"f(ROUNDDOWN(1/0,0))f", error("#DIV/0!")},
    {R"f(ROUNDDOWN(D!A11,0))f", num(-3)},
    {R"f(ROUNDUP(3.01,0))f", num(4)},
    {R"f(ROUNDUP(-3.01,0))f", num(-4)},
    {R"f(ROUNDUP(0.3/0.1,0))f", num(3)},
    {R"f(ROUNDUP(1201,-2))f", num(1300)},
    {R"f(ROUNDUP(TRUE,0))f", num(1)},
    {R"f(ROUNDUP("abc",0))f", error("#VALUE!")},
    {R"f(ROUNDUP(1.1+2.2,1))f", num(3.3)},
    {R"f(ROUNDUP(D!A4,1))f", num(0)},
    {R"f(SUM(1,2,3))f", num(6)},
    {R"f(SUM("3",TRUE))f", num(4), Lo::TypedTexts},
    {R"f(SUM("abc",1))f", error("#VALUE!")},
    {R"f(SUM(D!A1:A4))f", num(10), Lo::Logicals},
    {R"f(SUM(D!A1:A12))f", error("#DIV/0!")},
    {R"f(SUM(D!C1:C4))f", num(10)},
    {R"f(SUM(1/0,1))f", error("#DIV/0!")},
    {R"f(SUM(D!A6:A11))f", num(45362.5)},
    {R"f(SUM("50%","2024-03-15"))f", num(45366.5), Lo::TypedTexts},
    {R"f(SUM(D!A4))f", num(0)},
    {R"f(SUM(D!D1:D5))f", num(0), Lo::Logicals},
    {R"f(SUM(D!A2,D!A3))f", num(0), Lo::Logicals},
    {R"f(SUM(-1,-2))f", num(-3)},
    {R"f(SUM(0.1,0.2)=0.3)f", logical(true)},
    {R"f(SUMIF(D!A1:A12,TRUE,D!B1:B12))f", num(4)},
    {R"f(SUMIF(D!A1:A12,FALSE,D!B1:B12))f", num(512)},
    {R"f(SUMIF(D!A1:A12,">0",D!B1:B12))f", num(65), Lo::Logicals},
    {R"f(SUMIF(D!A1:A12,"<0",D!B1:B12))f", num(1024)},
    {R"f(SUMIF(D!A1:A12,"",D!B1:B12))f", num(2056)},
    {R"f(SUMIF(D!A1:A12,"=",D!B1:B12))f", num(8)},
    {R"f(SUMIF(D!A1:A12,"<>",D!B1:B12))f", num(4087)},
    {R"f(SUMIF(D!A1:A12,"abc",D!B1:B12))f", num(32)},
    {R"f(SUMIF(D!A1:A12,"#DIV/0!",D!B1:B12))f", num(16)},
    {R"f(SUMIF(D!C1:C4,">2"))f", num(7)},
    {R"f(SUMIF(D!C1:C4,">=2",D!B1:B4))f", num(14)},
    {R"f(SUMIF(D!K1:K12,"a*",D!L1:L12))f", num(2079)},
    {R"f(SUMIF(D!K1:K12,"a~*b",D!L1:L12))f", num(4)},
    {R"f(SUMIF(D!K1:K12,1,D!L1:L12))f", num(192), Lo::Logicals},
    {R"f(SUMIF(D!K1:K12,TRUE,D!L1:L12))f", num(256), Lo::Logicals},
    {R"f(SUMIF(D!A1:A12,10,D!B1:B12))f", num(1)},
    {R"f(SUMIF(D!A1:A12,"1*",D!B1:B12))f", num(0), Lo::Kinds},
    {R"f(SUMIF(D!C1:C4,"<>3"))f", num(7)},
    {R"f(SUMIF(D!A1:A12,1/0,D!B1:B12))f", error("#DIV/0!")},
    {R"f(SUMIF(D!C1:C4,">=2",D!A1:A4))f", num(0), Lo::Logicals},
    {R"f(SUMIF(D!C1:C4,"<=1",D!A5))f", error("#DIV/0!")},
    {R"f(SUMIF(D!C1:C4,"<=20%",D!B1:B4))f", num(0)},
    {R"f(TODAY()=INT(TODAY()))f", logical(true)},
    {R"f(TODAY()>45366)f", logical(true)},
    {R"f(YEAR(TODAY())>=2024)f", logical(true)},
    {R"f(TRIM("  a  b  "))f", txt("a b")},
    {R"f(TRIM(123))f", txt("123")},
    {R"f(TRIM(TRUE))f", txt("TRUE"), Lo::Logicals},
    {R"f(TRIM(1/0))f", error("#DIV/0!")},
    {R"f(TRIM(D!A4))f", txt("")},
    {R"f(TRIM(" 1.50 "))f", txt("1.50")},
    {R"f(TRIM(0.1+0.2))f", txt("0.3")},
    {R"f(TRUNC(4.35*100))f", num(435)},
    {R"f(TRUNC(0.3/0.1))f", num(3)},
    {R"f(TRUNC(-2.7))f", num(-2)},
    {R"f(TRUNC(2.789,2))f", num(2.78)},
    {R"f(TRUNC(1234.5,-2))f", num(1200)},
    {R"f(TRUNC("5.9"))f", num(5)},
    {R"f(TRUNC(TRUE))f", num(1)},
    {R"f(TRUNC(D!A4))f", num(0)},
    {R"f(TRUNC(1/0))f", error("#DIV/0!")},
    {R"f(TRUNC("abc"))f", error("#VALUE!")},
    {R"f(TRUNC(D!A11))f", num(-3)},
    {R"f(VALUE("123"))f", num(123)},
    {R"f(VALUE("50%"))f", num(0.5)},
    {R"f(VALUE("2024-03-15"))f", num(45366)},
    {R"f(VALUE("1,234.5"))f", num(1234.5)},
    {R"f(VALUE(" 12 "))f", num(12)},
    {R"f(VALUE("abc"))f", error("#VALUE!")},
    {R"f(VALUE(1/0))f", error("#DIV/0!")},
    {R"f(VALUE(7))f", num(7)},
    {R"f(VALUE("1E3"))f", num(1000)},
    {R"f(VALUE("-5"))f", num(-5)},
    {R"f(VALUE(D!A2))f", num(5)},
    {R"f(VALUE("12:00"))f", num(0.5)},
    {R"f(VALUE("(100)"))f", num(-100)},
    {R"f(VALUE(D!A9))f", num(0.5)},
    {R"f(VLOOKUP("ch*",D!E1:F7,2,FALSE))f", num(300)},
    {R"f(VLOOKUP("B?nana",D!E1:F7,2,FALSE))f", num(200)},
    {R"f(VLOOKUP("a~*b",D!E1:F7,2,FALSE))f", num(400)},
    {R"f(VLOOKUP("a*b",D!E1:F7,2,FALSE))f", num(400)},
    {R"f(VLOOKUP(1,D!E1:F7,2,FALSE))f", num(500)},
    {R"f(VLOOKUP("1",D!E1:F7,2,FALSE))f", num(700), Lo::Kinds},
    {R"f(VLOOKUP(TRUE,D!E1:F7,2,FALSE))f", num(600), Lo::Logicals},
    {R"f(VLOOKUP("zz",D!E1:F7,2,FALSE))f", error("#N/A")},
    {R"f(VLOOKUP("apple",D!E1:F7,3,FALSE))f", error("#REF!"), Lo::ErrorCodes},
    {R"f(VLOOKUP("apple",D!E1:F7,0,FALSE))f", error("#VALUE!")},
    {R"f(VLOOKUP("apple",D!E1:F7,-1,FALSE))f", error("#VALUE!")},
    {R"f(VLOOKUP(1/0,D!E1:F7,2,FALSE))f", error("#DIV/0!")},
    {R"f(VLOOKUP("apple",D!E1:F7,"2",FALSE))f", num(100)},
    {R"f(VLOOKUP("APPLE",D!E1:F7,2,0))f", num(100)},
    {R"f(VLOOKUP("apple",D!E1:F7,1/0,FALSE))f", error("#DIV/0!")},
    {R"f(VLOOKUP(150,D!H1:I4,2))f", txt("mid")},
    {R"f(VLOOKUP(-1,D!H1:I4,2))f", error("#N/A")},
    {R"f(VLOOKUP(99999,D!H1:I4,2,TRUE))f", txt("top")},
    {R"f(VLOOKUP(100,D!H1:I4,2,1))f", txt("mid")},
    {R"f(VLOOKUP("100",D!H1:I4,2,FALSE))f", error("#N/A"), Lo::Kinds},
    {R"f(VLOOKUP(D!A4,D!H1:I4,2,FALSE))f", error("#N/A")},
    {R"f(0.1+0.2=0.3)f", logical(true)},
    {R"f(1.1+2.2=3.3)f", logical(true)},
    {R"f(100.1+200.2=300.3)f", logical(true)},
    {R"f(0.1+0.2<>0.3)f", logical(false)},
    {R"f(0.1+0.2>0.3)f", logical(false)},
    {R"f(0.1*3=0.3)f", logical(true)},
    {R"f("x"&1E+20)f", txt("x1E+20"), Lo::NumberTexts},
    {R"f("x"&1234567890123456)f", txt("x1.23457E+15"), Lo::NumberTexts},
    {R"f(1&2)f", txt("12")},
    {R"f(TRUE&"")f", txt("TRUE"), Lo::Logicals},
    {R"f("a"&1/0)f", error("#DIV/0!")},
    {R"f(D!A4&"")f", txt("")},
    {R"f("1"+"2")f", num(3)},
    {R"f("a"+1)f", error("#VALUE!")},
    {R"f("50%"*2)f", num(1)},
    {R"f("2024-03-15"+1)f", num(45367)},
    {R"f(TRUE+TRUE)f", num(2)},
    {R"f(D!A4+1)f", num(1)},
    {R"f(D!A2*2)f", num(10)},
    {R"f(1/0+1)f", error("#DIV/0!")},
    {R"f(-"3")f", num(-3)},
    {R"f(50%)f", num(0.5)},
    {R"f(2^10)f", num(1024)},
    {R"f(-2^2)f", num(4)},
    {R"f("abc"="ABC")f", logical(true)},
    {R"f("a"<"b")f", logical(true)},
    {R"f(1<"a")f", logical(true)},
    {R"f("a"<TRUE)f", logical(true), Lo::Logicals},
    {R"f(D!A4=0)f", logical(true)},
    {R"f(D!A4="")f", logical(true)},
    {R"f(D!A4=FALSE)f", logical(true)},
    {R"f(TRUE=1)f", logical(false), Lo::Logicals},
    {R"f("1"=1)f", logical(false)},
    {R"f(1/0=1)f", error("#DIV/0!")},
    {R"f("a"&D!A5)f", error("#DIV/0!")},
    {R"f(D!A6&D!A3)f", txt("abcTRUE"), Lo::Logicals},
};

// The cells set here and the expected values in kRows form a pair: changing one cell alters the
// results of many rows. Arguments go in as (row, column), both counted from 1, so (5, 1) is A5. A
// cell that should be blank is simply never set, which is how A4, D3 and K10 come about.
void fillArguments(Worksheet *d)
{
    d->setNumber(1, 1, 10);
    // This is a text that reads as a figure. It tests the difference between a value used directly
    // and a value met inside a reference: ABS(D!A2) expects 5, while SUM(D!A2,D!A3) expects 0
    // because both the text and the logical are passed over there.
    d->setText(2, 1, "5");
    d->setBoolean(3, 1, true);
    // Row 4 is skipped on purpose, so A4 has no cell: ISBLANK(D!A4) is TRUE and COUNTA(D!A1:A12)
    // gives 11 rather than 12. The error in A5 comes from a formula, so reading it also has the
    // engine compute one cell while it is working on another.
    d->setFormula(5, 1, "=1/0");
    d->setText(6, 1, "abc");
    d->setNumber(7, 1, 45366);
    d->setText(8, 1, "2024-03-15");
    d->setText(9, 1, "50%");
    d->setBoolean(10, 1, false);
    d->setNumber(11, 1, -3.5);
    // An empty text is not a blank cell, and the criteria tell the two apart. COUNTIF over A1:A12
    // with "" counts A4 and A12 and gives 2, while "=" counts the blank A4 alone and gives 1.
    d->setFormula(12, 1, "=\"\"");
    for (int r = 1; r <= 12; ++r) {
        // Powers of two make the sum of each set of rows unique, so a wrong total shows which rows
        // were taken. SUMIF over A1:A12 with ">0" expects 65, which is 1 + 64 and can come only
        // from rows 1 and 7.
        d->setNumber(r, 2, std::ldexp(1.0, r - 1));
        // Column L does the same for the words in column K. The pattern "a*" expects 2079, which
        // is 1 + 2 + 4 + 8 + 16 + 2048, thus rows 1 to 5 and row 12.
        d->setNumber(r, 12, std::ldexp(1.0, r - 1));
    }
    for (int r = 1; r <= 4; ++r)
        d->setNumber(r, 3, r);
    // D3 stays unset between the logical and the next text. Column D therefore holds no numbers,
    // which is what makes AVERAGE(D!D1:D4) expect #DIV/0! and MAX(D!D1:D4) expect 0.
    d->setText(1, 4, "x");
    d->setBoolean(2, 4, true);
    d->setText(4, 4, "y");
    d->setBoolean(5, 4, false);
    // The number 1, the logical TRUE and the text "1" stand in separate rows so that a look-up has
    // to respect the kind of its key: they lead to 500, 600 and 700. The key "a*b" holds a literal
    // star, reached both by the escaped pattern "a~*b" and by "a*b", no earlier key matching the
    // latter.
    const CellValue keys[] = {txt("apple"), txt("banana"), txt("cherry"), txt("a*b"), num(1), logical(true), txt("1")};
    for (int r = 1; r <= 7; ++r) {
        d->setValue(r, 5, keys[r - 1]);
        // The value is a hundred times the row, so the figure a look-up returns says which row it
        // matched: 300 means row 3, cherry.
        d->setNumber(r, 6, 100 * r);
    }
    const char *bands[] = {"low", "mid", "high", "top"};
    for (int r = 1; r <= 4; ++r) {
        // The first band needs its own case because the power would give 10 for row 1; the column
        // then reads 0, 100, 1000, 10000. It must stay ascending for the approximate look-ups: 150
        // falls to 100 and gives "mid", while -1 lies below the first band and gives #N/A.
        d->setNumber(r, 8, r == 1 ? 0 : std::pow(10.0, r));
        d->setText(r, 9, bands[r - 1]);
    }
    // The words cover both wildcard characters as literals, a leading tilde, the three kinds that
    // look like 1, and a pair that differs only in case. COUNTIF with "apple" expects 2, from rows
    // 1 and 12, since case does not count. The tenth entry is a default value and stands for the
    // blank.
    const CellValue words[] = {txt("apple"), txt("apricot"), txt("a*b"), txt("a?c"), txt("abc"), txt("~x"),
                               txt("1"),     num(1),         logical(true), {},      txt("zz"),  txt("Apple")};
    // The blank entry is skipped rather than written, so K10 remains an unset cell like A4. It
    // still counts for a negative criterion: "<>a*" expects 6, made of rows 6 to 11 with the blank
    // among them.
    for (int r = 1; r <= 12; ++r)
        if (!words[r - 1].isEmpty())
            d->setValue(r, 11, words[r - 1]);
}

// Registration runs while the program's static objects are initialised, before a test body can
// run, and kRows stands above it so that the rows are ready by then. The last member is null
// because sheet D is filled directly by tableBook(), not through a table's own argument function.
const bool kGeneral = registerTable({"F", kRows, nullptr});

// Sheet D with the arguments, each table's own argument sheets, and a
// sheet of formulas for each table.
std::unique_ptr<Workbook> tableBook(const QString &path)
{
    // Sheet D is created with the book and so has index 0, which the next line relies on. The
    // formulas refer to it by name, so the name given here must match the "D!" in the rows.
    auto wb = Workbook::create(path, "D");
    fillArguments(wb->sheet(0));
    for (const Table &t : tables()) {
        // A table's argument sheets are added before its formula sheet, so the positions of the
        // sheets depend on the tables. Callers therefore look formula sheets up by name and not by
        // index.
        if (t.arguments)
            t.arguments(*wb);
        // Case n of a table goes to cell An of the sheet named after it. Both comparing tests
        // count rows in the same way, so the rows must be written in table order without gaps.
        Worksheet *f = wb->addSheet(QString::fromUtf8(t.sheet));
        int r = 0;
        for (const Case &row : t.rows)
            f->setFormula(++r, 1, QStringLiteral("=") + QString::fromUtf8(row.formula));
    }
    // The book is handed over unsaved. One test reads its values straight from memory, and the
    // other saves it first so that LibreOffice can open the file.
    return wb;
}

} // namespace

namespace ad::office::formula_test {

// Decides whether two results count as equal, for the engine against the table, against
// LibreOffice and against what a file stores. Only two numbers get a tolerance; other pairs,
// including a number against another type, go to the equality of CellValue.
bool same(const CellValue &got, const CellValue &want)
{
    // The tolerance is relative for large figures and absolute below 1: a wanted 45366 allows
    // about 4.5e-8, a wanted 0.3 allows 1e-12. The floor of 1 keeps a wanted 0 from demanding an
    // exact match. The exact comparison comes first, so equal values pass without the subtraction.
    if (got.type == CellValue::Number && want.type == CellValue::Number)
        return got.number == want.number
               || std::fabs(got.number - want.number) <= 1e-12 * std::max(1.0, std::fabs(want.number));
    return got == want;
}

// Renders a value for failure messages so that the kinds stay distinguishable: a text is quoted,
// so "1" the text does not look like 1 the number, and a blank is spelled out instead of vanishing
// from the message.
std::string shown(const CellValue &v)
{
    switch (v.type) {
    case CellValue::Empty: return "(blank)";
    case CellValue::Text: return "\"" + v.text.toStdString() + "\"";
    // Seventeen significant digits identify a double uniquely. Two figures that differ in the last
    // bits thus print differently, where fewer digits could report a mismatch between two numbers
    // that look the same.
    case CellValue::Number: return QString::number(v.number, 'g', 17).toStdString();
    default: return v.toString().toStdString();
    }
}

// The results a file stores for the formula cells of a sheet, read from
// its XML as any reader sees them: nothing is computed.
std::map<QString, CellValue> storedResults(const QString &path, const QString &sheetName)
{
    // The sheet's part is found the way the package format prescribes: package relationship to the
    // workbook, sheet name to relationship id, id to target. Going through these links instead of
    // a fixed path matters because the function reads files written by LibreOffice as well as by
    // this program.
    auto pkg = OoxmlPackage::open(path);
    // The empty source name asks for the relationships of the package itself, not of a part.
    // Taking the first entry presupposes that the package has an officeDocument relationship.
    const QString book = OoxmlPackage::resolveTarget("", pkg->relationshipsByType("", rel::officeDocument).first().target);
    pugi::xml_document wbXml;
    pkg->loadXml(book, wbXml);
    QString rid;
    // The workbook part lists each sheet with its name and a relationship id but no path, so the
    // id has to be kept and looked up in the next step.
    for (pugi::xml_node s : wbXml.document_element().child("sheets").children("sheet"))
        if (QString::fromUtf8(s.attribute("name").value()) == sheetName)
            rid = QString::fromUtf8(s.attribute("r:id").value());
    QString part;
    // Relationship targets are resolved against the workbook part, since they may be written
    // relative to its folder: "worksheets/sheet1.xml" beside "xl/workbook.xml" means
    // "xl/worksheets/sheet1.xml".
    for (const auto &r : pkg->relationships(book))
        if (r.id == rid)
            part = OoxmlPackage::resolveTarget(book, r.target);
    pugi::xml_document xml;
    pkg->loadXml(part, xml);
    std::map<QString, CellValue> out;
    for (pugi::xml_node row : xml.document_element().child("sheetData").children("row"))
        for (pugi::xml_node c : row.children("c")) {
            // Constants are left out, so the map has an entry just for cells that carry a formula.
            // A caller can then take an absent key to mean that the file has no formula there.
            if (!c.child("f"))
                continue;
            // The t attribute gives the type of the stored result: "str" for a text, "b" for a
            // logical written as 0 or 1, "e" for an error code. A missing attribute means a
            // number, which is why numbers are the last branch below.
            const QString type = QString::fromUtf8(c.attribute("t").value());
            pugi::xml_node v = c.child("v");
            const QString text = QString::fromUtf8(v.text().get());
            // A cell without a <v> element keeps the empty value, whatever its type attribute
            // says. That is the state dropStoredResults() aims at, and the LibreOffice test
            // recognises it by isEmpty(). The check comes before the types, otherwise a missing
            // number would be read as 0.
            CellValue value;
            if (!v)
                value = {};
            else if (type == "str")
                value = CellValue::fromText(text);
            else if (type == "b")
                value = CellValue::fromBool(text == "1");
            else if (type == "e")
                value = CellValue::error(text);
            else
                value = CellValue::fromNumber(text.toDouble());
            // The key is the cell's own reference, such as "A12", so callers look results up by
            // name and do not depend on the order of the elements in the file.
            out[QString::fromUtf8(c.attribute("r").value())] = value;
        }
    return out;
}

// Takes the stored results out of every formula cell of every sheet, as a
// book written by hand has none.
void dropStoredResults(const QString &path)
{
    // Works on the XML text of the parts rather than through Workbook, whose save stores computed
    // results again and would put back what is being taken out.
    auto pkg = OoxmlPackage::open(path);
    // The two groups are kept and what lies between and after them goes: the type attribute and
    // the <v> element. <c r="A1" t="str"><f>TRIM(123)</f><v>123</v></c> becomes <c
    // r="A1"><f>TRIM(123)</f></c>. The first group is lazy so that the type attribute is left to
    // the optional part. The pattern expects <f> without attributes, and the calling test checks
    // that no result is left.
    static const QRegularExpression result(QStringLiteral("(<c [^>]*?)(?: t=\"[a-z]+\")?(>\\s*<f>[^<]*</f>)\\s*<v>[^<]*</v>"));
    // Sheet parts are taken by number from 1 until one is missing, so the loop relies on the saved
    // book numbering them without a gap.
    for (int k = 1;; ++k) {
        const QString part = QStringLiteral("xl/worksheets/sheet%1.xml").arg(k);
        if (!pkg->hasPart(part))
            break;
        QString xml = QString::fromUtf8(pkg->readPart(part));
        xml.replace(result, QStringLiteral("\\1\\2"));
        pkg->writePart(part, xml.toUtf8());
    }
    // The changed parts are written back to the file together, once the loop is through.
    pkg->save();
}


// Has LibreOffice convert the book at path to a new xlsx and returns the path of the result. On
// failure the return is empty and problem says why. The profile and the output go into workDir,
// which the caller owns and whose removal cleans up after the run.
QString recalculatedByLibreOffice(const QString &path, const QString &workDir, QString &problem)
{
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty()) {
        problem = QStringLiteral("soffice 未安装");
        return {};
    }
    // A throwaway profile that recalculates every formula on load.
    const QString profile = workDir + "/profile";
    // LibreOffice looks for registrymodifications.xcu in the user folder of its profile, so that
    // folder has to exist before the file can be opened for writing.
    QDir().mkpath(profile + "/user");
    QFile config(profile + "/user/registrymodifications.xcu");
    if (!config.open(QIODevice::WriteOnly)) {
        problem = config.errorString();
        return {};
    }
    config.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
)");
    // Closing flushes the text to disk. This has to happen before soffice starts, because it reads
    // its configuration at start-up.
    config.close();
    // The converted book keeps the name of the input, so it needs a folder of its own: with
    // workDir itself as the output folder, book.xlsx would be written over the file being
    // converted.
    const QString out = workDir + "/lo";
    QDir().mkpath(out);
    QProcess p;
    // The system environment is copied and one variable changed, since a QProcess given an
    // environment uses it in place of the inherited one and would otherwise lose PATH and the
    // rest. HOME points into workDir so that files kept under the home directory land there too.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", workDir);
    p.setProcessEnvironment(env);
    // Converted to a workbook rather than CSV: its results are the figures
    // themselves (CSV writes them as shown) with Excel's error codes.
    p.start(soffice, {"-env:UserInstallation=" + QUrl::fromLocalFile(profile).toString(), "--headless", "--norestore",
                      "--convert-to", "xlsx", "--outdir", out, path});
    // As long as LibreOffice needs on a loaded machine; the test's own limit bounds it.
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        // This branch also covers a program that could not be started, because waitForFinished()
        // returns false then as well. The error output is put into the message, as it may be the
        // only hint at the cause.
        problem = QStringLiteral("LibreOffice did not finish: ") + QString::fromLocal8Bit(p.readAllStandardError());
        return {};
    }
    // A zero exit code is not taken as proof of a result: the file itself must be there. Its name
    // equals the input's because the input already ends in .xlsx.
    const QString converted = out + "/" + QFileInfo(path).fileName();
    if (!QFileInfo::exists(converted)) {
        problem = QString::fromLocal8Bit(p.readAllStandardError());
        return {};
    }
    return converted;
}

} // namespace ad::office::formula_test

// Reads each case's value from a book held in memory and compares it with the table, so it needs
// neither a saved file nor another program. It then checks the coverage in the other direction,
// from the engine's list of functions to the rows.
TEST(FormulaExcel, EveryListedFunctionOverEveryKindOfArgumentGivesExcelsValue)
{
    // Ties the test to the registration of the general table. Without it, a table that was not
    // taken up would merely leave fewer rows to compare, and the test could pass on those.
    ASSERT_TRUE(kGeneral);
    QTemporaryDir dir;
    auto wb = tableBook(dir.filePath("t.xlsx"));
    for (const Table &t : tables()) {
        Worksheet *f = wb->sheet(QString::fromUtf8(t.sheet));
        int r = 0;
        for (const Case &row : t.rows) {
            // The row counter advances in a statement of its own, before the message uses it, so
            // the cell named in a failure is the one that was read. The counting matches
            // tableBook(): the first case is A1.
            const CellValue got = f->value(++r, 1);
            // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports
            // the wrong cells of all tables together.
            EXPECT_TRUE(same(got, row.excel)) << t.sheet << "!A" << r << " =" << row.formula << ": " << shown(got)
                                              << ", Excel " << shown(row.excel);
        }
    }
    // The tables go through every function the engine computes.
    for (const QString &name : FormulaEngine::computedFunctions()) {
        // The look-behind keeps a name from matching the tail of a longer one: IF is not found in
        // COUNTIF( nor DAY in TODAY(. The bracket at the end does the same for beginnings, so
        // COUNT does not match COUNTA(. Escaping makes a dot in a function name stand for itself.
        const QRegularExpression call(QStringLiteral("(?<![A-Z.])%1\\(").arg(QRegularExpression::escape(name)));
        // One row in one table that calls the function is enough, nested calls included. A
        // function added to computedFunctions() without such a row fails here by name, so a new
        // function needs at least one case.
        EXPECT_TRUE(std::any_of(tables().begin(), tables().end(), [&](const Table &t) {
            return std::any_of(t.rows.begin(), t.rows.end(), [&](const Case &row) {
                return call.match(QString::fromUtf8(row.formula)).hasMatch();
            });
        })) << name.toStdString();
    }
}

// LibreOffice computes the book without stored results (it recalculates
// what a file does not store) and writes it back with its results.
TEST(FormulaExcel, LibreOfficeComputesTheSameBookAlikeButWhereTheTableSaysItDeparts)
{
    // Asked here as well as in recalculatedByLibreOffice() so that a machine without LibreOffice
    // reports a skipped test. The helper's own answer would end in a failed assertion.
    if (QStandardPaths::findExecutable("soffice").isEmpty())
        GTEST_SKIP() << "soffice 未安装，跳过与 LibreOffice 的逐格比较";
    QTemporaryDir dir;
    const QString path = dir.filePath("book.xlsx");
    // The workbook is a temporary and is destroyed at the end of this statement, so it no longer
    // exists when the next line opens and rewrites the same file.
    tableBook(path)->save();
    dropStoredResults(path);
    // Confirms that the stripping reached the formula cells of each table. A result left in the
    // file could come back from LibreOffice unchanged, and the comparison would then set this
    // engine's figures against themselves.
    for (const Table &t : tables())
        for (const auto &[cell, value] : storedResults(path, QString::fromUtf8(t.sheet)))
            ASSERT_TRUE(value.isEmpty()) << t.sheet << "!" << cell.toStdString() << " still stores " << shown(value);

    QString problem;
    const QString converted = recalculatedByLibreOffice(path, dir.path(), problem);
    ASSERT_FALSE(converted.isEmpty()) << problem.toStdString();
    const QString out = QFileInfo(converted).path();
    // This program opens the same stripped file that LibreOffice was given. Both sides therefore
    // start from identical formulas and arguments with no stored results in the tables' cells.
    auto ours = Workbook::open(path);
    int compared = 0, departed = 0;
    for (const Table &t : tables()) {
        const QString sheet = QString::fromUtf8(t.sheet);
        // LibreOffice's figures are read from the XML it wrote and not through Workbook, so the
        // engine under test has no part in the values it is compared with.
        const auto lo = storedResults(out + "/book.xlsx", sheet);
        // An empty map would turn each look-up below into a blank and bury the cause under a
        // mismatch per row, so the test stops here with the sheet's name.
        ASSERT_FALSE(lo.empty()) << t.sheet;
        Worksheet *f = ours->sheet(sheet);
        int r = 0;
        for (const Case &row : t.rows) {
            // The row is counted before the skip below. If a skipped case did not advance it, each
            // later case would be compared with the cell of its predecessor.
            ++r;
            // Rows marked as departing are held against Excel's value in the test above and are
            // only counted here. A wrong mark thus removes a row from this comparison without a
            // failure, which is why the number is printed at the end.
            if (row.lo != Lo::Same) {
                ++departed;
                continue;
            }
            const QString cell = QStringLiteral("A%1").arg(r);
            // A cell LibreOffice did not write as a formula counts as blank, so it shows up as a
            // mismatch against a computed value instead of ending the test.
            const CellValue theirs = lo.count(cell) ? lo.at(cell) : CellValue();
            const CellValue mine = f->value(r, 1);
            EXPECT_TRUE(same(mine, theirs)) << t.sheet << "!" << cell.toStdString() << " =" << row.formula
                                            << ": ours " << shown(mine) << ", LibreOffice " << shown(theirs);
            ++compared;
        }
    }
    // The arguments' own formulas too.
    const auto loD = storedResults(out + "/book.xlsx", "D");
    // Sheet D has formulas too, A5 with the error and A12 with the empty text. Many rows depend on
    // them, so a disagreement here helps explain disagreements on the table sheets.
    for (const auto &[cell, value] : loD) {
        const auto at = parseCell(cell);
        EXPECT_TRUE(same(ours->sheet("D")->value(at->row, at->col), value)) << "D!" << cell.toStdString();
    }
    std::printf("%d cells compared with LibreOffice, %d rows skipped where it departs from Excel\n", compared,
                departed);
}

namespace {

// Sheet1 holds the figures; Calc and 汇总 lean on them and on each other.
void dependentBook(const QString &path)
{
    // Builds a chain across three sheets, so that one cell of Sheet1 reaches 汇总 by way of Calc.
    // Before the pastes Calc's column A comes to 280, 0, 44016, "内" and 3, and 汇总 to 280 and
    // "内/3". The inputs are chosen so that each of these seven results has changed after both
    // pastes.
    auto wb = Workbook::create(path, "Sheet1");
    Worksheet *s = wb->sheet(0);
    // The figures 10 to 70 fill A1:A7 and add up to 280. A8 stays blank although the formulas on
    // Calc already refer to it, so the later paste adds a cell where there was none.
    for (int r = 1; r <= 7; ++r)
        s->setNumber(r, 1, r * 10);
    Worksheet *calc = wb->addSheet("Calc");
    calc->setFormula(1, 1, "=SUM(Sheet1!A1:A10)");
    calc->setFormula(2, 1, "=Sheet1!A8*2");
    calc->setFormula(3, 1, "=DATE(2020,7,4)+Sheet1!A8/2");
    // The limit lies between the sum before the paste, 280, and the one after it, 380. The text
    // therefore flips from "内" to "超", and a stale result could not pass by chance.
    calc->setFormula(4, 1, "=IF(A1>300,\"超\",\"内\")");
    // This cell depends on both pastes: B1 on its own sheet and the count on Sheet1. It goes from
    // 3 to 6 with B1 set to 3, then to 7 when the pasted 100 joins 50, 60 and 70.
    calc->setFormula(5, 1, "=COUNTIF(Sheet1!A1:A10,\">=50\")+B1");
    Worksheet *sum = wb->addSheet("汇总");
    // 汇总 refers to Calc alone and never to Sheet1, so its results stay current only if a change is
    // followed through more than one step.
    sum->setFormula(1, 1, "=Calc!A1+Calc!A2");
    sum->setFormula(2, 1, "=Calc!A4&\"/\"&Calc!A5");
    wb->save();
}

} // namespace

// Whatever writes the book, every formula result it stores is the one the
// program shows, on the sheets it did not touch too: a reader that does not
// recalculate (LibreOffice as it is set up by default) shows the same.
TEST(FormulaExcel, APasteIntoOneSheetLeavesEveryStoredResultOfTheBookCurrent)
{
    // Runs the same two pastes through two writers, the Workbook class in this process and the
    // command-line tool in another. Afterwards it reads the file's XML, so what is checked is what
    // was stored and not what opening the book would compute.
    QTemporaryDir dir;
    const bool haveAdtool = QFileInfo::exists(testkit::adtoolPath());
    const struct {
        const char *what;
        bool adtool;
    } writers[] = {{"the workbook's own save", false}, {"adtool xlsx paste", true}};
    for (const auto &w : writers) {
        SCOPED_TRACE(w.what);
        // A missing tool counts as a failure of its own, not as a reason to skip. The loop goes on
        // instead of leaving the test, and the workbook's own save stands first in the list, so it
        // has been checked by then.
        if (w.adtool && !haveAdtool) {
            ADD_FAILURE() << "adtool not built";
            continue;
        }
        // The flag becomes part of the file name, which gives each writer a book of its own. The
        // second one then starts from the figures of dependentBook() and not from the first one's
        // pastes.
        const QString path = dir.filePath(QStringLiteral("%1.xlsx").arg(w.adtool));
        dependentBook(path);
        // First into Calc, then into Sheet1: the second paste changes Calc's and 汇总's results.
        const std::pair<const char *, std::pair<const char *, const char *>> pastes[] = {
            {"Calc", {"B1", "3"}}, {"Sheet1", {"A8", "100\n"}}};
        // Each round works on the file as the previous one left it, either in a new process or by
        // opening the book afresh. Nothing computed in memory during the first paste can help the
        // second.
        for (const auto &[sheet, what] : pastes) {
            if (w.adtool) {
                QProcess paste;
                paste.start(testkit::adtoolPath(), {"xlsx", "paste", path, QString::fromUtf8(sheet), what.first});
                ASSERT_TRUE(paste.waitForStarted());
                paste.write(what.second);
                // Closing the channel gives the tool the end of its input. A program that reads
                // its input to the end would go on waiting without it, and the wait on the next
                // line has no time limit.
                paste.closeWriteChannel();
                ASSERT_TRUE(paste.waitForFinished(-1));
                const QByteArray err = paste.readAllStandardError();
                // The manner of exit is tested before the code, because an exit code means
                // something only if the process ended normally. The error text was read beforehand
                // so that either message can include it.
                ASSERT_EQ(paste.exitStatus(), QProcess::NormalExit) << err.toStdString();
                ASSERT_EQ(paste.exitCode(), 0) << err.toStdString();
                // Success has to be silent as well: output on the error channel fails the test
                // even when the exit code is 0.
                EXPECT_TRUE(err.isEmpty()) << err.toStdString();
            } else {
                auto wb = Workbook::open(path);
                const auto at = parseCell(what.first);
                wb->sheet(sheet)->pasteText(at->row, at->col, QString::fromUtf8(what.second));
                // Nothing here asks for a recalculation. The test expects the save itself to bring
                // the stored results up to date, including those on sheets the paste did not
                // touch.
                wb->save();
            }
        }
        // With B1 = 3 and A8 = 100, the sum is 280 + 100 = 380 and the double of A8 is 200. The
        // date 44016 gains half of A8, 50, and 380 exceeds 300. Four figures reach 50, and B1 adds
        // 3 to make 7. 汇总 then gives 380 + 200 = 580 and joins "超" with 7.
        const struct {
            const char *sheet, *cell;
            CellValue value;
        } expected[] = {
            {"Calc", "A1", num(380)},        {"Calc", "A2", num(200)},  {"Calc", "A3", num(44016 + 50)},
            {"Calc", "A4", txt("超")},       {"Calc", "A5", num(7)},    {"汇总", "A1", num(580)},
            {"汇总", "A2", txt("超/7")},
        };
        for (const auto &e : expected) {
            const auto stored = storedResults(path, QString::fromUtf8(e.sheet));
            const auto it = stored.find(QString::fromLatin1(e.cell));
            // The cell must be present before its iterator is used below. A formula cell missing
            // from the file ends the test with its name.
            ASSERT_NE(it, stored.end()) << e.sheet << "!" << e.cell;
            EXPECT_TRUE(same(it->second, e.value))
                << e.sheet << "!" << e.cell << " stores " << shown(it->second) << ", shows " << shown(e.value);
        }
    }
}

// Renaming, moving and inserting sheets and changing names change results
// too: the next value read, and the next save, has them computed afresh.
TEST(FormulaExcel, ChangesOfSheetsAndNamesRecomputeTheBook)
{
    // Each step changes something other than a cell and then reads a value that had been computed
    // before, so an answer kept from the earlier state would be wrong. The steps build on one
    // another and their order matters.
    QTemporaryDir dir;
    // The sheets end up at F = 0, S1 = 1, S2 = 2 and S3 = 3, counted from 0, and the calls to
    // rename and move below use these positions. The pointer to F is fetched once, so the test
    // relies on it staying valid through those changes.
    auto wb = Workbook::create(dir.filePath("n.xlsx"), "F");
    Worksheet *f = wb->sheet(0);
    // The figures 1, 2 and 4 give each choice of sheets its own sum: 3 means S1 and S2, 7 means
    // all three.
    wb->addSheet("S1")->setNumber(1, 1, 1);
    wb->addSheet("S2")->setNumber(1, 1, 2);
    wb->addSheet("S3")->setNumber(1, 1, 4);
    wb->setDefinedName("率", "0.1");
    f->setFormula(1, 1, "=100*率");
    // The sheet's name stands inside a text here. Renaming the sheet does not alter that text, so
    // the reference is expected to lead nowhere afterwards.
    f->setFormula(2, 1, "=INDIRECT(\"S3!A1\")");
    // A reference across sheets takes in whatever lies between its two end sheets in the order of
    // the book. Its value therefore depends on where sheets stand as well as on what they hold.
    f->setFormula(3, 1, "=SUM(S1:S2!A1)");
    // These first reads have the three formulas computed once: 100 × 0.1 = 10, the 4 from S3, and
    // 1 + 2 = 3. They provide the earlier results that each later step has to replace.
    EXPECT_EQ(f->value(1, 1), num(10));
    EXPECT_EQ(f->value(2, 1), num(4));
    EXPECT_EQ(f->value(3, 1), num(3));
    wb->setDefinedName("率", "0.2");
    EXPECT_EQ(f->value(1, 1), num(20));
    // Taking the name away leaves the formula's text as it is, so the same cell goes from 20 to
    // the error for an unknown name.
    wb->removeDefinedName("率");
    EXPECT_EQ(f->value(1, 1), error("#NAME?"));
    wb->renameSheet(3, "其他");
    EXPECT_EQ(f->value(2, 1), error("#REF!"));
    wb->moveSheet(3, 2); // 其他 between S1 and S2
    // With the moved sheet between the two ends, the sum is 1 + 4 + 2 = 7. The formula still names
    // S1 and S2 as before, so the order of the sheets alone accounts for the change from 3.
    EXPECT_EQ(f->value(3, 1), num(7));
}
