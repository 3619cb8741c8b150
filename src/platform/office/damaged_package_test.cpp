// Damaged and crafted workbooks and documents end in a Chinese message,
// never in a crash, a hang or gigabytes of memory.
#include "platform/office/document.h"
#include "platform/office/formula_engine.h"
#include "platform/office/ooxml_package.h"
#include "platform/office/workbook.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

using namespace ad::office;

namespace {

// Replaces (or adds) one part of a package, as another program might have written it.
void putPart(const QString &path, const char *name, const QByteArray &data)
{
    // Flags of 0 open an existing archive and create none, so the file has to be there first. An
    // ASSERT in a helper returns from the helper alone; the calling case goes on after the failure
    // is noted.
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), 0, &err);
    ASSERT_TRUE(za);
    // The last argument 0 leaves the bytes with the caller. libzip reads them when the archive is
    // closed, so data must live until zip_close below has returned.
    zip_source_t *src = zip_source_buffer(za, data.constData(), zip_uint64_t(data.size()), 0);
    const zip_int64_t index = zip_name_locate(za, name, 0);
    if (index >= 0)
        zip_file_replace(za, zip_uint64_t(index), src, 0);
    else
        zip_file_add(za, name, src, 0);
    ASSERT_EQ(zip_close(za), 0);
}

// The file is built through Workbook itself, so the part a case overwrites afterwards is the one
// damaged thing in an otherwise ordinary package.
QString workbookFile(const QTemporaryDir &dir, const char *name)
{
    const QString path = dir.filePath(name);
    auto wb = Workbook::create(path, "数据");
    wb->sheet(0)->setText(1, 1, "银行存款");
    wb->save();
    return path;
}

QString documentFile(const QTemporaryDir &dir, const char *name)
{
    const QString path = dir.filePath(name);
    auto doc = Document::create(path);
    doc->appendParagraph("审计说明");
    doc->save();
    return path;
}

// Gives open, open, inner, close, close for two times. The close string must already name its tags
// from the inside out, as the callers do with tc, tr, tbl.
QString nested(const QString &open, const QString &close, int times, const QString &inner)
{
    return open.repeated(times) + inner + close.repeated(times);
}

// The content goes in as it stands, without escaping, so malformed markup such as an attribute
// without a value reaches the parser.
QByteArray body(const QString &content)
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
               "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>%1</w:body></w:document>")
        .arg(content)
        .toUtf8();
}

// An empty result means that nothing was thrown. The caller's contains check then fails, as the
// expected texts are not empty. Exceptions other than OfficeError pass through and fail the test.
QString errorOf(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const OfficeError &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

void readWorkbook(const QString &path)
{
    auto wb = Workbook::open(path);
    // The loop ends at the first index for which there is no sheet. A cell is asked of each sheet,
    // so an error that comes up on reading and not on opening is caught as well.
    for (int s = 0; wb->sheet(s); ++s)
        wb->sheet(s)->value(1, 1);
}

void readDocument(const QString &path)
{
    auto doc = Document::open(path);
    doc->text();
    doc->tableCount();
}

} // namespace

TEST(DamagedPackage, EachDamageEndsInAChineseMessage)
{
    QTemporaryDir dir;
    const QString p = "<w:p><w:r><w:t>x</w:t></w:r></w:p>";
    struct Case {
        const char *name;
        // Called inside the loop below, not while the table is built, so a file is made just
        // before it is opened and under its own trace.
        std::function<QString()> make;  // the file to open
        bool document;
        const char *says;
    };
    const QVector<Case> cases = {
        {"not a zip",
         [&] {
             // The file object goes out of scope when the lambda returns, which flushes and closes
             // it before the path is opened for reading.
             QFile f(dir.filePath("text.xlsx"));
             f.open(QIODevice::WriteOnly);
             f.write("这不是工作簿");
             return f.fileName();
         },
         false, "不是 Office 文件"},
        {"folder", [&] { QDir().mkpath(dir.filePath("folder.docx")); return dir.filePath("folder.docx"); }, true,
         "是文件夹"},
        {"bad attribute",
         [&] {
             const QString f = documentFile(dir, "attr.docx");
             putPart(f, "word/document.xml", body("<w:p w:x=></w:p>"));
             return f;
         },
         true, "不是合法的 XML"},
        {"40,000 nested tables",
         [&] {
             const QString f = documentFile(dir, "tables.docx");
             // Three elements to a level put the inner paragraph 120,000 elements below the body.
             putPart(f, "word/document.xml",
                     body(nested("<w:tbl><w:tr><w:tc>", "</w:tc></w:tr></w:tbl>", 40000, p)));
             return f;
         },
         true, "嵌套超过"},
        {"200,000 nested content controls",
         [&] {
             const QString f = documentFile(dir, "sdt.docx");
             putPart(f, "word/document.xml",
                     body(nested("<w:sdt><w:sdtContent>", "</w:sdtContent></w:sdt>", 200000, p)));
             return f;
         },
         true, "嵌套超过"},
        {"300 MB of spaces",
         [&] {
             const QString f = workbookFile(dir, "spaces.xlsx");
             // 300 << 20 is 314,572,800 bytes once unpacked, yet runs of one character pack to
             // very little. The size of the file on disk gives no warning.
             putPart(f, "xl/worksheets/sheet1.xml", QByteArray(300 << 20, ' '));
             return f;
         },
         false, "超出"},
        {"three million shared strings",
         [&] {
             const QString f = workbookFile(dir, "sst.xlsx");
             QByteArray sst = "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/"
                              "spreadsheetml/2006/main\">";
             // Five bytes an element make 15,000,000 bytes of markup, about a twentieth of the
             // spaces case. The burden lies in the number of elements, not in the bytes.
             sst += QByteArray("<si/>").repeated(3000000);
             sst += "</sst>";
             putPart(f, "xl/sharedStrings.xml", sst);
             return f;
         },
         false, "超出"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.make();
        const QString msg = errorOf([&] { c.document ? readDocument(path) : readWorkbook(path); });
        EXPECT_TRUE(msg.contains(QString::fromUtf8(c.says))) << msg.toStdString();
        // Finds a word of four or more letters followed by a lower-case word, as in "file not
        // found". A lone "Office" or "XML" inside a Chinese sentence does not match.
        EXPECT_FALSE(msg.contains(QRegularExpression("[A-Za-z]{4,} [a-z]{3,}"))) << "no library English: "
                                                                                   << msg.toStdString();
    }
}

TEST(DamagedPackage, DeepFormulasGiveAnErrorValueInsteadOfOverflowing)
{
    QTemporaryDir dir;
    auto wb = Workbook::open(workbookFile(dir, "f.xlsx"));
    FormulaEngine engine(*wb);
    Worksheet *ws = wb->sheet(0);
    const struct {
        QString formula;
        bool error;
    } cases[] = {
        {QString("(").repeated(10000) + "1" + QString(")").repeated(10000), true},
        {QString("-").repeated(30000) + "1", true},
        {QString("SUM(").repeated(50000) + "1" + QString(")").repeated(50000), true},
        // Ordinary nesting stays exact.
        {QString("(").repeated(50) + "2" + QString(")").repeated(50) + "*" + QString("-").repeated(4) + "3", false},
    };
    for (const auto &c : cases) {
        // The case without an error reads 2 in fifty brackets times ----3. The four minus signs
        // cancel out, so the figure is 2 * 3 = 6.
        const CellValue v = engine.evaluate(ws, c.formula);
        if (c.error)
            EXPECT_EQ(v.type, CellValue::Error) << c.formula.left(20).toStdString();
        else
            EXPECT_EQ(v.number, 6);
    }
}

// A FIFO, a device or a link to one where a paper is expected: refused by
// name at once (reading a FIFO would wait for a writer for ever), for
// reading and for writing.
TEST(DamagedPackage, NoRegularFileIsRefusedWithoutWaiting)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo.xlsx");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString device = dir.filePath("null.docx");
    ASSERT_TRUE(QFile::link("/dev/null", device));
    // The second path is a symbolic link, so a check of the name alone would pass it; the check
    // has to look at what the link leads to.
    for (const QString &path : {fifo, device, QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(path.toStdString());
        for (const auto &open : std::initializer_list<std::function<void()>>{
                 [&] { ad::office::Workbook::open(path); }, [&] { ad::office::Document::open(path); }}) {
            try {
                open();
                // Reached when the call returned without throwing. The failure is not fatal, so
                // the remaining paths and kinds are still tried.
                ADD_FAILURE() << "opened";
            } catch (const ad::office::OfficeError &e) {
                EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
                EXPECT_TRUE(e.message().contains("不是普通文件")) << e.message().toStdString();
            }
        }
    }
    auto book = ad::office::Workbook::create(dir.filePath("new.xlsx"));
    EXPECT_THROW(book->saveAs(fifo), ad::office::OfficeError);
    EXPECT_THROW(book->saveAs(device), ad::office::OfficeError);
    // QDir::System is needed for the listing to show a FIFO. The exact match proves that the two
    // refused saves replaced nothing and left no temporary file, and that create alone put no
    // new.xlsx on disk.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"fifo.xlsx", "null.docx"}));
}

// A chain of cells whose formulas are each nested deep goes further down
// the stack than any count of cells or brackets foresees: the cells whose
// figure needs more stack than there is show the error, the others their
// figures, and nothing overflows whatever the build's frames.
TEST(DamagedPackage, DeeplyNestedFormulasAlongAChainOfCellsGiveAnErrorValue)
{
    QTemporaryDir dir;
    auto wb = Workbook::create(dir.filePath("链.xlsx"), "表");
    Worksheet *ws = wb->sheet(0);
    // Within the counts of cells and brackets the engine follows.
    const int cells = FormulaEngine::kMaxChain - 1, nesting = 190;
    // Row r takes the cell below it through 190 nested SUM calls and adds 1, so asking for the
    // first cell pulls in the whole chain.
    for (int r = 1; r <= cells; ++r)
        ws->setFormula(r, 1, "=" + QString("SUM(").repeated(nesting) + QStringLiteral("A%1").arg(r + 1)
                                 + QString(")").repeated(nesting) + "+1");
    ws->setNumber(cells + 1, 1, 1);
    EXPECT_EQ(ws->value(1, 1), CellValue::error(FormulaEngine::kTooDeepError));
    // The cell under this one holds the number 1, so the last formula gives 1 + 1 = 2. It needs
    // one formula's depth alone, and must not be spoilt by the error further up.
    EXPECT_EQ(ws->value(cells, 1), CellValue::fromNumber(2));
    EXPECT_TRUE(wb->calculationProblem().contains(QStringLiteral("嵌套过深"))) << wb->calculationProblem().toStdString();
}
