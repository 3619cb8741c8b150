/*
 * Turns an open workbook into lines of text, sheet by sheet: cells first, then comments, then
 * header and footer, with the defined names after the last sheet. A formula's line shows its
 * current result next to the formula.
 */
#include "platform/office/workbook_dump.h"

namespace ad::office {

namespace {
QString oneLine(QString s)
{
    // Backslashes go first, or the ones added by the later replacements would be doubled.
    s.replace("\\", "\\\\");
    // CR LF goes before the single characters, or one break would come out as two.
    s.replace("\r\n", "\\n");
    s.replace('\n', "\\n");
    s.replace('\r', "\\n");
    s.replace('\t', "\\t");
    return s;
}
} // namespace

QStringList dumpWorkbook(const Workbook &book)
{
    QStringList out;
    for (int i = 0; i < book.sheetCount(); ++i) {
        Worksheet *ws = book.sheet(i);
        for (const auto &[r, row] : ws->rows())
            for (const auto &[c, cell] : row.cells) {
                CellValue v = ws->value(r, c);
                // A formula with an empty result still gets a line; a cell holding only a format
                // does not.
                if (v.isEmpty() && cell.formula.isEmpty())
                    continue;
                QString line = ws->name() + "!" + cellName(r, c) + "\t" + oneLine(v.toString());
                if (!cell.formula.isEmpty())
                    line += "\t=" + cell.formula;
                out << line;
            }
        for (const auto &cm : ws->comments())
            out << "#comment " + ws->name() + "!" + cellName(cm.pos) + "\t" + oneLine(cm.text);
        auto hf = [&](const char *kind, const HeaderFooterText &t) {
            if (!t.left.isEmpty() || !t.centre.isEmpty() || !t.right.isEmpty())
                out << QStringLiteral("#%1 %2\t%3|%4|%5")
                           .arg(kind, ws->name(), oneLine(t.left), oneLine(t.centre), oneLine(t.right));
        };
        hf("header", ws->header());
        hf("footer", ws->footer());
    }
    for (const auto &n : book.definedNames())
        out << "#name " + n.name + "\t" + n.ref;
    return out;
}

} // namespace ad::office
