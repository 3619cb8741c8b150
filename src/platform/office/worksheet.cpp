/*
 * Keeps a worksheet as a sparse model of rows and cells beside an XML tree that holds the rest of
 * the sheet part. Reading is lazy: ensureLoaded() runs load(), which cuts the rows out of the
 * markup, feeds them in stretches to RowReader and leaves sheetData empty in the tree. Column
 * settings, merges, headers and page set-up are edited in the tree at once, while cells,
 * hyperlinks, comments and the active cell wait behind dirty flags. saveTo() brings the tree up to
 * date, turns it into bytes and puts the text from writeSheetData() where the empty sheetData
 * element stood.
 */
#include "platform/office/formula_file_names.h"
#include "platform/office/number_format.h"
#include "platform/office/sheet_data_split.h"
#include "platform/office/styles.h"
#include "platform/office/workbook.h"
#include "platform/sys/vector_state.h"

#include <QDateTime>
#include <QDir>
#include <QFontMetricsF>
#include <QRegularExpression>

#include <charconv>
#include <cstring>
#include <cmath>
#include <optional>

namespace ad::office {

pugi::xml_attribute relIdAttribute(pugi::xml_node n);
// Counts cells against the package's fixed bound; throws OfficeError beyond it.
void countCells(const OoxmlPackage &pkg, qint64 cells);
// Throws OfficeError when the markup would make a larger tree than one
// parse may.
void checkTreeSize(const OoxmlPackage &pkg, const QString &part, const char *data, qsizetype size);

namespace {

// Child order of a worksheet, which Excel insists on.
const char *kSheetOrder[] = {
    "sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols", "sheetData", "sheetCalcPr",
    "sheetProtection", "protectedRanges", "scenarios", "autoFilter", "sortState", "dataConsolidate",
    "customSheetViews", "mergeCells", "phoneticPr", "conditionalFormatting", "dataValidations", "hyperlinks",
    "printOptions", "pageMargins", "pageSetup", "headerFooter", "rowBreaks", "colBreaks", "customProperties",
    "cellWatches", "ignoredErrors", "smartTags", "drawing", "legacyDrawing", "legacyDrawingHF", "picture",
    "oleObjects", "controls", "webPublishItems", "tableParts", "extLst"};
constexpr int kSheetOrderCount = int(sizeof(kSheetOrder) / sizeof(kSheetOrder[0]));

// Names that are not in the list get the count itself, so they rank behind the listed ones and
// child() places a known element before them.
int orderOf(const char *name)
{
    for (int i = 0; i < kSheetOrderCount; ++i)
        if (strcmp(kSheetOrder[i], name) == 0)
            return i;
    return kSheetOrderCount;
}

// Appends to a byte array through a pointer into its storage: a sheet's
// rows are tens of thousands of small pieces, and QByteArray::append
// checks and maybe detaches for each. The array is cut to what was
// written when the appender goes.
class Appender {
public:
    // Writing starts behind the bytes already in the array, so saveTo() can put the head of the
    // part there first.
    explicit Appender(QByteArray &out) : m_out(out), m_used(out.size()) {}
    // While the appender lives, the array is longer than its real content and must not be read or
    // appended to directly. Its length is right again only after this runs.
    ~Appender() { m_out.resize(m_used); }
    // A copy would keep its own count of written bytes, and whichever of the two went last would
    // cut the array to its own length.
    Appender(const Appender &) = delete;
    Appender &operator=(const Appender &) = delete;

    void append(const char *text, qsizetype n)
    {
        // The source must lie outside the array being built, since room() may move the storage
        // before the copy takes place.
        memcpy(room(n), text, size_t(n));
        m_used += n;
    }
    Appender &operator+=(const char *text)
    {
        append(text, qsizetype(strlen(text)));
        return *this;
    }
    Appender &operator+=(char ch)
    {
        *room(1) = ch;
        ++m_used;
        return *this;
    }
    Appender &operator+=(const QByteArray &bytes)
    {
        append(bytes.constData(), bytes.size());
        return *this;
    }

private:
    // Room for n more bytes at the end of what was written.
    char *room(qsizetype n)
    {
        // With m_size at -1 this holds on the first call even for zero bytes, so the pointer is
        // fetched before it is used.
        if (m_used + n > m_size) {
            // Taking the capacity into account uses up space the caller reserved without a new
            // allocation: an array of 1,000 bytes with 500,000 reserved is stretched to 500,000 at
            // once. Past that, doubling keeps the number of copies small, and the extra 64 KiB
            // spares a small array from growing again and again.
            m_out.resize(std::max({m_out.capacity(), m_out.size() * 2, m_used + n + 65536}));
            m_size = m_out.size();
            // The pointer is fetched again after each resize because the storage may have moved.
            m_data = m_out.data();
        }
        return m_data + m_used;
    }

    QByteArray &m_out;
    qsizetype m_used;
    // Differs from the array's size until the first write, which makes room() set up the pointer.
    qsizetype m_size = -1;
    char *m_data = nullptr;
};

// Text as XML holds it: markup characters and control characters escaped,
// quotes too inside an attribute. Runs that need nothing are appended whole.
void appendEscaped(Appender &out, const QByteArray &utf8, bool attribute)
{
    const char *p = utf8.constData();
    const char *end = p + utf8.size();
    // Start of the stretch not yet written. For "a<b" the run "a" goes out, then the entity, then
    // the run "b" after the loop.
    const char *run = p;
    for (; p != end; ++p) {
        const char ch = *p;
        const char *entity = nullptr;
        switch (ch) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"':
            if (!attribute)
                continue;
            entity = "&quot;";
            break;
        default:
            // The cast matters: bytes of multi-byte UTF-8 characters are negative where char is
            // signed and would otherwise be taken for control characters. Tab and newline stay as
            // they are in element text, but in an attribute an XML parser would turn them into
            // spaces, so there they are escaped.
            if (static_cast<unsigned char>(ch) >= 32 || (!attribute && (ch == '\t' || ch == '\n')))
                continue;
        }
        out.append(run, p - run);
        run = p + 1;
        if (entity) {
            out += entity;
        } else {
            // A control character has no named entity and goes out by number. A carriage return
            // becomes "&#13;", because a bare one would be read back as a newline.
            out += "&#";
            out += QByteArray::number(int(ch));
            out += ';';
        }
    }
    out.append(run, end - run);
}

// A cell reference as stored ("AB12", "$AB$12"): its column (0 when it has
// no letters, kMaxColumns + 1 past the last) and row (0 when it has no
// digits, -1 when they are not a row number).
struct StoredRef {
    int col = 0, row = 0;
};
// Reads letters as base 26 with A as 1, then the row digits, passing over a dollar sign before
// either. "$AB$12" gives 1 * 26 + 2 = 28 for the column and 12 for the row.
StoredRef storedReference(const char *ref)
{
    StoredRef out;
    if (*ref == '$')
        ++ref;
    // The cap keeps a long run of letters from overflowing the int while still leaving a value the
    // caller sees as past the last column. Setting bit 0x20 folds capitals to small letters.
    for (; (*ref >= 'A' && *ref <= 'Z') || (*ref >= 'a' && *ref <= 'z'); ++ref)
        out.col = std::min(out.col * 26 + ((*ref | 0x20) - 'a' + 1), kMaxColumns + 1);
    if (*ref == '$')
        ++ref;
    // Letters alone, or an empty reference, leave the row at 0, which RowReader::read() takes as
    // "not stated".
    if (!*ref)
        return out;
    const char *end = ref + strlen(ref);
    // The number has to use up the whole rest of the string, so "A1:B2" and "A1x" give row -1 just
    // as "A0" does.
    const auto r = std::from_chars(ref, end, out.row);
    if (r.ec != std::errc() || r.ptr != end || out.row < 1)
        out.row = -1;
    return out;
}

// A stored number: plain decimal notation of a finite value, as
// spreadsheet programs write it; nullopt for anything else (1e309, NaN,
// hexadecimal), which no program writes and no figure should come from.
std::optional<double> numberValue(const char *v)
{
    while (*v == ' ')
        ++v;
    const char *end = v + strlen(v);
    while (end > v && end[-1] == ' ')
        --end;
    // from_chars does not accept a leading plus sign, so it is stepped over here.
    const char *from = v + (*v == '+' ? 1 : 0);
    double x = 0;
    // from_chars does not depend on the locale, so the decimal point is a point whatever the
    // user's settings. It does accept "inf" and "nan", which is why the result is also tested for
    // being finite. An empty string fails to parse and gives nullopt.
    const auto r = std::from_chars(from, end, x, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(x))
        return std::nullopt;
    return x;
}

// Writers into a caller's buffer, returning the end of what they wrote.
template <size_t N>
char *put(char *p, const char (&text)[N])
{
    // Copies without the terminating null, which N counts for a string literal. There is no check
    // of the room left, so the caller's buffer must be large enough.
    memcpy(p, text, N - 1);
    return p + N - 1;
}

// Column letters are base 26 without a zero digit, hence the c - 1 in both steps. Column 28 gives
// 27 % 26 = 1, "B", then 27 / 26 = 1, "A", and the letters are written in reverse as "AB". The
// column must be at least 1, or no letters come out.
char *putCellName(char *p, int row, int col)
{
    char letters[4];
    int n = 0;
    for (int c = col; c > 0; c = (c - 1) / 26)
        letters[n++] = char('A' + (c - 1) % 26);
    while (n > 0)
        *p++ = letters[--n];
    return std::to_chars(p, p + 11, row).ptr;
}

void appendInt(Appender &out, int v)
{
    char buf[12];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr - buf);
}

} // namespace

// Nothing is read here. The book becomes the QObject parent and so deletes the sheet together with
// itself.
Worksheet::Worksheet(Workbook *book, const QString &name, const QString &part)
    : QObject(book), m_book(book), m_name(name), m_part(part)
{
}

// Searches the book's list on each call, so the answer stays right when sheets are added or moved.
// It is -1 for a sheet the list does not hold.
int Worksheet::index() const
{
    for (int i = 0; i < m_book->sheetCount(); ++i)
        if (m_book->sheet(i) == this)
            return i;
    return -1;
}

// Const getters call this, hence the cast: loading fills the model on first use without changing
// what the sheet means to its callers.
void Worksheet::ensureLoaded() const
{
    if (!m_loaded)
        readingFile(m_book->path(), [this] { const_cast<Worksheet *>(this)->load(); });
}

// Needs a loaded sheet, since m_doc is null before load(). For a chart sheet the node is empty,
// and lookups chained on an empty pugixml node give empty results in turn.
pugi::xml_node Worksheet::root() const
{
    return m_doc->child("worksheet");
}

// Finds a child of the worksheet element or, with create, puts a new one where the fixed order
// wants it. A new mergeCells in a sheet with sheetData and pageMargins goes before pageMargins,
// the first element that ranks later.
pugi::xml_node Worksheet::child(const char *name, bool create)
{
    auto r = root();
    auto c = r.child(name);
    if (c || !create)
        return c;
    int mine = orderOf(name);
    for (auto n : r.children())
        if (n.type() == pugi::node_element && orderOf(n.name()) > mine)
            return r.insert_child_before(name, n);
    return r.append_child(name);
}

namespace {

// Rows are parsed in stretches of about this much markup, each tree freed
// before the next, so that the memory of one is reused for the next.
constexpr qsizetype kRowStretchBytes = 64 * 1024;
// The package's bound on nesting; deeper rows are left to its full parse.
constexpr int kMaxSheetDepth = 256;

// Reads <row> elements into the model in file order, expanding shared
// formulas from the cell that holds their text. SharedStrings is the
// workbook's table of shared strings.
template <class SharedStrings>
struct RowReader {
    // Refers to the sheet's own row map, so whatever was read before an exception or a restart is
    // already in the model. load() clears it before reading a second time.
    std::map<int, Row> &rows;
    const SharedStrings &sst;
    QString file, sheet;
    struct Shared {
        CellPos at;
        QString formula;
    };
    // Shared formulas by their si number, with the cell whose text they hold. A group may run
    // across stretches, so this lives as long as the reader and not as long as one parse.
    QHash<int, Shared> shared;
    // Number of the row read last. It carries over from one stretch to the next, because a row
    // without a number of its own counts on from it.
    int rowNo = 0;
    int colNo = 0;

    void read(pugi::xml_node r)
    {
        // Rows may leave out their number: after row 7, a row without r is row 8.
        rowNo = r.attribute("r") ? r.attribute("r").as_int() : rowNo + 1;
        // Text that is no number reads as 0 and is refused here too.
        if (rowNo < 1 || rowNo > kMaxRows)
            throw OfficeError(
                QStringLiteral("工作簿“%1”中的工作表“%2”已损坏（行号 %3 无效）。").arg(file, sheet).arg(rowNo));
        // The hint at the end makes rows in rising order cheap to add. A row number that comes up
        // twice yields the Row already there, and the later cells join it.
        Row &row = rows.try_emplace(rows.end(), rowNo)->second;
        // The number is the map's key, and spans would go stale once cells are edited, so neither
        // is kept. The other attributes, among them height and format, are written back by
        // writeSheetData() as they were read.
        for (auto a : r.attributes())
            if (!named(a.name(), 'r') && strcmp(a.name(), "spans") != 0)
                row.attributes.append({QString::fromUtf8(a.name()), QString::fromUtf8(a.value())});
        // Counting the cells first lets their storage be reserved in one go instead of growing
        // cell by cell.
        size_t rowCells = 0;
        for (auto c = r.first_child(); c; c = c.next_sibling())
            rowCells += named(c.name(), 'c');
        row.cells.reserve(row.cells.size() + rowCells);
        colNo = 0;
        for (auto c = r.first_child(); c; c = c.next_sibling()) {
            if (!named(c.name(), 'c'))
                continue;
            // One pass over the cell's attributes and children, the first
            // of each name counting, as lookups by name would find them.
            pugi::xml_attribute ref, style, type;
            for (auto a = c.first_attribute(); a; a = a.next_attribute()) {
                const char *n = a.name();
                if (named(n, 'r')) {
                    if (!ref)
                        ref = a;
                } else if (named(n, 's')) {
                    if (!style)
                        style = a;
                } else if (named(n, 't') && !type) {
                    type = a;
                }
            }
            if (ref) {
                // Row 0 means the reference names no row and is let through. Row -1, an unreadable
                // one, can never equal rowNo and is refused below.
                const StoredRef at = storedReference(ref.value());
                // A cell must stand in the row that holds it: taking either
                // number would put a figure where the file does not.
                if (at.row != 0 && at.row != rowNo)
                    throw OfficeError(QStringLiteral("文件“%1”中的工作表“%2”已损坏：单元格“%3”写在第 %4 行中。")
                                          .arg(file, sheet, QString::fromUtf8(ref.value()))
                                          .arg(rowNo));
                // A cell without a column counts on from its neighbour: in row 2, the cells "B2",
                // one without reference, and "E2" land in columns 2, 3 and 5.
                colNo = at.col > 0 ? at.col : colNo + 1;
            } else {
                ++colNo;
            }
            // Cut off here, the cells past the limit would be lost when the
            // sheet is saved again.
            if (colNo < 1 || colNo > kMaxColumns)
                throw OfficeError(QStringLiteral("文件“%1”中的工作表“%2”已损坏：第 %3 行的单元格超过 %4 列（XFD 列）的限度。")
                                      .arg(file, sheet)
                                      .arg(rowNo)
                                      .arg(kMaxColumns));
            // rowNo and colNo must be set by now, as readCell() uses them for its messages and for
            // shifting shared formulas. Of two cells in the same column, the later one stays.
            row.cells.insert_or_assign(row.cells.end(), colNo, readCell(c, style, type));
        }
    }

    // A one-letter name.
    static bool named(const char *name, char ch) { return name[0] == ch && name[1] == 0; }

    // Turns a cell element into a Cell. The type attribute decides how the v text is read, and the
    // formula is taken afterwards, so a formula cell also keeps the result stored in the file.
    Cell readCell(pugi::xml_node c, pugi::xml_attribute style, pugi::xml_attribute type)
    {
        Cell cell;
        // A missing or negative style becomes 0, the default format.
        cell.style = std::max(0, style.as_int(0));
        // Without a t attribute this is an empty string, which matches none of the names below and
        // leads to the plain number case.
        const char *t = type.value();
        pugi::xml_node vNode, fNode, isNode;
        for (auto k = c.first_child(); k; k = k.next_sibling()) {
            const char *n = k.name();
            if (named(n, 'v')) {
                if (!vNode)
                    vNode = k;
            } else if (named(n, 'f')) {
                if (!fNode)
                    fNode = k;
            } else if (n[0] == 'i' && n[1] == 's' && n[2] == 0 && !isNode) {
                isNode = k;
            }
        }
        // For a missing v element pugixml gives an empty string and not null, so the code below
        // may read the first character freely.
        const char *v = vNode.text().get();
        if (strcmp(t, "s") == 0) {
            int idx = -1;
            const char *end = v + strlen(v);
            const auto parsed = std::from_chars(v, end, idx);
            cell.value.type = CellValue::Text;
            // An empty v leaves an empty text cell without a shared string. Otherwise the whole
            // text must be an index from 0 to one below the table's size; "3x" is refused like an
            // index past the end.
            if (*v && (parsed.ec != std::errc() || parsed.ptr != end || idx < 0 || idx >= sst.size()))
                throw OfficeError(QStringLiteral("文件“%1”中的工作表“%2”已损坏：单元格 %3 的共享字符串序号“%4”超出范围（共 %5 个）。")
                                      .arg(file, sheet, cellName(rowNo, colNo), QString::fromUtf8(v))
                                      .arg(sst.size()));
            if (*v) {
                // The index is kept beside the text and the rich text so that the cell remembers
                // which table entry it came from.
                cell.sharedString = idx;
                cell.value.text = sst[idx].text;
                cell.richText = sst[idx].rich;
            }
        } else if (strcmp(t, "inlineStr") == 0) {
            cell.value.type = CellValue::Text;
            auto is = isNode;
            // Inline text stands either directly in a t child or spread over runs. Of the runs
            // only the texts are joined; their formatting is not carried into the cell.
            if (auto tt = is.child("t"))
                cell.value.text = QString::fromUtf8(tt.text().get());
            else
                for (auto run : is.children("r"))
                    cell.value.text += QString::fromUtf8(run.child("t").text().get());
            cell.value.text = decodeXmlString(cell.value.text);
        } else if (strcmp(t, "str") == 0) {
            cell.value = CellValue::fromText(decodeXmlString(QString::fromUtf8(v)));
        } else if (strcmp(t, "b") == 0) {
            int b = 0;
            std::from_chars(v, v + strlen(v), b);
            cell.value = CellValue::fromBool(b != 0);
        } else if (strcmp(t, "e") == 0) {
            // A code no spreadsheet writes is kept as the text it is.
            const QString code = QString::fromUtf8(v);
            cell.value = isErrorCode(code) ? CellValue::error(code.toUpper()) : CellValue::fromText(code);
        } else if (strcmp(t, "d") == 0 && *v) {
            // A date written as text (ISO 8601), as some programs store it.
            const QDateTime when = QDateTime::fromString(QString::fromUtf8(v).trimmed(), Qt::ISODate);
            if (!when.isValid() || when.date().year() < 1900)
                throw OfficeError(QStringLiteral("文件“%1”中的工作表“%2”已损坏：单元格 %3 的日期“%4”无效。")
                                      .arg(file, sheet, cellName(rowNo, colNo), QString::fromUtf8(v).left(40)));
            // Days are the whole part of the serial number and the time of day is the fraction:
            // 18:00 is 64,800,000 ms of 86,400,000 and adds 0.75.
            cell.value = CellValue::fromNumber(dateToSerial(when.date()) + when.time().msecsSinceStartOfDay() / 86400000.0);
        } else if (*v) {
            const std::optional<double> x = numberValue(v);
            if (!x)
                throw OfficeError(QStringLiteral("文件“%1”中的工作表“%2”已损坏：单元格 %3 的数值“%4”不是有效的数字。")
                                      .arg(file, sheet, cellName(rowNo, colNo), QString::fromUtf8(v).left(40)));
            cell.value = CellValue::fromNumber(*x);
        }
        // In a shared group, the cell that carries text is the pattern and the others hold only
        // the group's number.
        if (auto f = fNode) {
            const char *ft = f.attribute("t").value();
            QString text = formulaFromFile(QString::fromUtf8(f.text().get()));
            if (strcmp(ft, "shared") == 0) {
                int si = f.attribute("si").as_int();
                if (!text.isEmpty()) {
                    shared.insert(si, {{rowNo, colNo}, text});
                    cell.formula = text;
                } else if (shared.contains(si)) {
                    // The formula is moved by the distance from the pattern cell: with the pattern
                    // in B2, a cell in B5 asks for 3 rows down and 0 columns across.
                    const Shared &s = shared[si];
                    cell.formula = offsetFormula(s.formula, rowNo - s.at.row, colNo - s.at.col);
                }
            } else {
                // Array formulas pass here too. Their area is kept in arrayRef, from which
                // writeSheetData() restores the t and ref attributes.
                cell.formula = text;
                if (strcmp(ft, "array") == 0)
                    cell.arrayRef = QString::fromLatin1(f.attribute("ref").value());
            }
        }
        return cell;
    }
};

// Parses each stretch of rows on its own; false when one is not
// well-formed by itself.
template <class Reader>
bool readRowStretches(const OoxmlPackage &pkg, const QString &part, const QByteArray &xml,
                      const SheetDataSplit &split, Reader &reader)
{
    pugi::xml_document doc;
    std::string buffer;
    // Each cut is the offset where a stretch ends and the next begins, so the stretches join up
    // without gaps from contentBegin on.
    qsizetype from = split.contentBegin;
    for (qsizetype to : split.cuts) {
        // A stretch is longer than its target only by its last row.
        if (to - from > 4 * kRowStretchBytes)
            checkTreeSize(pkg, part, xml.constData() + from, to - from);
        // The tree points into the buffer because the parse is in place. It has to go before the
        // buffer is overwritten for the next stretch.
        doc.reset();
        // Several rows side by side are not a document by themselves, so they get a single root
        // around them. Assigning keeps the string's storage for reuse.
        buffer.assign("<sheetData>");
        buffer.append(xml.constData() + from, size_t(to - from));
        buffer.append("</sheetData>");
        if (!doc.load_buffer_inplace(buffer.data(), buffer.size(), kXmlParseOptions, pugi::encoding_utf8))
            return false;
        // A failure in a later stretch leaves the rows read so far in the model. load() is the one
        // that discards them when it gets false.
        for (auto r : doc.first_child().children("row"))
            reader.read(r);
        from = to;
    }
    return true;
}

} // namespace

void Worksheet::load()
{
    sys::clearUpperVectorState();
    // Set before the reading starts, so that a call of ensureLoaded() during the load returns at
    // once instead of starting another.
    m_loaded = true;
    OoxmlPackage &pkg = m_book->package();
    m_doc = std::make_unique<pugi::xml_document>();
    if (m_part.isEmpty() || !pkg.hasPart(m_part))
        throw OfficeError(QStringLiteral("工作簿“%1”中的工作表“%2”缺少内容。").arg(m_book->fileName(), m_name));
    // The split holds offsets into these bytes, so they must stay unchanged until the rows have
    // been read.
    const QByteArray xml = pkg.readPart(m_part);
    // The rows are read a stretch at a time; the tree keeps the rest.
    std::optional<SheetDataSplit> split = splitSheetData(xml, kRowStretchBytes, kMaxSheetDepth);
    // The tree is parsed from the text before and after the rows, joined together. That keeps
    // sheetData in its place but empty, and saves building a node for each cell.
    if (split) {
        try {
            pkg.loadXml(m_part, xml.left(split->contentBegin) + xml.mid(split->contentEnd), *m_doc);
        } catch (const OfficeError &) {
            split.reset(); // the whole part tells where in the file it is wrong
        }
    }
    if (!split)
        pkg.loadXml(m_part, xml, *m_doc);
    // A chart sheet has no cells; it is listed and kept, never rewritten.
    if (!root())
        return;
    // Has to come before the rows: a cell of type "s" looks up its index in this table and is
    // refused when the index is out of range.
    m_book->loadSharedStrings();
    auto sheetData = root().child("sheetData");
    RowReader<decltype(m_book->m_sst)> reader{m_rows, m_book->m_sst, QDir::toNativeSeparators(m_book->path()), m_name, {}, 0, 0};
    bool counted = false, stretched = false;
    if (split && sheetData) {
        // Checked before the first row is read, so a sheet with too many cells is turned down
        // before the model takes up memory for it.
        countCells(pkg, split->cells);
        counted = true;
        stretched = readRowStretches(pkg, m_part, xml, *split, reader);
    }
    if (split && !stretched) {
        // A stretch that does not parse on its own, or sheetData not where
        // the pass took it to be: the whole part reports where it is
        // wrong, or is read in one piece.
        m_rows.clear();
        // The reader goes back to its starting state. A leftover row number would shift rows that
        // have none, and leftover shared formulas could be applied to the wrong group.
        reader.shared.clear();
        reader.rowNo = 0;
        m_doc = std::make_unique<pugi::xml_document>();
        pkg.loadXml(m_part, xml, *m_doc);
        sheetData = root().child("sheetData");
        split.reset();
    }
    if (!stretched) {
        // The fallback counts from the tree, unless the split's count has already been taken.
        // Counting again would put the same cells against the bound twice.
        qint64 cells = 0;
        for (auto r : sheetData.children("row"))
            for (auto c = r.child("c"); c; c = c.next_sibling("c"))
                ++cells;
        if (!counted)
            countCells(pkg, cells);
        for (auto r : sheetData.children("row"))
            reader.read(r);
    }
    // The model holds the cells from now on.
    root().child("sheetData").remove_children();

    // A merge whose reference cannot be parsed is left out of the model; the others keep the
    // file's order.
    for (auto m : root().child("mergeCells").children("mergeCell"))
        if (auto r = parseRange(QString::fromLatin1(m.attribute("ref").value())))
            m_merges.append(*r);
    readCols();
    auto sel = root().child("sheetViews").child("sheetView").child("selection");
    if (auto p = parseCell(QString::fromLatin1(sel.attribute("activeCell").value())))
        m_activeCell = *p;
    loadComments();
}

const std::map<int, Row> &Worksheet::rows() const
{
    ensureLoaded();
    return m_rows;
}

// ---------------------------------------------------------------- cells

const Cell *Worksheet::cell(int row, int col) const
{
    // The pointer leads into the model and is null for a cell that does not exist. Do not hold on
    // to it while cells are added or removed.
    ensureLoaded();
    auto r = m_rows.find(row);
    if (r == m_rows.end())
        return nullptr;
    auto c = r->second.cells.find(col);
    return c == r->second.cells.end() ? nullptr : &c->second;
}

CellValue Worksheet::value(int row, int col) const
{
    // Calculation comes before the lookup, since the value of a formula cell may be out of date
    // until then.
    m_book->ensureCalculated();
    const Cell *c = cell(row, col);
    return c ? c->value : CellValue();
}

QString Worksheet::displayText(int row, int col) const
{
    m_book->ensureCalculated();
    const Cell *c = cell(row, col);
    if (!c)
        return {};
    return formatValue(c->value, m_book->styles().numberFormat(c->style));
}

QString Worksheet::formula(int row, int col) const
{
    // Formulas are held without the equals sign, which is put back here. The text does not depend
    // on any result, so no calculation is started.
    const Cell *c = cell(row, col);
    return c && !c->formula.isEmpty() ? "=" + c->formula : QString();
}

QString Worksheet::formulaR1C1(int row, int col) const
{
    const Cell *c = cell(row, col);
    return c && !c->formula.isEmpty() ? "=" + formulaToR1C1(c->formula, row, col) : QString();
}

// Finds a cell or creates it, and does so even if the caller then changes nothing. It sets no
// dirty flag: callers must do that through touchCells() or by themselves. Take the reference anew
// after other cells have been added to the row.
Cell &Worksheet::cellRef(int row, int col)
{
    ensureLoaded();
    if (row < 1 || col < 1 || row > kMaxRows || col > kMaxColumns)
        throw OfficeError(QStringLiteral("单元格位置超出工作表范围（第 %1 行，第 %2 列）。").arg(row).arg(col));
    Row &r = m_rows[row];
    auto it = r.cells.find(col);
    if (it != r.cells.end())
        return it->second;
    Cell c;
    // A new cell takes the row's or the column's format, as Excel does.
    for (const auto &a : r.attributes)
        if (a.first == "s")
            c.style = a.second.toInt();
    // The column's format counts only when the row gives none: with s="5" on the row and style="7"
    // on the column, the new cell gets 5.
    if (c.style == 0)
        if (auto col_ = m_cols.find(col); col_ != m_cols.end())
            for (const auto &a : col_->second)
                if (a.first == "style")
                    c.style = a.second.toInt();
    return r.cells.emplace(col, c).first->second;
}

// For changes to cell contents: the rows must be written again and formulas calculated anew.
// applyStyle() sets its flags itself, since a format changes no result.
void Worksheet::touchCells()
{
    m_cellsDirty = true;
    m_book->markCalcDirty();
    m_book->markChanged(this);
    emit changed();
}

// For changes in the tree that leave cell values alone, so no recalculation is asked for.
void Worksheet::touchDom()
{
    m_domDirty = true;
    m_book->markChanged(this);
    emit changed();
}

void Worksheet::setValue(int row, int col, const CellValue &v)
{
    // An empty value is not stored as a cell; clearCell() decides whether a formatted blank stays
    // behind.
    if (v.isEmpty()) {
        clearCell(row, col);
        return;
    }
    Cell &c = cellRef(row, col);
    // Has to be asked before the formula is cleared, as afterwards nothing shows that there was
    // one.
    if (!c.formula.isEmpty())
        m_book->m_formulasChanged = true;
    c.formula.clear();
    c.arrayRef.clear();
    c.value = v;
    c.richText.clear();
    // Infinity and NaN cannot be stored as numbers: numberValue() would refuse them when the file
    // is next opened. They become the error a spreadsheet shows for them.
    if (v.type == CellValue::Number && !std::isfinite(v.number))
        c.value = CellValue::error("#NUM!");
    touchCells();
}

void Worksheet::setDate(int row, int col, const QDate &d)
{
    // The number goes in first, so the cell exists and has taken over its row's or column's
    // format. If that is already a date format it stays; only otherwise is the plain one set.
    setNumber(row, col, dateToSerial(d));
    Cell &c = cellRef(row, col);
    if (!m_book->styles().isDateFormat(c.style))
        c.style = m_book->styles().withNumberFormat(c.style, "yyyy-mm-dd");
}

// Sorts typed text into kinds, in this order: formula, blank, error code, date, number, text. The
// order matters, as the first match wins. A lone "=" is too short for a formula and ends up as
// text.
void Worksheet::setInput(int row, int col, const QString &input)
{
    if (input.startsWith('=') && input.size() > 1) {
        setFormula(row, col, input);
        return;
    }
    if (input.isEmpty()) {
        clearCell(row, col);
        return;
    }
    bool ok = false;
    QString t = input.trimmed();
    // A typed error code is that error, as a spreadsheet takes it.
    if (isErrorCode(t)) {
        setValue(row, col, CellValue::error(t.toUpper()));
        return;
    }
    // A typed date becomes a date, as a spreadsheet takes it.
    static const QRegularExpression date(QStringLiteral("^(\\d{4})[-/年](\\d{1,2})[-/月](\\d{1,2})日?$"));
    if (auto m = date.match(t); m.hasMatch()) {
        // The pattern checks only the shape, and QDate checks the calendar: "2024/3/5" becomes a
        // date, while "2024-02-30" falls through and ends as text.
        QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (d.isValid()) {
            setDate(row, col, d);
            return;
        }
    }
    double v = t.toDouble(&ok);
    // Codes such as "007" remain text so that their zeros survive, while "0" and "0.5" are
    // numbers.
    bool leadingZero = t.size() > 1 && t.startsWith('0') && t[1] != '.';
    if (ok && !leadingZero && std::isfinite(v))
        setNumber(row, col, v);
    else
        setText(row, col, input);
}

void Worksheet::setFormula(int row, int col, const QString &formulaIn)
{
    // One leading equals sign is optional and is taken off, because the model stores formulas
    // bare. If nothing but blanks is left, the cell is cleared.
    QString f = formulaIn.startsWith('=') ? formulaIn.mid(1) : formulaIn;
    if (f.trimmed().isEmpty()) {
        clearCell(row, col);
        return;
    }
    Cell &c = cellRef(row, col);
    c.formula = f;
    c.arrayRef.clear();
    c.richText.clear();
    c.sharedString = -1;
    // A placeholder until the next calculation, which touchCells() makes due; value() and
    // displayText() ask for it before they read.
    c.value = CellValue::fromNumber(0);
    m_book->m_formulasChanged = true;
    touchCells();
}

void Worksheet::setFormulaR1C1(int row, int col, const QString &formulaIn)
{
    QString f = formulaIn.startsWith('=') ? formulaIn.mid(1) : formulaIn;
    // The equals sign comes off before the conversion. Relative parts such as R[-1] are worked out
    // from the target cell, so the position must be that of the cell to be filled.
    setFormula(row, col, formulaToA1(f, row, col));
}

// Does nothing, and emits nothing, for a cell that does not exist. The Row itself stays even when
// its last cell goes; usedRange() and writeSheetData() cope with rows without cells.
void Worksheet::clearCell(int row, int col)
{
    ensureLoaded();
    auto r = m_rows.find(row);
    if (r == m_rows.end())
        return;
    auto c = r->second.cells.find(col);
    if (c == r->second.cells.end())
        return;
    if (!c->second.formula.isEmpty())
        m_book->m_formulasChanged = true;
    // A formatted cell keeps its format, as Excel's clear-contents does.
    if (c->second.style != 0) {
        c->second.value = CellValue();
        c->second.formula.clear();
        c->second.arrayRef.clear();
        c->second.richText.clear();
        c->second.sharedString = -1;
    } else {
        // Style 0 is the default format, so nothing of the cell is worth keeping. The iterator is
        // not valid after this.
        r->second.cells.erase(c);
    }
    touchCells();
}

void Worksheet::setValues(int row, int col, const QVector<QVector<CellValue>> &values)
{
    // The inner lists may differ in length; cells beyond a shorter one are not touched. Each value
    // goes through setValue(), so an empty one clears its cell and each change sends its own
    // signal.
    for (int r = 0; r < values.size(); ++r)
        for (int c = 0; c < values[r].size(); ++c)
            setValue(row + r, col + c, values[r][c]);
}

// The box around the existing cells, blank formatted ones included. Row 0 in the result means the
// sheet has no cells, which saveTo() tests for.
CellRange Worksheet::usedRange() const
{
    ensureLoaded();
    CellRange r{{0, 0}, {0, 0}};
    bool any = false;
    for (const auto &[rn, row] : m_rows) {
        if (row.cells.empty())
            continue;
        // Cells are ordered by column, so the first and last give the row's extent without a look
        // at the rest.
        int c1 = row.cells.begin()->first, c2 = row.cells.rbegin()->first;
        if (!any) {
            r = {{rn, c1}, {rn, c2}};
            any = true;
        } else {
            r.first.col = std::min(r.first.col, c1);
            r.last.col = std::max(r.last.col, c2);
            // Rows come in rising order, so the current one is the lowest so far and no comparison
            // is needed.
            r.last.row = rn;
        }
    }
    return r;
}

CellRange Worksheet::pasteText(int row, int col, const QString &text)
{
    // The pair comes first in the pattern, so a Windows line end counts as one break and not two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    // Commas are accepted only as separators of three-digit groups: "1,234.5" is the number
    // 1234.5, while "1,23" stays text.
    static const QRegularExpression number(QStringLiteral("^[-+]?(\\d+|\\d{1,3}(,\\d{3})+)(\\.\\d+)?([eE][-+]?\\d+)?$"));
    QStringList lines = text.split(lineBreak);
    // Copied text ends with a line break, which leaves an empty last line. It is dropped so that
    // the row below the pasted block is not cleared.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    int maxCols = 0;
    for (int i = 0; i < lines.size(); ++i) {
        QStringList fields = lines[i].split('\t');
        maxCols = std::max(maxCols, int(fields.size()));
        for (int j = 0; j < fields.size(); ++j) {
            const QString &f = fields[j];
            QString t = f.trimmed();
            // Codes with leading zeros ("0012") stay text, so nothing is lost.
            bool leadingZero = t.size() > 1 && (t.startsWith('0') || t.startsWith("-0")) && !t.startsWith("0.")
                               && !t.startsWith("-0.");
            // An empty field clears its target cell. Fields a line does not have, being shorter
            // than others, leave their cells alone.
            if (t.isEmpty()) {
                clearCell(row + i, col + j);
            } else if (!leadingZero && number.match(t).hasMatch()) {
                setNumber(row + i, col + j, QString(t).remove(',').toDouble());
            } else if (isErrorCode(t)) {
                setValue(row + i, col + j, CellValue::error(t.toUpper()));
            } else {
                setText(row + i, col + j, f);
            }
        }
    }
    // Empty text changes nothing, and the start cell alone is given back as the range.
    if (lines.isEmpty())
        return {{row, col}, {row, col}};
    // The range is as wide as the widest line: 3 lines with at most 4 fields from B2 give B2:E4.
    return {{row, col}, {row + int(lines.size()) - 1, col + std::max(maxCols, 1) - 1}};
}

// Gives the text as shown and not the formulas, with tabs between cells and a line break after
// each row, the last one included. pasteText() expects this form and drops the final break.
QString Worksheet::copyText(const CellRange &range) const
{
    QString out;
    for (int r = range.first.row; r <= range.last.row; ++r) {
        for (int c = range.first.col; c <= range.last.col; ++c) {
            if (c > range.first.col)
                out += '\t';
            out += displayText(r, c);
        }
        out += "\r\n";
    }
    return out;
}

void Worksheet::setActiveCell(CellPos p)
{
    if (!p.valid() || p == m_activeCell)
        return;
    ensureLoaded();
    m_activeCell = p;
    // Has a flag of its own because moving the cursor touches neither cells nor tree. This method
    // does not mark the book as changed; the position goes into the file when saveTo() runs.
    m_activeDirty = true;
    emit activeCellChanged(p);
}

// ---------------------------------------------------------------- formats

CellStyle Worksheet::style(int row, int col) const
{
    const Cell *c = cell(row, col);
    // A cell that does not exist is shown with style 0.
    return m_book->styles().resolved(c ? c->style : 0);
}

// Runs restyle over the style number of each cell in the range and stores the number it returns.
// Missing cells are created by cellRef(), so formatting a large empty range fills the model with
// blank cells.
void Worksheet::applyStyle(const CellRange &r, const std::function<int(int)> &restyle)
{
    // Old style number to new one. A range of 10,000 cells in three styles calls restyle three
    // times.
    QHash<int, int> done;
    for (int row = r.first.row; row <= r.last.row; ++row)
        for (int col = r.first.col; col <= r.last.col; ++col) {
            Cell &c = cellRef(row, col);
            auto it = done.find(c.style);
            if (it == done.end())
                it = done.insert(c.style, restyle(c.style));
            c.style = *it;
        }
    m_cellsDirty = true;
    m_book->markChanged(this);
    emit changed();
}

void Worksheet::setNumberFormat(const CellRange &r, const QString &code)
{
    applyStyle(r, [&](int xf) { return m_book->styles().withNumberFormat(xf, code); });
}

void Worksheet::setBold(const CellRange &r, bool bold)
{
    applyStyle(r, [&](int xf) { return m_book->styles().withBold(xf, bold); });
}

void Worksheet::setAlignment(const CellRange &r, const QString &h, const QString &v)
{
    // Null and empty strings differ here: a null one becomes nullopt, an empty one is handed on as
    // a value.
    std::optional<QString> hh = h.isNull() ? std::nullopt : std::optional<QString>(h);
    std::optional<QString> vv = v.isNull() ? std::nullopt : std::optional<QString>(v);
    applyStyle(r, [&](int xf) { return m_book->styles().withAlignment(xf, hh, vv); });
}

void Worksheet::setWrap(const CellRange &r, bool wrap)
{
    applyStyle(r, [&](int xf) { return m_book->styles().withWrap(xf, wrap); });
}

void Worksheet::setFillColor(const CellRange &r, const QColor &color)
{
    applyStyle(r, [&](int xf) { return m_book->styles().withFill(xf, color); });
}

void Worksheet::setBorder(const CellRange &r, int edges, const QString &style, const QColor &color)
{
    applyStyle(r, [&](int xf) { return m_book->styles().withBorder(xf, edges, style, color); });
}

void Worksheet::setOutline(const CellRange &r, const QString &style)
{
    for (int row = r.first.row; row <= r.last.row; ++row)
        for (int col = r.first.col; col <= r.last.col; ++col) {
            // Works out which outer sides this cell lies on. In a 3 by 3 range the middle cell
            // gets 0 and is skipped, a corner gets two edges, and a range of one cell gets all
            // four.
            int edges = (row == r.first.row ? TopEdge : 0) | (row == r.last.row ? BottomEdge : 0)
                        | (col == r.first.col ? LeftEdge : 0) | (col == r.last.col ? RightEdge : 0);
            if (edges)
                setBorder({{row, col}, {row, col}}, edges, style);
        }
}

// ---------------------------------------------------------------- merges

QList<CellRange> Worksheet::mergedRanges() const
{
    ensureLoaded();
    return m_merges;
}

std::optional<CellRange> Worksheet::mergedRangeAt(int row, int col) const
{
    ensureLoaded();
    for (const auto &m : m_merges)
        if (m.contains({row, col}))
            return m;
    return std::nullopt;
}

void Worksheet::merge(const CellRange &r)
{
    ensureLoaded();
    // A single cell cannot be merged with itself, so this leaves existing merges as they are.
    if (r.first == r.last)
        return;
    // Ranges that overlap the new one are replaced by it, as in Excel.
    for (int i = m_merges.size() - 1; i >= 0; --i) {
        const CellRange &m = m_merges[i];
        // Two ranges miss each other when one ends before the other begins, by row or by column.
        // A1:B2 and B2:C3 pass none of the four tests and so overlap, in B2. The loop runs
        // backwards so that removing an entry does not shift those still to be checked.
        bool overlap = !(m.last.row < r.first.row || m.first.row > r.last.row || m.last.col < r.first.col
                         || m.first.col > r.last.col);
        if (overlap)
            m_merges.removeAt(i);
    }
    m_merges.append(r);
    writeMerges();
    touchDom();
}

void Worksheet::unmerge(const CellRange &r)
{
    ensureLoaded();
    // Only a merge with exactly this range is undone; one that merely overlaps it stays.
    if (m_merges.removeAll(r) > 0) {
        writeMerges();
        touchDom();
    }
}

// Builds the element anew from m_merges. With no merges it is left out altogether, since the
// format does not allow an empty mergeCells. Marking the sheet as changed is up to the caller.
void Worksheet::writeMerges()
{
    root().remove_child("mergeCells");
    if (m_merges.isEmpty())
        return;
    auto mc = child("mergeCells", true);
    mc.append_attribute("count") = int(m_merges.size());
    for (const auto &m : std::as_const(m_merges))
        mc.append_child("mergeCell").append_attribute("ref") = rangeName(m).toLatin1().constData();
}

// ---------------------------------------------------------------- columns

void Worksheet::readCols()
{
    // Spreads each span over its columns, so that one column can be changed by itself: min 2 and
    // max 4 fill entries 2, 3 and 4 with the same attributes. Limiting both ends to real columns
    // keeps a huge max from filling the map, and a missing max yields no entries.
    m_cols.clear();
    for (auto c : root().child("cols").children("col")) {
        int a = c.attribute("min").as_int(), b = c.attribute("max").as_int();
        QVector<QPair<QString, QString>> attrs;
        for (auto at : c.attributes()) {
            QString n = QString::fromUtf8(at.name());
            if (n != "min" && n != "max")
                attrs.append({n, QString::fromUtf8(at.value())});
        }
        b = std::min(b, kMaxColumns);
        for (int i = std::max(a, 1); i <= b; ++i)
            m_cols[i] = attrs;
    }
}

// The reverse of readCols(): neighbouring columns with equal attributes are joined again. If 2, 3
// and 4 match and 5 differs, the result is one span 2 to 4 and one span 5 to 5. The attributes
// must match in order as well to count as equal.
void Worksheet::writeCols()
{
    root().remove_child("cols");
    if (m_cols.empty())
        return;
    auto cols = child("cols", true);
    auto it = m_cols.begin();
    while (it != m_cols.end()) {
        int a = it->first, b = a;
        auto attrs = it->second;
        auto next = std::next(it);
        while (next != m_cols.end() && next->first == b + 1 && next->second == attrs) {
            b = next->first;
            ++next;
        }
        auto c = cols.append_child("col");
        c.append_attribute("min") = a;
        c.append_attribute("max") = b;
        for (const auto &p : attrs)
            c.append_attribute(p.first.toUtf8().constData()) = p.second.toUtf8().constData();
        it = next;
    }
}

double Worksheet::defaultColumnWidth() const
{
    ensureLoaded();
    auto fmt = root().child("sheetFormatPr");
    if (auto w = fmt.attribute("defaultColWidth"))
        return w.as_double();
    // Without a stated width it comes from the base width in characters plus a fixed margin, 8 +
    // 0.43 = 8.43 if that is missing too.
    return fmt.attribute("baseColWidth").as_double(8) + 0.43;
}

double Worksheet::columnWidth(int col) const
{
    ensureLoaded();
    auto it = m_cols.find(col);
    if (it != m_cols.end())
        for (const auto &a : it->second)
            if (a.first == "width")
                return a.second.toDouble();
    return defaultColumnWidth();
}

double Worksheet::rowHeight(int row) const
{
    ensureLoaded();
    auto it = m_rows.find(row);
    if (it != m_rows.end())
        for (const auto &a : it->second.attributes)
            if (a.first == "ht")
                return a.second.toDouble();
    // Heights are in points, both the row's own ht and this default.
    return root().child("sheetFormatPr").attribute("defaultRowHeight").as_double(13.5);
}

void Worksheet::setColumnWidth(int col, double width)
{
    ensureLoaded();
    auto &attrs = m_cols[col];
    bool set = false;
    // Attributes are changed in place, so others of the column, such as its style or being hidden,
    // are kept. The width is no longer a fitted one, hence bestFit is turned off where present.
    for (auto &a : attrs) {
        if (a.first == "width") {
            a.second = QString::number(width, 'g', 10);
            set = true;
        }
        if (a.first == "bestFit")
            a.second = "0";
    }
    if (!set)
        attrs.append(qMakePair(QStringLiteral("width"), QString::number(width, 'g', 10)));
    // Excel treats a width as set by hand only when customWidth is on, so it is switched on or
    // added.
    bool custom = false;
    for (auto &a : attrs)
        if (a.first == "customWidth") {
            a.second = "1";
            custom = true;
        }
    if (!custom)
        attrs.append(qMakePair(QStringLiteral("customWidth"), QStringLiteral("1")));
    writeCols();
    touchDom();
}

void Worksheet::autofitColumn(int col)
{
    // A width of 0 means the column shows no text to measure, and the column is then left as it
    // is.
    if (const double w = fittedWidth(col); w > 0)
        setColumnWidth(col, w);
}

void Worksheet::widenToFit(int col)
{
    // Only ever widens: a column that is already wide enough keeps its width.
    if (const double w = fittedWidth(col); w > columnWidth(col))
        setColumnWidth(col, w);
}

double Worksheet::fittedWidth(int col) const
{
    ensureLoaded();
    // Width in characters of the widest shown text, with CJK counted double
    // as Excel's default font measures them.
    double widest = 0;
    for (const auto &[r, row] : m_rows) {
        auto it = row.cells.find(col);
        if (it == row.cells.end())
            continue;
        // The text of a merged cell has the room of the whole merge, so it must not set the width
        // of one column.
        if (mergedRangeAt(r, col).has_value())
            continue;
        QString text = displayText(r, col);
        double w = 0;
        for (QChar ch : text)
            w += ch.unicode() >= 0x2E80 ? 2.0 : 1.0;
        if (style(r, col).bold)
            w *= 1.1;
        widest = std::max(widest, w);
    }
    // Example: "合计" counts 4, or 4.4 in bold, and with the margin of 1.5 makes 5.5 or 5.9. Excel
    // allows at most 255 characters; 0 tells the callers there was nothing to fit.
    return widest <= 0 ? 0 : std::min(255.0, widest + 1.5);
}

// ---------------------------------------------------------------- moving rows and columns

void Worksheet::moveCells(bool rows, int at, int count)
{
    ensureLoaded();
    // A positive count inserts and a negative one deletes, starting at row or column "at". The
    // cells move first; then the formulas in the whole book, defined names, and the ranges this
    // sheet keeps are brought into line with them.
    if (count == 0 || at < 1)
        return;
    auto shiftPos = [&](int v) -> int { // 0 = deleted
        if (count > 0)
            return v >= at ? v + count : v;
        // Deleting 2 at 3 maps 3 and 4 to 0, moves 5 to 3 and leaves 2 alone. Inserting 2 at 3
        // moves 3 to 5.
        int d = -count;
        if (v >= at && v < at + d)
            return 0;
        return v >= at + d ? v - d : v;
    };
    if (rows) {
        std::map<int, Row> moved;
        // Rows that were deleted or pushed past the sheet's last row are not carried over.
        for (auto &[r, row] : m_rows)
            if (int nr = shiftPos(r); nr > 0 && nr <= kMaxRows)
                moved[nr] = std::move(row);
        m_rows = std::move(moved);
    } else {
        for (auto &[r, row] : m_rows) {
            // The shift keeps the columns' order, so the moved row is appended.
            RowCells moved;
            moved.reserve(row.cells.size());
            for (auto &[c, cell] : row.cells)
                if (int nc = shiftPos(c); nc > 0 && nc <= kMaxColumns)
                    moved.insert_or_assign(moved.end(), nc, std::move(cell));
            row.cells = std::move(moved);
        }
        // Widths and formats of columns move along with their cells, and the tree is written anew
        // from them.
        std::map<int, QVector<QPair<QString, QString>>> cols;
        for (auto &[c, attrs] : m_cols)
            if (int nc = shiftPos(c); nc > 0 && nc <= kMaxColumns)
                cols[nc] = attrs;
        m_cols = std::move(cols);
        writeCols();
    }
    // Formula cells moved: the file's calculation chain no longer fits.
    m_book->m_formulasChanged = true;
    // Formulas everywhere that point into this sheet.
    for (int i = 0; i < m_book->sheetCount(); ++i) {
        Worksheet *ws = m_book->sheet(i);
        // Sheets not yet opened have to be read too, since their formulas may point into this one.
        ws->ensureLoaded();
        bool changedAny = false;
        for (auto &[r, row] : ws->m_rows)
            for (auto &[c, cell] : row.cells) {
                if (cell.formula.isEmpty())
                    continue;
                // The formula's own sheet is passed as well as the moved one, because a reference
                // without a sheet name means the sheet it stands in.
                QString f = rows ? shiftFormulaRows(cell.formula, ws->m_name, m_name, at, count)
                                 : shiftFormulaColumns(cell.formula, ws->m_name, m_name, at, count);
                // Only real changes set the flag, so sheets that do not refer to this one are not
                // marked for rewriting here.
                if (f != cell.formula) {
                    cell.formula = f;
                    changedAny = true;
                }
            }
        if (changedAny) {
            ws->m_cellsDirty = true;
            m_book->m_formulasChanged = true;
        }
    }
    for (auto n : m_book->workbookRoot().child("definedNames").children("definedName")) {
        QString ref = QString::fromUtf8(n.text().get());
        // A defined name stands in no sheet, hence the empty name for the formula's own sheet.
        QString f = rows ? shiftFormulaRows(ref, QString(), m_name, at, count)
                         : shiftFormulaColumns(ref, QString(), m_name, at, count);
        if (f != ref) {
            n.text().set(f.toUtf8().constData());
            m_book->m_workbookDirty = true;
        }
    }
    // Ranges kept by the sheet: merges, comments, hyperlinks.
    auto shiftRange = [&](CellRange &r) -> bool {
        // Picks the axis being moved; the other one stays untouched. The references write straight
        // into the caller's range.
        int &a = rows ? r.first.row : r.first.col;
        int &b = rows ? r.last.row : r.last.col;
        int na = shiftPos(a), nb = shiftPos(b);
        if (count < 0) {
            int d = -count;
            if (na == 0)
                na = at; // start deleted: the range starts where the deletion was
            // When the end is deleted, the range ends just before the cut. Deleting rows 3 and 4
            // turns rows 2 to 5 into 2 to 3, 3 to 6 into 3 to 4, and 2 to 4 into 2 to 2. Rows 3 to
            // 4 become 3 to 2, which the return value reports as gone.
            if (nb == 0)
                nb = at - 1;
            (void)d;
        }
        a = na;
        b = nb;
        return b >= a && a >= 1;
    };
    // A merge that has shrunk to one cell is no merge any more and goes like a deleted one.
    for (int i = m_merges.size() - 1; i >= 0; --i)
        if (!shiftRange(m_merges[i]) || m_merges[i].first == m_merges[i].last)
            m_merges.removeAt(i);
    writeMerges();
    // Areas of conditional formats and validations follow their cells.
    auto shiftSqref = [&](pugi::xml_node n, pugi::xml_node parent) {
        // One sqref may list several areas divided by spaces. Each is shifted separately, and the
        // whole element goes only when none is left.
        QStringList kept;
        for (const QString &part : QString::fromLatin1(n.attribute("sqref").value()).split(' ', Qt::SkipEmptyParts))
            if (auto r = parseRange(part); r && shiftRange(*r))
                kept << rangeName(*r);
        if (kept.isEmpty())
            parent.remove_child(n);
        else
            n.attribute("sqref").set_value(kept.join(' ').toLatin1().constData());
    };
    for (auto cf = root().child("conditionalFormatting"); cf;) {
        // Fetched beforehand, as shiftSqref() may remove the current node.
        auto next = cf.next_sibling("conditionalFormatting");
        shiftSqref(cf, root());
        cf = next;
    }
    auto validations = root().child("dataValidations");
    for (auto dv = validations.child("dataValidation"); dv;) {
        auto next = dv.next_sibling("dataValidation");
        shiftSqref(dv, validations);
        dv = next;
    }
    if (validations) {
        // The count attribute must match what is left, and a container without entries is removed
        // along with it.
        int n = 0;
        for (auto dv : validations.children("dataValidation")) {
            (void)dv;
            ++n;
        }
        if (n == 0)
            root().remove_child(validations);
        else if (auto count = validations.attribute("count"))
            count.set_value(n);
    }
    // Runs backwards because comments whose row or column was deleted are taken out of the list on
    // the way.
    for (int i = m_comments.size() - 1; i >= 0; --i) {
        int &v = rows ? m_comments[i].pos.row : m_comments[i].pos.col;
        int nv = shiftPos(v);
        if (nv == 0)
            m_comments.removeAt(i);
        else
            v = nv;
    }
    m_commentsDirty = true;
    hyperlinks(); // loads them
    for (int i = m_hyperlinks.size() - 1; i >= 0; --i)
        if (!shiftRange(m_hyperlinks[i].ref))
            m_hyperlinks.removeAt(i);
    m_hyperlinksDirty = true;
    // If the active cell's row or column was deleted, its position stays, which now names the cell
    // that moved into its place.
    if (int nv = shiftPos(rows ? m_activeCell.row : m_activeCell.col); nv > 0)
        (rows ? m_activeCell.row : m_activeCell.col) = nv;
    // Both parts have changed: the tree directly above, and the cells through touchCells(), which
    // also makes formulas due for calculation and sends the signal once.
    m_domDirty = true;
    touchCells();
}

void Worksheet::insertRows(int at, int count)
{
    // A negative count would turn the insertion into a deletion inside moveCells(), so it is
    // stopped here.
    if (count > 0)
        moveCells(true, at, count);
}

void Worksheet::deleteRows(int at, int count)
{
    // The count is given as a positive number; the minus sign is what tells moveCells() to delete.
    if (count > 0)
        moveCells(true, at, -count);
}

void Worksheet::insertColumns(int at, int count)
{
    if (count > 0)
        moveCells(false, at, count);
}

void Worksheet::deleteColumns(int at, int count)
{
    if (count > 0)
        moveCells(false, at, -count);
}

void Worksheet::fillDown(int row, int col)
{
    const Cell *src = cell(row, col);
    // An absent source means "nothing", which is copied down as well by clearing the cell below.
    if (!src) {
        clearCell(row + 1, col);
        return;
    }
    Cell copy = *src;
    if (!copy.formula.isEmpty()) {
        // Relative references move one row down with the copy: A2+B2 in row 2 becomes A3+B3 in row
        // 3. The array area belongs to the source cell and is not taken along.
        copy.formula = offsetFormula(copy.formula, 1, 0);
        copy.arrayRef.clear();
        m_book->m_formulasChanged = true;
    }
    cellRef(row + 1, col) = copy;
    touchCells();
}

void Worksheet::renameRefsTo(const QString &oldName, const QString &newName)
{
    ensureLoaded();
    bool any = false;
    for (auto &[r, row] : m_rows)
        for (auto &[c, cell] : row.cells) {
            if (cell.formula.isEmpty())
                continue;
            // Sheet names are compared without regard to case, as Excel does. A reference without
            // a sheet name has an empty one here and so stays as it is. The callback returns true
            // for each reference; cutRefsTo() uses false to single out those to be cut.
            QString f = rewriteFormulaRefs(cell.formula, [&](FormulaRef &ref) {
                if (ref.sheet.compare(oldName, Qt::CaseInsensitive) == 0)
                    ref.sheet = newName;
                return true;
            });
            if (f != cell.formula) {
                cell.formula = f;
                any = true;
            }
        }
    hyperlinks();
    for (auto &h : m_hyperlinks) {
        auto sr = parseSheetRange(h.location);
        if (sr && sr->sheet.compare(oldName, Qt::CaseInsensitive) == 0) {
            // Only the sheet part is replaced: "Old!B3" keeps "!B3" behind the new, quoted name.
            // The last exclamation mark is the divider, since a sheet name may contain one itself.
            h.location = quoteSheetName(newName) + h.location.mid(h.location.lastIndexOf('!'));
            m_hyperlinksDirty = true;
        }
    }
    if (any) {
        m_cellsDirty = true;
        m_book->m_formulasChanged = true;
    }
}

void Worksheet::cutRefsTo(const QString &sheetName)
{
    ensureLoaded();
    bool any = false;
    for (auto &[r, row] : m_rows)
        for (auto &[c, cell] : row.cells) {
            if (cell.formula.isEmpty())
                continue;
            // Returns false for references into the named sheet and leaves it to
            // rewriteFormulaRefs() to put something in their place.
            QString f = rewriteFormulaRefs(cell.formula, [&](FormulaRef &ref) {
                return ref.sheet.compare(sheetName, Qt::CaseInsensitive) != 0;
            });
            if (f != cell.formula) {
                cell.formula = f;
                any = true;
            }
        }
    if (any) {
        m_cellsDirty = true;
        m_book->m_formulasChanged = true;
    }
}

// ---------------------------------------------------------------- hyperlinks

QList<Hyperlink> Worksheet::hyperlinks() const
{
    ensureLoaded();
    // Read from the tree on first use and kept as a list from then on. The flag is set first and
    // applies to a sheet without links too, so the tree is searched once.
    if (!m_hyperlinksLoaded) {
        auto self = const_cast<Worksheet *>(this);
        self->m_hyperlinksLoaded = true;
        for (auto h : root().child("hyperlinks").children("hyperlink")) {
            Hyperlink link;
            auto r = parseRange(QString::fromLatin1(h.attribute("ref").value()));
            if (!r)
                continue;
            link.ref = *r;
            link.location = QString::fromUtf8(h.attribute("location").value());
            link.display = QString::fromUtf8(h.attribute("display").value());
            link.tooltip = QString::fromUtf8(h.attribute("tooltip").value());
            // An outside target is not in the sheet part itself; the element holds only an id,
            // which leads to the target through the part's relationships.
            if (auto id = relIdAttribute(h))
                if (auto rel = m_book->package().relationshipById(m_part, QString::fromUtf8(id.value())))
                    link.target = rel->target;
            self->m_hyperlinks.append(link);
        }
    }
    return m_hyperlinks;
}

void Worksheet::placeHyperlink(const Hyperlink &link, bool showDisplay)
{
    hyperlinks();
    const CellPos at = link.ref.first;
    // The new link takes the place of those covering its first cell. A link over a larger range
    // that includes this cell is removed as a whole.
    for (int i = m_hyperlinks.size() - 1; i >= 0; --i)
        if (m_hyperlinks[i].ref.contains(at))
            m_hyperlinks.removeAt(i);
    m_hyperlinks.append(link);
    m_hyperlinksDirty = true;
    if (showDisplay && !link.display.isEmpty())
        setText(at.row, at.col, link.display);
    touchDom();
}

void Worksheet::addHyperlinkToFile(int row, int col, const QString &file, const QString &display)
{
    Hyperlink h;
    h.ref = {{row, col}, {row, col}};
    h.target = file;
    h.display = display;
    // The display text is written only where no cell exists yet, so present contents are not
    // overwritten. A blank cell with a format counts as existing.
    placeHyperlink(h, !cell(row, col));
}

void Worksheet::addHyperlinkToCell(int row, int col, const QString &sheet, const QString &cellRef_,
                                   const QString &display)
{
    Hyperlink h;
    h.ref = {{row, col}, {row, col}};
    // A place inside the book goes into location and leaves target empty, so saveTo() creates no
    // relationship for it.
    h.location = quoteSheetName(sheet) + "!" + cellRef_;
    h.display = display;
    placeHyperlink(h, true);
}

void Worksheet::addHyperlink(int row, int col, const QString &file, const QString &subAddress,
                             const QString &display)
{
    Hyperlink h;
    h.ref = {{row, col}, {row, col}};
    h.target = file;
    h.location = subAddress;
    h.display = display;
    placeHyperlink(h, true);
}

// ---------------------------------------------------------------- page set-up

HeaderFooterText Worksheet::readHeaderFooter(const char *element) const
{
    ensureLoaded();
    QString text = QString::fromUtf8(root().child("headerFooter").child(element).text().get());
    HeaderFooterText out;
    QString *cur = &out.centre; // text before any section code is centred
    for (int i = 0; i < text.size(); ++i) {
        // Splits at the section codes and leaves field codes in the text. "&LDraft&CPage &P&R&&x"
        // gives "Draft", "Page &P" and "&x". A doubled "&" comes out single here, so text handed
        // back to setHeader() needs it doubled again. A lone "&" at the very end is kept as it is.
        if (text[i] == '&' && i + 1 < text.size()) {
            QChar n = text[i + 1];
            if (n == 'L' || n == 'C' || n == 'R') {
                cur = n == 'L' ? &out.left : n == 'C' ? &out.centre : &out.right;
                ++i;
                continue;
            }
            if (n == '&') {
                *cur += '&';
                ++i;
                continue;
            }
        }
        *cur += text[i];
    }
    return out;
}

HeaderFooterText Worksheet::header() const
{
    return readHeaderFooter("oddHeader");
}

HeaderFooterText Worksheet::footer() const
{
    return readHeaderFooter("oddFooter");
}

void Worksheet::writeHeaderFooter(const char *element, const HeaderFooterText &t)
{
    ensureLoaded();
    // Field codes (&P, &N, &D, &A …) are kept; callers escape a literal "&" as "&&".
    QString text;
    // Empty sections are left out together with their code: left "A" and right "B" give "&LA&RB".
    // If the three are empty, the element itself is removed below.
    if (!t.left.isEmpty())
        text += "&L" + t.left;
    if (!t.centre.isEmpty())
        text += "&C" + t.centre;
    if (!t.right.isEmpty())
        text += "&R" + t.right;
    auto hf = child("headerFooter", true);
    auto e = hf.child(element);
    if (text.isEmpty()) {
        hf.remove_child(e);
    } else {
        if (!e) {
            // oddHeader, then oddFooter, then the even and first-page ones.
            pugi::xml_node header = hf.child("oddHeader");
            if (strcmp(element, "oddFooter") == 0 && header)
                e = hf.insert_child_after(element, header);
            else if (hf.first_child())
                e = hf.insert_child_before(element, hf.first_child());
            else
                e = hf.append_child(element);
        }
        e.text().set(text.toUtf8().constData());
    }
    touchDom();
}

void Worksheet::setHeader(const HeaderFooterText &h)
{
    writeHeaderFooter("oddHeader", h);
}

void Worksheet::setFooter(const HeaderFooterText &f)
{
    writeHeaderFooter("oddFooter", f);
}

int Worksheet::firstPageNumber() const
{
    ensureLoaded();
    auto ps = root().child("pageSetup");
    // 0 stands for automatic numbering. A number stored without the switch has no effect in the
    // file and is not reported.
    if (!ps.attribute("useFirstPageNumber").as_bool())
        return 0;
    return ps.attribute("firstPageNumber").as_int();
}

void Worksheet::setFirstPageNumber(int n)
{
    ensureLoaded();
    auto ps = child("pageSetup", true);
    // Changes an attribute that is there and adds it only if missing, as a repeated attribute
    // would make the XML invalid.
    auto set = [&](const char *name, const QString &v) {
        auto a = ps.attribute(name);
        if (!a)
            a = ps.append_attribute(name);
        a.set_value(v.toUtf8().constData());
    };
    if (n <= 0) {
        ps.remove_attribute("firstPageNumber");
        ps.remove_attribute("useFirstPageNumber");
    } else {
        set("firstPageNumber", QString::number(n));
        set("useFirstPageNumber", "1");
    }
    // The format requires the six margins together whenever the element is present, so it is
    // created with a full set, in inches. child() puts it before pageSetup.
    if (!root().child("pageMargins")) {
        auto pm = child("pageMargins", true);
        for (auto [k, v] : {std::pair{"left", "0.7"}, {"right", "0.7"}, {"top", "0.75"}, {"bottom", "0.75"},
                            {"header", "0.3"}, {"footer", "0.3"}})
            pm.append_attribute(k) = v;
    }
    touchDom();
}

// ---------------------------------------------------------------- saving

// The rows of sheetData as XML, in the order and form the DOM writer used.
// A cell is put together on the stack and appended at once; only formulas
// and texts of their own take the slower way.
void Worksheet::writeSheetData(QByteArray &bytes)
{
    // Lives for the length of this method, and its destructor cuts the array to size. The caller
    // can append the closing tag only after that.
    Appender out(bytes);
    // "<c r=" + name + style + type + "><v>" + a number + "</v></c>", at most.
    char buf[128];
    for (auto &[r, row] : m_rows) {
        // A row left without cells, and with no attributes to keep, is not written. One that still
        // has a height or format is, as an empty element.
        if (row.cells.empty() && row.attributes.isEmpty())
            continue;
        out += "<row r=\"";
        appendInt(out, r);
        out += '"';
        for (const auto &a : std::as_const(row.attributes)) {
            out += ' ';
            out += a.first.toUtf8();
            out += "=\"";
            appendEscaped(out, a.second.toUtf8(), true);
            out += '"';
        }
        if (row.cells.empty()) {
            out += "/>";
            continue;
        }
        out += '>';
        for (auto &[c, cell] : row.cells) {
            // With the limits given to to_chars the pieces come to at most 6 + 14 + 1 + 16 + 8 + 1
            // + 3 + 32 + 4 + 4 = 89 bytes, which fits the buffer. Anything of open length must go
            // straight to the output; add new pieces to this sum.
            char *p = put(buf, "<c r=\"");
            p = putCellName(p, r, c);
            *p++ = '"';
            if (cell.style) {
                p = put(p, " s=\"");
                p = std::to_chars(p, p + 11, cell.style).ptr;
                *p++ = '"';
            }
            const CellValue &v = cell.value;
            const bool hasFormula = !cell.formula.isEmpty();
            // t= and the value; a formula's text result is an inline "str".
            QByteArray text; // a value that needs escaping
            bool hasValue = true;
            switch (v.type) {
            case CellValue::Empty:
                hasValue = false;
                break;
            case CellValue::Number:
                break;
            case CellValue::Text:
                if (hasFormula) {
                    p = put(p, " t=\"str\"");
                    text = encodeXmlString(v.text).toUtf8();
                } else {
                    p = put(p, " t=\"s\"");
                    // The index is settled only here, while the cells are written, and is used for
                    // the value further down.
                    cell.sharedString = m_book->sharedStringFor(cell);
                }
                break;
            case CellValue::Boolean:
                p = put(p, " t=\"b\"");
                break;
            case CellValue::Error:
                // Only the codes a spreadsheet knows: another would make the
                // file unreadable, and a formula is recomputed anyway.
                if (!isErrorCode(v.text)) {
                    hasValue = false;
                    break;
                }
                p = put(p, " t=\"e\"");
                text = v.text.toUtf8();
                break;
            }
            // What remains is a blank cell kept for its format, or an error with an unknown code;
            // the element is closed at once.
            if (!hasFormula && !hasValue) {
                p = put(p, "/>");
                out.append(buf, p - buf);
                continue;
            }
            *p++ = '>';
            if (hasFormula) {
                // A formula can be of any length, so the buffer is emptied before it and filled
                // afresh afterwards. Leaving out either step would put the parts in the wrong
                // order or write them twice.
                out.append(buf, p - buf);
                p = buf;
                out += "<f";
                if (!cell.arrayRef.isEmpty()) {
                    out += " t=\"array\" ref=\"";
                    appendEscaped(out, cell.arrayRef.toLatin1(), true);
                    out += '"';
                }
                out += '>';
                // formulaForFile() is the counterpart of formulaFromFile() in readCell(); the
                // model holds the form between the two.
                appendEscaped(out, formulaForFile(cell.formula).toUtf8(), false);
                out += "</f>";
            }
            if (hasValue) {
                p = put(p, "<v>");
                if (v.type == CellValue::Text || v.type == CellValue::Error) {
                    if (v.type == CellValue::Text && !hasFormula) {
                        p = std::to_chars(p, p + 11, cell.sharedString).ptr;
                    } else {
                        // Again emptied first, this time because the text may be longer than the
                        // buffer.
                        out.append(buf, p - buf);
                        p = buf;
                        appendEscaped(out, text, false);
                    }
                } else if (v.type == CellValue::Boolean) {
                    *p++ = v.number != 0 ? '1' : '0';
                } else {
                    // Without a precision, to_chars writes the shortest form that reads back as
                    // the same double, so saving and loading does not change a number. That takes
                    // at most 24 characters.
                    p = std::to_chars(p, p + 32, v.number).ptr;
                }
                p = put(p, "</v>");
            }
            p = put(p, "</c>");
            out.append(buf, p - buf);
        }
        out += "</row>";
    }
}

void Worksheet::saveTo(OoxmlPackage &pkg)
{
    // A sheet that was never loaded has no changes, and its part in the package stays as it is.
    // The same goes for a chart sheet, which has no worksheet element.
    if (!m_loaded || !root())
        return;
    if (m_commentsDirty)
        saveComments(pkg);
    if (m_hyperlinksDirty) {
        // The old relationships are removed first, while their ids can still be read from the
        // elements. Otherwise each save would leave unused ones behind.
        auto old = root().child("hyperlinks");
        for (auto h : old.children("hyperlink"))
            if (auto id = relIdAttribute(h))
                pkg.removeRelationship(m_part, QString::fromUtf8(id.value()));
        root().remove_child("hyperlinks");
        if (!m_hyperlinks.isEmpty()) {
            // The r:id attributes written below need this prefix to be declared, or the part would
            // not be valid XML with namespaces.
            if (!root().attribute("xmlns:r"))
                root().append_attribute("xmlns:r") = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
            auto hs = child("hyperlinks", true);
            for (const auto &h : std::as_const(m_hyperlinks)) {
                auto n = hs.append_child("hyperlink");
                n.append_attribute("ref") = rangeName(h.ref).toLatin1().constData();
                if (!h.target.isEmpty()) {
                    QString id = pkg.addRelationship(m_part, rel::hyperlink, h.target, true);
                    n.append_attribute("r:id") = id.toUtf8().constData();
                }
                if (!h.location.isEmpty())
                    n.append_attribute("location") = h.location.toUtf8().constData();
                if (!h.display.isEmpty())
                    n.append_attribute("display") = h.display.toUtf8().constData();
                if (!h.tooltip.isEmpty())
                    n.append_attribute("tooltip") = h.tooltip.toUtf8().constData();
            }
        }
        m_hyperlinksDirty = false;
        // The links are now in the tree, and this flag makes the last block write it out. The
        // active cell does the same.
        m_domDirty = true;
    }
    if (m_activeDirty) {
        auto views = child("sheetViews", true);
        auto view = views.child("sheetView");
        if (!view) {
            view = views.append_child("sheetView");
            view.append_attribute("workbookViewId") = 0;
        }
        // A frozen pane has selections of its own; the active cell goes to the last one.
        pugi::xml_node sel;
        for (auto s : view.children("selection"))
            sel = s;
        if (!sel)
            sel = view.append_child("selection");
        QByteArray a = cellName(m_activeCell).toLatin1();
        // Both are set to the one cell, so a larger selection stored earlier shrinks to it and
        // cannot leave the active cell outside.
        for (const char *name : {"activeCell", "sqref"}) {
            auto at = sel.attribute(name);
            if (!at)
                at = sel.append_attribute(name);
            at.set_value(a.constData());
        }
        m_activeDirty = false;
        m_domDirty = true;
    }
    if (m_cellsDirty || m_domDirty) {
        // The document holds no cells while loaded: the rows are written as
        // text straight into its place, without a node for every cell.
        auto data = child("sheetData", true);
        // The element must be truly empty, because the search below looks for its self-closing
        // form.
        while (data.first_child())
            data.remove_child(data.first_child());
        auto dim = child("dimension", true);
        CellRange used = usedRange();
        // An empty sheet has no used range, and its dimension is given as A1.
        QString ref = used.first.row == 0 ? QStringLiteral("A1") : rangeName(used);
        if (!dim.attribute("ref"))
            dim.append_attribute("ref");
        dim.attribute("ref").set_value(ref.toLatin1().constData());
        // The tree is turned into bytes only now, after the last change to it. Whatever is changed
        // in the tree later does not reach this save.
        QByteArray xml = xmlToBytes(*m_doc);
        const QByteArray name = data.name();
        const QByteArray empty = "<" + name + "/>";
        const qsizetype at = xml.indexOf(empty);
        if (at < 0)
            throw OfficeError(QStringLiteral("工作表“%1”无法保存。").arg(m_name));
        // The part is built once, in a buffer big enough for most sheets:
        // growing or splicing a large one copies it and touches fresh pages.
        qsizetype cells = 0;
        for (const auto &[r, row] : m_rows)
            cells += qsizetype(row.cells.size());
        QByteArray part;
        // An estimate of 24 bytes a row and 48 a cell: 1,000 rows of 10 cells add 24,000 + 480,000
        // = 504,000 bytes to the size of the rest. It is no limit; if it falls short, the appender
        // grows the array.
        part.reserve(xml.size() + qsizetype(m_rows.size()) * 24 + cells * 48);
        part.append(xml.constData(), at);
        part += "<" + name + ">";
        writeSheetData(part);
        part += "</" + name + ">";
        part.append(xml.constData() + at + empty.size(), xml.size() - at - empty.size());
        pkg.writePart(m_part, part);
        // Cleared only once the part has been handed over, so an exception before that leaves the
        // sheet marked as unsaved.
        m_domDirty = m_cellsDirty = false;
    }
}

} // namespace ad::office
