/*
 * Builds a throwaway pair of SQLite databases and fills them with plain SQL. The constructor
 * creates the system file, then the project file, and attaches the first to the second, so one
 * connection reaches both. The other methods write template settings to the attached schema or
 * book rows to the project, and rows meant for the template are keyed by the name given at
 * construction.
 */
#include "ledger/ledger_fixture.h"

#include "ledger/account_levels.h"
#include "ledger/closing_tables.h"
#include "ledger/ledger_schema.h"
#include "platform/db/schema.h"

namespace ad::ledger {

LedgerFixture::LedgerFixture(const QString &templateName, const QString &projectKey)
    : m_template(templateName), m_key(projectKey)
{
    const QString sysPath = m_dir.filePath("mhsys.db");
    {
        // This handle lives only in the inner block, so it is released before the same file is
        // attached below.
        auto sys = db::Database::open(sysPath, db::Database::Mode::Create);
        db::ensureTables(*sys, systemTables());
    }
    m_project = db::Database::open(m_dir.filePath(projectKey + ".db"), db::Database::Mode::Create);
    db::ensureTables(*m_project, projectTables());
    db::ensureTables(*m_project, closingTables());
    // The alias must stay "mhsys", since setLengths() and tickSteps() address the system tables by
    // it.
    m_project->attach(sysPath, "mhsys");
}

void LedgerFixture::setLengths(const QString &text)
{
    // The parse result is dereferenced directly, so the text has to be a valid list such as
    // "3,5,7".
    AccountLevels::parse(text)->save(*m_project, m_template, "mhsys");
}

void LedgerFixture::tickSteps(const QStringList &captions, const QString &bhsm, const QString &hy)
{
    // Clearing the template's rows first makes a second call replace the earlier selection instead
    // of adding to it.
    m_project->execute("DELETE FROM mhsys.FLZMB1 WHERE MBMC = ?1", {m_template});
    // Steps are numbered from 1 in the order given, so four captions get BH 1 to 4.
    int bh = 0;
    for (const QString &c : captions)
        m_project->execute("INSERT INTO mhsys.FLZMB1 (MBMC, BH, BJ, BJCHECK, BHSM, hy) VALUES (?1, ?2, ?3, '是', ?4, ?5)",
                           {m_template, ++bh, c, bhsm, hy});
    // The template ends up with a row for this caption in either case. When it isn't ticked, it
    // gets BH 0 and '否', so even an empty list stores bhsm and hy.
    if (!captions.contains(QStringLiteral("各月发生额汇总")))
        m_project->execute("INSERT INTO mhsys.FLZMB1 (MBMC, BH, BJ, BJCHECK, BHSM, hy) "
                           "VALUES (?1, 0, '各月发生额汇总', '否', ?2, ?3)",
                           {m_template, bhsm, hy});
}

void LedgerFixture::addAccount(const QString &code, const QString &name, const QString &direction)
{
    m_project->execute("INSERT INTO KMK (KMBH, KMMC, KMFX, KMLX) VALUES (?1, ?2, ?3, '')", {code, name, direction});
}

void LedgerFixture::addOpening(const QString &code, double debit, double credit)
{
    m_project->execute("INSERT INTO KMYE (KMBH, NCJFYE, NCDFYE) VALUES (?1, ?2, ?3)", {code, debit, credit});
}

// Writes a single voucher line. A balanced voucher takes several calls with the same date, number
// and type, one with a debit and one with a credit, for example.
void LedgerFixture::addLine(const QString &date, const QString &number, const QString &code, double debit,
                            double credit, const QString &type, const QString &summary)
{
    m_project->execute("INSERT INTO PZK (PZRQ, PZBH, PZLX, ZY, KMBH, JFJE, DFJE) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                       {date, number, type, summary, code, debit, credit});
}

// The tables are created only if absent, but the rows are inserted unconditionally, so call this
// once per fixture.
void LedgerFixture::addQueryDictionary()
{
    m_project->exec("CREATE TABLE IF NOT EXISTS zfind1v2 (bh INTEGER, knamec TEXT, knamee TEXT, klx INTEGER, "
                    "klxname TEXT)");
    // Shared by zfind2v2 and zfind6 so that both get the same columns.
    const QString fieldCols = "klx INTEGER, knamec TEXT, knamee TEXT, zdbh INTEGER, zdnamec TEXT, zdnamee TEXT, "
                              "zdlxc TEXT, zdlxint INTEGER, showyn TEXT, orderyn TEXT, orderynlen INTEGER, "
                              "showynwide INTEGER, addline1 TEXT, tzpz TEXT";
    m_project->exec("CREATE TABLE IF NOT EXISTS zfind2v2 (" + fieldCols + ")");
    m_project->exec("CREATE TABLE IF NOT EXISTS zfind6 (" + fieldCols + ")");
    m_project->exec("CREATE TABLE IF NOT EXISTS zfind3v2 (knamec TEXT, klx INTEGER, bh INTEGER, andor TEXT, "
                    "kh1 TEXT, zdnamec TEXT, zdtj TEXT, zdtjvalue TEXT, kh2 TEXT)");
    // Only zfind6 receives rows: three of klx 1 and one of klx 4. The latter spells the table name
    // "MXZ" in capitals, unlike the "mxz" row of klx 1.
    m_project->exec("INSERT INTO zfind6 (klx, knamec, knamee, zdbh, zdnamec, zdnamee, zdlxc, zdlxint, showyn) VALUES "
                    "(1, '分类帐', 'flz', 1, '月份', 'YF', '文本', 1, '是'), "
                    "(1, '分类帐', 'flz', 2, '科目编号', 'KMBH', '文本', 1, '是'), "
                    "(1, '明细帐', 'mxz', 1, '科目编号', 'KMBH', '文本', 1, '是'), "
                    "(4, '明细帐', 'MXZ', 1, '科目编号', 'KMBH', '文本', 1, '是')");
}

} // namespace ad::ledger
