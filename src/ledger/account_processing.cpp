/*
 * Applies the account-processing steps of a template to main.KMK, the project's chart of accounts.
 * prepare() loads the code lengths into m_levels and sets one flag per wanted step in m_selected;
 * run() walks the flags by index and calls the matching mhwork method inside a transaction;
 * execute() chains the two. Notices and the editing of lengths go through the Host, so the same
 * logic serves with or without dialogs. run() relies on the state prepare() leaves, and prepare()
 * clears the flags, so setSelected() belongs between the two calls.
 */
#include "ledger/account_processing.h"

#include "ledger/code_rewriting.h"
#include "platform/ui/dialogs.h"

#include <QElapsedTimer>

namespace ad::ledger {

namespace {

// The values index accountSteps(), m_selected and the switch in run(), so a step added or moved
// here must be moved in accountSteps() too. MultiLevel is 5, although its method is mhwork8.
enum Step { Rebuild, Separators, Uniform, AddDelete, Duplicates, MultiLevel };

} // namespace

const QStringList &accountSteps()
{
    static const QStringList steps = {
        QStringLiteral("重新生成科目库"), QStringLiteral("科目去分隔符"), QStringLiteral("统长科目变级次科目"),
        QStringLiteral("增加删除科目"),   QStringLiteral("去除重复科目"), QStringLiteral("科目内容含多级"),
    };
    return steps;
}

void AccountProcessor::Host::message(const QString &text)
{
    ui::Dialogs::information(text);
}

// The project reference and a passed host are kept, not owned, and must outlive the processor.
// Without a host the member m_defaultHost serves, so m_host is not null.
AccountProcessor::AccountProcessor(db::Database &project, Inputs inputs, Host *host)
    : m_db(project), m_inputs(std::move(inputs)), m_host(host ? host : &m_defaultHost)
{
}

QString AccountProcessor::sys(const QString &table) const
{
    return db::quoteIdentifier(m_inputs.systemSchema) + '.' + table;
}

// Column and table names cannot be bound in SQL, so they are spliced into the text and must come
// from the code itself; template and caption are bound as values.
QString AccountProcessor::stepParameter(const QString &step, const QString &field)
{
    return m_db
        .scalar(QStringLiteral("SELECT %1 FROM %2 WHERE MBMC = ?1 AND BJ = ?2").arg(field, sys("KMMB1")),
                {m_inputs.kmmb7_mbmc, step})
        .toString()
        .trimmed();
}

// Called again after the user has edited the lengths, so both m_levels and the project's copy
// follow the edit. Empty lengths end it before the project's copy is touched.
bool AccountProcessor::reloadLengths()
{
    m_levels = AccountLevels::load(m_db, m_inputs.kmmb7_mbmc, m_inputs.systemSchema);
    if (m_levels.isEmpty()) {
        m_host->message(QStringLiteral("没有定义科目长度"));
        return false;
    }
    AccountLevels::copyToProject(m_db, m_inputs.kmmb7_mbmc, m_inputs.systemSchema);
    return true;
}

bool AccountProcessor::prepare()
{
    // Thrown outside the try block of run(), so the caller of execute() gets this exception and no
    // report.
    if (!m_db.isAttached(m_inputs.systemSchema))
        throw db::DbError(QStringLiteral("系统数据库没有连接到项目数据库"));
    // Flags from an earlier prepare() would otherwise add their steps to this run.
    m_selected.fill(false);
    if (!reloadLengths())
        return false;

    const QStringList &steps = accountSteps();
    // Chosen captions win over the single caption, and the ticked steps count only when both are
    // empty. A caption that accountSteps() does not hold selects nothing; if none is known, the
    // run is prepared but has no steps.
    if (!m_inputs.chosen.isEmpty()) {
        for (const QString &c : m_inputs.chosen)
            if (steps.contains(c))
                m_selected[steps.indexOf(c)] = true;
    } else if (m_inputs.kmmb7_bz.isEmpty()) {
        // Rows only set flags, so BH does not decide the run order; the index does.
        const auto rows = m_db.rows(
            QStringLiteral("SELECT BJ FROM %1 WHERE BJCHECK = '是' AND MBMC = ?1 ORDER BY BH").arg(sys("KMMB1")),
            {m_inputs.kmmb7_mbmc});
        for (const auto &r : rows)
            if (steps.contains(r.value(0).toString()))
                m_selected[steps.indexOf(r.value(0).toString())] = true;
    } else if (steps.contains(m_inputs.kmmb7_bz)) {
        m_selected[steps.indexOf(m_inputs.kmmb7_bz)] = true;
    }

    // Codes that still carry a separator or a filler cannot be measured
    // against the lengths; the rewriting steps bring them to level form first.
    if (m_selected[Uniform] || m_selected[Separators])
        return true;
    const LevelCheck check = checkLevels(m_db, m_levels);
    if (check.passed)
        return true;
    // Saved before defineLengths() so that the user starts from the measured lengths. With 4,5,6,8
    // defined and codes of 4, 6 and 8 characters, the template then holds 4,6,8. The reload below
    // takes whatever the host left, without a second check.
    if (!check.measured.isEmpty())
        AccountLevels(check.measured).save(m_db, m_inputs.kmmb7_mbmc, m_inputs.systemSchema);
    m_host->message(check.message());
    m_host->defineLengths(m_inputs.kmmb7_mbmc);
    return reloadLengths();
}

AccountRunReport AccountProcessor::execute()
{
    // A default report has both prepared and failed false, so callers must look at prepared to
    // notice that nothing ran.
    if (!prepare())
        return {};
    return run();
}

AccountRunReport AccountProcessor::run()
{
    AccountRunReport report;
    report.prepared = true;
    report.lengthsText = m_levels.text();
    for (int i = 0; i < AccountStepCount; ++i) {
        if (!m_selected[i])
            continue;
        AccountStepReport sr;
        sr.index = i;
        sr.caption = accountSteps()[i];
        m_host->stepStarted(i);
        QElapsedTimer clock;
        clock.start();
        try {
            // An exception leaves the block before commit(), which undoes the step; earlier steps
            // are already committed and stay.
            db::Transaction tx(m_db);
            switch (i) {
            case Rebuild: sr.note = mhwork1(); break;
            case Separators: sr.note = mhwork2(); break;
            case Uniform: sr.note = mhwork3(); break;
            case AddDelete: sr.note = mhwork4(); break;
            case Duplicates: sr.note = mhwork5(); break;
            case MultiLevel: sr.note = mhwork8(); break;
            }
            tx.commit();
            sr.accounts = m_db.scalar("SELECT COUNT(*) FROM main.KMK").toLongLong();
        } catch (const RewriteRefused &e) {
            sr.state = AccountStepState::Failed;
            report.error = e.message();
        } catch (const db::DbError &e) {
            sr.state = AccountStepState::Failed;
            report.error = e.fullText();
        } catch (const std::exception &e) {
            sr.state = AccountStepState::Failed;
            report.error = QString::fromUtf8(e.what());
        }
        sr.milliseconds = clock.elapsed();
        m_host->stepFinished(i, sr.state);
        report.steps << sr;
        if (sr.state == AccountStepState::Failed) {
            report.failed = true;
            report.failedStep = i;
            break;
        }
    }
    return report;
}

// BHSM picks the source: 1 takes the codes found in the vouchers, 2 a standard chart by industry.
// Empty or non-numeric text, 0 and 3 keep the chart, and other numbers keep it too but return a
// different note.
QString AccountProcessor::mhwork1()
{
    bool ok = false;
    const int source = stepParameter(accountSteps()[Rebuild]).toInt(&ok);
    if (!ok || source == 0 || source == 3)
        return QStringLiteral("科目库保持转换后的内容");
    if (source == 1) {
        if (!m_db.tableExists("PZK"))
            throw db::DbError(QStringLiteral("项目中没有凭证库（PZK），不能从凭证生成科目库"));
        bool named = false;
        for (const QString &c : m_db.columns("PZK"))
            named = named || c.compare("KMMC", Qt::CaseInsensitive) == 0;
        // Clearing first is acceptable because the caller's transaction restores the rows if the
        // insert fails. min() skips NULL, so a code with one named and one unnamed voucher still
        // gets the name.
        m_db.exec("DELETE FROM main.KMK");
        // One account per trimmed code; its name is one of the vouchers' names.
        m_db.exec(QStringLiteral("INSERT INTO main.KMK (KMBH, KMMC) SELECT trim(KMBH), %1 FROM main.PZK "
                                 "WHERE KMBH IS NOT NULL AND trim(KMBH) <> '' GROUP BY trim(KMBH) ORDER BY trim(KMBH)")
                      .arg(named ? QStringLiteral("min(NULLIF(KMMC, ''))") : QStringLiteral("NULL")));
        return {};
    }
    if (source == 2) {
        // The template stores the industry as its position in the industry list.
        const int position = stepParameter(accountSteps()[Rebuild], "HY").toInt();
        // Positions count from 0: with codes 2 and 5 in hy, position 1 gives 5. Without the table,
        // or past its end, the position itself is used as the code.
        QVariant industry = position;
        if (m_db.tableExists("hy", m_inputs.systemSchema)) {
            const QVariant code = m_db.scalar(
                QStringLiteral("SELECT hy FROM %1 ORDER BY hy LIMIT 1 OFFSET ?1").arg(sys("hy")), {position});
            if (code.isValid() && !code.isNull())
                industry = code;
        }
        m_db.exec("DELETE FROM main.KMK");
        m_db.execute(QStringLiteral("INSERT INTO main.KMK (KMBH, KMMC, KMFX, KMLX) SELECT KMBH, KMMC, KMFX, KMLX "
                                    "FROM %1 WHERE HY = ?1 ORDER BY KMBH")
                         .arg(sys("KMSYS")),
                     {industry});
        return {};
    }
    return QStringLiteral("科目库来源设置无效，科目库未改动");
}

QString AccountProcessor::mhwork2()
{
    return CodeRewriter(m_db, m_inputs.kmmb7_mbmc, m_levels, m_inputs.systemSchema).mhwork2();
}

QString AccountProcessor::mhwork3()
{
    return CodeRewriter(m_db, m_inputs.kmmb7_mbmc, m_levels, m_inputs.systemSchema).mhwork3();
}

QString AccountProcessor::mhwork8()
{
    return CodeRewriter(m_db, m_inputs.kmmb7_mbmc, m_levels, m_inputs.systemSchema).mhwork8();
}

// Additions come first, so a code on both lists ends up deleted. Parents are filled in last: a
// deleted 1001 that still has 100101 below it comes back as an inserted parent when that option is
// on.
QString AccountProcessor::mhwork4()
{
    const QString &t = m_inputs.kmmb7_mbmc;
    // A row appended in the editor but never filled in adds no account.
    m_db.execute(QStringLiteral("INSERT INTO main.KMK (KMBH, KMMC) SELECT KMBH, KMMC FROM %1 "
                                "WHERE MBMC = ?1 AND ADDDEL = 1 AND length(trim(KMBH)) > 0 ORDER BY BH")
                     .arg(sys("KMMB4")),
                 {t});
    m_db.execute(QStringLiteral("DELETE FROM main.KMK WHERE KMBH IN (SELECT KMBH FROM %1 WHERE MBMC = ?1 AND ADDDEL = 2)")
                     .arg(sys("KMMB4")),
                 {t});
    if (stepParameter(accountSteps()[AddDelete]) != QStringLiteral("是"))
        return {};

    // Missing parents: every level's left part of every code that is no
    // account yet. The scratch table belongs to this run only.
    m_db.exec("DROP TABLE IF EXISTS temp.kmyels1");
    m_db.exec("CREATE TEMP TABLE kmyels1 (kmbh TEXT PRIMARY KEY, kmmc TEXT)");
    for (int length : m_levels.rollupLengths())
        m_db.execute("INSERT OR IGNORE INTO temp.kmyels1 (kmbh) SELECT DISTINCT substr(KMBH, 1, ?1) FROM main.KMK "
                     "WHERE length(KMBH) >= ?1",
                     {length});
    // A code as long as the level yields itself, such as 1002 at length 4; this removes it along
    // with parents that already exist.
    m_db.exec("DELETE FROM temp.kmyels1 WHERE kmbh IN (SELECT KMBH FROM main.KMK WHERE KMBH IS NOT NULL)");
    // A parent borrows the name of the first named account below it.
    m_db.exec("UPDATE temp.kmyels1 SET kmmc = (SELECT k.KMMC FROM main.KMK AS k "
              "WHERE substr(k.KMBH, 1, length(kmyels1.kmbh)) = kmyels1.kmbh AND k.KMMC IS NOT NULL AND k.KMMC <> '' "
              "ORDER BY k.KMBH LIMIT 1)");
    // Joining NULL to text gives NULL in SQL, so a parent with no named account below falls
    // through to the bare suffix.
    m_db.exec("UPDATE temp.kmyels1 SET kmmc = COALESCE(NULLIF(kmmc, '') || '(插补科目)', '(插补科目)')");
    const int added = m_db.execute("INSERT INTO main.KMK (KMBH, KMMC) SELECT kmbh, kmmc FROM temp.kmyels1 ORDER BY kmbh");
    m_db.exec("DROP TABLE temp.kmyels1");
    return added > 0 ? QStringLiteral("插补上级科目%1个").arg(added) : QString();
}

QString AccountProcessor::mhwork5()
{
    // Trimming must precede the grouping, or ' 1001' and '1001' would count as two codes. It also
    // turns a name of blanks into an empty one, which then does not count as named.
    m_db.exec("UPDATE main.KMK SET KMBH = trim(KMBH), KMMC = trim(KMMC)");
    m_db.exec("DELETE FROM main.KMK WHERE KMBH IS NULL");
    // One row per code; a named row supplies name, direction and type.
    const int removed = m_db.execute(
        "DELETE FROM main.KMK WHERE rowid NOT IN (SELECT COALESCE(min(CASE WHEN KMMC IS NOT NULL AND KMMC <> '' "
        "THEN rowid END), min(rowid)) FROM main.KMK GROUP BY KMBH)");
    // Rows dropped for a NULL code are not in this count.
    return removed > 0 ? QStringLiteral("去除重复科目%1行").arg(removed) : QString();
}

} // namespace ad::ledger
