#pragma once

#include "platform/sources/data_source.h"

#include <QDir>
#include <QMap>

namespace ad::sources {

// How one text file is laid out: what schema.ini says of it, or what a
// stored import specification says.
struct TextLayout {
    enum class Format { Delimited, FixedWidth };
    struct Field {
        QString name;
        ValueType type = ValueType::Text;
        QString nativeType;  // the type word as written ("Text", "Double", …)
        int width = 0;       // fixed width: bytes in GB18030/ANSI files, characters in UTF-8/Unicode
    };

    Format format = Format::Delimited;
    QChar delimiter = ',';
    QChar quote = '"';  // null = no text qualifier
    bool header = true;  // first line holds column names
    int skipLines = 0;   // lines dropped before the header or the first row
    QString codePage;    // empty = GB18030; "65001" = UTF-8; "UNICODE" = UTF-16
    QString dateFormat;  // Qt form ("yyyyMMdd"); empty = common forms are tried
    QVector<Field> fields;
};

// Parses the type word of schema.ini ("Text", "Long", "Double", "DateTime", …).
ValueType textTypeFromWord(const QString &word);

// Reads the rows of one text file. Columns without a layout come from the
// header line (or F1, F2, … without one) and are text.
class TextFileReader {
public:
    TextFileReader(const QString &file, TextLayout layout);
    const QVector<Column> &columns() const { return m_columns; }
    std::unique_ptr<RowCursor> cursor() const;

private:
    QString m_file;
    TextLayout m_layout;
    QVector<Column> m_columns;
};

// schema.ini of a folder: one layout per file name (upper-cased key).
QMap<QString, TextLayout> readSchemaIni(const QString &folder);
// The same from a given file.
QMap<QString, TextLayout> readSchemaIniFile(const QString &path);

// A folder of text tables (*.txt, *.csv, *.tab, *.asc and every file that
// schema.ini names). A table is named by its file name ("PZ01.txt"); the
// name without extension is accepted when it is unambiguous.
class TextSource : public DataSource {
public:
    explicit TextSource(const QString &folder);
    Kind kind() const override { return Kind::Text; }
    QStringList tables() override;
    QVector<Column> columns(const QString &table) override;
    std::unique_ptr<RowCursor> open(const QString &table) override;
    QStringList leftOut() override;
    QString unreadable(const QString &table) override;

private:
    QFileInfoList entries() const;
    TextFileReader reader(const QString &table);
    QDir m_dir;
    QMap<QString, TextLayout> m_schema;
};

} // namespace ad::sources
