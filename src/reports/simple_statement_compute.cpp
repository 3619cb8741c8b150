// The month values of the simple statements (zjsbb2, zjsbb3) and the
// template load. Item values come from the month's ledger rows through the
// columns' expressions; balance-sheet groups take the sum of their sub-items,
// the top items of the income statement take section totals.
#include "reports/simple_statement.h"
#include "app/books_generation.h"

#include "platform/db/jet_translator.h"

#include <sqlite3.h>

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace ad::reports {

namespace {

struct ItemRow {
    int bh = 0;
    QString path;
    QString gs1;
    QString adddel;
};

QVector<ItemRow> itemRows(db::Database &db, int bname)
{
    QVector<ItemRow> out;
    auto st = db.prepare("SELECT bh, gs1, adddel, cc1, cc2, cc3, cc4, cc5, cc6, cc7 FROM zjsbb1 "
                         "WHERE blx = ?1 AND bname = ?2 AND length(cc1) > 0 ORDER BY bh");
    st.bind(1, kSimpleStyle.toInt()).bind(2, bname);
    const int levels = maxLevels(bname);
    while (st.next()) {
        ItemRow r{int(st.integer(0)), {}, st.text(1).trimmed(), st.text(2).trimmed()};
        for (int l = 0; l < levels; ++l) {
            const QString code = st.text(3 + l).trimmed();
            if (code.isEmpty())
                break;
            r.path += code;
        }
        out.append(r);
    }
    return out;
}

// The value field must be a column of the values table: it is named in SQL.
void checkField(const QStringList &tableColumns, const QString &table, const QString &field, const QString &caption)
{
    for (const QString &c : tableColumns)
        if (c.compare(field, Qt::CaseInsensitive) == 0)
            return;
    throw SimpleStatementError(QStringLiteral("列“%1”的取值字段“%2”不是%3的列").arg(caption, field, table));
}

// Expressions are template data over the ledger row: no statement of their
// own, no other table.
QString expressionProblem(db::Database &db, const QString &expression)
{
    static const QRegularExpression forbidden(QStringLiteral("\\b(select|from|insert|update|delete|drop|into)\\b|;"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (forbidden.match(expression).hasMatch())
        return QStringLiteral("只能是分类帐（FLZ）各列的表达式");
    try {
        db::jet::prepare(db, "SELECT (" + expression + app::ledgerSql(db, ") FROM {FLZ} WHERE 1 = 0"));
    } catch (const db::DbError &e) {
        return e.message();
    }
    return {};
}

QByteArray columnBytes(sqlite3_stmt *st, int i)
{
    const char *t = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
    return t ? QByteArray::fromRawData(t, sqlite3_column_bytes(st, i)) : QByteArray();
}

// The ledger values the items need, from one read of the ledger for all
// the months and both statements: a value per month, expression and
// account (by their numbers), or none.
struct LedgerValues {
    int expressions = 0, accounts = 0;
    std::vector<std::optional<double>> values;
    const std::optional<double> &at(int month, int expression, int account) const
    {
        return values[(size_t(month) * expressions + expression) * accounts + account];
    }
};

LedgerValues ledgerValues(db::Database &db, QHash<QString, QString> &translated, const QStringList &expressions,
                          const QStringList &months, const QStringList &accounts)
{
    LedgerValues out;
    out.expressions = int(expressions.size());
    out.accounts = int(accounts.size());
    out.values.resize(size_t(months.size()) * out.expressions * out.accounts);
    if (expressions.isEmpty() || months.isEmpty() || accounts.isEmpty())
        return out;
    QStringList columns, marks;
    for (const QString &e : expressions)
        columns << "(" + e + ")";
    for (int i = 0; i < months.size(); ++i)
        marks << "?";
    // The template's expressions go through the Jet translator once.
    const QString jet = "SELECT YF, KMBH, " + columns.join(", ") + app::ledgerSql(db, " FROM {FLZ} WHERE YF IN (") + marks.join(", ") + ")";
    auto known = translated.constFind(jet);
    if (known == translated.constEnd()) {
        db::jet::Translation t = db::jet::Translator(&db).translate(jet);
        if (t.statements.size() != 1)
            throw db::DbError(QStringLiteral("取数公式不能翻译为一条查询"), jet);
        known = translated.insert(jet, t.statements.front());
    }
    QHash<QByteArray, int> monthNumber, accountNumber;
    for (int i = 0; i < months.size(); ++i)
        monthNumber.insert(months[i].toUtf8(), i);
    for (int i = 0; i < accounts.size(); ++i)
        accountNumber.insert(accounts[i].toUtf8(), i);
    auto st = db.prepare(*known);
    for (int i = 0; i < months.size(); ++i)
        st.bind(i + 1, months[i]);
    sqlite3_stmt *h = st.handle();
    while (st.next()) {
        auto account = accountNumber.constFind(columnBytes(h, 1));
        if (account == accountNumber.constEnd())
            continue;
        auto month = monthNumber.constFind(columnBytes(h, 0));
        if (month == monthNumber.constEnd())
            continue;
        for (int e = 0; e < out.expressions; ++e) {
            std::optional<double> &slot =
                out.values[(size_t(*month) * out.expressions + e) * out.accounts + *account];
            // No value (null or empty) leaves the item at 0; the first row counts.
            if (slot)
                continue;
            const int type = sqlite3_column_type(h, 2 + e);
            if (type == SQLITE_NULL)
                continue;
            if (type != SQLITE_INTEGER && type != SQLITE_FLOAT && st.text(2 + e).trimmed().isEmpty())
                continue;
            slot = st.real(2 + e);
        }
    }
    return out;
}

QString footerText(double v)
{
    const double rounded = std::round(v * 100) / 100;
    return QString::number(rounded == 0 ? 0.0 : rounded, 'f', 2);
}

QString valuesTable(int bname)
{
    return bname == kBalanceSheet ? QStringLiteral("zjsbb2") : QStringLiteral("zjsbb3");
}

// What a statement's computation needs, found once for all months.
struct Plan {
    int bname = 0;
    QString table;
    QVector<ValueColumn> columns;
    int width = 0;  // value columns
    // Every value field of the table is written, as a fresh row would have
    // it: the first column naming a field fills it, the others stay 0.
    QStringList fields;
    QVector<int> fieldOfColumn, columnOfField;
    QVector<ItemRow> rows;
    QVector<QByteArray> paths;  // UTF-8, to compare with stored rows
    QVector<int> accountOf;
    QVector<int> expressionOf;  // [item * width + column], -1: 0
    // Balance sheet: each item's parent, items by level from the fifth up.
    QVector<int> parentOf;
    QVector<int> byLength[4];
    // Income statement: each item's section, and where each section's
    // total goes.
    QVector<int> sectionOf;
    int targetOf[10];
};

// Open while the connection it marks is: a reopened Database may get a
// new connection at the old one's address.
struct ConnectionMark {
    sqlite3 *handle = nullptr;
    bool open = true;
};

// One row of a values table as stored: the item's place, its field values.
struct StoredRow {
    qint64 rowid = 0;
    int bh = 0;
    QByteArray path;
    bool nulls = false;  // bh, path or a field of another type: never equal
};

} // namespace

// What the computations stored, while the project database has not
// changed since (here or through another connection): the next
// computation compares with it instead of reading the rows back, and
// zsets and zsets2 show from it.
struct SimpleStatements::Computed {
    std::shared_ptr<ConnectionMark> connection;
    unsigned version = 0;  // of the main database, after the commit
    struct Month {
        std::vector<StoredRow> rows;  // in rowid order
        std::vector<double> fields;   // [row * fields + field]
        std::vector<double> shown;    // [item * width + value column]
    };
    struct Table {
        QStringList fields;  // every value field, as the rows hold them
        int width = 0;       // value columns
        QHash<QString, int> rowOfPath;  // the first item of each path
        QHash<QString, Month> months;
    } tables[2];
};

namespace {

void closeMark(void *p)
{
    auto *mark = static_cast<std::shared_ptr<ConnectionMark> *>(p);
    (*mark)->open = false;
    delete mark;
}

void markFunction(sqlite3_context *context, int, sqlite3_value **)
{
    sqlite3_result_null(context);
}

// A mark that closes with the connection: SQLite drops a function
// registered on it when it closes, or when the name is registered again.
std::shared_ptr<ConnectionMark> markConnection(sqlite3 *handle, const void *owner)
{
    auto mark = std::make_shared<ConnectionMark>();
    mark->handle = handle;
    const QByteArray name = "ad_simple_statements_" + QByteArray::number(quintptr(owner), 16);
    auto *held = new std::shared_ptr<ConnectionMark>(mark);
    if (sqlite3_create_function_v2(handle, name.constData(), 0, SQLITE_UTF8, held, markFunction, nullptr, nullptr,
                                   closeMark) != SQLITE_OK)
        mark->open = false;  // xDestroy has run: nothing is kept
    return mark;
}

// The version of the main database: it moves with every commit to it,
// this connection's or another's (the pragma starts a read, which sees the
// others').
unsigned mainVersion(db::Database &db)
{
    db.scalar("PRAGMA main.data_version");
    unsigned v = 0;
    sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_DATA_VERSION, &v);
    return v;
}

Plan plan(db::Database &db, int bname, const QVector<SimpleColumn> &columns, bool ownSection,
          QStringList &expressions, QStringList &accounts, QHash<QString, int> &accountNumber)
{
    Plan p;
    p.bname = bname;
    p.table = valuesTable(bname);
    p.columns = valueColumns(columns);
    p.width = int(p.columns.size());
    if (p.columns.isEmpty())
        return p;
    const QStringList tableColumns = db.columns(p.table);
    for (const ValueColumn &c : p.columns)
        checkField(tableColumns, p.table, c.field, c.caption);
    for (const QString &c : tableColumns)
        if (c.compare("yf", Qt::CaseInsensitive) && c.compare("bh", Qt::CaseInsensitive) &&
            c.compare("kmbh", Qt::CaseInsensitive))
            p.fields << c;
    p.columnOfField.fill(-1, p.fields.size());
    for (int c = 0; c < p.width; ++c)
        for (int f = 0; f < p.fields.size(); ++f)
            if (p.fields[f].compare(p.columns[c].field, Qt::CaseInsensitive) == 0) {
                p.fieldOfColumn << f;
                if (p.columnOfField[f] < 0)
                    p.columnOfField[f] = c;
                break;
            }

    p.rows = itemRows(db, bname);
    const int n = int(p.rows.size());
    QHash<QString, int> byPath;
    for (int i = 0; i < n; ++i) {
        byPath.insert(p.rows[i].path, i);
        p.paths << p.rows[i].path.toUtf8();
    }
    // The expression each item reads in each column, numbered; the
    // accounts numbered too.
    p.accountOf.fill(-1, n);
    p.expressionOf.fill(-1, n * p.width);
    for (int i = 0; i < n; ++i) {
        const ItemRow &r = p.rows[i];
        if (r.gs1.isEmpty())
            continue;
        auto known = accountNumber.constFind(r.gs1);
        if (known == accountNumber.constEnd()) {
            known = accountNumber.insert(r.gs1, int(accounts.size()));
            accounts << r.gs1;
        }
        p.accountOf[i] = *known;
        for (int c = 0; c < p.width; ++c) {
            QString expression;
            if (bname == kBalanceSheet) {
                const QString side = r.path.left(2);
                const int which = side == "01" || side == "03" ? 1 : side == "02" ? 2 : 0;
                expression = p.columns[c].expressions[which];
            } else {
                expression = p.columns[c].expressions[r.adddel == "-" ? 0 : 1];
            }
            if (expression.trimmed().isEmpty())
                continue;  // 0
            int e = int(expressions.indexOf(expression));
            if (e < 0) {
                e = int(expressions.size());
                expressions << expression;
            }
            p.expressionOf[i * p.width + c] = e;
        }
    }
    // Each item's parent (balance sheet) or section top item (income
    // statement).
    p.parentOf.fill(-1, n);
    p.sectionOf.fill(-1, n);
    std::fill(std::begin(p.targetOf), std::end(p.targetOf), -1);
    for (int i = 0; i < n; ++i) {
        const QString &path = p.rows[i].path;
        if (bname == kBalanceSheet) {
            if (path.size() >= 4 && path.size() <= 10) {
                p.parentOf[i] = byPath.value(path.left(path.size() - 2), -1);
                p.byLength[(10 - path.size()) / 2].append(i);
            }
        } else if (path.size() >= 2 && path.at(0) == '0' && path.at(1) >= '1' && path.at(1) <= '9') {
            p.sectionOf[i] = path.at(1).digitValue();
        }
    }
    if (bname == kIncomeStatement)
        for (int s = 1; s <= 9; ++s)
            p.targetOf[s] = byPath.value("0" + QString::number(ownSection ? s : s + 1), -1);
    return p;
}

// The item values of one month: values[item * width + column].
std::vector<double> monthValues(const Plan &p, const LedgerValues &ledger, int month)
{
    const int n = int(p.rows.size()), width = p.width;
    std::vector<double> values(size_t(n) * width, 0.0);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < width; ++c) {
            const int e = p.expressionOf[i * width + c];
            if (e < 0)
                continue;
            const std::optional<double> &v = ledger.at(month, e, p.accountOf[i]);
            if (!v)
                continue;  // no ledger row: stays 0
            // Balance-sheet items carry their sign in the stored value; the
            // income statement applies signs in its section totals.
            values[i * width + c] = p.bname == kBalanceSheet && p.rows[i].adddel == "-" ? -*v : *v;
        }

    if (p.bname == kBalanceSheet) {
        // Roll-up from the fifth level: a parent still at 0 takes the sum of
        // its sub-items, level by level up to the sides.
        std::vector<double> sums(values.size());
        std::vector<char> summed(n);
        for (const QVector<int> &level : p.byLength) {
            std::fill(sums.begin(), sums.end(), 0.0);
            std::fill(summed.begin(), summed.end(), 0);
            for (int i : level)
                if (p.parentOf[i] >= 0) {
                    summed[p.parentOf[i]] = 1;
                    for (int c = 0; c < width; ++c)
                        sums[p.parentOf[i] * width + c] += values[i * width + c];
                }
            for (int q = 0; q < n; ++q)
                if (summed[q])
                    for (int c = 0; c < width; ++c)
                        if (values[q * width + c] == 0)
                            values[q * width + c] = sums[q * width + c];
        }
    } else {
        // Section totals: a 利润表 carries each section's signed total to the
        // next top item, a 收入支出表 to the section's own top item.
        for (int c = 0; c < width; ++c)
            for (int s = 1; s <= 9; ++s) {
                double total = 0;
                for (int i = 0; i < n; ++i)
                    if (p.sectionOf[i] == s)
                        total += p.rows[i].adddel == "-" ? -values[i * width + c] : values[i * width + c];
                if (p.targetOf[s] >= 0)
                    values[p.targetOf[s] * width + c] = total;
            }
    }
    return values;
}

double fieldValue(const Plan &p, const std::vector<double> &values, int item, int field)
{
    const int c = p.columnOfField[field];
    return c < 0 ? 0.0 : values[size_t(item) * p.width + c];
}

// Brings the stored rows of the months to the computed values: a month's
// rows are compared in order with its items, and only rows that differ
// are updated, missing ones inserted, left-over ones deleted. The rows end
// as a fresh write would leave them, in the same order. Months the table
// does not know yet are read from the database.
void storeMonths(db::Database &db, const Plan &p, const QStringList &months,
                 const std::vector<std::vector<double>> &values, SimpleStatements::Computed::Table &known)
{
    using Month = SimpleStatements::Computed::Month;
    const int fieldCount = int(p.fields.size());
    if (known.fields != p.fields) {
        known.months.clear();
        known.fields = p.fields;
    }
    QStringList fields, marks, sets;
    for (int f = 0; f < fieldCount; ++f) {
        fields << db::quoteIdentifier(p.fields[f]);
        marks << QStringLiteral("?%1").arg(f + 4);
        sets << QStringLiteral("%1 = ?%2").arg(fields.last()).arg(f + 4);
    }
    QStringList unreadMarks;
    QVariantList unreadMonths;
    for (const QString &m : months)
        if (!known.months.contains(m)) {
            unreadMarks << QStringLiteral("?%1").arg(unreadMarks.size() + 1);
            unreadMonths << m;
        }
    // Pointers taken once every month is in: the hash moves its values as it grows.
    for (const QVariant &m : unreadMonths)
        known.months[m.toString()];
    QHash<QByteArray, Month *> unread;
    for (const QVariant &m : unreadMonths)
        unread.insert(m.toString().toUtf8(), &known.months[m.toString()]);
    if (!unread.isEmpty()) {
        auto st = db.prepare("SELECT rowid, yf, bh, kmbh" + (fields.isEmpty() ? QString() : ", " + fields.join(", ")) +
                             " FROM " + p.table + " WHERE yf IN (" + unreadMarks.join(", ") + ") ORDER BY yf, bh, rowid");
        st.bindAll(unreadMonths);
        sqlite3_stmt *h = st.handle();
        while (st.next()) {
            Month *month = unread.value(columnBytes(h, 1));
            if (!month)
                continue;
            StoredRow r;
            r.rowid = sqlite3_column_int64(h, 0);
            r.nulls = sqlite3_column_type(h, 2) != SQLITE_INTEGER || sqlite3_column_type(h, 3) != SQLITE_TEXT;
            r.bh = int(sqlite3_column_int64(h, 2));
            const QByteArray path = columnBytes(h, 3);
            r.path = QByteArray(path.constData(), path.size());
            for (int f = 0; f < fieldCount; ++f) {
                const int type = sqlite3_column_type(h, 4 + f);
                if (type != SQLITE_FLOAT && type != SQLITE_INTEGER)
                    r.nulls = true;
                month->fields.push_back(sqlite3_column_double(h, 4 + f));
            }
            month->rows.push_back(std::move(r));
        }
    }

    std::optional<db::Statement> insert, update, remove;
    auto bindRow = [&](db::Statement &st, int item, const std::vector<double> &v) {
        sqlite3_stmt *h = st.handle();
        sqlite3_bind_int64(h, 2, p.rows[item].bh);
        const QByteArray &path = p.paths[item];
        sqlite3_bind_text(h, 3, path.constData(), int(path.size()), SQLITE_STATIC);
        for (int f = 0; f < fieldCount; ++f)
            sqlite3_bind_double(h, 4 + f, fieldValue(p, v, item, f));
    };
    const int n = int(p.rows.size());
    for (int m = 0; m < months.size(); ++m) {
        const std::vector<double> &v = values[m];
        Month &month = known.months[months[m]];
        std::vector<StoredRow> &rows = month.rows;
        // Rows in rowid order keep a fresh write's order among equal bh.
        if (!std::is_sorted(rows.begin(), rows.end(), [](const StoredRow &a, const StoredRow &b) {
                return a.rowid < b.rowid;
            })) {
            std::vector<size_t> order(rows.size());
            for (size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rows[a].rowid < rows[b].rowid; });
            std::vector<StoredRow> sorted;
            std::vector<double> sortedFields;
            for (size_t i : order) {
                sorted.push_back(rows[i]);
                sortedFields.insert(sortedFields.end(), month.fields.begin() + i * fieldCount,
                                    month.fields.begin() + (i + 1) * fieldCount);
            }
            rows.swap(sorted);
            month.fields.swap(sortedFields);
        }
        const int stored = int(rows.size());
        month.fields.resize(size_t(std::max(stored, n)) * fieldCount);
        for (int i = 0; i < n; ++i) {
            double *now = month.fields.data() + size_t(i) * fieldCount;
            if (i < stored) {
                StoredRow &r = rows[i];
                bool same = !r.nulls && r.bh == p.rows[i].bh && r.path == p.paths[i];
                for (int f = 0; same && f < fieldCount; ++f)
                    same = now[f] == fieldValue(p, v, i, f);
                if (same)
                    continue;
                if (!update)
                    update.emplace(db.prepare("UPDATE " + p.table + " SET bh = ?2, kmbh = ?3" +
                                              (sets.isEmpty() ? QString() : ", " + sets.join(", ")) +
                                              " WHERE rowid = ?1"));
                update->reset();
                sqlite3_bind_int64(update->handle(), 1, r.rowid);
                bindRow(*update, i, v);
                update->run();
            } else {
                if (!insert)
                    insert.emplace(db.prepare("INSERT INTO " + p.table + " (yf, bh, kmbh" +
                                              (fields.isEmpty() ? QString() : ", " + fields.join(", ")) +
                                              ") VALUES (?1, ?2, ?3" +
                                              (marks.isEmpty() ? QString() : ", " + marks.join(", ")) + ")"));
                insert->reset();
                const QByteArray yf = months[m].toUtf8();
                sqlite3_bind_text(insert->handle(), 1, yf.constData(), int(yf.size()), SQLITE_TRANSIENT);
                bindRow(*insert, i, v);
                insert->run();
                rows.push_back({sqlite3_last_insert_rowid(db.handle()), 0, {}, false});
            }
            StoredRow &r = rows[i];
            r.bh = p.rows[i].bh;
            r.path = p.paths[i];
            r.nulls = false;
            for (int f = 0; f < fieldCount; ++f)
                now[f] = fieldValue(p, v, i, f);
        }
        for (int i = n; i < stored; ++i) {
            if (!remove)
                remove.emplace(db.prepare("DELETE FROM " + p.table + " WHERE rowid = ?1"));
            remove->reset();
            sqlite3_bind_int64(remove->handle(), 1, rows[i].rowid);
            remove->run();
        }
        rows.resize(n);
        month.fields.resize(size_t(n) * fieldCount);

        // As showValues would read them back: a column shows its field, the
        // first row of a path counts.
        month.shown.resize(size_t(n) * p.width);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < p.width; ++c)
                month.shown[size_t(i) * p.width + c] = fieldValue(p, v, i, p.fieldOfColumn[c]);
    }
    known.width = p.width;
    known.rowOfPath.clear();
    for (int i = 0; i < n; ++i)
        if (!known.rowOfPath.contains(p.rows[i].path))
            known.rowOfPath.insert(p.rows[i].path, i);
}

} // namespace

void SimpleStatements::compute(const QVector<int> &bnames, const QStringList &months)
{
    if (months.isEmpty())
        return;
    std::shared_ptr<Computed> known = std::move(m_computed);
    db::Transaction tx(m_db);
    const bool ownSection = bnames.contains(kIncomeStatement) && kind() != 0;
    QStringList expressions, accounts;
    QHash<QString, int> accountNumber;
    std::vector<Plan> plans;
    for (int bname : bnames) {
        Plan p = plan(m_db, bname, columns(bname), ownSection, expressions, accounts, accountNumber);
        if (!p.columns.isEmpty())
            plans.push_back(std::move(p));
    }
    if (plans.empty())
        return;
    const LedgerValues ledger = ledgerValues(m_db, m_translated, expressions, months, accounts);

    // What was stored counts only while nothing has been written since, on
    // the same connection.
    std::shared_ptr<ConnectionMark> mark;
    if (known && known->connection->open && known->connection->handle == m_db.handle())
        mark = known->connection;
    if (!mark || known->version != mainVersion(m_db)) {
        known = std::make_shared<Computed>();
        known->connection = mark ? mark : markConnection(m_db.handle(), this);
    }
    for (const Plan &p : plans) {
        std::vector<std::vector<double>> values;
        values.reserve(months.size());
        for (int m = 0; m < months.size(); ++m)
            values.push_back(monthValues(p, ledger, m));
        storeMonths(m_db, p, months, values, known->tables[p.bname - 1]);
    }
    tx.commit();
    // Kept only when committed: inside a caller's transaction the rows
    // could still be rolled back.
    if (sqlite3_get_autocommit(m_db.handle())) {
        known->version = mainVersion(m_db);
        m_computed = known;
    }
}

void SimpleStatements::computeMonths(const QStringList &months)
{
    compute({kBalanceSheet, kIncomeStatement}, months);
}

void SimpleStatements::zbbyfqs(const QString &month)
{
    compute({kBalanceSheet}, {month});
}

void SimpleStatements::zbbyfqs2(const QString &month)
{
    compute({kIncomeStatement}, {month});
}

bool SimpleStatements::computedValues(int bname, const QString &month,
                                      const std::function<void(const QHash<QString, int> &, const double *, int)> &use)
{
    if (!m_computed)
        return false;
    const Computed::Table &t = m_computed->tables[bname - 1];
    auto it = t.months.constFind(month);
    if (it == t.months.constEnd())
        return false;
    if (!m_computed->connection->open || m_computed->connection->handle != m_db.handle() ||
        m_computed->version != mainVersion(m_db)) {
        m_computed.reset();
        return false;
    }
    use(t.rowOfPath, it->shown.data(), t.width);
    return true;
}

namespace {

// Puts the values of each item's path into the tree below `parent`;
// `path` holds the parent's path.
void fillValues(SimpleItem &parent, QString &path, const QHash<QString, int> &rowOfPath, const double *values,
                int width)
{
    for (const auto &child : parent.children) {
        SimpleItem &item = *child;
        const qsizetype at = path.size();
        path += item.code;
        item.values.fill(std::nullopt, width);
        auto row = rowOfPath.constFind(path);
        if (row != rowOfPath.constEnd())
            for (int c = 0; c < width; ++c)
                item.values[c] = values[size_t(*row) * width + c];
        fillValues(item, path, rowOfPath, values, width);
        path.truncate(at);
    }
}

} // namespace

int SimpleStatements::showValues(int bname, const QString &month, SimpleItem &root)
{
    QString path = root.path();
    int width = 0;
    // Items and rows meet by their level path, which the computation stored.
    auto fill = [&](const QHash<QString, int> &rowOfPath, const double *values, int w) {
        width = w;
        fillValues(root, path, rowOfPath, values, w);
    };
    if (computedValues(bname, month, fill))
        return width;

    const QVector<ValueColumn> columnsOf = valueColumns(columns(bname));
    width = int(columnsOf.size());
    QHash<QString, int> rowOfPath;
    std::vector<double> values;
    if (!columnsOf.isEmpty()) {
        QStringList fields;
        // The fields were checked when the month was computed; quoted all the same.
        for (const ValueColumn &c : columnsOf)
            fields << db::quoteIdentifier(c.field);
        auto st = m_db.prepare("SELECT kmbh, " + fields.join(", ") + " FROM " + valuesTable(bname) +
                               " WHERE yf = ?1 ORDER BY bh");
        st.bind(1, month);
        while (st.next()) {
            const QString kmbh = st.text(0);
            if (rowOfPath.contains(kmbh))
                continue;
            rowOfPath.insert(kmbh, int(values.size() / width));
            for (int c = 0; c < width; ++c)
                values.push_back(st.real(1 + c));
        }
    }
    fill(rowOfPath, values.data(), width);
    return width;
}

QStringList SimpleStatements::zsets(const QString &month, SimpleItem &root)
{
    const int n = showValues(kBalanceSheet, month, root);
    QStringList footers;
    SimpleItem *assets = findByPath(root, "01");
    SimpleItem *claims = findByPath(root, "02");
    for (int c = 0; c < n; ++c) {
        const double a = assets && c < assets->values.size() ? assets->values[c].value_or(0) : 0;
        const double b = claims && c < claims->values.size() ? claims->values[c].value_or(0) : 0;
        footers << footerText(a - b);
    }
    return footers;
}

void SimpleStatements::zsets2(const QString &month, SimpleItem &root)
{
    showValues(kIncomeStatement, month, root);
}

// ---- templates

void SimpleStatements::ensureSystem()
{
    if (m_db.isAttached("mhsys"))
        return;
    if (m_systemPath.isEmpty())
        throw SimpleStatementError(QStringLiteral("找不到系统库"));
    m_db.attach(m_systemPath, "mhsys");
}

QStringList SimpleStatements::templateNames()
{
    ensureSystem();
    QStringList out;
    for (const QVariantList &r : m_db.rows("SELECT mbmc FROM mhsys.zjsbbmbname ORDER BY bh"))
        out << r[0].toString();
    return out;
}

void SimpleStatements::loadTemplate(const QString &name)
{
    if (name.isEmpty())
        return;
    ensureSystem();
    // Every expression and value field is checked before anything is written.
    for (const QVariantList &r : m_db.rows("SELECT bname, bt, hzzdname, lqsgs1, lqsgs2, lqsgs3, qslbh "
                                           "FROM mhsys.zjsbbSYSbt WHERE mbmc = ?1 ORDER BY bname, bh",
                                           {name})) {
        if (r[6].toString().trimmed().isEmpty())
            continue;
        const QString caption = r[1].toString();
        try {
            const QString table = valuesTable(r[0].toInt());
            checkField(m_db.columns(table), table, r[2].toString().trimmed(), caption);
        } catch (const SimpleStatementError &e) {
            throw SimpleStatementError(QStringLiteral("报表模板“%1”：%2").arg(name, e.message()));
        }
        for (int i = 3; i <= 5; ++i) {
            const QString expression = r[i].toString();
            if (expression.trimmed().isEmpty())
                continue;
            const QString problem = expressionProblem(m_db, expression);
            if (!problem.isEmpty())
                throw SimpleStatementError(QStringLiteral("报表模板“%1”列“%2”的取数公式有误：%3\n%4")
                                               .arg(name, caption, expression, problem));
        }
    }
    const QString items = "bname, BLX, bh, bt, gs1, gs2, adddel, lx, QSH, cc1, cc2, cc3, cc4, cc5, cc6, cc7, mbmc";
    const QString cols = "bname, blx, bh, bt, wide, qslbh, hzzdname, lqsgs, lqsgs1, lqsgs2, lqsgs3, mbmc";
    db::Transaction tx(m_db);
    m_db.exec("DELETE FROM zjsbb1");
    m_db.exec("DELETE FROM zjsbb2");
    m_db.exec("DELETE FROM zjsbbbt1");
    m_db.execute("INSERT INTO zjsbb1 (" + items + ") SELECT " + items + " FROM mhsys.zjsbbSYS WHERE mbmc = ?1", {name});
    m_db.execute("INSERT INTO zjsbbbt1 (" + cols + ") SELECT " + cols + " FROM mhsys.zjsbbSYSbt WHERE mbmc = ?1", {name});
    m_db.exec("DELETE FROM zjsbblx");
    m_db.execute("INSERT INTO zjsbblx (mbmc, lx) SELECT mbmc, lx FROM mhsys.zjsbbmbname WHERE mbmc = ?1", {name});
    tx.commit();
}

} // namespace ad::reports
