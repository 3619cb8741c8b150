// Dates as Excel's serials of the 1900 system: making, reading and moving
// them, weekdays and working days, and spans of time between two dates.
#include "platform/office/formula_args.h"

#include <QDateTime>
#include <QSet>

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

// DATEVALUE and TIMEVALUE: the day a text names, or its time of day.
Val textSerial(Call &c, bool day)
{
    const CellValue v = c.scalar(0);
    if (v.type == CellValue::Error)
        return {v};
    if (v.type != CellValue::Text)
        return {err("#VALUE!")};
    const auto d = dateTimeText(v.text, day);
    if (!d)
        return {err("#VALUE!")};
    return {CellValue::fromNumber(day ? *d : *d - std::floor(*d))};
}

Val dateValue(Call &c) { return textSerial(c, true); }
Val timeValue(Call &c) { return textSerial(c, false); }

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

// TIME(hours, minutes, seconds): the part of a day, whole days dropped;
// the parts may carry over (TIME(0,90,0) is 1:30) but not fall below 0.
Val time(Call &c)
{
    double h, m, sec;
    if (c.size() != 3 || !c.integer(0, h) || !c.integer(1, m) || !c.integer(2, sec))
        return c.fail();
    const double total = h * 3600 + m * 60 + sec;
    if (h > 32767 || m > 32767 || sec > 32767 || total < 0)
        return {err("#NUM!")};
    return {CellValue::fromNumber(std::fmod(total, 86400) / 86400)};
}

// HOUR, MINUTE and SECOND of a serial, rounded to the second as a time
// format shows it.
Val partOfTime(Call &c, int secondsPer, int count)
{
    double serial;
    if (c.size() == 0 || !toNumber(c.scalar(0), serial, c.error))
        return c.fail();
    if (serial < 0 || serial >= 2958466)
        return {err("#NUM!")};
    const qint64 seconds = qint64(std::llround((serial - std::floor(serial)) * 86400)) % 86400;
    return {CellValue::fromNumber(double(seconds / secondsPer % count))};
}

Val hour(Call &c) { return partOfTime(c, 3600, 24); }
Val minute(Call &c) { return partOfTime(c, 60, 60); }
Val second(Call &c) { return partOfTime(c, 1, 60); }

Val today(Call &)
{
    const QDate t = QDate::currentDate();
    return {serialOrNum(serialOfDay(t.year(), t.month(), t.day()))};
}

Val now(Call &)
{
    const QDateTime n = QDateTime::currentDateTime();
    const auto day = serialOfDay(n.date().year(), n.date().month(), n.date().day());
    if (!day)
        return {err("#NUM!")};
    return {CellValue::fromNumber(*day + n.time().msecsSinceStartOfDay() / 86400000.0)};
}

// A date argument: a serial (a text date read as one) within the system's
// days, its time of day dropped.
bool dateArg(Call &c, size_t k, double &out)
{
    if (!c.number(k, out))
        return false;
    out = std::floor(out);
    if (out < 0 || out > 2958465) {
        c.error = err("#NUM!");
        return false;
    }
    return true;
}

// Sunday 0 … Saturday 6 on the system's own count, which takes 1900 for a
// leap year: serial 1 is a Sunday.
int weekdayIndex(double serial)
{
    return int((qint64(serial) + 6) % 7);
}

// WEEKDAY(date, [type 1]): 1 Sunday…7; 2 Monday…7; 3 Monday 0…6; 11–17 a
// week that begins on Monday…Sunday, 1…7.
Val weekday(Call &c)
{
    double d, type = 1;
    if (!dateArg(c, 0, d) || (c.given(1) && !c.integer(1, type)))
        return c.fail();
    const int w = weekdayIndex(d);
    int first;  // the index of the week's first day
    if (type == 1 || type == 17)
        first = 0;
    else if (type == 2 || type == 11)
        first = 1;
    else if (type == 3)
        return {CellValue::fromNumber((w + 6) % 7)};
    else if (type >= 12 && type <= 16)
        first = int(type) - 10;
    else
        return {err("#NUM!")};
    return {CellValue::fromNumber((w - first + 7) % 7 + 1)};
}

std::optional<double> isoWeek(double serial)
{
    const auto ymd = dayOfSerial(serial);
    if (!ymd || serial < 61)
        return std::nullopt;
    return QDate(ymd->year, ymd->month, ymd->day).weekNumber();
}

// WEEKNUM(date, [type 1]): the week of the year that holds 1 January is
// week 1, weeks beginning on Sunday (1, 17), Monday (2, 11), … Saturday
// (16); type 21 is the ISO week.
Val weekNum(Call &c)
{
    double d, type = 1;
    if (!dateArg(c, 0, d) || (c.given(1) && !c.integer(1, type)))
        return c.fail();
    if (type == 21) {
        const auto w = isoWeek(d);
        return {w ? CellValue::fromNumber(*w) : err("#NUM!")};
    }
    int first;
    if (type == 1 || type == 17)
        first = 0;
    else if (type == 2 || type == 11)
        first = 1;
    else if (type >= 12 && type <= 16)
        first = int(type) - 10;
    else
        return {err("#NUM!")};
    const auto ymd = dayOfSerial(d);
    const auto jan1 = ymd ? serialOfDay(ymd->year, 1, 1) : std::nullopt;
    if (!jan1)
        return {err("#NUM!")};
    const int offset = (weekdayIndex(std::max(*jan1, 1.0)) - first + 7) % 7;
    return {CellValue::fromNumber(std::floor((d - *jan1 + offset) / 7) + 1)};
}

Val isoWeekNum(Call &c)
{
    double d;
    if (!dateArg(c, 0, d))
        return c.fail();
    const auto w = isoWeek(d);
    return {w ? CellValue::fromNumber(*w) : err("#NUM!")};
}

// The holidays of a list (a range or one date); errors end it.
bool holidays(Call &c, size_t k, QSet<qint64> &out)
{
    if (!c.given(k))
        return true;
    std::vector<double> days;
    if (!c.figures(days, Figures::Plain, k, k + 1))
        return false;
    for (double d : days) {
        if (d < 0 || d > 2958465) {
            c.error = err("#NUM!");
            return false;
        }
        out.insert(qint64(std::floor(d)));
    }
    return true;
}

bool workingDay(qint64 serial, const QSet<qint64> &off)
{
    const int w = weekdayIndex(double(serial));
    return w != 0 && w != 6 && !off.contains(serial);
}

// NETWORKDAYS(start, end, [holidays]): Monday to Friday from start to end,
// both counted, less the holidays among them; negative when end is earlier.
Val networkDays(Call &c)
{
    double a, b;
    QSet<qint64> off;
    if (c.size() < 2 || !dateArg(c, 0, a) || !dateArg(c, 1, b) || !holidays(c, 2, off))
        return c.fail();
    const int sign = b < a ? -1 : 1;
    if (b < a)
        std::swap(a, b);
    const qint64 from = qint64(a), to = qint64(b);
    // Whole weeks at once, the days left one by one.
    const qint64 weeks = (to - from + 1) / 7;
    qint64 count = weeks * 5;
    for (qint64 s = from + weeks * 7; s <= to; ++s)
        count += workingDay(s, {}) ? 1 : 0;
    for (qint64 h : off)
        if (h >= from && h <= to && workingDay(h, {}))
            --count;
    return {CellValue::fromNumber(double(sign * count))};
}

// WORKDAY(start, days, [holidays]): the working day that many working days
// on (back when negative); the start itself is not counted.
Val workDay(Call &c)
{
    double start, days;
    QSet<qint64> off;
    if (c.size() < 2 || !dateArg(c, 0, start) || !c.integer(1, days) || !holidays(c, 2, off))
        return c.fail();
    if (std::fabs(days) > 2958465)
        return {err("#NUM!")};
    const int step = days < 0 ? -1 : 1;
    qint64 s = qint64(start), left = qint64(std::fabs(days));
    // Whole weeks while no holiday can fall within them.
    if (off.isEmpty() && left > 10) {
        while (!workingDay(s, off))
            s -= step;  // count from the working day at or before the start, as if it were the start
        const qint64 weeks = (left - 1) / 5;
        s += step * weeks * 7;
        left -= weeks * 5;
    }
    while (left > 0) {
        s += step;
        if (s < 0 || s > 2958465)
            return {err("#NUM!")};
        if (workingDay(s, off))
            --left;
    }
    if (s < 0 || s > 2958465)
        return {err("#NUM!")};
    return {CellValue::fromNumber(double(s))};
}

// DATEDIF(start, end, unit): whole years (Y), months (M), days (D); days
// beyond whole months (MD), months beyond whole years (YM), days beyond
// whole years (YD). An end before the start is #NUM!.
Val dateDif(Call &c)
{
    double a, b;
    QString unit;
    if (c.size() < 3 || !dateArg(c, 0, a) || !dateArg(c, 1, b) || !c.text(2, unit))
        return c.fail();
    if (b < a)
        return {err("#NUM!")};
    const auto x = dayOfSerial(a), y = dayOfSerial(b);
    if (!x || !y)
        return {err("#NUM!")};
    unit = unit.toUpper();
    int months = (y->year - x->year) * 12 + (y->month - x->month);
    if (y->day < x->day)
        --months;
    if (unit == QLatin1String("Y"))
        return {CellValue::fromNumber(months / 12)};
    if (unit == QLatin1String("M"))
        return {CellValue::fromNumber(months)};
    if (unit == QLatin1String("D"))
        return {CellValue::fromNumber(b - a)};
    if (unit == QLatin1String("YM"))
        return {CellValue::fromNumber(months % 12)};
    if (unit == QLatin1String("MD")) {
        if (y->day >= x->day)
            return {CellValue::fromNumber(y->day - x->day)};
        // Days from the start's day in the month before the end's month.
        const int prevMonth = y->month == 1 ? 12 : y->month - 1, prevYear = y->month == 1 ? y->year - 1 : y->year;
        return {CellValue::fromNumber(daysInMonth(prevYear, prevMonth) - x->day + y->day)};
    }
    if (unit == QLatin1String("YD")) {
        // The start moved into the end's year, or the year before when it
        // would fall after the end.
        int year = y->year;
        if (x->month > y->month || (x->month == y->month && x->day > y->day))
            --year;
        const auto moved = serialOfDay(year, x->month, x->day);
        if (!moved)
            return {err("#NUM!")};
        return {CellValue::fromNumber(b - *moved)};
    }
    return {err("#NUM!")};
}

bool isLeap(int year) { return QDate::isLeapYear(year); }

// Days between two dates on a 360-day year. US (NASD): a start on the
// last of its month is the 30th; an end on the 31st is the 1st of the next
// month when the start is before the 30th, else the 30th. European: the
// 31st is the 30th on both ends.
double days360(const Ymd &x, const Ymd &y, bool european)
{
    int d1 = x.day, d2 = y.day, m2 = y.month, y2 = y.year;
    if (european) {
        d1 = std::min(d1, 30);
        d2 = std::min(d2, 30);
    } else {
        if (d1 == daysInMonth(x.year, x.month))
            d1 = 30;
        if (d2 == 31) {
            if (d1 < 30) {
                d2 = 1;
                if (++m2 > 12) {
                    m2 = 1;
                    ++y2;
                }
            } else {
                d2 = 30;
            }
        }
    }
    return double(y2 - x.year) * 360 + double(m2 - x.month) * 30 + (d2 - d1);
}

Val days360Fn(Call &c)
{
    double a, b;
    bool european = false;
    if (c.size() < 2 || !dateArg(c, 0, a) || !dateArg(c, 1, b) || (c.given(2) && !c.logical(2, european)))
        return c.fail();
    const auto x = dayOfSerial(a), y = dayOfSerial(b);
    if (!x || !y)
        return {err("#NUM!")};
    return {CellValue::fromNumber(days360(*x, *y, european))};
}

// DAYS(end, start): the days between, times of day dropped.
Val days(Call &c)
{
    double end, start;
    if (c.size() < 2 || !dateArg(c, 0, end) || !dateArg(c, 1, start))
        return c.fail();
    return {CellValue::fromNumber(end - start)};
}

// YEARFRAC(start, end, [basis 0]): the part of a year between two dates.
// 0 US 30/360, 1 actual/actual, 2 actual/360, 3 actual/365, 4 European 30/360.
Val yearFrac(Call &c)
{
    double a, b, basis = 0;
    if (c.size() < 2 || !dateArg(c, 0, a) || !dateArg(c, 1, b) || (c.given(2) && !c.integer(2, basis)))
        return c.fail();
    if (basis < 0 || basis > 4)
        return {err("#NUM!")};
    if (a > b)
        std::swap(a, b);
    const auto x = dayOfSerial(a), y = dayOfSerial(b);
    if (!x || !y)
        return {err("#NUM!")};
    const double actual = b - a;
    switch (int(basis)) {
    case 0: {
        // NASD with the spreadsheet's rule for the end of February.
        int d1 = x->day, d2 = y->day;
        const bool febEnd1 = x->month == 2 && d1 == daysInMonth(x->year, 2);
        const bool febEnd2 = y->month == 2 && d2 == daysInMonth(y->year, 2);
        if (febEnd1 && febEnd2)
            d2 = 30;
        if (febEnd1)
            d1 = 30;
        if (d2 == 31 && d1 >= 30)
            d2 = 30;
        if (d1 == 31)
            d1 = 30;
        const double span = double(y->year - x->year) * 360 + double(y->month - x->month) * 30 + (d2 - d1);
        return {CellValue::fromNumber(span / 360)};
    }
    case 1: {
        const bool withinAYear = x->year == y->year
                                 || (y->year == x->year + 1
                                     && (x->month > y->month || (x->month == y->month && x->day >= y->day)));
        double perYear;
        if (withinAYear) {
            // A leap year's span, or a span over a 29 February: 366.
            bool leapDay = false;
            if (x->year == y->year)
                leapDay = isLeap(x->year);
            else
                leapDay = (isLeap(x->year) && x->month <= 2) || (isLeap(y->year) && (y->month > 2 || (y->month == 2 && y->day == 29)));
            perYear = leapDay ? 366 : 365;
        } else {
            double total = 0;
            for (int year = x->year; year <= y->year; ++year)
                total += isLeap(year) ? 366 : 365;
            perYear = total / (y->year - x->year + 1);
        }
        return {CellValue::fromNumber(actual / perYear)};
    }
    case 2:
        return {CellValue::fromNumber(actual / 360)};
    case 3:
        return {CellValue::fromNumber(actual / 365)};
    default:
        return {CellValue::fromNumber(days360(*x, *y, true) / 360)};
    }
}

const FunctionDef kFunctions[] = {
    {"DATE", date},         {"DATEDIF", dateDif},         {"DATEVALUE", dateValue},   {"DAY", day},
    {"DAYS", days},         {"DAYS360", days360Fn},       {"EDATE", eDate},           {"EOMONTH", eoMonth},
    {"ISOWEEKNUM", isoWeekNum}, {"MONTH", month},         {"NETWORKDAYS", networkDays, "vva"}, {"NOW", now},
    {"TODAY", today},       {"WEEKDAY", weekday},         {"WEEKNUM", weekNum},       {"WORKDAY", workDay, "vva"},
    {"YEAR", year},         {"YEARFRAC", yearFrac},           {"TIME", time},             {"TIMEVALUE", timeValue},
    {"HOUR", hour},         {"MINUTE", minute},               {"SECOND", second},
};

} // namespace

const std::span<const FunctionDef> kDateFunctions = kFunctions;

} // namespace ad::office
