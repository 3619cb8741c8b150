/*
 * Turns text files into database tables and prepares such files beforehand. textFilesToDatabase()
 * reads each file through a stored layout and rebuilds one table per file, with a transaction for
 * each. stripLeadingLines() writes shortened or CRLF copies to another folder, checking every
 * target before the first write. Both report failure by throwing db::DbError, converting the
 * reader's SourceError so that callers have one type to catch.
 */
#include "import/text_to_database.h"

#include "import/source_values.h"
#include "import/text_import.h"
#include "platform/sources/bounded_reads.h"
#include "platform/sys/client_file.h"
#include "platform/sys/file_utils.h"
#include "platform/sys/output_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ad::import {

QVector<TextTableResult> textFilesToDatabase(db::Database &target, const QString &specName, bool header,
                                             const QStringList &files)
{
    auto spec = text_import_specs::load(target, specName.trimmed());
    if (!spec)
        throw db::DbError(QStringLiteral("数据库中没有导入规格“%1”，请先用导入向导定义").arg(specName));
    // The caller's choice overrides the stored one in this loaded copy; the specification in the
    // database is not saved back.
    spec->layout.header = header;
    QVector<TextTableResult> results;
    for (const QString &file : files) {
        const QString name = QFileInfo(file).fileName();
        // "PZK.TXT" gives the table PZK and "a.b.txt" gives a. Without a dot indexOf() returns -1,
        // for which left() returns the whole name. Two files with the same stem share a table, so
        // the later one replaces the earlier.
        TextTableResult r{file, name.left(name.indexOf('.')), 0};
        try {
            // Opening the file and reading its columns come before the drop, so a file that fails
            // here leaves the existing table untouched.
            sources::TextFileReader reader(file, spec->layout);
            const auto columns = reader.columns();
            QStringList decls, marks;
            for (const auto &c : columns) {
                decls << db::quoteIdentifier(c.name) + ' ' + sqlType(c.type);
                marks << "?";
            }
            // One transaction per file, committed after its last row; that is why files before a
            // failing one stay imported.
            db::Transaction tx(target);
            target.exec("DROP TABLE IF EXISTS " + db::quoteIdentifier(r.table));
            target.exec("CREATE TABLE " + db::quoteIdentifier(r.table) + " (" + decls.join(", ") + ")");
            db::Statement insert =
                target.prepare("INSERT INTO " + db::quoteIdentifier(r.table) + " VALUES (" + marks.join(',') + ")");
            auto cursor = reader.cursor();
            while (cursor->next()) {
                // Parameters count from 1, cursor columns from 0.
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
    // A loop of its own, so that a bad target for the last file is found before the first copy is
    // written.
    for (const QString &f : files)
        if (const QString problem = sys::notRegularFileProblem(target.filePath(QFileInfo(f).fileName()),
                                                               QStringLiteral("处理后文件"));
            !problem.isEmpty())
            throw db::DbError(problem);
    QStringList written;
    for (const QString &f : files) {
        QFile in;
        if (QString why; !sys::openClientFile(in, f, &why, QDir::toNativeSeparators(f)))
            throw db::DbError(why);
        const QString path = target.filePath(QFileInfo(f).fileName());
        sys::SaveFile save(path);
        const auto cannotWrite = [&] {
            return db::DbError(save.problem());
        };
        if (!save.open(QIODevice::WriteOnly))
            throw cannotWrite();
        // A line at a time and then a block at a time: the file is never
        // held whole. The saved file is only committed when all is written.
        try {
            sources::ByteLines source(in, QFileInfo(f).fileName());
            QByteArrayView line;
            // The count is tested before next(), so no line beyond the stripped ones is consumed.
            // A file with fewer lines just runs out and yields an empty copy.
            for (int i = 0; i < lines && source.next(line); ++i) {
            }
            if (standard) {
                while (source.next(line)) {
                    // Lines arrive without "\n" but may keep "\r"; left in place, a CRLF line
                    // would end in "\r\r\n". A last line without an end gains one: "x,y" becomes
                    // "x,y\r\n".
                    if (line.endsWith('\r'))
                        line.chop(1);
                    if (save.write(line.data(), line.size()) != line.size() || save.write("\r\n", 2) != 2)
                        throw cannotWrite();
                }
            } else {
                // The line reader has read ahead of the lines it handed out. Its remainder must be
                // written first, before reading on from the file, or those bytes would be lost.
                QByteArray block = source.buffered().toByteArray();
                do {
                    if (save.write(block) != block.size())
                        throw cannotWrite();
                    block = in.read(1 << 20);
                } while (!block.isEmpty());
                // read() returns an empty block both at the end and on failure, so the error state
                // decides which it was.
                if (in.error() != QFileDevice::NoError)
                    throw db::DbError(QStringLiteral("无法读取 %1：%2").arg(QDir::toNativeSeparators(f), in.errorString()));
            }
        } catch (const sources::SourceError &e) {
            throw db::DbError(QStringLiteral("%1 未能处理：%2").arg(QDir::toNativeSeparators(f), e.message()));
        }
        if (!save.commit())
            throw cannotWrite();
        written << path;
    }
    return written;
}

} // namespace ad::import
