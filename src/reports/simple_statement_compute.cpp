// The month values of the simple statements (zjsbb2, zjsbb3) and the
// template load. Item values come from the month's ledger rows through the
// columns' expressions; balance-sheet groups take the sum of their sub-items,
// the top items of the income statement take section totals.
#include "reports/simple_statement.h"

#include "platform/db/jet_translator.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <optional>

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
void checkField(db::Database &db, const QString &table, const QString &field, const QString &caption)
{
    for (const QString &c : db.columns(table))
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
        db::jet::prepare(db, "SELECT (" + expression + ") FROM FLZ WHERE 1 = 0");
    } catch (const db::DbError &e) {
        return e.message();
    }
    return {};
}

// The ledger values the items need, from one read of the ledger for all
// the months: per month and expression, a value per account (by its
// number in `accounts`) or none.
using LedgerValues = QHash<QString, QVector<QVector<std::optional<double>>>>;

LedgerValues ledgerValues(db::Database &db, QHash<QString, QString> &translated, const QStringList &expressions,
                          const QStringList &months, const QHash<QString, int> &accounts)
{
    LedgerValues out;
    for (const QString &m : months)
        out[m] = QVector<QVector<std::optional<double>>>(
            expressions.size(), QVector<std::optional<double>>(accounts.size()));
    if (expressions.isEmpty() || months.isEmpty())
        return out;
    QStringList columns, marks;
    for (const QString &e : expressions)
        columns << "(" + e + ")";
    for (int i = 0; i < months.size(); ++i)
        marks << "?";
    // The template's expressions go through the Jet translator once.
    const QString jet = "SELECT YF, KMBH, " + columns.join(", ") + " FROM FLZ WHERE YF IN (" + marks.join(", ") + ")";
    auto known = translated.constFind(jet);
    if (known == translated.constEnd()) {
        db::jet::Translation t = db::jet::Translator(&db).translate(jet);
        if (t.statements.size() != 1)
            throw db::DbError(QStringLiteral("取数公式不能翻译为一条查询"), jet);
        known = translated.insert(jet, t.statements.front());
    }
    auto st = db.prepare(*known);
    for (int i = 0; i < months.size(); ++i)
        st.bind(i + 1, months[i]);
    while (st.next()) {
        auto account = accounts.constFind(st.text(1));
        if (account == accounts.constEnd())
            continue;
        auto month = out.find(st.text(0));
        if (month == out.end())
            continue;
        for (int e = 0; e < expressions.size(); ++e) {
            std::optional<double> &slot = (*month)[e][*account];
            // No value (null or empty) leaves the item at 0; the first row counts.
            if (slot || st.isNull(2 + e) || st.text(2 + e).trimmed().isEmpty())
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

} // namespace

void SimpleStatements::computeInto(int bname, const QStringList &months)
{
    const QVector<ValueColumn> columnsOf = valueColumns(columns(bname));
    if (columnsOf.isEmpty() || months.isEmpty())
        return;
    const QString table = bname == kBalanceSheet ? QStringLiteral("zjsbb2") : QStringLiteral("zjsbb3");
    for (const ValueColumn &c : columnsOf)
        checkField(m_db, table, c.field, c.caption);
    const QVector<ItemRow> rows = itemRows(m_db, bname);
    QHash<QString, int> byPath;
    for (int i = 0; i < rows.size(); ++i)
        byPath.insert(rows[i].path, i);
    const bool ownSection = bname == kIncomeStatement && kind() != 0;

    // The expression each item reads in each column, numbered; the
    // accounts numbered too.
    QStringList expressions;
    QHash<QString, int> accounts;
    QVector<int> accountOf(rows.size(), -1);
    QVector<QVector<int>> expressionOf(rows.size(), QVector<int>(columnsOf.size(), -1));
    for (int i = 0; i < rows.size(); ++i) {
        const ItemRow &r = rows[i];
        if (r.gs1.isEmpty())
            continue;
        accountOf[i] = accounts.contains(r.gs1) ? accounts.value(r.gs1) : int(accounts.size());
        accounts.insert(r.gs1, accountOf[i]);
        for (int c = 0; c < columnsOf.size(); ++c) {
            QString expression;
            if (bname == kBalanceSheet) {
                const QString side = r.path.left(2);
                const int which = side == "01" || side == "03" ? 1 : side == "02" ? 2 : 0;
                expression = columnsOf[c].expressions[which];
            } else {
                expression = columnsOf[c].expressions[r.adddel == "-" ? 0 : 1];
            }
            if (expression.trimmed().isEmpty())
                continue;  // 0
            int e = int(expressions.indexOf(expression));
            if (e < 0) {
                e = int(expressions.size());
                expressions << expression;
            }
            expressionOf[i][c] = e;
        }
    }
    // Each item's parent (balance sheet) or section top item (income
    // statement), found once for all months.
    QVector<int> parentOf(rows.size(), -1);
    QVector<int> byLength[6];  // items by path length 10, 8, 6, 4
    QVector<int> sectionOf(rows.size(), -1);
    QVector<int> targetOf(10, -1);  // section n's total goes to this item
    for (int i = 0; i < rows.size(); ++i) {
        const QString &path = rows[i].path;
        if (bname == kBalanceSheet) {
            if (path.size() >= 4 && path.size() <= 10) {
                parentOf[i] = byPath.value(path.left(path.size() - 2), -1);
                byLength[(10 - path.size()) / 2].append(i);
            }
        } else if (path.size() >= 2 && path.at(0) == '0' && path.at(1) >= '1' && path.at(1) <= '9') {
            sectionOf[i] = path.at(1).digitValue();
        }
    }
    if (bname == kIncomeStatement)
        for (int n = 1; n <= 9; ++n)
            targetOf[n] = byPath.value("0" + QString::number(ownSection ? n : n + 1), -1);

    const LedgerValues ledger = ledgerValues(m_db, m_translated, expressions, months, accounts);

    db::Transaction tx(m_db);
    QStringList fields{"yf", "bh", "kmbh"};
    QStringList marks{"?1", "?2", "?3"};
    for (int c = 0; c < columnsOf.size(); ++c) {
        fields << db::quoteIdentifier(columnsOf[c].field);
        marks << QStringLiteral("?%1").arg(c + 4);
    }
    {
        QStringList monthMarks;
        QVariantList monthValues;
        for (int i = 0; i < months.size(); ++i) {
            monthMarks << QStringLiteral("?%1").arg(i + 1);
            monthValues << months[i];
        }
        m_db.execute("DELETE FROM " + table + " WHERE yf IN (" + monthMarks.join(", ") + ")", monthValues);
    }
    auto insert = m_db.prepare("INSERT INTO " + table + " (" + fields.join(", ") + ") VALUES (" + marks.join(", ") + ")");
    const int width = int(columnsOf.size());
    for (const QString &month : months) {
        const auto &read = ledger[month];
        // values[i * width + c]: item i, value column c; every row starts at 0.
        QVector<double> values(rows.size() * width, 0.0);
        for (int i = 0; i < rows.size(); ++i)
            for (int c = 0; c < width; ++c) {
                const int e = expressionOf[i][c];
                if (e < 0)
                    continue;
                const std::optional<double> &v = read[e][accountOf[i]];
                if (!v)
                    continue;  // no ledger row: stays 0
                // Balance-sheet items carry their sign in the stored value;
                // the income statement applies signs in its section totals.
                values[i * width + c] = bname == kBalanceSheet && rows[i].adddel == "-" ? -*v : *v;
            }

        if (bname == kBalanceSheet) {
            // Roll-up from the fifth level: a parent still at 0 takes the sum
            // of its sub-items, level by level up to the sides.
            QVector<double> sums(rows.size() * width);
            QVector<bool> summed(rows.size());
            for (const QVector<int> &level : byLength) {
                sums.fill(0);
                summed.fill(false);
                for (int i : level)
                    if (parentOf[i] >= 0) {
                        summed[parentOf[i]] = true;
                        for (int c = 0; c < width; ++c)
                            sums[parentOf[i] * width + c] += values[i * width + c];
                    }
                for (int p = 0; p < rows.size(); ++p)
                    if (summed[p])
                        for (int c = 0; c < width; ++c)
                            if (values[p * width + c] == 0)
                                values[p * width + c] = sums[p * width + c];
            }
        } else {
            // Section totals: a 利润表 carries each section's signed total to
            // the next top item, a 收入支出表 to the section's own top item.
            for (int c = 0; c < width; ++c)
                for (int n = 1; n <= 9; ++n) {
                    double total = 0;
                    for (int i = 0; i < rows.size(); ++i)
                        if (sectionOf[i] == n)
                            total += rows[i].adddel == "-" ? -values[i * width + c] : values[i * width + c];
                    if (targetOf[n] >= 0)
                        values[targetOf[n] * width + c] = total;
                }
        }

        const QVariant monthValue(month);
        for (int i = 0; i < rows.size(); ++i) {
            insert.reset();
            insert.bind(1, monthValue).bind(2, rows[i].bh).bind(3, rows[i].path);
            for (int c = 0; c < width; ++c)
                insert.bind(4 + c, values[i * width + c]);
            insert.run();
        }
    }
    tx.commit();
}

void SimpleStatements::computeMonths(const QStringList &months)
{
    db::Transaction tx(m_db);
    computeInto(kBalanceSheet, months);
    computeInto(kIncomeStatement, months);
    tx.commit();
}

void SimpleStatements::zbbyfqs(const QString &month)
{
    computeInto(kBalanceSheet, {month});
}

void SimpleStatements::zbbyfqs2(const QString &month)
{
    computeInto(kIncomeStatement, {month});
}

int SimpleStatements::showValues(int bname, const QString &month, SimpleItem &root)
{
    const QVector<ValueColumn> columnsOf = valueColumns(columns(bname));
    const QString table = bname == kBalanceSheet ? QStringLiteral("zjsbb2") : QStringLiteral("zjsbb3");
    QHash<QString, QVector<double>> byPath;
    if (!columnsOf.isEmpty()) {
        QStringList fields;
        // The fields were checked when the month was computed; quoted all the same.
        for (const ValueColumn &c : columnsOf)
            fields << db::quoteIdentifier(c.field);
        auto st = m_db.prepare("SELECT kmbh, " + fields.join(", ") + " FROM " + table + " WHERE yf = ?1 ORDER BY bh");
        st.bind(1, month);
        while (st.next()) {
            QVector<double> v;
            for (int c = 0; c < columnsOf.size(); ++c)
                v << st.real(1 + c);
            if (!byPath.contains(st.text(0)))
                byPath.insert(st.text(0), v);
        }
    }
    // Items and rows meet by their level path, which the computation stored.
    root.walk([&](const SimpleItem &constItem) {
        SimpleItem &item = const_cast<SimpleItem &>(constItem);
        item.values.fill(std::nullopt, columnsOf.size());
        auto it = byPath.constFind(item.path());
        if (it == byPath.constEnd())
            return;
        for (int c = 0; c < columnsOf.size(); ++c)
            item.values[c] = (*it)[c];
    });
    return int(columnsOf.size());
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
            checkField(m_db, r[0].toInt() == kBalanceSheet ? "zjsbb2" : "zjsbb3", r[2].toString().trimmed(), caption);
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
