#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace ad::db::jet {

// Where the translator finds the other databases a statement names.
struct Context {
    // Folder of the project databases (<key>.db) and of relative IN files;
    // empty: the folder of the connection's own file.
    QString dataFolder;
    // The system database reached as mhsys., [mhsys]. or IN 'mhsys.mdb';
    // empty: dataFolder + "mhsys.db".
    QString systemDatabase;
};

// The SQLite form of one Jet statement: one or more statements to run in
// order (an ALTER TABLE that adds several columns gives several), plus the
// files to attach first (schema name -> absolute path).
struct Translation {
    QStringList statements;
    QVector<QPair<QString, QString>> attachments;
    bool returnsRows = false;  // a plain SELECT
    // SELECT … INTO: the new table and the SELECT that fills it. exec()
    // declares the table from the SELECT's columns so that text columns
    // compare without letter case as in the original, then fills it.
    QString intoSchema;
    QString intoTable;
    QString intoSelect;
    // An UPDATE of a table joined with itself runs once per target row in
    // table order (rowid bound as :jet_rowid), so that each row sees the rows
    // updated before it; this lists the rows.
    QString rowOrder;
};

// Translates Jet SQL into SQLite SQL. Rewrites SELECT … INTO [IN], INSERT
// INTO … IN, multi-table UPDATE and DELETE, & and string +, Jet LIKE
// wildcards, #dates#, TOP n, DISTINCTROW, True/False, Jet column types,
// [names], mhsys. / <project key>. references and the Jet functions whose
// names clash with SQLite. Values stay as parameters (?, :name); a construct
// it cannot translate throws DbError naming it, before anything runs.
class Translator {
public:
    // db is used for the declared column types (deciding + between text and
    // numbers) and to know which databases are attached; may be null.
    explicit Translator(Database *db, Context context = {});

    Translation translate(const QString &jetSql);
    // Splits a text holding several statements at top-level semicolons.
    static QStringList splitStatements(const QString &jetSql);

private:
    struct Impl;
    Database *m_db;
    Context m_context;
};

// Translates and runs one Jet statement (several SQLite statements run in
// one transaction); returns the changed-row count of the last.
int exec(Database &db, const QString &jetSql, const QVariantList &params = {}, const Context &context = {});
// Translates one Jet statement that yields rows (or does anything that
// translates to a single statement) and prepares it for binding and stepping.
Statement prepare(Database &db, const QString &jetSql, const Context &context = {});
QVector<QVariantList> rows(Database &db, const QString &jetSql, const QVariantList &params = {},
                           const Context &context = {});
QVariant scalar(Database &db, const QString &jetSql, const QVariantList &params = {}, const Context &context = {});

// Attaches what a translation needs (no-op for schemas already attached).
void attachFor(Database &db, const Translation &t);

} // namespace ad::db::jet
