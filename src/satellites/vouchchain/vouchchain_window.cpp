#include "satellites/vouchchain/vouchchain_window.h"

#include "satellites/vouchchain/vouchchain.h"

#include <QCheckBox>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace ad::satellites::vouchchain {

Tkmchuanf::Tkmchuanf(QWidget *parent) : QWidget(parent)
{
    setObjectName("Tkmchuanf");
    setWindowTitle(QStringLiteral("凭证串联"));
    auto *layout = new QVBoxLayout(this);
    m_browser = new FolderBrowser({QStringLiteral("*")}, this);
    layout->addWidget(m_browser, 1);
    CheckBox1 = new QCheckBox(QStringLiteral("路径自动寻找"), this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setChecked(true);
    layout->addWidget(CheckBox1);
    Button2 = new QPushButton(QStringLiteral("执行串联凭证"), this);
    Button2->setObjectName("Button2");
    connect(Button2, &QPushButton::clicked, this, &Tkmchuanf::Button2Click);
    layout->addWidget(Button2);
    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName("Gauge1");
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    layout->addWidget(Gauge1);
    resize(600, 460);
    QString start = automaticFolder({"ZHENG"});
    if (!start.isEmpty() && !findIgnoringCase(start, "ZHENG").isEmpty())
        start = pathIgnoringCase(start, "ZHENG");
    m_browser->setFolder(start.isEmpty() || !QDir(start).exists() ? QDir::homePath() : start);
}

void Tkmchuanf::Button2Click()
{
    Button2->setEnabled(false);
    const Report r = vouchchain::Button2Click(m_browser->folder(), CheckBox1->isChecked(), gaugeProgress(Gauge1));
    Button2->setEnabled(true);
    m_browser->refresh();
    showReport(r, this);
}

} // namespace ad::satellites::vouchchain
