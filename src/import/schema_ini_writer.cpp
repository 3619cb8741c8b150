/*
 * Builds the section of schema.ini that describes one text file and puts it in place of that
 * file's earlier section. The columns come either from sampling the file's lines or from a field
 * list the user edited. Both ways check the separator first, form the complete section in memory
 * and then hand it to writeSection, which rereads schema.ini, drops the old section and appends
 * the new one. Problems met along the way are raised as SchemaIniError with a message for the
 * user.
 */
#include "import/schema_ini_writer.h"

#include "platform/sources/bounded_reads.h"
#include "platform/sources/text_source.h"
#include "platform/sys/client_file.h"
#include "platform/sys/encoding.h"
#include "platform/sys/file_utils.h"
#include "platform/sys/output_file.h"

#include <QDir>
#include <QFile>

namespace ad::import {

namespace {

using Separator = SchemaSettings::Separator;

// The driver lists a.txt as a#txt; sections are named by the file.
QString sectionName(QString file) { return file.replace('#', '.'); }

// Accepts LF and CRLF. The text "a\r\nb\r\n" splits into a, b and an empty tail; the tail is
// dropped so that joining the lines again adds no blank line at the end.
QList<QByteArray> splitLines(const QByteArray &bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    for (QByteArray &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool isWholeNumber(const QString &s)
{
    bool ok = false;
    s.trimmed().toLongLong(&ok);
    return ok;
}

// Demands a decimal point, so 12.50 counts as a decimal while 1250 and 1e5 do not and their
// columns stay text.
bool isDecimalNumber(const QString &s)
{
    bool ok = false;
    s.trimmed().toDouble(&ok);
    return ok && !isWholeNumber(s) && s.contains('.');
}

} // namespace

SchemaIniError::SchemaIniError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}

// Keywords match in any case, but the custom separator is cut from the original word so that its
// own case survives. "custom:" with nothing after it gives nullopt. bestWidth keeps its default.
std::optional<SchemaSettings> SchemaSettings::parse(const QString &word)
{
    SchemaSettings s;
    const QString w = word.toLower();
    if (w == "tab")
        s.separator = Separator::Tab;
    else if (w == "semicolon")
        s.separator = Separator::Semicolon;
    else if (w == "comma")
        s.separator = Separator::Comma;
    else if (w == "space")
        s.separator = Separator::Space;
    else if (w == "fixed")
        s.separator = Separator::Fixed;
    else if (w.startsWith("custom:") && word.size() > 7) {
        s.separator = Separator::Custom;
        s.custom = word.mid(7);
    } else
        return std::nullopt;
    return s;
}

SchemaIniWriter::SchemaIniWriter(const QString &folder, SchemaSettings settings)
    : m_folder(folder), m_settings(std::move(settings))
{
}

// An unset or vanished folder gives an empty list instead of reaching the text source.
QStringList SchemaIniWriter::files() const
{
    if (m_folder.isEmpty() || !QDir(m_folder).exists())
        return {};
    return sources::TextSource(m_folder).tables();
}

QStringList SchemaIniWriter::leftOut() const
{
    if (m_folder.isEmpty() || !QDir(m_folder).exists())
        return {};
    return sources::TextSource(m_folder).leftOut();
}

QString SchemaIniWriter::schemaPath() const
{
    // An existing schema.ini keeps its spelling.
    const QDir dir(m_folder);
    // The name is compared without regard to case, since a case-sensitive file system would
    // otherwise end up with two schema files.
    for (const QString &n : dir.entryList(QDir::Files))
        if (n.compare("schema.ini", Qt::CaseInsensitive) == 0)
            return dir.filePath(n);
    return dir.filePath("schema.ini");
}

// The blanks around the texts are part of the output, and the tests compare them exactly.
// Separator::None gives an empty string, so callers that write run requireSeparator first.
QString SchemaIniWriter::formatLine() const
{
    switch (m_settings.separator) {
    case Separator::Tab: return QStringLiteral("Format=TabDelimited   ");
    case Separator::Semicolon: return QStringLiteral("Format=Delimited(;)  ");
    case Separator::Comma: return QStringLiteral("Format=Delimited(,)  ");
    case Separator::Space: return QStringLiteral("Format=Delimited( )  ");
    case Separator::Fixed: return QStringLiteral("  Format=FixedLength    ");
    case Separator::Custom: return QStringLiteral("Format=Delimited(") + m_settings.custom + QStringLiteral(")  ");
    case Separator::None: break;
    }
    return {};
}

int SchemaIniWriter::writtenWidth(int rawWidth) const
{
    if (!m_settings.bestWidth)
        return 255;
    // Widths up to 20 stay as they are and larger ones gain 10, capped at 255: 20 stays 20, 21
    // becomes 31, 245 becomes 255 and 250 becomes 260, then 255.
    int w = rawWidth > 20 ? rawWidth + 10 : rawWidth;
    return w >= 256 ? 255 : w;
}

// Runs at the start of the writing methods, so a missing choice stops them before a file is
// opened.
void SchemaIniWriter::requireSeparator() const
{
    if (m_settings.separator == Separator::None)
        throw SchemaIniError(QStringLiteral("请选取字段分隔符"));
    if (m_settings.separator == Separator::Custom && m_settings.custom.isEmpty())
        throw SchemaIniError(QStringLiteral("请输入自定义分隔符"));
}

// Column types and widths only ever grow more general while the lines are read: a width can rise
// but not fall, and a column that became Float stays Float.
QVector<SchemaColumn> SchemaIniWriter::ztestfgf(const QString &file) const
{
    QString sep;
    switch (m_settings.separator) {
    case Separator::Tab: sep = "\t"; break;
    case Separator::Semicolon: sep = ";"; break;
    case Separator::Comma: sep = ","; break;
    case Separator::Space: sep = " "; break;
    case Separator::Custom: sep = m_settings.custom; break;
    // Without a separator character there is nothing to split by, so a fixed-length file gets a
    // section without column lines.
    case Separator::Fixed:
    case Separator::None: return {};
    }
    QFile f;
    if (QString why; !sys::openClientFile(f, QDir(m_folder).filePath(sectionName(file)), &why, file))
        throw SchemaIniError(why);
    QVector<SchemaColumn> columns;
    sources::ByteLines lines(f, file);
    QByteArrayView raw;
    // The first line is often a header; the next hundred are sampled.
    for (int index = 0; index <= 100; ++index) {
        try {
            if (!lines.next(raw))
                break;
        } catch (const sources::SourceError &e) {
            // Translated so that callers have one exception type to handle for reading and
            // writing.
            throw SchemaIniError(e.message());
        }
        if (index == 0)
            continue;
        while (raw.endsWith('\r'))
            raw.chop(1);
        // Decoding comes before splitting because the second byte of a GB18030 character can equal
        // an ASCII character such as |, and a split on raw bytes would cut the character in two.
        QStringList fields = sys::fromGb18030(raw.toByteArray()).split(sep);
        // Text after the last separator is a field unless the line ends
        // with the separator.
        if (fields.last().isEmpty())
            fields.removeLast();
        for (int k = 0; k < fields.size(); ++k) {
            // Lines may differ in length. A new column starts as Char with width 20, which is
            // therefore the least width detection can report.
            if (k >= columns.size())
                columns.resize(k + 1);
            SchemaColumn &c = columns[k];
            if (isDecimalNumber(fields[k]))
                c.type = SchemaColumn::Type::Float;
            // Width is counted in GB18030 bytes plus one: 19 bytes give 20 and change nothing, 20
            // bytes give 21, written as 31.
            const int bytes = int(sys::toGb18030(fields[k]).size()) + 1;
            if (bytes > c.rawWidth)
                c.rawWidth = bytes;
        }
    }
    return columns;
}

// The leading blank line sets the section apart from the one before it. Columns are named F1, F2
// and so on by position, so names from a field list do not reach the file. Only Char columns carry
// a width.
QStringList SchemaIniWriter::sectionLines(const QString &file, const QVector<SchemaColumn> &columns) const
{
    QStringList lines{QStringLiteral(" "),
                      "[" + sectionName(file) + "]",
                      QStringLiteral("ColNameHeader=False  "),
                      formatLine(),
                      QStringLiteral("MaxScanRows=100    "),
                      QStringLiteral("CharacterSet=ANSI   ")};
    for (int i = 0; i < columns.size(); ++i) {
        const QString head = QStringLiteral("Col%1=F%1  ").arg(i + 1);
        switch (columns[i].type) {
        case SchemaColumn::Type::Char: lines << head + "Char Width " + QString::number(writtenWidth(columns[i].rawWidth)); break;
        case SchemaColumn::Type::Float: lines << head + "float"; break;
        case SchemaColumn::Type::Integer: lines << head + "Integer"; break;
        }
    }
    return lines;
}

void SchemaIniWriter::writeSection(const QString &file, const QStringList &section)
{
    const QString path = schemaPath();
    QList<QByteArray> lines;
    {
        QFile in;
        QString why;
        bool missing = false;
        if (sys::openClientFile(in, path, &why, {}, &missing)) {
            // Reading one byte past the limit tells a file that is too large from one that just
            // fits.
            const QByteArray old = in.read(sources::kMaxRecordBytes + 1);
            if (old.size() > sources::kMaxRecordBytes)
                throw SchemaIniError(QStringLiteral("文件 %1 超过 %2，不是有效的 schema.ini，未改动")
                                         .arg(QDir::toNativeSeparators(path), sources::recordLimitText()));
            lines = splitLines(old);
        } else if (!missing) {
            // A missing schema.ini means starting from no lines. Any other failure must stop here,
            // or the save below would replace sections that were never read.
            throw SchemaIniError(why);
        }
    }
    // Other sections keep their bytes; only the file's own section goes.
    const QString header = "[" + sectionName(file) + "]";
    // Removes the first section whose header matches in any case, up to the next line starting
    // with [ or the end. The blank line before the header stays, while the one before the next
    // section goes with the removed lines.
    for (int i = 0; i < lines.size(); ++i) {
        if (sys::fromGb18030(lines[i]).compare(header, Qt::CaseInsensitive) != 0)
            continue;
        int end = i + 1;
        while (end < lines.size() && !lines[end].startsWith('['))
            ++end;
        lines.erase(lines.begin() + i, lines.begin() + end);
        break;
    }
    for (const QString &l : section)
        lines << sys::toGb18030(l);
    // Every line is ended with CRLF, including those that were read with a bare LF.
    QByteArray bytes;
    for (const QByteArray &l : lines)
        bytes += l + "\r\n";
    if (const QString problem = sys::notRegularFileProblem(path, QStringLiteral("schema.ini")); !problem.isEmpty())
        throw SchemaIniError(problem);
    sys::SaveFile out(path);
    // The conditions run in order and stop at the first failure, so a short write is never
    // committed.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw SchemaIniError(out.problem());
}

// Detection finishes before writeSection starts, so an unreadable data file leaves schema.ini as
// it was.
void SchemaIniWriter::ztestzdnum(const QString &file)
{
    requireSeparator();
    writeSection(file, sectionLines(file, ztestfgf(file)));
}

// The type list sets the number of columns. All definitions are converted before the write, so one
// bad width leaves schema.ini untouched.
void SchemaIniWriter::ztestzdnum1(const QString &file, const FieldDefinitions &definitions)
{
    requireSeparator();
    QVector<SchemaColumn> columns;
    for (int i = 0; i < definitions.types.size(); ++i) {
        SchemaColumn c;
        const QString &type = definitions.types[i];
        if (type == QStringLiteral("浮点数")) {
            c.type = SchemaColumn::Type::Float;
        } else if (type == QStringLiteral("整数")) {
            c.type = SchemaColumn::Type::Integer;
        } else {
            // Any other type word is taken as text, and only here is the width parsed. A widths
            // list that is too short yields an empty string, which is refused like any other
            // non-number.
            bool ok = false;
            const QString width = definitions.widths.value(i);
            c.rawWidth = width.trimmed().toInt(&ok);
            if (!ok)
                throw SchemaIniError(QStringLiteral("'%1' 不是有效的整数").arg(width));
        }
        columns << c;
    }
    writeSection(file, sectionLines(file, columns));
}

QStringList SchemaIniWriter::testAll()
{
    requireSeparator();
    const QStringList all = files();
    // Each file is a complete rewrite of schema.ini. If one throws, the sections written before it
    // remain.
    for (const QString &f : all)
        ztestzdnum(f);
    return all;
}

// The type words must match those ztestzdnum1 compares with, since an unknown word would turn a
// number column into text. Text columns without a known size get 255.
FieldDefinitions definitionsOf(const QString &folder, const QString &file)
{
    FieldDefinitions d;
    sources::TextSource source(folder);
    for (const sources::Column &c : source.columns(sectionName(file))) {
        d.names << c.name;
        if (c.type == sources::ValueType::Number) {
            d.types << QStringLiteral("浮点数");
            d.widths << QStringLiteral("8");
        } else if (c.type == sources::ValueType::Integer) {
            d.types << QStringLiteral("整数");
            d.widths << QStringLiteral("4");
        } else {
            d.types << QStringLiteral("字符");
            d.widths << QString::number(c.size > 0 ? c.size : 255);
        }
    }
    return d;
}

} // namespace ad::import
