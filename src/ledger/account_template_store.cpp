/*
 * Reads and writes one template's settings in tables KMMB1 to KMMB5, where MBMC holds the template
 * name, and carries its balance directions over to the project's chart. KMMB1 keeps the steps with
 * their parameters, KMMB3 the directions, KMMB4 the add and delete lists and KMMB5 the target
 * fields. Methods go to the database when called and keep no rows between calls. Table names and
 * filters are spliced into the SQL text, while values are bound as numbered parameters.
 */
#include "ledger/account_template_store.h"

#include <QSet>

namespace ad::ledger {

// These texts are compared with column BJ to find a step's row. Changing one would cut off rows
// saved under the old text, and masterSteps has to spell it the same way.
const QString AccountTemplateStore::DefineLengths = QStringLiteral("定义科目长度");
const QString AccountTemplateStore::Rebuild = QStringLiteral("重新生成科目库");
const QString AccountTemplateStore::Directions = QStringLiteral("余额方向设置");
const QString AccountTemplateStore::AddDelete = QStringLiteral("增加删除科目");
const QString AccountTemplateStore::Separators = QStringLiteral("科目去分隔符");
const QString AccountTemplateStore::Uniform = QStringLiteral("统长科目变级次科目");
const QString AccountTemplateStore::MultiLevel = QStringLiteral("科目内容含多级");
const QString AccountTemplateStore::Duplicates = QStringLiteral("去除重复科目");

const QVector<MasterStep> &AccountTemplateStore::masterSteps()
{
    static const QVector<MasterStep> steps = {
        {0, "定义科目长度", "定义本模板科目编码各级的累计长度，如4,6,8；分类帐和各种帐表按它逐级汇总。"},
        {1, "重新生成科目库",
         "重新生成项目的科目库：从电子科目库转入、由凭证库生成、按行业标准科目生成或从其它审计项目转入。"},
        {2, "余额方向设置", "设置本模板科目的余额方向和类别，“测试”把它们填入项目的科目库。"},
        {3, "增加删除科目", "向科目库增加列出的科目、删除列出的科目；可选“科目自动插补”补上缺少的上级科目。"},
        {4, "科目去分隔符", "去掉科目编码中的分隔符（如1002.01变为100201），凭证库、余额库和列出的其它库一并处理。"},
        {5, "统长科目变级次科目", "把补足统一长度的科目编码（如10020000）按科目长度还原为各级编码，去掉填充符号。"},
        {6, "科目内容含多级", "科目名称含上级名称时整理为各级名称，并填入列出的其它库的科目内容字段。"},
        {7, "去除重复科目", "同一编码的科目只留一行，去掉编码和名称两端的空格。"},
    };
    return steps;
}

void AccountTemplateStore::installMasterList(db::Database &system, const QString &schema)
{
    installMasterSteps(system, schema, "KMMB2", masterSteps());
}

AccountTemplateStore::AccountTemplateStore(db::Database &db, QString templateName, QString schema)
    : m_db(db), m_template(std::move(templateName)), m_schema(std::move(schema))
{
}

// Only the schema is quoted; the name goes in as it stands, so pass a fixed table name and not
// user input.
QString AccountTemplateStore::table(const QString &name) const
{
    return db::quoteIdentifier(m_schema) + '.' + name;
}

// Copies the master list with its steps unticked, but only for a template without step rows.
// Calling it again is harmless, and a template that has even one step gets nothing added.
void AccountTemplateStore::giveDeliveredSteps()
{
    m_db.execute(QStringLiteral("INSERT INTO %1 (MBMC, BH, BJ, SM, BJCHECK) SELECT ?1, BH, BJ, SM, '不是' FROM %2 "
                                "WHERE NOT EXISTS (SELECT 1 FROM %1 WHERE MBMC = ?1) ORDER BY BH")
                     .arg(table("KMMB1"), table("KMMB2")),
                 {m_template});
}

QVector<TemplateStep> AccountTemplateStore::steps()
{
    return readTemplateSteps(m_db, table("KMMB1"), m_template);
}

void AccountTemplateStore::setTicked(const QString &caption, bool ticked)
{
    tickTemplateStep(m_db, table("KMMB1"), m_template, caption, ticked);
}

QString AccountTemplateStore::description(const QString &caption)
{
    return templateStepDescription(m_db, table("KMMB1"), m_template, caption);
}

// Deleting the rows also discards the template's ticks, parameters and industry, as the copy
// brings only number, caption and description. Both statements share a transaction so that a
// failed copy does not leave the template without steps.
void AccountTemplateStore::reset()
{
    db::Transaction tx(m_db);
    m_db.execute(QStringLiteral("DELETE FROM %1 WHERE MBMC = ?1").arg(table("KMMB1")), {m_template});
    m_db.execute(QStringLiteral("INSERT INTO %1 (MBMC, BH, BJ, SM) SELECT ?1, BH, BJ, SM FROM %2 ORDER BY BH")
                     .arg(table("KMMB1"), table("KMMB2")),
                 {m_template});
    tx.commit();
}

// Column BHSM means something different for each step: a separator, a source number, a filler or
// 是/不是. NULL reads as an empty string.
QString AccountTemplateStore::parameter(const QString &caption)
{
    return m_db
        .scalar(QStringLiteral("SELECT BHSM FROM %1 WHERE MBMC = ?1 AND BJ = ?2").arg(table("KMMB1")),
                {m_template, caption})
        .toString();
}

// Empty text is refused with false and the old value stays, which the callers use to treat an
// empty answer as no change. True tells that the update was issued; it does not create a missing
// step row.
bool AccountTemplateStore::setParameter(const QString &caption, const QString &value)
{
    if (value.isEmpty())
        return false;
    m_db.execute(QStringLiteral("UPDATE %1 SET BHSM = ?3 WHERE MBMC = ?1 AND BJ = ?2").arg(table("KMMB1")),
                 {m_template, caption, value});
    return true;
}

// Text that is not a number, including empty text, gives 0. The range is left unchecked, so a
// caller that uses the result as an index must test it, as Tkmmbf3 does.
int AccountTemplateStore::rebuildSource()
{
    bool ok = false;
    const int n = parameter(Rebuild).trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Gives a position in the industry list, not an industry's code; NULL becomes -1 so that it
// differs from the first entry, 0.
int AccountTemplateStore::rebuildIndustry()
{
    const QVariant v = m_db.scalar(QStringLiteral("SELECT HY FROM %1 WHERE MBMC = ?1 AND BJ = ?2").arg(table("KMMB1")),
                                   {m_template, Rebuild});
    return v.isNull() ? -1 : v.toInt();
}

// The source is stored as text because it shares BHSM with the other steps' parameters.
void AccountTemplateStore::setRebuildSource(int source, int industryPosition)
{
    m_db.execute(QStringLiteral("UPDATE %1 SET BHSM = ?3, HY = ?4 WHERE MBMC = ?1 AND BJ = ?2").arg(table("KMMB1")),
                 {m_template, Rebuild, QString::number(source), industryPosition});
}

// Anything but 是, spaces aside, counts as off, so an unset parameter does too.
bool AccountTemplateStore::insertsParents()
{
    return parameter(AddDelete).trimmed() == QStringLiteral("是");
}

void AccountTemplateStore::setInsertsParents(bool on)
{
    m_db.execute(QStringLiteral("UPDATE %1 SET BHSM = ?3 WHERE MBMC = ?1 AND BJ = ?2").arg(table("KMMB1")),
                 {m_template, AddDelete, on ? QStringLiteral("是") : QStringLiteral("不是")});
}

// ---------------------------------------------------------------------------
// Balance directions.

QVector<DirectionRow> AccountTemplateStore::directions(const QString &sqlFilter)
{
    QVector<DirectionRow> out;
    // The parentheses keep an OR inside the filter from escaping the template condition: without
    // them, "MBMC = ?1 AND a OR b" would also return other templates' rows. The filter is raw SQL,
    // so callers must build it themselves.
    const QString where = sqlFilter.isEmpty() ? QString() : " AND (" + sqlFilter + ")";
    for (const auto &r : m_db.rows(QStringLiteral("SELECT KMBH, KMMC, KMFX, KMLX FROM %1 WHERE MBMC = ?1%2 "
                                                  "ORDER BY KMBH")
                                       .arg(table("KMMB3"), where),
                                   {m_template}))
        out.push_back({r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString()});
    return out;
}

// A code already held is left as it is, with its direction and type, and false is returned.
bool AccountTemplateStore::addDirection(const DirectionRow &row)
{
    if (m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE MBMC = ?1 AND KMBH = ?2").arg(table("KMMB3")),
                    {m_template, row.code})
            .toLongLong() > 0)
        return false;
    m_db.execute(QStringLiteral("INSERT INTO %1 (MBMC, KMBH, KMMC, KMFX, KMLX) VALUES (?1, ?2, ?3, ?4, ?5)")
                     .arg(table("KMMB3")),
                 {m_template, row.code, row.name, row.direction, row.type});
    return true;
}

// Adds an account and those below it, or nothing if the template already holds a code with this
// prefix. With 100201 held, adding 1002 returns false although 1002 itself is missing. The prefix
// is plain text, so 1002 also takes in 10021. An empty code matches everything: it adds the whole
// list to an empty template and is refused otherwise.
bool AccountTemplateStore::addDirectionTree(const QString &code, const QVector<DirectionRow> &accounts)
{
    if (m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE MBMC = ?1 AND substr(KMBH, 1, length(?2)) = ?2")
                        .arg(table("KMMB3")),
                    {m_template, code})
            .toLongLong() > 0)
        return false;
    db::Transaction tx(m_db);
    for (const DirectionRow &a : accounts)
        if (a.code.startsWith(code))
            m_db.execute(QStringLiteral("INSERT INTO %1 (MBMC, KMBH, KMMC, KMFX, KMLX) VALUES (?1, ?2, ?3, ?4, ?5)")
                             .arg(table("KMMB3")),
                         {m_template, a.code, a.name, a.direction, a.type});
    tx.commit();
    return true;
}

// The code finds the row and is not itself changed; an unknown code updates nothing.
void AccountTemplateStore::saveDirection(const DirectionRow &row)
{
    m_db.execute(QStringLiteral("UPDATE %1 SET KMMC = ?3, KMFX = ?4, KMLX = ?5 WHERE MBMC = ?1 AND KMBH = ?2")
                     .arg(table("KMMB3")),
                 {m_template, row.code, row.name, row.direction, row.type});
}

void AccountTemplateStore::removeDirection(const QString &code)
{
    m_db.execute(QStringLiteral("DELETE FROM %1 WHERE MBMC = ?1 AND KMBH = ?2").arg(table("KMMB3")),
                 {m_template, code});
}

void AccountTemplateStore::clearDirections()
{
    m_db.execute(QStringLiteral("DELETE FROM %1 WHERE MBMC = ?1").arg(table("KMMB3")), {m_template});
}

// Adds just the codes the template lacks, so directions and types set earlier survive.
void AccountTemplateStore::mergeDirections(const QVector<DirectionRow> &accounts)
{
    QSet<QString> held;
    for (const DirectionRow &r : directions())
        held << r.code;
    db::Transaction tx(m_db);
    for (const DirectionRow &a : accounts) {
        if (held.contains(a.code))
            continue;
        // Recording the code here makes a repeat later in the same list count as held, so its
        // first occurrence wins.
        held << a.code;
        m_db.execute(QStringLiteral("INSERT INTO %1 (MBMC, KMBH, KMMC, KMFX, KMLX) VALUES (?1, ?2, ?3, ?4, ?5)")
                         .arg(table("KMMB3")),
                     {m_template, a.code, a.name, a.direction, a.type});
    }
    tx.commit();
}

// Codes shorter than n come back whole: for n = 4, 1002 and 100201 give one entry 1002, while 12
// stays 12. applyPrefixes later skips such short entries.
QStringList AccountTemplateStore::prefixes(int n)
{
    QStringList out;
    for (const auto &r : m_db.rows(QStringLiteral("SELECT DISTINCT substr(KMBH, 1, ?2) FROM %1 WHERE MBMC = ?1 "
                                                  "AND KMBH IS NOT NULL ORDER BY 1")
                                       .arg(table("KMMB3")),
                                   {m_template, n}))
        out << r[0].toString();
    return out;
}

// Sets direction and type for every code of the template that begins with a key: for n = 4, key
// 1002 reaches 1002, 100201 and 100202. The updates share one transaction.
void AccountTemplateStore::applyPrefixes(int n, const QMap<QString, QPair<QString, QString>> &directionAndType)
{
    db::Transaction tx(m_db);
    for (auto it = directionAndType.cbegin(); it != directionAndType.cend(); ++it) {
        // An empty direction skips the entry even if a type was given, so prefixes left blank keep
        // their old values. A key of another length is skipped because, as a short prefix, it
        // would also hit longer codes.
        if (it.value().first.isEmpty() || it.key().size() != n)
            continue;
        m_db.execute(QStringLiteral("UPDATE %1 SET KMFX = ?3, KMLX = ?4 WHERE MBMC = ?1 AND substr(KMBH, 1, length(?2)) = ?2")
                         .arg(table("KMMB3")),
                     {m_template, it.key(), it.value().first, it.value().second});
    }
    tx.commit();
}

// Copies direction and type to chart rows with exactly the same code. Codes the chart lacks are
// not inserted, and the result sums what the single updates report.
int AccountTemplateStore::applyDirections(db::Database &project)
{
    const QVector<DirectionRow> rows = directions();
    db::Transaction tx(project);
    auto update = project.prepare("UPDATE main.KMK SET KMFX = ?2, KMLX = ?3 WHERE KMBH = ?1");
    int changed = 0;
    for (const DirectionRow &r : rows) {
        update.bindAll({r.code, r.direction, r.type});
        changed += update.run();
        // The prepared statement is reused, and SQLite accepts new bindings only after a reset.
        update.reset();
    }
    tx.commit();
    return changed;
}

QVector<DirectionRow> projectAccounts(db::Database &project, const QString &sqlFilter)
{
    QVector<DirectionRow> out;
    // No parentheses are needed here, unlike in directions, because the filter is the sole
    // condition.
    const QString where = sqlFilter.isEmpty() ? QString() : " WHERE " + sqlFilter;
    for (const auto &r : project.rows("SELECT KMBH, KMMC, KMFX, KMLX FROM main.KMK" + where + " ORDER BY KMBH"))
        out.push_back({r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString()});
    return out;
}

// ---------------------------------------------------------------------------
// Add and delete lists.

QVector<AddDeleteRow> AccountTemplateStore::listRows(int adddel)
{
    // The rowid comes along as the handle for saveRow and removeRow, since codes may be blank or
    // repeated. SQLite sorts NULL first, so rows without a code stand at the top, ordered by BH.
    QVector<AddDeleteRow> out;
    for (const auto &r : m_db.rows(QStringLiteral("SELECT rowid, BH, KMBH, KMMC FROM %1 WHERE MBMC = ?1 AND ADDDEL = ?2 "
                                                  "ORDER BY KMBH, BH")
                                       .arg(table("KMMB4")),
                                   {m_template, adddel}))
        out.push_back({r[0].toLongLong(), r[1].toInt(), r[2].toString(), r[3].toString()});
    return out;
}

// Numbers run separately for each adddel list: after 1, 2, 5 comes 6, and an empty list starts at
// 1. Empty code or name is stored as NULL.
qint64 AccountTemplateStore::appendRow(int adddel, const QString &code, const QString &name)
{
    const int bh = m_db.scalar(QStringLiteral("SELECT COALESCE(MAX(BH), 0) FROM %1 WHERE MBMC = ?1 AND ADDDEL = ?2")
                                   .arg(table("KMMB4")),
                               {m_template, adddel})
                       .toInt() + 1;
    m_db.execute(QStringLiteral("INSERT INTO %1 (MBMC, BH, KMBH, KMMC, ADDDEL) VALUES (?1, ?2, ?3, ?4, ?5)")
                     .arg(table("KMMB4")),
                 {m_template, bh, code.isEmpty() ? QVariant() : QVariant(code),
                  name.isEmpty() ? QVariant() : QVariant(name), adddel});
    // Must be read before another insert on this connection, which would replace the id.
    return m_db.lastInsertId();
}

// The template name is tested beside the rowid, so an id belonging to another template changes
// nothing. The number and the list a row belongs to stay as they are.
void AccountTemplateStore::saveRow(const AddDeleteRow &row)
{
    m_db.execute(QStringLiteral("UPDATE %1 SET KMBH = ?2, KMMC = ?3 WHERE rowid = ?1 AND MBMC = ?4").arg(table("KMMB4")),
                 {row.id, row.code.trimmed(), row.name.trimmed(), m_template});
}

void AccountTemplateStore::removeRow(qint64 id)
{
    m_db.execute(QStringLiteral("DELETE FROM %1 WHERE rowid = ?1 AND MBMC = ?2").arg(table("KMMB4")), {id, m_template});
}

// ---------------------------------------------------------------------------
// Rewriting targets.

QVector<TargetField> AccountTemplateStore::targets(int lxbh)
{
    QVector<TargetField> out;
    for (const auto &r : m_db.rows(QStringLiteral("SELECT bh, knamezdname, kname FROM %1 WHERE mbmc = ?1 AND lxbh = ?2 "
                                                  "ORDER BY bh")
                                       .arg(table("KMMB5")),
                                   {m_template, lxbh}))
        out.push_back({r[0].toInt(), r[1].toString(), r[2].toString()});
    return out;
}

// One above the highest number in use for this lxbh. Of 1, 2, 3, removing 2 makes the next one 4,
// but removing 3 gives out 3 again, so a number is not a lasting identity.
int AccountTemplateStore::nextTargetNumber(int lxbh)
{
    return m_db.scalar(QStringLiteral("SELECT COALESCE(MAX(bh), 0) FROM %1 WHERE mbmc = ?1 AND lxbh = ?2")
                           .arg(table("KMMB5")),
                       {m_template, lxbh})
               .toInt() + 1;
}

int AccountTemplateStore::addTarget(int lxbh, const QString &field)
{
    const int bh = nextTargetNumber(lxbh);
    m_db.execute(QStringLiteral("INSERT INTO %1 (mbmc, lxbh, knamezdname, bh) VALUES (?1, ?2, ?3, ?4)").arg(table("KMMB5")),
                 {m_template, lxbh, field, bh});
    return bh;
}

int AccountTemplateStore::addUniformField(const QString &field)
{
    return addTarget(1, field);
}

// Starts a pair with kname still unset; the returned number is what setPairCodeField needs to
// complete it.
int AccountTemplateStore::addNameField(const QString &field)
{
    return addTarget(3, field);
}

// Overwrites an earlier code field of the pair; a number without a pair changes nothing.
void AccountTemplateStore::setPairCodeField(int bh, const QString &field)
{
    m_db.execute(QStringLiteral("UPDATE %1 SET kname = ?3 WHERE mbmc = ?1 AND lxbh = 3 AND bh = ?2").arg(table("KMMB5")),
                 {m_template, bh, field});
}

// The remaining numbers are not closed up, so a pair keeps the number by which it is addressed.
void AccountTemplateStore::removeTarget(int lxbh, int bh)
{
    m_db.execute(QStringLiteral("DELETE FROM %1 WHERE mbmc = ?1 AND lxbh = ?2 AND bh = ?3").arg(table("KMMB5")),
                 {m_template, lxbh, bh});
}

} // namespace ad::ledger
