#pragma once
// A Word document (.docx) edited in place: body paragraphs and runs, tables,
// bookmarks, comments, hyperlinks, page breaks, headers and footers, page
// numbers and the insertion of another document. Parts that are not changed
// stay byte-identical in the package.

#include "platform/office/ooxml_package.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include <pugixml.hpp>

namespace ad::office {

enum class Alignment { Left = 0, Center = 1, Right = 2, Justify = 3 };

// Character formatting applied to runs; unset members leave the run alone.
struct RunFormat {
    std::optional<bool> bold;
    std::optional<bool> underline;
    std::optional<double> fontSize; // points
    QString fontName;               // empty: unchanged
};

// A stretch of body text. Paragraphs are counted over the whole body in
// reading order, the paragraphs inside table cells included (as in dump());
// offsets count characters of the paragraph's text.
struct TextRange {
    int firstParagraph = -1;
    int start = 0;
    int lastParagraph = -1;
    int end = 0;

    static TextRange within(int paragraph, int start, int end) { return {paragraph, start, paragraph, end}; }
    bool isValid() const { return firstParagraph >= 0 && lastParagraph >= firstParagraph; }
};

struct DocumentComment {
    QString id;          // w:id in the package
    QString author;
    QString text;        // paragraphs joined by "\n"
    QString coveredText; // body text between the comment's range marks
    int paragraph = -1;  // body paragraph where the covered range starts
};

struct DocumentHyperlink {
    QString text;
    QString address;    // file or URL; empty for a place inside this document
    QString subAddress; // place inside the target (bookmark, "Sheet!A1" …)
    int paragraph = -1;
};

// Read view of the body for display.
struct RunView {
    QString text;
    bool bold = false;
    bool underline = false;
    double fontSize = 0; // points, 0 = style default
    bool commented = false;
};

struct ParagraphView {
    int index = -1;       // body paragraph number
    int headingLevel = 0; // 1..9 for headings, 0 otherwise
    Alignment alignment = Alignment::Left;
    QList<RunView> runs;
    QString text() const;
};

struct CellView {
    QList<ParagraphView> paragraphs;
    int span = 1;
    QString shading; // RRGGBB or empty
};

struct BlockView {
    bool isTable = false;
    ParagraphView paragraph;           // when !isTable
    QList<QList<CellView>> tableRows;  // when isTable
};

class Document;

// A table of the document. The handle stays valid while the table exists.
class DocumentTable {
public:
    int rowCount() const;
    int columnCount() const;
    QString cellText(int row, int column) const; // 0-based
    // Replaces the cell's content; "\n" starts a new paragraph in the cell.
    void setCellText(int row, int column, const QString &text, const RunFormat &format = {},
                     std::optional<Alignment> alignment = {});
    // The look of the cell's text (font, size, colour, bold …) as the
    // properties of its first run, else of its paragraph mark; "" when it has
    // none. Opaque: handed back to setCellLook, of this or another table.
    QString cellLook(int row, int column) const;
    // The look of every cell, row by row.
    QVector<QStringList> cellLooks() const;
    // Gives every run and paragraph mark of the cell that look.
    void setCellLook(int row, int column, const QString &look);
    // Merges all cells of the row into its first cell (keeping its text).
    void mergeRow(int row);
    // Background of every cell of the row, "RRGGBB" (e.g. "FFFF00" yellow).
    void shadeRow(int row, const QString &color);
    void formatRow(int row, const RunFormat &format, std::optional<Alignment> alignment = {});
    // Body paragraph number of the first paragraph in the table.
    int firstParagraph() const;
    // The table's title (its alternative-text caption), "" when none.
    QString title() const;
    void setTitle(const QString &title);

private:
    friend class Document;
    DocumentTable(Document *doc, pugi::xml_node tbl) : m_doc(doc), m_tbl(tbl) {}
    pugi::xml_node cell(int row, int column) const;
    Document *m_doc;
    pugi::xml_node m_tbl;
    mutable QList<pugi::xml_node> m_rows;
};

class Document {
public:
    // Throws OfficeError (Chinese message) when the file is missing, not a
    // zip package or not a Word document.
    static std::unique_ptr<Document> open(const QString &path);
    // A new blank A4 document that save() writes to path.
    static std::unique_ptr<Document> create(const QString &path);
    ~Document();

    QString path() const { return m_package->path(); }
    // Identity of the open document (the caption of its window); by default
    // the file name.
    QString caption() const { return m_caption; }
    void setCaption(const QString &caption) { m_caption = caption; }
    bool isSaved() const { return m_saved; }
    void setSaved(bool saved) { m_saved = saved; }
    void save();
    void saveAs(const QString &path);
    // Reads the file again (after another program changed it), dropping
    // what was changed here. Throws OfficeError; then nothing changed.
    void reload();

    // ---- body text
    int paragraphCount() const;
    QString paragraphText(int paragraph) const;
    QStringList paragraphTexts() const;
    QString text() const; // paragraphs joined by "\n"
    std::optional<TextRange> findText(const QString &phrase, int fromParagraph = 0) const;
    QString rangeText(const TextRange &range) const;

    // Appends a paragraph at the end of the body; returns its number. Each
    // "\r" or "\n" in text starts a further paragraph of the same look.
    int appendParagraph(const QString &text, const RunFormat &format = {},
                        Alignment alignment = Alignment::Left, const QString &styleId = {});
    // Appends text to the end of the content: "\r" or "\n" end a paragraph
    // (the new paragraph keeps the formatting of the one it follows).
    void appendText(const QString &text);
    // Inserts a new paragraph (several for a text with line breaks) before
    // the given one, of the body or of a table cell; returns the number of
    // the first new paragraph.
    int insertParagraphBefore(int paragraph, const QString &text, const RunFormat &format = {},
                              Alignment alignment = Alignment::Left);
    void setAlignment(int paragraph, Alignment alignment);
    void formatParagraph(int paragraph, const RunFormat &format);
    // Replaces the text of a range inside one paragraph; the new text takes
    // the formatting of the range's first run. Returns the new range.
    TextRange replaceText(const TextRange &range, const QString &text);
    void appendPageBreak();
    // Removes the last page break of the body (with its paragraph when
    // nothing else is left in it); false when there is none.
    bool removeLastPageBreak();
    int pageBreakCount() const;

    // ---- tables
    int tableCount() const;
    DocumentTable table(int index);
    // Adds a rows×columns grid table before the given top-level paragraph,
    // or at the end when paragraph is -1.
    DocumentTable addTable(int rows, int columns, int beforeParagraph = -1);
    // Adds a table at a place in the text: before its paragraph at offset 0,
    // after it at the paragraph's end, else between the two halves of the
    // split paragraph.
    DocumentTable addTableAt(const TextRange &at, int rows, int columns);
    // The table addTableAt() put at that place, if it is still there.
    std::optional<int> tableAt(const TextRange &at) const;
    void deleteTable(int index);

    // ---- bookmarks
    QStringList bookmarkNames() const;
    std::optional<TextRange> bookmarkRange(const QString &name) const;
    void addBookmark(const QString &name, const TextRange &range);
    // Replaces the text the bookmark covers; the bookmark then covers the new text.
    void setBookmarkText(const QString &name, const QString &text);

    // ---- comments, in the order of their place in the body
    QList<DocumentComment> comments() const;
    QString addComment(const TextRange &range, const QString &text, const QString &author = {});
    void deleteComment(int index);
    // The text the comment covers, and the place of its mark in the body.
    std::optional<TextRange> commentRange(int index) const;
    std::optional<TextRange> commentReference(int index) const;
    void setCommentText(int index, const QString &text);
    // Replaces the body text the comment covers, keeping the comment on it.
    void setCoveredText(int index, const QString &text);

    // ---- hyperlinks
    QList<DocumentHyperlink> hyperlinks() const;
    void addHyperlink(const TextRange &range, const QString &address, const QString &subAddress = {});

    // ---- sections, headers, footers, page numbers
    int sectionCount() const;
    // Ends the current section at the end of the body; the new section
    // starts on a new page with the same page set-up, headers and footers.
    void appendSectionBreak();
    // Text of the primary header or footer of a section (paragraphs joined by
    // "\n"); setting it replaces the whole header or footer.
    QString headerText(int section = 0) const;
    QString footerText(int section = 0) const;
    void setHeaderText(int section, const QString &text);
    void setFooterText(int section, const QString &text);
    // Every header and footer paragraph, part by part in section order.
    QStringList headerParagraphs() const;
    QStringList footerParagraphs() const;
    void restartPageNumbering(int section, int start);
    std::optional<int> pageNumberStart(int section) const;
    // Adds a paragraph with a PAGE field to the section's primary footer.
    void addPageNumber(int section, Alignment alignment = Alignment::Center);
    bool footerHasPageNumber(int section) const;
    // The page count an editor stored in the document's properties.
    std::optional<int> storedPageCount() const;

    // ---- other documents
    // Appends the body of another .docx at the end, carrying over the
    // styles, numbering, comments and related parts it uses.
    void appendDocument(const QString &path);

    // Read view for display.
    QList<BlockView> blocks() const;

    OoxmlPackage &package() { return *m_package; }

private:
    friend class DocumentTable;
    struct Part {
        std::shared_ptr<pugi::xml_document> xml;
        bool dirty = false;
    };
    Document() = default;
    void load();
    void touch(pugi::xml_document *doc);
    pugi::xml_document *part(const QString &name) const;
    pugi::xml_node body() const;
    QList<pugi::xml_node> paragraphNodes() const;
    pugi::xml_node paragraphNode(int paragraph) const;
    int paragraphIndexOf(pugi::xml_node p) const;
    QList<pugi::xml_node> sectionNodes() const;
    pugi::xml_node sectionNode(int section) const;
    pugi::xml_document &commentsXml(bool create);
    pugi::xml_document *headerFooterPart(int section, bool header, bool create);
    bool sharedWithOtherSection(pugi::xml_node section, const char *refName, const QString &partName) const;
    QString headerFooterText(int section, bool header) const;
    void setHeaderFooterText(int section, bool header, const QString &text);
    QStringList headerFooterParagraphs(bool header) const;
    int nextMarkId() const;
    int textWidthTwips() const;
    QString freePartName(const QString &prefix, const QString &suffix) const;
    pugi::xml_node buildTable(pugi::xml_node parent, pugi::xml_node before, int rows, int columns);
    QMap<QString, int> headingLevels() const;

    std::unique_ptr<OoxmlPackage> m_package;
    QString m_mainPart;
    QString m_caption;
    bool m_saved = true;
    mutable QMap<QString, Part> m_parts;
};

// Writes OUT as the first file followed by each further file, each starting
// on a new page (the join of batch printing). With a base, OUT starts as a
// copy of the base and every file is appended to it.
void joinDocuments(const QString &out, const QStringList &files, const QString &base = {});

// The dump of adtool: "#p\ttext" per body paragraph, "#comment\tcovered\ttext"
// per comment, "#link\ttext\taddress\tsub-address" per hyperlink,
// "#header\ttext" and "#footer\ttext" per header and footer
// paragraph; line breaks inside a field are written as "\n".
QStringList dumpDocument(const Document &doc);

} // namespace ad::office
