/*
 * Runs a Jet query from a statement cached under its exact text, so texts that differ only in
 * spacing are prepared separately.
 */
#include "fetch/prepared_queries.h"

#include "platform/db/jet_translator.h"

namespace ad::fetch {

QVariantList PreparedQueries::firstRow(const QString &jetSql, const QVariantList &params)
{
    auto it = m_prepared.find(jetSql);
    if (it == m_prepared.end())
        it = m_prepared.emplace(jetSql, db::jet::prepare(m_db, jetSql)).first;
    db::Statement &st = it->second;
    // Resets on return and also when bindAll or next throws.
    struct Reset {
        db::Statement &st;
        ~Reset() { st.reset(); }
    } reset{st};
    st.bindAll(params);
    return st.next() ? st.row() : QVariantList();
}

} // namespace ad::fetch
