// Cell comments: the comments part for the text and the legacy VML drawing
// that Excel, WPS and LibreOffice need to show them.

#include "platform/office/workbook.h"

#include <algorithm>
#include <sstream>

namespace ad::office {

// Moves a sheet's cell comments between the package and m_comments. loadComments takes text,
// author and colours from the comments part, then finds each note shape's comment by its cell to
// add visibility and size. The accessors call ensureLoaded before they touch the list, and an edit
// sets m_commentsDirty and calls touchDom. saveComments writes the list back in cell order: it
// builds the comments part anew, replaces the note shapes in the drawing and points the sheet's
// legacyDrawing element at it. The two part names are kept in m_commentsPart and m_vmlPart between
// load and save.
pugi::xml_attribute relIdAttribute(pugi::xml_node n);

namespace {

const char *kCommentsType = "application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml";
const char *kVmlType = "application/vnd.openxmlformats-officedocument.vmlDrawing";
const char *kDefaultAuthor = "auditdesk";

// Row first, then column, so B2 comes before A3.
bool before(const Comment &a, const Comment &b)
{
    return a.pos.row != b.pos.row ? a.pos.row < b.pos.row : a.pos.col < b.pos.col;
}

QString normaliseText(QString t)
{
    // The pair has to go first: with the single replacement first, "a\r\nb" would end up with two
    // line breaks.
    t.replace("\r\n", "\n");
    t.replace('\r', '\n');
    return t;
}

// Local name of an element whatever its prefix ("x:Row" → "Row").
QString localName(pugi::xml_node n)
{
    QString name = QString::fromUtf8(n.name());
    int colon = name.indexOf(':');
    return colon < 0 ? name : name.mid(colon + 1);
}

// Looks at direct children only and returns the first match. The empty node returned otherwise can
// still be queried and yields empty text and attributes, which the callers rely on instead of
// checking.
pugi::xml_node childByLocal(pugi::xml_node n, const char *local)
{
    for (auto c : n.children())
        if (localName(c) == QLatin1String(local))
            return c;
    return {};
}

// A length of a VML style ("width:96pt;height:55.5pt"), in points; 0 when
// the key is missing.
double styleLength(QStringView style, QLatin1StringView key)
{
    for (QStringView item : style.split(u';')) {
        const qsizetype colon = item.indexOf(u':');
        // The whole key must match, so "width" is not found inside a longer property name. Entries
        // without a colon are passed over.
        if (colon < 0 || item.left(colon).trimmed() != key)
            continue;
        QStringView v = item.mid(colon + 1).trimmed();
        // Points per unit: 96 px or 1 in make 72 pt, so "128px" gives 96. A number with no unit,
        // or one not listed here, is taken as points.
        double scale = 1;
        if (v.endsWith(u"px"))
            scale = 0.75;
        else if (v.endsWith(u"in"))
            scale = 72;
        if (v.endsWith(u"pt") || v.endsWith(u"px") || v.endsWith(u"in"))
            v.chop(2);
        // Only the leading digits and dots are converted. A value that starts with anything else,
        // such as "auto" or a minus sign, leaves an empty string and gives 0.
        qsizetype digits = 0;
        while (digits < v.size() && (v[digits].isDigit() || v[digits] == u'.'))
            ++digits;
        return v.left(digits).toDouble() * scale;
    }
    return 0;
}

// The comment's text cut into runs of one colour each (0 = default).
QVector<QPair<QString, int>> colourRuns(const Comment &c)
{
    // One colour per UTF-16 unit of the text. Spans are clipped to the text, so start -2 with
    // length 5 colours units 0 to 2, and where spans overlap the later one wins.
    QVector<int> colourAt(c.text.size(), 0);
    for (const CommentColour &s : c.colours)
        for (int i = qMax(0, s.start); i < qMin(int(c.text.size()), s.start + s.length); ++i)
            colourAt[i] = s.colorIndex;
    // A new run starts wherever the colour changes: "abcd" with a span of start 1, length 2,
    // colour 10 becomes "a" (0), "bc" (10), "d" (0).
    QVector<QPair<QString, int>> runs;
    for (int i = 0; i < c.text.size(); ++i) {
        if (runs.isEmpty() || runs.last().second != colourAt[i])
            runs.append({QString(), colourAt[i]});
        runs.last().first += c.text[i];
    }
    // Empty text still yields one empty run, so the saved comment has a run element in its text.
    if (runs.isEmpty())
        runs.append({QString(), 0});
    return runs;
}

} // namespace

void Worksheet::loadComments()
{
    OoxmlPackage &pkg = m_book->package();
    m_comments.clear();
    // Targets are stored relative to the sheet's part and must be resolved before they can serve
    // as part names. If there are several relationships of one kind, the last one is kept.
    for (const auto &r : pkg.relationships(m_part)) {
        if (r.external)
            continue;
        if (r.type == rel::comments) {
            m_commentsPart = OoxmlPackage::resolveTarget(m_part, r.target);
            pkg.requireTargetKind(m_part, r.id, m_commentsPart, {"comments+xml"});
        } else if (r.type == rel::vmlDrawing) {
            m_vmlPart = OoxmlPackage::resolveTarget(m_part, r.target);
            pkg.requireTargetKind(m_part, r.id, m_vmlPart, {"vmlDrawing"});
        }
    }
    // The drawing's name has been noted by now even if there are no comments, so a later save can
    // reuse that part.
    if (m_commentsPart.isEmpty() || !pkg.hasPart(m_commentsPart))
        return;
    pugi::xml_document doc;
    pkg.loadXml(m_commentsPart, doc);
    auto root = doc.child("comments");
    QStringList authors;
    // Empty names are added too, because authorId is a position in this list.
    for (auto a : root.child("authors").children("author"))
        authors << QString::fromUtf8(a.text().get());
    for (auto c : root.child("commentList").children("comment")) {
        auto p = parseCell(QString::fromLatin1(c.attribute("ref").value()));
        if (!p)
            continue;
        Comment cm;
        cm.pos = *p;
        // An index outside the list gives an empty author; a missing attribute reads as 0, the
        // first author.
        cm.author = authors.value(c.attribute("authorId").as_int());
        auto text = c.child("text");
        // Text is either one plain t element or a series of runs that are joined. Normalising
        // follows decoding so that a carriage return produced by the decoding is folded as well.
        if (auto t = text.child("t")) {
            cm.text = normaliseText(decodeXmlString(QString::fromUtf8(t.text().get())));
        } else {
            for (auto run : text.children("r")) {
                const QString part = normaliseText(decodeXmlString(QString::fromUtf8(run.child("t").text().get())));
                auto colour = run.child("rPr").child("color").attribute("indexed");
                // Only indexed colours are kept. A run with another kind of colour, or none, gets
                // no span and counts as default.
                if (colour && !part.isEmpty()) {
                    const int index = colour.as_int();
                    // Neighbouring runs of one colour share a span: "ab" and "cd", both 10, give
                    // start 0, length 4. With an uncoloured "c" between "ab" and "d" the ends no
                    // longer meet, and there are two spans, 0 to 1 and 3.
                    if (!cm.colours.isEmpty() && cm.colours.last().colorIndex == index &&
                        cm.colours.last().start + cm.colours.last().length == cm.text.size())
                        cm.colours.last().length += int(part.size());
                    else
                        cm.colours.append({int(cm.text.size()), int(part.size()), index});
                }
                // Appended only after the span is recorded, since the span's start is the length
                // of the text before this run.
                cm.text += part;
            }
        }
        m_comments.append(cm);
    }
    // Visibility and size come from the drawing; some producers write VML
    // that is not well-formed, then the defaults stay.
    if (m_vmlPart.isEmpty() || !pkg.hasPart(m_vmlPart))
        return;
    pugi::xml_document vml;
    if (!pkg.loadXmlIfWellFormed(m_vmlPart, pkg.readPart(m_vmlPart), vml))
        return;
    // Shapes find their comments through the cell, not by a walk over all of them.
    QHash<qint64, int> byCell;
    byCell.reserve(m_comments.size());
    // Row in the upper 32 bits, column in the lower, so each cell has its own key. If two comments
    // name the same cell, the later one gets the shape's settings.
    for (int i = 0; i < m_comments.size(); ++i)
        byCell.insert(qint64(m_comments[i].pos.row) << 32 | m_comments[i].pos.col, i);
    for (auto shape : vml.first_child().children()) {
        if (localName(shape) != "shape")
            continue;
        // A shape without ClientData yields an empty ObjectType and is skipped like any other kind
        // of shape.
        auto cd = childByLocal(shape, "ClientData");
        if (QString::fromUtf8(cd.attribute("ObjectType").value()) != "Note")
            continue;
        // VML counts rows and columns from 0, CellPos from 1: Row 4 with Column 1 is B5.
        int row = QString::fromUtf8(childByLocal(cd, "Row").text().get()).trimmed().toInt() + 1;
        int col = QString::fromUtf8(childByLocal(cd, "Column").text().get()).trimmed().toInt() + 1;
        const auto at = byCell.constFind(qint64(row) << 32 | col);
        if (at == byCell.cend())
            continue;
        Comment &cm = m_comments[*at];
        // The presence of the element decides; its text is not read.
        cm.visible = bool(childByLocal(cd, "Visible"));
        const QString style = QString::fromUtf8(shape.attribute("style").value());
        // Fractions are cut off, so 55.5 becomes 55. A missing length stays 0, which saveComments
        // replaces by its default size.
        cm.width = int(styleLength(style, QLatin1StringView("width")));
        cm.height = int(styleLength(style, QLatin1StringView("height")));
    }
}

QList<Comment> Worksheet::comments() const
{
    ensureLoaded();
    QList<Comment> list = m_comments;
    // Sorts a copy, leaving m_comments in its own order. Comments on the same cell keep their
    // relative order.
    std::stable_sort(list.begin(), list.end(), before);
    return list;
}

// Returns a copy, so changing it does not affect the sheet; edits go through the setters.
std::optional<Comment> Worksheet::comment(int row, int col) const
{
    ensureLoaded();
    for (const auto &c : m_comments)
        if (c.pos.row == row && c.pos.col == col)
            return c;
    return std::nullopt;
}

// Replaces the text of an existing comment and keeps its visibility and size, or inserts a new
// comment. The position is checked before anything changes.
void Worksheet::setComment(int row, int col, const QString &text, const QString &author)
{
    ensureLoaded();
    if (!CellPos{row, col}.valid())
        throw OfficeError(QStringLiteral("单元格位置超出工作表范围（第 %1 行，第 %2 列）。").arg(row).arg(col));
    for (auto &c : m_comments)
        if (c.pos.row == row && c.pos.col == col) {
            c.text = normaliseText(text);
            // The spans are offsets into the old text and would colour the wrong characters of the
            // new one. Colours therefore have to be set after the text.
            c.colours.clear();
            // An empty author keeps the existing one here, while a new comment gets the default
            // author.
            if (!author.isEmpty())
                c.author = author;
            m_commentsDirty = true;
            touchDom();
            return;
        }
    Comment c;
    c.pos = {row, col};
    c.text = normaliseText(text);
    c.author = author.isEmpty() ? QString(kDefaultAuthor) : author;
    auto at = std::upper_bound(m_comments.begin(), m_comments.end(), c, before);
    m_comments.insert(at, c);
    m_commentsDirty = true;
    touchDom();
}

// With no comment on the cell nothing happens, and the sheet is not marked as changed.
void Worksheet::deleteComment(int row, int col)
{
    ensureLoaded();
    for (int i = 0; i < m_comments.size(); ++i)
        if (m_comments[i].pos.row == row && m_comments[i].pos.col == col) {
            m_comments.removeAt(i);
            m_commentsDirty = true;
            touchDom();
            return;
        }
}

void Worksheet::setCommentVisible(int row, int col, bool visible)
{
    ensureLoaded();
    // A comment that already has the wanted state is passed over, so repeating the call does not
    // mark the sheet as changed.
    for (auto &c : m_comments)
        if (c.pos.row == row && c.pos.col == col && c.visible != visible) {
            c.visible = visible;
            m_commentsDirty = true;
            touchDom();
        }
}

// Sizes are in points. A width or height of 0 or less is stored as given and means the default
// when saving.
void Worksheet::setCommentSize(int row, int col, int width, int height)
{
    ensureLoaded();
    for (auto &c : m_comments)
        if (c.pos.row == row && c.pos.col == col) {
            c.width = width;
            c.height = height;
            m_commentsDirty = true;
            touchDom();
        }
}

// Offsets count in the normalised text, where a line break is one character. Spans are stored
// unchecked; colourRuns clips them when saving.
void Worksheet::setCommentColours(int row, int col, const QVector<CommentColour> &colours)
{
    ensureLoaded();
    for (auto &c : m_comments)
        if (c.pos.row == row && c.pos.col == col) {
            c.colours = colours;
            m_commentsDirty = true;
            touchDom();
        }
}

void Worksheet::saveComments(OoxmlPackage &pkg)
{
    m_commentsDirty = false;
    // The legacyDrawing element in the sheet's own XML may change below, so that XML has to be
    // written too.
    m_domDirty = true;
    auto root = this->root();
    if (m_comments.isEmpty()) {
        for (const auto &r : pkg.relationships(m_part))
            if (!r.external && (r.type == rel::comments || r.type == rel::vmlDrawing)) {
                pkg.removePart(OoxmlPackage::resolveTarget(m_part, r.target));
                pkg.removeRelationship(m_part, r.id);
            }
        root.remove_child("legacyDrawing");
        // With the names cleared, a later save that has comments again picks free part names and
        // adds new relationships.
        m_commentsPart.clear();
        m_vmlPart.clear();
        return;
    }
    // The comments part.
    if (m_commentsPart.isEmpty() || !pkg.relationshipByTarget(m_part, m_commentsPart)) {
        m_commentsPart = pkg.freePartName("xl/comments", ".xml");
        pkg.addRelationship(m_part, rel::comments, OoxmlPackage::relativeTarget(m_part, m_commentsPart));
    }
    pkg.setOverrideContentType(m_commentsPart, kCommentsType);
    pugi::xml_document doc;
    auto croot = doc.append_child("comments");
    croot.append_attribute("xmlns") = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    auto authorsNode = croot.append_child("authors");
    QStringList authors;
    auto list = croot.append_child("commentList");
    // Both parts are written from this one sorted list.
    QList<Comment> ordered = comments();
    for (const auto &c : ordered) {
        QString author = c.author.isEmpty() ? QString(kDefaultAuthor) : c.author;
        // The id must equal the position of the author element, so a name is added to the list and
        // to the XML together. Authors A, B, A get the ids 0, 1, 0.
        int id = int(authors.indexOf(author));
        if (id < 0) {
            authors << author;
            id = int(authors.size()) - 1;
            authorsNode.append_child("author").append_child(pugi::node_pcdata).set_value(author.toUtf8().constData());
        }
        auto cn = list.append_child("comment");
        cn.append_attribute("ref") = cellName(c.pos).toLatin1().constData();
        cn.append_attribute("authorId") = id;
        auto textNode = cn.append_child("text");
        for (const auto &[part, colour] : colourRuns(c)) {
            auto run = textNode.append_child("r");
            auto rpr = run.append_child("rPr");
            rpr.append_child("sz").append_attribute("val") = 9;
            // Default-coloured runs carry no color element, and loading then creates no span for
            // them.
            if (colour > 0)
                rpr.append_child("color").append_attribute("indexed") = colour;
            rpr.append_child("rFont").append_attribute("val") = "宋体";
            rpr.append_child("charset").append_attribute("val") = 134;
            auto t = run.append_child("t");
            // Runs are cut at colour changes and may begin or end with blanks, which a reader
            // could otherwise drop.
            t.append_attribute("xml:space") = "preserve";
            t.append_child(pugi::node_pcdata).set_value(encodeXmlString(part).toUtf8().constData());
        }
    }
    pkg.storeXml(m_commentsPart, doc);

    // The drawing: shapes of other kinds (buttons and the like) are kept.
    bool newVml = m_vmlPart.isEmpty() || !pkg.relationshipByTarget(m_part, m_vmlPart);
    pugi::xml_document vml;
    if (!newVml) {
        // A drawing that cannot be parsed or has no xml root is started afresh below, under the
        // same part name.
        if (!pkg.loadXmlIfWellFormed(m_vmlPart, pkg.readPart(m_vmlPart), vml) || !vml.child("xml"))
            vml.reset();
    } else {
        m_vmlPart = pkg.freePartName("xl/drawings/vmlDrawing", ".vml");
    }
    int sheetNo = std::max(1, index() + 1);
    pugi::xml_node xml = vml.child("xml");
    if (!xml) {
        xml = vml.append_child("xml");
        xml.append_attribute("xmlns:v") = "urn:schemas-microsoft-com:vml";
        xml.append_attribute("xmlns:o") = "urn:schemas-microsoft-com:office:office";
        xml.append_attribute("xmlns:x") = "urn:schemas-microsoft-com:office:excel";
        auto layout = xml.append_child("o:shapelayout");
        layout.append_attribute("v:ext") = "edit";
        auto idmap = layout.append_child("o:idmap");
        idmap.append_attribute("v:ext") = "edit";
        idmap.append_attribute("data") = sheetNo;
    }
    // Shape ids are numbered from a block of 1024 chosen by the idmap. With data "3,5" the first
    // entry counts: the base is 3072 and the first note gets 3073. A missing or unusable value
    // gives 0 and falls back to the sheet number.
    int idBase = 1024 * QString::fromUtf8(xml.child("o:shapelayout").child("o:idmap").attribute("data").value())
                            .split(',')
                            .first()
                            .toInt();
    if (idBase <= 0)
        idBase = 1024 * sheetNo;
    for (auto s = xml.first_child(); s;) {
        // The sibling is fetched first because a removed node can no longer lead to the next one.
        auto next = s.next_sibling();
        if (localName(s) == "shape"
            && QString::fromUtf8(childByLocal(s, "ClientData").attribute("ObjectType").value()) == "Note")
            xml.remove_child(s);
        s = next;
    }
    // The note shapes refer to this shape type by its id, so it must exist, and a kept drawing may
    // already have it.
    bool hasType = false;
    for (auto s : xml.children("v:shapetype"))
        if (QString::fromUtf8(s.attribute("id").value()) == "_x0000_t202")
            hasType = true;
    if (!hasType) {
        auto st = xml.append_child("v:shapetype");
        st.append_attribute("id") = "_x0000_t202";
        st.append_attribute("coordsize") = "21600,21600";
        st.append_attribute("o:spt") = "202";
        st.append_attribute("path") = "m,l,21600r21600,l21600,xe";
        st.append_child("v:stroke").append_attribute("joinstyle") = "miter";
        auto path = st.append_child("v:path");
        path.append_attribute("gradientshapeok") = "t";
        path.append_attribute("o:connecttype") = "rect";
    }
    int n = 0;
    for (const auto &c : ordered) {
        ++n;
        int w = c.width > 0 ? c.width : 108;
        int h = c.height > 0 ? c.height : 60;
        auto shape = xml.append_child("v:shape");
        shape.append_attribute("id") = QStringLiteral("_x0000_s%1").arg(idBase + n).toLatin1().constData();
        shape.append_attribute("type") = "#_x0000_t202";
        QString style = QStringLiteral("position:absolute;margin-left:59.25pt;margin-top:1.5pt;width:%1pt;height:%2pt;"
                                       "z-index:%3;visibility:%4")
                            .arg(w)
                            .arg(h)
                            .arg(n)
                            .arg(c.visible ? "visible" : "hidden");
        shape.append_attribute("style") = style.toLatin1().constData();
        shape.append_attribute("fillcolor") = "#ffffe1";
        shape.append_attribute("o:insetmode") = "auto";
        shape.append_child("v:fill").append_attribute("color2") = "#ffffe1";
        auto shadow = shape.append_child("v:shadow");
        shadow.append_attribute("on") = "t";
        shadow.append_attribute("color") = "black";
        shadow.append_attribute("obscured") = "t";
        shape.append_child("v:path").append_attribute("o:connecttype") = "none";
        auto tb = shape.append_child("v:textbox");
        tb.append_attribute("style") = "mso-direction-alt:auto";
        tb.append_child("div").append_attribute("style") = "text-align:left";
        // Ties the shape to its cell; loadComments finds the comment again through ObjectType, Row
        // and Column.
        auto cd = shape.append_child("x:ClientData");
        cd.append_attribute("ObjectType") = "Note";
        cd.append_child("x:MoveWithCells");
        cd.append_child("x:SizeWithCells");
        // Anchor: columns and rows (0-based) with offsets, right of the cell.
        int c0 = c.pos.col, r0 = std::max(0, c.pos.row - 2);
        // Size in cells, rounded up at 48 pt a column and 14 pt a row, at least 2 by 3. The
        // default 108 by 60 takes 3 columns and 5 rows, so a note on B5 is anchored from column 2,
        // row 3 to column 5, row 8.
        int wc = std::max(2, (w + 47) / 48), hr = std::max(3, (h + 13) / 14);
        QString anchor = QStringLiteral("%1, 15, %2, 10, %3, 15, %4, 4").arg(c0).arg(r0).arg(c0 + wc).arg(r0 + hr);
        cd.append_child("x:Anchor").append_child(pugi::node_pcdata).set_value(anchor.toLatin1().constData());
        cd.append_child("x:AutoFill").append_child(pugi::node_pcdata).set_value("False");
        cd.append_child("x:Row").append_child(pugi::node_pcdata).set_value(QByteArray::number(c.pos.row - 1).constData());
        cd.append_child("x:Column").append_child(pugi::node_pcdata).set_value(QByteArray::number(c.pos.col - 1).constData());
        // Has to agree with the visibility in the style, as loading looks only at this element.
        if (c.visible)
            cd.append_child("x:Visible");
    }
    std::ostringstream out;
    vml.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    pkg.writePart(m_vmlPart, QByteArray::fromStdString(out.str()));
    // The drawing gets its content type through the file extension, the comments part through an
    // override for its name.
    pkg.setDefaultContentType("vml", kVmlType);
    QString vmlId;
    // An existing relationship keeps its id; a newly named drawing has none yet.
    if (auto r = pkg.relationshipByTarget(m_part, m_vmlPart))
        vmlId = r->id;
    else
        vmlId = pkg.addRelationship(m_part, rel::vmlDrawing, OoxmlPackage::relativeTarget(m_part, m_vmlPart));
    // The r prefix must be declared on the root before r:id can be used below it.
    if (!root.attribute("xmlns:r"))
        root.append_attribute("xmlns:r") = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    auto ld = child("legacyDrawing", true);
    auto idAttr = relIdAttribute(ld);
    // An id attribute already present is overwritten rather than joined by a second one.
    if (!idAttr)
        idAttr = ld.append_attribute("r:id");
    idAttr.set_value(vmlId.toUtf8().constData());
}

} // namespace ad::office
