#pragma once
// A line of the stale-ledger line's kind, below it, saying what a grid did
// when the data changed under it; it goes when the grid reads anew.

#include <QString>

class QWidget;

namespace ad::app {

// `grid` says `text` (empty: nothing any more); its window shows the line
// while one of its grids has something to say.
void showDataChangedLine(QWidget *grid, const QString &text);
// The text of the line `window` shows, empty when none.
QString dataChangedLineText(const QWidget *window);

} // namespace ad::app
