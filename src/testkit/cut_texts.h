#pragma once
// Texts a window shows cut: its title in the window manager's title bar,
// labels, buttons, check boxes, group-box titles, grid titles and footers,
// and the cells of the grid rows in view, each measured with QFontMetrics
// against the room the window gives it. A grid whose view carries the
// property "elidedColumns" (a list of column numbers) may cut those. A
// figure scrolled partly under the left edge of the cells counts as cut.

#include <QList>
#include <QString>

class QWidget;

namespace ad::testkit {

struct CutText {
    QString where;  // kind of text and the widget's object name
    QString text;
    int need = 0;   // pixels the text needs
    int room = 0;   // pixels it gets
};

// Every visible text of `window` (and of the title it carries) that does
// not fit.
QList<CutText> cutTexts(QWidget *window);

// One line per cut text, for a test's failure message.
QString describe(const QList<CutText> &cuts);

} // namespace ad::testkit
