/*
 * Turns a QVariant into output text, with rules of its own for null, floating-point and byte
 * values.
 */
#include "platform/db/value_text.h"

#include <QByteArray>
#include <QLocale>

namespace ad::db {

QString plainText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // A float is widened first: 0.1f gives 0.10000000149011612, a double 0.1 gives 0.1.
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::QByteArray: return QString::fromLatin1(value.toByteArray().toHex());
    default: return value.toString();
    }
}

} // namespace ad::db
