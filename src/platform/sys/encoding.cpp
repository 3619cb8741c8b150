#include "platform/sys/encoding.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace ad::sys {

QString fromGb18030(const QByteArray &bytes)
{
    QStringDecoder dec("GB18030");
    return dec(bytes);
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
    return dec(bytes);
}

Decoder::Decoder(const QString &codePage)
{
    const QString name = normalise(codePage);
    m_utf8 = name == "UTF-8";
    if (m_utf8)
        return;
    m_decoder = QStringDecoder(name.toLatin1().constData());
    m_asciiSafe = name == "GB18030" || name == "windows-1252";
    if (!m_decoder.isValid()) {
        m_decoder = QStringDecoder("GB18030");
        m_asciiSafe = true;
    }
}

QString Decoder::operator()(QByteArrayView bytes)
{
    if (m_utf8)
        return QString::fromUtf8(bytes);
    if (m_asciiSafe) {
        bool ascii = true;
        for (char c : bytes)
            ascii = ascii && uchar(c) < 0x80;
        if (ascii)
            return QString::fromLatin1(bytes);
    }
    m_decoder.resetState();
    return m_decoder.decode(bytes);
}

} // namespace ad::sys

