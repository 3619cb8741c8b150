/*
 * Writes delimited lines field by field: text() encodes and perhaps quotes, raw() and money()
 * write as is, endLine() ends the record. close() should end a successful file, since the
 * destructor ignores errors.
 */
#include "sampledata/text_file.h"

#include "sampledata/book_stream.h"

#include <QFile>

namespace ad::sampledata {

TextFile::TextFile(const QString &path, TextEncoder &encoder, Style style)
    : m_path(path), m_encoder(encoder), m_style(style)
{
    m_file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!m_file)
        throw SampleDataError(QStringLiteral("无法建立文件：%1").arg(path));
    std::setvbuf(m_file, nullptr, _IOFBF, 1 << 16);
}

TextFile::~TextFile()
{
    if (m_file)
        std::fclose(m_file);
}

void TextFile::write(const std::string &bytes)
{
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size())
        throw SampleDataError(QStringLiteral("写入文件失败：%1").arg(m_path));
}

void TextFile::separate()
{
    // Without trailing delimiters, one goes before each field except the first of a line.
    if (m_lineStarted && !m_style.trailingDelimiter)
        std::fputc(m_style.delimiter, m_file);
    m_lineStarted = true;
}

TextFile &TextFile::text(const std::string &utf8)
{
    separate();
    const std::string &bytes = m_encoder(utf8);
    if (m_style.quoteText) {
        std::string q = "\"";
        // Quotes are doubled, so a"b becomes "a""b". Scanning encoded bytes works because no
        // GB18030 multibyte character contains the quote byte.
        for (char c : bytes) {
            if (c == '"')
                q += '"';
            q += c;
        }
        q += '"';
        write(q);
    } else {
        write(bytes);
    }
    if (m_style.trailingDelimiter)
        std::fputc(m_style.delimiter, m_file);
    return *this;
}

TextFile &TextFile::raw(const std::string &ascii)
{
    separate();
    write(ascii);
    if (m_style.trailingDelimiter)
        std::fputc(m_style.delimiter, m_file);
    return *this;
}

TextFile &TextFile::money(qint64 cents)
{
    return raw(centsString(cents));
}

void TextFile::endLine()
{
    write("\r\n");
    m_lineStarted = false;
}

void TextFile::close()
{
    // Buffered data may fail only here. The pointer is cleared before throwing so that the
    // destructor does not close the file twice.
    if (m_file && std::fclose(m_file) != 0) {
        m_file = nullptr;
        throw SampleDataError(QStringLiteral("写入文件失败：%1").arg(m_path));
    }
    m_file = nullptr;
}

}  // namespace ad::sampledata
