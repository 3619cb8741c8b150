#pragma once

#include "platform/sources/data_source.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <memory>

namespace ad::sources {

// A Paradox table (.DB). Only its header is held; the cursor reads one data
// block at a time. Every offset taken from the file is checked against the
// file's size; what this reader does not cover (encrypted tables, BCD and
// byte fields, memo text stored in the .MB file) is refused with a message
// saying so.
class ParadoxTable {
public:
    // A table whose file is these bytes. Throws SourceError when the header
    // is not that of a Paradox data table.
    ParadoxTable(QByteArray bytes, const QString &name);
    // Reads the header of the file, not the rest.
    static ParadoxTable load(const QString &file);

    const QVector<Column> &columns() const { return m_columns; }
    qint64 headerRowCount() const { return m_records; }
    QString codePage() const { return m_codePage; }

    // Decodes every record in block order; throws on a damaged block chain.
    std::unique_ptr<RowCursor> cursor() const;

    struct Field {
        uchar type;
        int size;
    };

private:
    friend class ParadoxCursor;
    explicit ParadoxTable(const QString &name) : m_name(name) {}
    void readHeader(const QByteArray &head, qint64 fileSize);
    void checkRecordCount() const;
    // The table's file open for reading, from its start.
    std::shared_ptr<QIODevice> openData() const;

    QByteArray m_bytes;  // the file, when made from bytes
    std::shared_ptr<QFile> m_file;  // the file, when loaded (shared by its cursors)
    QString m_name;
    int m_recordSize = 0;
    int m_headerSize = 0;
    int m_blockSize = 0;
    int m_firstBlock = 0;
    int m_fileBlocks = 0;
    qint64 m_records = 0;
    QString m_codePage;
    QVector<Field> m_fields;
    QVector<Column> m_columns;
};

// A folder of Paradox tables.
class ParadoxSource : public DataSource {
public:
    explicit ParadoxSource(const QString &folder);
    Kind kind() const override { return Kind::Paradox; }
    QStringList tables() override;
    QVector<Column> columns(const QString &table) override;
    std::unique_ptr<RowCursor> open(const QString &table) override;
    QStringList leftOut() override;
    QString unreadable(const QString &table) override;

private:
    QString fileOf(const QString &table);
    QDir m_dir;
};

} // namespace ad::sources
