#pragma once

#include <QDate>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include <shapefil.h>

namespace ad::sources {

struct DbfField {
    std::string name;  // UTF-8; written in GBK (Chinese names fit the 10 bytes)
    char type = 'C';   // C, N, D, L …
    int width = 20;
    int decimals = 0;
};

// One dBASE III table written row by row through shapelib, GBK text
// (language driver 0x7A). Numbers and dates are formatted here: shapelib
// would print N fields as doubles and garble D fields. The file appears
// under its name only when closed; until then it is written beside it.
class DbfWriter {
public:
    // The header's last-update date is the given day, so that the same rows
    // always give the same bytes.
    DbfWriter(const QString &path, const std::vector<DbfField> &fields, QDate lastUpdate);
    DbfWriter(const QString &path, const std::vector<DbfField> &fields, int year, int month, int day)
        : DbfWriter(path, fields, QDate(year, month, day))
    {
    }
    ~DbfWriter();
    DbfWriter(const DbfWriter &) = delete;
    DbfWriter &operator=(const DbfWriter &) = delete;

    // Text already in GBK; cut at a character boundary to the field's width.
    DbfWriter &text(int field, std::string_view gbk);
    DbfWriter &money(int field, qint64 cents);
    DbfWriter &number(int field, qint64 value);
    DbfWriter &date(int field, const std::string &yyyymmdd);
    void endRow() { ++m_row; }
    // A whole record laid out as this table's (deletion flag first).
    void appendRecord(const char *record);
    void close();
    int rows() const { return m_row; }
    const std::vector<DbfField> &fields() const { return m_fields; }
    // Bytes of a record, the deletion flag included.
    int recordLength() const { return m_recordLength; }

private:
    void put(int field, const std::string &value);

    DBFHandle m_handle = nullptr;
    QString m_path, m_tempPath;
    std::vector<DbfField> m_fields;
    int m_recordLength = 1;
    int m_row = 0;
};

// Bytes of a field value made to fit a field of another layout: text
// left-aligned and cut at a GBK character boundary, numbers right-aligned
// with the field's decimals ("*" when they do not fit), dates as eight
// digits. `source` is the value as stored, `sourceType` its field type.
std::string fitField(const DbfField &field, std::string_view source, char sourceType);

} // namespace ad::sources
