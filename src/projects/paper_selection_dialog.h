#pragma once

#include "platform/db/database.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace ad::projects {

// "底稿选取": a check-box tree of one template set's phases, books and
// sheets; 确定 writes the ticked papers into zsjk2temp.
class Tzdgsqf1 : public QDialog {
    Q_OBJECT
public:
    // `zdgsq1_mbindex`: position of the set in the template-set list.
    Tzdgsqf1(db::Database &system, int zdgsq1_mbindex, QWidget *parent = nullptr);

    // Called when another set is chosen here (its list position), so that
    // the registration dialog follows without reacting itself.
    std::function<void(int)> setChanged;

    QComboBox *ComboBox3() const { return m_sets; }
    QTreeWidget *TreeView1() const { return m_tree; }

    void zComboBox3Click();  // rebuild the tree for the chosen set
    void selectAll(bool ticked);
    void Button1Click();     // 确定

private:
    void propagate(QTreeWidgetItem *item);

    db::Database &m_system;
    QComboBox *m_sets;
    QTreeWidget *m_tree;
    bool m_propagating = false;
};

} // namespace ad::projects
