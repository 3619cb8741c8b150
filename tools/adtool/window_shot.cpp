#include "window_shot.h"

#include <QApplication>
#include <QWidget>

namespace adtool {

bool saveWindowShot(const Context &c, QWidget &window, const QString &png)
{
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QApplication::processEvents();
    if (!window.grab().save(png)) {
        c.err << QStringLiteral("无法写入截图“%1”").arg(png) << "\n";
        return false;
    }
    return true;
}

} // namespace adtool
