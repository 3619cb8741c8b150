#pragma once

#include "sampledata/text_encoder.h"

#include <QString>
#include <string>
#include <vector>

#include <shapefil.h>

namespace ad::sampledata {

struct DbfField {
    std::string name;  // UTF-8; written in GBK (Chinese names fit the 10 bytes)
    char type = 'C';   // C, N or D
    int width = 20;
    int decimals = 0;
};

// One dBASE III table written row by row through shapelib, GBK text
// (language driver 0x7A). Numbers and dates are formatted here: shapelib
// would print N fields as doubles and garble D fields.
class DbfFile {
public:
    // The file is written under exactly this name; the header date is fixed
    // to the given day so that a seed always gives the same bytes.
    DbfFile(const QString &path, const std::vector<DbfField> &fields, TextEncoder &gbk, int year, int month, int day);
    ~DbfFile();
    DbfFile(const DbfFile &) = delete;
    DbfFile &operator=(const DbfFile &) = delete;

    DbfFile &text(int field, const std::string &utf8);
    DbfFile &money(int field, qint64 cents);
    DbfFile &number(int field, qint64 value);
    DbfFile &date(int field, const std::string &yyyymmdd);
    void endRow() { ++m_row; }
    void close();
    int rows() const { return m_row; }

private:
    void put(int field, const std::string &value);

    DBFHandle m_handle = nullptr;
    QString m_path, m_tempPath;
    std::vector<DbfField> m_fields;
    TextEncoder &m_gbk;
    int m_row = 0;
};

}  // namespace ad::sampledata
