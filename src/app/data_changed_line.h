#pragma once
// A line of the stale-ledger line's kind, below it, saying what a grid did
// when the data changed under it; it stays until the window closes.

#include <QString>

class QWidget;

namespace ad::app {

void showDataChangedLine(QWidget *window, const QString &text);
// The text of the line `window` shows, empty when none.
QString dataChangedLineText(const QWidget *window);

} // namespace ad::app
