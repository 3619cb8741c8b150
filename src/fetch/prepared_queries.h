#pragma once
// Jet queries kept prepared by their text: a statement's items run the same
// column query with other values, and translating and preparing it each
// time costs more than running it.

#include "platform/db/database.h"

#include <QString>
#include <QVariantList>

#include <unordered_map>

namespace ad::fetch {

class PreparedQueries {
public:
    explicit PreparedQueries(db::Database &db) : m_db(db) {}
    db::Database &database() const { return m_db; }
    // First row of the query with its values; empty when there is none. The
    // statement is reset after each use, so it holds no rows or locks.
    QVariantList firstRow(const QString &jetSql, const QVariantList &params);
    // Drops every statement; the next use translates again.
    void clear() { m_prepared.clear(); }

private:
    db::Database &m_db;
    std::unordered_map<QString, db::Statement> m_prepared;
};

} // namespace ad::fetch
