/*
 * Maps source column kinds to SQLite column types and turns source values into their stored form,
 * with dates and times as fixed-format text and booleans as integers.
 */
#include "import/source_values.h"

#include <QDate>
#include <QDateTime>

namespace ad::import {

QString sqlType(sources::ValueType type)
{
    switch (type) {
    case sources::ValueType::Integer: return "INTEGER";
    case sources::ValueType::Number: return "REAL";
    case sources::ValueType::Date: return "DATE";
    case sources::ValueType::DateTime: return "DATETIME";
    default: return "TEXT";
    }
}

QVariant storable(const QVariant &v)
{
    // Invalid and null values both become a default QVariant, so the caller meets one form of "no
    // value".
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().toString("yyyy-MM-dd");
    case QMetaType::QDateTime: return v.toDateTime().toString("yyyy-MM-dd hh:mm:ss");
    case QMetaType::QTime: return v.toTime().toString("hh:mm:ss");
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    default: return v;
    }
}

} // namespace ad::import
