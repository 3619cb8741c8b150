#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace ad::sources {

// A client source that cannot be opened or read; the message is for the user.
class SourceError : public std::runtime_error {
public:
    explicit SourceError(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

enum class Kind { Access, Dbase, Paradox, Folder, Text, Odbc };

// "access", "dbase", "paradox", "folder", "text", "odbc"; nullopt otherwise.
std::optional<Kind> kindFromName(const QString &name);
QString kindName(Kind kind);

// Value kinds a cursor yields.
enum class ValueType { Text, Integer, Number, Date, DateTime, Time, Boolean, Unsupported };

struct Column {
    QString name;
    ValueType type = ValueType::Text;
    QString nativeType;  // the source's own type name, for display
    int size = 0;        // width in characters or bytes, 0 when not known
    int decimals = 0;
};

// A run of rows of an intermediate table (a chain or merge of the client's
// files) and where they came from: rows firstRow…lastRow are the client
// file's lines or records from `first` on, one each.
struct OriginRun {
    qint64 firstRow = 0, lastRow = 0;
    QString file;
    qint64 first = 0;
};
// The run holding `row` in `runs` (ordered by first row), starting the
// search at `*at` (-1 when none); *at is left at the run found or -1.
const OriginRun *findOrigin(const QVector<OriginRun> &runs, qint64 row, int *at);
// `runs` with row `row` added, read from `file` at `at`.
void addOrigin(QVector<OriginRun> &runs, qint64 row, const QString &file, qint64 at);

// Reads the rows of one table. value() is a null QVariant for an empty
// field; otherwise QString (UTF-8 text), qint64, double, QDate, QDateTime,
// QTime or bool as the column's type says.
class RowCursor {
public:
    virtual ~RowCursor() = default;
    virtual bool next() = 0;
    virtual QVariant value(int column) const = 0;
    virtual int columnCount() const = 0;
    QVariantList row() const;

    // Reads for copying a field whole, cheaper than value() where a cursor
    // can offer them; false means "use value()".
    // plainText: the field as text (a date as yyyyMMdd, null as nothing)
    // without characters up to U+0020 at either end, appended as UTF-8.
    virtual bool plainText(int column, std::string &utf8) const;
    // plainNumber: the field when value() gives a number or null (as 0).
    virtual bool plainNumber(int column, double *out) const;

    // The columns and the rows to expect (as DataSource::expectedRows) when
    // the cursor knows them from its own open; empty and -1 otherwise. A
    // reader takes them here rather than opening the table again.
    virtual QVector<Column> knownColumns() const { return {}; }
    virtual qint64 expectedRows() const { return -1; }
    // The 1-based line of a text file the row came from; -1 where rows are
    // records rather than lines.
    virtual qint64 sourceLine() const { return -1; }
    // The 1-based number of the record in its file where rows are records
    // and some may be passed over (deleted dBASE records); -1 where the
    // rows read count them.
    virtual qint64 sourceRecord() const { return -1; }
    // The file the row was read from where that is not the source's own
    // (an intermediate database's rows name the client's export); empty
    // otherwise.
    virtual QString sourceFile() const { return {}; }
    // What the reading met that a user should hear of though the rows were
    // read whole (a last line without its line end), one sentence each.
    virtual QStringList notes() const { return {}; }
};

// One read-only client source: an Access file, a folder of dBASE, Paradox
// or text tables, or an ODBC data source. Nothing here writes to it.
class DataSource {
public:
    virtual ~DataSource() = default;
    virtual Kind kind() const = 0;
    // Table names in a stable order.
    virtual QStringList tables() = 0;
    virtual QVector<Column> columns(const QString &table) = 0;
    virtual std::unique_ptr<RowCursor> open(const QString &table) = 0;
    // Row count; the default counts through a cursor.
    virtual qint64 rowCount(const QString &table);
    // Rows to expect, for a progress bar: may be had without a pass over the
    // table and may count rows no cursor gives (deleted records). The
    // default is rowCount().
    virtual qint64 expectedRows(const QString &table) { return rowCount(table); }

    // What stands in the source under a table's name yet is left out of
    // tables() because it cannot be read (a link, a FIFO, a folder…): one
    // sentence for each, naming it and saying why.
    virtual QStringList leftOut() { return {}; }
    // That sentence for the entry standing for `table`; empty when the table
    // is listed or nothing stands there.
    virtual QString unreadable(const QString &table) { return {}; }

    // Tables holding at least one row.
    QStringList nonEmptyTables();
    // The stored spelling of a table name given in any letter case; empty
    // when there is no such table.
    QString findTable(const QString &name);
};

struct Login {
    QString user;
    QString password;
};

// Opens a source of the given kind. For ODBC `location` is a data-source
// name or a connection string ("DSN=…;…", "DRIVER=…;…"); otherwise a file
// or folder. Throws SourceError with a Chinese message.
std::unique_ptr<DataSource> openSource(Kind kind, const QString &location, const Login &login = {});

// Reads a number as a client's file writes it: ASCII or full-width digits,
// a sign, one decimal point, and thousands separators ("," or a space)
// only where they group every three digits. Anything else ("(500.00)",
// "¥1000", "1O0", "1,00") is not a number: nullopt, never a silent 0.
std::optional<double> readClientNumber(const QString &text);

// Formats a value for text output (dumps, previews): dates as yyyy-MM-dd,
// numbers without exponent or trailing zeros.
QString displayText(const QVariant &value);

} // namespace ad::sources
