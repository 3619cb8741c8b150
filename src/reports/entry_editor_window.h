#pragma once
// Tzbbf6 "调整分录制作": the adjusting and the reclassifying entry of one
// place, edited as two grids of account lines filled from the account tree.
// 确定 checks the balance and stores both entries at the place
// (EntryStore); ztzflk1 / ztzflk1cfl stay filled for the opener. 取消, Esc
// and the window's X store nothing.

#include "fetch/entry_location.h"
#include "reports/entry_store.h"

#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace ad::ui {
class DataGrid;
}

namespace ad::reports {

class TableRowsModel;

class Tzbbf6 : public QDialog {
    Q_OBJECT
public:
    // zbb6_ly 1: opened by the fetch engine at a paper cell; 2: by a
    // verification table for one item. Memo1 is the place's entry text.
    Tzbbf6(db::Database &project, QString workpath, int zbb6_ly, EntryPlace place, QStringList Memo1,
           QWidget *parent = nullptr);

    const int zbb6_ly;
    // What the opener takes back after the close (accepted, lines, notes,
    // flags: zwork1_tzyn / xhtm1_tzyn and the reclassifying flag).
    const fetch::EditedEntry &result() const { return m_result; }

    // Adds an account node ("code-name") to a grid; false when nothing was
    // added.
    bool addNode(const QString &nodeText, EntryKind kind);
    // A double click on the tree adds to the grid clicked last (none yet:
    // nothing).
    void TreeView1DblClick(QTreeWidgetItem *item);
    void gridClicked(EntryKind kind);
    // 删除 of a grid's popup: the current line.
    void deleteCurrentLine(EntryKind kind);
    void Button1Click();  // 科目刷新
    void Button2Click();  // 重分类工具
    void done(int r) override;

    ui::DataGrid *grid(EntryKind kind) const;
    QCheckBox *adoptedBox(EntryKind kind) const;
    QPlainTextEdit *note(EntryKind kind) const;
    QTreeWidget *tree() const { return m_tree; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void zini();
    void loadTree();
    void fillGrid(EntryKind kind);
    void sums(EntryKind kind);

    db::Database &m_db;
    QString m_workpath;
    EntryPlace m_place;
    QStringList m_memo1;
    fetch::EditedEntry m_result;
    int m_last = -1;  // grid clicked last: -1 none, else EntryKind
    QTreeWidget *m_tree = nullptr;
    ui::DataGrid *m_grids[2] = {};
    TableRowsModel *m_models[2] = {};
    QCheckBox *m_boxes[2] = {};
    QPlainTextEdit *m_notes[2] = {};
};

// Mode 2: the editor for an item of a verification table (stage, audit item,
// sub-item; "@" for a book without sheets) over its paper file, opened with
// the item's entry text. Returns the entry as the editor left it.
fetch::EditedEntry editVerificationEntry(db::Database &project, const QString &workpath, const QString &htmfile,
                                         const QString &sjjd, const QString &sjx, const QString &sjxx,
                                         const QStringList &entryText, QWidget *parent = nullptr);

// Mode 1: sets fetch::entryEditor() to open the editor at the engine's
// active cell.
void installEntryEditor();

} // namespace ad::reports
