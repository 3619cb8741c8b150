#include "platform/sources/dbf_writer.h"

#include "platform/sources/data_source.h"
#include "platform/sys/encoding.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <shapefil.h>

namespace ad::sources {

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

// The file is ours: made anew (never one that stands there, never through
// a link) when shapelib creates it, and reopened without following a link.
SAFile openTracked(const char *name, const char *access)
{
    const bool create = access[0] == 'w';
    const int fd = create ? ::open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)
                          : ::open(name, (std::strchr(access, '+') ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    std::FILE *fp = ::fdopen(fd, create ? "wb+" : access);
    if (!fp) {
        ::close(fd);
        return nullptr;
    }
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

// "-1234.05" from cents.
std::string centsText(qint64 cents)
{
    const bool negative = cents < 0;
    const quint64 v = negative ? quint64(-(cents + 1)) + 1 : quint64(cents);
    std::string s = std::to_string(v / 100) + '.' + char('0' + v % 100 / 10) + char('0' + v % 10);
    return negative ? '-' + s : s;
}

// Bytes of text that fit in width without splitting a GBK character
// (lead bytes are 0x81..0xFE).
size_t gbkPrefix(std::string_view v, size_t width)
{
    if (v.size() <= width)
        return v.size();
    size_t i = 0;
    while (i < v.size()) {
        const size_t step = static_cast<unsigned char>(v[i]) >= 0x81 ? 2 : 1;
        if (i + step > width)
            break;
        i += step;
    }
    return i;
}

}  // namespace

DbfWriter::DbfWriter(const QString &path, const std::vector<DbfField> &fields, QDate lastUpdate)
    : m_path(path), m_fields(fields)
{
    // shapelib always names its file ".dbf"; the caller's own spelling is
    // given by a rename on close.
    m_tempPath = path + ".part.dbf";
    QFile::remove(m_tempPath);
    m_handle = DBFCreateLL(QFile::encodeName(m_tempPath).constData(), "LDID/122", sequentialHooks());
    if (!m_handle)
        throw SourceError(QStringLiteral("无法建立 dBASE 文件：%1").arg(path));
    for (const auto &f : m_fields) {
        const QByteArray name = sys::toGb18030(QString::fromStdString(f.name));
        if (DBFAddNativeFieldType(m_handle, name.constData(), f.type, f.width, f.decimals) < 0) {
            DBFClose(m_handle);
            m_handle = nullptr;
            QFile::remove(m_tempPath);
            throw SourceError(QStringLiteral("无法建立 dBASE 字段 %1：%2").arg(QString::fromStdString(f.name), path));
        }
        m_recordLength += f.width;
    }
    if (!lastUpdate.isValid())
        lastUpdate = QDate::currentDate();
    DBFSetLastModifiedDate(m_handle, lastUpdate.year() - 1900, lastUpdate.month(), lastUpdate.day());
    // The end-of-file mark after every row would move the stream back one
    // byte each time; it is written once, on close.
    DBFSetWriteEndOfFileChar(m_handle, 0);
}

DbfWriter::~DbfWriter()
{
    if (m_handle) {
        DBFClose(m_handle);
        QFile::remove(m_tempPath);
    }
}

void DbfWriter::put(int field, const std::string &value)
{
    if (!DBFWriteAttributeDirectly(m_handle, m_row, field, const_cast<char *>(value.c_str())))
        throw SourceError(QStringLiteral("写入 dBASE 文件失败：%1").arg(m_path));
}

DbfWriter &DbfWriter::text(int field, std::string_view gbk)
{
    put(field, std::string(gbk.substr(0, gbkPrefix(gbk, size_t(m_fields[size_t(field)].width)))));
    return *this;
}

DbfWriter &DbfWriter::money(int field, qint64 cents)
{
    const auto &f = m_fields[size_t(field)];
    std::string v = centsText(cents);
    if (f.decimals == 0)
        v = std::to_string(cents / 100);
    if (v.size() > size_t(f.width))
        throw SourceError(QStringLiteral("金额超出 dBASE 字段宽度：%1").arg(m_path));
    put(field, std::string(size_t(f.width) - v.size(), ' ') + v);
    return *this;
}

DbfWriter &DbfWriter::number(int field, qint64 value)
{
    return money(field, value * 100);
}

DbfWriter &DbfWriter::date(int field, const std::string &yyyymmdd)
{
    put(field, yyyymmdd);
    return *this;
}

void DbfWriter::appendRecord(const char *record)
{
    if (!DBFWriteTuple(m_handle, m_row, const_cast<char *>(record)))
        throw SourceError(QStringLiteral("写入 dBASE 文件失败：%1").arg(m_path));
    ++m_row;
}

void DbfWriter::close()
{
    if (!m_handle)
        return;
    // A table without rows still gets its header.
    DBFSetWriteEndOfFileChar(m_handle, 1);
    DBFClose(m_handle);
    m_handle = nullptr;
    // rename() replaces what stands at the path, a link included, at once.
    if (::rename(QFile::encodeName(m_tempPath).constData(), QFile::encodeName(m_path).constData()) != 0) {
        QFile::remove(m_tempPath);
        throw SourceError(QStringLiteral("无法写入文件：%1").arg(m_path));
    }
}

std::string fitField(const DbfField &field, std::string_view source, char sourceType)
{
    const size_t width = size_t(field.width);
    if (const size_t nul = source.find('\0'); nul != std::string_view::npos)
        source = source.substr(0, nul);
    std::string_view t = source;
    while (!t.empty() && t.front() == ' ')
        t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ')
        t.remove_suffix(1);
    switch (field.type) {
    case 'N':
    case 'F': {
        if (t.empty())
            return std::string(width, ' ');
        std::string v(t);
        const size_t point = v.find('.');
        const int decimals = point == std::string::npos ? 0 : int(v.size() - point - 1);
        if (decimals != field.decimals) {
            bool ok = false;
            const double d = QByteArray(v.data(), qsizetype(v.size())).toDouble(&ok);
            if (ok)
                v = QByteArray::number(d, 'f', field.decimals).toStdString();
        }
        if (v.size() > width)
            return std::string(width, '*');
        return std::string(width - v.size(), ' ') + v;
    }
    case 'D': {
        const bool digits = t.size() == 8 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
        return digits ? std::string(t) : std::string(width, ' ');
    }
    case 'L':
        return std::string(t.empty() ? " " : t.substr(0, 1)) + std::string(width > 1 ? width - 1 : 0, ' ');
    default: {
        // Numbers and dates become their text; text keeps its leading blanks.
        std::string_view v = sourceType == 'C' || sourceType == 'M' ? source : t;
        while (!v.empty() && v.back() == ' ')
            v.remove_suffix(1);
        v = v.substr(0, gbkPrefix(v, width));
        return std::string(v) + std::string(width - v.size(), ' ');
    }
    }
}

}  // namespace ad::sources
