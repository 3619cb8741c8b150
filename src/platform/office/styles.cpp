/*
 * Turns the XML of a style sheet into values for display and adds new cell formats to it. A format
 * is an index into the cellXfs list, whose entry points by index to a font, a fill, a border and a
 * number format; resolved() follows those links and caches the result. The deriving methods leave
 * existing entries as they are: they copy one, change the copy, append it unless the same XML is
 * already listed, and return the index for the cell to store. Nothing goes into the package before
 * save().
 */
#include "platform/office/styles.h"

#include <QRegularExpression>

#include <sstream>

namespace ad::office {

namespace {

// The raw XML text serves as the identity of an entry. Two entries match only when their text is
// the same, attribute order included, so code that builds entries should add attributes in a fixed
// order or equal formats will be listed twice.
QByteArray nodeKey(pugi::xml_node n)
{
    std::ostringstream out;
    n.print(out, "", pugi::format_raw);
    return QByteArray::fromStdString(out.str());
}

QColor parseColor(pugi::xml_node c, bool forFill)
{
    if (!c)
        return {};
    if (auto rgb = c.attribute("rgb")) {
        QString s = QString::fromUtf8(rgb.value());
        // Eight digits are alpha first, then the colour: FFFF0000 becomes FF0000, and the alpha is
        // dropped.
        if (s.size() == 8)
            s = s.mid(2);
        QColor col("#" + s);
        return col;
    }
    if (auto idx = c.attribute("indexed")) {
        static const char *palette[] = {
            "000000", "FFFFFF", "FF0000", "00FF00", "0000FF", "FFFF00", "FF00FF", "00FFFF", "000000", "FFFFFF",
            "FF0000", "00FF00", "0000FF", "FFFF00", "FF00FF", "00FFFF", "800000", "008000", "000080", "808000",
            "800080", "008080", "C0C0C0", "808080", "9999FF", "993366", "FFFFCC", "CCFFFF", "660066", "FF8080",
            "0066CC", "CCCCFF", "000080", "FF00FF", "FFFF00", "00FFFF", "800080", "800000", "008080", "0000FF",
            "00CCFF", "CCFFFF", "CCFFCC", "FFFF99", "99CCFF", "FF99CC", "CC99FF", "FFCC99", "3366FF", "33CCCC",
            "99CC00", "FFCC00", "FF9900", "FF6600", "666699", "969696", "003366", "339966", "003300", "333300",
            "993300", "993366", "333399", "333333"};
        int i = idx.as_int();
        if (i >= 0 && i < 64)
            return QColor("#" + QString(palette[i]));
        return {};
    }
    if (auto th = c.attribute("theme")) {
        static const char *theme[] = {"FFFFFF", "000000", "E7E6E6", "44546A", "4472C4",
                                      "ED7D31", "A5A5A5", "FFC000", "5B9BD5", "70AD47"};
        int i = th.as_int();
        // For fonts and borders the first two theme entries give an invalid colour, which leaves
        // the choice to whoever draws the text or line. A fill needs the real colour, so it gets
        // white for 0 and black for 1.
        if (!forFill && i <= 1)
            return {};
        if (i >= 0 && i < 10)
            return QColor("#" + QString(theme[i]));
    }
    return {};
}

const char *kEdges[4] = {"left", "right", "top", "bottom"};

} // namespace

QColor excelColorIndex(int colorIndex)
{
    if (colorIndex < 1 || colorIndex > 56)
        return {};
    // ColorIndex n is the file's indexed colour n + 7.
    pugi::xml_document doc;
    // Builds a small colour element so that the palette stays in one place, in parseColor. Index 3
    // becomes indexed 10, FF0000; the largest, 56, becomes 63, the last palette entry.
    auto c = doc.append_child("color");
    c.append_attribute("indexed") = colorIndex + 7;
    return parseColor(c, true);
}

QString builtinNumberFormat(int id)
{
    switch (id) {
    case 0: return "General";
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    // The backslash keeps the two question marks and the slash from being read as a trigraph,
    // which would turn them into a backslash. The string itself is the plain format with two-digit
    // fractions.
    case 13: return "# ?\?/??";
    case 14: return "yyyy/m/d";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "yyyy/m/d h:mm";
    case 31: return "yyyy\"年\"m\"月\"d\"日\"";
    case 37: return "#,##0 ;(#,##0)";
    case 38: return "#,##0 ;[Red](#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;[Red](#,##0.00)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    case 57: return "yyyy\"年\"m\"月\"";
    case 58: return "m\"月\"d\"日\"";
    default: return "General";
    }
}

bool isDateFormatCode(const QString &code)
{
    // Date letters outside quotes and brackets make a date format.
    bool quoted = false, bracket = false;
    // Quoted text, bracketed parts and the character after a backslash or underscore don't count,
    // and the scan stops at the first semicolon, so the first section decides. For example,
    // 0.00"d" is a number and yyyy/m/d is a date at its first letter. In [Red]0 the d lies inside
    // brackets and is passed over.
    for (int i = 0; i < code.size(); ++i) {
        QChar c = code[i];
        if (c == '"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == '\\' || c == '_')
            ++i;
        else if (c == '[') {
            // An elapsed time ("[h]", "[mm]", "[ss]") is a time alone.
            static const QRegularExpression elapsed(QStringLiteral("^\\[(h+|m+|s+)\\]"),
                                                    QRegularExpression::CaseInsensitiveOption);
            if (elapsed.match(QStringView(code).mid(i)).hasMatch())
                return true;
            bracket = true;
        } else if (c == ']')
            bracket = false;
        else if (!bracket && QString("yYdDmMhHsS").contains(c))
            return true;
        else if (c == ';')
            break;
    }
    return false;
}

QByteArray StyleTable::minimalXml()
{
    // Excel keeps the first two fills for itself, none and gray125, so both have to be present and
    // a solid fill can start at index 2 at the earliest. Each other list holds the one entry that
    // index 0 in the single cell format refers to.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
           "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"宋体\"/><family val=\"3\"/><charset val=\"134\"/></font></fonts>"
           "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
           "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
           "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
           "<cellStyles count=\"1\"><cellStyle name=\"常规\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
           "<dxfs count=\"0\"/><tableStyles count=\"0\"/>"
           "</styleSheet>";
}

StyleTable::StyleTable(OoxmlPackage &pkg, const QString &part) : m_part(part)
{
    if (!part.isEmpty() && pkg.hasPart(part)) {
        pkg.loadXml(part, m_doc);
    } else {
        // A table built here is dirty from the start, because the package has no such part yet and
        // save() must write it.
        QByteArray xml = minimalXml();
        m_doc.load_buffer(xml.constData(), size_t(xml.size()), kXmlParseOptions);
        m_dirty = true;
    }
    for (auto f : m_doc.child("styleSheet").child("numFmts").children("numFmt"))
        m_numFmts.insert(f.attribute("numFmtId").as_int(), QString::fromUtf8(f.attribute("formatCode").value()));
    // A workbook needs at least one cell format.
    if (!m_doc.child("styleSheet").child("cellXfs").child("xf")) {
        auto xfs = section("cellXfs", true);
        auto xf = xfs.append_child("xf");
        xf.append_attribute("numFmtId") = 0;
        xf.append_attribute("fontId") = 0;
        xf.append_attribute("fillId") = 0;
        xf.append_attribute("borderId") = 0;
        xfs.attribute("count").set_value(1);
        m_dirty = true;
    }
}

pugi::xml_node StyleTable::section(const char *name, bool create)
{
    auto root = m_doc.child("styleSheet");
    auto s = root.child(name);
    if (s || !create)
        return s;
    // Keep the schema's order of the sections.
    static const char *order[] = {"numFmts", "fonts", "fills", "borders", "cellStyleXfs", "cellXfs",
                                  "cellStyles", "dxfs", "tableStyles", "colors", "extLst"};
    // The name must be one of those in the list, since this search has no other end.
    int mine = 0;
    while (qstrcmp(order[mine], name) != 0)
        ++mine;
    // Inserts before the first later section that exists. In a sheet with only fonts and cellXfs,
    // a new numFmts lands before fonts and a new borders before cellXfs. With no later section
    // present, it goes at the end.
    for (int i = mine + 1; i < 11; ++i)
        if (auto after = root.child(order[i])) {
            s = root.insert_child_before(name, after);
            break;
        }
    if (!s)
        s = root.append_child(name);
    s.append_attribute("count") = 0;
    return s;
}

pugi::xml_node StyleTable::item(const char *sec, const char *child, int index) const
{
    // Walks the list from the start, so each lookup costs as much as the index is large. An index
    // that is negative or past the end gives a null node, on which pugixml reads return empty
    // values.
    int i = 0;
    for (auto n : m_doc.child("styleSheet").child(sec).children(child))
        if (i++ == index)
            return n;
    return {};
}

int StyleTable::count() const
{
    int n = 0;
    for (auto x : m_doc.child("styleSheet").child("cellXfs").children("xf")) {
        (void)x;
        ++n;
    }
    return n;
}

QString StyleTable::numberFormat(int xf) const
{
    return resolved(xf).numberFormat;
}

bool StyleTable::isDateFormat(int xf) const
{
    return isDateFormatCode(numberFormat(xf));
}

const CellStyle &StyleTable::resolved(int xf) const
{
    // The reference returned points into m_cache, so use it before the next call that may insert
    // into or clear the cache. An index with no format behind it resolves as format 0 and is
    // cached under the index asked for.
    auto it = m_cache.find(xf);
    if (it != m_cache.end())
        return *it;
    CellStyle s;
    pugi::xml_node x = item("cellXfs", "xf", xf);
    if (!x)
        x = item("cellXfs", "xf", 0);
    int fmt = x.attribute("numFmtId").as_int();
    // Codes listed in the file win over the built-in ones with the same id.
    s.numberFormat = m_numFmts.value(fmt, builtinNumberFormat(fmt));
    if (auto font = item("fonts", "font", x.attribute("fontId").as_int())) {
        // A bare b element switches bold on; val="0" switches it off. Italic is read the same way.
        s.bold = font.child("b") && QString(font.child("b").attribute("val").value()) != "0";
        s.italic = font.child("i") && QString(font.child("i").attribute("val").value()) != "0";
        s.underline = bool(font.child("u"));
        s.fontSize = font.child("sz").attribute("val").as_double(11);
        s.fontName = QString::fromUtf8(font.child("name").attribute("val").value());
        s.fontColor = parseColor(font.child("color"), false);
    }
    if (auto fill = item("fills", "fill", x.attribute("fillId").as_int())) {
        auto pf = fill.child("patternFill");
        if (QString(pf.attribute("patternType").value()) == "solid")
            s.fill = parseColor(pf.child("fgColor"), true);
    }
    if (auto border = item("borders", "border", x.attribute("borderId").as_int())) {
        for (int e = 0; e < 4; ++e) {
            auto edge = border.child(kEdges[e]);
            // Some files name the side edges start and end in place of left and right.
            if (!edge)
                edge = border.child(e == 0 ? "start" : e == 1 ? "end" : kEdges[e]);
            s.border[e] = QString::fromUtf8(edge.attribute("style").value());
            s.borderColor[e] = parseColor(edge.child("color"), false);
        }
    }
    if (auto al = x.child("alignment")) {
        s.hAlign = QString::fromUtf8(al.attribute("horizontal").value());
        s.vAlign = QString::fromUtf8(al.attribute("vertical").value());
        s.wrap = al.attribute("wrapText").as_bool();
    }
    return *m_cache.insert(xf, s);
}

int StyleTable::addUnique(const char *sec, const char *child, pugi::xml_node node, QHash<QByteArray, int> &keys)
{
    QByteArray key = nodeKey(node);
    auto it = keys.find(key);
    if (it != keys.end())
        return *it;
    auto s = section(sec, true);
    // Counts the entries before appending, and that count is the new entry's zero-based index:
    // with three fonts present, the new one is number 3 and the count attribute becomes 4.
    int n = 0;
    for (auto c : s.children(child)) {
        (void)c;
        ++n;
    }
    s.append_copy(node);
    s.attribute("count") ? s.attribute("count").set_value(n + 1) : s.append_attribute("count").set_value(n + 1);
    keys.insert(key, n);
    m_dirty = true;
    return n;
}

int StyleTable::deriveXf(int xf, const std::function<void(pugi::xml_node)> &change)
{
    // The key tables are built once, on the first derivation, and addUnique keeps them up to date
    // from then on. When the file repeats an entry, the first index is kept.
    if (!m_keysBuilt) {
        auto build = [&](const char *sec, const char *child, QHash<QByteArray, int> &keys) {
            int i = 0;
            for (auto n : m_doc.child("styleSheet").child(sec).children(child)) {
                QByteArray k = nodeKey(n);
                if (!keys.contains(k))
                    keys.insert(k, i);
                ++i;
            }
        };
        build("fonts", "font", m_fontKeys);
        build("fills", "fill", m_fillKeys);
        build("borders", "border", m_borderKeys);
        build("cellXfs", "xf", m_xfKeys);
        m_keysBuilt = true;
    }
    pugi::xml_node src = item("cellXfs", "xf", xf);
    if (!src)
        src = item("cellXfs", "xf", 0);
    // The copy lives in its own document, so the change can't touch the format that other cells
    // still use.
    pugi::xml_document tmp;
    auto copy = tmp.append_copy(src);
    change(copy);
    int before = m_xfKeys.size();
    int idx = addUnique("cellXfs", "xf", copy, m_xfKeys);
    // resolved() may already have cached format 0 under the index that has just come into use.
    // With five formats, resolved(5) stores the fallback under 5, and the next new format gets
    // index 5; without clearing, it would show the old look.
    if (m_xfKeys.size() != before)
        invalidate();
    return idx;
}

int StyleTable::numFmtId(const QString &code)
{
    // builtinNumberFormat answers General for ids it doesn't know, so General is accepted for id 0
    // alone. Other codes take the lowest built-in id that matches.
    for (int id = 0; id <= 58; ++id)
        if (builtinNumberFormat(id) == code && (id == 0 || code != "General"))
            return id;
    for (auto it = m_numFmts.begin(); it != m_numFmts.end(); ++it)
        if (it.value() == code)
            return it.key();
    // New ids start at 176 or one above the highest in use: with 176 and 180 taken, the next is
    // 181, and with only 164 taken it is 176.
    int id = 176;
    for (auto k : m_numFmts.keys())
        id = std::max(id, k + 1);
    auto s = section("numFmts", true);
    auto f = s.append_child("numFmt");
    f.append_attribute("numFmtId") = id;
    f.append_attribute("formatCode") = code.toUtf8().constData();
    int n = 0;
    for (auto c : s.children("numFmt")) {
        (void)c;
        ++n;
    }
    s.attribute("count").set_value(n);
    m_numFmts.insert(id, code);
    m_dirty = true;
    return id;
}

static void setAttr(pugi::xml_node n, const char *name, const char *value)
{
    // Overwrites an attribute where it stands, which keeps the order that nodeKey compares.
    auto a = n.attribute(name);
    if (!a)
        a = n.append_attribute(name);
    a.set_value(value);
}

static void setAttr(pugi::xml_node n, const char *name, int value)
{
    setAttr(n, name, std::to_string(value).c_str());
}

int StyleTable::withNumberFormat(int xf, const QString &code)
{
    int id = numFmtId(code);
    return deriveXf(xf, [&](pugi::xml_node x) {
        setAttr(x, "numFmtId", id);
        setAttr(x, "applyNumberFormat", "1");
    });
}

// A format like xf whose font is changed by change.
int StyleTable::withFont(int xf, const std::function<void(pugi::xml_node)> &change)
{
    // For an index without a format, src is null and its fontId reads as 0, so the change starts
    // from the first font, matching the fallback to format 0 in deriveXf.
    pugi::xml_node src = item("cellXfs", "xf", xf);
    pugi::xml_node font = item("fonts", "font", src.attribute("fontId").as_int());
    pugi::xml_document tmp;
    auto f = font ? tmp.append_copy(font) : tmp.append_child("font");
    change(f);
    int fontId = addUnique("fonts", "font", f, m_fontKeys);
    return deriveXf(xf, [&](pugi::xml_node x) {
        setAttr(x, "fontId", fontId);
        setAttr(x, "applyFont", "1");
    });
}

int StyleTable::withBold(int xf, bool bold)
{
    return withFont(xf, [&](pugi::xml_node f) {
        // Removed first, so that an element switched off with val="0" gives way to a bare one and
        // isn't left beside it.
        f.remove_child("b");
        if (bold)
            f.prepend_child("b");
    });
}

int StyleTable::withFontSize(int xf, double points)
{
    return withFont(xf, [&](pugi::xml_node f) {
        f.remove_child("sz");
        f.append_child("sz").append_attribute("val").set_value(points);
    });
}

int StyleTable::withAlignment(int xf, const std::optional<QString> &h, const std::optional<QString> &v)
{
    return deriveXf(xf, [&](pugi::xml_node x) {
        auto al = x.child("alignment");
        if (!al)
            al = x.prepend_child("alignment");
        // Three cases: no value leaves the attribute as it is, an empty one or "general" removes
        // it and so restores the default, and any other text is written. Setting only the vertical
        // alignment therefore keeps the horizontal one.
        auto set = [&](const char *name, const std::optional<QString> &val) {
            if (!val)
                return;
            if (val->isEmpty() || *val == "general")
                al.remove_attribute(name);
            else
                setAttr(al, name, val->toUtf8().constData());
        };
        set("horizontal", h);
        set("vertical", v);
        setAttr(x, "applyAlignment", "1");
    });
}

int StyleTable::withWrap(int xf, bool wrap)
{
    return deriveXf(xf, [&](pugi::xml_node x) {
        auto al = x.child("alignment");
        if (!al)
            al = x.prepend_child("alignment");
        if (wrap)
            setAttr(al, "wrapText", "1");
        else
            al.remove_attribute("wrapText");
        setAttr(x, "applyAlignment", "1");
    });
}

static QByteArray argb(const QColor &c)
{
    // Alpha is written as opaque whatever the colour holds, and the zero padding keeps six digits:
    // pure blue gives FF0000FF.
    return QStringLiteral("FF%1").arg(c.rgb() & 0xFFFFFF, 6, 16, QChar('0')).toUpper().toUtf8();
}

int StyleTable::withFill(int xf, const QColor &color)
{
    pugi::xml_document tmp;
    auto fill = tmp.append_child("fill");
    auto pf = fill.append_child("patternFill");
    // An invalid colour means no fill, which is how a caller clears one.
    if (color.isValid()) {
        pf.append_attribute("patternType") = "solid";
        pf.append_child("fgColor").append_attribute("rgb") = argb(color).constData();
        pf.append_child("bgColor").append_attribute("indexed") = 64;
    } else {
        pf.append_attribute("patternType") = "none";
    }
    int fillId = addUnique("fills", "fill", fill, m_fillKeys);
    return deriveXf(xf, [&](pugi::xml_node x) {
        setAttr(x, "fillId", fillId);
        setAttr(x, "applyFill", "1");
    });
}

int StyleTable::withBorder(int xf, int edges, const QString &style, const QColor &color)
{
    // Bits of edges follow kEdges: 1 left, 2 right, 4 top, 8 bottom, so 12 changes top and bottom
    // and copies the other two. For a chosen edge an empty style leaves an empty element, which
    // removes the line.
    pugi::xml_node src = item("cellXfs", "xf", xf);
    pugi::xml_node old = item("borders", "border", src.attribute("borderId").as_int());
    pugi::xml_document tmp;
    auto b = tmp.append_child("border");
    // Rebuild the edges in schema order, keeping the diagonal as it was.
    for (int e = 0; e < 4; ++e) {
        pugi::xml_node was = old.child(kEdges[e]);
        if (edges & (1 << e)) {
            auto n = b.append_child(kEdges[e]);
            if (!style.isEmpty()) {
                n.append_attribute("style") = style.toUtf8().constData();
                auto c = n.append_child("color");
                if (color.isValid())
                    c.append_attribute("rgb") = argb(color).constData();
                else
                    c.append_attribute("indexed") = 64;
            }
        } else if (was) {
            b.append_copy(was);
        } else {
            b.append_child(kEdges[e]);
        }
    }
    if (auto d = old.child("diagonal"))
        b.append_copy(d);
    else
        b.append_child("diagonal");
    int borderId = addUnique("borders", "border", b, m_borderKeys);
    return deriveXf(xf, [&](pugi::xml_node x) {
        setAttr(x, "borderId", borderId);
        setAttr(x, "applyBorder", "1");
    });
}

int StyleTable::import(const StyleTable &source, int xf)
{
    pugi::xml_node sx = source.item("cellXfs", "xf", xf);
    if (!sx)
        return 0;
    // A derivation that changes nothing is used here to build the key tables. They must exist
    // before copyItem runs, or entries this table already has would be appended again.
    if (!m_keysBuilt)
        deriveXf(0, [](pugi::xml_node) {});
    auto copyItem = [&](const char *sec, const char *child, int idx, QHash<QByteArray, int> &keys) {
        pugi::xml_node n = source.item(sec, child, idx);
        if (!n)
            return 0;
        return addUnique(sec, child, n, keys);
    };
    int font = copyItem("fonts", "font", sx.attribute("fontId").as_int(), m_fontKeys);
    int fill = copyItem("fills", "fill", sx.attribute("fillId").as_int(), m_fillKeys);
    int border = copyItem("borders", "border", sx.attribute("borderId").as_int(), m_borderKeys);
    // Number formats are carried over by their code, because the same id can stand for different
    // codes in two workbooks.
    int fmt = numFmtId(source.numberFormat(xf));
    pugi::xml_document tmp;
    auto x = tmp.append_copy(sx);
    setAttr(x, "numFmtId", fmt);
    setAttr(x, "fontId", font);
    setAttr(x, "fillId", fill);
    setAttr(x, "borderId", border);
    // The cell style the source entry points to isn't brought along, so the copy is tied to this
    // table's first one.
    setAttr(x, "xfId", 0);
    int idx = addUnique("cellXfs", "xf", x, m_xfKeys);
    invalidate();
    return idx;
}

void StyleTable::save(OoxmlPackage &pkg)
{
    if (!m_dirty)
        return;
    pkg.storeXml(m_part, m_doc);
    m_dirty = false;
}

} // namespace ad::office
