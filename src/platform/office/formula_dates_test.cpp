// The date functions against Excel's values: weekdays and weeks of every
// return type, working days with holiday lists, and spans between dates on
// each of their bases. 45366 is Friday 2024-03-15.
#include "platform/office/formula_test_table.h"

using namespace ad::office;
using namespace ad::office::formula_test;

namespace {

// Each row holds a formula and the result it must give; rows that name DTA read the sheet filled
// by holidays() below. Some reach branches that are easy to break. SECOND(0.9999999) rounds to
// 86400 seconds, which must wrap to 0. WORKDAY from 45366 by 20 skips three whole weeks to 45387
// and steps the last five days to 45394, while the same call with a holiday steps every day and
// ends on 45397. WORKDAY from Sunday 45368 by -20 first moves forward to Monday 45369, so that the
// weeks are counted from a working day. NOW and TODAY have no fixed result, so they are only
// compared with each other.
const Case kRows[] = {
    // Times of day: made, read from texts, and taken apart.
    {R"f(TIME(12,30,0))f", num(0.5208333333333334)},
    {R"f(TIME(0,90,30))f", num(0.06284722222222222)},
    {R"f(TIME(25,0,0))f", num(0.041666666666666664)},
    {R"f(TIME(1,-30,0))f", num(0.020833333333333332)},
    {R"f(TIME(0,-1,0))f", error("#NUM!"), Lo::ErrorCodes},
    {R"f(TIMEVALUE("12:30"))f", num(0.5208333333333334)},
    {R"f(TIMEVALUE("2024-03-15 18:00:00"))f", num(0.75)},
    {R"f(TIMEVALUE(0.5))f", error("#VALUE!")},
    {R"f(HOUR(45366.75))f", num(18)},
    {R"f(MINUTE(TIME(1,2,3)))f", num(2)},
    {R"f(SECOND(TIME(1,2,3)))f", num(3)},
    {R"f(SECOND(0.9999999))f", num(0)},
    {R"f(HOUR("12:45"))f", num(12)},
    {R"f(HOUR(-1))f", error("#NUM!"), Lo::Serials},
    {R"f(WEEKDAY(DATE(2024,3,15)))f", num(6)},
    {R"f(WEEKDAY(DATE(2024,3,15),2))f", num(5)},
    {R"f(WEEKDAY(DATE(2024,3,15),3))f", num(4)},
    {R"f(WEEKDAY(DATE(2024,3,15),11))f", num(5)},
    {R"f(WEEKDAY(DATE(2024,3,15),12))f", num(4)},
    {R"f(WEEKDAY(DATE(2024,3,15),16))f", num(7)},
    {R"f(WEEKDAY(DATE(2024,3,15),17))f", num(6)},
    {R"f(WEEKDAY("2024-03-17"))f", num(1)},
    {R"f(WEEKDAY(0))f", num(7), Lo::Serials},
    {R"f(WEEKDAY(DATE(2024,3,15),4))f", error("#NUM!"), Lo::ErrorCodes},
    {R"f(WEEKDAY(-1))f", error("#NUM!"), Lo::Serials},
    {R"f(WEEKDAY("abc"))f", error("#VALUE!")},
    {R"f(WEEKNUM(DATE(2024,1,1)))f", num(1)},
    {R"f(WEEKNUM(DATE(2024,1,7)))f", num(2)},
    {R"f(WEEKNUM(DATE(2024,3,15)))f", num(11)},
    {R"f(WEEKNUM(DATE(2024,3,15),2))f", num(11)},
    {R"f(WEEKNUM(DATE(2024,1,7),2))f", num(1)},
    {R"f(WEEKNUM(DATE(2021,1,1),21))f", num(53)},
    {R"f(WEEKNUM(DATE(2024,1,1),3))f", error("#NUM!"), Lo::ErrorCodes},
    {R"f(ISOWEEKNUM(DATE(2024,3,15)))f", num(11)},
    {R"f(ISOWEEKNUM(DATE(2027,1,1)))f", num(53)},
    {R"f(NETWORKDAYS(DATE(2024,3,1),DATE(2024,3,31)))f", num(21)},
    {R"f(NETWORKDAYS(DATE(2024,3,31),DATE(2024,3,1)))f", num(-21)},
    {R"f(NETWORKDAYS(DATE(2024,3,1),DATE(2024,3,31),DATE(2024,3,15)))f", num(20)},
    {R"f(NETWORKDAYS(DATE(2024,3,1),DATE(2024,3,31),DTA!A1:A3))f", num(20)},
    {R"f(NETWORKDAYS(DATE(2024,3,16),DATE(2024,3,17)))f", num(0)},
    {R"f(NETWORKDAYS("abc",1))f", error("#VALUE!")},
    {R"f(WORKDAY(DATE(2024,3,15),1))f", num(45369)},
    {R"f(WORKDAY(DATE(2024,3,15),-5))f", num(45359)},
    {R"f(WORKDAY(DATE(2024,3,16),1))f", num(45369)},
    {R"f(WORKDAY(DATE(2024,3,15),1,DTA!A4))f", num(45370)},
    {R"f(WORKDAY(DATE(2024,3,15),0))f", num(45366)},
    {R"f(WORKDAY(DATE(2024,3,15),20))f", num(45394)},
    {R"f(WORKDAY(DATE(2024,3,16),20))f", num(45394)},
    {R"f(WORKDAY(DATE(2024,3,17),-20))f", num(45341)},
    {R"f(WORKDAY(DATE(2024,3,15),20,DTA!A4))f", num(45397)},
    {R"f(DATEDIF(DATE(2020,2,29),DATE(2024,2,28),"Y"))f", num(3)},
    {R"f(DATEDIF(DATE(2020,2,29),DATE(2024,2,28),"M"))f", num(47)},
    {R"f(DATEDIF(DATE(2020,2,29),DATE(2024,2,28),"D"))f", num(1460)},
    {R"f(DATEDIF(DATE(2020,2,29),DATE(2024,2,28),"YM"))f", num(11)},
    {R"f(DATEDIF(DATE(2024,1,15),DATE(2024,3,20),"MD"))f", num(5)},
    {R"f(DATEDIF(DATE(2024,1,25),DATE(2024,3,20),"MD"))f", num(24)},
    {R"f(DATEDIF(DATE(2022,1,10),DATE(2024,3,15),"YD"))f", num(65)},
    {R"f(DATEDIF(DATE(2022,1,10),DATE(2024,3,15),"y"))f", num(2)},
    {R"f(DATEDIF(DATE(2024,3,15),DATE(2024,3,14),"D"))f", error("#NUM!"), Lo::ErrorCodes},
    {R"f(DATEDIF(DATE(2024,3,15),DATE(2024,3,16),"X"))f", error("#NUM!"), Lo::ErrorCodes},
    {R"f(DAYS(DATE(2024,3,15),DATE(2024,1,1)))f", num(74)},
    {R"f(DAYS("2024-03-15","2024-03-01"))f", num(14)},
    {R"f(DAYS(1,"abc"))f", error("#VALUE!")},
    {R"f(DAYS360(DATE(2024,1,31),DATE(2024,3,31)))f", num(60)},
    {R"f(DAYS360(DATE(2024,1,15),DATE(2024,3,31)))f", num(76)},
    {R"f(DAYS360(DATE(2024,2,29),DATE(2024,3,31)))f", num(30)},
    {R"f(DAYS360(DATE(2024,1,15),DATE(2024,3,31),TRUE))f", num(75)},
    {R"f(DAYS360(DATE(2024,3,31),DATE(2024,1,31)))f", num(-60)},
    {R"f(YEARFRAC(DATE(2024,1,1),DATE(2024,7,1)))f", num(0.5)},
    {R"f(YEARFRAC(DATE(2024,7,1),DATE(2024,1,1)))f", num(0.5)},
    {R"f(YEARFRAC(DATE(2024,1,1),DATE(2024,7,1),1))f", num(182.0 / 366)},
    {R"f(YEARFRAC(DATE(2023,1,1),DATE(2023,7,1),1))f", num(181.0 / 365)},
    {R"f(YEARFRAC(DATE(2022,6,1),DATE(2024,6,1),1))f", num(731 / ((365.0 + 365 + 366) / 3))},
    {R"f(YEARFRAC(DATE(2024,1,1),DATE(2024,7,1),2))f", num(182.0 / 360)},
    {R"f(YEARFRAC(DATE(2024,1,1),DATE(2024,7,1),3))f", num(182.0 / 365)},
    {R"f(YEARFRAC(DATE(2024,1,31),DATE(2024,7,31),4))f", num(0.5)},
    {R"f(YEARFRAC(DATE(2024,2,29),DATE(2025,2,28)))f", num(1)},
    {R"f(YEARFRAC(DATE(2024,1,1),DATE(2024,7,1),5))f", error("#NUM!"), Lo::ErrorCodes},
    {R"f(NOW()>=TODAY())f", logical(true)},
    {R"f(NOW()<TODAY()+1)f", logical(true)},
};

// Holidays: Friday 15 March, Saturday 16 March, 15 March again, Monday 18 March.
void holidays(Workbook &wb)
{
    // The name must stay the same as in the DTA! references of the rows above.
    Worksheet *s = wb.addSheet(QStringLiteral("DTA"));
    // The repeated Friday and the Saturday must not be taken off twice or at all: NETWORKDAYS over
    // March 2024 falls from 21 to 20 with A1:A3, not to 18. The Monday stands last, outside that
    // range, and is used alone as A4, where it pushes WORKDAY from 45366 by 1 on from 45369 to
    // 45370. Changing a date or its place changes those expected results.
    const double days[] = {45366, 45367, 45366, 45369};
    // Sheet rows count from 1 and the array from 0, so days[0] lands in A1. The bound is the
    // array's length written out, so a date added to the list needs it raised too.
    for (int r = 1; r <= 4; ++r)
        s->setNumber(r, 1, days[r - 1]);
}

// The constant exists for the call in its initializer, which hands over the rows and the function
// that fills the sheet while the program's static objects are being set up. It stands below kRows
// because objects in one file are initialized in the order they are defined.
const bool kDates = registerTable({"DT", kRows, holidays});

} // namespace
