#include "import/text_to_database.h"

#include "import/source_values.h"
#include "import/text_import.h"
#include "platform/sys/client_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace ad::import {

QVector<TextTableResult> textFilesToDatabase(db::Database &target, const QString &specName, bool header,
                                             const QStringList &files)
{
    auto spec = text_import_specs::load(target, specName.trimmed());
    if (!spec)
        throw db::DbError(QStringLiteral("数据库中没有导入规格“%1”，请先用导入向导定义").arg(specName));
    spec->layout.header = header;
    QVector<TextTableResult> results;
    for (const QString &file : files) {
        const QString name = QFileInfo(file).fileName();
        TextTableResult r{file, name.left(name.indexOf('.')), 0};
        try {
            sources::TextFileReader reader(file, spec->layout);
            const auto columns = reader.columns();
            QStringList decls, marks;
            for (const auto &c : columns) {
                decls << db::quoteIdentifier(c.name) + ' ' + sqlType(c.type);
                marks << "?";
            }
            db::Transaction tx(target);
            target.exec("DROP TABLE IF EXISTS " + db::quoteIdentifier(r.table));
            target.exec("CREATE TABLE " + db::quoteIdentifier(r.table) + " (" + decls.join(", ") + ")");
            db::Statement insert =
                target.prepare("INSERT INTO " + db::quoteIdentifier(r.table) + " VALUES (" + marks.join(',') + ")");
            auto cursor = reader.cursor();
            while (cursor->next()) {
                for (int i = 0; i < columns.size(); ++i)
                    insert.bind(i + 1, storable(cursor->value(i)));
                insert.run();
                ++r.rows;
            }
            tx.commit();
        } catch (const sources::SourceError &e) {
            throw db::DbError(QStringLiteral("%1 未能导入：%2").arg(QDir::toNativeSeparators(file), e.message()));
        } catch (const db::DbError &e) {
            throw db::DbError(QStringLiteral("%1 未能导入：%2").arg(QDir::toNativeSeparators(file), e.message()),
                              e.statement());
        }
        results << r;
    }
    return results;
}

QStringList stripLeadingLines(const QStringList &files, int lines, bool standard, const QString &targetFolder)
{
    if (lines <= 0 && !standard)
        return {};
    const QDir target(targetFolder);
    if (targetFolder.isEmpty() || !target.exists())
        throw db::DbError(QStringLiteral("请选择保存处理后文件的文件夹"));
    for (const QString &f : files)
        if (QFileInfo(f).absoluteDir() == QDir(target.absolutePath()))
            throw db::DbError(QStringLiteral("处理后的文件不能保存在来源文件夹中，请选择另一个文件夹"));
    QStringList written;
    for (const QString &f : files) {
        QFile in;
        if (QString why; !sys::openClientFile(in, f, &why, QDir::toNativeSeparators(f)))
            throw db::DbError(why);
        QByteArray bytes = in.readAll();
        int from = 0;
        for (int i = 0; i < lines && from < bytes.size(); ++i) {
            const int nl = bytes.indexOf('\n', from);
            from = nl < 0 ? int(bytes.size()) : nl + 1;
        }
        bytes = bytes.mid(from);
        if (standard) {
            QList<QByteArray> parts = bytes.split('\n');
            if (!parts.isEmpty() && parts.last().isEmpty())
                parts.removeLast();
            QByteArray out;
            for (QByteArray &p : parts) {
                if (p.endsWith('\r'))
                    p.chop(1);
                out += p + "\r\n";
            }
            bytes = out;
        }
        const QString path = target.filePath(QFileInfo(f).fileName());
        QSaveFile save(path);
        if (!save.open(QIODevice::WriteOnly) || save.write(bytes) != bytes.size() || !save.commit())
            throw db::DbError(QStringLiteral("无法写入 %1：%2").arg(QDir::toNativeSeparators(path), save.errorString()));
        written << path;
    }
    return written;
}

} // namespace ad::import
