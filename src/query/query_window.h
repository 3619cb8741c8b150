#pragma once
// The query window "确定查询范围": the targets of the query dictionary and
// the two ledger trees at the left, the chosen target's first rows, its
// condition rows and its shown fields; 执行查询 opens a result window.

#include "platform/db/database.h"
#include "query/query_engine.h"

#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QListWidget;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace ad::ui {
class DataGrid;
}
namespace ad::db {
class QueryModel;
}

namespace ad::query {

class ConditionGrid;
class FieldPalette;
class LedgerTreesBeside;

class Tzfindf1 : public QWidget {
    Q_OBJECT
public:
    Tzfindf1(db::DatabasePtr project, QString workpath, QWidget *parent = nullptr);
    ~Tzfindf1() override;

    // Step 1 of showing: caches built when missing, tree, second node chosen.
    // The caches are read from the books beside the window: their sections
    // join the tree when they are written.
    void FormShow();
    void treeshow();
    // Whether the ledger caches are being built now.
    bool buildsTrees() const { return m_trees != nullptr; }

    // The selected target: name and kind; empty name for none.
    QString targetName() const;
    int targetKind() const;
    bool isLedgerNode() const;  // kind 4 or 6
    bool nodeHasChildren() const;

    // Selects and shows the node of a target; false when the tree has none.
    bool selectTarget(const QString &name, int kind);
    void TreeView1Click();
    void zshow2();  // condition list of the target
    void zshow3();  // field list of the target

    // Field list double click: append a condition for the field.
    void addFieldCondition(const QString &zdnamec);
    // A field dropped on the condition list: before the row numbered
    // `dropBh` when it fell on the first column of a row, else appended.
    void dropField(const QString &zdnamec, int dropBh);

    void BitBtn2Click();  // 执行查询
    void BitBtn3Click();  // 高级设置
    void BitBtn4Click();        // 另存其它项目
    void bsSkinButton1Click();  // 鹤川查询
    void N1Click();       // 全部刷新
    void N14Click();      // 刷新中间库
    void N2Click();       // 删除中间库
    void N3Click();       // 删除条件
    void N6Click();       // 全清条件
    void N5Click();       // 科目浏览
    void N4Click();       // 存入审计方法库
    void N10Click();      // 调入审计方法
    // PPS抽样, 固定样本抽样, 停走抽样, 发现抽样: the current condition row
    // gets the kind word and the parameters of its dialog.
    void PPS1Click();
    void N7Click();
    void N8Click();
    void N9Click();
    void DBGridEh1DblClick(int row);

    // Context menus as the user sees them.
    void fillTreeMenu(QMenu &menu);
    void fillConditionMenu(QMenu &menu);
    void fillPreviewMenu(QMenu &menu);

    QTreeWidget *TreeView1 = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;  // preview
    db::QueryModel *Query1 = nullptr;
    ConditionGrid *DBGridEh2 = nullptr;  // conditions
    FieldPalette *DBGridEh3 = nullptr;   // shown fields
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QPushButton *BitBtn4 = nullptr;
    QPushButton *bsSkinButton1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;

    const DisplaySpec &display() const { return m_display; }
    // The preview's statement as run (SQLite form), empty when none.
    const QString &previewSql() const { return m_previewSql; }
    db::DatabasePtr database() const { return m_db; }

    // Opens the voucher of a detail-ledger row, stepping over the rows of
    // `sql` (SQLite form) whose date field is RQ1; set by the program.
    static std::function<void(db::DatabasePtr, const QString &sql, const QVariantList &params, int row,
                              const db::QueryModel *rows)> &
    ledgerVoucherOpener();

private:
    QTreeWidgetItem *targetItem() const;
    QTreeWidgetItem *sectionOf(QTreeWidgetItem *item) const;
    void closeLists();
    void previewOrdinary();
    void previewLedger();
    // Runs a preview statement with its own titles and widths; `marked`
    // underlines 期末余额 rows in red.
    void runLedgerPreview(const QString &sql, const QVariantList &params, const QStringList &titles,
                          const QList<int> &widths, bool marked);
    void layoutPreviewColumns(const QStringList &titles, const QList<int> &pixels);
    void selectSecondNode();
    // The ledger sections of the tree from their cache files, after the others.
    void showLedgerSections();
    // Builds the caches asked for beside the window; then the ledger
    // sections show again, and with `reselect` the second node is chosen.
    void buildTrees(bool account, bool unit, bool reselect);
    // The current condition row's bh, or 0 when there is no target or row.
    int samplingRow() const;
    void writeSampling(int bh, const QString &kind, const QString &value);

    db::DatabasePtr m_db;
    QString m_workpath;
    DisplaySpec m_display;
    QString m_previewSql;
    QVariantList m_previewParams;
    std::unique_ptr<LedgerTreesBeside> m_trees;
    int m_treeRun = 0;
};

// The toolbar's 查询: the open window of the project brought to the front,
// else a new one registered under "查询".
Tzfindf1 *openQueryWindow();

// Removes an intermediate table (kind 2) in one transaction: its
// registration and, when no other target reads it, the table itself.
void deleteIntermediateTable(db::Database &db, const QString &knamec);

} // namespace ad::query
