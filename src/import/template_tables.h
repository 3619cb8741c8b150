#pragma once

#include "platform/db/schema.h"

namespace ad::import {

// The shipped default target structure (SJSOUR), the value-processing rules
// of value items (SJZDCL) and the text-import definitions (zwbinputk1/2).
QVector<db::TableDecl> conversionTemplateTables();

} // namespace ad::import
