#pragma once

#include "books/ledger_tabs.h"
#include "platform/db/database.h"

#include <QString>

namespace ad::books {

// What the auditor typed into the four boxes of the voucher query. A box
// whose text is blank after trimming is ignored; otherwise its text is used
// exactly as typed.
struct VoucherFilter {
    QString date;     // prefix of PZRQ
    QString number;   // PZBH, equal
    QString type;     // PZLX, equal
    QString summary;  // a word anywhere in ZY

    bool isEmpty() const;
};

// The voucher query "凭证查询": voucher lines of PZK filtered by date prefix,
// number, type and summary word. Typed values reach SQL only as bound values
// and match literally: quotes, %, _ and * are ordinary characters.
class VoucherQuery {
public:
    static const QStringList &fields();  // pzrq, pzbh, pzlx, zy, jfje, dfje
    static const QStringList &titles();  // 凭证日期 … 贷方金额
    static QVector<int> widths();        // 100, 60, 50, 100, 100, 100

    // The list shown when the window opens: the first 500 lines in table order.
    static constexpr int kOpeningLines = 500;
    static LedgerQuery opening();
    // What the window says over the opening list: that it is cut short and
    // that 查找 lists every line; empty when the books hold no more lines.
    static QString openingNote(db::Database &db);
    // 查找: every line that satisfies all non-blank boxes, in table order.
    static LedgerQuery find(const VoucherFilter &filter);
};

} // namespace ad::books
