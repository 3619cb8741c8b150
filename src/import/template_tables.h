#pragma once

#include "platform/db/schema.h"

namespace ad::import {

// The shipped default target structure (SJSOUR) and the value-processing
// rules of value items (SJZDCL).
QVector<db::TableDecl> conversionTemplateTables();

} // namespace ad::import
