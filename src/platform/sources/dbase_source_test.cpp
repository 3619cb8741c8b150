/*
 * Builds small .DBF files with shapelib in temporary folders and reads them back through
 * DbaseSource, FolderSource or a cursor on one file, checking values, nulls, code pages, memos and
 * error messages. A table handle has to be closed before the file is read or patched, because
 * closing writes out the last record and the header. Content that shapelib cannot produce, such as
 * a NUL inside a field or a false header length, is put in afterwards as raw bytes. Shapelib
 * counts records from 0, error messages count from 1, and rows read back skip deleted records, so
 * one record can carry three different numbers.
 */
#include "platform/sources/dbase_source.h"
#include "platform/sources/folder_source.h"
#include "platform/sys/encoding.h"

#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <cstring>
#include <optional>
#include <gtest/gtest.h>
#include <shapefil.h>

using namespace ad::sources;

namespace {

// Hashing the whole content lets a test compare a file before and after reading, and so show that
// opening it as a source changed no byte.
QByteArray fileHash(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Stores the bytes as given, with none of shapelib's number formatting, so a test controls exactly
// what the field holds. Text shorter than the field is set at its left and filled with blanks,
// which is why callers right-justify numbers themselves. The length is taken up to the first NUL,
// so content with a NUL inside needs another way in. The cast is there because shapelib's
// parameter is not const.
void writeRaw(DBFHandle h, int row, int field, const char *text)
{
    DBFWriteAttributeDirectly(h, row, field, const_cast<char *>(text));
}

// Overwrites one byte in place; ReadWrite without Truncate keeps the rest of the file. A failed
// ASSERT here leaves only this helper, not the test that called it.
void patchByte(const QString &path, qint64 offset, char value)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(offset);
    f.write(&value, 1);
}

// A voucher table as a Chinese accounting package writes it: GBK text, a
// money column written as decimal text, a date and a logical field; the
// second record is deleted.
QString writeVouchers(const QString &folder, const char *codePage = "LDID/122")
{
    const QString path = folder + "/PZK.dbf";
    // With a name of the form LDID/n shapelib puts n into the header's language-driver byte, so
    // the table names its code page itself and needs no .cpg file.
    DBFHandle h = DBFCreateEx(QFile::encodeName(path).constData(), codePage);
    DBFAddField(h, "KMBH", FTString, 10, 0);
    DBFAddField(h, "ZY", FTString, 40, 0);
    // Shapelib stores both FTDouble and FTInteger as type N; what tells them apart on reading is
    // the number of decimals, 2 here and 0 for PZBH.
    DBFAddField(h, "JFJE", FTDouble, 15, 2);
    // Dates and logicals are declared by their native type letter so that the descriptor holds
    // exactly D and L.
    DBFAddNativeFieldType(h, "PZRQ", 'D', 8, 0);
    DBFAddNativeFieldType(h, "JZ", 'L', 1, 0);
    DBFAddField(h, "PZBH", FTInteger, 6, 0);
    struct Row {
        const char *kmbh;
        QString zy;
        const char *je;
        const char *rq;
        const char *jz;
        const char *pzbh;
    } rows[] = {
        {"1001", QStringLiteral("提取备用金"), "-580000.13", "20230105", "T", "1"},
        {"1002", QStringLiteral("作废"), "1.00", "20230106", "F", "2"},
        {"6001", QStringLiteral("销售𠀾商品"), "2.68", "00000000", "F", ""},
    };
    // The row counter is also shapelib's record index: writing to the index just past the last
    // record appends a new one, so rows have to be written in order.
    int r = 0;
    for (const Row &row : rows) {
        DBFWriteStringAttribute(h, r, 0, row.kmbh);
        DBFWriteStringAttribute(h, r, 1, ad::sys::toGb18030(row.zy).constData());
        writeRaw(h, r, 2, QByteArray(row.je).rightJustified(15, ' ').constData());
        writeRaw(h, r, 3, row.rq);
        writeRaw(h, r, 4, row.jz);
        writeRaw(h, r, 5, QByteArray(row.pzbh).rightJustified(6, ' ').constData());
        ++r;
    }
    // Deleting only sets the record's flag. The bytes stay in the file and the header still counts
    // 3 records, while a reader should give 2.
    DBFMarkRecordDeleted(h, 1, 1);
    DBFClose(h);
    return path;
}

// Collects the live rows in file order. A SourceError from open() or from next() passes through to
// the caller, so the damage tests can expect it from this one call.
QVector<QVariantList> readAll(DataSource &src, const QString &table)
{
    QVector<QVariantList> rows;
    auto c = src.open(table);
    while (c->next())
        rows << c->row();
    return rows;
}

} // namespace

TEST(DbaseSource, ReadsTypedValuesDecodesGbkAndSkipsDeletedRecords)
{
    QTemporaryDir dir;
    writeVouchers(dir.path());
    DbaseSource src(dir.path());
    EXPECT_EQ(src.tables(), QStringList{"PZK"});

    // The table is listed as PZK but asked for in lower case: names are matched without regard to
    // case.
    const auto cols = src.columns("pzk");
    ASSERT_EQ(cols.size(), 6);
    EXPECT_EQ(cols[2].type, ValueType::Number);
    EXPECT_EQ(cols[2].size, 15);
    EXPECT_EQ(cols[2].decimals, 2);
    EXPECT_EQ(cols[3].type, ValueType::Date);
    EXPECT_EQ(cols[5].type, ValueType::Integer);

    const auto rows = readAll(src, "PZK");
    // Three records were written and the middle one deleted, so rows[1] below is the third record,
    // the one with the empty date and the blank number.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(src.rowCount("PZK"), 2);
    EXPECT_EQ(rows[0][0].toString(), "1001");
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("提取备用金"));
    EXPECT_DOUBLE_EQ(rows[0][2].toDouble(), -580000.13);
    EXPECT_EQ(rows[0][3].toDate(), QDate(2023, 1, 5));
    EXPECT_EQ(rows[0][4].toBool(), true);
    EXPECT_EQ(rows[0][5].toLongLong(), 1);
    // A character beyond the BMP survives GB18030's four-byte form.
    EXPECT_EQ(rows[1][1].toString(), QStringLiteral("销售𠀾商品"));
    EXPECT_FALSE(rows[1][3].isValid()) << "empty date 00000000 is NULL";
    EXPECT_FALSE(rows[1][5].isValid()) << "blank number is NULL";
}

TEST(DbaseSource, ProductionIndexFlagWithoutMdxIsReadWithoutTouchingTheFile)
{
    QTemporaryDir dir;
    const QString path = writeVouchers(dir.path());
    // Byte 28 of the header holds the production index flag. Setting it announces an .MDX file
    // that does not exist, which must neither stop the reading nor cause one to be created.
    patchByte(path, 28, 0x01);
    const QByteArray before = fileHash(path);
    DbaseSource src(dir.path());
    EXPECT_EQ(readAll(src, "PZK").size(), 2);
    EXPECT_EQ(fileHash(path), before);
    EXPECT_FALSE(QFile::exists(dir.path() + "/PZK.MDX"));
}

TEST(DbaseSource, HonoursTheCodePageOfTheHeaderAndOfACpgFile)
{
    QTemporaryDir dir;
    // Big5 language driver: the same bytes must be read as Big5, not GBK.
    const QString path = dir.path() + "/B5.dbf";
    // Driver 120 stands for Big5. Shapelib does not convert text, so the bytes must be encoded by
    // the test to agree with the header.
    DBFHandle h = DBFCreateEx(QFile::encodeName(path).constData(), "LDID/120");
    DBFAddField(h, "MC", FTString, 20, 0);
    QStringEncoder big5("Big5");
    DBFWriteStringAttribute(h, 0, 0, QByteArray(big5(QStringLiteral("會計科目"))).constData());
    DBFClose(h);
    // A .cpg beside the table overrides the header.
    const QString u8 = dir.path() + "/U8.dbf";
    // The header says GBK while the text is written as UTF-8, so the right characters can come
    // back only if the .cpg file wins over the header.
    h = DBFCreateEx(QFile::encodeName(u8).constData(), "LDID/122");
    DBFAddField(h, "MC", FTString, 20, 0);
    DBFWriteStringAttribute(h, 0, 0, QStringLiteral("银行存款").toUtf8().constData());
    DBFClose(h);
    // The .cpg file belongs to the table by its base name, U8, so B5 in the same folder keeps the
    // code page of its own header.
    QFile cpg(dir.path() + "/U8.cpg");
    cpg.open(QIODevice::WriteOnly);
    cpg.write("UTF-8");
    cpg.close();

    DbaseSource src(dir.path());
    EXPECT_EQ(readAll(src, "B5")[0][0].toString(), QStringLiteral("會計科目"));
    EXPECT_EQ(readAll(src, "U8")[0][0].toString(), QStringLiteral("银行存款"));
}

namespace {

// BZ.dbf in `dir`: one record per memo block number (blank: no memo),
// codes 1001, 1002 …
void writeMemoTable(const QString &dir, const QList<QByteArray> &blocks)
{
    DBFHandle h = DBFCreateEx(QFile::encodeName(dir + "/BZ.dbf").constData(), "LDID/122");
    DBFAddField(h, "KMBH", FTString, 4, 0);
    // A memo field holds no text, only the number of the block in the memo file where the text
    // starts, written as ten right-justified characters. Ten blanks mean that the record has no
    // memo.
    DBFAddNativeFieldType(h, "BZ", 'M', 10, 0);
    for (int r = 0; r < blocks.size(); ++r) {
        DBFWriteStringAttribute(h, r, 0, QByteArray::number(1001 + r).constData());
        writeRaw(h, r, 1, blocks[r].rightJustified(10, ' ').constData());
    }
    DBFClose(h);
}

} // namespace

TEST(DbaseSource, ReadsMemoTextFromTheDbtFileAndSaysWhenItIsMissing)
{
    QTemporaryDir dir;
    writeMemoTable(dir.path(), {"1", ""});

    DbaseSource src(dir.path());
    // The error has to come from open() itself, before a row is asked for, so a copy cannot start
    // and then stop halfway.
    try {
        src.open("BZ");
        FAIL() << "a missing memo file must be reported";
    } catch (const SourceError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("备注文件 BZ.DBT"))) << e.what();
    }
    // An empty memo file has not even its header block: refused by name.
    QFile empty(dir.path() + "/BZ.DBT");
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    try {
        src.open("BZ");
        FAIL() << "an empty memo file must be reported";
    } catch (const SourceError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("备注文件 BZ.DBT 为空"))) << e.what();
    }

    // A .DBT file is made of 512-byte blocks. Block 0 is the header and starts with the number of
    // the next free block, here 2, so the memo of block 1 begins at offset 512.
    QByteArray dbt(512, '\0');
    dbt[0] = 2;
    // Two 0x1A bytes end a dBASE memo. They must not appear in the text that is read, nor may the
    // NULs that fill up the block.
    QByteArray memo = ad::sys::toGb18030(QStringLiteral("年末调整，见审计底稿")) + "\x1A\x1A";
    dbt += memo.leftJustified(512, '\0');
    QFile f(dir.path() + "/BZ.DBT");
    f.open(QIODevice::WriteOnly);
    f.write(dbt);
    f.close();
    // The same source object failed twice before the file was complete, so this also checks that
    // an earlier failure to open is not remembered.
    const auto rows = readAll(src, "BZ");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("年末调整，见审计底稿"));
    EXPECT_FALSE(rows[1][1].isValid());
}

// A .DBT cut inside a memo, as an .FPT is, is refused naming the record
// whose memo it cut, not read as a shorter text; nor is a later record
// named for it.
TEST(DbaseSource, ADbtCutInsideAMemoIsRefusedNamingItsRecord)
{
    QTemporaryDir dir;
    writeMemoTable(dir.path(), {"1", "2", "3"});
    QByteArray dbt(512, '\0');
    // Three memos follow the header block, each in a block of its own, so the next free block is 4
    // and record n points to block n.
    dbt[0] = 4;
    for (const char *text : {"计提本月工资", "计提本月折旧", "结转本月成本"})
        dbt += (ad::sys::toGb18030(QString::fromUtf8(text)) + "\x1A\x1A").leftJustified(512, '\0');
    // Truncate matters here: the later, shorter contents must really shorten the file rather than
    // leave the old tail behind.
    const auto write = [&](const QByteArray &bytes) {
        QFile f(dir.path() + "/BZ.DBT");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    write(dbt);
    DbaseSource src(dir.path());
    // The uncut file is read first to show that the errors below come from the cut. value() gives
    // a default for a missing row or column, so a short result fails the comparison instead of
    // indexing out of range.
    ASSERT_EQ(readAll(src, "BZ").value(2).value(1).toString(), QStringLiteral("结转本月成本"));
    // Cut inside the second memo, then inside the last one.
    for (const int record : {2, 3}) {
        // For record 2 this keeps 512 * 2 + 4 = 1028 bytes: the header, the whole first memo and
        // four bytes, two characters, of the second without its end mark. Reading on to record 3
        // would name the wrong one.
        write(dbt.left(512 * record + 4));
        try {
            readAll(src, "BZ");
            // ADD_FAILURE lets the loop go on to the other cut, where FAIL would leave the test.
            ADD_FAILURE() << "a memo cut short was read, record " << record;
        } catch (const SourceError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("BZ.DBT 第%1条记录的备注（字段 BZ）").arg(record)))
                << e.message().toStdString();
        }
    }
}

TEST(DbaseSource, DamagedFilesGiveAMessageNotACrash)
{
    // The patched offsets are header fields in little-endian order: the record count at 4 to 7,
    // the header length at 8 and 9, the record length at 10 and 11. With 3 records stored, 0x7F in
    // byte 5 makes the count 0x7F03, or 32515. A record takes 1 + 10 + 40 + 15 + 8 + 1 + 6 = 81
    // bytes, so cutting 40 bytes off the end leaves the third one incomplete.
    struct Case {
        const char *what;
        std::function<void(const QString &)> damage;
    } cases[] = {
        {"truncated to 10 bytes", [](const QString &p) { QFile f(p); f.open(QIODevice::ReadWrite); f.resize(10); }},
        {"truncated inside the records", [](const QString &p) { QFile f(p); f.open(QIODevice::ReadWrite); f.resize(f.size() - 40); }},
        {"record count too high", [](const QString &p) { patchByte(p, 5, 0x7F); }},
        {"record count lower than the records the file holds", [](const QString &p) { patchByte(p, 4, 1); }},
        {"header length zero", [](const QString &p) { patchByte(p, 8, 0); patchByte(p, 9, 0); }},
        {"record length smaller than the fields", [](const QString &p) { patchByte(p, 10, 4); patchByte(p, 11, 0); }},
        {"empty file", [](const QString &p) { QFile f(p); f.open(QIODevice::ReadWrite); f.resize(0); }},
    };
    for (const Case &c : cases) {
        // A fresh folder and table for each case keep one kind of damage from hiding behind
        // another.
        QTemporaryDir dir;
        const QString path = writeVouchers(dir.path());
        c.damage(path);
        DbaseSource src(dir.path());
        EXPECT_THROW(readAll(src, "PZK"), SourceError) << c.what;
        // Asking for the columns alone must fail too, even where only the records are damaged, so
        // a broken table is noticed before any row is read.
        EXPECT_THROW(src.columns("PZK"), SourceError) << c.what;
    }
}

TEST(DbaseSource, RandomlyGarbledHeadersNeverCrash)
{
    QTemporaryDir dir;
    const QString path = writeVouchers(dir.path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();
    // The fixed seed gives the same sequence of damaged files on each run, so a failing round can
    // be repeated.
    QRandomGenerator rng(42);
    for (int round = 0; round < 1500; ++round) {
        // Each round starts from the good bytes, so damage does not pile up. One to four bytes
        // change, within the 32-byte header, the six 32-byte field descriptors and their end byte:
        // 225 bytes in all.
        QByteArray bad = good;
        for (int i = 0, n = 1 + int(rng.bounded(4)); i < n; ++i)
            bad[int(rng.bounded(qMin<qint64>(bad.size(), 32 + 6 * 32 + 1)))] = char(rng.bounded(256));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bad);
        out.close();
        // Some changes are harmless, so reading may succeed and the rows are not checked. Only a
        // SourceError is accepted as a failure; another kind of exception fails the test.
        try {
            DbaseSource src(dir.path());
            readAll(src, "PZK");
        } catch (const SourceError &e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
}

TEST(FolderSource, ListsDbaseAndParadoxTablesOfOneFolder)
{
    QTemporaryDir dir;
    writeVouchers(dir.path());
    // The copy has an upper-case extension and the original a lower-case one; both must be listed.
    QFile::copy(dir.path() + "/PZK.dbf", dir.path() + "/KMK.DBF");
    // This file shares the base name PZK with the dBASE table, so the two can be told apart only
    // by extension. KMK has no such double and is listed without one.
    QFile px(dir.path() + "/PZK.DB");
    px.open(QIODevice::WriteOnly);
    px.close();
    FolderSource src(dir.path());
    EXPECT_EQ(src.tables(), (QStringList{"KMK", "PZK.DBF", "PZK.DB"}));
    EXPECT_EQ(src.rowCount("PZK.DBF"), 2);
    EXPECT_EQ(src.rowCount("kmk"), 2);
    EXPECT_THROW(src.open("PZK.DB"), SourceError) << "an empty .DB file is not a table";
    // A folder that does not exist is refused by the constructor, not at the first use of the
    // source.
    EXPECT_THROW(DbaseSource(dir.path() + "/nowhere"), SourceError);
}

TEST(DbaseSource, UnreadableAmountsStayTextAndABadTypeByteIsNamed)
{
    QTemporaryDir dir;
    const QString path = writeVouchers(dir.path());
    {
        // Mode r+b opens the existing table for changes, so only the named fields are replaced.
        DBFHandle h = DBFOpen(QFile::encodeName(path).constData(), "r+b");
        // Full-width digits take two bytes each in GB18030: six digits and an ASCII point make 13
        // bytes, which fits the 15-byte field. They are expected to read as the number 1993.63.
        writeRaw(h, 0, 2, ad::sys::toGb18030(QStringLiteral("１９９３.６３")).rightJustified(15, ' ').constData());
        writeRaw(h, 2, 2, QByteArray("(500.00)").rightJustified(15, ' ').constData());
        DBFClose(h);
    }
    DbaseSource src(dir.path());
    const auto rows = readAll(src, "PZK");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_DOUBLE_EQ(rows[0][2].toDouble(), 1993.63);
    // Brackets are not taken for a minus sign. The amount comes back as its text, so it is neither
    // lost nor turned into a number nobody wrote.
    EXPECT_EQ(rows[1][2], QVariant(QStringLiteral("(500.00)")));

    // dBASE's overflow mark: an amount is there but cannot be read.
    {
        DBFHandle h = DBFOpen(QFile::encodeName(path).constData(), "r+b");
        writeRaw(h, 2, 2, QByteArray(15, '*').constData());
        DBFClose(h);
    }
    EXPECT_EQ(readAll(src, "PZK")[1][2], QVariant(QString(15, '*')));

    // The first field descriptor starts right after the 32-byte header and keeps its type letter
    // at offset 11, which is byte 43 of the file.
    patchByte(path, 32 + 11, 0);  // type byte of the first field
    try {
        readAll(src, "PZK");
        FAIL() << "a field of unknown type was read";
    } catch (const SourceError &e) {
        EXPECT_TRUE(e.message().contains("0x00")) << e.message().toStdString();
        // The bad type is shown in hex because the raw NUL character would not be visible in a
        // message.
        EXPECT_FALSE(e.message().contains(QChar(0)));
    }
}

// Records are read in blocks; a large table with deleted records on and
// near block edges must give every live record once, in order, whichever
// fields are asked for and in whatever order.
TEST(DbaseSource, LargeTableReadsEveryLiveRecordWhicheverFieldsAreAsked)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/PZ.dbf";
    DBFHandle h = DBFCreateEx(QFile::encodeName(path).constData(), "LDID/122");
    DBFAddField(h, "N", FTInteger, 8, 0);
    DBFAddField(h, "ZY", FTString, 20, 0);
    DBFAddNativeFieldType(h, "RQ", 'D', 8, 0);
    DBFAddField(h, "JE", FTDouble, 12, 2);
    const int records = 60000;  // about 2.8 MB: several blocks
    QSet<int> deleted;
    for (int r = 0; r < records; ++r) {
        DBFWriteIntegerAttribute(h, r, 0, r);
        DBFWriteStringAttribute(h, r, 1, ad::sys::toGb18030(QStringLiteral("摘要%1").arg(r)).constData());
        writeRaw(h, r, 2, QDate(2023, 1, 1).addDays(r % 365).toString("yyyyMMdd").toLatin1().constData());
        writeRaw(h, r, 3, QByteArray::number(r / 100.0, 'f', 2).rightJustified(12, ' ').constData());
        // Eight multiples of 7919 lie below 60000, from 0 to 55433. With the last record and the
        // neighbours 22310 and 22311 that makes 11 deleted records, covering the first record, the
        // last one and two in a row.
        if (r % 7919 == 0 || r == records - 1 || r == 22310 || r == 22311) {
            DBFMarkRecordDeleted(h, r, 1);
            deleted.insert(r);
        }
    }
    DBFClose(h);

    DbaseSource src(dir.path());
    EXPECT_EQ(src.rowCount("PZ"), records - deleted.size());
    // What a progress bar expects needs no pass over the file: deleted records count.
    EXPECT_EQ(src.expectedRows("PZ"), records);
    auto c = src.open("PZ");
    int expected = 0;
    qint64 seen = 0;
    while (c->next()) {
        // Moves on to the number of the next live record, so the cursor's row is compared with
        // what was written there. A record skipped, repeated or out of order shows as a wrong
        // amount or number.
        while (deleted.contains(expected))
            ++expected;
        ++seen;
        // Amount before number, text only on some rows: fields decode on their own.
        ASSERT_DOUBLE_EQ(c->value(3).toDouble(), expected / 100.0) << expected;
        ASSERT_EQ(c->value(0).toLongLong(), expected);
        if (expected % 97 == 0) {
            ASSERT_EQ(c->value(1).toString(), QStringLiteral("摘要%1").arg(expected));
            ASSERT_EQ(c->value(2).toDate(), QDate(2023, 1, 1).addDays(expected % 365));
            ASSERT_EQ(c->value(0).toLongLong(), expected);  // asked twice
        }
        ++expected;
    }
    // The loop alone would also pass if the cursor ended too early, so the count of rows seen is
    // checked as well: 60000 - 11 = 59989.
    EXPECT_EQ(seen, records - deleted.size());
}

// Field bytes without the blanks or NULs that pad them; a NUL with text
// after it is part of the value (the conversion judges it); dates of eight
// digits read directly, others as before.
TEST(DbaseSource, FieldBytesAreTrimmedOfTheirPaddingAndReadByTheirType)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/T.dbf";
    DBFHandle h = DBFCreateEx(QFile::encodeName(path).constData(), "LDID/122");
    DBFAddField(h, "ZY", FTString, 10, 0);
    DBFAddNativeFieldType(h, "RQ", 'D', 8, 0);
    DBFAddField(h, "JE", FTDouble, 12, 2);
    // The bytes of a text, a date and an amount field, with the value each must give. Outer blanks
    // go but inner ones stay; content with nothing but padding is null. A date the calendar does
    // not have, such as 20230230, comes back as its text rather than as null or a shifted day, and
    // 1,234.50 is read as 1234.5.
    const struct {
        QByteArray zy, rq, je;
        QVariant wantZy, wantRq, wantJe;
    } cases[] = {
        {QByteArray("  ab  cd  "), "20230228", "       12.50", QStringLiteral("ab  cd"), QDate(2023, 2, 28), 12.5},
        {QByteArray("xy\0zz", 5), "20230230", "       -0.01", QString(QStringLiteral("xy")) + QChar(0) + "zz",
         QStringLiteral("20230230"), -0.01},
        {QByteArray("1001\0\0\0\0\0\0", 10), "20231399", "       -0.01", QStringLiteral("1001"), QStringLiteral("20231399"),
         -0.01},
        {QByteArray("          "), "00000000", "   1,234.50", QVariant(), QVariant(), 1234.5},
        {QByteArray("\t"), "        ", "       +.5", QVariant(), QVariant(), 0.5},
        {ad::sys::toGb18030(QStringLiteral("现金")), "2023-1-5", "       1e2", QStringLiteral("现金"), QStringLiteral("2023-1-5"), 100.0},
    };
    int r = 0;
    for (const auto &c : cases) {
        writeRaw(h, r, 0, c.zy.leftJustified(10, ' ').constData());
        writeRaw(h, r, 1, c.rq.leftJustified(8, ' ').constData());
        writeRaw(h, r, 2, c.je.rightJustified(12, ' ').constData());
        ++r;
    }
    DBFClose(h);
    // writeRaw stops at the NUL: put the rest of the texts with NULs in place.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray head = f.read(12);
        // The lengths are taken from the header instead of being worked out here. The cast to
        // uchar keeps a byte of 0x80 or more from turning negative before the two are joined.
        const int headerLength = uchar(head[8]) | (uchar(head[9]) << 8);
        const int recordLength = uchar(head[10]) | (uchar(head[11]) << 8);
        for (int row : {1, 2}) {
            // The added 1 steps over the deletion flag to the first field. Records are 1 + 10 + 8
            // + 12 = 31 bytes long, so row 1 is written 32 bytes after the end of the header.
            f.seek(headerLength + row * recordLength + 1);
            f.write(cases[row].zy.leftJustified(10, ' '));
        }
    }
    DbaseSource src(dir.path());
    const auto rows = readAll(src, "T");
    ASSERT_EQ(rows.size(), int(std::size(cases)));
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][0], cases[i].wantZy) << i;
        EXPECT_EQ(rows[i][1], cases[i].wantRq) << i;
        EXPECT_EQ(rows[i][2], cases[i].wantJe) << i;
    }
}

namespace {

// What a copy of the field makes of value(): text trimmed of characters up
// to U+0020 (dates as yyyyMMdd), or a number with null as 0.
std::optional<std::string> textOfValue(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType: return std::string();
    case QMetaType::QDate: return v.toDate().toString("yyyyMMdd").toStdString();
    case QMetaType::QString: {
        QString s = v.toString();
        while (!s.isEmpty() && s.front().unicode() <= 0x20)
            s.remove(0, 1);
        while (!s.isEmpty() && s.back().unicode() <= 0x20)
            s.chop(1);
        return s.toStdString();
    }
    // Numbers and other types have no text to compare with, so the caller's check fails if
    // plainText answered for one of them.
    default: return std::nullopt;
    }
}

// Text gives no number here, so a plainNumber that answers where value() kept the characters, as
// for ten asterisks, is caught.
std::optional<double> numberOfValue(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType: return 0.0;
    case QMetaType::LongLong:
    case QMetaType::Double: return v.toDouble();
    default: return std::nullopt;
    }
}

// Comparing with == would take -0.0 and 0.0 for equal, yet they differ in the sign bit, and the
// cases with -0 are there to see that it is kept.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

// The conversion copies a whole field through plainText/plainNumber where
// they answer: they must give what value() gives, to the bit, or decline.
// Each row is one field content written into a text, a number, a whole
// number and a date field.
TEST(DbaseSource, PlainReadsGiveWhatValueGivesOrDecline)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/T.dbf";
    DBFHandle h = DBFCreateEx(QFile::encodeName(path).constData(), "LDID/122");
    DBFAddField(h, "ZY", FTString, 10, 0);
    DBFAddField(h, "JE", FTDouble, 12, 2);
    DBFAddField(h, "SL", FTInteger, 20, 0);
    DBFAddNativeFieldType(h, "RQ", 'D', 8, 0);
    const QByteArray gb = ad::sys::toGb18030(QStringLiteral("现金银行存"));  // 10 bytes
    // plain: which of text, number, whole number, date must answer.
    const struct {
        // The position in plain is the field number, and a dash means that the plain read must
        // decline. For 20230230 the pattern tnw- means text and both numbers answer, but the date
        // declines because value() gives it as text.
        QByteArray bytes;
        const char *plain;
    } cases[] = {
        {"", "tnwd"},
        {"    ", "tnwd"},
        {"-12.50", "tnw-"},
        {"  +.5 ", "tnw-"},
        {"-0.00", "tnw-"},
        {"-0", "tnw-"},
        {"007", "tnw-"},
        {"**********", "t---"},  // overflow mark: value() keeps it as text
        {"1,234.50", "t---"},
        {"1e2", "t---"},
        {"20230105", "tnwd"},
        {"20230230", "tnw-"},
        {"00000000", "tnwd"},
        {"2023-1-5", "t---"},
        {"\t12\r", "tnw-"},
        // A NUL before other bytes is part of the value, which value() gives.
        {QByteArray("12\0" "34", 5), "----"},
        {QByteArray("\0" "garbage", 8), "----"},
        {QByteArray("12\0\0", 4), "tnw-"},
        {"\x01" "5\x01", "t---"},
        {gb, "t---"},
        {gb.left(9), "----"},  // cut inside the last character
        {" " + gb.left(8), "t---"},
        {ad::sys::toGb18030(QStringLiteral("𠀾a")), "----"},
        {"\xFF\xFE", "----"},
    };
    // shapelib stops at a NUL: the records are written over below.
    const int r = int(std::size(cases));
    // The x is only a filler that makes shapelib create the records and count them in the header;
    // the real content replaces it below.
    for (int i = 0; i < r; ++i)
        for (int f = 0; f < 4; ++f)
            writeRaw(h, i, f, "x");
    DBFClose(h);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray head = file.read(12);
        const int headerLength = uchar(head[8]) | (uchar(head[9]) << 8);
        const int recordLength = uchar(head[10]) | (uchar(head[11]) << 8);
        for (int i = 0; i < r; ++i) {
            // The leading blank is the deletion flag of a live record. Each field takes the bytes
            // cut to its own width and padded with blanks on the right, so ten asterisks become
            // eight in the date field, and numbers stand at the left of theirs.
            QByteArray record(" ");
            for (int width : {10, 12, 20, 8}) {
                QByteArray raw = cases[i].bytes.left(width);
                record += raw + QByteArray(width - raw.size(), ' ');
            }
            // Guards the hand-built layout: 1 + 10 + 12 + 20 + 8 = 51 bytes must agree with the
            // header, or the records that follow would be shifted.
            ASSERT_EQ(record.size(), recordLength);
            file.seek(headerLength + qint64(i) * recordLength);
            file.write(record);
        }
    }

    auto cursor = DbaseSource::openFile(path);
    for (int i = 0; i < r; ++i) {
        ASSERT_TRUE(cursor->next());
        for (int f = 0; f < 4; ++f) {
            const QVariant v = cursor->value(f);
            const bool mustAnswer = cases[i].plain[f] != '-';
            const std::string where = "case " + std::to_string(i) + " field " + std::to_string(f);
            if (f == 1 || f == 2) {
                double d = -1;
                const bool answered = cursor->plainNumber(f, &d);
                EXPECT_EQ(answered, mustAnswer) << where;
                if (answered) {
                    const auto want = numberOfValue(v);
                    ASSERT_TRUE(want.has_value()) << where;
                    EXPECT_TRUE(sameBits(d, *want)) << where << ": " << d << " / " << *want;
                }
                continue;
            }
            // The text starts with a letter in it to show that plainText adds to the string rather
            // than replacing it, and leaves it untouched when it declines.
            std::string text = "x";
            const bool answered = cursor->plainText(f, text);
            EXPECT_EQ(answered, mustAnswer) << where;
            if (answered) {
                const auto want = textOfValue(v);
                ASSERT_TRUE(want.has_value()) << where;
                EXPECT_EQ(text, "x" + *want) << where;
            } else {
                EXPECT_EQ(text, "x") << where;
            }
        }
    }
}

// Amounts are read from the field bytes without going through
// QByteArray: every plain decimal must give QByteArray::toDouble's double.
TEST(DbaseSource, DecimalsReadFromTheBytesMatchQtToTheBit)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/N.dbf";
    DBFHandle h = DBFCreateEx(QFile::encodeName(path).constData(), "LDID/122");
    DBFAddField(h, "JE", FTDouble, 30, 4);
    QRandomGenerator random(59);
    // The fixed texts cover forms that chance may miss: a point at either end, a negative zero,
    // and more digits than a double can hold. 9007199254740993 is 2^53 + 1, the first whole number
    // with no double of its own, so it tests the rounding.
    QVector<QByteArray> texts{"0.1", "-0.0", "+7.", ".05", "9007199254740993", "123456789012345678901234567.5",
                              "0.30000000000000004441", "-99999999999999.99"};
    while (texts.size() < 3000) {
        QByteArray t;
        // Of the four equally likely values two write a sign, so about half of the numbers have
        // none.
        const int sign = random.bounded(4);
        if (sign == 0)
            t += '-';
        else if (sign == 1)
            t += '+';
        const int digits = 1 + random.bounded(26);
        // The result runs from -1 to digits. With 3 digits, 0 gives a form like .123 and 2 one
        // like 12.3; 3 is never reached by the loop, so it writes no point either, and a point at
        // the end comes only from the fixed text +7. above.
        const int point = random.bounded(digits + 2) - 1;  // -1: none
        for (int d = 0; d < digits; ++d) {
            if (d == point)
                t += '.';
            t += char('0' + random.bounded(10));
        }
        texts << t;
    }
    for (int r = 0; r < texts.size(); ++r)
        writeRaw(h, r, 0, texts[r].rightJustified(30, ' ').constData());
    DBFClose(h);

    auto cursor = DbaseSource::openFile(path);
    // No record is deleted, so the cursor and the list of texts move on together, one record per
    // text.
    for (const QByteArray &t : texts) {
        ASSERT_TRUE(cursor->next());
        bool ok = false;
        const double want = t.toDouble(&ok);
        ASSERT_TRUE(ok) << t.constData();
        const QVariant v = cursor->value(0);
        // Whole numbers must come back as Double too, because the type follows the field, which
        // has 4 decimals, and not the single value.
        ASSERT_EQ(v.typeId(), QMetaType::Double) << t.constData();
        EXPECT_TRUE(sameBits(v.toDouble(), want)) << t.constData();
        double plain = 0;
        ASSERT_TRUE(cursor->plainNumber(0, &plain)) << t.constData();
        EXPECT_TRUE(sameBits(plain, want)) << t.constData();
    }
}
