/*
 * Carries out a sampling request from the query engine: it copies the filtered target into a
 * population table, draws from it, stores the sample and registers it as a target of its own. PPS
 * walks the running total at a fixed interval, while the other kinds draw row numbers. Parameters
 * and field are checked before the transaction opens, and the project changes sit inside it. The
 * sample must be registered before it can be widened to whole vouchers, and counted before the
 * summary rows are appended to the same table. The seed for the next run and the last report are
 * static state shared between runs.
 */
#include "app/app_state.h"
#include "platform/db/jet_translator.h"
#include "query/sampling.h"
#include "query/where_builder.h"

#include <cmath>

namespace ad::query {

namespace {

// Names that differ by kind; the run number is appended to the prefix, so wfindshuxingtemp becomes
// wfindshuxingtemp3 for run 3. The PPS branch of run() also spells zppsyes out in its SQL, so a
// change of that marker has to be made there too.
struct Literals {
    QString sample;  // table prefix
    QString marker;  // marker column
    QString markerName;
    QString word;    // W of the summary rows
};

Literals literalsOf(SamplingKind kind)
{
    switch (kind) {
    case SamplingKind::Pps:
        return {"zfindppstempa", "zppsyes", QStringLiteral("PPS抽样标"), "PPS"};
    case SamplingKind::Attribute:
        return {"wfindshuxingtemp", "wshuxingyes", QStringLiteral("属性抽样标"), QStringLiteral("属性")};
    case SamplingKind::StopGo:
        return {"wfindtingzoutemp", "wtingzouyes", QStringLiteral("停走抽样标"), QStringLiteral("停走")};
    case SamplingKind::Discovery:
        return {"wfindfaxiantemp", "wfaxianyes", QStringLiteral("发现抽样标"), QStringLiteral("发现")};
    }
    // Reached only by a value outside the enumerators; a new kind needs its own case, or its table
    // and marker names would be empty.
    return {};
}

// The single report behind lastReport(); run() replaces it after a successful commit.
SamplingReport &report()
{
    static SamplingReport r;
    return r;
}

QString q(const QString &name)
{
    return db::quoteIdentifier(name);
}

// Counts go through here as well, so a population of 1200 appears as 1200.00 in the summary.
QString fixed2(double v)
{
    return QString::number(v, 'f', 2);
}

void dropTable(db::Database &project, const QString &table)
{
    project.exec("DROP TABLE IF EXISTS " + q(table));
}

// The absolute value of the sum, not the sum of absolute values: 100 and -30 give 70. TOTAL yields
// 0.0 rather than NULL when no row matches. The where text is inserted as it stands, so callers
// pass fixed SQL only.
double absTotal(db::Database &project, const QString &table, const QString &field, const QString &where = {})
{
    return std::fabs(
        project.scalar("SELECT TOTAL(" + q(field) + ") FROM " + q(table) + (where.isEmpty() ? "" : " WHERE " + where))
            .toDouble());
}

qint64 count(db::Database &project, const QString &table)
{
    return project.scalar("SELECT COUNT(*) FROM " + q(table)).toLongLong();
}

// The sample as a target of kind 3: its own dictionary row, a copy of the
// sampled target's field rows and the marker field.
void registerSample(db::Database &project, const SamplingRequest &r, const QString &table, const QString &name,
                    const Literals &lit, const QString &klxname)
{
    // Sample names repeat when a run number is used again, so the old dictionary rows go first;
    // otherwise the field rows would be doubled.
    project.execute("DELETE FROM zfind1v2 WHERE klx = 3 AND knamec = ?1", {name});
    project.execute("DELETE FROM zfind2v2 WHERE klx = 3 AND knamec = ?1", {name});
    // Numbers count within kind 3; COALESCE makes the first sample number 1.
    project.execute("INSERT INTO zfind1v2 (bh, knamec, knamee, klx, klxname) VALUES "
                    "((SELECT COALESCE(MAX(bh), 0) + 1 FROM zfind1v2 WHERE klx = 3), ?1, ?2, 3, ?3)",
                    {name, table, klxname});
    // Field rows are taken from the sampled target under its own kind and rewritten to the
    // sample's name and table. A showyn other than 是 becomes NULL.
    project.execute("INSERT INTO zfind2v2 (klx, knamec, knamee, tzpz, zdnamec, zdnamee, zdlxint, zdlxc, zdbh, showyn, "
                    "showynwide) SELECT 3, ?1, ?2, tzpz, zdnamec, zdnamee, zdlxint, zdlxc, zdbh, "
                    "CASE WHEN showyn = '是' THEN '是' END, showynwide FROM zfind2v2 WHERE knamec = ?3 AND klx = ?4 "
                    "ORDER BY zdbh",
                    {name, table, r.knamec, r.klx});
    // The marker column is not in the source dictionary, so it gets a row of its own; zdbh -100
    // sorts it before fields with a higher number.
    project.execute("INSERT INTO zfind2v2 (klx, knamec, knamee, tzpz, zdnamec, zdnamee, zdlxint, zdlxc, zdbh, showyn, "
                    "orderyn, showynwide) VALUES (3, ?1, ?2, 0, ?3, ?4, 1, '字符型', -100, '是', '是', 23)",
                    {name, table, lit.markerName, lit.marker});
}

// Replaces the sample by every line of its vouchers, marked where a line
// matches a sampled one; false when the target has no voucher keys.
bool expandToVouchers(db::Database &project, Tzqueryrunf1 &builder, const QString &from, const QString &table,
                      const QString &name, const QString &field, const QString &marker)
{
    int mode = 1;
    bool pzbh = false, pzlx = false, pzrq = false;
    // Looks the sample up by name under kind 3, so registerSample() must have run. The flags tell
    // afterwards which voucher keys were found. Without any key, or with another mode, the
    // function leaves before the sample table is touched.
    builder.ztzpzinsertfind9(project, name, 3, mode, pzbh, pzlx, pzrq);
    if (mode != 1 || !(pzbh || pzlx || pzrq))
        return false;
    // zfind9's keys against the target's own fields (往来库 dates its lines by 日期).
    const VoucherKeyFields fields = voucherKeyFields(project, 3, name);
    // Each pair holds the column name in zfind9 and the matching field of the target.
    QVector<std::pair<QString, QString>> keys;
    if (pzrq)
        keys.push_back({"pzrq", fields.date});
    if (pzbh)
        keys.push_back({"pzbh", fields.number});
    if (pzlx)
        keys.push_back({"pzlx", fields.type});
    const QString before = table + "_sampled";
    dropTable(project, before);
    // The drawn sample is kept under another name, because the new table takes over its name while
    // the markers still have to be read from the old one.
    project.exec("ALTER TABLE " + q(table) + " RENAME TO " + q(before));
    QStringList join, match;
    // The loop's field is the key field and hides the parameter of the same name, which is the
    // sampled field used further down.
    for (const auto &[stored, field] : keys) {
        join << "z." + stored + " = t." + q(field);
        // IS also matches NULL with NULL, while the = in the join above leaves out lines whose key
        // is NULL.
        match << "b." + q(field) + " IS " + q(table) + "." + q(field);
    }
    // Lines come from the full source table, not the filtered population, so a voucher is complete
    // even where the other conditions exclude some of its lines. EXISTS takes a line once, however
    // many sampled rows share its voucher.
    project.exec("CREATE TABLE " + q(table) + " AS SELECT t.* FROM " + q(from) + " AS t WHERE EXISTS (SELECT 1 FROM "
                 "zfind9 AS z WHERE " + join.join(" AND ") + ") ORDER BY t.rowid");
    project.exec("ALTER TABLE " + q(table) + " ADD " + q(marker) + " char(150) NULL");
    // A line is recognised by its keys together with the sampled field's value. With lines of 100,
    // 100 and 250 in one voucher and a 100 sampled, both 100 lines are marked and the 250 line
    // stays NULL. LIMIT 1 is enough because one marker is all that is needed.
    project.exec("UPDATE " + q(table) + " SET " + q(marker) + " = (SELECT b." + q(marker) + " FROM " + q(before) +
                 " AS b WHERE b." + q(field) + " IS " + q(table) + "." + q(field) + " AND " + match.join(" AND ") +
                 " AND b." + q(marker) + " IS NOT NULL LIMIT 1)");
    dropTable(project, before);
    return true;
}

// Appends rows that fill the marker column alone. They count as table rows from then on, so all
// counts and totals must be taken earlier.
void insertSummary(db::Database &project, const QString &table, const QString &marker, const QStringList &rows)
{
    auto st = project.prepare("INSERT INTO " + q(table) + " (" + q(marker) + ") VALUES (?1)");
    for (const QString &row : rows) {
        st.bindAll({row});
        st.run();
        st.reset();
    }
}

// A percentage without its sign: 25 of 200 gives 12.50. A zero base gives a dash instead of a
// division by zero.
QString ratio(double a, double b)
{
    return b == 0 ? QStringLiteral("—") : fixed2(a / b * 100);
}

} // namespace

// Returned by reference, so callers set the seed by assignment and run() clears it through the
// same access.
std::optional<quint32> &SamplingEngine::nextSeed()
{
    static std::optional<quint32> seed;
    return seed;
}

const SamplingReport &SamplingEngine::lastReport()
{
    return report();
}

void SamplingEngine::install()
{
    Tzqueryrunf1::samplingRun() = &SamplingEngine::run;
}

SamplingOutcome SamplingEngine::run(db::Database &project, const SamplingRequest &request)
{
    const std::optional<SamplingKind> kindOpt = samplingKindOf(request.word);
    // An unknown word or an empty request is reported through the outcome; the later refusals
    // throw ConditionError instead.
    if (!kindOpt || request.rows.isEmpty())
        return {false, {}, QStringLiteral("未知的抽样方法“%1”").arg(request.word)};
    const SamplingKind kind = *kindOpt;
    const Literals lit = literalsOf(kind);
    Tzqueryrunf1 &builder = queryBuilder();
    // Only the first row supplies the sampling field and parameters.
    const ConditionRow &row = request.rows.first();
    const QString text = row.zdtjvalue;
    const SamplingValues values = splitSamplingText(kind, text);

    // Every parameter is checked before anything is written.
    double ppsN = 0;
    int size = 0;
    if (kind == SamplingKind::Pps)
        ppsN = ppsSize(values.v1, values.v2);
    else
        size = sampleSize(kind, text);

    const QString from = builder.zfromsql(project, request.klx, request.knamec);
    if (from.isEmpty())
        throw ConditionError(QStringLiteral("查询对象“%1”没有数据表").arg(request.knamec));
    const QString field = row.zdnamee;
    // The field name goes into the SQL below, so it must be plain and a real column of the source
    // table; case is ignored.
    if (!isPlainName(field) || !project.columns(from).contains(field, Qt::CaseInsensitive))
        throw ConditionError(QStringLiteral("抽样字段“%1”不在数据表%2中").arg(row.zdnamec, from));
    const bool numeric = isNumericType(row.zdlx);
    if (kind == SamplingKind::Pps && !numeric)
        throw ConditionError(QStringLiteral("PPS抽样只对数值型字段有效：“%1”不是数值型").arg(row.zdnamec));

    // The run number is part of both the table and the target name, so a run with the same number
    // and kind replaces the earlier sample.
    const int n = app::state().cxcs;
    const QString number = QString::number(n);
    const QString table = lit.sample + number;
    const QString name = (kind == SamplingKind::Pps ? QStringLiteral("PPS抽样") : samplingWord(kind)) + number;
    const quint32 seed = nextSeed().value_or(timeOfDaySeed());
    // A preset seed serves one run. The checks above throw before this point, so a refused request
    // leaves the seed for the next try.
    nextSeed().reset();
    SamplingRandom random(seed);

    // Everything from here to commit() stands or falls together; a throw in between leaves the
    // project as it was.
    db::Transaction tx(project);
    // The target's other conditions restrict the population of every kind.
    builder.fillScratch(project, request.klx, request.knamec);
    // The sampling condition is no filter, so it is taken out of the scratch rows before the where
    // clause is built from the rest.
    project.execute("DELETE FROM zfind3v2ls1 WHERE zdtj IN ('PPS', '属性抽样', '停走抽样', '发现抽样')");
    QStringList where;
    builder.zwheresql(project, "zfind3v2ls1", 0, where, request.klx, request.knamec);
    // The names differ by one letter: for run 7 the PPS population is zfindppstemp7 and the sample
    // zfindppstempa7. The other kinds share wfindtemp, which is replaced on each such run.
    const QString pop = kind == SamplingKind::Pps ? "zfindppstemp" + number : QStringLiteral("wfindtemp");
    dropTable(project, pop);
    // The select … into form is not SQLite syntax, so it goes through the Jet translator.
    db::jet::exec(project, "select " + from + ".* into " + pop + " from " + from + "\n" + where.join('\n'));
    if (kind != SamplingKind::Pps) {
        // Rows without a value never enter the population.
        project.exec("DELETE FROM " + q(pop) + " WHERE " + q(field) + " IS NULL" +
                     (numeric ? " OR " + q(field) + " = 0" : QString()));
        // Numbered 1 to count again: the draw addresses rows by rowid.
        dropTable(project, "wfindtemp_n");
        // The copy closes the gaps left by the deletion: rows 1, 2 and 4 become 1, 2 and 3.
        // Without that, a drawn number could miss its row.
        project.exec("CREATE TABLE wfindtemp_n AS SELECT * FROM wfindtemp ORDER BY rowid");
        project.exec("DROP TABLE wfindtemp");
        project.exec("ALTER TABLE wfindtemp_n RENAME TO wfindtemp");
    }
    project.exec("ALTER TABLE " + q(pop) + " ADD " + q(lit.marker) + " char(150) NULL");
    const qint64 population = count(project, pop);
    const double total = numeric ? absTotal(project, pop, field) : 0;

    SamplingReport rep;
    rep.kind = kind;
    rep.text = text;
    rep.table = table;
    rep.knamec = name;
    rep.population = population;
    rep.seed = seed;

    double keyValue = 0, generalValue = 0;
    dropTable(project, table);
    if (kind == SamplingKind::Pps) {
        // A zero total would make the interval zero; amounts that cancel out, such as 100 and
        // -100, end here too.
        if (total == 0)
            throw ConditionError(QStringLiteral("“%1”的总体面值为0，无法进行PPS抽样").arg(row.zdnamec));
        if (ppsN > double(population))
            throw ConditionError(QStringLiteral("PPS抽样的样本量%1超过总体个数%2，请加大误差")
                                     .arg(QString::number(ppsN, 'f', 2))
                                     .arg(population));
        // For example, factor 3.0 and an error of 5% give a size of 60, and a total of 500000 then
        // gives an interval of 8333.33.
        const double interval = total / ppsN;
        if (!std::isfinite(interval) || interval < 0.005)
            throw ConditionError(QStringLiteral("PPS抽样的抽样间距为0（总体面值%1，样本量%2），无法抽样")
                                     .arg(QString::number(total, 'f', 2), QString::number(ppsN, 'f', 2)));
        // The start is drawn with as many digits as the rounded interval: 8333.33 gives four, so 0
        // to 9999, and draws of 8333.33 or more are thrown away. Redrawing keeps the accepted
        // values equally likely. The loop can end because the interval is above zero and 0 can be
        // drawn.
        const int digits = int(QString::number(interval, 'f', 0).size());
        qint64 start = 0;
        do
            start = RandomDigits(random, digits).toLongLong();
        while (double(start) >= interval);
        rep.size = ppsN;
        rep.interval = interval;
        rep.start = start;

        // One pass in table order; key items stay outside the running total.
        QVector<qint64> keys, general;
        // Example with interval 100 and start 30: 20 is passed over; 50 spans 20 to 70 and is
        // drawn, moving the point to 130; 150 is a key item and leaves the total at 70; 80 spans
        // 70 to 150 and is drawn.
        double running = 0, point = double(start);
        auto st = project.prepare("SELECT rowid, ABS(COALESCE(" + q(field) + ", 0)) FROM " + q(pop) + " ORDER BY rowid");
        while (st.next()) {
            const double v = st.value(1).toDouble();
            // An item at least as large as the interval is taken with certainty, whatever the
            // random start.
            if (v >= interval) {
                keys << st.value(0).toLongLong();
                continue;
            }
            // One test per item is enough: the item is smaller than the interval, so the next
            // point lies beyond its end. The point never falls behind the running total.
            if (running <= point && point <= running + v) {
                general << st.value(0).toLongLong();
                point += interval;
            }
            running += v;
        }
        // Markers are written after the pass, so the table is not changed while it is being read.
        // The two words are repeated in the SQL below and must stay the same.
        auto mark = project.prepare("UPDATE " + q(pop) + " SET zppsyes = ?1 WHERE rowid = ?2");
        for (auto [ids, word] : {std::pair{&keys, QStringLiteral("重点样本")}, {&general, QStringLiteral("一般样本")}})
            for (qint64 id : *ids) {
                mark.bindAll({word, id});
                mark.run();
                mark.reset();
            }
        project.exec("CREATE TABLE " + q(table) + " AS SELECT * FROM " + q(pop) +
                     " WHERE zppsyes IN ('重点样本', '一般样本') ORDER BY rowid");
        // Taken before any widening to vouchers, so these two values cover the drawn items only.
        keyValue = absTotal(project, table, field, "zppsyes = '重点样本'");
        generalValue = absTotal(project, table, field, "zppsyes = '一般样本'");
    } else {
        dropTable(project, "wrandom");
        project.exec("CREATE TABLE wrandom (AutoNo INTEGER)");
        auto put = project.prepare("INSERT INTO wrandom (AutoNo) VALUES (?1)");
        // A size that reaches the population takes each row once in order. This also covers an
        // empty population, where nothing is drawn and below() is not called with 0.
        const bool every = size >= population;
        const qint64 draws = every ? population : size;
        for (qint64 i = 0; i < draws; ++i) {
            // below() starts at 0 and rowids at 1, hence the + 1. Draws are independent, so a
            // number can come up again, and the join then returns its row again.
            put.bindAll({every ? i + 1 : qint64(random.below(quint32(population))) + 1});
            put.run();
            put.reset();
        }
        rep.size = size;
        // Ordering by the rowid of wrandom keeps the sample in drawing order.
        project.exec("CREATE TABLE " + q(table) + " AS SELECT p.* FROM wrandom AS w JOIN " + q(pop) +
                     " AS p ON p.rowid = w.AutoNo ORDER BY w.rowid");
        project.exec("UPDATE " + q(table) + " SET " + q(lit.marker) + " = '样本'");
    }

    // Must come before the voucher step, which finds the sample through these dictionary rows.
    registerSample(project, request, table, name, lit, kind == SamplingKind::Pps ? QStringLiteral("审计抽样")
                                                                                   : samplingWord(kind));
    // The result is not needed: without voucher keys the sample simply stays as drawn.
    if (request.mode == 1)
        expandToVouchers(project, builder, from, table, name, field, lit.marker);

    // Counted before the summary rows are added. In voucher mode this includes all lines of the
    // vouchers, not just the drawn ones.
    const qint64 sampled = count(project, table);
    QStringList summary;
    if (kind == SamplingKind::Pps) {
        summary << QStringLiteral("PPS抽样:") + text << QStringLiteral("1-PPS总体个数=") + fixed2(population)
                << QStringLiteral("2-PPS抽样个数=") + fixed2(sampled)
                << QStringLiteral("3-PPS抽样个数/总体=") + ratio(sampled, population) + "%"
                << QStringLiteral("4-PPS总体面值=") + fixed2(total)
                << QStringLiteral("5-PPS重点样本帐值=") + fixed2(keyValue)
                << QStringLiteral("6-PPS重点样本帐值占总体=") + ratio(keyValue, total) + "%"
                << QStringLiteral("7-PPS一般样本帐值=") + fixed2(generalValue)
                << QStringLiteral("8-PPS一般样本帐值占总体=") + ratio(generalValue, total) + "%"
                << QStringLiteral("9-PPS抽样总比=") + ratio(generalValue + keyValue, total) + "%";
    } else {
        const QString &w = lit.word;
        // With 25 rows from 1000, the third line for attribute sampling reads 3-属性抽样个数/总体=2.50%.
        summary << "1-" + w + QStringLiteral("总体个数=") + fixed2(population)
                << "2-" + w + QStringLiteral("抽样个数=") + fixed2(sampled)
                << "3-" + w + QStringLiteral("抽样个数/总体=") + ratio(sampled, population) + "%";
        if (numeric) {
            // Summed over the final table, so after widening it covers the whole vouchers.
            const double v = absTotal(project, table, field);
            summary << "4-" + w + QStringLiteral("总体面值=") + fixed2(total)
                    << "5-" + w + QStringLiteral("样本帐值=") + fixed2(v)
                    << "6-" + w + QStringLiteral("样本帐值占总体=") + ratio(v, total) + "%";
        }
    }
    // Setting this seed through nextSeed() repeats the draw, provided the data and parameters are
    // unchanged.
    summary << QStringLiteral("随机种子=") + QString::number(seed);
    insertSummary(project, table, lit.marker, summary);
    tx.commit();
    // Set after the commit, so a failed run leaves the previous report in place.
    report() = rep;
    return {true, name, {}};
}

} // namespace ad::query
