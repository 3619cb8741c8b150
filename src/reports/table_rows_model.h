#pragma once
// The rows of a small project table as an editable grid: each edit is
// written to its row at once (bound values), so a window never holds a
// pending edit that a close could lose. Rows are addressed by rowid.

#include "platform/db/database.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QSet>
#include <functional>

namespace ad::db {
class TableWatch;
}

namespace ad::reports {

class TableRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        Column(QString f, QString c, bool e = false, bool n = false, QString ck = {}, QString un = {})
            : field(std::move(f)), caption(std::move(c)), editable(e), number(n), checked(std::move(ck)),
              unchecked(std::move(un))
        {
        }
        QString field;
        QString caption;
        bool editable = false;
        bool number = false;
        // A check box column: the stored word for ticked and for clear.
        QString checked, unchecked;
    };

    TableRowsModel(db::Database &project, QObject *parent = nullptr);

    // SELECT of the columns from `from` (table and its WHERE / ORDER BY);
    // `table` is the one edits go to.
    void setSource(const QString &table, const QVector<Column> &columns, const QString &from,
                   const QVariantList &params = {});
    void reload();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QVariant value(int row, const QString &field) const;
    qint64 rowId(int row) const { return m_rowids.value(row); }
    int column(const QString &field) const;
    // Paints a whole row (header rows of entries).
    std::function<QColor(int row)> rowColour;
    // A cell's text in place of its value (e.g. "第n号").
    std::function<QVariant(int row, int column)> displayOverride;

    // The tables its rows are read from, watched for writes of others.
    const QStringList &watchedTables() const;

signals:
    void edited();
    // The rows shown are of the data as it was (see db::TableWatch).
    void booksChanged(const QString &notice);

private:
    db::Database &m_db;
    QString m_table, m_sql;
    QVariantList m_params;
    QVector<Column> m_columns;
    QVector<QVariantList> m_rows;
    QVector<qint64> m_rowids;
    db::TableWatch *m_watch;
};

} // namespace ad::reports
