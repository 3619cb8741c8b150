/*
 * Computes the bad-debt provision a flat rate asks for and sets it against the booked one, for the
 * opening of a year and its twelve months. badDebtRate turns typed text into a rate from 0 to 1,
 * runBadDebtCheck reads the balances through Ledger and writes HzzbTemp1, and badDebtSql selects
 * that table for display. Book and reviewed balances are carried from row to row, so the months
 * must be worked through in order.
 */
#include "analysis/bad_debt.h"
#include "app/books_generation.h"
#include "app/input_checks.h"

#include <optional>

namespace ad::analysis {

double badDebtRate(const QString &text)
{
    bool ok = false;
    const double r = text.trimmed().toDouble(&ok);
    if (!ok)
        throw BadDebtError{QStringLiteral("计提比率“%1”不是数字").arg(text.trimmed().left(app::kMaxNameLength))};
    if (const QString problem = app::amountProblem(r, QStringLiteral("计提比率")); !problem.isEmpty())
        throw BadDebtError{problem};
    // A share of the receivables: a negative rate or one above the whole
    // balance asks for a provision no one keeps.
    if (r < 0 || r > 1)
        throw BadDebtError{QStringLiteral("计提比率“%1”应在 0 与 1 之间").arg(text.trimmed().left(app::kMaxNameLength))};
    return r;
}

namespace {

// The value columns in table order, after the month column. They must stay in step with
// placeholders ?2 to ?11 of the INSERT and with the list that put binds.
const char *const kColumns[] = {"应收账款借方金额", "其他应收款借方余额", "应提基数",
                                "应提数",           "坏账准备借方发生额", "坏账准备贷方发生额",
                                "坏账准备账面余额", "坏账准备复核余额",   "提取坏账准备",
                                "冲减坏账准备"};

class Ledger {
public:
    explicit Ledger(db::Database &db)
        : m_db(db)
    {
    }
    // The first matching row's value; 0 when no row matches.
    double value(const char *column, const QStringList &names, const QString &month)
    {
        // A list with one name binds it to both placeholders. The outer value(0) turns an empty
        // result into an empty row instead of an out-of-range access.
        const QVariantList r = m_db.rows(app::ledgerSql(m_db, QStringLiteral("SELECT %1 FROM {FLZ} WHERE KMMC IN (?1, ?2) AND YF = ?3 "
                                                        "ORDER BY rowid LIMIT 1"))
                                             .arg(QLatin1String(column)),
                                         {names.value(0), names.value(names.size() - 1), month})
                                   .value(0);
        return r.isEmpty() ? 0.0 : r[0].toDouble();
    }
    bool hasMonth(const QString &month)
    {
        return m_db.scalar(app::ledgerSql(m_db, "SELECT COUNT(*) FROM (SELECT 1 FROM {FLZ} WHERE YF = ?1 LIMIT 1)"), {month}).toInt() > 0;
    }

private:
    db::Database &m_db;
};

const QStringList receivables{QStringLiteral("应收账款"), QStringLiteral("应收帐款")};
const QStringList others{QStringLiteral("其他应收款")};
const QStringList provision{QStringLiteral("坏账准备"), QStringLiteral("坏帐准备")};

} // namespace

void runBadDebtCheck(db::Database &project, const QString &year, double rate,
                     const std::function<void(int)> &progress)
{
    if (!project.tableExists("FLZ"))
        throw BadDebtError{QStringLiteral("没有分类帐（FLZ），请先执行会计流程")};
    db::Transaction tx(project);
    project.exec("DROP TABLE IF EXISTS HzzbTemp1");
    QStringList defs{QStringLiteral("\"月份\" TEXT")};
    for (const char *c : kColumns)
        defs << QStringLiteral("\"%1\" DOUBLE").arg(QString::fromUtf8(c));
    project.exec(QStringLiteral("CREATE TABLE HzzbTemp1 (%1)").arg(defs.join(", ")));
    db::Statement insert = project.prepare(
        "INSERT INTO HzzbTemp1 VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    Ledger ledger(project);
    // Writes one row. r and o are given together or both left out; without them base, required,
    // raise and reduce stay NULL. With 100000 and 20000 at 0.05 the base is 120000 and the
    // requirement 6000, so a book balance of 5000 gives a raise of 1000.
    auto put = [&](const QString &label, std::optional<double> r, std::optional<double> o, QVariant d, QVariant c,
                   double book, double reviewed) {
        QVariant base, required, raise, reduce;
        if (r) {
            const double b = *r + *o;
            const double req = b * rate;
            base = b;
            required = req;
            if (book > req)
                reduce = book - req;
            else
                raise = req - book;
        }
        insert.reset();
        insert.bindAll({label, r ? QVariant(*r) : QVariant(), o ? QVariant(*o) : QVariant(), base, required, d, c,
                        book, reviewed, raise, reduce});
        insert.run();
    };
    const QString first = year.trimmed() + QStringLiteral("01");
    const bool openingKnown = ledger.hasMonth(first);
    const double r0 = ledger.value("NCJFYE", receivables, first);
    const double o0 = ledger.value("NCJFYE", others, first);
    // Only the first month's opening is read, 0 if it has no row; later book balances come from
    // adding up the movements.
    double book = ledger.value("QCDFYE", provision, first);
    // The reviewed balance starts from what the rate requires of r0, not from the book, and then
    // takes the same movements.
    double reviewed = r0 * rate;
    put(QStringLiteral("余额"), openingKnown ? std::optional(r0) : std::nullopt,
        openingKnown ? std::optional(o0) : std::nullopt, {}, {}, book, reviewed);
    for (int m = 1; m <= 12; ++m) {
        if (progress)
            progress(m);
        const QString month = year.trimmed() + QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
        // A month the ledger lacks keeps the book balance and judges nothing.
        if (!ledger.hasMonth(month)) {
            put(month, std::nullopt, std::nullopt, {}, {}, book, reviewed);
            continue;
        }
        const double r = ledger.value("QMJFYE", receivables, month);
        const double o = ledger.value("QMJFYE", others, month);
        const double d = ledger.value("JFFSE", provision, month);
        const double c = ledger.value("DFFSE", provision, month);
        // A credit raises the provision and a debit uses it up: 5000 with 300 credited and 100
        // debited becomes 5200.
        book += c - d;
        reviewed += c - d;
        put(month, r, o, d, c, book, reviewed);
    }
    for (const char *c : kColumns) {
        // The reviewed balance keeps its zeros. Elsewhere 0 becomes NULL, which also clears the
        // raise of 0 that put writes when book and requirement are equal.
        if (QByteArray(c) == "坏账准备复核余额")
            continue;
        project.exec(QStringLiteral("UPDATE HzzbTemp1 SET \"%1\" = NULL WHERE \"%1\" = 0").arg(QString::fromUtf8(c)));
    }
    tx.commit();
}

QString badDebtSql()
{
    return QStringLiteral("SELECT \"月份\", \"应收账款借方金额\", \"其他应收款借方余额\", \"应提基数\", \"应提数\", "
                          "\"坏账准备借方发生额\", \"坏账准备贷方发生额\", \"坏账准备账面余额\", \"提取坏账准备\", "
                          "\"冲减坏账准备\" FROM HzzbTemp1 ORDER BY rowid");
}

} // namespace ad::analysis
