/*
 * Keeps the code lengths of a template's account levels: parses them from typed text, stores them
 * in the system database, copies them to a project and derives levels, parents, prefixes and
 * filters from them. A code's level is found by its length alone, through the position of that
 * length in the stored list. The list is kept as given, neither sorted nor freed of duplicates, so
 * look-ups that step from one level to the previous one count on ascending lengths. The check at
 * the end compares such a list with the codes a project really has.
 */
#include "ledger/account_levels.h"

#include <QSet>

namespace ad::ledger {

std::optional<AccountLevels> AccountLevels::parse(const QString &typed, QString *cleaned)
{
    QString text = typed;
    for (QChar c : {QChar(' '), QChar('.'), QChar('-'), QChar('('), QChar(')'), QChar(0xFF0C), QChar('\t'),
                    QChar(0x3000)})
        text.remove(c);
    // Handed back before the pieces are checked, so the caller can show the cleaned text of a
    // rejected entry too.
    if (cleaned)
        *cleaned = text;
    QVector<int> lengths;
    // Empty pieces are kept by the split, so "4,6," yields "4", "6" and "", and the last one fails
    // the conversion. Empty input is rejected the same way.
    for (const QString &piece : text.split(',')) {
        bool ok = false;
        int n = piece.toInt(&ok);
        if (!ok)
            return std::nullopt;
        lengths << n;
    }
    return AccountLevels(lengths);
}

AccountLevels AccountLevels::load(db::Database &db, const QString &templateName, const QString &schema)
{
    QVector<int> lengths;
    auto st = db.prepare(QStringLiteral("SELECT KMCD FROM %1.KMCD WHERE mbname = ?1 ORDER BY BH")
                             .arg(db::quoteIdentifier(schema)));
    st.bind(1, templateName);
    while (st.next())
        lengths << int(st.integer(0));
    return AccountLevels(lengths);
}

AccountLevels AccountLevels::loadProject(db::Database &db)
{
    QVector<int> lengths;
    auto st = db.prepare("SELECT kmcd FROM kmcd ORDER BY bh");
    while (st.next())
        lengths << int(st.integer(0));
    return AccountLevels(lengths);
}

void AccountLevels::save(db::Database &db, const QString &templateName, const QString &schema) const
{
    const QString s = db::quoteIdentifier(schema);
    // Deleting and inserting share one transaction, so a failed insert does not leave the template
    // with half its levels.
    db::Transaction tx(db);
    db.execute(QStringLiteral("DELETE FROM %1.KMCD WHERE mbname = ?1").arg(s), {templateName});
    auto ins = db.prepare(QStringLiteral("INSERT INTO %1.KMCD (mbname, BH, KMCD) VALUES (?1, ?2, ?3)").arg(s));
    for (int i = 0; i < m_lengths.size(); ++i) {
        ins.bindAll({templateName, i, m_lengths[i]});
        ins.run();
        ins.reset();
    }
    tx.commit();
}

void AccountLevels::copyToProject(db::Database &project, const QString &templateName, const QString &systemSchema)
{
    db::Transaction tx(project);
    project.exec("DELETE FROM kmcd");
    project.execute(QStringLiteral("INSERT INTO kmcd (bh, kmcd) SELECT BH, KMCD FROM %1.KMCD WHERE mbname = ?1")
                        .arg(db::quoteIdentifier(systemSchema)),
                    {templateName});
    tx.commit();
}

QString AccountLevels::text() const
{
    QStringList parts;
    for (int n : m_lengths)
        parts << QString::number(n);
    return parts.join(',');
}

// Zero, negative and repeated lengths drop out here while m_lengths keeps them: 4,6,6,0 gives 4,6.
// The set only answers whether a length was seen; the vector keeps the order.
QVector<int> AccountLevels::rollupLengths() const
{
    QVector<int> out;
    QSet<int> seen;
    for (int n : m_lengths)
        if (n > 0 && !seen.contains(n)) {
            seen.insert(n);
            out << n;
        }
    return out;
}

int AccountLevels::levelOf(const QString &code) const
{
    int i = m_lengths.indexOf(int(code.size()));
    return i < 0 ? 0 : i + 1;
}

QString AccountLevels::parentOf(const QString &code) const
{
    int level = levelOf(code);
    if (level <= 1)
        return {};
    // Level is 1-based, so the previous level sits at index level - 2. With 3,5,7 the code 1010101
    // is level 3, takes the length at index 1, which is 5, and yields 10101.
    return code.left(m_lengths[level - 2]);
}

QStringList AccountLevels::prefixesOf(const QString &code) const
{
    QStringList out;
    for (int n : rollupLengths())
        if (code.size() >= n)
            out << code.left(n);
    return out;
}

QString AccountLevels::likePattern(int level) const
{
    if (level < 1 || level > m_lengths.size())
        return {};
    return QString(qMax(0, m_lengths[level - 1]), '?');
}

QString AccountLevels::levelFilterJet(int upToLevel) const
{
    const int k = qMin(upToLevel, int(m_lengths.size()));
    if (k < 1)
        return {};
    QString text = " where ( KMBH LIKE '" + likePattern(1) + "'";
    for (int i = 2; i <= k; ++i)
        text += " OR  KMBH LIKE '" + likePattern(i) + "'";
    return text + " )";
}

QString AccountLevels::levelFilterSql(int upToLevel, const QString &column) const
{
    QStringList lengths;
    for (int i = 0; i < qMin(upToLevel, int(m_lengths.size())); ++i)
        lengths << QString::number(m_lengths[i]);
    // With no level to list the condition becomes the constant 0, which is false for each row.
    if (lengths.isEmpty())
        return QStringLiteral("0");
    return QStringLiteral("length(%1) IN (%2)").arg(column, lengths.join(','));
}

QString LevelCheck::message() const
{
    QStringList parts;
    for (int n : measured)
        parts << QString::number(n);
    return QStringLiteral("请注意，科目长度%1与实际不符,实测结果是%2请调整").arg(failedLength).arg(parts.join(','));
}

LevelCheck checkLevels(db::Database &project, const AccountLevels &levels)
{
    LevelCheck result;
    const int longest = project.scalar("SELECT COALESCE(MAX(length(KMBH)), 0) FROM KMK").toInt();
    const auto &lengths = levels.lengths();
    auto count = project.prepare("SELECT COUNT(*) FROM KMK WHERE length(KMBH) = ?1");
    // One prepared statement serves each length; it must be reset before a new value can be bound.
    // COUNT(*) yields a row even when nothing matches.
    auto codesOfLength = [&](int n) {
        count.reset();
        count.bind(1, n);
        count.next();
        return count.integer(0);
    };
    // The bound i + 1 leaves out the deepest level. With codes of 4, 6 and 8 characters and
    // lengths 4,5,6,8, length 4 is found, 5 is not, and the check ends there with 5 as the failed
    // length.
    for (int i = 0; i + 1 < lengths.size(); ++i) {
        // Levels longer than the longest code are simply not in use yet. A project without
        // accounts has a longest length of 0 and passes at once.
        if (lengths[i] > longest)
            break;
        if (codesOfLength(lengths[i]) > 0)
            continue;
        result.passed = false;
        result.failedLength = lengths[i];
        for (int n = 1; n <= 30; ++n)
            if (codesOfLength(n) > 0)
                result.measured << n;
        break;
    }
    return result;
}

} // namespace ad::ledger
