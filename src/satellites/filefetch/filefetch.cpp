/*
 * Reads the guide in a data folder, works out which export goes to which copy, and makes the
 * copies. Button1Click turns the marked template into a folder and hands it to copyExports, which
 * decodes the guide, lets copiesOf pick the layout and name the copies, and has guideProblem judge
 * the whole list. The sources are looked up next, and copying starts after every check has passed.
 * Publishing comes before the removal of leftover copies, so a run that stops earlier leaves them
 * in place. Refusals come back as a failed Report.
 */
#include "satellites/filefetch/filefetch.h"

#include "platform/sources/data_source.h"
#include "platform/sys/client_file.h"
#include "platform/sys/encoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

namespace ad::satellites::filefetch {

namespace {

// Marks a file as a copy, compared without case. Naming, the refusal of exports and the removal of
// leftovers all rely on it, so copies made under another prefix would no longer be recognised.
const QString Prefix = QStringLiteral("MHTMP_");

// Position of the n-th tab counted from 1, or -1 when the line has fewer: "a\tb\tc" gives 3 for n
// = 2.
int nthTab(const QString &line, int n)
{
    int at = -1;
    for (int i = 0; i < n; ++i) {
        at = line.indexOf('\t', at + 1);
        if (at < 0)
            return -1;
    }
    return at;
}

} // namespace

namespace {

QVector<Fetch> copiesOf(const QStringList &lines)
{
    // Blank lines at the end are dropped first, so a guide of nothing but blank lines gives an
    // empty list and lines.first() below has a line to read.
    int last = int(lines.size());
    while (last > 0 && lines[last - 1].trimmed().isEmpty())
        --last;
    QVector<Fetch> out;
    if (last == 0)
        return out;
    // The first line settles the layout for the whole guide. In "a\tLSKMZD\tKM980001.TXT\t#1" the
    // third tab is at 21 and "#1" at 22, hence layout 2.
    const int third = nthTab(lines.first(), 3), hash = lines.first().indexOf("#1");
    // Layout 2 only when "#1" stands at or after the third tab.
    const bool layout2 = hash >= 0 && third >= 0 && hash >= third;
    for (int n = 0; n < last; ++n) {
        const QString &line = lines[n];
        if (line.trimmed().isEmpty())
            continue;
        QString code, file;
        if (layout2) {
            const int first = nthTab(line, 1), second = nthTab(line, 2);
            if (first < 0 || second < 0)
                continue;
            code = line.mid(first + 1, second - first - 1).left(6);
            // A name takes at most 12 characters, the length of "PZ980001.TXT"; what follows is
            // cut off.
            file = line.mid(second + 1, 12);
        } else {
            const int first = nthTab(line, 1);
            if (first < 0)
                continue;
            // Here the code is everything before the first tab, of whatever length, while layout 2
            // keeps 6 characters.
            code = line.left(first);
            file = line.mid(first + 1, 12);
        }
        file = file.trimmed();
        if (code.isEmpty() || file.isEmpty())
            continue;
        // The first four characters of the export name give way to prefix and code: LSPZK1 with
        // PZ980001.TXT becomes MHTMP_LSPZK10001.TXT. The line number counts skipped blank lines
        // too, so messages match the guide as an editor shows it.
        out.push_back({file, Prefix + code + file.mid(4, 8), n + 1});
    }
    return out;
}

QString lineOf(const Fetch &f)
{
    return QStringLiteral("LSTABLE.TXT第%1行：").arg(f.line);
}

// Every name is a single file name of the folder, no export is named twice
// or could be taken for a copy, and no two exports share a copy. Empty when
// the guide may be followed.
QString guideProblem(const QVector<Fetch> &copies)
{
    // Keys are upper-cased so that names differing in case alone collide. The pointers refer into
    // copies, which outlives both maps.
    QMap<QString, const Fetch *> byExport, byCopy;
    for (const Fetch &f : copies) {
        for (const auto &[name, what] : {std::pair{f.exportFile, QStringLiteral("导出文件名")},
                                         std::pair{f.copyName, QStringLiteral("拷贝文件名")}})
            if (const QString problem = fileNameProblem(name, what); !problem.isEmpty())
                return lineOf(f) + problem + QStringLiteral("没有拷贝任何文件。");
        // The copies of every run are replaced by the next one.
        if (f.exportFile.startsWith(Prefix, Qt::CaseInsensitive))
            return lineOf(f) + QStringLiteral("导出文件%1以%2开头，会被当作拷贝文件替换，没有拷贝任何文件。").arg(f.exportFile, Prefix);
        if (const Fetch *other = byExport.value(f.exportFile.toUpper()))
            return QStringLiteral("LSTABLE.TXT第%1行和第%2行都列出导出文件%3，没有拷贝任何文件。")
                .arg(other->line)
                .arg(f.line)
                .arg(f.exportFile);
        byExport.insert(f.exportFile.toUpper(), &f);
        // Two exports under one name would leave only the last of them.
        if (const Fetch *other = byCopy.value(f.copyName.toUpper()))
            return QStringLiteral("导出文件%1和%2都要拷贝为%3（LSTABLE.TXT第%4行和第%5行），没有拷贝任何文件。")
                .arg(other->exportFile, f.exportFile, f.copyName)
                .arg(other->line)
                .arg(f.line);
        byCopy.insert(f.copyName.toUpper(), &f);
    }
    return {};
}

} // namespace

QVector<Fetch> guideCopies(const QByteArray &bytes)
{
    // Dropping '\r' lets guides with CRLF and LF endings split alike.
    QString text = sys::fromGb18030(bytes);
    text.remove('\r');
    return copiesOf(text.split('\n'));
}

Report copyExports(const QString &folder, const Progress &progress)
{
    if (!QFileInfo(folder).isDir())
        return Report::failed(QStringLiteral("模板的数据文件夹不存在：%1").arg(folder));
    QDir dir(folder);
    QStringList texts = dir.entryList({"*.txt"}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    // Copies left by an earlier run don't count as exports; otherwise a folder holding nothing
    // else would pass the check below.
    texts.removeIf([](const QString &name) { return name.startsWith(Prefix, Qt::CaseInsensitive); });
    // The conversion would read whatever copies stand there: a run that
    // copies nothing says so and fails its step.
    if (texts.isEmpty())
        return Report::failed(QStringLiteral("模板的数据文件夹%1中没有导出的文本文件（也没有浪潮导数据导引表LSTABLE.TXT），没有拷贝任何文件。")
                                  .arg(folder));
    const QString guide = findIgnoringCase(folder, "LSTABLE.TXT");
    if (guide.isEmpty())
        return Report::failed(QStringLiteral("没有浪潮导数据导引表LSTABLE.TXT"));
    try {
        QStringList lines;
        for (const QByteArray &line : readGuideLines(folder + "/" + guide, guide))
            lines << sys::fromGb18030(line);
        const QVector<Fetch> copies = copiesOf(lines);
        if (copies.isEmpty())
            return Report::failed(QStringLiteral("%1中没有列出任何导出文件，没有拷贝或删除任何文件。").arg(guide));
        if (const QString problem = guideProblem(copies); !problem.isEmpty())
            return Report::failed(problem);
        QStringList missing, notFiles;
        QStringList sources;
        // All problems are gathered before anything is reported, so one message names every
        // missing export.
        for (const Fetch &f : copies) {
            const QString found = findIgnoringCase(folder, f.exportFile);
            const QString source = folder + "/" + found;
            if (found.isEmpty())
                missing << f.exportFile;
            else if (const QString problem = sys::clientFileProblem(source); !problem.isEmpty())
                notFiles << problem;
            // Added even when nothing was found, to keep sources[i] in step with copies[i]; such a
            // list is refused below before it is used.
            sources << source;
        }
        if (!missing.isEmpty() || !notFiles.isEmpty()) {
            QStringList why;
            if (!missing.isEmpty())
                why << QStringLiteral("导引表列出的导出文件不存在：") + missing.join(QStringLiteral("、"));
            why += notFiles;
            return Report::failed(why.join('\n') + QStringLiteral("\n没有拷贝任何文件。"));
        }

        // The new copies replace the old ones only when all of them are made.
        Report r;
        StagedFiles staged(folder);
        if (progress)
            progress(0);
        QSet<QString> made;
        for (int i = 0; i < copies.size(); ++i) {
            // Three copies report 0, 33 and 67; 100 follows once the leftovers are gone.
            if (progress)
                progress(qRound(i * 100.0 / copies.size()));
            const QString target = folder + "/" + copies[i].copyName;
            staged.copy(sources[i], target);
            r.files.push_back({target, {}, -1});
            made.insert(copies[i].copyName);
        }
        staged.publish();
        // Removes prefixed files this run did not make, such as the copy of an export the guide no
        // longer lists. It has to follow publish(), which can still fail and must then leave the
        // old set whole.
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (name.startsWith(Prefix, Qt::CaseInsensitive) && !made.contains(name))
                QFile::remove(folder + "/" + name);
        if (progress)
            progress(100);
        return r;
    } catch (const sources::SourceError &e) {
        return Report::failed(e.message());
    }
}

Report Button1Click(const Progress &progress, const QString &systemDatabase)
{
    const MarkedTemplate t = markedTemplate(systemDatabase);
    // A missing mark and a template without a recorded data source give the same message.
    if (t.name.isEmpty() || !t.hasSource)
        return Report::failed(QStringLiteral("无此模板"));
    return copyExports(QDir::cleanPath(t.path), progress);
}

} // namespace ad::satellites::filefetch
