#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace ad::books {

// Refusal of a compare run with the message for the user.
struct CompareRefused {
    QString message;
};

// The two-table compare "两库比较": table A and table B of the query
// dictionary, pairs of fields that must be equal (ztowsjk1) or differ
// (ztowsjk2), conditions per table (ztowsjk3 for A, ztowsjk4 for B) and the
// settings (ztowsjk5). A run copies the selected rows into ztowsjk6 and
// ztowsjk7 (columns "a库"/"b库" + display name) and joins them into ztowsjk8.
class TwoTableCompare {
public:
    enum Side { A, B };

    explicit TwoTableCompare(db::Database &project);

    struct Settings {
        QString aklx, aknamee, bklx, bknamee, aklxknamee, bklxknamee;
    };
    struct Pair {
        int bh = 0;
        QString zda, zdb;
    };
    struct Condition {
        int bh = 0;
        QString andor = QStringLiteral("and"), kh1 = QStringLiteral("0"), zdnamec, zdtj = QStringLiteral("="),
                zdtjvalue, kh2 = QStringLiteral("0");
    };

    // "kind name-display name" of every table of kinds 0 to 3.
    QStringList tableChoices();
    Settings settings();
    // Chooses a table by its choice text: clears that side's conditions and
    // saves the settings. Throws CompareRefused for an unknown choice.
    void choose(Side side, const QString &choiceText);
    // Display names of the visible fields of the side's table, in field order.
    QStringList fields(Side side);

    // ztowsjk1 (same = true) or ztowsjk2.
    QVector<Pair> pairs(bool same);
    // A field of `side` dropped on the list: on the row `row` (its bh; -1
    // for the title row) it renames that row's field of the side everywhere
    // that value stands, otherwise it appends a row.
    void dropField(bool same, Side side, const QString &field, int row = -1);
    void addPair(bool same, const QString &a, const QString &b);
    void clearPairs(bool same);
    void deletePair(bool same, int bh);

    QVector<Condition> conditions(Side side);
    // A dropped field becomes a new condition "and field = ".
    void addCondition(Side side, const QString &field);
    void addCondition(Side side, const Condition &c);
    void updateCondition(Side side, const Condition &c);
    void clearConditions(Side side);
    void deleteCondition(Side side, int bh);

    struct Outcome {
        QStringList columns;
        qint64 rows = 0;
    };
    // Rebuilds ztowsjk6, ztowsjk7 and ztowsjk8 in one transaction: a refusal
    // or a failure keeps the previous result. Throws CompareRefused
    // ("两库相同字段不存在，不能进行比较") or db::DbError.
    Outcome run(const std::function<void(int)> &progress = {});

    static QString resultSql() { return QStringLiteral("SELECT * FROM ztowsjk8"); }
    void ensureTables();

private:
    void saveSettings(const Settings &s);
    QString pairTable(bool same) const { return same ? "ztowsjk1" : "ztowsjk2"; }
    QString conditionTable(Side side) const { return side == A ? "ztowsjk3" : "ztowsjk4"; }
    struct Table {
        int klx = 0;
        QString knamee, knamec;
        QStringList physical, display;  // visible fields
    };
    Table table(Side side, const Settings &s);
    QString selectRows(Side side, const Table &t);

    db::Database &m_db;
};

} // namespace ad::books
