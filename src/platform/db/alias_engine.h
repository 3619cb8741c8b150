#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace ad::db {

// A named database alias: a driver and ordered parameter lines such as
// "DATABASE NAME=..." and "OPEN MODE=READ/WRITE".
struct Alias {
    QString name;
    QString driver;
    QStringList params;

    // Value of the first parameter line "KEY=value" (key compared without case).
    QString param(const QString &key) const;
};

// Persistent alias table, a small text file beside the settings. Aliases are
// looked up without regard to letter case; parameter lines keep their order.
class AliasEngine {
public:
    explicit AliasEngine(const QString &file);
    // The table in the config folder, shared by the program and the satellites.
    static AliasEngine &instance();
    static QString defaultFile();

    void load();
    void save() const;
    const QString &file() const { return m_file; }

    std::optional<Alias> find(const QString &name) const;
    bool exists(const QString &name) const { return find(name).has_value(); }
    void addAlias(const QString &name, const QString &driver, const QStringList &params);
    // Replaces the parameter lines of an existing alias.
    void modifyAlias(const QString &name, const QStringList &params);
    void removeAlias(const QString &name);
    QStringList names() const;

    // How often save() wrote the file (lets callers and tests see a no-op).
    int saveCount() const { return m_saveCount; }

private:
    int indexOf(const QString &name) const;

    QString m_file;
    QVector<Alias> m_aliases;
    mutable int m_saveCount = 0;
};

// Finds an existing file whose path equals `path` without regard to letter
// case (alias paths are stored upper-cased). Returns `path` itself when it
// exists or nothing matches.
QString resolvePathIgnoringCase(const QString &path);

} // namespace ad::db
