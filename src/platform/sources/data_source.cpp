/*
 * Picks the reader for a client source and supplies the behaviour all readers share. A caller
 * turns a name into a Kind, openSource builds the matching DataSource, and its open() yields a
 * RowCursor that is stepped with next() before values are read. The default counts and table
 * searches here rest on those virtual calls alone. The free functions turn client text into
 * numbers, values into display text, and rows of a merged table back into their place in the
 * client's files.
 */
#include "platform/sources/data_source.h"

#include <QRegularExpression>
#include <cmath>

#include "platform/sources/access_source.h"
#include "platform/sources/dbase_source.h"
#include "platform/sources/folder_source.h"
#include "platform/sources/odbc_source.h"
#include "platform/sources/paradox_source.h"
#include "platform/sources/sqlite_source.h"
#include "platform/sources/text_source.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>

namespace ad::sources {

SourceError::SourceError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

namespace {
struct KindName {
    Kind kind;
    const char *name;
};
// Serves both directions of the lookup: a kind without an entry here gets an empty name and cannot
// be chosen by name.
constexpr KindName kKindNames[] = {
    {Kind::Access, "access"}, {Kind::Dbase, "dbase"}, {Kind::Paradox, "paradox"},
    {Kind::Folder, "folder"}, {Kind::Text, "text"},   {Kind::Odbc, "odbc"},
};
} // namespace

std::optional<Kind> kindFromName(const QString &name)
{
    for (const auto &k : kKindNames)
        if (name.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
            return k.kind;
    return std::nullopt;
}

QString kindName(Kind kind)
{
    for (const auto &k : kKindNames)
        if (k.kind == kind)
            return QString::fromLatin1(k.name);
    return {};
}

QVariantList RowCursor::row() const
{
    QVariantList values;
    values.reserve(columnCount());
    for (int i = 0; i < columnCount(); ++i)
        values << value(i);
    return values;
}

bool RowCursor::plainText(int, std::string &) const { return false; }
bool RowCursor::plainNumber(int, double *) const { return false; }

// Makes a full pass over the table, so rows the cursor passes over are not counted and a read
// error ends the count by exception.
qint64 DataSource::rowCount(const QString &table)
{
    auto cursor = open(table);
    qint64 n = 0;
    while (cursor->next())
        ++n;
    return n;
}

// Counts each table in full through the virtual rowCount(); one table that throws ends the whole
// list.
QStringList DataSource::nonEmptyTables()
{
    QStringList result;
    for (const QString &t : tables())
        if (rowCount(t) > 0)
            result << t;
    return result;
}

// Where two names differ only in letter case, the earlier one in tables() wins.
QString DataSource::findTable(const QString &name)
{
    for (const QString &t : tables())
        if (t.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    return {};
}

std::unique_ptr<DataSource> openSource(Kind kind, const QString &location, const Login &login)
{
    if (location.trimmed().isEmpty())
        throw SourceError(QStringLiteral("没有指定数据路径"));
    switch (kind) {
    case Kind::Access:
        if (SqliteSource::isSqliteFile(location))
            return std::make_unique<SqliteSource>(location);
        return std::make_unique<AccessSource>(location);
    case Kind::Dbase:
        return std::make_unique<DbaseSource>(location);
    case Kind::Paradox:
        return std::make_unique<ParadoxSource>(location);
    case Kind::Folder:
        return std::make_unique<FolderSource>(location);
    case Kind::Text:
        return std::make_unique<TextSource>(location);
    case Kind::Odbc:
        return std::make_unique<OdbcSource>(location, login);
    }
    // Reached only by a value outside the enumeration, since every Kind returns above.
    throw SourceError(QStringLiteral("未知的数据源类型"));
}

std::optional<double> readClientNumber(const QString &text)
{
    QString s;
    s.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Full-width digits keep their order, so U+FF13 less U+FF10 plus '0' gives '3'.
        if (u >= 0xFF10 && u <= 0xFF19)
            s += QChar(u - 0xFF10 + '0');
        else if (u == 0xFF0E)
            s += '.';
        else if (u == 0xFF0C)
            s += ',';
        else if (u == 0xFF0D || u == 0x2212)
            s += '-';
        else if (u == 0xFF0B)
            s += '+';
        else if (u == 0x3000 || u == 0x00A0 || u == 0x202F)
            s += ' ';
        else
            s += c;
    }
    s = s.trimmed();
    static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    // The back reference holds every later separator to the first one: "1,234,567" matches, "1,234
    // 567" and "1234,567" do not.
    static const QRegularExpression grouped(QStringLiteral("^[+-]?\\d{1,3}(([, ])\\d{3})(\\2\\d{3})*(\\.\\d*)?$"));
    if (!plain.match(s).hasMatch()) {
        if (!grouped.match(s).hasMatch())
            return std::nullopt;
        s.remove(',').remove(' ');
    }
    bool ok = false;
    const double d = s.toDouble(&ok);
    // "1e999" has the form of a number but overflows a double, and is refused here.
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

QString displayText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString("yyyy-MM-dd");
    case QMetaType::QDateTime:
        return value.toDateTime().toString("yyyy-MM-dd hh:mm:ss");
    case QMetaType::QTime:
        return value.toTime().toString("hh:mm:ss");
    case QMetaType::Double: {
        QString s = QString::number(value.toDouble(), 'f', 6);
        // The test for a point keeps whole-number zeros: "1200.000000" shrinks to "1200." and then
        // "1200", where it stops.
        while (s.contains('.') && (s.endsWith('0') || s.endsWith('.')))
            s.chop(1);
        // A tiny negative such as -0.0000001 rounds to "-0.000000" and is cut to "-0".
        return s == "-0" ? QStringLiteral("0") : s;
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return value.toString();
    }
}

const OriginRun *findOrigin(const QVector<OriginRun> &runs, qint64 row, int *at)
{
    // Rows come in order: the run of the last row or the next one, mostly.
    if (*at < 0 || *at >= runs.size() || row < runs[*at].firstRow || row > runs[*at].lastRow) {
        // Finds the first run starting after the row; the one before it is the only candidate.
        // With runs 1–5 and 9–12, row 7 lands on 1–5, lies past its end and so has no origin.
        const auto it = std::upper_bound(runs.cbegin(), runs.cend(), row,
                                         [](qint64 r, const OriginRun &run) { return r < run.firstRow; });
        *at = it == runs.cbegin() ? -1 : int(it - runs.cbegin()) - 1;
        if (*at >= 0 && row > runs[*at].lastRow)
            *at = -1;
    }
    return *at < 0 ? nullptr : &runs[*at];
}

void addOrigin(QVector<OriginRun> &runs, qint64 row, const QString &file, qint64 at)
{
    // A row without a known position is left as a gap between runs.
    if (at <= 0)
        return;
    if (!runs.isEmpty()) {
        OriginRun &last = runs.last();
        // A run grows only while row and position advance together: rows 1–3 read from 10 on take
        // row 4 at 13, but at 15 a new run starts. Rows must be added in ascending order, as
        // findOrigin searches by first row.
        if (last.lastRow + 1 == row && last.file == file && last.first + (row - last.firstRow) == at) {
            last.lastRow = row;
            return;
        }
    }
    runs.push_back({row, row, file, at});
}

} // namespace ad::sources
