#pragma once

#include "import/client_source.h"

#include <QAbstractTableModel>
#include <QHash>
#include <memory>

namespace ad::db {
class Database;
}

namespace ad::import {

// The client tables of a template's data source as the editors list them:
// only tables that open and hold a row; fields read once per table. Files
// are only read.
class ClientTables {
public:
    // folder: for a folder of dBASE and Paradox files, where tables are
    // listed with the extension of their file.
    explicit ClientTables(std::unique_ptr<ClientSource> source, QString folder = {});
    // The template's data source (SJLY); null with a message when it cannot open.
    static std::unique_ptr<ClientTables> ofTemplate(db::Database &system, const QString &mbmc, QString *error);

    ClientSource *source() const { return m_source.get(); }
    QStringList allTables();       // every table name of the source
    QStringList usableTables();    // those that open and hold at least one row
    // Fields of a table; empty when it does not open.
    QVector<ClientField> fields(const QString &table);
    // The size an item of the field stores: the length of text fields, else 0.
    int itemSize(const QString &table, const QString &field);

private:
    std::unique_ptr<ClientSource> m_source;
    QString m_folder;
    QHash<QString, QVector<ClientField>> m_fields;
};

// The rows of one client table for a read-only grid, read as the view
// scrolls so that a very large table shows at once.
class ClientTableModel : public QAbstractTableModel {
public:
    explicit ClientTableModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}
    // Opens a table; false (and an empty grid) when it does not open.
    bool open(ClientSource *source, const QString &table);
    void clear();
    const QString &table() const { return m_table; }
    QString fieldName(int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent = {}) const override;
    void fetchMore(const QModelIndex &parent = {}) override;

private:
    std::unique_ptr<ClientCursor> m_cursor;
    QVector<ClientField> m_fields;
    QVector<QVariantList> m_rows;
    QString m_table;
    bool m_done = true;
};

} // namespace ad::import
