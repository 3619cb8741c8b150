#include "platform/sources/text_source.h"
#include "platform/sys/encoding.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad::sources;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray gb(const QString &s) { return ad::sys::toGb18030(s); }

QVector<QVariantList> readAll(DataSource &src, const QString &table)
{
    QVector<QVariantList> rows;
    auto c = src.open(table);
    while (c->next())
        rows << c->row();
    return rows;
}

// A folder as a client exports it: schema.ini (itself in GB18030) and three
// files in the three layouts it describes.
void writeFolder(const QString &dir)
{
    writeFile(dir + "/schema.ini", gb(QStringLiteral(
        "[KMK.txt]\r\nColNameHeader=True\r\nFormat=CSVDelimited\r\nCharacterSet=936\r\n"
        "DateTimeFormat=yyyymmdd\r\n"
        "Col1=KMBH Text Width 10\r\nCol2=\"科目 名称\" Text Width 40\r\nCol3=NCYE Double\r\nCol4=JLRQ Date\r\nCol5=JB Long\r\n"
        "\r\n[PZ.txt]\r\nColNameHeader=False\r\nFormat=FixedLength\r\nCharacterSet=ANSI\r\n"
        "Col1=KMBH Text Width 4\r\nCol2=ZY Text Width 8\r\nCol3=JE Double Width 10\r\n"
        "\r\n[U8.tab]\r\nColNameHeader=True\r\nFormat=TabDelimited\r\nCharacterSet=65001\r\n")));
    writeFile(dir + "/KMK.txt", gb(QStringLiteral(
        "KMBH,科目 名称,NCYE,JLRQ,JB\r\n"
        "1001,库存现金,\"1,234.50\",20230101,1\r\n"
        "1002,\"银行存款,工行\",-20.5,20231231,1\r\n"
        "\r\n"
        "100201,\"说明\"\"甲\"\"\",,,2\r\n")));
    // Fixed widths count bytes: 应收账款 is 8 bytes in GB18030.
    writeFile(dir + "/PZ.txt", gb(QStringLiteral("1122应收账款    100.00\r\n2202应付    -55.10    \r\n")) + "\x1A");
    writeFile(dir + "/U8.tab", "\xEF\xBB\xBF" + QStringLiteral("编号\t名称\n1\t主营业务收入\n").toUtf8());
    writeFile(dir + "/plain.csv", gb(QStringLiteral("A,B\n甲,乙\n")));
    writeFile(dir + "/readme.doc", "not a table");
}

} // namespace

TEST(TextSource, ListsTheTextFilesOfTheFolder)
{
    QTemporaryDir dir;
    writeFolder(dir.path());
    TextSource src(dir.path());
    EXPECT_EQ(src.tables(), (QStringList{"KMK.txt", "plain.csv", "PZ.txt", "U8.tab"}));
}

TEST(TextSource, DelimitedFileFollowsSchemaIniColumnsTypesAndQuoting)
{
    QTemporaryDir dir;
    writeFolder(dir.path());
    TextSource src(dir.path());
    const auto cols = src.columns("KMK.txt");
    ASSERT_EQ(cols.size(), 5);
    EXPECT_EQ(cols[1].name, QStringLiteral("科目 名称"));
    EXPECT_EQ(cols[1].size, 40);
    EXPECT_EQ(cols[2].type, ValueType::Number);
    EXPECT_EQ(cols[3].type, ValueType::Date);

    const auto rows = readAll(src, "kmk#txt");
    ASSERT_EQ(rows.size(), 3) << "the header and the blank line are not rows";
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("库存现金"));
    EXPECT_DOUBLE_EQ(rows[0][2].toDouble(), 1234.5);
    EXPECT_EQ(rows[0][3].toDate(), QDate(2023, 1, 1));
    EXPECT_EQ(rows[0][4].toLongLong(), 1);
    EXPECT_EQ(rows[1][1].toString(), QStringLiteral("银行存款,工行"));
    EXPECT_DOUBLE_EQ(rows[1][2].toDouble(), -20.5);
    EXPECT_EQ(rows[2][1].toString(), QStringLiteral("说明\"甲\"")) << "doubled quotes";
    EXPECT_FALSE(rows[2][2].isValid());
    EXPECT_FALSE(rows[2][3].isValid());
}

TEST(TextSource, FixedWidthCountsBytesOfGbText)
{
    QTemporaryDir dir;
    writeFolder(dir.path());
    TextSource src(dir.path());
    const auto rows = readAll(src, "PZ");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][0].toString(), "1122");
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("应收账款"));
    EXPECT_DOUBLE_EQ(rows[0][2].toDouble(), 100.0);
    EXPECT_EQ(rows[1][1].toString(), QStringLiteral("应付"));
    EXPECT_DOUBLE_EQ(rows[1][2].toDouble(), -55.1);
}

TEST(TextSource, HeaderNamesColumnsOfUtf8AndUndescribedFiles)
{
    QTemporaryDir dir;
    writeFolder(dir.path());
    TextSource src(dir.path());
    const auto u8 = src.columns("U8.tab");
    ASSERT_EQ(u8.size(), 2);
    EXPECT_EQ(u8[1].name, QStringLiteral("名称"));
    EXPECT_EQ(readAll(src, "U8.tab")[0][1].toString(), QStringLiteral("主营业务收入"));
    // No section in schema.ini: comma-separated GB18030 with a header line.
    EXPECT_EQ(src.columns("plain.csv")[0].name, "A");
    EXPECT_EQ(readAll(src, "plain.csv")[0][1].toString(), QStringLiteral("乙"));
}

TEST(TextSource, LayoutErrorsAndMissingTablesAreReported)
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/schema.ini", "[F.txt]\nFormat=FixedLength\nCol1=A Text\n");
    writeFile(dir.path() + "/F.txt", "abc\n");
    TextSource src(dir.path());
    EXPECT_THROW(src.columns("F.txt"), SourceError) << "fixed width without a width";
    EXPECT_THROW(src.open("missing.txt"), SourceError);
    EXPECT_THROW(TextSource(dir.path() + "/none"), SourceError);
}

// A stray opening quote would swallow the rows after it; it is an error
// naming the line instead.
TEST(TextSource, AQuoteLeftOpenOnItsLineIsAnErrorNamingTheLine)
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/schema.ini", "[V.txt]\r\nColNameHeader=True\r\nFormat=CSVDelimited\r\n"
                                          "Col1=KMBH Text Width 10\r\nCol2=ZY Text Width 40\r\nCol3=JE Double\r\n");
    writeFile(dir.path() + "/V.txt", gb(QStringLiteral("KMBH,ZY,JE\r\n1001,备用金,5\r\n1002,\"收款,6\r\n1122,\"付款\",7\r\n")));
    TextSource src(dir.path());
    try {
        readAll(src, "V.txt");
        FAIL() << "the open quote was taken";
    } catch (const SourceError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("第 3 行"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("V.txt"));
    }
}

// Amounts as clients write them: what is unambiguous reads as a number;
// the rest stays text for the conversion to show, never a silent 0.
TEST(TextSource, ClientNumbersReadWhereUnambiguousAndStayTextOtherwise)
{
    const struct {
        const char *text;
        bool reads;
        double value;
    } cases[] = {
        {"1993.63", true, 1993.63},
        {"１９９３.６３", true, 1993.63},
        {"－１９９３．６３", true, -1993.63},
        {"1,234,567.5", true, 1234567.5},
        {"1 000.00", true, 1000},
        {"-12", true, -12},
        {".5", true, 0.5},
        {"(500.00)", false, 0},
        {"¥1000.00", false, 0},
        {"1O0.00", false, 0},
        {"1,00", false, 0},
        {"1,000 000", false, 0},
        {"12,34.5", false, 0},
        {"nan", false, 0},
        {"inf", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = readClientNumber(QString::fromUtf8(c.text));
        ASSERT_EQ(got.has_value(), c.reads);
        if (c.reads)
            EXPECT_DOUBLE_EQ(*got, c.value);
    }

    QTemporaryDir dir;
    writeFile(dir.path() + "/schema.ini", "[N.txt]\r\nColNameHeader=False\r\nFormat=CSVDelimited\r\n"
                                          "Col1=JE Double\r\nCol2=RQ Date\r\n");
    writeFile(dir.path() + "/N.txt", gb(QStringLiteral("１９９３.６３,2023-01-05\r\n(500.00),2023-02-30\r\n")));
    TextSource src(dir.path());
    const auto rows = readAll(src, "N.txt");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_DOUBLE_EQ(rows[0][0].toDouble(), 1993.63);
    EXPECT_EQ(rows[1][0], QVariant(QStringLiteral("(500.00)")));
    EXPECT_EQ(rows[1][1], QVariant(QStringLiteral("2023-02-30")));
}

namespace {

// The same two voucher lines (KMBH, ZY, JE) in each text layout.
struct TextLayoutCase {
    const char *name;
    const char *section;  // schema.ini lines after [name]
    QByteArray (*row)(const QByteArray &code, const QByteArray &summary, const QByteArray &amount);
};

QByteArray fixedField(QByteArray bytes, int width) { return bytes.leftJustified(width, ' ', true); }

const TextLayoutCase kTextLayouts[] = {
    {"F.txt", "ColNameHeader=False\r\nFormat=FixedLength\r\nCharacterSet=936\r\n"
              "Col1=KMBH Text Width 6\r\nCol2=ZY Text Width 10\r\nCol3=JE Double Width 8\r\n",
     [](const QByteArray &k, const QByteArray &z, const QByteArray &j) {
         return fixedField(k, 6) + fixedField(z, 10) + fixedField(j, 8);
     }},
    {"T.txt", "ColNameHeader=False\r\nFormat=TabDelimited\r\nCharacterSet=936\r\n"
              "Col1=KMBH Text\r\nCol2=ZY Text\r\nCol3=JE Double\r\n",
     [](const QByteArray &k, const QByteArray &z, const QByteArray &j) { return k + '\t' + z + '\t' + j; }},
    {"C.csv", "ColNameHeader=False\r\nFormat=CSVDelimited\r\nCharacterSet=936\r\n"
              "Col1=KMBH Text\r\nCol2=ZY Text\r\nCol3=JE Double\r\n",
     [](const QByteArray &k, const QByteArray &z, const QByteArray &j) { return k + ",\"" + z + "\"," + j; }},
};

QByteArray twoLines(const TextLayoutCase &l)
{
    return l.row("1001", gb(QStringLiteral("备用金")), "5.00") + "\r\n"
        + l.row("1002", gb(QStringLiteral("收款")), "6.00") + "\r\n";
}

// Reads every row of the one file of `l` holding `bytes`; the message of
// the refusal, empty when read whole.
QString readRefusal(const TextLayoutCase &l, const QByteArray &bytes, QVector<QVariantList> *rows = nullptr)
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/schema.ini", "[" + QByteArray(l.name) + "]\r\n" + l.section);
    writeFile(dir.path() + "/" + l.name, bytes);
    try {
        TextSource src(dir.path());
        const auto all = readAll(src, QString::fromLatin1(l.name));
        if (rows)
            *rows = all;
    } catch (const SourceError &e) {
        return e.message();
    }
    return {};
}

} // namespace

// A row that ends early would take its missing fields as empty, and a cut
// last line would stand as a row: each is refused, naming the file, the
// line and what is missing. An empty line at the end is no row.
TEST(TextSource, ShortCutAndOpenRowsAreRefusedByFileAndLine)
{
    for (const TextLayoutCase &l : kTextLayouts) {
        const QString file = QString::fromLatin1(l.name);
        SCOPED_TRACE(l.name);
        QVector<QVariantList> rows;
        EXPECT_EQ(readRefusal(l, twoLines(l) + "\r\n", &rows), QString());
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[1][1].toString(), QStringLiteral("收款"));
        EXPECT_DOUBLE_EQ(rows[1][2].toDouble(), 6.0);

        struct Damage {
            const char *what;
            QByteArray bytes;
            QStringList said;  // in the message
        };
        const QByteArray whole = twoLines(l);
        const QByteArray shortRow = l.row("1001", gb(QStringLiteral("备用金")), "5.00") + "\r\n1002\r\n";
        // Cut inside 收款: the amount is missing.
        const QByteArray cut = whole.left(whole.indexOf(gb(QStringLiteral("款"))));
        const Damage damages[] = {
            {"short row", shortRow, {file + QStringLiteral(" 第 2 行"), QStringLiteral("“ZY”、“JE”")}},
            {"cut mid-line", cut, {file + QStringLiteral(" 第 2 行"), QStringLiteral("中途结束")}},
        };
        for (const Damage &d : damages) {
            const QString message = readRefusal(l, d.bytes);
            for (const QString &part : d.said)
                EXPECT_TRUE(message.contains(part)) << d.what << ": " << message.toStdString();
        }
    }
    // A delimiter typed inside a value shifts the fields after it: a row
    // with more fields than the layout is refused, an empty one at the
    // end too, unless every line ends with the delimiter as the first does.
    for (const TextLayoutCase *l : {&kTextLayouts[1], &kTextLayouts[2]}) {
        SCOPED_TRACE(l->name);
        const char delimiter = l->name[0] == 'T' ? '\t' : ',';
        const QByteArray first = l->row("1001", gb(QStringLiteral("备用金")), "5.00");
        const QByteArray shifted = "1002" + QByteArray(1, delimiter) + gb(QStringLiteral("收")) + delimiter
            + gb(QStringLiteral("款")) + delimiter + "6.00";
        const QString file = QString::fromLatin1(l->name);
        EXPECT_TRUE(readRefusal(*l, first + "\r\n" + shifted + "\r\n")
                        .contains(file + QStringLiteral(" 第 2 行有 4 个字段，多于格式规定的 3 个（多出 “6.00”）")));
        EXPECT_TRUE(readRefusal(*l, twoLines(*l).replace("6.00", "6.00" + QByteArray(1, delimiter)))
                        .contains(file + QStringLiteral(" 第 2 行有 4 个字段")));
        QVector<QVariantList> rows;
        QByteArray ended = twoLines(*l);
        ended.replace("\r\n", delimiter + QByteArray("\r\n"));
        EXPECT_EQ(readRefusal(*l, ended, &rows), QString());
        EXPECT_EQ(rows.value(1), (QVariantList{"1002", QStringLiteral("收款"), 6.0}));
        ended.replace("6.00", "6.00" + QByteArray(1, delimiter) + "7");
        EXPECT_TRUE(readRefusal(*l, ended).contains(file + QStringLiteral(" 第 2 行有 4 个字段")));
    }
    const TextLayoutCase &csv = kTextLayouts[2];
    const QString open = readRefusal(csv, twoLines(csv).replace("\"" + gb(QStringLiteral("收款")) + "\"",
                                                                  "\"" + gb(QStringLiteral("收款"))));
    EXPECT_TRUE(open.contains(QStringLiteral("C.csv 第 2 行：引号没有在本行结束"))) << open.toStdString();
}

// Text in another encoding than the declared one would read as other
// characters without a byte out of place; bytes that are no text read as
// U+FFFD for the conversion to name; a character cut by a fixed width is
// trimmed as a dBASE field's is.
TEST(TextSource, EncodingFaultsAreRefusedOrShown)
{
    for (const TextLayoutCase &l : kTextLayouts) {
        SCOPED_TRACE(l.name);
        QByteArray utf8 = l.row("1001", "Bank", "5.00") + "\r\n";
        for (int i = 0; i < 4; ++i)
            utf8 += l.row("1002", QStringLiteral("收到货款").toUtf8().left(l.name[0] == 'F' ? 9 : 12), "6.00") + "\r\n";
        const QString refused = readRefusal(l, utf8);
        EXPECT_TRUE(refused.contains(QString::fromLatin1(l.name) + QStringLiteral(" 第 2 行起是 UTF-8 编码")))
            << refused.toStdString();

        QVector<QVariantList> rows;
        ASSERT_EQ(readRefusal(l, l.row("10\xFF" "1", gb(QStringLiteral("备")) + "\xFF", "5.00") + "\r\n", &rows), QString());
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0][0].toString(), QStringLiteral("10\uFFFD1"));
        EXPECT_EQ(rows[0][1].toString(), QStringLiteral("备\uFFFD"));
        EXPECT_DOUBLE_EQ(rows[0][2].toDouble(), 5.0);
    }
    // 应收账款 cut after five of its eight bytes by a width of five: the byte
    // left of 账 is marked, never dropped.
    const TextLayoutCase narrow{"N.txt", "ColNameHeader=False\r\nFormat=FixedLength\r\nCharacterSet=936\r\n"
                                         "Col1=ZY Text Width 5\r\nCol2=JE Double Width 8\r\n",
                                [](const QByteArray &, const QByteArray &z, const QByteArray &j) {
                                    return z.left(5) + fixedField(j, 8);
                                }};
    QVector<QVariantList> rows;
    ASSERT_EQ(readRefusal(narrow, narrow.row({}, gb(QStringLiteral("应收账款")), "7.00") + "\r\n", &rows), QString());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("应收\uFFFD"));
    EXPECT_DOUBLE_EQ(rows[0][1].toDouble(), 7.0);
}
