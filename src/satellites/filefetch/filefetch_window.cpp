/*
 * Runs the copying job without a click. Showing the window starts a one-second timer, whose
 * timeout clicks the hidden button; the job runs within that click, then the window closes and
 * finished() goes out.
 */
#include "satellites/filefetch/filefetch_window.h"

#include "satellites/filefetch/filefetch.h"

#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace ad::satellites::filefetch {

Tlc5copyfilef::Tlc5copyfilef(QWidget *parent) : QWidget(parent)
{
    setObjectName("Tlc5copyfilef");
    setWindowTitle(QStringLiteral("浪潮5.5"));
    // The object must survive close(): finished() is emitted after it, and succeeded() is read
    // later still.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(this);
    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName("Gauge1");
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    layout->addWidget(Gauge1);
    Button1 = new QPushButton(QStringLiteral("执行"), this);
    Button1->setObjectName("Button1");
    Button1->hide();
    connect(Button1, &QPushButton::clicked, this, &Tlc5copyfilef::Button1Click);
    FileListBox1 = new QListWidget(this);
    FileListBox1->setObjectName("FileListBox1");
    FileListBox1->hide();
    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName("RichEdit1");
    RichEdit1->hide();
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &Tlc5copyfilef::Timer1Timer);
    resize(360, 80);
}

void Tlc5copyfilef::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Timer1->start();
}

void Tlc5copyfilef::Timer1Timer()
{
    Button1->click();
    close();
    emit finished();
}

void Tlc5copyfilef::Button1Click()
{
    // Keeps a click made before the timeout from being followed by a second run.
    Timer1->stop();
    const Report r = filefetch::Button1Click(gaugeProgress(Gauge1));
    // An early refusal reports no progress, so the gauge is filled here.
    Gauge1->setValue(100);
    RichEdit1->clear();
    m_ok = r.ok;
    showReport(r, this);
}

} // namespace ad::satellites::filefetch
