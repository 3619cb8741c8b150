#pragma once
// A picture of a window as the desktop shows it, frame included when a
// window manager draws one; for the documentation's screenshots only.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace ad::satellites {

inline bool saveWindowShot(QWidget &window, const QString &file)
{
    // Titled as the program titles it, without the test's program name.
    const QString name = QGuiApplication::applicationDisplayName();
    const QString title = window.windowTitle();
    QGuiApplication::setApplicationDisplayName(title);
    window.setWindowTitle(title + ' ');
    window.setWindowTitle(title);
    QPixmap shot;
    if (QScreen *screen = window.screen(); screen && QGuiApplication::platformName() == "xcb") {
        window.raise();
        window.activateWindow();
        if (QTest::qWaitForWindowExposed(&window)) {
            // The manager adds its frame and the window paints after it is exposed.
            QTest::qWait(500);
            const QRect frame = window.frameGeometry();
            shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        }
    }
    if (shot.isNull())
        shot = window.grab();
    QGuiApplication::setApplicationDisplayName(name);
    return shot.save(file);
}

} // namespace ad::satellites
