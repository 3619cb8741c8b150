#pragma once
// What a command hands an engine when it starts from a project key and a
// paper file rather than from the workspace (adtool, tests, benchmarks).

#include "fetch/fetch_engine.h"

#include <optional>

namespace ad::fetch {

// The paper a project file name stands for.
struct PaperOfFile {
    QString phase, book, detail;
    int kind = 0;  // 1 Excel book, 2 Word book, 3 Word detail
};
std::optional<PaperOfFile> paperOfFile(const QString &fileName, const QString &key);

// The project values of a registered project (client, period, industry,
// folders) and its ledger months, the first one current as when the
// project is opened. Throws FetchError for an unknown key.
FetchContext projectContext(db::Database &system, db::Database &project, const QString &installpath,
                            const QString &key);

// Problems a project's dictionary finds in a formula: sources that name no
// registered table and fields the table does not have.
QVector<FormulaIssue> dictionaryIssues(Tzworkf1 &engine, const FetchFormula &formula);

} // namespace ad::fetch
