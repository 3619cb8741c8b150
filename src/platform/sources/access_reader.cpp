/*
 * Runs a reader that opens an Access database and writes either its table catalog or the rows of
 * one table to an output file as a QDataStream. runAccessReader() picks the writer from the
 * arguments and turns failures into an exit code plus a message file. readAccessCatalog() is the
 * counterpart of writeAccessCatalog(), so the two must agree on field order, integer widths and
 * stream version.
 */
#include "platform/sources/access_reader.h"

#include "platform/sources/jet_file.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>

#include <new>

namespace ad::sources {

namespace {

constexpr quint32 kCatalogMagic = 0x41444331;  // "ADC1"
// One mark goes before each row and the end mark after the last, so the row count need not be
// known beforehand. A stream without the end mark was cut short.
constexpr quint8 kRowMark = 1, kEndMark = 0;

// The encoding of Qt types depends on the stream version; pinning it keeps writer and reader alike
// even if they are built with different Qt releases.
void prepare(QDataStream &s) { s.setVersion(QDataStream::Qt_6_4); }

// The casts fix each number at 32 bits in the stream. Order and widths must match the operator>>
// below.
QDataStream &operator<<(QDataStream &s, const Column &c)
{
    return s << c.name << qint32(c.type) << c.nativeType << qint32(c.size) << qint32(c.decimals);
}

QDataStream &operator>>(QDataStream &s, Column &c)
{
    qint32 type = 0, size = 0, decimals = 0;
    s >> c.name >> type >> c.nativeType >> size >> decimals;
    c.type = ValueType(type);
    c.size = size;
    c.decimals = decimals;
    return s;
}

} // namespace

void writeAccessCatalog(QIODevice &out, DataSource &source)
{
    QDataStream s(&out);
    prepare(s);
    const QStringList names = source.tables();
    s << kCatalogMagic << qint32(names.size());
    for (const QString &name : names) {
        const QVector<Column> cols = source.columns(name);
        s << name << qint64(source.rowCount(name)) << qint32(cols.size());
        for (const Column &c : cols)
            s << c;
    }
}

// Returns the tables in the order written, or throws SourceError; a partial list is never
// returned. A count of 0 gives an empty list.
QVector<AccessTableInfo> readAccessCatalog(QIODevice &in)
{
    QDataStream s(&in);
    prepare(s);
    quint32 magic = 0;
    qint32 count = 0;
    s >> magic >> count;
    if (magic != kCatalogMagic || count < 0)
        throw SourceError(QStringLiteral("Access 读取程序返回的表目录无法识别"));
    QVector<AccessTableInfo> tables;
    // The count comes from the stream, so the status is tested on each round: if 1000 tables are
    // announced but the data ends in the third, the loop stops there. The half-read entry is
    // discarded by the throw below.
    for (qint32 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
        AccessTableInfo t;
        qint32 columns = 0;
        s >> t.name >> t.rows >> columns;
        for (qint32 c = 0; c < columns && s.status() == QDataStream::Ok; ++c) {
            Column col;
            s >> col;
            t.columns << col;
        }
        tables << t;
    }
    if (s.status() != QDataStream::Ok)
        throw SourceError(QStringLiteral("Access 读取程序返回的表目录不完整"));
    return tables;
}

void writeAccessRows(QIODevice &out, DataSource &source, const QString &table)
{
    QDataStream s(&out);
    prepare(s);
    auto cursor = source.open(table);
    while (cursor->next())
        s << kRowMark << cursor->row();
    s << kEndMark;
}

// Takes "catalog", file, output or "rows", file, table, output. Returns 0 on success, 2 for
// unusable arguments and 3 after a failure whose text goes to the output path plus ".msg".
int runAccessReader(const QStringList &given)
{
    // "--fd=N": the file is the one open at N, opened and checked by the
    // program that started the reader.
    QStringList arguments = given;
    int descriptor = -1;
    for (int i = 0; i < arguments.size(); ++i)
        if (arguments[i].startsWith("--fd=")) {
            bool ok = false;
            // takeAt() removes the option, so the size checks below see the same count with or
            // without it. mid(5) skips "--fd=", and an empty or non-numeric rest ends in 2.
            descriptor = arguments.takeAt(i).mid(5).toInt(&ok);
            if (!ok || descriptor < 0)
                return 2;
            break;
        }
    const bool catalog = arguments.size() == 3 && arguments[0] == "catalog";
    const bool rows = arguments.size() == 4 && arguments[0] == "rows";
    if (!catalog && !rows)
        return 2;
    const QString outPath = arguments.last();
    QFile out(outPath);
    const auto refuse = [&](const QString &why) {
        QFile msg(outPath + ".msg");
        if (msg.open(QIODevice::WriteOnly | QIODevice::Truncate))
            msg.write(why.toUtf8());
        return 3;
    };
    try {
        // Opened before the output, so a database that is refused here leaves an existing output
        // file untouched.
        JetFile jet(arguments[1], descriptor);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw SourceError(QStringLiteral("无法写入临时文件 %1").arg(outPath));
        if (catalog)
            writeAccessCatalog(out, jet);
        else
            writeAccessRows(out, jet, arguments[2]);
        // Pushes out buffered data while a failure can still be reported; 0 is returned only after
        // that.
        if (!out.flush())
            throw SourceError(QStringLiteral("无法写入临时文件 %1").arg(outPath));
        return 0;
    } catch (const SourceError &e) {
        return refuse(e.message());
    } catch (const std::bad_alloc &) {
        // The reader runs under an address-space bound: a file asking for
        // more is damaged, and the caller names it.
        return refuse(QStringLiteral("读取时所需内存超出限制，文件可能已损坏"));
    }
}

} // namespace ad::sources
