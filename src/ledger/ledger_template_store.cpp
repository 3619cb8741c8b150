/*
 * Keeps a template's ledger settings in the FLZMB tables: its steps with their ticks, its
 * accounting periods, its opening options and the accounts whose opening side is reversed. Rows
 * belong to a template by MBMC, and steps are found by caption, copied from a master list that has
 * to be installed first. Table names are qualified with the schema given to the constructor, so
 * the tables can live in an attached database. Methods that write several rows check their input
 * first and then write in one transaction. Flags are text, and a missing or unreadable value
 * counts as off.
 */
#include "ledger/ledger_template_store.h"

#include <QSet>

namespace ad::ledger {

namespace {

// Must equal the caption of the first master step, because the period options are stored in that
// step's row and found by this text.
const QString kMonthlySums = QStringLiteral("各月发生额汇总");

// Null, empty or non-numeric text gives 0, a value setPeriodOptions does not write for the period
// kind, so an unset option stays distinguishable from a chosen one.
int wholeNumberOr0(const QVariant &v)
{
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : 0;
}

// A period label as a month: "200302" → 2003-02-01; invalid otherwise.
QDate monthOf(const QString &ny)
{
    // The length is checked first because left and mid would accept longer text: "20030215" would
    // otherwise pass as February 2003.
    if (ny.size() != 6)
        return {};
    bool okYear = false, okMonth = false;
    const int y = ny.left(4).toInt(&okYear);
    const int m = ny.mid(4, 2).toInt(&okMonth);
    if (!okYear || !okMonth || y < 1 || m < 1 || m > 12)
        return {};
    return QDate(y, m, 1);
}

// Year first and zero-padded, so that comparing two of these texts gives the same result as
// comparing the dates.
QString ymd(const QDate &d)
{
    return d.toString(QStringLiteral("yyyyMMdd"));
}

} // namespace

const QVector<MasterStep> &LedgerTemplateStore::masterSteps()
{
    static const QVector<MasterStep> steps = {
        {1, "各月发生额汇总",
         "按会计期间汇总凭证各科目、各级次的借贷方发生额，生成各月分类帐。可选标准会计期间（项目年度的自然月）"
         "或本模板自定的会计期间，可选凭证只从底级科目汇总。"},
        {2, "年初数处理",
         "把科目余额库的年初数填入各月分类帐。年初数只记在底级科目时，设置“底级余额汇总”逐级汇总；"
         "可列出年初余额方向相反需取反的科目。"},
        {3, "计算期末余额", "由年初数和各月发生额计算各月期初余额、本年累计发生额和期末余额。"},
        {4, "生成明细帐", "由凭证生成各科目明细帐，含年初余额、本期合计、本年累计和期末余额行。"},
        {5, "过数去录入余额表", "取分类帐最后一个月，加上录入余额表的审计调整，重算后生成录入余额表。"},
        {6, "生成分类明细帐", "把每个科目的明细帐登记为查询字典中的一张表，并生成现金、银行日记帐。"},
        {7, "产成品", "由产成品收发记录和期初数量生成产成品各月汇总帐（数量和金额）。"},
        {8, "生成分类往来帐", "由往来库生成各往来单位的明细帐、往来科目各月汇总和单位余额。"},
        {9, "继承以前年度余额表", "把同一单位以前年度审计项目的分类帐并入本项目，月份标记“继承”，便于对照。"},
    };
    return steps;
}

// Adds only captions the table does not have yet, so it can be run again after the list has grown.
// A row already there keeps its old number and description even when the list now differs. The
// table name goes into the statement unquoted and has to be a plain identifier.
void installMasterSteps(db::Database &system, const QString &schema, const QString &table,
                        const QVector<MasterStep> &steps)
{
    const QString t = db::quoteIdentifier(schema) + '.' + table;
    for (const MasterStep &s : steps)
        system.execute(QStringLiteral("INSERT INTO %1 (BH, BJ, SM) SELECT ?1, ?2, ?3 "
                                      "WHERE NOT EXISTS (SELECT 1 FROM %1 WHERE BJ = ?2)")
                           .arg(t),
                       {s.bh, QString::fromUtf8(s.bj), QString::fromUtf8(s.sm)});
}

void LedgerTemplateStore::installMasterList(db::Database &system, const QString &schema)
{
    installMasterSteps(system, schema, "FLZMB2", masterSteps());
}

LedgerTemplateStore::LedgerTemplateStore(db::Database &db, QString templateName, QString schema)
    : m_db(db), m_template(std::move(templateName)), m_schema(std::move(schema))
{
}

QString LedgerTemplateStore::table(const QString &name) const
{
    return db::quoteIdentifier(m_schema) + '.' + name;
}

// Copies into the template those master steps it lacks. When ticked, each new row gets '是', and
// the monthly-sums row also gets BHSM '1' and hy '0', meaning standard periods and all levels; the
// CASE has no ELSE, so other steps get NULL there. When not ticked, all three columns are NULL,
// which the readers take as off. Existing rows are not touched, so a caller wanting fresh ones
// must delete first.
void LedgerTemplateStore::insertMasterSteps(bool ticked)
{
    m_db.execute(QStringLiteral("INSERT INTO %1 (MBMC, BH, BJ, SM, BJCHECK, BHSM, hy) "
                                "SELECT ?1, m.BH, m.BJ, m.SM, ?2, CASE WHEN ?2 IS NULL THEN NULL "
                                "WHEN m.BJ = ?3 THEN '1' END, CASE WHEN ?2 IS NULL THEN NULL "
                                "WHEN m.BJ = ?3 THEN '0' END FROM %2 m "
                                "WHERE NOT EXISTS (SELECT 1 FROM %1 t WHERE t.MBMC = ?1 AND t.BJ = m.BJ) "
                                "ORDER BY m.BH")
                     .arg(table("FLZMB1"), table("FLZMB2")),
                 {m_template, ticked ? QVariant(QStringLiteral("是")) : QVariant(), kMonthlySums});
}

void LedgerTemplateStore::giveDeliveredSettings()
{
    // Both inserts skip what exists, so a template already set up keeps its own ticks and opening
    // options, and a second call changes nothing.
    db::Transaction tx(m_db);
    insertMasterSteps(true);
    // The generated books, the delivered layouts and ccpk2 hold openings on
    // bottom-level accounts only.
    m_db.execute(QStringLiteral("INSERT INTO %1 (MBMC, DJH, a1) SELECT ?1, '是', '是' "
                                "WHERE NOT EXISTS (SELECT 1 FROM %1 WHERE MBMC = ?1)")
                     .arg(table("FLZMB4")),
                 {m_template});
    tx.commit();
}

QVector<TemplateStep> readTemplateSteps(db::Database &db, const QString &qualifiedTable, const QString &templateName)
{
    QVector<TemplateStep> out;
    // Only '是', ignoring surrounding blanks, counts as ticked; '不是', NULL and other text read as
    // unticked. BH sets the order in which the steps are listed.
    for (const auto &r : db.rows(
             QStringLiteral("SELECT BJ, SM, BJCHECK, BHSM FROM %1 WHERE MBMC = ?1 ORDER BY BH").arg(qualifiedTable),
             {templateName}))
        out.push_back({r[0].toString(), r[1].toString(), r[2].toString().trimmed() == QStringLiteral("是"),
                       r[3].toString()});
    return out;
}

void tickTemplateStep(db::Database &db, const QString &qualifiedTable, const QString &templateName,
                      const QString &caption, bool ticked)
{
    // A caption the template does not have matches no row, and the call passes without effect.
    db.execute(QStringLiteral("UPDATE %1 SET BJCHECK = ?3 WHERE MBMC = ?1 AND BJ = ?2").arg(qualifiedTable),
               {templateName, caption, ticked ? QStringLiteral("是") : QStringLiteral("不是")});
}

QString templateStepDescription(db::Database &db, const QString &qualifiedTable, const QString &templateName,
                                const QString &caption)
{
    return db
        .scalar(QStringLiteral("SELECT SM FROM %1 WHERE MBMC = ?1 AND BJ = ?2").arg(qualifiedTable),
                {templateName, caption})
        .toString();
}

QVector<TemplateStep> LedgerTemplateStore::steps()
{
    return readTemplateSteps(m_db, table("FLZMB1"), m_template);
}

void LedgerTemplateStore::setTicked(const QString &caption, bool ticked)
{
    tickTemplateStep(m_db, table("FLZMB1"), m_template, caption, ticked);
}

QString LedgerTemplateStore::description(const QString &caption)
{
    return templateStepDescription(m_db, table("FLZMB1"), m_template, caption);
}

void LedgerTemplateStore::reset()
{
    db::Transaction tx(m_db);
    // The delete has to come before insertMasterSteps, which skips captions still present and
    // would leave their old ticks. FLZMB4 gets a bare row, so both opening options read as off.
    // FLZMB3 and FLZMB5 are left alone, which keeps the periods and the reversal accounts.
    m_db.execute(QStringLiteral("DELETE FROM %1 WHERE MBMC = ?1").arg(table("FLZMB1")), {m_template});
    insertMasterSteps(false);
    m_db.execute(QStringLiteral("DELETE FROM %1 WHERE MBMC = ?1").arg(table("FLZMB4")), {m_template});
    m_db.execute(QStringLiteral("INSERT INTO %1 (MBMC) VALUES (?1)").arg(table("FLZMB4")), {m_template});
    tx.commit();
}

// Gives 1 for the standard periods and 2 for the template's own, as setPeriodOptions writes them,
// and 0 when nothing usable is stored.
int LedgerTemplateStore::periodKind()
{
    return wholeNumberOr0(
        m_db.scalar(QStringLiteral("SELECT BHSM FROM %1 WHERE MBMC = ?1 AND BJ = ?2").arg(table("FLZMB1")),
                    {m_template, kMonthlySums}));
}

bool LedgerTemplateStore::bottomLevelOnly()
{
    return wholeNumberOr0(m_db.scalar(
               QStringLiteral("SELECT hy FROM %1 WHERE MBMC = ?1 AND BJ = ?2").arg(table("FLZMB1")),
               {m_template, kMonthlySums})) == 1;
}

void LedgerTemplateStore::setPeriodOptions(bool ownPeriods, bool bottomLevelOnly)
{
    db::Transaction tx(m_db);
    // A template made before the master list has no row for the step yet.
    m_db.execute(QStringLiteral("INSERT INTO %1 (MBMC, BH, BJ, SM, BJCHECK) "
                                "SELECT ?1, BH, BJ, SM, '不是' FROM %2 WHERE BJ = ?2 "
                                "AND NOT EXISTS (SELECT 1 FROM %1 WHERE MBMC = ?1 AND BJ = ?2)")
                     .arg(table("FLZMB1"), table("FLZMB2")),
                 {m_template, kMonthlySums});
    // Reaches the row whether it was there before or was just inserted. The tick is not part of
    // the update, so changing the options neither selects nor deselects the step.
    m_db.execute(QStringLiteral("UPDATE %1 SET BHSM = ?3, hy = ?4 WHERE MBMC = ?1 AND BJ = ?2").arg(table("FLZMB1")),
                 {m_template, kMonthlySums, ownPeriods ? "2" : "1", bottomLevelOnly ? "1" : "0"});
    tx.commit();
}

QVector<TemplatePeriod> LedgerTemplateStore::periods()
{
    QVector<TemplatePeriod> out;
    for (const auto &r : m_db.rows(
             QStringLiteral("SELECT BH, NY, STRQ, ENDRQ FROM %1 WHERE MBMC = ?1 ORDER BY BH").arg(table("FLZMB3")),
             {m_template}))
        out.push_back({r[0].toInt(), r[1].toString(), r[2].toString(), r[3].toString()});
    return out;
}

// Replaces the template's periods with one per calendar month from start to end, both included.
// Returns false for an empty bound and throws for an unusable one, in either case before the old
// periods are touched. Only the year and month count: 20230115 to 20230310 gives 202301, 202302
// and 202303, the first starting on 20230101 and the last ending on 20230331.
bool LedgerTemplateStore::generatePeriods(const QString &startText, const QString &endText)
{
    const QString start = startText.trimmed(), end = endText.trimmed();
    if (start.isEmpty() || end.isEmpty())
        return false;
    auto number = [](const QString &s, int *value) {
        bool ok = false;
        *value = s.toInt(&ok);
        return ok;
    };
    int n = 0, startYear = 0, startMonth = 0, endYear = 0, endMonth = 0;
    // The value in n is not used; this only makes sure the whole text is a number, since the parts
    // cut out below would not reveal stray characters after the sixth.
    if (!number(start, &n))
        throw db::DbError(QStringLiteral("会计期间起始日要求数字输入"));
    if (!number(end, &n))
        throw db::DbError(QStringLiteral("会计期间截止日要求数字输入"));
    if (!number(start.left(4), &startYear))
        throw db::DbError(QStringLiteral("会计期间起始年要求数字输入"));
    // Text of four digits or fewer leaves an empty month part, which fails here too.
    if (!number(start.mid(4, 2), &startMonth))
        throw db::DbError(QStringLiteral("会计期间起始月要求数字输入"));
    if (!number(end.left(4), &endYear))
        throw db::DbError(QStringLiteral("会计期间截止年要求数字输入"));
    if (!number(end.mid(4, 2), &endMonth))
        throw db::DbError(QStringLiteral("会计期间截止月要求数字输入"));
    if (endYear < startYear)
        throw db::DbError(QStringLiteral("会计期间启止年不对"));
    if (startMonth < 1 || startMonth > 12 || endMonth < 1 || endMonth > 12 || startYear < 1)
        throw db::DbError(QStringLiteral("会计期间月不对"));
    // Refused rather than leaving the template without periods.
    const int count = (endYear - startYear) * 12 + endMonth - startMonth + 1;
    // Both bounds are included: 202311 to 202402 gives 12 + 2 - 11 + 1 = 4. Within one year the
    // end month can still precede the start, as in 202305 to 202303, which gives -1.
    if (count < 1)
        throw db::DbError(QStringLiteral("会计期间截止年月早于起始年月，会计期间未改变"));
    if (count > MaxPeriods)
        throw db::DbError(QStringLiteral("会计期间最多%1个，%2至%3有%4个").arg(MaxPeriods).arg(start, end).arg(count));

    // Deleting and inserting share one transaction, so a failed insert does not leave the template
    // with part of its periods.
    db::Transaction tx(m_db);
    m_db.execute(QStringLiteral("DELETE FROM %1 WHERE MBMC = ?1").arg(table("FLZMB3")), {m_template});
    auto insert = m_db.prepare(
        QStringLiteral("INSERT INTO %1 (MBMC, BH, NY, STRQ, ENDRQ) VALUES (?1, ?2, ?3, ?4, ?5)").arg(table("FLZMB3")));
    QDate month(startYear, startMonth, 1);
    // Counting from the first of the month keeps addMonths from shortening a day, and daysInMonth
    // covers leap years: 202402 ends on 20240229.
    for (int bh = 1; bh <= count; ++bh, month = month.addMonths(1)) {
        insert.bindAll({m_template, bh, month.toString(QStringLiteral("yyyyMM")), ymd(month),
                        ymd(QDate(month.year(), month.month(), month.daysInMonth()))});
        insert.run();
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        insert.reset();
    }
    tx.commit();
    return true;
}

// Recomputes the start and end of the existing periods from their month labels, leaving labels and
// numbers alone. All dates are worked out before the first update, so a bad label stops the call
// with nothing changed. By date with day 25, 202301 runs from 20230101 to 20230125 and 202302 from
// 20230126 to 20230225.
void LedgerTemplateStore::setClosingDay(int day, ClosingRule rule)
{
    const QVector<TemplatePeriod> list = periods();
    QVector<QDate> months;
    for (const TemplatePeriod &p : list) {
        const QDate m = monthOf(p.ny.trimmed());
        if (!m.isValid())
            throw db::DbError(QStringLiteral("会计期间“%1”不是六位年月（如200301），不能确定截止日").arg(p.ny));
        months << m;
    }
    if (months.isEmpty())
        return;
    day = qBound(1, day, 31);
    // 按星期: the weekday of the picked day in the first period's month (its
    // last day when the month is shorter).
    const QDate first = months.first();
    // One weekday, taken from the first period, serves for all months. Day 25 in 202301 is a
    // Wednesday, so the periods end on the last Wednesday of each month: 20230125, 20230222,
    // 20230329.
    const int weekday = QDate(first.year(), first.month(), qMin(day, first.daysInMonth())).dayOfWeek();

    QVector<QDate> starts, ends;
    for (int i = 0; i < months.size(); ++i) {
        const QDate m = months[i];
        QDate endDate;
        if (rule == ClosingRule::ByDate) {
            // A day the month does not have becomes its last day, so 31 closes February 2023 on
            // the 28th.
            endDate = QDate(m.year(), m.month(), qMin(day, m.daysInMonth()));
        } else {
            endDate = QDate(m.year(), m.month(), m.daysInMonth());
            // Ends after at most six steps back, so the date stays inside the month.
            while (endDate.dayOfWeek() != weekday)
                endDate = endDate.addDays(-1);
        }
        QDate startDate = m;
        if (i > 0) {
            const QDate next = ends[i - 1].addDays(1);
            // By weekday, a period starts right after the previous one ends. By date, this holds
            // only if the previous month closed before its last day; otherwise the period starts
            // on the first of its own month. That matters when labels skip a month: 202301 closed
            // on the 31st, followed by 202303, starts on 20230301 and not on 20230201.
            if (rule == ClosingRule::ByWeekday || next.month() == months[i - 1].month())
                startDate = next;
        }
        starts << startDate;
        ends << endDate;
    }
    db::Transaction tx(m_db);
    auto update = m_db.prepare(
        QStringLiteral("UPDATE %1 SET STRQ = ?3, ENDRQ = ?4 WHERE MBMC = ?1 AND BH = ?2").arg(table("FLZMB3")));
    // The index lines up the three lists because each period contributed exactly one month, start
    // and end.
    for (int i = 0; i < list.size(); ++i) {
        update.bindAll({m_template, list[i].bh, ymd(starts[i]), ymd(ends[i])});
        update.run();
        update.reset();
    }
    tx.commit();
}

// BH identifies the row and is not changed here. The texts are trimmed but not checked as dates; a
// label that is not a year and month is refused later by setClosingDay.
void LedgerTemplateStore::savePeriod(const TemplatePeriod &p)
{
    m_db.execute(
        QStringLiteral("UPDATE %1 SET NY = ?3, STRQ = ?4, ENDRQ = ?5 WHERE MBMC = ?1 AND BH = ?2").arg(table("FLZMB3")),
        {m_template, p.bh, p.ny.trimmed(), p.strq.trimmed(), p.endrq.trimmed()});
}

// Gives the UPDATE in setOpeningOptions a row to hit; with a row present it does nothing, so
// options already stored survive.
void LedgerTemplateStore::ensureOpeningRow()
{
    m_db.execute(QStringLiteral("INSERT INTO %1 (MBMC) SELECT ?1 WHERE NOT EXISTS (SELECT 1 FROM %1 WHERE MBMC = ?1)")
                     .arg(table("FLZMB4")),
                 {m_template});
}

bool LedgerTemplateStore::bottomLevelOpenings()
{
    // A template without a row gives empty text and so false, the same as a stored '否'.
    return m_db.scalar(QStringLiteral("SELECT DJH FROM %1 WHERE MBMC = ?1").arg(table("FLZMB4")), {m_template})
               .toString()
               .trimmed() == QStringLiteral("是");
}

bool LedgerTemplateStore::bottomLevelGoodsOpenings()
{
    return m_db.scalar(QStringLiteral("SELECT a1 FROM %1 WHERE MBMC = ?1").arg(table("FLZMB4")), {m_template})
               .toString()
               .trimmed() == QStringLiteral("是");
}

void LedgerTemplateStore::setOpeningOptions(bool bottomLevel, bool goodsBottomLevel)
{
    db::Transaction tx(m_db);
    ensureOpeningRow();
    m_db.execute(QStringLiteral("UPDATE %1 SET DJH = ?2, a1 = ?3 WHERE MBMC = ?1").arg(table("FLZMB4")),
                 {m_template, bottomLevel ? QStringLiteral("是") : QStringLiteral("否"),
                  goodsBottomLevel ? QStringLiteral("是") : QStringLiteral("否")});
    tx.commit();
}

QVector<CodeName> LedgerTemplateStore::reversals()
{
    QVector<CodeName> out;
    for (const auto &r : m_db.rows(
             QStringLiteral("SELECT KMBH, KMMC FROM %1 WHERE MBMC = ?1 ORDER BY KMBH").arg(table("FLZMB5")),
             {m_template}))
        out.push_back({r[0].toString(), r[1].toString()});
    return out;
}

// Refuses only the exact code; a parent or sub-account already listed does not stop it, unlike in
// addReversalTree.
bool LedgerTemplateStore::addReversal(const CodeName &account)
{
    if (m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE MBMC = ?1 AND KMBH = ?2").arg(table("FLZMB5")),
                    {m_template, account.code})
            .toLongLong() > 0)
        return false;
    m_db.execute(QStringLiteral("INSERT INTO %1 (MBMC, KMBH, KMMC) VALUES (?1, ?2, ?3)").arg(table("FLZMB5")),
                 {m_template, account.code, account.name});
    return true;
}

// Adds the accounts from openings whose code begins with the given one. It refuses as soon as one
// such account is listed: with 100201 present, 1002 is turned down as a whole. Returns true even
// when no opening matched and nothing was added.
bool LedgerTemplateStore::addReversalTree(const QString &code, const QVector<CodeName> &openings)
{
    // Comparing by substr takes the code literally, where LIKE would treat % and _ as wildcards.
    if (m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE MBMC = ?1 AND substr(KMBH, 1, length(?2)) = ?2")
                        .arg(table("FLZMB5")),
                    {m_template, code})
            .toLongLong() > 0)
        return false;
    db::Transaction tx(m_db);
    auto insert =
        m_db.prepare(QStringLiteral("INSERT INTO %1 (MBMC, KMBH, KMMC) VALUES (?1, ?2, ?3)").arg(table("FLZMB5")));
    // The caller's list may name an account twice; only its first entry is stored.
    QSet<QString> seen;
    for (const CodeName &a : openings) {
        if (!a.code.startsWith(code) || seen.contains(a.code))
            continue;
        seen << a.code;
        insert.bindAll({m_template, a.code, a.name});
        insert.run();
        insert.reset();
    }
    tx.commit();
    return true;
}

void LedgerTemplateStore::removeReversal(const QString &code)
{
    // Matches the exact code, so sub-accounts that addReversalTree added along with it stay
    // listed.
    m_db.execute(QStringLiteral("DELETE FROM %1 WHERE MBMC = ?1 AND KMBH = ?2").arg(table("FLZMB5")),
                 {m_template, code});
}

QVector<CodeName> openingsUnder(db::Database &project, const QString &code)
{
    QVector<CodeName> out;
    // Grouping returns each code once even if the openings hold several rows for it, and MIN
    // settles on one name. The prefix test includes the account itself: 1002 gives 1002, 100201
    // and so on.
    for (const auto &r : project.rows("SELECT KMBH, MIN(KMMC) FROM KMYE WHERE substr(KMBH, 1, length(?1)) = ?1 "
                                      "GROUP BY KMBH ORDER BY KMBH",
                                      {code}))
        out.push_back({r[0].toString(), r[1].toString()});
    return out;
}

} // namespace ad::ledger
