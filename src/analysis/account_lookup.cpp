/*
 * Translates between account codes and names with queries on KMK, and completes leaf names into
 * full paths through FullAccountNames. A name that cannot be settled throws AccountToolError with
 * its message ready to show. FullAccountNames copies KMK into memory in its constructor, so an
 * instance does not see later changes to the table.
 */
#include "analysis/account_lookup.h"

#include <cmath>

namespace ad::analysis {

QString noRecordsMessage()
{
    return QStringLiteral("未查询到相关记录!");
}

QString accountCodeByName(db::Database &project, const QString &name)
{
    // Two rows are enough to tell a unique name from an ambiguous one.
    const QVector<QVariantList> rows =
        project.rows("SELECT KMBH FROM KMK WHERE KMMC = ?1 ORDER BY KMBH LIMIT 2", {name.trimmed()});
    if (rows.isEmpty())
        throw AccountToolError{QStringLiteral("科目库中没有名为“%1”的科目").arg(name.trimmed())};
    if (rows.size() > 1)
        throw AccountToolError{
            QStringLiteral("科目库中有多个名为“%1”的科目，请用“…”按钮选择科目").arg(name.trimmed())};
    return rows.first().value(0).toString();
}

QString accountNameByCode(db::Database &project, const QString &code)
{
    return project.scalar("SELECT KMMC FROM KMK WHERE KMBH = ?1 ORDER BY rowid LIMIT 1", {code}).toString();
}

QString accountCodeOf(db::Database &project, const QString &codeOrName)
{
    const QString text = codeOrName.trimmed();
    // Codes win: text that is one account's code and another's name is taken as the code.
    if (project.scalar("SELECT COUNT(*) FROM KMK WHERE KMBH = ?1", {text}).toInt() > 0)
        return text;
    return accountCodeByName(project, text);
}

void requireLedger(db::Database &project)
{
    if (!project.tableExists("FLZ"))
        throw AccountToolError{QStringLiteral("此项目没有生成分类帐，请先执行会计流程")};
}

QString codeBeginsWith(const QString &column, int parameter)
{
    // For KMBH and 1 this gives substr(KMBH, 1, length(?1)) = ?1. The column goes into the SQL as
    // it stands; only the prefix is bound.
    return QStringLiteral("substr(%1, 1, length(?%2)) = ?%2").arg(column).arg(parameter);
}

FullAccountNames::FullAccountNames(db::Database &project) : m_levels(ledger::AccountLevels::loadProject(project))
{
    if (!project.tableExists("KMK"))
        return;
    db::Statement st = project.prepare("SELECT KMBH, KMMC FROM KMK ORDER BY rowid");
    while (st.next()) {
        const QString code = st.text(0).trimmed();
        // The first row of a repeated code wins, as in accountNameByCode.
        if (!code.isEmpty() && !m_names.contains(code))
            m_names.insert(code, st.text(1).trimmed());
    }
}

QString FullAccountNames::of(const QString &kmbh, const QString &kmmc) const
{
    const QString code = kmbh.trimmed();
    const QStringList levels = m_levels.prefixesOf(code);
    const QString first = levels.isEmpty() ? QString() : m_names.value(levels.first());
    const int dash = int(kmmc.indexOf('-'));
    if (first.isEmpty() || (dash < 0 ? kmmc : kmmc.left(dash)) == first)
        return kmmc;  // no code to go by, or the name carries its first level
    if (levels.size() == 1 && levels.first() == code)
        return first;  // a line on the first-level account itself
    // The parents' names, each either the whole path or its own leaf.
    QString full = first;
    // Level 0 is already in `full`; the line's own code ends the walk because its leaf is added
    // below.
    for (int i = 1; i < levels.size() && levels[i] != code; ++i) {
        const QString n = m_names.value(levels[i]);
        if (n.isEmpty())
            continue;
        // With `full` at “A”, a parent named “A-B” or just “B” leads to “A-B” either way.
        full = n.startsWith(full + '-') ? n : full + '-' + n;
    }
    const QString leaf = kmmc.isEmpty() ? m_names.value(code) : kmmc;
    return leaf.isEmpty() ? full : full + '-' + leaf;
}

QStringList FullAccountNames::firstLevelCodes(const QString &name) const
{
    QStringList out;
    const int n = firstLevelLength();
    for (auto it = m_names.cbegin(); it != m_names.cend(); ++it)
        if (n > 0 && it.key().size() == n && it.value() == name)
            out << it.key();
    // The hash yields its keys in no fixed order; sorting makes the result repeatable.
    out.sort();
    return out;
}

qint64 cents(const QVariant &amount)
{
    bool ok = false;
    const double v = amount.toDouble(&ok);
    // Rounds instead of truncating: 0.29 * 100 is slightly under 29 in binary and would otherwise
    // become 28. Text that is not a number also counts 0.
    return ok ? std::llround(v * 100) : 0;
}

} // namespace ad::analysis
