#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>

namespace ad::install {

// File name of an industry's statement template in SOURCE.
QString statementTemplateName(int industry);

// SOURCE/BBS<hy>.xlsx for every industry that ships a chart (KMSYS), each
// only when missing.
void writeStatementTemplates(db::Database &system, const QString &root, QStringList &created);

} // namespace ad::install
