#include "books/counterpart_analysis.h"

#include "app/voucher_key_index.h"
#include "ledger/account_levels.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QVarLengthArray>
#include <algorithm>
#include <tuple>
#include <cmath>
#include <sqlite3.h>

namespace ad::books {

namespace {

QString quoted(const QString &name)
{
    QString n = name;
    return '"' + n.replace('"', "\"\"") + '"';
}

bool sameCents(double a, double b) { return std::fabs(a - b) < 0.005; }

// A line of the voucher being laid out: where its first-level account
// stands and its amounts. The voucher's summaries lie in one buffer.
struct Line {
    bool base = false;                      // the base account's own
    int debitPlace = -1, creditPlace = -1;  // in the two lists, -1 in neither
    qsizetype summary = 0, summaryLength = 0;
    double debit = 0, credit = 0;
};

// A sheet row of that voucher: the summary of the line it comes from and its
// amounts by column (a few: the base amount and what matched it).
struct SheetRow {
    int line = 0;
    QVarLengthArray<std::pair<int, double>, 4> amounts;
    bool has(int column) const
    {
        for (const auto &a : amounts)
            if (a.first == column)
                return true;
        return false;
    }
    double value(int column) const
    {
        for (const auto &a : amounts)
            if (a.first == column)
                return a.second;
        return 0;
    }
};

} // namespace

std::pair<QString, QString> CounterpartAnalysis::firstLevel(const QString &code)
{
    const int length = ledger::AccountLevels::loadProject(m_db).rollupLengths().value(0, 0);
    const QString first = length > 0 ? code.left(length) : code;
    const QString name = m_db.scalar("SELECT KMMC FROM KMK WHERE KMBH = ?1", {first}).toString();
    return {first, name};
}

CounterpartAnalysis::Result CounterpartAnalysis::run(const QString &baseCode, const QString &from, const QString &to,
                                                     const std::function<void(const QString &)> &stage)
{
    auto status = [&](const char *text) {
        if (stage)
            stage(QString::fromUtf8(text));
    };
    Result r;
    std::tie(r.baseCode, r.baseName) = firstLevel(baseCode);
    if (r.baseName.isEmpty())
        r.baseName = r.baseCode;
    const int firstLength = int(r.baseCode.size());
    status("正在筛选数据，请稍候……");

    db::Transaction tx(m_db, db::Transaction::Immediate);
    for (const char *t : {"NewPZK0", "NewPZK1", "NewPZK2", "NewPZK3"})
        m_db.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(t));
    m_db.exec("CREATE TABLE NewPZK0 (PZRQ TEXT, PZBH TEXT, PZLX TEXT)");
    m_db.execute("INSERT INTO NewPZK0 SELECT DISTINCT PZRQ, PZBH, PZLX FROM pzk "
                 "WHERE PZRQ >= ?1 AND PZRQ <= ?2 AND substr(KMBH, 1, ?4) = ?3 AND PZBH IS NOT NULL "
                 "AND (coalesce(JFJE, 0) <> 0 OR coalesce(DFJE, 0) <> 0)",
                 {from.trimmed(), to.trimmed(), r.baseCode, firstLength});
    const QVector<QVariantList> first = m_db.rows("SELECT PZLX FROM NewPZK0 LIMIT 1");
    if (first.isEmpty())
        throw CounterpartRefused{QStringLiteral("未查询到相关记录!")};
    // Vouchers are told apart by type only when they carry one.
    const bool typed = !first[0].value(0).toString().isEmpty();
    // With the vouchers' key index, each voucher's lines are found by it, the
    // vouchers taken in the sheet's order: a busy account's vouchers are
    // still far fewer than the lines of the books, and NewPZK1 is then
    // written in the order the sheet is laid out in (the lines of a voucher
    // come in table order from its index, as from a scan).
    const bool byKey = typed && app::hasVoucherKeyIndex(m_db);
    if (byKey) {
        m_db.exec("CREATE INDEX NewPZK0_order ON NewPZK0 (PZRQ, length(PZBH), PZBH, PZLX)");
        m_db.exec("CREATE TABLE NewPZK1 AS SELECT pzk.*, CAST(NULL AS INTEGER) AS UseMark FROM NewPZK0 k CROSS JOIN pzk "
                  "WHERE pzk.PZRQ = k.PZRQ AND length(pzk.PZBH) = length(k.PZBH) AND pzk.PZBH = k.PZBH "
                  "AND pzk.PZLX = k.PZLX ORDER BY k.PZRQ, length(k.PZBH), k.PZBH, k.PZLX");
    } else {
        m_db.exec("CREATE INDEX NewPZK0_key ON NewPZK0 (PZRQ, PZBH, PZLX)");
        m_db.exec(QString("CREATE TABLE NewPZK1 AS SELECT pzk.*, CAST(NULL AS INTEGER) AS UseMark FROM pzk "
                          "WHERE EXISTS (SELECT 1 FROM NewPZK0 k WHERE k.PZRQ = pzk.PZRQ AND k.PZBH = pzk.PZBH") +
                  (typed ? " AND k.PZLX = pzk.PZLX" : "") + ")");
    }
    status("正在分析相关科目，请稍候……");

    // The first-level accounts on each side, the base's own left out.
    auto codesOn = [&](const char *side) {
        QSet<QString> codes;
        auto st = m_db.prepare(QStringLiteral("SELECT DISTINCT substr(coalesce(KMBH, ''), 1, ?1) FROM NewPZK1 "
                                              "WHERE CAST(coalesce(%1, 0) AS REAL) <> 0")
                                   .arg(side));
        st.bind(1, firstLength);
        while (st.next())
            if (st.text(0) != r.baseCode)
                codes.insert(st.text(0));
        return codes;
    };
    const QSet<QString> debitCodes = codesOn("JFJE"), creditCodes = codesOn("DFJE");
    QStringList d(debitCodes.begin(), debitCodes.end()), c(creditCodes.begin(), creditCodes.end());
    std::sort(d.begin(), d.end());
    std::sort(c.begin(), c.end());

    // Shared counterparts stand equally far from the base pair on both sides.
    QStringList shared, debitOrder, creditOrder;
    for (const QString &code : d)
        if (creditCodes.contains(code))
            shared << code;
    for (auto it = shared.crbegin(); it != shared.crend(); ++it)
        debitOrder << *it;
    creditOrder = debitOrder;
    for (const QString &code : d)
        if (!creditCodes.contains(code))
            debitOrder << code;
    for (const QString &code : c)
        if (!debitCodes.contains(code))
            creditOrder << code;

    // Columns are named by the account's name; a name that two accounts share
    // gets the code added so that every column stays apart.
    QHash<QString, QString> names;
    QHash<QString, int> nameUse;
    nameUse[r.baseName] = 1;
    QStringList all = d + c;
    all.removeDuplicates();
    std::sort(all.begin(), all.end());
    for (const QString &code : all) {
        QString name = m_db.scalar("SELECT KMMC FROM KMK WHERE KMBH = ?1", {code}).toString();
        if (name.isEmpty())
            name = code;
        int &used = nameUse[name];
        names[code] = used++ ? name + code : name;
    }
    r.baseDebit = QStringLiteral("借方_") + r.baseName;
    r.baseCredit = QStringLiteral("贷方_") + r.baseName;
    auto counterpart = [&](const QString &code) {
        return Counterpart{code, names[code], QStringLiteral("借方_") + names[code], QStringLiteral("贷方_") + names[code]};
    };
    for (const QString &code : debitOrder)
        r.debitList << counterpart(code);
    for (const QString &code : creditOrder)
        r.creditList << counterpart(code);
    for (auto it = r.debitList.crbegin(); it != r.debitList.crend(); ++it)
        r.columns << it->debitField;
    r.columns << r.baseDebit << r.baseCredit;
    for (const Counterpart &x : r.creditList)
        r.columns << x.creditField;

    // Where each account's amounts go: its place in the two lists (the order
    // of placing) and its sheet column on each side.
    const int baseDebitColumn = int(r.debitList.size()), baseCreditColumn = baseDebitColumn + 1;
    // By the code's bytes as the lines give it: (debit place, credit place).
    QHash<QByteArray, std::pair<int, int>> places;
    for (int i = 0; i < r.debitList.size(); ++i)
        places[r.debitList[i].code.toUtf8()] = {i, -1};
    for (int i = 0; i < r.creditList.size(); ++i) {
        auto at = places.find(r.creditList[i].code.toUtf8());
        if (at == places.end())
            places.insert(r.creditList[i].code.toUtf8(), {-1, i});
        else
            at->second = i;
    }
    const QByteArray baseBytes = r.baseCode.toUtf8();
    auto debitColumn = [&](int place) { return baseDebitColumn - 1 - place; };
    auto creditColumn = [&](int place) { return baseCreditColumn + 1 + place; };

    status("正在形成基准科目数据，请稍候……");
    QStringList declared{"日期 TEXT", "凭证号 TEXT", "凭证类型 TEXT", "摘要 TEXT"};
    QStringList placeholders{"?1", "?2", "?3", "?4"};
    for (const QString &col : r.columns) {
        declared << quoted(col) + " REAL";
        placeholders << QStringLiteral("?%1").arg(placeholders.size() + 1);
    }
    m_db.exec("CREATE TABLE NewPZK2 (" + declared.join(", ") + ")");
    m_db.exec("CREATE TABLE NewPZK3 (" + declared.join(", ") + ")");
    auto insert = m_db.prepare("INSERT INTO NewPZK2 VALUES (" + placeholders.join(", ") + ")");

    // The vouchers one at a time, in the order of date, length of number,
    // number (and type), each voucher's lines in table order: only one
    // voucher is ever held, whatever the number of lines read.
    QVector<Line> lines;
    QVector<SheetRow> rows;
    QVector<int> baseDebitRows, baseCreditRows;
    QVector<std::pair<int, int>> placing;  // (place in the list, line)
    QVector<int> bound;                     // the columns bound to the insert
    QByteArray date, number, type, summaries;  // of the voucher
    auto layOut = [&] {
        rows.clear();
        baseDebitRows.clear();
        baseCreditRows.clear();
        for (int i = 0; i < lines.size(); ++i) {
            const Line &l = lines[i];
            if (!l.base)
                continue;
            if (l.debit != 0) {
                baseDebitRows << int(rows.size());
                rows.push_back({i, {{baseDebitColumn, l.debit}}});
            }
            if (l.credit != 0) {
                baseCreditRows << int(rows.size());
                rows.push_back({i, {{baseCreditColumn, l.credit}}});
            }
        }
        // A counterpart amount joins one base row of equal amount on the other
        // side; the rest get rows of their own, so each column adds up to the
        // counterpart's movement in these vouchers. Counterparts are placed in
        // the order of their list, each one's lines in table order.
        auto place = [&](bool debitSide) {
            placing.clear();
            for (int i = 0; i < lines.size(); ++i) {
                const Line &l = lines[i];
                if ((debitSide ? l.debit : l.credit) == 0 || l.base)
                    continue;
                if (const int at = debitSide ? l.debitPlace : l.creditPlace; at >= 0)
                    placing.push_back({at, i});
            }
            std::stable_sort(placing.begin(), placing.end(),
                             [](const auto &a, const auto &b) { return a.first < b.first; });
            const int against = debitSide ? baseCreditColumn : baseDebitColumn;
            const QVector<int> &baseRows = debitSide ? baseCreditRows : baseDebitRows;
            for (const auto &[at, i] : placing) {
                const int column = debitSide ? debitColumn(at) : creditColumn(at);
                const double amount = debitSide ? lines[i].debit : lines[i].credit;
                bool matched = false;
                for (int row : baseRows) {
                    SheetRow &s = rows[row];
                    if (!s.has(column) && sameCents(s.value(against), amount)) {
                        s.amounts.push_back({column, amount});
                        matched = true;
                        break;
                    }
                }
                if (!matched)
                    rows.push_back({i, {{column, amount}}});
            }
        };
        place(true);
        place(false);
        // The sheet's order within the voucher: by the base credit, then the
        // base debit, an empty cell first, rows alike as they were made. The
        // vouchers come in the sheet's order, so NewPZK3 is NewPZK2 as written.
        std::stable_sort(rows.begin(), rows.end(), [&](const SheetRow &a, const SheetRow &b) {
            for (int column : {baseCreditColumn, baseDebitColumn}) {
                const bool inA = a.has(column), inB = b.has(column);
                if (inA != inB)
                    return inB;
                if (inA && a.value(column) != b.value(column))
                    return a.value(column) < b.value(column);
            }
            return false;
        });
        // Millions of rows on a busy account: bound as SQLite takes them. The
        // texts are the voucher's own, alive until its last row is written
        // (a missing one goes in empty, as it always has).
        sqlite3_stmt *h = insert.handle();
        auto bindText = [h](int at, const char *p, qsizetype n) {
            sqlite3_bind_text(h, at, p ? p : "", int(n), SQLITE_STATIC);
        };
        for (const SheetRow &s : rows) {
            const Line &l = lines[s.line];
            bindText(1, date.constData(), date.size());
            bindText(2, number.constData(), number.size());
            bindText(3, type.constData(), type.size());
            bindText(4, summaries.constData() + l.summary, l.summaryLength);
            // Bindings outlast a run: only the columns of the row before go
            // back to NULL, so a row costs its few amounts, not every column.
            for (int column : std::as_const(bound))
                sqlite3_bind_null(h, column + 5);
            bound.clear();
            for (const auto &[column, amount] : s.amounts) {
                sqlite3_bind_double(h, column + 5, amount);
                bound << column;
            }
            insert.run();
        }
        r.rows += rows.size();
        lines.clear();
        summaries.resize(0);  // keeps its room for the next voucher
    };
    {
        const QString typeTerm = typed ? QStringLiteral(", coalesce(CAST(PZLX AS TEXT), '')") : QString();
        const QString order = byKey ? QStringLiteral("rowid")
                                    : "CAST(PZRQ AS TEXT), length(CAST(PZBH AS TEXT)), CAST(PZBH AS TEXT)" + typeTerm +
                                          ", rowid";
        auto st = m_db.prepare("SELECT PZRQ, PZBH, PZLX, substr(coalesce(KMBH, ''), 1, ?1), ZY, coalesce(JFJE, 0), "
                               "coalesce(DFJE, 0) FROM NewPZK1 ORDER BY " +
                               order);
        st.bind(1, firstLength);
        sqlite3_stmt *h = st.handle();
        auto column = [h](int i) {
            const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(h, i));
            return QByteArrayView(p, p ? sqlite3_column_bytes(h, i) : 0);
        };
        while (st.next()) {
            const QByteArrayView lineDate = column(0), lineNumber = column(1);
            const QByteArrayView lineType = typed ? column(2) : QByteArrayView();
            if (lines.isEmpty() || lineDate != date || lineNumber != number || lineType != type) {
                if (!lines.isEmpty())
                    layOut();
                date = lineDate.toByteArray();
                number = lineNumber.toByteArray();
                type = lineType.toByteArray();
            }
            Line l;
            const QByteArrayView code = column(3);
            l.base = code == baseBytes;
            if (const auto at = places.constFind(QByteArray::fromRawData(code.data(), code.size()));
                at != places.constEnd())
                std::tie(l.debitPlace, l.creditPlace) = *at;
            const QByteArrayView summary = column(4);
            l.summary = summaries.size();
            l.summaryLength = summary.size();
            summaries.append(summary);
            l.debit = st.real(5);
            l.credit = st.real(6);
            lines.push_back(l);
        }
        if (!lines.isEmpty())
            layOut();
    }

    status("正在形成分析结果，请稍候……");
    // A whole table copied as it is: SQLite moves its records in rowid order
    // without decoding them (an ORDER BY would sort them again).
    m_db.exec("INSERT INTO NewPZK3 SELECT * FROM NewPZK2");
    tx.commit();
    return r;
}

CounterpartAnalysis::Statement CounterpartAnalysis::whole()
{
    return {"*", "NewPZK3", {}};
}

CounterpartAnalysis::Statement CounterpartAnalysis::filtered(const Result &result, const Filter &f)
{
    QStringList columns, present;
    for (auto it = result.debitList.crbegin(); it != result.debitList.crend(); ++it)
        if (f.debitTicked.contains(it->code)) {
            columns << quoted(it->debitField);
            present << quoted(it->debitField) + " IS NOT NULL";
        }
    // With both 显示 boxes off both base columns come back.
    const bool bothBase = f.showDebit == f.showCredit;
    if (f.showDebit || bothBase)
        columns << quoted(result.baseDebit);
    if (f.showCredit || bothBase)
        columns << quoted(result.baseCredit);
    for (const Counterpart &x : result.creditList)
        if (f.creditTicked.contains(x.code)) {
            columns << quoted(x.creditField);
            present << quoted(x.creditField) + " IS NOT NULL";
        }
    Statement s;
    QStringList where;
    const QString w = present.join(" OR ");
    if (f.range != Range::None) {
        const QString column = quoted(f.range == Range::Debit ? result.baseDebit : result.baseCredit);
        where << column + " >= ?1 AND " + column + " <= ?2";
        s.params << f.low << f.high;
    }
    if (!bothBase && f.range == Range::None)
        where << quoted(f.showDebit ? result.baseDebit : result.baseCredit) + " IS NOT NULL";
    if (!w.isEmpty())
        where << "(" + w + ")";
    s.columns = "日期, 凭证号, 凭证类型, 摘要, " + columns.join(", ");
    s.from = "NewPZK3" + (where.isEmpty() ? QString() : " WHERE " + where.join(" AND "));
    return s;
}

CounterpartAnalysis::Statement CounterpartAnalysis::singleVoucher(const QString &date, const QString &number,
                                                                  const QString &type)
{
    Statement s{"*", "NewPZK3 WHERE 凭证号 = ?1", {number.trimmed()}};
    if (!date.trimmed().isEmpty()) {
        s.params << date.trimmed();
        s.from += QStringLiteral(" AND 日期 = ?%1").arg(s.params.size());
    }
    if (!type.trimmed().isEmpty()) {
        s.params << type.trimmed();
        s.from += QStringLiteral(" AND 凭证类型 = ?%1").arg(s.params.size());
    }
    return s;
}

} // namespace ad::books
