/*
 * Keeps an ordered two-level list, layouts and the files under them, in a pair of database tables
 * whose names come from a TextDefinitionTables value. The class statements all filter on or store
 * m_mbmc, so templates share the tables without seeing one another's rows. Edits check the name
 * first and write afterwards, and a refused name leaves as a TextDefinitionError. Order is carried
 * by bh, which is numbered from 1. matchedTextFiles then turns the patterns that files() returns
 * into real names in a folder.
 */
#include "import/text_definitions.h"

#include "import/text_import.h"
#include "platform/sys/path_name.h"

#include <QDir>

namespace ad::import {

const TextDefinitionTables &conversionTextTables()
{
    // Layout table first, file table second: both members are QString, so a swapped pair would
    // still compile.
    static const TextDefinitionTables t{QStringLiteral("zwbinputk2"), QStringLiteral("zwbinputk1")};
    return t;
}

const TextDefinitionTables &access2000TextTables()
{
    static const TextDefinitionTables t{QStringLiteral("zwb2000inputk2"), QStringLiteral("zwb2000inputk1")};
    return t;
}

// Only a reference to the database is kept, so it must outlive this object.
TextDefinitions::TextDefinitions(db::Database &system, TextDefinitionTables tables, QString mbmc)
    : m_db(system), m_t(std::move(tables)), m_mbmc(std::move(mbmc))
{
}

QStringList TextDefinitions::layouts() const
{
    QStringList out;
    // A table name cannot be a bound parameter, so it goes in through arg(), while values are
    // bound and need no quoting.
    for (const QVariantList &r :
         m_db.rows(QStringLiteral("SELECT drgg FROM %1 WHERE mbmc = ?1 ORDER BY bh").arg(m_t.layouts), {m_mbmc}))
        out << r.value(0).toString();
    return out;
}

QStringList TextDefinitions::files(const QString &layout) const
{
    QStringList out;
    // The layout is compared as given, without upper-casing, so pass the name that addLayout
    // returned.
    for (const QVariantList &r : m_db.rows(
             QStringLiteral("SELECT wbname FROM %1 WHERE mbmc = ?1 AND drgg = ?2 ORDER BY bh").arg(m_t.files),
             {m_mbmc, layout}))
        out << r.value(0).toString();
    return out;
}

QString TextDefinitions::addLayout(const QString &name)
{
    // Normalised before the checks, so that " pzk " and "Pzk" both meet an existing "PZK" as a
    // duplicate.
    const QString drgg = name.trimmed().toUpper();
    if (drgg.isEmpty())
        throw TextDefinitionError{QStringLiteral("导入规格名不能为空")};
    if (const QString problem = sys::pathNameProblem(drgg, QStringLiteral("导入规格名")); !problem.isEmpty())
        throw TextDefinitionError{problem};
    db::Transaction tx(m_db);
    if (m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE mbmc = ?1 AND drgg = ?2").arg(m_t.layouts),
                    {m_mbmc, drgg})
            .toInt() > 0)
        throw TextDefinitionError{QStringLiteral("名称重复")};
    // COALESCE turns the NULL of an empty list into 0, so the first layout gets 1; after 1 and 2
    // comes 3.
    const int bh = m_db.scalar(QStringLiteral("SELECT COALESCE(MAX(bh), 0) FROM %1 WHERE mbmc = ?1").arg(m_t.layouts),
                               {m_mbmc})
                       .toInt() +
                   1;
    m_db.execute(QStringLiteral("INSERT INTO %1 (bh, drgg, mbmc) VALUES (?1, ?2, ?3)").arg(m_t.layouts),
                 {bh, drgg, m_mbmc});
    tx.commit();
    return drgg;
}

void TextDefinitions::addFile(const QString &layout, const QString &wbname)
{
    // A blank name is ignored without an error, unlike in addLayout.
    if (wbname.trimmed().isEmpty())
        return;
    if (const QString problem = sys::pathNameProblem(wbname.trimmed(), QStringLiteral("文本文件名")); !problem.isEmpty())
        throw TextDefinitionError{problem};
    db::Transaction tx(m_db);
    // Numbering restarts for each layout, because the maximum is taken over mbmc and drgg
    // together.
    const int bh = m_db.scalar(QStringLiteral("SELECT COALESCE(MAX(bh), 0) FROM %1 WHERE mbmc = ?1 AND drgg = ?2")
                                   .arg(m_t.files),
                               {m_mbmc, layout})
                       .toInt() +
                   1;
    m_db.execute(QStringLiteral("INSERT INTO %1 (mbmc, bh, drgg, wbname) VALUES (?1, ?2, ?3, ?4)").arg(m_t.files),
                 {m_mbmc, bh, layout, wbname.trimmed()});
    tx.commit();
}

void TextDefinitions::deleteLayout(const QString &layout)
{
    // One transaction for both tables, so files are not left without their layout when the second
    // statement fails.
    db::Transaction tx(m_db);
    m_db.execute(QStringLiteral("DELETE FROM %1 WHERE mbmc = ?1 AND drgg = ?2").arg(m_t.files), {m_mbmc, layout});
    m_db.execute(QStringLiteral("DELETE FROM %1 WHERE mbmc = ?1 AND drgg = ?2").arg(m_t.layouts),
                 {m_mbmc, layout});
    tx.commit();
}

void TextDefinitions::deleteFile(const QString &layout, const QString &wbname)
{
    m_db.execute(QStringLiteral("DELETE FROM %1 WHERE mbmc = ?1 AND drgg = ?2 AND wbname = ?3").arg(m_t.files),
                 {m_mbmc, layout, wbname});
}

void TextDefinitions::replaceFile(const QString &layout, const QString &wbname, const QString &pattern)
{
    if (pattern.trimmed().isEmpty())
        return;
    if (const QString problem = sys::pathNameProblem(pattern.trimmed(), QStringLiteral("文本文件名")); !problem.isEmpty())
        throw TextDefinitionError{problem};
    // Only wbname changes; bh stays, so the pattern takes the old name's place in the order.
    m_db.execute(QStringLiteral("UPDATE %1 SET wbname = ?4 WHERE mbmc = ?1 AND drgg = ?2 AND wbname = ?3").arg(m_t.files),
                 {m_mbmc, layout, wbname, pattern.trimmed()});
}

void TextDefinitions::deleteAll()
{
    db::Transaction tx(m_db);
    m_db.execute(QStringLiteral("DELETE FROM %1 WHERE mbmc = ?1").arg(m_t.files), {m_mbmc});
    m_db.execute(QStringLiteral("DELETE FROM %1 WHERE mbmc = ?1").arg(m_t.layouts), {m_mbmc});
    tx.commit();
}

QStringList matchedTextFiles(const QStringList &patterns, const QString &folder)
{
    // Whatever stands under a matching name is tried and, when it is no
    // plain file, skipped with the reason.
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QStringList out;
    // Patterns form the outer loop, so their order wins over the sorted names: "PZ12.txt" then
    // "PZ*.txt" gives PZ12.txt before PZ01.txt, and PZ12.txt is not added again.
    for (const QString &p : patterns)
        for (const QString &f : names)
            if (matchesTextPattern(p, f) && !out.contains(f))
                out << f;
    return out;
}

} // namespace ad::import
