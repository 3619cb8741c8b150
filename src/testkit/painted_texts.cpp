/*
 * Records each item cell on its way to the base style and judges the records afterwards.
 * drawControl, although const, fills the mutable map while the view paints, and cutFigures reads
 * it, so a paint has to come before the check.
 */
#include "testkit/painted_texts.h"

#include "platform/ui/whole_numbers.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QStyleOptionViewItem>

namespace ad::testkit {

void PaintedTexts::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    if (element == CE_ItemViewItem)
        if (const auto *item = qstyleoption_cast<const QStyleOptionViewItem *>(option)) {
            int pastEdge = 0;
            if (const auto *view = qobject_cast<const QAbstractItemView *>(widget)) {
                const QRect text = subElementRect(SE_ItemViewItemText, item, widget);
                const QSize size(QFontMetrics(item->font).horizontalAdvance(item->text), text.height());
                const QRect placed = alignedRect(item->direction, item->displayAlignment, size, text);
                // QRect::right() is the last pixel inside, hence the + 1: text whose last pixel is
                // 104 in a viewport 100 px wide gives 5.
                pastEdge = qMax(0, placed.right() + 1 - view->viewport()->width());
            }
            cells[{item->index.row(), item->index.column()}] = {item->text, ui::textRoom(*item, this, widget), pastEdge};
        }
    QProxyStyle::drawControl(element, option, painter, widget);
}

QStringList PaintedTexts::cutFigures(const QFont &font) const
{
    QStringList cut;
    const QFontMetrics fm(font);
    // Widths are measured anew in `font`, so it has to be the font the cells were painted with.
    for (auto i = cells.cbegin(); i != cells.cend(); ++i)
        if (ui::isFigure(i->text) && (fm.horizontalAdvance(i->text) > i->room || i->pastEdge > 0))
            cut << QStringLiteral("%1,%2 %3").arg(i.key().first).arg(i.key().second).arg(i->text);
    return cut;
}

bool allHashes(const QString &text)
{
    return !text.isEmpty() && text.count(QLatin1Char('#')) == text.size();
}

} // namespace ad::testkit
