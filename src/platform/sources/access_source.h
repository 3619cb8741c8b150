#pragma once

#include "platform/sources/data_source.h"

namespace ad::sources {

// An Access (Jet) file, read through libmdb. The file is opened read-only.
class AccessSource : public DataSource {
public:
    explicit AccessSource(const QString &file);
    ~AccessSource() override;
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

} // namespace ad::sources
