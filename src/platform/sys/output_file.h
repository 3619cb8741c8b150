#pragma once
// The one way the system writes a file: see OutputFile.

#include <QFile>
#include <QString>

namespace ad::sys {

// One rule for every file the system writes: it is replaced at once (a
// temporary file in its folder, flushed to disk, renamed over it); a link
// is never written through and so is refused, like a file whose mode grants
// no writing; an existing file keeps its mode and owner, and a new file
// gets the mode the umask leaves. The user's path is the one named in every
// message, never a temporary one.
//
// Usage: check problem() before the work, write into temporaryPath(), then
// commit(). Nothing is left behind when commit() is not reached.
class OutputFile {
public:
    explicit OutputFile(const QString &path, const QString &what = QStringLiteral("输出文件"));
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Why the path cannot be written, naming it; empty when it can.
    const QString &problem() const { return m_problem; }
    // The path as the user named it.
    const QString &path() const { return m_path; }
    // The path made absolute.
    const QString &target() const { return m_target; }
    // A fresh empty file in the target's folder (mode 0600 while written);
    // empty when it cannot be made, and problem() then says why.
    QString temporaryPath();
    // Flushes the written temporary file to disk, gives it the target's mode
    // and owner (a new file's: the umask's mode) and renames it over the
    // target. Empty on success, else the message naming path().
    QString commit();

private:
    QString m_path, m_what, m_target, m_temp, m_problem;
    bool m_committed = false;
};

// A file under the rule above for writers that stream: open() makes the
// temporary file to write into, commit() puts it in place. Not committed,
// it leaves nothing.
class SaveFile : public QFile {
public:
    explicit SaveFile(const QString &path, const QString &what = QStringLiteral("输出文件"));
    ~SaveFile() override;
    bool open(OpenMode mode) override;
    bool commit();
    // Why open(), a write or commit() failed, naming the user's path.
    QString problem() const;

private:
    OutputFile m_out;
    QString m_problem;
};

// The last step of the rule above for a file already written beside
// target: the target's mode and owner (or a new file's mode), flushed,
// renamed over target. Empty on success, else the message naming shownPath.
QString replaceFileWith(const QString &written, const QString &target, const QString &shownPath,
                        const QString &what = QStringLiteral("输出文件"));

// Writes bytes to path under the rule above; empty on success, else the
// message naming path.
QString writeOutputFile(const QString &path, const QByteArray &bytes, const QString &what = QStringLiteral("输出文件"));

// Copies the file at from to path under the rule above (from is not changed).
QString copyToOutputFile(const QString &from, const QString &path, const QString &what = QStringLiteral("输出文件"));

} // namespace ad::sys
