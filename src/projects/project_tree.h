#pragma once

#include <QWidget>

class QTreeWidget;

namespace ad::projects {

// The project tree "审计项目": clients with their audit periods.
class Tfrm_xmtree : public QWidget {
    Q_OBJECT
public:
    explicit Tfrm_xmtree(QWidget *parent = nullptr);

    QTreeWidget *tree() const { return m_tree; }
    // Fills the tree from the project register.
    void createxm();

private:
    QTreeWidget *m_tree;
};

} // namespace ad::projects
