/*
 * Finds the template's data folder through the system database, reads the text files of a package
 * within fixed bounds, and writes a run's output in two steps. Names are looked up without regard
 * to case, and the write checks refuse links and anything else that is no plain file. StagedFiles
 * ties the writing together: stage() or copy() makes a temporary beside each target, publish()
 * moves them into place in that order, and the destructor removes those left over. Most failures
 * go up as sources::SourceError with a message for the user, while the database lookups answer
 * with empty values instead.
 */
#include "satellites/common/satellite.h"

#include "platform/db/alias_engine.h"
#include "platform/db/database.h"
#include "platform/sources/bounded_reads.h"
#include "platform/sources/data_source.h"
#include "platform/sys/client_file.h"
#include "platform/sys/output_file.h"
#include "platform/sys/path_name.h"
#include "platform/sys/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ad::satellites {

QString systemDatabasePath()
{
    db::AliasEngine aliases(db::AliasEngine::defaultFile());
    if (const auto alias = aliases.find("mhsys")) {
        // The alias counts only when its file is there; a stale one falls through to the recorded
        // installation.
        const QString path = db::resolvePathIgnoringCase(alias->param("DATABASE NAME"));
        if (QFileInfo(path).isFile())
            return path;
    }
    const QString install = sys::Settings::installPath();
    if (install.isEmpty())
        return {};
    // Joined without a separator, so installPath() has to end in a slash.
    const QString path = install + "DATA/mhsys.db";
    return QFileInfo(path).isFile() ? path : QString();
}

MarkedTemplate markedTemplate(const QString &systemDatabase)
{
    MarkedTemplate t;
    const QString file = systemDatabase.isEmpty() ? systemDatabasePath() : systemDatabase;
    if (file.isEmpty())
        return t;
    try {
        auto system = db::Database::open(file, db::Database::Mode::ReadOnly);
        // Ordering by bh settles which template is taken when several rows carry the mark.
        t.name = system->scalar(QStringLiteral("SELECT mbmc FROM sjexe WHERE mbrun='当前模板' ORDER BY bh")).toString();
        if (!t.name.isEmpty()) {
            const auto rows = system->rows("SELECT PATH FROM SJLY WHERE MBMC=?", {t.name});
            // Kept apart from path, so that a row in SJLY with an empty PATH can be told from no
            // row at all.
            t.hasSource = !rows.isEmpty();
            if (t.hasSource)
                t.path = rows.first().value(0).toString();
        }
    } catch (const db::DbError &) {
        // A fresh value rather than t: a name read before the second query failed is dropped too.
        return {};
    }
    return t;
}

QString automaticFolder(const QStringList &packageFolders)
{
    const QString data = markedTemplate().path;
    if (data.isEmpty())
        return {};
    // Cleaning takes off a trailing slash first; for "/data/km/" absolutePath() would otherwise
    // give "/data/km" again and not the parent "/data".
    const QString here = QDir::cleanPath(data);
    const QString parent = QFileInfo(here).absolutePath();
    // The data folder is tried with every package folder before the parent gets its turn, so a
    // match in the folder itself wins.
    for (const QString &candidate : {here, parent})
        for (const QString &folder : packageFolders) {
            const QString found = findIgnoringCase(candidate, folder);
            if (!found.isEmpty() && QFileInfo(candidate + "/" + found).isDir())
                return candidate;
        }
    return here;
}

// The exact spelling wins when "KM.DBF" and "km.dbf" both stand in the folder; the listing is
// searched only when it is absent.
QString findIgnoringCase(const QString &dir, const QString &name)
{
    // A link to nothing or a FIFO stands there too, and is refused by name
    // when it is opened.
    if (const QFileInfo here(dir + "/" + name); here.exists() || here.isSymLink())
        return name;
    const QStringList entries = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return e;
    return {};
}

QString pathIgnoringCase(const QString &dir, const QString &name)
{
    const QString found = findIgnoringCase(dir, name);
    return dir + "/" + (found.isEmpty() ? name : found);
}

QString fileNameProblem(const QString &name, const QString &what)
{
    return sys::pathNameProblem(name, what);
}

void forEachLine(const QString &path, const QString &shownName,
                 const std::function<bool(QByteArrayView line, qint64 number)> &line)
{
    QFile f;
    if (QString why; !sys::openClientFile(f, path, &why, shownName))
        throw sources::SourceError(why);
    // A "\r" before the "\n" is not counted against the limit.
    sources::ByteLines lines(f, shownName, kMaxLineBytes + 1);
    try {
        for (QByteArrayView text; lines.next(text);) {
            if (text.endsWith('\r'))
                text.chop(1);
            if (!line(text, lines.lineNumber()))
                return;
        }
    } catch (const sources::LineTooLong &e) {
        // Only the length error is reworded here; a SourceError thrown by the callback reaches the
        // caller as it is.
        throw sources::SourceError(
            QStringLiteral("%1第%2行超过%3字节，不是可以读入的文本行。").arg(shownName).arg(e.line()).arg(kMaxLineBytes));
    }
}

QList<QByteArray> readGuideLines(const QString &path, const QString &shownName)
{
    QList<QByteArray> lines;
    forEachLine(path, shownName, [&](QByteArrayView text, qint64 number) {
        if (number > kMaxGuideLines)
            throw sources::SourceError(
                QStringLiteral("%1超过%2行（第%3行），不是导出数据的导引表。").arg(shownName).arg(kMaxGuideLines).arg(number));
        // Copied, because the list outlives the view handed to the callback.
        lines << text.toByteArray();
        return true;
    });
    return lines;
}

qint64 checkTextLines(const QString &path, const QString &shownName)
{
    qint64 lines = 0;
    forEachLine(path, shownName, [&](QByteArrayView text, qint64 number) {
        // The number of the last line seen is the count; a file without lines leaves it at 0.
        lines = number;
        // Fields stand in front of each tab; text after the last one is a
        // field of its own.
        const qsizetype tabs = std::count(text.begin(), text.end(), '\t');
        // "a\tb" has one tab and text after it, so 2 columns; "a\tb\t" has two tabs and nothing
        // after, also 2; an empty line has 0.
        const qsizetype columns = tabs + (text.isEmpty() || text.endsWith('\t') ? 0 : 1);
        if (columns > kMaxColumns)
            throw sources::SourceError(
                QStringLiteral("%1第%2行有%3列，超过了%4列。").arg(shownName).arg(number).arg(columns).arg(kMaxColumns));
        return true;
    });
    return lines;
}

QString targetProblem(const QString &path)
{
    const QFileInfo info(path);
    // Asked before the other test because exists() and isFile() follow a link: one to a plain file
    // would pass, and one to nothing would look like a free path.
    if (info.isSymLink())
        return QStringLiteral("%1是一个链接，不能写入。").arg(path);
    if (info.exists() && !info.isFile())
        return QStringLiteral("%1不是普通文件（是文件夹或其他对象），不能写入。").arg(path);
    return {};
}

QString subfolder(const QString &parent, const QString &name)
{
    const QString path = pathIgnoringCase(parent, name);
    if (const QString problem = sys::subfolderProblem(path); !problem.isEmpty())
        throw sources::SourceError(problem);
    return path;
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name | QDir::IgnoreCase);
}

namespace {

// ".~km.dbf.3fa9c1", and what the dBASE writer and SQLite add to it.
bool isTemporaryName(const QString &name)
{
    // Must match the names stage() makes, six lower-case hex digits after the last dot;
    // ".~km.dbf.3fa9c1-journal" matches, "km.dbf.3fa9c1" does not for want of the leading ".~".
    static const QRegularExpression temporary("^\\.~.+\\.[0-9a-f]{6}(\\.part\\.dbf|-journal)?$");
    return temporary.match(name).hasMatch();
}

} // namespace

StagedFiles::StagedFiles(const QString &root, const QString &chosen)
    : m_root(QDir::cleanPath(root)), m_chosen(chosen.isEmpty() ? QString() : QDir::cleanPath(chosen))
{
}

// Throws unless folder lies in the root by real folders; both sides were cleaned, so
// "/data/../etc" is compared as "/etc". A folder is checked and swept once per object.
void StagedFiles::checkFolder(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    if (m_checked.contains(clean))
        return;
    // The folder the user chose is written into as the root is, however it
    // is named (a name that is no text is kept as ".").
    if (clean != m_root && clean != m_chosen) {
        // The root "." is the current folder, in which relative paths lie.
        const QString prefix = m_root == "." ? QString() : m_root == "/" ? m_root : m_root + "/";
        // The slash at the end of the prefix keeps "/database" from counting as inside "/data".
        // With an empty prefix every string would match, hence the separate test for absolute
        // paths and "..".
        if (!clean.startsWith(prefix) || (prefix.isEmpty() && (clean.startsWith('/') || clean.startsWith(".."))))
            throw sources::SourceError(QStringLiteral("%1不在数据文件夹%2中，不能写入。").arg(clean, m_root));
        // Every folder from the chosen one down must be a real folder there.
        QString at = prefix;
        // For root "/data" and folder "/data/a/b" this checks "/data/a" and then "/data/a/b"; the
        // chosen folder alone is passed over, those below it are not.
        for (const QString &part : clean.mid(prefix.size()).split('/', Qt::SkipEmptyParts)) {
            at = at.isEmpty() || at.endsWith('/') ? at + part : at + "/" + part;
            if (at == m_chosen)
                continue;
            if (const QString problem = sys::subfolderProblem(at); !problem.isEmpty())
                throw sources::SourceError(problem);
        }
    }
    if (!QFileInfo(clean).isDir())
        throw sources::SourceError(QStringLiteral("文件夹不存在：%1").arg(clean));
    // What a run that was killed left behind goes before this one writes.
    for (const QString &name : QDir(clean).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (isTemporaryName(name))
            QFile::remove(clean + "/" + name);
    // Recorded after the sweep, so later calls return early. Sweeping again would delete this
    // run's own staged files, whose names match the same pattern.
    m_checked.insert(clean);
}

StagedFiles::~StagedFiles()
{
    // publish() takes entries out as it goes, so only files not put in place are still listed.
    for (const Entry &e : m_files)
        QFile::remove(e.temporary);
}

QString StagedFiles::stage(const QString &target)
{
    if (const QString problem = targetProblem(target); !problem.isEmpty())
        throw sources::SourceError(problem);
    const QFileInfo t(target);
    // Has to come before the temporary is made, as the first check of a folder removes such names.
    checkFolder(t.path());
    // A name of our own that nothing else has: the file is made, never taken
    // over (O_EXCL), with the names as the system spells them.
    QString name;
    for (int attempt = 0; name.isEmpty(); ++attempt) {
        // Padded to six digits, 0x3f giving "00003f", so that isTemporaryName() recognises every
        // name made here.
        const QString candidate = t.path() + "/.~" + t.fileName() + "."
            + QString::number(QRandomGenerator::global()->generate() & 0xFFFFFF, 16).rightJustified(6, '0');
        const int fd = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            // Only the name is kept; the caller opens the empty file again to write it.
            name = candidate;
        } else if (errno != EEXIST || attempt > 100) {
            throw sources::SourceError(
                QStringLiteral("无法在%1中建立文件：%2").arg(t.path(), QString::fromLocal8Bit(std::strerror(errno))));
        }
    }
    for (Entry &e : m_files)
        if (e.target == target) {
            // The earlier temporary goes only once the new one exists, and the entry keeps its
            // place in the publishing order. Targets are compared as spelled.
            QFile::remove(e.temporary);
            e.temporary = name;
            return name;
        }
    m_files.push_back({target, name});
    return name;
}

void StagedFiles::copy(const QString &source, const QString &target)
{
    // When the copy fails the entry stays listed for the destructor to remove, so publish() must
    // not be called after the throw.
    const QString temporary = stage(target);
    if (QString why; !sys::copyClientFile(source, temporary, &why, QFileInfo(source).fileName()))
        throw sources::SourceError(why);
}

void StagedFiles::publish()
{
    while (!m_files.isEmpty()) {
        // Once taken from the list the entry is out of the destructor's reach, so each failure
        // below removes the temporary itself. Targets already replaced stay replaced; the entries
        // behind this one remain staged.
        const Entry e = m_files.takeFirst();
        // Checked again, since something else may have come to stand at the target after stage().
        if (const QString problem = targetProblem(e.target); !problem.isEmpty()) {
            QFile::remove(e.temporary);
            throw sources::SourceError(problem);
        }
        // In place at once, over an old one, which keeps its mode and owner.
        if (const QString why = sys::replaceFileWith(e.temporary, e.target, e.target, QStringLiteral("文件")); !why.isEmpty()) {
            QFile::remove(e.temporary);
            throw sources::SourceError(why);
        }
    }
}

// Lists what is still staged, so it has to be asked before publish(), which empties the list.
QStringList StagedFiles::targets() const
{
    QStringList out;
    for (const Entry &e : m_files)
        out << e.target;
    return out;
}

} // namespace ad::satellites
