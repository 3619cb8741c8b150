/*
 * Paints the start-up window and keeps it on screen by blocking the caller in hold(). The version
 * label is a child widget with a see-through background, so the gradient from paintEvent() shows
 * behind it.
 */
#include "app/splash.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QThread>

namespace ad::app {

Taboutf::Taboutf(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName("aboutf");
    setFixedSize(450, 350);
    auto *version = new QLabel(QStringLiteral("版本3.00，20031031"), this);
    version->setObjectName("Label1");
    version->setAttribute(Qt::WA_TranslucentBackground);
    version->setStyleSheet("color: white;");
    version->move(51, 264);
    // Needs the fixed size set above. On a 1920 x 1080 screen at the origin the centre (959, 539)
    // minus the window's (224, 174) places the corner at (735, 365).
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
}

void Taboutf::hold(int ms)
{
    QElapsedTimer clock;
    clock.start();
    // Even 0 gives one pass. The pause keeps the loop from spinning, and the last pass may run a
    // little past the limit. User input is not discarded but stays queued for later event
    // processing.
    while (clock.elapsed() <= ms) {
        repaint();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QThread::msleep(15);
    }
    repaint();
}

void Taboutf::paintEvent(QPaintEvent *)
{
    // The background comes first because it covers the whole window; the texts and the line go on
    // top.
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(24, 64, 112));
    g.setColorAt(1, QColor(8, 28, 56));
    p.fillRect(rect(), g);
    p.setPen(QColor(230, 200, 120));
    QFont f = font();
    f.setPointSize(36);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 70, width(), 80), Qt::AlignCenter, QStringLiteral("曜簿"));
    f.setPointSize(13);
    f.setBold(false);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 160, width(), 40), Qt::AlignCenter, QStringLiteral("审计作业平台"));
    p.setPen(QColor(230, 200, 120, 160));
    p.drawLine(60, 215, width() - 60, 215);
}

} // namespace ad::app
