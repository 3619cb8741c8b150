/*
 * Registers audit projects and changes registered ones, keeping three places in step: the SJXMK
 * row in the system database, the project's own database file and its work folder. linsxm runs its
 * checks first, then inserts the row in a transaction, builds the files and commits last, undoing
 * its file work on an exception. modify likewise leaves the row update uncommitted until zupdatexm
 * has replaced the papers. The class methods share the system connection and the installation
 * path.
 */
#include "projects/project_registration.h"
#include "projects/apply_template_set.h"
#include "projects/paper_selection.h"
#include "projects/project_register.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace ad::projects {

namespace {

void removeDatabaseFiles(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + suffix);
}

QStringList column(db::Database &db, const QString &sql)
{
    QStringList out;
    db::Statement st = db.prepare(sql);
    while (st.next())
        out << st.text(0);
    return out;
}

} // namespace

namespace {
// The project key names files ("<name><yyyymmyyyymm>.db.part"): a file
// name holds at most 255 bytes, three per Chinese character.
constexpr int kMaxNameLength = 60;
} // namespace

namespace {

// The one test behind both cleanProjectName and cleanedNameNote, so the characters reported to the
// user are exactly those taken out.
bool keptInName(QChar c)
{
    static const QString removed = QStringLiteral("; .-()\\/:*?\"<>|'");
    // Control, format (U+202E right-to-left override, zero-width spaces and
    // joiners, U+FEFF) and unassigned characters would mislead in lists and
    // end up in file names.
    return !removed.contains(c) && !c.isSpace() && c.category() != QChar::Other_Control
           && c.category() != QChar::Other_Format && c.category() != QChar::Other_NotAssigned;
}

} // namespace

QString cleanProjectName(const QString &name)
{
    QString out;
    for (const QChar c : name)
        if (keptInName(c))
            out += c;
    return out;
}

QString cleanedNameNote(const QString &name)
{
    QStringList shown;
    bool blank = false;
    for (const QChar c : name) {
        if (keptInName(c))
            continue;
        // Each removed character is listed once, and white space of whatever kind is gathered into
        // one word at the end: "A-B- C" reports “-”、空格.
        QString s;
        if (c == QLatin1Char(' ') || c.isSpace())
            blank = true;
        else if (c.isPrint())
            s = QStringLiteral("“%1”").arg(c);
        else
            s = QStringLiteral("U+") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'));
        if (!s.isEmpty() && !shown.contains(s))
            shown << s;
    }
    if (blank)
        shown << QStringLiteral("空格");
    if (shown.isEmpty())
        return {};
    return QStringLiteral("名称中的%1已去掉：项目编号和文件名中不能有这些字符。登记的名称是“%2”。")
        .arg(shown.join(QStringLiteral("、")), cleanProjectName(name));
}

QString checkPeriod(const QString &start, const QString &end)
{
    static const QRegularExpression eightDigits(QStringLiteral("^\\d{8}$"));
    const QDate from = eightDigits.match(start).hasMatch() ? QDate::fromString(start, "yyyyMMdd") : QDate();
    const QDate to = eightDigits.match(end).hasMatch() ? QDate::fromString(end, "yyyyMMdd") : QDate();
    if (!from.isValid())
        return QStringLiteral("审计时限的开始日期不是有效日期：%1").arg(start);
    if (!to.isValid())
        return QStringLiteral("审计时限的结束日期不是有效日期：%1").arg(end);
    if (from > to)
        return QStringLiteral("审计时限的开始日期不能晚于结束日期");
    return {};
}

ProjectRegistration::ProjectRegistration(db::Database &system, QString installpath)
    : m_system(system), m_installpath(std::move(installpath))
{
}

QString ProjectRegistration::systemDatabasePath() const
{
    // A system database without a path falls back to the standard place; otherwise the path is
    // made absolute, so it does not depend on the current folder when applyTemplateSet receives
    // it.
    return m_system.path().isEmpty() ? m_installpath + "DATA/mhsys.db" : QFileInfo(m_system.path()).absoluteFilePath();
}

QStringList ProjectRegistration::clientNames()
{
    return column(m_system, "SELECT DISTINCT XMMC FROM SJXMK");
}

QStringList ProjectRegistration::industries()
{
    return column(m_system, "SELECT HYNAME FROM hy ORDER BY hy");
}

QStringList ProjectRegistration::paperSets()
{
    return column(m_system, "SELECT DISTINCT mbmc FROM zsjk1 WHERE LENGTH(mbmc) > 0 ORDER BY mbmc");
}

QStringList ProjectRegistration::conversionTemplates()
{
    return column(m_system, "SELECT MBMC FROM MBXMK ORDER BY BH");
}

int ProjectRegistration::industryNumber(const QString &industry)
{
    // The position follows the ORDER BY hy of industries(). indexOf gives -1 for an unknown name,
    // which becomes 0, the same number the first industry has.
    return qMax(0, int(industries().indexOf(industry)));
}

RegisteredProject ProjectRegistration::linsxm(const RegistrationInput &input)
{
    RegisteredProject p;
    p.xmmc = cleanProjectName(input.name);
    if (p.xmmc.isEmpty())
        throw RegistrationError(QStringLiteral("请输入名称"));
    if (const QString bad = checkPeriod(input.start, input.end); !bad.isEmpty())
        throw RegistrationError(bad);
    // Sixty characters at three bytes are 180; the twelve digits of the year key and ".db.part"
    // add 20. The resulting 200 bytes leave room for side-file suffixes within the 255.
    if (p.xmmc.size() > kMaxNameLength)
        throw RegistrationError(QStringLiteral("名称太长：最多 %1 个字，现有 %2 个字").arg(kMaxNameLength).arg(p.xmmc.size()));
    p.xmnd = periodOf(input.start, input.end);
    p.nd = yearKeyOf(input.start, input.end);
    p.key = projectKey(p.xmmc, p.nd);
    if (!QFileInfo::exists(sourceDatabasePath()))
        throw RegistrationError(
            QStringLiteral("找不到项目模板数据库：%1\n请重新运行安装程序（adinstall）后再登记项目。").arg(sourceDatabasePath()));
    if (!input.paperSet.isEmpty()) {
        // The set is one of the installation's own, in its template folder.
        const QString root = QFileInfo(paperTemplateRoot(m_installpath)).canonicalFilePath();
        // canonicalFilePath resolves links and ".." and is empty for a path that does not exist.
        // An empty folder therefore passes this comparison and is reported by the next check
        // instead.
        const QString folder = QFileInfo(paperSetFolder(m_installpath, input.paperSet)).canonicalFilePath();
        if (!paperSets().contains(input.paperSet) || input.paperSet.contains('/') || input.paperSet.contains('\\')
            || input.paperSet.contains("..") || (!folder.isEmpty() && !folder.startsWith(root + '/')))
            throw RegistrationError(QStringLiteral("没有工作底稿模板“%1”").arg(input.paperSet));
    }
    if (!input.paperSet.isEmpty() && !QFileInfo(paperSetFolder(m_installpath, input.paperSet)).isDir())
        throw RegistrationError(QStringLiteral("找不到工作底稿模板“%1”的文件夹：%2")
                                    .arg(input.paperSet, paperSetFolder(m_installpath, input.paperSet)));
    // The year key holds months only, so 20230102-20231230 and 20230101-20231231 share
    // 202301202312 and with it the same file names.
    if (m_system.scalar("SELECT COUNT(*) FROM SJXMK WHERE XMMC = ?1 AND ND = ?2", {p.xmmc, p.nd}).toInt() > 0)
        throw RegistrationError(QStringLiteral("年度重复"));

    db::Transaction tx(m_system);
    // MAX over an empty register is null and reads as 0, so the first client gets 2 and the next
    // new one 4; a client already registered keeps its number.
    const qint64 highest = m_system.scalar("SELECT MAX(XMBH) FROM SJXMK").toLongLong();
    const qint64 own = m_system.scalar("SELECT XMBH FROM SJXMK WHERE XMMC = ?1", {p.xmmc}).toLongLong();
    p.xmbh = own >= 1 ? own : highest + 2;
    m_system.execute("INSERT INTO SJXMK (XMBH, XMMC, XMND, ND, HY, HYNAME, MBMC, DGMB) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                     {p.xmbh, p.xmmc, p.xmnd, p.nd, industryNumber(input.industry), input.industry,
                      input.conversionTemplate, input.paperSet});

    // The database is built beside its final name and moved into place last,
    // so that a failure leaves no half-made project behind.
    const QString finalPath = projectDatabasePath(p.key);
    const QString partPath = finalPath + ".part";
    const QString work = workFolder(p.key);
    const bool madeFolder = !QFileInfo::exists(work);
    bool moved = false;
    try {
        removeDatabaseFiles(partPath);
        {
            auto source = db::Database::open(sourceDatabasePath());
            // VACUUM INTO needs a target that is absent or empty, hence the cleanup of an old
            // .part file before it. It writes one complete file, including changes still in the
            // source's write-ahead log.
            source->execute("VACUUM INTO ?1", {partPath});
        }
        if (!QDir().mkpath(work))
            throw db::DbError(QStringLiteral("无法创建项目工作文件夹：%1").arg(work));
        if (!input.paperSet.isEmpty()) {
            auto project = db::Database::open(partPath);
            p.papers = applyTemplateSet(*project, systemDatabasePath(), m_installpath, p.key, input.paperSet).copied;
            // Closed before the rename, because only the main file is moved and side files would
            // stay under the .part name.
            project->close();
        }
        // QFile::rename does not overwrite, so a file left under the final name has to go first.
        removeDatabaseFiles(finalPath);
        if (!QFile::rename(partPath, finalPath))
            throw db::DbError(QStringLiteral("无法建立项目数据库：%1").arg(finalPath));
        // Set before the commit, so a failing commit also takes the database at its final name
        // away.
        moved = true;
        tx.commit();
    } catch (...) {
        removeDatabaseFiles(partPath);
        if (moved)
            removeDatabaseFiles(finalPath);
        // The list is filled only once applyTemplateSet has returned, so this covers later
        // failures such as the rename or the commit. The register row is undone by tx, which ends
        // uncommitted.
        for (const QString &f : p.papers)
            QFile::remove(f);
        if (madeFolder)
            QDir(work).removeRecursively();
        throw;
    }
    return p;
}

void ProjectRegistration::Lupxm(const QString &client, const QString &nd, const QString &industry,
                                const QString &paperSet, const QString &conversionTemplate)
{
    m_system.execute("UPDATE SJXMK SET HY = ?1, HYNAME = ?2, DGMB = ?3, MBMC = ?4 WHERE XMMC = ?5 AND ND = ?6",
                     {industryNumber(industry), industry, paperSet, conversionTemplate, client, nd});
}

QStringList ProjectRegistration::zupdatexm(const QString &key, const QString &set)
{
    const QString path = projectDatabasePath(key);
    if (!QFileInfo::exists(path))
        throw RegistrationError(QStringLiteral("找不到项目数据库：%1").arg(path));
    if (set.isEmpty() || !QFileInfo(paperSetFolder(m_installpath, set)).isDir())
        throw RegistrationError(
            QStringLiteral("找不到工作底稿模板“%1”的文件夹：%2").arg(set, paperSetFolder(m_installpath, set)));
    auto project = db::Database::open(path);
    const QString work = workFolder(key);
    // Only papers the index knows are replaced; other files of the working
    // folder (and the statement workbooks) are the auditor's and stay.
    const QStringList previous = indexedPaperFiles(*project, work, key);
    // The old list had to be read first, because applying the set rewrites the project's index.
    const QStringList copied = applyTemplateSet(*project, systemDatabasePath(), m_installpath, key, set).copied;
    // Old files go only after the new set was applied, so an exception above means none is deleted
    // here; a path in both lists now holds the new copy.
    for (const QString &f : previous)
        if (!copied.contains(f) && !QFileInfo(f).fileName().contains(QStringLiteral("会计报表")))
            QFile::remove(f);
    return copied;
}

void ProjectRegistration::modify(const QString &client, const QString &nd, const QString &industry,
                                 const QString &paperSet, const QString &conversionTemplate, bool replacePapers)
{
    db::Transaction tx(m_system);
    Lupxm(client, nd, industry, paperSet, conversionTemplate);
    if (replacePapers) {
        // An exception here leaves tx uncommitted, so the update by Lupxm is undone. The selection
        // is cleared afterwards because it decides which papers the set contributes.
        zupdatexm(projectKey(client, nd), paperSet);
        clearSelection();
    }
    tx.commit();
}

void ProjectRegistration::clearSelection()
{
    writeSelection(m_system, {});
}

int ProjectRegistration::selectionCount()
{
    // Counts rows, not books: two sheets of one book count as two.
    return m_system.scalar("SELECT COUNT(*) FROM zsjk2temp").toInt();
}

} // namespace ad::projects
