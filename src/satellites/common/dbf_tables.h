#pragma once
// Chaining dBASE tables: a table made with the structure of another and
// filled from others, column by column in order, as the package's own
// tools append them.

#include "platform/sources/data_source.h"
#include "platform/sources/dbf_writer.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

namespace ad::satellites {

struct DbfLayout {
    std::vector<sources::DbfField> fields;
    QDate lastUpdate;
};
// The structure of an existing table; throws sources::SourceError.
DbfLayout dbfLayout(const QString &file);

// Index of the field named `name` (without case), -1 when there is none.
int fieldIndex(const std::vector<sources::DbfField> &fields, const QString &name);

// What appending a table did.
struct Appended {
    qint64 rows = 0;
    // How the columns of a source of another structure were fitted, one
    // line each; empty when the structures are the same.
    QStringList differences;
    // The target's records (by number) and the source records they copy.
    QVector<sources::OriginRun> origins;
};

// Appends every live record of `source` to `target`, field by field in
// order; `edit` may change each record (laid out as the target's) before it
// is written. Throws sources::SourceError naming the file, the record and
// the field when a value does not fit its target field or a numeric field
// holds no number.
Appended appendTable(sources::DbfWriter &target, const QString &source,
                     const std::function<void(std::string &record)> &edit = {});

// fitField for a value of `where` (file, record and field, for the
// message): throws sources::SourceError when a number does not fit the
// field (instead of filling it with "*"), when text is longer than the
// field (instead of cutting it) and when a numeric source value is no
// number ("****").
std::string fitChecked(const sources::DbfField &field, std::string_view value, char sourceType,
                       const std::function<QString()> &where);

// "N(16,2)", "C(40)": a field's type as the messages give it.
QString fieldType(const sources::DbfField &field);

// A field's bytes inside a record of the given layout.
std::string_view fieldBytes(const std::vector<sources::DbfField> &fields, std::string_view record, int field);
void setField(const std::vector<sources::DbfField> &fields, std::string &record, int field, const std::string &bytes);

} // namespace ad::satellites
