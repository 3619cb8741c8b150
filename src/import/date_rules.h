#pragma once

#include <QString>

namespace ad::import {

// How a target table's source dates are laid out: one of the eight format
// words and the separator between the parts ("" or "0" = fixed positions).
struct DateLayout {
    QString format = QStringLiteral("YYYYMMDD");
    QString separator;

    // Unknown or empty words read as YYYYMMDD.
    static DateLayout from(const QString &format, const QString &separator);
    bool hasSeparator() const { return !separator.isEmpty() && separator != QLatin1String("0"); }
};

// Rewrites a client date as yyyymmdd (mmdd for the layouts without a year).
// Two-character years above "30" belong to the 1900s, the others to the
// 2000s; one-character months and days get a leading zero.
QString rewriteDate(const QString &value, const DateLayout &layout);

// Whether a rewritten date names a day of the calendar: yyyymmdd, or mmdd
// under a layout without a year (any day of a leap year).
bool isDay(QStringView rewritten, const DateLayout &layout);
bool isDay(const char *bytes, qsizetype size, bool withYear);
// A date of nothing but zeros ("00000000"): how clients write no date.
bool isZeroDate(QStringView rewritten);

} // namespace ad::import
