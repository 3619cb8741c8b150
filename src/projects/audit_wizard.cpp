#include "projects/audit_wizard.h"
#include "app/app_state.h"
#include "app/shell.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QToolBox>
#include <QVBoxLayout>

namespace ad::projects {

Tfrm_mhxm::Tfrm_mhxm(QWidget *parent) : QWidget(parent, Qt::Tool)
{
    setObjectName("frm_mhxm");
    setWindowTitle(QStringLiteral("审计向导"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_outbar = new QToolBox(this);
    m_outbar->setObjectName("dcOutBar1");
    layout->addWidget(m_outbar);
    m_page = new QWidget;
    m_page->setObjectName("PageControl1");
    new QVBoxLayout(m_page);
    m_page->layout()->setContentsMargins(0, 0, 0, 0);
    m_outbar->addItem(m_page, QStringLiteral("审计项目"));
}

void Tfrm_mhxm::dock(QWidget *projectTree)
{
    projectTree->setParent(m_page);
    projectTree->setWindowFlags(Qt::Widget);
    m_page->layout()->addWidget(projectTree);
}

void Tfrm_mhxm::placeAtLeft()
{
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    QRect avail = s ? s->availableGeometry() : QRect(0, 0, 1024, 738);
    QRect g = s ? s->geometry() : avail;
    setGeometry(0, 100, g.width() / 5, avail.bottom() + 1 - 100);
}

void Tfrm_mhxm::closeEvent(QCloseEvent *event)
{
    // While the program runs the wizard only hides; at exit it goes with the
    // picture pane.
    if (app::state().tcbz == 1 && app::shell().picturePane)
        app::shell().picturePane->close();
    event->accept();
    if (app::state().tcbz != 1)
        hide();
}

} // namespace ad::projects
