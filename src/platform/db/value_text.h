#pragma once

#include <QString>
#include <QVariant>

namespace ad::db {

// A value as plain text for tab-separated output: integers without
// decimals, reals in their shortest round-trip form, NULL as empty.
QString plainText(const QVariant &value);

} // namespace ad::db
