#pragma once
// A figure in a grid shows whole or as "###", as a spreadsheet shows a
// figure too wide for its column: a figure cut short ("1,…", or
// "4,495,140.29" for 14,495,140.29) reads as another figure. Texts may
// still be elided.

#include <QProxyStyle>
#include <QString>

class QAbstractScrollArea;
class QFontMetrics;
class QStyleOptionViewItem;
class QWidget;

namespace ad::ui {

// Whether a cell's text is a figure: "-14,495,140.29", "45.36%",
// "¥1,489.74", "(12.00)", "1.5e+10", a sum with its share
// "300.00=30.00%", or a date: "1998-01-01", "2024/1/31 09:30".
bool isFigure(const QString &text);

// The width a cell's text gets when the style draws the item of `option`.
int textRoom(const QStyleOptionViewItem &option, const QStyle *style, const QWidget *widget);

// Replaces a figure that does not fit its cell by as many "#" as fit.
void hashFigureThatDoesNotFit(QStyleOptionViewItem &option, const QStyle *style, const QWidget *widget);
// The same for a text the caller knows to be a figure (a number cell of a
// sheet, whatever its format). Not while sizing: the option has no cell then.
void hashWhenTooWide(QStyleOptionViewItem &option, const QStyle *style, const QWidget *widget);

// As many "#" as fit in room pixels, at least one.
QString hashesFor(int room, const QFontMetrics &fm);
// What a cell or footer with `room` pixels for its text shows of `text`:
// the whole text when it fits or is no figure, else "#" filling the room
// (nothing where not one fits).
QString figureThatFits(const QString &text, int room, const QFontMetrics &fm);

// A view scrolled sideways paints all its cells again: the toolkit moves
// the old pixels and paints only the strip the scroll exposes, so a cell
// drawn as "###" while the edge cut it kept its hashes beside the digits
// painted into the exposed strip.
void repaintWhenScrolledSideways(QAbstractScrollArea *view);

// The program's style: every item view draws figures whole or as "###".
class WholeNumberStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void polish(QWidget *widget) override;
    using QProxyStyle::polish;
};

} // namespace ad::ui
