/*
 * Keeps a template set the same in two places: the folders set/phase/ under m_root, and the zsjk1
 * and zsjk2 rows that carry the set in mbmc and the phase in sjjdname. Each change checks its
 * names first, because they become parts of paths. Additions insert rows in an open transaction
 * and commit once the folder exists; renames move the folder first and move it back if the tables
 * fail; deletions remove the folder, then the rows. addFiles and deleteFiles work on the folder
 * alone and leave the rows as they are. Refusals are thrown as PaperError.
 */
#include "projects/template_set_editor.h"
#include "papers/paper_index_writer.h"
#include "platform/sys/file_utils.h"
#include "platform/sys/output_file.h"
#include "platform/sys/path_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ad::projects {

namespace {

const char *const kPaperMasks[] = {"*.xlsx", "*.docx", "*.bmp", "*.jpg", "*.gif", "*.pdf"};

struct NewPhase {
    const char *name;
    int jdbh;
};
// The numbers become jdbh, by which phases() sorts, so a new set lists its phases in this order.
const NewPhase kNewSetPhases[] = {{"审计准备", 1}, {"会计报表", 2}, {"审计实施", 3}, {"审计报告", 4}};
// The same number as 审计实施, so the rowid decides: a phase added to a new set comes after 审计实施 (3)
// and before 审计报告 (4).
constexpr int kNewPhaseNumber = 3;

papers::PaperError duplicate()
{
    return papers::PaperError(QStringLiteral("模板名重复"));
}

} // namespace

// Paths below are made by plain concatenation such as m_root + set, so m_root has to end in a
// separator.
TemplateSetEditor::TemplateSetEditor(db::Database &system, QString root)
    : m_system(system), m_root(sys::BackSlash(root))
{
}

QStringList TemplateSetEditor::sets() const
{
    QStringList out;
    // A set has one row for each phase and more for its books, hence DISTINCT. LENGTH of a NULL
    // mbmc is NULL, so such rows drop out along with empty names.
    for (const QVariantList &r :
         m_system.rows("SELECT DISTINCT mbmc FROM zsjk1 WHERE LENGTH(mbmc) > 0 ORDER BY mbmc"))
        out << r[0].toString();
    return out;
}

QStringList TemplateSetEditor::phases(const QString &set) const
{
    QStringList out;
    // A row without a bookname stands for the phase itself; the others are books. Phases with
    // equal jdbh keep the order they were inserted in, and a repeated name keeps its first place.
    for (const QVariantList &r : m_system.rows(
             "SELECT sjjdname FROM zsjk1 WHERE mbmc = ?1 AND bookname IS NULL ORDER BY jdbh, rowid", {set}))
        if (!out.contains(r[0].toString()))
            out << r[0].toString();
    return out;
}

QString TemplateSetEditor::phaseFolder(const QString &set, const QString &phase) const
{
    return m_root + set + "/" + phase + "/";
}

QStringList TemplateSetEditor::phaseFiles(const QString &set, const QString &phase) const
{
    QStringList out;
    for (const char *mask : kPaperMasks) {
        QStringList files;
        sys::GetFileList(phaseFolder(set, phase) + mask, true, files);
        out << files;
    }
    // The names arrive grouped by mask, so without the sort a.pdf would come after z.xlsx.
    out.sort(Qt::CaseInsensitive);
    return out;
}

void TemplateSetEditor::checkName(const QString &name, bool phase) const
{
    // Names become folder names; a phase name is also a part of the
    // project's paper file names, which "-" separates.
    QString message = sys::pathNameProblem(name, phase ? QStringLiteral("审计阶段名称") : QStringLiteral("名称"));
    // Each further check runs only while no problem has been found, so the first one is reported.
    if (message.isEmpty())
        message = papers::checkPaperName(name);
    // A name like ".." joined to m_root would mean the folder above it, and deleteSet hands that
    // path to deltree.
    if (message.isEmpty() && name.startsWith('.'))
        message = QStringLiteral("名称“%1”不能以“.”开头。").arg(name);
    if (message.isEmpty() && phase && name.contains('-'))
        message = QStringLiteral("审计阶段名称“%1”不能含“-”。").arg(name);
    if (!message.isEmpty())
        throw papers::PaperError(message);
}

bool TemplateSetEditor::setExists(const QString &name) const
{
    return m_system.scalar("SELECT COUNT(*) FROM zsjk1 WHERE mbmc = ?1", {name}).toInt() > 0;
}

bool TemplateSetEditor::phaseExists(const QString &set, const QString &phase) const
{
    // Book rows count as well as phase rows, so a name used by either is taken.
    return m_system.scalar("SELECT COUNT(*) FROM zsjk1 WHERE sjjdname = ?1 AND mbmc = ?2", {phase, set}).toInt() > 0;
}

void TemplateSetEditor::addSet(const QString &name)
{
    checkName(name, false);
    if (setExists(name))
        throw duplicate();
    // A folder that can't be made throws before commit(), so a set is never committed with only
    // some of its phases.
    db::Transaction tx(m_system);
    for (const NewPhase &p : kNewSetPhases) {
        m_system.execute("INSERT INTO zsjk1 (mbmc, sjjdname, jdbh) VALUES (?1, ?2, ?3)",
                         {name, QString::fromUtf8(p.name), p.jdbh});
        // mkpath makes the set's folder along with the first phase and also succeeds when the
        // folder is already there.
        if (!QDir().mkpath(phaseFolder(name, QString::fromUtf8(p.name))))
            throw papers::PaperError(QStringLiteral("无法建立文件夹：%1").arg(phaseFolder(name, QString::fromUtf8(p.name))));
    }
    tx.commit();
}

void TemplateSetEditor::renameSet(const QString &from, const QString &to)
{
    checkName(from, false);
    checkName(to, false);
    // Renaming a set to its own name also ends here, since its rows already carry that name.
    if (setExists(to))
        throw duplicate();
    const QString oldFolder = m_root + from, newFolder = m_root + to;
    // A set without a folder can still be renamed; then only its rows change.
    const bool hasFolder = QFileInfo(oldFolder).isDir();
    // The move is tried only when the new name is free on disk, so two folders are never merged.
    // It comes before the update because the transaction can't cover it.
    if (QFileInfo::exists(newFolder) || (hasFolder && !sys::reame(oldFolder, newFolder)))
        throw papers::PaperError(QStringLiteral("无法把文件夹“%1”改名为“%2”，模板未改名。").arg(oldFolder, newFolder));
    try {
        // Declared inside the try block, so the transaction has ended before the handler moves the
        // folder back.
        db::Transaction tx(m_system);
        m_system.execute("UPDATE zsjk1 SET mbmc = ?1 WHERE mbmc = ?2", {to, from});
        m_system.execute("UPDATE zsjk2 SET mbmc = ?1 WHERE mbmc = ?2", {to, from});
        tx.commit();
    } catch (...) {
        if (hasFolder)
            sys::reame(newFolder, oldFolder);
        throw;
    }
}

void TemplateSetEditor::deleteSet(const QString &name)
{
    checkName(name, false);
    // The rows go only once the folder is gone: after a failure here the set is still listed and
    // can be deleted again.
    if (!sys::deltree(m_root + name))
        throw papers::PaperError(QStringLiteral("文件夹“%1”未能删除（可能正在使用），模板未删除。").arg(m_root + name));
    db::Transaction tx(m_system);
    m_system.execute("DELETE FROM zsjk1 WHERE mbmc = ?1", {name});
    m_system.execute("DELETE FROM zsjk2 WHERE mbmc = ?1", {name});
    tx.commit();
}

void TemplateSetEditor::addPhase(const QString &set, const QString &name)
{
    checkName(set, false);
    checkName(name, true);
    if (phaseExists(set, name))
        throw duplicate();
    db::Transaction tx(m_system);
    // With no bookname given the row counts as a phase in phases().
    m_system.execute("INSERT INTO zsjk1 (mbmc, sjjdname, jdbh) VALUES (?1, ?2, ?3)", {set, name, kNewPhaseNumber});
    if (!QDir().mkpath(phaseFolder(set, name)))
        throw papers::PaperError(QStringLiteral("无法建立文件夹：%1").arg(phaseFolder(set, name)));
    tx.commit();
}

void TemplateSetEditor::renamePhase(const QString &set, const QString &from, const QString &to)
{
    checkName(set, false);
    // Checked as a plain name, so that a phase whose present name contains "-" can still be
    // renamed; only the new name must obey the phase rule.
    checkName(from, false);
    checkName(to, true);
    if (phaseExists(set, to))
        throw duplicate();
    const QString oldFolder = m_root + set + "/" + from, newFolder = m_root + set + "/" + to;
    const bool hasFolder = QFileInfo(oldFolder).isDir();
    if (QFileInfo::exists(newFolder) || (hasFolder && !sys::reame(oldFolder, newFolder)))
        throw papers::PaperError(QStringLiteral("无法把文件夹“%1”改名为“%2”，审计阶段未改名。").arg(oldFolder, newFolder));
    try {
        db::Transaction tx(m_system);
        // Other sets may have a phase of the same name, so the set belongs in the condition.
        m_system.execute("UPDATE zsjk1 SET sjjdname = ?1 WHERE sjjdname = ?2 AND mbmc = ?3", {to, from, set});
        m_system.execute("UPDATE zsjk2 SET sjjdname = ?1 WHERE sjjdname = ?2 AND mbmc = ?3", {to, from, set});
        tx.commit();
    } catch (...) {
        if (hasFolder)
            sys::reame(newFolder, oldFolder);
        throw;
    }
}

void TemplateSetEditor::deletePhase(const QString &set, const QString &phase)
{
    checkName(set, false);
    checkName(phase, false);
    const QString folder = m_root + set + "/" + phase;
    if (!sys::deltree(folder))
        throw papers::PaperError(QStringLiteral("文件夹“%1”未能删除（可能正在使用），审计阶段未删除。").arg(folder));
    db::Transaction tx(m_system);
    m_system.execute("DELETE FROM zsjk1 WHERE sjjdname = ?1 AND mbmc = ?2", {phase, set});
    m_system.execute("DELETE FROM zsjk2 WHERE sjjdname = ?1 AND mbmc = ?2", {phase, set});
    tx.commit();
}

void TemplateSetEditor::addFiles(const QString &set, const QString &phase, const QStringList &paths)
{
    checkName(set, false);
    checkName(phase, false);
    // All names are checked before the first copy, so a bad one in the list leaves the folder
    // untouched.
    for (const QString &path : paths)
        if (const QString problem = sys::pathNameProblem(QFileInfo(path).fileName(), QStringLiteral("文件名"));
            !problem.isEmpty())
            throw papers::PaperError(problem);
    const QString folder = phaseFolder(set, phase);
    if (!QDir().mkpath(folder))
        throw papers::PaperError(QStringLiteral("无法建立文件夹：%1").arg(folder));
    for (const QString &path : paths) {
        const QString to = folder + QFileInfo(path).fileName();
        // A file chosen from the phase folder itself is already in place; it must not be copied
        // onto itself.
        if (QFileInfo(path).absoluteFilePath() == QFileInfo(to).absoluteFilePath())
            continue;
        // Copied aside first, so that a failed copy keeps the file it would replace.
        if (const QString why = sys::copyToOutputFile(path, to, QStringLiteral("文件")); !why.isEmpty())
            throw papers::PaperError(why);
    }
}

void TemplateSetEditor::deleteFiles(const QString &set, const QString &phase, const QStringList &names)
{
    checkName(set, false);
    checkName(phase, false);
    // Every name is checked before anything is deleted: an empty one would
    // name the phase folder itself.
    for (const QString &name : names) {
        QString problem = sys::pathNameProblem(name, QStringLiteral("文件名"));
        if (problem.isEmpty() && name.startsWith('.'))
            problem = QStringLiteral("文件名“%1”不能以“.”开头。").arg(name);
        if (!problem.isEmpty())
            throw papers::PaperError(problem);
    }
    // One failure doesn't stop the rest: the other files are deleted and the failed names are
    // reported together.
    QStringList failed;
    for (const QString &name : names)
        if (!sys::deltree(phaseFolder(set, phase) + name))
            failed << name;
    if (!failed.isEmpty())
        throw papers::PaperError(QStringLiteral("以下文件未能删除：%1").arg(failed.join(QStringLiteral("、"))));
}

} // namespace ad::projects
