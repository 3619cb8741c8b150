#include "platform/sources/text_source.h"

#include "platform/sources/folder_tables.h"
#include "platform/sources/bounded_reads.h"
#include "platform/sys/client_file.h"
#include "platform/sys/encoding.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

namespace ad::sources {

namespace {

bool isUtf8(const QString &cp)
{
    const QString c = cp.trimmed().toUpper();
    return c == "65001" || c == "UTF-8" || c == "UTF8";
}

bool isUtf16(const QString &cp)
{
    const QString c = cp.trimmed().toUpper();
    return c == "UNICODE" || c == "1200" || c == "UTF-16" || c == "UTF-16LE";
}

// The code pages that a Chinese desktop's exports are read in.
bool isGbCodePage(const QString &cp)
{
    static const QSet<QString> names{"", "936", "GBK", "GB2312", "CP936", "GB18030", "54936", "ANSI", "OEM"};
    return names.contains(cp.trimmed().toUpper());
}

// Where text declared GBK is UTF-8 all the same: the 1-based line of its
// first character beyond ASCII, or 0 when the bytes are not UTF-8 or hold
// too few such characters to tell. GBK text of a few words is well-formed
// UTF-8 by chance; of eight characters hardly ever, of a page never.
qint64 utf8LineInGbText(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    qint64 line = 1, first = 0;
    int sequences = 0;
    for (qsizetype i = 0; i < n;) {
        const uchar c = p[i];
        if (c < 0x80) {
            line += c == '\n';
            ++i;
            continue;
        }
        const int length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (!length)
            return 0;
        for (int k = 1; k < length; ++k) {
            if (i + k >= n)
                break;  // cut by the end of what was read
            if ((p[i + k] & 0xC0) != 0x80)
                return 0;
        }
        if (!first)
            first = line;
        ++sequences;
        i += length;
    }
    return sequences >= 8 ? first : 0;
}

// Jet date format words to Qt: mm = month, nn = minutes.
QString qtDateFormat(QString jet)
{
    jet.replace("mm", "MM").replace("nn", "mm");
    jet.replace("DD", "dd").replace("YYYY", "yyyy").replace("YY", "yy");
    return jet;
}

QVariant parseDate(const QString &text, const QString &format, bool withTime)
{
    if (!format.isEmpty()) {
        const QDateTime dt = QDateTime::fromString(text, format);
        if (dt.isValid())
            return withTime ? QVariant(dt) : QVariant(dt.date());
        const QDate d = QDate::fromString(text, format);
        if (d.isValid())
            return d;
    }
    static const char *dateForms[] = {"yyyy-MM-dd", "yyyy/M/d", "yyyyMMdd", "yyyy.M.d", "yyyy-M-d", "yyyy年M月d日"};
    static const char *timeForms[] = {"", " hh:mm:ss", " h:mm:ss", " hh:mm"};
    for (const char *t : timeForms)
        for (const char *d : dateForms) {
            const QString f = QString::fromUtf8(d) + QString::fromLatin1(t);
            const QDateTime dt = QDateTime::fromString(text, f);
            if (dt.isValid()) {
                if (withTime && *t)
                    return dt;
                return dt.date();
            }
        }
    return {};
}

QVariant convert(const QString &raw, const TextLayout::Field &f, const QString &dateFormat)
{
    const QString t = raw.trimmed();
    if (f.type == ValueType::Text)
        return raw.isEmpty() ? QVariant() : QVariant(raw);
    if (t.isEmpty())
        return {};
    switch (f.type) {
    // A value that does not read stays text, so that the conversion counts
    // and shows it instead of taking an empty field.
    case ValueType::Integer: {
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        if (ok)
            return v;
        const auto d = readClientNumber(t);
        return d ? QVariant(qint64(std::llround(*d))) : QVariant(t);
    }
    case ValueType::Number: {
        const auto d = readClientNumber(t);
        return d ? QVariant(*d) : QVariant(t);
    }
    case ValueType::Date:
    case ValueType::DateTime: {
        const QVariant d = parseDate(t, dateFormat, f.type == ValueType::DateTime);
        return d.isNull() ? QVariant(t) : d;
    }
    case ValueType::Boolean: {
        const QString u = t.toUpper();
        return u == "TRUE" || u == "1" || u == "-1" || u == "T" || u == "Y" || u == "是";
    }
    default:
        return raw;
    }
}

struct UnclosedQuote {};

// Splits one delimited record; throws UnclosedQuote when a quoted field does
// not close on its line.
QStringList splitDelimited(const QString &line, QChar delim, QChar quote)
{
    QStringList out;
    QString cur;
    bool inQuotes = false;
    for (int i = 0;; ++i) {
        if (i >= line.size()) {
            // A quote left open would swallow the following rows.
            if (inQuotes)
                throw UnclosedQuote{};
            break;
        }
        const QChar c = line[i];
        if (inQuotes) {
            if (c == quote) {
                if (i + 1 < line.size() && line[i + 1] == quote) {
                    cur += quote;
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                cur += c;
            }
        } else if (c == delim) {
            out << cur;
            cur.clear();
        } else if (!quote.isNull() && c == quote && cur.trimmed().isEmpty()) {
            cur.clear();
            inQuotes = true;
        } else {
            cur += c;
        }
    }
    out << cur;
    return out;
}

QStringList splitLine(const QString &line, const TextLayout &layout, const QString &fileName, qint64 lineNumber,
                      bool ended = true)
{
    try {
        return splitDelimited(line, layout.delimiter, layout.quote);
    } catch (const UnclosedQuote &) {
        throw SourceError(QStringLiteral("%1 第 %2 行：引号没有在本行结束，无法分出字段%3")
                              .arg(fileName)
                              .arg(lineNumber)
                              .arg(ended ? QString() : QStringLiteral("；文件在此行中途结束，不完整")));
    }
}

// Lines of a file as text, read a block at a time whatever the encoding.
class LineReader {
public:
    LineReader(const QString &file, const QString &codePage)
        : m_codePage(codePage), m_fileName(QFileInfo(file).fileName()), m_bytes(m_file, m_fileName)
    {
        if (QString why; !sys::openClientFile(m_file, file, &why))
            throw SourceError(why);
        const QByteArray bom = m_file.peek(3);
        if (bom.startsWith("\xEF\xBB\xBF")) {
            m_file.read(3);
            m_codePage = "65001";
        } else if (bom.startsWith("\xFF\xFE")) {
            m_file.read(2);
            m_codePage = "UNICODE";
        }
        m_utf16 = isUtf16(m_codePage);
        m_decode = sys::Decoder(m_codePage);
        if (isGbCodePage(m_codePage)) {
            // Read as declared, UTF-8 text turns into other Chinese characters
            // without a single byte out of place: nothing later would notice.
            constexpr qint64 kPeek = 64 << 10;
            if (const qint64 line = utf8LineInGbText(m_file.peek(kPeek)))
                throw SourceError(QStringLiteral("%1 第 %2 行起是 UTF-8 编码的文字，而声明的编码是 %3："
                                                 "按声明读取会成为乱码，不予读取。请把编码改为 65001（UTF-8）"
                                                 "或把文件存为 GBK 编码后再转换")
                                      .arg(m_fileName)
                                      .arg(line)
                                      .arg(m_codePage.trimmed().isEmpty() ? QStringLiteral("GBK（默认）")
                                                                         : m_codePage.trimmed()));
        }
    }
    bool byteWidths() const { return !isUtf8(m_codePage) && !isUtf16(m_codePage); }

    // Next line without its end; raw bytes too when byte-encoded.
    bool next(QString &line, QByteArray *bytes = nullptr)
    {
        if (m_utf16)
            return nextUtf16(line);
        QByteArrayView b;
        if (!m_bytes.next(b))
            return false;
        while (b.endsWith('\r'))
            b.chop(1);
        if (b.endsWith('\x1A'))  // DOS end-of-file mark
            b.chop(1);
        line = m_decode(b);
        if (bytes)
            *bytes = b.toByteArray();
        return true;
    }
    // 1-based number of the line last returned.
    qint64 lineNumber() const { return m_utf16 ? m_utf16Line : m_bytes.lineNumber(); }
    // False when that line ran to the end of the file without a line end.
    bool lineEnded() const { return m_utf16 ? m_utf16Ended : m_bytes.lineEnded(); }
    const QString &fileName() const { return m_fileName; }
    const QString &codePage() const { return m_codePage; }
    // Decodes bytes of this file's code page.
    QString decode(QByteArrayView bytes) { return m_decode(bytes); }

private:
    // UTF-16 is decoded a block at a time; a character split between two
    // blocks is kept by the decoder for the next.
    bool nextUtf16(QString &line)
    {
        for (;;) {
            const qsizetype nl = m_text.indexOf(u'\n', m_scan);
            if (nl >= 0) {
                line = m_text.mid(m_pos, nl - m_pos);
                m_pos = m_scan = nl + 1;
                m_utf16Ended = true;
                break;
            }
            if (2 * (m_text.size() - m_pos) > kMaxRecordBytes)
                throw LineTooLong(m_fileName, m_utf16Line + 1);
            if (m_end) {
                if (m_pos >= m_text.size())
                    return false;
                line = m_text.mid(m_pos);
                m_pos = m_scan = m_text.size();
                m_utf16Ended = false;
                break;
            }
            m_text.remove(0, m_pos);
            m_pos = 0;
            m_scan = m_text.size();
            const QByteArray block = m_file.read(256 << 10);
            if (block.isEmpty() && m_file.error() != QFileDevice::NoError)
                throw SourceError(QStringLiteral("读取文件 %1 失败：%2").arg(m_fileName, m_file.errorString()));
            m_end = block.isEmpty();
            m_text += m_utf16Decoder(block);
        }
        if (line.endsWith('\r'))
            line.chop(1);
        ++m_utf16Line;
        return true;
    }

    QFile m_file;
    QString m_codePage;
    QString m_fileName;
    sys::Decoder m_decode{QString()};
    ByteLines m_bytes;
    bool m_utf16 = false;
    QStringDecoder m_utf16Decoder{QStringDecoder::Utf16LE};
    QString m_text;
    qsizetype m_pos = 0, m_scan = 0;
    bool m_end = false;
    bool m_utf16Ended = true;
    qint64 m_utf16Line = 0;
};

// What is missing from a row that ends early: the names of the fields it
// lacks, a few of them.
QString missingFields(const QVector<Column> &columns, int from)
{
    QStringList names;
    for (int i = from; i < columns.size() && names.size() < 3; ++i)
        names << QStringLiteral("“%1”").arg(columns[i].name);
    return names.join(QStringLiteral("、")) + (columns.size() - from > 3 ? QStringLiteral("等") : QString());
}

class TextCursor : public RowCursor {
public:
    TextCursor(const QString &file, const TextLayout &layout, const QVector<Column> &columns)
        : m_layout(layout), m_lines(file, layout.codePage), m_columns(columns), m_count(columns.size()),
          m_fileName(QFileInfo(file).fileName())
    {
        QString skip;
        for (int i = 0; i < layout.skipLines + (layout.header ? 1 : 0); ++i)
            if (!m_lines.next(skip))
                break;
        m_values.resize(m_count);
        for (const auto &f : m_layout.fields)
            m_recordWidth += f.width;
    }

    bool next() override
    {
        QString line;
        QByteArray bytes;
        for (;;) {
            // Only fixed widths count bytes: other lines are not copied as such.
            if (!m_lines.next(line, m_layout.format == TextLayout::Format::FixedWidth ? &bytes : nullptr))
                return false;
            if (!line.trimmed().isEmpty())
                break;
        }
        QStringList parts;
        if (m_layout.format == TextLayout::Format::FixedWidth) {
            const bool byteWidths = m_lines.byteWidths();
            const qsizetype length = byteWidths ? bytes.size() : line.size();
            int pos = 0, present = 0;
            for (const auto &f : m_layout.fields) {
                present += pos < length;
                if (byteWidths) {
                    parts << m_lines.decode(bytes.mid(pos, f.width)).trimmed();
                } else {
                    parts << line.mid(pos, f.width).trimmed();
                }
                pos += f.width;
            }
            // Blanks at the end of a fixed line may be left out, never whole
            // fields; and a last line without its line end that stops short
            // of the record was cut.
            if (present < m_layout.fields.size())
                refuseShort(present);
            if (!m_lines.lineEnded() && length < m_recordWidth)
                throw SourceError(QStringLiteral("%1 第 %2 行只有 %3 字节，不足一行的 %4 字节，且文件在此行中途结束：文件不完整")
                                      .arg(m_fileName)
                                      .arg(m_lines.lineNumber())
                                      .arg(length)
                                      .arg(m_recordWidth));
        } else {
            parts = splitLine(line, m_layout, m_fileName, m_lines.lineNumber(), m_lines.lineEnded());
            // Files whose every field is followed by the delimiter end each
            // line with an empty part, as the first line shows.
            if (m_endsWithDelimiter < 0)
                m_endsWithDelimiter = parts.size() == m_count + 1 && parts.last().isEmpty();
            if (m_endsWithDelimiter && parts.size() > 1 && parts.last().isEmpty())
                parts.removeLast();
            if (parts.size() < m_count)
                refuseShort(int(parts.size()));
            if (parts.size() > m_count)
                refuseLong(parts);
        }
        for (int i = 0; i < m_count; ++i) {
            const QString raw = i < parts.size() ? parts[i] : QString();
            if (i < m_layout.fields.size())
                m_values[i] = convert(raw, m_layout.fields[i], m_layout.dateFormat);
            else
                m_values[i] = raw.isEmpty() ? QVariant() : QVariant(raw);
        }
        if (m_layout.format == TextLayout::Format::Delimited)
            checkLineEnd(parts);
        return true;
    }
    QVariant value(int column) const override { return m_values.value(column); }
    int columnCount() const override { return m_count; }
    qint64 sourceLine() const override { return m_lines.lineNumber(); }
    QStringList notes() const override { return m_notes; }

private:
    // A last line without the line end every line before it has may be the
    // file cut inside its last field, which then still reads as a value:
    // refused when that value is shorter than any before it in its column
    // or does not read as the column's kind; otherwise the missing end is
    // noted.
    void checkLineEnd(const QStringList &parts)
    {
        const int last = int(parts.size()) - 1;
        if (last < 0)
            return;
        const qsizetype length = trimmedLength(parts[last]);
        if (m_lines.lineEnded()) {
            if (last >= m_shortest.size())
                m_shortest.resize(last + 1, -1);
            if (m_shortest[last] < 0 || length < m_shortest[last])
                m_shortest[last] = length;
            ++m_endedLines;
            return;
        }
        if (m_endedLines == 0)
            return;  // a file of one line: no line end anywhere to miss
        const QString name = last < m_columns.size() ? m_columns[last].name : QStringLiteral("F%1").arg(last + 1);
        const qsizetype shortest = last < m_shortest.size() ? m_shortest[last] : -1;
        const bool unread = last < m_layout.fields.size() && m_layout.fields[last].type != ValueType::Text
            && m_values.value(last).typeId() == QMetaType::QString;
        if (length < shortest || unread)
            throw SourceError(QStringLiteral("%1 第 %2 行是最后一行，没有其余各行都有的行尾，且其最后一个字段“%3”的值“%4”%5："
                                             "文件像是在此处被截断，不完整，不予读取")
                                  .arg(m_fileName)
                                  .arg(m_lines.lineNumber())
                                  .arg(name, parts[last].trimmed(),
                                       unread ? QStringLiteral("不是该字段应有的值")
                                              : QStringLiteral("比此前各行该字段的值都短")));
        m_notes << QStringLiteral("%1 第 %2 行是最后一行，没有其余各行都有的行尾，已按完整的一行读取，请核对该行")
                       .arg(m_fileName)
                       .arg(m_lines.lineNumber());
    }
    static qsizetype trimmedLength(const QString &s)
    {
        qsizetype b = 0, e = s.size();
        while (b < e && s[b].isSpace())
            ++b;
        while (e > b && s[e - 1].isSpace())
            --e;
        return e - b;
    }

    // A row with fewer fields than the layout would take the missing ones as
    // empty: a voucher line without its amounts, a cut last line as a row.
    [[noreturn]] void refuseShort(int present) const
    {
        throw SourceError(QStringLiteral("%1 第 %2 行只有 %3 个字段，少于格式规定的 %4 个，缺少%5%6")
                              .arg(m_fileName)
                              .arg(m_lines.lineNumber())
                              .arg(present)
                              .arg(m_count)
                              .arg(missingFields(m_columns, present),
                                   m_lines.lineEnded() ? QString()
                                                       : QStringLiteral("；文件在此行中途结束，不完整")));
    }

    // A row with more fields than the layout: a delimiter typed inside a
    // value shifts every field after it, a summary into the account code.
    [[noreturn]] void refuseLong(const QStringList &parts) const
    {
        QStringList extra;
        for (qsizetype i = m_count; i < parts.size() && extra.size() < 3; ++i)
            extra << QStringLiteral("“%1”").arg(parts[i].trimmed());
        throw SourceError(QStringLiteral("%1 第 %2 行有 %3 个字段，多于%4规定的 %5 个（多出 %6%7）："
                                         "可能是某个值中含有分隔符，各字段已错位，不予读取")
                              .arg(m_fileName)
                              .arg(m_lines.lineNumber())
                              .arg(parts.size())
                              .arg(!m_layout.fields.isEmpty() ? QStringLiteral("格式")
                                   : m_layout.header    ? QStringLiteral("标题行")
                                                        : QStringLiteral("第一行"))
                              .arg(m_count)
                              .arg(extra.join(QStringLiteral("、")),
                                   parts.size() - m_count > 3 ? QStringLiteral("等") : QString()));
    }

    TextLayout m_layout;
    LineReader m_lines;
    QVector<Column> m_columns;
    int m_count;
    QString m_fileName;
    QVariantList m_values;
    qsizetype m_recordWidth = 0;
    QVector<qsizetype> m_shortest;  // by the column that ends a line: its shortest value
    qint64 m_endedLines = 0;
    QStringList m_notes;
    int m_endsWithDelimiter = -1;  // unknown until the first line
};

QString decodeIni(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString s = utf8(bytes);
    return utf8.hasError() ? sys::fromGb18030(bytes) : s;
}

// "Col1=名称 Text Width 20" → field; names may be quoted.
std::optional<TextLayout::Field> parseColumn(const QString &spec)
{
    QString rest = spec.trimmed();
    TextLayout::Field f;
    if (rest.startsWith('"')) {
        const int end = rest.indexOf('"', 1);
        if (end < 0)
            return std::nullopt;
        f.name = rest.mid(1, end - 1);
        rest = rest.mid(end + 1).trimmed();
    } else {
        const int sp = rest.indexOf(' ');
        f.name = sp < 0 ? rest : rest.left(sp);
        rest = sp < 0 ? QString() : rest.mid(sp + 1).trimmed();
    }
    if (f.name.isEmpty())
        return std::nullopt;
    const QStringList words = rest.split(' ', Qt::SkipEmptyParts);
    f.nativeType = words.isEmpty() ? QStringLiteral("Text") : words[0];
    f.type = textTypeFromWord(f.nativeType);
    for (int i = 1; i + 1 < words.size(); ++i)
        if (words[i].compare("Width", Qt::CaseInsensitive) == 0)
            f.width = words[i + 1].toInt();
    return f;
}

bool isTextFile(const QFileInfo &fi)
{
    static const QSet<QString> exts{"txt", "csv", "tab", "asc"};
    return exts.contains(fi.suffix().toLower());
}

} // namespace

ValueType textTypeFromWord(const QString &word)
{
    const QString w = word.trimmed().toLower();
    if (w == "text" || w == "char" || w == "memo" || w == "longchar" || w.isEmpty())
        return ValueType::Text;
    if (w == "short" || w == "long" || w == "integer" || w == "byte")
        return ValueType::Integer;
    if (w == "double" || w == "single" || w == "float" || w == "currency" || w == "decimal")
        return ValueType::Number;
    if (w == "date")
        return ValueType::Date;
    if (w == "datetime")
        return ValueType::DateTime;
    if (w == "bit" || w == "boolean")
        return ValueType::Boolean;
    return ValueType::Text;
}

TextFileReader::TextFileReader(const QString &file, TextLayout layout) : m_file(file), m_layout(std::move(layout))
{
    if (m_layout.format == TextLayout::Format::FixedWidth) {
        if (m_layout.fields.isEmpty())
            throw SourceError(QStringLiteral("%1 为定长格式，但没有定义字段").arg(QFileInfo(file).fileName()));
        for (const auto &f : m_layout.fields)
            if (f.width <= 0)
                throw SourceError(QStringLiteral("%1 为定长格式，字段 %2 没有宽度").arg(QFileInfo(file).fileName(), f.name));
    }
    // Without declared fields the header line (or the first row) gives them.
    QStringList headerNames;
    int count = m_layout.fields.size();
    if (m_layout.fields.isEmpty()) {
        LineReader lines(file, m_layout.codePage);
        QString line;
        for (int i = 0; i < m_layout.skipLines; ++i)
            lines.next(line);
        if (lines.next(line)) {
            const QStringList parts = splitLine(line, m_layout, QFileInfo(file).fileName(), lines.lineNumber());
            count = parts.size();
            if (m_layout.header)
                headerNames = parts;
        }
    }
    for (int i = 0; i < count; ++i) {
        Column c;
        if (i < m_layout.fields.size()) {
            const auto &f = m_layout.fields[i];
            c.name = f.name;
            c.type = f.type;
            c.nativeType = f.nativeType;
            c.size = f.width;
        } else {
            c.name = i < headerNames.size() && !headerNames[i].trimmed().isEmpty() ? headerNames[i].trimmed()
                                                                                   : QStringLiteral("F%1").arg(i + 1);
            c.nativeType = QStringLiteral("Text");
        }
        m_columns << c;
    }
}

std::unique_ptr<RowCursor> TextFileReader::cursor() const
{
    return std::make_unique<TextCursor>(m_file, m_layout, m_columns);
}

QMap<QString, TextLayout> readSchemaIni(const QString &folder)
{
    QDir dir(folder);
    QString iniPath;
    // Whatever stands under the name is read or refused, a FIFO or a folder included.
    for (const QString &n : dir.entryList(QDir::Files | QDir::Dirs | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
        if (n.compare("schema.ini", Qt::CaseInsensitive) == 0)
            iniPath = dir.filePath(n);
    if (iniPath.isEmpty())
        return {};
    return readSchemaIniFile(iniPath);
}

QMap<QString, TextLayout> readSchemaIniFile(const QString &iniPath)
{
    QMap<QString, TextLayout> result;
    QFile f;
    if (QString why; !sys::openClientFile(f, iniPath, &why))
        throw SourceError(why);
    // A schema.ini describes files, it is not one: read whole, within bounds.
    const QByteArray ini = f.read(kMaxRecordBytes + 1);
    if (ini.size() > kMaxRecordBytes)
        throw SourceError(QStringLiteral("文件 %1 超过 %2，不是有效的 schema.ini")
                              .arg(QFileInfo(iniPath).fileName(), recordLimitText()));
    const QStringList lines = decodeIni(ini).split('\n');

    TextLayout *cur = nullptr;
    QMap<int, TextLayout::Field> cols;
    const auto finish = [&]() {
        if (cur) {
            cur->fields = cols.values().toVector();
            cols.clear();
        }
    };
    static const QRegularExpression colKey("^col(\\d+)$", QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression delimitedRe("^delimited\\((.)\\)$", QRegularExpression::CaseInsensitiveOption);
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            finish();
            cur = &result[line.mid(1, line.size() - 2).trimmed().toUpper()];
            continue;
        }
        if (!cur)
            continue;
        const int eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        const QString k = key.toLower();
        if (k == "colnameheader") {
            cur->header = value.compare("true", Qt::CaseInsensitive) == 0;
        } else if (k == "format") {
            const QString v = value.toLower();
            if (v == "tabdelimited")
                cur->delimiter = '\t';
            else if (v == "csvdelimited")
                cur->delimiter = ',';
            else if (v == "fixedlength")
                cur->format = TextLayout::Format::FixedWidth;
            else if (auto m = delimitedRe.match(value); m.hasMatch())
                cur->delimiter = m.captured(1)[0];
        } else if (k == "characterset") {
            cur->codePage = value;
        } else if (k == "datetimeformat") {
            cur->dateFormat = qtDateFormat(value);
        } else if (k == "textdelimiter") {
            const QString v = value == "\"\"\"" ? QStringLiteral("\"") : QString(value).remove('"');
            cur->quote = v.compare("none", Qt::CaseInsensitive) == 0 || v.isEmpty() ? QChar() : v[0];
            if (value == "\"\"\"" || value == "'\"'")
                cur->quote = '"';
        } else if (auto m = colKey.match(key); m.hasMatch()) {
            if (auto field = parseColumn(value))
                cols[m.captured(1).toInt()] = *field;
        }
    }
    finish();
    return result;
}

TextSource::TextSource(const QString &folder) : m_dir(existingFolder(folder))
{
    m_schema = readSchemaIni(folder);
}

// Every entry a text source may hold: text files by extension and the
// files schema.ini describes, whatever stands under their names.
QFileInfoList TextSource::entries() const
{
    QFileInfoList out;
    const auto filters = QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo &fi : m_dir.entryInfoList(filters, QDir::Name | QDir::IgnoreCase))
        if (fi.fileName().compare("schema.ini", Qt::CaseInsensitive) != 0
            && (isTextFile(fi) || m_schema.contains(fi.fileName().toUpper())))
            out << fi;
    return out;
}

QStringList TextSource::tables()
{
    QStringList names;
    for (const QFileInfo &fi : entries())
        if (sys::clientFileProblem(fi.filePath()).isEmpty())
            names << fi.fileName();
    return names;
}

QStringList TextSource::leftOut()
{
    QStringList why;
    for (const QFileInfo &fi : entries())
        if (const QString problem = sys::clientFileProblem(fi.filePath()); !problem.isEmpty())
            why << problem;
    return why;
}

QString TextSource::unreadable(const QString &table)
{
    QString key = table;
    key.replace('#', '.');
    for (const QFileInfo &fi : entries())
        if (fi.fileName().compare(key, Qt::CaseInsensitive) == 0
            || fi.completeBaseName().compare(key, Qt::CaseInsensitive) == 0)
            if (const QString problem = sys::clientFileProblem(fi.filePath()); !problem.isEmpty())
                return problem;
    return {};
}

TextFileReader TextSource::reader(const QString &table)
{
    const QStringList all = tables();
    QString key = table;
    key.replace('#', '.');
    QString file;
    for (const QString &t : all)
        if (t.compare(key, Qt::CaseInsensitive) == 0)
            file = t;
    if (file.isEmpty()) {
        QStringList byBase;
        for (const QString &t : all)
            if (QFileInfo(t).completeBaseName().compare(key, Qt::CaseInsensitive) == 0)
                byBase << t;
        if (byBase.size() == 1)
            file = byBase[0];
    }
    if (file.isEmpty()) {
        if (const QString problem = unreadable(table); !problem.isEmpty())
            throw SourceError(problem);
        throw SourceError(QStringLiteral("表 %1 不存在").arg(table));
    }
    return TextFileReader(m_dir.filePath(file), m_schema.value(file.toUpper()));
}

QVector<Column> TextSource::columns(const QString &table) { return reader(table).columns(); }

std::unique_ptr<RowCursor> TextSource::open(const QString &table) { return reader(table).cursor(); }

} // namespace ad::sources
