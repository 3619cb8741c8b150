#pragma once
// The result window "查徇结果": the rows of one target under its conditions,
// with titled columns, footer sums, the dictionary's colour rules and, in
// same-voucher mode, a blue line above the first line of each voucher.

#include "app/result_child.h"
#include "platform/db/database.h"
#include "query/query_engine.h"

#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QMenu;

namespace ad::ui {
class DataGrid;
}
namespace ad::db {
class QueryModel;
class ReadBeside;
}

namespace ad::query {

class Tzfindf2 : public QWidget, public app::ResultChild {
    Q_OBJECT
public:
    explicit Tzfindf2(db::DatabasePtr project, QWidget *parent = nullptr);
    ~Tzfindf2() override;

    // Hand-over, set by the opener before zfind2ini.
    QString zfind2_knamec;
    int zfind2_klx = 0;
    int zfind2_tzpz = 0;
    // A batch opener reports failures itself: no message box per window.
    bool quietFailures = false;

    // Builds the statement, opens it and lays out the columns.
    void zfind2ini();

    ui::DataGrid *DBGridEh1 = nullptr;
    db::QueryModel *Query1 = nullptr;
    QLineEdit *Edit1 = nullptr;  // number of rows
    QLineEdit *Edit2 = nullptr;  // same-voucher flag, hidden
    QLineEdit *Edit3 = nullptr;  // "flz" for the ledger, hidden

    db::DatabasePtr database() const { return m_db; }

    ui::DataGrid *resultGrid() override { return DBGridEh1; }
    db::QueryModel *resultDataset() override { return Query1; }
    db::DatabasePtr resultDatabase() override { return m_db; }
    const BuiltQuery &built() const { return m_built; }
    // The statement as run (SQLite form), empty when none ran.
    const QString &runSql() const { return m_runSql; }
    // Why no rows are shown, empty when the query ran.
    QString message() const;

    // Double click on a row: the account inquiry for the ledger, the voucher
    // for voucher lines, else nothing.
    void DBGridEh1DblClick(int row);
    // The grid's popup.
    void gridMenu(QMenu &menu);

    // Reached through these so that the books need not be linked here;
    // the program fills them in.
    static std::function<void(const QString &kmbh)> &accountInquiry();
    // Opens the voucher of `row`, stepping over the rows of `sql` (SQLite
    // form) in their order.
    static std::function<void(db::DatabasePtr, const QString &sql, int row, const db::QueryModel *rows)> &
    voucherOpener();

private:
    void showMessage(const QString &text);

    db::DatabasePtr m_db;
    BuiltQuery m_built;
    QString m_runSql;
    // The count and sums of a large result, read beside the window.
    std::unique_ptr<db::ReadBeside> m_totals;
    int m_totalsRun = 0;
    void showTotals(const QVariantList &totals, const QList<int> &summed);
    QLabel *m_message = nullptr;
};

// The one opener of result windows, for every caller: a new window in the
// result frame captioned with the project label, "查询-" and the time, its
// frame 窗口 item, the frame shown, the run counter cxcs raised, then the
// query run. Without a result frame (adtool) the window stands alone.
// A caller with its own caption (an audit-method run) gives it here, with the
// window's tool tip, and may silence the failure message box.
struct ResultWindowOptions {
    QString caption;
    QString hint;
    bool quiet = false;
};
Tzfindf2 *openResultWindow(db::DatabasePtr project, const QString &knamec, int klx, int tzpz,
                           const ResultWindowOptions &options = {});

} // namespace ad::query
