#pragma once

#include "platform/db/database.h"
#include "platform/db/jet_translator.h"

#include <QStringList>
#include <QTextStream>

namespace ad::db::jet {

// Runs Jet statements one after the other (each text may hold several,
// separated by ';') and writes the rows of every SELECT as tab-separated
// text with a header line of column names. Stops at the first failure and
// throws its DbError; what ran before stays.
void runScript(Database &db, const QStringList &texts, QTextStream &out, const Context &context = {});

} // namespace ad::db::jet
