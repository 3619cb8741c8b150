#pragma once

#include "platform/sources/data_source.h"

#include <QDate>
#include <QDir>

namespace ad::sources {

// A folder of dBASE tables (*.DBF), each read through the one checked
// descriptor of its file. Text is decoded
// with the code page the header's language-driver byte (or a .cpg file)
// names, GB18030 when it names none. Memo fields are read from the .DBT
// (dBASE) or .FPT (FoxPro) file beside the table.
class DbaseSource : public DataSource {
public:
    explicit DbaseSource(const QString &folder);
    Kind kind() const override { return Kind::Dbase; }
    QStringList tables() override;
    QVector<Column> columns(const QString &table) override;
    std::unique_ptr<RowCursor> open(const QString &table) override;
    qint64 rowCount(const QString &table) override;
    // The header's record count, deleted records included.
    qint64 expectedRows(const QString &table) override;
    QStringList leftOut() override;
    QString unreadable(const QString &table) override;

    // Opens one .DBF file directly.
    static std::unique_ptr<RowCursor> openFile(const QString &file);
    static QVector<Column> fileColumns(const QString &file);

private:
    QString fileOf(const QString &table);
    QDir m_dir;
};

// The records of one .DBF file as they are stored, for copying rows between
// tables; deleted records are passed over. Throws SourceError for a file
// that cannot be read.
class DbfRecords {
public:
    explicit DbfRecords(const QString &file);
    ~DbfRecords();
    DbfRecords(const DbfRecords &) = delete;
    DbfRecords &operator=(const DbfRecords &) = delete;

    const QVector<Column> &columns() const;
    // Where each field starts in a record (after the deletion flag).
    const QVector<int> &offsets() const;
    // Type letter of each field as stored ('C', 'N', 'D' …).
    const QVector<char> &types() const;
    int recordLength() const;
    QDate lastUpdate() const;
    // The next live record, null at the end.
    const char *next();
    // The 1-based number in the file of the record next() gave last.
    qint64 recordNumber() const;
    // Decodes text of the file's code page.
    QString decode(QByteArrayView bytes) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Where the records of a .DBF made of the client's files (a chain of a
// package's monthly files) came from, in a file beside it: the conversion's
// messages name the client's file and record. Read only while the table
// holds as many records as when it was written.
struct RecordOrigins {
    static QString fileBeside(const QString &dbf);
    // Writes `runs` of a table of `records` records to `path` (the file
    // beside it, or a staged copy of that file).
    static void write(const QString &path, qint64 records, const QVector<OriginRun> &runs);
    static QVector<OriginRun> read(const QString &dbf, qint64 records);
};

// The code page named by a dBASE language-driver byte; empty when unknown.
QString codePageFromLanguageDriver(unsigned char ldid);

} // namespace ad::sources
