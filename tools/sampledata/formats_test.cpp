// The client file formats as their readers see them: shapelib for dBASE,
// the code page of the text files, the guide of the 浪潮 export, the folder
// tree of 九章, and byte-identical output for one seed.

#include "sampledata/sample_books.h"

#include "platform/db/database.h"
#include "platform/sys/encoding.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <shapefil.h>

#include <cmath>
#include <map>
#include <set>

using namespace ad::sampledata;

namespace {

// The defaults give small books without variants from seed 21, so a test passes only the value it
// is about.
Options options(unsigned variants = NoVariant, std::uint64_t seed = 21, qint64 lines = kSmallLines)
{
    Options o;
    o.seed = seed;
    o.lines = lines;
    o.variants = variants;
    return o;
}

// Every file below dir (oracle included) with the hash of its bytes.
std::map<QString, QByteArray> fingerprint(const QString &dir)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        // Keys are relative to dir, so runs into differently named folders can compare equal. Only
        // names and contents count, not time stamps.
        files[QDir(dir).relativeFilePath(path)] = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
    }
    return files;
}

using Record = std::map<QString, QString>;

// Reads a whole dBASE table through shapelib, names and texts decoded from GBK.
std::vector<Record> readDbf(const QString &path, QString *codePage = nullptr)
{
    DBFHandle h = DBFOpen(QFile::encodeName(path).constData(), "rb");
    EXPECT_TRUE(h) << path.toStdString();
    // An EXPECT does not leave the function, so a null handle is turned away here before shapelib
    // would use it. The failure is already recorded, so an unreadable file cannot pass for an
    // empty table.
    if (!h)
        return {};
    if (codePage)
        *codePage = QString::fromLatin1(DBFGetCodePage(h));
    std::vector<Record> rows;
    const int fields = DBFGetFieldCount(h);
    for (int r = 0; r < DBFGetRecordCount(h); ++r) {
        Record rec;
        for (int f = 0; f < fields; ++f) {
            // Room for eleven name bytes and the terminator. A Chinese name takes two bytes per
            // character in GBK, so 科目编号 uses eight.
            char name[12] = {};
            DBFGetFieldInfo(h, f, name, nullptr, nullptr);
            // The returned buffer is shared: copy it at once.
            const QByteArray value(DBFReadStringAttribute(h, r, f));
            // GB18030 extends GBK, so its decoder reads the GBK bytes of the tables as well.
            // Trimming drops the padding of the fixed-width fields, so values can be compared with
            // plain literals.
            rec[ad::sys::fromGb18030(name)] = ad::sys::fromGb18030(value).trimmed();
        }
        rows.push_back(rec);
    }
    DBFClose(h);
    return rows;
}

// Amounts are added as whole cents, so the totals of a table are exact and can be compared with
// EXPECT_EQ, without the rounding of doubles.
qint64 cents(const QString &text)
{
    return parseCents(text);
}

QStringList textLines(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    // The line break after the last line would give an empty last element; skipping empty parts
    // makes size() the number of lines. Blank lines in the middle are dropped too, so this reader
    // does not reveal them.
    return ad::sys::fromGb18030(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
}

}  // namespace

namespace ad::sampledata {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// Format. Messages then show the format's name instead of its raw value.
void PrintTo(Format f, std::ostream *os)
{
    *os << formatName(f).toStdString();
}
}  // namespace ad::sampledata

namespace {

// Carries only the format as its parameter. There is no shared state, since the test makes a
// temporary folder of its own.
class EveryFormat : public ::testing::TestWithParam<Format> {};

}  // namespace

// Folders a and b come from seed 21, folder c from seed 22. A clock time, a random value or an
// unordered container leaking into a file would make a and b differ.
TEST_P(EveryFormat, SameSeedGivesTheSameBytesOtherSeedOtherVouchers)
{
    QTemporaryDir tmp;
    const QString a = tmp.path() + "/a", b = tmp.path() + "/b", c = tmp.path() + "/c";
    generateFolder(options(), GetParam(), a);
    generateFolder(options(), GetParam(), b);
    generateFolder(options(NoVariant, 22), GetParam(), c);
    const auto fa = fingerprint(a), fb = fingerprint(b), fc = fingerprint(c);
    // Two empty folders would also compare equal, so a minimum number of files is required first.
    EXPECT_GT(fa.size(), 4u);
    EXPECT_EQ(fa, fb);
    EXPECT_NE(fa, fc);
    // The books themselves must change with the seed, not just some byte in one of the files; the
    // balances of the oracle show that.
    EXPECT_NE(fa.at("oracle/balances.csv"), fc.at("oracle/balances.csv"));
}

// The lambda turns the parameter into the last part of the test name. GoogleTest accepts only
// letters, digits and underscores there, so formatName must return nothing else for these formats.
INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat,
                         ::testing::Values(Format::Dbase, Format::Text, Format::Sqlite, Format::Langchao,
                                           Format::Jiuzhang),
                         [](const auto &info) { return formatName(info.param).toStdString(); });

TEST(DbaseFolder, ShapelibReadsBackNamesAmountsAndDates)
{
    QTemporaryDir tmp;
    const Oracle o = generateFolder(options(), Format::Dbase, tmp.path());

    QString codePage;
    const auto kmk = readDbf(tmp.path() + "/KMK.DBF", &codePage);
    // Shapelib reports the language driver byte of the table header as LDID/ with its decimal
    // value when no .cpg file lies beside the table, so this checks the header itself.
    EXPECT_EQ(codePage, "LDID/122");
    std::map<QString, QString> names;
    for (const auto &r : kmk)
        names[r.at("KMBH")] = r.at("KMMC");
    // The lookup inserts an empty string for a code that is absent, so a missing account shows up
    // as a failed comparison. The codes cover accounts of the first, second and third level.
    EXPECT_EQ(names["1001"], "库存现金");
    EXPECT_EQ(names["100202"], "建设银行");
    EXPECT_EQ(names["22210102"], "销项税额");
    EXPECT_EQ(names["660202"], "差旅费");

    qint64 lines = 0, debit = 0, credit = 0;
    std::set<QString> summaries;
    for (int m = 1; m <= 12; ++m) {
        // The month is padded to two digits: 3 gives PZ03.DBF and 12 gives PZ12.DBF.
        const QString file = tmp.path() + QStringLiteral("/PZ%1.DBF").arg(m, 2, 10, QChar('0'));
        for (const auto &r : readDbf(file)) {
            ++lines;
            debit += cents(r.at("JFJE"));
            credit += cents(r.at("DFJE"));
            summaries.insert(r.at("ZY"));
            // Shapelib returns a date field as yyyymmdd text, so rows of PZ03.DBF must start with
            // 202303. This catches a voucher filed under the wrong month.
            EXPECT_TRUE(r.at("PZRQ").startsWith(QStringLiteral("2023%1").arg(m, 2, 10, QChar('0'))))
                << r.at("PZRQ").toStdString();
        }
    }
    // The counts and sums run over the twelve files together, so a line lost or written twice at a
    // change of month shows here.
    EXPECT_EQ(lines, o.summary.lines);
    EXPECT_EQ(debit, o.summary.debitTotal);
    EXPECT_EQ(credit, o.summary.creditTotal);
    EXPECT_TRUE(summaries.count("计提本月折旧"));

    const auto kmye = readDbf(tmp.path() + "/KMYE.DBF");
    // Opening debits less opening credits must cancel over the whole table, or the books would
    // start the year out of balance.
    qint64 opening = 0;
    for (const auto &r : kmye)
        opening += cents(r.at("NCJFYE")) - cents(r.at("NCDFYE"));
    EXPECT_EQ(opening, 0);
    EXPECT_EQ(qint64(readDbf(tmp.path() + "/WLK.DBF").size()), o.summary.wlkLines);
    EXPECT_EQ(qint64(readDbf(tmp.path() + "/CCPK1.DBF").size()), o.summary.goodsLines);
    EXPECT_EQ(readDbf(tmp.path() + "/CCPK2.DBF").size(), 2u);
}

TEST(DbaseFolder, LowercaseVariantSpellsFileNamesInLowerCase)
{
    QTemporaryDir tmp;
    generateFolder(options(Lowercase), Format::Dbase, tmp.path());
    // Lists the files directly in the folder, not those in subfolders, so the oracle folder is not
    // part of the check. A client file whose name misses the variant's spelling fails in the loop
    // below.
    const QStringList files = QDir(tmp.path()).entryList(QDir::Files);
    EXPECT_TRUE(files.contains("pz01.dbf"));
    EXPECT_TRUE(files.contains("kmk.dbf"));
    for (const auto &f : files)
        EXPECT_EQ(f, f.toLower());
}

TEST(TextFolder, Gb18030FilesDescribedBySchemaIni)
{
    QTemporaryDir tmp;
    const Oracle o = generateFolder(options(), Format::Text, tmp.path());
    const QStringList pzk = textLines(tmp.path() + "/PZK.TXT");
    // One title line plus one line per voucher line. It is an ASSERT because the lines below index
    // the list.
    ASSERT_EQ(pzk.size(), o.summary.lines + 1);
    EXPECT_EQ(pzk[0], "PZRQ\tPZBH\tPZLX\tZY\tKMBH\tKMMC\tJFJE\tDFJE");
    // Eight parts match the eight titles and also show that no tab follows the last field, which
    // would give a ninth, empty part.
    EXPECT_EQ(pzk[1].split('\t').size(), 8);
    EXPECT_TRUE(pzk.join('\n').contains("\t记\t"));

    const QStringList wlk = textLines(tmp.path() + "/WLK.CSV");
    ASSERT_EQ(wlk.size(), o.summary.wlkLines + 1);
    // Texts are quoted while the date stands bare. The date 20221231 is the last day before the
    // books' year 2023, so this row is an opening item, not a movement.
    EXPECT_TRUE(wlk[1].startsWith("\"1122\",\"应收账款\",\"001\",\"甲公司\",20221231,")) << wlk[1].toStdString();

    const QString schema = textLines(tmp.path() + "/schema.ini").join('\n');
    for (const char *file : {"KMK.TXT", "PZK.TXT", "KMYE.CSV", "WLK.CSV", "CCPK1.CSV", "CCPK2.CSV"})
        EXPECT_TRUE(schema.contains(QStringLiteral("[%1]").arg(file))) << file;
    EXPECT_TRUE(schema.contains("CharacterSet=936"));
    EXPECT_TRUE(schema.contains("Format=CSVDelimited"));
    // Columns are counted from 1: JFJE is the seventh title of PZK.TXT, so a column added before
    // it would have to move this number as well.
    EXPECT_TRUE(schema.contains("Col7=JFJE Float"));
}

// Needs LibreOffice: skipped where it is not installed.
TEST(TextFolder, LibreOfficeOpensTheVouchersWithChineseIntact)
{
    const QString soffice = QStandardPaths::findExecutable("soffice");
    // The soffice found on the path is often a symbolic link, so it is resolved to the program
    // folder first. The Calc library is looked for there, since LibreOffice can be installed
    // without Calc and could not then do this conversion.
    if (soffice.isEmpty() || !QFile::exists(QFileInfo(QFileInfo(soffice).canonicalFilePath()).path() + "/libsclo.so"))
        GTEST_SKIP() << "LibreOffice Calc not installed";
    QTemporaryDir tmp;
    generateFolder(options(NoVariant, 21, kTinyLines), Format::Text, tmp.path() + "/books");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LibreOffice keeps its user profile below HOME. A HOME of its own leaves the user's profile
    // alone and avoids clashing with an instance already running on it.
    env.insert("HOME", tmp.path());
    p.setProcessEnvironment(env);
    // Tab-separated, GB18030 (85) in; comma-separated UTF-8 (76) out.
    p.start(soffice, {"--headless", "--norestore", "--infilter=Text - txt - csv (StarCalc):9,34,85,1", "--convert-to",
                      "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir", tmp.path() + "/out",
                      tmp.path() + "/books/PZK.TXT"});
    // The value -1 waits without a time limit, since a first start with a new profile can be slow.
    // The result is false if the program could not be started.
    ASSERT_TRUE(p.waitForFinished(-1));
    QFile f(tmp.path() + "/out/PZK.csv");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << p.readAllStandardError().toStdString();
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("库存现金")) << text.left(300).toStdString();
    EXPECT_TRUE(text.contains("记"));
}

TEST(SqliteFile, AnswersCountOfVoucherLines)
{
    QTemporaryDir tmp;
    const Oracle o = generateFolder(options(), Format::Sqlite, tmp.path());
    auto db = ad::db::Database::open(tmp.path() + "/books.db", ad::db::Database::Mode::ReadOnly);
    EXPECT_EQ(db->scalar("select count(*) from PZK").toLongLong(), o.summary.lines);
    for (const char *t : {"KMK", "PZK", "KMYE", "WLK", "CCPK1", "ccpk2"})
        EXPECT_TRUE(db->tableExists(t)) << t;
    // Without a -wal file beside it, books.db holds the data by itself and can be passed on as a
    // single file.
    EXPECT_FALSE(QFile::exists(tmp.path() + "/books.db-wal"));
}

namespace {

// One line of the guide: the table code and the name of the exported file.
struct GuideEntry {
    QString code, file;
};

// The two readings of LSTABLE.TXT: by layout (table code and the 12
// characters of the 8.3 name), and by the voucher/account markers.
std::vector<GuideEntry> readGuide(const QString &path)
{
    std::vector<GuideEntry> entries;
    const QStringList lines = textLines(path);
    if (lines.isEmpty())
        return entries;
    const QString &first = lines[0];
    int third = -1;
    // Finds the position of the third tab of the first line; third stays -1 if there are fewer.
    // The count passes 3 only once, so later tabs do not change it.
    for (int i = 0, tabs = 0; i < first.size(); ++i)
        if (first[i] == '\t' && ++tabs == 3)
            third = i;
    const int mark = first.indexOf("#1");
    // The position of "#1" tells the layouts apart. Layout 1 has no such mark, so mark is -1. In
    // "1, LSPZK1, PZ230001.TXT, #1, title" the mark comes after the third tab, so the line is read
    // as layout 2.
    const bool layout1 = mark < 0 || (third >= 0 && mark < third);
    for (const QString &line : lines) {
        // The file name is cut by width, not by the next tab: PZ230001.TXT is 8 + 1 + 3 = 12
        // characters. It starts after the first tab in layout 1 and after the second in layout 2,
        // where the code is the second field.
        const QStringList f = line.split('\t');
        if (layout1)
            entries.push_back({f[0], line.mid(line.indexOf('\t') + 1, 12)});
        else
            entries.push_back({f[1].left(6), line.mid(line.indexOf('\t', line.indexOf('\t') + 1) + 1, 12)});
    }
    return entries;
}

}  // namespace

TEST(LangchaoExport, GuideNamesTheExportedFilesInBothLayouts)
{
    // Both layouts must lead to the same codes, files and totals; only the form of the guide
    // differs.
    for (unsigned layout : {unsigned(NoVariant), unsigned(Layout2)}) {
        QTemporaryDir tmp;
        const Oracle o = generateFolder(options(layout), Format::Langchao, tmp.path());
        const auto guide = readGuide(tmp.path() + "/LSTABLE.TXT");
        ASSERT_EQ(guide.size(), 3u);
        EXPECT_EQ(guide[0].code, "LSPZK1");
        EXPECT_EQ(guide[0].file, "PZ230001.TXT");
        EXPECT_EQ(guide[1].file, "PZ230002.TXT");
        EXPECT_EQ(guide[2].code, "LSKMZD");
        EXPECT_EQ(guide[2].file, "KM230001.TXT");

        qint64 lines = 0, debit = 0;
        for (const auto &e : guide) {
            const QStringList data = textLines(tmp.path() + "/" + e.file);
            ASSERT_FALSE(data.isEmpty()) << e.file.toStdString();
            for (const QString &l : data)
                ASSERT_TRUE(l.endsWith('\t')) << "every field is followed by a tab";
            if (e.code == "LSPZK1") {
                lines += data.size();
                // The fields run date, type, number, line number, account code, account name,
                // summary, debit, so the debit has index 7.
                for (const QString &l : data)
                    debit += cents(l.split('\t')[7]);
                // Eleven fields, each followed by a tab, split into twelve parts, the last one
                // empty.
                EXPECT_EQ(data[0].split('\t').size(), 12);
            }
        }
        EXPECT_EQ(lines, o.summary.lines);
        EXPECT_EQ(debit, o.summary.debitTotal);

        // The loader's reading: the field after the one holding LSPZK1 or LSKMZD.
        QStringList vouchers, accounts;
        for (const QString &line : textLines(tmp.path() + "/LSTABLE.TXT")) {
            const QString upper = line.toUpper();
            const bool voucher = upper.contains("LSPZK1");
            if (!voucher && !upper.contains("LSKMZD"))
                continue;
            // Steps one character into the code, then past the next tab, so rest begins with the
            // file name. For "1, LSPZK1, PZ230001.TXT" it is first "SPZK1, PZ230001.TXT", then
            // "PZ230001.TXT". As no columns are counted, this works for both layouts.
            QString rest = upper.mid(upper.indexOf(voucher ? "LSPZK1" : "LSKMZD") + 1);
            rest = rest.mid(rest.indexOf('\t') + 1);
            (voucher ? vouchers : accounts) << rest.left(rest.indexOf('\t'));
        }
        EXPECT_EQ(vouchers, QStringList({"PZ230001.TXT", "PZ230002.TXT"}));
        EXPECT_EQ(accounts, QStringList({"KM230001.TXT"}));
    }
}

TEST(LangchaoExport, MissingExportIsNamedButNotWritten)
{
    QTemporaryDir tmp;
    generateFolder(options(MissingExport), Format::Langchao, tmp.path());
    const auto guide = readGuide(tmp.path() + "/LSTABLE.TXT");
    // The three regular entries plus one for PZ230003.TXT, which the variant names in the guide
    // without writing it.
    ASSERT_EQ(guide.size(), 4u);
    int missing = 0;
    for (const auto &e : guide)
        missing += !QFile::exists(tmp.path() + "/" + e.file);
    EXPECT_EQ(missing, 1);
}

TEST(JiuzhangFolders, ChainingRulesRebuildTheChartOpeningsAndVouchers)
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    const Oracle o = generateFolder(options(), Format::Jiuzhang, root);
    for (const char *d : {"ZHANG", "jiuzhang", "ZHENG", "BIAO"})
        EXPECT_TRUE(QDir(root + "/" + d).exists()) << d;
    // An empty result here means a table without rows: readDbf records a failure of its own if the
    // file cannot be opened.
    EXPECT_TRUE(readDbf(root + "/kmsrc.dbf").empty());
    EXPECT_TRUE(readDbf(root + "/ZkmNCYESRC.dbf").empty());

    // Chain as the account tool does: kmqd.dbf, then every file named by a
    // code, a two-character first code meaning suffixes.
    std::set<QString> chained;
    for (const auto &r : readDbf(root + "/ZHANG/kmqd.dbf"))
        chained.insert(r.at("科目编号"));
    bool sawSuffix = false, sawFull = false;
    for (const QString &file : QDir(root + "/ZHANG").entryList({"*.DBF"}, QDir::Files)) {
        bool isCode = false;
        // Cuts off the four characters of the extension and keeps names that are a number, such as
        // 1002.DBF. QDir matches filters without regard to case, so kmqd.dbf and the journals are
        // listed as well and are skipped here.
        file.left(file.size() - 4).toLongLong(&isCode);
        if (!isCode)
            continue;
        const auto rows = readDbf(root + "/ZHANG/" + file);
        ASSERT_FALSE(rows.empty());
        // The first row decides for the whole file. In 1002.DBF a first code "01" means a suffix
        // and gives 100201; a code of any other length is taken as complete.
        const bool suffix = rows[0].at("科目编号").size() == 2;
        (suffix ? sawSuffix : sawFull) = true;
        for (const auto &r : rows)
            chained.insert(suffix ? file.left(file.size() - 4) + r.at("科目编号") : r.at("科目编号"));
    }
    // Both forms must occur, or one branch of the chaining rule would go untested.
    EXPECT_TRUE(sawSuffix && sawFull);
    // The balances repeat an account for its periods; the set reduces them to one entry per
    // account, which is the chart.
    std::set<QString> chart;
    for (const auto &r : o.balances)
        chart.insert(r.kmbh);
    EXPECT_EQ(chained, chart);

    // Openings from the "mx" files equal the level-1 openings of the oracle.
    std::map<QString, qint64> openings;
    for (const QString &file : QDir(root + "/ZHANG").entryList({"*.*mx"}, QDir::Files)) {
        // Rebuilds the code from the two halves of the name: 1002.01mx gives 1002 and 01, so
        // 100201, while 1001.mx has nothing before the mx and gives 1001.
        const QString code = file.section('.', 0, 0) + file.section('.', 1).chopped(2);
        // shapelib insists on a .dbf name, as the tool works on a copy too.
        QFile::remove(root + "/kmte.dbf");
        // QFile::copy does not overwrite an existing file, so the copy of the previous ledger has
        // to be removed first.
        ASSERT_TRUE(QFile::copy(root + "/ZHANG/" + file, root + "/kmte.dbf"));
        const auto rows = readDbf(root + "/kmte.dbf");
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0].at("凭证号数"), "上期结存");
        // The first row holds the signed opening, debit positive. Adding under the first four
        // digits rolls the ledgers up, so 100201 and 100202 both count towards 1002.
        openings[code.left(4)] += cents(rows[0].at("余额"));
    }
    for (const auto &r : o.balances) {
        // One period is enough, as the opening belongs to the year. An account with an opening but
        // no ledger reads as 0 here and fails.
        if (r.level == 1 && r.yf == "202301") {
            EXPECT_EQ(openings[r.kmbh], r.ncjfye - r.ncdfye) << r.kmbh.toStdString();
        }
    }
    // The name is account 100201 split after four digits, followed by the two-digit year 23.
    EXPECT_TRUE(QFile::exists(root + "/jiuzhang/1002.0123"));

    // The voucher files per kind and month hold every line once.
    qint64 lines = 0, debit = 0;
    // Counting over the files of every kind and month shows that a voucher lands in exactly one of
    // them: a voucher filed under two kinds would raise the count and the debit total.
    for (const QString &file : QDir(root + "/ZHENG").entryList({"*.DBF"}, QDir::Files)) {
        EXPECT_TRUE(file.startsWith("SKPZ") || file.startsWith("FKPZ") || file.startsWith("ZZPZ"));
        for (const auto &r : readDbf(root + "/ZHENG/" + file)) {
            ++lines;
            debit += cents(r.at("借方金额"));
        }
    }
    EXPECT_EQ(lines, o.summary.lines);
    EXPECT_EQ(debit, o.summary.debitTotal);
}

TEST(GenerateFolder, UnwritableTargetGivesAChineseMessage)
{
    QTemporaryDir tmp;
    // A plain file stands where a parent folder is needed, so the folder cannot be created even by
    // a user whom file permissions would not stop.
    QFile blocker(tmp.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        generateFolder(options(), Format::Text, tmp.path() + "/file/books");
        FAIL() << "no error";
    } catch (const SampleDataError &e) {
        EXPECT_TRUE(e.message().startsWith("无法建立文件夹")) << e.message().toStdString();
    }
}
