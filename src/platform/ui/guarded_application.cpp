/*
 * Turns an exception escaping event delivery into a logged message and at most one open error box.
 * The override passes the receiver and the exception's text to a reporter, which words the message
 * around the window found through the receiver's parents.
 */
#include "platform/ui/guarded_application.h"

#include "platform/ui/dialogs.h"

#include <QAction>
#include <QPointer>
#include <QWidget>

#include <exception>

namespace ad::ui {

namespace {

QWidget *windowOf(QObject *receiver)
{
    // Starts at the receiver itself, so a non-widget such as a timer still finds the window of the
    // widget that owns it.
    for (QObject *o = receiver; o; o = o->parent())
        if (auto *w = qobject_cast<QWidget *>(o))
            return w->window();
    return nullptr;
}

void report(QObject *receiver, const QString &what)
{
    QPointer<QWidget> window = windowOf(receiver);
    const QString text = escapedErrorMessage(receiver, what);
    qCritical("%s", qUtf8Printable(text));
    // One box at a time: a handler that fails again while the box is open
    // (a repaint, a timer) is only logged.
    static bool showing = false;
    if (showing)
        return;
    showing = true;
    Dialogs::error(text, {}, window && window->isVisible() ? window.data() : nullptr);
    showing = false;
}

} // namespace

GuardedApplication::GuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        report(receiver, QString::fromUtf8(e.what()));
    } catch (...) {
        report(receiver, QStringLiteral("未知错误"));
    }
    // The event counts as not handled.
    return false;
}

QString escapedErrorMessage(QObject *receiver, const QString &what)
{
    const QWidget *window = windowOf(receiver);
    // Qt's placeholder for the modified mark is dropped: "科目处理[*]" gives "科目处理".
    const QString title = window ? window->windowTitle().remove(QStringLiteral("[*]")) : QString();
    const QString detail = what.trimmed().isEmpty() ? QStringLiteral("未知错误") : what.trimmed();
    if (title.isEmpty())
        return QStringLiteral("操作没有完成：%1").arg(detail);
    // Both values go in at once, so a "%2" inside the title stays as text.
    return QStringLiteral("“%1”中的操作没有完成：%2").arg(title, detail);
}

} // namespace ad::ui
