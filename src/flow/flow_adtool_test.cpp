// adtool flow and adtool tb on a freshly registered project.
#include "app/app_state.h"
#include "app/books_generation.h"
#include "analysis/tool_frame.h"
#include "books/account_inquiry_window.h"
#include "books/journal_view.h"
#include "books/trial_balance.h"
#include "books/trial_balance_window.h"
#include "books/voucher_books_windows.h"
#include "testkit/adtool_run.h"
#include "testkit/flow_test_fixture.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/stale_readers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace ad;
using namespace ad::import;

namespace {

using testkit::adtoolPath;
using testkit::ToolRun;

ToolRun adtool(const QString &home, const QStringList &args)
{
    return testkit::runAdtool(QStringList{"--home", home} + args);
}

TEST(AdtoolFlow, RunsEveryStageAndPrintsTheTrialBalance)
{
    if (!QFileInfo::exists(adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    FlowProject p;
    const ToolRun flow = adtool(p.install.root(), {"flow", "--project", p.key});
    ASSERT_EQ(flow.code, 0) << flow.out.toStdString() << flow.err.toStdString();
    const QStringList lines = flow.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 7);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("数据转换\t成功")));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("分类帐处理\t成功")));
    EXPECT_EQ(lines.last(), QStringLiteral("会计流处理完成"));

    const QString dec = QString::number(p.options.year) + "12";
    const ToolRun tb = adtool(p.install.root(), {"tb", "--project", p.key, "--month", dec, "--level", "1"});
    ASSERT_EQ(tb.code, 0) << tb.err.toStdString();
    QStringList rows = tb.out.trimmed().split('\n');
    const QStringList header = rows.takeFirst().split('\t');
    const int kmbh = header.indexOf("KMBH"), qmj = header.indexOf("QMJFYE"), qmd = header.indexOf("QMDFYE");
    ASSERT_GE(qmd, 0);
    QMap<QString, QPair<qint64, qint64>> got, want;
    for (const QString &r : rows) {
        const QStringList c = r.split('\t');
        got[c[kmbh]] = {sd::parseCents(c[qmj]), sd::parseCents(c[qmd])};
    }
    for (const sd::BalanceRow &r : p.oracle.balances)
        if (r.yf == dec && r.kmbh.size() == sd::codeLevels().first())
            want[r.kmbh] = {sd::BalanceRow::debitPart(r.qmye), sd::BalanceRow::creditPart(r.qmye)};
    EXPECT_EQ(got, want);

    // Months and names that do not exist end in a message and a failing exit.
    const struct {
        QStringList args;
        const char *message;
    } bad[] = {
        {{"tb", "--project", p.key, "--month", "202313"}, "月份应为 YYYYMM"},
        {{"tb", "--project", p.key, "--month", "abcdef"}, "月份应为 YYYYMM"},
        {{"tb", "--project", p.key, "--month", "2023"}, "月份应为 YYYYMM"},
        {{"tb", "--project", p.key, "--month", "199901"}, "分类帐中没有 199901 月份"},
        {{"accounts-tree", "--project", p.key, "--figures", "不存在科目"}, "没有科目“不存在科目”"},
        {{"fields", "--project", p.key, "--target", "不存在", "--kind", "0", "--list"}, "没有显示名为“不存在”"},
    };
    for (const auto &b : bad) {
        const ToolRun r = adtool(p.install.root(), b.args);
        EXPECT_NE(r.code, 0) << b.message;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(b.message))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }

    // A failing step: exit code 1, the summary names the stage; an
    // unconfirmed template runs none of its statements.
    p.system->execute("INSERT INTO SJUPSQL (MBMC, XH, BH, WFKC, WFZDC, SQLSEN) VALUES (?1, 0, 1, '第1SQL', '前', "
                      "'UPDATE nowhere SET a = 1')",
                      {delivered::Dbase});
    const ToolRun unconfirmed = adtool(p.install.root(), {"flow", "--project", p.key});
    EXPECT_EQ(unconfirmed.code, 1);
    EXPECT_TRUE(unconfirmed.err.contains("--approve-sql"));
    EXPECT_EQ(p.system->scalar("SELECT TRYRES FROM SJUPSQL").toString(), "");
    const ToolRun failing = adtool(p.install.root(), {"flow", "--project", p.key, "--approve-sql"});
    EXPECT_EQ(failing.code, 1);
    EXPECT_TRUE(failing.out.contains(QStringLiteral("失败：整理SQL（前），第1条SQL非正常执行"))) << failing.out.toStdString();
    EXPECT_EQ(p.system->scalar("SELECT TRYRES FROM SJUPSQL").toString(), QStringLiteral("非正常执行"));
}

// Own periods of another year form no month: "调整" with the right periods
// lets the ledger stage build every month in the same run.
TEST(AdtoolFlow, PeriodAnswerAdjustWritesThePeriods)
{
    if (!QFileInfo::exists(adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    FlowProject p;
    const ToolRun set = adtool(p.install.root(), {"template", "ledger", "--template", delivered::Dbase, "--period-kind",
                                                  QStringLiteral("非标准"), "--periods", "202201", "202212"});
    ASSERT_EQ(set.code, 0) << set.err.toStdString();
    auto months = [&] {
        auto project = db::Database::open(p.install.dataPath() + p.key + ".db", db::Database::Mode::ReadOnly);
        return project->scalar("SELECT COUNT(*) FROM flzyf").toInt();
    };
    ToolRun flow = adtool(p.install.root(), {"flow", "--project", p.key});
    EXPECT_EQ(months(), 0);
    const QString y = QString::number(p.options.year);
    flow = adtool(p.install.root(), {"flow", "--project", p.key, "--period-answer", QStringLiteral("调整"), "--periods",
                                     y + "01", y + "12", "--closing-day", "25"});
    ASSERT_EQ(flow.code, 0) << flow.out.toStdString() << flow.err.toStdString();
    EXPECT_EQ(months(), 12);
    EXPECT_EQ(p.system->scalar("SELECT ENDRQ FROM FLZMB3 WHERE MBMC = ?1 AND BH = 2", {delivered::Dbase}).toString(),
              y + "0225");
}

// Writes `text` into field `field` of the first record of a dBASE file, as
// a damaged or odd client export would hold it.
void patchFirstRecord(const QString &file, const QByteArray &field, const QByteArray &text)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray head = f.read(32);
    const auto le16 = [&](int at) { return uchar(head[at]) | (uchar(head[at + 1]) << 8); };
    const int headerLength = le16(8);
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

TEST(AdtoolFlow, UnreadableAmountsStopTheFlowBeforeTheLedgerUnlessAccepted)
{
    if (!QFileInfo::exists(adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    FlowProject p;
    patchFirstRecord(p.install.tempPath() + "/client/PZ01.DBF", "JFJE", "(500.00)");
    const ToolRun stopped = adtool(p.install.root(), {"flow", "--project", p.key});
    EXPECT_EQ(stopped.code, 1);
    EXPECT_TRUE(stopped.out.contains(QStringLiteral("有值无法读取"))) << stopped.out.toStdString();
    EXPECT_TRUE(stopped.out.contains(QStringLiteral("PZ01.DBF 第 1 条记录“(500.00)”"))) << stopped.out.toStdString();
    EXPECT_TRUE(stopped.err.contains("--accept-unreadable"));
    auto project = db::Database::open(p.install.dataPath() + p.key + ".db");
    EXPECT_FALSE(project->tableExists("FLZ") && project->scalar("SELECT COUNT(*) FROM FLZ").toInt() > 0)
        << "no ledger from unreadable amounts";

    const ToolRun accepted = adtool(p.install.root(), {"flow", "--project", p.key, "--accept-unreadable"});
    EXPECT_TRUE(accepted.out.contains(QStringLiteral("分类帐处理\t成功"))) << accepted.out.toStdString();
}

// Books A booked, then books B converted without the ledger (what a killed
// or refused flow also leaves): every reader of the ledger's tables says so
// before a figure (adtool refuses unless --stale-ok, the windows refuse or
// warn), a run of a single step leaves the mark, a whole ledger run clears
// it and every reader shows B's books.
TEST(StaleLedger, EveryReaderSaysItUntilTheWholeLedgerRuns)
{
    if (!QFileInfo::exists(adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    FlowProject p;
    const QString home = p.install.root();
    ASSERT_EQ(adtool(home, {"flow", "--project", p.key}).code, 0);
    // The statement workbooks, as a user makes them before reading the books.
    ASSERT_EQ(adtool(home, {"fetch", "statements", "init", "--project", p.key, "--yes"}).code, 0);
    const QVector<QStringList> readers = testkit::staleLedgerReaders(p.key, p.options.year, p.registerOther());
    auto projectStale = [&] {
        auto db = db::Database::open(p.install.dataPath() + p.key + ".db", db::Database::Mode::ReadOnly);
        return app::ledgerIsStale(*db);
    };
    EXPECT_FALSE(projectStale());
    // On a current ledger no reader mentions it; what each ends with on A's
    // books it ends with again on B's once they are booked.
    QVector<int> codes;
    for (const QStringList &r : readers) {
        const ToolRun t = adtool(home, r);
        codes << t.code;
        EXPECT_EQ(t.code, 0) << r.join(' ').toStdString() << ": " << t.err.toStdString();
        EXPECT_FALSE(t.err.contains(app::staleLedgerMessage())) << r.join(' ').toStdString();
    }

    sd::Options b = p.options;
    b.seed = 2;
    const QString booksB = p.install.tempPath() + "/books-b";
    const sd::Oracle oracleB = sd::generateFolder(b, sd::Format::Dbase, booksB);
    const ToolRun converted = adtool(home, {"convert", "--project", p.key, "--source", booksB});
    ASSERT_EQ(converted.code, 0) << converted.err.toStdString();
    EXPECT_TRUE(projectStale());
    for (const QStringList &r : readers) {
        const testkit::RecordedRun recorded = testkit::runRecorded(QStringList{"--home", home} + r);
        const ToolRun &t = recorded.run;
        EXPECT_TRUE(recorded.pastTheGate.isEmpty()) << r.join(' ').toStdString() << ":\n"
                                                    << recorded.pastTheGate.join('\n').toStdString();
        EXPECT_EQ(t.code, 1) << r.join(' ').toStdString();
        EXPECT_TRUE(t.err.contains(app::staleLedgerMessage())) << r.join(' ').toStdString() << t.err.toStdString();
        EXPECT_TRUE(t.out.isEmpty()) << r.join(' ').toStdString() << ": " << t.out.toStdString();
    }
    // --stale-ok shows the older ledger after the message; the multi-column
    // ledger would join B's vouchers to A's totals, so it still refuses.
    for (const QStringList &r : {readers[0], readers[1], readers[2], readers[8]}) {
        const ToolRun t = adtool(home, r + QStringList{"--stale-ok"});
        EXPECT_EQ(t.code, 0) << r.join(' ').toStdString() << t.err.toStdString();
        EXPECT_TRUE(t.err.contains(app::staleLedgerMessage()));
        EXPECT_FALSE(t.out.isEmpty());
    }
    {
        const ToolRun t = adtool(home, readers[6] + QStringList{"--stale-ok"});
        EXPECT_EQ(t.code, 1) << t.out.toStdString();
        EXPECT_TRUE(t.err.contains(app::staleLedgerMessage())) << t.err.toStdString();
    }

    {
        testkit::ScriptedDialogsGuard dialogs;
        // What the windows' statements read, held to the gate's pass as adtool's are.
        QVector<ledger::RecordedUse> uses;
        db::observeTableUses([&uses](sqlite3 *c, const QString &sql, const db::TableUse &u) {
            uses.append({quintptr(c), u, sql});
        });
        struct StopRecording {
            ~StopRecording() { db::observeTableUses({}); }
        } stopRecording;
        auto project = db::Database::open(p.install.dataPath() + p.key + ".db");
        project->attach(p.install.dataPath() + "mhsys.db", "mhsys");
        const QString work = p.install.workPath() + p.key + "/";
        auto warnings = [&](int from) {
            int n = 0;
            for (int i = from; i < dialogs->shown.size(); ++i)
                n += dialogs->shown[i].text.startsWith(app::staleLedgerMessage());
            return n;
        };
        // The windows that show the ledger's figures under the warning (查帐
        // on an account; the query window lists tables, and its result
        // windows say it).
        std::vector<std::unique_ptr<QWidget>> windows;
        windows.emplace_back(new books::TLBARF(project, work));
        auto *inquiry = new books::TLSJCZ(project);
        inquiry->Edit1->setText("1002");
        windows.emplace_back(inquiry);
        windows.emplace_back(new books::Tzxjrjzf1(project, "xjrjz"));
        windows.emplace_back(new books::Tzflzscf1(project));
        for (auto &w : windows) {
            const int before = int(dialogs->shown.size());
            w->show();
            QCoreApplication::processEvents();
            EXPECT_GE(warnings(before), 1) << w->metaObject()->className();
            w->hide();
            // Let through once warned: each window asks again for itself.
            project->exec("DELETE FROM temp.stale_ledger_read");
        }
        // 账簿复核's 审查 builds new findings from the ledger: refused.
        {
            books::Tzflzscf1 review(project);
            review.show();
            project->exec("DELETE FROM temp.stale_ledger_read");
            const int before = int(dialogs->shown.size());
            QTest::mouseClick(review.findChild<QPushButton *>("BitBtn1"), Qt::LeftButton);
            EXPECT_EQ(warnings(before), 1);
            EXPECT_EQ(project->scalar("SELECT count(*) FROM temp.stale_ledger_read").toInt(), 0);
        }
        // The analyses and calculations that read the ledger as they open
        // say it once for the window, however many reads it makes.
        app::state().projectOpen = true;
        for (const char *tool : {"图形分析", "科目比照分析", "科目变动", "科目余额方向检查", "坏帐准备", "产成品"}) {
            const int before = int(dialogs->shown.size());
            bool created = false;
            analysis::openAnalysisTool(
                QString::fromUtf8(tool),
                [&](db::DatabasePtr db) -> QWidget * {
                    EXPECT_EQ(warnings(before), 0) << tool << ": nothing read yet";
                    db->scalar(app::ledgerSql(*db, "SELECT COUNT(*) FROM {FLZ}"));
                    db->scalar(app::ledgerSql(*db, "SELECT COUNT(*) FROM {flzyf}"));
                    EXPECT_EQ(warnings(before), 1) << tool;
                    created = true;
                    return nullptr;
                },
                project);
            EXPECT_TRUE(created) << tool;
            project->exec("DELETE FROM temp.stale_ledger_read");
        }
        app::state().projectOpen = false;
        // A read that did not ask first still says it before its figures.
        {
            const int before = int(dialogs->shown.size());
            books::TrialBalance tb(*project);
            EXPECT_FALSE(tb.months().isEmpty());
            EXPECT_EQ(warnings(before), 1);
            tb.months();
            EXPECT_EQ(warnings(before), 1);  // once for the connection
            project->exec("DELETE FROM temp.stale_ledger_read");
        }
        // 取数 and 算全年 write figures into papers: they ask first, and 否 stops them.
        dialogs->answer(ui::Dialogs::Answer::No);
        EXPECT_FALSE(app::requireCurrentLedger(*project, app::StaleLedger::Ask));
        EXPECT_TRUE(dialogs->last().startsWith(app::staleLedgerMessage()));
        dialogs->answer(ui::Dialogs::Answer::Yes);
        EXPECT_TRUE(app::requireCurrentLedger(*project, app::StaleLedger::Ask));
        EXPECT_FALSE(uses.isEmpty());
        const QStringList past = ledger::readsPastTheGate(uses);
        EXPECT_TRUE(past.isEmpty()) << past.join('\n').toStdString();
    }

    // One step is not the ledger; the template's steps are.
    ToolRun ledger = adtool(home, {"ledger", "--project", p.key, "--steps", "1"});
    EXPECT_EQ(ledger.code, 0) << ledger.err.toStdString();
    EXPECT_TRUE(projectStale());
    ledger = adtool(home, {"ledger", "--project", p.key});
    EXPECT_EQ(ledger.code, 0) << ledger.err.toStdString();
    EXPECT_FALSE(projectStale());
    for (int i = 0; i < readers.size(); ++i) {
        const ToolRun t = adtool(home, readers[i]);
        EXPECT_EQ(t.code, codes[i]) << readers[i].join(' ').toStdString() << ": " << t.err.toStdString();
        EXPECT_FALSE(t.err.contains(app::staleLedgerMessage())) << readers[i].join(' ').toStdString();
    }

    // The statement item and the free SQL read B's books now.
    const QString dec = QString::number(p.options.year) + "12";
    qint64 bank = 0;
    for (const sd::BalanceRow &r : oracleB.balances)
        if (r.yf == dec && r.kmbh == QStringLiteral("1002"))
            bank = r.qmye;
    const ToolRun item = adtool(home, {"item", "--project", p.key, "--month", dec, "#=1002"});
    ASSERT_EQ(item.code, 0) << item.err.toStdString();
    EXPECT_TRUE(item.out.startsWith(QStringLiteral("金额\t"))) << item.out.toStdString();
    EXPECT_EQ(sd::parseCents(item.out.section('\n', 0, 0).section('\t', 1)), bank) << item.out.toStdString();
    const ToolRun sent = adtool(home, {"send", "--project", p.key, "--sql",
                                       "SELECT QMJFYE - QMDFYE FROM flz WHERE KMBH = '1002' AND YF = '" + dec + "'",
                                       "--copy"});
    ASSERT_EQ(sent.code, 0) << sent.err.toStdString();
    EXPECT_EQ(sd::parseCents(sent.out.trimmed()), bank) << sent.out.toStdString();

    // The multi-column ledger of B's books: its month totals are its own lines'.
    const ToolRun multi = adtool(home, {"multicolumn", "--project", p.key, "--account", "6602"});
    ASSERT_EQ(multi.code, 0) << multi.err.toStdString();
    QMap<QString, QPair<qint64, qint64>> lines, totals;
    const QStringList rows = multi.out.split('\n', Qt::SkipEmptyParts);
    for (const QString &row : rows.mid(1)) {
        const QStringList cells = row.split('\t');
        const qint64 debit = qRound64(cells.value(4).toDouble() * 100), credit = qRound64(cells.value(5).toDouble() * 100);
        if (cells.value(0).endsWith(QStringLiteral("合计")))
            totals[cells[0].left(6)] = {debit, credit};
        else if (cells.value(3) != QStringLiteral("年初余额") && !cells.value(0).endsWith(QStringLiteral("累计"))) {
            lines[cells[0].left(6)].first += debit;
            lines[cells[0].left(6)].second += credit;
        }
    }
    ASSERT_FALSE(totals.isEmpty()) << multi.out.toStdString();
    for (auto it = totals.cbegin(); it != totals.cend(); ++it)
        EXPECT_EQ(lines.value(it.key()), it.value()) << it.key().toStdString();
}

TEST(AdtoolTb, RejectsBadInput)
{
    if (!QFileInfo::exists(adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    testkit::TempInstall install;
    struct Case {
        QStringList args;
        const char *message;
    } cases[] = {
        {{"tb", "--project", "无此项目", "--month", "202312"}, "项目数据库不存在"},
        // The message says where the keys are listed.
        {{"tb", "--project", "无此项目", "--month", "202312"}, "adtool project list"},
        {{"tb", "--month", "202312"}, "缺少 --project"},
        {{"flow"}, "缺少 --project"},
        // A project key names a file in DATA/ and may not lead out of it.
        {{"tb", "--project", "../DATA/mhsys", "--month", "202312"}, "项目名不能含路径"},
        {{"ledger", "--project", "甲/公司"}, "项目名不能含路径"},
        {{"flow", "--project", "..\\mhsys"}, "项目名不能含路径"},
        {{"fields", "--project", "无此项目", "--widths"}, "项目数据库不存在"},
        {{"inquiry", "--project", "无此项目", "--account", "1002"}, "项目数据库不存在"},
    };
    for (const Case &c : cases) {
        const ToolRun r = adtool(install.root(), c.args);
        EXPECT_EQ(r.code, 2) << c.message;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
    }
}

} // namespace
