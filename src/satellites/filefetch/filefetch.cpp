#include "satellites/filefetch/filefetch.h"

#include "platform/sys/encoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

namespace ad::satellites::filefetch {

namespace {

const QString Prefix = QStringLiteral("MHTMP_");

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

QVector<Fetch> guideCopies(const QByteArray &bytes)
{
    QString text = sys::fromGb18030(bytes);
    text.remove('\r');
    QStringList lines = text.split('\n');
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    QVector<Fetch> out;
    if (lines.isEmpty())
        return out;
    const int third = nthTab(lines.first(), 3), hash = lines.first().indexOf("#1");
    // Layout 2 only when "#1" stands at or after the third tab.
    const bool layout2 = hash >= 0 && third >= 0 && hash >= third;
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        QString code, file;
        if (layout2) {
            const int first = nthTab(line, 1), second = nthTab(line, 2);
            if (first < 0 || second < 0)
                continue;
            code = line.mid(first + 1, second - first - 1).left(6);
            file = line.mid(second + 1, 12);
        } else {
            const int first = nthTab(line, 1);
            if (first < 0)
                continue;
            code = line.left(first);
            file = line.mid(first + 1, 12);
        }
        file = file.trimmed();
        if (code.isEmpty() || file.isEmpty())
            continue;
        out.push_back({file, Prefix + code + file.mid(4, 8)});
    }
    return out;
}

Report copyExports(const QString &folder, const Progress &progress)
{
    if (!QFileInfo(folder).isDir())
        return Report::failed(QStringLiteral("模板的数据文件夹不存在：%1").arg(folder));
    QDir dir(folder);
    const QStringList texts = dir.entryList({"*.txt"}, QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    if (texts.isEmpty())
        return {};
    const QString guide = findIgnoringCase(folder, "LSTABLE.TXT");
    if (guide.isEmpty())
        return Report::failed(QStringLiteral("没有浪潮导数据导引表LSTABLE.TXT"));
    QFile g(folder + "/" + guide);
    if (!g.open(QIODevice::ReadOnly))
        return Report::failed(QStringLiteral("无法读取 %1：%2").arg(g.fileName(), g.errorString()));
    const QVector<Fetch> copies = guideCopies(g.readAll());

    // Two exports under one name would leave only the last of them.
    QMap<QString, QString> byCopy;
    for (const Fetch &f : copies) {
        const QString key = f.copyName.toUpper();
        const QString other = byCopy.value(key);
        if (!other.isEmpty() && other.compare(f.exportFile, Qt::CaseInsensitive) != 0)
            return Report::failed(QStringLiteral("导出文件%1和%2都要拷贝为%3，没有拷贝任何文件。")
                                      .arg(other, f.exportFile, f.copyName));
        byCopy.insert(key, f.exportFile);
    }

    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.startsWith(Prefix, Qt::CaseInsensitive))
            QFile::remove(folder + "/" + name);
    Report r;
    QStringList missing;
    if (progress)
        progress(0);
    for (int i = 0; i < copies.size(); ++i) {
        if (progress)
            progress(qRound(i * 100.0 / copies.size()));
        const Fetch &f = copies[i];
        const QString source = findIgnoringCase(folder, f.exportFile);
        const QString target = folder + "/" + f.copyName;
        if (!source.isEmpty() && copyReplacing(folder + "/" + source, target))
            r.files.push_back({target, {}, -1});
        else
            missing << f.exportFile;
    }
    if (progress)
        progress(100);
    if (!missing.isEmpty())
        r.message = QStringLiteral("导引表列出的导出文件不存在，没有拷贝：") + missing.join(QStringLiteral("、"));
    return r;
}

Report Button1Click(const Progress &progress, const QString &systemDatabase)
{
    const MarkedTemplate t = markedTemplate(systemDatabase);
    if (t.name.isEmpty() || !t.hasSource)
        return Report::failed(QStringLiteral("无此模板"));
    return copyExports(QDir::cleanPath(t.path), progress);
}

} // namespace ad::satellites::filefetch
