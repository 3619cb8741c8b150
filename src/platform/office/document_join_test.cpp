/*
 * Joins small papers built to clash with each other and checks the result both through Document
 * and in the raw package. writePaper makes each paper through Document, closes it, and then adds
 * by direct package edits what a join has to renumber. replaceInPart patches single parts, and
 * expectSoundPackage looks for broken references and repeated ids in the output. The tests cover
 * the order of papers and page breaks, joining onto a base, failures that must leave an earlier
 * result alone, and ids at the upper limit.
 */
#include "platform/office/document.h"
#include "platform/office/page_count.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad::office;

namespace {

// Replaces every occurrence, not just the first. The assertion keeps a pattern that no longer
// matches from turning the edit into a silent no-op; it ends only this helper, and the calling
// test runs on as failed.
void replaceInPart(const QString &path, const QString &part, const QByteArray &from, const QByteArray &to)
{
    auto pkg = OoxmlPackage::open(path);
    QByteArray data = pkg->readPart(part);
    ASSERT_TRUE(data.contains(from)) << from.toStdString();
    data.replace(from, to);
    pkg->writePart(part, data);
    pkg->save();
}

// Each paper carries something the join must bring along: its own
// paragraph style, a numbered list, a comment, a link, a bookmark whose
// name another paper also uses, and an image part.
QString writePaper(const QString &path, int n)
{
    const QString tag = QString::number(n);
    {
        // The block ends the document's life before the package is opened and edited directly
        // below.
        auto doc = Document::create(path);
        // The paragraph names its style before that style exists; the definition is put into the
        // styles part further down.
        doc->appendParagraph(QStringLiteral("第%1份底稿标题").arg(n), {}, Alignment::Left, QStringLiteral("style") + tag);
        const int p = doc->appendParagraph(QStringLiteral("第%1份底稿正文，列表项").arg(n));
        doc->addComment(TextRange::within(p, 0, 2), QStringLiteral("批注%1").arg(n));
        doc->addBookmark(QStringLiteral("表头"), TextRange::within(p, 0, 1));
        doc->addHyperlink(TextRange::within(p, 3, 5), QStringLiteral("/tmp/底稿%1.xlsx").arg(n), QStringLiteral("A1"));
        doc->save();
    }
    // The list hangs on the style, not on the paragraph. The reference to list 1 is therefore
    // found only if the join also rewrites the styles it copies.
    const QByteArray style = "<w:style w:type=\"paragraph\" w:styleId=\"style" + tag.toUtf8()
                             + "\"><w:name w:val=\"Paper Style " + tag.toUtf8()
                             + "\"/><w:basedOn w:val=\"a\"/><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>"
                               "<w:rPr><w:b/><w:color w:val=\"C00000\"/></w:rPr></w:style>";
    replaceInPart(path, QStringLiteral("word/styles.xml"), "</w:styles>", style + "</w:styles>");
    auto pkg = OoxmlPackage::open(path);
    // Every paper has the same abstract list 0, list 1 and nsid, so each join meets a clash on all
    // of them.
    pkg->writePart(QStringLiteral("word/numbering.xml"),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                   "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                   "<w:abstractNum w:abstractNumId=\"0\"><w:nsid w:val=\"1A2B3C4D\"/><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/>"
                   "<w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/><w:lvlJc w:val=\"left\"/></w:lvl></w:abstractNum>"
                   "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>");
    pkg->setOverrideContentType(QStringLiteral("word/numbering.xml"),
                                QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"));
    pkg->addRelationship(QStringLiteral("word/document.xml"), rel::numbering, QStringLiteral("numbering.xml"));
    // Not a real image: the bytes are "PNG" and the paper's number, which lets a test tell whose
    // image ended up under which name.
    pkg->writePart(QStringLiteral("word/media/image1.png"), QByteArray("PNG") + tag.toUtf8());
    pkg->setDefaultContentType(QStringLiteral("png"), QStringLiteral("image/png"));
    const QString imageId = pkg->addRelationship(QStringLiteral("word/document.xml"), rel::image, QStringLiteral("media/image1.png"));
    QByteArray doc = pkg->readPart(QStringLiteral("word/document.xml"));
    // an element that refers to the image by relationship id
    doc.replace("</w:body>", "");
    // The new paragraph goes in front of the section properties, which must stay last. The body's
    // closing tag was taken out just before and is put back below, so the paragraph is the only
    // net change.
    doc.replace("<w:sectPr>", "<w:p><w:r><w:t>图" + tag.toUtf8() + "</w:t></w:r><w:customXml w:element=\"x\"/><w:r><w:rPr/>"
                "<w:object><w:control r:id=\"" + imageId.toUtf8() + "\"/></w:object></w:r></w:p><w:sectPr>");
    doc += "";
    doc.replace("</w:document>", "</w:body></w:document>");
    pkg->writePart(QStringLiteral("word/document.xml"), doc);
    pkg->save();
    return path;
}

// What a strict reader checks before it offers to repair a file.
void expectSoundPackage(const QString &path)
{
    auto pkg = OoxmlPackage::open(path);
    const QString main = QStringLiteral("word/document.xml");
    // For each part: XML must parse, a content type must be known, and every internal relationship
    // must lead to a part that exists. External targets lie outside the package and are not
    // checked.
    for (const QString &part : pkg->partNames()) {
        if (part.endsWith(QLatin1String(".xml")) || part.endsWith(QLatin1String(".rels"))) {
            pugi::xml_document d;
            EXPECT_NO_THROW(pkg->loadXml(part, d)) << part.toStdString();
        }
        // The content type list is the part that declares the types and has none itself;
        // relationship parts are left out as well.
        if (!part.endsWith(QLatin1String(".rels")) && part != QLatin1String("[Content_Types].xml"))
            EXPECT_FALSE(pkg->contentType(part).isEmpty()) << "no content type for " << part.toStdString();
        for (const Relationship &r : pkg->relationships(part))
            if (!r.external)
                EXPECT_TRUE(pkg->hasPart(OoxmlPackage::resolveTarget(part, r.target))) << r.target.toStdString();
    }
    const QString body = QString::fromUtf8(pkg->readPart(main));
    // Goes from the text to the relationships, the opposite direction to the loop above: each id
    // used in the main part must be defined for it.
    static const QRegularExpression rid(QStringLiteral("r:(?:id|embed|link)=\"([^\"]+)\""));
    for (auto it = rid.globalMatch(body); it.hasNext();) {
        const QString id = it.next().captured(1);
        EXPECT_TRUE(pkg->relationshipById(main, id)) << "dangling " << id.toStdString();
    }
    // Each pattern captures the value to compare as its first group. The patterns expect w:id as
    // the first attribute, so an element written in another order would not be seen.
    auto uniqueIds = [&](const QString &pattern) {
        QSet<QString> seen;
        const QRegularExpression re(pattern);
        for (auto it = re.globalMatch(body); it.hasNext();) {
            const QString id = it.next().captured(1);
            EXPECT_FALSE(seen.contains(id)) << pattern.toStdString() << " repeats " << id.toStdString();
            seen.insert(id);
        }
    };
    uniqueIds(QStringLiteral("<w:bookmarkStart w:id=\"(\\d+)\""));
    uniqueIds(QStringLiteral("<w:commentRangeStart w:id=\"(\\d+)\""));
    // Here the captured value is the bookmark's name, which must be unique just like its id.
    uniqueIds(QStringLiteral("<w:bookmarkStart w:id=\"\\d+\" w:name=\"([^\"]+)\""));
}

} // namespace

TEST(DocumentJoin, ThreePapersInOrderEachOnANewPage)
{
    QTemporaryDir dir;
    QStringList files;
    for (int n = 1; n <= 3; ++n)
        files << writePaper(dir.filePath(QStringLiteral("底稿%1.docx").arg(n)), n);
    const QString out = dir.filePath(QStringLiteral("pldy.docx"));
    joinDocuments(out, files);

    auto doc = Document::open(out);
    // Page breaks add paragraphs without text; leaving those out lets the comparison show only the
    // order of the papers.
    QStringList nonEmpty;
    for (const QString &p : doc->paragraphTexts())
        if (!p.isEmpty())
            nonEmpty << p;
    EXPECT_EQ(nonEmpty, (QStringList{QStringLiteral("第1份底稿标题"), QStringLiteral("第1份底稿正文，列表项"), QStringLiteral("图1"),
                                     QStringLiteral("第2份底稿标题"), QStringLiteral("第2份底稿正文，列表项"), QStringLiteral("图2"),
                                     QStringLiteral("第3份底稿标题"), QStringLiteral("第3份底稿正文，列表项"), QStringLiteral("图3")}));
    EXPECT_EQ(doc->pageBreakCount(), 2) << "a break between papers, none after the last";

    // styles of every paper, each list still pointing at a list of its own
    const QString styles = QString::fromUtf8(doc->package().readPart(QStringLiteral("word/styles.xml")));
    for (const char *id : {"style1", "style2", "style3"})
        EXPECT_TRUE(styles.contains(QStringLiteral("w:styleId=\"%1\"").arg(QLatin1String(id))));
    const QString numbering = QString::fromUtf8(doc->package().readPart(QStringLiteral("word/numbering.xml")));
    EXPECT_EQ(numbering.count(QStringLiteral("<w:num ")), 3);
    EXPECT_EQ(numbering.count(QStringLiteral("<w:abstractNum ")), 3);
    // Paper 1 keeps list 1, and the styles of papers 2 and 3, which also said 1, must have moved
    // on to 2 and 3.
    for (const char *num : {"w:numId w:val=\"1\"", "w:numId w:val=\"2\"", "w:numId w:val=\"3\""})
        EXPECT_TRUE(styles.contains(QLatin1String(num))) << num;

    // comments, links and images came along with fresh ids
    const auto comments = doc->comments();
    // An assertion and not an expectation, since the loop below indexes the list.
    ASSERT_EQ(comments.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(comments[i].text, QStringLiteral("批注%1").arg(i + 1));
        EXPECT_EQ(comments[i].coveredText, QStringLiteral("第%1").arg(i + 1));
    }
    const auto links = doc->hyperlinks();
    ASSERT_EQ(links.size(), 3);
    EXPECT_EQ(links[2].address, QStringLiteral("/tmp/底稿3.xlsx"));
    // All three papers bring a bookmark of this name. The first one stays, and the later ones are
    // dropped with both their ends.
    EXPECT_EQ(doc->bookmarkNames(), QStringList{QStringLiteral("表头")});
    // Each paper calls its image image1.png. The first keeps the name, so the others must appear
    // under the next free numbers with their own bytes.
    EXPECT_EQ(doc->package().readPart(QStringLiteral("word/media/image2.png")), QByteArray("PNG2"));
    EXPECT_EQ(doc->package().readPart(QStringLiteral("word/media/image3.png")), QByteArray("PNG3"));
    expectSoundPackage(out);

    // Counting pages needs an installed office program. Everything before this holds without one,
    // so the test ends as passed instead of skipped.
    if (officeProgram().isEmpty())
        return;
    QString reason;
    const auto pages = countPages(out, &reason);
    ASSERT_TRUE(pages) << reason.toStdString();
    EXPECT_EQ(*pages, 3);
}

TEST(DocumentJoin, OntoABaseAndFailures)
{
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("pldy-模板.docx"));
    Document::create(base)->save();
    const QString a = writePaper(dir.filePath(QStringLiteral("a.docx")), 1);
    const QString out = dir.filePath(QStringLiteral("out.docx"));
    // The same paper twice makes every id and the bookmark name clash with itself. The base is
    // followed directly by the first copy, so there is one break, between the two copies.
    joinDocuments(out, {a, a}, base);
    auto doc = Document::open(out);
    EXPECT_EQ(doc->comments().size(), 2);
    EXPECT_EQ(doc->pageBreakCount(), 1);
    expectSoundPackage(out);
    doc.reset();

    // a missing or broken paper leaves the earlier result untouched
    const QByteArray before = [&] {
        // The result of the successful join, byte for byte, to compare with after the failed ones.
        QFile f(out);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const QString broken = dir.filePath(QStringLiteral("broken.docx"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file exists but is no zip archive, so it passes the check by name and fails only while
    // it is being appended.
    f.write("PK-not-really");
    f.close();
    // Three points of failure: a missing file found before any work, a broken one met halfway
    // through the join, and an empty list.
    EXPECT_THROW(joinDocuments(out, {a, dir.filePath(QStringLiteral("无.docx"))}), OfficeError);
    EXPECT_THROW(joinDocuments(out, {a, broken}), OfficeError);
    EXPECT_THROW(joinDocuments(out, {}), OfficeError);
    QFile again(out);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), before);
    // The failed joins must not leave a file of this name beside the result either.
    EXPECT_FALSE(QFile::exists(out + QStringLiteral(".joining")));
}

// A first paper whose ids already stand at the largest 32-bit value: the
// papers joined after it get unused ids below it, none negative or repeated,
// and each list still points at its own numbering.
TEST(DocumentJoin, IdsAtTheLargest32BitValueAreNotOverflowed)
{
    QTemporaryDir dir;
    const QString first = writePaper(dir.filePath(QStringLiteral("a.docx")), 1);
    // The abstract list, the list that refers to it and the style that uses the list are changed
    // together, so the first paper is still consistent in itself.
    replaceInPart(first, QStringLiteral("word/numbering.xml"), "w:abstractNumId=\"0\"",
                  "w:abstractNumId=\"2147483647\"");
    replaceInPart(first, QStringLiteral("word/numbering.xml"), "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/>",
                  "<w:num w:numId=\"2147483647\"><w:abstractNumId w:val=\"2147483647\"/>");
    replaceInPart(first, QStringLiteral("word/styles.xml"), "<w:numId w:val=\"1\"/>", "<w:numId w:val=\"2147483647\"/>");
    replaceInPart(first, QStringLiteral("word/comments.xml"), "w:id=\"0\"", "w:id=\"2147483647\"");
    // The three marks in the text must move along with the comment's own id, or the comment would
    // lose the text it covers.
    for (const char *mark : {"commentRangeStart", "commentRangeEnd", "commentReference"})
        replaceInPart(first, QStringLiteral("word/document.xml"), QByteArray("<w:") + mark + " w:id=\"0\"",
                      QByteArray("<w:") + mark + " w:id=\"2147483647\"");
    const QString out = dir.filePath(QStringLiteral("pldy.docx"));
    joinDocuments(out, {first, writePaper(dir.filePath(QStringLiteral("b.docx")), 2),
                        writePaper(dir.filePath(QStringLiteral("c.docx")), 3)});

    auto doc = Document::open(out);
    const QString numbering = QString::fromUtf8(doc->package().readPart(QStringLiteral("word/numbering.xml")));
    const QString styles = QString::fromUtf8(doc->package().readPart(QStringLiteral("word/styles.xml")));
    auto ids = [](const QString &text, const QString &pattern) {
        // Read as 64-bit values and with an optional minus sign, so an id that ran past the limit
        // or wrapped to a negative one shows up as it was written.
        QList<qint64> out;
        const QRegularExpression re(pattern);
        for (auto it = re.globalMatch(text); it.hasNext();)
            out << it.next().captured(1).toLongLong();
        return out;
    };
    for (const QString &pattern : {QStringLiteral("<w:num w:numId=\"(-?\\d+)\""),
                                   QStringLiteral("<w:abstractNum w:abstractNumId=\"(-?\\d+)\"")}) {
        const QList<qint64> found = ids(numbering, pattern);
        ASSERT_EQ(found.size(), 3) << pattern.toStdString();
        // A set drops repeats, so a size of 3 means that all three ids differ.
        EXPECT_EQ(QSet<qint64>(found.begin(), found.end()).size(), 3) << pattern.toStdString();
        for (qint64 id : found)
            EXPECT_TRUE(id >= 0 && id <= 2147483647) << id;
    }
    // every style's list is one of the numbering's lists
    const QList<qint64> nums = ids(numbering, QStringLiteral("<w:num w:numId=\"(-?\\d+)\""));
    for (qint64 used : ids(styles, QStringLiteral("<w:numId w:val=\"(-?\\d+)\"")))
        EXPECT_TRUE(nums.contains(used)) << used;
    const auto comments = doc->comments();
    ASSERT_EQ(comments.size(), 3);
    QSet<QString> commentIds;
    for (const DocumentComment &c : comments) {
        // Checks the comments through Document as well: ids not negative, all different, and the
        // last paper's text still with its own comment.
        EXPECT_GE(c.id.toLongLong(), 0) << c.id.toStdString();
        commentIds.insert(c.id);
    }
    EXPECT_EQ(commentIds.size(), 3);
    EXPECT_EQ(comments[2].text, QStringLiteral("批注3"));
    expectSoundPackage(out);
}
