#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <string>

namespace ad::sys {

// Client files and exports for Chinese tools use GB18030 (a superset of GBK
// and GB2312); everything inside is UTF-8.
QString fromGb18030(const QByteArray &bytes);
QByteArray toGb18030(const QString &text);

// Decodes with the named code page ("GB18030", "UTF-8", "936", "65001", ...).
// Unknown names fall back to GB18030.
QString decode(const QByteArray &bytes, const QString &codePage);

// decode() for many values of one code page: the converter is looked up
// once. Each value is decoded on its own, as decode() does: bytes its code
// page does not read, a character cut at the value's end among them, read
// as U+FFFD.
class Decoder {
public:
    explicit Decoder(const QString &codePage);
    QString operator()(QByteArrayView bytes);
    // Appends the text as UTF-8 when every byte is ASCII or, for GB18030,
    // part of a two-byte code; false (and `out` as it was) otherwise, for
    // the caller to decode the value through operator().
    bool appendUtf8(QByteArrayView bytes, std::string &out) const;

private:
    QStringDecoder m_decoder;
    bool m_utf8 = false;
    bool m_asciiSafe = false;  // ASCII bytes stand for themselves
    bool m_gb18030 = false;    // two-byte codes read from a table
    bool m_multiByte = false;  // a character may be cut at a value's end
};

} // namespace ad::sys
