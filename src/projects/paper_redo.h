#pragma once
// Redoing a project's papers from a template set: the papers outside the
// statements phase (会计报表) are thrown away and made again from the set.
// The new files are prepared beside the working folder's papers, the index
// is rewritten in one transaction, and only after it is committed are the
// old papers removed and the new ones moved in: a failure before the commit
// changes nothing.

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace ad::projects {

// The phase whose papers the statements make; it survives a redo.
QString statementsPhase();

// The paper template set a project was registered with (SJXMK.DGMB).
QString registeredPaperSet(db::Database &system, const QString &key);

struct RedoOutcome {
    QStringList removed;   // old paper files deleted
    QStringList created;   // new paper files
    QStringList failures;  // files that could not be removed or moved in after the commit
};

// Throws papers::PaperError when the set is empty or has no papers in the
// system index (nothing is touched then), db::DbError when the index cannot
// be written.
RedoOutcome redoPapers(db::Database &project, const QString &systemDatabasePath, const QString &installpath,
                       const QString &key, const QString &set, const std::function<void(int)> &progress = {});

} // namespace ad::projects
