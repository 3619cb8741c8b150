#pragma once
// "工作底稿拖拽": the paper template sets as a tree of phases, books and
// sheets, from which the auditor drags papers onto the audit wizard's tree.

#include "platform/db/database.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace ad::projects {

struct TemplatePaper;

class Txdgtzf : public QWidget {
    Q_OBJECT
public:
    explicit Txdgtzf(db::Database &system, QWidget *parent = nullptr);

    QComboBox *ComboBox1;
    QTreeWidget *TreeView1;

    // Fills the tree for the chosen set.
    void fillTree();
    void newdgtree(const QString &phase, const QString &set, QTreeWidgetItem *phaseNode);
    void BitBtn1Click();       // 全放
    void BitBtn2Click();       // 全缩
    void SpeedButton1Click();  // 模板全部导入

    // The selected template paper: false when no book or sheet is selected.
    bool selectedPaper(TemplatePaper &paper) const;

    // The paper re-creation of the whole set, once it exists.
    static std::function<void(const QString &set)> &importWholeSet();

private:
    db::Database &m_system;
};

} // namespace ad::projects
