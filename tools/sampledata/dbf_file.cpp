#include "sampledata/dbf_file.h"

#include "sampledata/book_stream.h"

#include <QFile>

#include <shapefil.h>

namespace ad::sampledata {

DbfFile::DbfFile(const QString &path, const std::vector<DbfField> &fields, TextEncoder &gbk, int year, int month,
                 int day)
    : m_path(path), m_fields(fields), m_gbk(gbk)
{
    // shapelib always names its file ".dbf"; the client's own spelling is
    // given by a rename on close.
    m_tempPath = path + ".part.dbf";
    QFile::remove(m_tempPath);
    m_handle = DBFCreateEx(QFile::encodeName(m_tempPath).constData(), "LDID/122");
    if (!m_handle)
        throw SampleDataError(QStringLiteral("无法建立 dBASE 文件：%1").arg(path));
    for (const auto &f : m_fields) {
        const std::string &name = m_gbk(f.name);
        if (DBFAddNativeFieldType(m_handle, name.c_str(), f.type, f.width, f.decimals) < 0) {
            DBFClose(m_handle);
            m_handle = nullptr;
            throw SampleDataError(QStringLiteral("无法建立 dBASE 字段 %1：%2")
                                      .arg(QString::fromStdString(f.name), path));
        }
    }
    DBFSetLastModifiedDate(m_handle, year - 1900, month, day);
}

DbfFile::~DbfFile()
{
    if (m_handle) {
        DBFClose(m_handle);
        QFile::remove(m_tempPath);
    }
}

void DbfFile::put(int field, const std::string &value)
{
    if (!DBFWriteAttributeDirectly(m_handle, m_row, field, const_cast<char *>(value.c_str())))
        throw SampleDataError(QStringLiteral("写入 dBASE 文件失败：%1").arg(m_path));
}

DbfFile &DbfFile::text(int field, const std::string &utf8)
{
    std::string v = m_gbk(utf8);
    const size_t width = size_t(m_fields[size_t(field)].width);
    if (v.size() > width) {
        // Cut at a character boundary: GBK lead bytes are 0x81..0xFE.
        size_t i = 0;
        while (i < v.size()) {
            const size_t step = (static_cast<unsigned char>(v[i]) >= 0x81) ? 2 : 1;
            if (i + step > width)
                break;
            i += step;
        }
        v.resize(i);
    }
    put(field, v);
    return *this;
}

DbfFile &DbfFile::money(int field, qint64 cents)
{
    const auto &f = m_fields[size_t(field)];
    std::string v = centsString(cents);
    if (f.decimals == 0)
        v = std::to_string(cents / 100);
    if (v.size() > size_t(f.width))
        throw SampleDataError(QStringLiteral("金额超出 dBASE 字段宽度：%1").arg(m_path));
    put(field, std::string(size_t(f.width) - v.size(), ' ') + v);
    return *this;
}

DbfFile &DbfFile::number(int field, qint64 value)
{
    return money(field, value * 100);
}

DbfFile &DbfFile::date(int field, const std::string &yyyymmdd)
{
    put(field, yyyymmdd);
    return *this;
}

void DbfFile::close()
{
    if (!m_handle)
        return;
    // A table without rows still gets its header.
    DBFClose(m_handle);
    m_handle = nullptr;
    QFile::remove(m_path);
    if (!QFile::rename(m_tempPath, m_path))
        throw SampleDataError(QStringLiteral("无法写入文件：%1").arg(m_path));
}

}  // namespace ad::sampledata
