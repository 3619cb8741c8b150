#pragma once
// 整理 of 底稿附注 > 调整分录, 审计问题 and 报表附注 as the commands run it:
// each gathers from the project's papers and writes its draft, telling on
// the command's output and error. Used by adtool adjust, drafts and paper
// import, which runs them after an import as the import dialog does.

#include "command.h"
#include "platform/db/database.h"
#include "reports/report_drafts.h"

namespace adtool {

// 1 when a paper could not be opened, else 0.
int gatherEntriesAndDraft(Context &c, ad::db::Database &project, const QString &workpath, const QString &key);
// The region draft of the kind, gathered first when `gather`.
void regionDraft(Context &c, ad::db::Database &project, ad::reports::RegionKind kind, const QString &workpath,
                 const QString &key, bool gather);

} // namespace adtool
