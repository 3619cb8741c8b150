// adtool flow killed while it converts and books: the project must reopen
// sound, and its tables must either all come from one run or the ledger be
// marked older than the vouchers, which every reader of the ledger then
// says; the next run clears the mark. The kills fall just before chosen
// commits of the run (adtool's ADTOOL_KILL_AT_COMMIT), so every run cuts at
// the same durable state whatever the machine's speed.
#include "app/books_generation.h"
#include "testkit/adtool_run.h"
#include "testkit/process_end.h"
#include "testkit/flow_test_fixture.h"
#include "testkit/stale_readers.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::import;

namespace {

// Row counts and the totals of every money column, in cents, of the
// conversion's tables and of every table the ledger writes. WLK holds the
// client's lines and the ledger's unit rows: each counts on its side.
const struct {
    const char *table, *where;
} kTables[] = {
    {"KMK", ""}, {"PZK", ""}, {"KMYE", ""}, {"WLK", "ZY IS NOT '项目余额数'"}, {"CCPK1", ""}, {"ccpk2", ""},
    {"FLZ", ""}, {"flzyf", ""}, {"MXZ", ""}, {"FLZLR", ""}, {"xjrjz", ""}, {"yhrjz", ""},
    {"CCPK3", ""}, {"WLKSUM", ""}, {"wlkshow", ""}, {"WLK", "ZY = '项目余额数'"},
};

QString booksFingerprint(db::Database &project)
{
    QStringList parts;
    for (const auto &t : kTables) {
        const QString table = QString::fromLatin1(t.table);
        if (!project.tableExists(table)) {
            parts << table + ":-";
            continue;
        }
        QStringList sums{QStringLiteral("count(*)")};
        for (const auto &c : project.rows(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            if (c[2].toString().toUpper() == QLatin1String("REAL"))
                sums << QStringLiteral("CAST(round(total(\"%1\") * 100) AS INTEGER)").arg(c[1].toString());
        const QString where = *t.where ? QStringLiteral(" WHERE ") + QString::fromUtf8(t.where) : QString();
        QStringList values;
        const auto rows = project.rows(QStringLiteral("SELECT %1 FROM %2%3").arg(sums.join(", "), table, where));
        for (const QVariant &v : rows[0])
            values << v.toString();
        parts << table + ":" + values.join(',');
    }
    return parts.join(' ');
}

QString integrity(db::Database &project)
{
    QStringList out;
    for (const auto &r : project.rows("PRAGMA integrity_check"))
        out << r[0].toString();
    return out.join('\n');
}

// Writes `text` into field `field` of the first record of a dBASE file, as a
// damaged client export would hold it.
void patchFirstRecord(const QString &file, const QByteArray &field, const QByteArray &text)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray head = f.read(32);
    const int headerLength = uchar(head[8]) | (uchar(head[9]) << 8);
    int offset = 1;
    for (int at = 32; at + 32 <= headerLength; at += 32) {
        f.seek(at);
        const QByteArray d = f.read(32);
        if (d.startsWith(field + '\0')) {
            f.seek(headerLength + offset);
            f.write(text.rightJustified(uchar(d[16]), ' '));
            return;
        }
        offset += uchar(d[16]);
    }
    FAIL() << "no field " << field.constData();
}

using Killed = testkit::KilledRun;

class FlowKill : public ::testing::Test {
protected:
    FlowProject p;  // books A: the small sample
    QString projectPath = p.install.dataPath() + p.key + ".db";
    QString booksB = p.install.tempPath() + "/books-b";
    QString booksC = p.install.tempPath() + "/books-c";  // B with an amount that cannot be read
    QString afterA = p.install.tempPath() + "/after-a.db";
    QString fingerprintA, fingerprintB;
    int staleSeen = 0, oneRunSeen = 0;
    qint64 staleMoment = 0;  // a commit before which a kill left the mark
    QString other;           // the project query-save copies into

    void SetUp() override
    {
        if (!QFileInfo::exists(testkit::adtoolPath()))
            GTEST_SKIP() << "adtool not built";
        sd::Options b = p.options;
        b.seed = 2;
        sd::generateFolder(b, sd::Format::Dbase, booksB);
        sd::generateFolder(b, sd::Format::Dbase, booksC);
        patchFirstRecord(booksC + "/PZ01.DBF", "JFJE", "(500.00)");
        other = p.registerOther();
    }

    Killed flow(const QString &source, qint64 killAt = 0, const QString &countFile = {},
                const QStringList &extra = {})
    {
        return testkit::runAdtoolKilledAt(
            QStringList{"--home", p.install.root(), "flow", "--project", p.key, "--source", source} + extra, killAt,
            countFile, p.install.tempPath());
    }

    QString fingerprint()
    {
        auto db = db::Database::open(projectPath);
        EXPECT_EQ(integrity(*db), QStringLiteral("ok"));
        return booksFingerprint(*db);
    }

    bool stale()
    {
        auto db = db::Database::open(projectPath);  // recovers what a killed run left
        return app::ledgerIsStale(*db);
    }

    // The project as A's run left it, without the file of a killed run's
    // journal beside it.
    void restoreA()
    {
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(projectPath + suffix);
        ASSERT_TRUE(QFile::copy(afterA, projectPath));
        QFile(projectPath).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

    // Every reader of the ledger refuses with the message, and shows it with
    // --stale-ok.
    void expectReadersReport(const std::string &when)
    {
        const QString dec = QString::number(p.options.year) + "12";
        for (const QStringList &r : testkit::staleLedgerReaders(p.key, p.options.year, other)) {
            const testkit::RecordedRun recorded = testkit::runRecorded(QStringList{"--home", p.install.root()} + r);
            const testkit::ToolRun &t = recorded.run;
            EXPECT_TRUE(recorded.pastTheGate.isEmpty()) << when << ": " << r.join(' ').toStdString() << ":\n"
                                                        << recorded.pastTheGate.join('\n').toStdString();
            EXPECT_EQ(t.code, 1) << when << ": " << r.join(' ').toStdString() << ": " << t.err.toStdString();
            EXPECT_TRUE(t.err.contains(app::staleLedgerMessage())) << when << ": " << t.err.toStdString();
            EXPECT_TRUE(t.out.isEmpty()) << when << ": " << r.join(' ').toStdString() << ": " << t.out.toStdString();
        }
        const testkit::ToolRun ok = testkit::runAdtool(
            {"--home", p.install.root(), "tb", "--project", p.key, "--month", dec, "--stale-ok"});
        EXPECT_EQ(ok.code, 0) << when << ": " << ok.err.toStdString();
        EXPECT_TRUE(ok.err.contains(app::staleLedgerMessage()));
    }

    // On one run's books every reader reads them without a word.
    void expectReadersRead(const std::string &when)
    {
        for (const QStringList &r : testkit::staleLedgerReaders(p.key, p.options.year, other)) {
            const testkit::ToolRun t = testkit::runAdtool(QStringList{"--home", p.install.root()} + r);
            EXPECT_EQ(t.code, 0) << when << ": " << r.join(' ').toStdString() << ": " << t.err.toStdString();
            EXPECT_FALSE(t.err.contains(app::staleLedgerMessage())) << when << ": " << r.join(' ').toStdString();
        }
    }

    void checkAfterKill(const std::string &when)
    {
        const QString now = fingerprint();
        if (stale()) {
            ++staleSeen;
            expectReadersReport(when);
        } else {
            ++oneRunSeen;
            EXPECT_TRUE(now == fingerprintA || now == fingerprintB) << when << ": " << now.toStdString();
            expectReadersRead(when);
        }
    }

    // A run of `source` from A's books: its number of commits.
    qint64 countCommits(const QString &source, const QStringList &extra, int expectedCode)
    {
        restoreA();
        const QString countFile = p.install.tempPath() + "/commits";
        const Killed full = flow(source, 0, countFile, extra);
        EXPECT_FALSE(full.crashed);
        EXPECT_EQ(full.code, expectedCode) << full.out.toStdString();
        QFile f(countFile);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll().toLongLong();
    }

    // Kills runs of `source` from A's books just before `moments` commits
    // spread from the first to the last, and checks each.
    void killAcross(const QString &source, qint64 commits, int moments)
    {
        ASSERT_GT(commits, 1);
        moments = int(qMin<qint64>(moments, commits));  // a short run: every commit
        for (int i = 0; i < moments; ++i) {
            const qint64 at = 1 + (commits - 1) * i / (moments - 1);
            restoreA();
            const Killed k = flow(source, at);
            EXPECT_TRUE(k.crashed) << "commit " << at << ": " << k.out.toStdString();
            if (stale())
                staleMoment = at;
            checkAfterKill("killed before commit " + std::to_string(at) + " of " + std::to_string(commits));
        }
    }
};

TEST_F(FlowKill, LeavesOneRunsBooksOrALedgerMarkedOlder)
{
    // A's books, kept to start every killed run from.
    const Killed a = flow(p.clientFolder);
    ASSERT_EQ(a.code, 0) << a.out.toStdString();
    ASSERT_EQ(testkit::runAdtool(p.install.root(), {"fetch", "statements", "init", "--project", p.key, "--yes"}).code,
              0);
    ASSERT_FALSE(stale());
    fingerprintA = fingerprint();
    ASSERT_TRUE(QFile::copy(projectPath, afterA));

    const qint64 commits = countCommits(booksB, {}, 0);
    ASSERT_FALSE(stale());
    fingerprintB = fingerprint();
    ASSERT_NE(fingerprintA, fingerprintB);

    killAcross(booksB, commits, 10);
    // Between the conversion's commit and the ledger's end the mark is set;
    // before it and after it the books are one run's.
    EXPECT_GT(staleSeen, 0);
    EXPECT_GT(oneRunSeen, 0);

    // A second run after a kill that left the mark clears it.
    restoreA();
    flow(booksB, staleMoment);
    ASSERT_TRUE(stale());
    const Killed again = flow(booksB);
    EXPECT_EQ(again.code, 0) << again.out.toStdString();
    EXPECT_FALSE(stale());
    EXPECT_EQ(fingerprint(), fingerprintB);
}

TEST_F(FlowKill, RefusedForUnreadableAmountsMarksTheLedgerOlder)
{
    const Killed a = flow(p.clientFolder);
    ASSERT_EQ(a.code, 0) << a.out.toStdString();
    ASSERT_EQ(testkit::runAdtool(p.install.root(), {"fetch", "statements", "init", "--project", p.key, "--yes"}).code,
              0);
    fingerprintA = fingerprint();
    ASSERT_TRUE(QFile::copy(projectPath, afterA));
    fingerprintB = QStringLiteral("(no complete run of the refused books)");

    // Refused: the conversion committed, the ledger is A's, and the flow says so.
    restoreA();
    const Killed refused = flow(booksC);
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.out.contains(QStringLiteral("有值无法读取"))) << refused.out.toStdString();
    EXPECT_TRUE(refused.out.contains(app::convertedNotBookedMessage())) << refused.out.toStdString();
    EXPECT_TRUE(stale());
    EXPECT_NE(fingerprint(), fingerprintA);
    expectReadersReport("refused");

    // Killed along the refused run: A's books or the mark. Its last commit
    // is the conversion's, so a kill before any of them leaves A's books.
    const qint64 commits = countCommits(booksC, {}, 1);
    killAcross(booksC, commits, 5);
    EXPECT_GT(oneRunSeen, 0);

    // Accepted, the same books are booked and the mark goes.
    const Killed accepted = flow(booksC, 0, {}, {"--accept-unreadable"});
    EXPECT_EQ(accepted.code, 0) << accepted.out.toStdString();
    EXPECT_FALSE(accepted.out.contains(app::convertedNotBookedMessage()));
    EXPECT_FALSE(stale());
}

// adtool ledger killed part way: each step commits by itself, so the books
// may hold some tables of the killed run and some of the last complete one.
// Whenever they differ from what the run started from, every reader says
// that they mix an unfinished run with the last complete one (refusing, or
// with --stale-ok before the figures); a whole run clears it.
TEST_F(FlowKill, KilledLedgerRunIsNamedAsUnfinishedByEveryReader)
{
    const Killed a = flow(p.clientFolder);
    ASSERT_EQ(a.code, 0) << a.out.toStdString();
    const testkit::ToolRun converted =
        testkit::runAdtool({"--home", p.install.root(), "convert", "--project", p.key, "--source", booksB});
    ASSERT_EQ(converted.code, 0) << converted.out.toStdString() << converted.err.toStdString();
    ASSERT_TRUE(stale());
    const QString before = fingerprint();  // B's vouchers, A's ledger
    ASSERT_TRUE(QFile::copy(projectPath, afterA));

    const auto ledger = [&](qint64 killAt, const QString &countFile) {
        return testkit::runAdtoolKilledAt({"--home", p.install.root(), "ledger", "--project", p.key}, killAt, countFile,
                                          p.install.tempPath());
    };
    const QString countFile = p.install.tempPath() + "/ledger-commits";
    const Killed whole = ledger(0, countFile);
    ASSERT_EQ(whole.code, 0) << whole.out.toStdString();
    ASSERT_FALSE(stale());
    const QString after = fingerprint();
    ASSERT_NE(after, before);
    QFile counted(countFile);
    ASSERT_TRUE(counted.open(QIODevice::ReadOnly));
    const qint64 commits = counted.readAll().toLongLong();
    ASSERT_GT(commits, 3);

    const QString dec = QString::number(p.options.year) + "12";
    int mixed = 0;
    const int moments = int(qMin<qint64>(8, commits));
    for (int i = 0; i < moments; ++i) {
        const qint64 at = 1 + (commits - 1) * i / (moments - 1);
        const std::string when = "ledger killed before commit " + std::to_string(at) + " of " + std::to_string(commits);
        restoreA();
        const Killed k = ledger(at, {});
        EXPECT_TRUE(k.crashed) << when;
        const QString now = fingerprint();
        EXPECT_TRUE(stale()) << when;
        const testkit::ToolRun refused = testkit::runAdtool({"--home", p.install.root(), "tb", "--project", p.key, "--month", dec});
        const testkit::ToolRun shown =
            testkit::runAdtool({"--home", p.install.root(), "tb", "--project", p.key, "--month", dec, "--stale-ok"});
        EXPECT_EQ(refused.code, 1) << when;
        EXPECT_TRUE(refused.out.isEmpty()) << when;
        EXPECT_EQ(shown.code, 0) << when << ": " << shown.err.toStdString();
        if (now != before) {
            ++mixed;
            EXPECT_TRUE(refused.err.contains(app::unfinishedLedgerMessage())) << when << ": " << refused.err.toStdString();
            EXPECT_TRUE(shown.err.contains(app::unfinishedLedgerMessage())) << when << ": " << shown.err.toStdString();
        }
    }
    EXPECT_GT(mixed, 0);

    // After a kill, a whole run gives the books of a complete run, unmarked.
    const Killed again = ledger(0, {});
    EXPECT_EQ(again.code, 0) << again.out.toStdString();
    EXPECT_FALSE(stale());
    EXPECT_EQ(fingerprint(), after);
    auto db = db::Database::open(projectPath);
    EXPECT_FALSE(app::ledgerRunUnfinished(*db));
}

} // namespace
