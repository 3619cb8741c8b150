#include "platform/sources/paradox_source.h"
#include "platform/sources/source_test_support.h"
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

const QVector<ParadoxField> kFields = {
    {0x01, 10, "KMBH"}, {0x01, 20, QStringLiteral("摘要")}, {0x06, 8, "JE"}, {0x02, 4, "RQ"},
    {0x04, 4, "PZBH"},  {0x03, 2, "FLH"}, {0x09, 1, "JZ"}, {0x05, 8, "HL"}, {0x15, 8, "SJ"},
};

QByteArray record(const QString &kmbh, const QString &zy, double je, QDate rq, qint64 pzbh, int flh, bool jz)
{
    QDateTime ts(QDate(2023, 3, 1), QTime(8, 30, 15));
    const double ms = double(ts.date().toJulianDay() - 1721425) * 86400000.0 + ts.time().msecsSinceStartOfDay();
    return paradoxText(kmbh, 10) + paradoxText(zy, 20) + paradoxDouble(je) + (rq.isValid() ? paradoxDate(rq) : QByteArray(4, '\0'))
           + paradoxInteger(pzbh, 4) + paradoxInteger(flh, 2) + QByteArray(1, char(jz ? 0x81 : 0x80)) + paradoxDouble(6.8)
           + paradoxDouble(ms);
}

QByteArray sampleTable()
{
    return paradoxTable(kFields, {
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
    ParadoxTable t(paradoxTable(kFields, {}), "EMPTY.DB");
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
    QByteArray bcd = paradoxTable({{0x01, 4, "A"}, {0x17, 17, "AMT"}}, {QByteArray(21, '\x01')});
    // A memo whose text (40 bytes) is longer than its 5-byte leader lives in the .MB file.
    QByteArray memoRec = paradoxText("x", 4) + QByteArray("hello") + QByteArray(4, '\0') + QByteArray("\x28\0\0\0", 4) + QByteArray(2, '\0');
    QByteArray memo = paradoxTable({{0x01, 4, "A"}, {0x0C, 15, "BZ"}}, {memoRec});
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
    QByteArray memoRec = paradoxText("1001", 4) + ad::sys::toGb18030(QStringLiteral("备注")) + QByteArray(1, '\0')
                         + QByteArray(4, '\0') + QByteArray("\x04\0\0\0", 4) + QByteArray(2, '\0');
    ParadoxTable t(paradoxTable({{0x01, 4, "A"}, {0x0C, 15, "BZ"}}, {memoRec}), "M.DB");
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
    loop[0x800] = 1;  // block 1's next block is itself
    loop[0x801] = 0;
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

// A table of many blocks is read from its file a block at a time: every
// record in chain order, and a chain running past the end of a cut file
// ends in a message naming it.
TEST(ParadoxSource, ReadsATableOfManyBlocksFromItsFile)
{
    QVector<QByteArray> records;
    for (int i = 0; i < 3000; ++i)
        records << record(QString::number(100000 + i), QStringLiteral("摘要%1").arg(i), i * 1.25, QDate(2023, 1, 1).addDays(i % 365),
                          i, i % 100, i % 2);
    const QByteArray table = paradoxTable(kFields, records, 7);  // 429 blocks
    QTemporaryDir dir;
    const auto write = [&](const QByteArray &bytes) {
        QFile f(dir.path() + "/PZ.DB");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    write(table);
    ParadoxSource src(dir.path());
    EXPECT_EQ(src.columns("PZ").size(), kFields.size());
    auto c = src.open("PZ");
    int n = 0;
    while (c->next()) {
        ASSERT_EQ(c->value(0).toString(), QString::number(100000 + n));
        ASSERT_EQ(c->value(1).toString(), QStringLiteral("摘要%1").arg(n));
        ASSERT_DOUBLE_EQ(c->value(2).toDouble(), n * 1.25);
        ++n;
    }
    EXPECT_EQ(n, records.size());

    write(table.left(table.size() - 3 * 0x400));
    try {
        auto cut = ParadoxSource(dir.path()).open("PZ");
        while (cut->next()) {
        }
        ADD_FAILURE() << "a cut file must be reported";
    } catch (const SourceError &e) {
        // The header's block count is more than the cut file holds.
        EXPECT_TRUE(e.message().contains(QStringLiteral("PZ.DB 的文件头数据块数为 429，但文件只能容纳 426 块"))) << e.what();
    }
}

// A header claiming more records or blocks than the file can hold is
// refused by name when the table is opened, not read as if the rows that
// happen to be there were all of them.
TEST(ParadoxSource, RefusesAHeaderWhoseCountsAreNotWhatTheFileHolds)
{
    const QByteArray good = sampleTable();  // 3 records, 2 blocks of 1 KB
    const auto patched = [&](quint32 records, quint16 blocks) {
        QByteArray b = good;
        for (int i = 0; i < 4; ++i)
            b[6 + i] = char((records >> (8 * i)) & 0xFF);
        b[0x0C] = char(blocks & 0xFF);
        b[0x0D] = char(blocks >> 8);
        return b;
    };
    const struct {
        quint32 records;
        quint16 blocks;
        const char *said;  // empty: read whole
    } cases[] = {
        {1000000, 65535, "文件头数据块数为 65535，但文件只能容纳 2 块"},
        {1000000, 2, "文件头记录数为 1000000，但文件只能容纳"},
        {3, 65535, "文件头数据块数为 65535"},
        {3, 3, "文件头数据块数为 3，但文件只能容纳 2 块"},
        // Counts the file could hold, but not those its blocks hold.
        {5, 2, "文件头记录数为 5，但数据块中有 3 条记录"},
        {2, 2, "文件头记录数为 2，但数据块中有 3 条记录"},
        {0, 2, "文件头记录数为 0，但数据块中有 3 条记录"},
        {3, 2, ""},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        QFile f(dir.path() + "/LIE.DB");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(patched(c.records, c.blocks));
        f.close();
        const std::string what = std::to_string(c.records) + " records in " + std::to_string(c.blocks) + " blocks";
        try {
            auto cursor = ParadoxSource(dir.path()).open("LIE");
            int rows = 0;
            while (cursor->next())
                ++rows;
            EXPECT_STREQ(c.said, "") << what << " read " << rows << " rows";
            EXPECT_EQ(rows, 3) << what;
        } catch (const SourceError &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("LIE.DB"))) << what << ": " << e.what();
            EXPECT_TRUE(*c.said && e.message().contains(QString::fromUtf8(c.said))) << what << ": " << e.what();
        }
    }
}
