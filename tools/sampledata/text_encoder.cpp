/*
 * Converts UTF-8 strings through one iconv descriptor, passing ASCII straight through and caching
 * every other result by its source text.
 */
#include "sampledata/text_encoder.h"

#include "sampledata/sample_books.h"

namespace ad::sampledata {

TextEncoder::TextEncoder(const char *codePage) : m_cd(iconv_open(codePage, "UTF-8"))
{
    if (m_cd == iconv_t(-1))
        throw SampleDataError(QStringLiteral("系统不支持编码 %1").arg(QString::fromLatin1(codePage)));
}

TextEncoder::~TextEncoder()
{
    iconv_close(m_cd);
}

const std::string &TextEncoder::operator()(const std::string &utf8)
{
    // Codes, dates and numbers are plain ASCII and the same in every code page.
    bool ascii = true;
    for (char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    // This returns the caller's own string, not a copy, so the reference lasts only as long as the
    // argument.
    if (ascii)
        return utf8;
    auto it = m_cache.find(utf8);
    if (it != m_cache.end())
        return it->second;
    std::string out(utf8.size() * 2 + 4, '\0');
    char *in = const_cast<char *>(utf8.data());
    size_t inLeft = utf8.size();
    char *dst = out.data();
    size_t outLeft = out.size();
    // Puts the descriptor back in its initial state, in case an earlier conversion failed midway.
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(m_cd, &in, &inLeft, &dst, &outLeft) == size_t(-1))
        throw SampleDataError(QStringLiteral("无法转换文字编码：%1").arg(QString::fromStdString(utf8)));
    out.resize(out.size() - outLeft);
    // References to unordered_map elements survive rehashing, so results handed out earlier stay
    // valid.
    return m_cache.emplace(utf8, std::move(out)).first->second;
}

}  // namespace ad::sampledata
