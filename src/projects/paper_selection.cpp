/*
 * Reads a template set from the system database as a tree of phases, books and sheets, and stores
 * the user's choice from it. A dialog shows the tree and hands its ticks back as TickedItem;
 * selectionRows flattens them into rows and writeSelection replaces the stored selection with
 * those rows. The middle step touches no database.
 */
#include "projects/paper_selection.h"

namespace ad::projects {

PaperSetTree loadPaperSetTree(db::Database &system, const QString &set)
{
    PaperSetTree tree;
    for (const QVariantList &p : system.rows("SELECT sjjdname FROM zsjk1 WHERE mbmc = ?1 AND bookname IS NULL "
                                             "ORDER BY jdbh, rowid",
                                             {set}))
        tree.phases.push_back({p[0].toString(), {}});
    // Both statements are prepared once and rebound for each phase or book. DISTINCT merges
    // identical rows, but a name with two different bookbh or onlyone values still gives two
    // books, each with the same sheets, as sheets are found by name.
    db::Statement books = system.prepare("SELECT DISTINCT bookbh, bookname, onlyone FROM zsjk1 WHERE sjjdname = ?1 "
                                         "AND mbmc = ?2 AND bookname IS NOT NULL ORDER BY bookbh, onlyone, bookname");
    db::Statement sheets = system.prepare("SELECT sheetname, sheetlx FROM zsjk2 WHERE bookname = ?1 AND "
                                          "sjjdname = ?2 AND mbmc = ?3 ORDER BY sheetbh, rowid");
    for (PaperSetTree::Phase &phase : tree.phases) {
        books.reset();
        books.bindAll({phase.name, set});
        while (books.next())
            phase.books.push_back({books.text(1), int(books.integer(2)), {}});
        for (PaperSetTree::Book &book : phase.books) {
            sheets.reset();
            sheets.bindAll({book.name, phase.name, set});
            while (sheets.next())
                book.sheets.push_back({sheets.text(0), sheets.text(1).toInt()});
        }
    }
    return tree;
}

QVector<SelectionRow> selectionRows(const QVector<TickedItem> &phases)
{
    QVector<SelectionRow> rows;
    for (const TickedItem &phase : phases) {
        // The tick of an item with children is ignored, so an unticked phase with one ticked sheet
        // still gives that sheet's row. Phase P with ticked book B without sheets gives (P, B,
        // "@"); a ticked P without books gives (P, "", "").
        if (phase.children.isEmpty()) {
            if (phase.ticked)
                rows.push_back({phase.text, {}, {}});
            continue;
        }
        for (const TickedItem &book : phase.children) {
            if (book.children.isEmpty()) {
                if (book.ticked)
                    rows.push_back({phase.text, book.text, QStringLiteral("@")});
                continue;
            }
            for (const TickedItem &sheet : book.children)
                if (sheet.ticked)
                    rows.push_back({phase.text, book.text, sheet.text});
        }
    }
    return rows;
}

void writeSelection(db::Database &system, const QVector<SelectionRow> &rows)
{
    // Emptying and refilling share one transaction, so a failed insert does not leave half a
    // selection. No rows at all is valid and just clears both tables.
    db::Transaction tx(system);
    system.exec("DELETE FROM zsjk1temp");
    system.exec("DELETE FROM zsjk2temp");
    db::Statement insert = system.prepare("INSERT INTO zsjk2temp (sjjdname, bookname, sheetname) VALUES (?1, ?2, ?3)");
    for (const SelectionRow &r : rows) {
        // A statement that has run must be reset before it can take new values.
        insert.reset();
        insert.bindAll({r.phase, r.book, r.sheet}).run();
    }
    tx.commit();
}

} // namespace ad::projects
