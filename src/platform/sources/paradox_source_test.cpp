#include "platform/sources/paradox_source.h"
#include "platform/sys/encoding.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

using namespace ad::sources;

namespace {

// Builds a Paradox 7 data table byte by byte: header, field list, names,
// then a chain of 1 KB data blocks.
struct PxField {
    uchar type;
    uchar size;
    QString name;
};

void put16(QByteArray &b, int off, quint16 v) { b[off] = char(v & 0xFF); b[off + 1] = char(v >> 8); }
void put32(QByteArray &b, int off, quint32 v) { for (int i = 0; i < 4; ++i) b[off + i] = char((v >> (8 * i)) & 0xFF); }

QByteArray pxInteger(qint64 v, int n)
{
    quint64 u = quint64(v) ^ (quint64(1) << (8 * n - 1));
    QByteArray b(n, '\0');
    for (int i = n - 1; i >= 0; --i, u >>= 8)
        b[i] = char(u & 0xFF);
    return b;
}

QByteArray pxDouble(double d)
{
    quint64 bits;
    std::memcpy(&bits, &d, 8);
    QByteArray b(8, '\0');
    for (int i = 7; i >= 0; --i, bits >>= 8)
        b[i] = char(bits & 0xFF);
    if (d >= 0)
        b[0] = char(uchar(b[0]) ^ 0x80);
    else
        for (char &c : b)
            c = char(~c);
    return b;
}

QByteArray pxDate(const QDate &d) { return pxInteger(d.toJulianDay() - 1721425, 4); }

QByteArray pxText(const QString &s, int size) { return ad::sys::toGb18030(s).leftJustified(size, '\0', true); }

QByteArray buildTable(const QVector<PxField> &fields, const QVector<QByteArray> &records, int perBlock = 2,
                      int codePage = 936)
{
    const int headerSize = 0x800, blockSize = 0x400;
    int recordSize = 0;
    for (const auto &f : fields)
        recordSize += f.size;
    const int blocks = records.isEmpty() ? 0 : int((records.size() + perBlock - 1) / perBlock);
    QByteArray b(headerSize, '\0');
    put16(b, 0, quint16(recordSize));
    put16(b, 2, headerSize);
    b[4] = 2;  // non-indexed data table
    b[5] = 1;  // 1 KB blocks
    put32(b, 6, quint32(records.size()));
    put16(b, 0x0A, quint16(blocks));
    put16(b, 0x0C, quint16(blocks));
    put16(b, 0x0E, blocks ? 1 : 0);
    put16(b, 0x10, quint16(blocks));
    put16(b, 0x21, quint16(fields.size()));
    b[0x39] = 0x0C;  // Paradox 7
    put16(b, 0x6A, quint16(codePage));
    int pos = 0x78;
    for (const auto &f : fields) {
        b[pos++] = char(f.type);
        b[pos++] = char(f.size);
    }
    pos += 4 + 4 * fields.size();
    const QByteArray tableName = "TEST.DB";
    b.replace(pos, tableName.size(), tableName);
    pos += 261;
    for (const auto &f : fields) {
        const QByteArray n = ad::sys::toGb18030(f.name);
        b.replace(pos, n.size(), n);
        pos += n.size() + 1;
    }
    for (int blk = 0; blk < blocks; ++blk) {
        QByteArray block(blockSize, '\0');
        const int first = blk * perBlock;
        const int count = qMin(perBlock, int(records.size()) - first);
        put16(block, 0, blk + 1 < blocks ? blk + 2 : 0);
        put16(block, 2, blk);
        put16(block, 4, quint16((count - 1) * recordSize));
        for (int i = 0; i < count; ++i)
            block.replace(6 + i * recordSize, recordSize, records[first + i]);
        b += block;
    }
    return b;
}

const QVector<PxField> kFields = {
    {0x01, 10, "KMBH"}, {0x01, 20, QStringLiteral("摘要")}, {0x06, 8, "JE"}, {0x02, 4, "RQ"},
    {0x04, 4, "PZBH"},  {0x03, 2, "FLH"}, {0x09, 1, "JZ"}, {0x05, 8, "HL"}, {0x15, 8, "SJ"},
};

QByteArray record(const QString &kmbh, const QString &zy, double je, QDate rq, qint64 pzbh, int flh, bool jz)
{
    QDateTime ts(QDate(2023, 3, 1), QTime(8, 30, 15));
    const double ms = double(ts.date().toJulianDay() - 1721425) * 86400000.0 + ts.time().msecsSinceStartOfDay();
    return pxText(kmbh, 10) + pxText(zy, 20) + pxDouble(je) + (rq.isValid() ? pxDate(rq) : QByteArray(4, '\0'))
           + pxInteger(pzbh, 4) + pxInteger(flh, 2) + QByteArray(1, char(jz ? 0x81 : 0x80)) + pxDouble(6.8)
           + pxDouble(ms);
}

QByteArray sampleTable()
{
    return buildTable(kFields, {
                                   record("1001", QStringLiteral("提取现金"), 1500.25, QDate(2023, 1, 5), 1, 1, true),
                                   record("1002", QStringLiteral("银行付款"), -320.5, QDate(2023, 12, 31), -7, -2, false),
                                   record("2202", QStringLiteral("应付账款"), 0.0, {}, 70000, 300, false),
                               });
}

QVector<QVariantList> readAll(const ParadoxTable &t)
{
    QVector<QVariantList> rows;
    auto c = t.cursor();
    while (c->next())
        rows << c->row();
    return rows;
}

} // namespace

TEST(ParadoxTable, DecodesEveryCoveredFieldTypeAcrossABlockChain)
{
    ParadoxTable t(sampleTable(), "TEST.DB");
    ASSERT_EQ(t.columns().size(), kFields.size());
    EXPECT_EQ(t.columns()[1].name, QStringLiteral("摘要"));
    EXPECT_EQ(t.columns()[2].type, ValueType::Number);
    EXPECT_EQ(t.columns()[3].type, ValueType::Date);

    const auto rows = readAll(t);
    ASSERT_EQ(rows.size(), 3) << "two records in block 1, one in block 2";
    EXPECT_EQ(rows[0][0].toString(), "1001");
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("提取现金"));
    EXPECT_DOUBLE_EQ(rows[0][2].toDouble(), 1500.25);
    EXPECT_EQ(rows[0][3].toDate(), QDate(2023, 1, 5));
    EXPECT_EQ(rows[0][4].toLongLong(), 1);
    EXPECT_EQ(rows[0][6].toBool(), true);
    EXPECT_DOUBLE_EQ(rows[0][7].toDouble(), 6.8);
    EXPECT_EQ(rows[0][8].toDateTime(), QDateTime(QDate(2023, 3, 1), QTime(8, 30, 15)));
    EXPECT_DOUBLE_EQ(rows[1][2].toDouble(), -320.5);
    EXPECT_EQ(rows[1][3].toDate(), QDate(2023, 12, 31));
    EXPECT_EQ(rows[1][4].toLongLong(), -7);
    EXPECT_EQ(rows[1][5].toLongLong(), -2);
    EXPECT_EQ(rows[1][6].toBool(), false);
    EXPECT_DOUBLE_EQ(rows[2][2].toDouble(), 0.0) << "zero is a value, not NULL";
    EXPECT_FALSE(rows[2][3].isValid()) << "all-zero date bytes are NULL";
    EXPECT_EQ(rows[2][4].toLongLong(), 70000);
}

TEST(ParadoxTable, EmptyTableHasColumnsAndNoRows)
{
    ParadoxTable t(buildTable(kFields, {}), "EMPTY.DB");
    EXPECT_EQ(t.columns().size(), kFields.size());
    EXPECT_TRUE(readAll(t).isEmpty());
}

TEST(ParadoxTable, RefusesWhatItDoesNotCoverWithAClearMessage)
{
    struct Case {
        const char *what;
        QByteArray bytes;
        const char *expected;
    };
    QByteArray encrypted = sampleTable();
    encrypted[0x25] = 0x11;
    QByteArray index = sampleTable();
    index[4] = 1;  // primary index file (.PX)
    QByteArray bcd = buildTable({{0x01, 4, "A"}, {0x17, 17, "AMT"}}, {QByteArray(21, '\x01')});
    // A memo whose text (40 bytes) is longer than its 5-byte leader lives in the .MB file.
    QByteArray memoRec = pxText("x", 4) + QByteArray("hello") + QByteArray(4, '\0') + QByteArray("\x28\0\0\0", 4) + QByteArray(2, '\0');
    QByteArray memo = buildTable({{0x01, 4, "A"}, {0x0C, 15, "BZ"}}, {memoRec});
    Case cases[] = {
        {"encrypted", encrypted, "不支持"},
        {"index file", index, "不支持"},
        {"BCD field", bcd, "不支持"},
        {"memo in .MB", memo, "不支持"},
    };
    for (const Case &c : cases) {
        try {
            ParadoxTable t(c.bytes, "X.DB");
            readAll(t);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const SourceError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.expected))) << c.what << ": " << e.what();
        }
    }
}

TEST(ParadoxTable, ShortMemoIsReadFromItsLeader)
{
    QByteArray memoRec = pxText("1001", 4) + ad::sys::toGb18030(QStringLiteral("备注")) + QByteArray(1, '\0')
                         + QByteArray(4, '\0') + QByteArray("\x04\0\0\0", 4) + QByteArray(2, '\0');
    ParadoxTable t(buildTable({{0x01, 4, "A"}, {0x0C, 15, "BZ"}}, {memoRec}), "M.DB");
    const auto rows = readAll(t);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("备注"));
}

TEST(ParadoxTable, DamagedHeadersAndBlocksGiveAMessageNotACrash)
{
    const QByteArray good = sampleTable();
    // Every truncation point.
    for (int len = 0; len < good.size(); len += 7) {
        try {
            ParadoxTable t(good.left(len), "T.DB");
            readAll(t);
            // Cutting only unused block space may still read.
        } catch (const SourceError &) {
        }
    }
    // A block chain pointing back to itself.
    QByteArray loop = good;
    put16(loop, 0x800, 1);
    EXPECT_THROW(readAll(ParadoxTable(loop, "L.DB")), SourceError);
    // Random garbage in the header and the block headers, deterministic seed.
    QRandomGenerator rng(20231231);
    for (int round = 0; round < 3000; ++round) {
        QByteArray bad = good;
        const int flips = 1 + int(rng.bounded(4));
        for (int i = 0; i < flips; ++i) {
            const bool inBlock = rng.bounded(3) == 0;
            const int off = inBlock ? 0x800 + int(rng.bounded(2)) * 0x400 + int(rng.bounded(6)) : int(rng.bounded(0x200));
            bad[off] = char(rng.bounded(256));
        }
        try {
            ParadoxTable t(bad, "F.DB");
            readAll(t);
        } catch (const SourceError &e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
}

TEST(ParadoxSource, ListsAndReadsTablesOfAFolder)
{
    QTemporaryDir dir;
    QFile f(dir.path() + "/KMK.DB");
    f.open(QIODevice::WriteOnly);
    f.write(sampleTable());
    f.close();
    ParadoxSource src(dir.path());
    EXPECT_EQ(src.tables(), QStringList{"KMK"});
    EXPECT_EQ(src.rowCount("kmk"), 3);
    EXPECT_THROW(src.open("NONE"), SourceError);
}
