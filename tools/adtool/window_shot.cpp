/*
 * Turns a window into a PNG file: the window is shown, painted and grabbed, then the picture is
 * encoded and written.
 */
#include "window_shot.h"

#include "platform/sys/output_file.h"

#include <QApplication>
#include <QBuffer>
#include <QPixmap>
#include <QWidget>

namespace adtool {

bool savePicture(const QPixmap &picture, const QString &path)
{
    // Encoding in memory first means a failed encoding never touches the output path.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG"))
        return false;
    return ad::sys::writeOutputFile(path, bytes, QStringLiteral("截图文件")).isEmpty();
}

bool saveWindowShot(const Context &c, QWidget &window, const QString &png)
{
    // The caller holds the window by reference, so closing it must not delete it.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QApplication::processEvents();
    if (!adtool::savePicture(window.grab(), png)) {
        c.err << QStringLiteral("无法写入截图“%1”").arg(png) << "\n";
        return false;
    }
    return true;
}

} // namespace adtool
