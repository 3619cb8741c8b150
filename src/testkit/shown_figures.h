#pragma once
// Figures as a grid shows them after a resize or a scroll: its footer's
// sums whole or "###" within the cells' edge, and every cell in view
// painted anew.

#include <QStringList>

class QTableView;

namespace ad::ui {
class DataGrid;
}

namespace ad::testkit {

class PaintedTexts;

// What the grid's footer shows that is neither its whole text fitting its
// cell nor "###" filling it, or that reaches past the right edge of the
// cells (each footer cell carries its column as the property "column").
QStringList footerFaults(ui::DataGrid *grid);

// Cells in view ("row,column") that `painted` has not seen drawn: after a
// scroll every cell in view is painted anew, or old pixels stay under the
// new digits.
QStringList cellsNotPainted(QTableView *view, const PaintedTexts &painted);

} // namespace ad::testkit
