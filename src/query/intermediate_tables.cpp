/*
 * Deletes the kind-2 rows of one display name from three tables in a single transaction, so a
 * failing statement undoes the earlier deletes.
 */
#include "query/intermediate_tables.h"

namespace ad::query {

void deleteIntermediateRegistration(db::Database &db, const QString &knamec)
{
    db::Transaction tx(db);
    db.execute("DELETE FROM zfind1v2 WHERE knamec = ?1 AND klx = 2", {knamec});
    db.execute("DELETE FROM zfind2v2 WHERE knamec = ?1 AND klx = 2", {knamec});
    db.execute("DELETE FROM zfind3v2 WHERE knamec = ?1 AND klx = 2", {knamec});
    tx.commit();
}

} // namespace ad::query
