#include "ledger/journals.h"

namespace ad::ledger {

namespace {

const char *const kUnmarked = "COALESCE(substr(%1, -2), '') NOT IN ('导入', '继承')";

QString unmarkedMonth(const QString &column)
{
    return QString::fromUtf8(kUnmarked).arg(column);
}

// A voucher column, or NULL where the project's PZK has no such column.
QString pzkColumn(const QStringList &present, const QString &name)
{
    for (const QString &c : present)
        if (c.compare(name, Qt::CaseInsensitive) == 0)
            return "p." + name;
    return QStringLiteral("NULL");
}

// A line's account name: as booked, else the chart's name of its code.
QString accountName(const QStringList &pzkColumns)
{
    const QString booked = pzkColumn(pzkColumns, "KMMC");
    return booked == QLatin1String("NULL") ? QStringLiteral("chart.KMMC")
                                           : QStringLiteral("COALESCE(NULLIF(%1, ''), chart.KMMC)").arg(booked);
}

QString chartJoin()
{
    return QStringLiteral("LEFT JOIN (SELECT KMBH, MIN(KMMC) AS KMMC FROM KMK GROUP BY KMBH) chart "
                          "ON chart.KMBH = p.KMBH");
}

// How the lines of one voucher are told apart from other vouchers: by date,
// plus type and number when the books use them.
QString voucherMatch(db::Database &db, bool hasType, bool hasNumber, const QString &left, const QString &right)
{
    QString match = QStringLiteral("%1.pzrq = %2.pzrq").arg(left, right);
    if (hasType && db.scalar("SELECT COUNT(*) FROM PZK WHERE length(PZLX) > 0").toLongLong() > 0)
        match += QStringLiteral(" AND %1.pzlx = %2.pzlx").arg(left, right);
    if (hasNumber && db.scalar("SELECT COUNT(*) FROM PZK WHERE length(PZBH) > 0").toLongLong() > 0)
        match += QStringLiteral(" AND %1.pzbh = %2.pzbh").arg(left, right);
    return match;
}

// Names the contra account of every line: first another line of the same
// voucher whose credit equals a debit line's amount, then for the rest any
// other line of the voucher; always the first such line by line serial, so
// that runs repeat.
void nameContraAccounts(db::Database &db, const QString &table, const QStringList &pzkColumns)
{
    auto has = [&](const char *name) { return pzkColumn(pzkColumns, name) != QLatin1String("NULL"); };
    const bool hasType = has("PZLX"), hasNumber = has("PZBH");

    // Only the lines of the vouchers the journal touches, indexed by voucher key.
    db.exec("DROP TABLE IF EXISTS temp.journal_vouchers");
    db.exec("DROP TABLE IF EXISTS temp.journal_voucher_lines");
    db.exec(QStringLiteral("CREATE TEMP TABLE journal_vouchers AS SELECT DISTINCT PZRQ AS pzrq, PZLX AS pzlx, "
                           "PZBH AS pzbh FROM %1")
                .arg(table));
    db.exec("CREATE INDEX temp.journal_vouchers_key ON journal_vouchers (pzrq, pzbh, pzlx)");
    db.exec(QStringLiteral("CREATE TEMP TABLE journal_voucher_lines AS "
                           "SELECT p.PZRQ AS pzrq, %1 AS pzlx, %2 AS pzbh, p.KMBH AS kmbh, %5 AS kmmc, "
                           "       COALESCE(p.DFJE, 0) AS dfje, COALESCE(%3, p.rowid) AS serial, p.rowid AS rid "
                           "FROM PZK p %6 WHERE EXISTS (SELECT 1 FROM temp.journal_vouchers v WHERE %4)")
                .arg(pzkColumn(pzkColumns, "PZLX"), pzkColumn(pzkColumns, "PZBH"),
                     pzkColumn(pzkColumns, "ZUSEINDEX"),
                     voucherMatch(db, hasType, hasNumber, "v", "p"), accountName(pzkColumns), chartJoin()));
    db.exec("CREATE INDEX temp.journal_voucher_lines_key ON journal_voucher_lines (pzrq, pzbh, pzlx)");
    const QString match = voucherMatch(db, hasType, hasNumber, "l", table);
    db.exec(QStringLiteral("UPDATE %1 SET dfkm = (SELECT l.kmmc FROM temp.journal_voucher_lines l "
                           "  WHERE %2 AND l.kmbh <> %1.KMBH AND l.dfje = %1.JFJE "
                           "  ORDER BY l.serial, l.rid LIMIT 1) "
                           "WHERE JFJE <> 0")
                .arg(table, match));
    db.exec(QStringLiteral("UPDATE %1 SET dfkm = (SELECT l.kmmc FROM temp.journal_voucher_lines l "
                           "  WHERE %2 AND l.kmbh <> %1.KMBH ORDER BY l.serial, l.rid LIMIT 1) "
                           "WHERE dfkm IS NULL OR length(dfkm) = 0")
                .arg(table, match));
    db.exec("DROP TABLE temp.journal_voucher_lines");
    db.exec("DROP TABLE temp.journal_vouchers");
}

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
    auto gauge = [&](int p) {
        if (progress)
            progress(p);
    };
    if (table != QLatin1String("xjrjz") && table != QLatin1String("yhrjz"))
        throw db::DbError(QStringLiteral("不是日记帐表：%1").arg(table));
    db::Transaction tx(db);
    gauge(0);
    db.exec("DELETE FROM " + table);

    const QStringList pzk = db.columns("PZK");
    // Voucher lines are the rows that carry a line serial; summary rows have
    // none. Books without serials number their lines by their place in PZK.
    const QString serial = pzkColumn(pzk, "ZUSEINDEX");
    db.execute(QStringLiteral("INSERT INTO %1 (zuseindex, PZRQ, PZBH, PZLX, KMBH, KMMC, ZY, JFJE, DFJE) "
                              "SELECT COALESCE(%2, p.rowid), p.PZRQ, %3, %4, p.KMBH, %5, %6, "
                              "       COALESCE(p.JFJE, 0), COALESCE(p.DFJE, 0) "
                              "FROM PZK p %7 WHERE substr(p.KMBH, 1, length(?1)) = ?1")
                   .arg(table, serial, pzkColumn(pzk, "PZBH"), pzkColumn(pzk, "PZLX"), accountName(pzk),
                        pzkColumn(pzk, "ZY"), chartJoin()),
               {code});
    gauge(20);
    nameContraAccounts(db, table, pzk);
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
    tx.commit();
}

void buildJournals(db::Database &db, const std::function<void(int)> &progress)
{
    const QString cash = journalAccount(db, QStringLiteral("现金"));
    const QString bank = journalAccount(db, QStringLiteral("银行"));
    if (!cash.isEmpty())
        buildJournal(db, cash, "xjrjz", progress);
    if (!bank.isEmpty())
        buildJournal(db, bank, "yhrjz", progress);
}

} // namespace ad::ledger
