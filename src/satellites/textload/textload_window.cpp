/*
 * Builds the window that runs the text load on a chosen folder. The folder browser holds the one
 * input of the steps: each button hands its current folder to step1, step2, step3 or allSteps and
 * passes the returned Report to finish. finish brings the window back to rest and shows the
 * report, so success and refusal take the same path.
 */
#include "satellites/textload/textload_window.h"

#include "satellites/textload/textload.h"

#include <QDir>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace ad::satellites::textload {

Ttextloadf1::Ttextloadf1(QWidget *parent) : QWidget(parent)
{
    setObjectName("Ttextloadf1");
    setWindowTitle(QStringLiteral("浪潮5专门化处理"));
    auto *layout = new QVBoxLayout(this);
    auto *source = new QGroupBox(QStringLiteral("浪潮TXT来源"), this);
    auto *sourceLayout = new QVBoxLayout(source);
    m_browser = new FolderBrowser({QStringLiteral("*.TXT")}, source);
    sourceLayout->addWidget(m_browser);
    layout->addWidget(source, 1);

    auto *steps = new QGroupBox(QStringLiteral("分步操作"), this);
    auto *stepsLayout = new QHBoxLayout(steps);
    // Takes the pointer by reference, so the member itself is set and not a copy of it.
    const auto button = [&](QPushButton *&b, const char *name, const QString &caption, void (Ttextloadf1::*slot)()) {
        b = new QPushButton(caption, steps);
        b->setObjectName(name);
        stepsLayout->addWidget(b);
        connect(b, &QPushButton::clicked, this, slot);
    };
    button(bsSkinButton1, "bsSkinButton1", QStringLiteral("第一步LSTABLE处理"), &Ttextloadf1::bsSkinButton1Click);
    button(bsSkinButton2, "bsSkinButton2", QStringLiteral("第二步生成SCHEMA.INI"), &Ttextloadf1::bsSkinButton2Click);
    button(bsSkinButton3, "bsSkinButton3", QStringLiteral("第三步导入至LC5ACC"), &Ttextloadf1::bsSkinButton3Click);
    layout->addWidget(steps);
    Button1 = new QPushButton(QStringLiteral("三步连续操作执行"), this);
    Button1->setObjectName("Button1");
    connect(Button1, &QPushButton::clicked, this, &Ttextloadf1::Button1Click);
    layout->addWidget(Button1);
    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName("Gauge1");
    Gauge1->setRange(0, 100);
    Gauge1->hide();
    layout->addWidget(Gauge1);
    resize(640, 480);

    const QString start = automaticFolder({});
    // The empty case needs its own test, because QDir of an empty path is the current directory
    // and exists.
    m_browser->setFolder(start.isEmpty() || !QDir(start).exists() ? QDir::homePath() : start);
}

void Ttextloadf1::finish(const Report &report)
{
    Gauge1->hide();
    m_browser->setEnabled(true);
    // The step may have added or removed TXT files, so the list is read again before the report
    // appears.
    m_browser->refresh();
    showReport(report, this);
}

void Ttextloadf1::bsSkinButton1Click() { finish(step1(m_browser->folder())); }

void Ttextloadf1::bsSkinButton2Click() { finish(step2(m_browser->folder(), gaugeProgress(Gauge1))); }

void Ttextloadf1::bsSkinButton3Click() { finish(step3(m_browser->folder(), gaugeProgress(Gauge1))); }

void Ttextloadf1::Button1Click()
{
    // Keeps the folder from being changed during the run; finish enables the browser again.
    m_browser->setEnabled(false);
    finish(allSteps(m_browser->folder(), gaugeProgress(Gauge1)));
}

} // namespace ad::satellites::textload
