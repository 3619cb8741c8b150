/*
 * Shows a labelled gauge that a long job drives from outside, with setPosition when it knows its
 * share done and with advance when it does not; both end in the same clamped, immediate repaint.
 */
#include "app/progress_form.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace ad::app {

TLprobarf::TLprobarf(QWidget *parent) : TLprobarf(QStringLiteral("正在形成科目表"), parent) {}

TLprobarf::TLprobarf(const QString &caption, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("LProbarf");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    auto *column = new QVBoxLayout(this);
    auto *label = new QLabel(caption + QStringLiteral("，请稍候..."), this);
    label->setObjectName("Label1");
    m_gauge = new QProgressBar(this);
    m_gauge->setObjectName("Gauge1");
    m_gauge->setRange(0, 100);
    m_gauge->setValue(0);
    column->addWidget(label);
    column->addWidget(m_gauge);
    resize(320, 80);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TLprobarf::setPosition(int percent)
{
    const int value = qBound(0, percent, 100);
    // An unchanged value returns early, so a job may report on every item and pay for at most one
    // repaint per percent step.
    if (value == m_gauge->value())
        return;
    m_gauge->setValue(value);
    if (isVisible())
        m_gauge->repaint();
}

void TLprobarf::advance()
{
    // Steps by 5 and wraps only after the full gauge was shown: 95 gives 100, the next call 0.
    // From 98 the sum 103 is clamped to 100.
    setPosition(m_gauge->value() >= 100 ? 0 : m_gauge->value() + 5);
}

int TLprobarf::position() const
{
    return m_gauge->value();
}

} // namespace ad::app
