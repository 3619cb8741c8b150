/*
 * Edits a Word document directly in its XML trees, with no second model beside them. Opening or
 * creating fills a package, and load checks it; part then parses an XML part on first use and
 * keeps it in m_parts. Edits find their nodes by index, change the tree and call touch, which
 * marks the part so that save stores it into the package before writing the file. Paragraph,
 * table, comment and section indexes follow the tree's current order, so they must be looked up
 * again after an edit that adds or removes such items.
 */
#include "platform/office/document.h"

#include "platform/office/document_xml.h"
#include "platform/sys/file_utils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <sstream>

namespace ad::office {

using namespace wml;

namespace ct {
// A reader tells what a part is by its registered content type, not by its name. The code that
// makes a new part registers one of these beside adding the relationship.
const char *const document = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
const char *const styles = "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml";
const char *const settings = "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml";
const char *const comments = "application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml";
const char *const header = "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml";
const char *const footer = "application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml";
const char *const core = "application/vnd.openxmlformats-package.core-properties+xml";
const char *const app = "application/vnd.openxmlformats-officedocument.extended-properties+xml";
} // namespace ct

namespace {

QString fileName(const QString &path) { return QFileInfo(path).fileName(); }

// Prefixes must be declared in the part that uses them, so the root of a newly made comments,
// header or footer part gets both.
void addNamespaces(pugi::xml_node root)
{
    root.append_attribute("xmlns:w") = nsW;
    root.append_attribute("xmlns:r") = nsR;
}

// Callers pass bodyEnd here. It is null for a body without section properties, and then the
// paragraph is simply appended.
pugi::xml_node appendParagraphTo(pugi::xml_node parent, pugi::xml_node before = {})
{
    return before ? parent.insert_child_before("w:p", before) : parent.append_child("w:p");
}

// The pointers aim into f, so the result must not outlive it; the callers use it up within one
// applyFormat call. A null pointer stands for a field that was not set.
Format toFormat(const RunFormat &f)
{
    Format out;
    out.bold = f.bold ? &*f.bold : nullptr;
    out.underline = f.underline ? &*f.underline : nullptr;
    out.fontSize = f.fontSize ? &*f.fontSize : nullptr;
    out.fontName = f.fontName;
    return out;
}

// A property is on by being there: <w:b/> gives true, <w:b w:val="0"/> gives false, and a missing
// element gives false.
bool onOff(pugi::xml_node n)
{
    if (!n)
        return false;
    const QString v = qs(n.attribute("w:val").value());
    return v.isEmpty() || (v != QLatin1String("0") && v != QLatin1String("false") && v != QLatin1String("off"));
}

// Address and sub-address of a hyperlink relationship target.
void splitTarget(const QString &target, QString &address, QString &sub)
{
    // Splits "b.docx#part" into the address b.docx and the sub-address part. File URLs come back
    // as local paths, other targets percent-decoded.
    const QUrl url(target);
    if (url.isValid() && url.hasFragment()) {
        sub = url.fragment(QUrl::FullyDecoded);
        QUrl base = url;
        base.setFragment(QString());
        address = base.isLocalFile() ? base.toLocalFile() : base.toString(QUrl::FullyDecoded);
    } else {
        // Targets without a fragment and those QUrl cannot parse end here. sub is left as the
        // caller had it.
        address = url.isLocalFile() ? url.toLocalFile() : QUrl::fromPercentEncoding(target.toUtf8());
    }
}

// Blanks go first, then one pair of quotes, so blanks inside the quotes stay. A single quote mark
// is shorter than two characters and is kept.
QString unquote(QString s)
{
    s = s.trimmed();
    if (s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"')))
        s = s.mid(1, s.size() - 2);
    return s;
}

QString makeTarget(const QString &address, const QString &sub)
{
    // An absolute path becomes a file URL, and text with "://" or "mailto:" is parsed as a URL.
    // Anything else is set as a path, so its special characters are encoded and not read as a
    // fragment: page#2.docx becomes page%232.docx, which splitTarget turns back.
    QUrl url;
    if (QDir::isAbsolutePath(address) && !address.contains(QLatin1String("://")))
        url = QUrl::fromLocalFile(address);
    else if (address.contains(QLatin1String("://")) || address.startsWith(QLatin1String("mailto:")))
        url = QUrl(address);
    else
        url.setPath(address);
    if (!sub.isEmpty())
        url.setFragment(sub);
    return url.toString(QUrl::FullyEncoded);
}

// Style ids 1 to 3 are the headings; passing "1" as appendParagraph's styleId makes a level 1
// heading, and headingLevels derives the same level from w:outlineLvl 0. Sizes are in half points,
// so 21 is 10.5 points.
const char *kBlankStyles = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Times New Roman" w:eastAsia="宋体" w:hAnsi="Times New Roman" w:cs="Times New Roman"/><w:kern w:val="2"/><w:sz w:val="21"/><w:szCs w:val="24"/><w:lang w:val="en-US" w:eastAsia="zh-CN" w:bidi="ar-SA"/></w:rPr></w:rPrDefault><w:pPrDefault/></w:docDefaults><w:style w:type="paragraph" w:default="1" w:styleId="a"><w:name w:val="Normal"/><w:qFormat/><w:pPr><w:widowControl w:val="0"/><w:jc w:val="both"/></w:pPr></w:style><w:style w:type="paragraph" w:styleId="1"><w:name w:val="heading 1"/><w:basedOn w:val="a"/><w:next w:val="a"/><w:qFormat/><w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="340" w:after="330" w:line="578" w:lineRule="auto"/><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:b/><w:bCs/><w:kern w:val="44"/><w:sz w:val="44"/><w:szCs w:val="44"/></w:rPr></w:style><w:style w:type="paragraph" w:styleId="2"><w:name w:val="heading 2"/><w:basedOn w:val="a"/><w:next w:val="a"/><w:qFormat/><w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="260" w:after="260" w:line="416" w:lineRule="auto"/><w:outlineLvl w:val="1"/></w:pPr><w:rPr><w:rFonts w:eastAsia="黑体"/><w:b/><w:bCs/><w:sz w:val="32"/><w:szCs w:val="32"/></w:rPr></w:style><w:style w:type="paragraph" w:styleId="3"><w:name w:val="heading 3"/><w:basedOn w:val="a"/><w:next w:val="a"/><w:qFormat/><w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="260" w:after="260" w:line="416" w:lineRule="auto"/><w:outlineLvl w:val="2"/></w:pPr><w:rPr><w:b/><w:bCs/><w:sz w:val="32"/><w:szCs w:val="32"/></w:rPr></w:style><w:style w:type="character" w:default="1" w:styleId="a0"><w:name w:val="Default Paragraph Font"/><w:uiPriority w:val="1"/><w:semiHidden/></w:style><w:style w:type="table" w:default="1" w:styleId="a1"><w:name w:val="Normal Table"/><w:semiHidden/><w:tblPr><w:tblInd w:w="0" w:type="dxa"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="108" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style><w:style w:type="numbering" w:default="1" w:styleId="a2"><w:name w:val="No List"/><w:semiHidden/></w:style></w:styles>)";

// The tab stop of 420 twips is 21 points, two characters of the 10.5-point default text. Without
// the compatibilityMode setting Word would open the file in compatibility mode.
const char *kBlankSettings = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:settings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:zoom w:percent="100"/><w:bordersDoNotSurroundHeader/><w:bordersDoNotSurroundFooter/><w:defaultTabStop w:val="420"/><w:drawingGridVerticalSpacing w:val="156"/><w:characterSpacingControl w:val="compressPunctuation"/><w:compat><w:spaceForUL/><w:balanceSingleByteDoubleByteWidth/><w:doNotLeaveBackslashAlone/><w:ulTrailSpace/><w:doNotExpandShiftReturn/><w:adjustLineHeightInTable/><w:useFELayout/><w:compatSetting w:name="compatibilityMode" w:uri="http://schemas.microsoft.com/office/word" w:val="15"/></w:compat></w:settings>)";

// Page size and margins are the same figures textWidthTwips falls back to. The one empty paragraph
// is there for appendParagraph to fill, and w:sectPr must stay the last child, since new content
// is put before it.
const char *kBlankDocument = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><w:body><w:p/><w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1800" w:bottom="1440" w:left="1800" w:header="851" w:footer="992" w:gutter="0"/><w:cols w:space="425"/><w:docGrid w:type="lines" w:linePitch="312"/></w:sectPr></w:body></w:document>)";

// Both %1 places are filled by the one arg call, so the created and modified times are equal. The
// UTC time ends in Z, as the W3CDTF type asks.
QByteArray coreProperties()
{
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
               "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:creator>曜簿</dc:creator>"
               "<dcterms:created xsi:type=\"dcterms:W3CDTF\">%1</dcterms:created>"
               "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">%1</dcterms:modified></cp:coreProperties>")
        .arg(now)
        .toUtf8();
}

// storedPageCount reads the Pages element. No edit below rewrites it, so a document made here
// reports one page whatever its length.
const char *kAppProperties = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"><Application>曜簿</Application><Pages>1</Pages></Properties>)";

} // namespace

QString ParagraphView::text() const
{
    QString t;
    for (const RunView &r : runs)
        t += r.text;
    return t;
}

// ---------------------------------------------------------------- loading

std::unique_ptr<Document> Document::open(const QString &path)
{
    // The cheap checks come before the package is opened, so a missing file, a special file and an
    // old format each get a message of their own.
    if (!QFileInfo::exists(path))
        throw OfficeError(QStringLiteral("文件“%1”不存在。").arg(path));
    // Reading the first bytes of a FIFO would wait for a writer for ever.
    if (const QString problem = sys::notRegularFileProblem(path, QStringLiteral("文件")); !problem.isEmpty())
        throw OfficeError(problem);
    {
        // These eight bytes open a compound file, the container of the old .doc format, while a
        // .docx starts as a zip. A file shorter than that compares unequal and goes on to the
        // package reader. The block closes the handle before the package is opened.
        QFile f(path);
        if (f.open(QIODevice::ReadOnly) && f.read(8) == QByteArray::fromHex("D0CF11E0A1B11AE1"))
            throw OfficeError(QStringLiteral("文件“%1”是旧格式的 Word 文档，请先用办公软件另存为 .docx 文件。")
                                  .arg(fileName(path)));
    }
    // Unpacking and the first parsing share this readingFile call. A part that is first read
    // later, through part, wraps itself in one again.
    return readingFile(path, [&path] {
        std::unique_ptr<Document> doc(new Document);
        doc->m_package = OoxmlPackage::open(path);
        doc->load();
        return doc;
    });
}

std::unique_ptr<Document> Document::create(const QString &path)
{
    // Parts, content types and relationships have to name the same paths: a part without a
    // relationship is not found, and one without its type is not recognised.
    std::unique_ptr<Document> doc(new Document);
    doc->m_package = OoxmlPackage::create(path);
    OoxmlPackage &pkg = *doc->m_package;
    pkg.writePart(QStringLiteral("word/document.xml"), kBlankDocument);
    pkg.writePart(QStringLiteral("word/styles.xml"), kBlankStyles);
    pkg.writePart(QStringLiteral("word/settings.xml"), kBlankSettings);
    pkg.writePart(QStringLiteral("docProps/core.xml"), coreProperties());
    pkg.writePart(QStringLiteral("docProps/app.xml"), kAppProperties);
    pkg.setOverrideContentType(QStringLiteral("word/document.xml"), ct::document);
    pkg.setOverrideContentType(QStringLiteral("word/styles.xml"), ct::styles);
    pkg.setOverrideContentType(QStringLiteral("word/settings.xml"), ct::settings);
    pkg.setOverrideContentType(QStringLiteral("docProps/core.xml"), ct::core);
    pkg.setOverrideContentType(QStringLiteral("docProps/app.xml"), ct::app);
    pkg.addRelationship(QString(), rel::officeDocument, QStringLiteral("word/document.xml"));
    pkg.addRelationship(QString(), rel::coreProperties, QStringLiteral("docProps/core.xml"));
    pkg.addRelationship(QString(), rel::extendedProperties, QStringLiteral("docProps/app.xml"));
    // A target is relative to the folder of the part it belongs to. "styles.xml" seen from
    // word/document.xml is word/styles.xml, while the root relationships above carry the full
    // path.
    pkg.addRelationship(QStringLiteral("word/document.xml"), rel::styles, QStringLiteral("styles.xml"));
    pkg.addRelationship(QStringLiteral("word/document.xml"), rel::settings, QStringLiteral("settings.xml"));
    // The new package passes through the same checks as an opened file, which also sets m_mainPart
    // and the caption.
    doc->load();
    // Nothing has been written to disk yet, so the document counts as unsaved from the start.
    doc->m_saved = false;
    return doc;
}

Document::~Document() = default;

void Document::load()
{
    // The body's part is found through the package's root relationship and not by a fixed name, as
    // other programs may store it elsewhere.
    const QList<Relationship> main = m_package->relationshipsByType(QString(), rel::officeDocument);
    if (main.isEmpty())
        throw OfficeError(QStringLiteral("文件“%1”不是 Word 文档。").arg(fileName(path())));
    m_mainPart = OoxmlPackage::resolveTarget(QString(), main.first().target);
    if (!m_package->hasPart(m_mainPart))
        throw OfficeError(QStringLiteral("文件“%1”不是 Word 文档。").arg(fileName(path())));
    pugi::xml_document *d = part(m_mainPart);
    // pugixml returns null nodes from null nodes, so this one test covers a wrong root as well as
    // a missing body. body relies on it later.
    if (!d->child("w:document").child("w:body"))
        throw OfficeError(QStringLiteral("文件“%1”不是 Word 文档。").arg(fileName(path())));
    // The parts the body refers to (styles, headers, footers, comments) are
    // read now, so that a damaged one is reported on opening and not while
    // a window paints.
    static const QStringList shown{rel::styles, rel::numbering, rel::settings, rel::comments, rel::header,
                                   rel::footer};
    // A relationship to a part of another kind (a header that is the body
    // itself) would be read as that kind and written back over it.
    static const QHash<QString, const char *> kinds{
        {rel::styles, "styles+xml"},     {rel::numbering, "numbering+xml"}, {rel::settings, "settings+xml"},
        {rel::comments, "comments+xml"}, {rel::header, "header+xml"},       {rel::footer, "footer+xml"}};
    // External relationships are passed over, since they name no part of the package. The kinds
    // table has an entry for each type in shown; a type added to one must be added to the other,
    // or a null kind is handed on.
    for (const Relationship &r : m_package->relationships(m_mainPart))
        if (!r.external && shown.contains(r.type)) {
            const QString target = OoxmlPackage::resolveTarget(m_mainPart, r.target);
            if (target == m_mainPart)
                throw OfficeError(QStringLiteral("文件“%1”已损坏：部件“%2”的关系“%3”指向它自己，无法读取。")
                                      .arg(QDir::toNativeSeparators(path()), m_mainPart, r.id));
            m_package->requireTargetKind(m_mainPart, r.id, target, {kinds.value(r.type)});
            // Called for its effect: the part is parsed and kept. The returned pointer is not
            // needed here.
            part(target);
        }
    m_caption = fileName(path());
}

// Gives the parsed tree of a part, or null if the package has no such part. The tree belongs to
// m_parts; the pointer stays good while the map grows, because the tree is held by a shared
// pointer, and goes stale on reload.
pugi::xml_document *Document::part(const QString &name) const
{
    auto it = m_parts.find(name);
    if (it != m_parts.end())
        return it->xml.get();
    if (!m_package->hasPart(name))
        return nullptr;
    return readingFile(path(), [&] {
        Part p;
        p.xml = std::make_shared<pugi::xml_document>();
        // If this throws, nothing has been inserted, so no half-read tree is kept and a later call
        // tries again.
        m_package->loadXml(name, *p.xml);
        pugi::xml_document *raw = p.xml.get();
        m_parts.insert(name, std::move(p));
        return raw;
    });
}

// The part is found by the address of its tree. A tree that is not in m_parts marks no part, yet
// the document still counts as unsaved afterwards. Each edit has to end with this call, or save
// leaves the change out.
void Document::touch(pugi::xml_document *doc)
{
    for (auto it = m_parts.begin(); it != m_parts.end(); ++it)
        if (it->xml.get() == doc)
            it->dirty = true;
    m_saved = false;
}

void Document::reload()
{
    // The file is opened as a separate document first. If that throws, this one keeps its content,
    // unsaved edits included. After the exchange, nodes, tree pointers and table handles taken
    // before are stale.
    std::unique_ptr<Document> fresh = open(path());
    m_package = std::move(fresh->m_package);
    m_mainPart = fresh->m_mainPart;
    m_parts = std::move(fresh->m_parts);
    m_saved = true;
}

void Document::save()
{
    // Changed trees go into the package first, and then the package is written. A part stops being
    // dirty once the package has its text, while m_saved turns true only after the write
    // succeeded.
    for (auto it = m_parts.begin(); it != m_parts.end(); ++it) {
        if (it->dirty) {
            m_package->storeXml(it.key(), *it->xml);
            it->dirty = false;
        }
    }
    m_package->save();
    m_saved = true;
}

void Document::saveAs(const QString &path)
{
    // Stores the changed parts as save does. If writing to the new path throws, m_saved keeps its
    // earlier value.
    for (auto it = m_parts.begin(); it != m_parts.end(); ++it) {
        if (it->dirty) {
            m_package->storeXml(it.key(), *it->xml);
            it->dirty = false;
        }
    }
    m_package->saveAs(path);
    m_saved = true;
}

// Counts up from 1 until the name is unused: with word/header1.xml taken, the prefix word/header
// gives word/header2.xml.
QString Document::freePartName(const QString &prefix, const QString &suffix) const
{
    // parts made in this session are not in the package until saved
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n) + suffix;
        if (!m_package->hasPart(name) && !m_parts.contains(name))
            return name;
    }
}

// Needs no null check, because load has parsed the main part and found its body before the
// document is handed out.
pugi::xml_node Document::body() const
{
    return part(m_mainPart)->child("w:document").child("w:body");
}

// ---------------------------------------------------------------- paragraphs

QList<pugi::xml_node> Document::paragraphNodes() const { return paragraphs(body()); }

// The index starts at 0 and the message counts from 1. The whole body is walked at each call, so a
// loop over many paragraphs should take paragraphNodes once.
pugi::xml_node Document::paragraphNode(int paragraph) const
{
    const QList<pugi::xml_node> list = paragraphNodes();
    if (paragraph < 0 || paragraph >= list.size())
        throw OfficeError(QStringLiteral("文档中没有第 %1 段。").arg(paragraph + 1));
    return list[paragraph];
}

// Compares nodes by identity, not by text, and gives -1 for a node outside the list.
int Document::paragraphIndexOf(pugi::xml_node p) const { return int(paragraphNodes().indexOf(p)); }

int Document::paragraphCount() const { return int(paragraphNodes().size()); }

QString Document::paragraphText(int paragraph) const { return wml::paragraphText(paragraphNode(paragraph)); }

QStringList Document::paragraphTexts() const
{
    QStringList out;
    for (pugi::xml_node p : paragraphNodes())
        out << wml::paragraphText(p);
    return out;
}

QString Document::text() const { return paragraphTexts().join(QLatin1Char('\n')); }

// Paragraphs are searched one at a time, so a phrase that runs on into the next paragraph is not
// found. A negative start counts as 0. Searching "ab" in "xxab" gives the offsets 2 to 4, the end
// not included.
std::optional<TextRange> Document::findText(const QString &phrase, int fromParagraph) const
{
    if (phrase.isEmpty())
        return std::nullopt;
    const QStringList texts = paragraphTexts();
    for (int i = qMax(0, fromParagraph); i < texts.size(); ++i) {
        const int at = int(texts[i].indexOf(phrase));
        if (at >= 0)
            return TextRange::within(i, at, at + int(phrase.size()));
    }
    return std::nullopt;
}

QString Document::rangeText(const TextRange &range) const
{
    // A range that does not fit the document gives empty text and not an error.
    const QStringList texts = paragraphTexts();
    if (!range.isValid() || range.lastParagraph >= texts.size())
        return {};
    if (range.firstParagraph == range.lastParagraph)
        return texts[range.firstParagraph].mid(range.start, range.end - range.start);
    QStringList parts;
    // With the paragraphs "abc", "de" and "fgh", a range from offset 1 of the first to offset 2 of
    // the third gives "bc", "de" and "fg", one to a line.
    parts << texts[range.firstParagraph].mid(range.start);
    for (int i = range.firstParagraph + 1; i < range.lastParagraph; ++i)
        parts << texts[i];
    parts << texts[range.lastParagraph].left(range.end);
    return parts.join(QLatin1Char('\n'));
}

namespace {
// Where new body content goes: before the final section properties.
pugi::xml_node bodyEnd(pugi::xml_node body) { return body.child("w:sectPr"); }
// Puts text into p; every further line becomes a paragraph of the same look.
void fillParagraphs(pugi::xml_node p, const QString &text, const RunFormat &format, Alignment alignment,
                    const QString &styleId)
{
    if (!styleId.isEmpty())
        setVal(ensureChild(ensurePPr(p), "w:pStyle", pPrOrder()), styleId);
    // Left writes nothing, so the alignment of the paragraph's style stays in force.
    if (alignment != Alignment::Left)
        wml::setAlignment(p, int(alignment));
    const QStringList pieces = lines(text);
    for (int i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            // The new paragraph goes after the one just filled, and p moves along, so the lines
            // keep their order. The copied properties lose w:sectPr, which would otherwise end a
            // section a second time.
            pugi::xml_node next = p.parent().insert_child_after("w:p", p);
            if (pugi::xml_node ppr = p.child("w:pPr"))
                next.append_copy(ppr).remove_child("w:sectPr");
            p = next;
        }
        // An empty line leaves a paragraph without a run. It still takes up its line.
        if (!pieces[i].isEmpty())
            applyFormat(appendRun(p, pieces[i]), toFormat(format));
    }
}

} // namespace

int Document::appendParagraph(const QString &text, const RunFormat &format, Alignment alignment,
                              const QString &styleId)
{
    pugi::xml_node b = body();
    pugi::xml_node p;
    // a blank document's only, empty paragraph takes the first text
    int blocks = 0;
    // Counts the blocks of the body apart from the section properties. The first one is remembered
    // if it is a paragraph with nothing but w:pPr in it; a bookmark inside already counts as
    // content.
    for (pugi::xml_node c = b.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && !is(c, "w:sectPr")) {
            ++blocks;
            if (blocks == 1 && is(c, "w:p") && !c.find_child([](pugi::xml_node n) {
                    return n.type() == pugi::node_element && !is(n, "w:pPr");
                }))
                p = c;
        }
    // The count is tested as well as p, because p is also set when an empty first paragraph is
    // followed by other blocks. That paragraph must be left alone.
    if (blocks != 1 || !p)
        p = appendParagraphTo(b, bodyEnd(b));
    fillParagraphs(p, text, format, alignment, styleId);
    touch(part(m_mainPart));
    // fillParagraphs works on its own copy of the node handle, so this is the index of the first
    // line's paragraph even when the text made several.
    return paragraphIndexOf(p);
}

void Document::appendText(const QString &text)
{
    pugi::xml_node b = body();
    // The last block is the element before the section properties, or the last child if there are
    // none. Text and comment nodes in between are stepped over.
    pugi::xml_node last = bodyEnd(b) ? bodyEnd(b).previous_sibling() : b.last_child();
    while (last && last.type() != pugi::node_element)
        last = last.previous_sibling();
    // After a table, or in an empty body, there is no paragraph to continue, so one is added.
    if (!is(last, "w:p"))
        last = appendParagraphTo(b, bodyEnd(b));
    const QStringList pieces = lines(text);
    pugi::xml_node p = last;
    for (int i = 0; i < pieces.size(); ++i) {
        // The first line joins the existing paragraph; each later one gets a new paragraph with
        // the same properties, less a section break.
        if (i > 0) {
            pugi::xml_node next = b.insert_child_after("w:p", p);
            if (pugi::xml_node ppr = p.child("w:pPr")) {
                pugi::xml_node copy = next.append_copy(ppr);
                copy.remove_child("w:sectPr");
            }
            p = next;
        }
        if (!pieces[i].isEmpty()) {
            pugi::xml_node run = appendRun(p, pieces[i]);
            // keep the look of the text it follows
            pugi::xml_node prev = run.previous_sibling("w:r");
            // w:rPr must be the first child of a run, hence prepend. A run in a newly made
            // paragraph has no run before it and stays as the paragraph's style has it.
            if (prev && prev.child("w:rPr"))
                run.prepend_copy(prev.child("w:rPr"));
        }
    }
    touch(part(m_mainPart));
}

int Document::insertParagraphBefore(int paragraph, const QString &text, const RunFormat &format,
                                    Alignment alignment)
{
    pugi::xml_node at = paragraphNode(paragraph);
    // Inserting into the parent of the found paragraph keeps the text in the same table cell if
    // that is where it stands. The new paragraph takes over the index, and the old one moves down.
    pugi::xml_node p = at.parent().insert_child_before("w:p", at);
    fillParagraphs(p, text, format, alignment, QString());
    touch(part(m_mainPart));
    return paragraphIndexOf(p);
}

void Document::setAlignment(int paragraph, Alignment alignment)
{
    wml::setAlignment(paragraphNode(paragraph), int(alignment));
    touch(part(m_mainPart));
}

void Document::formatParagraph(int paragraph, const RunFormat &format)
{
    pugi::xml_node p = paragraphNode(paragraph);
    const QString t = wml::paragraphText(p);
    // The range from 0 to the text's length covers the paragraph's text, so a paragraph without
    // text has nothing here that could carry the format.
    for (pugi::xml_node run : runsIn(p, 0, int(t.size())))
        applyFormat(run, toFormat(format));
    touch(part(m_mainPart));
}

// Writing "XY" over offsets 2 to 5 of "abcdefg" gives "abXYfg" and returns 2 to 4, which a caller
// can use as the place of the new text.
TextRange Document::replaceText(const TextRange &range, const QString &text)
{
    if (!range.isValid() || range.firstParagraph != range.lastParagraph)
        throw OfficeError(QStringLiteral("只能替换同一段中的文字。"));
    pugi::xml_node p = paragraphNode(range.firstParagraph);
    // The runs are overwritten or removed whole below, so they must begin and end at the edges of
    // the range.
    const QList<pugi::xml_node> runs = runsIn(p, range.start, range.end);
    pugi::xml_node run;
    // An empty range covers no run. A new one is put in at the offset and takes its look from the
    // text beside it.
    if (runs.isEmpty()) {
        run = splitAt(p, range.start).insert(pugi::node_element, "w:r");
        takeLook(run, lookAt(p, run));
    } else {
        // The whole new text takes the look of the first run. The others are removed through their
        // own parents, because a run may stand inside a hyperlink and not directly in the
        // paragraph.
        run = runs.first();
        for (int i = 1; i < runs.size(); ++i)
            runs[i].parent().remove_child(runs[i]);
    }
    setRunText(run, text);
    touch(part(m_mainPart));
    return TextRange::within(range.firstParagraph, range.start, range.start + int(text.size()));
}

void Document::appendPageBreak()
{
    // The break gets a paragraph and a run to itself, the form that removeLastPageBreak can clear
    // away whole.
    pugi::xml_node b = body();
    pugi::xml_node p = appendParagraphTo(b, bodyEnd(b));
    p.append_child("w:r").append_child("w:br").append_attribute("w:type") = "page";
    touch(part(m_mainPart));
}

bool Document::removeLastPageBreak()
{
    pugi::xpath_node_set breaks = body().select_nodes(".//w:br[@w:type='page']");
    if (breaks.empty())
        return false;
    pugi::xml_node br = breaks[breaks.size() - 1].node();
    pugi::xml_node run = br.parent();
    run.remove_child(br);
    // Tells whether a node holds an element besides its properties, whose name is passed as
    // except.
    auto hasContent = [](pugi::xml_node n, const char *except) {
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && !is(c, except))
                return true;
        return false;
    };
    // The run goes only if the break was all it held.
    if (is(run, "w:r") && !hasContent(run, "w:rPr")) {
        pugi::xml_node p = run.parent();
        p.remove_child(run);
        // The paragraph goes too if it is left empty, but not if it carries a section break, whose
        // loss would join two sections, nor if it is the last one its parent has, as a body or
        // cell needs a paragraph.
        if (is(p, "w:p") && !hasContent(p, "w:pPr") && !p.child("w:pPr").child("w:sectPr")
            && paragraphs(p.parent()).size() > 1)
            p.parent().remove_child(p);
    }
    touch(part(m_mainPart));
    return true;
}

// Counts breaks that are written in the file: page break characters, and paragraphs set to begin a
// page unless the setting is switched off. Pages that come about because the text runs on are not
// known here.
int Document::pageBreakCount() const
{
    int n = 0;
    for (pugi::xpath_node x : body().select_nodes(".//w:br[@w:type='page']"))
        n += x ? 1 : 0;
    for (pugi::xpath_node x : body().select_nodes(".//w:pageBreakBefore"))
        n += onOff(x.node()) ? 1 : 0;
    return n;
}

// ---------------------------------------------------------------- tables

namespace {
// Takes in tables nested in cells. An outer table comes before its inner ones, and the table
// indexes follow this order.
QList<pugi::xml_node> tableNodes(pugi::xml_node body)
{
    QList<pugi::xml_node> out;
    for (pugi::xpath_node x : body.select_nodes(".//w:tbl"))
        out << x.node();
    return out;
}
// Looks at direct children only, so the rows of a table nested in a cell are not counted among
// those of the outer table.
QList<pugi::xml_node> children(pugi::xml_node n, const char *name)
{
    QList<pugi::xml_node> out;
    for (pugi::xml_node c = n.child(name); c; c = c.next_sibling(name))
        out << c;
    return out;
}
} // namespace

int Document::tableCount() const { return int(tableNodes(body()).size()); }

// The handle refers to this document and to the table's node. It must not be used after the table
// is deleted or the document reloaded.
DocumentTable Document::table(int index)
{
    const QList<pugi::xml_node> list = tableNodes(body());
    if (index < 0 || index >= list.size())
        throw OfficeError(QStringLiteral("文档中没有第 %1 个表格。").arg(index + 1));
    return DocumentTable(this, list[index]);
}

// Measures the final section. Missing figures count as A4 with margins of 1800, which gives 11906
// - 1800 - 1800 = 8306 twips. The floor of 1440, one inch, keeps margins wider than the page from
// producing a column width of zero or less.
int Document::textWidthTwips() const
{
    pugi::xml_node sect = body().child("w:sectPr");
    const int w = sect.child("w:pgSz").attribute("w:w").as_int(11906);
    const int left = sect.child("w:pgMar").attribute("w:left").as_int(1800);
    const int right = sect.child("w:pgMar").attribute("w:right").as_int(1800);
    return qMax(1440, w - left - right);
}

namespace {
// A table may not be the last thing of the body or of a cell.
void keepParagraphAfter(pugi::xml_node tbl)
{
    // Looks for the next element, passing over text nodes. At the end of a cell a paragraph is
    // appended; before the section properties it has to go in front of them.
    pugi::xml_node next = tbl.next_sibling();
    while (next && next.type() != pugi::node_element)
        next = next.next_sibling();
    if (!next)
        tbl.parent().append_child("w:p");
    else if (is(next, "w:sectPr"))
        tbl.parent().insert_child_before("w:p", next);
}
} // namespace

pugi::xml_node Document::buildTable(pugi::xml_node parent, pugi::xml_node before, int rows, int columns)
{
    // 63 columns and 32767 rows are the most Word takes in one table. The check comes before the
    // tree is changed.
    if (rows < 1 || columns < 1 || rows > 32767 || columns > 63)
        throw OfficeError(QStringLiteral("表格的行数或列数不对：%1 行 %2 列。").arg(rows).arg(columns));
    pugi::xml_node tbl = before ? parent.insert_child_before("w:tbl", before) : parent.append_child("w:tbl");
    // Whole twips only: 8306 over 3 columns gives 2768 each, and the table is written as 8304
    // wide, so that the total agrees with its columns.
    const int colWidth = textWidthTwips() / columns;
    // The format fixes the order of a table's children: properties, then grid, then rows.
    pugi::xml_node pr = tbl.append_child("w:tblPr");
    pugi::xml_node w = pr.append_child("w:tblW");
    w.append_attribute("w:w") = colWidth * columns;
    w.append_attribute("w:type") = "dxa";
    pugi::xml_node borders = pr.append_child("w:tblBorders");
    for (const char *side : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"}) {
        pugi::xml_node e = borders.append_child(side);
        e.append_attribute("w:val") = "single";
        // Border widths are in eighths of a point, so 4 is half a point.
        e.append_attribute("w:sz") = 4;
        e.append_attribute("w:space") = 0;
        e.append_attribute("w:color") = "auto";
    }
    pugi::xml_node layout = pr.append_child("w:tblLayout");
    layout.append_attribute("w:type") = "fixed";
    pugi::xml_node grid = tbl.append_child("w:tblGrid");
    for (int c = 0; c < columns; ++c)
        grid.append_child("w:gridCol").append_attribute("w:w") = colWidth;
    for (int r = 0; r < rows; ++r) {
        pugi::xml_node tr = tbl.append_child("w:tr");
        for (int c = 0; c < columns; ++c) {
            pugi::xml_node tc = tr.append_child("w:tc");
            pugi::xml_node tcw = tc.append_child("w:tcPr").append_child("w:tcW");
            tcw.append_attribute("w:w") = colWidth;
            tcw.append_attribute("w:type") = "dxa";
            // A cell without a paragraph is not valid, so an empty one is added from the start.
            tc.append_child("w:p");
        }
    }
    keepParagraphAfter(tbl);
    touch(part(m_mainPart));
    return tbl;
}

// A negative beforeParagraph puts the table at the end of the body. Otherwise it goes into the
// parent of that paragraph, which may be a cell.
DocumentTable Document::addTable(int rows, int columns, int beforeParagraph)
{
    if (beforeParagraph < 0) {
        pugi::xml_node b = body();
        return DocumentTable(this, buildTable(b, bodyEnd(b), rows, columns));
    }
    pugi::xml_node at = paragraphNode(beforeParagraph);
    return DocumentTable(this, buildTable(at.parent(), at, rows, columns));
}

// Puts the table before the paragraph, after it, or between its two halves. With "abcd" and offset
// 2 the result is a paragraph "ab", the table and a paragraph "cd".
DocumentTable Document::addTableAt(const TextRange &at, int rows, int columns)
{
    pugi::xml_node p = paragraphNode(at.firstParagraph);
    // the cells' text looks like the text at the place
    pugi::xml_document look;
    {
        // The cut is made to find the neighbouring look: the child before which it falls, or, if
        // it falls inside something like a hyperlink, that parent. The look is copied to a
        // document of its own, so later changes to the paragraph do not affect it.
        const InsertPoint place = splitAt(p, qMax(0, at.start));
        if (pugi::xml_node rpr = lookAt(p, place.parent == p ? place.before : place.parent))
            look.append_copy(rpr);
    }
    auto withLook = [&](pugi::xml_node tbl) {
        // The look is put on the paragraph mark of the new cells. setCellText reads it from there
        // and gives it to the text it writes.
        if (pugi::xml_node rpr = look.first_child())
            for (pugi::xpath_node x : tbl.select_nodes(".//w:tc/w:p"))
                ensurePPr(x.node()).append_copy(rpr);
        return DocumentTable(this, tbl);
    };
    if (at.start <= 0)
        return withLook(buildTable(p.parent(), p, rows, columns));
    if (at.start < int(wml::paragraphText(p).size())) {
        InsertPoint cut = splitAt(p, at.start);
        // ranges that begin here go with the text they cover
        while (cut.before && (is(cut.before.previous_sibling(), "w:commentRangeStart")
                              || is(cut.before.previous_sibling(), "w:bookmarkStart")))
            cut.before = cut.before.previous_sibling();
        // The paragraph is split only where the cut falls between its own children. With a cut
        // inside a hyperlink it stays whole, and the table follows it.
        if (cut.parent == p && cut.before) {
            // the rest of the paragraph moves behind the table
            pugi::xml_node rest = p.parent().insert_child_after("w:p", p);
            if (pugi::xml_node ppr = p.child("w:pPr")) {
                // The rest takes all the properties, section break included, and the first half
                // gives its break up. The break has to stay behind the table, at the end of the
                // section's text.
                rest.append_copy(ppr);
                p.child("w:pPr").remove_child("w:sectPr");
            }
            for (pugi::xml_node n = cut.before; n;) {
                // The next sibling is fetched before the move, since a moved node has its siblings
                // in the new paragraph.
                pugi::xml_node next = n.next_sibling();
                rest.append_move(n);
                n = next;
            }
        }
    }
    // For the last paragraph of its parent next_sibling is null and the table is appended;
    // buildTable then adds the paragraph that must follow.
    return withLook(buildTable(p.parent(), p.next_sibling(), rows, columns));
}

// Finds the table that touches the place: the element before the paragraph for its start, the one
// after it for its end. An empty paragraph counts as a start, and a place in the middle of the
// text has no table.
std::optional<int> Document::tableAt(const TextRange &at) const
{
    pugi::xml_node p = paragraphNode(at.firstParagraph);
    pugi::xml_node n;
    if (at.start <= 0) {
        n = p.previous_sibling();
        while (n && n.type() != pugi::node_element)
            n = n.previous_sibling();
    } else if (at.start >= int(wml::paragraphText(p).size())) {
        n = p.next_sibling();
        while (n && n.type() != pugi::node_element)
            n = n.next_sibling();
    }
    if (!is(n, "w:tbl"))
        return std::nullopt;
    return int(tableNodes(body()).indexOf(n));
}

void Document::deleteTable(int index)
{
    DocumentTable t = table(index);
    // Later tables move up in the order, so indexes taken before no longer fit.
    t.m_tbl.parent().remove_child(t.m_tbl);
    touch(part(m_mainPart));
}

int DocumentTable::rowCount() const { return int(children(m_tbl, "w:tr").size()); }

// Counts the columns of the grid, not the cells of a row. After mergeRow the merged row has one
// cell while this figure stays the same.
int DocumentTable::columnCount() const { return int(children(m_tbl.child("w:tblGrid"), "w:gridCol").size()); }

pugi::xml_node DocumentTable::cell(int row, int column) const
{
    // rows are not added or removed through a handle, so they can be kept
    if (m_rows.isEmpty())
        m_rows = children(m_tbl, "w:tr");
    pugi::xml_node tr = row >= 0 && row < m_rows.size() ? m_rows[row] : pugi::xml_node();
    pugi::xml_node tc = tr ? tr.child("w:tc") : pugi::xml_node();
    // Steps along the cells that are there and takes no account of how many columns one spans, so
    // a merged row has column 0 only.
    for (int c = 0; tc && c < column; ++c)
        tc = tc.next_sibling("w:tc");
    // The test of column is needed because a negative one skips the loop and would pass as the
    // first cell.
    if (tc && column >= 0)
        return tc;
    throw OfficeError(QStringLiteral("表格中没有第 %1 行第 %2 列的单元格。").arg(row + 1).arg(column + 1));
}

// One line per paragraph, as setCellText makes one paragraph per line.
QString DocumentTable::cellText(int row, int column) const
{
    QStringList parts;
    for (pugi::xml_node p : paragraphs(cell(row, column)))
        parts << paragraphText(p);
    return parts.join(QLatin1Char('\n'));
}

void DocumentTable::setCellText(int row, int column, const QString &text, const RunFormat &format,
                                std::optional<Alignment> alignment)
{
    pugi::xml_node tc = cell(row, column);
    // the look the cell's paragraph mark keeps is what its text takes
    pugi::xml_document look;
    // Copied out now, because the loop below removes the paragraph the look stands in.
    if (pugi::xml_node rpr = tc.child("w:p").child("w:pPr").child("w:rPr"))
        look.append_copy(rpr);
    // Everything but the cell's own properties goes, tables inside the cell included. Width, span
    // and shading stay.
    for (pugi::xml_node c = tc.first_child(); c;) {
        pugi::xml_node next = c.next_sibling();
        if (!is(c, "w:tcPr"))
            tc.remove_child(c);
        c = next;
    }
    // A cell may not be left without a paragraph, so this relies on lines giving at least one
    // entry for empty text too.
    for (const QString &line : lines(text)) {
        pugi::xml_node p = tc.append_child("w:p");
        if (look.first_child())
            ensurePPr(p).append_copy(look.first_child());
        if (alignment)
            wml::setAlignment(p, int(*alignment));
        if (!line.isEmpty()) {
            pugi::xml_node run = appendRun(p, line);
            // The kept look goes on first, so the fields set in format win over it.
            takeLook(run, look.first_child());
            applyFormat(run, toFormat(format));
        }
    }
    m_doc->touch(m_doc->part(m_doc->m_mainPart));
}

// Gives the look as XML text for setCellLook to take. The first run that has properties decides;
// in a cell without such a run it is the first paragraph's mark, and failing that the result is
// empty.
QString DocumentTable::cellLook(int row, int column) const
{
    const pugi::xml_node tc = cell(row, column);
    pugi::xml_node rpr = tc.select_node(".//w:r/w:rPr").node();
    if (!rpr)
        rpr = tc.child("w:p").child("w:pPr").child("w:rPr");
    if (!rpr)
        return {};
    std::ostringstream out;
    rpr.print(out, "", pugi::format_raw);
    return QString::fromStdString(out.str());
}

QVector<QStringList> DocumentTable::cellLooks() const
{
    QVector<QStringList> looks;
    for (int r = 0; r < rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < columnCount(); ++c)
            row << cellLook(r, c);
        looks << row;
    }
    return looks;
}

// Puts a look from cellLook on a cell's paragraph marks and runs. The marks matter for empty cells
// and for text that setCellText writes later.
void DocumentTable::setCellLook(int row, int column, const QString &look)
{
    pugi::xml_document parsed;
    // An empty look, text that does not parse and a different element all leave the cell
    // unchanged. The w prefix is not declared in the fragment, which pugixml does not mind as it
    // does not check namespaces.
    if (look.isEmpty() || !parsed.load_string(u8(look).c_str()) || !is(parsed.first_child(), "w:rPr"))
        return;
    const pugi::xml_node rpr = parsed.first_child();
    for (pugi::xml_node p : paragraphs(cell(row, column))) {
        pugi::xml_node ppr = ensurePPr(p);
        // The old look is taken off first, so the paragraph mark does not end up with two.
        ppr.remove_child("w:rPr");
        // the paragraph mark's look comes before a section break or change mark
        pugi::xml_node after = ppr.child("w:sectPr") ? ppr.child("w:sectPr") : ppr.child("w:pPrChange");
        if (after)
            ppr.insert_copy_before(rpr, after);
        else
            ppr.append_copy(rpr);
        for (pugi::xpath_node x : p.select_nodes(".//w:r"))
            takeLook(x.node(), rpr);
    }
    m_doc->touch(m_doc->part(m_doc->m_mainPart));
}

// Keeps the first cell with its content and stretches it over the row. The content of the others
// is removed with them.
void DocumentTable::mergeRow(int row)
{
    pugi::xml_node first = cell(row, 0);
    int span = 0;
    // Adds up columns, not cells: cells spanning 1, 2 and 1 give 4. A cell without a span counts
    // as one.
    for (pugi::xml_node tc = first; tc; tc = tc.next_sibling("w:tc"))
        span += qMax(1, tc.child("w:tcPr").child("w:gridSpan").attribute("w:val").as_int(1));
    for (pugi::xml_node tc = first.next_sibling("w:tc"); tc;) {
        pugi::xml_node next = tc.next_sibling("w:tc");
        tc.parent().remove_child(tc);
        tc = next;
    }
    pugi::xml_node tcPr = first.child("w:tcPr") ? first.child("w:tcPr") : first.prepend_child("w:tcPr");
    if (span > 1)
        setVal(ensureChild(tcPr, "w:gridSpan", tcPrOrder()), QString::number(span));
    pugi::xml_node tcw = ensureChild(tcPr, "w:tcW", tcPrOrder());
    // The merged cell is as wide as the whole grid; four columns of 2076 give 8304.
    int width = 0;
    for (pugi::xml_node g : children(m_tbl.child("w:tblGrid"), "w:gridCol"))
        width += g.attribute("w:w").as_int();
    // Both attributes are removed before they are added, so a cell that had them does not get them
    // twice.
    tcw.remove_attribute("w:w");
    tcw.remove_attribute("w:type");
    tcw.append_attribute("w:w") = width;
    tcw.append_attribute("w:type") = "dxa";
    m_doc->touch(m_doc->part(m_doc->m_mainPart));
}

void DocumentTable::shadeRow(int row, const QString &color)
{
    // Called for its effects: it fills m_rows and throws for a row that does not exist, so the
    // index on the next line is in range.
    cell(row, 0);
    pugi::xml_node tr = m_rows[row];
    for (pugi::xml_node tc : children(tr, "w:tc")) {
        pugi::xml_node tcPr = tc.child("w:tcPr") ? tc.child("w:tcPr") : tc.prepend_child("w:tcPr");
        pugi::xml_node shd = ensureChild(tcPr, "w:shd", tcPrOrder());
        // Old attributes are dropped because a theme colour left on the element would take
        // precedence over w:fill.
        shd.remove_attributes();
        // "clear" means no pattern, so the fill colour shows by itself. The colour is written as
        // passed in, and the format expects six hexadecimal digits without a number sign.
        shd.append_attribute("w:val") = "clear";
        shd.append_attribute("w:color") = "auto";
        shd.append_attribute("w:fill") = u8(color).c_str();
    }
    m_doc->touch(m_doc->part(m_doc->m_mainPart));
}

void DocumentTable::formatRow(int row, const RunFormat &format, std::optional<Alignment> alignment)
{
    // Checks the row and fills m_rows, as in shadeRow.
    cell(row, 0);
    pugi::xml_node tr = m_rows[row];
    for (pugi::xml_node p : paragraphs(tr)) {
        if (alignment)
            wml::setAlignment(p, int(*alignment));
        // The format goes on text that is already there, so the row should be filled first.
        // Alignment is also set on empty paragraphs.
        for (pugi::xml_node run : runsIn(p, 0, int(paragraphText(p).size())))
            applyFormat(run, toFormat(format));
    }
    m_doc->touch(m_doc->part(m_doc->m_mainPart));
}

// Gives the table's place in the numbering that Document's paragraph methods use, or -1 if the
// table holds no paragraph.
int DocumentTable::firstParagraph() const
{
    const QList<pugi::xml_node> ps = paragraphs(m_tbl);
    return ps.isEmpty() ? -1 : m_doc->paragraphIndexOf(ps.first());
}

QString DocumentTable::title() const
{
    return qs(m_tbl.child("w:tblPr").child("w:tblCaption").attribute("w:val").value());
}

void DocumentTable::setTitle(const QString &title)
{
    // The properties have to stand before the grid and the rows, so a missing element is added at
    // the front.
    pugi::xml_node pr = m_tbl.child("w:tblPr") ? m_tbl.child("w:tblPr") : m_tbl.prepend_child("w:tblPr");
    pugi::xml_node caption = pr.child("w:tblCaption");
    if (!caption) {
        // the caption comes last but for the description
        pugi::xml_node description = pr.child("w:tblDescription");
        caption = description ? pr.insert_child_before("w:tblCaption", description) : pr.append_child("w:tblCaption");
    }
    pugi::xml_attribute val = caption.attribute("w:val") ? caption.attribute("w:val") : caption.append_attribute("w:val");
    val = u8(title).c_str();
    m_doc->touch(m_doc->part(m_doc->m_mainPart));
}

// ---------------------------------------------------------------- bookmarks

namespace {
// The names must match exactly, and the first match in the body's order is taken.
pugi::xml_node findBookmarkStart(pugi::xml_node root, const QString &name)
{
    for (pugi::xpath_node x : root.select_nodes(".//w:bookmarkStart"))
        if (qs(x.node().attribute("w:name").value()) == name)
            return x.node();
    return {};
}
// The id is compared here and not written into the XPath expression, so an id with quotes in it
// cannot break the query. The element name does go into the expression and must be a plain one.
pugi::xml_node findById(pugi::xml_node root, const char *element, const char *id)
{
    for (pugi::xpath_node x : root.select_nodes((std::string(".//") + element).c_str()))
        if (std::strcmp(x.node().attribute("w:id").value(), id) == 0)
            return x.node();
    return {};
}
// Gives n itself if it is a paragraph, and a null node for a mark that stands between blocks.
pugi::xml_node enclosingParagraph(pugi::xml_node n)
{
    for (; n; n = n.parent())
        if (is(n, "w:p"))
            return n;
    return {};
}
} // namespace

// Names are listed in the body's order and unfiltered, so the ones Word sets for its own use
// appear too.
QStringList Document::bookmarkNames() const
{
    QStringList out;
    for (pugi::xpath_node x : body().select_nodes(".//w:bookmarkStart"))
        out << qs(x.node().attribute("w:name").value());
    return out;
}

std::optional<TextRange> Document::bookmarkRange(const QString &name) const
{
    pugi::xml_node start = findBookmarkStart(body(), name);
    if (!start)
        return std::nullopt;
    // Start and end are paired by id; the end element carries no name.
    pugi::xml_node end = findById(body(), "w:bookmarkEnd", start.attribute("w:id").value());
    // a start between paragraphs belongs to the paragraph that follows
    pugi::xml_node ps = enclosingParagraph(start);
    if (!ps)
        ps = start.next_sibling("w:p");
    // A bookmark without an end counts as reaching to the end of its first paragraph; an end
    // between paragraphs belongs to the one before it.
    pugi::xml_node pe = end ? enclosingParagraph(end) : ps;
    if (!pe)
        pe = end.previous_sibling("w:p");
    if (!ps || !pe)
        return std::nullopt;
    TextRange r;
    r.firstParagraph = paragraphIndexOf(ps);
    // A start between paragraphs covers the following paragraph from its beginning, hence 0.
    r.start = enclosingParagraph(start) ? offsetOf(ps, start) : 0;
    r.lastParagraph = paragraphIndexOf(pe);
    // Likewise, an end that is missing or stands outside a paragraph covers the text to its last
    // character.
    r.end = end && enclosingParagraph(end) ? offsetOf(pe, end) : int(wml::paragraphText(pe).size());
    return r;
}

// Ends are collected as well as starts, so the id of an end left without its start is not given
// out again, where it would close the new bookmark.
int Document::nextMarkId() const
{
    FreshIds ids(0);
    ids.take(body(), ".//w:bookmarkStart", "w:id");
    ids.take(body(), ".//w:bookmarkEnd", "w:id");
    return ids.next();
}

void Document::addBookmark(const QString &name, const TextRange &range)
{
    if (name.isEmpty())
        throw OfficeError(QStringLiteral("书签名不能为空。"));
    if (!range.isValid())
        throw OfficeError(QStringLiteral("书签“%1”的范围不对。").arg(name));
    // Names are unique, so adding an existing one moves it. The end is looked up first, since its
    // id is read from the start mark that goes next.
    if (pugi::xml_node old = findBookmarkStart(body(), name)) {
        if (pugi::xml_node e = findById(body(), "w:bookmarkEnd", old.attribute("w:id").value()))
            e.parent().remove_child(e);
        old.parent().remove_child(old);
    }
    const std::string id = std::to_string(nextMarkId());
    pugi::xml_node pe = paragraphNode(range.lastParagraph);
    // The end mark goes in before the start. Marks hold no text, so the start's offset is still
    // right afterwards.
    pugi::xml_node end = splitAt(pe, range.end).insert(pugi::node_element, "w:bookmarkEnd");
    end.append_attribute("w:id") = id.c_str();
    pugi::xml_node ps = paragraphNode(range.firstParagraph);
    InsertPoint at = splitAt(ps, range.start);
    // For an empty range the start goes directly before the end mark. Cutting at the offset again
    // could land behind it, and the bookmark would end before it begins.
    if (range.firstParagraph == range.lastParagraph && range.start == range.end)
        at = {end.parent(), end};
    pugi::xml_node start = at.insert(pugi::node_element, "w:bookmarkStart");
    start.append_attribute("w:id") = id.c_str();
    start.append_attribute("w:name") = u8(name).c_str();
    touch(part(m_mainPart));
}

namespace {
// Replaces what lies between two marks by one run of text right after the
// start mark. Marks in separate paragraphs: the paragraphs between them go.
void replaceBetween(pugi::xml_node start, pugi::xml_node end, const QString &text)
{
    // Lists what counts as content. Other elements between the marks stay, such as paragraph
    // properties and the marks of other bookmarks and comments.
    auto removable = [](pugi::xml_node n) {
        return is(n, "w:r") || is(n, "w:hyperlink") || is(n, "w:smartTag") || is(n, "w:ins")
            || is(n, "w:fldSimple") || is(n, "w:proofErr");
    };
    pugi::xml_node proto;
    if (start.parent() == end.parent()) {
        for (pugi::xml_node n = start.next_sibling(); n && n != end;) {
            pugi::xml_node next = n.next_sibling();
            if (removable(n)) {
                // The first run directly beside the marks is kept to carry the new text, so the
                // text has the look of what it replaces.
                if (!proto && is(n, "w:r"))
                    proto = n;
                if (n != proto)
                    n.parent().remove_child(n);
            }
            n = next;
        }
    } else {
        // The marks have different parents: first clear from the start mark to the end of its
        // parent, then from the end mark back to the beginning of its own. Text outside the marks
        // stays in both.
        for (pugi::xml_node n = start.next_sibling(); n;) {
            pugi::xml_node next = n.next_sibling();
            if (removable(n)) {
                if (!proto && is(n, "w:r"))
                    proto = n;
                if (n != proto)
                    n.parent().remove_child(n);
            }
            n = next;
        }
        for (pugi::xml_node n = end.previous_sibling(); n;) {
            pugi::xml_node prev = n.previous_sibling();
            if (removable(n))
                n.parent().remove_child(n);
            n = prev;
        }
        pugi::xml_node ps = enclosingParagraph(start);
        pugi::xml_node pe = enclosingParagraph(end);
        // Blocks in between are removed only if the two paragraphs are siblings. With one of them
        // in a table cell there is no common row of siblings to walk.
        if (ps && pe && ps.parent() == pe.parent()) {
            for (pugi::xml_node n = ps.next_sibling(); n && n != pe;) {
                pugi::xml_node next = n.next_sibling();
                if (is(n, "w:p") || is(n, "w:tbl"))
                    n.parent().remove_child(n);
                n = next;
            }
        }
    }
    pugi::xml_node run;
    if (proto) {
        run = proto;
        // Marks that were left in place may stand before the kept run, so it is moved up against
        // the start mark.
        run.parent().insert_move_after(run, start);
    } else {
        // nothing to replace: the text looks like what surrounds it
        run = start.parent().insert_child_after("w:r", start);
        takeLook(run, lookAt(enclosingParagraph(start), run));
    }
    setRunText(run, text);
}
} // namespace

// Puts both marks inside paragraphs first, then lets replaceBetween do the exchange. The marks
// remain, so the bookmark can be set again.
void Document::setBookmarkText(const QString &name, const QString &text)
{
    pugi::xml_node start = findBookmarkStart(body(), name);
    if (!start)
        throw OfficeError(QStringLiteral("文档中没有书签“%1”。").arg(name));
    pugi::xml_node end = findById(body(), "w:bookmarkEnd", start.attribute("w:id").value());
    // A bookmark without an end gets one right behind its start. The range is then empty, and the
    // text is inserted without replacing anything.
    if (!end) {
        end = start.parent().insert_child_after("w:bookmarkEnd", start);
        end.append_attribute("w:id") = start.attribute("w:id").value();
    }
    if (!enclosingParagraph(start)) {
        // a mark between paragraphs: move it into the paragraph that follows
        pugi::xml_node p = start.next_sibling("w:p");
        if (!p)
            throw OfficeError(QStringLiteral("书签“%1”不在段落中。").arg(name));
        pugi::xml_node ppr = p.child("w:pPr");
        // w:pPr has to remain the first child of a paragraph, so the mark goes behind it if there
        // is one.
        ppr ? p.insert_move_after(start, ppr) : p.prepend_move(start);
    }
    if (!enclosingParagraph(end)) {
        // An end between paragraphs moves to the close of the paragraph before it; without one it
        // joins the start's paragraph.
        pugi::xml_node p = end.previous_sibling("w:p");
        if (!p)
            p = enclosingParagraph(start);
        p.append_move(end);
    }
    replaceBetween(start, end, text);
    touch(part(m_mainPart));
}

// ---------------------------------------------------------------- comments

pugi::xml_document &Document::commentsXml(bool create)
{
    // Takes the first relationship whose part exists. One that leads nowhere is passed over.
    for (const Relationship &r : m_package->relationshipsByType(m_mainPart, rel::comments)) {
        const QString name = OoxmlPackage::resolveTarget(m_mainPart, r.target);
        if (pugi::xml_document *d = part(name))
            return *d;
    }
    // One empty tree serves all documents that have no comments. Callers that pass create as false
    // must not write into it: it belongs to no document and is not saved.
    static pugi::xml_document empty;
    if (!create)
        return empty;
    const QString name = freePartName(QStringLiteral("word/comments"), QStringLiteral(".xml"));
    // freePartName starts at 1, while the usual name has no number. The plain name is used if it
    // is free.
    const QString actual = name == QLatin1String("word/comments1.xml") && !m_package->hasPart(QStringLiteral("word/comments.xml"))
                               ? QStringLiteral("word/comments.xml")
                               : name;
    Part p;
    p.xml = std::make_shared<pugi::xml_document>();
    pugi::xml_node decl = p.xml->append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    decl.append_attribute("standalone") = "yes";
    addNamespaces(p.xml->append_child("w:comments"));
    // The part is dirty from the start. The package learns of its type and relationship right
    // away, so the next save must also store the part.
    p.dirty = true;
    pugi::xml_document *raw = p.xml.get();
    m_parts.insert(actual, std::move(p));
    m_package->setOverrideContentType(actual, ct::comments);
    m_package->addRelationship(m_mainPart, rel::comments, OoxmlPackage::relativeTarget(m_mainPart, actual));
    return *raw;
}

namespace {
// Where each comment's range lies in the body's text. The text is kept
// once, from the first comment on; each range is a stretch of it.
struct CommentScan : Visitor {
    // A comment's mark in the body and the stretch of text between its range marks. from stays -1
    // for a comment that has a reference mark but no range.
    struct Item {
        QString id;
        qsizetype from = -1, to = -1; // in text; to -1: open to the end
        int paragraph = -1;
        bool open = false;
        bool closed = false;
    };
    QList<Item> items;
    QHash<QString, int> byId;
    int openCount = 0;
    QString body;
    int paragraph = -1;
    // The pointer leads into items and is stale after an append. marker does not use it again once
    // it has appended.
    Item *find(const QString &id)
    {
        const auto it = byId.constFind(id);
        return it == byId.cend() ? nullptr : &items[*it];
    }
    void close(Item &i)
    {
        // Closing twice does nothing, so the reference mark that follows a range end does not move
        // the end.
        if (!i.open)
            return;
        i.open = false;
        i.to = body.size();
        --openCount;
    }
    void paragraphStart(pugi::xml_node) override { ++paragraph; }
    void paragraphEnd(pugi::xml_node) override
    {
        // Text is kept only while some range is open, so a document with few comments is not
        // copied whole. Offsets of closed ranges stay right, because text is only added at the
        // end.
        if (openCount > 0)
            body += QLatin1Char('\n');
    }
    void text(pugi::xml_node, const QString &t) override
    {
        if (openCount > 0)
            body += t;
    }
    void marker(pugi::xml_node n) override
    {
        const QString id = qs(n.attribute("w:id").value());
        Item *i = find(id);
        if (is(n, "w:commentRangeStart")) {
            // A second start with the same id is ignored; the first range stands.
            if (!i) {
                byId.insert(id, int(items.size()));
                items.append({id, body.size(), -1, paragraph, true, false});
                ++openCount;
            }
        } else if (is(n, "w:commentRangeEnd")) {
            if (i) {
                close(*i);
                i->closed = true;
            }
        } else if (is(n, "w:commentReference")) {
            // A reference mark closes a range whose end mark is missing. Without a start it
            // records the comment by its paragraph alone.
            if (i) {
                close(*i);
            } else {
                byId.insert(id, int(items.size()));
                items.append({id, -1, -1, paragraph, false, true});
            }
        }
    }
    // The covered text; overlapping ranges over a whole document could
    // otherwise copy it once per comment.
    QString covered(const Item &i, qsizetype &left) const
    {
        if (i.from < 0)
            return {};
        // left is what remains of an allowance shared by all comments. With 10 left, ranges of 8
        // and 5 characters come out as 8 and 2. A range that was not closed reaches to the end of
        // the kept text.
        const qsizetype n = std::min((i.to < 0 ? body.size() : i.to) - i.from, left);
        left -= n;
        return body.mid(i.from, n);
    }
};

// One paragraph per line; the first carries the mark Word anchors the comment's number to.
void fillCommentBody(pugi::xml_node c, const QString &text)
{
    bool first = true;
    for (const QString &line : lines(text)) {
        pugi::xml_node p = c.append_child("w:p");
        if (first)
            p.append_child("w:r").append_child("w:annotationRef");
        first = false;
        if (!line.isEmpty())
            appendRun(p, line);
    }
}
} // namespace

QList<DocumentComment> Document::comments() const
{
    CommentScan scan;
    walk(body(), scan);
    QMap<QString, pugi::xml_node> byId;
    // The cast does not lead to a new part, since create is false.
    auto &self = const_cast<Document &>(*this);
    pugi::xml_document &cx = self.commentsXml(false);
    for (pugi::xml_node c = cx.child("w:comments").child("w:comment"); c; c = c.next_sibling("w:comment"))
        byId.insert(qs(c.attribute("w:id").value()), c);
    QList<DocumentComment> out;
    // 16 << 20 is 16,777,216 characters for all comments together. Comments met after that is used
    // up keep their own text but have no covered text.
    qsizetype coveredLeft = qsizetype(16) << 20;
    for (const CommentScan::Item &i : scan.items) {
        pugi::xml_node c = byId.value(i.id);
        // A mark whose comment is not in the comments part is left out. The index that the other
        // comment methods take counts this list, in the order of the marks in the body.
        if (!c)
            continue;
        DocumentComment dc;
        dc.id = i.id;
        dc.author = qs(c.attribute("w:author").value());
        QStringList ps;
        for (pugi::xml_node p : paragraphs(c))
            ps << wml::paragraphText(p);
        dc.text = ps.join(QLatin1Char('\n'));
        dc.coveredText = scan.covered(i, coveredLeft);
        // A range that ends between two paragraphs takes in the line end of the first; that one is
        // cut off.
        if (dc.coveredText.endsWith(QLatin1Char('\n')))
            dc.coveredText.chop(1);
        dc.paragraph = i.paragraph;
        out << dc;
    }
    return out;
}

QString Document::addComment(const TextRange &range, const QString &text, const QString &author)
{
    if (!range.isValid() || range.lastParagraph >= paragraphCount())
        throw OfficeError(QStringLiteral("批注的位置不在文档中。"));
    pugi::xml_document &cx = commentsXml(true);
    pugi::xml_node root = cx.child("w:comments");
    FreshIds ids(0);
    // Ids are collected from the comments part and from the body's marks. A mark left without its
    // comment would otherwise be tied to the new one.
    ids.take(root, "w:comment", "w:id");
    ids.take(body(), ".//w:commentRangeStart", "w:id");
    ids.take(body(), ".//w:commentReference", "w:id");
    const int id = ids.next();
    const std::string sid = std::to_string(id);

    pugi::xml_node pe = paragraphNode(range.lastParagraph);
    // The end mark is set first, then the run with the reference behind it, then the start. Word
    // shows the comment by way of the reference.
    pugi::xml_node end = splitAt(pe, range.end).insert(pugi::node_element, "w:commentRangeEnd");
    end.append_attribute("w:id") = sid.c_str();
    pugi::xml_node ref = end.parent().insert_child_after("w:r", end);
    ref.append_child("w:commentReference").append_attribute("w:id") = sid.c_str();
    pugi::xml_node ps = paragraphNode(range.firstParagraph);
    InsertPoint at = splitAt(ps, range.start);
    // As in addBookmark, the start of an empty range has to go before the end mark.
    if (range.firstParagraph == range.lastParagraph && range.start == range.end)
        at = {end.parent(), end};
    at.insert(pugi::node_element, "w:commentRangeStart").append_attribute("w:id") = sid.c_str();

    pugi::xml_node c = root.append_child("w:comment");
    c.append_attribute("w:id") = sid.c_str();
    c.append_attribute("w:author") = u8(author.isEmpty() ? QStringLiteral("曜簿") : author).c_str();
    c.append_attribute("w:date") = u8(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddThh:mm:ssZ"))).c_str();
    c.append_attribute("w:initials") = "";
    fillCommentBody(c, text);
    // Two parts have changed, the comments and the body with its marks. Both need saving, or one
    // would name an id the other lacks.
    touch(&cx);
    touch(part(m_mainPart));
    // This is the comment's id, not the index that the other comment methods expect.
    return QString::number(id);
}

void Document::deleteComment(int index)
{
    const QList<DocumentComment> list = comments();
    if (index < 0 || index >= list.size())
        throw OfficeError(QStringLiteral("文档中没有第 %1 个批注。").arg(index + 1));
    const std::string id = u8(list[index].id);
    for (const char *name : {"w:commentRangeStart", "w:commentRangeEnd", "w:commentReference"}) {
        // Searched again after each removal until none is left, so repeated marks with the same id
        // go too.
        while (pugi::xml_node n = findById(body(), name, id.c_str())) {
            pugi::xml_node run = n.parent();
            run.remove_child(n);
            // drop the run that only carried the reference
            if (is(run, "w:r")) {
                bool empty = true;
                for (pugi::xml_node c = run.first_child(); c; c = c.next_sibling())
                    if (c.type() == pugi::node_element && !is(c, "w:rPr"))
                        empty = false;
                if (empty)
                    run.parent().remove_child(run);
            }
        }
    }
    pugi::xml_document &cx = commentsXml(false);
    // The paragraph ids are gathered before the comment is removed, since they are read from its
    // paragraphs.
    QSet<QString> paraIds;
    if (pugi::xml_node c = findById(cx.child("w:comments"), "w:comment", id.c_str())) {
        for (pugi::xpath_node p : c.select_nodes(".//w:p"))
            if (const char *pid = p.node().attribute("w14:paraId").value(); *pid)
                paraIds.insert(qs(pid));
        c.parent().remove_child(c);
        touch(&cx);
    }
    // Word keeps extra data per comment keyed by paragraph id
    if (!paraIds.isEmpty()) {
        for (const char *extra : {"word/commentsExtended.xml", "word/commentsIds.xml"}) {
            // Null for a package without this part, which is then passed over.
            pugi::xml_document *d = part(qs(extra));
            if (!d)
                continue;
            for (pugi::xml_node e = d->document_element().first_child(); e;) {
                pugi::xml_node next = e.next_sibling();
                for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute())
                    if (QByteArray(a.name()).endsWith(":paraId") && paraIds.contains(qs(a.value()))) {
                        e.parent().remove_child(e);
                        // The element is gone, so going on to its next attribute is not possible.
                        break;
                    }
                e = next;
            }
            touch(d);
        }
    }
    touch(part(m_mainPart));
}

std::optional<TextRange> Document::commentRange(int index) const
{
    const QList<DocumentComment> list = comments();
    if (index < 0 || index >= list.size())
        return std::nullopt;
    const std::string id = u8(list[index].id);
    pugi::xml_node start = findById(body(), "w:commentRangeStart", id.c_str());
    pugi::xml_node end = findById(body(), "w:commentRangeEnd", id.c_str());
    // If a range mark is missing or stands between paragraphs, the place of the reference mark is
    // given as an empty range.
    if (!start || !end || !enclosingParagraph(start) || !enclosingParagraph(end))
        return commentReference(index);
    TextRange r;
    r.firstParagraph = paragraphIndexOf(enclosingParagraph(start));
    r.start = offsetOf(enclosingParagraph(start), start);
    r.lastParagraph = paragraphIndexOf(enclosingParagraph(end));
    r.end = offsetOf(enclosingParagraph(end), end);
    return r;
}

// An empty range at the reference mark. Nothing is returned for an index outside the list or when
// no such mark stands in a paragraph.
std::optional<TextRange> Document::commentReference(int index) const
{
    const QList<DocumentComment> list = comments();
    if (index < 0 || index >= list.size())
        return std::nullopt;
    pugi::xml_node ref = findById(body(), "w:commentReference", u8(list[index].id).c_str());
    pugi::xml_node p = enclosingParagraph(ref);
    if (!p)
        return std::nullopt;
    const int at = offsetOf(p, ref);
    return TextRange::within(paragraphIndexOf(p), at, at);
}

void Document::setCommentText(int index, const QString &text)
{
    const QList<DocumentComment> list = comments();
    if (index < 0 || index >= list.size())
        throw OfficeError(QStringLiteral("文档中没有第 %1 个批注。").arg(index + 1));
    pugi::xml_document &cx = commentsXml(false);
    // Found without a null check, because comments lists only ids that the comments part has.
    pugi::xml_node c = findById(cx.child("w:comments"), "w:comment", u8(list[index].id).c_str());
    // Only the content is exchanged. Author, date and id are attributes of the comment and stay,
    // so the body's marks still fit and just this part needs saving.
    while (pugi::xml_node p = c.child("w:p"))
        c.remove_child(p);
    while (pugi::xml_node t = c.child("w:tbl"))
        c.remove_child(t);
    fillCommentBody(c, text);
    touch(&cx);
}

void Document::setCoveredText(int index, const QString &text)
{
    const QList<DocumentComment> list = comments();
    if (index < 0 || index >= list.size())
        throw OfficeError(QStringLiteral("文档中没有第 %1 个批注。").arg(index + 1));
    const std::string id = u8(list[index].id);
    pugi::xml_node start = findById(body(), "w:commentRangeStart", id.c_str());
    pugi::xml_node end = findById(body(), "w:commentRangeEnd", id.c_str());
    if (!start || !end) {
        // a comment without a range: the text goes just before its mark
        pugi::xml_node ref = findById(body(), "w:commentReference", id.c_str()).parent();
        pugi::xml_node s = ref.parent().insert_child_before("w:commentRangeStart", ref);
        s.append_attribute("w:id") = id.c_str();
        pugi::xml_node e = ref.parent().insert_child_before("w:commentRangeEnd", ref);
        e.append_attribute("w:id") = id.c_str();
        start = s;
        end = e;
    }
    // With a pair of marks just made, the range is empty and the text is inserted in front of the
    // reference.
    replaceBetween(start, end, text);
    touch(part(m_mainPart));
}

// ---------------------------------------------------------------- hyperlinks

QList<DocumentHyperlink> Document::hyperlinks() const
{
    QList<DocumentHyperlink> out;
    for (pugi::xpath_node x : body().select_nodes(".//w:hyperlink")) {
        pugi::xml_node h = x.node();
        DocumentHyperlink link;
        // Gathers the text of the runs inside the link; marks are of no interest here.
        struct V : Visitor {
            QString out;
            void text(pugi::xml_node, const QString &t) override { out += t; }
        } v;
        walk(h, v);
        link.text = v.out;
        if (const char *id = h.attribute("r:id").value(); *id) {
            // An id without a relationship leaves the address empty, and the link is still listed.
            if (auto r = m_package->relationshipById(m_mainPart, qs(id)))
                splitTarget(r->target, link.address, link.subAddress);
        }
        // The anchor names a place in this document, so it counts only if there is no address.
        // docLocation, read next, replaces either kind of sub-address.
        if (const char *a = h.attribute("w:anchor").value(); *a && link.address.isEmpty())
            link.subAddress = qs(a);
        if (const char *d = h.attribute("w:docLocation").value(); *d)
            link.subAddress = qs(d);
        link.paragraph = paragraphIndexOf(enclosingParagraph(h));
        out << link;
    }
    return out;
}

void Document::addHyperlink(const TextRange &range, const QString &address, const QString &subAddress)
{
    if (!range.isValid() || range.firstParagraph != range.lastParagraph || range.start >= range.end)
        throw OfficeError(QStringLiteral("超链接只能加在同一段中的文字上。"));
    // Addresses may come wrapped in quotes, which must not get into the target.
    const QString addr = unquote(address);
    const QString sub = unquote(subAddress);
    pugi::xml_node p = paragraphNode(range.firstParagraph);
    const QList<pugi::xml_node> runs = runsIn(p, range.start, range.end);
    if (runs.isEmpty())
        throw OfficeError(QStringLiteral("超链接的位置没有文字。"));
    pugi::xml_node parent = runs.first().parent();
    // Runs inside an existing link have the link as parent and not the paragraph. This is checked
    // for all of them before the first one is moved, as links may not be nested.
    for (pugi::xml_node r : runs)
        if (r.parent() != parent || !is(parent, "w:p"))
            throw OfficeError(QStringLiteral("此处的文字已有超链接。"));
    pugi::xml_node h = parent.insert_child_before("w:hyperlink", runs.first());
    // An address goes into an external relationship with the sub-address as its fragment. A
    // sub-address alone points into this document and needs no relationship.
    if (!addr.isEmpty()) {
        const QString id = m_package->addRelationship(m_mainPart, rel::hyperlink, makeTarget(addr, sub), true);
        h.append_attribute("r:id") = u8(id).c_str();
    } else if (!sub.isEmpty()) {
        h.append_attribute("w:anchor") = u8(sub).c_str();
    }
    h.append_attribute("w:history") = "1";
    // Format holds a pointer to this value, so it must live as long as the loop that uses it.
    const bool underline = true;
    for (pugi::xml_node r : runs) {
        // Each run is appended to the link, which stands where the first one was, so the order of
        // the text is kept.
        pugi::xml_node moved = h.append_move(r);
        Format f;
        f.underline = &underline;
        applyFormat(moved, f);
        // Blue and underline are set on the runs themselves, since the blank styles contain none
        // for hyperlinks.
        setVal(ensureChild(ensureRPr(moved), "w:color", rPrOrder()), QStringLiteral("0000FF"));
    }
    touch(part(m_mainPart));
}

// ---------------------------------------------------------------- sections

QList<pugi::xml_node> Document::sectionNodes() const
{
    // A section's properties stand in its last paragraph, those of the final section at the end of
    // the body. Only the body's own paragraphs are looked at, not those in cells.
    QList<pugi::xml_node> out;
    pugi::xml_node b = body();
    for (pugi::xml_node p = b.child("w:p"); p; p = p.next_sibling("w:p"))
        if (pugi::xml_node s = p.child("w:pPr").child("w:sectPr"))
            out << s;
    if (pugi::xml_node s = b.child("w:sectPr"))
        out << s;
    return out;
}

// A document without section properties is still one section.
int Document::sectionCount() const { return qMax(1, int(sectionNodes().size())); }

pugi::xml_node Document::sectionNode(int section) const
{
    QList<pugi::xml_node> list = sectionNodes();
    if (list.isEmpty()) {
        // A body without section properties gets an empty element, so callers have a node to work
        // on. The part is not marked changed here; the methods that edit the section call touch
        // themselves.
        pugi::xml_node s = body().append_child("w:sectPr");
        list << s;
    }
    // -1 stands for the final section.
    if (section == -1)
        section = int(list.size()) - 1;
    if (section < 0 || section >= list.size())
        throw OfficeError(QStringLiteral("文档中没有第 %1 节。").arg(section + 1));
    return list[section];
}

bool Document::sharedWithOtherSection(pugi::xml_node section, const char *refName, const QString &partName) const
{
    for (pugi::xml_node other : sectionNodes()) {
        if (other == section)
            continue;
        // Parts are compared by their resolved names, because two relationship ids can lead to the
        // same one. First and even page references count too.
        for (pugi::xml_node r = other.child(refName); r; r = r.next_sibling(refName))
            if (auto rel = m_package->relationshipById(m_mainPart, qs(r.attribute("r:id").value())))
                if (OoxmlPackage::resolveTarget(m_mainPart, rel->target) == partName)
                    return true;
    }
    return false;
}

void Document::appendSectionBreak()
{
    pugi::xml_node b = body();
    // Fetched before the paragraph is added. In a body without section properties this call
    // creates them, and bodyEnd then finds them.
    pugi::xml_node last = sectionNode(-1);
    pugi::xml_node p = appendParagraphTo(b, bodyEnd(b));
    // the new paragraph ends the section so far, which keeps its properties
    pugi::xml_node copy = ensurePPr(p).append_copy(last);
    copy.remove_child("w:type");
    // The type tells how its own section begins, so it belongs to the properties at the end, which
    // now describe the new section.
    setVal(ensureChild(last, "w:type", sectPrOrder()), QStringLiteral("nextPage"));
    touch(part(m_mainPart));
}

pugi::xml_document *Document::headerFooterPart(int section, bool header, bool create)
{
    const char *refName = header ? "w:headerReference" : "w:footerReference";
    const QList<pugi::xml_node> list = sectionNodes();
    // Throws for a section that does not exist and makes the properties if there are none. In that
    // case list is still empty, the search finds nothing, and own receives the new reference.
    pugi::xml_node own = sectionNode(section);
    const int idx = section < 0 ? int(list.size()) - 1 : section;
    // a section without its own primary header shows the previous one's
    for (int s = idx; s >= 0 && s < list.size(); --s) {
        for (pugi::xml_node r = list[s].child(refName); r; r = r.next_sibling(refName)) {
            const QString type = qs(r.attribute("w:type").value());
            // A reference without a type counts as the default one. Those for first and even pages
            // are passed over.
            if (!type.isEmpty() && type != QLatin1String("default"))
                continue;
            auto rel = m_package->relationshipById(m_mainPart, qs(r.attribute("r:id").value()));
            if (!rel)
                continue;
            const QString name = OoxmlPackage::resolveTarget(m_mainPart, rel->target);
            pugi::xml_document *d = part(name);
            if (!d)
                continue;
            // Happens when the caller means to write and the section's own reference leads to a
            // part that others use. With header1.xml in sections 0 and 1, a change to section 1
            // goes into a copy, and section 0 keeps its text.
            if (create && s == idx && sharedWithOtherSection(list[s], refName, name)) {
                // a change to this section must not show in another that names the same part
                const QString copyName = freePartName(name.left(name.lastIndexOf(QLatin1Char('.')))
                                                          .remove(QRegularExpression(QStringLiteral("\\d+$"))),
                                                      QStringLiteral(".xml"));
                Part p;
                p.xml = std::make_shared<pugi::xml_document>();
                // A deep copy, so the two trees are independent from here on.
                p.xml->reset(*d);
                p.dirty = true;
                pugi::xml_document *raw = p.xml.get();
                m_parts.insert(copyName, std::move(p));
                m_package->setOverrideContentType(copyName, m_package->contentType(name));
                for (const Relationship &inner : m_package->relationships(name))
                    m_package->addRelationship(copyName, inner.type, inner.target, inner.external);
                const QString id = m_package->addRelationship(m_mainPart, rel->type,
                                                              OoxmlPackage::relativeTarget(m_mainPart, copyName));
                // Only this section's reference is pointed at the copy; the other sections keep
                // the old id.
                r.attribute("r:id").set_value(u8(id).c_str());
                touch(part(m_mainPart));
                return raw;
            }
            return d;
        }
    }
    if (!create)
        return nullptr;
    const QString name = freePartName(header ? QStringLiteral("word/header") : QStringLiteral("word/footer"),
                                      QStringLiteral(".xml"));
    Part p;
    p.xml = std::make_shared<pugi::xml_document>();
    pugi::xml_node decl = p.xml->append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    decl.append_attribute("standalone") = "yes";
    addNamespaces(p.xml->append_child(header ? "w:hdr" : "w:ftr"));
    // Marked dirty at once, as in commentsXml, because the package is told of the part before its
    // text is stored.
    p.dirty = true;
    pugi::xml_document *raw = p.xml.get();
    m_parts.insert(name, std::move(p));
    m_package->setOverrideContentType(name, header ? ct::header : ct::footer);
    const QString id = m_package->addRelationship(m_mainPart, header ? rel::header : rel::footer,
                                                  OoxmlPackage::relativeTarget(m_mainPart, name));
    // references come first in the section, headers before footers
    pugi::xml_node ref;
    if (header) {
        pugi::xml_node firstChild = own.first_child();
        ref = firstChild ? own.insert_child_before(refName, firstChild) : own.append_child(refName);
    } else {
        pugi::xml_node after;
        for (pugi::xml_node c = own.first_child(); c; c = c.next_sibling())
            if (is(c, "w:headerReference") || is(c, "w:footerReference"))
                after = c;
        ref = after ? own.insert_child_after(refName, after)
                    : (own.first_child() ? own.insert_child_before(refName, own.first_child()) : own.append_child(refName));
    }
    ref.append_attribute("w:type") = "default";
    ref.append_attribute("r:id") = u8(id).c_str();
    touch(part(m_mainPart));
    return raw;
}

QString Document::headerFooterText(int section, bool header) const
{
    // With create false no part is made, so reading a section without a header gives empty text.
    auto *d = const_cast<Document *>(this)->headerFooterPart(section, header, false);
    if (!d)
        return {};
    QStringList ps;
    for (pugi::xml_node p : paragraphs(d->document_element()))
        ps << wml::paragraphText(p);
    return ps.join(QLatin1Char('\n'));
}

void Document::setHeaderFooterText(int section, bool header, const QString &text)
{
    // With create true a part is given back in any case, and one shared with another section is
    // copied first.
    pugi::xml_document *d = headerFooterPart(section, header, true);
    pugi::xml_node root = d->document_element();
    // keep the look of the first paragraph
    pugi::xml_node ppr;
    pugi::xml_node rpr;
    if (pugi::xml_node first = root.child("w:p")) {
        ppr = first.child("w:pPr");
        rpr = first.child("w:r").child("w:rPr");
    }
    // The two looks are copied to a document of their own, because the loop below deletes the
    // nodes they come from.
    pugi::xml_document keep;
    if (ppr)
        keep.append_copy(ppr);
    if (rpr)
        keep.append_copy(rpr);
    // The whole content goes, fields and tables included. A page number is lost with it, so
    // addPageNumber has to come after setting the text.
    for (pugi::xml_node c = root.first_child(); c;) {
        pugi::xml_node next = c.next_sibling();
        root.remove_child(c);
        c = next;
    }
    for (const QString &line : lines(text)) {
        pugi::xml_node p = root.append_child("w:p");
        if (pugi::xml_node k = keep.child("w:pPr"))
            p.append_copy(k);
        if (!line.isEmpty()) {
            pugi::xml_node run = appendRun(p, line);
            // Each line takes the look of the first run, placed at the front as a run's properties
            // must be.
            if (pugi::xml_node k = keep.child("w:rPr"))
                run.prepend_copy(k);
        }
    }
    touch(d);
}

QString Document::headerText(int section) const { return headerFooterText(section, true); }
QString Document::footerText(int section) const { return headerFooterText(section, false); }
void Document::setHeaderText(int section, const QString &text) { setHeaderFooterText(section, true, text); }
void Document::setFooterText(int section, const QString &text) { setHeaderFooterText(section, false, text); }

// Goes through the references of all types, first and even pages included, unlike
// headerFooterText.
QStringList Document::headerFooterParagraphs(bool header) const
{
    const char *refName = header ? "w:headerReference" : "w:footerReference";
    QStringList seen;
    QStringList out;
    for (pugi::xml_node s : sectionNodes()) {
        for (pugi::xml_node r = s.child(refName); r; r = r.next_sibling(refName)) {
            auto rel = m_package->relationshipById(m_mainPart, qs(r.attribute("r:id").value()));
            if (!rel)
                continue;
            const QString name = OoxmlPackage::resolveTarget(m_mainPart, rel->target);
            // A part that several sections name is listed once.
            if (seen.contains(name))
                continue;
            seen << name;
            if (pugi::xml_document *d = part(name))
                for (pugi::xml_node p : paragraphs(d->document_element()))
                    out << wml::paragraphText(p);
        }
    }
    return out;
}

QStringList Document::headerParagraphs() const { return headerFooterParagraphs(true); }
QStringList Document::footerParagraphs() const { return headerFooterParagraphs(false); }

void Document::restartPageNumbering(int section, int start)
{
    pugi::xml_node s = sectionNode(section);
    pugi::xml_node pg = ensureChild(s, "w:pgNumType", sectPrOrder());
    // Removed and added again, so an existing start value is replaced and not doubled. A number
    // format that is already set, such as Roman figures, is kept.
    pg.remove_attribute("w:start");
    if (!pg.attribute("w:fmt"))
        pg.append_attribute("w:fmt") = "decimal";
    pg.append_attribute("w:start") = start;
    touch(part(m_mainPart));
}

// No value means that the section does not set a start of its own.
std::optional<int> Document::pageNumberStart(int section) const
{
    pugi::xml_attribute a = sectionNode(section).child("w:pgNumType").attribute("w:start");
    if (!a)
        return std::nullopt;
    return a.as_int();
}

void Document::addPageNumber(int section, Alignment alignment)
{
    pugi::xml_document *d = headerFooterPart(section, false, true);
    // Added behind what the footer already holds. A second call adds a second number.
    pugi::xml_node p = d->document_element().append_child("w:p");
    wml::setAlignment(p, int(alignment));
    // A field takes five runs: begin, instruction, separator, result and end. The "1" is the
    // stored result, which Word replaces by the page's own number when it lays the page out.
    p.append_child("w:r").append_child("w:fldChar").append_attribute("w:fldCharType") = "begin";
    pugi::xml_node instr = p.append_child("w:r").append_child("w:instrText");
    // Without this the blanks around PAGE could be dropped on reading.
    instr.append_attribute("xml:space") = "preserve";
    instr.text().set(" PAGE ");
    p.append_child("w:r").append_child("w:fldChar").append_attribute("w:fldCharType") = "separate";
    appendRun(p, QStringLiteral("1"));
    p.append_child("w:r").append_child("w:fldChar").append_attribute("w:fldCharType") = "end";
    touch(d);
}

bool Document::footerHasPageNumber(int section) const
{
    auto *d = const_cast<Document *>(this)->headerFooterPart(section, false, false);
    if (!d)
        return false;
    // PAGE must be a whole word at the start: " PAGE " matches, also with switches after it, while
    // PAGEREF and NUMPAGES do not.
    static const QRegularExpression page(QStringLiteral("^\\s*PAGE(\\s|$)"));
    // Fields come in two forms, split over runs with w:instrText or as one w:fldSimple with the
    // instruction in an attribute. Both are looked at.
    for (pugi::xpath_node x : d->select_nodes("//w:instrText"))
        if (page.match(qs(x.node().child_value())).hasMatch())
            return true;
    for (pugi::xpath_node x : d->select_nodes("//w:fldSimple"))
        if (page.match(qs(x.node().attribute("w:instr").value())).hasMatch())
            return true;
    return false;
}

// The figure was stored by the program that last worked it out; nothing is counted here.
std::optional<int> Document::storedPageCount() const
{
    for (const Relationship &r : m_package->relationshipsByType(QString(), rel::extendedProperties)) {
        pugi::xml_document *d = part(OoxmlPackage::resolveTarget(QString(), r.target));
        if (!d)
            continue;
        pugi::xml_node pages = d->document_element().child("Pages");
        if (pages)
            return pages.text().as_int();
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- read view

QMap<QString, int> Document::headingLevels() const
{
    // Maps style ids to heading levels from 1 to 9. A style that is not in the map is ordinary
    // text.
    QMap<QString, int> levels;
    QMap<QString, QString> basedOn;
    for (const Relationship &r : m_package->relationshipsByType(m_mainPart, rel::styles)) {
        pugi::xml_document *d = part(OoxmlPackage::resolveTarget(m_mainPart, r.target));
        if (!d)
            continue;
        for (pugi::xml_node s = d->document_element().child("w:style"); s; s = s.next_sibling("w:style")) {
            const QString id = qs(s.attribute("w:styleId").value());
            const QString name = qs(s.child("w:name").attribute("w:val").value()).toLower();
            int level = 0;
            // Outline levels in the file start at 0, so 0 becomes level 1. 9 stands for body text
            // and becomes 10, which the range check below drops, as it does a missing value. The
            // outline level goes before the style's name.
            if (pugi::xml_node o = s.child("w:pPr").child("w:outlineLvl"))
                level = o.attribute("w:val").as_int(9) + 1;
            else if (name.startsWith(QLatin1String("heading ")))
                level = name.mid(8).toInt();
            else if (name == QLatin1String("title"))
                level = 1;
            if (level > 0 && level <= 9)
                levels.insert(id, level);
            basedOn.insert(id, qs(s.child("w:basedOn").attribute("w:val").value()));
        }
    }
    // styles based on a heading are headings too
    for (auto it = basedOn.begin(); it != basedOn.end(); ++it) {
        QString b = it.value();
        // Climbs the chain of base styles until one has a level. The limit of ten steps ends the
        // loop when styles are based on each other in a circle.
        for (int guard = 0; !levels.contains(it.key()) && !b.isEmpty() && guard < 10; ++guard) {
            if (levels.contains(b))
                levels.insert(it.key(), levels.value(b));
            b = basedOn.value(b);
        }
    }
    return levels;
}

namespace {
// Turns the body into blocks in one pass from top to bottom. The set of open comment ids lives on
// between paragraphs, so a range over several paragraphs marks the runs in all of them.
struct ViewBuilder {
    QMap<QString, int> headings;
    QSet<QString> open; // comment ids whose range is open
    QHash<const void *, int> index; // paragraph → its place among all paragraphs

    ParagraphView paragraph(pugi::xml_node p)
    {
        ParagraphView v;
        v.index = index.value(p.internal_object(), -1);
        v.alignment = Alignment(alignmentOf(p));
        const QString style = qs(p.child("w:pPr").child("w:pStyle").attribute("w:val").value());
        v.headingLevel = headings.value(style, 0);
        // The paragraph's own outline level goes before that of its style, but 9, body text,
        // leaves the style's level in place.
        if (pugi::xml_node o = p.child("w:pPr").child("w:outlineLvl"))
            if (o.attribute("w:val").as_int(9) < 9)
                v.headingLevel = o.attribute("w:val").as_int() + 1;
        struct V : Visitor {
            ParagraphView *view;
            QSet<QString> *open;
            // The format of the run last seen: a run of many tabs or breaks
            // is looked up once, not once for each of them (a lookup of
            // its properties passes all its children).
            pugi::xml_node lastRun;
            RunView format;
            void text(pugi::xml_node n, const QString &t) override
            {
                pugi::xml_node run = n.parent();
                if (run != lastRun) {
                    lastRun = run;
                    pugi::xml_node rpr = run.child("w:rPr");
                    format.bold = onOff(rpr.child("w:b"));
                    const QString u = qs(rpr.child("w:u").attribute("w:val").value());
                    // An underline element without a value counts as underlined; only "none"
                    // switches it off.
                    format.underline = rpr.child("w:u") && u != QLatin1String("none");
                    // The file gives half points, so 21 becomes 10.5. A run without a size of its
                    // own gives 0.
                    format.fontSize = rpr.child("w:sz").attribute("w:val").as_double() / 2.0;
                }
                RunView r = format;
                r.text = t;
                r.commented = !open->isEmpty();
                // Neighbouring pieces of the same look are joined, so a word that is split over
                // several runs arrives as one. A comment that begins or ends in between keeps them
                // apart.
                if (!view->runs.isEmpty()) {
                    RunView &last = view->runs.last();
                    if (last.bold == r.bold && last.underline == r.underline && last.fontSize == r.fontSize
                        && last.commented == r.commented) {
                        last.text += t;
                        return;
                    }
                }
                view->runs << r;
            }
            void marker(pugi::xml_node n) override
            {
                const QString id = qs(n.attribute("w:id").value());
                if (is(n, "w:commentRangeStart"))
                    open->insert(id);
                else if (is(n, "w:commentRangeEnd"))
                    open->remove(id);
            }
        } visitor;
        visitor.view = &v;
        visitor.open = &open;
        walk(p, visitor);
        return v;
    }

    void block(pugi::xml_node n, QList<BlockView> &out)
    {
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
            if (is(c, "w:p")) {
                BlockView b;
                b.paragraph = paragraph(c);
                out << b;
            } else if (is(c, "w:tbl")) {
                BlockView b;
                b.isTable = true;
                for (pugi::xml_node tr = c.child("w:tr"); tr; tr = tr.next_sibling("w:tr")) {
                    QList<CellView> row;
                    for (pugi::xml_node tc = tr.child("w:tc"); tc; tc = tc.next_sibling("w:tc")) {
                        CellView cell;
                        cell.span = qMax(1, tc.child("w:tcPr").child("w:gridSpan").attribute("w:val").as_int(1));
                        const QString fill = qs(tc.child("w:tcPr").child("w:shd").attribute("w:fill").value());
                        // Only a colour of six digits is taken. "auto" and a missing fill leave
                        // the shading unset.
                        if (fill.size() == 6)
                            cell.shading = fill;
                        // Paragraphs of a cell come as one flat list.
                        for (pugi::xml_node p : paragraphs(tc))
                            cell.paragraphs << paragraph(p);
                        row << cell;
                    }
                    b.tableRows << row;
                }
                out << b;
            } else if (is(c, "w:sdt")) {
                // A content control is only a wrapper, so what it holds is listed as if the
                // control were not there.
                block(c.child("w:sdtContent"), out);
            } else if (is(c, "w:commentRangeStart")) {
                // Range marks can also stand between blocks, where the paragraph visitor does not
                // see them.
                open.insert(qs(c.attribute("w:id").value()));
            } else if (is(c, "w:commentRangeEnd")) {
                open.remove(qs(c.attribute("w:id").value()));
            }
        }
    }
};
} // namespace

QList<BlockView> Document::blocks() const
{
    const QList<pugi::xml_node> all = paragraphNodes();
    ViewBuilder builder;
    builder.headings = headingLevels();
    builder.index.reserve(all.size());
    // The places are noted once for all paragraphs. Asking paragraphIndexOf for each would walk
    // the whole body every time. The keys are node addresses, so the table holds only while the
    // tree is not changed.
    for (int i = 0; i < all.size(); ++i)
        builder.index.insert(all[i].internal_object(), i);
    QList<BlockView> out;
    builder.block(body(), out);
    return out;
}

// ---------------------------------------------------------------- dump

QStringList dumpDocument(const Document &doc)
{
    // Keeps each record on one line with tabs as separators only. Backslashes are doubled first,
    // or those added afterwards would be doubled too. A carriage return with line feed is replaced
    // before the single ones, so it gives one line end and not two.
    auto esc = [](QString s) {
        s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        s.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
        s.replace(QLatin1Char('\r'), QLatin1String("\\n"));
        s.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        s.replace(QLatin1Char('\t'), QLatin1String("\\t"));
        return s;
    };
    QStringList out;
    // The kinds come in a fixed order, each in the order of the document, so two dumps can be
    // compared line by line.
    for (const QString &p : doc.paragraphTexts())
        out << QStringLiteral("#p\t") + esc(p);
    for (const DocumentComment &c : doc.comments())
        out << QStringLiteral("#comment\t") + esc(c.coveredText) + QLatin1Char('\t') + esc(c.text);
    for (const DocumentHyperlink &h : doc.hyperlinks())
        out << QStringLiteral("#link\t") + esc(h.text) + QLatin1Char('\t') + esc(h.address) + QLatin1Char('\t') +
                   esc(h.subAddress);
    for (const QString &p : doc.headerParagraphs())
        out << QStringLiteral("#header\t") + esc(p);
    for (const QString &p : doc.footerParagraphs())
        out << QStringLiteral("#footer\t") + esc(p);
    return out;
}

} // namespace ad::office
