#pragma once
// Tzbbf5 "调整分录汇总": every stored adjusting and reclassifying entry in
// detail (edit, delete a line or an entry) or summed per account. The
// adopted totals come from zssphbinsertcol; with 调整 clear the totals of
// the entries "不调整" are shown and never stored.

#include "platform/db/database.h"
#include "reports/entry_store.h"

#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QRadioButton;

namespace ad::ui {
class DataGrid;
}
namespace ad::db {
class WatchedItemModel;
}

namespace ad::reports {

class TableRowsModel;

class Tzbbf5 : public QDialog {
    Q_OBJECT
public:
    Tzbbf5(db::DatabasePtr project, QWidget *parent = nullptr);

    void showDetail();   // 明细
    void showSummary();  // 汇总
    void levelOneClicked();  // 汇总时全部汇入一级
    void adoptedClicked();   // 调整
    // Popup items of a grid in the detail view: 删除一条分录 / 删除一组分录.
    void deleteLine(EntryKind kind);
    void deleteEntry(EntryKind kind);

    ui::DataGrid *grid(EntryKind kind) const;
    QPlainTextEdit *memo(EntryKind kind) const;
    QCheckBox *levelOneBox() const { return m_levelOne; }
    QCheckBox *adoptedBox() const { return m_adopted; }
    QRadioButton *detailButton() const { return m_detail; }
    QRadioButton *summaryButton() const { return m_summary; }
    bool inSummary() const { return m_inSummary; }

private:
    void fillDetail(EntryKind kind);
    void fillSummary(EntryKind kind, bool compute);
    void showNote(EntryKind kind);
    bool currentId(EntryKind kind, EntryId &id, int &bh3, bool &header) const;

    db::DatabasePtr m_db;
    EntryStore m_store;
    bool m_inSummary = false;
    QRadioButton *m_detail = nullptr, *m_summary = nullptr;
    QCheckBox *m_levelOne = nullptr, *m_adopted = nullptr;
    ui::DataGrid *m_grids[2] = {};
    TableRowsModel *m_details[2] = {};
    db::WatchedItemModel *m_totals[2] = {};
    QPlainTextEdit *m_memos[2] = {};
};

} // namespace ad::reports
