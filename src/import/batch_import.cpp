/*
 * Imports a folder of dBASE or text files into a project database, one table per file, and enters
 * each table in the query dictionary zfind1v2 and zfind2v2. run checks the conditions that concern
 * the whole folder and throws when one fails; after that it calls importFile for one file at a
 * time and records a failure in that file's result, so the remaining files still get their turn.
 * importFile does its database work in one transaction, from dropping the old table to writing the
 * dictionary.
 */
#include "import/batch_import.h"

#include "import/source_values.h"
#include "platform/sources/dbase_source.h"
#include "platform/sources/text_source.h"

#include <QDir>
#include <QFileInfo>

namespace ad::import {

namespace {

using sources::ValueType;

struct TypeWord {
    int code;
    const char *word;
};

// Gives the type number and word that the dictionary stores side by side. Date, DateTime and Time
// share one entry, and types not listed count as text.
TypeWord typeWord(ValueType t)
{
    switch (t) {
    case ValueType::Number: return {2, "浮点型"};
    case ValueType::Date:
    case ValueType::DateTime:
    case ValueType::Time: return {3, "日期型"};
    case ValueType::Integer: return {4, "整数型"};
    default: return {1, "字符型"};
    }
}

// Goes by the source's own type name, ignoring case, because the general value type does not tell
// long text from ordinary text.
bool isMemo(const sources::Column &c)
{
    const QString t = c.nativeType.toLower();
    return t == "memo" || t == "longchar";
}

// In capitals because tableName looks for it in an upper-cased file name.
QString suffixOf(BatchImporter::Kind kind) { return kind == BatchImporter::Kind::Text ? ".TXT" : ".DBF"; }

} // namespace

BatchImportError::BatchImportError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}

BatchImporter::BatchImporter(db::Database &project, Kind kind, const QString &folder)
    : m_project(project), m_kind(kind), m_folder(folder)
{
}

// "kmye.dbf" becomes KMYE.DBF, is cut at position 4 and gives DRKMYE; the text file "km.txt" gives
// DRTXTKM.
QString BatchImporter::tableName(Kind kind, const QString &file)
{
    const QString upper = file.toUpper();
    const QString name = upper.left(upper.indexOf(suffixOf(kind)));
    return (kind == Kind::Text ? "DRTXT" : "DR") + name;
}

QStringList BatchImporter::files() const
{
    QDir dir(m_folder);
    // QDir matches name filters without regard to case, so KM.DBF is found as well. The sorted
    // order matters: run numbers the tables by position in this list.
    dir.setNameFilters({m_kind == Kind::Text ? QStringLiteral("*.txt") : QStringLiteral("*.dbf")});
    // Whatever stands under such a name is tried, a link, FIFO or folder
    // too, so that the run names it with why it was skipped.
    return dir.entryList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

QVector<BatchImporter::FileResult> BatchImporter::run(const std::function<void(int)> &progress)
{
    if (m_folder.isEmpty() || !QDir(m_folder).exists())
        throw BatchImportError(QStringLiteral("目录不存在：%1").arg(QDir::toNativeSeparators(m_folder)));
    if (m_kind == Kind::Text) {
        bool hasSchema = false;
        // Compared without case, so that Schema.ini or SCHEMA.INI is accepted on file systems that
        // tell them apart.
        for (const QString &n : QDir(m_folder).entryList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot))
            hasSchema = hasSchema || n.compare("schema.ini", Qt::CaseInsensitive) == 0;
        if (!hasSchema)
            throw BatchImportError(QStringLiteral("没有schema.ini文件，请用[文本schema.ini]生成schema.ini"));
        // A schema.ini that cannot be read stops the run before any file.
        try {
            // The result is dropped; importFile reads the definitions again for each file.
            sources::readSchemaIni(m_folder);
        } catch (const sources::SourceError &e) {
            throw BatchImportError(e.message());
        }
    }
    // Checked once up front, as otherwise every file would be read in full before failing on its
    // dictionary entry.
    if (!m_project.tableExists("zfind1v2") || !m_project.tableExists("zfind2v2"))
        throw BatchImportError(QStringLiteral("项目库中没有查询字典表 zfind1v2/zfind2v2"));

    m_skipped = 0;
    const QStringList all = files();
    // Numbers go on after the highest in use, or start at 1 in an empty dictionary. Each file
    // takes first + r, so a skipped file leaves a gap: with first = 5 and the second of three
    // files skipped, 5 and 7 are used.
    const int first = m_project.scalar("SELECT COALESCE(MAX(bh), 0) + 1 FROM zfind1v2 WHERE klx = 0").toInt();
    QVector<FileResult> results;
    for (int r = 0; r < all.size(); ++r) {
        // Dividing by one more than the file count keeps the value below 100 until the end: three
        // files report 0, 25 and 50, then 100.
        if (progress)
            progress(int(qRound(double(r) / (all.size() + 1) * 100)));
        FileResult res;
        res.file = all[r];
        const QString table = tableName(m_kind, all[r]);
        try {
            // Takes the prefix off again, 5 characters for DRTXT or 2 for DR, because importFile
            // puts it back and also needs the bare name for the dictionary.
            res.rows = importFile(all[r], table.mid(m_kind == Kind::Text ? 5 : 2), first + r, res.unreadable);
            // Reached only when the import went through, so a skipped file's result carries no
            // table set here.
            res.table = table;
            res.bh = first + r;
        } catch (const sources::SourceError &e) {
            res.skipped = e.message();
        } catch (const db::DbError &e) {
            res.skipped = e.message();
        } catch (const std::exception &e) {
            res.skipped = QString::fromUtf8(e.what());
        }
        if (!res.skipped.isEmpty())
            ++m_skipped;
        results << res;
    }
    if (progress)
        progress(100);
    return results;
}

// Returns the number of rows stored and throws when the file cannot be imported. Values that do
// not read as numbers are no failure: they are described in `unreadable`, and the row is stored
// with that field empty.
qint64 BatchImporter::importFile(const QString &file, const QString &name, int bh, QStringList &unreadable)
{
    const QString path = QDir(m_folder).filePath(file);
    QVector<sources::Column> columns;
    std::unique_ptr<sources::RowCursor> cursor;
    if (m_kind == Kind::Text) {
        // The reader is gone at the end of this branch while the cursor is used further down, so
        // the cursor must not depend on it.
        sources::TextFileReader reader(path, sources::readSchemaIni(m_folder).value(file.toUpper()));
        columns = reader.columns();
        cursor = reader.cursor();
    } else {
        cursor = sources::DbaseSource::openFile(path);
        columns = cursor->knownColumns();
    }
    if (columns.isEmpty())
        throw sources::SourceError(QStringLiteral("文件中没有字段"));

    const bool text = m_kind == Kind::Text;
    const QString table = (text ? "DRTXT" : "DR") + name;
    const QString knamec = (text ? QStringLiteral("导入TXT") : QStringLiteral("导入")) + name;
    // For dBASE files the dictionary gets "dr" in small letters while the table is created with
    // "DR", so matching one against the other must ignore case.
    const QString knamee = (text ? "DRTXT" : "dr") + name;

    // Long-text columns of a text file become text columns named c0, c1, …
    QStringList names;
    // One counter runs over all long-text columns, not one per name: long texts NOTE and REM with
    // a number column between them become NOTE0 and REM1.
    int memo = 0;
    for (const auto &c : columns)
        names << (text && isMemo(c) ? c.name + QString::number(memo++) : c.name);

    db::Transaction tx(m_project);
    // Importing a file again replaces its table, including the column layout, instead of adding
    // rows to it.
    m_project.exec("DROP TABLE IF EXISTS " + db::quoteIdentifier(table));
    QStringList decls, marks;
    for (int i = 0; i < columns.size(); ++i) {
        decls << db::quoteIdentifier(names[i]) + ' ' + (text && isMemo(columns[i]) ? "CHAR(255)" : sqlType(columns[i].type));
        marks << "?";
    }
    m_project.exec("CREATE TABLE " + db::quoteIdentifier(table) + " (" + decls.join(", ") + ")");
    // No column names are given, so the marks must stay in the same number and order as the
    // declarations.
    db::Statement insert = m_project.prepare("INSERT INTO " + db::quoteIdentifier(table) + " VALUES (" + marks.join(',') + ")");
    qint64 rows = 0;
    // A numeric field whose text does not read ("(500.00)", dBASE's
    // overflow "*******") is left empty and reported, never stored as text.
    struct Problem {
        int count = 0;
        QStringList examples;
    };
    QVector<Problem> problems(columns.size());
    while (cursor->next()) {
        ++rows;
        for (int i = 0; i < columns.size(); ++i) {
            QVariant v = storable(cursor->value(i));
            const bool numeric = columns[i].type == sources::ValueType::Number
                                 || columns[i].type == sources::ValueType::Integer;
            if (numeric && v.typeId() == QMetaType::QString) {
                Problem &p = problems[i];
                // A text file's line, a dBASE file's record: as the file counts them.
                const qint64 line = cursor->sourceLine(), record = cursor->sourceRecord();
                // Counting goes on for every bad value, but only the first three are quoted, which
                // keeps the message short for a column that is bad throughout.
                if (++p.count <= 3)
                    p.examples << (line > 0 ? QStringLiteral("第 %1 行“%2”").arg(line)
                                            : QStringLiteral("第 %1 条记录“%2”").arg(record > 0 ? record : rows))
                                      .arg(v.toString());
                // The text has to be quoted before this line, since it clears the value.
                v = QVariant();
            }
            // Parameters are numbered from 1, columns from 0.
            insert.bind(i + 1, v);
        }
        insert.run();
        insert.reset();
    }
    // With five bad values in a column the message gives the count 5, three examples and a closing
    // "…"; with three or fewer the mark is left out.
    for (int i = 0; i < columns.size(); ++i)
        if (problems[i].count > 0)
            unreadable << QStringLiteral("字段“%1”有%2个值无法读取为数值，未转入：%3%4")
                              .arg(names[i])
                              .arg(problems[i].count)
                              .arg(problems[i].examples.join(QStringLiteral("，")),
                                   problems[i].count > 3 ? QStringLiteral("…") : QString());

    // The old entry is removed by name, so a repeated import leaves one entry, under the new
    // number.
    m_project.execute("DELETE FROM zfind1v2 WHERE klx = 0 AND knamec = ?1", {knamec});
    m_project.execute("INSERT INTO zfind1v2 (bh, klx, klxname, knamec, knamee) VALUES (?1, 0, '转入库', ?2, ?3)",
                      {bh, knamec, knamee});
    // Clears the old field list as well, since the file may now have other columns than last time.
    m_project.execute("DELETE FROM zfind2v2 WHERE klx = 0 AND knamec = ?1", {knamec});
    db::Statement field = m_project.prepare(
        "INSERT INTO zfind2v2 (showynwide, tzpz, klx, showyn, knamee, knamec, zdnamec, zdnamee, zdlxint, zdlxc, zdbh) "
        "VALUES (0, 0, 0, '是', ?1, ?2, ?3, ?3, ?4, ?5, ?6)");
    for (int i = 0; i < columns.size(); ++i) {
        // Must treat long text as the table declaration does, so that the dictionary describes the
        // column as it was created.
        const TypeWord t = typeWord(text && isMemo(columns[i]) ? ValueType::Text : columns[i].type);
        field.bindAll({knamee, knamec, names[i], t.code, QString::fromUtf8(t.word), i + 1});
        field.run();
        field.reset();
    }
    // Comes after the dictionary is written, so table, rows and entries are committed together; an
    // exception earlier on leaves without reaching it.
    tx.commit();
    return rows;
}

} // namespace ad::import
