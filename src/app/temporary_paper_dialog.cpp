/*
 * Asks for an audit phase and a worksheet name and hands both back through two public strings. The
 * constructor builds the widgets and puts the behaviour into two click handlers: confirming copies
 * the widgets' contents into the strings before accept(), cancelling empties them before reject().
 * The caller reads the strings after the dialog has closed.
 */
#include "app/temporary_paper_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ad::app {

Tzcopyandfsf3::Tzcopyandfsf3(const QStringList &phases, const QString &zcopyandfs3_sjjdname, const QString &sheetName,
                             QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("zcopyandfsf3");
    setWindowTitle(QStringLiteral("另存临时底稿"));
    auto *grid = new QGridLayout(this);
    auto *phaseLabel = new QLabel(QStringLiteral("是否存入审计阶段"), this);
    phaseLabel->setObjectName("Label1");
    m_phases = new QComboBox(this);
    m_phases->setObjectName("bsSkinComboBox1");
    m_phases->setEditable(false);
    m_phases->addItems(phases);
    const int preset = phases.indexOf(zcopyandfs3_sjjdname);
    // An unknown preset falls back to the first phase: with phases A and B, preset B selects 1 and
    // preset C selects 0. An empty list selects -1, the state in which the confirm handler refuses
    // to go on.
    m_phases->setCurrentIndex(preset >= 0 ? preset : (phases.isEmpty() ? -1 : 0));
    auto *nameLabel = new QLabel(QStringLiteral("底稿名称"), this);
    nameLabel->setObjectName("Label2");
    m_name = new QLineEdit(sheetName, this);
    m_name->setObjectName("Edit1");
    m_name->setMinimumWidth(220);
    grid->addWidget(phaseLabel, 0, 0);
    grid->addWidget(m_phases, 0, 1);
    grid->addWidget(nameLabel, 1, 0);
    grid->addWidget(m_name, 1, 1);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName("Button1");
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("放弃"), this);
    cancel->setObjectName("Button2");
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    connect(ok, &QPushButton::clicked, this, [this] {
        // Without a phase there is nothing to confirm; only 放弃 leaves.
        if (m_phases->currentIndex() < 0)
            return;
        // Filled before accept(), so that code reacting to the dialog's closing already finds the
        // results.
        zcopyandfs1_sjjdname = m_phases->currentText();
        zcopyandfs1_sheetname = m_name->text();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        zcopyandfs1_sjjdname.clear();
        zcopyandfs1_sheetname.clear();
        reject();
    });
}

} // namespace ad::app
