#pragma once

#include "platform/sources/access_reader.h"

#include <QHash>

namespace ad::sources {

// An Access (Jet) file. libmdb trusts what it reads, so the file is read in
// a reader process of our own with time and memory limits; a crash, a hang
// or a damaged page becomes a SourceError naming the file, and nothing of
// the table is handed on. The library's chatter goes to a log.
class AccessSource : public DataSource {
public:
    explicit AccessSource(const QString &file);
    Kind kind() const override { return Kind::Access; }
    QStringList tables() override;
    QVector<Column> columns(const QString &table) override;
    std::unique_ptr<RowCursor> open(const QString &table) override;
    qint64 rowCount(const QString &table) override;

    // Where the reader's own output is kept.
    static QString logPath();

private:
    const AccessTableInfo &info(const QString &table) const;

    QString m_file;
    QVector<AccessTableInfo> m_catalog;
};

} // namespace ad::sources
