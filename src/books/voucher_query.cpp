/*
 * Builds the SQL for the voucher query window and runs only the small count behind its notice.
 * opening() and find() return a LedgerQuery over pzk with the columns of fields() in one order, so
 * titles() and widths() must keep that order too. Typed text goes into params, never into the
 * statement.
 */
#include "books/voucher_query.h"

namespace ad::books {

namespace {
bool given(const QString &text) { return !text.trimmed().isEmpty(); }
} // namespace

bool VoucherFilter::isEmpty() const
{
    return !given(date) && !given(number) && !given(type) && !given(summary);
}

const QStringList &VoucherQuery::fields()
{
    static const QStringList f{"pzrq", "pzbh", "pzlx", "zy", "jfje", "dfje"};
    return f;
}

const QStringList &VoucherQuery::titles()
{
    static const QStringList t{QStringLiteral("凭证日期"), QStringLiteral("凭证编号"), QStringLiteral("凭证类型"),
                               QStringLiteral("凭证摘要"), QStringLiteral("借方金额"), QStringLiteral("贷方金额")};
    return t;
}

QVector<int> VoucherQuery::widths()
{
    return {100, 60, 50, 100, 100, 100};
}

LedgerQuery VoucherQuery::opening()
{
    LedgerQuery q;
    q.columns = fields().join(',');
    q.from = "pzk";
    // LIMIT rides along in the order text, since it must come last in the statement.
    q.order = QStringLiteral("rowid LIMIT %1").arg(kOpeningLines);
    return q;
}

QString VoucherQuery::openingNote(db::Database &db)
{
    // The inner SELECT stops at 501 lines, enough to tell a cut list from a complete one without
    // counting the whole table.
    const qint64 lines =
        db.scalar(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM pzk LIMIT %1)").arg(kOpeningLines + 1)).toLongLong();
    if (lines <= kOpeningLines)
        return {};
    return QStringLiteral("这里只列出凭证库的前%1行；点“查找”列出全部凭证行（各框留空即全部）。").arg(kOpeningLines);
}

LedgerQuery VoucherQuery::find(const VoucherFilter &f)
{
    LedgerQuery q;
    q.columns = fields().join(',');
    QStringList where;
    // substr/instr compare characters literally, unlike LIKE with its wildcards.
    if (given(f.date)) {
        // The typed text sets the length compared: 202401 cuts 20240105 to its first six
        // characters and matches.
        q.params << f.date;
        where << QStringLiteral("substr(pzrq, 1, length(?%1)) = ?%1").arg(q.params.size());
    }
    if (given(f.number)) {
        q.params << f.number;
        where << QStringLiteral("pzbh = ?%1").arg(q.params.size());
    }
    if (given(f.type)) {
        q.params << f.type;
        where << QStringLiteral("pzlx = ?%1").arg(q.params.size());
    }
    if (given(f.summary)) {
        q.params << f.summary;
        where << QStringLiteral("instr(zy, ?%1) > 0").arg(q.params.size());
    }
    q.from = where.isEmpty() ? QStringLiteral("pzk") : "pzk WHERE " + where.join(" AND ");
    q.order = "rowid";
    return q;
}

} // namespace ad::books
