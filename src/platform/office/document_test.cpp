/*
 * Builds Word files in temporary directories through Document, saves them, opens them again and
 * compares what is read with what was written, so most checks cover the writer and the reader
 * together. Two helpers supply input: writeDraft makes a typical draft through the public calls,
 * and withBody puts hand-written XML into a fresh file to imitate other editors. Later tests go
 * down to OoxmlPackage to damage parts or look at raw bytes, and one passes files through
 * LibreOffice when it is installed. Paragraphs, tables, comments and sections are addressed by
 * zero-based index, and an edit can shift the indexes after it, so the order of calls inside a
 * test matters.
 */
#include "platform/office/document.h"
#include "platform/office/page_count.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad::office;

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads stand in the global
// namespace beside QString. Moved into the unnamed namespace below, they would not be found and a
// failed comparison would print code units instead of readable text.
void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
// The separator keeps empty entries visible: a list of a, an empty string and b prints as [a||b],
// which matters because empty paragraphs are part of many expected lists.
void PrintTo(const QStringList &l, std::ostream *os) { *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']'; }

namespace {

// A draft like those the system writes: heading, phrase with a comment,
// table with a merged and shaded title row, header and footer.
QString writeDraft(const QString &path)
{
    auto doc = Document::create(path);
    doc->appendParagraph(QStringLiteral("审计问题汇总"), {}, Alignment::Center);
    doc->appendParagraph(QStringLiteral("应收账款期末余额与明细账不符，差额待查。"));
    // The phrase is located by search instead of by offsets; here it covers characters 4 to 8 of
    // the second paragraph. The comment must be added to that range, not to the whole sentence.
    const auto phrase = doc->findText(QStringLiteral("期末余额"));
    EXPECT_TRUE(phrase);
    doc->addComment(*phrase, QStringLiteral("---单格取数---\n科目：1122"));
    // Arguments are rows, then columns. The table comes at the end of the body, and the conclusion
    // added later follows it after one empty paragraph, which the readers of this draft count.
    DocumentTable t = doc->addTable(3, 2);
    t.setCellText(0, 0, QStringLiteral("调整分录（调整）"));
    // Merging leaves row 0 with a single cell of span 2 that keeps the title set just before. Cell
    // (0, 1) can no longer be addressed afterwards.
    t.mergeRow(0);
    t.shadeRow(1, QStringLiteral("FFFF00"));
    t.setCellText(1, 0, QStringLiteral("科目名称"));
    t.setCellText(1, 1, QStringLiteral("借方"));
    t.setCellText(2, 0, QStringLiteral("应收账款"));
    t.setCellText(2, 1, QStringLiteral("1,200.00"));
    doc->appendParagraph(QStringLiteral("结论：需调整。"));
    doc->setHeaderText(0, QStringLiteral("某某有限公司2023年度审计"));
    doc->setFooterText(0, QStringLiteral("第一行\n第二行"));
    doc->save();
    return path;
}

} // namespace

TEST(Document, DraftRereadsWithCommentOnTheSamePhrase)
{
    QTemporaryDir dir;
    const QString path = writeDraft(dir.filePath(QStringLiteral("草稿.docx")));
    auto doc = Document::open(path);
    // paragraphTexts flattens the table into the list: two paragraphs, then one merged cell and
    // four plain cells, then the empty paragraph after the table and the conclusion, nine entries
    // in total.
    EXPECT_EQ(doc->paragraphTexts(),
              (QStringList{QStringLiteral("审计问题汇总"), QStringLiteral("应收账款期末余额与明细账不符，差额待查。"),
                           QStringLiteral("调整分录（调整）"), QStringLiteral("科目名称"), QStringLiteral("借方"),
                           QStringLiteral("应收账款"), QStringLiteral("1,200.00"), QString(),
                           QStringLiteral("结论：需调整。")}));
    const auto comments = doc->comments();
    ASSERT_EQ(comments.size(), 1);
    EXPECT_EQ(comments[0].coveredText, QStringLiteral("期末余额"));
    EXPECT_EQ(comments[0].text, QStringLiteral("---单格取数---\n科目：1122"));
    // The index counts paragraphs from zero, so 1 is the sentence below the heading.
    EXPECT_EQ(comments[0].paragraph, 1);
    ASSERT_EQ(doc->tableCount(), 1);
    DocumentTable t = doc->table(0);
    EXPECT_EQ(t.rowCount(), 3);
    // The column count stays 2 although the merged title row holds one cell, so it cannot be used
    // as the cell count of a particular row.
    EXPECT_EQ(t.columnCount(), 2);
    EXPECT_EQ(t.cellText(2, 0), QStringLiteral("应收账款"));
    EXPECT_THROW(t.cellText(0, 1), OfficeError); // merged away
    EXPECT_EQ(doc->headerText(0), QStringLiteral("某某有限公司2023年度审计"));
    EXPECT_EQ(doc->footerText(0), QStringLiteral("第一行\n第二行"));
    EXPECT_EQ(doc->blocks().size(), 5); // 2 paragraphs, table, empty paragraph, conclusion
    EXPECT_EQ(doc->blocks()[2].tableRows[1][0].shading, QStringLiteral("FFFF00"));
    EXPECT_EQ(doc->blocks()[2].tableRows[0][0].span, 2);
    // LibreOffice refuses a part with two XML declarations
    for (const QString &part : doc->package().partNames())
        EXPECT_EQ(doc->package().readPart(part).count("<?xml"), 1) << part.toStdString();
}

// Comments are addressed by their current place in the list, not by a fixed handle. The test
// therefore checks the order of the list, the shift after a deletion, and that edits reach the
// intended comment.
TEST(Document, CommentsOverRunBoundariesAndTheirDeletion)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.docx"));
    auto doc = Document::create(path);
    // The first run is bold and the appended text is not, so the paragraph consists of two runs
    // that meet at offset 3, between 丙 and 丁.
    const int p = doc->appendParagraph(QStringLiteral("甲乙丙"), RunFormat{true, {}, {}, {}});
    doc->appendText(QStringLiteral("丁戊"));
    // ranges: inside one run, across the run boundary, the whole paragraph, empty
    const struct {
        // Offsets are half-open: {2, 4} takes characters 2 and 3, which are 丙 and 丁 from different
        // runs, while {3, 3} marks a bare position with no text.
        int start, end;
        QString covered;
    } cases[] = {{1, 2, QStringLiteral("乙")}, {2, 4, QStringLiteral("丙丁")}, {0, 5, QStringLiteral("甲乙丙丁戊")},
                 {3, 3, QString()}};
    // The ranges overlap and are added one after another to the same paragraph. The offsets stay
    // usable throughout because comment marks and split runs add no characters.
    for (const auto &c : cases)
        doc->addComment(TextRange::within(p, c.start, c.end), c.covered + QStringLiteral("注"));
    EXPECT_EQ(doc->paragraphText(p), QStringLiteral("甲乙丙丁戊")) << "splitting runs must not change the text";
    doc->save();
    doc = Document::open(path);
    QList<DocumentComment> list = doc->comments();
    ASSERT_EQ(list.size(), 4);
    // listed in the order of their place in the body
    EXPECT_EQ(list[0].coveredText, QStringLiteral("甲乙丙丁戊"));
    // Creation order was 乙, 丙丁, whole paragraph, empty. The list follows the start offsets 0, 1, 2
    // and 3 instead, so the comment made third comes first.
    EXPECT_EQ(list[1].coveredText, QStringLiteral("乙"));
    EXPECT_EQ(list[2].coveredText, QStringLiteral("丙丁"));
    EXPECT_EQ(list[3].coveredText, QString());
    EXPECT_EQ(list[2].text, QStringLiteral("丙丁注"));

    // The id has to be saved before the deletion, since the list is read anew below and the
    // comment is then no longer in it.
    const QByteArray gone = "w:commentRangeStart w:id=\"" + list[1].id.toUtf8() + "\"";
    // Deleting entry 1 moves 丙丁 from index 2 to index 1, so the two edits that follow reach that
    // comment. Its new text also shows in the comment over the whole paragraph, whose covered text
    // becomes 甲乙1,234.56戊. The empty comment lies inside the replaced range and still has to
    // survive, which gives three entries.
    doc->deleteComment(1);
    doc->setCoveredText(1, QStringLiteral("1,234.56"));
    doc->setCommentText(1, QStringLiteral("新公式"));
    doc->save();
    doc = Document::open(path);
    list = doc->comments();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].coveredText, QStringLiteral("甲乙1,234.56戊"));
    EXPECT_EQ(list[1].coveredText, QStringLiteral("1,234.56"));
    EXPECT_EQ(list[1].text, QStringLiteral("新公式"));
    EXPECT_EQ(doc->paragraphText(p), QStringLiteral("甲乙1,234.56戊"));
    EXPECT_FALSE(doc->package().readPart(QStringLiteral("word/document.xml")).contains(gone))
        << "marks of the deleted comment stay behind";
    EXPECT_THROW(doc->deleteComment(7), OfficeError);
}

TEST(Document, BookmarksAndHyperlinks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("b.docx"));
    auto doc = Document::create(path);
    const int p = doc->appendParagraph(QStringLiteral("标题：表头占位"));
    // Offsets 3 to 7 cover the placeholder 表头占位 after the three characters 标题：. Replacing the text
    // must leave the bookmark around the new words, so that it can be filled again later.
    doc->addBookmark(QStringLiteral("表头"), TextRange::within(p, 3, 7));
    doc->setBookmarkText(QStringLiteral("表头"), QStringLiteral("某公司-审计报告"));
    EXPECT_EQ(doc->paragraphText(p), QStringLiteral("标题：某公司-审计报告"));
    const auto r = doc->bookmarkRange(QStringLiteral("表头"));
    ASSERT_TRUE(r);
    EXPECT_EQ(doc->rangeText(*r), QStringLiteral("某公司-审计报告"));
    // An unknown name is an ordinary answer when asking for a range, which comes back empty, but
    // an error when writing, because there is no place to put the text.
    EXPECT_FALSE(doc->bookmarkRange(QStringLiteral("无此书签")));
    EXPECT_THROW(doc->setBookmarkText(QStringLiteral("无此书签"), QStringLiteral("x")), OfficeError);

    const int q = doc->appendParagraph(QStringLiteral("来源: 审计报告-资产负债表"));
    const QString book = dir.filePath(QStringLiteral("某公司-会计报表-报表.xlsx"));
    // Address and sub-address are passed in double quotes and are expected back without them. The
    // path also carries Chinese characters, which must survive being stored as a link target.
    doc->addHyperlink(TextRange::within(q, 4, 14), QLatin1Char('"') + book + QLatin1Char('"'),
                      QStringLiteral("\"资产负债表!r5c4\""));
    // This link has an empty address and names the bookmark made above, so it points inside the
    // document. It is added second but stands earlier in the paragraph, at 0 to 2 against 4 to 14,
    // and is therefore listed first.
    doc->addHyperlink(TextRange::within(q, 0, 2), QString(), QStringLiteral("表头"));
    doc->save();
    doc = Document::open(path);
    const auto links = doc->hyperlinks();
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0].text, QStringLiteral("来源"));
    EXPECT_EQ(links[0].address, QString());
    EXPECT_EQ(links[0].subAddress, QStringLiteral("表头"));
    EXPECT_EQ(links[1].text, QStringLiteral("审计报告-资产负债表"));
    EXPECT_EQ(links[1].address, book);
    EXPECT_EQ(links[1].subAddress, QStringLiteral("资产负债表!r5c4"));
    // Text inside links still belongs to the paragraph, so wrapping runs in hyperlinks leaves
    // offsets and text unchanged.
    EXPECT_EQ(doc->paragraphText(q), QStringLiteral("来源: 审计报告-资产负债表"));
}

TEST(Document, HeaderFooterOfFirstSectionAndPageNumberRestart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("h.docx"));
    auto doc = Document::create(path);
    doc->appendParagraph(QStringLiteral("正文"));
    doc->setHeaderText(0, QStringLiteral("页眉文字"));
    doc->setFooterText(0, QStringLiteral("页脚文字"));
    doc->restartPageNumbering(0, 6);
    // The value -1 selects the last section, here the sole one. The number goes into a paragraph
    // of its own after the footer text.
    doc->addPageNumber(-1);
    doc->save();

    doc = Document::open(path);
    EXPECT_EQ(doc->headerParagraphs(), QStringList{QStringLiteral("页眉文字")});
    // The second entry is the result text stored with the page field, not a computed page number.
    // It reads 1 although numbering starts at 6, so the start value has to be read separately with
    // pageNumberStart.
    EXPECT_EQ(doc->footerParagraphs(), (QStringList{QStringLiteral("页脚文字"), QStringLiteral("1")}));
    EXPECT_EQ(doc->pageNumberStart(0), 6);
    EXPECT_TRUE(doc->footerHasPageNumber(0));
    const QByteArray header = doc->package().readPart(QStringLiteral("word/header1.xml"));
    EXPECT_TRUE(header.contains(QStringLiteral("页眉文字").toUtf8()));
    const QByteArray footer = doc->package().readPart(QStringLiteral("word/footer1.xml"));
    // The footer must hold a PAGE field instruction; a plain digit would read the same through
    // footerParagraphs but would not change from page to page.
    EXPECT_TRUE(footer.contains("PAGE"));
    // setting again replaces instead of adding a second header part
    doc->setHeaderText(0, QString());
    doc->save();
    doc = Document::open(path);
    // Clearing the header leaves one empty paragraph instead of an empty list, so the header still
    // exists and holds no text.
    EXPECT_EQ(doc->headerParagraphs(), QStringList{QString()});
    EXPECT_FALSE(doc->package().hasPart(QStringLiteral("word/header2.xml")));
    EXPECT_EQ(doc->sectionCount(), 1);
    // The document has one section, so index 3 is out of range and has to throw instead of
    // creating sections or changing the last one.
    EXPECT_THROW(doc->restartPageNumbering(3, 1), OfficeError);
}

TEST(Document, RefusesWhatIsNotAWordDocument)
{
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("a.docx"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a zip");
    f.close();
    EXPECT_THROW(Document::open(text), OfficeError);
    EXPECT_THROW(Document::open(dir.filePath(QStringLiteral("missing.docx"))), OfficeError);
    const QString legacy = dir.filePath(QStringLiteral("旧.doc"));
    QFile old(legacy);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The leading bytes are padded with 504 zeros to a file of 512 bytes. Opening it must be told
    // apart from plain rubbish such as the text file above.
    old.write(QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0'));
    old.close();
    // A try block is used instead of EXPECT_THROW because the wording counts: the user has to
    // learn that the format is an old one. FAIL covers the case where nothing is thrown.
    try {
        Document::open(legacy);
        FAIL() << "a legacy document opened";
    } catch (const OfficeError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("旧格式"))) << e.message().toStdString();
    }
    try {
        Document::open(dir.filePath(QStringLiteral("missing.docx")));
    } catch (const OfficeError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("不存在")));
    }
}

// Adding a paragraph has to rewrite the main document part, but styles and header must come back
// with the same bytes, not merely with equivalent XML.
TEST(Document, UntouchedPartsStayByteIdentical)
{
    QTemporaryDir dir;
    const QString path = writeDraft(dir.filePath(QStringLiteral("d.docx")));
    QByteArray styles, header;
    {
        // The inner block ends the life of the first document before the file is opened again; the
        // byte arrays are declared outside so that they outlast it.
        auto doc = Document::open(path);
        styles = doc->package().readPart(QStringLiteral("word/styles.xml"));
        header = doc->package().readPart(QStringLiteral("word/header1.xml"));
        doc->appendParagraph(QStringLiteral("补充"));
        doc->save();
    }
    auto doc = Document::open(path);
    EXPECT_EQ(doc->package().readPart(QStringLiteral("word/styles.xml")), styles);
    EXPECT_EQ(doc->package().readPart(QStringLiteral("word/header1.xml")), header);
    EXPECT_EQ(doc->paragraphTexts().last(), QStringLiteral("补充"));
}

// Fixes the text form of a dump: a tag, a tab, then the fields, with paragraphs first, then
// comments, header and footer. Tabs and line breaks inside a text are written as \t and \n, so a
// record stays on one line and can be split at its tabs.
TEST(Document, DumpFormat)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.docx"));
    auto doc = Document::create(path);
    const int p = doc->appendParagraph(QStringLiteral("一\t二"));
    doc->addComment(TextRange::within(p, 0, 1), QStringLiteral("甲\n乙"));
    doc->setHeaderText(0, QStringLiteral("眉"));
    doc->setFooterText(0, QStringLiteral("脚"));
    EXPECT_EQ(dumpDocument(*doc), (QStringList{QStringLiteral("#p\t一\\t二"),
                                               QStringLiteral("#comment\t一\t甲\\n乙"), QStringLiteral("#header\t眉"),
                                               QStringLiteral("#footer\t脚")}));
}

TEST(Document, LibreOfficeReadsTheSameText)
{
    if (officeProgram().isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    QTemporaryDir dir;
    // The converted files are deleted with the directory unless AD_KEEP is set to a non-empty
    // value, which keeps them for inspection.
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("AD_KEEP"));
    const QString path = writeDraft(dir.filePath(QStringLiteral("lo.docx")));
    QString reason;
    // The filter string asks for UTF-8 output, which the decoding below relies on. An empty
    // returned path means that the conversion failed, and the reason then explains why.
    const QString txt = convertWithOffice(path, QStringLiteral("txt:Text (encoded):UTF8"), dir.path(), &reason);
    ASSERT_FALSE(txt.isEmpty()) << reason.toStdString();
    QFile f(txt);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    auto doc = Document::open(path);
    // Containment ignores order and layout, because a text export arranges table cells in its own
    // way. Empty paragraphs pass trivially, since an empty string is contained in any text.
    for (const QString &p : doc->paragraphTexts())
        EXPECT_TRUE(text.contains(p)) << p.toStdString();
    const auto pages = countPages(path, &reason);
    ASSERT_TRUE(pages) << reason.toStdString();
    EXPECT_EQ(*pages, 1);

    // LibreOffice keeps the comment on the phrase when it writes the file back
    QDir(dir.path()).mkdir(QStringLiteral("lo"));
    // The result goes to a directory of its own because source and target are both docx files, and
    // the source is to stay as it was.
    const QString back = convertWithOffice(path, QStringLiteral("docx:MS Word 2007 XML"), dir.filePath(QStringLiteral("lo")), &reason);
    ASSERT_FALSE(back.isEmpty()) << reason.toStdString();
    auto again = Document::open(back);
    ASSERT_EQ(again->comments().size(), 1);
    EXPECT_EQ(again->comments()[0].coveredText, QStringLiteral("期末余额"));
    EXPECT_EQ(again->comments()[0].text, QStringLiteral("---单格取数---\n科目：1122"));
    EXPECT_EQ(again->headerText(0), QStringLiteral("某某有限公司2023年度审计"));
    EXPECT_EQ(again->table(0).cellText(2, 1), QStringLiteral("1,200.00"));

    // and a file LibreOffice wrote takes our edits and reads back there
    const auto phrase = again->findText(QStringLiteral("差额待查"));
    ASSERT_TRUE(phrase);
    again->addComment(*phrase, QStringLiteral("第二条批注"));
    again->setHeaderText(0, QStringLiteral("新页眉"));
    again->restartPageNumbering(0, 6);
    again->addPageNumber(-1);
    // The save has to come before the next conversion, which reads the file at back from disk and
    // not the open document.
    again->save();
    QDir(dir.path()).mkdir(QStringLiteral("lo2"));
    const QString third = convertWithOffice(back, QStringLiteral("docx:MS Word 2007 XML"), dir.filePath(QStringLiteral("lo2")), &reason);
    ASSERT_FALSE(third.isEmpty()) << reason.toStdString();
    auto last = Document::open(third);
    ASSERT_EQ(last->comments().size(), 2);
    // The new comment covers 差额待查, which stands after 期末余额 in the same sentence, so it takes index
    // 1 and the first comment keeps index 0.
    EXPECT_EQ(last->comments()[1].coveredText, QStringLiteral("差额待查"));
    EXPECT_EQ(last->headerText(0), QStringLiteral("新页眉"));
    EXPECT_EQ(last->pageNumberStart(0), 6);
    EXPECT_TRUE(last->footerHasPageNumber(0));
}

namespace {
// Replaces the body of a fresh document with the given WordprocessingML.
QString withBody(const QTemporaryDir &dir, const QString &name, const QByteArray &bodyXml)
{
    const QString path = dir.filePath(name);
    // Starting from a saved empty document supplies the remaining parts of the package, so a test
    // has to write just the body content.
    Document::create(path)->save();
    auto pkg = OoxmlPackage::open(path);
    QByteArray doc = pkg->readPart(QStringLiteral("word/document.xml"));
    // The 8 is the length of the <w:body> tag, so the replacement begins right behind it. It ends
    // before <w:sectPr>, which keeps the section properties as the last element of the body.
    const int from = int(doc.indexOf("<w:body>")) + 8;
    const int to = int(doc.indexOf("<w:sectPr>"));
    doc.replace(from, to - from, bodyXml);
    pkg->writePart(QStringLiteral("word/document.xml"), doc);
    // Three comments with different roles: 7 is meant for a range over several paragraphs, 3 has
    // two paragraphs of its own, and 9 is never referred to by the body and holds the highest id.
    pkg->writePart(QStringLiteral("word/comments.xml"),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:comments xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                   "<w:comment w:id=\"7\" w:author=\"a\"><w:p><w:r><w:t>跨段</w:t></w:r></w:p></w:comment>"
                   "<w:comment w:id=\"3\" w:author=\"b\"><w:p><w:r><w:t>链接内</w:t></w:r></w:p><w:p><w:r><w:t>第二行</w:t></w:r></w:p></w:comment>"
                   "<w:comment w:id=\"9\" w:author=\"c\"><w:p><w:r><w:t>无引用</w:t></w:r></w:p></w:comment>"
                   "</w:comments>");
    // Writing the bytes is not enough: in an OOXML package a part also needs a content type, and
    // the main document must point to it by a relationship before readers can find it. The target
    // is relative to the word folder.
    pkg->setOverrideContentType(QStringLiteral("word/comments.xml"),
                                QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml"));
    pkg->addRelationship(QStringLiteral("word/document.xml"), rel::comments, QStringLiteral("comments.xml"));
    pkg->save();
    return path;
}
} // namespace

TEST(Document, ReadsWhatOtherEditorsWrite)
{
    QTemporaryDir dir;
    // The body mixes constructs that Document does not create in these tests. Inserted text counts
    // and deleted text does not; a tab and a break become \t and \n; a field gives its stored
    // result without its instruction; a content control is looked into; a nested table follows the
    // text of its outer cell; text in a text box is left out of the paragraph list.
    const QString path = withBody(dir, QStringLiteral("w.docx"),
        "<w:p><w:r><w:t>甲</w:t></w:r><w:commentRangeStart w:id=\"7\"/><w:ins w:id=\"1\"><w:r><w:t>新增</w:t></w:r></w:ins>"
        "<w:del w:id=\"2\"><w:r><w:delText>删去</w:delText></w:r></w:del><w:r><w:tab/><w:t>乙</w:t><w:br/><w:t>丙</w:t></w:r></w:p>"
        "<w:sdt><w:sdtPr/><w:sdtContent><w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> DATE </w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>2024-01-01</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"
        "<w:commentRangeEnd w:id=\"7\"/><w:r><w:commentReference w:id=\"7\"/></w:r></w:p></w:sdtContent></w:sdt>"
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>外</w:t></w:r></w:p><w:tbl><w:tr><w:tc><w:p><w:hyperlink w:anchor=\"x\">"
        "<w:commentRangeStart w:id=\"3\"/><w:r><w:t>内层</w:t></w:r><w:commentRangeEnd w:id=\"3\"/></w:hyperlink>"
        "<w:r><w:commentReference w:id=\"3\"/></w:r></w:p></w:tc></w:tr></w:tbl><w:p/></w:tc></w:tr></w:tbl>"
        "<w:p><w:r><w:drawing><wp:inline xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\">"
        "<w:txbxContent><w:p><w:r><w:t>文本框</w:t></w:r></w:p></w:txbxContent></wp:inline></w:drawing></w:r><w:fldSimple w:instr=\" PAGE \">"
        "<w:r><w:t>5</w:t></w:r></w:fldSimple></w:p>");
    auto doc = Document::open(path);
    EXPECT_EQ(doc->paragraphTexts(), (QStringList{QStringLiteral("甲新增\t乙\n丙"), QStringLiteral("2024-01-01"),
                                                  QStringLiteral("外"), QStringLiteral("内层"), QString(),
                                                  QStringLiteral("5")}));
    const auto comments = doc->comments();
    ASSERT_EQ(comments.size(), 2) << "a comment nothing refers to is not listed";
    // The range starts after 甲 in the first paragraph and ends in the second, inside the content
    // control. The paragraph boundary reads as a line break, just like the break element within
    // the first paragraph.
    EXPECT_EQ(comments[0].coveredText, QStringLiteral("新增\t乙\n丙\n2024-01-01"));
    EXPECT_EQ(comments[1].coveredText, QStringLiteral("内层"));
    EXPECT_EQ(comments[1].text, QStringLiteral("链接内\n第二行"));
    // A nested table counts as a table of its own and follows its outer one, so the inner table is
    // index 1.
    EXPECT_EQ(doc->tableCount(), 2);
    EXPECT_EQ(doc->table(1).cellText(0, 0), QStringLiteral("内层"));
    EXPECT_EQ(doc->hyperlinks().size(), 1);
    EXPECT_EQ(doc->hyperlinks()[0].subAddress, QStringLiteral("x"));

    // a comment over several paragraphs gets new text; ids of new comments do not clash
    doc->setCoveredText(0, QStringLiteral("替换"));
    // The new comment sits on 甲, the character before the replaced range. It therefore becomes
    // entry 0 and pushes the older comment, whose own text must be unchanged, to entry 1.
    doc->addComment(TextRange::within(0, 0, 1), QStringLiteral("新批注"));
    doc->save();
    doc = Document::open(path);
    EXPECT_EQ(doc->comments()[0].coveredText, QStringLiteral("甲"));
    EXPECT_EQ(doc->comments()[1].coveredText, QStringLiteral("替换"));
    EXPECT_EQ(doc->comments()[1].text, QStringLiteral("跨段"));
    // The new id is 10, one above 9, which belongs to the comment that is not listed. Ids must be
    // chosen from the comments part and not from the result of comments(), or a clash would be
    // possible.
    EXPECT_EQ(doc->comments()[0].id, QStringLiteral("10"));
}

TEST(Document, BrokenPartsAreReportedNotGuessed)
{
    QTemporaryDir dir;
    const QString path = withBody(dir, QStringLiteral("b.docx"), "<w:p><w:r><w:t>x</w:t></w:r></w:p>");
    auto pkg = OoxmlPackage::open(path);
    // The package layer has to store these unclosed tags as they are; the error is expected when
    // Document opens the file and parses the part.
    pkg->writePart(QStringLiteral("word/document.xml"), "<w:document><w:body><w:p>");
    pkg->save();
    EXPECT_THROW(Document::open(path), OfficeError);
    // a workbook is not a document
    auto book = OoxmlPackage::create(dir.filePath(QStringLiteral("b.xlsx")));
    book->writePart(QStringLiteral("xl/workbook.xml"), "<workbook/>");
    // The main relationship leads to a workbook, so the package itself opens normally and the
    // refusal has to come from checking what kind of main part it has.
    book->addRelationship(QString(), rel::officeDocument, QStringLiteral("xl/workbook.xml"));
    book->save();
    try {
        Document::open(dir.filePath(QStringLiteral("b.xlsx")));
        FAIL() << "a workbook opened as a document";
    } catch (const OfficeError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("不是 Word 文档")));
    }
}

TEST(Document, TablesAndParagraphsAtAPosition)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.docx"));
    auto doc = Document::create(path);
    doc->appendParagraph(QStringLiteral("前"));
    const int after = doc->appendParagraph(QStringLiteral("后"));
    // The third argument is the paragraph the table goes in front of. The table takes over index 1
    // with its six empty cells, and 后 moves from index 1 to 7.
    DocumentTable t = doc->addTable(2, 3, after);
    EXPECT_EQ(t.firstParagraph(), 1);
    // The line break makes two paragraphs in the cell, so the table now has seven and 后 moves on
    // to index 8. Format and alignment must apply to both paragraphs, which is checked on the
    // second one below.
    t.setCellText(0, 2, QStringLiteral("一\n二"), RunFormat{true, true, 12.0, {}}, Alignment::Right);
    EXPECT_EQ(doc->paragraphTexts(), (QStringList{QStringLiteral("前"), QString(), QString(), QStringLiteral("一"),
                                                  QStringLiteral("二"), QString(), QString(), QString(),
                                                  QStringLiteral("后")}));
    const int inserted = doc->insertParagraphBefore(0, QStringLiteral("标题"), RunFormat{true, {}, 20.0, QStringLiteral("黑体")},
                                                    Alignment::Center);
    EXPECT_EQ(inserted, 0);
    // With the title inserted at 0, the indexes are 0 标题, 1 前, 2 to 8 the cells and 9 后, so this
    // underlines the last paragraph.
    doc->formatParagraph(9, RunFormat{{}, true, {}, {}});
    doc->save();
    doc = Document::open(path);
    const auto blocks = doc->blocks();
    // Title, 前, table and 后 make four blocks. No empty paragraph follows the table here, since it
    // was placed before an existing one and not at the end.
    ASSERT_EQ(blocks.size(), 4);
    EXPECT_EQ(blocks[0].paragraph.alignment, Alignment::Center);
    ASSERT_EQ(blocks[0].paragraph.runs.size(), 1);
    EXPECT_TRUE(blocks[0].paragraph.runs[0].bold);
    EXPECT_EQ(blocks[0].paragraph.runs[0].fontSize, 20.0);
    EXPECT_TRUE(blocks[2].isTable);
    const CellView cell = blocks[2].tableRows[0][2];
    ASSERT_EQ(cell.paragraphs.size(), 2);
    EXPECT_EQ(cell.paragraphs[1].alignment, Alignment::Right);
    EXPECT_TRUE(cell.paragraphs[1].runs[0].underline);
    EXPECT_TRUE(blocks[3].paragraph.runs[0].underline);
    doc->deleteTable(0);
    EXPECT_EQ(doc->tableCount(), 0);
    EXPECT_EQ(doc->paragraphTexts(), (QStringList{QStringLiteral("标题"), QStringLiteral("前"), QStringLiteral("后")}));
    // A table needs at least one row and one column, and 64 columns is one more than Word allows.
    for (const auto &bad : {std::pair{0, 2}, std::pair{2, 0}, std::pair{2, 64}})
        EXPECT_THROW(doc->addTable(bad.first, bad.second), OfficeError);
    EXPECT_THROW(doc->addTable(1, 1, 99), OfficeError);
}

TEST(Document, ValuesAndTablesAtACommentAcrossReruns)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.docx"));
    auto doc = Document::create(path);
    const int p = doc->appendParagraph(QStringLiteral("期末余额：0.00元。明细如下"));
    // Offsets 5 to 9 are the four characters 0.00 after 期末余额：, so filling in a value leaves the
    // label and the unit around it.
    doc->addComment(TextRange::within(p, 5, 9), QStringLiteral("---单格取数---"));
    const int q = doc->appendParagraph(QStringLiteral("附表："));
    doc->addComment(TextRange::within(q, 0, 2), QStringLiteral("---列取数---"));
    doc->appendParagraph(QStringLiteral("结束"));

    // two runs of the same formulas: values replaced, one table at each place
    for (const QString value : {QStringLiteral("1,200.00"), QStringLiteral("3,400.50")}) {
        doc->setCoveredText(0, value);
        // The mark is fetched anew in each pass, because the document has been reopened and its
        // paragraphs may have moved since the last one.
        const TextRange mark = *doc->commentReference(1);
        // The first pass finds no table here. The second finds the one left by the first and
        // removes it before adding its own; without this step the tables would pile up with every
        // run.
        if (const auto old = doc->tableAt(mark))
            doc->deleteTable(*old);
        DocumentTable t = doc->addTableAt(mark, 2, 2);
        t.setCellText(1, 1, value);
        doc->save();
        doc = Document::open(path);
    }
    EXPECT_EQ(doc->comments()[0].coveredText, QStringLiteral("3,400.50"));
    EXPECT_EQ(doc->paragraphText(0), QStringLiteral("期末余额：3,400.50元。明细如下"));
    ASSERT_EQ(doc->tableCount(), 1);
    EXPECT_EQ(doc->table(0).cellText(1, 1), QStringLiteral("3,400.50"));
    EXPECT_EQ(doc->paragraphTexts().first(), QStringLiteral("期末余额：3,400.50元。明细如下"));
    EXPECT_EQ(doc->paragraphTexts().last(), QStringLiteral("结束"));

    // a place inside a paragraph splits it around the table
    const auto range = doc->commentRange(0);
    ASSERT_TRUE(range);
    EXPECT_EQ(doc->rangeText(*range), QStringLiteral("3,400.50"));
    // Offset 5 lies right after the colon. The label stays as paragraph 0, the single cell becomes
    // paragraph 1 and the rest of the sentence paragraph 2; the comment on the value moves along
    // with that second half.
    doc->addTableAt(TextRange::within(0, 5, 5), 1, 1);
    EXPECT_EQ(doc->paragraphText(0), QStringLiteral("期末余额："));
    EXPECT_EQ(doc->paragraphText(2), QStringLiteral("3,400.50元。明细如下"));
    EXPECT_EQ(doc->comments()[0].coveredText, QStringLiteral("3,400.50"));
    EXPECT_FALSE(doc->tableAt(TextRange::within(2, 3, 3)));
}

TEST(Document, BatchPrintStepsLeaveNoTrailingBreak)
{
    QTemporaryDir dir;
    QStringList papers;
    for (int i = 1; i <= 2; ++i) {
        papers << dir.filePath(QStringLiteral("p%1.docx").arg(i));
        auto d = Document::create(papers.last());
        // The line break in the text yields two paragraphs, so each paper contributes two entries
        // to the list checked below.
        d->appendParagraph(QStringLiteral("底稿%1\n第二段").arg(i));
        d->save();
    }
    auto doc = Document::create(dir.filePath(QStringLiteral("pldy.docx")));
    // A break follows each paper, the last one included, which would print an empty page at the
    // end. That is why removeLastPageBreak is called after the loop.
    for (const QString &p : papers) {
        doc->appendDocument(p);
        doc->appendPageBreak();
    }
    EXPECT_EQ(doc->pageBreakCount(), 2);
    EXPECT_TRUE(doc->removeLastPageBreak());
    EXPECT_EQ(doc->pageBreakCount(), 1);
    QStringList texts = doc->paragraphTexts();
    // Paragraphs without text, such as those holding a page break, are dropped to compare the
    // content alone. The check of the last paragraph reads the full list again for that reason.
    texts.removeAll(QString());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("底稿1"), QStringLiteral("第二段"), QStringLiteral("底稿2"),
                                  QStringLiteral("第二段")}));
    EXPECT_EQ(doc->paragraphTexts().last(), QStringLiteral("第二段")) << "the break's own paragraph goes too";
    EXPECT_TRUE(doc->removeLastPageBreak());
    // With no break left the call reports false and does not throw, so a caller need not count the
    // breaks first.
    EXPECT_FALSE(doc->removeLastPageBreak());
}

// Documents from elsewhere may lack any element: reading them never crashes
// and fails, if at all, with a message.
TEST(Document, ReadingSurvivesMissingElements)
{
    QTemporaryDir dir;
    const QString source = writeDraft(dir.filePath(QStringLiteral("src.docx")));
    QByteArray original;
    {
        auto pkg = OoxmlPackage::open(source);
        original = pkg->readPart(QStringLiteral("word/document.xml"));
    }
    pugi::xml_document base;
    ASSERT_TRUE(base.load_buffer(original.constData(), size_t(original.size())));
    // The list serves as a count of the elements, with the root at index 0. The loop starts at 1
    // and so leaves the root in place.
    QList<pugi::xml_node> all;
    for (pugi::xpath_node x : base.select_nodes("//*"))
        all << x.node();
    const QString path = dir.filePath(QStringLiteral("m.docx"));
    // drop each element in turn (with its subtree) and read what is left
    for (int i = 1; i < all.size(); ++i) {
        // Removing a node changes the tree, so each round works on a new copy. Node handles belong
        // to their own tree, hence the second query; the same query on an equal tree gives the
        // same order, so i names the same element.
        pugi::xml_document copy;
        copy.reset(base);
        QList<pugi::xml_node> nodes;
        for (pugi::xpath_node x : copy.select_nodes("//*"))
            nodes << x.node();
        nodes[i].parent().remove_child(nodes[i]);
        // QFile::copy does not overwrite an existing file, so without the removal later rounds
        // would go on with the file left by the previous one.
        QFile::remove(path);
        QFile::copy(source, path);
        {
            auto pkg = OoxmlPackage::open(path);
            pkg->storeXml(QStringLiteral("word/document.xml"), copy);
            pkg->save();
        }
        // Both outcomes are accepted, a successful read or an OfficeError. An exception of another
        // type passes the handler and fails the test, and a crash ends it.
        try {
            auto doc = Document::open(path);
            dumpDocument(*doc);
            doc->blocks();
            doc->hyperlinks();
            doc->bookmarkNames();
            for (int c = 0; c < doc->comments().size(); ++c) {
                doc->commentRange(c);
                doc->setCoveredText(c, QStringLiteral("值"));
            }
            // The removed element may have been the body or an ancestor of the text, in which case
            // there is no paragraph to attach a comment to.
            if (doc->paragraphCount() > 0)
                doc->addComment(TextRange::within(0, 0, 0), QStringLiteral("注"));
            doc->setHeaderText(0, QStringLiteral("眉"));
            doc->save();
            // Reading once more checks that edits to an incomplete document have not produced a
            // file that breaks the reader.
            Document::open(path)->paragraphTexts();
        } catch (const OfficeError &) {
        }
    }
}

TEST(Document, OnlyTheFirstSectionTakesNewHeaders)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.docx"));
    auto doc = Document::create(path);
    doc->appendParagraph(QStringLiteral("第一节"));
    doc->setHeaderText(0, QStringLiteral("原页眉"));
    doc->setFooterText(0, QStringLiteral("原页脚"));
    // The break takes an empty paragraph of its own, which is why the final list has an empty
    // entry between the two texts.
    doc->appendSectionBreak();
    doc->appendParagraph(QStringLiteral("第二节"));
    ASSERT_EQ(doc->sectionCount(), 2);
    EXPECT_EQ(doc->headerText(1), QStringLiteral("原页眉")) << "a new section keeps the headers";

    // Section 1 shows the same header and footer at this point. Changing section 0 must not reach
    // it, even though it received them from there.
    doc->setHeaderText(0, QStringLiteral("新页眉"));
    doc->setFooterText(0, QString());
    doc->restartPageNumbering(0, 6);
    doc->save();
    doc = Document::open(path);
    EXPECT_EQ(doc->headerText(0), QStringLiteral("新页眉"));
    EXPECT_EQ(doc->footerText(0), QString());
    EXPECT_EQ(doc->headerText(1), QStringLiteral("原页眉"));
    EXPECT_EQ(doc->footerText(1), QStringLiteral("原页脚"));
    EXPECT_EQ(doc->pageNumberStart(0), 6);
    // A section without a restart returns an empty value instead of a number, and the setting of
    // section 0 must not spread to it.
    EXPECT_FALSE(doc->pageNumberStart(1));
    EXPECT_EQ(doc->paragraphTexts(), (QStringList{QStringLiteral("第一节"), QString(), QStringLiteral("第二节")}));
    // the page number goes to the last section's footer only
    doc->addPageNumber(-1);
    EXPECT_TRUE(doc->footerHasPageNumber(1));
    EXPECT_FALSE(doc->footerHasPageNumber(0));
}
