#pragma once
// The frame the grid formula dialogs share (单格取数, 列取数, 分组取数,
// 报表取数): the source list of the query dictionary, the source's fields
// to drag from, the condition grid, the 科目 button, the popup menus and
// the close that hands the source and the outcome to the engine. Each
// member adds its fetch-field grid, its third grid and its own loading.

#include "fetch/dialogs/formula_work_tables.h"
#include "fetch/dialogs/work_grid.h"
#include "fetch/fetch_engine.h"

#include <QDialog>
#include <QHash>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace ad::query {
class DragTable;
}

namespace ad::fetch {

// What a member of the family differs in.
struct FormulaDialogSpec {
    int kind = SingleCell;
    QString caption;
    QStringList operators;           // the condition grid's pick list
    QVector<int> conditionWidths;    // six visible columns
    bool conditionsNeedSource = true;
};

class FormulaDialogFrame : public QDialog {
    Q_OBJECT
public:
    // memo: the formula text at the insertion point (Memo1), as lines.
    FormulaDialogFrame(db::Database &project, FetchContext &context, const QStringList &memo,
                       FormulaDialogSpec spec, QWidget *parent = nullptr);

    // Published operations.
    void treeshow();
    void LEVEL2P(int klx, const QString &klxname);
    int zgetklx(const QString &item) const;
    void zshow1();
    void zshow2();
    virtual void zshow3();
    virtual void zshow4();
    void BitBtn1Click();       // 科目
    void ComboBox1Change();

    // The selected source item, empty when none.
    QString source() const;
    // Selects the item equal to the text; false when there is none.
    bool selectSource(const QString &item);

    QComboBox *ComboBox1 = nullptr;      // 选取数据库
    QPushButton *BitBtn1 = nullptr;      // 科目
    query::DragTable *DBGrid2 = nullptr; // the source's fields
    WorkGrid *DBGridEh1 = nullptr;       // conditions
    WorkGrid *DBGridEh2 = nullptr;       // fetch fields or column layout
    WorkGrid *DBGrid1 = nullptr;         // sort or remark fields, when the member has them
    QPlainTextEdit *Memo1 = nullptr;     // hidden formula buffer

    // The popup menu of a grid (its actions are "删除" and "全清").
    QMenu *popupOf(QTableWidget *grid) const { return m_popups.value(grid); }

    // Mime format of a field dragged from DBGrid2.
    static const QString kFieldFormat;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Member parts, called by the frame.
    virtual void loadBuffer(const QStringList &lines) = 0;
    virtual void dropOnFetchGrid(const QString &field, const QPoint &at);
    virtual void dragOverFetchGrid(const QPoint &) {}
    virtual void dropOnThirdGrid(const QString &field);
    virtual void handOver() {}  // the member's own hand-over values at close
    // The auditor chose another source: its fields are listed.
    virtual void sourceChanged() { zshow1(); }

    // Parts the members place in their layouts.
    QWidget *sourcePanel(QWidget *extra = nullptr);
    WorkGrid *makeConditionGrid();
    // DBGridEh2 over zgzdgqsset1 and DBGrid1 over zgzdgqsset3, with their
    // popup menus ("全清" only where asked).
    WorkGrid *makeFetchGrid(QVector<GridColumn> columns, const QString &orderBy, bool withClearAll);
    WorkGrid *makeThirdGrid(const QString &title, int width, bool withClearAll);
    // The group box "设置取数条件" around the condition grid.
    QWidget *conditionPanel();
    void addPopup(WorkGrid *grid, bool withClearAll);
    void say(const QString &message);
    bool loading() const { return m_loading; }
    // Condition rows of a loaded formula, numbered 1, 2, ...
    void loadConditions(const QVector<ConditionLine> &conditions);
    // The line after a label, empty when the label is missing.
    static QString lineAfter(const QStringList &lines, const QString &label);

    FormulaWorkTables m_tables;
    db::Database &m_db;
    FetchContext &m_ctx;
    FormulaDialogSpec m_spec;
    QStringList m_memo;

private:
    void FormShow();
    void FormClose();
    void dropOnConditions(const QString &field, const QPoint &at);
    void postPendingEdits();

    QHash<QString, int> m_itemKinds;
    QHash<QTableWidget *, QMenu *> m_popups;
    bool m_shown = false;
    bool m_closed = false;
    bool m_loading = false;
};

} // namespace ad::fetch
