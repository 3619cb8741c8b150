#pragma once

#include "import/mapping_store.h"

#include <QDialog>
#include <memory>

class QComboBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QTableView;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace ad::import {

class ClientTables;
class ClientTableModel;

// "编辑数据对应关系": for each target table of a template, its main client
// table, the value items of each target field, their conditions and the
// date layout.
class Tdyeditf : public QDialog {
    Q_OBJECT
public:
    // tables: the template's client tables (null when the source did not open).
    Tdyeditf(db::Database &system, const QString &dyedit_mbmc, std::unique_ptr<ClientTables> tables,
             QWidget *parent = nullptr);
    ~Tdyeditf() override;

    QComboBox *targetChoice() const { return m_target; }
    QComboBox *mainChoice() const { return m_main; }
    QTreeWidget *tree() const { return m_tree; }
    QListWidget *clientList() const { return m_clients; }
    QTableView *contentGrid() const { return m_grid; }
    QTableWidget *conditionGrid() const { return m_conditions; }
    QListWidget *ruleList() const { return m_rules; }
    QComboBox *dateLayout() const { return m_dateLayout; }
    QLineEdit *dateSeparator() const { return m_separator; }
    QMenu *treeMenu() const { return m_treeMenu; }
    QMenu *conditionMenu() const { return m_conditionMenu; }
    ClientTableModel *contentModel() const { return m_content; }

    // The tree's popup commands (they act on the current node).
    void N4Click();   // 修改符号
    void N5Click();   // 自定义值
    void N8Click();   // 字段局部对应
    void N9Click();   // 拆分记录
    void N3Click();   // 替换
    void N6Click();   // 删除
    void Button4Click();  // 删除替换规则
    void Button2Click();  // 增加 (condition)
    void Button3Click();  // 删除 (condition)
    void MenuItem1Click();  // 条件复制(&C)
    void N7Click();         // 条件粘贴(&P)
    void Button5Click();    // 串联
    void Button6Click();    // 文件拷贝

    // Saves the shown table's tree; false when it cannot (no main table) and
    // the user chose to stay.
    bool saveShownTable();

protected:
    // Closing (Esc, the window's close command) saves the shown table first.
    void reject() override;

private:
    void treeshow();
    void tabshow();
    void ZSHOW();
    void ComboBox1Change();
    void ComboBox2Activated(int index);
    void ListBox1DblClick();
    void ListBox1Click();
    void titleClicked(int section);
    void addzd(int section);
    void lchtree();
    void drawtj();
    void drawzdcl();
    void zpicklist();
    void storeCondition(int row);
    void storeDates();
    void chooseMain(const QString &name);
    QVector<MappingField> currentTree() const;
    QTreeWidgetItem *fieldNode(QTreeWidgetItem *node) const;
    QTreeWidgetItem *addItemNode(QTreeWidgetItem *field, const ItemText &text, int size);
    bool mainSelected() const;

    MappingStore m_store;
    std::unique_ptr<ClientTables> m_tables;
    QString dyedit_table;
    QString m_previousMain;
    QString m_titleField;
    bool m_dirty = false;
    bool m_loading = false;
    QVector<ConditionRow> m_shownConditions;
    QVector<SubstitutionRule> m_shownRules;

    QComboBox *m_target, *m_main, *m_dateLayout;
    QLineEdit *m_separator;
    QTreeWidget *m_tree;
    QListWidget *m_clients, *m_rules;
    QTableView *m_grid;
    ClientTableModel *m_content;
    QTableWidget *m_conditions;
    QMenu *m_treeMenu, *m_conditionMenu;
    QAction *m_swapSign, *m_fixedValue, *m_part, *m_split, *m_replace, *m_delete, *m_paste;
};

// Opens the field-mapping editor of a template on the program's system
// database, connecting the template's data source first.
void openMappingEditor(const QString &templateName, QWidget *parent);
void openMappingEditor(db::Database &system, const QString &templateName, QWidget *parent);

// The file pre-processing tool the editor's "文件拷贝" opens.
void openFileCopyFromEditor(const QString &templateName, QWidget *parent);

} // namespace ad::import
