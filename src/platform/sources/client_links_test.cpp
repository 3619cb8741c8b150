// Every reader of a client's folder on a name that is a link out of the
// folder or a FIFO: refused by name, at once.
#include "platform/db/database.h"
#include "platform/sources/dbase_source.h"
#include "platform/sources/dbf_writer.h"
#include "platform/sources/jet_file.h"
#include "platform/sources/paradox_source.h"
#include "platform/sources/sqlite_source.h"
#include "platform/sources/text_source.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace ad::sources;
namespace db = ad::db;

namespace {

TEST(ClientLinks, EveryReaderRefusesALinkOrAFifoByName)
{
    QTemporaryDir dir;
    const QString outside = dir.path() + "/outside", client = dir.path() + "/client";
    QDir().mkpath(outside);
    QDir().mkpath(client);
    {
        DbfWriter w(outside + "/secret.dbf", {{"A", 'C', 10}}, 2023, 12, 31);
        w.text(0, "secret");
        w.endRow();
        w.close();
        QFile t(outside + "/secret.txt");
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("secret\t1\n");
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(outside + "/fifo").constData(), 0644), 0);
    const auto readText = [&](const QString &name) {
        TextSource source(client);
        auto c = source.open(name);
        c->next();
    };
    const struct {
        const char *name;  // in the client folder
        bool fifo;         // a link to the FIFO, else to the file outside
        std::function<void(const QString &path)> read;
    } cases[] = {
        {"KM.DBF", false, [](const QString &p) { DbaseSource::openFile(p)->next(); }},
        {"PZ.DBF", true, [](const QString &p) { DbaseSource::openFile(p)->next(); }},
        {"PZ.DBT", true,
         [&](const QString &) {
             DbfWriter w(client + "/PZ.DBF", {{"A", 'C', 10}, {"M", 'M', 10}}, 2023, 12, 31);
             w.close();
             DbaseSource::openFile(client + "/PZ.DBF")->next();
         }},
        {"PZ.txt", false, [&](const QString &) { readText("PZ.txt"); }},
        {"schema.ini", true, [&](const QString &) { readSchemaIni(client); }},
        {"KM.DB", true, [](const QString &p) { ParadoxTable::load(p); }},
        {"LC.MDB", true, [](const QString &p) { JetFile{p}; }},
        {"BOOKS.db", true, [](const QString &p) { SqliteSource{p}; }},
        // Files read beside a table: the code page of a table whose columns
        // are listed, the -wal of a database.
        {"PZ.cpg", true,
         [&](const QString &) {
             DbfWriter w(client + "/PZ.DBF", {{"A", 'C', 10}}, 2023, 12, 31);
             w.close();
             DbaseSource::fileColumns(client + "/PZ.DBF");
         }},
        {"PZ.DBF-wal", false,
         [&](const QString &p) {
             // Made after the database: closing it removes its own -wal.
             db::Database::open(client + "/PZ.DBF", db::Database::Mode::Create)->exec("CREATE TABLE t (a)");
             QFile::remove(p);
             ASSERT_TRUE(QFile::link(outside + "/secret.dbf", p));
             SqliteSource{client + "/PZ.DBF"};
         }},
    };
    for (const auto &c : cases) {
        const QString path = client + "/" + c.name;
        ASSERT_TRUE(QFile::link(c.fifo ? outside + "/fifo" : outside + (QString(c.name).endsWith(".txt") ? "/secret.txt" : "/secret.dbf"), path))
            << c.name;
        try {
            c.read(path);
            ADD_FAILURE() << c.name << " was read";
        } catch (const SourceError &e) {
            EXPECT_TRUE(e.message().contains(c.name)) << c.name << ": " << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("链接"))) << c.name << ": " << e.message().toStdString();
        }
        QFile::remove(path);
        QFile::remove(client + "/PZ.DBF");
    }
}

} // namespace
