#pragma once

#include "platform/db/schema.h"

namespace ad::analysis {

// Tables this subsystem owns in the system database and in every project database.
QVector<db::TableDecl> systemTables();
QVector<db::TableDecl> projectTables();

// Rows the project database comes with (the ageing window's column list);
// added only to an empty table, so the auditor's choices stay.
void seedProjectRows(db::Database &project);

// The ageing table's columns as the display list delivers them: field,
// caption, shown.
struct AgeingColumn {
    const char *field;
    const char *caption;
    bool shown;
};
const QVector<AgeingColumn> &ageingColumns();

// The finished-goods ledger's fields as ccpk4 delivers them: field, title,
// side (借/贷 or empty) and kind (数量/金额 or empty).
struct FinishedGoodsField {
    const char *field;
    const char *caption;
    const char *side;
    const char *kind;
};
const QVector<FinishedGoodsField> &finishedGoodsFields();

} // namespace ad::analysis
