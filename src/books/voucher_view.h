#pragma once

#include "books/ledger_tabs.h"
#include "platform/db/database.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QVector>
#include <memory>

class QLineEdit;
class QMenu;
class QPushButton;

namespace ad::ui {
class DataGrid;
}

namespace ad::books {

// Date, number and type that name one voucher; empty number or type means any.
struct VoucherKey {
    QString date;
    QString number;
    QString type;
    bool operator==(const VoucherKey &o) const = default;
    // Subtotal rows of a ledger carry a month in the date and no number.
    bool isVoucher() const { return !number.isEmpty(); }
};
inline size_t qHash(const VoucherKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.date, k.number, k.type);
}

// The list a voucher view steps over: the caller's rows in the caller's order.
// It reads them through a lazy query of its own, so it stays valid when the
// caller's window or tab is closed.
class VoucherList {
public:
    // `dateField` is "RQ1" for detail-ledger lists, else the list's voucher date
    // field ("PZRQ"); `row` is the caller's current row. The rows the caller
    // has already loaded are copied from `loaded`; the rest are read on demand.
    VoucherList(db::DatabasePtr db, LedgerQuery query, QString dateField, int row,
                const db::QueryModel *loaded = nullptr);
    // A list of keys held in memory.
    VoucherList(QVector<VoucherKey> keys, int row);
    ~VoucherList();

    int row() const { return m_row; }
    VoucherKey current();
    QString dateField() const { return m_dateField; }

    struct Step {
        VoucherKey key;
        bool atEnd = false;  // the list ended before another voucher: disable the button
    };
    // Moves to the next (previous) voucher of the list: past the rows of the
    // current one, past subtotal rows, and past the lines of a voucher met
    // before (after) in the list, so that interleaved lines never make it
    // go back and forth. The key of the row reached.
    Step step(bool forward);

private:
    bool fetchTo(int row);
    void appendKeys(const db::QueryModel &model, int from);
    VoucherKey keyOf(const db::QueryModel &model, int row) const;
    VoucherKey keyAt(int row);
    // First and last row of every key, read once over the whole list.
    void indexKeys();

    QHash<VoucherKey, int> m_firstRow, m_lastRow;
    bool m_indexed = false;

    db::DatabasePtr m_db;
    LedgerQuery m_query;
    std::unique_ptr<db::QueryModel> m_tail;  // the rows after the copied ones
    int m_tailRead = 0;
    bool m_paged = false;  // m_tail reads the whole statement by pages
    QVector<VoucherKey> m_keys;
    QString m_dateField;
    int m_row = 0;
};

// One column of the voucher view's stored layout (zfind2v2, kind 100).
struct VoucherColumn {
    QString field;
    QString title;
    int width = 100;
    bool shown = true;
};

// The layout "凭证显示": created from the voucher table's layout (kind 0,
// "凭证库") the first time, showing only ZY, KMBH, KMMC, JFJE, DFJE, PZRQ and
// PZBH. Columns that PZK lacks are left out; with no layout at all those
// seven columns are used.
QVector<VoucherColumn> voucherLayout(db::Database &db);

// The lines of one voucher in table order.
LedgerQuery voucherQuery(const QVector<VoucherColumn> &layout, const VoucherKey &key);

// The voucher view "凭证".
class TLPZF : public QDialog {
    Q_OBJECT
public:
    TLPZF(db::DatabasePtr db, QWidget *parent = nullptr);
    ~TLPZF() override;

    // Caller protocol: the voucher to show and the caller's list to step over.
    void open(const VoucherKey &key, std::shared_ptr<VoucherList> list);
    void Lshow();

    VoucherKey key() const;
    ui::DataGrid *grid() const { return m_grid; }
    db::QueryModel *lines() const { return m_lines.get(); }
    QPushButton *previousButton() const { return m_prev; }
    QPushButton *nextButton() const { return m_next; }

    void zsetnext(bool forward);
    // The grid popup: select all, copy and send.
    void gridMenu(QMenu &menu);
    // 调整显示: the field settings of the layout "凭证显示".
    void Button1Click();
    // The jump to the line in the account's detail ledger (double-click).
    void jumpToDetail(int row);

private:
    db::DatabasePtr m_db;
    std::shared_ptr<VoucherList> m_list;
    std::unique_ptr<MoneyModel> m_lines;
    QLineEdit *m_date, *m_number, *m_type, *m_dateField;
    QPushButton *m_prev, *m_next;
    ui::DataGrid *m_grid;
};

} // namespace ad::books
