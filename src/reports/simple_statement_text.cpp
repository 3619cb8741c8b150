// The simple statements as text (全部复制, 复制) and as a workbook
// (EXECL输出): the income statement indented by level, the balance sheet with
// section headings and their "…合计" lines.
#include "reports/simple_statement.h"

#include "platform/office/workbook.h"

#include <QSet>

namespace ad::reports {

// Lays one item out as a row of text: the name first, the signed code second, then the figures at
// the positions their value columns give. The row has at least two cells, so name and code fit
// even when no columns are loaded; a position outside the row is skipped.
QStringList itemCells(const SimpleItem &item, int columnCount, const QVector<ValueColumn> &values)
{
    QStringList cells;
    for (int i = 0; i < std::max(columnCount, 2); ++i)
        cells << QString();
    cells[0] = item.name;
    cells[1] = item.signedCode;
    for (int c = 0; c < values.size(); ++c) {
        const int at = values[c].position;
        if (at < 0 || at >= cells.size())
            continue;
        cells[at] = c < item.values.size() && item.values[c] ? QString::number(*item.values[c], 'f', 2) : QString();
    }
    return cells;
}

QVector<QStringList> indentedLines(const SimpleItem &root, int columnCount, const QVector<ValueColumn> &values)
{
    QVector<QStringList> lines;
    root.walk([&](const SimpleItem &item) {
        QStringList cells = itemCells(item, columnCount, values);
        cells[0] = QString(item.depth(), ' ') + cells[0];
        lines << cells;
    });
    return lines;
}

// Headings carry the name alone; their figures come later, on the total line that closes the
// section. This relies on the walk reaching a heading before the items under it.
QVector<QStringList> sectionedLines(const SimpleItem &root, int columnCount, const QVector<ValueColumn> &values)
{
    QVector<QStringList> lines;
    // Open sections, outermost first: (heading depth, item).
    QVector<QPair<int, const SimpleItem *>> open;
    auto closeTo = [&](int depth) {
        // Closes from the innermost section outwards. With sections open at depths 1 and 2, a new
        // heading at depth 1 writes both total lines, while one at depth 2 writes just the inner
        // total.
        while (!open.isEmpty() && open.last().first >= depth) {
            const SimpleItem *s = open.takeLast().second;
            QStringList cells = itemCells(*s, columnCount, values);
            cells[0] = " " + s->name + QStringLiteral("合计");
            lines << cells;
        }
    };
    for (size_t top = 0; top < root.children.size(); ++top) {
        const SimpleItem &t = *root.children[top];
        closeTo(0);
        if (top >= 2) {
            // The group of unmatched accounts: one line, and the end.
            lines << itemCells(t, columnCount, values);
            break;
        }
        lines << itemCells(t, columnCount, values);
        t.walk([&](const SimpleItem &item) {
            const int depth = item.depth();
            const bool section = depth == 1;
            // Only the first child of the second top item has its own children set as
            // sub-sections. The depth test must stay in front: depth 2 proves that t has children,
            // so front() is valid.
            const bool subSection = top == 1 && depth == 2 && item.parent == t.children.front().get();
            if (section || subSection) {
                closeTo(depth);
                lines << QStringList{" " + item.name};
                open.append({depth, &item});
                return;
            }
            QStringList cells = itemCells(item, columnCount, values);
            cells[0] = QString(depth, ' ') + cells[0];
            lines << cells;
        });
    }
    closeTo(0);
    return lines;
}

// A tab follows the last cell too, so cells "a" and "b" give "a", tab, "b", tab. Lines are joined,
// with no newline after the final one.
QString linesText(const QVector<QStringList> &lines)
{
    QStringList out;
    for (const QStringList &cells : lines) {
        QString line;
        for (const QString &c : cells)
            line += c + '\t';
        out << line;
    }
    return out.join('\n');
}

QStringList footerCells(const QStringList &footers, int columnCount, const QVector<ValueColumn> &values)
{
    QStringList cells;
    for (int i = 0; i < std::max(columnCount, 2); ++i)
        cells << QString();
    for (int c = 0; c < values.size() && c < footers.size(); ++c)
        if (values[c].position >= 0 && values[c].position < cells.size())
            cells[values[c].position] = footers[c];
    return cells;
}

namespace {

void writeSheet(office::Worksheet &sheet, const QVector<QStringList> &lines, const QVector<ValueColumn> &values)
{
    QSet<int> valueCells;
    for (const ValueColumn &v : values)
        valueCells.insert(v.position);
    int width = 0;
    for (int r = 0; r < lines.size(); ++r) {
        const QStringList &cells = lines[r];
        width = std::max(width, int(cells.size()));
        for (int c = 0; c < cells.size(); ++c) {
            if (cells[c].isEmpty())
                continue;
            bool number = false;
            const double v = cells[c].toDouble(&number);
            // Numeric text becomes a number only under a value column. An account code such as
            // "1001" in the second column stays text.
            if (number && valueCells.contains(c))
                sheet.setNumber(r + 1, c + 1, v);
            else
                sheet.setText(r + 1, c + 1, cells[c]);
        }
    }
    // Without lines the range would run from row 1 to row 0, so no format is set.
    for (int p : valueCells)
        if (!lines.isEmpty())
            sheet.setNumberFormat(office::CellRange{{1, p + 1}, {int(lines.size()), p + 1}}, "#,##0.00");
    for (int c = 1; c <= width; ++c)
        sheet.autofitColumn(c);
}

} // namespace

void writeSimpleWorkbook(office::Workbook &book, const QString &firstCaption, const QVector<QStringList> &balance,
                         const QString &secondCaption, const QVector<QStringList> &income,
                         const QVector<ValueColumn> &balanceValues, const QVector<ValueColumn> &incomeValues)
{
    book.renameSheet(0, firstCaption);
    writeSheet(*book.sheet(0), balance, balanceValues);
    office::Worksheet *second = book.addSheet(secondCaption);
    writeSheet(*second, income, incomeValues);
    // Set last, so the first sheet is in front whatever addSheet() did.
    book.setActiveSheet(0);
}

} // namespace ad::reports
