#pragma once
// What the satellite programs share. They run apart from auditdesk; between
// them and the main program pass only the mark on the current template in
// sjexe, the template's data folder in sjly, the alias table and the files
// they leave for the conversion.

#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace ad::satellites {

// A file a run wrote, with its rows when it is a table (-1 otherwise).
struct OutputFile {
    QString path;
    QString table;  // a table inside the file (LC5ACC.db), else empty
    qint64 rows = -1;
};

// The outcome of a run: the message the window shows and the files written.
struct Report {
    bool ok = true;      // false: the run stopped on its message
    QStringList notices; // shown one after another before the message
    QString message;
    QVector<OutputFile> files;

    static Report failed(const QString &message)
    {
        Report r;
        r.ok = false;
        r.message = message;
        return r;
    }
};

// Progress 0..100 for the window's gauge.
using Progress = std::function<void(int)>;

// The system database as the alias mhsys names it, which the main program
// writes at each start; without that alias, DATA/mhsys.db of the recorded
// installation. Empty when neither is known.
QString systemDatabasePath();

// The template that the flow runner marked '当前模板' and its data folder
// (sjly.path); empty names when none is marked or the system database
// cannot be read.
struct MarkedTemplate {
    QString name;
    QString path;
    bool hasSource = false;  // the template has a row in sjly
};
// `systemDatabase` overrides where the system database is looked for.
MarkedTemplate markedTemplate(const QString &systemDatabase = {});

// Where 路径自动寻找 looks: the marked template's data folder, or its parent,
// whichever holds one of the package's folders (compared without case);
// the data folder itself when neither does, empty without a marked template.
QString automaticFolder(const QStringList &packageFolders);

// The entry of dir named `name` without regard to case; empty when none.
QString findIgnoringCase(const QString &dir, const QString &name);
// dir + "/" + the existing spelling of name, or of name as given when none.
QString pathIgnoringCase(const QString &dir, const QString &name);

// Bounds on what is read from a package's text files: a guide lists a few
// dozen tables, and an Access table holds at most 255 columns.
inline constexpr int kMaxGuideLines = 1000;
inline constexpr int kMaxLineBytes = 65536;
inline constexpr int kMaxColumns = 255;

// Why a name taken from a guide, a package or a table cannot be the name of
// a file in the data folder (what says what the name is); empty when it can.
QString fileNameProblem(const QString &name, const QString &what);

// Calls `line` for every line of a file (its end taken off), numbered from
// 1, until it returns false; throws sources::SourceError naming `shownName`
// and the line when a line is longer than kMaxLineBytes or the file cannot
// be read.
void forEachLine(const QString &path, const QString &shownName,
                 const std::function<bool(QByteArrayView line, qint64 number)> &line);

// The lines of a guide; throws sources::SourceError when it has more than
// kMaxGuideLines lines or a line longer than kMaxLineBytes.
QList<QByteArray> readGuideLines(const QString &path, const QString &shownName);

// Throws sources::SourceError naming `shownName` and the line when a line of
// a tab-separated file is longer than kMaxLineBytes or holds more than
// kMaxColumns columns; else returns the number of lines.
qint64 checkTextLines(const QString &path, const QString &shownName);

// Why nothing may be written at path: a folder, a link or another thing
// that is no plain file stands there. Empty when path is free or a file.
QString targetProblem(const QString &path);

// The folder `name` below parent (any case), which must be a real folder
// and not a link to one elsewhere; throws sources::SourceError when it is.
// The path is returned whether the folder exists or not.
QString subfolder(const QString &parent, const QString &name);

// Every entry of a folder, files, folders, links and FIFOs alike, sorted
// by name without case: a name the run looks for is taken whatever stands
// there, and opening it refuses what is no plain file, by name.
QStringList entriesOf(const QString &folder);

// The files of one run, written under new temporary names beside their
// targets and put in place together once the whole run went through; what
// was not published is removed when the object goes.
//
// Files are written only inside `root`, the folder the user gave, which may
// itself be a link; every folder between it and a target must be a real
// folder there (no link), except `chosen`, a folder below root that the
// user named himself. Temporaries a killed run left in a folder go the
// first time this run writes there.
class StagedFiles {
public:
    explicit StagedFiles(const QString &root, const QString &chosen = {});
    ~StagedFiles();
    StagedFiles(const StagedFiles &) = delete;
    StagedFiles &operator=(const StagedFiles &) = delete;

    // A new empty file to write the content of target into; staging a
    // target again replaces its earlier file. Throws sources::SourceError
    // when something that is no plain file stands at target.
    QString stage(const QString &target);
    // Stages a copy of source for target; throws sources::SourceError.
    void copy(const QString &source, const QString &target);
    // Renames every staged file over its target, in the order staged.
    void publish();
    QStringList targets() const;

private:
    struct Entry {
        QString target, temporary;
    };
    void checkFolder(const QString &folder);
    QString m_root, m_chosen;
    QSet<QString> m_checked;
    QVector<Entry> m_files;
};

} // namespace ad::satellites
