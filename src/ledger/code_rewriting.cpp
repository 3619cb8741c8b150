/*
 * Rewrites account codes and names in a converted project in three separate steps: removing
 * separators, cutting filled uniform codes, and putting parent names in front of account names.
 * Each step reads its settings from the template rows in the system schema, resolves listed
 * display names through the project's dictionary, and then updates the fields with SQL. The two
 * code steps work out clashes in the chart first and throw RewriteRefused before the first update.
 * Each step starts by clearing the list of touched fields, so that list describes the latest step
 * only.
 */
#include "ledger/code_rewriting.h"

#include <QMap>
#include <QSet>

namespace ad::ledger {

namespace {

// Caps both the template's levels and the segments of a single code in mhwork2.
constexpr int MaxSeparatorSegments = 12;

// SQLite matches table and column names without regard to case, so dictionary spellings are
// compared the same way.
bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// "1.2、1.2.3 → 102" for the first groups of old codes that share a new code.
QString collisions(const QMap<QString, QStringList> &byNew)
{
    QStringList lines;
    for (auto it = byNew.begin(); it != byNew.end(); ++it) {
        // One old code per new code is no clash; an empty result therefore tells the callers they
        // may go on.
        if (it.value().size() < 2)
            continue;
        // Reached only by an eleventh clash, so exactly ten are listed without the ellipsis.
        if (lines.size() == 10) {
            lines << QStringLiteral("……");
            break;
        }
        lines << it.value().join(QStringLiteral("、")) + QStringLiteral(" → ") + it.key();
    }
    return lines.join('\n');
}

// DISTINCT matters to the clash checks: one code on several rows counts once and does not clash
// with itself.
QStringList distinctCodes(db::Database &db, const QString &table, const QString &field)
{
    QStringList codes;
    const QString f = db::quoteIdentifier(field);
    auto st = db.prepare(QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %1 IS NOT NULL ORDER BY %1")
                             .arg(f, db::quoteIdentifier(table)));
    while (st.next())
        codes << st.text(0);
    return codes;
}

} // namespace

RewriteTarget zcallklxknamekzd(db::Database &project, const QString &displayName)
{
    RewriteTarget t;
    // The name is split at its first dot: "凭证库.科目编码" gives table "凭证库" and field "科目编码". Without a
    // dot, or with nothing before it, the result stays empty.
    const int dot = displayName.indexOf('.');
    if (dot <= 0 || !project.tableExists("zfind1v2") || !project.tableExists("zfind2v2"))
        return t;
    const QVariant table = project.scalar("SELECT knamee FROM zfind1v2 WHERE knamec = ?1 AND klx = 0",
                                          {displayName.left(dot)});
    if (!table.isValid() || table.isNull())
        return t;
    t.table = table.toString();
    const QString field = displayName.mid(dot + 1);
    if (field.isEmpty())
        return t;
    const auto rows = project.rows("SELECT zdnamee, zdlxint FROM zfind2v2 WHERE knamee = ?1 AND zdnamec = ?2 "
                                   "AND klx = 0",
                                   {t.table, field});
    if (!rows.isEmpty()) {
        t.field = rows[0].value(0).toString();
        // A field registered without a type keeps -1, which usable() turns down.
        t.type = rows[0].value(1).isNull() ? -1 : rows[0].value(1).toInt();
    }
    return t;
}

CodeRewriter::CodeRewriter(db::Database &project, QString templateName, AccountLevels levels, QString systemSchema)
    : m_db(project), m_template(std::move(templateName)), m_levels(std::move(levels)),
      m_sys(std::move(systemSchema))
{
}

// Level lengths are cumulative, so a segment's width is the difference to the level before. With
// lengths 3,5,7 and separator ".", "1.2.3" becomes "001" + "02" + "03" = "0010203", and "101.2"
// becomes "10102".
QString CodeRewriter::joinedCode(const QString &code, const QString &separator, const AccountLevels &levels)
{
    const QStringList parts = code.split(separator);
    QString joined;
    int previous = 0;
    for (int k = 0; k < levels.count() && k < parts.size(); ++k) {
        const int width = levels.lengths()[k] - previous;
        previous = levels.lengths()[k];
        QString segment = parts[k];
        // An empty segment adds nothing, not zeros: with 3,5,7 "101..3" gives "10103", the same as
        // "101.3". The clash check in mhwork2 catches such a pair.
        if (!segment.isEmpty() && segment.size() < width)
            segment = QString(width - segment.size(), '0') + segment;
        joined += segment;
    }
    return joined;
}

// With lengths 3,5,7 and filler "0", "1010000" gives "101" because "0000" follows the third
// character, and "1010200" gives "10102". Codes shorter than the last length come back unchanged.
// mhwork3 uses this to predict the result of its SQL, so the two must keep the same rule.
QString CodeRewriter::cutCode(const QString &code, const QString &filler, const AccountLevels &levels)
{
    if (filler.size() != 1 || levels.isEmpty())
        return code;
    const int last = levels.lengths().last();
    for (int length : levels.lengths()) {
        if (length <= 0 || length >= last || code.size() < last)
            continue;
        if (code.mid(length, last - length) == QString(last - length, filler[0]))
            return code.left(length);
    }
    return code;
}

// A NULL setting comes back as an empty string, which both callers treat as a reason to leave the
// codes alone.
QString CodeRewriter::stepParameter(const QString &step)
{
    return m_db
        .scalar(QStringLiteral("SELECT BHSM FROM %1.KMMB1 WHERE MBMC = ?1 AND BJ = ?2").arg(db::quoteIdentifier(m_sys)),
                {m_template, step})
        .toString();
}

// Guards the updates against dictionary entries whose table or column the project does not have;
// names pass here before they are put into an UPDATE.
bool CodeRewriter::usable(const RewriteTarget &t)
{
    // Text fields: 1, and the template structure's own text codes 5 and 7
    // (a converted account code is registered with 7).
    if ((t.type != 1 && t.type != 5 && t.type != 7) || t.table.isEmpty() || t.field.isEmpty() ||
        !m_db.tableExists(t.table))
        return false;
    for (const QString &c : m_db.columns(t.table))
        if (sameName(c, t.field))
            return true;
    return false;
}

QVector<QPair<RewriteTarget, RewriteTarget>> CodeRewriter::nameTargets()
{
    QVector<QPair<RewriteTarget, RewriteTarget>> targets;
    const auto rows = m_db.rows(QStringLiteral("SELECT knamezdname, kname FROM %1.KMMB5 WHERE MBMC = ?1 AND lxbh = 3 "
                                               "ORDER BY bh")
                                    .arg(db::quoteIdentifier(m_sys)),
                                {m_template});
    for (const auto &r : rows) {
        const RewriteTarget name = zcallklxknamekzd(m_db, r.value(0).toString());
        const RewriteTarget code = zcallklxknamekzd(m_db, r.value(1).toString());
        // Name and code must sit in one table, since mhwork8 finds each row's name through the
        // code on that same row. Other pairs are left out.
        if (usable(name) && usable(code) && sameName(name.table, code.table))
            targets.append({name, code});
    }
    return targets;
}

// Rewrites one field's codes through temp.kmkfgf (old code → new code).
void CodeRewriter::applyMapping(const QString &table, const QString &field)
{
    const QString t = db::quoteIdentifier(table), f = db::quoteIdentifier(field);
    // The WHERE clause keeps codes without a mapping; without it the subquery would set them to
    // NULL. The outer column is qualified because kmkfgf has a kmbh of its own, which would
    // otherwise be compared with itself.
    m_db.exec(QStringLiteral("UPDATE %1 SET %2 = (SELECT m.kmbh99 FROM temp.kmkfgf AS m WHERE m.kmbh = %1.%2) "
                             "WHERE %2 IN (SELECT kmbh FROM temp.kmkfgf)")
                  .arg(t, f));
    m_touched << table + '.' + field;
}

QString CodeRewriter::mhwork2()
{
    m_touched.clear();
    const QString separator = stepParameter(QStringLiteral("科目去分隔符"));
    if (separator.isEmpty())
        return QStringLiteral("模板没有设置科目分隔符，本步骤未改动科目");
    if (m_levels.count() > MaxSeparatorSegments)
        throw RewriteRefused(QStringLiteral("科目长度超过%1级，不能去分隔符，未作任何改动").arg(MaxSeparatorSegments));

    // Work out every new code first: nothing is written when a code has too
    // many segments or two accounts would end on one code.
    const QStringList codes = distinctCodes(m_db, "KMK", "KMBH");
    QStringList tooLong;
    QMap<QString, QStringList> byNew;
    QVector<QPair<QString, QString>> changes;
    for (const QString &code : codes) {
        // Twelve separators make thirteen segments, one too many.
        if (code.count(separator) + 1 > MaxSeparatorSegments)
            tooLong << code;
        const QString joined = joinedCode(code, separator, m_levels);
        // Unchanged codes are entered too, so a joined code that lands on an existing account is
        // found: with 3,5,7 "101.2" clashes with a plain "10102".
        byNew[joined] << code;
        if (joined != code)
            changes.append({code, joined});
    }
    if (!tooLong.isEmpty())
        throw RewriteRefused(QStringLiteral("以下科目编号超过%1段，不能去分隔符，未作任何改动：\n")
                                 .arg(MaxSeparatorSegments) +
                             tooLong.mid(0, 10).join('\n'));
    const QString clash = collisions(byNew);
    if (!clash.isEmpty())
        throw RewriteRefused(QStringLiteral("去分隔符后以下不同科目的编号相同，未作任何改动：\n") + clash);
    if (changes.isEmpty())
        return QStringLiteral("科目编号中没有分隔符“%1”").arg(separator);

    // Temp tables last as long as the connection, so a leftover one would make the CREATE fail.
    m_db.exec("DROP TABLE IF EXISTS temp.kmkfgf");
    m_db.exec("CREATE TEMP TABLE kmkfgf (kmbh TEXT PRIMARY KEY, kmbh99 TEXT)");
    {
        auto ins = m_db.prepare("INSERT INTO temp.kmkfgf (kmbh, kmbh99) VALUES (?1, ?2)");
        for (const auto &[from, to] : changes) {
            ins.bind(1, from).bind(2, to);
            ins.run();
            // SQLite needs the statement reset before new values can be bound.
            ins.reset();
        }
    }
    // Vouchers, openings and listed tables follow the chart: a code that is
    // no account keeps its form.
    QStringList done;
    for (const QString &table : {QStringLiteral("KMK"), QStringLiteral("PZK"), QStringLiteral("KMYE")})
        if (usable({table, QStringLiteral("KMBH"), 1})) {
            applyMapping(table, "KMBH");
            done << table.toLower();
        }
    for (const auto &[name, code] : nameTargets()) {
        // One code field per table is rewritten here: the first in bh order, and none for a chart,
        // voucher or opening table already done above.
        if (done.contains(code.table.toLower()))
            continue;
        applyMapping(code.table, code.field);
        done << code.table.toLower();
    }
    m_db.exec("DROP TABLE temp.kmkfgf");
    return {};
}

QString CodeRewriter::mhwork3()
{
    m_touched.clear();
    const QString filler = stepParameter(QStringLiteral("统长科目变级次科目"));
    if (filler.size() != 1)
        return QStringLiteral("模板的填充符不是一个字符，本步骤未改动科目");
    if (m_levels.isEmpty())
        return {};
    const int last = m_levels.lengths().last();

    QVector<RewriteTarget> targets;
    const auto rows = m_db.rows(QStringLiteral("SELECT knamezdname FROM %1.KMMB5 WHERE MBMC = ?1 AND lxbh = 1 "
                                               "ORDER BY bh")
                                    .arg(db::quoteIdentifier(m_sys)),
                                {m_template});
    for (const auto &r : rows) {
        const RewriteTarget t = zcallklxknamekzd(m_db, r.value(0).toString());
        if (usable(t))
            targets << t;
    }
    if (targets.isEmpty())
        return QStringLiteral("模板没有列出统长科目所在的字段，本步骤未改动科目");

    // The chart must not end with two accounts on one code.
    for (const RewriteTarget &t : targets) {
        if (!sameName(t.table, "KMK"))
            continue;
        // With lengths 3,5,7 and filler "0", a chart holding both "101" and "1010000" would end
        // with "101" twice and is refused.
        QMap<QString, QStringList> byNew;
        for (const QString &code : distinctCodes(m_db, t.table, t.field))
            byNew[cutCode(code, filler, m_levels)] << code;
        const QString clash = collisions(byNew);
        if (!clash.isEmpty())
            throw RewriteRefused(QStringLiteral("统长科目变级次后以下不同科目的编号相同，未作任何改动：\n") + clash);
    }

    // Starts only after every listed chart field has passed the check, so a refusal leaves all
    // fields as they were.
    for (const RewriteTarget &t : targets) {
        const QString tb = db::quoteIdentifier(t.table), f = db::quoteIdentifier(t.field);
        // A code cut in one pass is shorter than the last length and no longer matches in later
        // passes, so the first fitting level wins, as in cutCode.
        for (int length : m_levels.lengths()) {
            if (length <= 0 || length >= last)
                continue;
            // SQL counts characters from 1, hence length + 1. For length 3 of 7 the test is
            // substr(code, 4, 4) = '0000' with filler "0", and the first 3 characters stay.
            m_db.execute(QStringLiteral("UPDATE %1 SET %2 = substr(%2, 1, %3) WHERE length(%2) >= %4 "
                                        "AND substr(%2, %5, %6) = ?1")
                             .arg(tb, f)
                             .arg(length)
                             .arg(last)
                             .arg(length + 1)
                             .arg(last - length),
                         {QString(last - length, filler[0])});
        }
        m_touched << t.table + '.' + t.field;
    }
    return {};
}

// With lengths 3,5,7 the names "Cash" (101), "Petty" (10102) and "Coins" (1010203) become "Cash",
// "Cash-Petty" and "Cash-Petty-Coins". Only the direct parent's name is added in each pass.
QString CodeRewriter::mhwork8()
{
    m_touched.clear();
    const QVector<int> &lengths = m_levels.lengths();
    for (int i = 1; i < lengths.size(); ++i) {
        const int parent = lengths[i - 1], child = lengths[i];
        if (parent <= 0 || child <= parent)
            continue;
        // Parents first, so a parent's name already carries its ancestors.
        m_db.exec("DROP TABLE IF EXISTS temp.kmk_parent");
        // When a code occurs on several rows, the lowest rowid with a name supplies it. Parents
        // without a name are left out, as joining NULL would wipe the child's name.
        m_db.execute("CREATE TEMP TABLE kmk_parent AS SELECT KMBH AS kmbh, KMMC AS kmmc FROM main.KMK "
                     "WHERE rowid IN (SELECT min(rowid) FROM main.KMK WHERE length(KMBH) = ?1 AND KMMC IS NOT NULL "
                     "AND KMMC <> '' GROUP BY KMBH)",
                     {parent});
        m_db.exec("CREATE UNIQUE INDEX temp.kmk_parent_kmbh ON kmk_parent (kmbh)");
        // A name that already contains "-" is skipped, which keeps a second run from adding the
        // parent again. Accounts whose parent is not in the chart keep their names.
        m_db.execute(QStringLiteral("UPDATE main.KMK SET KMMC = (SELECT p.kmmc FROM temp.kmk_parent AS p "
                                    "WHERE p.kmbh = substr(KMK.KMBH, 1, %1)) || '-' || KMMC "
                                    "WHERE length(KMBH) = ?1 AND KMMC IS NOT NULL AND instr(KMMC, '-') = 0 "
                                    "AND substr(KMBH, 1, %1) IN (SELECT kmbh FROM temp.kmk_parent)")
                         .arg(parent),
                     {child});
    }
    m_db.exec("DROP TABLE IF EXISTS temp.kmk_parent");
    m_touched << "KMK.KMMC";

    const auto targets = nameTargets();
    if (targets.isEmpty())
        return {};
    m_db.exec("DROP TABLE IF EXISTS temp.kmk_names");
    // Taken after the loop above, so the listed tables receive the full names with all ancestors.
    m_db.exec("CREATE TEMP TABLE kmk_names AS SELECT KMBH AS kmbh, KMMC AS kmmc FROM main.KMK "
              "WHERE rowid IN (SELECT min(rowid) FROM main.KMK WHERE KMBH IS NOT NULL GROUP BY KMBH)");
    m_db.exec("CREATE UNIQUE INDEX temp.kmk_names_kmbh ON kmk_names (kmbh)");
    for (const auto &[name, code] : targets) {
        if (sameName(name.table, "KMK"))
            continue;
        const QString t = db::quoteIdentifier(name.table);
        const QString n = db::quoteIdentifier(name.field), c = db::quoteIdentifier(code.field);
        // Rows whose code is not in the chart keep the name they have.
        m_db.exec(QStringLiteral("UPDATE %1 SET %2 = (SELECT k.kmmc FROM temp.kmk_names AS k WHERE k.kmbh = %1.%3) "
                                 "WHERE %3 IN (SELECT kmbh FROM temp.kmk_names)")
                      .arg(t, n, c));
        m_touched << name.table + '.' + name.field;
    }
    m_db.exec("DROP TABLE temp.kmk_names");
    return {};
}

} // namespace ad::ledger
