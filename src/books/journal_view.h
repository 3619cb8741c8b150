#pragma once

#include "books/ledger_tabs.h"
#include "platform/db/database.h"

#include <QDialog>
#include <QTextStream>
#include <memory>

class QMenu;

namespace ad::ui {
class DataGrid;
}

namespace ad::books {

class TLPZF;

// The rows of a journal table (xjrjz, yhrjz) in the order the view shows
// them: opening, each day's lines and day total, month and year totals.
LedgerQuery journalViewQuery(const QString &table);

// The journal as tab-separated text with a header line of the column names.
void writeJournalText(db::Database &db, const QString &table, QTextStream &out);

// The journal view "现金日记帐" / "银行日记帐".
class Tzxjrjzf1 : public QDialog {
    Q_OBJECT
public:
    // `zxjrjz1_bm` is "xjrjz" or "yhrjz"; the bank journal takes its own caption.
    Tzxjrjzf1(db::DatabasePtr db, const QString &zxjrjz1_bm, QWidget *parent = nullptr);
    ~Tzxjrjzf1() override;

    ui::DataGrid *grid() const { return DBGridEh1; }
    db::QueryModel *dataset() const { return Query3.get(); }
    // Opens the voucher of a row in the voucher view, stepping over this list.
    TLPZF *DBGridEh1DblClick(int row);
    void gridMenu(QMenu &menu);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();

    db::DatabasePtr m_db;
    QString m_table;
    bool m_shown = false;
    std::unique_ptr<MoneyModel> Query3;
    ui::DataGrid *DBGridEh1;
};

// Opens the journal of the open project modally (the menu's 现金日记帐 and
// 银行日记帐), after the open-project check.
void openJournal(const QString &table);

} // namespace ad::books
