// Operations on a whole sheet: clearing it, pasting another sheet's cells
// into it and setting the font size of all its cells.
#include "platform/office/styles.h"
#include "platform/office/workbook.h"

#include <QHash>

namespace ad::office {

// Empties rows, merges, comments and hyperlinks but leaves m_cols alone, so column widths outlast
// the call. Merges, comments and hyperlinks raise their dirty flag only if there was something to
// remove.
void Worksheet::clearAll()
{
    ensureLoaded();
    // Has to run before the rows are dropped, as nothing afterwards tells that a formula was among
    // them.
    for (const auto &[r, row] : m_rows)
        for (const auto &[c, cell] : row.cells)
            if (!cell.formula.isEmpty())
                m_book->m_formulasChanged = true;
    m_rows.clear();
    if (!m_merges.isEmpty()) {
        m_merges.clear();
        writeMerges();
        m_domDirty = true;
    }
    if (!m_comments.isEmpty()) {
        m_comments.clear();
        m_commentsDirty = true;
    }
    hyperlinks();
    if (!m_hyperlinks.isEmpty()) {
        m_hyperlinks.clear();
        m_hyperlinksDirty = true;
    }
    touchCells();
}

void Worksheet::copyCellsFrom(const Worksheet &source)
{
    // Without this return, clearAll() would wipe the very cells that are to be copied.
    if (&source == this)
        return;
    source.ensureLoaded();
    clearAll();
    const bool sameBook = &source.workbook() == m_book;
    StyleTable &from = source.workbook().styles();
    StyleTable &to = m_book->styles();
    QHash<int, int> styleMap;
    // A style index counts only within its own workbook's table. Each distinct index is imported
    // once and then looked up: 500 cells with index 7 cause one import. Index 0 and indexes within
    // the same book pass through unchanged.
    auto mapStyle = [&](int xf) {
        if (sameBook || xf == 0)
            return xf;
        auto it = styleMap.find(xf);
        if (it == styleMap.end())
            it = styleMap.insert(xf, to.import(from, xf));
        return *it;
    };
    m_rows = source.m_rows;
    for (auto &[r, row] : m_rows) {
        for (auto &[c, cell] : row.cells) {
            cell.style = mapStyle(cell.style);
            if (!sameBook)
                cell.sharedString = -1;
            if (!cell.formula.isEmpty())
                m_book->m_formulasChanged = true;
        }
        // Rows keep their style index as text under "s", and columns under "style", so both need
        // the same mapping as the cells.
        for (auto &attr : row.attributes)
            if (attr.first == "s")
                attr.second = QString::number(mapStyle(attr.second.toInt()));
    }
    m_cols = source.m_cols;
    for (auto &[c, attrs] : m_cols)
        for (auto &attr : attrs)
            if (attr.first == "style")
                attr.second = QString::number(mapStyle(attr.second.toInt()));
    writeCols();
    m_merges = source.m_merges;
    writeMerges();
    m_domDirty = true;
    m_comments = source.m_comments;
    m_commentsDirty = true;
    touchCells();
}

// Unlike mapStyle above, this restyles index 0 too, so cells without a format of their own also
// change size. Rows and columns that carry no style attribute are not given one.
void Worksheet::setFontSizeAll(double points)
{
    ensureLoaded();
    StyleTable &styles = m_book->styles();
    QHash<int, int> done;
    auto restyle = [&](int xf) {
        auto it = done.find(xf);
        if (it == done.end())
            it = done.insert(xf, styles.withFontSize(xf, points));
        return *it;
    };
    for (auto &[r, row] : m_rows) {
        for (auto &[c, cell] : row.cells)
            cell.style = restyle(cell.style);
        for (auto &attr : row.attributes)
            if (attr.first == "s")
                attr.second = QString::number(restyle(attr.second.toInt()));
    }
    for (auto &[c, attrs] : m_cols)
        for (auto &attr : attrs)
            if (attr.first == "style")
                attr.second = QString::number(restyle(attr.second.toInt()));
    writeCols();
    m_domDirty = true;
    m_cellsDirty = true;
    m_book->markChanged(this);
    emit changed();
}

// Works top down within one sheet. With firstRow above lastRow no cell is copied, yet the sheet is
// still marked as touched.
void Worksheet::copyColumnCells(int from, int to, int firstRow, int lastRow)
{
    ensureLoaded();
    if (from == to)
        return;
    for (int r = firstRow; r <= lastRow; ++r) {
        const Cell *src = cell(r, from);
        // A gap in the source column becomes a gap in the target, so no old value stays between
        // the copied ones.
        if (!src) {
            clearCell(r, to);
            continue;
        }
        // Changes go to a copy, so the source cell keeps its own formula. From column 4 to column
        // 6 the formula is offset by 0 rows and 2 columns.
        Cell copy = *src;
        if (!copy.formula.isEmpty()) {
            copy.formula = offsetFormula(copy.formula, 0, to - from);
            copy.arrayRef.clear();
            m_book->m_formulasChanged = true;
        }
        cellRef(r, to) = copy;
    }
    touchCells();
}

} // namespace ad::office
