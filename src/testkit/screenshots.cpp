/*
 * Takes a picture of the primary screen, or composes one where none can be grabbed, and builds the
 * names such pictures are saved under.
 */
#include "testkit/screenshots.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace ad::testkit {

void saveScreen(const QString &name)
{
    const QString dir = qEnvironmentVariable("AD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QScreen *screen = QGuiApplication::primaryScreen();
    QPixmap shot = screen->grabWindow(0);
    if (shot.isNull() || QGuiApplication::platformName() == "offscreen") {
        shot = QPixmap(screen->geometry().size());
        shot.fill(Qt::darkCyan);
        // Ends with this block, so that painting is finished before the pixmap is saved.
        QPainter p(&shot);
        // Drawn in the order Qt lists them, which need not be the stacking order.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip)
                p.drawPixmap(w->geometry().topLeft(), w->grab());
    }
    shot.save(dir + "/" + name + ".png");
}

QString screenName(const QWidget *w, const QString &suffix)
{
    // The class name comes with its namespaces, and the last section drops them:
    // "ad::ui::DataGrid" gives "DataGrid".
    const QString name = QString::fromLatin1(w->metaObject()->className()).section("::", -1);
    const QString kind = qEnvironmentVariable("AD_WINDOW_MANAGER") == "openbox" ? QStringLiteral("-openbox") : QString();
    return QStringLiteral("desktop-%1-%2%3%4")
        .arg(QGuiApplication::primaryScreen()->geometry().width())
        .arg(name, suffix.isEmpty() ? QString() : "-" + suffix, kind);
}

} // namespace ad::testkit
