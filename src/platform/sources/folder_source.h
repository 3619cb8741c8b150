#pragma once

#include "platform/sources/dbase_source.h"
#include "platform/sources/paradox_source.h"

namespace ad::sources {

// A folder holding dBASE and/or Paradox tables. A table is named by its file
// name without extension; when a .DBF and a .DB share a name, both are
// listed with their extension ("PZK.DBF", "PZK.DB"). The extension is
// always accepted.
class FolderSource : public DataSource {
public:
    explicit FolderSource(const QString &folder);
    Kind kind() const override { return Kind::Folder; }
    QStringList tables() override;
    QVector<Column> columns(const QString &table) override;
    std::unique_ptr<RowCursor> open(const QString &table) override;
    qint64 rowCount(const QString &table) override;
    qint64 expectedRows(const QString &table) override;
    QStringList leftOut() override;
    QString unreadable(const QString &table) override;

private:
    // The backend holding `table` and the name it knows it by.
    std::pair<DataSource *, QString> resolve(const QString &table);
    DbaseSource m_dbase;
    ParadoxSource m_paradox;
};

} // namespace ad::sources
