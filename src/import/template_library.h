#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <stdexcept>

namespace ad::import {

// One table that holds rows of a template, with the column carrying its name.
struct TemplateTable {
    QString name;
    QString key;
};

// The tables of a template, in the order copy, exchange and replacement walk them.
const QVector<TemplateTable> &templateTables();

// A refusal or failure of a library operation, in Chinese.
class LibraryError : public std::runtime_error {
public:
    explicit LibraryError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

struct LibraryRow {
    QString mbmc, industry, description;
};

struct ReplacementPair {
    QString oldValue, newValue;
};

// One line of the description of a template's mapping.
struct DescriptionLine {
    bool heading = false;  // a target table's name
    QString text;          // heading: XKZC; otherwise "XZZC" or "KKMC -> KZMC"
    bool sourceLine = false;
};

// Manages conversion templates as wholes in the system database.
class TemplateLibrary {
public:
    explicit TemplateLibrary(db::Database &system);

    QVector<LibraryRow> list();
    QStringList industries();
    bool exists(const QString &name);
    // The projects registered with the template, as "乙公司（20230101-20231231）".
    QStringList projectsUsing(const QString &name);
    // Each throws LibraryError ("模板重名", a failing table named) and
    // leaves the database as it was.
    void add(const QString &name);
    void copy(const QString &from, const QString &to);
    void remove(const QString &name);
    // Replaces the first occurrence of each old value in every column but the
    // key of the template's rows; returns the number of values changed.
    int replace(const QString &name, const QVector<ReplacementPair> &pairs,
                const std::function<void(int percent)> &progress = {});
    QVector<ReplacementPair> replacementPairs();  // rtab by lb, xh
    QVector<DescriptionLine> describe(const QString &name);
    // MBHY from the chosen industry name, as the window does on close.
    void syncIndustries();
    void setIndustry(const QString &name, const QString &industry);
    void setDescription(const QString &name, const QString &text);

    // Rows of a template in one table (exchange and tests).
    static QString tableSql(const TemplateTable &t, const QString &schema = "main");

private:
    void seed(const QString &name, int number);
    int nextNumber();
    void requireNew(const QString &name);

    db::Database &m_db;
};

// Why a project's template cannot be used, naming it (none chosen, or
// deleted from the library); empty when it is there.
QString missingTemplateProblem(db::Database &system, const QString &mbmc);

// The exchange file DATA/MB.db: a fresh SQLite file holding the chosen
// templates' rows of every template table.
struct ExchangeReport {
    QStringList moved;    // template names
    QStringList failed;   // "name: reason" or "table: reason"
};

class TemplateExchange {
public:
    explicit TemplateExchange(db::Database &system);

    // Template names held by an exchange file (.db, or an original .mdb read
    // through the Access reader).
    static QStringList namesIn(const QString &file);
    // Writes the named templates (all when empty) into a new file at path.
    ExchangeReport exportTo(const QString &path, const QStringList &names);
    // Copies the named templates from the file; a local namesake is replaced
    // only when replaceExisting says yes. Each template in its own transaction.
    ExchangeReport importFrom(const QString &path, const QStringList &names,
                              const std::function<bool(const QString &name)> &replaceExisting);

private:
    db::Database &m_db;
};

} // namespace ad::import
