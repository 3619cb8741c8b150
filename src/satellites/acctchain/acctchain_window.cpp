#include "satellites/acctchain/acctchain_window.h"

#include "satellites/acctchain/acctchain.h"

#include <QCheckBox>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace ad::satellites::acctchain {

Tkmchuanf::Tkmchuanf(QWidget *parent) : QWidget(parent)
{
    setObjectName("Tkmchuanf");
    setWindowTitle(QStringLiteral("科目串联"));
    auto *layout = new QVBoxLayout(this);
    m_browser = new FolderBrowser({QStringLiteral("*")}, this);
    layout->addWidget(m_browser, 1);
    CheckBox1 = new QCheckBox(QStringLiteral("路径自动寻找"), this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setChecked(true);
    layout->addWidget(CheckBox1);
    Button1 = new QPushButton(QStringLiteral("执行串联科目"), this);
    Button1->setObjectName("Button1");
    connect(Button1, &QPushButton::clicked, this, &Tkmchuanf::Button1Click);
    layout->addWidget(Button1);
    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName("Gauge1");
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    layout->addWidget(Gauge1);
    resize(600, 460);
    const QString start = automaticFolder(packageFolders());
    m_browser->setFolder(start.isEmpty() || !QDir(start).exists() ? QDir::homePath() : start);
}

void Tkmchuanf::Button1Click()
{
    Button1->setEnabled(false);
    const Report r = acctchain::Button1Click(m_browser->folder(), CheckBox1->isChecked(), gaugeProgress(Gauge1));
    Button1->setEnabled(true);
    m_browser->refresh();
    showReport(r, this);
}

} // namespace ad::satellites::acctchain
