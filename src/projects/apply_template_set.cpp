/*
 * Rebuilds a project's paper index from one template set in the system database and copies the
 * template files named by that index into the project's working folder. applyTemplateSet drives
 * the work: it attaches the system database, clears and refills the index tables inside a
 * transaction, reads the new rows back through paperFilesOfIndex, copies their files and commits.
 * The read-back uses the same connection, so it sees the rows before they are committed.
 * indexedPaperFiles applies the same row filter and path rule to find the copies on disk.
 */
#include "projects/apply_template_set.h"
#include "papers/paper_name.h"
#include "platform/sys/output_file.h"
#include "projects/project_register.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace ad::projects {

SystemAttachment::SystemAttachment(db::Database &project, const QString &path) : m_db(project)
{
    // Checked before attaching because SQLite can create a missing file on attach, which would put
    // an empty database in place of the system one.
    if (!QFileInfo::exists(path))
        throw db::DbError(QStringLiteral("找不到系统数据库：%1").arg(path));
    // When the schema is attached already, `path` is not used and m_attached stays false, so the
    // destructor leaves the attachment to whoever made it.
    if (!m_db.isAttached(SystemSchema)) {
        m_db.attach(path, SystemSchema);
        m_attached = true;
    }
}

// SQLite refuses to detach inside a transaction. applyTemplateSet therefore declares its
// transaction after the attachment, so that it is destroyed first. A failed detach is swallowed
// because an exception leaving a destructor ends the program.
SystemAttachment::~SystemAttachment()
{
    if (m_attached) {
        try {
            m_db.detach(SystemSchema);
        } catch (const db::DbError &) {
        }
    }
}

// Books come first, in index order, then the detail sheets, whose query promises no order. A row
// counts only if its kind belongs to the right group and has a file extension.
QVector<PaperFile> paperFilesOfIndex(db::Database &project)
{
    QVector<PaperFile> files;
    for (const QVariantList &r :
         project.rows("SELECT DISTINCT sjjdname, bookname, onlyone FROM main.zsjk1 WHERE LENGTH(bookname) > 0 "
                      "ORDER BY jdbh, sjjdname, bookbh, bookname")) {
        const int kind = r[2].toInt();
        if (papers::isBookKind(kind) && !papers::extensionOfKind(kind).isEmpty())
            files.push_back({r[0].toString(), r[1].toString(), {}, kind});
    }
    // A NULL sheetlx drops out here as well, since NULL <> '4' is not true in SQL.
    for (const QVariantList &r :
         project.rows("SELECT DISTINCT sjjdname, bookname, sheetname, sheetlx FROM main.zsjk2 "
                      "WHERE sheetlx <> '4' AND LENGTH(sheetname) > 0 AND LENGTH(bookname) > 0")) {
        const int kind = r[3].toInt();
        if (papers::isDetailKind(kind) && !papers::extensionOfKind(kind).isEmpty())
            files.push_back({r[0].toString(), r[1].toString(), r[2].toString(), kind});
    }
    return files;
}

namespace {

// An empty string from the copy means success. Any other result is the reason, thrown as a DbError
// so that applyTemplateSet is left before its commit.
void copyReplacing(const QString &from, const QString &to)
{
    // A new file's mode, never a read-only template's: the project's copy
    // is the auditor's to edit.
    if (const QString why = sys::copyToOutputFile(from, to, QStringLiteral("底稿文件")); !why.isEmpty())
        throw db::DbError(QStringLiteral("无法复制底稿文件“%1”：%2").arg(from, why));
}

} // namespace

QString paperTemplateRoot(const QString &installpath)
{
    // `installpath` is joined as it stands and must end in a slash: "/opt/ad/" gives
    // "/opt/ad/SOURCE/底稿模板/".
    return installpath + QStringLiteral("SOURCE/底稿模板/");
}

QString paperSetFolder(const QString &installpath, const QString &set)
{
    return paperTemplateRoot(installpath) + set + "/";
}

void registerAdjustmentTables(db::Database &project)
{
    // Removing the kind-5 rows first lets the registration run again on the same project without
    // doubling them.
    project.execute("DELETE FROM main.zfind1v2 WHERE klx = 5");
    project.execute("DELETE FROM main.zfind2v2 WHERE klx = 5");
    project.exec("INSERT INTO main.zfind1v2 (bh, knamec, knamee, klx, klxname) VALUES "
                 "(1, '调整余额表', 'flzlr', 5, '审计调整库'), "
                 "(2, '审计分录明细', 'ztzflk2', 5, '审计调整库'), "
                 "(3, '重分类明细', 'ztzflk2', 5, '审计调整库'), "
                 "(4, '调整分录来源', 'ztzflklink', 5, '审计调整库')");
    project.exec("INSERT INTO main.zfind2v2 (klx, knamec, knamee, zdbh, zdnamec, zdnamee, zdlxc, zdlxint, showyn, "
                 "orderyn, orderynlen, showynwide, addline1) "
                 "SELECT 5, knamec, knamee, zdbh, zdnamec, zdnamee, zdlxc, zdlxint, showyn, orderyn, orderynlen, "
                 "showynwide, addline1 FROM main.zfind6 WHERE klx = 5");
}

// Only adds rows, so the caller must empty both tables first, as applyTemplateSet does. Rows with
// a NULL bookname stand for phases and go to zsjjdk1 instead.
void copySetPapers(db::Database &project, const QString &set)
{
    project.execute("INSERT INTO main.zsjk1 (sjjdname, bookname, jdbh, bookbh, onlyone) "
                    "SELECT sjjdname, bookname, jdbh, bookbh, onlyone FROM mhsys.zsjk1 "
                    "WHERE mbmc = ?1 AND LENGTH(bookname) > 0",
                    {set});
    project.execute("INSERT INTO main.zsjk2 (sjjdname, bookname, sheetname, jdbh, bookbh, sheetbh, sheetlx) "
                    "SELECT sjjdname, bookname, sheetname, jdbh, bookbh, sheetbh, sheetlx FROM mhsys.zsjk2 "
                    "WHERE mbmc = ?1",
                    {set});
}

AppliedPapers applyTemplateSet(db::Database &project, const QString &systemDatabasePath,
                               const QString &installpath, const QString &key, const QString &set)
{
    // Project tables are named with "main." throughout: an unqualified name
    // missing from the project would fall through to the system database.
    SystemAttachment attachment(project, systemDatabasePath);
    // Committed only once every file is copied: a failed copy leaves the
    // index as it was.
    db::Transaction tx(project);
    {
        project.exec("DELETE FROM main.zsjjdk1");
        registerAdjustmentTables(project);
        project.exec("DELETE FROM main.zsjk1");
        project.exec("DELETE FROM main.zsjk2");
        // The count is not limited to `set`: a single row in zsjk2temp, whatever it names, turns
        // off the whole-set branch, and then only papers of `set` that match the selection enter
        // the index.
        const bool selected = project.scalar("SELECT COUNT(*) FROM mhsys.zsjk2temp").toInt() > 0;
        // Phases are grouped by name, so one listed with jdbh 3 and 5 enters once, with 3.
        if (selected) {
            // EXISTS rather than a join: a book named by several selection rows
            // enters once.
            project.execute("INSERT INTO main.zsjjdk1 (sjjdname, jdbh) "
                            "SELECT sjjdname, MIN(jdbh) FROM mhsys.zsjk1 WHERE mbmc = ?1 AND bookname IS NULL "
                            "AND sjjdname IN (SELECT sjjdname FROM mhsys.zsjk2temp) "
                            "GROUP BY sjjdname ORDER BY MIN(jdbh)",
                            {set});
            project.execute("INSERT INTO main.zsjk1 (sjjdname, bookname, jdbh, bookbh, onlyone) "
                            "SELECT b.sjjdname, b.bookname, b.jdbh, b.bookbh, b.onlyone FROM mhsys.zsjk1 b "
                            "WHERE b.mbmc = ?1 AND LENGTH(b.bookname) > 0 AND EXISTS (SELECT 1 FROM "
                            "mhsys.zsjk2temp t WHERE t.sjjdname = b.sjjdname AND t.bookname = b.bookname)",
                            {set});
            // UPPER on both sides lets a sheet selected as "a1" find "A1"; phase and book are
            // compared without it.
            project.execute("INSERT INTO main.zsjk2 (sjjdname, bookname, sheetname, jdbh, bookbh, sheetbh, sheetlx) "
                            "SELECT s.sjjdname, s.bookname, s.sheetname, s.jdbh, s.bookbh, s.sheetbh, s.sheetlx "
                            "FROM mhsys.zsjk2 s WHERE s.mbmc = ?1 AND EXISTS (SELECT 1 FROM mhsys.zsjk2temp t "
                            "WHERE t.sjjdname = s.sjjdname AND t.bookname = s.bookname "
                            "AND UPPER(t.sheetname) = UPPER(s.sheetname))",
                            {set});
        } else {
            // With no selection the phase rows are taken one for one, without the grouping used
            // above.
            project.execute("INSERT INTO main.zsjjdk1 (sjjdname, jdbh) SELECT sjjdname, jdbh FROM mhsys.zsjk1 "
                            "WHERE mbmc = ?1 AND bookname IS NULL",
                            {set});
            copySetPapers(project, set);
        }
    }

    // Each paper comes from its own phase folder only.
    AppliedPapers applied;
    const QString workpath = projectWorkFolder(installpath, key);
    if (!QDir().mkpath(workpath))
        throw db::DbError(QStringLiteral("无法创建项目工作文件夹：%1").arg(workpath));
    for (const PaperFile &p : paperFilesOfIndex(project)) {
        const QString from = paperSetFolder(installpath, set) + p.phase + "/" +
                             papers::templateFileName(p.book, p.kind, p.detail);
        if (!QFileInfo::exists(from))
            continue;  // an index row without its file stays, as the folder refresh would show it
        const QString to = papers::projectFilePath(workpath, key, p.phase, p.book, p.kind, p.detail);
        copyReplacing(from, to);
        applied.copied << to;
    }
    // The transaction covers the index alone: if a later copy throws, the rows roll back but files
    // already copied stay in the working folder.
    tx.commit();
    return applied;
}

// Reads only the project's own tables, so the system database need not be attached. Rows that lead
// to the same path give one entry.
QStringList indexedPaperFiles(db::Database &project, const QString &workpath, const QString &key)
{
    QStringList files;
    for (const PaperFile &p : paperFilesOfIndex(project)) {
        const QString path = papers::projectFilePath(workpath, key, p.phase, p.book, p.kind, p.detail);
        if (QFileInfo::exists(path) && !files.contains(path))
            files << path;
    }
    return files;
}

} // namespace ad::projects
