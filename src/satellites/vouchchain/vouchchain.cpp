#include "satellites/vouchchain/vouchchain.h"

#include "platform/sources/data_source.h"
#include "platform/sources/dbase_source.h"
#include "satellites/common/dbf_tables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ad::satellites::vouchchain {

QStringList voucherKinds()
{
    return {"SKPZ", "FKPZ", "ZZPZ", "HLPZ", "JSPZ", "FCPZ", "KCPZ", "CGPZ", "YSPZ"};
}

QStringList voucherFiles(const QStringList &listing, const QString &kind)
{
    QStringList files;
    for (const QString &name : listing) {
        const QString upper = name.toUpper();
        if (upper.startsWith(kind) && upper.endsWith(".DBF") && upper != kind + ".DBF")
            files << name;
    }
    return files;
}

Report Button2Click(const QString &chosen, bool automatic, const Progress &progress)
{
    // The folder written in is the one chosen, or the package's ZHENG,
    // which must then be a real folder of the package.
    QString folder = chosen, root = chosen;
    if (automatic) {
        root = automaticFolder({"ZHENG"});
        if (root.isEmpty())
            return Report::failed(QStringLiteral("路径不能自动寻找"));
        try {
            folder = subfolder(root, "ZHENG");
        } catch (const sources::SourceError &e) {
            return Report::failed(e.message());
        }
    }
    if (!QFileInfo(folder).isDir())
        return Report::failed(QStringLiteral("凭证文件夹不存在：%1").arg(folder));
    const QStringList listing = entriesOf(folder);
    QVector<QPair<QString, QStringList>> kinds;
    int total = 0;
    for (const QString &kind : voucherKinds()) {
        const QStringList files = voucherFiles(listing, kind);
        if (!files.isEmpty())
            kinds.push_back({kind, files});
        total += files.size();
    }
    if (kinds.isEmpty()) {
        // The run goes on over nothing and ends as every run ends.
        Report r;
        r.notices << QStringLiteral("请指定凭证路径");
        r.message = QStringLiteral("凭证串联完成");
        return r;
    }

    // Every chain file is written under a new name and put in place only
    // when all of them are complete.
    Report r;
    QStringList notes;
    int done = 0;
    try {
        StagedFiles staged(root);
        for (const auto &[kind, files] : kinds) {
            // One chain file per kind, in whatever case an older one was named.
            const QString chain = pathIgnoringCase(folder, kind + ".DBF");
            const DbfLayout layout = dbfLayout(folder + "/" + files.first());
            sources::DbfWriter out(staged.stage(chain), layout.fields, layout.lastUpdate);
            QVector<sources::OriginRun> origins;
            for (const QString &file : files) {
                const Appended appended = appendTable(out, folder + "/" + file);
                origins += appended.origins;
                if (!appended.differences.isEmpty())
                    notes << QStringLiteral("%1与%2的结构不同，已按列的顺序追加到%3：\n  ")
                                 .arg(file, files.first(), QFileInfo(chain).fileName())
                          + appended.differences.join(QStringLiteral("\n  "));
                if (progress)
                    progress(++done * 100 / total);
            }
            out.close();
            // The conversion names each record by the monthly file it copies.
            sources::RecordOrigins::write(staged.stage(sources::RecordOrigins::fileBeside(chain)), out.rows(), origins);
            r.files.push_back({chain, {}, out.rows()});
        }
        staged.publish();
    } catch (const sources::SourceError &e) {
        return Report::failed(e.message() + QStringLiteral("\n没有生成或改动任何串联文件。"));
    }
    for (const OutputFile &f : r.files)
        for (const QString &name : listing)
            if (name.compare(QFileInfo(f.path).fileName(), Qt::CaseInsensitive) == 0 && folder + "/" + name != f.path)
                QFile::remove(folder + "/" + name);
    r.message = QStringLiteral("凭证串联完成");
    if (!notes.isEmpty())
        r.message += "\n" + notes.join('\n');
    return r;
}

} // namespace ad::satellites::vouchchain
