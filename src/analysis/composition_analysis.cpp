/*
 * Explains the bank postings on one side, debit or credit, by the other lines of the same
 * vouchers. AcountCheck reads PZK voucher by voucher, has pairVoucher match bank lines with
 * counter lines, sums the matched ones per account into QXTemp1 and copies vouchers it cannot
 * settle into QXTemp3. tick marks lines there, update rebuilds QXTemp1 from its copy QXTemp10 plus
 * the ticked lines, and WriteTable lays the sums out in QXTemp2. AcountCheck must run first,
 * because it sets the side and bank total that update and WriteTable rely on. Sums are added in
 * integer cents and stored in whole units.
 */
#include "analysis/composition_analysis.h"

#include "analysis/account_lookup.h"
#include "analysis/negative_analysis.h"
#include "analysis/tool_frame.h"

#include <QHash>
#include <cmath>

namespace ad::analysis {

namespace {

const QString kBank = QStringLiteral("银行存款");

QVariant money(qint64 c)
{
    return double(c) / 100;
}

// A zero total gives a null variant, so the cell stays empty. 25000 of 100000 cents gives 25.
QVariant percentOf(qint64 part, qint64 total)
{
    return total == 0 ? QVariant() : QVariant(double(part) / double(total) * 100);
}

// One line as read, kept for QXTemp3 when its voucher is to be judged.
struct ReadLine {
    QVariantList values;  // PZRQ, PZBH, PZLX, ZY, KMMC, KMBH, JFJE, DFJE
    CompositionLine line;
    bool bank = false;
};

struct Entry {
    QString name, code;
    qint64 sum = 0;
};

void createQXTemp1(db::Database &db, const QString &table)
{
    WorkTables::drop(db, table);
    db.exec(QStringLiteral("Create Table %1 ( \"KMMC\" TEXT, \"KMBH\" TEXT, \"SUM\" Double)")
                .arg(db::quoteIdentifier(table)));
}

} // namespace

bool isBankAccount(const QString &accountName)
{
    return FirstString(accountName) == kBank;
}

// Marks start at 0 and end as the kind of match: 1 for equal amounts on opposite sides, 2 for
// amounts cancelling on the same side, 3 and 4 for a shared summary. f1 is the amount on the
// analysed side, f2 the one on the other. Each pass covers all bank lines before a looser one
// starts, so a weak match cannot take a line that a stricter pass could use.
PairingResult pairVoucher(const QVector<CompositionLine> &bank, const QVector<CompositionLine> &counter)
{
    PairingResult r;
    r.bankMarks.fill(0, bank.size());
    r.counterMarks.fill(0, counter.size());
    auto firstFree = [&](const std::function<bool(const CompositionLine &)> &fits) {
        for (int c = 0; c < counter.size(); ++c)
            if (r.counterMarks[c] == 0 && fits(counter[c]))
                return c;
        return -1;
    };
    // Passes 1 to 3: one counter line per bank line.
    for (int pass = 1; pass <= 3; ++pass) {
        for (int b = 0; b < bank.size(); ++b) {
            if (r.bankMarks[b] != 0)
                continue;
            const CompositionLine &bl = bank[b];
            int c = -1;
            // For a bank line with f1 50000, pass 1 wants f2 50000 and the same summary, pass 2
            // ignores the summary, and pass 3 wants f1 -50000. The earliest free counter line
            // wins.
            if (pass == 1)
                c = firstFree([&](const CompositionLine &l) { return l.f2 == bl.f1 && l.summary == bl.summary; });
            else if (pass == 2)
                c = firstFree([&](const CompositionLine &l) { return l.f2 == bl.f1; });
            else
                c = firstFree([&](const CompositionLine &l) { return l.f1 + bl.f1 == 0; });
            if (c >= 0)
                r.bankMarks[b] = r.counterMarks[c] = pass == 3 ? 2 : 1;
        }
    }
    // Passes 4 and 5: every counter line of the bank line's summary.
    for (int mark = 3; mark <= 4; ++mark) {
        // Amounts are no longer compared. A bank line of 30000 facing f2 amounts of 10000 and
        // 20000 under the same summary finds nothing in passes 1 to 3; the last pass gives all
        // three lines mark 4.
        for (int b = 0; b < bank.size(); ++b) {
            if (r.bankMarks[b] != 0)
                continue;
            for (int c = 0; c < counter.size(); ++c) {
                const int m = r.counterMarks[c];
                // A counter line already marked in this pass may be shared, so several bank lines
                // with one summary can be settled by the same counter lines. Lines marked by
                // earlier passes stay closed.
                if ((m != 0 && m != mark) || counter[c].summary != bank[b].summary)
                    continue;
                if (mark == 3 && counter[c].f1 >= 0)
                    continue;
                r.counterMarks[c] = mark;
                r.bankMarks[b] = mark;
            }
        }
    }
    return r;
}

QString CompositionAnalysis::prefixOf(BankSide side)
{
    return side == BankSide::Debit ? QStringLiteral("借方_") : QStringLiteral("贷方_");
}

QString CompositionAnalysis::bankTotalLabel(BankSide side)
{
    return side == BankSide::Debit ? QStringLiteral("银行存款借方合计") : QStringLiteral("银行存款贷方合计");
}

QString CompositionAnalysis::judgedLinesSelect()
{
    // Comparing lengths first puts voucher 9 before 10, which plain text order would reverse.
    return QStringLiteral("Select * from QXTemp3 ORDER BY \"日期\", length(\"凭证编号\"), \"凭证编号\", rowid");
}

QString CompositionAnalysis::judgedRowidsSelect()
{
    // Must keep the order of judgedLinesSelect: row n here is then the rowid of row n there, as
    // tick() needs it.
    return QStringLiteral("Select rowid from QXTemp3 ORDER BY \"日期\", length(\"凭证编号\"), \"凭证编号\", rowid");
}

QString CompositionAnalysis::reportSelect()
{
    return QStringLiteral("Select * from QXTemp2 ORDER BY \"序号\"");
}

// Returns false, with the reason in m_noResult and the work tables untouched, when the period has
// no numbered voucher lines or no bank line with an amount on this side. The report itself is
// written only by WriteTable or update.
bool CompositionAnalysis::AcountCheck(const QString &from, const QString &to, BankSide side,
                                      const std::function<void(const QString &)> &status)
{
    m_side = side;
    m_bankTotal = 0;
    m_toJudge = 0;
    const QString prefix = prefixOf(side);
    // Indexes into ReadLine::values. Swapping them here lets the code below treat both sides
    // alike.
    const int f1Column = side == BankSide::Debit ? 6 : 7;
    const int f2Column = side == BankSide::Debit ? 7 : 6;
    if (status)
        status(QStringLiteral("正在分析，请等候"));

    QVector<Entry> entries;
    QHash<QString, int> entryIndex;
    QVector<ReadLine> judged;  // every line of the vouchers to judge
    bool anyVoucher = false, anyBankLine = false;
    m_noResult = noRecordsMessage();
    const FullAccountNames names(m_db);

    QVector<ReadLine> voucher;
    // Settles the voucher gathered so far. An empty one, as before the first row, returns early,
    // and so does one lacking bank or counter lines; none of these adds to m_bankTotal.
    auto analyse = [&]() {
        QVector<CompositionLine> bank, counter;
        QVector<int> counterLine;
        for (int i = 0; i < voucher.size(); ++i) {
            if (voucher[i].bank)
                bank << voucher[i].line;
            else {
                counter << voucher[i].line;
                counterLine << i;
            }
        }
        if (bank.isEmpty() || counter.isEmpty())
            return;
        const PairingResult p = pairVoucher(bank, counter);
        // Added before the completeness test, so the total also covers vouchers still to be
        // judged.
        for (const CompositionLine &b : std::as_const(bank))
            m_bankTotal += b.f1;
        if (!p.complete()) {
            ++m_toJudge;
            judged << voucher;
            return;
        }
        for (int c = 0; c < counter.size(); ++c) {
            if (p.counterMarks[c] == 0)
                continue;
            const CompositionLine &l = counter[c];
            // An amount on the bank's own side is kept apart under the prefix. With side Debit, a
            // debit of -500.00 on account X adds -50000 to 借方_X, while a credit of 500.00 adds
            // 50000 to X.
            const QString name = l.f1 != 0 ? prefix + l.name : l.name;
            auto it = entryIndex.find(name);
            if (it == entryIndex.end()) {
                entryIndex.insert(name, int(entries.size()));
                entries.push_back({name, l.code, l.f1 != 0 ? l.f1 : l.f2});
            } else {
                entries[*it].sum += l.f1 != 0 ? l.f1 : l.f2;
            }
        }
    };

    {
        // A voucher is its number, type (null and empty alike) and date.
        db::Statement st = m_db.prepare(QStringLiteral(
            "Select PZRQ, PZBH, PZLX, ZY, KMMC, KMBH, JFJE, DFJE, ifnull(PZLX, '') From PZK"
            " Where PZRQ >= ?1 And PZRQ <= ?2 And PZBH Is Not Null Order By PZBH, ifnull(PZLX, ''), PZRQ, rowid"));
        // The query's order brings a voucher's lines together, which the change test below depends
        // on. Column 8 is the type with null made empty, for comparing; column 2 keeps the stored
        // value for QXTemp3.
        st.bindAll({from.trimmed(), to.trimmed()});
        QString number, type, date;
        qint64 count = 0;
        while (st.next()) {
            anyVoucher = true;
            const QString n = st.text(1), t = st.text(8), d = st.text(0);
            if (voucher.isEmpty() || n != number || t != type || d != date) {
                analyse();
                voucher.clear();
                number = n;
                type = t;
                date = d;
                if (status && (count++ % 256) == 0)
                    status(QStringLiteral("正在分析:") + d + ' ' + n + (t.isEmpty() ? QString() : ' ' + t) +
                           QStringLiteral("，请稍候"));
            }
            ReadLine r;
            r.values.reserve(8);
            for (int i = 0; i < 8; ++i)
                r.values << st.value(i);
            r.line = {st.text(3), names.of(st.text(5), st.text(4)), st.text(5), cents(r.values[f1Column]),
                      cents(r.values[f2Column])};
            // A bank account with nothing on the analysed side stays a counter line, so a transfer
            // between two bank accounts can be explained by the other account.
            r.bank = isBankAccount(r.line.name) && r.line.f1 != 0;
            anyBankLine |= r.bank;
            voucher << r;
        }
        // The loop settles a voucher only when the next one begins, so the last one needs this
        // call.
        analyse();
    }
    if (!anyVoucher)
        return false;
    if (!anyBankLine) {
        // Nothing to explain: a report of zeros would say the opposite.
        m_noResult = QStringLiteral("没有银行存款的凭证行");
        return false;
    }

    db::Transaction t(m_db);
    createQXTemp1(m_db, QStringLiteral("QXTemp1"));
    {
        db::Statement insert =
            m_db.prepare(QStringLiteral("INSERT INTO QXTemp1 (\"KMMC\", \"KMBH\", \"SUM\") VALUES (?1, ?2, ?3)"));
        for (const Entry &e : std::as_const(entries)) {
            insert.bindAll({e.name, e.code, money(e.sum)});
            insert.run();
        }
    }
    // Copy of the automatic sums. update() starts from it each time, so repeated calls do not add
    // a ticked line twice.
    createQXTemp1(m_db, QStringLiteral("QXTemp10"));
    m_db.exec(QStringLiteral("INSERT INTO QXTemp10 SELECT * FROM QXTemp1"));
    // Dropped even with nothing to judge, because update() goes by the table's existence and would
    // otherwise add ticked lines from an earlier run.
    WorkTables::drop(m_db, QStringLiteral("QXTemp3"));
    if (m_toJudge > 0) {
        m_db.exec(QStringLiteral("Create Table QXTemp3 ( \"日期\" TEXT, \"凭证编号\" TEXT, \"凭证类型\" TEXT, "
                                 "\"摘要\" TEXT, \"科目名称\" TEXT, \"科目编号\" TEXT, \"借方金额\" Double, "
                                 "\"贷方金额\" Double, \"选择\" TEXT )"));
        db::Statement insert = m_db.prepare(QStringLiteral(
            "Insert Into QXTemp3 (\"日期\", \"凭证编号\", \"凭证类型\", \"摘要\", \"科目名称\", \"科目编号\", "
            "\"借方金额\", \"贷方金额\") Values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"));
        for (const ReadLine &r : std::as_const(judged)) {
            insert.bindAll(r.values);
            insert.run();
        }
    }
    t.commit();
    if (status)
        status(QStringLiteral("分析结束"));
    return true;
}

// Gives each account category three columns in QXTemp2 and lists its accounts downwards. If the
// longest group has 3 accounts, rows 4, 5 and 6 hold the subtotals, the total and the bank total.
void CompositionAnalysis::WriteTable()
{
    const QString prefix = prefixOf(m_side);
    struct Row {
        QString name, code;
        qint64 sum;
    };
    QVector<Row> rows;
    {
        db::Statement st = m_db.prepare(
            QStringLiteral("Select \"KMMC\", \"KMBH\", \"SUM\" From QXTemp1 ORDER BY \"KMBH\", rowid"));
        while (st.next())
            rows.push_back({st.text(0), st.text(1).trimmed(), cents(st.value(2))});
    }

    // Groups by account category; the prefixed entries form a last group.
    QVector<QStringList> groups;
    QString category;
    for (const Row &r : std::as_const(rows)) {
        if (r.name.startsWith(prefix))
            continue;
        const QString first = FirstString(r.name);
        // The category is the code's first character: 1001 and 1122 share a group, 2202 opens
        // another. Comparing with the previous row is enough because the rows are sorted by code.
        if (groups.isEmpty() || r.code.left(1) != category) {
            groups.push_back({});
            category = r.code.left(1);
        }
        QStringList &g = groups.last();
        if (!g.contains(first))
            g << first;
        // Each bank sub-account gets its own row besides 银行存款.
        if (first == kBank && r.name != first && !g.contains(r.name))
            g << r.name;
    }
    QStringList prefixed;
    for (const Row &r : std::as_const(rows))
        if (r.name.startsWith(prefix) && !prefixed.contains(FirstString(r.name)))
            prefixed << FirstString(r.name);
    const bool hasPrefixedGroup = !prefixed.isEmpty();
    if (hasPrefixedGroup)
        groups << prefixed;

    // Adds up the account and everything below it. The '-' keeps out accounts whose names merely
    // begin with the same text.
    auto sumOf = [&](const QString &entry) {
        qint64 s = 0;
        for (const Row &r : std::as_const(rows))
            if (r.name == entry || r.name.startsWith(entry + '-'))
                s += r.sum;
        return s;
    };

    int largest = 0;
    for (const QStringList &g : std::as_const(groups))
        largest = std::max(largest, int(g.size()));
    // At least one column group must exist, or the total rows would have no place when QXTemp1 is
    // empty.
    const int columns = std::max(1, int(groups.size()));

    db::Transaction t(m_db);
    WorkTables::drop(m_db, QStringLiteral("QXTemp2"));
    QString create = QStringLiteral("Create Table QXTemp2 ( \"序号\" Integer");
    for (int n = 1; n <= columns; ++n)
        create += QStringLiteral(", \"对方科目名称%1\" Text, \"合计%1\" Double, \"百分比%1\" Double").arg(n);
    m_db.exec(create + " )");

    QString insertSql = QStringLiteral("Insert into QXTemp2 ( \"序号\"");
    QString values = QStringLiteral("?1");
    for (int n = 1; n <= columns; ++n) {
        insertSql += QStringLiteral(", \"对方科目名称%1\", \"合计%1\", \"百分比%1\"").arg(n);
        // Parameter 1 is the serial number, so group 1 takes parameters 2 to 4 and group 2 takes 5
        // to 7.
        values += QStringLiteral(", ?%1, ?%2, ?%3").arg(3 * n - 1).arg(3 * n).arg(3 * n + 1);
    }
    db::Statement insert = m_db.prepare(insertSql + " ) Values ( " + values + " )");
    // Pads with nulls, so that rows passing a single triple still bind a value for each parameter.
    auto put = [&](int serial, const QVector<QVariantList> &triples) {
        QVariantList p{serial};
        for (int n = 0; n < columns; ++n)
            p << (n < triples.size() ? triples[n] : QVariantList{QVariant(), QVariant(), QVariant()});
        insert.bindAll(p);
        insert.run();
    };

    for (int i = 0; i < largest; ++i) {
        QVector<QVariantList> triples;
        for (const QStringList &g : std::as_const(groups)) {
            if (i < g.size()) {
                const qint64 s = sumOf(g[i]);
                triples << QVariantList{g[i], money(s), percentOf(s, m_bankTotal)};
            } else {
                triples << QVariantList{QVariant(), QVariant(), QVariant()};
            }
        }
        put(i + 1, triples);
    }
    qint64 total = 0;
    if (!groups.isEmpty()) {
        QVector<QVariantList> subtotals;
        for (int n = 0; n < groups.size(); ++n) {
            qint64 s = 0;
            // 银行存款 itself is left out: its sub-accounts are counted instead.
            for (const QString &e : std::as_const(groups[n]))
                if (e != kBank)
                    s += sumOf(e);
            // The prefixed group shows a subtotal but stays out of the total, which covers only
            // amounts on the side opposite the bank's.
            if (!(hasPrefixedGroup && n == groups.size() - 1))
                total += s;
            subtotals << QVariantList{QStringLiteral("    小计"), money(s), percentOf(s, m_bankTotal)};
        }
        put(largest + 1, subtotals);
    }
    put(largest + 2, {{QStringLiteral("    合计"), money(total), percentOf(total, m_bankTotal)}});
    put(largest + 3, {{bankTotalLabel(m_side), money(m_bankTotal), QVariant()}});
    t.commit();
}

// Starts over from the automatic sums instead of adjusting the current ones, so it can follow any
// number of tick() calls.
void CompositionAnalysis::update()
{
    const QString prefix = prefixOf(m_side);
    const bool debit = m_side == BankSide::Debit;
    {
        db::Transaction t(m_db);
        createQXTemp1(m_db, QStringLiteral("QXTemp1"));
        if (m_db.tableExists(QStringLiteral("QXTemp10")))
            m_db.exec(QStringLiteral("INSERT INTO QXTemp1 SELECT * FROM QXTemp10"));
        if (m_db.tableExists(QStringLiteral("QXTemp3"))) {
            db::Statement add = m_db.prepare(
                QStringLiteral("Update QXTemp1 Set \"SUM\" = ifnull(\"SUM\", 0) + ?1 Where \"KMMC\" = ?2"));
            db::Statement insert =
                m_db.prepare(QStringLiteral("INSERT INTO QXTemp1 (\"KMMC\", \"KMBH\", \"SUM\") VALUES (?1, ?2, ?3)"));
            db::Statement st = m_db.prepare(QStringLiteral(
                "Select \"科目名称\", \"科目编号\", \"借方金额\", \"贷方金额\" from QXTemp3 Where \"选择\" = '+' "
                "ORDER BY rowid"));
            const FullAccountNames names(m_db);
            while (st.next()) {
                const QString name = names.of(st.text(1), st.text(0));
                const qint64 f1 = cents(st.value(debit ? 2 : 3)), f2 = cents(st.value(debit ? 3 : 2));
                // A bank line on the bank's side is what is being explained.
                if (isBankAccount(name) && f1 != 0)
                    continue;
                const QString entry = f1 != 0 ? prefix + name : name;
                const QVariant amount = money(f1 != 0 ? f1 : f2);
                add.bindAll({amount, entry});
                // No row changed means the account has no entry yet, so one is inserted.
                if (add.run() == 0) {
                    insert.bindAll({entry, st.text(1), amount});
                    insert.run();
                }
            }
        }
        t.commit();
    }
    // WriteTable reads the new QXTemp1 and opens its own transaction, so the one above is
    // committed and out of scope first.
    WriteTable();
}

// Changes only the mark in QXTemp3; sums and report stay as they are until update() runs. A '-'
// counts the same there as a line never marked.
void CompositionAnalysis::tick(qint64 rowid, bool on)
{
    m_db.execute(QStringLiteral("Update QXTemp3 Set \"选择\" = ?1 Where rowid = ?2"),
                 {on ? QStringLiteral("+") : QStringLiteral("-"), rowid});
}

} // namespace ad::analysis
