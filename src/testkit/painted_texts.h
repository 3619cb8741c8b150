#pragma once
// What an item view's cells are drawn with: set as the view's style, it
// keeps the text of each cell drawn and the room the style gave it, so that
// a test sees a figure shown cut (or as "###") as a user sees it.

#include <QMap>
#include <QPair>
#include <QProxyStyle>
#include <QStringList>

namespace ad::testkit {

class PaintedTexts : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    struct Painted {
        QString text;
        int room = 0;
        // Pixels of the text drawn past the right edge of the view's cells
        // (a cell cut by the edge), where the user does not see them.
        int pastEdge = 0;
    };
    // By (row, column), from the last paint of each cell.
    mutable QMap<QPair<int, int>, Painted> cells;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;

    // Every figure drawn wider than its room or past the right edge of the
    // view's cells, as "row,column text".
    QStringList cutFigures(const QFont &font) const;
};

// Whether a cell shows only "#": a figure too wide for its column.
bool allHashes(const QString &text);

} // namespace ad::testkit
