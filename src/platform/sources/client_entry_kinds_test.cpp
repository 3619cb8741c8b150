// Every kind of client file in every role a reader opens it in, with a FIFO,
// a link, a folder or a socket standing under its name: refused by name,
// saying what stands there. Listings leave such entries out with the same
// sentence, never without a word.
#include "platform/sources/access_source.h"
#include "platform/sources/dbase_source.h"
#include "platform/sources/dbf_writer.h"
#include "platform/sources/folder_source.h"
#include "platform/sources/paradox_source.h"
#include "platform/sources/text_source.h"
#include "testkit/client_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace ad::sources;

namespace {

using ad::testkit::Entry;
using ad::testkit::makeEntry;

// Each kind of entry with the word that a refusal or a listing must use for it.
const struct {
    Entry kind;
    const char *word;
} kKinds[] = {
    {Entry::Fifo, "FIFO"},
    {Entry::Link, "链接"},
    {Entry::Folder, "文件夹"},
    {Entry::Socket, "套接字"},
};

// isDir() follows links, so a link to a folder has to be excluded here; remove() then deletes the
// link and leaves its target alone. rmdir() succeeds only on an empty folder.
void removeEntry(const QString &path)
{
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
        QDir().rmdir(path);
    else
        QFile::remove(path);
}

// ASSERT_TRUE needs a function returning void and leaves only this function: the failure is
// recorded, but the caller goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class ClientEntryKinds : public ::testing::Test {
public:
    // Must stay ahead of `client` and `regular`, whose initialisers use its path.
    QTemporaryDir dir;
    // Short names: a socket's path must fit its address.
    QString client = dir.path() + "/c";
    // Lies outside `client`, so that no source lists it and emptying the client folder between
    // rounds leaves it in place.
    QString regular = dir.path() + "/r";

    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(client));
        writeFile(regular, "936");
    }

    // A table PZ.DBF with a memo field, for the memo roles.
    void memoTable()
    {
        // No row is written, yet the memo roles call next() on this table and expect an exception,
        // not a plain end of data.
        DbfWriter w(client + "/PZ.DBF", {{"A", 'C', 10}, {"M", 'M', 10}}, 2023, 12, 31);
        w.close();
    }
    void plainTable(const QString &name)
    {
        DbfWriter w(client + "/" + name, {{"A", 'C', 10}}, 2023, 12, 31);
        w.text(0, "x");
        w.endRow();
        w.close();
    }
};

// Runs each role against each kind of entry. A round prepares the folder, puts the entry in place,
// and expects a SourceError whose message holds both the file name and the word for the kind.
TEST_F(ClientEntryKinds, EveryReaderRefusesByNameSayingWhatStandsThere)
{
    const struct {
        const char *name;
        // Left empty where the role needs nothing beside the entry itself; the loop tests for that
        // before calling it.
        std::function<void(ClientEntryKinds &)> prepare;
        std::function<void(ClientEntryKinds &)> read;
    } roles[] = {
        {"KM.DBF", {}, [](ClientEntryKinds &t) { DbaseSource(t.client).open("KM"); }},
        {"KM.DBF", {}, [](ClientEntryKinds &t) { FolderSource(t.client).open("KM.DBF"); }},
        {"KM.DBF", {}, [](ClientEntryKinds &t) { DbaseSource::openFile(t.client + "/KM.DBF"); }},
        {"KM.cpg", [](ClientEntryKinds &t) { t.plainTable("KM.DBF"); },
         [](ClientEntryKinds &t) { DbaseSource(t.client).open("KM"); }},
        {"KM.CPG", [](ClientEntryKinds &t) { t.plainTable("KM.DBF"); },
         [](ClientEntryKinds &t) { DbaseSource::fileColumns(t.client + "/KM.DBF"); }},
        {"PZ.DBT", [](ClientEntryKinds &t) { t.memoTable(); },
         [](ClientEntryKinds &t) { DbaseSource::openFile(t.client + "/PZ.DBF")->next(); }},
        {"PZ.FPT", [](ClientEntryKinds &t) { t.memoTable(); },
         [](ClientEntryKinds &t) { DbaseSource::openFile(t.client + "/PZ.DBF")->next(); }},
        {"KM.DB", {}, [](ClientEntryKinds &t) { ParadoxSource(t.client).open("KM"); }},
        {"KM.DB", {}, [](ClientEntryKinds &t) { FolderSource(t.client).open("KM.DB"); }},
        {"PZ.txt", {}, [](ClientEntryKinds &t) { TextSource(t.client).open("PZ.txt"); }},
        {"schema.ini", {}, [](ClientEntryKinds &t) { readSchemaIni(t.client); }},
        {"schema.ini", {}, [](ClientEntryKinds &t) { TextSource(t.client).tables(); }},
        {"LC.MDB", {}, [](ClientEntryKinds &t) { AccessSource(t.client + "/LC.MDB"); }},
    };
    for (const auto &r : roles) {
        for (const auto &k : kKinds) {
            const QString name = QString::fromLatin1(r.name);
            const std::string what = std::string(r.name) + " as " + k.word;
            // Repeated for each kind, because the end of every round empties the folder, the
            // prepared table included.
            if (r.prepare)
                r.prepare(*this);
            ASSERT_TRUE(makeEntry(k.kind, client + "/" + name, regular)) << what;
            // Only SourceError is caught here. Another type of exception leaves the loop and fails
            // the whole test, so the remaining rounds do not run.
            try {
                r.read(*this);
                ADD_FAILURE() << what << " was read";
            } catch (const SourceError &e) {
                EXPECT_TRUE(e.message().contains(name)) << what << ": " << e.message().toStdString();
                EXPECT_TRUE(e.message().contains(QString::fromUtf8(k.word))) << what << ": " << e.message().toStdString();
            }
            // QDir::System is needed for the list to include FIFOs and sockets. The names are
            // collected before the first removal, so deleting entries does not disturb the loop.
            for (const QString &f : QDir(client).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
                removeEntry(client + "/" + f);
        }
    }
}

// Here a bad entry must not make the source throw. It has to be missing from tables() and
// explained in leftOut() and unreadable(), and the explanation must vanish once the entry is
// removed.
TEST_F(ClientEntryKinds, ListingsLeaveOutWhatCannotBeReadSayingWhy)
{
    // A sound table that stays through all rounds, so the listings also meet a readable file
    // beside the bad one.
    plainTable("KM.DBF");
    const auto dbase = [](const QString &c) -> std::unique_ptr<DataSource> { return std::make_unique<DbaseSource>(c); };
    const auto folder = [](const QString &c) -> std::unique_ptr<DataSource> { return std::make_unique<FolderSource>(c); };
    const struct {
        const char *name;
        std::function<std::unique_ptr<DataSource>(const QString &)> open;
        bool companion = false;  // of a readable PZ.DBF, which is left out with it
    } listings[] = {
        {"PZ.DBF", dbase},
        {"PZ.DBF", folder},
        {"PZ.DB", [](const QString &c) { return std::make_unique<ParadoxSource>(c); }},
        {"PZ.DB", folder},
        {"PZ.txt", [](const QString &c) { return std::make_unique<TextSource>(c); }},
        {"PZ.DBT", dbase, true},
        {"PZ.FPT", folder, true},
        {"PZ.cpg", dbase, true},
    };
    for (const auto &l : listings) {
        for (const auto &k : kKinds) {
            const QString name = QString::fromLatin1(l.name);
            const std::string what = std::string(l.name) + " as " + k.word;
            // The table itself is sound in these rounds; the bad file beside it is what must keep
            // PZ out of the listing.
            if (l.companion)
                plainTable("PZ.DBF");
            ASSERT_TRUE(makeEntry(k.kind, client + "/" + name, regular)) << what;
            auto source = l.open(client);
            // Checked under the bare name and the full file name, ignoring case, so a source that
            // lists either form is caught.
            EXPECT_FALSE(source->tables().contains("PZ", Qt::CaseInsensitive)) << what;
            EXPECT_FALSE(source->tables().contains(name, Qt::CaseInsensitive)) << what;
            const QStringList left = source->leftOut();
            // Exactly one sentence: KM.DBF must not be reported, and a table left out because of
            // its companion must not be reported a second time.
            ASSERT_EQ(left.size(), 1) << what;
            EXPECT_TRUE(left[0].contains(name)) << what << ": " << left[0].toStdString();
            EXPECT_TRUE(left[0].contains(QString::fromUtf8(k.word))) << what << ": " << left[0].toStdString();
            // Asking about the table by its base name, "PZ" for "PZ.DBF", must give the very
            // sentence in the list.
            EXPECT_EQ(source->unreadable(QFileInfo(name).completeBaseName()), left[0]) << what;
            removeEntry(client + "/" + name);
            // New sources are built after the removal, so the result does not depend on whether an
            // existing one reads the folder again.
            EXPECT_TRUE(l.open(client)->leftOut().isEmpty()) << what;
            EXPECT_TRUE(l.open(client)->unreadable("PZ").isEmpty()) << what;
            // With the companion gone the table has to come back, which shows that the companion
            // alone had kept it out. PZ.DBF is then removed, so the next round starts from KM.DBF
            // alone.
            if (l.companion) {
                EXPECT_TRUE(l.open(client)->tables().contains("PZ")) << what;
                removeEntry(client + "/PZ.DBF");
            }
        }
    }
}

} // namespace
