#pragma once

#include <QString>
#include <QStringList>

namespace ad::install {

// Folder of the help pages under SOURCE, and the pages the commands open.
inline QString helpFolder() { return QStringLiteral("SOURCE/帮助/"); }
inline QString helpUsagePage() { return helpFolder() + "index.htm"; }
inline QString helpRegulationsPage() { return helpFolder() + "法规.htm"; }
inline QString helpSamplingPage() { return helpFolder() + "抽样说明.htm"; }

// The paragraph of a workspace command's help page; empty `does` when the
// command has none.
struct CommandHelp {
    QString does;     // what it does
    bool needsProject = false;
    QString leadsTo;  // the window or result it leads to
};
CommandHelp commandHelp(const QString &handler);

// The five texts of the sampling explanation (审计抽样选取), one string each.
const QStringList &samplingHelpTexts();

// Writes the help pages under SOURCE/帮助 from the workspace's menu table:
// a contents page, a page per top menu and one for the toolbar, the sampling
// explanation and the contents of the regulations and tips. Pages are
// regenerated so that they follow the menu; `created` gets the new ones.
void writeHelpPages(const QString &root, QStringList &created);

// Marker in a usage page that the help window replaces by a note when the
// command is not built yet.
inline QString helpStateMarker(const QString &handler) { return "<!--state:" + handler + "-->"; }

} // namespace ad::install
