#pragma once
// Chaining dBASE tables: a table made with the structure of another and
// filled from others, column by column in order, as the package's own
// tools append them.

#include "platform/sources/dbf_writer.h"

#include <QDate>
#include <QString>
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

// Appends every live record of `source` to `target`, field by field in
// order; `edit` may change each record (laid out as the target's) before it
// is written. Returns the rows appended.
qint64 appendTable(sources::DbfWriter &target, const QString &source,
                   const std::function<void(std::string &record)> &edit = {});

// A field's bytes inside a record of the given layout.
std::string_view fieldBytes(const std::vector<sources::DbfField> &fields, std::string_view record, int field);
void setField(const std::vector<sources::DbfField> &fields, std::string &record, int field, const std::string &bytes);

} // namespace ad::satellites
