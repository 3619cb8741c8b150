/*
 * Appends the records of one dBASE table to another and refuses values that would be cut or
 * falsified on the way. appendTable compares the two structures first: equal ones are copied byte
 * for byte after a check of their numbers, others go column by column through fitChecked and
 * setField. Field positions are worked out from the widths, so a record is handled at its full
 * length, flag byte included. A refusal is thrown as a SourceError after earlier rows have already
 * been handed to the writer, so the caller must not take the target as complete then.
 */
#include "satellites/common/dbf_tables.h"

#include "platform/sources/data_source.h"
#include "platform/sources/dbase_source.h"
#include "platform/sys/encoding.h"

#include <QFileInfo>

#include <cmath>
#include <memory>

namespace ad::satellites {

namespace {

// Starts at 1 because byte 0 of a dBASE record is the deletion flag. With widths 5 and 40, field 0
// begins at 1 and field 1 at 6.
int offsetOf(const std::vector<sources::DbfField> &fields, int field)
{
    int offset = 1;
    for (int i = 0; i < field; ++i)
        offset += fields[size_t(i)].width;
    return offset;
}

// Field names are not compared: tables that differ in names alone count as equal and are copied as
// they stand.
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

// Returns -1 when no field matches, which callers must test before using the index. Of duplicate
// names the first wins. The stored name is trimmed, the one asked for is not.
int fieldIndex(const std::vector<sources::DbfField> &fields, const QString &name)
{
    for (size_t i = 0; i < fields.size(); ++i)
        if (QString::fromStdString(fields[i].name).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// The result points into the caller's record and is valid just as long as that buffer is
// unchanged.
std::string_view fieldBytes(const std::vector<sources::DbfField> &fields, std::string_view record, int field)
{
    return record.substr(size_t(offsetOf(fields, field)), size_t(fields[size_t(field)].width));
}

// The bytes must be exactly as long as the field is wide; otherwise the fields behind it would
// shift and the record would change its length.
void setField(const std::vector<sources::DbfField> &fields, std::string &record, int field, const std::string &bytes)
{
    record.replace(size_t(offsetOf(fields, field)), size_t(fields[size_t(field)].width), bytes);
}

QString fieldType(const sources::DbfField &field)
{
    if (field.type == 'N' || field.type == 'F')
        return QStringLiteral("%1(%2,%3)").arg(QChar(field.type)).arg(field.width).arg(field.decimals);
    return QStringLiteral("%1(%2)").arg(QChar(field.type)).arg(field.width);
}

namespace {

// Blank, or a number as a dBASE numeric field holds one.
bool readsAsNumber(std::string_view value)
{
    // NUL bytes are taken as padding like blanks, at both ends.
    while (!value.empty() && (value.front() == ' ' || value.front() == '\0'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\0'))
        value.remove_suffix(1);
    if (value.empty())
        return true;
    // The common case, a plain decimal, without a conversion per value.
    size_t at = value.front() == '-' || value.front() == '+' ? 1 : 0;
    bool digit = false, point = false;
    for (; at < value.size(); ++at) {
        const char c = value[at];
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.' && !point)
            point = true;
        else
            break;
    }
    // At least one digit is needed: 12.50 passes, a lone "-" or "." does not.
    if (at == value.size())
        return digit;
    // Reached when the scan stopped early. 1.5E+03 stops at the E and is accepted by the
    // conversion; **** stops at once and is refused.
    bool ok = false;
    QByteArray(value.data(), qsizetype(value.size())).toDouble(&ok);
    return ok;
}

QString notANumber(const QString &where, std::string_view value, const sources::DbfField &field)
{
    return QStringLiteral("%1的值%2不是数字（字段%3 %4），没有写入。")
        .arg(where, QString::fromLatin1(QByteArray(value.data(), qsizetype(value.size())).trimmed()),
             QString::fromStdString(field.name), fieldType(field));
}

} // namespace

// The place is passed as a function because it is needed for messages alone; building that text
// for each value of a large table would be wasted work.
std::string fitChecked(const sources::DbfField &field, std::string_view value, char sourceType,
                       const std::function<QString()> &where)
{
    std::string fitted = sources::fitField(field, value, sourceType);
    if (field.type == 'C') {
        // Cut, two codes may become one: refused like a number that does not fit.
        // Measured as the writer takes it: text with its leading blanks,
        // numbers and dates without.
        std::string_view kept = value.substr(0, value.find('\0'));
        // Trailing blanks are padding: "101" followed by seven blanks still fits a C(3).
        while (!kept.empty() && kept.back() == ' ')
            kept.remove_suffix(1);
        // Numbers are right-aligned in their fields, so 101 from an N(6) counts as three bytes,
        // not six.
        if (sourceType != 'C' && sourceType != 'M')
            while (!kept.empty() && kept.front() == ' ')
                kept.remove_prefix(1);
        // Measured in bytes, not characters: 现金 takes four bytes in GB18030 and does not fit a
        // C(3).
        if (kept.size() > size_t(field.width))
            throw sources::SourceError(QStringLiteral("%1的值%2有%3个字节，超出了字段%4 %5的宽度，没有写入。")
                                           .arg(where(), sys::fromGb18030(QByteArray(kept.data(), qsizetype(kept.size()))))
                                           .arg(kept.size())
                                           .arg(QString::fromStdString(field.name), fieldType(field)));
        return fitted;
    }
    if (field.type != 'N' && field.type != 'F')
        return fitted;
    if ((sourceType == 'N' || sourceType == 'F') && !readsAsNumber(value))
        throw sources::SourceError(notANumber(where(), value, field));
    const QByteArray text = QByteArray(value.data(), qsizetype(value.size())).trimmed();
    bool ok = false;
    // Qt converts words such as inf with ok set, so a finite result is asked for separately below.
    const double number = text.toDouble(&ok);
    // "*" is what a number that does not fit becomes: a wrong figure that
    // reads as one.
    if ((!fitted.empty() && fitted.front() == '*') || (ok && !std::isfinite(number)))
        throw sources::SourceError(QStringLiteral("%1的值%2超出了字段%3 %4的范围，没有写入。")
                                       .arg(where(), QString::fromLatin1(text), QString::fromStdString(field.name),
                                            fieldType(field)));
    return fitted;
}

namespace {

// The reader's own messages do not say which file they are about.
template <class Read>
auto naming(const QString &source, Read read)
{
    try {
        return read();
    } catch (const sources::SourceError &e) {
        // A message that already holds the file name is passed on unchanged, so the name does not
        // appear twice.
        const QString name = QFileInfo(source).fileName();
        if (e.message().contains(name))
            throw;
        throw sources::SourceError(QStringLiteral("%1：%2").arg(name, e.message()));
    }
}

} // namespace

// The edit function may be empty. Otherwise it gets the record in the target's layout just before
// it is written, and must keep its length.
Appended appendTable(sources::DbfWriter &target, const QString &source, const std::function<void(std::string &record)> &edit)
{
    // Held by pointer so that the reader can be created inside naming(), where a failure to open
    // gets the file's name, and still live on out here.
    auto opened = naming(source, [&] { return std::make_unique<sources::DbfRecords>(source); });
    sources::DbfRecords &records = *opened;
    const auto next = [&] { return naming(source, [&] { return records.next(); }); };
    const auto &fields = target.fields();
    Appended out;
    if (sameLayout(fields, records)) {
        const QString name = QFileInfo(source).fileName();
        std::string record;
        // The numeric columns are picked out once, since the structure is the same for the whole
        // file.
        std::vector<int> numeric;
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].type == 'N' || fields[i].type == 'F')
                numeric.push_back(int(i));
        while (const char *r = next()) {
            // Copied as they stand, numbers are still checked: "****" is
            // what the package leaves where a figure did not fit.
            for (const int i : numeric) {
                const std::string_view value(r + records.offsets()[i], size_t(fields[size_t(i)].width));
                if (!readsAsNumber(value))
                    throw sources::SourceError(notANumber(
                        QStringLiteral("%1第%2条记录的字段%3").arg(name).arg(records.recordNumber()).arg(records.columns()[i].name),
                        value, fields[size_t(i)]));
            }
            if (edit) {
                // The edit works on a copy, because r points to the reader's record. Equal layouts
                // mean equal lengths, so the target's length is right for the source too.
                record.assign(r, size_t(target.recordLength()));
                edit(record);
                target.appendRecord(record.data());
            } else {
                target.appendRecord(r);
            }
            ++out.rows;
            // Comes after the append, so that target.rows() already counts the row whose origin is
            // noted.
            sources::addOrigin(out.origins, target.rows(), name, records.recordNumber());
        }
        return out;
    }
    // Another structure: column by column in order, as the package's tools
    // append; what that changes is said.
    const QString file = QFileInfo(source).fileName();
    // Columns are paired by position, not by name. With five in the source and three in the
    // target, three are copied and two are reported below.
    const int shared = qMin(int(fields.size()), int(records.columns().size()));
    std::vector<sources::DbfField> from;
    for (int i = 0; i < records.columns().size(); ++i) {
        const auto &c = records.columns()[i];
        from.push_back({c.name.toStdString(), records.types()[i], c.size, c.decimals});
    }
    std::string record(size_t(target.recordLength()), ' ');
    while (const char *r = next()) {
        // Blanked for each record: the flag byte then marks it as not deleted, columns the source
        // lacks stay empty, and nothing from the previous record or its edit is carried over.
        record.assign(size_t(target.recordLength()), ' ');
        for (int i = 0; i < shared; ++i) {
            const std::string_view value(r + records.offsets()[i], size_t(records.columns()[i].size));
            const auto &field = fields[size_t(i)];
            const std::string fitted = fitChecked(field, value, records.types()[i], [&] {
                return QStringLiteral("%1第%2条记录的字段%3").arg(file).arg(records.recordNumber()).arg(records.columns()[i].name);
            });
            setField(fields, record, i, fitted);
        }
        if (edit)
            edit(record);
        target.appendRecord(record.data());
        ++out.rows;
        sources::addOrigin(out.origins, target.rows(), file, records.recordNumber());
    }
    // Compares the structures, not the values, so the differences are listed even if the source
    // had no records.
    for (int i = 0; i < shared; ++i) {
        const auto &t = fields[size_t(i)];
        const auto &f = from[size_t(i)];
        if (t.name == f.name && t.type == f.type && t.width == f.width && t.decimals == f.decimals)
            continue;
        out.differences << QStringLiteral("第%1列 %2 %3 → %4 %5")
                               .arg(i + 1)
                               .arg(QString::fromStdString(f.name), fieldType(f), QString::fromStdString(t.name), fieldType(t));
    }
    // As shared is the smaller of the two counts, at most one of this loop and the next has
    // anything to report.
    for (int i = shared; i < int(from.size()); ++i)
        out.differences << QStringLiteral("第%1列 %2 %3 没有追加（目标没有这一列）")
                               .arg(i + 1)
                               .arg(QString::fromStdString(from[size_t(i)].name), fieldType(from[size_t(i)]));
    for (int i = shared; i < int(fields.size()); ++i)
        out.differences << QStringLiteral("第%1列 %2 %3 留空（%4没有这一列）")
                               .arg(i + 1)
                               .arg(QString::fromStdString(fields[size_t(i)].name), fieldType(fields[size_t(i)]), file);
    return out;
}

} // namespace ad::satellites
