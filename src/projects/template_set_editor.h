#pragma once
// The template library kept as folders under the template root, with the
// sets' phase rows in the system index: sets and phases are made, renamed
// and deleted folder and rows together; paper files are copied into a
// phase folder or deleted there (the index follows with a rebuild).

#include "platform/db/database.h"

#include <QString>
#include <QStringList>

namespace ad::projects {

class TemplateSetEditor {
public:
    TemplateSetEditor(db::Database &system, QString root);

    QStringList sets() const;
    QStringList phases(const QString &set) const;  // by phase number
    QString phaseFolder(const QString &set, const QString &phase) const;
    // Paper files (xlsx, docx, bmp, jpg, gif, pdf) of a phase folder, by name.
    QStringList phaseFiles(const QString &set, const QString &phase) const;

    // Each throws papers::PaperError: "模板名重复" for a name in use (sets
    // against all sets, phases against the phases of the same set), or why
    // the folders could not follow; nothing is changed then.
    void addSet(const QString &name);
    void renameSet(const QString &from, const QString &to);
    void deleteSet(const QString &name);
    void addPhase(const QString &set, const QString &name);
    void renamePhase(const QString &set, const QString &from, const QString &to);
    void deletePhase(const QString &set, const QString &phase);
    // Copies the files into the phase folder under their own names, replacing.
    void addFiles(const QString &set, const QString &phase, const QStringList &paths);
    void deleteFiles(const QString &set, const QString &phase, const QStringList &names);

private:
    void checkName(const QString &name, bool phase) const;
    bool setExists(const QString &name) const;
    bool phaseExists(const QString &set, const QString &phase) const;

    db::Database &m_system;
    QString m_root;
};

} // namespace ad::projects
