#include "projects/project_tree.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ad::projects {

Tfrm_xmtree::Tfrm_xmtree(QWidget *parent) : QWidget(parent)
{
    setObjectName("frm_xmtree");
    setWindowTitle(QStringLiteral("审计项目"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName("TreeView1");
    m_tree->header()->hide();
    layout->addWidget(m_tree);
}

void Tfrm_xmtree::createxm()
{
    m_tree->clear();
}

} // namespace ad::projects
