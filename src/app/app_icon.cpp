/*
 * Paints the application icon in code at six sizes and shares one QIcon for the whole run. Each
 * size is drawn afresh, not scaled, with measures taken from its edge length. Drawing needs a
 * running QGuiApplication, so the first call must come after that exists.
 */
#include "app/app_icon.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ad::app {

namespace {

QPixmap drawIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal r = size * 0.18;
    QPainterPath square;
    square.addRoundedRect(QRectF(0.5, 0.5, size - 1.0, size - 1.0), r, r);
    p.fillPath(square, QColor(0x1f, 0x5f, 0x8b));
    // A ledger's ruled lines under the program's first character.
    p.setPen(QPen(QColor(0xd8, 0xe6, 0xf0), qMax(1.0, size / 24.0)));
    // Both lines lie below the character's box, which ends at 0.74 of the height. Their pen is at
    // least one pixel wide: size 16 would otherwise give 0.67.
    for (qreal y : {0.78, 0.88})
        p.drawLine(QPointF(size * 0.18, size * y), QPointF(size * 0.82, size * y));
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(qRound(size * 0.58));
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, size, size * 0.74), Qt::AlignCenter, QStringLiteral("曜"));
    return pixmap;
}

} // namespace

QIcon applicationIcon()
{
    // Never destroyed: its pixmaps would go after the application object.
    static const QIcon *icon = [] {
        auto *i = new QIcon;
        for (int size : {16, 24, 32, 48, 64, 128})
            i->addPixmap(drawIcon(size));
        return i;
    }();
    return *icon;
}

} // namespace ad::app
