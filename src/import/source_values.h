#pragma once

#include "platform/sources/data_source.h"

#include <QVariant>

namespace ad::import {

// The SQLite column type that receives a source column of this kind.
QString sqlType(sources::ValueType type);
// A value read from a client source in the form the project stores it
// (dates as yyyy-MM-dd text, booleans as 0/1).
QVariant storable(const QVariant &value);

} // namespace ad::import
