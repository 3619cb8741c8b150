#pragma once

#include "books/ledger_tabs.h"
#include "platform/db/database.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QVector>
#include <memory>
#include <optional>

class QLabel;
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

// The vouchers of the books in the order of their key: date, number (the
// shorter first, as the journals order them), type. The voucher view steps
// over them whatever list it was opened from, by one indexed look-up each way.
class VoucherOrder {
public:
    // A gauge shows over `gaugeParent` while a large index is made.
    explicit VoucherOrder(db::Database &db, QWidget *gaugeParent = nullptr) : m_db(db), m_gaugeParent(gaugeParent) {}
    // The voucher after (before) `key`; nothing past the last (first) one.
    // A key without type stands for every type of its date and number.
    std::optional<VoucherKey> neighbour(const VoucherKey &key, bool forward);
    // The index the look-ups use, made by the conversion; made here when the
    // books lack it (converted by an older build).
    static void ensureIndex(db::Database &db, QWidget *gaugeParent = nullptr);

private:
    db::Database &m_db;
    QWidget *m_gaugeParent = nullptr;
};

// The voucher a list's row names: its date (field `dateField`, "PZRQ" or
// "RQ1"), number and type.
VoucherKey voucherKeyAt(const db::QueryModel &model, int row, const QString &dateField = QStringLiteral("PZRQ"));

// What a list's row showed of one line of its voucher. The voucher under
// the row's key is the row's only while it still holds such a line: a
// conversion may put another voucher under the same date, number and type.
// Fields the list lacks (null) are not compared.
struct VoucherLineSeen {
    QVariant summary;  // ZY
    QVariant debit;    // JFJE (JF in a list of a check)
    QVariant credit;   // DFJE (DF)
    QVariant account;  // KMBH: the line's account or one it is under
    bool isEmpty() const { return summary.isNull() && debit.isNull() && credit.isNull() && account.isNull(); }
};
// `withAccount`: the row's KMBH is the line's account (a check's list of
// voucher lines), compared as well.
VoucherLineSeen voucherLineAt(const db::QueryModel &model, int row, bool withAccount = false);
// Whether the voucher of `key` in the books holds a line as `seen`.
bool voucherHoldsLine(db::Database &db, const VoucherKey &key, const VoucherLineSeen &seen);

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

    // Caller protocol: the voucher to show; `dateField` names the caller's
    // date column ("RQ1" or "PZRQ"), as Edit4 keeps it.
    // With `seen`, the row it was opened from: a voucher that no longer
    // holds that line is not shown as the row's (see VoucherLineSeen).
    void open(const VoucherKey &key, const QString &dateField = QStringLiteral("PZRQ"),
              const VoucherLineSeen &seen = {});
    void Lshow();

    VoucherKey key() const;
    // The notice shown instead of lines when the voucher left the books
    // after the list it was opened from was read; empty otherwise.
    QString goneText() const;
    // 显示现在的凭证, offered while the voucher under the key is another
    // than the row's.
    QPushButton *currentButton() const { return m_current; }
    void showCurrentVoucher();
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
    // Enables 上张/下张 by whether a voucher lies that way, saying why not.
    void updateSteps();
    // "凭证库中已没有这张凭证…" while the key names no voucher of the books.
    static QString goneNotice(const VoucherKey &key);
    // "…已是另一张凭证…" while the key names a voucher without the row's line.
    static QString otherNotice(const VoucherKey &key, const VoucherLineSeen &seen);

    db::DatabasePtr m_db;
    std::unique_ptr<MoneyModel> m_lines;
    QLineEdit *m_date, *m_number, *m_type, *m_dateField;
    QPushButton *m_prev, *m_next;
    QLabel *m_gone;  // the voucher asked for is no longer in the books
    QPushButton *m_current;
    VoucherLineSeen m_seen;  // the row opened from, until the voucher is shown as it is
    ui::DataGrid *m_grid;
};

} // namespace ad::books
