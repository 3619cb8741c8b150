/*
 * Searches vouchers for money moved between bank accounts and writes one row per matching pair of
 * lines. runBankTransferCheck reads the accounts' lines into memory, splits them into the base's
 * and the others', pairs them within a voucher by mirrored amounts, and stores the base lines, the
 * pairs and the final wide table in one transaction. An account is known throughout by its
 * position in the caller's list, which also forms its column names, so the list must stay the same
 * between the check and the display of its result.
 */
#include "analysis/bank_transfer.h"

#include "analysis/tool_frame.h"

#include <QHash>
#include <QSet>
#include <map>
#include <tuple>

namespace ad::analysis {

namespace {

struct Line {
    QString pzrq, pzbh, pzlx, zy;
    QVariant jfje, dfje;
    // Comparisons use these whole cents; the values above are kept as read, for writing out.
    qint64 debit = 0, credit = 0;  // cents
    int account = -1;              // position in the list
};

using VoucherKey = std::tuple<QString, QString, QString>;

VoucherKey keyOf(const Line &l)
{
    return {l.pzrq, l.pzbh, l.pzlx};
}

QVariant amountOrNull(const QVariant &v)
{
    // Keeps an absent amount apart from an amount of 0.
    return v.isNull() ? QVariant() : QVariant(number(v));
}

} // namespace

QVector<BankAccount> bankSubAccounts(db::Database &project)
{
    QVector<BankAccount> list;
    const QString bank =
        project.scalar("SELECT KMBH FROM KMK WHERE KMMC = '银行存款' ORDER BY KMBH LIMIT 1").toString();
    if (bank.isEmpty())
        return list;
    // The prefix match also finds the parent account itself, so the second condition takes it out.
    for (const QVariantList &r : project.rows("SELECT KMBH, KMMC FROM KMK WHERE " + codeBeginsWith("KMBH", 1) +
                                                  " AND KMBH <> ?1 ORDER BY KMBH",
                                              {bank}))
        list.append({r[0].toString(), r[1].toString()});
    return list;
}

QString bankWord(int position)
{
    return QStringLiteral("A%1").arg(position);
}

BankTransferResult runBankTransferCheck(db::Database &project, const QVector<BankAccount> &accounts, int base,
                                        QString from, QString to,
                                        const std::function<void(const QString &)> &status)
{
    if (accounts.isEmpty())
        throw AccountToolError{QStringLiteral("科目库中没有银行存款的明细科目")};
    if (accounts.size() < 2)
        throw AccountToolError{QStringLiteral("银行存款只有一个明细科目，没有可对照的其他开户行")};
    if (base < 0 || base >= accounts.size())
        throw AccountToolError{QStringLiteral("请选择银行存款明细科目")};
    from = from.trimmed();
    to = to.trimmed();
    // Texts in yyyymmdd form sort as dates, so comparing the strings is enough to turn round
    // 20231231 to 20230101.
    if (from > to)
        std::swap(from, to);
    auto say = [&](const QString &text) {
        if (status)
            status(text);
    };

    // One pass over the bank lines of the range, grouped by voucher.
    say(QStringLiteral("正在粗选数据，请稍候……"));
    QHash<QString, int> position;
    QStringList placeholders;
    QVariantList params{from, to};
    for (int i = 0; i < accounts.size(); ++i) {
        position.insert(accounts[i].code, i);
        params << accounts[i].code;
        // ?1 and ?2 are the dates, so account 0 gets ?3.
        placeholders << QStringLiteral("?%1").arg(i + 3);
    }
    db::Statement st = project.prepare(
        "SELECT PZRQ, PZBH, PZLX, ZY, JFJE, DFJE, KMBH FROM PZK WHERE PZRQ >= ?1 AND PZRQ <= ?2 AND KMBH IN (" +
        placeholders.join(',') + ") AND PZBH IS NOT NULL ORDER BY PZRQ, rowid");
    st.bindAll(params);
    std::map<VoucherKey, QVector<Line>> others;
    QVector<Line> baseLines;
    QSet<QString> seenBase;
    while (st.next()) {
        Line l{st.text(0), st.text(1), st.text(2), st.text(3), st.value(4), st.value(5)};
        l.debit = cents(l.jfje);
        l.credit = cents(l.dfje);
        l.account = position.value(st.text(6), -1);
        if (l.account == base) {
            // Distinct base lines with an amount on either side.
            const QString seen = QStringList{l.pzrq, l.pzbh, l.pzlx, l.zy, QString::number(l.debit),
                                             QString::number(l.credit)}
                                     .join(QChar(0x1f));
            // Only the base is cleared of duplicates; two equal lines of another account stay two
            // and give two pairs.
            if ((l.debit == 0 && l.credit == 0) || seenBase.contains(seen))
                continue;
            seenBase.insert(seen);
            baseLines << l;
        } else if (l.account >= 0 && (l.debit != 0 || l.credit != 0)) {
            others[keyOf(l)] << l;
        }
    }

    // The source lines were read before this point; the three tables are replaced together or not
    // at all.
    db::Transaction tx(project);
    project.exec("DROP TABLE IF EXISTS WYhckTemp01");
    project.exec("CREATE TABLE WYhckTemp01 (PZRQ TEXT, PZBH TEXT, PZLX TEXT, ZY TEXT, JFJE REAL, DFJE REAL)");
    db::Statement keepBase = project.prepare("INSERT INTO WYhckTemp01 VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    for (const Line &l : baseLines) {
        keepBase.reset();
        keepBase.bindAll({l.pzrq, l.pzbh, l.pzlx, l.zy, amountOrNull(l.jfje), amountOrNull(l.dfje)});
        keepBase.run();
    }

    // A counterpart mirrors the base line: its debit is the base credit or
    // the negated base debit, or its credit the base debit or the negated
    // base credit. Zero amounts never pair.
    say(QStringLiteral("正在细选数据，请稍候……"));
    // The pointers lead into baseLines and others, so neither container may change once pairing
    // has begun.
    struct Pair {
        const Line *base, *other;
        bool debitPairs, creditPairs;
    };
    QVector<Pair> pairs;
    QSet<int> used;
    // A base line meets every kept line of the other accounts in its voucher, so it can yield
    // several pairs.
    for (const Line &b : baseLines) {
        const auto it = others.find(keyOf(b));
        if (it == others.end())
            continue;
        for (const Line &o : it->second) {
            // With a base credit of 500.00, another account's debit of 500.00 pairs; a base debit
            // of -500.00 pairs with that debit as well. Without the test for 0, the empty sides of
            // two lines would match each other.
            const bool debitPairs = o.debit != 0 && (o.debit == b.credit || o.debit == -b.debit);
            const bool creditPairs = o.credit != 0 && (o.credit == b.debit || o.credit == -b.credit);
            if (debitPairs || creditPairs) {
                pairs.append({&b, &o, debitPairs, creditPairs});
                used.insert(o.account);
            }
        }
    }
    project.exec("DROP TABLE IF EXISTS WYhckTemp0");
    project.exec("CREATE TABLE WYhckTemp0 (PZRQ TEXT, PZBH TEXT, PZLX TEXT, ZY TEXT, JFJE REAL, DFJE REAL, "
                 "KMMC TEXT, KMBH TEXT)");
    db::Statement keepPair = project.prepare("INSERT INTO WYhckTemp0 VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    for (const Pair &p : pairs) {
        keepPair.reset();
        keepPair.bindAll({p.base->pzrq, p.base->pzbh, p.base->pzlx, p.base->zy, amountOrNull(p.base->jfje),
                          amountOrNull(p.base->dfje), accounts[p.other->account].name,
                          accounts[p.other->account].code});
        keepPair.run();
    }

    BankTransferResult result;
    result.baseWord = bankWord(base);
    // Walking the positions upwards fixes the column order; the set itself has none.
    for (int i = 0; i < accounts.size(); ++i)
        if (used.contains(i))
            result.counterparts << i;
    QStringList defs{"\"凭证日期\" TEXT", "\"凭证号\" TEXT", "\"凭证类型\" TEXT", "\"摘要\" TEXT"};
    // Base 0 with counterpart 2 gives A0_借方, A0_贷方, A2_借方 and A2_贷方 after the four voucher
    // columns. The rows below are filled in this same order.
    for (int i : QVector<int>{base} + result.counterparts)
        defs << QStringLiteral("\"%1_借方\" DOUBLE").arg(bankWord(i)) << QStringLiteral("\"%1_贷方\" DOUBLE").arg(bankWord(i));
    project.exec("DROP TABLE IF EXISTS WYhckTemp1");
    project.exec(QStringLiteral("CREATE TABLE WYhckTemp1 (%1)").arg(defs.join(", ")));
    QStringList marks;
    for (int i = 0; i < defs.size(); ++i)
        marks << QStringLiteral("?%1").arg(i + 1);
    db::Statement insert = project.prepare(QStringLiteral("INSERT INTO WYhckTemp1 VALUES (%1)").arg(marks.join(',')));
    say(QStringLiteral("正在形成基准科目") + accounts[base].name + QStringLiteral("数据，请稍候……"));
    for (const Pair &p : pairs) {
        QVariantList row{p.base->pzrq, p.base->pzbh, p.base->pzlx, p.base->zy, amountOrNull(p.base->jfje),
                         amountOrNull(p.base->dfje)};
        // A row fills only the columns of the pair's own counterpart, and there only a side that
        // matched. An unmatched amount on the other side is left out.
        for (int i : result.counterparts) {
            const bool mine = i == p.other->account;
            row << (mine && p.debitPairs ? QVariant(number(p.other->jfje)) : QVariant())
                << (mine && p.creditPairs ? QVariant(number(p.other->dfje)) : QVariant());
        }
        insert.reset();
        insert.bindAll(row);
        insert.run();
    }
    // Amounts of 0 show empty.
    for (const char *side : {"_借方", "_贷方"})
        project.exec(QStringLiteral("UPDATE WYhckTemp1 SET \"%1%2\" = NULL WHERE \"%1%2\" = 0")
                         .arg(bankWord(base), QString::fromUtf8(side)));
    tx.commit();
    // The empty text tells the listener that no step is running any more.
    say({});
    result.rows = pairs.size();
    return result;
}

QString bankTransferSql()
{
    // Sorting by length first puts voucher 9 before 10, which plain text order would not.
    return QStringLiteral("SELECT * FROM WYhckTemp1 ORDER BY \"凭证日期\", length(\"凭证号\"), \"凭证号\", \"凭证类型\", rowid");
}

void dropBankTransferScratch(db::Database &project)
{
    // The result table WYhckTemp1 is not dropped here.
    WorkTables::drop(project, "WYhckTemp0");
    WorkTables::drop(project, "WYhckTemp01");
}

} // namespace ad::analysis
