/*
 * Stores import specifications in a template database and uses them to load text files into a
 * fresh copy of it. TextImporter::run makes the copy, takes the layouts and patterns from
 * TextDefinitions, and hands each matched file to importFile in a transaction of its own, so one
 * bad file costs only its own rows. What was imported, skipped or unmatched is gathered in a
 * Result rather than thrown; only trouble with the databases ends the run. Tzwbzhf2 is the
 * progress dialog around it and works on the user-interface thread.
 */
#include "import/text_import.h"
#include "platform/db/database_files.h"

#include "import/data_source_connector.h"
#include "import/source_values.h"
#include "platform/db/schema.h"
#include "platform/ui/dialogs.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

namespace ad::import {

using sources::TextLayout;
using sources::ValueType;

namespace {

// One row for each layout, keyed by drgg; its fields are rows of import_spec_columns under the
// same drgg, ordered by colno.
const db::TableDecl kSpecs{"import_specs",
                           {"drgg TEXT PRIMARY KEY", "format TEXT", "delimiter TEXT", "text_quote TEXT",
                            "header INTEGER DEFAULT 0", "skip_lines INTEGER DEFAULT 0", "code_page TEXT",
                            "date_format TEXT"},
                           {}};
const db::TableDecl kSpecColumns{"import_spec_columns",
                                 {"drgg TEXT", "colno INTEGER", "name TEXT", "type TEXT", "width INTEGER DEFAULT 0"},
                                 {}};

} // namespace

void text_import_specs::ensureTables(db::Database &templateDb)
{
    db::ensureTable(templateDb, kSpecs);
    db::ensureTable(templateDb, kSpecColumns);
}

// Replaces the specification as a whole: old rows are deleted and new ones written in one
// transaction, so a failure leaves the previous version. The name and field checks come before
// anything is touched.
void text_import_specs::save(db::Database &templateDb, const TextImportSpec &spec)
{
    if (spec.name.trimmed().isEmpty())
        throw db::DbError(QStringLiteral("导入规格没有名称"));
    if (spec.layout.fields.isEmpty())
        throw db::DbError(QStringLiteral("导入规格 %1 没有字段").arg(spec.name));
    db::Transaction tx(templateDb);
    ensureTables(templateDb);
    const TextLayout &l = spec.layout;
    templateDb.execute("DELETE FROM import_specs WHERE drgg=?", {spec.name});
    templateDb.execute("DELETE FROM import_spec_columns WHERE drgg=?", {spec.name});
    // A missing text quote is stored as an empty string, which load turns back into a null
    // character.
    templateDb.execute("INSERT INTO import_specs (drgg,format,delimiter,text_quote,header,skip_lines,code_page,date_format) "
                       "VALUES (?,?,?,?,?,?,?,?)",
                       {spec.name, l.format == TextLayout::Format::FixedWidth ? "fixed" : "delimited", QString(l.delimiter),
                        l.quote.isNull() ? QString() : QString(l.quote), l.header ? 1 : 0, l.skipLines, l.codePage,
                        l.dateFormat});
    // colno counts from 1 in field order, and load sorts by it, so the order of the fields
    // survives.
    int n = 0;
    for (const auto &f : l.fields)
        templateDb.execute("INSERT INTO import_spec_columns (drgg,colno,name,type,width) VALUES (?,?,?,?,?)",
                           {spec.name, ++n, f.name, f.nativeType.isEmpty() ? QStringLiteral("Text") : f.nativeType, f.width});
    // The data table shares the layout's name and is made only when none exists; an existing one
    // is not altered here.
    if (!templateDb.tableExists(spec.name)) {
        db::TableDecl table{spec.name, {}, {}};
        for (const auto &f : l.fields)
            table.columns << db::quoteIdentifier(f.name) + ' ' + sqlType(f.type);
        db::ensureTable(templateDb, table);
    }
    tx.commit();
}

// Gives nullopt when the specification table is absent or has no row for the name, so a template
// without specifications is not an error.
std::optional<TextImportSpec> text_import_specs::load(db::Database &templateDb, const QString &name)
{
    if (!templateDb.tableExists("import_specs"))
        return std::nullopt;
    const auto rows = templateDb.rows("SELECT drgg,format,delimiter,text_quote,header,skip_lines,code_page,date_format "
                                      "FROM import_specs WHERE drgg=?",
                                      {name});
    if (rows.isEmpty())
        return std::nullopt;
    const QVariantList &r = rows[0];
    TextImportSpec spec;
    spec.name = r[0].toString();
    TextLayout &l = spec.layout;
    // Any word other than "fixed" counts as delimited.
    l.format = r[1].toString() == "fixed" ? TextLayout::Format::FixedWidth : TextLayout::Format::Delimited;
    const QString delim = r[2].toString();
    l.delimiter = delim.isEmpty() ? QChar(',') : delim[0];
    const QString quote = r[3].toString();
    l.quote = quote.isEmpty() ? QChar() : quote[0];
    l.header = r[4].toInt() != 0;
    l.skipLines = r[5].toInt();
    l.codePage = r[6].toString();
    l.dateFormat = r[7].toString();
    for (const QVariantList &c : templateDb.rows("SELECT name,type,width FROM import_spec_columns WHERE drgg=? ORDER BY colno",
                                                 {name})) {
        TextLayout::Field f;
        f.name = c[0].toString();
        f.nativeType = c[1].toString();
        f.type = sources::textTypeFromWord(f.nativeType);
        f.width = c[2].toInt();
        l.fields << f;
    }
    return spec;
}

bool matchesTextPattern(const QString &pattern, const QString &fileName)
{
    QString p = pattern;
    // "#" becomes "?", which takes any single character, not just a digit: PZ##.txt matches
    // PZ01.txt but neither PZ1.txt nor PZ123.txt.
    p.replace('#', '?');
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(p, QRegularExpression::UnanchoredWildcardConversion),
                                QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(fileName);
    // The expression is not anchored, so the match must cover the whole name: PZ1.txt is found
    // inside XPZ1.txt at position 1, and that is refused.
    return m.hasMatch() && m.capturedStart() == 0 && m.capturedLength() == fileName.size();
}

TextImporter::TextImporter(db::Database &system, const QString &datapath, const QString &workpath, const QString &mbmc,
                           const QString &folder)
    : TextImporter(system, conversionTextTables(), DataSourceConnector::textTemplateDatabase(datapath, mbmc),
                   DataSourceConnector::textRunDatabase(workpath, mbmc), mbmc, folder)
{
}

TextImporter::TextImporter(db::Database &system, TextDefinitionTables tables, QString templateDb, QString runDb,
                           QString mbmc, QString folder)
    : m_system(system), m_tables(std::move(tables)), m_templateDb(std::move(templateDb)), m_runDb(std::move(runDb)),
      m_mbmc(std::move(mbmc)), m_folder(std::move(folder))
{
}

// Inserts by column name, so the order of the table's columns does not matter. The caller must
// hold a transaction, since rows written before an error stay until it is rolled back.
qint64 TextImporter::importFile(db::Database &target, const TextImportSpec &spec, const QString &file, Result &result)
{
    sources::TextFileReader reader(file, spec.layout);
    const auto cols = reader.columns();
    QStringList names, marks;
    for (const auto &c : cols) {
        names << db::quoteIdentifier(c.name);
        marks << "?";
    }
    db::Statement insert = target.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                              .arg(db::quoteIdentifier(spec.name), names.join(','), marks.join(',')));
    auto cursor = reader.cursor();
    // Source line numbers run parallel to the inserted rows of the layout, across all its files:
    // entry i belongs to row i + 1.
    Result::RowLines &lines = result.linesBySpecification[spec.name];
    const qsizetype rowsBefore = lines.lines.size();
    qint64 n = 0;
    try {
        while (cursor->next()) {
            insert.reset();
            // SQLite counts parameters from 1, columns here count from 0.
            for (int i = 0; i < cols.size(); ++i)
                insert.bind(i + 1, storable(cursor->value(i)));
            insert.run();
            lines.lines << cursor->sourceLine();
            ++n;
        }
    } catch (...) {
        // If a second file fails after a first one of 10 rows, the list is cut back to 10 entries
        // and still fits the table.
        lines.lines.resize(rowsBefore);  // the file's rows are rolled back
        throw;
    }
    // files and firstRows grow together. After a file of 2 rows the next one starts at 3; a file
    // without rows is left out, as it would share its start with its successor.
    if (n > 0) {
        lines.files << QFileInfo(file).fileName();
        lines.firstRows << rowsBefore + 1;
    }
    result.notes << cursor->notes();
    return n;
}

// Each run starts from a new copy of the template database, so nothing of an earlier run remains.
// Errors in single files end up in the result, while a missing template or an unusable run
// database throws.
TextImporter::Result TextImporter::run(const std::function<void(int)> &progress)
{
    const auto report = [&](int p) {
        if (progress)
            progress(p);
    };
    const QString &templateDb = m_templateDb;
    const QString &runDb = m_runDb;
    if (!QFileInfo::exists(templateDb))
        throw db::DbError(QStringLiteral("没有") + templateDb);
    QDir().mkpath(QFileInfo(runDb).path());
    if (QFileInfo::exists(runDb) && !QFile::remove(runDb))
        throw db::DbError(QStringLiteral("不能打开数据库") + '\t' + runDb);
    // SQLite would take a leftover journal or WAL file beside the new database as belonging to it.
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(runDb + suffix);
    // Through SQLite: the template database may be open in this process.
    try {
        db::copyDatabaseFile(templateDb, runDb);
    } catch (const db::DbError &) {
        throw db::DbError(QStringLiteral("不能打开数据库") + '\t' + runDb);
    }

    db::DatabasePtr target;
    try {
        target = db::Database::open(runDb);
    } catch (const db::DbError &) {
        throw db::DbError(QStringLiteral("不能打开数据库") + '\t' + runDb);
    }
    report(1);

    QStringList specs;
    const TextDefinitions definitions(m_system, m_tables, m_mbmc);
    // Missing definition tables count as no layouts, which the result reports, instead of failing
    // in the query.
    if (m_system.tableExists(m_tables.layouts) && m_system.tableExists(m_tables.files))
        specs = definitions.layouts();

    Result result;
    result.noSpecifications = specs.isEmpty();
    const QDir folder(m_folder);
    for (int c = 0; c < specs.size(); ++c) {
        const QString &g = specs[c];
        // Layouts share the range from 10 up to 95: four of them report 10, 31, 53 and 74. The
        // loop does not run without layouts, so there is no division by zero.
        report(int(std::lround(double(c) / specs.size() * 85)) + 10);
        const QStringList patterns = definitions.files(g);
        const QStringList matched = matchedTextFiles(patterns, m_folder);
        // Left before the DELETE below, so the table keeps whatever the template copy held.
        if (matched.isEmpty()) {
            result.unmatched[g] = patterns;
            continue;
        }
        const auto spec = text_import_specs::load(*target, g);
        // Both the specification and its data table must be in the copy; otherwise each matched
        // file is listed as skipped with that reason.
        if (!spec || !target->tableExists(g)) {
            for (const QString &f : matched)
                result.skipped << QStringLiteral("%1：导入规格 %2 不存在").arg(f, g);
            continue;
        }
        // The outer transaction covers the clearing of the table and all files of the layout; the
        // inner one lets a single file fail alone.
        db::Transaction tx(*target);
        target->exec("DELETE FROM " + db::quoteIdentifier(g));
        qint64 rows = 0;
        for (const QString &f : matched) {
            // Each file goes in whole or not at all.
            db::Transaction fileTx(*target);
            try {
                // When importFile throws, neither the sum nor the lists below are touched, and the
                // uncommitted fileTx undoes the file.
                rows += importFile(*target, *spec, folder.filePath(f), result);
                fileTx.commit();
                result.imported << f;
                result.filesBySpecification[g] << f;
            } catch (const sources::SourceError &e) {
                result.skipped << QStringLiteral("%1：%2").arg(f, e.message());
            } catch (const db::DbError &e) {
                result.skipped << QStringLiteral("%1：%2").arg(f, e.message());
            }
        }
        tx.commit();
        result.rowsBySpecification[g] = rows;
    }
    report(100);
    return result;
}

Tzwbzhf2::Tzwbzhf2(db::Database &system, const app::AppState &state, const QString &path, const QString &mbmc,
                   QWidget *parent)
    : QDialog(parent), m_system(system), m_state(state), zwbzh2_path(path), zwbzh2_mbmc(mbmc)
{
    setObjectName("Tzwbzhf2");
    setWindowTitle(QStringLiteral("文本导入"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    m_gauge = new QProgressBar(this);
    m_gauge->setObjectName("Gauge1");
    m_gauge->setRange(0, 100);
    layout->addWidget(m_gauge);
    resize(360, 60);
    // Starts the import from the event loop, so that the dialog can appear first.
    QTimer::singleShot(100, this, &Tzwbzhf2::runImport);
}

void Tzwbzhf2::runImport()
{
    try {
        TextImporter importer(m_system, m_state.datapath, m_state.workpath, zwbzh2_mbmc, zwbzh2_path);
        const auto result = importer.run([this](int p) {
            m_gauge->setValue(p);
            // The import blocks the event loop, so the gauge has to be painted at once instead of
            // waiting for a paint event.
            m_gauge->repaint();
        });
        if (result.noSpecifications)
            ui::Dialogs::warning(QStringLiteral("模板 %1 没有定义文本导入规格，没有导入任何文件").arg(zwbzh2_mbmc));
        if (!result.skipped.isEmpty())
            ui::Dialogs::warning(QStringLiteral("下列文本文件未能导入：\n") + result.skipped.join('\n'));
        // Not reached when run throws. The dialog is accepted in either case, so its return code
        // does not tell whether the import succeeded.
        m_complete = result.skipped.isEmpty();
    } catch (const db::DbError &e) {
        ui::Dialogs::information(e.message());
    }
    accept();
}

} // namespace ad::import
