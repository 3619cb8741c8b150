/*
 * Replaces a project's papers with fresh copies of a template set's files. redoPapers checks the
 * set, rewrites the index through rewriteIndex and copies into a staging folder the template files
 * that the new index calls for. Up to the commit it reports trouble by throwing; after it, file by
 * file in RedoOutcome, because the index then already describes the new papers. The name given by
 * statementsPhase decides what survives, both as a value in the index tables and as text in file
 * names.
 */
#include "projects/paper_redo.h"
#include "papers/paper_index_writer.h"
#include "papers/paper_name.h"
#include "platform/sys/file_utils.h"
#include "projects/apply_template_set.h"
#include "projects/project_register.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ad::projects {

namespace {

// Only files with these extensions are deleted from the working folder; a file of another type
// stays unless a new paper takes its name.
const char *const kPaperMasks[] = {"*.xlsx", "*.docx", "*.bmp", "*.jpg", "*.gif", "*.pdf"};

// Removes the staging folder unless the files in it were moved in.
struct StagingFolder {
    QString path;
    // Runs on exceptions as well as on normal return. Files renamed into the working folder are no
    // longer here, so only what was not moved goes with the folder.
    ~StagingFolder() { QDir(path).removeRecursively(); }
};

// Writes the set's index into the project, keeping the statements phase.
void rewriteIndex(db::Database &project, const QString &set)
{
    // Opens no transaction of its own; the caller must hold one, since the tables are emptied
    // before they are refilled.
    const QString statements = statementsPhase();
    // The IS NULL test is needed because NULL <> ?1 is not true in SQL, so rows without a phase
    // would otherwise stay.
    project.execute("DELETE FROM main.zsjk1 WHERE sjjdname IS NULL OR sjjdname <> ?1", {statements});
    project.execute("DELETE FROM main.zsjk2 WHERE sjjdname IS NULL OR sjjdname <> ?1", {statements});
    // Must be read before the phase table is emptied below, as it is the only record of the number
    // the statements phase had.
    const QVariant statementsNumber =
        project.scalar("SELECT jdbh FROM main.zsjjdk1 WHERE sjjdname = ?1 LIMIT 1", {statements});
    project.exec("DELETE FROM main.zsjjdk1");
    // Rows without a bookname stand for phases. Grouping leaves one row per phase with its lowest
    // number: (A,3), (A,5), (B,4) become A 3 and B 4.
    project.execute("INSERT INTO main.zsjjdk1 (sjjdname, jdbh) SELECT sjjdname, MIN(jdbh) FROM mhsys.zsjk1 "
                    "WHERE mbmc = ?1 AND bookname IS NULL GROUP BY sjjdname ORDER BY MIN(jdbh)",
                    {set});
    // Statement papers kept need their phase, or the wizard no longer shows them.
    const bool statementsKept =
        project.scalar("SELECT COUNT(*) FROM main.zsjk1 WHERE sjjdname = ?1", {statements}).toInt() > 0 ||
        project.scalar("SELECT COUNT(*) FROM main.zsjk2 WHERE sjjdname = ?1", {statements}).toInt() > 0;
    // Adds the phase only if the set did not bring it, so it is not listed twice. It gets its
    // former number back, or 2 if it had none.
    if (statementsKept &&
        project.scalar("SELECT COUNT(*) FROM main.zsjjdk1 WHERE sjjdname = ?1", {statements}).toInt() == 0)
        project.execute("INSERT INTO main.zsjjdk1 (sjjdname, jdbh) VALUES (?1, ?2)",
                        {statements, statementsNumber.isNull() ? 2 : statementsNumber.toInt()});
    copySetPapers(project, set);
}

} // namespace

QString statementsPhase()
{
    return QStringLiteral("会计报表");
}

QString registeredPaperSet(db::Database &system, const QString &key)
{
    // The key is XMMC and ND joined with no separator. When several projects match, the one with
    // the highest XMBH counts; an empty result makes redoPapers throw.
    return system.scalar("SELECT DGMB FROM SJXMK WHERE XMMC || ND = ?1 ORDER BY XMBH DESC LIMIT 1", {key}).toString();
}

RedoOutcome redoPapers(db::Database &project, const QString &systemDatabasePath, const QString &installpath,
                       const QString &key, const QString &set, const std::function<void(int)> &progress)
{
    // The callback is optional, and calling an empty std::function would throw.
    auto step = [&](int percent) {
        if (progress)
            progress(percent);
    };
    if (set.isEmpty())
        throw papers::PaperError(QStringLiteral("项目没有登记底稿模板，原工作底稿未作改动。"));
    SystemAttachment attachment(project, systemDatabasePath);
    // Rows with a NULL or empty bookname are not counted, so a set that has phases but no books is
    // refused before the index or a file changes.
    if (project.scalar("SELECT COUNT(*) FROM mhsys.zsjk1 WHERE mbmc = ?1 AND LENGTH(bookname) > 0", {set}).toInt() ==
        0)
        throw papers::PaperError(QStringLiteral("底稿模板“%1”中没有底稿，原工作底稿未作改动。").arg(set));
    step(10);

    const QString workpath = projectWorkFolder(installpath, key);
    if (!QDir().mkpath(workpath))
        throw papers::PaperError(QStringLiteral("无法创建项目工作文件夹：%1").arg(workpath));
    // Lies inside the working folder, so the later renames stay on one volume. Declared before the
    // transaction and therefore destroyed after it.
    StagingFolder staging{workpath + QStringLiteral(".底稿重做/")};
    // Clears what an interrupted run may have left; QFile::copy does not overwrite, so an old file
    // here would stop the redo.
    QDir(staging.path).removeRecursively();
    if (!QDir().mkpath(staging.path))
        throw papers::PaperError(QStringLiteral("无法创建临时文件夹：%1").arg(staging.path));

    db::Transaction tx(project);
    rewriteIndex(project, set);
    step(30);
    QStringList staged;
    // Reads the index as just rewritten, still uncommitted, so kept statement papers are in the
    // list too.
    for (const PaperFile &p : paperFilesOfIndex(project)) {
        const QString from = paperSetFolder(installpath, set) + p.phase + "/" +
                             papers::templateFileName(p.book, p.kind, p.detail);
        if (!QFileInfo::exists(from))
            continue;  // a missing template file is passed over
        const QString name = papers::projectFileName(key, p.phase, p.book, p.kind, p.detail);
        if (p.phase == statementsPhase() && QFileInfo::exists(workpath + name))
            continue;  // statement papers stay as they are
        // Two index entries can give the same file name; a second copy onto it would fail and
        // abort everything.
        if (staged.contains(name))
            continue;
        if (!QFile::copy(from, staging.path + name))
            throw papers::PaperError(QStringLiteral("无法复制底稿文件：%1").arg(from));
        // QFile::copy carries over the template's permissions, so a read-only template would
        // otherwise give a paper that cannot be written.
        QFile::setPermissions(staging.path + name,
                              QFile::permissions(staging.path + name) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
        staged << name;
    }
    step(60);
    tx.commit();

    // From here on nothing is rolled back: a file that fails is noted and the loop goes on with
    // the next.
    RedoOutcome outcome;
    for (const char *mask : kPaperMasks) {
        QStringList files;
        sys::GetFileList(workpath + mask, true, files);
        for (const QString &f : files) {
            // Goes by the file name alone, not by the index: the phase's name anywhere in it keeps
            // the file.
            if (f.contains(statementsPhase()))
                continue;
            if (QFile::remove(workpath + f))
                outcome.removed << workpath + f;
            else
                outcome.failures << workpath + f;
        }
    }
    step(80);
    for (const QString &name : staged) {
        // QFile::rename does not overwrite, so a file still holding the name must go first. One
        // that can be removed in neither loop appears twice in failures.
        if (QFileInfo::exists(workpath + name) && !QFile::remove(workpath + name)) {
            outcome.failures << workpath + name;
            continue;
        }
        if (QFile::rename(staging.path + name, workpath + name))
            outcome.created << workpath + name;
        else
            outcome.failures << workpath + name;
    }
    step(90);
    return outcome;
}

} // namespace ad::projects
