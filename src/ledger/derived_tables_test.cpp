// The ledger's derived tables are read only through the gate: the sources
// name them in SQL only as {NAME} (a check over the sources, as
// scripts/layering is over the includes), and the gate refuses them while
// the ledger is older than the vouchers.
#include "app/books_generation.h"
#include "ledger/derived_tables.h"
#include "testkit/scripted_dialogs.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <future>
#include <gtest/gtest.h>

using namespace ad;

namespace {

// The string literals of a C++ source, each with the line it starts on;
// adjacent literals stay apart, comments and character literals are skipped.
struct Literal {
    int line;
    QString text;
};

QVector<Literal> literals(const QString &src)
{
    QVector<Literal> out;
    int line = 1;
    const int n = int(src.size());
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
            out.append({line, src.mid(open + 1, close - open - 1)});
            line += int(src.mid(i, close - i).count('\n'));
            i = close + int(end.size()) - 1;
        } else if (c == '"') {
            QString text;
            for (++i; i < n && src[i] != '"'; ++i) {
                if (src[i] == '\\')
                    text += src[++i];
                else
                    text += src[i];
            }
            out.append({line, text});
        }
    }
    return out;
}

// The derived tables a literal names in SQL: as whole words, outside '…'
// values, not written {NAME}, not a column of another schema's table
// (zfind7.flz), not a caption's （NAME）, not a client's NAME.dbf. A literal
// that is a bare name is a name, not SQL (tableExists, captions of lists).
QStringList namedDerivedTables(const QString &literal)
{
    static const QRegularExpression bare(QStringLiteral("^\\w+$"));
    static const QRegularExpression quoted(QStringLiteral("'[^']*'"));
    static const QRegularExpression word = [] {
        QStringList names;
        for (const ledger::DerivedTable &t : ledger::derivedTables())
            names << QString::fromLatin1(t.name);
        return QRegularExpression(QStringLiteral("(?<![\\w{.（])(%1)(?![\\w}）])(?!\\.dbf)").arg(names.join('|')),
                                  QRegularExpression::CaseInsensitiveOption);
    }();
    if (bare.match(literal).hasMatch())
        return {};
    QString sql = literal;
    sql.replace(quoted, QStringLiteral("''"));
    QStringList found;
    for (auto it = word.globalMatch(sql); it.hasNext();)
        found << it.next().captured(1);
    return found;
}

// Files that may name the tables: the ledger run that writes them, tests,
// and programs that read the client's own files.
bool exempt(const QString &relative)
{
    return relative.startsWith(QLatin1String("src/ledger/")) || relative.startsWith(QLatin1String("src/testkit/")) ||
           relative.startsWith(QLatin1String("src/satellites/")) ||
           relative.startsWith(QLatin1String("tools/sampledata/")) || relative.endsWith(QLatin1String("_test.cpp")) ||
           relative.endsWith(QLatin1String("_test.h")) || relative.endsWith(QLatin1String("_fixture.h"));
}

TEST(DerivedTables, SourceCheckFindsSqlNamingThemOutsideTheGate)
{
    struct Case {
        const char *literal;
        QStringList named;
    } cases[] = {
        {"SELECT yf FROM flzyf ORDER BY yf", {"flzyf"}},
        {"SELECT * FROM FLZ f JOIN mxz m ON m.kmbh = f.kmbh", {"FLZ", "mxz"}},
        {"UPDATE FLZLR SET TJF = 0", {"FLZLR"}},
        {"SELECT yf FROM {flzyf}", {}},
        {"SELECT {flz}.kmbh FROM {flz}", {}},
        {"FLZ", {}},
        {"knamee = 'MXZ' OR klxname = '计算库'", {}},
        {"DELETE FROM zfind7.flzyf", {}},
        {"只能是分类帐（FLZ）各列的表达式", {}},
        {"XJRJZ.dbf", {}},
        {"SELECT * FROM flzshow1", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(namedDerivedTables(QString::fromUtf8(c.literal)), c.named) << c.literal;

    const auto lits = literals(QStringLiteral("a(\"FROM FLZ\" \"x\"); // FROM MXZ\n/* FROM MXZ */ c = '\"';\n"
                                              "b(R\"(FROM yhrjz)\");"));
    ASSERT_EQ(lits.size(), 3);
    EXPECT_EQ(lits[0].text, QStringLiteral("FROM FLZ"));
    EXPECT_EQ(lits[2].text, QStringLiteral("FROM yhrjz"));
    EXPECT_EQ(lits[2].line, 3);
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
            for (const Literal &l : literals(QString::fromUtf8(f.readAll())))
                if (const QStringList named = namedDerivedTables(l.text); !named.isEmpty())
                    faults << QStringLiteral("%1:%2: %3 (write {%4} through app::ledgerSql)")
                                  .arg(relative)
                                  .arg(l.line)
                                  .arg(l.text.left(80), named.join(QStringLiteral("}, {")));
        }
    }
    EXPECT_GT(files, 100);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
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
    EXPECT_EQ(ledger::tableForLedgerSql("WLK"), QStringLiteral("WLK"));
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

} // namespace
