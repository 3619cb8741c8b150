#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace ad::ledger {

// The cumulative lengths of a template's account codes, level by level
// ("3,5,7": first-level codes have 3 characters, second-level 5, third 7).
// Every roll-up, level filter and parent look-up of the books derives from
// these lengths.
class AccountLevels {
public:
    AccountLevels() = default;
    explicit AccountLevels(QVector<int> lengths) : m_lengths(std::move(lengths)) {}

    // Parses what a user typed: blanks, '.', '-', brackets and the full-width
    // comma are removed first (so "4.6.8" becomes one length 468); every
    // piece between commas must then be a whole number. Returns nothing when
    // a piece is empty or not a number ("不是数字").
    static std::optional<AccountLevels> parse(const QString &typed, QString *cleaned = nullptr);

    // Lengths of a template from the system table KMCD (BH order). The table
    // is reached as `schema`.KMCD, so a project connection with the system
    // database attached as "mhsys" works as well as the system connection.
    static AccountLevels load(db::Database &db, const QString &templateName, const QString &schema = "main");
    // Project copy (table kmcd), bh order.
    static AccountLevels loadProject(db::Database &db);

    // Replaces the template's rows of KMCD, BH counting from 0.
    void save(db::Database &db, const QString &templateName, const QString &schema = "main") const;
    // Replaces the project's kmcd by the template's rows of the attached system database.
    static void copyToProject(db::Database &project, const QString &templateName,
                              const QString &systemSchema = "mhsys");

    const QVector<int> &lengths() const { return m_lengths; }
    int count() const { return m_lengths.size(); }
    bool isEmpty() const { return m_lengths.isEmpty(); }
    QString text() const;  // "3,5,7"

    // Distinct positive lengths in stored order: the ones a roll-up walks.
    QVector<int> rollupLengths() const;

    // 1-based level of a code, 0 when its length is no level length.
    int levelOf(const QString &code) const;
    // The left part of the next shorter level length; empty for first-level
    // codes and codes of no level.
    QString parentOf(const QString &code) const;
    // Every prefix of a code whose length is a level length, shortest first
    // (the code itself included when it is a level code).
    QStringList prefixesOf(const QString &code) const;

    // Jet pattern of exactly level k (1-based): k-th length in '?'.
    QString likePattern(int level) const;
    // Jet filter on levels 1 to k, as stored conditions and user SQL write it:
    // " where ( KMBH LIKE '???' OR  KMBH LIKE '?????' )".
    QString levelFilterJet(int upToLevel) const;
    // The same filter in SQLite form on a column: "length(KMBH) IN (3,5)".
    QString levelFilterSql(int upToLevel, const QString &column = QStringLiteral("KMBH")) const;

    bool operator==(const AccountLevels &o) const { return m_lengths == o.m_lengths; }

private:
    QVector<int> m_lengths;
};

// The check of the lengths against the project's accounts (KMK): the first
// level (deepest excluded) that no account code has fails it.
struct LevelCheck {
    bool passed = true;
    int failedLength = 0;      // the length that no code has
    QVector<int> measured;     // lengths 1..30 that codes have, ascending
    QString message() const;   // "请注意，科目长度7与实际不符,实测结果是4,6,8请调整"
};
LevelCheck checkLevels(db::Database &project, const AccountLevels &levels);

} // namespace ad::ledger
