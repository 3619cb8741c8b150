// A client's export is converted whole or refused by file and line. A text
// export cut short, a row without all its fields, a quote left open, bytes
// that are no text where they make a key, text in another encoding than the
// declared one: each refuses the run by name and leaves every table of the
// project and SJK as the last run left them. Bytes that are no text in 摘要
// are kept, shown as U+FFFD and counted. A source last converted into
// another project is not converted into this one without a word.
#include "flow/accounting_flow_window.h"
#include "import/conversion_run.h"
#include "platform/sys/encoding.h"
#include "testkit/adtool_run.h"
#include "testkit/flow_test_fixture.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/table_digests.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::import;

namespace {

using testkit::ToolRun;

// Every table of the project, SJK and the source record included.
QMap<QString, QByteArray> tableDigests(const QString &projectPath) { return testkit::tableDigests(projectPath); }

using testkit::differingTables;

using testkit::copyFolderFiles;

// A file that can't be opened gives the same empty array as an empty file, so a wrong path shows
// up later, as a damage step with nothing to work on.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Binary mode, so the line ends are written as given. A failed ASSERT leaves this function and not
// the calling test, which goes on with the file as it was.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Line `n` (1-based, without its end) of a text file's bytes and where it starts.
std::pair<qsizetype, qsizetype> lineSpan(const QByteArray &bytes, int n)
{
    // Line `n` has to exist: when no further '\n' is found, -1 + 1 puts `start` back to 0. For
    // "ab\r\ncd\r\n" and n = 2 the result is {4, 6}: the '\n' lies at 7, and the '\r' before it is
    // left out as well.
    qsizetype start = 0;
    for (int i = 1; i < n; ++i)
        start = bytes.indexOf('\n', start) + 1;
    qsizetype end = bytes.indexOf('\n', start);
    if (end < 0)
        end = bytes.size();
    if (end > start && bytes[end - 1] == '\r')
        --end;
    return {start, end};
}

// The text file with field `field` (0-based) of line `line` changed.
QByteArray changeField(QByteArray bytes, int line, int field, char delimiter,
                       const std::function<QByteArray(const QByteArray &)> &change)
{
    // The split knows nothing of quotes, so `field` counts raw delimiters, and a quoted comma
    // would count too. Working on undecoded bytes is possible because a tab or comma is not the
    // second byte of a GBK character. The span leaves out the line end, which therefore survives
    // the change.
    const auto [start, end] = lineSpan(bytes, line);
    QList<QByteArray> fields = bytes.mid(start, end - start).split(delimiter);
    fields[field] = change(fields[field]);
    return bytes.left(start) + fields.join(delimiter) + bytes.mid(end);
}

// The file cut at about half, inside a line; the 1-based number of the cut line.
int cutMidLine(QByteArray &bytes)
{
    // The cut moves forward until neither neighbour is a line end, so the line keeps at least one
    // byte and loses at least one. With "ab\r\ncd\r\n" it starts at 4, just after a '\n', moves to
    // 5 and leaves "ab\r\nc". One '\n' remains, so the cut line is number 2.
    qsizetype at = bytes.size() / 2;
    while (bytes[at - 1] == '\n' || bytes[at - 1] == '\r' || bytes[at] == '\r' || bytes[at] == '\n')
        ++at;
    bytes.truncate(at);
    return int(bytes.count('\n')) + 1;
}

// Overwrites the bytes of field `name` of record `record` (0-based) of a
// dBASE file; `padded`: the rest of the field blank, as a writer pads it.
void patchDbf(const QString &path, int record, const QByteArray &name, QByteArray bytes, bool padded = false)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray head = f.read(32);
    // The dBASE header holds both lengths as little-endian 16-bit numbers: the header's at byte 8,
    // one record's at byte 10. Records follow the header directly, which is what the seek below
    // relies on.
    const int headerLength = uchar(head[8]) | (uchar(head[9]) << 8);
    const int recordLength = uchar(head[10]) | (uchar(head[11]) << 8);
    // A record begins with its one-byte deletion flag, so the first field starts at 1. The loop
    // adds the width of each field passed over, taken from byte 16 of its 32-byte descriptor; a
    // '\r' in place of a descriptor ends the list.
    int offset = 1;
    for (int at = 32; at + 32 <= headerLength; at += 32) {
        f.seek(at);
        const QByteArray d = f.read(32);
        if (d[0] == '\r')
            break;
        if (d.left(11).split('\0').first() == name) {
            // Longer bytes would run into the next field, so they are refused here. Without
            // `padded`, shorter bytes leave the rest of the old value standing behind them.
            ASSERT_LE(bytes.size(), uchar(d[16]));
            if (padded)
                bytes = bytes.leftJustified(uchar(d[16]), ' ');
            f.seek(headerLength + qint64(record) * recordLength + offset);
            f.write(bytes);
            return;
        }
        offset += uchar(d[16]);
    }
    FAIL() << "no field " << name.constData() << " in " << path.toStdString();
}

// One damaged file and what the conversion must make of it. `damage` changes the file in place and
// sets `named`, since some expected line numbers are known only once the damage is done. A case
// with `refused` false and no `keptField` is converted with a notice and must bring no U+FFFD into
// the vouchers.
struct ExportCase {
    const char *what;
    const char *file;  // in the client folder
    std::function<void(const QString &path, QString &named)> damage;  // sets what the output must name
    bool refused;
    const char *keptField = nullptr;  // kept: the target field holding U+FFFD
    int keptCount = 0;
};

// Books A are taken through the whole flow once, then each case converts a damaged copy of books B
// over them. `digestsA` and `sjkA` hold the state a refused run must leave behind, so they have to
// be taken again whenever a case really converts.
class DamagedExports : public ::testing::Test {
protected:
    std::unique_ptr<FlowProject> p;
    QString projectPath, booksB, work;
    QMap<QString, QByteArray> digestsA;
    QVector<QVariantList> sjkA;

    // Must run before the first check(). Books B use the same options with another seed, so that
    // rows of B that slip into the project differ from A's and show in the digests.
    void startWith(sd::Format format)
    {
        p = std::make_unique<FlowProject>(1, format);
        projectPath = p->install.dataPath() + p->key + ".db";
        booksB = p->install.tempPath() + "/books-b";
        work = p->install.tempPath() + "/case";
        sd::Options b = p->options;
        b.seed = 2;
        sd::generateFolder(b, format, booksB);
        const ToolRun a = testkit::runAdtool({"--home", p->install.root(), "flow", "--project", p->key});
        ASSERT_EQ(a.code, 0) << a.out.toStdString() << a.err.toStdString();
        digestsA = tableDigests(projectPath);
        sjkA = db::Database::open(projectPath)->rows("SELECT * FROM SJK ORDER BY rowid");
        ASSERT_FALSE(sjkA.isEmpty());
    }

    void check(const ExportCase &c, const QString &source)
    {
        const std::string what = std::string(c.what) + " in " + c.file;
        // The damage is done in place, so it goes to a copy made for the case, and books-b stays
        // whole for the cases after it.
        copyFolderFiles(booksB, work);
        QString named;
        c.damage(work + "/" + QString::fromUtf8(c.file), named);
        const ToolRun run = testkit::runAdtool(
            {"--home", p->install.root(), "convert", "--project", p->key, "--source", source});
        // Both output streams are searched, since a refusal and a notice of a completed conversion
        // need not come out on the same one.
        const QString said = run.out + run.err;
        EXPECT_TRUE(said.contains(named)) << what << ": not named “" << named.toStdString() << "”:\n"
                                          << said.toStdString();
        auto db = db::Database::open(projectPath);
        // A refusal takes both halves: exit code 1 and an unchanged project. The tables are
        // compared by digest, and SJK once more row by row in rowid order.
        if (c.refused) {
            EXPECT_EQ(run.code, 1) << what << ":\n" << said.toStdString();
            db.reset();
            EXPECT_EQ(differingTables(digestsA, tableDigests(projectPath)), QStringList()) << what << ":\n"
                                                                                      << said.toStdString();
            EXPECT_EQ(db::Database::open(projectPath)->rows("SELECT * FROM SJK ORDER BY rowid"), sjkA) << what;
            return;
        }
        EXPECT_EQ(run.code, 0) << what << ":\n" << said.toStdString();
        // Built for kept cases without a field too, where the null name gives an empty string; it
        // is compared only when `keptField` is set.
        const QString count = QStringLiteral("字段“%1”有 %2 个值含有按文件编码无法识别的字节")
                                  .arg(QString::fromUtf8(c.keptField))
                                  .arg(c.keptCount);
        if (c.keptField)
            EXPECT_TRUE(said.contains(count)) << what << ":\n" << said.toStdString();
        // char(65533) is U+FFFD. This counts voucher rows, not characters, so a summary with
        // several unreadable bytes counts once. The date cases expect 0 here.
        EXPECT_EQ(db->scalar("SELECT count(*) FROM PZK WHERE instr(ZY, char(65533)) > 0").toInt(), c.keptCount)
            << what;
        // The next case starts from A's books again.
        db.reset();
        // The source must have the same form as the case's own: the books.db file for SQLite, the
        // folder otherwise. The baseline is then read again, because this conversion is now the
        // last run that the next refusal has to leave standing.
        const ToolRun back = testkit::runAdtool({"--home", p->install.root(), "convert", "--project", p->key,
                                                 "--source", p->clientFolder + (source.endsWith(".db") ? "/books.db" : "")});
        ASSERT_EQ(back.code, 0) << back.err.toStdString();
        digestsA = tableDigests(projectPath);
        sjkA = db::Database::open(projectPath)->rows("SELECT * FROM SJK ORDER BY rowid");
    }
};

// The delivered text template: vouchers tab-separated, balances as CSV with
// quoted text, both GBK with a title line (PZRQ PZBH PZLX ZY KMBH KMMC JFJE DFJE;
// KMBH KMMC NCJFYE NCDFYE).
TEST_F(DamagedExports, TextExportsAreTakenWholeOrRefusedByFileAndLine)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    startWith(sd::Format::Text);
    // The cases hold references to `edit` and `line`, so both must outlive the array and the loop
    // that runs it.
    const auto edit = [](const QString &path, const std::function<QByteArray(QByteArray)> &change) {
        writeFile(path, change(readFile(path)));
    };
    const auto line = [](const char *file, int n) { return QStringLiteral("%1 第 %2 行").arg(QString::fromUtf8(file)).arg(n); };
    const ExportCase cases[] = {
        {"cut mid-line", "PZK.TXT",
         [&](const QString &path, QString &named) {
             QByteArray b = readFile(path);
             // cutMidLine shortens `b` as well as returning the line number, so it has to come
             // before the write.
             named = line("PZK.TXT", cutMidLine(b));
             writeFile(path, b);
         },
         true},
        {"cut mid-line", "KMYE.CSV",
         [&](const QString &path, QString &named) {
             QByteArray b = readFile(path);
             named = line("KMYE.CSV", cutMidLine(b));
             writeFile(path, b);
         },
         true},
        {"short row", "PZK.TXT",
         [&](const QString &path, QString &named) {
             edit(path, [](QByteArray b) {
                 const auto [start, end] = lineSpan(b, 5);
                 return b.left(b.lastIndexOf('\t', end - 1)) + b.mid(end);
             });
             named = line("PZK.TXT", 5) + QStringLiteral("只有 7 个字段");
         },
         true},
        {"open quote", "KMYE.CSV",
         [&](const QString &path, QString &named) {
             edit(path, [](QByteArray b) { return changeField(b, 3, 3, ',', [](QByteArray f) { return '"' + f; }); });
             named = line("KMYE.CSV", 3);
         },
         true},
        {"no text in a key field", "PZK.TXT",
         [&](const QString &path, QString &named) {
             // 0xFF can neither begin nor continue a GBK character. Field 4 counted from 0 is
             // KMBH; a code 1002 would become 10, 0xFF, 02.
             edit(path, [](QByteArray b) { return changeField(b, 6, 4, '\t', [](QByteArray f) { return f.insert(2, "\xFF"); }); });
             named = QStringLiteral("PZK.TXT 第 6 行的字段“KMBH”");
         },
         true},
        {"a lone lead byte ending the key field that ends its line", "KMK.TXT",
         [&](const QString &path, QString &named) {
             // 0x81 begins a two-byte character, but the line end follows it, and that can't be a
             // second byte. The decoder must not join the two and so lose the end of the row.
             edit(path, [](QByteArray b) { return changeField(b, 3, 3, '\t', [](QByteArray f) { return f + "\x81"; }); });
             named = QStringLiteral("KMK.TXT 第 3 行的字段“KMLX”");
         },
         true},
        {"no text in 摘要, inside and as a lone lead byte at its end", "PZK.TXT",
         [&](const QString &path, QString &named) {
             edit(path, [](QByteArray b) {
                 b = changeField(b, 4, 3, '\t', [](QByteArray f) { return f.insert(2, "\xFF"); });
                 return changeField(b, 9, 3, '\t', [](QByteArray f) { return f + "\x81"; });
             });
             named = QStringLiteral("PZK.TXT 第 4 行，PZK.TXT 第 9 行");
         },
         false, "摘要", 2},
        // The last line without its line end: cut inside its last field when
        // that field reads shorter than any before it, whole otherwise.
        {"cut inside the last field", "PZK.TXT",
         [&](const QString &path, QString &named) {
             QByteArray b = readFile(path);
             // The file ends with a line end, so the number of '\n' is also the number of its last
             // line. It must be counted before the cut.
             const int last = int(b.count('\n'));
             // The search starts in front of the closing "\r\n" and finds the tab before the last
             // field; + 2 keeps that tab and one character. An amount 0.00 would be left as 0,
             // still a readable number, so only its length and the lost line end give the cut
             // away.
             b.truncate(b.lastIndexOf('\t', b.size() - 3) + 2);
             writeFile(path, b);
             named = line("PZK.TXT", last) + QStringLiteral("是最后一行，没有其余各行都有的行尾");
         },
         true},
        {"no line end after the last line", "PZK.TXT",
         [&](const QString &path, QString &named) {
             QByteArray b = readFile(path);
             const int last = int(b.count('\n'));
             // Takes off just the "\r\n". The row still has its full text, so it is converted,
             // with a notice that the line end was lacking.
             b.chop(2);
             writeFile(path, b);
             named = line("PZK.TXT", last) + QStringLiteral("是最后一行，没有其余各行都有的行尾，已按完整的一行读取");
         },
         false},
        {"a voucher dated 20231399", "PZK.TXT",
         [&](const QString &path, QString &named) {
             // Eight digits, but month 13 and day 99: the form of a date is not enough. The zeros
             // of the next case do pass, as an empty date.
             edit(path, [](QByteArray b) { return changeField(b, 7, 0, '\t', [](QByteArray) { return QByteArray("20231399"); }); });
             named = QStringLiteral("PZK.TXT 第 7 行的字段“PZRQ”的值“20231399”不是日期");
         },
         true},
        {"a voucher dated 00000000", "PZK.TXT",
         [&](const QString &path, QString &named) {
             edit(path, [](QByteArray b) { return changeField(b, 8, 0, '\t', [](QByteArray) { return QByteArray("00000000"); }); });
             named = QStringLiteral("“凭证日期”有 1 行为空（空白或 00000000），已按空日期转换，这些凭证行不计入任何月份：PZK.TXT 第 8 行");
         },
         false},
        {"a NUL in a key field", "PZK.TXT",
         [&](const QString &path, QString &named) {
             // The NUL is inserted as a char, since a string literal holding it would end before
             // it.
             edit(path, [](QByteArray b) { return changeField(b, 6, 4, '\t', [](QByteArray f) { return f.insert(4, '\0'); }); });
             named = QStringLiteral("PZK.TXT 第 6 行的字段“KMBH”");
         },
         true},
        {"a field too many: a tab typed inside 摘要", "PZK.TXT",
         [&](const QString &path, QString &named) {
             // The extra tab turns 8 fields into 9 and would push the account code and both
             // amounts one column to the right, so the row must not be read by position.
             edit(path, [](QByteArray b) { return changeField(b, 5, 3, '\t', [](QByteArray f) { return f.insert(4, '\t'); }); });
             named = QStringLiteral("PZK.TXT 第 5 行有 9 个字段，多于格式规定的 8 个");
         },
         true},
        {"UTF-8 declared GBK", "KMK.TXT",
         [&](const QString &path, QString &named) {
             edit(path, [](const QByteArray &b) { return sys::fromGb18030(b).toUtf8(); });
             named = QStringLiteral("KMK.TXT 第 2 行起是 UTF-8 编码");
         },
         true},
    };
    for (const ExportCase &c : cases)
        check(c, work);
}

// patchDbf counts records from 0 and the messages from 1, so a patch of record 2 is expected as
// record 3.
TEST_F(DamagedExports, DbaseRecordsWithBytesThatAreNoText)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    startWith(sd::Format::Dbase);
    const ExportCase cases[] = {
        {"no text in a key field", "KMK.DBF",
         [](const QString &path, QString &named) {
             // Written without padding, so the old code's fourth character and whatever follows it
             // stay behind the 0xFF.
             patchDbf(path, 2, "KMBH", "10\xFF");
             named = QStringLiteral("KMK.DBF 第 3 条记录的字段“KMBH”");
         },
         true},
        {"a lone lead byte ending a key field before its padding", "KMK.DBF",
         [](const QString &path, QString &named) {
             // The padding puts a blank behind the lead byte. A blank is no valid second byte, so
             // the two must not be read as one character, nor the lead byte trimmed away with the
             // blanks.
             patchDbf(path, 4, "KMBH", "1002\x81", true);
             named = QStringLiteral("KMK.DBF 第 5 条记录的字段“KMBH”");
         },
         true},
        {"a voucher dated 20231399", "PZ06.DBF",
         [](const QString &path, QString &named) {
             patchDbf(path, 3, "PZRQ", "20231399");
             named = QStringLiteral("PZ06.DBF 第 4 条记录的字段“PZRQ”的值“20231399”不是日期");
         },
         true},
        {"a voucher dated 00000000", "PZ06.DBF",
         [](const QString &path, QString &named) {
             patchDbf(path, 5, "PZRQ", "00000000");
             named = QStringLiteral("“凭证日期”有 1 行为空（空白或 00000000），已按空日期转换，这些凭证行不计入任何月份：PZ06.DBF 第 6 条记录");
         },
         false},
        // Cut at the NUL the line would go to the parent account 1405.
        {"a NUL inside a voucher line's account code", "PZ06.DBF",
         [](const QString &path, QString &named) {
             // The length 7 is given because the literal would otherwise end at the NUL. It is
             // written in two pieces because "\001" in one would be a single octal escape, not a
             // NUL and two digits.
             patchDbf(path, 2, "KMBH", QByteArray("1405\0" "01", 7), true);
             named = QStringLiteral("PZ06.DBF 第 3 条记录的字段“KMBH”");
         },
         true},
        {"a NUL inside an account code of the chart", "KMK.DBF",
         [](const QString &path, QString &named) {
             patchDbf(path, 6, "KMBH", QByteArray("10\0" "02", 5), true);
             named = QStringLiteral("KMK.DBF 第 7 条记录的字段“KMBH”");
         },
         true},
        {"a NUL in 摘要", "PZ06.DBF",
         [](const QString &path, QString &named) {
             // A NUL in a summary is treated like an unreadable byte: the voucher is kept, the
             // value counted and U+FFFD expected in it. In the account codes above the same byte
             // refuses the run.
             patchDbf(path, 1, "ZY", QByteArray("\xB1\xB8\0\xD3\xC3", 5), true);
             named = QStringLiteral("PZ06.DBF 第 2 条记录");
         },
         false, "摘要", 1},
        {"no text in 摘要, inside and as a lone lead byte at its end", "PZ06.DBF",
         [](const QString &path, QString &named) {
             // Records 0 and 4 here and 6 below give the count of 3. The unpadded write may also
             // split an old two-byte character behind it, which doesn't matter, as values are
             // counted and not bytes.
             for (int r : {0, 4})
                 patchDbf(path, r, "ZY", "\xB1\xB8\xFF\xD3\xC3");
             patchDbf(path, 6, "ZY", "\xB1\xB8\xD3\xC3\x81", true);
             named = QStringLiteral("PZ06.DBF 第 1 条记录，PZ06.DBF 第 5 条记录，PZ06.DBF 第 7 条记录");
         },
         false, "摘要", 3},
    };
    for (const ExportCase &c : cases)
        check(c, work);
}

// Here the source is a database file, and a record is named by its rowid, so the numbers in the
// statements and in the messages agree without a shift.
TEST_F(DamagedExports, SqliteTextColumnsWithBytesThatAreNoText)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    startWith(sd::Format::Sqlite);
    const auto update = [](const QString &path, const QString &sql) {
        db::Database::open(path)->exec(sql);
    };
    const ExportCase cases[] = {
        {"no text in a key field", "books.db",
         [&](const QString &path, QString &named) {
             // SQLite doesn't check the encoding when it casts a BLOB to TEXT, which is how a text
             // column comes to hold bytes that are not UTF-8.
             update(path, "UPDATE PZK SET KMBH = CAST(x'3130FF' AS TEXT) WHERE rowid = 7");
             named = QStringLiteral("第 7 条记录的字段“KMBH”");
         },
         true},
        {"a BLOB in a key field", "books.db",
         [&](const QString &path, QString &named) {
             // Stored as a BLOB without a cast: the bytes are 1001 and 0xFF, and the message must
             // show them as read, with U+FFFD for the last.
             update(path, "UPDATE PZK SET KMBH = x'31303031FF' WHERE rowid = 9");
             named = QStringLiteral("第 9 条记录的字段“KMBH”含有按文件编码无法识别的字节（读作“1001\uFFFD”）");
         },
         true},
        {"a voucher dated 20231399", "books.db",
         [&](const QString &path, QString &named) {
             update(path, "UPDATE PZK SET PZRQ = '20231399' WHERE rowid = 7");
             named = QStringLiteral("第 7 条记录的字段“PZRQ”的值“20231399”不是日期");
         },
         true},
        {"a voucher dated 00000000 and one with no date", "books.db",
         [&](const QString &path, QString &named) {
             // Zeros and NULL must be counted together as empty dates, which makes 2.
             update(path, "UPDATE PZK SET PZRQ = '00000000' WHERE rowid = 8");
             update(path, "UPDATE PZK SET PZRQ = NULL WHERE rowid = 11");
             named = QStringLiteral("“凭证日期”有 2 行为空（空白或 00000000），已按空日期转换，这些凭证行不计入任何月份");
         },
         false},
        {"a NUL in a key field", "books.db",
         [&](const QString &path, QString &named) {
             // The bytes are 1405, a NUL, 01 and a blank. Trimming the blank must not hide the NUL
             // in front of it.
             update(path, "UPDATE PZK SET KMBH = CAST(x'3134303500303120' AS TEXT) WHERE rowid = 9");
             named = QStringLiteral("第 9 条记录的字段“KMBH”");
         },
         true},
        {"no text in 摘要, as TEXT and as a BLOB", "books.db",
         [&](const QString &path, QString &named) {
             // These bytes are well-formed GBK, but text in this database is UTF-8, where they are
             // not. Rows 2 and 3 and the BLOB in row 5 make 3.
             update(path, "UPDATE PZK SET ZY = CAST(x'B1B8D3C3' AS TEXT) WHERE rowid IN (2, 3)");
             update(path, "UPDATE PZK SET ZY = x'FFFE00' WHERE rowid = 5");
             named = QStringLiteral("第 2 条记录");
         },
         false, "摘要", 3},
    };
    for (const ExportCase &c : cases)
        check(c, work + "/books.db");
}

// A voucher line whose date is a day outside the project's year, or no
// date at all, converts; the ledger takes it into no month, and the flow's
// summary says so, naming the vouchers and what they hold.
TEST(VoucherLinesNoMonthTakes, TheFlowSummaryNamesThem)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    FlowProject p(1, sd::Format::Dbase);
    const QString file = p.clientFolder + "/PZ06.DBF";
    // The fifth of January of the following year: a valid date that lies outside periods 01 to 12
    // of the project's year. It is patched in before the first flow, so the conversion sees it as
    // the client's own.
    const QString next = QString::number(p.options.year + 1) + "0105";
    patchDbf(file, 3, "PZRQ", next.toLatin1());
    patchDbf(file, 5, "PZRQ", "00000000");
    const ToolRun run = testkit::runAdtool({"--home", p.install.root(), "flow", "--project", p.key});
    const QString said = run.out + run.err;
    EXPECT_EQ(run.code, 0) << said.toStdString();
    const QString year = QString::number(p.options.year);
    EXPECT_TRUE(said.contains(QStringLiteral("有 2 行凭证（2 张）没有计入分类帐的任何月份（日期为空或不在会计期间 %1 至 %2 内）")
                                  .arg(year + "01", year + "12")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(next) && said.contains(QStringLiteral("无日期"))) << said.toStdString();
    // The lines stand in PZK as converted; FLZ has no month of them.
    auto db = db::Database::open(p.install.dataPath() + p.key + ".db");
    // The zeros were stored as NULL, so the two conditions find one patched line each.
    EXPECT_EQ(db->scalar("SELECT count(*) FROM PZK WHERE PZRQ IS NULL OR PZRQ = ?1", {next}).toInt(), 2);
    EXPECT_EQ(db->scalar("SELECT count(*) FROM flzyf WHERE yf = ?1", {next.left(6)}).toInt(), 0);
    db.reset();

    // The accounting-flow window warns with the same words.
    testkit::ScriptedDialogsGuard dialogs;
    TlkjlclF w(*p.system, {p.registered.xmmc, p.registered.xmnd, p.install.root(), p.key});
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The click runs the flow, and the guard set up above records its dialogs, so the last one can
    // be read straight after.
    QTest::mouseClick(w.findChild<QPushButton *>("BitBtn7"), Qt::LeftButton);
    ASSERT_FALSE(dialogs->shown.isEmpty());
    EXPECT_EQ(dialogs->shown.last().kind, ui::Dialogs::Kind::Warning);
    EXPECT_TRUE(dialogs->shown.last().text.contains(QStringLiteral("有 2 行凭证（2 张）没有计入分类帐的任何月份")))
        << dialogs->shown.last().text.toStdString();
}

// The data source belongs to the template: converted for 丙 with --source,
// it is what 甲's flow reads next. 甲's flow then refuses (adtool) or asks
// (the window), naming 丙, until the user says it is 甲's.
TEST(SourceOfAnotherProject, TheFlowAsksOrRefusesNamingTheOtherProject)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    FlowProject p;
    const QString home = p.install.root(), projectPath = p.install.dataPath() + p.key + ".db";
    const QString other = p.registerOther();
    const QString clientB = p.install.tempPath() + "/client-b";
    sd::Options b = p.options;
    b.seed = 2;
    sd::generateFolder(b, sd::Format::Dbase, clientB);

    const ToolRun a = testkit::runAdtool({"--home", home, "flow", "--project", p.key});
    ASSERT_EQ(a.code, 0) << a.err.toStdString();
    EXPECT_TRUE(a.err.contains(QDir::toNativeSeparators(p.clientFolder))) << "the folder read is named";
    // This conversion goes into the other project's database but changes the source that both
    // projects read. The digests of the first project are taken after it, as the state that the
    // refusals below must keep.
    const ToolRun c = testkit::runAdtool({"--home", home, "convert", "--project", other, "--source", clientB});
    ASSERT_EQ(c.code, 0) << c.err.toStdString();
    const QMap<QString, QByteArray> digestsA = tableDigests(projectPath);

    // Neither command is given --source, so both fall back on the recorded one and must name the
    // other project and its folder.
    for (const char *command : {"flow", "convert"}) {
        const ToolRun refused = testkit::runAdtool({"--home", home, command, "--project", p.key});
        EXPECT_EQ(refused.code, 1) << command;
        const QString said = refused.out + refused.err;
        EXPECT_TRUE(said.contains(QStringLiteral("上次转换进了项目“%1”").arg(other))) << command << said.toStdString();
        EXPECT_TRUE(said.contains(QDir::toNativeSeparators(clientB))) << command << said.toStdString();
        EXPECT_EQ(differingTables(digestsA, tableDigests(projectPath)), QStringList()) << command;
    }

    {
        // The window asks; 否 converts nothing.
        testkit::ScriptedDialogsGuard dialogs;
        // The answer has to be set before the click, which asks the question while it is being
        // handled.
        dialogs->answer(ui::Dialogs::Answer::No);
        TlkjlclF w(*p.system, {p.registered.xmmc, p.registered.xmnd, home, p.key});
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        auto *source = w.findChild<QLabel *>("SourceLine");
        ASSERT_NE(source, nullptr);
        EXPECT_TRUE(source->text().contains(QDir::toNativeSeparators(clientB))) << source->text().toStdString();
        QTest::mouseClick(w.findChild<QPushButton *>("BitBtn7"), Qt::LeftButton);
        ASSERT_FALSE(dialogs->shown.isEmpty());
        EXPECT_EQ(dialogs->shown.first().kind, ui::Dialogs::Kind::Question);
        EXPECT_TRUE(dialogs->shown.first().text.contains(QStringLiteral("上次转换进了项目“%1”").arg(other)))
            << dialogs->shown.first().text.toStdString();
        // Item 1 is the conversion stage; answering no is shown as a failure of that stage, and
        // the tables stay as they were.
        EXPECT_EQ(w.stageList()->topLevelItem(1)->text(1), QStringLiteral("失败"));
        EXPECT_EQ(differingTables(digestsA, tableDigests(projectPath)), QStringList());
    }

    // Said to be 甲's, it converts, and is 甲's from then on.
    const ToolRun confirmed = testkit::runAdtool({"--home", home, "convert", "--project", p.key, "--confirm-source"});
    EXPECT_EQ(confirmed.code, 0) << confirmed.err.toStdString();
    // The folder converted is still the other client's, made with seed 2, so the tables must
    // differ now. The confirmation also moves the ownership: this project then converts without
    // the flag, and the other one is refused in its turn.
    EXPECT_FALSE(differingTables(digestsA, tableDigests(projectPath)).isEmpty());
    EXPECT_EQ(testkit::runAdtool({"--home", home, "convert", "--project", p.key}).code, 0);
    EXPECT_EQ(testkit::runAdtool({"--home", home, "convert", "--project", other}).code, 1);
}

} // namespace
