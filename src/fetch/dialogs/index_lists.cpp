/*
 * Refills two derived lists from scratch, extends the first-level list and copies phase numbers
 * onto the index entries, all in one transaction. The first-level list is not emptied, so an order
 * set earlier by hand survives.
 */
#include "fetch/dialogs/index_lists.h"

namespace ad::fetch {

// Keys are built before the statements that filter on them. Appended rows are numbered on from the
// highest bh: if that is 5, two new rows get 6 and 7, and an empty list starts at 1.
IndexListReport rebuildIndexLists(db::Database &project)
{
    IndexListReport r;
    db::Transaction tx(project);
    project.exec("DELETE FROM zsjsyhk2");
    project.exec("DELETE FROM zsjsyhk3");
    project.exec("INSERT INTO zsjsyhk2 (sjjdname, bookname) SELECT DISTINCT sjjdname, bookname FROM zsjk1");
    project.exec("INSERT INTO zsjsyhk3 (sjjdname, bookname) SELECT DISTINCT sjjdname, bookname FROM zsjsyk1");
    // A null part gives a null key, as the pair has no name.
    project.exec("UPDATE zsjsyhk3 SET sjjdnamebookname = sjjdname || bookname");
    project.exec("UPDATE zsjsyhk2 SET sjjdnamebookname = sjjdname || bookname");
    project.exec("DELETE FROM zsjsyhk2 WHERE sjjdnamebookname IS NULL OR length(sjjdnamebookname) = 0");
    project.exec("DELETE FROM zsjsyhk2 WHERE sjjdnamebookname IN (SELECT sjjdnamebookname FROM zSJsyk3 WHERE "
                 "sjjdnamebookname IS NOT NULL)");
    // Only the pairs the list lacks, so that opening the dialog again does
    // not repeat them; keys neither null nor empty.
    r.appended = project.execute(
        "INSERT INTO zsjsyhk1 (sjjdname, bookname, bh) "
        "SELECT s.sjjdname, s.bookname, "
        "  (SELECT COALESCE(MAX(bh), 0) FROM zsjsyhk1) + ROW_NUMBER() OVER (ORDER BY s.rowid) "
        "FROM zsjsyk2 AS s "
        "WHERE s.sjjdnamebookname IS NOT NULL AND length(s.sjjdnamebookname) > 0 "
        "  AND NOT EXISTS (SELECT 1 FROM zsjsyhk1 AS h WHERE h.sjjdname IS s.sjjdname AND h.bookname IS s.bookname) "
        "  AND s.rowid = (SELECT MIN(t.rowid) FROM zsjsyk2 AS t WHERE t.sjjdname IS s.sjjdname AND "
        "                 t.bookname IS s.bookname)");
    // An entry whose phase has no row in zsjjdk1 keeps the number it had.
    r.numbered = project.execute("UPDATE zsjsyk1 SET sjjdbh = j.jdbh FROM zsjjdk1 AS j WHERE zsjsyk1.sjjdname = "
                                 "j.sjjdname");
    // Counted before the commit, so the figures describe the same state the transaction stores.
    r.allPairs = project.scalar("SELECT COUNT(*) FROM zsjsyhk2").toInt();
    r.indexedPairs = project.scalar("SELECT COUNT(*) FROM zsjsyhk3").toInt();
    tx.commit();
    return r;
}

} // namespace ad::fetch
