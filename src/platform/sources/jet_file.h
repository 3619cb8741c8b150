#pragma once

#include "platform/sources/data_source.h"

class QIODevice;

namespace ad::sources {

// An Access (Jet) file read in this process through libmdb, read-only.
// libmdb trusts the file: a damaged one can crash or hang it, so the
// program itself reads Access files only inside the reader process
// (AccessSource); this class is what that process runs.
class JetFile : public DataSource {
public:
    explicit JetFile(const QString &file);
    // The file as open at `descriptor` (inherited from the process that
    // opened and checked it); `file` only names it.
    JetFile(const QString &file, int descriptor);
    ~JetFile() override;
    Kind kind() const override { return Kind::Access; }
    QStringList tables() override;
    QVector<Column> columns(const QString &table) override;
    std::unique_ptr<RowCursor> open(const QString &table) override;
    qint64 rowCount(const QString &table) override;

private:
    QString m_file;
    void *m_mdb = nullptr;  // MdbHandle
    QStringList m_tables;
};

// Empty when `file` looks like a whole Jet/ACE database (signature, a
// whole number of pages, room for the catalogue); otherwise why not.
QString jetFileDamage(const QString &file);
// The same for a file open for reading (read from its start).
QString jetFileDamage(QIODevice &file);

} // namespace ad::sources
