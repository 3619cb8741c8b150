#include "platform/ui/whole_numbers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QStyleOptionViewItem>

namespace ad::ui {

bool isFigure(const QString &text)
{
    static const QRegularExpression figure(
        QStringLiteral("^[-+]?[¥￥$]?[-+(]?(\\d{1,3}(,\\d{3})+|\\d+)(\\.\\d*)?([eE][-+]?\\d+)?\\)?%?$"));
    // Dates are figures too: "1998-01-…" is no date.
    static const QRegularExpression date(
        QStringLiteral("^\\d{4}[-/.]\\d{1,2}[-/.]\\d{1,2}( \\d{1,2}:\\d{2}(:\\d{2})?)?$"));
    const QString t = text.trimmed();
    return !t.isEmpty() && (figure.match(t).hasMatch() || date.match(t).hasMatch());
}

int textRoom(const QStyleOptionViewItem &option, const QStyle *style, const QWidget *widget)
{
    // As the common style lays out and draws an item's text.
    const QRect rect = style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    return rect.width() - 2 * margin;
}

void hashFigureThatDoesNotFit(QStyleOptionViewItem &option, const QStyle *style, const QWidget *widget)
{
    // Word wrap does not help: a figure has nowhere to break.
    if (!isFigure(option.text))
        return;
    // A cell cut by the right edge of the view's cells (the last column in
    // view): its figure would show its first digits only, which read as a
    // smaller number. The part in view is the cell then.
    if (const auto *view = qobject_cast<const QAbstractItemView *>(widget)) {
        const int edge = view->viewport()->width();
        if (option.rect.left() < edge && option.rect.right() >= edge) {
            QStyleOptionViewItem whole = option;
            const QStyle *drawing = widget->style() ? widget->style() : style;
            const QRect text = drawing->subElementRect(QStyle::SE_ItemViewItemText, &whole, widget);
            const QSize size(QFontMetrics(option.font).horizontalAdvance(option.text), text.height());
            const QRect placed = QStyle::alignedRect(option.direction, option.displayAlignment, size, text);
            if (placed.right() >= edge) {
                option.rect.setRight(edge - 1);
                option.text = hashesFor(qMax(0, textRoom(option, drawing, widget)), QFontMetrics(option.font));
                option.textElideMode = Qt::ElideNone;
                return;
            }
        }
    }
    hashWhenTooWide(option, style, widget);
}

void hashWhenTooWide(QStyleOptionViewItem &option, const QStyle *style, const QWidget *widget)
{
    if (option.text.isEmpty() || option.rect.isEmpty())
        return;
    const QFontMetrics fm(option.font);
    // A widget's style sheet (item borders, padding) draws in less room
    // than the style under it gives.
    const QStyle *drawing = widget ? widget->style() : style;
    const int room = qMin(textRoom(option, style, widget), textRoom(option, drawing, widget));
    if (fm.horizontalAdvance(option.text) <= room)
        return;
    option.text = hashesFor(room, fm);
    // Hashes are never elided to "##…": at worst the last one is cut.
    option.textElideMode = Qt::ElideNone;
}

QString hashesFor(int room, const QFontMetrics &fm)
{
    int n = qMax(1, room / qMax(1, fm.horizontalAdvance(QLatin1Char('#'))));
    while (n > 1 && fm.horizontalAdvance(QString(n, QLatin1Char('#'))) > room)
        --n;
    return QString(n, QLatin1Char('#'));
}

void WholeNumberStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                   const QWidget *widget) const
{
    if (element == CE_ItemViewItem)
        if (const auto *item = qstyleoption_cast<const QStyleOptionViewItem *>(option)) {
            QStyleOptionViewItem copy(*item);
            hashFigureThatDoesNotFit(copy, this, widget);
            QProxyStyle::drawControl(element, &copy, painter, widget);
            return;
        }
    QProxyStyle::drawControl(element, option, painter, widget);
}

} // namespace ad::ui
