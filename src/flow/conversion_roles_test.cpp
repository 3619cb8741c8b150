// A conversion replaces the project's tables together or not at all. Each
// client file a template reads has a role (main table, chained month, code
// page, memo, the text folder's schema.ini); a chained month may be absent or
// empty and is named, anything else absent, empty where rows are expected or
// unreadable refuses the run by name. A refused or killed run leaves every
// table of the project, the vouchers' generation and the trial balance as
// export A left them; only what is passed over by name goes through.
#include "app/books_generation.h"
#include "platform/sources/source_test_support.h"
#include "testkit/adtool_run.h"
#include "testkit/client_files.h"
#include "testkit/flow_test_fixture.h"
#include "testkit/table_digests.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::import;

namespace {

using testkit::ToolRun;

// Every table of the project but the run's own records: SJK, its status
// list, and the source it read, with when.
QMap<QString, QByteArray> tableDigests(const QString &projectPath)
{
    return testkit::tableDigests(projectPath, {"SJK", "converted_source"});
}

using testkit::differingTables;

using testkit::copyFolderFiles;

// A dBASE table with its header and no record.
void emptyDbf(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray head = f.read(32);
    const int headerLength = uchar(head[8]) | (uchar(head[9]) << 8);
    f.seek(4);
    f.write(QByteArray(4, '\0'));
    f.resize(headerLength);
    f.seek(headerLength);
    f.write("\x1A");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

enum class Change { Absent, Empty, Unreadable };
const char *changeName(Change c)
{
    return c == Change::Absent ? "absent" : c == Change::Empty ? "empty" : "unreadable";
}

// One client file in one role, made absent, empty or unreadable (a FIFO).
struct RoleCase {
    const char *role;
    const char *file;    // in the client folder
    Change change;
    bool refused;        // else converted, the file named when `named`
    bool named;
    const char *table = nullptr;  // SQLite books: the table changed in books.db
};

class ConversionRoles : public ::testing::Test {
protected:
    std::unique_ptr<FlowProject> p;
    QString projectPath, afterA, booksB, work;
    QMap<QString, QByteArray> digestsA;
    ToolRun tbA;

    void startWith(sd::Format format)
    {
        p = std::make_unique<FlowProject>(1, format);
        projectPath = p->install.dataPath() + p->key + ".db";
        afterA = p->install.tempPath() + "/after-a.db";
        booksB = p->install.tempPath() + "/books-b";
        work = p->install.tempPath() + "/case";
        sd::Options b = p->options;
        b.seed = 2;
        sd::generateFolder(b, format, booksB);
    }

    // A's books converted and booked, kept to start every case from.
    void bookA()
    {
        const ToolRun a = testkit::runAdtool({"--home", p->install.root(), "flow", "--project", p->key});
        ASSERT_EQ(a.code, 0) << a.out.toStdString() << a.err.toStdString();
        digestsA = tableDigests(projectPath);
        tbA = tb();
        ASSERT_EQ(tbA.code, 0) << tbA.err.toStdString();
        QFile::remove(afterA);
        ASSERT_TRUE(QFile::copy(projectPath, afterA));
    }

    ToolRun tb()
    {
        return testkit::runAdtool({"--home", p->install.root(), "tb", "--project", p->key, "--month",
                                   QString::number(p->options.year) + "12"});
    }

    void restoreA()
    {
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(projectPath + suffix);
        ASSERT_TRUE(QFile::copy(afterA, projectPath));
        QFile(projectPath).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

    // The run of export B as the case changes it: a refused one leaves A's
    // tables, mark and trial balance; the others convert B.
    void check(const RoleCase &c, const std::function<void(const RoleCase &)> &apply,
               const QStringList &convert)
    {
        const std::string what = std::string(c.role) + " " + c.file + " " + changeName(c.change);
        copyFolderFiles(booksB, work);
        apply(c);
        const ToolRun run = testkit::runAdtool(QStringList{"--home", p->install.root(), "convert", "--project", p->key}
                                               + convert);
        const QString said = run.out + run.err;
        const QString file = QString::fromUtf8(c.file);
        if (c.refused) {
            EXPECT_EQ(run.code, 1) << what << ":\n" << said.toStdString();
            EXPECT_TRUE(said.contains(file)) << what << ":\n" << said.toStdString();
            EXPECT_EQ(differingTables(digestsA, tableDigests(projectPath)), QStringList()) << what << ":\n"
                                                                                      << said.toStdString();
            const ToolRun t = tb();
            EXPECT_EQ(t.code, tbA.code) << what << ": " << t.err.toStdString();
            EXPECT_EQ(t.out, tbA.out) << what;
        } else {
            EXPECT_EQ(run.code, 0) << what << ":\n" << said.toStdString();
            if (c.named) {
                EXPECT_TRUE(run.err.contains(file)) << what << ":\n" << said.toStdString();
            }
            EXPECT_FALSE(differingTables(digestsA, tableDigests(projectPath)).isEmpty()) << what;
            auto db = db::Database::open(projectPath);
            EXPECT_TRUE(app::ledgerIsStale(*db)) << what;
        }
        restoreA();
    }

    // Makes the file of the case absent, empty (as its kind is empty) or a FIFO.
    void changeFile(const RoleCase &c, const std::function<void(const QString &)> &empty)
    {
        const QString path = work + "/" + QString::fromUtf8(c.file);
        QFile::remove(path);
        if (c.change == Change::Empty)
            empty(path);
        if (c.change == Change::Unreadable) {
            ASSERT_TRUE(testkit::makeEntry(testkit::Entry::Fifo, path, {}));
        }
    }
};

TEST_F(ConversionRoles, DbaseFilesInEachRole)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    startWith(sd::Format::Dbase);
    bookA();
    const RoleCase cases[] = {
        {"main table", "KMK.DBF", Change::Absent, true, true},
        {"main table", "KMK.DBF", Change::Empty, true, true},
        {"main table", "KMK.DBF", Change::Unreadable, true, true},
        {"main table of the chained vouchers", "PZ01.DBF", Change::Empty, true, true},
        {"chained month", "PZ05.DBF", Change::Absent, false, true},
        {"chained month", "PZ05.DBF", Change::Empty, false, true},
        {"chained month", "PZ05.DBF", Change::Unreadable, true, true},
        {"code page", "KMK.cpg", Change::Absent, false, false},
        {"code page", "KMK.cpg", Change::Empty, false, false},
        {"code page", "KMK.cpg", Change::Unreadable, true, true},
        {"code page of a chained month", "PZ05.cpg", Change::Unreadable, true, true},
        {"memo", "KMK.DBT", Change::Absent, false, false},
        {"memo", "KMK.DBT", Change::Unreadable, true, true},
    };
    for (const RoleCase &c : cases)
        check(
            c,
            [&](const RoleCase &c) {
                const QString path = work + "/" + QString::fromUtf8(c.file);
                if (c.change == Change::Empty && path.endsWith(".DBF")) {
                    emptyDbf(path);
                    return;
                }
                changeFile(c, [](const QString &path) { writeFile(path, {}); });
            },
            {"--source", work});
}

TEST_F(ConversionRoles, TextFilesInEachRole)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    startWith(sd::Format::Text);
    bookA();
    // The template's own import specifications lay the files out, not schema.ini.
    const RoleCase cases[] = {
        {"main table", "PZK.TXT", Change::Absent, true, true},
        {"main table", "PZK.TXT", Change::Empty, true, true},
        {"main table", "PZK.TXT", Change::Unreadable, true, true},
        {"main table", "KMYE.CSV", Change::Absent, true, true},
        {"schema.ini", "schema.ini", Change::Absent, false, false},
        {"schema.ini", "schema.ini", Change::Empty, false, false},
        {"schema.ini", "schema.ini", Change::Unreadable, false, false},
    };
    for (const RoleCase &c : cases)
        check(
            c, [&](const RoleCase &c) { changeFile(c, [](const QString &path) { writeFile(path, {}); }); },
            {"--source", work});
}

// The SQLite books straight and through ODBC: a table is absent or empty
// inside the one file; the file itself may not be read.
TEST_F(ConversionRoles, SqliteAndOdbcTablesInEachRole)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    startWith(sd::Format::Sqlite);
    const auto changeTable = [&](const RoleCase &c) {
        if (!c.table) {
            changeFile(c, [](const QString &path) { writeFile(path, {}); });
            return;
        }
        auto books = db::Database::open(work + "/books.db");
        books->exec(c.change == Change::Absent ? QStringLiteral("DROP TABLE %1").arg(c.table)
                                               : QStringLiteral("DELETE FROM %1").arg(c.table));
    };
    bookA();
    const RoleCase cases[] = {
        {"main table", "PZK", Change::Absent, true, true, "PZK"},
        {"main table", "PZK", Change::Empty, true, true, "PZK"},
        {"main table", "KMYE", Change::Empty, true, true, "KMYE"},
        {"the books' file", "books.db", Change::Unreadable, true, true},
    };
    for (const RoleCase &c : cases)
        check(c, changeTable, {"--source", work + "/books.db"});

    // The same books through the SQLite ODBC driver.
    sources::TemporaryOdbcSetup odbc;
    if (!odbc.available())
        GTEST_SKIP() << odbc.reason().toStdString();
    odbc.addSqliteDsn("RoleBooks", work + "/books.db");
    p->system->execute("UPDATE SJLY SET TYPE = 'RoleBooks' WHERE MBMC = ?1", {projectTemplate(*p->system, p->key)});
    for (const RoleCase &c : cases)
        if (c.table)
            check(c, changeTable, {});
}

// Export B refused for one month that cannot be read: no table of B's is
// put in place, though the others converted. Killed before each commit of
// B's run, the project keeps A's tables whole; B's whole run then converts.
TEST_F(ConversionRoles, ARefusedOrKilledConversionLeavesTheTablesOfTheLastOne)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    startWith(sd::Format::Dbase);
    bookA();
    copyFolderFiles(booksB, work);
    QFile::remove(work + "/PZ05.DBF");
    ASSERT_TRUE(testkit::makeEntry(testkit::Entry::Fifo, work + "/PZ05.DBF", {}));
    const ToolRun refused =
        testkit::runAdtool({"--home", p->install.root(), "convert", "--project", p->key, "--source", work});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains("PZ05.DBF")) << refused.err.toStdString();
    for (const char *kept : {"KMK", "KMYE", "WLK", "CCPK1", "ccpk2"})
        EXPECT_TRUE(refused.out.contains(QString::fromLatin1(kept) + QStringLiteral("\t转换取消\t0")))
            << refused.out.toStdString();
    EXPECT_EQ(differingTables(digestsA, tableDigests(projectPath)), QStringList());
    // The flow stops at the conversion and says the books were kept.
    const ToolRun flow = testkit::runAdtool({"--home", p->install.root(), "flow", "--project", p->key});
    EXPECT_EQ(flow.code, 1);
    EXPECT_TRUE(flow.out.contains(QStringLiteral("转换未完成，项目中的各表均保持转换前的内容"))) << flow.out.toStdString();
    EXPECT_FALSE(flow.out.contains(app::convertedNotBookedMessage())) << flow.out.toStdString();
    EXPECT_EQ(differingTables(digestsA, tableDigests(projectPath)), QStringList());

    const auto convertB = [&](qint64 killAt, const QString &countFile) {
        return testkit::runAdtoolKilledAt({"--home", p->install.root(), "convert", "--project", p->key, "--source", booksB},
                                          killAt, countFile, p->install.tempPath());
    };
    const QString countFile = p->install.tempPath() + "/commits";
    const testkit::KilledRun whole = convertB(0, countFile);
    ASSERT_FALSE(whole.crashed);
    ASSERT_EQ(whole.code, 0);
    const QMap<QString, QByteArray> digestsB = tableDigests(projectPath);
    ASSERT_FALSE(differingTables(digestsA, digestsB).isEmpty());
    QFile counted(countFile);
    ASSERT_TRUE(counted.open(QIODevice::ReadOnly));
    const qint64 commits = counted.readAll().toLongLong();
    ASSERT_GE(commits, 2);  // the target list, then the tables
    for (qint64 at = 1; at <= commits; ++at) {
        restoreA();
        EXPECT_TRUE(convertB(at, {}).crashed) << "commit " << at << " of " << commits;
        auto db = db::Database::open(projectPath);  // recovers what the killed run left
        EXPECT_EQ(db->scalar("PRAGMA integrity_check").toString(), "ok");
        db.reset();
        EXPECT_EQ(differingTables(digestsA, tableDigests(projectPath)), QStringList()) << "killed before commit " << at;
    }
    restoreA();
    ASSERT_EQ(convertB(0, {}).code, 0);
    EXPECT_EQ(differingTables(digestsB, tableDigests(projectPath)), QStringList());
}

// A month not exported is passed over, and the flow says which in its log
// and its summary.
TEST_F(ConversionRoles, TheFlowNamesASkippedMonthInItsSummary)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    startWith(sd::Format::Dbase);
    copyFolderFiles(booksB, work);
    QFile::remove(work + "/PZ05.DBF");
    const ToolRun flow =
        testkit::runAdtool({"--home", p->install.root(), "flow", "--project", p->key, "--source", work});
    EXPECT_EQ(flow.code, 0) << flow.out.toStdString() << flow.err.toStdString();
    const QString note = QStringLiteral("串联库“PZ05.DBF”在数据源中不存在，已跳过");
    const QStringList lines = flow.out.split('\n');
    const qsizetype summary = lines.indexOf(QStringLiteral("会计流处理完成"));
    ASSERT_GE(summary, 0) << flow.out.toStdString();
    EXPECT_TRUE(lines.mid(summary).contains(QStringLiteral("提示：数据转换：凭证库：") + note)) << flow.out.toStdString();
    bool logged = false;
    for (const QString &l : lines.mid(0, summary))
        logged = logged || (l.startsWith(QStringLiteral("数据转换\t成功")) && l.contains(note));
    EXPECT_TRUE(logged) << flow.out.toStdString();
}

// A conversion that empties the voucher table (the template maps nothing
// into it) replaces it all the same: the ledger is older than it, the
// ledger run says it cannot sum nothing and fails, and every reader keeps
// saying the ledger is not that of these vouchers. Vouchers emptied
// elsewhere than by a conversion leave the ledger run unfinished.
TEST_F(ConversionRoles, TheLedgerGateCountsAnEmptiedVoucherTable)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    startWith(sd::Format::Dbase);
    bookA();
    const QString home = p->install.root();
    const QString tpl = projectTemplate(*p->system, p->key);
    p->system->execute("DELETE FROM SJDY WHERE MBMC = ?1 AND XKZC = '凭证库'", {tpl});
    const ToolRun converted = testkit::runAdtool({"--home", home, "convert", "--project", p->key});
    ASSERT_EQ(converted.code, 0) << converted.err.toStdString();
    {
        auto db = db::Database::open(projectPath);
        ASSERT_EQ(db->scalar("SELECT count(*) FROM PZK").toLongLong(), 0);
        EXPECT_TRUE(app::ledgerIsStale(*db));
    }
    const auto expectWarned = [&](const std::string &when) {
        const ToolRun refused = tb();
        EXPECT_EQ(refused.code, 1) << when;
        EXPECT_TRUE(refused.out.isEmpty()) << when;
        const ToolRun shown = testkit::runAdtool({"--home", home, "tb", "--project", p->key, "--month",
                                                  QString::number(p->options.year) + "12", "--stale-ok"});
        EXPECT_EQ(shown.code, 0) << when;
        EXPECT_FALSE(shown.err.isEmpty()) << when;
    };
    expectWarned("after the conversion");
    const ToolRun ledger = testkit::runAdtool({"--home", home, "ledger", "--project", p->key});
    EXPECT_EQ(ledger.code, 1) << ledger.out.toStdString();
    EXPECT_TRUE(ledger.err.contains(QStringLiteral("没有凭证库，不能进行"))) << ledger.err.toStdString();
    expectWarned("after the ledger run");
    const ToolRun flow = testkit::runAdtool({"--home", home, "flow", "--project", p->key});
    EXPECT_EQ(flow.code, 1) << flow.out.toStdString();
    expectWarned("after the flow");

    // Vouchers emptied by a statement of the user's: the ledger run that
    // finds none does not stand as built.
    restoreA();
    {
        auto db = db::Database::open(projectPath);
        db->exec("DELETE FROM PZK");
    }
    EXPECT_EQ(testkit::runAdtool({"--home", home, "ledger", "--project", p->key}).code, 1);
    expectWarned("after a ledger run on vouchers deleted");
}

} // namespace
