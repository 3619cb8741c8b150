#pragma once
// What the workspace's 取数 and formula commands hand an engine, decided
// from the wizard's selection, the active paper and the workspace options,
// kept apart from the windows so that every guard is testable.

#include "fetch/fetch_engine.h"

namespace ad::fetch {

// The wizard's paper node as a command sees it.
struct WizardNode {
    bool selected = false;
    int level = 0;           // 0 book, 1 sheet or detail
    int image = 0;           // paper kind - 1
    QString text;
    QString parentText;      // level 1
    QString firstChildText;  // level 0: its first sheet, or empty
};

struct CommandInputs {
    bool projectOpen = false;
    WizardNode node;
    // The active-paper test (the active workbook is a paper of the open
    // project) and the node as the test left it.
    std::function<bool(WizardNode &)> activePaper;
    QString phase;  // the wizard's active group
    QStringList months;
    int currentMonth = -1;
    bool pageOnly = true;  // 取数只取当前页
    // Whether the Word paper of that book name (as the engine is handed it)
    // is shown in a window: a formula goes only into the paper in front of
    // the user, never into a closed file.
    std::function<bool(const QString &book)> wordPaperShown;
};

struct Handover {
    bool go = false;
    QString message;      // said when the command stops with one
    FetchContext context; // the hand-over values when go
    int tickMonth = -1;   // 当前月份 item to tick for a statement run
    bool word = false;    // a Word paper: zdgqsword instead of RUN
};

// 取数 on the toolbar.
Handover fetchRunHandover(const CommandInputs &in);
// A formula command: rule 'A', 'B' or 'C' and the kind it writes.
Handover formulaHandover(const CommandInputs &in, char rule, int kind);

// The formula commands of the menus: handler, kind, rule.
struct FormulaCommand {
    const char *handler;
    int kind;
    char rule;
};
const QVector<FormulaCommand> &formulaCommands();

} // namespace ad::fetch
