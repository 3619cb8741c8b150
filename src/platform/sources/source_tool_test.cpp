// The adtool source commands, run as the support staff run them.
#include "platform/sys/encoding.h"
#include "testkit/adtool_run.h"
#include "testkit/client_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <shapefil.h>

namespace {

using ad::testkit::ToolRun;

using ad::testkit::runAdtool;

} // namespace

TEST(SourceTool, ListsAndDumpsATextFolderWithEscapedTabs)
{
    if (!QFileInfo::exists(ad::testkit::adtoolPath()))
        GTEST_SKIP() << "adtool is not built";
    QTemporaryDir dir;
    QFile f(dir.path() + "/KMK.csv");
    f.open(QIODevice::WriteOnly);
    f.write(ad::sys::toGb18030(QStringLiteral("KMBH,KMMC\n1001,\"库存\t现金\"\n1002,银行存款\n")));
    f.close();
    QFile e(dir.path() + "/EMPTY.txt");
    e.open(QIODevice::WriteOnly);
    e.write("A,B\n");
    e.close();

    ToolRun list = runAdtool({"source", "list", "text", dir.path()});
    EXPECT_EQ(list.code, 0) << list.err.toStdString();
    EXPECT_EQ(list.out, "EMPTY.txt\nKMK.csv\n");
    EXPECT_EQ(runAdtool({"source", "list", "text", dir.path(), "--non-empty"}).out, "KMK.csv\n");

    ToolRun dump = runAdtool({"source", "dump", "text", dir.path(), "KMK.csv"});
    EXPECT_EQ(dump.code, 0) << dump.err.toStdString();
    EXPECT_EQ(dump.out, QStringLiteral("KMBH\tKMMC\n1001\t库存\\t现金\n1002\t银行存款\n"));

    EXPECT_EQ(runAdtool({"source", "dump", "text", dir.path(), "NONE.txt"}).code, 1);
    EXPECT_EQ(runAdtool({"source", "list", "lotus", dir.path()}).code, 2);
}

namespace {

void writeBytes(const QString &path, const QByteArray &bytes, qint64 sparseSize = 0)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    // Zeros up to the size, written as a hole: a large file at no cost.
    if (sparseSize > 0)
        ASSERT_TRUE(f.resize(sparseSize));
}

QByteArray be32(quint32 v)
{
    const char b[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

QByteArray le32(quint32 v)
{
    const char b[] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    return QByteArray(b, 4);
}

// BZ.dbf with one record: account 1001 and a memo pointer to block 1.
void writeMemoTable(const QString &dir)
{
    DBFHandle h = DBFCreateEx(QFile::encodeName(dir + "/BZ.dbf").constData(), "LDID/122");
    DBFAddField(h, "KMBH", FTString, 4, 0);
    DBFAddNativeFieldType(h, "BZ", 'M', 10, 0);
    DBFWriteStringAttribute(h, 0, 0, "1001");
    DBFWriteAttributeDirectly(h, 0, 1, const_cast<char *>("         1"));
    DBFClose(h);
}

// FoxPro memo file, 512-byte blocks: the memo of block 1 says `length`.
QByteArray fptMemo(quint32 length, const QByteArray &text)
{
    QByteArray head(512, '\0');
    head[7] = 0;
    head[6] = 2;  // block size 0x0200
    return head + be32(1) + be32(length) + text;
}

// dBASE IV memo file, 512-byte blocks: block 1 starts FF FF 08 00 + length.
QByteArray dbase4Memo(quint32 length, const QByteArray &text)
{
    QByteArray head(512, '\0');
    head[20] = 0;
    head[21] = 2;
    return head + QByteArray("\xFF\xFF\x08\x00", 4) + le32(length) + text;
}

QByteArray dbase3Memo(const QByteArray &text)
{
    QByteArray head(512, '\0');
    head[0] = 2;
    return head + text;
}

QByteArray utf16(const QString &s)
{
    return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
}

} // namespace

// Client files that lie about a size, or hold a record larger than a
// record may be, end in a message naming the file and what was too large,
// under the address-space bound a support run uses; sound ones of the same
// kinds read whole. The large ones are sparse: no test writes gigabytes.
TEST(SourceTool, OversizedRecordsAreRefusedByNameAndSoundOnesRead)
{
    if (!QFileInfo::exists(ad::testkit::adtoolPath()))
        GTEST_SKIP() << "adtool is not built";
    const QString memoText = QStringLiteral("年末调整，见审计底稿");
    const QByteArray memoBytes = ad::sys::toGb18030(memoText);
    QString utf16Rows = QChar(0xFEFF) + QStringLiteral("科目,名称\r\n");
    QString utf16Expected = QStringLiteral("科目\t名称\n");
    // Enough rows to cross the reader's blocks, one with a character
    // outside the BMP (two UTF-16 units) that some block boundary splits.
    for (int i = 0; i < 30000; ++i) {
        const QString name = i % 7 == 0 ? QStringLiteral("𠀀存款%1").arg(i) : QStringLiteral("现金%1").arg(i);
        utf16Rows += QStringLiteral("%1,%2\r\n").arg(1000 + i).arg(name);
        utf16Expected += QStringLiteral("%1\t%2\n").arg(1000 + i).arg(name);
    }
    const qint64 huge = qint64(1200) << 20;  // past what the bound lets a process hold
    const qint64 overRecord = qint64(20) << 20;

    struct Case {
        const char *what;
        const char *kind;
        const char *table;
        std::function<void(const QString &dir)> write;
        const char *message;  // in the error output; null: the dump succeeds
        QString out;          // the dump's rows (after the header) when it succeeds
    };
    const Case cases[] = {
        {"FoxPro memo whose length runs past the file", "dbase", "BZ",
         [&](const QString &d) { writeMemoTable(d); writeBytes(d + "/BZ.FPT", fptMemo(0x40000000, memoBytes)); },
         "文件 BZ.FPT 第1条记录的备注（字段 BZ）长度 1073741824 字节超出文件末尾"},
        {"FoxPro memo longer than a record may hold", "dbase", "BZ",
         [&](const QString &d) {
             writeMemoTable(d);
             writeBytes(d + "/BZ.FPT", fptMemo(quint32(huge), memoBytes), 520 + huge);
         },
         "文件 BZ.FPT 第1条记录的备注（字段 BZ）超过 16 MB"},
        {"FoxPro memo of its stated length", "dbase", "BZ",
         [&](const QString &d) { writeMemoTable(d); writeBytes(d + "/BZ.FPT", fptMemo(memoBytes.size(), memoBytes)); },
         nullptr, "1001\t" + memoText + "\n"},
        // The file cut inside the memo: read to its end it would be a shorter text.
        {"dBASE III memo without its end mark at the end of the file", "dbase", "BZ",
         [&](const QString &d) { writeMemoTable(d); writeBytes(d + "/BZ.DBT", dbase3Memo(memoBytes)); },
         "文件 BZ.DBT 第1条记录的备注（字段 BZ）在文件末尾前没有结束标记"},
        {"dBASE III memo with its end mark", "dbase", "BZ",
         [&](const QString &d) { writeMemoTable(d); writeBytes(d + "/BZ.DBT", dbase3Memo(memoBytes + "\x1A\x1A")); },
         nullptr, "1001\t" + memoText + "\n"},
        {"dBASE III memo without its end mark in a large file", "dbase", "BZ",
         [&](const QString &d) { writeMemoTable(d); writeBytes(d + "/BZ.DBT", dbase3Memo("x"), huge); },
         "文件 BZ.DBT 第1条记录的备注（字段 BZ）超过 16 MB"},
        {"dBASE IV memo whose length runs past the file", "dbase", "BZ",
         [&](const QString &d) { writeMemoTable(d); writeBytes(d + "/BZ.DBT", dbase4Memo(0x7FFFFFF0, memoBytes)); },
         "文件 BZ.DBT 第1条记录的备注（字段 BZ）长度 2147483632 字节超出文件末尾"},
        {"dBASE IV memo larger than a record may hold", "dbase", "BZ",
         [&](const QString &d) {
             writeMemoTable(d);
             writeBytes(d + "/BZ.DBT", dbase4Memo(quint32(overRecord), memoBytes), 512 + overRecord);
         },
         "文件 BZ.DBT 第1条记录的备注（字段 BZ）超过 16 MB"},
        {"memo pointer past the end of the memo file", "dbase", "BZ",
         [&](const QString &d) { writeMemoTable(d); writeBytes(d + "/BZ.DBT", QByteArray(512, '\0')); },
         "文件 BZ.DBT 第1条记录的备注（字段 BZ）指向文件之外"},
        {"text line of 1.2 GB", "text", "T.txt",
         [&](const QString &d) { writeBytes(d + "/T.txt", "A,B\r\n1,2\r\n", huge); },
         "文件 T.txt 第3行超过 16 MB"},
        {"UTF-16 export read in blocks", "text", "U.txt",
         [&](const QString &d) { writeBytes(d + "/U.txt", utf16(utf16Rows)); }, nullptr, QString()},
        {"UTF-16 line of 1.2 GB", "text", "U.txt",
         [&](const QString &d) { writeBytes(d + "/U.txt", utf16(QChar(0xFEFF) + QStringLiteral("A\r\n")), huge); },
         "文件 U.txt 第2行超过 16 MB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        c.write(dir.path());
        const ToolRun dump = ad::testkit::runAdtoolLimited(2000, {"source", "dump", c.kind, dir.path(), c.table});
        if (c.message) {
            EXPECT_EQ(dump.code, 1) << dump.err.toStdString();
            EXPECT_TRUE(dump.err.contains(QString::fromUtf8(c.message))) << dump.err.toStdString();
            EXPECT_FALSE(dump.err.contains(QStringLiteral("内存不足"))) << dump.err.toStdString();
            continue;
        }
        ASSERT_EQ(dump.code, 0) << dump.err.toStdString();
        if (c.out.isEmpty())
            EXPECT_EQ(dump.out, utf16Expected);
        else
            EXPECT_EQ(dump.out.mid(dump.out.indexOf('\n') + 1), c.out);
    }

    // The columns of a text file are read from its first line: a file with
    // an over-long line further down still lists them.
    QTemporaryDir dir;
    writeBytes(dir.path() + "/U.txt", utf16(QChar(0xFEFF) + QStringLiteral("科目,名称\r\n1001,现金\r\n")), huge);
    const ToolRun columns = ad::testkit::runAdtoolLimited(2000, {"source", "columns", "text", dir.path(), "U.txt"});
    EXPECT_EQ(columns.code, 0) << columns.err.toStdString();
    EXPECT_EQ(columns.out, QStringLiteral("科目\tText\t0\t0\n名称\tText\t0\t0\n"));
}
