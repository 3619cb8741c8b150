#pragma once
// A picture of a window as the desktop shows it, frame included when a
// window manager draws one; for the documentation's screenshots.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QWidget>

namespace ad::satellites {

inline bool saveWindowShot(QWidget &window, const QString &file)
{
    QPixmap shot;
    if (QScreen *screen = window.screen(); screen && QGuiApplication::platformName() == "xcb") {
        const QRect frame = window.frameGeometry();
        shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    }
    if (shot.isNull())
        shot = window.grab();
    return shot.save(file);
}

} // namespace ad::satellites
