#include "satellites/common/dbf_tables.h"

#include "platform/sources/dbase_source.h"

namespace ad::satellites {

namespace {

int offsetOf(const std::vector<sources::DbfField> &fields, int field)
{
    int offset = 1;
    for (int i = 0; i < field; ++i)
        offset += fields[size_t(i)].width;
    return offset;
}

bool sameLayout(const std::vector<sources::DbfField> &a, const sources::DbfRecords &b)
{
    if (int(a.size()) != b.columns().size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto &c = b.columns()[int(i)];
        if (a[i].type != b.types()[int(i)] || a[i].width != c.size || a[i].decimals != c.decimals)
            return false;
    }
    return true;
}

} // namespace

DbfLayout dbfLayout(const QString &file)
{
    sources::DbfRecords records(file);
    DbfLayout layout;
    layout.lastUpdate = records.lastUpdate();
    for (int i = 0; i < records.columns().size(); ++i) {
        const auto &c = records.columns()[i];
        layout.fields.push_back({c.name.toStdString(), records.types()[i], c.size, c.decimals});
    }
    return layout;
}

int fieldIndex(const std::vector<sources::DbfField> &fields, const QString &name)
{
    for (size_t i = 0; i < fields.size(); ++i)
        if (QString::fromStdString(fields[i].name).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

std::string_view fieldBytes(const std::vector<sources::DbfField> &fields, std::string_view record, int field)
{
    return record.substr(size_t(offsetOf(fields, field)), size_t(fields[size_t(field)].width));
}

void setField(const std::vector<sources::DbfField> &fields, std::string &record, int field, const std::string &bytes)
{
    record.replace(size_t(offsetOf(fields, field)), size_t(fields[size_t(field)].width), bytes);
}

qint64 appendTable(sources::DbfWriter &target, const QString &source, const std::function<void(std::string &record)> &edit)
{
    sources::DbfRecords records(source);
    const auto &fields = target.fields();
    qint64 rows = 0;
    if (sameLayout(fields, records)) {
        std::string record;
        while (const char *r = records.next()) {
            if (edit) {
                record.assign(r, size_t(target.recordLength()));
                edit(record);
                target.appendRecord(record.data());
            } else {
                target.appendRecord(r);
            }
            ++rows;
        }
        return rows;
    }
    const int shared = qMin(int(fields.size()), int(records.columns().size()));
    std::string record(size_t(target.recordLength()), ' ');
    while (const char *r = records.next()) {
        record.assign(size_t(target.recordLength()), ' ');
        for (int i = 0; i < shared; ++i) {
            const std::string_view value(r + records.offsets()[i], size_t(records.columns()[i].size));
            setField(fields, record, i, sources::fitField(fields[size_t(i)], value, records.types()[i]));
        }
        if (edit)
            edit(record);
        target.appendRecord(record.data());
        ++rows;
    }
    return rows;
}

} // namespace ad::satellites
