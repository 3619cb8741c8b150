/*
 * Sends one generated stream of books to a writer and to an oracle sink at the same time, so the
 * expected figures come from the very vouchers that were written. Folder output picks the writer
 * by format and stores the oracle in a subfolder afterwards; the other entry points compute the
 * oracle alone or fill a database that is already open.
 */
#include "sampledata/book_stream.h"
#include "sampledata/file_writers.h"
#include "sampledata/sqlite_writer.h"

#include "platform/db/database.h"

#include <QDir>
#include <QFile>

namespace ad::sampledata {

namespace {

// A null writer leaves the oracle as the only sink.
Oracle run(const Options &options, BookSink *writer)
{
    OracleSink oracle;
    FanOutSink all;
    if (writer)
        all.add(writer);
    all.add(&oracle);
    generateBooks(options, all);
    return oracle.take();
}

Oracle writeSqliteFile(const Options &options, const QString &path)
{
    // An earlier file is removed so that the tables are filled from an empty database.
    QFile::remove(path);
    std::shared_ptr<ad::db::Database> db;
    try {
        db = ad::db::Database::open(path, ad::db::Database::Mode::Create);
        // One self-contained file for the client source, without a WAL beside it.
        db->exec("PRAGMA journal_mode=DELETE");
    } catch (const ad::db::DbError &e) {
        throw SampleDataError(e.fullText());
    }
    SqliteBookWriter writer(*db, false);
    Oracle o = run(options, &writer);
    db->close();
    return o;
}

}  // namespace

Oracle computeOracle(const Options &options)
{
    return run(options, nullptr);
}

Oracle writeProjectBooks(ad::db::Database &db, const Options &options)
{
    SqliteBookWriter writer(db, true);
    return run(options, &writer);
}

Oracle generateFolder(const Options &options, Format format, const QString &dir)
{
    if (!QDir().mkpath(dir))
        throw SampleDataError(QStringLiteral("无法建立文件夹：%1").arg(dir));
    Oracle oracle;
    switch (format) {
    case Format::Sqlite:
        oracle = writeSqliteFile(options, dir + "/books.db");
        break;
    case Format::Dbase: {
        auto w = options.has(OwnLayout) ? makeOwnLayoutDbaseWriter(dir) : makeDbaseWriter(dir);
        oracle = run(options, w.get());
        break;
    }
    case Format::Text: {
        auto w = makeTextWriter(dir);
        oracle = run(options, w.get());
        break;
    }
    case Format::Langchao: {
        auto w = makeLangchaoWriter(dir);
        oracle = run(options, w.get());
        break;
    }
    case Format::Jiuzhang: {
        auto w = makeJiuzhangWriter(dir);
        oracle = run(options, w.get());
        break;
    }
    }
    // Reached only after a complete run: an exception from the writer leaves before this, so no
    // new oracle is stored beside unfinished books.
    writeOracle(oracle, options, dir + "/oracle");
    return oracle;
}

}  // namespace ad::sampledata
