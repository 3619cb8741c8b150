#pragma once

#include <QString>
#include <QStringList>

namespace ad::install {

// Prepares an installation folder: DATA, SOURCE, WORK, input, output; the
// system database and the template project database with their tables; the
// shipped content. Running it again adds what is missing and never
// overwrites what a user may have changed.
class Installer {
public:
    explicit Installer(const QString &root);

    // Creates everything missing and records the folder in the settings.
    void run(bool recordInSettings = true);

    QString root() const { return m_root; }
    QString systemDatabase() const { return m_root + "DATA/mhsys.db"; }
    QString templateProjectDatabase() const { return m_root + "DATA/SOURCE.db"; }

    // What the last run created (relative paths), for the command's report.
    const QStringList &created() const { return m_created; }

private:
    void makeFolders();
    void makeDatabases();

    QString m_root;
    QStringList m_created;
};

// Creates the tables of the system database that are missing.
void ensureSystemSchema(const QString &path);
// Creates the tables of a project database that are missing.
void ensureProjectSchema(const QString &path);

} // namespace ad::install
