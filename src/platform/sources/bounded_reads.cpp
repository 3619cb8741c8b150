/*
 * Splits a device into lines, holding little more than one unfinished line and one block in
 * memory. The lines are views into a single buffer, whose returned part is dropped only when more
 * bytes are needed. A line that outgrows the limit throws, whether or not its end has been found.
 */
#include "platform/sources/bounded_reads.h"

#include <cstring>

namespace ad::sources {

namespace {
constexpr qint64 kBlock = 256 << 10;
} // namespace

QString bytesText(qint64 bytes)
{
    return bytes % (1 << 20) == 0 ? QStringLiteral("%1 MB").arg(bytes >> 20) : QStringLiteral("%1 字节").arg(bytes);
}

QString recordLimitText() { return bytesText(kMaxRecordBytes); }

LineTooLong::LineTooLong(const QString &fileName, qint64 line, qint64 maxLine)
    : SourceError(QStringLiteral("文件 %1 第%2行超过 %3，不予读取（文件可能已损坏或不是文本文件）")
                      .arg(fileName)
                      .arg(line)
                      .arg(bytesText(maxLine))),
      m_line(line)
{
}

ByteLines::ByteLines(QIODevice &device, const QString &fileName, qint64 maxLine)
    : m_device(device), m_name(fileName), m_maxLine(maxLine)
{
}

bool ByteLines::next(QByteArrayView &line)
{
    for (;;) {
        const qsizetype size = m_buf.size();
        // Starts at m_scan, so a line spanning many blocks is not searched again from its
        // beginning.
        if (const void *nl = std::memchr(m_buf.constData() + m_scan, '\n', size_t(size - m_scan))) {
            const qsizetype end = static_cast<const char *>(nl) - m_buf.constData();
            if (end - m_pos > m_maxLine)
                throw LineTooLong(m_name, m_line + 1, m_maxLine);
            line = QByteArrayView(m_buf).sliced(m_pos, end - m_pos);
            m_pos = m_scan = end + 1;
            ++m_line;
            m_ended = true;
            return true;
        }
        if (size - m_pos > m_maxLine)
            throw LineTooLong(m_name, m_line + 1, m_maxLine);
        // "a\nb" yields "a", then "b" with lineEnded() false. "a\n" yields only "a", with no empty
        // line after it.
        if (m_end) {
            if (m_pos >= size)
                return false;
            line = QByteArrayView(m_buf).sliced(m_pos);
            m_pos = m_scan = size;
            ++m_line;
            m_ended = false;
            return true;
        }
        // Drop the lines returned, then read the next block behind the rest.
        m_buf.remove(0, m_pos);
        m_pos = 0;
        m_scan = m_buf.size();
        m_buf.resize(m_scan + kBlock);
        const qint64 got = m_device.read(m_buf.data() + m_scan, kBlock);
        if (got < 0)
            throw SourceError(QStringLiteral("读取文件 %1 失败：%2").arg(m_name, m_device.errorString()));
        m_buf.resize(m_scan + got);
        // Only an empty read marks the end; a short block just leads to another read.
        m_end = got == 0;
    }
}

} // namespace ad::sources
