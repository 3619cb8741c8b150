// SQLite client tables copied in one statement must give the very rows,
// numbers and messages of the row-by-row conversion.
#include "import/client_source.h"
#include "import/conversion_engine.h"
#include "import/delivered_templates.h"
#include "import/mapping_store.h"
#include "import/template_store.h"
#include "platform/sources/data_source.h"
#include "sampledata/sample_books.h"
#include "testkit/temp_install.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace ad;
using namespace ad::import;

namespace {

namespace sd = ad::sampledata;

// The same client without the SQLite file behind it: every table row by row.
class RowByRow : public ClientSource {
public:
    explicit RowByRow(ClientSource &inner) : m_inner(inner) {}
    QStringList tables() override { return m_inner.tables(); }
    std::unique_ptr<ClientCursor> open(const QString &table, QString *error) override
    {
        return m_inner.open(table, error);
    }

private:
    ClientSource &m_inner;
};

struct Converted {
    ConversionReport report;
    QMap<QString, QVector<QVariantList>> tables;
    QStringList statements;
};

int traceStatement(unsigned, void *context, void *stmt, void *)
{
    static_cast<QStringList *>(context)->append(QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(stmt))));
    return 0;
}

Converted convert(testkit::TempInstall &install, const QString &name, ClientSource &source)
{
    const QString path = install.dataPath() + name + ".db";
    QFile::copy(install.dataPath() + "SOURCE.db", path);
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    auto system = db::Database::open(install.dataPath() + "mhsys.db");
    const ConversionTemplate tpl = TemplateStore(*system).load(delivered::Sqlite);
    auto project = db::Database::open(path);
    Converted out;
    sqlite3_trace_v2(project->handle(), SQLITE_TRACE_STMT, traceStatement, &out.statements);
    ConversionEngine engine(*project, tpl, source);
    engine.prepareTargets();
    out.report = engine.run();
    sqlite3_trace_v2(project->handle(), 0, nullptr, nullptr);
    // Every value with its storage class, as quote() shows it.
    for (const char *t : {"KMK", "PZK", "KMYE", "WLK", "CCPK1", "ccpk2"}) {
        QStringList typed;
        for (const QString &c : project->columns(t))
            typed << QStringLiteral("typeof(\"%1\") || ':' || quote(\"%1\")").arg(c);
        out.tables[t] = project->rows(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(typed.join(", "), t));
    }
    return out;
}

// Generated SQLite client books of `lines` voucher lines in the install's temp folder.
QString sampleBooks(const testkit::TempInstall &install, qint64 lines)
{
    sd::Options o;
    o.lines = lines;
    const QString dir = install.tempPath() + "/client";
    sd::generateFolder(o, sd::Format::Sqlite, dir);
    return dir + "/books.db";
}

// Whether the table was filled by one INSERT … SELECT: one was run and no
// row was written after it one by one.
bool copiedInOne(const Converted &c, const QString &table)
{
    bool one = false, byRow = false;
    for (const QString &s : c.statements)
        if (s.startsWith("INSERT INTO \"" + table + "\"")) {
            one = one || s.contains("FROM adclient.");
            byRow = byRow || s.contains(") VALUES (");
        }
    return one && !byRow;
}

// Whether the table's rows were taken as they are: the last one-statement
// copy into it calls none of the functions that convert a value.
bool takenAsIs(const Converted &c, const QString &table)
{
    static const QRegularExpression converting(QStringLiteral("ad_copy_(text|money|integer|date)\\("));
    QString last;
    for (const QString &s : c.statements)
        if (s.startsWith("INSERT INTO \"" + table + "\"") && s.contains("FROM adclient."))
            last = s;
    return !last.isEmpty() && !last.contains(converting);
}

// Small generated books edited by `edits`, converted through the SQLite
// file and row by row.
std::pair<Converted, Converted> convertBothWays(testkit::TempInstall &install, const char *edits)
{
    const QString books = sampleBooks(install, sd::kSmallLines);
    db::Database::open(books)->exec(QString::fromUtf8(edits));
    auto fast = wrapSource(sources::openSource(sources::Kind::Access, books));
    auto plain = wrapSource(sources::openSource(sources::Kind::Access, books));
    RowByRow slow(*plain);
    Converted a = convert(install, "fast", *fast);
    return {std::move(a), convert(install, "slow", slow)};
}

struct ClientEdits {
    const char *name;
    const char *sql;
    QStringList rowByRow;  // the tables holding a value the copy's functions do not know
};

// Clients' files hold more than clean values: each set of edits converts to
// the same rows through the SQLite file as row by row.
const ClientEdits kEdits[] = {
    {"values to clean",
     "UPDATE PZK SET ZY = char(9) || ' ' || ZY || char(13, 10) WHERE rowid % 7 = 0;"
     "UPDATE PZK SET ZY = '  ' WHERE rowid % 11 = 0;"
     "UPDATE PZK SET KMMC = 12345 WHERE rowid % 13 = 0;"
     "UPDATE PZK SET JFJE = NULL WHERE rowid % 17 = 0;"
     "UPDATE PZK SET DFJE = 7 WHERE rowid % 19 = 0;"
     "UPDATE PZK SET PZRQ = ' ' || PZRQ || char(9) WHERE rowid % 23 = 0;"
     "UPDATE PZK SET JFJE = 0.125, DFJE = -0.005 WHERE rowid % 31 = 0;"
     // a number where text is due, and unreadable text where an amount is
     "UPDATE WLK SET ZY = 3.5 WHERE rowid % 5 = 0;"
     "UPDATE CCPK1 SET JJE = 'x12' WHERE rowid % 4 = 0;"
     // rows deleted: the running numbers are no longer rowids
     "DELETE FROM KMK WHERE rowid % 6 = 0;"
     "UPDATE KMYE SET KMMC = CAST(x'B0A1' AS TEXT) WHERE rowid = 2;",
     {"KMYE", "CCPK1"}},
    // Values that need nothing but '' made NULL, in a table with gaps in its
    // rowids; and one amount to round in the very last row.
    {"values as they are",
     "UPDATE PZK SET ZY = '' WHERE rowid % 7 = 0;"
     "UPDATE PZK SET KMMC = 12345, PZBH = '' WHERE rowid % 13 = 0;"
     "UPDATE PZK SET PZRQ = CAST(PZRQ AS INTEGER) WHERE rowid % 5 = 0;"
     "UPDATE CCPK1 SET PZRQ = '' WHERE rowid % 3 = 0;"
     "UPDATE PZK SET DFJE = 7, JFJE = -0.0 WHERE rowid % 19 = 0;"
     "DELETE FROM PZK WHERE rowid % 41 = 0;"
     "UPDATE WLK SET JF = 1.005 WHERE rowid = (SELECT max(rowid) FROM WLK);",
     {}},
};

void PrintTo(const ClientEdits &e, std::ostream *os)
{
    *os << e.name;
}

class StraightCopyEdits : public ::testing::TestWithParam<ClientEdits> {};

TEST_P(StraightCopyEdits, GivesTheRowsNumbersAndMessagesOfTheRowByRowConversion)
{
    testkit::TempInstall install;
    const auto [a, b] = convertBothWays(install, GetParam().sql);

    ASSERT_EQ(a.report.tables.size(), 6);
    for (int i = 0; i < a.report.tables.size(); ++i) {
        const TableOutcome &x = a.report.tables[i], &y = b.report.tables[i];
        EXPECT_EQ(x.status, y.status) << x.physical.toStdString();
        EXPECT_EQ(x.rows, y.rows) << x.physical.toStdString();
        EXPECT_EQ(x.messages, y.messages) << x.physical.toStdString();
    }
    EXPECT_EQ(a.report.messages(), b.report.messages());
    for (auto it = a.tables.begin(); it != a.tables.end(); ++it) {
        const auto &other = b.tables[it.key()];
        ASSERT_EQ(it.value().size(), other.size()) << it.key().toStdString();
        for (int r = 0; r < other.size(); ++r)
            ASSERT_EQ(it.value()[r], other[r]) << it.key().toStdString() << " row " << r;
    }
    EXPECT_GT(a.tables["PZK"].size(), 300);

    // Values to trim, round or make NULL still go by one statement; only a
    // value the functions do not know sends its table row by row. The
    // row-by-row source never copies in one statement.
    for (const QString &table : a.tables.keys()) {
        EXPECT_EQ(copiedInOne(a, table), !GetParam().rowByRow.contains(table)) << table.toStdString();
        EXPECT_FALSE(copiedInOne(b, table)) << table.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(StraightCopy, StraightCopyEdits, ::testing::ValuesIn(kEdits),
                         [](const auto &info) { return info.index == 0 ? "ValuesToClean" : "ValuesAsTheyAre"; });

// One voucher line of a client whose PZK declares no column types, so that
// each value keeps the storage class it was written with.
struct OddValue {
    const char *name;
    const char *column;    // of PZK, in client and target alike
    const char *value;     // SQL expression written into one line
    bool inOne;            // the table still goes by one statement
    bool asIs;             // a value the copy takes as it is, without converting it
    const char *expected;  // typeof:quote in the target, where it is not the row-by-row one
};

const OddValue kOddValues[] = {
    {"EmptyText", "ZY", "''", true, false, "null:NULL"},
    {"BlanksAndControls", "ZY", "char(9) || ' 购买 ' || char(13, 10)", true, false, "text:'购买'"},
    {"LeadingBlank", "ZY", "' 购买'", true, false, "text:'购买'"},
    {"FourByteCharacter", "ZY", "'付款' || char(128512)", true, true, "text:'付款😀'"},
    {"IntegerForText", "KMMC", "12345", true, true, "text:'12345'"},
    {"RealForText", "ZY", "3.5", false, false, nullptr},
    {"CutOffSequence", "ZY", "CAST(x'E8B4ADE4B9' AS TEXT)", false, false, nullptr},
    {"Gb18030Bytes", "KMMC", "CAST(x'BFE2B4E6CFD6BDF0' AS TEXT)", false, false, nullptr},
    {"OverlongSlash", "ZY", "CAST(x'41C0AF' AS TEXT)", false, false, nullptr},
    {"Surrogate", "ZY", "CAST(x'EDA080' AS TEXT)", false, false, nullptr},
    {"AboveUnicode", "ZY", "CAST(x'F4908080' AS TEXT)", false, false, nullptr},
    {"ByteOrderMark", "ZY", "CAST(x'EFBBBF41' AS TEXT)", false, false, nullptr},
    {"AmountToRound", "JFJE", "0.125", true, false, "real:0.13"},
    {"IntegerAmount", "DFJE", "7", true, true, "real:7.0"},
    {"NegativeZeroAmount", "DFJE", "-0.0", true, false, "real:0.0"},
    {"MissingAmount", "JFJE", "NULL", true, false, "real:0.0"},
    {"AmountAsText", "JFJE", "'12.345'", false, false, nullptr},
    {"AmountEmpty", "DFJE", "''", false, false, nullptr},
    {"DateAsInteger", "PZRQ", "20230105", true, true, "text:'20230105'"},
    {"DateWithBlank", "PZRQ", "' 20230105'", true, false, nullptr},
    // A voucher without its date is named, which the row-by-row path does.
    {"DateEmpty", "PZRQ", "''", false, false, "null:NULL"},
    {"DateOfZeros", "PZRQ", "'00000000'", false, false, "null:NULL"},
};

void PrintTo(const OddValue &v, std::ostream *os)
{
    *os << v.name;
}

// Each odd value in the third line, or in the last, where the copy that
// takes the values as they are has long been under way.
class StraightCopyOddValue : public ::testing::TestWithParam<std::tuple<OddValue, bool>> {};

// The copy gives each value what the row-by-row conversion gives it, and
// leaves one statement only for a value its functions do not know.
TEST_P(StraightCopyOddValue, ConvertsAsRowByRow)
{
    const auto &[odd, last] = GetParam();
    testkit::TempInstall install;
    const QString books = sampleBooks(install, sd::kTinyLines);
    const QString line = last ? QStringLiteral("(SELECT max(rowid) FROM PZK)") : QStringLiteral("3");
    db::Database::open(books)->exec(
        QStringLiteral("CREATE TABLE untyped (PZRQ, PZBH, PZLX, ZY, KMBH, KMMC, JFJE, DFJE);"
                       "INSERT INTO untyped SELECT PZRQ, PZBH, PZLX, ZY, KMBH, KMMC, JFJE, DFJE FROM PZK ORDER BY rowid;"
                       "DROP TABLE PZK; ALTER TABLE untyped RENAME TO PZK;"
                       "UPDATE PZK SET \"%1\" = %2 WHERE rowid = %3;")
            .arg(odd.column, odd.value, line));
    auto fast = wrapSource(sources::openSource(sources::Kind::Access, books));
    auto plain = wrapSource(sources::openSource(sources::Kind::Access, books));
    RowByRow slow(*plain);
    const Converted a = convert(install, "fast", *fast);
    const Converted b = convert(install, "slow", slow);

    EXPECT_EQ(copiedInOne(a, "PZK"), odd.inOne);
    EXPECT_EQ(takenAsIs(a, "PZK"), odd.asIs);
    ASSERT_FALSE(a.report.failed());
    ASSERT_EQ(a.tables["PZK"].size(), b.tables["PZK"].size());
    for (int r = 0; r < b.tables["PZK"].size(); ++r)
        ASSERT_EQ(a.tables["PZK"][r], b.tables["PZK"][r]) << "row " << r;
    if (odd.expected) {
        auto project = db::Database::open(install.dataPath() + "fast.db");
        EXPECT_EQ(project->scalar(QStringLiteral("SELECT typeof(\"%1\") || ':' || quote(\"%1\") FROM PZK WHERE rowid = %2")
                                      .arg(odd.column, line))
                      .toString(),
                  QString::fromUtf8(odd.expected));
    }
}

INSTANTIATE_TEST_SUITE_P(StraightCopy, StraightCopyOddValue,
                         ::testing::Combine(::testing::ValuesIn(kOddValues), ::testing::Bool()),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name)
                                 + (std::get<1>(info.param) ? "InTheLastLine" : "");
                         });

// Whether the conversion grouped PZK's lines by voucher on the project's
// connection, rather than beside the copy.
bool groupedAfter(const Converted &c)
{
    for (const QString &s : c.statements)
        if (s.contains("GROUP BY PZRQ, length(PZBH)"))
            return true;
    return false;
}

struct Balances {
    const char *name;
    const char *sql;
    bool grouped;  // the lines are out of voucher order: grouped on the project's connection after the copy
    bool asIs;     // no value to convert: the copy takes them as they are
};

// Vouchers left unbalanced by amounts cut or misread are named alike
// whether the straight copy's lines are grouped beside it (in voucher
// order, as exports list them) or after it; more than ten end in "等".
const Balances kBalances[] = {
    {"InVoucherOrder",
     "UPDATE PZK SET DFJE = DFJE + 7 WHERE rowid % 19 = 0;"
     "UPDATE PZK SET JFJE = 0.125 WHERE rowid % 31 = 0;"
     "UPDATE PZK SET JFJE = NULL WHERE rowid % 37 = 0;"
     "UPDATE PZK SET PZLX = NULL WHERE PZBH = '3';"
     // debits and credits that still balance to the cent
     "UPDATE PZK SET JFJE = JFJE + 0.004 WHERE rowid % 43 = 0;",
     false, false},
    {"OutOfVoucherOrder",
     "UPDATE PZK SET DFJE = DFJE + 7 WHERE rowid % 19 = 0;"
     "UPDATE PZK SET PZRQ = '20231231' WHERE rowid = 5;",
     true, true},
    {"Balanced", "", false, true},
};

void PrintTo(const Balances &b, std::ostream *os)
{
    *os << b.name;
}

class StraightCopyBalances : public ::testing::TestWithParam<Balances> {};

TEST_P(StraightCopyBalances, NameTheVouchersTheRowByRowConversionNames)
{
    testkit::TempInstall install;
    const auto [a, b] = convertBothWays(install, GetParam().sql);

    ASSERT_TRUE(copiedInOne(a, "PZK"));
    EXPECT_EQ(takenAsIs(a, "PZK"), GetParam().asIs);
    EXPECT_EQ(groupedAfter(a), GetParam().grouped);
    EXPECT_TRUE(groupedAfter(b));
    ASSERT_EQ(a.report.tables.size(), b.report.tables.size());
    for (int i = 0; i < a.report.tables.size(); ++i)
        EXPECT_EQ(a.report.tables[i].messages, b.report.tables[i].messages) << a.report.tables[i].physical.toStdString();
    const QStringList notes = a.report.messages().filter(QStringLiteral("借贷不平"));
    if (QByteArray(GetParam().sql).isEmpty()) {
        EXPECT_TRUE(notes.isEmpty()) << notes.join('\n').toStdString();
    } else {
        ASSERT_EQ(notes.size(), 1);
        EXPECT_TRUE(notes[0].contains(QStringLiteral("等，请核对客户数据"))) << notes[0].toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(StraightCopy, StraightCopyBalances, ::testing::ValuesIn(kBalances),
                         [](const auto &info) { return std::string(info.param.name); });

// A 替换 rule the auditor set in the mapping editor takes effect on a
// SQLite client too: that table leaves the one-statement copy.
TEST(StraightCopy, ASubstitutionRuleStillApplies)
{
    testkit::TempInstall install;
    const QString books = sampleBooks(install, sd::kTinyLines);
    const QString type = db::Database::open(books)->scalar("SELECT PZLX FROM PZK LIMIT 1").toString();
    ASSERT_FALSE(type.isEmpty());
    {
        auto system = db::Database::open(install.dataPath() + "mhsys.db");
        MappingStore store(*system, delivered::Sqlite);
        ASSERT_TRUE(store.addReplacement(QStringLiteral("凭证库"), QStringLiteral("凭证类型"), "PZK", "PZLX", type,
                                         QStringLiteral("转")));
    }
    auto fast = wrapSource(sources::openSource(sources::Kind::Access, books));
    const Converted c = convert(install, "fast", *fast);
    auto project = db::Database::open(install.dataPath() + "fast.db");
    auto client = db::Database::open(books);
    EXPECT_EQ(project->scalar("SELECT count(*) FROM PZK WHERE PZLX = '转'").toInt(),
              client->scalar("SELECT count(*) FROM PZK WHERE PZLX IN (?1, '转')", {type}).toInt());
    EXPECT_EQ(project->scalar("SELECT count(*) FROM PZK WHERE PZLX = ?1", {type}).toInt(), 0);
}

} // namespace
