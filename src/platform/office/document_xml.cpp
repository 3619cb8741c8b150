/*
 * Reads and edits paragraph text directly on the pugixml tree, treating a paragraph as a string of
 * characters with offsets. walk() decides what counts as text, and paragraphText, atoms and
 * offsetOf all build on it, so an offset from one of them means the same place to splitAt and
 * runsIn. Those two cut runs at an offset and give back an insert point or the runs to format.
 * Property elements are placed through ensureChild and an order table. Apart from the tree itself,
 * only FreshIds keeps state between calls, and it must take the existing ids before next() hands
 * out new ones.
 */
#include "platform/office/document_xml.h"

#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <cstring>
#include <limits>

namespace ad::office::wml {

namespace {

// Skipping an element hides its whole subtree from the offsets, so adding or removing a name here
// shifts the result of each function built on walk(). w:ins is not listed: inserted text counts,
// while w:del and w:moveFrom content does not.
bool skipped(pugi::xml_node n)
{
    static const char *const names[] = {
        "w:rPr",    "w:pPr",     "w:sectPr",  "w:tblPr",  "w:trPr",    "w:tcPr",
        "w:tblGrid", "w:drawing", "w:pict",    "w:object", "mc:AlternateContent",
        "w:del",    "w:instrText", "w:delText", "w:sdtPr", "w:sdtEndPr", "w:fldData",
        "w:moveFrom", "w:footnoteReference", "w:endnoteReference", "w:tblPrEx", "w:customXmlPr"};
    for (const char *s : names)
        if (std::strcmp(n.name(), s) == 0)
            return true;
    return false;
}

bool isMarker(pugi::xml_node n)
{
    return is(n, "w:bookmarkStart") || is(n, "w:bookmarkEnd") || is(n, "w:commentRangeStart")
        || is(n, "w:commentRangeEnd") || is(n, "w:commentReference");
}

} // namespace

// producesText tells an empty w:t, which is a text element of length 0, from an element that is no
// text at all; the returned string is empty for both.
QString textOf(pugi::xml_node e, bool *producesText)
{
    bool produces = true;
    QString t;
    if (is(e, "w:t"))
        t = QString::fromUtf8(e.child_value());
    else if (is(e, "w:tab"))
        t = QStringLiteral("\t");
    else if (is(e, "w:cr"))
        t = QStringLiteral("\n");
    else if (is(e, "w:br")) {
        // A w:br without w:type yields an empty string here and so counts as a line break; page
        // and column breaks add no character.
        const char *type = e.attribute("w:type").value();
        if (std::strcmp(type, "page") == 0 || std::strcmp(type, "column") == 0)
            produces = false;
        else
            t = QStringLiteral("\n");
    } else if (is(e, "w:noBreakHyphen"))
        t = QStringLiteral("-");
    else
        produces = false;
    if (producesText)
        *producesText = produces;
    return t;
}

// Looks at the children of node, not at node itself, so walking a paragraph gives no
// paragraphStart for that paragraph.
void walk(pugi::xml_node node, Visitor &v)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || skipped(c))
            continue;
        if (is(c, "w:p")) {
            v.paragraphStart(c);
            walk(c, v);
            v.paragraphEnd(c);
            continue;
        }
        if (isMarker(c)) {
            v.marker(c);
            continue;
        }
        bool produces = false;
        const QString t = textOf(c, &produces);
        if (produces) {
            v.text(c, t);
            continue;
        }
        // Containers such as runs, hyperlinks, insertions and tables end up here, which is how
        // text nested at different depths comes out as one sequence.
        walk(c, v);
    }
}

QList<pugi::xml_node> paragraphs(pugi::xml_node container)
{
    struct V : Visitor {
        QList<pugi::xml_node> out;
        void paragraphStart(pugi::xml_node p) override { out.append(p); }
    } v;
    walk(container, v);
    return v.out;
}

QString paragraphText(pugi::xml_node p)
{
    struct V : Visitor {
        QString out;
        void text(pugi::xml_node, const QString &t) override { out += t; }
    } v;
    walk(p, v);
    return v.out;
}

namespace {

// One text element with its place in the paragraph text; pos and len count QString characters,
// that is UTF-16 units.
struct Atom {
    pugi::xml_node node; // w:t, w:tab …
    int pos = 0;
    int len = 0;
};

// Positions are contiguous: "ab", a tab and "c" give pos 0, 2 and 3. Empty w:t elements are kept
// with len 0, so callers have to pass over them.
QList<Atom> atoms(pugi::xml_node p)
{
    struct V : Visitor {
        QList<Atom> out;
        int pos = 0;
        void text(pugi::xml_node n, const QString &t) override
        {
            out.append({n, pos, int(t.size())});
            pos += int(t.size());
        }
    } v;
    walk(p, v);
    return v.out;
}

// Without xml:space="preserve" a reader may drop spaces at the ends of the text, and a split
// easily creates those: "ab cd" cut at 3 leaves "ab ".
void setPreserved(pugi::xml_node t, const QString &text)
{
    t.text().set(u8(text).c_str());
    if (!t.attribute("xml:space"))
        t.append_attribute("xml:space") = "preserve";
}

// Moves node and every following sibling of its run into a new run placed
// right after the run; returns the new run.
pugi::xml_node splitRunBefore(pugi::xml_node node)
{
    pugi::xml_node run = node.parent();
    pugi::xml_node second = run.parent().insert_child_after("w:r", run);
    // The properties are copied, not moved, so both halves keep the same look.
    if (pugi::xml_node rpr = run.child("w:rPr"))
        second.append_copy(rpr);
    for (pugi::xml_node n = node; n;) {
        // The next sibling is fetched before the move, because afterwards n has its siblings in
        // the new run.
        pugi::xml_node next = n.next_sibling();
        second.append_move(n);
        n = next;
    }
    return second;
}

// w:rPr and non-element nodes are not content. Other elements are, even those without text, such
// as a page break.
bool firstContentOfRun(pugi::xml_node node)
{
    for (pugi::xml_node s = node.previous_sibling(); s; s = s.previous_sibling())
        if (s.type() == pugi::node_element && !is(s, "w:rPr"))
            return false;
    return true;
}

} // namespace

pugi::xml_node InsertPoint::insert(pugi::xml_node_type type, const char *name) const
{
    // The pugixml editing calls are not const, so this const method works on a copy of the handle,
    // which still refers to the same node.
    pugi::xml_node par = parent;
    pugi::xml_node n = before ? par.insert_child_before(type, before) : par.append_child(type);
    if (type == pugi::node_element)
        n.set_name(name);
    return n;
}

pugi::xml_node InsertPoint::insertCopy(pugi::xml_node proto) const
{
    pugi::xml_node par = parent;
    return before ? par.insert_copy_before(proto, before) : par.append_copy(proto);
}

// An offset on a boundary belongs to the text that follows it. For one run "Hello", offset 0 gives
// the place before the run, 2 cuts it into "He" and "llo" and gives the place before "llo", and 5
// gives the place after the run. The tree may change, so run lists gathered earlier can be out of
// date.
InsertPoint splitAt(pugi::xml_node p, int offset)
{
    const QList<Atom> list = atoms(p);
    for (const Atom &a : list) {
        if (a.len == 0 || a.pos + a.len <= offset)
            continue;
        pugi::xml_node run = a.node.parent();
        if (offset <= a.pos) {
            if (!is(run, "w:r"))
                return {a.node.parent(), a.node};
            // No split is needed at the start of a run, and making one would leave an empty run
            // behind.
            if (firstContentOfRun(a.node))
                return {run.parent(), run};
            pugi::xml_node second = splitRunBefore(a.node);
            return {second.parent(), second};
        }
        // inside a w:t
        const QString whole = QString::fromUtf8(a.node.child_value());
        // Tabs and breaks have length 1, so an offset strictly inside an atom means a w:t. With
        // "ab" at 0 and "cdef" at 2, offset 4 gives k = 2: "cd" stays and "ef" moves to the new
        // run.
        const int k = offset - a.pos;
        setPreserved(a.node, whole.left(k));
        pugi::xml_node rest = run.insert_child_after("w:t", a.node);
        setPreserved(rest, whole.mid(k));
        pugi::xml_node second = splitRunBefore(rest);
        return {second.parent(), second};
    }
    if (!list.isEmpty()) {
        // The offset is at or past the end of the text. If the last run has no next sibling, the
        // null handle makes the insert point append.
        pugi::xml_node run = list.last().node.parent();
        return {run.parent(), run.next_sibling()};
    }
    return {p, pugi::xml_node()};
}

// Splitting changes no characters, so start still holds after the cut at end. For "Hello" and [1,
// 3) the cuts give "H", "el" and "lo", and the run with "el" is returned.
QList<pugi::xml_node> runsIn(pugi::xml_node p, int start, int end)
{
    splitAt(p, end);
    splitAt(p, start);
    QList<pugi::xml_node> runs;
    // The atoms are read again here because the splits have created new nodes and runs.
    for (const Atom &a : atoms(p)) {
        if (a.len == 0 || a.pos < start || a.pos >= end)
            continue;
        pugi::xml_node run = a.node.parent();
        // Atoms of one run follow each other, so comparing with the last entry is enough to list a
        // run once.
        if (runs.isEmpty() || runs.last() != run)
            runs.append(run);
    }
    return runs;
}

// Counts text until the marker is met. A marker that walk() does not report, for example one
// inside deleted content, gives the full text length.
int offsetOf(pugi::xml_node p, pugi::xml_node marker)
{
    struct V : Visitor {
        pugi::xml_node target;
        int pos = 0;
        int found = -1;
        void text(pugi::xml_node, const QString &t) override
        {
            if (found < 0)
                pos += int(t.size());
        }
        void marker(pugi::xml_node n) override
        {
            if (found < 0 && n == target)
                found = pos;
        }
    } v;
    v.target = marker;
    walk(p, v);
    return v.found < 0 ? v.pos : v.found;
}

// Children unknown to the order are passed over, and a name missing from it is appended. Adding
// w:b (rank 2) to a w:rPr that holds w:rFonts (1) and w:sz (23) puts it before w:sz.
pugi::xml_node ensureChild(pugi::xml_node parent, const char *name, std::initializer_list<const char *> order)
{
    if (pugi::xml_node n = parent.child(name))
        return n;
    int rank = -1;
    int i = 0;
    for (const char *o : order) {
        if (std::strcmp(o, name) == 0)
            rank = i;
        ++i;
    }
    if (rank >= 0) {
        for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
            int j = 0;
            for (const char *o : order) {
                if (j > rank && std::strcmp(o, c.name()) == 0)
                    return parent.insert_child_before(name, c);
                ++j;
            }
        }
    }
    return parent.append_child(name);
}

// ensureChild ranks by position in this list, so moving an entry changes where new children are
// placed.
const std::initializer_list<const char *> &pPrOrder()
{
    // Static, because the list does not own its strings' array: the array lives as long as this
    // object, and callers get a reference to it.
    static const std::initializer_list<const char *> o = {
        "w:pStyle", "w:keepNext", "w:keepLines", "w:pageBreakBefore", "w:framePr", "w:widowControl",
        "w:numPr", "w:suppressLineNumbers", "w:pBdr", "w:shd", "w:tabs", "w:suppressAutoHyphens",
        "w:kinsoku", "w:wordWrap", "w:overflowPunct", "w:topLinePunct", "w:autoSpaceDE",
        "w:autoSpaceDN", "w:bidi", "w:adjustRightInd", "w:snapToGrid", "w:spacing", "w:ind",
        "w:contextualSpacing", "w:mirrorIndents", "w:suppressOverlap", "w:jc", "w:textDirection",
        "w:textAlignment", "w:textboxTightWrap", "w:outlineLvl", "w:divId", "w:cnfStyle", "w:rPr",
        "w:sectPr", "w:pPrChange"};
    return o;
}

const std::initializer_list<const char *> &rPrOrder()
{
    static const std::initializer_list<const char *> o = {
        "w:rStyle", "w:rFonts", "w:b", "w:bCs", "w:i", "w:iCs", "w:caps", "w:smallCaps", "w:strike",
        "w:dstrike", "w:outline", "w:shadow", "w:emboss", "w:imprint", "w:noProof", "w:snapToGrid",
        "w:vanish", "w:webHidden", "w:color", "w:spacing", "w:w", "w:kern", "w:position", "w:sz",
        "w:szCs", "w:highlight", "w:u", "w:effect", "w:bdr", "w:shd", "w:fitText", "w:vertAlign",
        "w:rtl", "w:cs", "w:em", "w:lang", "w:eastAsianLayout", "w:specVanish", "w:oMath"};
    return o;
}

const std::initializer_list<const char *> &sectPrOrder()
{
    static const std::initializer_list<const char *> o = {
        "w:headerReference", "w:footerReference", "w:footnotePr", "w:endnotePr", "w:type", "w:pgSz",
        "w:pgMar", "w:paperSrc", "w:pgBorders", "w:lnNumType", "w:pgNumType", "w:cols",
        "w:formProt", "w:vAlign", "w:noEndnote", "w:titlePg", "w:textDirection", "w:bidi",
        "w:rtlGutter", "w:docGrid", "w:printerSettings", "w:sectPrChange"};
    return o;
}

const std::initializer_list<const char *> &tcPrOrder()
{
    static const std::initializer_list<const char *> o = {
        "w:cnfStyle", "w:tcW", "w:gridSpan", "w:hMerge", "w:vMerge", "w:tcBorders", "w:shd",
        "w:noWrap", "w:tcMar", "w:textDirection", "w:tcFitText", "w:vAlign", "w:hideMark"};
    return o;
}

// The schema wants w:pPr first in the paragraph, hence prepend instead of append.
pugi::xml_node ensurePPr(pugi::xml_node p)
{
    if (pugi::xml_node n = p.child("w:pPr"))
        return n;
    return p.prepend_child("w:pPr");
}

pugi::xml_node ensureRPr(pugi::xml_node r)
{
    if (pugi::xml_node n = r.child("w:rPr"))
        return n;
    return r.prepend_child("w:rPr");
}

void setVal(pugi::xml_node n, const QString &value)
{
    pugi::xml_attribute a = n.attribute("w:val");
    if (!a)
        a = n.append_attribute("w:val");
    a.set_value(u8(value).c_str());
}

// 0 is left, 1 center, 2 right and 3 justified; values outside are clamped, so 7 becomes "both"
// and -1 becomes "left".
void setAlignment(pugi::xml_node p, int alignment)
{
    static const char *const values[] = {"left", "center", "right", "both"};
    pugi::xml_node jc = ensureChild(ensurePPr(p), "w:jc", pPrOrder());
    setVal(jc, qs(values[qBound(0, alignment, 3)]));
}

// Not an exact inverse of setAlignment: "distribute" reads as 3 and would be written back as
// "both". A missing w:jc or another value reads as 0.
int alignmentOf(pugi::xml_node p)
{
    const QString v = qs(p.child("w:pPr").child("w:jc").attribute("w:val").value());
    if (v == QLatin1String("center"))
        return 1;
    if (v == QLatin1String("right") || v == QLatin1String("end"))
        return 2;
    if (v == QLatin1String("both") || v == QLatin1String("distribute"))
        return 3;
    return 0;
}

// A null pointer or empty font name leaves that property as it is, while a pointer to false
// switches it off explicitly.
void applyFormat(pugi::xml_node run, const Format &f)
{
    // Returning early avoids adding an empty w:rPr to the run.
    if (!f.bold && !f.underline && !f.fontSize && f.fontName.isEmpty())
        return;
    pugi::xml_node rpr = ensureRPr(run);
    if (!f.fontName.isEmpty()) {
        pugi::xml_node fonts = ensureChild(rpr, "w:rFonts", rPrOrder());
        for (const char *a : {"w:ascii", "w:hAnsi", "w:eastAsia"}) {
            pugi::xml_attribute at = fonts.attribute(a);
            if (!at)
                at = fonts.append_attribute(a);
            at.set_value(u8(f.fontName).c_str());
        }
        // A theme font attribute takes precedence over the named font, so leaving these in place
        // would hide the new name.
        fonts.remove_attribute("w:asciiTheme");
        fonts.remove_attribute("w:hAnsiTheme");
        fonts.remove_attribute("w:eastAsiaTheme");
    }
    if (f.bold) {
        for (const char *name : {"w:b", "w:bCs"}) {
            // w:b without w:val means on. Off is written as "0" instead of removing the element,
            // since otherwise bold from a style would show through.
            if (*f.bold)
                ensureChild(rpr, name, rPrOrder()).remove_attribute("w:val");
            else
                setVal(ensureChild(rpr, name, rPrOrder()), QStringLiteral("0"));
        }
    }
    if (f.fontSize) {
        // w:sz counts half points: 10.5 becomes 21.
        const QString half = QString::number(qRound(*f.fontSize * 2));
        setVal(ensureChild(rpr, "w:sz", rPrOrder()), half);
        setVal(ensureChild(rpr, "w:szCs", rPrOrder()), half);
    }
    if (f.underline)
        setVal(ensureChild(rpr, "w:u", rPrOrder()), *f.underline ? QStringLiteral("single") : QStringLiteral("none"));
}

// Replaces the content but keeps w:rPr, so the run's look survives. "a\tb" becomes a w:t, a w:tab
// and a w:t.
void setRunText(pugi::xml_node run, const QString &text)
{
    for (pugi::xml_node c = run.first_child(); c;) {
        pugi::xml_node next = c.next_sibling();
        if (!is(c, "w:rPr"))
            run.remove_child(c);
        c = next;
    }
    QString chunk;
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        setPreserved(run.append_child("w:t"), chunk);
        chunk.clear();
    };
    for (QChar ch : text) {
        if (ch == QLatin1Char('\t')) {
            flush();
            run.append_child("w:tab");
        } else if (ch == QLatin1Char('\n') || ch == QChar(0x0B)) {
            flush();
            run.append_child("w:br");
        } else if (ch != QLatin1Char('\r')) {
            chunk += ch;
        }
    }
    flush();
}

pugi::xml_node appendRun(pugi::xml_node parent, const QString &text, pugi::xml_node before)
{
    pugi::xml_node run = before ? parent.insert_child_before("w:r", before) : parent.append_child("w:r");
    setRunText(run, text);
    return run;
}

pugi::xml_node lookAt(pugi::xml_node p, pugi::xml_node at)
{
    // the runs that show text, in document order, and how many lie before `at`
    QList<pugi::xml_node> runs;
    int before = -1;
    std::function<void(pugi::xml_node)> visit = [&](pugi::xml_node n) {
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            // Tested before the run is added to the list, so when `at` is itself a text run it
            // does not count as lying before the place.
            if (c == at)
                before = int(runs.size());
            if (is(c, "w:r")) {
                if (c.child("w:t") || c.child("w:tab"))
                    runs << c;
            } else if (!is(c, "w:pPr") && !is(c, "w:del") && !is(c, "w:moveFrom")) {
                visit(c);
            }
        }
    };
    visit(p);
    // `at` was null or not met, which means the paragraph's end: the count becomes that of all the
    // text runs found.
    if (before < 0)
        before = int(runs.size());
    // With runs A and B and a bookmark between them, before is 1 and A's properties are taken;
    // with the bookmark ahead of A it is 0 and the next branch takes A's.
    if (before > 0)
        return runs[before - 1].child("w:rPr");
    if (before < runs.size())
        return runs[before].child("w:rPr");
    return p.child("w:pPr").child("w:rPr");
}

// look must not be the run's own w:rPr, because that is removed before the copy is made. A null
// look leaves the run without properties.
void takeLook(pugi::xml_node run, pugi::xml_node look)
{
    run.remove_child("w:rPr");
    if (!look)
        return;
    pugi::xml_node rpr = run.prepend_copy(look);
    for (const char *mark : {"w:ins", "w:del", "w:moveFrom", "w:moveTo", "w:rPrChange"})
        while (rpr.child(mark))
            rpr.remove_child(mark);
}

// CR LF comes first in the pattern so that it counts as one break. Empty lines are kept: "a\n"
// gives "a" and "", and an empty text gives one empty line.
QStringList lines(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return text.split(breaks);
}

// Can be called for several roots or attributes, as the ids add up. A selected node without the
// attribute is recorded as 0.
void FreshIds::take(pugi::xml_node root, const char *xpath, const char *attr)
{
    for (pugi::xpath_node x : root.select_nodes(xpath)) {
        const qint64 id = x.node().attribute(attr).as_llong(0);
        m_used.insert(id);
        m_max = std::max(m_max, id);
    }
}

// After taking 3 and 7 the next ids are 8 and 9. If 1, 2 and 2147483647 are taken, there is no
// room above, so the search starts at the first id and returns 3.
int FreshIds::next()
{
    qint64 id;
    if (m_max < std::numeric_limits<int>::max()) {
        id = ++m_max;
    } else {
        while (m_used.contains(m_gap))
            ++m_gap;
        id = m_gap++;
    }
    // Ids handed out are recorded as well, so the later search for gaps cannot return one of them
    // again.
    m_used.insert(id);
    return int(id);
}

} // namespace ad::office::wml
