#pragma once
// The paper window: a workbook shown as the auditor works in it — sheet
// tabs, a grid with the workbook's number formats, fonts, fills, borders,
// merged cells and column widths, a formula bar, cell editing, comment
// markers (the comment shows on hover) and a command that hands the file to
// the desktop's office program.
//
// Use:
//   Appbook app;                       // owns the workbooks
//   int pos = app.open(path);          // 1-based position, -1 on failure
//   app.setVisible(true);              // shows a PaperWindow per workbook
//   PaperWindow *w = app.window(app.item(pos));
//   w->activeSheet(); w->activeCell(); w->setActiveCell({row, col});
// The grid's current cell is the sheet's active cell and the shown tab is
// the workbook's active sheet, both ways.

#include "platform/office/sheet_tab_bar.h"
#include "platform/office/workbook.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QFont>
#include <QMainWindow>
#include <QStyledItemDelegate>

class QLabel;
class QLineEdit;
class QTableView;
class QAction;

namespace ad::office {

// Table model over one worksheet; reads cells on demand, so a sheet of many
// thousand rows shows at once.
class SheetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SheetModel(QObject *parent = nullptr);
    void setSheet(Worksheet *sheet);
    Worksheet *sheet() const { return m_sheet; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Role carrying the resolved CellStyle's borders for the delegate.
    enum Roles { BorderRole = Qt::UserRole + 1, CommentRole };

signals:
    void refreshed();

private:
    void scheduleRefresh();
    void refresh();
    QFont fontFor(int style) const;

    QPointer<Worksheet> m_sheet;
    int m_rows = 0, m_cols = 0;
    bool m_refreshPending = false;
    mutable QHash<int, QFont> m_fonts;
    QHash<quint64, QString> m_comments;
};

class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

class PaperWindow : public QMainWindow {
    Q_OBJECT
public:
    // Shows book; the window does not own it.
    explicit PaperWindow(Workbook *book, QWidget *parent = nullptr);

    Workbook *workbook() const { return m_book; }
    Worksheet *activeSheet() const;
    CellPos activeCell() const;
    void setActiveSheet(int index);
    void setActiveCell(CellPos cell);

    // Saves first when there are changes (after asking), then lets the
    // desktop open the file.
    void openExternally();
    bool saveWorkbook();

    // A cell is being edited in the grid, or the formula bar holds typing
    // not yet entered: the workbook cannot be driven from outside.
    bool editingCell() const;
    // Enters what is being typed into a cell, as leaving the cell does, so
    // that closing asks about it instead of dropping it.
    void enterTyping();

    QTableView *grid() const { return m_grid; }
    QLineEdit *formulaBar() const { return m_formulaBar; }
    SheetTabBar *sheetTabs() const { return m_tabs; }
    SheetModel *model() const { return m_model; }

signals:
    void activeCellChanged(ad::office::CellPos cell);
    // The user closed the window; the owner decides about saving.
    void closeRequested(ad::office::Workbook *book);
    // Another program changed the file: the owner reads it again.
    void reloadRequested(ad::office::Workbook *book);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showSheet(int index);
    void applyLayout();
    void rebuildTabs();
    void showCalculationProblem();
    void onCurrentChanged();
    void commitFormulaBar();
    void updateTitle();

    QPointer<Workbook> m_book;
    QTableView *m_grid = nullptr;
    SheetModel *m_model = nullptr;
    QLineEdit *m_formulaBar = nullptr;
    QLabel *m_nameBox = nullptr;
    SheetTabBar *m_tabs = nullptr;
    bool m_syncing = false;
    bool m_closingByOwner = false;
    QDateTime m_fileTime;  // of the file as last read or written here
    friend class Appbook;
};

} // namespace ad::office
