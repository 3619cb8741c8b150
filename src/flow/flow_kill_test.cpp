// adtool flow killed while it converts and books: the project must reopen
// sound, with the previous or the new books, and the next run must succeed.
#include "testkit/flow_test_fixture.h"
#include "testkit/adtool_run.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::import;

namespace {

// Row counts and money totals of the six standard tables, in cents; the
// rows the ledger adds to WLK are not the client's.
QString booksFingerprint(db::Database &project)
{
    QStringList parts;
    const struct {
        const char *table, *money;
    } tables[] = {{"KMK", "0"},     {"PZK", "JFJE - DFJE * 3"}, {"KMYE", "NCJFYE - NCDFYE * 3"},
                  {"WLK", "JF - DF * 3"}, {"CCPK1", "JJE - DJE * 3"},   {"ccpk2", "jje - dje * 3"}};
    for (const auto &t : tables) {
        if (!project.tableExists(t.table)) {
            parts << QString::fromLatin1(t.table) + ":-";
            continue;
        }
        const QString where = QString::fromLatin1(t.table) == "WLK" ? QStringLiteral(" WHERE ZY IS NOT '项目余额数'") : QString();
        const auto r = project.rows(QStringLiteral("SELECT count(*), CAST(round(total(%1) * 100) AS INTEGER) FROM %2%3")
                                        .arg(QString::fromLatin1(t.money), QString::fromLatin1(t.table), where));
        parts << QStringLiteral("%1:%2:%3").arg(QString::fromLatin1(t.table), r[0][0].toString(), r[0][1].toString());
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

TEST(FlowKilled, LeavesTheProjectSoundWithThePreviousOrTheNewBooks)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    FlowProject p;  // the first books: the small sample
    const QString projectPath = p.install.dataPath() + p.key + ".db";
    auto flow = [&](const QStringList &extra) {
        return testkit::runAdtool(QStringList{"--home", p.install.root(), "flow", "--project", p.key} + extra);
    };
    const testkit::ToolRun first = flow({});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    QString previous;
    {
        auto db = db::Database::open(projectPath);
        previous = booksFingerprint(*db);
    }

    // The next year's books, ten times larger, so that kills land in the writes.
    sd::Options next = p.options;
    next.seed = 2;
    next.lines = sd::kSmallLines * 10;
    const QString nextDir = p.install.tempPath() + "/next";
    const sd::Oracle oracle = sd::generateFolder(next, sd::Format::Dbase, nextDir);

    // Kills at growing moments until a run ends before its kill: the moments
    // fall all along the conversion and the ledger, whatever the machine's
    // speed. Then kills close together where the books turned new.
    QStringList seen;
    auto killAfter = [&](int ms) {
        QProcess run;
        run.start(testkit::adtoolPath(),
                  {"--home", p.install.root(), "flow", "--project", p.key, "--source", nextDir});
        if (!run.waitForStarted(10000))
            return true;
        const bool finished = run.waitForFinished(ms);
        if (!finished) {
            run.kill();
            run.waitForFinished(10000);
        }
        auto db = db::Database::open(projectPath);
        EXPECT_EQ(integrity(*db), QStringLiteral("ok")) << "killed after " << ms << " ms";
        seen << booksFingerprint(*db);
        return finished;
    };
    int lastOld = 0, firstNew = 0;
    for (int ms = 30; seen.size() < 24; ms += qMax(20, ms / 4)) {
        const bool finished = killAfter(ms);
        if (seen.last() == previous)
            lastOld = ms;
        else if (firstNew == 0)
            firstNew = ms;
        if (finished)
            break;
    }
    for (int i = 1; firstNew > lastOld && i < 8; ++i)
        killAfter(lastOld + (firstNew - lastOld) * i / 8);

    const testkit::ToolRun last = flow({"--source", nextDir});
    ASSERT_EQ(last.code, 0) << last.err.toStdString();
    QString current;
    {
        auto db = db::Database::open(projectPath);
        EXPECT_EQ(integrity(*db), QStringLiteral("ok"));
        EXPECT_EQ(db->scalar("SELECT count(*) FROM PZK").toLongLong(), oracle.summary.lines);
        current = booksFingerprint(*db);
    }
    ASSERT_NE(current, previous);
    for (int i = 0; i < seen.size(); ++i)
        EXPECT_TRUE(seen[i] == previous || seen[i] == current) << "kill " << i << ": " << seen[i].toStdString();
}

} // namespace
