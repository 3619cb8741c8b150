#include "platform/ui/whole_numbers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QScrollBar>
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
    if (t.isEmpty())
        return false;
    if (figure.match(t).hasMatch() || date.match(t).hasMatch())
        return true;
    // A sum with its share of a total: "1,018,262,656.73=100.00%".
    const qsizetype equals = t.indexOf(QLatin1Char('='));
    return equals > 0 && t.indexOf(QLatin1Char('='), equals + 1) < 0 && figure.match(t.left(equals)).hasMatch()
        && figure.match(t.mid(equals + 1)).hasMatch();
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
    hashWhenTooWide(option, style, widget);
}

namespace {

// A cell cut by an edge of the view's cells (the last column in view, or
// one scrolled partly past the left edge): its figure would show its first
// or its last digits only, which read as another number. The part in view
// is the cell then; true when the figure does not fit there and has turned
// into hashes.
bool hashWhenCutByAnEdge(QStyleOptionViewItem &option, const QStyle *style, const QWidget *widget)
{
    const auto *view = qobject_cast<const QAbstractItemView *>(widget);
    if (!view)
        return false;
    const int edge = view->viewport()->width();
    const bool cutRight = option.rect.left() < edge && option.rect.right() >= edge;
    const bool cutLeft = option.rect.left() < 0 && option.rect.right() >= 0;
    if (!cutRight && !cutLeft)
        return false;
    QStyleOptionViewItem whole = option;
    const QStyle *drawing = widget->style() ? widget->style() : style;
    const QRect text = drawing->subElementRect(QStyle::SE_ItemViewItemText, &whole, widget);
    const QSize size(QFontMetrics(option.font).horizontalAdvance(option.text), text.height());
    const QRect placed = QStyle::alignedRect(option.direction, option.displayAlignment, size, text);
    if (placed.right() < edge && placed.left() >= 0)
        return false;
    if (cutRight)
        option.rect.setRight(edge - 1);
    if (cutLeft)
        option.rect.setLeft(0);
    option.text = hashesFor(qMax(0, textRoom(option, drawing, widget)), QFontMetrics(option.font));
    option.textElideMode = Qt::ElideNone;
    return true;
}

} // namespace

void hashWhenTooWide(QStyleOptionViewItem &option, const QStyle *style, const QWidget *widget)
{
    if (option.text.isEmpty() || option.rect.isEmpty())
        return;
    if (hashWhenCutByAnEdge(option, style, widget))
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

QString figureThatFits(const QString &text, int room, const QFontMetrics &fm)
{
    if (!isFigure(text) || fm.horizontalAdvance(text) <= room)
        return text;
    // A sliver with no room for one "#" shows nothing rather than part of one.
    return room < fm.horizontalAdvance(QLatin1Char('#')) ? QString() : hashesFor(room, fm);
}

void repaintWhenScrolledSideways(QAbstractScrollArea *view)
{
    if (!view || view->property("_ad_repaintsSideways").toBool())
        return;
    view->setProperty("_ad_repaintsSideways", true);
    // After the view's own scroll, which runs first (connected first).
    QObject::connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, view,
                     [view] { view->viewport()->update(); });
}

void WholeNumberStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    if (auto *view = qobject_cast<QAbstractItemView *>(widget))
        repaintWhenScrolledSideways(view);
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
