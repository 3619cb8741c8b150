#pragma once
// Spreadsheet workbooks (.xlsx) edited in place: sheets, cells, formulas,
// styles, merged cells, comments, hyperlinks, defined names and page set-up.
// Parts the caller does not change are written back untouched.

#include "platform/office/cell_ref.h"
#include "platform/office/ooxml_package.h"

#include <QColor>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QVector>

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ad::office {

class StyleTable;
class Workbook;
class FormulaEngine;

struct CellValue {
    enum Type { Empty, Number, Text, Boolean, Error };
    Type type = Empty;
    double number = 0;
    QString text; // the text, or the error code ("#DIV/0!")

    static CellValue fromNumber(double v) { return {Number, v, {}}; }
    static CellValue fromText(const QString &t) { return {Text, 0, t}; }
    static CellValue fromBool(bool b) { return {Boolean, b ? 1.0 : 0.0, {}}; }
    static CellValue error(const QString &code) { return {Error, 0, code}; }
    bool isEmpty() const { return type == Empty; }
    // Plain text: numbers with up to 15 significant digits, TRUE/FALSE.
    QString toString() const;
    bool operator==(const CellValue &o) const
    {
        return type == o.type && number == o.number && text == o.text;
    }
};

// The error codes a cell may hold, in ERROR.TYPE's order, and whether a
// text is one of them (whatever its case).
const QStringList &errorCodes();
bool isErrorCode(const QString &t);

// A figure in the spreadsheet's General form, as a formula turns it into
// text: 15 significant digits, and from 1E+15 on the short scientific form.
QString generalText(double x);

// Characters XML cannot hold (control characters from client data) are
// written as _xHHHH_, as spreadsheet files do, and read back.
QString encodeXmlString(const QString &text);
QString decodeXmlString(const QString &text);

// Excel date serial (1900 system) ⇄ date.
double dateToSerial(const QDate &d);
QDate serialToDate(double serial);

struct Cell {
    CellValue value;          // the stored value, or a formula's last result
    QString formula;          // A1 form without "="; empty when none
    QString arrayRef;         // range of an array formula
    int style = 0;            // index into the workbook's cell formats
    int sharedString = -1;    // index of the unchanged shared string
    QByteArray richText;      // inner XML of a rich shared string
};

// The cells of a row, sorted by column, kept in one block of memory with
// the interface of a map from column to cell. Sheets are read and mostly
// written left to right, so inserts append; a node per cell made opening a
// large paper cost more in the allocator than in parsing its XML. As with a
// vector, inserting or erasing a cell moves the later cells of the row:
// references into a row do not outlive a change of that row.
class RowCells {
public:
    using value_type = std::pair<int, Cell>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;
    using reverse_iterator = std::vector<value_type>::reverse_iterator;
    using const_reverse_iterator = std::vector<value_type>::const_reverse_iterator;

    iterator begin() { return m_cells.begin(); }
    iterator end() { return m_cells.end(); }
    const_iterator begin() const { return m_cells.begin(); }
    const_iterator end() const { return m_cells.end(); }
    reverse_iterator rbegin() { return m_cells.rbegin(); }
    reverse_iterator rend() { return m_cells.rend(); }
    const_reverse_iterator rbegin() const { return m_cells.rbegin(); }
    const_reverse_iterator rend() const { return m_cells.rend(); }

    bool empty() const { return m_cells.empty(); }
    size_t size() const { return m_cells.size(); }
    void clear() { m_cells.clear(); }
    void reserve(size_t n) { m_cells.reserve(n); }

    iterator lower_bound(int col) { return begin() + (lowerBound(col) - m_cells.cbegin()); }
    const_iterator lower_bound(int col) const { return lowerBound(col); }
    iterator upper_bound(int col) { return begin() + (upperBound(col) - m_cells.cbegin()); }
    const_iterator upper_bound(int col) const { return upperBound(col); }
    iterator find(int col)
    {
        auto it = lower_bound(col);
        return it != end() && it->first == col ? it : end();
    }
    const_iterator find(int col) const
    {
        auto it = lower_bound(col);
        return it != end() && it->first == col ? it : end();
    }
    bool contains(int col) const { return find(col) != end(); }
    size_t count(int col) const { return contains(col) ? 1 : 0; }

    // Inserts unless the column holds a cell already.
    std::pair<iterator, bool> emplace(int col, Cell cell)
    {
        auto it = lower_bound(col);
        if (it != end() && it->first == col)
            return {it, false};
        return {m_cells.emplace(it, col, std::move(cell)), true};
    }
    std::pair<iterator, bool> try_emplace(int col, Cell cell) { return emplace(col, std::move(cell)); }
    std::pair<iterator, bool> insert_or_assign(int col, Cell cell)
    {
        auto [it, added] = emplace(col, Cell());
        it->second = std::move(cell);
        return {it, added};
    }
    // With the hint end(), a cell right of the others is appended at once.
    iterator insert_or_assign(const_iterator hint, int col, Cell cell)
    {
        if (hint == m_cells.cend() && (m_cells.empty() || m_cells.back().first < col)) {
            m_cells.emplace_back(col, std::move(cell));
            return end() - 1;
        }
        return insert_or_assign(col, std::move(cell)).first;
    }
    Cell &operator[](int col) { return emplace(col, Cell()).first->second; }

    iterator erase(const_iterator it) { return m_cells.erase(it); }
    iterator erase(const_iterator first, const_iterator last) { return m_cells.erase(first, last); }
    size_t erase(int col)
    {
        auto it = find(col);
        if (it == end())
            return 0;
        m_cells.erase(it);
        return 1;
    }

private:
    const_iterator lowerBound(int col) const
    {
        return std::lower_bound(m_cells.cbegin(), m_cells.cend(), col,
                                [](const value_type &c, int k) { return c.first < k; });
    }
    const_iterator upperBound(int col) const
    {
        return std::upper_bound(m_cells.cbegin(), m_cells.cend(), col,
                                [](int k, const value_type &c) { return k < c.first; });
    }

    std::vector<value_type> m_cells;
};

struct Row {
    RowCells cells;
    QVector<QPair<QString, QString>> attributes; // ht, customHeight, hidden, s …
};

// A stretch of a comment's text in a font colour (ColorIndex), counted in
// characters of the text as stored.
struct CommentColour {
    int start = 0;
    int length = 0;
    int colorIndex = 0;
    bool operator==(const CommentColour &) const = default;
};

struct Comment {
    CellPos pos;
    QString author;
    QString text; // lines separated by "\n"
    bool visible = false;
    int width = 0;  // size of the shown box in points; 0 = default
    int height = 0;
    QVector<CommentColour> colours; // stretches in colour, in text order
};

struct Hyperlink {
    CellRange ref;
    QString target;   // external file or address; empty for a place in the workbook
    QString location; // "'Sheet'!A1" for a place in the workbook
    QString display;
    QString tooltip;
};

struct HeaderFooterText {
    QString left, centre, right;
    bool operator==(const HeaderFooterText &) const = default;
};

// A cell format resolved for display and comparison.
struct CellStyle {
    QString numberFormat = "General";
    QString fontName;
    double fontSize = 11;
    bool bold = false, italic = false, underline = false;
    QColor fontColor;  // invalid = automatic
    QColor fill;       // invalid = none
    QString hAlign;    // "", "left", "center", "right", "centerContinuous", …
    QString vAlign;    // "", "top", "center", "bottom"
    bool wrap = false;
    QString border[4]; // left, right, top, bottom: "", "thin", "medium", …
    QColor borderColor[4];
};

// The colour of a spreadsheet ColorIndex (1 black, 2 white, 3 red, …, 56);
// invalid for an index outside 1–56.
QColor excelColorIndex(int colorIndex);

enum BorderEdge { LeftEdge = 1, RightEdge = 2, TopEdge = 4, BottomEdge = 8, AllEdges = 15 };

class Worksheet : public QObject {
    Q_OBJECT
public:
    Workbook &workbook() const { return *m_book; }
    QString name() const { return m_name; }
    int index() const;
    // A chart sheet (a sheet of the workbook that holds no cells).
    bool isChartSheet() const { return m_part.contains(QLatin1String("chartsheets/")); }

    // ---- cells (1-based rows and columns)
    const Cell *cell(int row, int col) const;
    CellValue value(int row, int col) const;   // a formula's current result
    QString displayText(int row, int col) const; // value with the cell's number format
    QString formula(int row, int col) const;   // "=SUM(A1:A3)", or empty
    QString formulaR1C1(int row, int col) const;
    void setValue(int row, int col, const CellValue &v);
    void setNumber(int row, int col, double v) { setValue(row, col, CellValue::fromNumber(v)); }
    void setText(int row, int col, const QString &t) { setValue(row, col, CellValue::fromText(t)); }
    void setBoolean(int row, int col, bool b) { setValue(row, col, CellValue::fromBool(b)); }
    // Stores the serial number and, unless the cell shows dates already, "yyyy-mm-dd".
    void setDate(int row, int col, const QDate &d);
    // Text typed by a user: "=…" is a formula, a number stays a number.
    void setInput(int row, int col, const QString &input);
    void setFormula(int row, int col, const QString &formula);      // "=…" or without "="
    void setFormulaR1C1(int row, int col, const QString &formula);
    void clearCell(int row, int col);
    // Writes a block of values (rows, then columns) from (row, col) on.
    void setValues(int row, int col, const QVector<QVector<CellValue>> &values);
    // Empty range (0,0) when the sheet holds no cells.
    CellRange usedRange() const;
    const std::map<int, Row> &rows() const;

    // ---- formats
    CellStyle style(int row, int col) const;
    void setNumberFormat(const CellRange &r, const QString &code);
    void setBold(const CellRange &r, bool bold);
    void setAlignment(const CellRange &r, const QString &horizontal, const QString &vertical);
    void setWrap(const CellRange &r, bool wrap);
    void setFillColor(const CellRange &r, const QColor &color); // invalid = no fill
    void setBorder(const CellRange &r, int edges, const QString &style, const QColor &color = {});
    // Borders drawn round the outside of a range only.
    void setOutline(const CellRange &r, const QString &style);

    QList<CellRange> mergedRanges() const;
    void merge(const CellRange &r);
    void unmerge(const CellRange &r);
    // The merged range a cell lies in, if any.
    std::optional<CellRange> mergedRangeAt(int row, int col) const;

    double columnWidth(int col) const; // in characters; default when not set
    void setColumnWidth(int col, double width);
    // Fits the column to its widest shown text (on a sheet the system
    // builds: it may narrow the column).
    void autofitColumn(int col);
    // Widens the column so that its widest shown text fits, never narrows
    // it: writing into a paper keeps the widths its author chose.
    void widenToFit(int col);
    double defaultColumnWidth() const;
    double rowHeight(int row) const; // points; default when not set

    // ---- rows and columns moving the cells below or right of them
    void insertRows(int at, int count);
    void deleteRows(int at, int count);
    void insertColumns(int at, int count);
    void deleteColumns(int at, int count);
    // Copies (row, col) to (row + 1, col), moving relative references.
    void fillDown(int row, int col);

    // ---- comments, in the order of their cells (row by row)
    QList<Comment> comments() const;
    std::optional<Comment> comment(int row, int col) const;
    void setComment(int row, int col, const QString &text, const QString &author = {});
    void deleteComment(int row, int col);
    void setCommentVisible(int row, int col, bool visible);
    void setCommentSize(int row, int col, int width, int height);
    // Colours stretches of the comment's text; overlapping stretches take
    // the later colour. setComment() clears them.
    void setCommentColours(int row, int col, const QVector<CommentColour> &colours);

    // ---- hyperlinks
    QList<Hyperlink> hyperlinks() const;
    void addHyperlinkToFile(int row, int col, const QString &file, const QString &display = {});
    void addHyperlinkToCell(int row, int col, const QString &sheet, const QString &cell,
                            const QString &display = {});
    // A link to a place (subAddress, "Sheet!A1") inside another file; the
    // cell shows display.
    void addHyperlink(int row, int col, const QString &file, const QString &subAddress, const QString &display);

    // ---- page set-up
    HeaderFooterText header() const;
    HeaderFooterText footer() const;
    void setHeader(const HeaderFooterText &h);
    void setFooter(const HeaderFooterText &f);
    int firstPageNumber() const; // 0 = automatic
    void setFirstPageNumber(int n);

    // Splits tab-separated lines (CR LF, LF or CR) into cells from (row, col)
    // on; numbers stay numbers. Returns the range filled.
    CellRange pasteText(int row, int col, const QString &text);
    // The shown texts of a range, TAB between cells and CR LF after each row.
    QString copyText(const CellRange &range) const;

    // Whole-sheet operations.
    // Clears every cell: values, formulas, formats, comments, merges and
    // links; column widths stay.
    void clearAll();
    // Replaces this sheet's cells by those of another sheet, of this or
    // another workbook, as pasting all cells does: values, formulas, formats,
    // comments, merges, row heights and column widths.
    void copyCellsFrom(const Worksheet &source);
    // Font size of every cell, row and column format of the sheet.
    void setFontSizeAll(double points);
    // Copies the cells of column from, rows first to last, into column to,
    // as pasting a column does: values, formats, and formulas with their
    // relative references moved; comments are not copied.
    void copyColumnCells(int from, int to, int firstRow, int lastRow);

    // The sheet's active cell (kept in the file's sheet view).
    CellPos activeCell() const
    {
        ensureLoaded();
        return m_activeCell;
    }
    void setActiveCell(CellPos p);

signals:
    void changed();
    void activeCellChanged(ad::office::CellPos cell);

private:
    friend class Workbook;
    friend class FormulaEngine;
    Worksheet(Workbook *book, const QString &name, const QString &part);
    void ensureLoaded() const;
    void load();
    void loadComments();
    void saveTo(OoxmlPackage &pkg);
    void writeSheetData(QByteArray &out);
    void saveComments(OoxmlPackage &pkg);
    void touchCells();
    void touchDom();
    Cell &cellRef(int row, int col);
    void applyStyle(const CellRange &r, const std::function<int(int)> &restyle);
    pugi::xml_node root() const;
    pugi::xml_node child(const char *name, bool create);
    void writeMerges();
    void readCols();
    void writeCols();
    // Width the column's widest shown text needs; 0 when it has none.
    double fittedWidth(int col) const;
    void moveCells(bool rows, int at, int count);
    void renameRefsTo(const QString &oldName, const QString &newName);
    void cutRefsTo(const QString &sheetName);
    void writeHeaderFooter(const char *element, const HeaderFooterText &t);
    void placeHyperlink(const Hyperlink &link, bool showDisplay);
    HeaderFooterText readHeaderFooter(const char *element) const;

    Workbook *m_book;
    QString m_name;
    QString m_part;
    bool m_loaded = false;
    std::unique_ptr<pugi::xml_document> m_doc;
    std::map<int, Row> m_rows;
    QList<CellRange> m_merges;
    std::map<int, QVector<QPair<QString, QString>>> m_cols; // per column: attributes besides min/max
    QList<Comment> m_comments;
    QString m_commentsPart, m_vmlPart;
    QList<Hyperlink> m_hyperlinks;
    bool m_hyperlinksLoaded = false;
    CellPos m_activeCell{1, 1};
    bool m_cellsDirty = false, m_domDirty = false, m_commentsDirty = false, m_activeDirty = false;
    bool m_hyperlinksDirty = false;
};

struct DefinedName {
    QString name;
    QString ref;         // "打印目录!$A$1:$B$20"
    int localSheet = -1; // sheet index for a sheet-level name
    bool hidden = false;
    QString comment;     // the name's note, kept in the file
};

class Workbook : public QObject {
    Q_OBJECT
public:
    // Opens a workbook; throws OfficeError with a Chinese message.
    static std::unique_ptr<Workbook> open(const QString &path);
    // A new workbook with one empty sheet, written to path on save().
    static std::unique_ptr<Workbook> create(const QString &path, const QString &firstSheet = "Sheet1");
    ~Workbook() override;

    QString path() const;
    QString fileName() const;

    int sheetCount() const { return int(m_sheets.size()); }
    Worksheet *sheet(int index) const; // 0-based; nullptr when out of range
    Worksheet *sheet(const QString &name) const; // case-insensitive
    // Adds after the last sheet; an empty name picks "SheetN".
    Worksheet *addSheet(const QString &name = {});
    // Adds a sheet at index (0 = first); the sheet at index and later move right.
    Worksheet *insertSheet(int index, const QString &name = {});
    void deleteSheet(int index);
    void renameSheet(int index, const QString &name);
    void moveSheet(int from, int to);
    // Copies a sheet after the last sheet of dest (which may be this workbook)
    // with its formats, comments and merged cells; returns the copy.
    Worksheet *copySheet(int index, Workbook &dest, const QString &newName = {});
    // Chinese message when name is not a valid new sheet name, else empty.
    QString checkSheetName(const QString &name, const Worksheet *except = nullptr) const;

    int activeSheetIndex() const { return m_activeSheet; }
    Worksheet *activeSheet() const { return sheet(m_activeSheet); }
    void setActiveSheet(int index);

    QList<DefinedName> definedNames() const;
    void setDefinedName(const QString &name, const QString &ref, int localSheet = -1);
    // Sets the name with its hidden flag and note.
    void setDefinedName(const DefinedName &name);
    void removeDefinedName(const QString &name, int localSheet = -1);
    // Values of the range a name refers to: one row of one value for a single
    // cell; empty when the name is unknown or not a cell range.
    QVector<QVector<CellValue>> nameValues(const QString &name) const;

    QString title() const;
    void setTitle(const QString &title);
    bool saved() const { return m_saved; }
    void setSaved(bool saved) { m_saved = saved; }

    void save();
    void saveAs(const QString &path);

    // Formula results are recomputed lazily after any change.
    void recalculate();
    // Why some formulas could not be computed (they show an error value
    // instead of a figure); empty when all were.
    QString calculationProblem() const;
    StyleTable &styles() const;
    OoxmlPackage &package() const { return *m_pkg; }

signals:
    void sheetsChanged();
    void activeSheetChanged(int index);
    void cellsChanged(Worksheet *sheet);
    // The file was written by this workbook (its own save, not another
    // program's).
    void written();

private:
    friend class Worksheet;
    friend class FormulaEngine;
    Workbook() = default;
    static std::unique_ptr<Workbook> openFile(const QString &path);
    void loadWorkbookPart(bool requireSheets = true);
    void markChanged(Worksheet *sheet);
    void markCalcDirty() { m_calcDirty = true; }
    void ensureCalculated() const;
    void loadSharedStrings() const;
    int sharedStringFor(const Cell &c);
    void writeSharedStrings();
    void removeCalcChain();
    pugi::xml_node workbookRoot() const;
    QString uniqueSheetName(const QString &base) const;
    void syncSheetElements();
    void syncTabSelection();

    std::unique_ptr<OoxmlPackage> m_pkg;
    QString m_workbookPart;
    std::unique_ptr<pugi::xml_document> m_workbookDoc;
    std::vector<std::unique_ptr<Worksheet>> m_sheets;
    mutable std::unique_ptr<StyleTable> m_styles;
    QString m_sharedStringsPart;
    struct SharedString {
        QString text;
        QByteArray rich; // inner XML when the string has runs
    };
    mutable QVector<SharedString> m_sst;
    // Not QHash: a save looks up every text cell, and Qt's string hash
    // leaves the vector registers in use (see sys::clearUpperVectorState).
    // Short texts are hashed a word at a time; the seed is per process.
    struct TextHash {
        size_t operator()(const QString &s) const noexcept;
    };
    mutable std::unordered_map<QString, int, TextHash> m_sstIndex;
    mutable bool m_sstLoaded = false;
    int m_sstOriginalSize = 0;
    bool m_workbookDirty = false;
    bool m_formulasChanged = false;
    bool m_unknownFunctions = false;
    QString m_calcProblem;
    bool m_activeSheetChanged = false;
    mutable bool m_calcDirty = true;
    bool m_saved = true;
    int m_activeSheet = 0;
    QString m_title;
    bool m_titleLoaded = false, m_titleDirty = false;
};

// A slot that callers connect to a workbook or sheet and disconnect again;
// it empties itself when the workbook closes.
template <class T>
class OfficeHandle {
public:
    void connect(T *object) { m_ptr = object; }
    void disconnect() { m_ptr = nullptr; }
    bool connected() const { return !m_ptr.isNull(); }
    T *get() const { return m_ptr.data(); }
    T *operator->() const { return m_ptr.data(); }

private:
    QPointer<T> m_ptr;
};

} // namespace ad::office
