// Dates as Excel's serials of the 1900 system: making, reading and moving them.
#include "platform/office/formula_args.h"

#include <QDate>

#include <cmath>

namespace ad::office {

namespace {

CellValue serialOrNum(std::optional<double> s) { return s ? CellValue::fromNumber(*s) : err("#NUM!"); }

Val date(Call &c)
{
    double y, m, d;
    if (!c.integer(0, y) || !c.integer(1, m) || !c.integer(2, d))
        return c.fail();
    // Years 0–1899 are counted from 1900, as in Excel.
    if (y >= 0 && y < 1900)
        y += 1900;
    if (y < 1900 || y > 9999 || std::fabs(m) > 1.2e6 || std::fabs(d) > 1e8)
        return {err("#NUM!")};
    return {serialOrNum(serialOfDay(qint64(y), qint64(m), qint64(d)))};
}

Val dateValue(Call &c)
{
    const CellValue v = c.scalar(0);
    if (v.type == CellValue::Error)
        return {v};
    if (v.type != CellValue::Text)
        return {err("#VALUE!")};
    const auto d = dateTimeText(v.text, true);
    if (!d)
        return {err("#VALUE!")};
    return {CellValue::fromNumber(*d)};
}

Val monthsOn(Call &c, bool endOfMonth)
{
    double start, months;
    if (!c.integer(0, start) || !c.integer(1, months))
        return c.fail();
    const auto d = dayOfSerial(start);
    if (!d || std::fabs(months) > 1.2e6)
        return {err("#NUM!")};
    const qint64 total = qint64(d->year) * 12 + (d->month - 1) + qint64(months);
    const qint64 year = total >= 0 ? total / 12 : -1, month = total % 12 + 1;
    if (year < 1900 || year > 9999)
        return {err("#NUM!")};
    const int last = daysInMonth(int(year), int(month));
    const int day = endOfMonth ? last : std::min(std::max(d->day, 1), last);
    return {serialOrNum(serialOfDay(year, month, d->day == 0 && !endOfMonth ? 0 : day))};
}

Val eDate(Call &c) { return monthsOn(c, false); }
Val eoMonth(Call &c) { return monthsOn(c, true); }

Val partOfDate(Call &c, int Ymd::*part)
{
    double serial;
    if (c.size() == 0 || !toNumber(c.scalar(0), serial, c.error))
        return c.fail();
    const auto d = dayOfSerial(serial);
    if (!d)
        return {err("#NUM!")};
    return {CellValue::fromNumber((*d).*part)};
}

Val year(Call &c) { return partOfDate(c, &Ymd::year); }
Val month(Call &c) { return partOfDate(c, &Ymd::month); }
Val day(Call &c) { return partOfDate(c, &Ymd::day); }

Val today(Call &)
{
    const QDate t = QDate::currentDate();
    return {serialOrNum(serialOfDay(t.year(), t.month(), t.day()))};
}

const FunctionDef kFunctions[] = {
    {"DATE", date}, {"DATEVALUE", dateValue}, {"DAY", day},     {"EDATE", eDate},
    {"EOMONTH", eoMonth}, {"MONTH", month},   {"TODAY", today}, {"YEAR", year},
};

} // namespace

const std::span<const FunctionDef> kDateFunctions = kFunctions;

} // namespace ad::office
