/*
 * Treats a conversion template as the set of rows that carry its name across a fixed list of
 * tables, and adds, copies, deletes, edits and exchanges such sets as units. The operations that
 * change whole templates walk templateTables() inside a transaction, and database errors met on
 * the way become a LibraryError naming the table. For an exchange, the other file is attached to
 * the system database as "mbexchange", so rows move between the two with plain SQL. Access files
 * are first converted to a temporary SQLite copy. Data-source rows take a separate path on import,
 * which moves passwords to the password store before anything is written.
 */
#include "import/template_library.h"

#include "import/data_interface_form.h"
#include "import/password_store.h"

#include "platform/sources/data_source.h"
#include "platform/sys/file_utils.h"
#include "platform/sys/output_file.h"
#include "platform/sys/path_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

namespace ad::import {

using db::quoteIdentifier;

// This list defines what belongs to a template: a table left out of it is not copied, exported,
// imported or searched by replace. The key column differs between tables (KMCD uses MBNAME), so
// callers must use the entry's key. The list is built once, and the returned reference stays
// valid.
const QVector<TemplateTable> &templateTables()
{
    static const QVector<TemplateTable> list{
        {"MBXMK", "MBMC"},      {"SJCL", "MBMC"},       {"SJLY", "MBMC"},   {"SJTJ", "MBMC"},
        {"SJMB", "MBMC"},       {"SJUP", "MBMC"},       {"SJUPSQL", "MBMC"}, {"SJUPTJ", "MBMC"},
        {"SJZDCL", "MBMC"},     {"SJZK", "MBMC"},       {"SJDY", "MBMC"},   {"SJCS", "MBMC"},
        {"FLZMB1", "MBMC"},     {"FLZMB3", "MBMC"},     {"FLZMB4", "MBMC"}, {"FLZMB5", "MBMC"},
        {"KMCD", "MBNAME"},     {"KMMB1", "MBMC"},      {"KMMB3", "MBMC"},  {"KMMB4", "MBMC"},
        {"KMMB5", "MBMC"},      {"ZSQL", "MBMC"},       {"Zwbinputk1", "MBMC"}, {"Zwbinputk2", "MBMC"},
        {"filename", "MBMC"},   {"sjexe", "MBMC"},
    };
    return list;
}

namespace {

// Emptied of a template's rows on delete; no other operation reads it.
const TemplateTable kReportTemplates{"bbmbk3", "mbmc"};

// Schema and table are quoted separately, because quoting them together would name one table with
// a dot in its name.
QString qualified(const QString &schema, const QString &table)
{
    return quoteIdentifier(schema) + '.' + quoteIdentifier(table);
}

// The table's column names as stored, in field order.
QStringList columnsOf(db::Database &db, const QString &table, const QString &schema = "main")
{
    return db.columns(table, schema);
}

// Returns the column in its stored spelling, or an empty string when there is none. Copy and
// replace use it to find the key column, the import to test whether the file has a given column.
QString keyColumn(const QStringList &columns, const QString &key)
{
    for (const QString &c : columns)
        if (c.compare(key, Qt::CaseInsensitive) == 0)
            return c;
    return {};
}

// Called from handlers for DbError. The LibraryError it throws is not caught by those same
// handlers, so it leaves the enclosing transaction uncommitted and reaches the caller with the
// table's name.
[[noreturn]] void failIn(const QString &table, const db::DbError &e)
{
    throw LibraryError(QStringLiteral("表 %1 出错：%2").arg(table, e.message()));
}

// A template's data-source rows from an exchange file. A password in the
// connection string or the password field goes to the secret store before
// the row is written: not a byte of it reaches the system database, not even
// in the free space of a page that a later update would leave behind.
void importSourceRows(db::Database &db, const QString &name, const QStringList &columns)
{
    QStringList quoted, marks;
    // -1 means that the column is not among those shared by the file and the local table; the
    // steps for it are then skipped.
    int constr = -1, kl = -1;
    for (int i = 0; i < columns.size(); ++i) {
        quoted << quoteIdentifier(columns[i]);
        marks << QStringLiteral("?%1").arg(i + 1);
        if (columns[i].compare("CONSTR", Qt::CaseInsensitive) == 0)
            constr = i;
        else if (columns[i].compare("KL", Qt::CaseInsensitive) == 0)
            kl = i;
    }
    const QString list = quoted.join(", ");
    const auto rows = db.rows(QStringLiteral("SELECT %1 FROM %2 WHERE MBMC = ?1").arg(list, qualified("mbexchange", "SJLY")),
                              {name});
    for (QVariantList r : rows) {
        QString password = kl >= 0 ? r[kl].toString() : QString();
        if (constr >= 0 && !r[constr].isNull()) {
            // The string is cleaned even when KL already gave a password, but its own password
            // counts only when KL is empty. For "DSN=client;Password=OleSecret9" with an empty KL,
            // rest is "DSN=client" and OleSecret9 goes to the store.
            auto [rest, inString] = DataLink::splitPassword(r[constr].toString());
            if (password.isEmpty())
                password = inString;
            if (rest != r[constr].toString())
                r[constr] = rest;
        }
        // A filled KL is written as an empty string, while a NULL stays NULL.
        if (kl >= 0 && !r[kl].isNull())
            r[kl] = QStringLiteral("");
        // Stored under the template's name and before the INSERT, so the row reaches the database
        // already without its password.
        if (!password.isEmpty())
            PasswordStore::instance().store(name, password);
        db.execute(QStringLiteral("INSERT INTO main.SJLY (%1) VALUES (%2)").arg(list, marks.join(", ")), r);
    }
}

} // namespace

QString TemplateLibrary::tableSql(const TemplateTable &t, const QString &schema)
{
    return QStringLiteral("SELECT * FROM %1 WHERE %2 = ?1").arg(qualified(schema, t.name), quoteIdentifier(t.key));
}

TemplateLibrary::TemplateLibrary(db::Database &system) : m_db(system) {}

QVector<LibraryRow> TemplateLibrary::list()
{
    QVector<LibraryRow> out;
    for (const auto &r : m_db.rows("SELECT MBMC, MBHYNAME, SM FROM MBXMK ORDER BY MBMC, BH"))
        out.push_back({r[0].toString(), r[1].toString(), r[2].toString()});
    return out;
}

QStringList TemplateLibrary::industries()
{
    QStringList out;
    // A database without the hy table gives an empty list instead of an error.
    if (m_db.tableExists("hy"))
        for (const auto &r : m_db.rows("SELECT HYNAME FROM hy ORDER BY hy"))
            out << r[0].toString();
    return out;
}

bool TemplateLibrary::exists(const QString &name)
{
    // NOCASE makes "O'Brien" and "o'brien" the same name. SQLite folds only the ASCII letters this
    // way; other characters must match exactly.
    return m_db.scalar("SELECT count(*) FROM MBXMK WHERE MBMC = ?1 COLLATE NOCASE", {name}).toInt() > 0;
}

QStringList TemplateLibrary::projectsUsing(const QString &name)
{
    QStringList out;
    if (!m_db.tableExists("SJXMK"))
        return out;
    for (const QVariantList &r :
         m_db.rows("SELECT XMMC, XMND FROM SJXMK WHERE MBMC = ?1 COLLATE NOCASE ORDER BY XMMC, XMND", {name}))
        out << QStringLiteral("%1（%2）").arg(r.value(0).toString(), r.value(1).toString());
    return out;
}

QString missingTemplateProblem(db::Database &system, const QString &mbmc)
{
    // The blank name is tested first, so that a project without a choice is not told that its
    // template was deleted.
    if (mbmc.trimmed().isEmpty())
        return QStringLiteral("项目没有选择会计流模板，请在项目登记中选择模板");
    if (!TemplateLibrary(system).exists(mbmc))
        return QStringLiteral("项目所用的会计流模板“%1”已不存在（已被删除），请在项目登记中重新选择模板").arg(mbmc);
    return {};
}

// Tests for a blank name, then for one unfit as a path name, then for a namesake in any letter
// case. It only reads, and add and copy call it before opening their transaction, so a refusal
// changes nothing.
void TemplateLibrary::requireNew(const QString &name)
{
    if (name.trimmed().isEmpty())
        throw LibraryError(QStringLiteral("请输入新模板名"));
    if (const QString problem = sys::pathNameProblem(name, QStringLiteral("模板名")); !problem.isEmpty())
        throw LibraryError(problem);
    if (exists(name))
        throw LibraryError(QStringLiteral("模板重名"));
}

int TemplateLibrary::nextNumber()
{
    // With no templates max(BH) is NULL and coalesce makes the result 1; with a highest number of
    // 7 it is 8.
    return m_db.scalar("SELECT coalesce(max(BH), 0) + 1 FROM MBXMK").toInt();
}

void TemplateLibrary::add(const QString &name)
{
    requireNew(name);
    db::Transaction tx(m_db);
    // Remembers the table being worked on, so the handler below can name it. It is still empty if
    // nextNumber fails, and MBXMK is named then.
    QString table;
    try {
        const int number = nextNumber();
        // Rows an earlier namesake may have left behind would otherwise join the new template.
        for (const TemplateTable &t : templateTables() + QVector<TemplateTable>{kReportTemplates}) {
            table = t.name;
            if (m_db.tableExists(t.name))
                m_db.execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?1")
                                 .arg(quoteIdentifier(t.name), quoteIdentifier(t.key)),
                             {name});
        }
        table = "MBXMK";
        m_db.execute("INSERT INTO MBXMK (BH, MBMC) VALUES (?1, ?2)", {number, name});
        // seed reports its own failures as LibraryError, which passes the handler below untouched
        // and keeps the name of the table that failed.
        seed(name, number);
    } catch (const db::DbError &e) {
        failIn(table.isEmpty() ? QStringLiteral("MBXMK") : table, e);
    }
    tx.commit();
}

// Gives a new template its starting rows, partly fixed values and partly copies of the defaults in
// FLZMB2, KMMB2 and SJSOUR. It opens no transaction of its own and relies on the one in add, so a
// failing step undoes the whole template.
void TemplateLibrary::seed(const QString &name, int number)
{
    struct Step {
        const char *table, *sql;
    } const steps[] = {
        {"FLZMB1", "INSERT INTO FLZMB1 (MBMC, BJ, SM, BH) SELECT ?1, BJ, SM, BH FROM FLZMB2"},
        {"FLZMB4", "INSERT INTO FLZMB4 (MBMC, JF, DF, DX, DJH, a1) VALUES (?1, '否', '否', '否', '否', '否')"},
        {"KMMB1", "INSERT INTO KMMB1 (MBMC, BJ, SM, BH) SELECT ?1, BJ, SM, BH FROM KMMB2"},
        {"SJLY", "INSERT INTO SJLY (MBBH, MBMC) VALUES (?2, ?1)"},
        {"SJMB", "INSERT INTO SJMB (MBBH, MBMC, XKBH, XKMC, XKZC, XZBH, XZMC, XZZC, XZCD, XZLE, XZLZ, XZLX, XZSY,"
                 " XZBS) SELECT ?2, ?1, XKBH, XKMC, XKZC, XZBH, XZMC, XZZC, XZCD, XZLE, XZLZ, XZLX, XZSY, XZBS"
                 " FROM SJSOUR"},
        {"SJCS", "INSERT INTO SJCS (XKZC, MBMC) SELECT DISTINCT XKZC, ?1 FROM SJSOUR WHERE XZBH IS NULL"},
    };
    for (const Step &s : steps) {
        try {
            const QString sql = QString::fromUtf8(s.sql);
            // In these statements ?1 is the name and ?2 the number. The number is bound only where
            // the SQL mentions ?2, so the count of values matches the count of parameters.
            m_db.execute(sql, sql.contains("?2") ? QVariantList{name, number} : QVariantList{name});
        } catch (const db::DbError &e) {
            failIn(QString::fromLatin1(s.table), e);
        }
    }
}

void TemplateLibrary::copy(const QString &from, const QString &to)
{
    // Unlike exists, this compares letter case exactly, as the SELECT that copies the rows does. A
    // source name in the wrong case is thus refused instead of producing an empty copy.
    if (!m_db.scalar("SELECT count(*) FROM MBXMK WHERE MBMC = ?1", {from}).toInt())
        throw LibraryError(QStringLiteral("没有模板“%1”").arg(from));
    requireNew(to);
    db::Transaction tx(m_db);
    for (const TemplateTable &t : templateTables()) {
        try {
            const QStringList columns = columnsOf(m_db, t.name);
            const QString key = keyColumn(columns, t.key);
            QStringList select;
            // Builds the select list from the table's own columns with the key replaced by the new
            // name. Columns BH, MBMC, SM become "BH", ?1, "SM", so rows are duplicated with only
            // the name changed.
            for (const QString &c : columns)
                select << (c == key ? QStringLiteral("?1") : quoteIdentifier(c));
            QStringList quotedColumns;
            for (const QString &c : columns)
                quotedColumns << quoteIdentifier(c);
            // Clears rows that an earlier template of the new name may have left, which would
            // otherwise mix with the copied ones.
            m_db.execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?1").arg(quoteIdentifier(t.name), quoteIdentifier(key)),
                         {to});
            m_db.execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 WHERE %4 = ?2")
                             .arg(quoteIdentifier(t.name), quotedColumns.join(", "), select.join(", "),
                                  quoteIdentifier(key)),
                         {to, from});
        } catch (const db::DbError &e) {
            failIn(t.name, e);
        }
    }
    tx.commit();
}

// Deletes from the template tables and the report table in one transaction. An unknown name simply
// matches no rows. Projects still naming the template are not looked at: projectsUsing lists them
// beforehand, and missingTemplateProblem explains the gap afterwards.
void TemplateLibrary::remove(const QString &name)
{
    db::Transaction tx(m_db);
    for (const TemplateTable &t : templateTables() + QVector<TemplateTable>{kReportTemplates}) {
        try {
            m_db.execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?1").arg(quoteIdentifier(t.name), quoteIdentifier(t.key)),
                         {name});
        } catch (const db::DbError &e) {
            failIn(t.name, e);
        }
    }
    tx.commit();
}

QVector<ReplacementPair> TemplateLibrary::replacementPairs()
{
    QVector<ReplacementPair> out;
    for (const auto &r : m_db.rows("SELECT oldv, newv FROM rtab ORDER BY lb, xh"))
        out.push_back({r[0].toString(), r[1].toString()});
    return out;
}

// Runs one UPDATE for each combination of table, column and pair, all in a single transaction.
// Pairs apply in the given order, so a later one sees the result of an earlier one: A to B
// followed by B to C turns A into C, and that value is counted twice.
int TemplateLibrary::replace(const QString &name, const QVector<ReplacementPair> &pairs,
                             const std::function<void(int)> &progress)
{
    int changed = 0;
    db::Transaction tx(m_db);
    const auto &tables = templateTables();
    for (int i = 0; i < tables.size(); ++i) {
        const TemplateTable &t = tables[i];
        try {
            const QStringList columns = columnsOf(m_db, t.name);
            const QString key = keyColumn(columns, t.key);
            for (const QString &c : columns) {
                // Renaming through the key would split the template across names.
                if (c == key)
                    continue;
                const QString col = quoteIdentifier(c);
                // The cast lets instr and substr treat numbers as text as well.
                const QString text = QStringLiteral("CAST(%1 AS TEXT)").arg(col);
                // Cuts the value around the first match. For "KM2002.DBF" with 2002 to 2003, instr
                // is 3, so the parts are "KM", "2003" and the rest from position 7, ".DBF".
                const QString replaced =
                    QStringLiteral("substr(%1, 1, instr(%1, ?2) - 1) || ?3 || substr(%1, instr(%1, ?2) + length(?2))")
                        .arg(text);
                // A number column keeps numbers: a replacement that is no longer one passes it over.
                const QString type = m_db.columnType(t.name, c).toUpper();
                const bool numeric = type.contains("INT") || type.contains("REAL") || type.contains("NUM");
                // The result must contain a digit and nothing but digits, dots and signs. Turning
                // the 2 of 12 into 3 gives 13 and is written; turning it into x gives 1x and is
                // not. The expression needs no parentheses because || binds tighter than GLOB in
                // SQLite.
                const QString guard = numeric ? QStringLiteral(" AND %1 GLOB '*[0-9]*' AND %1 NOT GLOB '*[^0-9.+-]*'")
                                                    .arg(replaced)
                                              : QString();
                // The instr test keeps rows without the old value out of the update, where a
                // position of 0 would make the cuts above wrong. NULL values fail the test too and
                // stay NULL.
                const QString sql = QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %4 = ?1 AND instr(%5, ?2) > 0%6")
                                        .arg(quoteIdentifier(t.name), col, replaced, quoteIdentifier(key), text, guard);
                for (const ReplacementPair &p : pairs) {
                    // SQLite finds an empty string at position 1 of any text, so an empty old
                    // value would put the new one in front of every value.
                    if (p.oldValue.isEmpty())
                        continue;
                    changed += m_db.execute(sql, {name, p.oldValue, p.newValue});
                }
            }
        } catch (const db::DbError &e) {
            failIn(t.name, e);
        }
        // Reported after each table, so with 26 tables the first call gives 4 and the last 100.
        // That last call still comes before the commit.
        if (progress)
            progress(qRound((i + 1) * 100.0 / tables.size()));
    }
    tx.commit();
    return changed;
}

// Walks the template's fields in table and field order and looks up the mappings of each. A field
// without rows in SJDY adds nothing, so a table with no mapped field gets no heading either.
QVector<DescriptionLine> TemplateLibrary::describe(const QString &name)
{
    QVector<DescriptionLine> out;
    QString lastTable;
    bool first = true;
    const auto fields = m_db.rows("SELECT XKZC, XZZC FROM SJMB WHERE MBMC = ?1 ORDER BY XKBH, XZBH", {name});
    for (const auto &f : fields) {
        const auto items = m_db.rows("SELECT KKMC, KZMC FROM SJDY WHERE MBMC = ?1 AND XKZC = ?2 AND XZZC = ?3"
                                     " ORDER BY ID2",
                                     {name, f[0], f[1]});
        for (const auto &item : items) {
            // A heading is written when the table changes. The separate flag is needed for a first
            // table with an empty name, which would equal the initial lastTable.
            if (first || f[0].toString() != lastTable) {
                out.push_back({true, f[0].toString(), false});
                lastTable = f[0].toString();
                first = false;
            }
            // The field name is repeated for each mapping, so a field with two sources gives four
            // lines.
            out.push_back({false, f[1].toString(), false});
            out.push_back({false, item[0].toString() + " -> " + item[1].toString(), true});
        }
    }
    return out;
}

void TemplateLibrary::syncIndustries()
{
    // The EXISTS condition protects templates whose industry name is not in hy: without it the
    // subquery would find nothing and set their MBHY to NULL.
    if (m_db.tableExists("hy"))
        m_db.execute("UPDATE MBXMK SET MBHY = (SELECT hy.hy FROM hy WHERE hy.HYNAME = MBXMK.MBHYNAME)"
                     " WHERE EXISTS (SELECT 1 FROM hy WHERE hy.HYNAME = MBXMK.MBHYNAME)");
}

void TemplateLibrary::setIndustry(const QString &name, const QString &industry)
{
    // Writes only the industry's name; the matching MBHY follows when syncIndustries runs.
    m_db.execute("UPDATE MBXMK SET MBHYNAME = ?2 WHERE MBMC = ?1", {name, industry});
}

void TemplateLibrary::setDescription(const QString &name, const QString &text)
{
    m_db.execute("UPDATE MBXMK SET SM = ?2 WHERE MBMC = ?1", {name, text});
}

// ---------------------------------------------------------------- exchange

namespace {

// Decides by the file's extension alone, in any letter case. Whatever else is given is opened as
// SQLite.
bool isAccessFile(const QString &file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    return suffix == "mdb" || suffix == "accdb";
}

// An original exchange file is read through the Access reader into a
// SQLite copy, so that both kinds go through the same import.
QString sqliteCopyOfAccess(const QString &file, const QString &folder)
{
    auto source = sources::openSource(sources::Kind::Access, file);
    const QString copy = folder + "/exchange.db";
    auto db = db::Database::open(copy, db::Database::Mode::Create);
    db::Transaction tx(*db);
    for (const TemplateTable &t : templateTables()) {
        // The source may spell the table differently, so its stored name is used for reading and
        // the listed name for the copy. A table it lacks is left out, which importFrom handles as
        // a table without rows.
        const QString stored = source->findTable(t.name);
        if (stored.isEmpty())
            continue;
        QStringList columns, marks;
        for (const auto &c : source->columns(stored)) {
            columns << quoteIdentifier(c.name);
            marks << QStringLiteral("?%1").arg(marks.size() + 1);
        }
        // The columns are declared without types, so SQLite applies no type conversion to the
        // values read from the source.
        db->exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdentifier(t.name), columns.join(", ")));
        auto insert = db->prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quoteIdentifier(t.name), marks.join(", ")));
        auto cursor = source->open(stored);
        while (cursor->next()) {
            // One prepared statement serves all rows of the table and must be reset before it
            // takes new values. They are bound by position, in the order in which the columns were
            // listed.
            insert.reset();
            insert.bindAll(cursor->row());
            insert.run();
        }
    }
    tx.commit();
    return copy;
}

// The exchange file as a readable SQLite file; an Access one is converted
// into the temporary folder.
QString readableExchange(const QString &file, QTemporaryDir &temp)
{
    if (!QFileInfo::exists(file))
        throw LibraryError(QStringLiteral("找不到模板交换文件：%1").arg(QDir::toNativeSeparators(file)));
    if (!isAccessFile(file))
        return file;
    try {
        // The converted copy lives in the caller's temporary folder, so temp must outlast each use
        // of the returned path.
        return sqliteCopyOfAccess(file, temp.path());
    } catch (const sources::SourceError &e) {
        throw LibraryError(e.message());
    }
}

// Keeps a database file attached for the length of a scope. Declare it before the transaction that
// uses it: locals are destroyed in reverse order, and SQLite does not detach a database in the
// middle of a transaction.
struct Attached {
    db::Database &db;
    QString schema;
    Attached(db::Database &d, const QString &path, const QString &name) : db(d), schema(name)
    {
        db.attach(path, schema);
    }
    ~Attached()
    {
        // A destructor may run while another exception is on its way, and throwing a second one
        // would end the program, so a failed detach is dropped.
        try {
            db.detach(schema);
        } catch (const db::DbError &) {
        }
    }
};

} // namespace

TemplateExchange::TemplateExchange(db::Database &system) : m_db(system) {}

QStringList TemplateExchange::namesIn(const QString &file)
{
    // Declared outside the block that opens the database, so the connection is gone before the
    // folder with a converted copy is deleted.
    QTemporaryDir temp;
    const QString path = readableExchange(file, temp);
    QStringList out;
    try {
        auto db = db::Database::open(path, db::Database::Mode::ReadOnly);
        if (!db->tableExists("MBXMK"))
            throw LibraryError(QStringLiteral("文件中没有模板清单（MBXMK）：%1").arg(QDir::toNativeSeparators(file)));
        for (const auto &r : db->rows("SELECT MBMC FROM MBXMK ORDER BY MBMC"))
            out << r[0].toString();
    } catch (const db::DbError &e) {
        throw LibraryError(e.fullText());
    }
    return out;
}

ExchangeReport TemplateExchange::exportTo(const QString &path, const QStringList &chosen)
{
    if (const QString problem = sys::outputFileProblem(path, QStringLiteral("模板交换文件")); !problem.isEmpty())
        throw LibraryError(problem);
    ExchangeReport report;
    QStringList names = chosen;
    if (names.isEmpty())
        for (const auto &r : m_db.rows("SELECT MBMC FROM MBXMK ORDER BY MBMC"))
            names << r[0].toString();
    // Built beside the target and moved in at the end: a failed export keeps the old file.
    sys::OutputFile target(path, QStringLiteral("模板交换文件"));
    const QString building = target.temporaryPath();
    if (building.isEmpty())
        throw LibraryError(target.problem());
    {
        // Creates the database and closes it again, so that the file exists and is free when m_db
        // attaches it.
        auto out = db::Database::open(building, db::Database::Mode::Create);
        out->close();
    }
    try {
        Attached x(m_db, building, "mbexchange");
        db::Transaction tx(m_db);
        for (const TemplateTable &t : templateTables()) {
            try {
                QStringList defs, cols;
                // In a table_info row, field 1 is the column's name and field 2 its declared type.
                // The exchange table gets only these two, without keys, defaults or other
                // constraints.
                for (const auto &r : m_db.rows(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(t.name)))) {
                    defs << quoteIdentifier(r[1].toString()) + ' ' + r[2].toString();
                    cols << quoteIdentifier(r[1].toString());
                }
                m_db.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(qualified("mbexchange", t.name), defs.join(", ")));
                for (const QString &name : names)
                    m_db.execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM main.%3 WHERE %4 = ?1")
                                     .arg(qualified("mbexchange", t.name), cols.join(", "), quoteIdentifier(t.name),
                                          quoteIdentifier(t.key)),
                                 {name});
            } catch (const db::DbError &e) {
                failIn(t.name, e);
            }
        }
        tx.commit();
    } catch (...) {
        // The transaction and the attachment belong to the try block, so both have ended when this
        // runs. A journal left beside the unfinished file can then be removed.
        QFile::remove(building + "-journal");
        throw;
    }
    // The file is moved into place only after it has been detached. An empty answer means success.
    if (const QString why = target.commit(); !why.isEmpty())
        throw LibraryError(why);
    report.moved = names;
    return report;
}

ExchangeReport TemplateExchange::importFrom(const QString &file, const QStringList &chosen,
                                            const std::function<bool(const QString &)> &replaceExisting)
{
    ExchangeReport report;
    // Declared before the attachment, so the converted copy is detached before its folder is
    // deleted.
    QTemporaryDir temp;
    const QString path = readableExchange(file, temp);
    // Given the converted path, not the original one, so an Access file is not converted a second
    // time.
    const QStringList held = namesIn(path);
    Attached x(m_db, path, "mbexchange");
    for (const QString &name : chosen) {
        if (!held.contains(name)) {
            report.failed << QStringLiteral("%1：文件中没有这个模板").arg(name);
            continue;
        }
        // The callback is asked only when a namesake exists in any letter case. A missing callback
        // counts as a refusal.
        if (m_db.scalar("SELECT count(*) FROM MBXMK WHERE MBMC = ?1 COLLATE NOCASE", {name}).toInt() > 0
            && !(replaceExisting && replaceExisting(name))) {
            report.failed << QStringLiteral("%1：本机已有同名模板，未替换").arg(name);
            continue;
        }
        try {
            db::Transaction tx(m_db);
            for (const TemplateTable &t : templateTables()) {
                try {
                    // NOCASE matches the test above: importing "O'Brien" over a local "o'brien"
                    // removes the old rows instead of leaving two templates that differ only in
                    // case.
                    m_db.execute(QStringLiteral("DELETE FROM main.%1 WHERE %2 = ?1 COLLATE NOCASE")
                                     .arg(quoteIdentifier(t.name), quoteIdentifier(t.key)),
                                 {name});
                    // A table the file lacks leaves the template without rows there.
                    if (!m_db.tableExists(t.name, "mbexchange"))
                        continue;
                    // Only columns present on both sides are carried over, in any spelling. With
                    // local A, B, C and b, c, D in the file, B and C are copied, D is dropped and
                    // A gets its default.
                    const QStringList theirs = columnsOf(m_db, t.name, "mbexchange");
                    QStringList common, names;
                    for (const QString &c : columnsOf(m_db, t.name))
                        if (!keyColumn(theirs, c).isEmpty()) {
                            common << quoteIdentifier(c);
                            names << c;
                        }
                    // A plain INSERT from SELECT would write the password into the system
                    // database. The helper gets the unquoted names because it compares them and
                    // quotes them itself.
                    if (t.name == QLatin1String("SJLY")) {
                        importSourceRows(m_db, name, names);
                        continue;
                    }
                    m_db.execute(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM %3 WHERE %4 = ?1")
                                     .arg(quoteIdentifier(t.name), common.join(", "), qualified("mbexchange", t.name),
                                          quoteIdentifier(t.key)),
                                 {name});
                } catch (const db::DbError &e) {
                    failIn(t.name, e);
                }
            }
            // The name is reported as moved only once its rows are committed.
            tx.commit();
            report.moved << name;
        } catch (const LibraryError &e) {
            report.failed << QStringLiteral("%1：%2").arg(name, e.message());
        }
    }
    return report;
}

} // namespace ad::import
