#include "ledger/ledger_executor.h"

#include "app/app_state.h"
#include "app/books_generation.h"
#include "app/shell.h"
#include "ledger/current_account_ledger.h"
#include "ledger/finished_goods_ledger.h"
#include "ledger/ledger_schema.h"
#include "ledger/read_ahead.h"
#include "ledger/step_settings.h"
#include "ledger/voucher_month_sums.h"
#include "platform/db/wal_checkpointer.h"
#include "platform/ui/dialogs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <map>
#include <sqlite3.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace ad::ledger {

namespace {

// Month keys followed by 导入 (simple-report import) or 继承 (inherited
// ledgers) are not months of this project's vouchers. Written without LIKE
// so that a connection whose LIKE follows Jet wildcards gives the same result.
QString unmarked(const QString &col)
{
    return QStringLiteral("COALESCE(substr(%1, -2), '') NOT IN ('导入', '继承')").arg(col);
}

QString imported(const QString &col)
{
    return QStringLiteral("COALESCE(substr(%1, -2), '') = '导入'").arg(col);
}

int wholeNumber(const QVariant &v, int fallback)
{
    bool ok = false;
    int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : fallback;
}

} // namespace

const QVector<LedgerStep> &ledgerSteps()
{
    static const QVector<LedgerStep> steps = {
        {QStringLiteral("各月发生额汇总"), "mhwork1"},   {QStringLiteral("年初数处理"), "mhwork2"},
        {QStringLiteral("计算期末余额"), "mhwork3"},     {QStringLiteral("生成明细帐"), "mhwork4"},
        {QStringLiteral("过数去录入余额表"), "mhwork6"}, {QStringLiteral("生成分类明细帐"), "mhwork5"},
        {QStringLiteral("产成品"), "mhwork7"},           {QStringLiteral("生成分类往来帐"), "mhwork51"},
        {QStringLiteral("继承以前年度余额表"), "mhwork8"},
    };
    return steps;
}

void LedgerExecutor::Host::message(const QString &text)
{
    ui::Dialogs::information(text);
}

LedgerExecutor::LedgerExecutor(db::Database &project, Inputs inputs, Host *host)
    : m_db(project), m_inputs(std::move(inputs)), m_host(host ? host : &m_defaultHost)
{
}

// A voucher column by name, or NULL when the template's PZK has no such
// column (the conversion lays PZK out from the template's structure).
QString LedgerExecutor::pzkColumn(const QString &name)
{
    for (const QString &c : m_db.columns("PZK"))
        if (c.compare(name, Qt::CaseInsensitive) == 0)
            return name;
    return QStringLiteral("NULL");
}

QString LedgerExecutor::sys(const QString &table) const
{
    return db::quoteIdentifier(m_inputs.systemSchema) + '.' + table;
}

void LedgerExecutor::note(const QString &text)
{
    m_stepNote = text;
    m_host->message(text);
}

bool LedgerExecutor::prepare()
{
    if (!m_db.isAttached(m_inputs.systemSchema))
        throw db::DbError(QStringLiteral("系统数据库没有连接到项目数据库"));
    m_levels = AccountLevels::load(m_db, m_inputs.flzmb4_mbmc, m_inputs.systemSchema);
    if (m_levels.isEmpty()) {
        m_host->message(QStringLiteral("没有定义科目长度"));
        return false;
    }
    // The book tools read the lengths from the project's own copy.
    AccountLevels::copyToProject(m_db, m_inputs.flzmb4_mbmc, m_inputs.systemSchema);

    m_selected.fill(false);
    m_ticked.fill(false);
    const auto &steps = ledgerSteps();
    const auto rows = m_db.rows(QStringLiteral("SELECT BJ, BHSM FROM %1 WHERE BJCHECK = '是' AND MBMC = ?1 "
                                               "ORDER BY BH")
                                    .arg(sys("FLZMB1")),
                                {m_inputs.flzmb4_mbmc});
    for (const auto &r : rows)
        for (int i = 0; i < steps.size(); ++i)
            if (steps[i].caption == r.value(0).toString())
                m_ticked[i] = true;
    if (m_inputs.flzmb4_bz.isEmpty())
        m_selected = m_ticked;
    for (int i = 0; i < steps.size(); ++i)
        if (steps[i].caption == m_inputs.flzmb4_bz)
            m_selected[i] = true;
    return true;
}

LedgerRunReport LedgerExecutor::execute()
{
    if (!prepare()) {
        LedgerRunReport r;
        return r;
    }
    return run();
}

LedgerRunReport LedgerExecutor::run()
{
    LedgerRunReport report;
    report.prepared = true;
    report.lengthsText = m_levels.text();
    // The vouchers this run builds from; a conversion after this moment
    // leaves the ledger marked older again.
    const qint64 generation = app::vouchersGeneration(m_db);
    m_cutShort = false;
    m_notBuilt.clear();
    // Only a run of every step the template ticks builds the whole ledger.
    bool wholeLedger = m_ticked.contains(true);
    for (int i = 0; i < LedgerStepCount; ++i)
        wholeLedger = wholeLedger && (!m_ticked[i] || m_selected[i]);

    if (!m_inputs.workpath.isEmpty()) {
        QDir work(m_inputs.workpath);
        QFile::remove(work.filePath("zfind1"));
        QFile::remove(work.filePath("zfind2"));
    }

    // The steps before the journals write neither the vouchers nor the chart,
    // so the journals' pass over the vouchers can run beside them.
    if (m_selected[5]) {
        try {
            m_journalsAhead = prefetchJournals(m_db);
        } catch (const db::DbError &) {
            m_journalsAhead.reset();  // read in the step
        }
    }
    // No step before 产成品 and 生成分类往来帐 writes CCPK1 or WLK: their
    // reads too run beside the steps before them.
    if (m_selected[6])
        m_goodsAhead = readFinishedGoodsAhead(*this);
    if (m_selected[7])
        m_unitsAhead = readCurrentAccountsAhead(m_db);
    // The steps write the whole ledger anew: the copies into the database
    // file and their syncs run beside the next steps instead of between them.
    std::unique_ptr<db::WalCheckpointer> checkpointer = db::WalCheckpointer::start(m_db);
    // Each step commits by itself: until the run ends, the books mix this
    // run's tables with the last one's, and say so to every reader, also
    // after a kill.
    const bool unfinishedBefore = app::markLedgerRunStarted(m_db);
    const auto &steps = ledgerSteps();
    for (int i = 0; i < steps.size(); ++i) {
        if (!m_selected[i])
            continue;
        // Steps 1-3 have written the monthly ledger; neither the detail
        // ledger nor the entered trial balance writes it or flzyf, so the
        // journals can be written beside them.
        if (i == 3 || i == 4)
            writeJournalsAhead(m_journalsAhead);
        StepReport sr;
        sr.index = i;
        sr.caption = steps[i].caption;
        m_stepNote.clear();
        m_host->stepStarted(i);
        m_host->progress(0);
        QElapsedTimer clock;
        clock.start();
        try {
            switch (i) {
            case 0: mhwork1(); break;
            case 1: mhwork2(); break;
            case 2: mhwork3(); break;
            case 3: mhwork4(); break;
            case 4: mhwork6(); break;
            case 5: mhwork5(); break;
            case 6: mhwork7(); break;
            case 7: mhwork51(); break;
            case 8: mhwork8(); break;
            }
            if (sr.state != StepState::Skipped)
                sr.state = StepState::Done;
            sr.rows = rowCounts(i);
        } catch (const db::DbError &e) {
            sr.state = StepState::Failed;
            report.failed = true;
            report.failedStep = i;
            report.error = e.fullText();
        } catch (const std::exception &e) {
            sr.state = StepState::Failed;
            report.failed = true;
            report.failedStep = i;
            report.error = QString::fromUtf8(e.what());
        }
        sr.milliseconds = clock.elapsed();
        sr.note = m_stepNote;
        if (checkpointer)
            checkpointer->request();
        m_host->progress(100);
        m_host->stepFinished(i, sr.state);
        report.steps << sr;
        if (report.failed)
            break;
    }

    m_journalsAhead.reset();
    m_goodsAhead.reset();
    m_unitsAhead.reset();

    // The dictionary and the month list follow every run, a failed one too:
    // the steps before the failure have changed the ledger.
    try {
        registerDictionary(report);
        auto &st = app::state();
        st.months = ledgerMonths(m_db);
        st.currentMonth = st.months.isEmpty() ? -1 : 0;
        if (app::shell().refreshMonths)
            app::shell().refreshMonths();
        // A failed step rolled itself back; the steps before it stay. The
        // ledger's generation and the end of the run are one commit, so no
        // kill between them leaves a whole ledger marked unfinished.
        bool changed = false;
        for (const StepReport &sr : report.steps)
            changed = changed || sr.state == StepState::Done;
        const bool ended = !report.failed && !m_cutShort;
        report.notBuilt = m_notBuilt;
        db::Transaction tx(m_db);
        if (wholeLedger && ended)
            app::recordLedgerBuilt(m_db, generation);
        app::markLedgerRunEnded(m_db, ended && wholeLedger ? false : unfinishedBefore || (!ended && changed));
        tx.commit();
        // The last copy is waited for: the database file is whole when the
        // run returns, for a copy of the file or a checkpoint elsewhere.
        if (checkpointer)
            checkpointer->finish();
    } catch (const db::DbError &e) {
        if (!report.failed) {
            report.failed = true;
            report.error = e.fullText();
        }
    }
    // The run rewrote the books through the log: empty it, so no log of
    // the ledger's size stays beside the file.
    checkpointer.reset();
    db::truncateWal(m_db);
    return report;
}

QVector<QPair<QString, qint64>> LedgerExecutor::rowCounts(int index)
{
    auto count = [&](const QString &sql) { return m_db.scalar(sql).toLongLong(); };
    switch (index) {
    case 0:
        return {{"FLZ", count("SELECT COUNT(*) FROM FLZ")}, {"flzyf", count("SELECT COUNT(*) FROM flzyf")}};
    case 1:
        return {{"FLZ 年初数", count("SELECT COUNT(*) FROM FLZ WHERE NCJFYE <> 0 OR NCDFYE <> 0")}};
    case 2:
        return {{"FLZ 期末余额", count("SELECT COUNT(*) FROM FLZ WHERE QMJFYE <> 0 OR QMDFYE <> 0")}};
    case 3:
        // Counted as the step wrote them: a count would read the whole index.
        return {{"MXZ", m_detailRows >= 0 ? m_detailRows : count("SELECT COUNT(*) FROM MXZ")}};
    case 4:
        return {{"FLZLR", count("SELECT COUNT(*) FROM FLZLR")}};
    case 5:
        return {{"分类明细帐", m_db.tableExists("zfind1v2") ? count("SELECT COUNT(*) FROM zfind1v2 WHERE klx = 4") : 0},
                {"xjrjz", count("SELECT COUNT(*) FROM xjrjz")}, {"yhrjz", count("SELECT COUNT(*) FROM yhrjz")}};
    case 6:
        return {{"CCPK3", count("SELECT COUNT(*) FROM CCPK3")}};
    case 7:
        return {{"WLKSUM", count("SELECT COUNT(*) FROM WLKSUM")},
                {"wlkshow", count("SELECT COUNT(*) FROM wlkshow")},
                {"项目余额数", count("SELECT COUNT(*) FROM WLK WHERE ZY = '项目余额数'")}};
    case 8:
        return {{"FLZ 继承", count("SELECT COUNT(*) FROM FLZ WHERE substr(YF, -2) = '继承'")}};
    default:
        return {};
    }
}

QStringList LedgerExecutor::ledgerMonths(db::Database &db)
{
    QStringList months;
    auto st = db.prepare(QStringLiteral("SELECT yf FROM flzyf WHERE %1 ORDER BY yf").arg(unmarked("yf")));
    while (st.next())
        months << st.text(0);
    return months;
}

void LedgerExecutor::registerDictionary(LedgerRunReport &report)
{
    // The query dictionary belongs to the query subsystem; a project
    // database made before it existed has none to register in.
    if (!m_db.tableExists("zfind1v2") || !m_db.tableExists("zfind2v2")) {
        report.registrationNote = QStringLiteral("项目数据库中没有查询字典表，计算库未登记");
        return;
    }
    db::Transaction tx(m_db);
    m_db.exec("DELETE FROM zfind1v2 WHERE klx = 1");
    m_db.exec("DELETE FROM zfind2v2 WHERE klx = 1");
    if (m_db.tableExists("zfind3v2"))
        m_db.exec("DELETE FROM zfind3v2 WHERE klx = 1");
    m_db.exec("INSERT INTO zfind1v2 (bh, knamec, knamee, klx, klxname) VALUES "
              "(1, '分类帐', 'flz', 1, '计算库'), (2, '明细帐', 'mxz', 1, '计算库'), "
              "(3, '产成品汇总库', 'ccpk3', 1, '计算库')");
    if (m_db.tableExists("zfind6"))
        m_db.exec("INSERT INTO zfind2v2 (klx, knamec, knamee, zdbh, zdnamec, zdnamee, zdlxc, zdlxint, showyn, "
                  "orderyn, orderynlen, showynwide, addline1) "
                  "SELECT 1, knamec, knamee, zdbh, zdnamec, zdnamee, zdlxc, zdlxint, showyn, orderyn, orderynlen, "
                  "showynwide, addline1 FROM zfind6 WHERE klx = 1");
    tx.commit();
}

// ---------------------------------------------------------------------------
// Step 1: monthly sums.

void LedgerExecutor::mhwork1()
{
    for (;;) {
        const auto opts = m_db.rows(
            QStringLiteral("SELECT BHSM, hy FROM %1 WHERE MBMC = ?1 AND BJ = '各月发生额汇总'").arg(sys("FLZMB1")),
            {m_inputs.flzmb4_mbmc});
        const int bhsm = opts.isEmpty() ? 1 : wholeNumber(opts[0].value(0), 1);
        const int hy = opts.isEmpty() ? 0 : wholeNumber(opts[0].value(1), 0);

        if (bhsm == 2 &&
            m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE MBMC = ?1").arg(sys("FLZMB3")),
                        {m_inputs.flzmb4_mbmc})
                    .toLongLong() == 0) {
            note(QStringLiteral("没有定义会计期间"));
            m_notBuilt = m_stepNote;
            m_cutShort = true;
            return;
        }
        if (!m_db.scalar("SELECT EXISTS (SELECT 1 FROM PZK)").toBool()) {
            // The monthly sums stay those of earlier vouchers: the run does
            // not stand for a ledger of these.
            note(QStringLiteral("没有凭证库，不能进行"));
            m_notBuilt = m_stepNote;
            m_cutShort = true;
            return;
        }

        bool formed = false;
        {
            // With no transaction open around the step, other connections
            // see the same vouchers as this one.
            const bool committedVouchers = sqlite3_get_autocommit(m_db.handle()) != 0;
            db::Transaction tx(m_db);
            formed = buildMonthlySums(QString::number(bhsm), hy, committedVouchers);
            tx.commit();
        }
        if (formed)
            return;
        if (m_db.scalar("SELECT COUNT(*) FROM PZK WHERE length(PZRQ) > 0").toLongLong() < 1)
            return;

        const int answer = m_host->periodWarning(QString::number(bhsm));
        if (answer == 1) {
            m_host->editPeriods(m_inputs.flzmb4_mbmc);
            continue;
        }
        if (answer == 2) {
            m_stepNote = QStringLiteral("会计期间与凭证日期不符，已忽略");
            return;
        }
        for (int i = 1; i < LedgerStepCount; ++i)
            m_selected[i] = false;
        m_cutShort = true;
        m_stepNote = QStringLiteral("会计期间与凭证日期不符，已退出");
        m_host->stepsDeselected(1);
        return;
    }
}

// Rebuilds FLZ and flzyf from the vouchers; true when at least one month formed.
bool LedgerExecutor::buildMonthlySums(const QString &bhsm, int hy, bool committedVouchers)
{
    QString source = QStringLiteral("PZK");
    if (hy == 1) {
        zxjhset();
        source = QStringLiteral("pzk2");
    }
    m_host->progress(10);

    // Rows imported by the simple-report tool are not rebuilt from the
    // vouchers, so they survive; every other row is recomputed.
    m_db.exec(QStringLiteral("DELETE FROM FLZ WHERE NOT %1").arg(imported("YF")));
    m_db.exec("DELETE FROM FLZLS2");

    if (bhsm == "1") {
        const QString key = m_inputs.flzmb4_xmmcnd;
        const QString first = key.size() >= 12 ? key.mid(key.size() - 12, 6) : QString();
        const QString last = key.size() >= 12 ? key.right(6) : QString();
        if (!sumVouchersByMonth(m_db, source, first + "01", last + "31", committedVouchers && hy != 1))
            m_db.execute(QStringLiteral("INSERT INTO FLZLS2 (JFFSE, DFFSE, YF, KMBH) "
                                        "SELECT money_total(JFJE), money_total(DFJE), substr(PZRQ, 1, 6), KMBH FROM %1 NOT INDEXED "
                                        "WHERE KMBH IS NOT NULL AND PZRQ BETWEEN ?1 AND ?2 "
                                        "GROUP BY substr(PZRQ, 1, 6), KMBH")
                             .arg(source),
                         {first + "01", last + "31"});
    } else if (bhsm == "2") {
        // One pass over the vouchers in rowid order, each line added to every
        // period its date falls in: the sums do not depend on which indexes
        // the vouchers carry.
        const auto rows = m_db.rows(
            QStringLiteral("SELECT NY, STRQ, ENDRQ FROM %1 WHERE MBMC = ?1 ORDER BY BH, rowid").arg(sys("FLZMB3")),
            {m_inputs.flzmb4_mbmc});
        QVector<VoucherPeriod> periods;
        for (const auto &r : rows)
            periods.push_back({r.value(0).toString(), r.value(1).toString(), r.value(2).toString()});
        if (!sumVouchersByPeriod(m_db, source, periods, committedVouchers && hy != 1))
            m_db.execute(QStringLiteral("INSERT INTO FLZLS2 (JFFSE, DFFSE, YF, KMBH) "
                                        "SELECT money_total(v.JFJE), money_total(v.DFJE), p.NY, v.KMBH FROM %1 AS v NOT INDEXED "
                                        "CROSS JOIN (SELECT BH, rowid AS period, NY, STRQ, ENDRQ FROM %2 "
                                        "            WHERE MBMC = ?1) AS p "
                                        "WHERE v.KMBH IS NOT NULL AND v.PZRQ BETWEEN p.STRQ AND p.ENDRQ "
                                        "GROUP BY p.BH, p.period, v.KMBH")
                             .arg(source, sys("FLZMB3")),
                         {m_inputs.flzmb4_mbmc});
    }
    m_host->progress(50);

    // Roll up from the posted codes: a code adds to every level length not
    // longer than itself (one pass over the vouchers, not one per level).
    for (int len : m_levels.rollupLengths())
        m_db.execute(QStringLiteral("INSERT INTO FLZ (JFFSE, DFFSE, YF, KMBH) "
                                    "SELECT money_total(JFFSE), money_total(DFFSE), YF, substr(KMBH, 1, ?1) FROM FLZLS2 "
                                    "WHERE KMBH IS NOT NULL AND length(KMBH) >= ?1 "
                                    "GROUP BY YF, substr(KMBH, 1, ?1)"),
                     {len});
    m_host->progress(70);

    m_db.exec(QStringLiteral("DELETE FROM flzyf WHERE NOT %1").arg(imported("yf")));
    m_db.exec("INSERT INTO flzyf (yf) SELECT DISTINCT YF FROM FLZLS2 ORDER BY YF");

    // Every account of the chart in every month, with zero movement where it
    // has none; so too every code the vouchers reached that the chart lacks
    // (a posted 10090101 without 1009 and 100901 in KMK), else its parents
    // would be missing from the months without movement.
    m_db.exec("INSERT INTO FLZ (YF, KMBH) "
              "SELECT m.YF, k.KMBH FROM (SELECT DISTINCT YF FROM FLZLS2) m, "
              "(SELECT KMBH FROM KMK WHERE length(KMBH) > 0 "
              " UNION SELECT KMBH FROM FLZ WHERE length(KMBH) > 0) k "
              "WHERE NOT EXISTS (SELECT 1 FROM FLZ f WHERE f.KMBH = k.KMBH AND f.YF = m.YF)");
    m_host->progress(85);

    m_db.exec(QStringLiteral("UPDATE FLZ SET KMLX = k.KMLX, KMFX = k.KMFX, KMMC = k.KMMC "
                             "FROM (SELECT KMBH, KMMC, KMFX, KMLX FROM KMK "
                             "      WHERE rowid IN (SELECT MIN(rowid) FROM KMK GROUP BY KMBH)) k "
                             "WHERE FLZ.KMBH = k.KMBH AND %1")
                  .arg(unmarked("FLZ.YF")));
    m_db.exec(QStringLiteral("UPDATE FLZ SET JFFSE = COALESCE(JFFSE, 0), DFFSE = COALESCE(DFFSE, 0), "
                             "NCJFYE = COALESCE(NCJFYE, 0), NCDFYE = COALESCE(NCDFYE, 0), "
                             "QCJFYE = COALESCE(QCJFYE, 0), QCDFYE = COALESCE(QCDFYE, 0), "
                             "JFLJFSE = COALESCE(JFLJFSE, 0), DFLJFSE = COALESCE(DFLJFSE, 0), "
                             "QMJFYE = COALESCE(QMJFYE, 0), QMDFYE = COALESCE(QMDFYE, 0) "
                             "WHERE %1 AND (JFFSE IS NULL OR DFFSE IS NULL OR NCJFYE IS NULL OR NCDFYE IS NULL "
                             "OR QCJFYE IS NULL OR QCDFYE IS NULL OR JFLJFSE IS NULL OR DFLJFSE IS NULL "
                             "OR QMJFYE IS NULL OR QMDFYE IS NULL)")
                  .arg(unmarked("YF")));
    m_host->progress(100);
    return m_db.scalar("SELECT COUNT(*) FROM FLZLS2").toLongLong() > 0;
}

void LedgerExecutor::zxjhset()
{
    m_db.exec("DELETE FROM pzk2");
    m_db.exec(QStringLiteral("INSERT INTO pzk2 (kmbh, pzrq, pzbh, pzlx, jfje, dfje, lx1) "
                             "SELECT KMBH, PZRQ, %1, %2, JFJE, DFJE, '0' FROM PZK")
                  .arg(pzkColumn("PZBH"), pzkColumn("PZLX")));
    const bool byType = m_db.scalar("SELECT COUNT(*) FROM pzk2 WHERE length(pzlx) > 0").toLongLong() > 0;
    const bool byNumber = m_db.scalar("SELECT COUNT(*) FROM pzk2 WHERE length(pzbh) > 0").toLongLong() > 0;

    // A line on a level code is a repeat of its child when the same voucher
    // has a line on a longer code starting with it, with equal amounts.
    QString keyCols = "pzrq, jfje, dfje";
    QString match = "c.pzrq = pzk2.pzrq AND c.jfje = pzk2.jfje AND c.dfje = pzk2.dfje";
    if (byType) {
        keyCols += ", pzlx";
        match += " AND c.pzlx = pzk2.pzlx";
    }
    if (byNumber) {
        keyCols += ", pzbh";
        match += " AND c.pzbh = pzk2.pzbh";
    }
    m_db.exec("DROP TABLE IF EXISTS temp.ledger_child_keys");
    for (int len : m_levels.rollupLengths()) {
        m_db.exec(QStringLiteral("CREATE TEMP TABLE ledger_child_keys AS "
                                 "SELECT DISTINCT substr(KMBH, 1, %1) AS kmbh, %2 FROM pzk2 "
                                 "WHERE length(KMBH) > %1")
                      .arg(len)
                      .arg(keyCols));
        m_db.exec("CREATE INDEX temp.ledger_child_keys_k ON ledger_child_keys (kmbh, pzrq)");
        m_db.exec(QStringLiteral("UPDATE pzk2 SET lx1 = '1' WHERE length(kmbh) = %1 AND EXISTS "
                                 "(SELECT 1 FROM temp.ledger_child_keys c WHERE c.kmbh = pzk2.kmbh AND %2)")
                      .arg(len)
                      .arg(match));
        m_db.exec("DROP TABLE temp.ledger_child_keys");
    }
    m_db.exec("DELETE FROM pzk2 WHERE lx1 = '1'");
}

// ---------------------------------------------------------------------------
// Step 2: opening balances.

void LedgerExecutor::mhwork2()
{
    db::Transaction tx(m_db);
    const QString djh =
        m_db.scalar(QStringLiteral("SELECT DJH FROM %1 WHERE MBMC = ?1").arg(sys("FLZMB4")), {m_inputs.flzmb4_mbmc})
            .toString()
            .trimmed();
    m_db.exec(QStringLiteral("UPDATE FLZ SET NCJFYE = 0, NCDFYE = 0 WHERE %1").arg(unmarked("YF")));
    if (m_db.scalar("SELECT COUNT(*) FROM KMYE").toLongLong() == 0) {
        tx.commit();
        note(QStringLiteral("没有会计年初数"));
        return;
    }
    m_host->progress(10);
    m_db.exec("UPDATE KMYE SET KMBH = trim(KMBH) WHERE KMBH <> trim(KMBH)");
    m_db.exec("DELETE FROM KMYELS1");
    m_db.exec("DELETE FROM KMYELS2");
    m_db.exec("INSERT INTO KMYELS2 (KMBH, NCJFYE, NCDFYE) "
              "SELECT KMBH, money_total(NCJFYE), money_total(NCDFYE) FROM KMYE GROUP BY KMBH");
    if (djh == QStringLiteral("是")) {
        // Opening balances held on bottom-level accounts only: sum every level.
        for (int len : m_levels.rollupLengths())
            m_db.execute("INSERT INTO KMYELS1 (NCJFYE, NCDFYE, KMBH) "
                         "SELECT money_total(NCJFYE), money_total(NCDFYE), substr(KMBH, 1, ?1) FROM KMYELS2 "
                         "WHERE KMBH IS NOT NULL AND length(KMBH) >= ?1 GROUP BY substr(KMBH, 1, ?1)",
                         {len});
        m_db.exec("DELETE FROM KMYELS2");
        m_db.exec("INSERT INTO KMYELS2 (KMBH, NCJFYE, NCDFYE) SELECT KMBH, NCJFYE, NCDFYE FROM KMYELS1");
        m_db.exec("DELETE FROM KMYELS1");
    }
    m_db.exec("INSERT INTO KMYELS1 (KMBH, NCJFYE, NCDFYE) SELECT KMBH, NCJFYE, NCDFYE FROM KMYELS2");
    m_host->progress(50);
    m_db.exec(QStringLiteral("UPDATE FLZ SET NCJFYE = COALESCE(k.NCJFYE, FLZ.NCJFYE), "
                             "NCDFYE = COALESCE(k.NCDFYE, FLZ.NCDFYE) "
                             "FROM (SELECT KMBH, money_total(NCJFYE) AS NCJFYE, money_total(NCDFYE) AS NCDFYE FROM KMYELS1 "
                             "      GROUP BY KMBH) k "
                             "WHERE FLZ.KMBH = k.KMBH AND %1")
                  .arg(unmarked("FLZ.YF")));
    m_host->progress(80);

    // Listed accounts have their opening on the wrong side: move it across.
    m_db.exec("DELETE FROM KMYELS1");
    m_db.execute(QStringLiteral("INSERT INTO KMYELS1 (KMBH) SELECT DISTINCT KMBH FROM %1 "
                                "WHERE KMBH IS NOT NULL AND MBMC = ?1")
                     .arg(sys("FLZMB5")),
                 {m_inputs.flzmb4_mbmc});
    m_db.exec(QStringLiteral(
                  "UPDATE FLZ SET "
                  "NCJFYE = CASE WHEN NCJFYE > 0 AND NOT NCDFYE > 0 THEN 0 "
                  "              WHEN NCDFYE > 0 AND NOT NCJFYE > 0 THEN NCDFYE ELSE NCJFYE END, "
                  "NCDFYE = CASE WHEN NCJFYE > 0 AND NOT NCDFYE > 0 THEN NCJFYE "
                  "              WHEN NCDFYE > 0 AND NOT NCJFYE > 0 THEN 0 ELSE NCDFYE END "
                  "WHERE KMBH IN (SELECT KMBH FROM KMYELS1) AND %1")
                  .arg(unmarked("YF")));
    m_db.exec(QStringLiteral("UPDATE FLZ SET NCJFYE = COALESCE(NCJFYE, 0), NCDFYE = COALESCE(NCDFYE, 0) "
                             "WHERE (NCJFYE IS NULL OR NCDFYE IS NULL) AND %1")
                  .arg(unmarked("YF")));
    tx.commit();
}

// ---------------------------------------------------------------------------
// Step 3: year-to-date movements and balances.

void LedgerExecutor::mhwork3()
{
    db::Transaction tx(m_db);
    m_db.exec(QStringLiteral("UPDATE FLZ SET JFFSE = COALESCE(JFFSE, 0), DFFSE = COALESCE(DFFSE, 0), "
                             "NCJFYE = COALESCE(NCJFYE, 0), NCDFYE = COALESCE(NCDFYE, 0) "
                             "WHERE (JFFSE IS NULL OR DFFSE IS NULL OR NCJFYE IS NULL OR NCDFYE IS NULL) AND %1")
                  .arg(unmarked("YF")));
    m_host->progress(20);
    // Year to date: the movement of every month whose key is not greater
    // than this one (a window over the month keys in text order). The
    // balance rule: closing net = opening + year-to-date debit - credit;
    // start = closing - this month's debit + credit; each split by sign.
    // Every figure to the cent, so that none shows a side by float noise.
    m_db.exec(QStringLiteral(
                  "UPDATE FLZ SET JFLJFSE = w.lj, DFLJFSE = w.ld, "
                  "QMJFYE = MAX(w.e, 0), QMDFYE = MAX(-w.e, 0), "
                  "QCJFYE = MAX(w.s, 0), QCDFYE = MAX(-w.s, 0), "
                  "KMFX = CASE WHEN w.e > 0 THEN '借' WHEN w.e < 0 THEN '贷' ELSE FLZ.KMFX END "
                  "FROM (SELECT rid, lj, ld, e, money(e - JFFSE + DFFSE) AS s FROM ("
                  "        SELECT rid, lj, ld, JFFSE, DFFSE, money(NCJFYE - NCDFYE + lj - ld) AS e FROM ("
                  "          SELECT rowid AS rid, JFFSE, DFFSE, NCJFYE, NCDFYE, "
                  "                 money_total(JFFSE) OVER (PARTITION BY KMBH ORDER BY YF) AS lj, "
                  "                 money_total(DFFSE) OVER (PARTITION BY KMBH ORDER BY YF) AS ld "
                  "          FROM FLZ WHERE %1))) w "
                  "WHERE FLZ.rowid = w.rid")
                  .arg(unmarked("YF")));
    m_host->progress(90);
    tx.commit();
}

// ---------------------------------------------------------------------------
// Step 4: detail ledger.

void LedgerExecutor::mhwork4()
{
    // This build of SQLite zeroes every freed page: the old detail ledger
    // would be written once more only to be overwritten. FAST zeroes what
    // costs no extra writes.
    StepSettings settings(m_db);
    settings.set("secure_delete", "FAST");
    db::Transaction tx(m_db);
    const auto range =
        m_db.rows(QStringLiteral("SELECT MIN(yf), MAX(yf) FROM flzyf WHERE %1").arg(unmarked("yf")));
    const QString first = range.isEmpty() ? QString() : range[0].value(0).toString();
    const QString last = range.isEmpty() ? QString() : range[0].value(1).toString();

    m_detailRows = -1;
    qint64 rows = 0;
    m_db.exec("DROP INDEX IF EXISTS MXZ_KMBH_PZRQ");
    m_db.exec("DELETE FROM MXZ");
    const QString kmmc = pzkColumn("KMMC");
    rows += m_db.execute(
        QStringLiteral("INSERT INTO MXZ (KMBH, KMMC, PZRQ, PZLX, PZBH, ZY, JFJE, DFJE, BZ, KMBH1, KMMC1, RQ1) "
                       "SELECT KMBH, %1, PZRQ, %2, %3, %4, JFJE, DFJE, 2, KMBH, %1, PZRQ FROM PZK")
            .arg(kmmc, pzkColumn("PZLX"), pzkColumn("PZBH"), pzkColumn("ZY")));
    m_host->progress(50);

    // Opening row of the first month; an opening held on both sides shows its net.
    rows += m_db.execute(
        "INSERT INTO MXZ (KMBH, KMMC, KMFX, PZRQ, ZY, QMYE, BZ, KMBH1, KMMC1, RQ1) "
        "SELECT KMBH, KMMC, "
        "  CASE WHEN NCJFYE <> 0 AND NCDFYE = 0 THEN '借' WHEN NCJFYE = 0 AND NCDFYE <> 0 THEN '贷' "
        "       WHEN NCJFYE - NCDFYE > 0 THEN '借' WHEN NCJFYE - NCDFYE < 0 THEN '贷' ELSE '平' END, "
        "  YF || '00', '  年初余额', "
        "  CASE WHEN NCDFYE = 0 THEN NCJFYE WHEN NCJFYE = 0 THEN NCDFYE "
        "       ELSE money(ABS(NCJFYE - NCDFYE)) END, "
        "  0, KMBH, KMMC, YF FROM FLZ WHERE YF = ?1",
        {first});
    rows += m_db.execute(QStringLiteral("INSERT INTO MXZ (KMBH, KMMC, PZRQ, ZY, JFJE, DFJE, BZ, KMBH1, KMMC1, RQ1) "
                                        "SELECT KMBH, KMMC, YF || '合计', '  本期合计', JFFSE, DFFSE, 3, KMBH, KMMC, YF "
                                        "FROM FLZ WHERE (JFFSE <> 0 OR DFFSE <> 0) AND %1")
                             .arg(unmarked("YF")));
    rows += m_db.execute(QStringLiteral("INSERT INTO MXZ (KMBH, KMMC, PZRQ, ZY, JFJE, DFJE, BZ) "
                                        "SELECT KMBH, KMMC, YF || '合计', '  本年累计', JFLJFSE, DFLJFSE, 4 "
                                        "FROM FLZ WHERE (JFFSE <> 0 OR DFFSE <> 0) AND %1")
                             .arg(unmarked("YF")));
    // Closing rows: in months with movement, and in the last month for an
    // account without movement all year. A credit above 0.001 is a credit
    // row; a balance below 0.001 is balanced.
    rows += m_db.execute(
        QStringLiteral(
            "INSERT INTO MXZ (KMBH, KMMC, KMFX, PZRQ, ZY, QMYE, BZ) "
            "SELECT KMBH, KMMC, "
            "  CASE WHEN QMDFYE > 0.001 THEN '贷' WHEN QMJFYE < 0.001 THEN '平' ELSE '借' END, "
            "  YF || '合计', '  期末余额', CASE WHEN QMDFYE > 0.001 THEN QMDFYE ELSE QMJFYE END, 5 "
            "FROM FLZ WHERE %1 "
            "AND ((QMJFYE >= 0 AND QMDFYE < 0.001) OR QMDFYE > 0.001) "
            "AND ((JFFSE <> 0 OR DFFSE <> 0) OR (JFLJFSE = 0 AND DFLJFSE = 0 AND YF = ?1))")
            .arg(unmarked("YF")),
        {last});
    // The index sorts every line of the detail ledger; helper threads halve that.
    m_db.exec("PRAGMA threads = 4");
    m_db.exec(mxzIndexSql());
    m_db.exec("PRAGMA threads = 0");
    m_host->progress(95);
    tx.commit();
    m_detailRows = rows;
}

} // namespace ad::ledger
