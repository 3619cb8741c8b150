// The ledger's derived tables are read only through the gate: the sources
// name them in SQL only as {NAME} (a check over the sources, as
// scripts/layering is over the includes), and the gate refuses them while
// the ledger is older than the vouchers.
#include "app/books_generation.h"
#include "ledger/derived_tables.h"
#include "ledger/gate_check.h"
#include "ledger/ledger_executor.h"
#include "testkit/converted_sample_books.h"
#include "testkit/scripted_dialogs.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <future>
#include <gtest/gtest.h>

using namespace ad;

namespace {

// The string literals of a C++ source, each with the line it starts on and
// the code before it; adjacent literals stay apart, comments and character
// literals are skipped.
struct Literal {
    int line;
    QString text;
    QString before;  // the code just before the literal, on its statement
};

QVector<Literal> literals(const QString &src)
{
    QVector<Literal> out;
    int line = 1;
    const int n = int(src.size());
    auto before = [&](int at) {
        const int from = qMax(0, at - 80);
        QString b = src.mid(from, at - from);
        const int stop = int(qMax(b.lastIndexOf(';'), b.lastIndexOf('}')));
        return stop >= 0 ? b.mid(stop + 1) : b;
    };
    for (int i = 0; i < n; ++i) {
        const QChar c = src[i];
        if (c == '\n') {
            ++line;
        } else if (c == '/' && i + 1 < n && src[i + 1] == '/') {
            while (i < n && src[i] != '\n')
                ++i;
            --i;
        } else if (c == '/' && i + 1 < n && src[i + 1] == '*') {
            for (i += 2; i + 1 < n && !(src[i] == '*' && src[i + 1] == '/'); ++i)
                line += src[i] == '\n';
            ++i;
        } else if (c == '\'') {
            for (++i; i < n && src[i] != '\''; ++i)
                i += src[i] == '\\';
        } else if (c == 'R' && i + 1 < n && src[i + 1] == '"') {
            const int open = int(src.indexOf('(', i));
            const QString end = ')' + src.mid(i + 2, open - i - 2) + '"';
            const int close = int(src.indexOf(end, open));
            out.append({line, src.mid(open + 1, close - open - 1), before(i)});
            line += int(src.mid(i, close - i).count('\n'));
            i = close + int(end.size()) - 1;
        } else if (c == '"') {
            const int at = i;
            QString text;
            for (++i; i < n && src[i] != '"'; ++i) {
                if (src[i] == '\\')
                    text += src[++i];
                else
                    text += src[i];
            }
            out.append({line, text, before(at)});
        }
    }
    return out;
}

// The derived tables whose names the scan looks for: the dictionary's
// entries pass the gate where the registry names a table, and WLK is the
// client's table, whose readers the statement recording holds to the gate.
const QRegularExpression &namesPattern()
{
    static const QRegularExpression word = [] {
        QStringList names;
        for (const ledger::DerivedTable &t : ledger::derivedTables())
            if (t.kind == ledger::DerivedTable::Kind::Ledger || t.kind == ledger::DerivedTable::Kind::Scratch)
                names << QString::fromLatin1(t.name);
        return QRegularExpression(QStringLiteral("(?<![\\w{（])(?:(?<=main\\.)|(?<!\\.))(%1)(?![\\w}）])(?!\\.dbf)").arg(names.join('|')),
                                  QRegularExpression::CaseInsensitiveOption);
    }();
    return word;
}

// The derived tables a literal names in SQL: as whole words, outside '…'
// values, not written {NAME}, bare or qualified by main (a table of the same
// name in temp or in another attached project is another table), not a
// caption's （NAME）, not a client's NAME.dbf.
// A literal that is a bare name is a table name put into SQL later (a
// concatenation, an .arg) unless it goes straight to the gate, to a look at
// the schema or a declaration of it, or is compared with a name.
QStringList namedDerivedTables(const Literal &literal)
{
    static const QRegularExpression bare(QStringLiteral("^\\w+$"));
    static const QRegularExpression quoted(QStringLiteral("'[^']*'"));
    static const QRegularExpression toGateOrSchema(
        QStringLiteral("(\\b(readTable|readRegisteredTable|tableForLedgerSql|isDerivedTable|isDerivedEntry|derivedTable|"
                       "tableExists|columns|columnType|declareTable|openJournal|compare|setText)\\s*\\([^()]*|==\\s*|!=\\s*|"
                       "\\bfor\\s*\\([^;{]*:\\s*\\{[^}]*)(u8?|QStringLiteral\\(|QLatin1String\\(|QString\\(|"
                       "QString::fromLatin1\\()?\\s*$"));
    if (bare.match(literal.text).hasMatch()) {
        const auto m = namesPattern().match(literal.text);
        if (!m.hasMatch() || m.capturedLength() != literal.text.size() ||
            toGateOrSchema.match(literal.before).hasMatch())
            return {};
        return {literal.text};
    }
    QString sql = literal.text;
    sql.replace(quoted, QStringLiteral("''"));
    QStringList found;
    for (auto it = namesPattern().globalMatch(sql); it.hasNext();)
        found << it.next().captured(1);
    return found;
}

// The files of the ledger run that writes the tables, and tests.
bool exempt(const QString &relative)
{
    static const QStringList run{
        "src/ledger/ledger_executor.cpp",     "src/ledger/voucher_month_sums.cpp",
        "src/ledger/journals.cpp",            "src/ledger/current_account_ledger.cpp",
        "src/ledger/finished_goods_ledger.cpp", "src/ledger/entered_trial_balance.cpp",
        "src/ledger/inherited_ledgers.cpp",   "src/ledger/account_ledger_registration.cpp",
        "src/ledger/ledger_schema.cpp",       "src/ledger/derived_tables.cpp",
        "src/ledger/read_ahead.cpp",          "src/ledger/ledger_fixture.cpp",
        "src/ledger/ledger_dictionary.cpp",   "src/ledger/closing_tables.cpp",
        "src/ledger/gate_check.cpp",
        // the gate itself, and the shipped dictionary's rows, which name the tables as stored values
        "src/app/books_generation.cpp",       "src/install/content_field_dictionary.cpp",
    };
    return run.contains(relative) || relative.startsWith(QLatin1String("src/testkit/")) ||
           relative.endsWith(QLatin1String("_test.cpp")) || relative.endsWith(QLatin1String("_test.h")) ||
           relative.endsWith(QLatin1String("_fixture.h"));
}

// A scratch table the file empties or fills itself before it reads it.
bool ownScratch(const QString &src, const QString &table)
{
    const ledger::DerivedTable *t = ledger::derivedTable(table);
    if (!t || t->kind != ledger::DerivedTable::Kind::Scratch)
        return false;
    return QRegularExpression(QStringLiteral("\\b(DELETE\\s+FROM|DROP\\s+TABLE|CREATE\\s+(TEMP\\s+)?TABLE)\\s+%1\\b").arg(table),
                              QRegularExpression::CaseInsensitiveOption)
        .match(src)
        .hasMatch();
}

TEST(DerivedTables, SourceCheckFindsSqlNamingThemOutsideTheGate)
{
    struct Case {
        const char *literal;
        const char *before;
        QStringList named;
    } cases[] = {
        {"SELECT yf FROM flzyf ORDER BY yf", "", {"flzyf"}},
        {"SELECT * FROM FLZ f JOIN mxz m ON m.kmbh = f.kmbh", "", {"FLZ", "mxz"}},
        {"UPDATE FLZLR SET TJF = 0", "", {"FLZLR"}},
        {"SELECT yf FROM {flzyf}", "", {}},
        {"SELECT {flz}.kmbh FROM {flz}", "", {}},
        {"knamee = 'MXZ' OR klxname = '计算库'", "", {}},
        {"只能是分类帐（FLZ）各列的表达式", "", {}},
        {"XJRJZ.dbf", "", {}},
        {"SELECT * FROM flzshow1", "", {}},
        {"SELECT * FROM WLK", "", {}},
        // Qualified by main, concatenated, put in by .arg: the name is SQL's all
        // the same; another attached project's table is that project's.
        {"DELETE FROM zfind7.flzyf", "", {}},
        {"SELECT * FROM main.FLZ", "", {"FLZ"}},
        {"SELECT * FROM wlksum3", "", {"wlksum3"}},
        {"FLZ", "const QString table = monthly ? QStringLiteral(", {"FLZ"}},
        {"mxz", "sql = QStringLiteral(\"SELECT * FROM %1\").arg(", {"mxz"}},
        {"yhrjz", "journal(QLatin1String(", {"yhrjz"}},
        {"FLZ", "if (!project->tableExists(", {}},
        {"FLZLR", "ledger::readTable(*db, QStringLiteral(", {}},
        {"FLZ", "", {"FLZ"}},
        {"yhrjz", "setWindowTitle(table == QLatin1String(", {}},
        {"FLZLR", "for (const char *table : {\"ztzflk1\", ", {}},
        {"UPDATE temp.kmyels1 SET kmmc = ''", "", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(namedDerivedTables({0, QString::fromUtf8(c.literal), QString::fromUtf8(c.before)}), c.named)
            << c.literal << " after " << c.before;

    const auto lits = literals(QStringLiteral("a(\"FROM FLZ\" \"x\"); // FROM MXZ\n/* FROM MXZ */ c = '\"';\n"
                                              "b(R\"(FROM yhrjz)\");"));
    ASSERT_EQ(lits.size(), 3);
    EXPECT_EQ(lits[0].text, QStringLiteral("FROM FLZ"));
    EXPECT_EQ(lits[0].before, QStringLiteral("a("));
    EXPECT_EQ(lits[2].text, QStringLiteral("FROM yhrjz"));
    EXPECT_EQ(lits[2].line, 3);
    EXPECT_TRUE(ownScratch("db.exec(\"DELETE FROM KMYELS1\");", "kmyels1"));
    EXPECT_FALSE(ownScratch("db.exec(\"DELETE FROM KMYELS1\");", "FLZ"));
}

TEST(DerivedTables, NoSourceOutsideTheGateNamesThemInSql)
{
    const QString root = QStringLiteral(AD_SOURCE_DIR) + '/';
    QStringList faults;
    int files = 0;
    for (const char *folder : {"src", "tools"}) {
        QDirIterator it(root + folder, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = path.mid(root.size());
            if (exempt(relative))
                continue;
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
            ++files;
            const QString src = QString::fromUtf8(f.readAll());
            for (const Literal &l : literals(src)) {
                QStringList named = namedDerivedTables(l);
                named.erase(std::remove_if(named.begin(), named.end(), [&](const QString &t) { return ownScratch(src, t); }),
                            named.end());
                if (!named.isEmpty())
                    faults << QStringLiteral("%1:%2: %3 (write {%4} through app::ledgerSql, or the name through "
                                             "ledger::readTable)")
                                  .arg(relative)
                                  .arg(l.line)
                                  .arg(l.text.left(80), named.join(QStringLiteral("}, {")));
            }
        }
    }
    EXPECT_GT(files, 100);
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults\n" << faults.join('\n').toStdString();
}

// What `read` gives when run on another thread than the window's.
template <typename F>
QString offThread(F read)
{
    return std::async(std::launch::async, read).get();
}

// A project connection with the stamp and one derived table.
struct GateProject {
    db::DatabasePtr db = db::Database::openMemory();
    GateProject()
    {
        db->exec("CREATE TABLE FLZ (KMBH TEXT, QMJFYE REAL)");
        db->exec("INSERT INTO FLZ VALUES ('1002', 10)");
        app::recordLedgerBuilt(*db, app::vouchersGeneration(*db));
    }
    void convert() { app::markVouchersConverted(*db); }
};

TEST(DerivedTables, GateNamesThemWhileTheLedgerIsCurrent)
{
    GateProject p;
    testkit::ScriptedDialogsGuard dialogs;
    EXPECT_EQ(app::ledgerSql(*p.db, "SELECT {FLZ}.QMJFYE FROM {FLZ}"), QStringLiteral("SELECT FLZ.QMJFYE FROM FLZ"));
    EXPECT_EQ(app::ledgerSql(*p.db, "SELECT 1 FROM PZK"), QStringLiteral("SELECT 1 FROM PZK"));
    EXPECT_TRUE(app::requireCurrentLedger(*p.db, app::StaleLedger::Refuse));
    EXPECT_EQ(ledger::readTable(*p.db, "flz"), QStringLiteral("flz"));
    EXPECT_TRUE(dialogs->shown.isEmpty());
    EXPECT_TRUE(ledger::isDerivedTable("mxz"));
    EXPECT_FALSE(ledger::isDerivedTable("PZK"));
    EXPECT_EQ(ledger::tableForLedgerSql("WLKSUM"), QStringLiteral("{WLKSUM}"));
    EXPECT_EQ(ledger::tableForLedgerSql("wlksum3"), QStringLiteral("{wlksum3}"));
    EXPECT_EQ(ledger::tableForLedgerSql("PZK"), QStringLiteral("PZK"));
    EXPECT_FALSE(ledger::isDerivedTable("zfind1v2"));  // its ledger entries pass readRegisteredTable
}

TEST(DerivedTables, GateAnswersAStaleLedgerAsTheReaderChose)
{
    testkit::ScriptedDialogsGuard dialogs;
    auto said = [&] { return int(std::count_if(dialogs->shown.begin(), dialogs->shown.end(), [](const auto &d) {
                          return d.text.startsWith(app::staleLedgerMessage());
                      })); };
    GateProject p;
    p.convert();
    // Off the window's thread a read that did not ask is refused.
    EXPECT_THROW(offThread([&] { return app::ledgerSql(*p.db, "SELECT * FROM {FLZ}"); }),
                 app::StaleLedgerError);
    EXPECT_THROW(offThread([&] { return ledger::readTable(*p.db, "main.\"flz\""); }),
                 app::StaleLedgerError);
    EXPECT_EQ(offThread([&] { return ledger::readTable(*p.db, "PZK"); }), QStringLiteral("PZK"));
    EXPECT_EQ(said(), 0);

    EXPECT_FALSE(app::requireCurrentLedger(*p.db, app::StaleLedger::Refuse));
    EXPECT_EQ(said(), 1);
    dialogs->answer(ui::Dialogs::Answer::No);
    EXPECT_FALSE(app::requireCurrentLedger(*p.db, app::StaleLedger::Ask));
    EXPECT_EQ(said(), 2);
    EXPECT_THROW(offThread([&] { return app::ledgerSql(*p.db, "SELECT * FROM {FLZ}"); }),
                 app::StaleLedgerError);

    // Warned, the connection reads the older ledger without a second word.
    EXPECT_TRUE(app::requireCurrentLedger(*p.db, app::StaleLedger::Warn));
    EXPECT_EQ(said(), 3);
    EXPECT_EQ(p.db->scalar(app::ledgerSql(*p.db, "SELECT QMJFYE FROM {FLZ}")).toInt(), 10);
    EXPECT_EQ(said(), 3);
    // A new conversion is news again.
    p.convert();
    EXPECT_THROW(offThread([&] { return app::ledgerSql(*p.db, "SELECT * FROM {FLZ}"); }),
                 app::StaleLedgerError);
    // On the window's thread a read that did not ask warns once, then reads.
    EXPECT_EQ(p.db->scalar(app::ledgerSql(*p.db, "SELECT QMJFYE FROM {FLZ}")).toInt(), 10);
    EXPECT_EQ(p.db->scalar(app::ledgerSql(*p.db, "SELECT QMJFYE FROM {FLZ}")).toInt(), 10);
    EXPECT_EQ(said(), 4);

    // The month list is read whatever the ledger's age; nothing else is.
    EXPECT_EQ(app::ledgerMonthsSql("SELECT yf FROM {flzyf}"), QStringLiteral("SELECT yf FROM flzyf"));
    EXPECT_THROW(app::ledgerMonthsSql("SELECT * FROM {FLZ}"), db::DbError);

    // After a whole ledger run no word at all.
    app::recordLedgerBuilt(*p.db, app::vouchersGeneration(*p.db));
    EXPECT_TRUE(app::requireCurrentLedger(*p.db, app::StaleLedger::Refuse));
    EXPECT_EQ(said(), 4);
}

TEST(DerivedTables, AdtoolPoliciesRefuseOrLetThroughWithoutABox)
{
    testkit::ScriptedDialogsGuard dialogs;
    GateProject p;
    p.convert();
    app::setStaleLedgerPolicy(app::StaleLedgerPolicy::Refuse);
    EXPECT_THROW(app::ledgerSql(*p.db, "SELECT * FROM {FLZ}"), app::StaleLedgerRefused);
    EXPECT_THROW(app::requireCurrentLedger(*p.db, app::StaleLedger::Warn), app::StaleLedgerRefused);
    int notices = 0;
    app::setStaleLedgerPolicy(app::StaleLedgerPolicy::Allow, [&] { ++notices; });
    EXPECT_EQ(app::ledgerSql(*p.db, "SELECT * FROM {FLZ}"), QStringLiteral("SELECT * FROM FLZ"));
    EXPECT_TRUE(app::requireCurrentLedger(*p.db, app::StaleLedger::Refuse));
    EXPECT_EQ(notices, 1);
    app::setStaleLedgerPolicy(app::StaleLedgerPolicy::Interactive);
    EXPECT_TRUE(dialogs->shown.isEmpty());
}

// Every table use of the connections opened while it lives.
struct Recording {
    QVector<ledger::RecordedUse> uses;
    Recording()
    {
        db::observeTableUses([this](sqlite3 *c, const QString &sql, const db::TableUse &u) {
            uses.append({quintptr(c), u, sql});
        });
    }
    ~Recording() { db::observeTableUses({}); }
    QStringList pastTheGate() const { return ledger::readsPastTheGate(uses); }
};

// What reaches the database is held to the gate, however the SQL was put
// together: a reader that names a derived table without the pass fails the
// check, the same reader after the gate passes it.
TEST(DerivedTables, StatementRecordingFindsReadsPastTheGate)
{
    testkit::ScriptedDialogsGuard dialogs;
    const QString table = QStringLiteral("fl") + QLatin1Char('z');
    const struct {
        const char *what;
        QString sql;
        bool past;
    } cases[] = {
        {"literal", "SELECT QMJFYE FROM FLZ", true},
        {"concatenated", "SELECT count(*) FROM  " + table, true},
        {"qualified and quoted", QStringLiteral("SELECT * FROM main.\"%1\"").arg(table), true},
        {"in a view", "SELECT * FROM flz_view", true},
        {"a scratch table another run filled", "SELECT * FROM KMYELS1", true},
        {"the run's rows of WLK", "SELECT * FROM WLK", true},
        {"WLK without the run's rows", "SELECT * FROM WLK WHERE ZY <> '项目余额数'", false},
        {"an update of WLK choosing its rows", "UPDATE WLK SET ZY = '' WHERE ZY IS NULL", false},
        {"a copy of the ledger", "CREATE TEMP TABLE IF NOT EXISTS copied AS SELECT * FROM FLZ", true},
        {"a scratch table this connection filled", "DELETE FROM KMYELS1; SELECT * FROM KMYELS1", false},
        {"the dictionary", "SELECT knamee FROM zfind1v2 WHERE klx = 1", false},
        {"a table of the vouchers", "SELECT * FROM PZK", false},
    };
    for (const auto &c : cases) {
        Recording r;
        GateProject p;
        p.db->exec("CREATE TABLE KMYELS1 (KMBH TEXT); CREATE TABLE WLK (ZY TEXT); CREATE TABLE PZK (KMBH TEXT); "
                   "CREATE TABLE zfind1v2 (knamee TEXT, klx INTEGER); CREATE VIEW flz_view AS SELECT * FROM FLZ");
        p.convert();
        p.db->exec(c.sql);
        const QStringList past = r.pastTheGate();
        EXPECT_EQ(!past.isEmpty(), c.past) << c.what << ": " << past.join('\n').toStdString();
        // Through the gate the same statement passes.
        app::requireCurrentLedger(*p.db, app::StaleLedger::Warn);
        p.db->exec(c.sql);
        EXPECT_EQ(r.pastTheGate(), past) << c.what;
    }
    // A recording written by another process reads back the same.
    Recording r;
    GateProject p;
    p.convert();
    p.db->scalar("SELECT count(*) FROM FLZ");
    QTemporaryDir dir;
    QFile f(dir.filePath("uses"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (const ledger::RecordedUse &u : r.uses)
        f.write(ledger::recordedUseLine(u));
    f.close();
    EXPECT_EQ(ledger::readsPastTheGate(ledger::readRecording(f.fileName())), r.pastTheGate());
    EXPECT_FALSE(r.pastTheGate().isEmpty());
}

// Free SQL passes the gate by the tables SQLite finds in it.
TEST(DerivedTables, SqlTextPassesTheGateByTheTablesItReads)
{
    GateProject p;
    p.db->exec("CREATE TABLE PZK (KMBH TEXT); CREATE TABLE WLKSUM (KMBH TEXT)");
    p.convert();
    app::setStaleLedgerPolicy(app::StaleLedgerPolicy::Refuse);
    for (const char *sql : {"SELECT * FROM flz", "SELECT * FROM PZK WHERE KMBH IN (SELECT KMBH FROM main.\"WLKSUM\")",
                            "SELECT 1; SELECT * FROM   Flz f"})
        EXPECT_THROW(ledger::gateSqlText(*p.db, QString::fromUtf8(sql)), app::StaleLedgerRefused) << sql;
    EXPECT_NO_THROW(ledger::gateSqlText(*p.db, "SELECT * FROM PZK"));
    EXPECT_NO_THROW(ledger::gateSqlText(*p.db, "SELECT * FROM nowhere"));  // fails where it runs
    EXPECT_THROW(ledger::readRegisteredTable(*p.db, 6, "wlk"), app::StaleLedgerRefused);
    EXPECT_THROW(ledger::readRegisteredTable(*p.db, 0, "main.FLZ"), app::StaleLedgerRefused);
    EXPECT_EQ(ledger::readRegisteredTable(*p.db, 0, "PZK"), QStringLiteral("PZK"));
    app::setStaleLedgerPolicy(app::StaleLedgerPolicy::Interactive);
}

// The list is the steps' own: every table a step of a whole run writes is
// in it, under that step's caption.
TEST(DerivedTables, EveryTableTheLedgerRunWritesIsListed)
{
    testkit::TempInstall install;
    sampledata::Options options;
    options.lines = sampledata::kSmallLines;
    QString step;
    QMap<QString, QSet<QString>> written;  // step → tables
    struct Stop {
        ~Stop() { db::observeTableUses({}); }
    } stop;
    db::observeTableUses([](sqlite3 *, const QString &, const db::TableUse &) {});  // watch the project's connection
    const ledger::ConvertedBooks books = ledger::convertSampleBooks(install, options);
    ASSERT_TRUE(books.project);
    db::Database &db = *books.project;
    // Every step, the vouchers summed from the bottom level.
    db.execute("UPDATE mhsys.FLZMB1 SET BJCHECK = '是' WHERE MBMC = ?1", {import::delivered::Dbase});
    db.execute("UPDATE mhsys.FLZMB1 SET hy = '1' WHERE MBMC = ?1 AND BJ = '各月发生额汇总'", {import::delivered::Dbase});
    struct Host : ledger::LedgerExecutor::Host {
        QString *step;
        void stepStarted(int i) override { *step = ledger::ledgerSteps()[i].caption; }
        void stepFinished(int, ledger::StepState) override { *step = QStringLiteral("登记计算库"); }
        void message(const QString &) override {}
    } host;
    host.step = &step;
    ledger::LedgerExecutor ex(db, {import::delivered::Dbase, {}, books.key, {}}, &host);
    ASSERT_TRUE(ex.prepare());  // the code lengths it copies come from the template
    db::observeTableUses([&](sqlite3 *c, const QString &, const db::TableUse &u) {
        if (c == db.handle() && u.write && !step.isEmpty() && u.schema == QLatin1String("main"))
            written[step].insert(u.table);
    });
    const ledger::LedgerRunReport report = ex.run();
    db::observeTableUses({});
    ASSERT_TRUE(books.project);
    ASSERT_FALSE(report.failed) << report.error.toStdString();
    ASSERT_EQ(report.steps.size(), ledger::LedgerStepCount);
    // Not from the vouchers: the client's tables the steps tidy in place
    // (codes trimmed, empty amounts 0), the adjustments' setting that the
    // entered trial balance turns on, and the stamp of the ledger's age.
    const QStringList notDerived{"KMYE", "ccpk2", "ztzflk3", "books_generation"};
    QStringList missing;
    for (auto it = written.begin(); it != written.end(); ++it)
        for (const QString &t : *it) {
            if (notDerived.contains(t, Qt::CaseInsensitive))
                continue;
            const ledger::DerivedTable *d = ledger::derivedTable(t);
            if (!d || !QString::fromUtf8(d->what).contains(it.key()))
                missing << it.key() + QStringLiteral("：") + t;
        }
    EXPECT_TRUE(missing.isEmpty()) << missing.join('\n').toStdString();
    for (const char *t : {"FLZ", "MXZ", "pzk2", "wlksum3", "WLK", "zfind1v2"})
        EXPECT_TRUE(std::any_of(written.begin(), written.end(), [&](const QSet<QString> &s) {
            return std::any_of(s.begin(), s.end(), [&](const QString &n) { return n.compare(t, Qt::CaseInsensitive) == 0; });
        })) << t;
}

} // namespace
