/*
 * Runs one project's conversion from start to finish with no window of its own, and answers which
 * template and data source a project uses. The run settles the template first, then checks that
 * the source was not last converted into another project, then opens the source and hands it to
 * the conversion engine or to the caller's window. Text sources take a detour: they are imported
 * into a run database, which is then read as an Access source through wrappers that put file names
 * and line numbers back into messages. Failures met on the way are thrown as db::DbError with a
 * message for the user.
 */
#include "import/conversion_run.h"

#include "import/data_interface_form.h"
#include "import/data_source_connector.h"
#include "import/template_library.h"
#include "import/text_import.h"

#include <QDir>
#include <QFileInfo>

namespace ad::import {

namespace {

// A table of the run database read with the files and lines its rows came from.
class LinedCursor : public ClientCursor {
public:
    LinedCursor(std::unique_ptr<ClientCursor> inner, const TextImporter::Result::RowLines &lines)
        : m_inner(std::move(inner)), m_lines(lines)
    {
    }
    const QVector<ClientField> &fields() const override { return m_inner->fields(); }
    bool next() override
    {
        if (!m_inner->next())
            return false;
        ++m_row;
        // firstRows holds the 1-based row at which each file begins. With {1, 4}, rows 1 to 3
        // belong to file 0 and row 4 moves on to file 1. It is a loop because a file without rows
        // shares its start with the next one: with {1, 4, 4}, row 4 goes straight to file 2. The
        // position moves forward, so rows must come in the order they were imported.
        while (m_file + 1 < m_lines.firstRows.size() && m_lines.firstRows[m_file + 1] <= m_row)
            ++m_file;
        return true;
    }
    QVariant value(int column) const override { return m_inner->value(column); }
    bool plainText(int column, std::string &utf8) const override { return m_inner->plainText(column, utf8); }
    bool plainNumber(int column, double *out) const override { return m_inner->plainNumber(column, out); }
    qint64 recordCount() override { return m_inner->recordCount(); }
    // m_row counts rows from 1 and the list from 0. Before the first next() the index is -1, which
    // yields the default -1, as does a row beyond the recorded lines.
    qint64 sourceLine() const override { return m_lines.lines.value(m_row - 1, -1); }
    QString sourceFile() const override { return m_lines.files.value(m_file); }

private:
    std::unique_ptr<ClientCursor> m_inner;
    // Refers into the m_imported of the TextRunSource that opened the cursor, so the cursor must
    // not outlive that source.
    const TextImporter::Result::RowLines &m_lines;
    qint64 m_row = 0;
    qsizetype m_file = 0;
};

// The run database of a text template seen with the files that fed it: a
// table no file fed is not in the source (the template database's empty
// table stands in for it), and messages name the files.
class TextRunSource : public ClientSource {
public:
    TextRunSource(std::unique_ptr<ClientSource> inner, TextImporter::Result imported)
        : m_inner(std::move(inner)), m_imported(std::move(imported))
    {
    }
    QStringList tables() override
    {
        QStringList out;
        for (const QString &t : m_inner->tables())
            if (!unfed(t))
                out << t;
        return out;
    }
    std::unique_ptr<ClientCursor> open(const QString &table, QString *error) override
    {
        if (unfed(table)) {
            if (error)
                *error = QStringLiteral("数据源文件夹中没有文本文件%1").arg(shownFiles(m_imported.unmatched, table));
            return nullptr;
        }
        auto cursor = m_inner->open(table, error);
        // A failed open leaves cursor null, which skips the loop and returns null with the error
        // the inner source set. A table without recorded lines gets the plain cursor.
        for (auto it = m_imported.linesBySpecification.cbegin(); cursor && it != m_imported.linesBySpecification.cend(); ++it)
            if (it.key().compare(table.trimmed(), Qt::CaseInsensitive) == 0)
                return std::make_unique<LinedCursor>(std::move(cursor), it.value());
        return cursor;
    }
    bool absent(const QString &table) override { return unfed(table) || m_inner->absent(table); }
    QString shownName(const QString &table) override
    {
        const QString files = shownFiles(m_imported.filesBySpecification, table);
        // A table that was fed is named by its files, an unfed one by what the importer listed as
        // unmatched; a table in neither map gives an empty name.
        return files.isEmpty() ? shownFiles(m_imported.unmatched, table) : files;
    }
    QString sqliteUri() override { return m_inner->sqliteUri(); }
    // The unfed table does exist in the database behind sqliteUri(), so its stored name is
    // withheld here to keep it out of reach that way too.
    QString storedName(const QString &table) override { return unfed(table) ? QString() : m_inner->storedName(table); }

private:
    static QString shownFiles(const QMap<QString, QStringList> &bySpecification, const QString &table)
    {
        // Scanned instead of looked up, because the map's keys are case-sensitive while table
        // names are matched without regard to case or outer blanks.
        for (auto it = bySpecification.cbegin(); it != bySpecification.cend(); ++it)
            if (it.key().compare(table.trimmed(), Qt::CaseInsensitive) == 0)
                return it.value().join(QStringLiteral("、"));
        return {};
    }
    bool unfed(const QString &table) const
    {
        for (auto it = m_imported.unmatched.cbegin(); it != m_imported.unmatched.cend(); ++it)
            if (it.key().compare(table.trimmed(), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    std::unique_ptr<ClientSource> m_inner;
    TextImporter::Result m_imported;
};

} // namespace

QString sourceText(const DataSourceSettings &source)
{
    // A path wins over type and connection. It is made absolute, so a relative path is shown as
    // resolved against the current directory.
    if (!source.path.trimmed().isEmpty())
        return QDir::toNativeSeparators(QFileInfo(source.path.trimmed()).absoluteFilePath());
    if (source.type.trimmed().isEmpty())
        return {};
    // Only the first part of the split connection text goes into the message.
    const QString connection = DataLink::splitPassword(source.connection).first.trimmed();
    return source.type.trimmed() + (connection.isEmpty() ? QString() : "（" + connection + "）");
}

QString templateSourceText(db::Database &system, const QString &mbmc)
{
    const auto rows = system.rows("SELECT TYPE, PATH, CONSTR FROM SJLY WHERE MBMC = ? COLLATE NOCASE", {mbmc});
    if (rows.isEmpty())
        return {};
    DataSourceSettings s;
    s.type = rows[0][0].toString();
    s.path = rows[0][1].toString();
    s.connection = rows[0][2].toString();
    return sourceText(s);
}

QString lastProjectOf(db::Database &system, const QString &installPath, const QString &sourceKey)
{
    if (sourceKey.isEmpty())
        return {};
    QString last, when;
    for (const auto &r : system.rows("SELECT XMMC || ND FROM SJXMK")) {
        // XMMC || ND is NULL when either column is NULL, which reads as an empty key and is
        // skipped below.
        const QString key = r[0].toString();
        const QString path = installPath + "DATA/" + key + ".db";
        if (key.isEmpty() || !QFileInfo::exists(path))
            continue;
        try {
            auto project = db::Database::open(path);
            const QString at = convertedSourceTime(*project, sourceKey);
            // Times are compared as text, so they must be recorded in a form that sorts by date.
            // On a tie the project met first stays.
            if (!at.isEmpty() && at > when) {
                when = at;
                last = key;
            }
        } catch (const db::DbError &) {
            // a project that does not open has converted nothing to ask about
        }
    }
    return last;
}

QString projectTemplate(db::Database &system, const QString &projectKey)
{
    for (const auto &r : system.rows("SELECT XMMC || ND, MBMC FROM SJXMK"))
        if (r[0].toString() == projectKey)
            return r[1].toString();
    return {};
}

QString requireProjectTemplate(db::Database &system, const QString &projectKey)
{
    const QString name = projectTemplate(system, projectKey);
    if (name.isEmpty())
        throw db::DbError(QStringLiteral("项目%1没有选定会计流模板，请用 --template 指定").arg(projectKey));
    // A name can be set and still point to a template that is gone, so the two cases get different
    // messages.
    if (const QString problem = missingTemplateProblem(system, name); !problem.isEmpty())
        throw db::DbError(problem);
    return name;
}

ConversionReport ProjectConversion::run()
{
    const QString projectPath = installPath + "DATA/" + projectKey + ".db";
    if (projectKey.trimmed().isEmpty() || !QFileInfo::exists(projectPath))
        throw db::DbError(QStringLiteral("没有项目数据库：%1").arg(projectPath));
    auto system = db::Database::open(installPath + "DATA/mhsys.db");
    // A template named by the caller skips the checks of requireProjectTemplate().
    usedTemplate = templateName.isEmpty() ? requireProjectTemplate(*system, projectKey) : templateName;
    // A path given here becomes the template's data source, as the
    // data-interface form would record it, so the window's run finds it too.
    if (!sourcePath.isEmpty())
        DataLink(*system, usedTemplate).recordPath(sourcePath);
    // Must come after recordPath(): sourcePath is not applied to tpl anywhere else, so loading
    // earlier would read the old path.
    ConversionTemplate tpl = TemplateStore(*system).load(usedTemplate);
    const DataSourceSettings named = tpl.source;
    if (const QString shown = sourceText(named); !shown.isEmpty() && sourceNamed)
        sourceNamed(QStringLiteral("读取数据源：%1").arg(shown));
    // Checked before any text is imported or the project is converted, so a refusal leaves the
    // project's data as it was. When confirmSource is set it is asked even if sourceConfirmed or
    // sourcePath is given; those two count only without it.
    if (const QString other = lastProjectOf(*system, installPath, tpl.sourceKey); !other.isEmpty() && other != projectKey) {
        const QString said = QStringLiteral("数据源 %1 上次转换进了项目“%2”，不是本项目“%3”")
                                 .arg(sourceText(named), other, projectKey);
        if (confirmSource) {
            if (!confirmSource(said + QStringLiteral("。\n仍要把它转换进本项目吗？")))
                throw db::DbError(said + QStringLiteral("；已取消，未转换"));
        } else if (!sourceConfirmed && sourcePath.isEmpty()) {
            throw db::DbError(said + QStringLiteral("；未转换。确是本项目的数据时，用 --source 指明数据路径或加 --confirm-source 再执行"));
        }
    }
    // Declared outside the branch because its notes join the report at the end; for other sources
    // it stays empty.
    TextImporter::Result imported;
    const bool text = tpl.source.type == kinds::Text;
    if (text) {
        // Text files are first loaded by the template's import specifications.
        const QString workpath = installPath + "WORK/" + projectKey + "/";
        if (tpl.source.path.isEmpty())
            throw db::DbError(QStringLiteral("请指定澄衡文本文件导入数据路径"));
        TextImporter importer(*system, installPath + "DATA/", workpath, usedTemplate, tpl.source.path);
        // A file left out would convert as an empty table: nobody here
        // sees a warning, so the run stops and says which and why.
        imported = importer.run();
        if (!imported.skipped.isEmpty())
            throw db::DbError(QStringLiteral("下列文本文件未能导入，未转换：\n") + imported.skipped.join('\n'));
        // From here on the template points at the run database, so the steps below treat a text
        // source like an Access one.
        tpl.source.type = kinds::Access;
        tpl.source.path = DataSourceConnector::textRunDatabase(workpath, usedTemplate);
    }
    QString error;
    auto source = openClientSource(tpl.source, &error);
    if (!source)
        throw db::DbError(error.isEmpty() ? QStringLiteral("请设置好数据源！") : error);
    // Takes a copy of imported, since the notes are still read from it after the conversion.
    if (text)
        source = std::make_unique<TextRunSource>(std::move(source), imported);

    auto project = db::Database::open(projectPath);
    ConversionReport report;
    // The callback replaces the engine steps below, and progress is not passed to it.
    if (showConversion) {
        report = showConversion(*project, tpl, *source);
    } else {
        ConversionEngine engine(*project, tpl, *source);
        engine.setProgress(progress);
        engine.prepareTargets();
        report = engine.run();
    }
    report.notes << imported.notes;
    return report;
}

} // namespace ad::import
