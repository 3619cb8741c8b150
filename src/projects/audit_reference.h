#pragma once
// The audit tips and audit laws reference pages shipped in
// SOURCE/审计法规技巧 (index1.htm tips, index2.htm laws) and their anchors in
// the system table xtemp, which the wizard's two searches read.

#include "platform/db/database.h"

#include <QStringList>

namespace ad::projects {

// Writes the two pages when missing and the xtemp rows when the table is
// empty; never overwrites what is there. Adds what it created to `created`.
void installAuditReference(const QString &installRoot, db::Database &system, QStringList &created);

} // namespace ad::projects
