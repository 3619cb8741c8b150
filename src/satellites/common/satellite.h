#pragma once
// What the satellite programs share. They run apart from auditdesk; between
// them and the main program pass only the mark on the current template in
// sjexe, the template's data folder in sjly, the alias table and the files
// they leave for the conversion.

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

// Copies a file over target (removing an existing target of any case);
// false when the source is missing or the copy fails.
bool copyReplacing(const QString &source, const QString &target);

} // namespace ad::satellites
