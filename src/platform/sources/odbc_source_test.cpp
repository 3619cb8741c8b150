#include "platform/db/database.h"
#include "platform/sources/odbc_source.h"
#include "platform/sources/source_test_support.h"

#include <QDate>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad::sources;

namespace {

QString makeClientDb(const QString &dir)
{
    const QString path = dir + "/client.db";
    auto db = ad::db::Database::open(path, ad::db::Database::Mode::Create);
    db->exec("CREATE TABLE KMK (KMBH VARCHAR(20), KMMC VARCHAR(60), NCYE DOUBLE, JLRQ DATE, JB INTEGER);"
             "CREATE TABLE EMPTY (A VARCHAR(10));");
    db->execute("INSERT INTO KMK VALUES (?,?,?,?,?)", {"1001", QStringLiteral("库存现金"), 1234.5, "2023-01-01", 1});
    db->execute("INSERT INTO KMK VALUES (?,?,?,?,?)", {"1002", QStringLiteral("银行存款"), QVariant(), QVariant(), 1});
    return path;
}

} // namespace

TEST(OdbcSource, SqliteDsnInTemporaryIniFilesIsListedAndRead)
{
    TemporaryOdbcSetup odbc;
    if (!odbc.available())
        GTEST_SKIP() << odbc.reason().toStdString();
    QTemporaryDir dir;
    odbc.addSqliteDsn("auditdesk_client", makeClientDb(dir.path()));
    EXPECT_TRUE(odbcDataSources().contains("auditdesk_client"));

    OdbcSource src("auditdesk_client", {});
    QStringList tables = src.tables();
    tables.sort();
    EXPECT_EQ(tables, (QStringList{"EMPTY", "KMK"}));
    EXPECT_EQ(src.nonEmptyTables(), QStringList{"KMK"});
    const auto cols = src.columns("kmk");
    ASSERT_EQ(cols.size(), 5);
    EXPECT_EQ(cols[2].type, ValueType::Number);
    EXPECT_EQ(cols[3].type, ValueType::Date);
    EXPECT_EQ(src.rowCount("KMK"), 2);

    auto c = src.open("KMK");
    ASSERT_TRUE(c->next());
    EXPECT_EQ(c->value(1).toString(), QStringLiteral("库存现金"));
    EXPECT_DOUBLE_EQ(c->value(2).toDouble(), 1234.5);
    EXPECT_EQ(c->value(3).toDate(), QDate(2023, 1, 1));
    EXPECT_EQ(c->value(4).toLongLong(), 1);
    ASSERT_TRUE(c->next());
    EXPECT_FALSE(c->value(2).isValid());
    EXPECT_FALSE(c->next());
}

TEST(OdbcSource, ConnectionStringWorksAndUnknownSourcesAndTablesFail)
{
    TemporaryOdbcSetup odbc;
    if (!odbc.available())
        GTEST_SKIP() << odbc.reason().toStdString();
    QTemporaryDir dir;
    const QString db = makeClientDb(dir.path());
    OdbcSource byString("DRIVER=SQLite3;Database=" + db, {});
    EXPECT_EQ(byString.rowCount("KMK"), 2);
    EXPECT_THROW(byString.open("KMK; DROP TABLE KMK"), SourceError) << "only listed tables are read";
    EXPECT_THROW(OdbcSource("no_such_dsn", {}), SourceError);
}

// A row holding more than one record may is refused by name; the rows
// before it read.
TEST(OdbcSource, AnOversizedRowIsRefusedByTableRowAndField)
{
    TemporaryOdbcSetup odbc;
    if (!odbc.available())
        GTEST_SKIP() << odbc.reason().toStdString();
    QTemporaryDir dir;
    const QString path = dir.path() + "/client.db";
    {
        auto db = ad::db::Database::open(path, ad::db::Database::Mode::Create);
        db->exec("CREATE TABLE BZ (KMBH VARCHAR(20), ZY TEXT, FJ TEXT)");
        db->execute("INSERT INTO BZ VALUES ('1001', 'short', NULL)");
        // Two values each under the limit that together pass it.
        db->execute("INSERT INTO BZ VALUES (?1, ?2, ?3)", {"1002", QString(10 << 20, 'x'), QString(10 << 20, 'y')});
    }
    OdbcSource src("DRIVER=SQLite3;Database=" + path, {});
    auto c = src.open("BZ");
    ASSERT_TRUE(c->next());
    EXPECT_EQ(c->value(1).toString(), "short");
    try {
        c->next();
        ADD_FAILURE() << "a 20 MB row must be refused";
    } catch (const SourceError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("ODBC 表 BZ 第2行超过 16 MB，不予读取（字段 FJ）"))) << e.what();
    }
}
