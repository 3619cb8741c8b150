#pragma once

#include "platform/db/database.h"

#include <QAbstractTableModel>
#include <optional>

namespace ad::db {

// A read-only result for grids that fetches its rows as the view scrolls
// (canFetchMore/fetchMore), so a million-row table opens at once.
// DisplayRole gives plain text (reals in shortest form), EditRole the value.
class QueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QueryModel(QObject *parent = nullptr);

    // Runs a statement in SQLite form, or in Jet form when `jet` is set.
    void setQuery(DatabasePtr db, const QString &sql, const QVariantList &params = {}, bool jet = false);
    // Runs the same statement again (after the data changed).
    void refresh();
    void clear();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent = {}) const override;
    void fetchMore(const QModelIndex &parent = {}) override;

    QVariant value(int row, int column) const;
    QVariantList row(int row) const;
    QStringList columnNames() const { return m_columns; }
    int columnIndex(const QString &name) const;
    void setHeaderLabel(int column, const QString &label);
    // Reads the rest of the result (copy of a whole grid, sums).
    void fetchAll();
    bool isComplete() const { return m_done; }
    const QString &sql() const { return m_sql; }

    static constexpr int BatchSize = 256;

private:
    void start();

    DatabasePtr m_db;
    QString m_sql;
    QVariantList m_params;
    bool m_jet = false;
    std::optional<Statement> m_statement;
    QStringList m_columns;
    QStringList m_labels;
    QVector<QVariantList> m_rows;
    bool m_done = true;
};

} // namespace ad::db
