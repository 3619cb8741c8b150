#include "sampledata/dbf_file.h"

#include "sampledata/book_stream.h"

#include <QFile>

#include <cstdio>

#include <shapefil.h>

namespace ad::sampledata {

namespace {

// shapelib seeks to every record before writing it, and stdio turns each
// seek (and each ftell) into a system call. Records go out in order, so the
// hooks keep the position themselves and skip a seek to where the stream
// already stands.
struct TrackedFile {
    std::FILE *fp;
    SAOffset pos;
};

TrackedFile *tracked(SAFile f)
{
    return reinterpret_cast<TrackedFile *>(f);
}

SAFile openTracked(const char *name, const char *access)
{
    std::FILE *fp = std::fopen(name, access);
    if (!fp)
        return nullptr;
    std::setvbuf(fp, nullptr, _IOFBF, 1 << 16);
    return reinterpret_cast<SAFile>(new TrackedFile{fp, 0});
}

SAOffset readTracked(void *p, SAOffset size, SAOffset n, SAFile f)
{
    const SAOffset got = std::fread(p, size, n, tracked(f)->fp);
    tracked(f)->pos += got * size;
    return got;
}

SAOffset writeTracked(void *p, SAOffset size, SAOffset n, SAFile f)
{
    const SAOffset put = std::fwrite(p, size, n, tracked(f)->fp);
    tracked(f)->pos += put * size;
    return put;
}

SAOffset seekTracked(SAFile f, SAOffset offset, int whence)
{
    TrackedFile *t = tracked(f);
    if (whence == SEEK_SET && offset == t->pos)
        return 0;
    if (fseeko(t->fp, off_t(offset), whence) != 0)
        return SAOffset(-1);
    t->pos = SAOffset(ftello(t->fp));
    return 0;
}

SAOffset tellTracked(SAFile f)
{
    return tracked(f)->pos;
}

int flushTracked(SAFile f)
{
    return std::fflush(tracked(f)->fp);
}

int closeTracked(SAFile f)
{
    const int r = std::fclose(tracked(f)->fp);
    delete tracked(f);
    return r;
}

SAHooks *sequentialHooks()
{
    static SAHooks hooks = [] {
        SAHooks h;
        SASetupDefaultHooks(&h);
        h.FOpen = openTracked;
        h.FRead = readTracked;
        h.FWrite = writeTracked;
        h.FSeek = seekTracked;
        h.FTell = tellTracked;
        h.FFlush = flushTracked;
        h.FClose = closeTracked;
        return h;
    }();
    return &hooks;
}

}  // namespace

DbfFile::DbfFile(const QString &path, const std::vector<DbfField> &fields, TextEncoder &gbk, int year, int month,
                 int day)
    : m_path(path), m_fields(fields), m_gbk(gbk)
{
    // shapelib always names its file ".dbf"; the client's own spelling is
    // given by a rename on close.
    m_tempPath = path + ".part.dbf";
    QFile::remove(m_tempPath);
    m_handle = DBFCreateLL(QFile::encodeName(m_tempPath).constData(), "LDID/122", sequentialHooks());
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
    // The end-of-file mark after every row would move the stream back one
    // byte each time; it is written once, on close.
    DBFSetWriteEndOfFileChar(m_handle, 0);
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
    DBFSetWriteEndOfFileChar(m_handle, 1);
    DBFClose(m_handle);
    m_handle = nullptr;
    QFile::remove(m_path);
    if (!QFile::rename(m_tempPath, m_path))
        throw SampleDataError(QStringLiteral("无法写入文件：%1").arg(m_path));
}

}  // namespace ad::sampledata
