#include "ledger/journals.h"

#include "ledger/month_marks.h"

namespace ad::ledger {

namespace {

// A voucher column, or NULL where the project's PZK has no such column.
QString pzkColumn(const QStringList &present, const QString &name)
{
    for (const QString &c : present)
        if (c.compare(name, Qt::CaseInsensitive) == 0)
            return "p." + name;
    return QStringLiteral("NULL");
}

// Names left empty by the books are taken from the chart.
void fillNamesFromChart(db::Database &db, const QString &table, const QString &code, const QString &name)
{
    db.exec(QStringLiteral("UPDATE %1 SET %3 = (SELECT MIN(KMMC) FROM KMK WHERE KMK.KMBH = %1.%2) "
                           "WHERE %3 IS NULL OR %3 = ''")
                .arg(table, code, name));
}

// The voucher lines the journals are built from, read from PZK once for
// both journals: the lines on the journal accounts, and every line of the
// vouchers they belong to (for the contra accounts).
class JournalSource {
public:
    JournalSource(db::Database &db, const QStringList &accounts) : m_db(db)
    {
        const QStringList pzk = db.columns("PZK");
        auto used = [&](const char *name) {
            return pzkColumn(pzk, name) != QLatin1String("NULL") &&
                   db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM PZK WHERE length(%1) > 0)").arg(name))
                       .toBool();
        };
        m_byType = used("PZLX");
        m_byNumber = used("PZBH");
        drop();

        QStringList prefixes;
        QVariantList params;
        for (const QString &a : accounts) {
            params << a;
            prefixes << QStringLiteral("substr(p.KMBH, 1, length(?%1)) = ?%1").arg(params.size());
        }
        // A line without a serial is numbered by its place in PZK.
        db.execute(QStringLiteral("CREATE TEMP TABLE journal_source AS "
                                  "SELECT COALESCE(%1, p.rowid) AS zuseindex, p.PZRQ AS PZRQ, %2 AS PZBH, "
                                  "  %3 AS PZLX, p.KMBH AS KMBH, %4 AS KMMC, %5 AS ZY, "
                                  "  COALESCE(p.JFJE, 0) AS JFJE, COALESCE(p.DFJE, 0) AS DFJE "
                                  "FROM PZK p WHERE %6")
                       .arg(pzkColumn(pzk, "ZUSEINDEX"), pzkColumn(pzk, "PZBH"), pzkColumn(pzk, "PZLX"),
                            pzkColumn(pzk, "KMMC"), pzkColumn(pzk, "ZY"), prefixes.join(" OR ")),
                   params);
        fillNamesFromChart(db, "temp.journal_source", "KMBH", "KMMC");

        db.exec("CREATE TEMP TABLE journal_vouchers AS SELECT DISTINCT PZRQ AS pzrq, PZLX AS pzlx, PZBH AS pzbh "
                "FROM temp.journal_source");
        db.exec("CREATE INDEX temp.journal_vouchers_key ON journal_vouchers (pzrq, pzbh, pzlx)");
        db.exec(QStringLiteral("CREATE TEMP TABLE journal_voucher_lines AS "
                               "SELECT p.PZRQ AS pzrq, %1 AS pzlx, %2 AS pzbh, p.KMBH AS kmbh, %3 AS kmmc, "
                               "  COALESCE(p.DFJE, 0) AS dfje, COALESCE(%4, p.rowid) AS serial, p.rowid AS rid "
                               "FROM PZK p WHERE EXISTS (SELECT 1 FROM temp.journal_vouchers v WHERE %5)")
                    .arg(pzkColumn(pzk, "PZLX"), pzkColumn(pzk, "PZBH"), pzkColumn(pzk, "KMMC"),
                         pzkColumn(pzk, "ZUSEINDEX"), voucherMatch("v", "p")));
        fillNamesFromChart(db, "temp.journal_voucher_lines", "kmbh", "kmmc");
        db.exec("CREATE INDEX temp.journal_voucher_lines_key ON journal_voucher_lines (pzrq, pzbh, pzlx)");
    }
    ~JournalSource()
    {
        try {
            drop();
        } catch (const db::DbError &) {
        }
    }

    // How the lines of one voucher are told apart from other vouchers: by
    // date, plus type and number when the books use them.
    QString voucherMatch(const QString &left, const QString &right) const
    {
        QString match = QStringLiteral("%1.pzrq = %2.pzrq").arg(left, right);
        if (m_byType)
            match += QStringLiteral(" AND %1.pzlx = %2.pzlx").arg(left, right);
        if (m_byNumber)
            match += QStringLiteral(" AND %1.pzbh = %2.pzbh").arg(left, right);
        return match;
    }

private:
    void drop()
    {
        m_db.exec("DROP TABLE IF EXISTS temp.journal_source");
        m_db.exec("DROP TABLE IF EXISTS temp.journal_vouchers");
        m_db.exec("DROP TABLE IF EXISTS temp.journal_voucher_lines");
    }

    db::Database &m_db;
    bool m_byType = false, m_byNumber = false;
};

// Names the contra account of every line: for a debit line another line of
// the same voucher whose credit equals it, else any other line of the
// voucher; always the first such line by line serial, so that runs repeat.
void nameContraAccounts(db::Database &db, const JournalSource &source, const QString &table)
{
    const QString match = source.voucherMatch("l", table);
    db.exec(QStringLiteral("UPDATE %1 SET dfkm = COALESCE("
                           "  CASE WHEN JFJE <> 0 THEN NULLIF((SELECT l.kmmc FROM temp.journal_voucher_lines l "
                           "    WHERE %2 AND l.kmbh <> %1.KMBH AND l.dfje = %1.JFJE "
                           "    ORDER BY l.serial, l.rid LIMIT 1), '') END, "
                           "  (SELECT l.kmmc FROM temp.journal_voucher_lines l "
                           "    WHERE %2 AND l.kmbh <> %1.KMBH ORDER BY l.serial, l.rid LIMIT 1))")
                .arg(table, match));
}

void fillJournal(db::Database &db, const JournalSource &source, const QString &code, const QString &table,
                 const std::function<void(int)> &progress);

} // namespace

QString journalOrder()
{
    return QStringLiteral("PZRQ, length(PZBH), PZBH, PZLX, zuseindex");
}

QString journalAccount(db::Database &db, const QString &nameWord)
{
    return db
        .scalar("SELECT KMBH FROM KMK WHERE instr(KMMC, ?1) > 0 AND length(KMBH) > 0 "
                "ORDER BY length(KMBH), KMBH LIMIT 1",
                {nameWord})
        .toString();
}

void buildJournal(db::Database &db, const QString &code, const QString &table,
                  const std::function<void(int)> &progress)
{
    db::Transaction tx(db);
    JournalSource source(db, {code});
    fillJournal(db, source, code, table, progress);
    tx.commit();
}

void buildJournals(db::Database &db, const std::function<void(int)> &progress)
{
    const QString cash = journalAccount(db, QStringLiteral("现金"));
    const QString bank = journalAccount(db, QStringLiteral("银行"));
    QStringList accounts;
    for (const QString &a : {cash, bank})
        if (!a.isEmpty())
            accounts << a;
    if (accounts.isEmpty())
        return;
    db::Transaction tx(db);
    JournalSource source(db, accounts);
    if (!cash.isEmpty())
        fillJournal(db, source, cash, "xjrjz", progress);
    if (!bank.isEmpty())
        fillJournal(db, source, bank, "yhrjz", progress);
    tx.commit();
}

namespace {

void fillJournal(db::Database &db, const JournalSource &source, const QString &code, const QString &table,
                 const std::function<void(int)> &progress)
{
    auto gauge = [&](int p) {
        if (progress)
            progress(p);
    };
    if (table != QLatin1String("xjrjz") && table != QLatin1String("yhrjz"))
        throw db::DbError(QStringLiteral("不是日记帐表：%1").arg(table));
    gauge(0);
    db.exec("DELETE FROM " + table);
    // Voucher lines are the rows that carry a line serial; totals have none.
    db.execute(QStringLiteral("INSERT INTO %1 (zuseindex, PZRQ, PZBH, PZLX, KMBH, KMMC, ZY, JFJE, DFJE) "
                              "SELECT zuseindex, PZRQ, PZBH, PZLX, KMBH, KMMC, ZY, JFJE, DFJE "
                              "FROM temp.journal_source WHERE substr(KMBH, 1, length(?1)) = ?1")
                   .arg(table),
               {code});
    gauge(20);
    nameContraAccounts(db, source, table);
    gauge(50);

    // Opening of the first month, the account's own row. A credit opening
    // counts negative, and an opening on both sides counts by its net.
    const QString first =
        db.scalar(QStringLiteral("SELECT MIN(yf) FROM flzyf WHERE %1").arg(unmarkedMonth("yf"))).toString();
    const double opening =
        db.scalar("SELECT NCJFYE - NCDFYE FROM FLZ WHERE YF = ?1 AND KMBH = ?2", {first, code}).toDouble();
    db.execute(QStringLiteral("INSERT INTO %1 (PZRQ, ZY, ye, fx) "
                              "SELECT YF, '年初余额', ABS(NCJFYE - NCDFYE), "
                              "  CASE WHEN NCJFYE - NCDFYE > 0.001 THEN '借' "
                              "       WHEN NCJFYE - NCDFYE < -0.001 THEN '贷' ELSE '平' END "
                              "FROM FLZ WHERE YF = ?1 AND KMBH = ?2")
                   .arg(table),
               {first, code});

    // Balance after each line in journal order: opening plus the running
    // sum of debit minus credit.
    db.execute(QStringLiteral("UPDATE %1 SET ye = ABS(b.v), "
                              "  fx = CASE WHEN b.v > 0.001 THEN '借' WHEN b.v < -0.001 THEN '贷' ELSE '平' END "
                              "FROM (SELECT rid, ROUND(?1 + SUM(d) OVER (ORDER BY %2, rid "
                              "                      ROWS UNBOUNDED PRECEDING), 6) AS v "
                              "      FROM (SELECT rowid AS rid, JFJE - DFJE AS d, %2 FROM %1 "
                              "            WHERE zuseindex IS NOT NULL)) b "
                              "WHERE %1.rowid = b.rid")
                   .arg(table, journalOrder()),
               {opening});
    gauge(70);

    db.exec(QStringLiteral("INSERT INTO %1 (PZRQ, ZY, JFJE, DFJE) "
                           "SELECT substr(PZRQ, 1, 8) || '日计', '日计', TOTAL(JFJE), TOTAL(DFJE) FROM %1 "
                           "WHERE zuseindex IS NOT NULL GROUP BY substr(PZRQ, 1, 8)")
                .arg(table));
    for (const auto &[suffix, caption, debit, credit] :
         {std::tuple{"合计", "本月合计", "JFFSE", "DFFSE"}, std::tuple{"累计", "本期累计", "JFLJFSE", "DFLJFSE"}})
        db.execute(QStringLiteral("INSERT INTO %1 (PZRQ, ZY, JFJE, DFJE, ye, fx) "
                                  "SELECT YF || '%2', '%3', %4, %5, "
                                  "  CASE WHEN QMDFYE > 0 THEN QMDFYE ELSE QMJFYE END, "
                                  "  CASE WHEN QMJFYE > 0 THEN '借' WHEN QMDFYE > 0 THEN '贷' ELSE '平' END "
                                  "FROM FLZ WHERE KMBH = ?1 AND (JFFSE <> 0 OR DFFSE <> 0) AND %6")
                       .arg(table, QString::fromUtf8(suffix), QString::fromUtf8(caption), QString::fromUtf8(debit),
                            QString::fromUtf8(credit), unmarkedMonth("YF")),
                   {code});
    gauge(93);
}

} // namespace

} // namespace ad::ledger
