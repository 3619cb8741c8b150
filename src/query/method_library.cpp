/*
 * Keeps stored sets of query conditions in the mhsys schema and moves them in and out of the
 * project's live condition table zfind3v2. One table holds a header per method, one its condition
 * rows and one the list picked for running, all linked by fxname alone. store copies the live
 * conditions into the library and recall copies them back, while run puts each method in turn into
 * zfind3v2, with the project's own rows parked in a backup table until the end. Export and import
 * carry headers and rows through a separate exchange file. Refusals are thrown as MethodError and
 * database failures as DbError, and changes spanning several statements are wrapped in a
 * transaction.
 */
#include "query/method_library.h"
#include "platform/db/database_files.h"

#include "query/condition_list.h"
#include "query/query_schema.h"
#include "platform/sys/path_name.h"
#include "app/input_checks.h"
#include "platform/sys/file_utils.h"
#include "platform/sys/output_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTime>
#include <QUrl>
#include <cmath>

namespace ad::query {

namespace {

const QStringList kHeaderItems = {"fxname:t", "fxtime:t", "bh:i", "mgtime:t", "mgkm:t", "mgsz:t", "mgsx:t"};
const QStringList kRowItems = {"sjfxlxbh:i", "klx:i",    "fxname:t", "fxtime:t",    "bh:i",  "kname:t", "bh1:i",
                               "andor:t",    "kh1:t",    "zdnamec:t", "zdtj:t",     "zdtjvalue:t", "kh2:t"};
// The order matters beyond the SQL: headerOf reads these columns by position, and importFrom
// replaces element 0 here and element 2 of kRowColumns as the method name.
const QString kHeaderColumns = QStringLiteral("fxname, fxtime, bh, mgtime, mgkm, mgsz, mgsx");
const QString kRowColumns =
    QStringLiteral("sjfxlxbh, klx, fxname, fxtime, bh, kname, bh1, andor, kh1, zdnamec, zdtj, zdtjvalue, kh2");
// zfind3v2 as a whole, so that the backup gives back every row unchanged.
const QString kConditionColumns =
    QStringLiteral("knamec, klx, bh, andor, kh1, kh2, zdnamec, zdtj, zdtjvalue, zdnamee, zdlx, knamee");
// Column names cannot be bound as SQL parameters, so updateCondition inserts them as text and
// accepts only the names listed here.
const QStringList kEditableColumns = {"andor", "kh1", "zdnamec", "zdtj", "zdtjvalue", "kh2"};
const QString kImportPrefix = QStringLiteral("导入");

MethodHeader headerOf(const QVariantList &r)
{
    // Expects a row selected with kHeaderColumns. Null columns turn into empty strings or 0.
    return {r.value(0).toString(), r.value(1).toString(), r.value(2).toInt(),
            {r.value(3).toString(), r.value(4).toString(), r.value(5).toString(), r.value(6).toString()}};
}

// Latin letters only: a Chinese name stays as typed.
QString upperLatin(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c >= 'a' && c <= 'z')
            c = c.toUpper();
    return out;
}

void insertRows(db::Database &into, const QString &table, const QString &columns, const QVector<QVariantList> &rows)
{
    // Counts columns by their commas: "a, b, c" has two, giving three marks ?1, ?2, ?3. Each row
    // must therefore hold exactly that many values in the same order.
    const int n = columns.count(',') + 1;
    QStringList marks;
    for (int i = 1; i <= n; ++i)
        marks << QStringLiteral("?%1").arg(i);
    db::Statement insert = into.prepare("INSERT INTO " + table + " (" + columns + ") VALUES (" + marks.join(", ") + ")");
    for (const QVariantList &r : rows) {
        insert.bindAll(r);
        insert.run();
        // SQLite needs a statement reset before it can be bound again for the next row. No
        // transaction is opened here; the callers hold one around the whole batch.
        insert.reset();
    }
}

} // namespace

QVector<db::TableDecl> methodLibraryTables()
{
    // zsjffk2 and zsjffk3 share one layout, which lets headers be copied between them with a plain
    // INSERT ... SELECT.
    return {db::declareTable("zsjffk1", kRowItems), db::declareTable("zsjffk2", kHeaderItems),
            db::declareTable("zsjffk3", kHeaderItems)};
}

QString exchangeFile(const QString &dataPath)
{
    return QDir(dataPath).absoluteFilePath(QStringLiteral("sjffkMB.db"));
}

QString exchangeMaster(const QString &dataPath)
{
    return QDir(dataPath).absoluteFilePath(QStringLiteral("MBSRC.db"));
}

MethodLibrary::MethodLibrary(db::Database &project) : m_db(project) {}

void MethodLibrary::ensureTables(db::Database &project)
{
    // The library tables go into mhsys, but the backup table belongs to the project itself, so it
    // is picked by name from the project's declarations and created there.
    db::ensureTables(project, methodLibraryTables(), QStringLiteral("mhsys"));
    for (const db::TableDecl &t : projectTables())
        if (t.name == QLatin1String("zfind3v2sjffk"))
            db::ensureTable(project, t);
}

int MethodLibrary::nextNumber()
{
    // One above the highest number in use: 1, 2 and 5 give 6, so gaps are not filled. An empty
    // library yields null, read as 0, and starts at 1.
    return m_db.scalar("SELECT bh FROM mhsys.zsjffk3 ORDER BY bh DESC LIMIT 1").toInt() + 1;
}

namespace {

// The sensitive texts are notes of a line each.
void refuseLongSensitivity(const Sensitivity &s)
{
    // Throws at the first text that fails, so one problem is reported at a time. Both callers run
    // this before they write.
    for (const auto &[text, what] : {std::pair{s.mgtime, QStringLiteral("敏感时间")}, std::pair{s.mgkm, QStringLiteral("敏感科目")},
                                     std::pair{s.mgsz, QStringLiteral("敏感数字")}, std::pair{s.mgsx, QStringLiteral("敏感事项")}})
        if (const QString problem = app::nameProblem(text, what); !problem.isEmpty())
            throw MethodError(problem);
}

} // namespace

QString MethodLibrary::proposedName()
{
    // Only a suggestion: with 7 as the highest number it reads "第8审计方法". Nothing is reserved, and
    // store checks the name again.
    return QStringLiteral("第%1审计方法").arg(nextNumber());
}

bool MethodLibrary::exists(const QString &name)
{
    return m_db.scalar("SELECT COUNT(*) FROM mhsys.zsjffk3 WHERE fxname = ?1", {name}).toLongLong() > 0;
}

void MethodLibrary::store(const QString &knamec, int klx, const QString &name, const Sensitivity &s,
                          const QDateTime &now)
{
    // Trimmed before the checks, so a name typed with spaces around it counts as a duplicate of
    // the same name without them.
    const QString fxname = name.trimmed();
    if (fxname.isEmpty())
        throw MethodError(QStringLiteral("方法名称不能空"));
    if (const QString problem = sys::pathNameProblem(fxname, QStringLiteral("方法名称")); !problem.isEmpty())
        throw MethodError(problem);
    refuseLongSensitivity(s);
    // The duplicate check, the new number and the inserts share one transaction, so the number and
    // name are settled together with the rows that use them.
    db::Transaction tx(m_db);
    if (exists(fxname))
        throw MethodError(QStringLiteral("方法名称重名"));
    // A method's table is known only from its condition rows, so one stored without rows could not
    // be recalled, edited or run.
    if (m_db.scalar("SELECT COUNT(*) FROM zfind3v2 WHERE knamec = ?1 AND klx = ?2", {knamec, klx}).toLongLong() == 0)
        throw MethodError(QStringLiteral("“%1”没有查询条件，不能存入审计方法库").arg(knamec));
    const int number = nextNumber();
    // Year first with fixed widths, so comparing these texts also compares the times, which
    // MAX(fxtime) in recallList relies on.
    const QString time = now.toString(QStringLiteral("yyyyMMdd-hh:mm"));
    m_db.execute("INSERT INTO mhsys.zsjffk3 (" + kHeaderColumns + ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                 {fxname, time, number, s.mgtime, s.mgkm, s.mgsz, s.mgsx});
    // Rows left under the name by an earlier method must not join this one.
    m_db.execute("DELETE FROM mhsys.zsjffk1 WHERE fxname = ?1", {fxname});
    // The meaning of bh shifts here: the live row's bh is its position and goes into bh1, while
    // the library's bh takes the method number. recall and run reverse this when they copy bh1
    // back into bh.
    m_db.execute("INSERT INTO mhsys.zsjffk1 (" + kRowColumns +
                     ") SELECT 0, ?1, ?2, ?3, ?4, ?5, bh, andor, kh1, zdnamec, zdtj, zdtjvalue, kh2 "
                     "FROM main.zfind3v2 WHERE knamec = ?5 AND klx = ?1 ORDER BY bh",
                 {klx, fxname, time, number, knamec});
    tx.commit();
}

QVector<QPair<QString, QString>> MethodLibrary::recallList(const QString &knamec, int klx)
{
    QVector<QPair<QString, QString>> list;
    // One row per method: the library keeps one row per condition line.
    for (const QVariantList &r : m_db.rows("SELECT fxname, MAX(fxtime) FROM mhsys.zsjffk1 WHERE kname = ?1 AND klx = ?2 "
                                           "GROUP BY fxname ORDER BY MIN(bh), fxname",
                                           {knamec, klx}))
        list.append({r.value(0).toString(), r.value(1).toString()});
    return list;
}

int MethodLibrary::recall(const QString &knamec, int klx, const QString &name)
{
    const QVariantList key = {knamec, klx, name};
    db::Transaction tx(m_db);
    // Checked before the deletion, so an unknown name throws while the project's current
    // conditions are still in place.
    if (m_db.scalar("SELECT COUNT(*) FROM mhsys.zsjffk1 WHERE kname = ?1 AND klx = ?2 AND fxname = ?3", key)
            .toLongLong() == 0)
        throw MethodError(QStringLiteral("“%1”没有可调入的审计方法").arg(knamec));
    m_db.execute("DELETE FROM zfind3v2 WHERE knamec = ?1 AND klx = ?2", {knamec, klx});
    // Replaces the conditions of this table only; those of other tables in zfind3v2 stay. The
    // number of inserted rows is the return value.
    const int n = m_db.execute("INSERT INTO zfind3v2 (klx, bh, knamec, andor, kh1, zdnamec, zdtj, zdtjvalue, kh2) "
                               "SELECT klx, bh1, kname, andor, kh1, zdnamec, zdtj, zdtjvalue, kh2 FROM mhsys.zsjffk1 "
                               "WHERE kname = ?1 AND klx = ?2 AND fxname = ?3 ORDER BY bh1",
                               key);
    tx.commit();
    return n;
}

QVector<MethodHeader> MethodLibrary::stored()
{
    QVector<MethodHeader> list;
    // Numbers can repeat after an import, which keeps those of the exchange file, so rowid settles
    // the order among equals.
    for (const QVariantList &r : m_db.rows("SELECT " + kHeaderColumns + " FROM mhsys.zsjffk3 ORDER BY bh, rowid"))
        list << headerOf(r);
    return list;
}

QVector<MethodHeader> MethodLibrary::toRun()
{
    QVector<MethodHeader> list;
    for (const QVariantList &r : m_db.rows("SELECT " + kHeaderColumns + " FROM mhsys.zsjffk2 ORDER BY bh, rowid"))
        list << headerOf(r);
    return list;
}

void MethodLibrary::addToRun(const QString &name)
{
    db::Transaction tx(m_db);
    if (m_db.scalar("SELECT COUNT(*) FROM mhsys.zsjffk2 WHERE fxname = ?1", {name}).toLongLong() > 0)
        throw MethodError(QStringLiteral("已有相同项目"));
    // The insert count doubles as the existence check: 0 means the library has no such method. The
    // entry is a copy of the header as it stands now, sensitive texts included.
    if (m_db.execute("INSERT INTO mhsys.zsjffk2 (" + kHeaderColumns + ") SELECT " + kHeaderColumns +
                         " FROM mhsys.zsjffk3 WHERE fxname = ?1 LIMIT 1",
                     {name}) == 0)
        throw MethodError(QStringLiteral("没有审计方法“%1”").arg(name));
    tx.commit();
}

void MethodLibrary::selectAll()
{
    // Emptying and refilling are one step, so a failure cannot leave the list half built. Starting
    // from empty also avoids doubling methods already picked.
    db::Transaction tx(m_db);
    m_db.exec("DELETE FROM mhsys.zsjffk2");
    m_db.exec("INSERT INTO mhsys.zsjffk2 (" + kHeaderColumns + ") SELECT " + kHeaderColumns +
              " FROM mhsys.zsjffk3 ORDER BY bh");
    tx.commit();
}

void MethodLibrary::clearRun()
{
    m_db.exec("DELETE FROM mhsys.zsjffk2");
}

void MethodLibrary::removeFromRun(const QString &name)
{
    m_db.execute("DELETE FROM mhsys.zsjffk2 WHERE fxname = ?1", {name});
}

void MethodLibrary::remove(const QString &name)
{
    // Conditions and header go together, so neither is left under the name without the other.
    db::Transaction tx(m_db);
    m_db.execute("DELETE FROM mhsys.zsjffk1 WHERE fxname = ?1", {name});
    m_db.execute("DELETE FROM mhsys.zsjffk3 WHERE fxname = ?1", {name});
    tx.commit();
}

void MethodLibrary::setSensitivity(const QString &name, const Sensitivity &s)
{
    refuseLongSensitivity(s);
    m_db.execute("UPDATE mhsys.zsjffk3 SET mgtime = ?2, mgkm = ?3, mgsz = ?4, mgsx = ?5 WHERE fxname = ?1",
                 {name, s.mgtime, s.mgkm, s.mgsz, s.mgsx});
}

QString MethodLibrary::rename(const QString &oldName, const QString &newName)
{
    // Returned at the end because it can differ from what was typed: " abc " is stored as "ABC",
    // and the caller needs the stored form to find the method again.
    const QString name = upperLatin(newName.trimmed());
    if (name.isEmpty())
        throw MethodError(QStringLiteral("方法名称不能空"));
    if (const QString problem = sys::pathNameProblem(name, QStringLiteral("方法名称")); !problem.isEmpty())
        throw MethodError(problem);
    db::Transaction tx(m_db);
    if (!exists(oldName))
        throw MethodError(QStringLiteral("没有审计方法“%1”").arg(oldName));
    // This also refuses a new name that becomes the old one after trimming and raising to
    // capitals, such as "abc" for "ABC".
    if (exists(name))
        throw MethodError(QStringLiteral("已有相同项目"));
    // The name is the only link between the tables, so all three change in one transaction;
    // otherwise the header would lose its conditions or its place in the run list.
    for (const char *table : {"zsjffk3", "zsjffk1", "zsjffk2"})
        m_db.execute(QStringLiteral("UPDATE mhsys.%1 SET fxname = ?1 WHERE fxname = ?2").arg(QLatin1String(table)),
                     {name, oldName});
    tx.commit();
    return name;
}

MethodTarget MethodLibrary::target(const QString &name)
{
    // The first condition speaks for the whole method, since store and dropField write one table
    // and klx to the rows they add. Without rows the result is a default MethodTarget, which
    // callers test with valid().
    const QVector<QVariantList> r =
        m_db.rows("SELECT kname, klx FROM mhsys.zsjffk1 WHERE fxname = ?1 ORDER BY bh1, rowid LIMIT 1", {name});
    if (r.isEmpty())
        return {};
    return {r[0].value(0).toString(), r[0].value(1).toInt()};
}

int MethodLibrary::conditionCount(const QString &name)
{
    return m_db.scalar("SELECT COUNT(*) FROM mhsys.zsjffk1 WHERE fxname = ?1", {name}).toInt();
}

bool MethodLibrary::removeIfEmpty(const QString &name)
{
    db::Transaction tx(m_db);
    // Leaving here without a commit is harmless because nothing has been written yet.
    if (conditionCount(name) > 0)
        return false;
    m_db.execute("DELETE FROM mhsys.zsjffk2 WHERE fxname = ?1", {name});
    m_db.execute("DELETE FROM mhsys.zsjffk3 WHERE fxname = ?1", {name});
    tx.commit();
    return true;
}

QVector<MethodCondition> MethodLibrary::conditions(const QString &name)
{
    QVector<MethodCondition> list;
    // The values fill MethodCondition by position, so the SELECT order and the member order must
    // change together. rowid keeps rows with an equal bh1 in a steady order.
    for (const QVariantList &r :
         m_db.rows("SELECT rowid, bh1, andor, kh1, zdnamec, zdtj, zdtjvalue, kh2 FROM mhsys.zsjffk1 "
                   "WHERE fxname = ?1 ORDER BY bh1, rowid",
                   {name}))
        list.append({r.value(0).toLongLong(), r.value(1).toInt(), r.value(2).toString(), r.value(3).toString(),
                     r.value(4).toString(), r.value(5).toString(), r.value(6).toString(), r.value(7).toString()});
    return list;
}

void MethodLibrary::updateCondition(qint64 rowid, const QString &column, const QString &value)
{
    // Throws DbError rather than MethodError, which is what the editor's handlers catch around
    // this call. A rowid that matches nothing changes nothing and raises no error.
    if (!kEditableColumns.contains(column))
        throw db::DbError(QStringLiteral("条件没有“%1”一栏").arg(column));
    m_db.execute(QStringLiteral("UPDATE mhsys.zsjffk1 SET %1 = ?1 WHERE rowid = ?2").arg(column), {value, rowid});
}

int MethodLibrary::dropField(const QString &name, const MethodTarget &target, const QString &zdnamec, int before)
{
    db::Transaction tx(m_db);
    // The method's columns come from its header and the table it targets,
    // so a drop on an emptied grid still gives a complete row.
    const QVector<QVariantList> header =
        m_db.rows("SELECT fxtime, bh FROM mhsys.zsjffk3 WHERE fxname = ?1 LIMIT 1", {name});
    QVector<QVariantList> first =
        m_db.rows("SELECT fxtime, bh FROM mhsys.zsjffk1 WHERE fxname = ?1 ORDER BY bh1 LIMIT 1", {name});
    // The caller's target comes first because a method whose last condition was deleted has no row
    // left to read it from.
    const MethodTarget t = target.valid() ? target : this->target(name);
    if (!t.valid())
        throw MethodError(QStringLiteral("审计方法“%1”没有条件").arg(name));
    const QStringList fields = targetFieldNames(m_db, t.kname, t.klx);
    if (fields.isEmpty())
        throw MethodError(QStringLiteral("没有相应库"));
    // The field must exist in the project's table, so text dropped from elsewhere is refused. It
    // is shortened for the message, as it can have any length.
    if (!fields.contains(zdnamec))
        throw MethodError(QStringLiteral("“%1”中没有字段“%2”").arg(t.kname, zdnamec.left(app::kMaxNameLength)));
    // Time and number come from the header, or else from the method's first condition; if neither
    // exists, value() gives invalid variants and the columns are stored as null.
    QVariant fxtime = header.isEmpty() ? first.value(0).value(0) : header[0].value(0);
    QVariant bh = header.isEmpty() ? first.value(0).value(1) : header[0].value(1);
    int place = before;
    // Opens a gap at the drop position: with rows 1, 2, 3 and before = 2, the later two become 3
    // and 4 and the new row takes 2.
    if (before > 0)
        m_db.execute("UPDATE mhsys.zsjffk1 SET bh1 = bh1 + 1 WHERE bh1 >= ?1 AND fxname = ?2", {before, name});
    else
        place = m_db.scalar("SELECT COALESCE(MAX(bh1), 0) + 1 FROM mhsys.zsjffk1 WHERE fxname = ?1", {name}).toInt();
    // The new condition starts as "and" with a field only. Operator, value and brackets are not
    // set here and are filled in later through updateCondition.
    m_db.execute("INSERT INTO mhsys.zsjffk1 (sjfxlxbh, fxname, fxtime, kname, klx, bh, andor, zdnamec, bh1) "
                 "VALUES (0, ?1, ?2, ?3, ?4, ?5, 'and', ?6, ?7)",
                 {name, fxtime, t.kname, t.klx, bh, zdnamec, place});
    tx.commit();
    return place;
}

QString MethodLibrary::editProblem(const QString &name)
{
    // Makes the same two checks as dropField but returns the message instead of throwing; an empty
    // string means the method can be edited.
    const MethodTarget t = target(name);
    if (!t.valid())
        return QStringLiteral("审计方法“%1”没有条件").arg(name);
    if (targetFieldNames(m_db, t.kname, t.klx).isEmpty())
        return QStringLiteral("没有相应库");
    return {};
}

void MethodLibrary::deleteCondition(qint64 rowid)
{
    // The remaining rows keep their bh1. Gaps do no harm, since only the order of the positions is
    // used.
    m_db.execute("DELETE FROM mhsys.zsjffk1 WHERE rowid = ?1", {rowid});
}

QStringList MethodLibrary::runNames(bool single, const QString &current)
{
    QStringList names;
    if (single) {
        // In single mode a method that is not in the run list gives an empty result, and run then
        // returns at once without touching the project.
        if (!current.isEmpty() &&
            m_db.scalar("SELECT COUNT(*) FROM mhsys.zsjffk2 WHERE fxname = ?1", {current}).toLongLong() > 0)
            names << current;
        return names;
    }
    for (const QVariantList &r :
         m_db.rows("SELECT fxname FROM mhsys.zsjffk2 GROUP BY fxname ORDER BY MIN(bh), MIN(rowid)"))
        names << r.value(0).toString();
    return names;
}

void MethodLibrary::restoreBackup()
{
    // Refilling the live table and emptying the backup are one transaction, so an interruption
    // leaves the backup full for the next run to restore. Call this only when the backup is known
    // to hold the project's state, because an empty backup empties zfind3v2.
    db::Transaction tx(m_db);
    m_db.exec("DELETE FROM zfind3v2");
    // rowid is copied too, so each condition returns under the number it had before the run.
    m_db.exec("INSERT INTO zfind3v2 (rowid, " + kConditionColumns + ") SELECT rowid, " + kConditionColumns +
              " FROM zfind3v2sjffk");
    m_db.exec("DELETE FROM zfind3v2sjffk");
    tx.commit();
}

QStringList MethodLibrary::run(const QStringList &names, const std::function<QString(const MethodRunItem &)> &open,
                               const std::function<void(int)> &progress)
{
    // Goes method by method: load its conditions into zfind3v2, then call open, which sees them as
    // the live conditions and returns an empty string or the reason for failure. Failures are
    // collected per method and the remaining ones still run.
    if (names.isEmpty())
        return {};
    // The backup table has to exist before it is counted below, and a project may not have it yet.
    ensureTables(m_db);
    // A backup still holding rows means an earlier run never finished: its
    // rows are the project's own conditions.
    if (m_db.scalar("SELECT COUNT(*) FROM zfind3v2sjffk").toLongLong() > 0)
        restoreBackup();
    {
        db::Transaction tx(m_db);
        // Committed before the first method is loaded, so the project's conditions are on disk
        // before anything overwrites them.
        m_db.exec("INSERT INTO zfind3v2sjffk (rowid, " + kConditionColumns + ") SELECT rowid, " + kConditionColumns +
                  " FROM zfind3v2");
        tx.commit();
    }
    QStringList failures;
    try {
        for (int i = 0; i < names.size(); ++i) {
            const QString &name = names[i];
            if (progress)
                progress(int(std::lround(double(i) / names.size() * 90.0)) + 5);
            MethodRunItem item;
            item.fxname = name;
            item.target = target(name);
            if (!item.target.valid()) {
                failures << QStringLiteral("%1：没有条件").arg(name);
                continue;
            }
            if (m_db.scalar("SELECT COUNT(*) FROM zfind1v2 WHERE knamec = ?1 AND klx = ?2",
                            {item.target.kname, item.target.klx})
                    .toLongLong() == 0) {
                failures << QStringLiteral("%1：本项目没有“%2”").arg(name, item.target.kname);
                continue;
            }
            // The copy in the run list wins over the library header, which is read only when the
            // method is not in that list.
            QVector<QVariantList> s = m_db.rows(
                "SELECT mgtime, mgkm, mgsz, mgsx FROM mhsys.zsjffk2 WHERE fxname = ?1 LIMIT 1", {name});
            if (s.isEmpty())
                s = m_db.rows("SELECT mgtime, mgkm, mgsz, mgsx FROM mhsys.zsjffk3 WHERE fxname = ?1 LIMIT 1", {name});
            if (!s.isEmpty())
                item.sensitive = {s[0].value(0).toString(), s[0].value(1).toString(), s[0].value(2).toString(),
                                  s[0].value(3).toString()};
            {
                db::Transaction tx(m_db);
                // Clears conditions of all tables, not just the target's, so open finds this
                // method's rows and no others.
                m_db.exec("DELETE FROM zfind3v2");
                m_db.execute("INSERT INTO zfind3v2 (klx, bh, knamec, andor, kh1, zdnamec, zdtj, zdtjvalue, kh2) "
                             "SELECT klx, bh1, kname, andor, kh1, zdnamec, zdtj, zdtjvalue, kh2 FROM mhsys.zsjffk1 "
                             "WHERE fxname = ?1 ORDER BY bh1",
                             {name});
                tx.commit();
            }
            item.time = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
            QString reason;
            try {
                // A DbError or MethodError thrown by open counts as that method's failure only.
                // Other exceptions, and database errors outside this block, end the run through
                // the outer handler.
                reason = open(item);
            } catch (const db::DbError &e) {
                reason = e.message();
            } catch (const MethodError &e) {
                reason = e.message();
            }
            if (!reason.isEmpty())
                failures << QStringLiteral("%1：%2").arg(name, reason);
        }
    } catch (...) {
        // The project gets its own conditions back before the exception travels on.
        restoreBackup();
        throw;
    }
    restoreBackup();
    return failures;
}

int MethodLibrary::exportTo(const QString &dataPath)
{
    const QString master = exchangeMaster(dataPath);
    const QString target = exchangeFile(dataPath);
    // The master supplies the file that is copied and then filled, so without it there is nothing
    // to build on.
    if (!QFileInfo::exists(master))
        throw MethodError(QStringLiteral("没有交换文件母本“%1”，未能导出审计方法库").arg(master));
    // Filled beside the exchange file and put in its place at the end, so a
    // failure leaves the previous file.
    sys::OutputFile exchange(target, QStringLiteral("交换文件"));
    const QString part = exchange.temporaryPath();
    if (part.isEmpty())
        throw MethodError(exchange.problem());
    try {
        db::copyDatabaseFile(master, part);  // through SQLite, as every copy of a database
    } catch (const db::DbError &) {
        throw MethodError(QStringLiteral("无法建立交换文件“%1”").arg(QDir::toNativeSeparators(target)));
    }
    int methods = 0;
    try {
        const QVector<QVariantList> headers = m_db.rows("SELECT " + kHeaderColumns + " FROM mhsys.zsjffk3");
        const QVector<QVariantList> rows = m_db.rows("SELECT " + kRowColumns + " FROM mhsys.zsjffk1");
        auto out = db::Database::open(part);
        {
            db::Transaction tx(*out);
            // The run list is a choice made on this machine and is left out. The other two tables
            // are created if the master lacks them and emptied, so rows already in the master do
            // not mix with the exported ones.
            for (const db::TableDecl &t : methodLibraryTables())
                if (t.name != "zsjffk2") {
                    db::ensureTable(*out, t);
                    out->exec("DELETE FROM " + t.name);
                }
            insertRows(*out, "zsjffk3", kHeaderColumns, headers);
            insertRows(*out, "zsjffk1", kRowColumns, rows);
            tx.commit();
        }
        // One self-contained file for colleagues, no write-ahead log beside it.
        out->exec("PRAGMA journal_mode=DELETE");
        // Closed before the commit below, so the file is complete and no longer open when it takes
        // the place of the old one.
        out->close();
        methods = headers.size();
    } catch (...) {
        // SQLite names its rollback journal after the database file, and a failed write can leave
        // one beside the temporary file.
        QFile::remove(part + "-journal");
        throw;
    }
    if (const QString why = exchange.commit(); !why.isEmpty())
        throw MethodError(why);
    return methods;
}

int MethodLibrary::importFrom(const QString &dataPath)
{
    const QString file = exchangeFile(dataPath);
    if (!QFileInfo::exists(file))
        throw MethodError(QStringLiteral("没有可导入审计方法库"));
    // Read only: the exchange file stays byte for byte as it came.
    QVector<QVariantList> headers, rows;
    {
        // The path is percent-encoded because it becomes part of a URI, where a raw "?" or "#" in
        // a folder name would end the path early.
        auto in = db::Database::open(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) + "?mode=ro",
                                     db::Database::Mode::ReadOnly);
        if (!in->tableExists("zsjffk3") || !in->tableExists("zsjffk1"))
            throw MethodError(QStringLiteral("“%1”中没有审计方法库").arg(file));
        // Everything is read into memory inside this block, so the exchange file is done with
        // before the library is changed.
        headers = in->rows("SELECT " + kHeaderColumns + " FROM zsjffk3 ORDER BY bh, rowid");
        rows = in->rows("SELECT " + kRowColumns + " FROM zsjffk1 ORDER BY bh, bh1, rowid");
    }
    db::Transaction tx(m_db);
    // Each name gets the prefix until it is new to the library and to this
    // import, so two methods never merge under one name.
    QHash<QString, QString> renamed;
    // Holds names given out during this import. No row is inserted until all names are settled, so
    // the database query alone could not see them.
    QSet<QString> taken;
    auto newName = [&](const QString &old) {
        // The first answer for an old name is reused, which keeps a header and its condition rows
        // together under one new name.
        auto it = renamed.find(old);
        if (it != renamed.end())
            return *it;
        // "A" becomes "导入A", or "导入导入A" if that is in use. Case is folded within the import, so
        // "abc" and "ABC" from one file also end up apart. Condition rows without a header count
        // as use too, as new rows would otherwise join them.
        QString name = kImportPrefix + old;
        while (taken.contains(name.toCaseFolded()) ||
               m_db.scalar("SELECT (SELECT COUNT(*) FROM mhsys.zsjffk3 WHERE fxname = ?1) + "
                           "(SELECT COUNT(*) FROM mhsys.zsjffk1 WHERE fxname = ?1)",
                           {name})
                       .toLongLong() > 0)
            name.prepend(kImportPrefix);
        taken.insert(name.toCaseFolded());
        renamed.insert(old, name);
        return name;
    };
    // Headers are named before the rows, and the indexes 0 and 2 are the places of fxname in the
    // two column lists.
    for (QVariantList &r : headers)
        r[0] = newName(r.value(0).toString());
    for (QVariantList &r : rows)
        r[2] = newName(r.value(2).toString());
    // Method numbers are taken over as they are in the file, so they can coincide with existing
    // ones; methods are told apart by name.
    insertRows(m_db, "mhsys.zsjffk3", kHeaderColumns, headers);
    insertRows(m_db, "mhsys.zsjffk1", kRowColumns, rows);
    tx.commit();
    // Counts headers, not condition rows.
    return headers.size();
}

} // namespace ad::query
