#include "platform/sys/encoding.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <vector>

namespace ad::sys {

namespace {

// Whether the bytes end inside a character of a multi-byte code page: the
// converter keeps such a tail for a next call that never comes, so a lone
// lead byte at a value's end would go without a trace.
bool endsInsideCharacter(QByteArrayView bytes, bool gb18030)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    const auto digit = [](uchar c) { return c >= 0x30 && c <= 0x39; };
    const auto lead = [](uchar c) { return c >= 0x81 && c <= 0xFE; };
    qsizetype i = 0;
    while (i < n) {
        if (!lead(p[i])) {
            ++i;
            continue;
        }
        if (i + 1 == n)
            return true;
        const uchar c = p[i + 1];
        if (gb18030 && digit(c)) {
            // four bytes: lead, digit, lead, digit
            if (i + 2 == n || (lead(p[i + 2]) && i + 3 == n))
                return true;
            i += lead(p[i + 2]) && digit(p[i + 3]) ? 4 : 1;
        } else {
            i += c >= 0x40 && c != 0x7F && c != 0xFF ? 2 : 1;
        }
    }
    return false;
}

// Decodes one value whole: a character cut at its end reads as U+FFFD, as
// one cut inside it does.
QString decodeWhole(QStringDecoder &decoder, QByteArrayView bytes, bool multiByte, bool gb18030)
{
    decoder.resetState();
    QString out = decoder.decode(bytes);
    if (multiByte && endsInsideCharacter(bytes, gb18030))
        out += QChar::ReplacementCharacter;
    decoder.resetState();
    return out;
}

bool isMultiByte(const QString &name)
{
    return name == "GB18030" || name == "Big5" || name == "EUC-KR" || name == "Shift_JIS" || name == "GBK"
        || name == "GB2312";
}

} // namespace

QString fromGb18030(const QByteArray &bytes)
{
    QStringDecoder dec("GB18030");
    return decodeWhole(dec, bytes, true, true);
}

QByteArray toGb18030(const QString &text)
{
    QStringEncoder enc("GB18030");
    return enc(text);
}

static QString normalise(const QString &codePage)
{
    QString cp = codePage.trimmed().toUpper();
    if (cp == "65001" || cp == "UTF8" || cp == "UTF-8")
        return "UTF-8";
    // ANSI and OEM of a Chinese desktop are code page 936.
    if (cp == "936" || cp == "GBK" || cp == "GB2312" || cp == "CP936" || cp == "GB18030" || cp == "54936" || cp.isEmpty()
        || cp == "ANSI" || cp == "OEM")
        return "GB18030";
    if (cp == "950" || cp == "BIG5")
        return "Big5";
    if (cp == "1252" || cp == "LATIN1")
        return "windows-1252";
    return cp;
}

QString decode(const QByteArray &bytes, const QString &codePage)
{
    QString name = normalise(codePage);
    if (name == "UTF-8")
        return QString::fromUtf8(bytes);
    QStringDecoder dec(name.toLatin1().constData());
    if (!dec.isValid())
        return fromGb18030(bytes);
    return decodeWhole(dec, bytes, isMultiByte(name), name == "GB18030");
}

namespace {

// The character of every GB18030 two-byte code (lead 0x81–0xFE, trail
// 0x40–0xFE but 0x7F), taken from the converter once, so that text of
// ASCII and two-byte codes, nearly all a Chinese client's text, is decoded
// without a converter call per value. 0 marks a code the converter does not
// read as one BMP character; four-byte codes are not in the table at all.
class TwoByteCodes {
public:
    TwoByteCodes() : m_units(126 * 191, 0)
    {
        QStringDecoder dec("GB18030");
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail == 0x7F)
                    continue;
                const char pair[2] = {char(lead), char(trail)};
                dec.resetState();
                const QString s = dec.decode(QByteArrayView(pair, 2));
                if (s.size() == 1 && s[0] != QChar::ReplacementCharacter && !s[0].isSurrogate())
                    m_units[size_t((lead - 0x81) * 191 + trail - 0x40)] = s[0].unicode();
            }
    }
    // The character of a two-byte code, 0 when the table lacks it.
    char16_t at(uchar lead, uchar trail) const
    {
        if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE)
            return 0;
        return m_units[size_t((lead - 0x81) * 191 + trail - 0x40)];
    }

private:
    std::vector<char16_t> m_units;
};

const TwoByteCodes &twoByteCodes()
{
    static const TwoByteCodes codes;
    return codes;
}

// Calls put(unit) for each character of ASCII and two-byte codes; false at
// the first byte that is neither.
template <class Put>
bool decodeTwoByteCodes(QByteArrayView bytes, Put &&put)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const auto *end = p + bytes.size();
    const TwoByteCodes *codes = nullptr;
    while (p < end) {
        if (*p < 0x80) {
            put(char16_t(*p++));
            continue;
        }
        if (!codes)
            codes = &twoByteCodes();
        if (p + 1 == end)
            return false;
        const char16_t u = codes->at(p[0], p[1]);
        if (!u)
            return false;
        put(u);
        p += 2;
    }
    return true;
}

} // namespace

Decoder::Decoder(const QString &codePage)
{
    const QString name = normalise(codePage);
    m_utf8 = name == "UTF-8";
    if (m_utf8)
        return;
    m_decoder = QStringDecoder(name.toLatin1().constData());
    m_asciiSafe = name == "GB18030" || name == "windows-1252";
    m_gb18030 = name == "GB18030";
    m_multiByte = isMultiByte(name);
    if (!m_decoder.isValid()) {
        m_decoder = QStringDecoder("GB18030");
        m_asciiSafe = m_gb18030 = m_multiByte = true;
    }
}

QString Decoder::operator()(QByteArrayView bytes)
{
    if (m_utf8)
        return QString::fromUtf8(bytes);
    if (m_gb18030) {
        QString out(bytes.size(), Qt::Uninitialized);
        char16_t *o = reinterpret_cast<char16_t *>(out.data());
        if (decodeTwoByteCodes(bytes, [&](char16_t u) { *o++ = u; })) {
            out.resize(o - reinterpret_cast<const char16_t *>(out.constData()));
            return out;
        }
    } else if (m_asciiSafe) {
        bool ascii = true;
        for (char c : bytes)
            ascii = ascii && uchar(c) < 0x80;
        if (ascii)
            return QString::fromLatin1(bytes);
    }
    return decodeWhole(m_decoder, bytes, m_multiByte, m_gb18030);
}

bool Decoder::appendUtf8(QByteArrayView bytes, std::string &out) const
{
    if (!m_gb18030) {
        if (!m_utf8 && !m_asciiSafe)
            return false;
        for (char c : bytes)
            if (uchar(c) >= 0x80)
                return false;
        out.append(bytes.data(), size_t(bytes.size()));
        return true;
    }
    const size_t start = out.size();
    out.resize(start + size_t(bytes.size()) * 3 / 2 + 1);
    char *o = out.data() + start;
    const bool ok = decodeTwoByteCodes(bytes, [&](char16_t u) {
        if (u < 0x80) {
            *o++ = char(u);
        } else if (u < 0x800) {
            *o++ = char(0xC0 | (u >> 6));
            *o++ = char(0x80 | (u & 0x3F));
        } else {
            *o++ = char(0xE0 | (u >> 12));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
        }
    });
    out.resize(ok ? size_t(o - out.data()) : start);
    return ok;
}

} // namespace ad::sys

