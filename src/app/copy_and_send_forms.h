#pragma once
// The copy-and-send service form and the popup items every result grid
// offers. A caller creates the form for one command and frees it again.

#include "platform/db/database.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class QCheckBox;
class QLabel;
class QMenu;

namespace ad::ui {
class DataGrid;
}
namespace ad::db {
class QueryModel;
}

namespace ad::app {

// The service; shown modally it is the confirmation "是否发送至工作底稿光标处".
class Tzcopyandfsf : public QDialog {
    Q_OBJECT
public:
    // The grid whose selection is copied, the dataset it shows and the
    // project database the saves write to.
    Tzcopyandfsf(ui::DataGrid *zcopyandfs1_grid, db::QueryModel *zcopyandfs1_dataset, db::DatabasePtr projectDb,
                 QWidget *parent = nullptr);

    void zcopy();
    // Pastes at the active cell of the open working paper.
    void zfs();
    // Pastes into the fixed papers 待查会计凭证 and 查证表.
    void zfstodcpz();
    void zfstoczb();

    // Saves the dataset as the next intermediate table under a name the
    // auditor gives ("增加中间结果库").
    void zinsert2k(db::QueryModel *dataset, ui::DataGrid *grid);

    // Asks phase and worksheet name ("另存临时底稿") and saves what the grid
    // shows into the phase's temporary paper.
    void DumpDatasetToExcel(db::QueryModel *dataset, ui::DataGrid *grid, const QString &sheetName,
                            const QString &phase);

    // "发送至底稿": sends at once when `fsbtw` is set, else asks first.
    void sendToPaper();

    QLabel *Label1() const { return m_label; }
    QCheckBox *CheckBox1() const { return m_noAsk; }

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void sendToFixed(int paper);
    bool m_closing = false;
    QPointer<ui::DataGrid> m_grid;
    QPointer<db::QueryModel> m_dataset;
    db::DatabasePtr m_db;
    QLabel *m_label;
    QCheckBox *m_noAsk;
};

// Popup items of the copy-and-send service, in the order a caller lists them.
enum class CopyAndSendItem {
    Copy,                // 复制
    SaveIntermediate,    // 另存中间库
    SendToPaper,         // 发送至底稿
    SendAllToPaper,      // 发送至底稿, every row whatever was selected
    SaveTemporaryPaper,  // 另存临时底稿
    SendToVouchers,      // 发送至待查凭证
    SendToVerification,  // 发送至查证表
    SelectAll,           // 全选
};

// Adds the items to a result grid's popup menu. `toolWord` names the tool
// in the proposed worksheet name of 另存临时底稿 ("查询", "查帐").
void addCopyAndSendActions(QMenu &menu, ui::DataGrid *grid, db::QueryModel *dataset, db::DatabasePtr projectDb,
                           const QList<CopyAndSendItem> &items, const QString &toolWord);

} // namespace ad::app
