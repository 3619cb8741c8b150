/*
 * Condenses the monthly ledger rows of one block of accounts into one line per account in
 * KmbdTemp1. The accounts come from KMK and their figures from a single ordered read of the
 * ledger, all gathered in memory before the table is rebuilt. Shares are then worked out against
 * the first account of the block. movementSql and movementTitles describe the finished table, so
 * they must stay in step with its columns and insertion order.
 */
#include "analysis/account_movement.h"
#include "app/books_generation.h"

#include "analysis/tool_frame.h"
#include "ledger/account_levels.h"

#include <QHash>
#include <QSet>

namespace ad::analysis {

namespace {

// `name` has to stay the first member: Figures{name} below fills it alone and leaves the amounts
// at zero.
struct Figures {
    QString name;
    double opening = 0, debit = 0, credit = 0, closing = 0;
};

// A zero base gives 0 instead of a division by zero, and the run later blanks that 0 to NULL.
double share(double part, double whole)
{
    return whole == 0 ? 0.0 : part / whole * 100;
}

const QStringList kColumns{"NCJFYE", "NCJFYE1", "JFLJFSE", "JFLJFSE1", "DFLJFSE", "DFLJFSE1",
                           "QMJFYE", "QMJFYE1", "CHAE",    "CHAE1"};

} // namespace

QString movementBaseOfChoice(db::Database &project, const QString &chosenCode)
{
    const ledger::AccountLevels levels = ledger::AccountLevels::loadProject(project);
    const int first = levels.isEmpty() ? 0 : levels.lengths().first();
    // With a first level of 4 digits, 100201 becomes 1002. A project without levels keeps the
    // chosen code whole.
    return first > 0 ? chosenCode.left(first) : chosenCode;
}

void runMovementAnalysis(db::Database &project, const QString &baseCode,
                         const std::function<void(const QString &)> &status)
{
    requireLedger(project);
    // Every account of the block with its earliest and latest ledger month,
    // read in one pass in code and month order.
    QVector<QPair<QString, Figures>> accounts;
    for (const QVariantList &r : project.rows(
             "SELECT KMBH, KMMC FROM KMK WHERE " + codeBeginsWith("KMBH", 1) + " ORDER BY KMBH", {baseCode}))
        accounts.append({r[0].toString(), Figures{r[1].toString()}});
    // Maps a code to its index in `accounts`, so ledger rows find their account while the list
    // keeps its code order.
    QHash<QString, int> position;
    for (int i = 0; i < accounts.size(); ++i)
        position.insert(accounts[i].first, i);
    QSet<QString> opened;
    db::Statement st = project.prepare(app::ledgerSql(project, "SELECT KMBH, KMMC, NCJFYE, JFLJFSE, DFLJFSE, QMJFYE FROM {FLZ} WHERE ") +
                                       codeBeginsWith("KMBH", 1) + " ORDER BY KMBH, YF");
    st.bind(1, baseCode);
    while (st.next()) {
        const auto it = position.constFind(st.text(0));
        // Ledger codes that KMK does not list are left out of the result.
        if (it == position.constEnd())
            continue;
        Figures &f = accounts[*it].second;
        // Rows arrive in month order, so the first one seen for a code holds the year's opening
        // balance; later months must not overwrite it.
        if (!opened.contains(st.text(0))) {
            opened.insert(st.text(0));
            f.opening = number(st.value(2));
        }
        // The latest month's row wins.
        f.name = st.text(1);
        f.debit = number(st.value(3));
        f.credit = number(st.value(4));
        f.closing = number(st.value(5));
    }

    // Dropping, creating and filling share one transaction, so an error on the way brings the old
    // table back.
    db::Transaction tx(project);
    project.exec("DROP TABLE IF EXISTS KmbdTemp1");
    project.exec("CREATE TABLE KmbdTemp1 (KMBH TEXT, KMMC TEXT, NCJFYE DOUBLE, NCJFYE1 DOUBLE, JFLJFSE DOUBLE, "
                 "JFLJFSE1 DOUBLE, DFLJFSE DOUBLE, DFLJFSE1 DOUBLE, QMJFYE DOUBLE, QMJFYE1 DOUBLE, CHAE DOUBLE, "
                 "CHAE1 DOUBLE)");
    db::Statement insert =
        project.prepare("INSERT INTO KmbdTemp1 VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    // Each code here begins with baseCode, so the base account itself, when KMK has it, sorts
    // first as the shortest.
    const Figures base = accounts.isEmpty() ? Figures{} : accounts.first().second;
    for (const auto &[code, f] : accounts) {
        if (status)
            status(QStringLiteral("正在分析") + f.name + QStringLiteral(",请稍候"));
        // The change is measured against the account's own opening, not the base: from 200 to 250
        // is 50, or 25 percent.
        const double change = f.closing - f.opening;
        insert.reset();
        insert.bindAll({code, f.name, f.opening, share(f.opening, base.opening), f.debit, share(f.debit, base.debit),
                        f.credit, share(f.credit, base.credit), f.closing, share(f.closing, base.closing), change,
                        share(change, f.opening)});
        insert.run();
    }
    if (status)
        status({});
    // Zeros become NULL only after all rows are in, so amounts and shares alike are stored as
    // empty.
    for (const QString &c : kColumns)
        project.exec(QStringLiteral("UPDATE KmbdTemp1 SET %1 = NULL WHERE %1 = 0").arg(c));
    tx.commit();
}

QString movementSql()
{
    return QStringLiteral("SELECT * FROM KmbdTemp1 ORDER BY rowid");
}

const QStringList &movementTitles()
{
    static const QStringList titles{"科目编号", "科目名称", "年初借方", "结构比", "本年借累计", "结构比",
                                    "本年贷累计", "结构比", "期末借方", "结构比", "期末较期初差额", "差额比"};
    return titles;
}

} // namespace ad::analysis
