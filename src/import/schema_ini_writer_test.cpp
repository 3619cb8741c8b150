/*
 * Checks the schema.ini writer against real files in temporary folders. Small hand-made files pin
 * down column detection, the exact bytes of a section, its replacement and the refusal of bad
 * input. The last test goes the full way round: it generates sample books, writes their sections
 * and reads the files back through the text source, comparing row counts and amounts with what was
 * generated.
 */
#include "import/schema_ini_writer.h"

#include "platform/sources/text_source.h"
#include "import/import_test_support.h"
#include "platform/sys/encoding.h"
#include "sampledata/sample_books.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::import;

namespace {

using Sep = SchemaSettings::Separator;

// A failed ASSERT leaves only this helper, so the calling test carries on after the failure is
// recorded.
void writeGb(const QString &path, const QString &text) { ASSERT_TRUE(test_support::writeGb18030(path, text)); }

QByteArray readBytes(const QString &path) { return test_support::fileBytes(path); }

// Column lines of the section written for a file of the given lines.
QStringList columnLinesFor(const QString &content, SchemaSettings settings)
{
    // Each call has its own folder, so no section from an earlier case can be found in the result.
    // The columns are whatever follows the CharacterSet line; if that line were absent, indexOf
    // would give -1 and the whole text would be returned, which shows up as a mismatch.
    QTemporaryDir dir;
    writeGb(dir.filePath("a.txt"), content);
    SchemaIniWriter w(dir.path(), settings);
    w.ztestzdnum("a.txt");
    const QStringList lines = sys::fromGb18030(readBytes(dir.filePath("schema.ini"))).split("\r\n", Qt::SkipEmptyParts);
    return lines.mid(lines.indexOf("CharacterSet=ANSI   ") + 1);
}

// Puts the custom separator last, unlike the struct, because most cases leave it out.
SchemaSettings sep(Sep s, bool best = true, const QString &custom = {}) { return SchemaSettings{s, custom, best}; }

} // namespace

// Each row of the table runs detection, width calculation and writing together, so an expected
// width already includes the extra byte and the widening by 10.
TEST(SchemaIniWriter, DetectsColumnsFromTheSampledLines)
{
    const QString twenty(20, 'x');
    const QString nineteen(19, 'y');
    struct Case {
        const char *what;
        QString content;
        SchemaSettings settings;
        QStringList expected;
    };
    // Worked widths: 249 letters plus 1 make 250, then 260, capped at 255. Ten Chinese characters
    // take 20 bytes in GB18030, plus 1 makes 21, written as 31.
    const QVector<Case> cases = {
        {"20 bytes widen to 21, written 31; 19 bytes keep 20",
         "head\r\n" + twenty + "\t" + nineteen + "\r\n", sep(Sep::Tab),
         {"Col1=F1  Char Width 31", "Col2=F2  Char Width 20"}},
        {"the header line is not sampled", QString(40, 'h') + ",b\r\nx,y\r\n", sep(Sep::Comma),
         {"Col1=F1  Char Width 20", "Col2=F2  Char Width 20"}},
        {"a raw width of 250 is written as 255", "h\r\n" + QString(249, 'z') + ";a\r\n", sep(Sep::Semicolon),
         {"Col1=F1  Char Width 255", "Col2=F2  Char Width 20"}},
        {"without best width every text column is 255", "h\r\na b\r\n", sep(Sep::Space, false),
         {"Col1=F1  Char Width 255", "Col2=F2  Char Width 255"}},
        {"a trailing separator adds no column", "h\r\na\tb\t\r\nc\td\t\r\n", sep(Sep::Tab),
         {"Col1=F1  Char Width 20", "Col2=F2  Char Width 20"}},
        {"the text after the last separator is a column", "h\r\na\tb\tc\r\n", sep(Sep::Tab),
         {"Col1=F1  Char Width 20", "Col2=F2  Char Width 20", "Col3=F3  Char Width 20"}},
        {"12.50 is float, 1250 and 1e5 stay text; float never returns to text",
         "h\r\n12.50,1250,1e5\r\nabc,1,2\r\n", sep(Sep::Comma),
         {"Col1=F1  float", "Col2=F2  Char Width 20", "Col3=F3  Char Width 20"}},
        {"widths count GB18030 bytes", "h\r\n" + QString(10, QChar(0x94f6)) + "|1\r\n", sep(Sep::Custom, true, "|"),
         {"Col1=F1  Char Width 31", "Col2=F2  Char Width 20"}},
        {"a column arises on the first line that has it", "h\r\na\r\na,b\r\n", sep(Sep::Comma),
         {"Col1=F1  Char Width 20", "Col2=F2  Char Width 20"}},
        {"fixed length detects no column", "h\r\nabc def\r\n", sep(Sep::Fixed), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(columnLinesFor(c.content, c.settings), c.expected) << c.what;

    // Only lines 2 to 101 are sampled.
    QString content = "h\r\n";
    for (int i = 0; i < 100; ++i)
        content += "a\r\n";
    content += QString(30, 'w') + "\r\n";
    EXPECT_EQ(columnLinesFor(content, sep(Sep::Tab)), QStringList{"Col1=F1  Char Width 20"});
}

// The steps build on one another: each call starts from the schema.ini the previous one left, so
// their order matters.
TEST(SchemaIniWriter, WritesSectionsByteExactAndReplacesOnlyTheFilesOwn)
{
    QTemporaryDir dir;
    const QString name = QStringLiteral("凭证.txt");
    writeGb(dir.filePath(name), "PZH,JE\r\n1,12.50\r\n");
    writeGb(dir.filePath("b.csv"), "X\r\nabc\r\n");
    SchemaIniWriter w(dir.path(), sep(Sep::Comma));
    w.ztestzdnum(name);
    // The whole file is compared, trailing blanks and CRLF included. The second line, 1,12.50,
    // makes the first column text and the second float.
    const QByteArray first = sys::toGb18030(QStringLiteral(" \r\n[凭证.txt]\r\nColNameHeader=False  \r\nFormat=Delimited(,)  \r\n"
                                                           "MaxScanRows=100    \r\nCharacterSet=ANSI   \r\n"
                                                           "Col1=F1  Char Width 20\r\nCol2=F2  float\r\n"));
    EXPECT_EQ(readBytes(dir.filePath("schema.ini")), first);

    // The driver's table name a#txt names the section [a.txt] too.
    w.ztestzdnum("b#csv");
    // A new section is appended and the bytes before it must not change.
    const QByteArray second = first + " \r\n[b.csv]\r\nColNameHeader=False  \r\nFormat=Delimited(,)  \r\n"
                                      "MaxScanRows=100    \r\nCharacterSet=ANSI   \r\nCol1=F1  Char Width 20\r\n";
    EXPECT_EQ(readBytes(dir.filePath("schema.ini")), second);

    // Testing b again replaces its section in place; the first section keeps its bytes.
    w.ztestzdnum("b.csv");
    // The blank line that stood before the old [b.csv] header stays and the new section brings its
    // own, hence one more blank line than before.
    EXPECT_EQ(readBytes(dir.filePath("schema.ini")), first + " \r\n" + second.mid(first.size()));
    // Testing the first file again moves its one section to the end.
    SchemaIniWriter(dir.path(), sep(Sep::Tab)).ztestzdnum(name);
    // The next checks look at count and order rather than the full bytes: one section per file,
    // with the rewritten one last.
    const QString text = sys::fromGb18030(readBytes(dir.filePath("schema.ini")));
    EXPECT_EQ(text.count(QStringLiteral("[凭证.")), 1);
    EXPECT_EQ(text.count("[b.csv]"), 1);
    EXPECT_LT(text.indexOf("[b.csv]"), text.indexOf(QStringLiteral("[凭证.")));
    EXPECT_TRUE(text.endsWith("Format=TabDelimited   \r\nMaxScanRows=100    \r\nCharacterSet=ANSI   \r\nCol1=F1  Char Width 20\r\n"));

    // Each separator's format line.
    const QVector<QPair<SchemaSettings, QString>> formats = {
        {sep(Sep::Tab), "Format=TabDelimited   "},      {sep(Sep::Semicolon), "Format=Delimited(;)  "},
        {sep(Sep::Comma), "Format=Delimited(,)  "},     {sep(Sep::Space), "Format=Delimited( )  "},
        {sep(Sep::Fixed), "  Format=FixedLength    "}, {sep(Sep::Custom, true, "|"), "Format=Delimited(|)  "},
    };
    for (const auto &[settings, line] : formats)
        EXPECT_EQ(SchemaIniWriter(dir.path(), settings).formatLine(), line);
}

// Each refusal is checked twice, by its message and by schema.ini keeping the bytes it had before.
TEST(SchemaIniWriter, SavesEditedDefinitionsAndRefusesBadInput)
{
    QTemporaryDir dir;
    writeGb(dir.filePath("f.txt"), "a    b\r\n");
    SchemaIniWriter fixed(dir.path(), sep(Sep::Fixed));
    // Fixed length detects no columns, so the section ends at its CharacterSet line. The saved
    // definitions then replace it.
    fixed.ztestzdnum("f.txt");
    const QByteArray headerOnly = readBytes(dir.filePath("schema.ini"));
    EXPECT_TRUE(headerOnly.endsWith("CharacterSet=ANSI   \r\n"));

    FieldDefinitions defs{{"A", "B", "C", "D"}, {QStringLiteral("字符"), QStringLiteral("整数"), QStringLiteral("浮点数"), QStringLiteral("字符")},
                          {"5", "4", "8", "300"}};
    // Covers the three type words and both ends of the width rule: 5 is not raised to the
    // detection minimum of 20, and 300 becomes 310, then 255.
    fixed.ztestzdnum1("f.txt", defs);
    const QString text = sys::fromGb18030(readBytes(dir.filePath("schema.ini")));
    EXPECT_TRUE(text.endsWith("  Format=FixedLength    \r\nMaxScanRows=100    \r\nCharacterSet=ANSI   \r\n"
                              "Col1=F1  Char Width 5\r\nCol2=F2  Integer\r\nCol3=F3  float\r\nCol4=F4  Char Width 255\r\n"))
        << text.toStdString();

    // A width that is not a whole number writes nothing.
    const QByteArray before = readBytes(dir.filePath("schema.ini"));
    // Only the first width is spoiled; the other three columns are valid and still must not be
    // written.
    defs.widths[0] = "5x";
    try {
        fixed.ztestzdnum1("f.txt", defs);
        ADD_FAILURE() << "bad width accepted";
    } catch (const SchemaIniError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("'5x' 不是有效的整数"));
    }
    EXPECT_EQ(readBytes(dir.filePath("schema.ini")), before);

    // No separator chosen: the message, nothing written.
    SchemaIniWriter none(dir.path(), {});
    // Both entry points have to stop at the separator check. For testAll this means the message
    // appears even before the folder is listed.
    for (const auto &run : {std::function<void()>([&] { none.ztestzdnum("f.txt"); }),
                            std::function<void()>([&] { none.testAll(); })}) {
        try {
            run();
            ADD_FAILURE() << "ran without a separator";
        } catch (const SchemaIniError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("请选取字段分隔符"));
        }
    }
    EXPECT_EQ(readBytes(dir.filePath("schema.ini")), before);
    // The client file keeps its bytes.
    EXPECT_EQ(readBytes(dir.filePath("f.txt")), QByteArray("a    b\r\n"));
}

// Detection and reading back are tested as a pair: a wrong separator or type would show as wrong
// amounts.
TEST(SchemaIniWriter, GeneratedTextSampleReadsBackOneRowPerLine)
{
    namespace sd = ad::sampledata;
    QTemporaryDir dir;
    sd::Options o;
    o.lines = sd::kTinyLines;
    const sd::Oracle oracle = sd::generateFolder(o, sd::Format::Text, dir.path());
    // The generated schema.ini is removed so that the sections read later come from this writer.
    // It also has to go before the snapshot below, whose size is compared with the number of
    // tables.
    QFile::remove(dir.filePath("schema.ini"));
    QMap<QString, QByteArray> before;
    for (const QString &f : QDir(dir.path()).entryList(QDir::Files))
        before[f] = readBytes(dir.filePath(f));

    // Two writers share one schema.ini. This works because each write rereads the file and keeps
    // the sections of other files.
    SchemaIniWriter tabs(dir.path(), sep(Sep::Tab));
    SchemaIniWriter commas(dir.path(), sep(Sep::Comma));
    // Files ending in .TXT are described as tab separated and the rest as comma separated.
    for (const QString &f : tabs.files())
        (f.endsWith(".TXT", Qt::CaseInsensitive) ? tabs : commas).ztestzdnum(f);

    sources::TextSource source(dir.path());
    ASSERT_EQ(source.tables().size(), before.size());
    for (const QString &f : source.tables()) {
        // The sections say ColNameHeader=False, so the first line counts as a row too and rows
        // must equal line ends. The next check confirms that the data files were only read.
        const qint64 lines = before[f].count('\n');
        EXPECT_EQ(source.rowCount(f), lines) << f.toStdString();
        EXPECT_EQ(readBytes(dir.filePath(f)), before[f]) << f.toStdString();
    }
    // The voucher amounts arrive whole: F7/F8 of PZK.TXT are float columns.
    auto cur = source.open("PZK.TXT");
    // Columns are counted from 0 here, so F7 and F8 are values 6 and 7.
    double debit = 0, credit = 0;
    while (cur->next()) {
        debit += cur->value(6).toDouble();
        credit += cur->value(7).toDouble();
    }
    // The generator's totals are whole hundredths: a sum of 12.50 is compared as 1250. Rounding
    // removes the small errors that adding doubles leaves behind.
    EXPECT_EQ(qRound64(debit * 100), oracle.summary.debitTotal);
    EXPECT_EQ(qRound64(credit * 100), oracle.summary.creditTotal);
}
