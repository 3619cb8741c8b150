// vouchchain on hand-made voucher files and on the generated 九章 ZHENG.
#include "satellites/vouchchain/vouchchain.h"

#include "platform/sources/dbase_source.h"
#include "platform/sources/dbf_writer.h"
#include "sampledata/sample_books.h"
#include "testkit/adtool_run.h"
#include "testkit/client_files.h"
#include "testkit/file_and_row_checks.h"
#include "testkit/temp_install.h"
#include "testkit/process_end.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace ad::satellites;
namespace sd = ad::sampledata;
namespace src = ad::sources;

namespace {

// The layout most of the hand-made files share. With the deletion flag a record takes 1 + 10 + 16
// = 27 bytes, which the truncation case below counts on.
const std::vector<src::DbfField> kVoucher = {{"凭证号数", 'C', 10}, {"借方金额", 'N', 16, 2}};

// Writes one record per number, each with the same amount, so that only the number tells in a
// chain which record was copied and in what order.
void vouchers(const QString &path, const QStringList &numbers)
{
    src::DbfWriter w(path, kVoucher, 2023, 12, 31);
    for (const QString &n : numbers) {
        const std::string v = n.toStdString();
        w.text(0, v).money(1, 100);
        w.endRow();
    }
    w.close();
}

// Gives each record as its cells joined by a colon, in file order. Deleted records do not appear,
// as the cursor passes over them.
QStringList rowsOf(const QString &file)
{
    QStringList out;
    auto c = src::DbaseSource::openFile(file);
    while (c->next()) {
        QStringList cells;
        for (int i = 0; i < c->columnCount(); ++i)
            cells << src::displayText(c->value(i));
        out << cells.join(':');
    }
    return out;
}

// Keeps what stands before the first colon of each row, so the voucher number must be the first
// column and hold no colon itself.
QStringList numbersOf(const QString &file)
{
    QStringList out;
    for (const QString &r : rowsOf(file))
        out << r.section(':', 0, 0);
    return out;
}

TEST(VouchchainHand, ChainsEachKindInFileOrderOnce)
{
    ad::testkit::TempInstall config(ad::testkit::TempInstall::ConfigOnly);
    QTemporaryDir dir;
    const auto p = [&](const QString &n) { return dir.path() + "/" + n; };
    vouchers(p("SKPZ01.DBF"), {"s1", "s2", "s3"});
    vouchers(p("SKPZ02.DBF"), {"s4", "s5"});
    vouchers(p("FKPZ01.DBF"), {"f1", "f2", "f3", "f4"});
    // Kinds are matched on the upper-case name, so this file belongs to SKPZ as well, and its s6
    // must come after the rows of SKPZ02.DBF.
    vouchers(p("skpz03.dbf"), {"s6"});
    // An older chain file in lower case is replaced, not kept beside.
    vouchers(p("fkpz.dbf"), {"old"});

    // The second run finds the chain files of the first in the folder. voucherFiles() leaves out
    // the name that is just kind and extension; otherwise SKPZ.DBF would be appended to itself and
    // s1 to s6 would come twice.
    for (int run = 0; run < 2; ++run) {
        const Report r = vouchchain::Button2Click(dir.path(), false);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_EQ(r.message, QStringLiteral("凭证串联完成"));
        EXPECT_EQ(numbersOf(p("SKPZ.DBF")), (QStringList{"s1", "s2", "s3", "s4", "s5", "s6"})) << run;
        EXPECT_EQ(numbersOf(p("fkpz.dbf")), (QStringList{"f1", "f2", "f3", "f4"})) << run;
        QStringList chains;
        // A chain name such as SKPZ.DBF has 8 characters and a month name such as SKPZ01.DBF has
        // 10, so the length picks out the chains. A second FKPZ chain in other case would show up
        // here.
        for (const QString &f : QDir(dir.path()).entryList(QDir::Files))
            if (f.size() == 8)
                chains << f;
        chains.sort(Qt::CaseInsensitive);
        EXPECT_EQ(chains, (QStringList{"fkpz.dbf", "SKPZ.DBF"})) << run;
    }
}

// A run that stops leaves no chain file, not even of the kinds done before
// the file it stopped on; the old chain files stay as they were.
TEST(VouchchainHand, ARunThatStopsLeavesNoChainFile)
{
    ad::testkit::TempInstall config(ad::testkit::TempInstall::ConfigOnly);
    // The same columns with a wider amount, so that a value can be stored in the month file and
    // still be too long for the chain.
    const std::vector<src::DbfField> wide = {{"凭证号数", 'C', 10}, {"借方金额", 'N', 30, 2}};
    const struct {
        const char *name;
        std::function<void(const QString &)> craft;
        QStringList says;
    } cases[] = {
        {"a truncated voucher file",
         [](const QString &p) {
             // 30 bytes are more than one record of 27, so the cut takes f4 and reaches into f3,
             // whether or not an end mark follows the records.
             QFile f(p + "/FKPZ01.DBF");
             ASSERT_TRUE(f.resize(f.size() - 30));
         },
         {"FKPZ01.DBF"}},
        {"an amount that does not fit",
         [&](const QString &p) {
             // The chain takes its layout from the first file of the kind, FKPZ01.DBF, so the wide
             // file has to be the second one to be refused.
             src::DbfWriter w(p + "/FKPZ02.DBF", wide, 2023, 12, 31);
             // The amount has 19 digits. Even with two of them as decimals, 17 stand before the
             // point, where N(16,2) has room for 13.
             w.text(0, "big").money(1, 1000000000000000000LL);
             w.endRow();
             w.close();
         },
         {"FKPZ02.DBF", QStringLiteral("第1条记录"), QStringLiteral("借方金额"), "N(16,2)"}},
    };
    for (const auto &c : cases) {
        // SKPZ is chained before FKPZ, so its chain is already staged when the run stops. With no
        // earlier run it must not appear, and with one the old chains must stay byte for byte.
        for (const bool earlierRun : {false, true}) {
            QTemporaryDir dir;
            vouchers(dir.path() + "/SKPZ01.DBF", {"s1", "s2", "s3"});
            vouchers(dir.path() + "/FKPZ01.DBF", {"f1", "f2", "f3", "f4"});
            if (earlierRun)
                ASSERT_TRUE(vouchchain::Button2Click(dir.path(), false).ok);
            // The bad file is made after the earlier run, which has to succeed, and before the
            // digests, since making it changes the folder too.
            c.craft(dir.path());
            const auto before = ad::testkit::fileDigests(dir.path());
            const Report r = vouchchain::Button2Click(dir.path(), false);
            EXPECT_FALSE(r.ok) << c.name;
            for (const QString &part : c.says)
                EXPECT_TRUE(r.message.contains(part)) << c.name << ": " << r.message.toStdString();
            EXPECT_FALSE(r.message.contains(QStringLiteral("完成"))) << c.name;
            EXPECT_EQ(ad::testkit::fileDigests(dir.path()), before) << c.name << " earlier run " << earlierRun;
        }
    }
}

// Each record of a chain file names the month file and record it copies,
// as the conversion's messages name them: a deleted record passed over in
// SKPZ01.DBF, the numbering going on in the month file, not the chain. A
// chain file written anew by another hand is read without them.
TEST(VouchchainHand, ChainRecordsNameTheMonthFileAndRecord)
{
    ad::testkit::TempInstall config(ad::testkit::TempInstall::ConfigOnly);
    QTemporaryDir dir;
    vouchers(dir.filePath("SKPZ01.DBF"), {"1", "2", "3"});
    vouchers(dir.filePath("SKPZ02.DBF"), {"4", "5"});
    {
        // Record 2 of SKPZ01.DBF deleted, as the package marks it.
        QFile f(dir.filePath("SKPZ01.DBF"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray head = f.read(12);
        // A DBF header holds its own length in bytes 8 and 9 and the record length in bytes 10 and
        // 11, low byte first. Without quint8 a byte from 0x80 up could turn negative and spoil the
        // sum.
        const int headerLength = quint8(head[8]) | quint8(head[9]) << 8;
        const int recordLength = quint8(head[10]) | quint8(head[11]) << 8;
        // The records follow the header, so one record length further is the first byte of record
        // 2, its deletion flag. With a plain header of 32 + 2 * 32 + 1 = 97 bytes that is 97 + 27
        // = 124.
        ASSERT_TRUE(f.seek(headerLength + recordLength));
        f.write("*");
    }
    ASSERT_TRUE(vouchchain::Button2Click(dir.path(), false).ok);
    // Opens the chain anew at each call, so the same check serves for the chain as written by the
    // run and for the one put in its place below.
    const auto origins = [&] {
        QStringList out;
        auto c = src::DbaseSource::openFile(dir.filePath("SKPZ.DBF"));
        while (c->next())
            out << QStringLiteral("%1 %2 %3").arg(src::displayText(c->value(0)), c->sourceFile()).arg(c->sourceRecord());
        return out;
    };
    // Voucher 3 is the second record of the chain but keeps its number 3 from SKPZ01.DBF, and the
    // count begins again at 1 with SKPZ02.DBF.
    EXPECT_EQ(origins(), (QStringList{"1 SKPZ01.DBF 1", "3 SKPZ01.DBF 3", "4 SKPZ02.DBF 1", "5 SKPZ02.DBF 2"}));
    // The table is replaced without origins being written for it. The source file must then be
    // empty, which leaves two blanks in a row, and the record number is the table's own.
    vouchers(dir.filePath("SKPZ.DBF"), {"7", "8", "9"});
    EXPECT_EQ(origins(), (QStringList{"7  1", "8  2", "9  3"}));
}

// A voucher file of another structure is appended column by column, as the
// package's tools do, and that is said; a text that would be cut to fit is
// refused by file, record, field and width, like a number.
TEST(VouchchainHand, AFileOfAnotherStructureIsAppendedAndSaidSo)
{
    ad::testkit::TempInstall config(ad::testkit::TempInstall::ConfigOnly);
    QTemporaryDir dir;
    // Being first by name, this file gives the chain its layout, so the later files must fit their
    // numbers into 3 characters.
    src::DbfWriter narrow(dir.path() + "/SKPZ01.DBF", {{"凭证号数", 'C', 3}, {"借方金额", 'N', 16, 2}}, 2023, 12, 31);
    narrow.text(0, "s1").money(1, 100);
    narrow.endRow();
    narrow.close();
    // The field is 10 wide here, but s22 just fills the 3 characters of the chain. The difference
    // of structure alone is only noted in the message.
    vouchers(dir.path() + "/SKPZ02.DBF", {"s22", "s2"});
    const Report r = vouchchain::Button2Click(dir.path(), false);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("凭证串联完成")));
    EXPECT_TRUE(r.message.contains(QStringLiteral("SKPZ02.DBF与SKPZ01.DBF的结构不同"))) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains(QStringLiteral("C(10) → 凭证号数 C(3)"))) << r.message.toStdString();
    EXPECT_EQ(numbersOf(dir.path() + "/SKPZ.DBF"), (QStringList{"s1", "s22", "s2"}));

    // s3 fits and long0001, with 8 characters, does not, so the refusal must name record 2. The
    // chain left by the run above is among the digests and must survive.
    vouchers(dir.path() + "/SKPZ03.DBF", {"s3", "long0001"});
    const auto before = ad::testkit::fileDigests(dir.path());
    const Report cut = vouchchain::Button2Click(dir.path(), false);
    EXPECT_FALSE(cut.ok);
    for (const QString &part : {QStringLiteral("SKPZ03.DBF第2条记录的字段凭证号数"), QStringLiteral("long0001"), QStringLiteral("C(3)")})
        EXPECT_TRUE(cut.message.contains(part)) << cut.message.toStdString();
    EXPECT_EQ(ad::testkit::fileDigests(dir.path()), before);
}

// A folder whose name holds bytes that are not UTF-8 exists and is chained.
TEST(VouchchainAdtool, AFolderNamedInOtherBytesIsFound)
{
    if (!QFileInfo::exists(ad::testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    ad::testkit::TempInstall config(ad::testkit::TempInstall::ConfigOnly);
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + QStringLiteral("/凭证"));
    vouchers(dir.path() + QStringLiteral("/凭证/SKPZ01.DBF"), {"s1", "s2"});
    const QByteArray utf8 = QFile::encodeName(dir.path() + QStringLiteral("/凭证"));
    // The byte 0xff occurs in no UTF-8 text, so the folder is made and filled under a proper name
    // first and then renamed by its raw bytes.
    const QByteArray raw = utf8 + "\xff";  // GBK-style bytes a package may leave
    ASSERT_EQ(std::rename(utf8.constData(), raw.constData()), 0);
    QProcess p;
    // A QString argument cannot carry the lone byte, so the shell adds it with printf, where octal
    // 377 is 0xff. $0 is adtool and $1 the folder; exec puts adtool in the shell's place, so the
    // exit code is its own.
    p.start("/bin/sh", {"-c", "exec \"$0\" vouchchain \"$1$(printf '\\377')\"", ad::testkit::adtoolPath(),
                        dir.path() + QStringLiteral("/凭证")});
    const ad::testkit::ToolRun ran = ad::testkit::finish(p);
    const QString &out = ran.out, &err = ran.err;
    EXPECT_EQ(ran.code, 0) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("凭证串联完成"))) << out.toStdString() << err.toStdString();
    EXPECT_EQ(::access((raw + "/SKPZ.DBF").constData(), F_OK), 0);
    std::rename(raw.constData(), utf8.constData());  // so that the folder can be removed
}

TEST(VouchchainHand, WithoutVoucherFilesItAsksForTheFolder)
{
    ad::testkit::TempInstall config(ad::testkit::TempInstall::ConfigOnly);
    QTemporaryDir dir;
    // KM.DBF begins with none of the voucher kinds, so the folder exists but gives nothing to
    // chain.
    vouchers(dir.path() + "/KM.DBF", {"x"});
    // The notice, then the run's end as ever, with nothing chained.
    const Report r = vouchchain::Button2Click(dir.path(), false);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.notices, QStringList{QStringLiteral("请指定凭证路径")});
    EXPECT_EQ(r.message, QStringLiteral("凭证串联完成"));
    EXPECT_TRUE(r.files.isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"KM.DBF"});
    // A folder that does not exist is a failure, unlike one without vouchers. With automatic set
    // the folder passed in is not used, and as no template is marked here, the search finds none.
    EXPECT_FALSE(vouchchain::Button2Click(dir.path() + "/nowhere", false).ok);
    EXPECT_EQ(vouchchain::Button2Click(dir.path(), true).message, QStringLiteral("路径不能自动寻找"));
}

TEST(VouchchainGenerated, ChainFilesHoldTheMonthFilesRowsInOrder)
{
    ad::testkit::TempInstall config(ad::testkit::TempInstall::ConfigOnly);
    QTemporaryDir dir;
    sd::Options options;
    const sd::Oracle oracle = sd::generateFolder(options, sd::Format::Jiuzhang, dir.path());
    const QString zheng = dir.path() + "/ZHENG";
    // The two question marks ask for a month number, so a chain file such as SKPZ.DBF is never
    // listed. Sorting by name gives the order in which the rows are expected.
    const QStringList months = QDir(zheng).entryList({"*PZ??.DBF"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(months.isEmpty());

    const Report r = vouchchain::Button2Click(zheng, false);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    qint64 lines = 0;
    QMap<QString, QByteArray> first;
    for (const QString &kind : {"SKPZ", "FKPZ", "ZZPZ"}) {
        QStringList expected;
        for (const QString &m : months)
            if (m.startsWith(kind))
                expected += rowsOf(zheng + "/" + m);
        const QStringList chained = rowsOf(zheng + "/" + kind + ".DBF");
        EXPECT_EQ(chained, expected) << kind.toStdString();
        lines += chained.size();
        first[kind] = ad::testkit::fileDigest(zheng + "/" + kind + ".DBF");
    }
    // The rows of the three kinds together must make up all the lines generated, so vouchers of a
    // kind not looked at here would be noticed.
    EXPECT_EQ(lines, oracle.summary.lines);
    // A repeated run must give identical bytes, header included. This holds because the chain
    // takes its update date from the first month file and not from the clock.
    ASSERT_TRUE(vouchchain::Button2Click(zheng, false).ok);
    for (const QString &kind : {"SKPZ", "FKPZ", "ZZPZ"})
        EXPECT_EQ(ad::testkit::fileDigest(zheng + "/" + kind + ".DBF"), first[kind]) << kind.toStdString();
}

} // namespace
