#include "books/ledger_tabs.h"
#include "app/books_generation.h"

#include "platform/db/query_model.h"
#include "platform/ui/data_grid.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableView>

namespace ad::books {

QVariant MoneyModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::DisplayRole && m_money.contains(index.column())) {
        const QVariant v = db::QueryModel::data(index, Qt::EditRole);
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong)
            return v.toDouble();
    }
    return db::QueryModel::data(index, role);
}

QString captionHead(const QString &caption)
{
    return caption.left(3);
}

LedgerView ledgerViewOf(const QString &caption)
{
    if (caption.startsWith(kMonthlyPrefix))
        return LedgerView::Monthly;
    if (caption.startsWith(kDetailPrefix))
        return LedgerView::Detail;
    return LedgerView::None;
}

QString showallkmmc(db::Database &db, const ledger::AccountLevels &levels, const QString &code)
{
    if (code.isEmpty())
        return {};
    const QVector<int> &len = levels.lengths();
    int a = 0;
    for (int i = 0; i < len.size(); ++i)
        if (len[i] >= code.size()) {
            a = i;
            break;
        }
    QString path;
    auto st = db.prepare("SELECT KMMC FROM KMK WHERE KMBH = ?1");
    // Without lengths the code is its own single level.
    const int last = len.isEmpty() ? 0 : a;
    for (int i = 0; i <= last; ++i) {
        const QString p = len.isEmpty() ? code : code.left(len[i]);
        st.reset();
        st.bind(1, p);
        const QString name = st.next() ? st.text(0) : QString();
        if (!name.contains('-'))
            path += "\\" + p + "-" + name;
        else if (i == last)
            path = "\\" + p + "-" + name;
    }
    return path;
}

int monthlyLevel(const ledger::AccountLevels &levels, int selected, const QString &code)
{
    if (selected < 0)
        return -1;
    const QVector<int> &len = levels.lengths();
    if (selected < len.size() && len[selected] < code.size()) {
        for (int i = 0; i < len.size(); ++i)
            if (len[i] >= code.size())
                return i;
    }
    return selected;
}

QString globPrefix(const QString &prefix)
{
    QString out;
    for (QChar c : prefix) {
        if (c == '*' || c == '?' || c == '[')
            out += QStringLiteral("[") + c + "]";
        else
            out += c;
    }
    return out + "*";
}

QString LedgerQuery::sql() const
{
    return "SELECT " + columns + " FROM " + from + (order.isEmpty() ? QString() : " ORDER BY " + order);
}

void showByPages(db::QueryModel &model, const db::DatabasePtr &db, const LedgerQuery &query, const QString &countSql)
{
    if (query.order.isEmpty() || query.order.contains(QLatin1String(" LIMIT "), Qt::CaseInsensitive)) {
        model.setRandomAccess(true, countSql);
        model.setQuery(db, query.sql(), query.params);
        return;
    }
    model.setKeyedQuery(db, query.columns, query.from, query.order, query.params);
}

LedgerQuery monthlyQuery(const ledger::AccountLevels &levels, int level, const QString &code)
{
    LedgerQuery q;
    q.columns = "KMBH1, KMMC1, RQ1, ZY, JFJE, DFJE, KMFX, QMYE";
    q.from = "{MXZ} WHERE BZ IN (0, 1, 3, 4, 5)";
    if (level >= 0 && !levels.isEmpty())
        q.from += " AND " + levels.levelFilterSql(level + 1);
    if (!code.isEmpty()) {
        q.from += " AND KMBH >= ?2 AND KMBH < ?2 || char(1114111) AND KMBH GLOB ?1";
        q.params << globPrefix(code) << code;
    }
    q.order = "KMBH, PZRQ, BZ, rowid";
    return q;
}

bool isLeafAccount(db::Database &db, const QString &code)
{
    if (code.isEmpty())
        return false;
    return !db.scalar(app::ledgerSql(db, "SELECT 1 FROM {MXZ} WHERE KMBH > ?1 AND KMBH < ?1 || char(1114111) AND KMBH GLOB ?2 LIMIT 1"),
                      {code, globPrefix(code)})
                .isValid();
}

LedgerQuery detailQuery(const QString &code, bool leaf)
{
    LedgerQuery q;
    q.columns = "KMBH1, KMMC1, RQ1, PZLX, PZBH, ZY, JFJE, DFJE, KMFX, QMYE";
    q.from = "{MXZ}";
    if (leaf && !code.isEmpty()) {
        // Every row kind of the one account: its lines and its summary rows.
        q.from += " WHERE KMBH = ?1 AND BZ IN (0, 1, 2, 3, 4, 5)";
        q.params << code;
        q.order = "PZRQ, BZ, length(PZBH), PZBH, RQ1, rowid";
        return q;
    }
    if (!code.isEmpty()) {
        // The range lets the account's index find the lines; GLOB keeps it exact.
        q.from += " WHERE (KMBH >= ?2 AND KMBH < ?2 || char(1114111) AND KMBH GLOB ?1 AND BZ = 2)"
                  " OR (KMBH = ?2 AND BZ IN (0, 1, 3, 4, 5))";
        q.params << globPrefix(code) << code;
    }
    q.order = "PZRQ, KMBH, BZ, length(PZBH), PZBH, rowid";
    return q;
}

QStringList monthlyTitles()
{
    return {"科目编号", "科目名称", "月份", "摘要", "借方发生", "贷方发生", "借贷", "期末余额"};
}

QStringList detailTitles()
{
    return {"科目编号", "科目名称", "月份", "凭证类型", "编号", "摘要", "借方发生", "贷方发生", "借贷", "期末余额"};
}

int captionWidth(const QString &title)
{
    int w = 100;
    if (title.contains("编号"))
        w = 60;
    if (title.contains("月份") || title.contains("年月") || title.contains("类型"))
        w = 50;
    if (title.contains("借贷") || title.contains("方向"))
        w = 20;
    return w;
}

int fittedWidth(const ui::DataGrid &grid, int column, int minimum, int rows)
{
    const QTableView *view = grid.view();
    QAbstractItemModel *model = grid.model();
    if (!model)
        return minimum;
    // Room for the cell's margins and grid line, as the view draws them.
    const int padding = 2 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 8;
    const QString title = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    int width = view->horizontalHeader()->fontMetrics().horizontalAdvance(title) + padding;
    const QFontMetrics metrics = view->fontMetrics();
    const int count = qMin(rows, model->rowCount());
    for (int row = 0; row < count; ++row)
        width = qMax(width, metrics.horizontalAdvance(grid.cellText(row, column)) + padding);
    return qMax(minimum, width);
}

bool isRealType(const QString &declared)
{
    const QString t = declared.toUpper();
    return t.contains("REAL") || t.contains("FLOA") || t.contains("DOUB") || t.contains("NUMERIC") ||
           t.contains("DECIMAL") || t.contains("MONEY") || t.contains("CURRENCY");
}

namespace {

// Position of the first row meeting the conditions, in the query's order: the
// number of rows whose sort key comes before its key. Each term compares as
// (is not null, value) so that nulls sort first as in ORDER BY and two equal
// keys never compare unknown.
int rowIndex(db::Database &db, const LedgerQuery &query, const QStringList &conditions, const QVariantList &params,
             QVariantList &target, QVariantList &key)
{
    const QStringList terms = db::orderTerms(query.order);
    if (terms.isEmpty())
        return -1;
    QStringList keyed, keys, pairs;
    for (int i = 0; i < terms.size(); ++i) {
        const QString k = QStringLiteral("_key%1").arg(i);
        keyed << terms[i] + " AS " + k;
        keys << k;
        pairs << k + " IS NOT NULL" << "coalesce(" + k + ", 0)";
    }
    const QString inner = "SELECT " + keyed.join(", ") + ", * FROM " + query.from;
    QString first = "SELECT " + pairs.join(", ") + ", " + keys.join(", ") + " FROM (" + inner + ")";
    if (!conditions.isEmpty())
        first += " WHERE " + conditions.join(" AND ");
    first += " ORDER BY " + keys.join(", ") + " LIMIT 1";
    {
        db::Statement st = db.prepare(first);
        st.bindAll(params);
        if (!st.next())
            return -1;
        target = st.row();
        key = target.mid(pairs.size());
        target.resize(pairs.size());
    }
    QVariantList countParams = query.params;
    QStringList placeholders;
    for (const QVariant &v : target) {
        countParams << v;
        placeholders << "?" + QString::number(countParams.size());
    }
    return db
        .scalar("SELECT COUNT(*) FROM (" + inner + ") WHERE (" + pairs.join(", ") + ") < (" + placeholders.join(", ") + ")",
                countParams)
        .toInt();
}

// The query's rows whose sort key comes after (or is) the target's, in its
// order; or, with `before`, those before it in reverse order. The same
// comparison as above, so the index walks to the target instead of every
// row being read.
QString keysetSql(const LedgerQuery &query, const QVariantList &target, QVariantList &params, bool before)
{
    const QStringList terms = db::orderTerms(query.order);
    QStringList pairs, placeholders, order;
    for (const QString &t : terms) {
        pairs << "(" + t + ") IS NOT NULL" << "coalesce(" + t + ", 0)";
        order << t + (before ? " DESC" : "");
    }
    params = query.params;
    for (const QVariant &v : target) {
        params << v;
        placeholders << "?" + QString::number(params.size());
    }
    const int where = query.from.indexOf(" WHERE ");
    const QString table = where < 0 ? query.from : query.from.left(where);
    QString sql = "SELECT " + query.columns + " FROM " + table + " WHERE ";
    if (where >= 0)
        sql += "(" + query.from.mid(where + 7) + ") AND ";
    sql += "(" + pairs.join(", ") + (before ? ") < (" : ") >= (") + placeholders.join(", ") + ")";
    return sql + " ORDER BY " + order.join(", ");
}

// Puts the rows around `row` (whose sort key is `target`) in the model: the
// page before it and its own, read from the target both ways.
void readAround(db::Database &db, const LedgerQuery &query, db::QueryModel &model, int row,
                const QVariantList &target)
{
    QVariantList params;
    const int count = qMin(row, row % db::QueryModel::BatchSize + db::QueryModel::BatchSize);
    QVector<QVariantList> before;
    if (count > 0) {
        db::Statement st = db.prepare(keysetSql(query, target, params, true) + " LIMIT " + QString::number(count));
        st.bindAll(params);
        while (st.next())
            before.prepend(st.row());
    }
    if (before.size() != count)
        return;  // the data changed under the count: the model reads by pages as before
    const QString after = keysetSql(query, target, params, false);
    model.readFrom(row, after, params, std::move(before));
}

} // namespace

int locateRow(db::Database &db, const LedgerQuery &query, db::QueryModel &model,
              const QVector<QPair<QString, QString>> &fieldPrefixes)
{
    QStringList conditions;
    QVariantList params = query.params;
    QVector<int> columns;
    QStringList prefixes;
    for (const auto &[field, prefix] : fieldPrefixes) {
        params << prefix;
        const QString p = "?" + QString::number(params.size());
        conditions << QStringLiteral("substr(coalesce(CAST(%1 AS TEXT), ''), 1, length(%2)) = %2")
                          .arg(db::quoteIdentifier(field), p);
        columns << model.columnIndex(field);
        prefixes << prefix;
    }
    if (columns.contains(-1))
        return -1;
    // A model read by pages jumps to the position the database counts.
    if (model.isRandomAccess()) {
        QVariantList target, key;
        const int row = rowIndex(db, query, conditions, params, target, key);
        if (row >= 0 && model.readsByKey())
            model.noteKey(row, key);
        else if (row >= 0)
            readAround(db, query, model, row, target);
        return row;
    }
    // A miss is found by the database without loading the model.
    QString exists = "SELECT 1 FROM (SELECT * FROM " + query.from + ")";
    if (!conditions.isEmpty())
        exists += " WHERE " + conditions.join(" AND ");
    if (!db.scalar(exists + " LIMIT 1", params).isValid())
        return -1;
    // The first match in the view's order, fetching only up to it.
    for (int row = 0;; ++row) {
        if (row >= model.rowCount()) {
            if (!model.canFetchMore())
                return -1;
            model.fetchMore();
            if (row >= model.rowCount())
                return -1;
        }
        bool all = true;
        for (int i = 0; i < columns.size() && all; ++i)
            // A null field reads as empty text, as in the database's test above.
            all = (model.value(row, columns[i]).toString() + QString("")).startsWith(prefixes[i]);
        if (all)
            return row;
    }
}

} // namespace ad::books
