#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>
#include <string>

namespace ad::sources {
class DataSource;
}

namespace ad::import {

struct DataSourceSettings;

// Kinds of client fields as the conversion sees them.
enum FieldKind : int { KindUnusable = -1, KindInteger = 0, KindText = 1, KindNumber = 2, KindDate = 3 };

struct ClientField {
    QString name;
    int kind = KindText;
    int size = 0;
    bool memo = false;  // a memo or long-text column
};

// Forward-only reader of one client table. Values are null, a number
// (qint64/double), text, or a QDate/QDateTime.
class ClientCursor {
public:
    virtual ~ClientCursor() = default;
    virtual const QVector<ClientField> &fields() const = 0;
    virtual bool next() = 0;
    virtual QVariant value(int column) const = 0;
    // Cheaper reads for copying a field whole (sources::RowCursor's);
    // false means "use value()".
    virtual bool plainText(int column, std::string &utf8) const;
    virtual bool plainNumber(int column, double *out) const;
    // Records to expect, for progress (deleted ones may count), or -1 when
    // the source cannot tell.
    virtual qint64 recordCount() = 0;
    // The 1-based line of a text file the row came from, -1 for records.
    virtual qint64 sourceLine() const { return -1; }
    // The record's number in its file where deleted records are passed
    // over, -1 otherwise (sources::RowCursor's).
    virtual qint64 sourceRecord() const { return -1; }
    // The file the row came from where a table gathers several, else empty.
    virtual QString sourceFile() const { return {}; }
    // What the reading met that the run's summary repeats (sources::RowCursor's).
    virtual QStringList notes() const { return {}; }

    // Position of a field by name (case-insensitive), -1 when absent.
    int fieldIndex(const QString &name) const;
};

// A read-only client data source: its tables and a cursor per table.
class ClientSource {
public:
    virtual ~ClientSource() = default;
    virtual QStringList tables() = 0;
    // Opens a table listed by tables() (compared without regard to case);
    // returns null and sets error when it cannot.
    virtual std::unique_ptr<ClientCursor> open(const QString &table, QString *error) = 0;
    // True when nothing stands in the source under the name (a month not
    // exported); false when a table is there, readable or not.
    virtual bool absent(const QString &table);
    // How messages name a table: the file it comes from where that differs.
    virtual QString shownName(const QString &table) { return table; }
    // When the source is an SQLite file: a URI that attaches it read-only,
    // and a table's stored name in it. Empty otherwise.
    virtual QString sqliteUri() { return {}; }
    virtual QString storedName(const QString &table) { return {}; }
};

// The engine's view of a source of the sources layer (borrowed or owned).
std::unique_ptr<ClientSource> wrapSource(sources::DataSource &source);
std::unique_ptr<ClientSource> wrapSource(std::unique_ptr<sources::DataSource> source);

// The source a template's data-source settings name. Returns null with a
// Chinese message when the kind is not supported or the source does not open.
std::unique_ptr<ClientSource> openClientSource(const DataSourceSettings &settings, QString *error);

} // namespace ad::import
