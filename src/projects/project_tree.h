#pragma once

#include "platform/db/database.h"

#include <QWidget>
#include <functional>

class QLabel;
class QMenu;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace ad::projects {

// The project tree "审计项目": clients with their audit periods, where a
// project is opened, registered, modified and deleted.
class Tfrm_xmtree : public QWidget {
    Q_OBJECT
public:
    explicit Tfrm_xmtree(QWidget *parent = nullptr);

    // What the tree needs of the rest of the system; the program start
    // fills these in.
    struct Services {
        std::function<db::Database &()> systemDatabase;
        // Binds a project database to a ring slot; returns the alias.
        std::function<QString(const QString &path)> bindProject;
        // Releases every connection that holds the file.
        std::function<void(const QString &path)> releaseProject;
        // Opens the registration dialog modally ("" new, "修改" modify).
        std::function<void(const QString &mode)> openRegistration;
        // Rebuilds the wizard's phase groups and the month list.
        std::function<void()> rebuildWizard;
        // Removes the wizard's phase groups (no project open).
        std::function<void()> clearWizard;
    };
    Services services;

    QTreeWidget *tree() const { return m_tree; }
    QLabel *Label1() const { return m_label1; }  // client to select after a refill
    QLabel *Label4() const { return m_label4; }  // period to select after a refill

    void createxm();
    // The register read again (projects another process registered or
    // deleted meanwhile); the node chosen stays chosen.
    void refresh();
    void openxm();
    void deletexm();
    // Leaves no project open: state, caption and wizard agree, and every
    // guarded command asks for a project again.
    void closexm();
    void selectbyitem(const QString &client, const QString &period);

    void ToolButton1Click();  // 新建
    void ToolButton2Click();  // 修改
    void ToolButton3Click();  // 删除
    // Double click on a node.
    void TreeView1DblClick(QTreeWidgetItem *item);

private:
    QTreeWidget *m_tree;
    QLabel *m_label1;
    QLabel *m_label4;
    QMenu *m_popup;
};

} // namespace ad::projects
