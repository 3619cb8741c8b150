#pragma once
// The project's first-level index lists, rebuilt from its paper index:
// zsjsyhk2 every phase/book pair, zsjsyhk3 the pairs with index entries,
// zsjsyhk1 the first-level entries (appended), and the phase numbers of the
// index entries. The dialog 一级索引号制作 and adtool run the same steps.

#include "platform/db/database.h"

namespace ad::fetch {

struct IndexListReport {
    int allPairs = 0;      // rows of zsjsyhk2 after the exclusions
    int indexedPairs = 0;  // rows of zsjsyhk3
    int appended = 0;      // rows added to zsjsyhk1
    int numbered = 0;      // index entries given their phase number
};

// One transaction: on failure nothing changes.
IndexListReport rebuildIndexLists(db::Database &project);

} // namespace ad::fetch
