/*
 * Generates one set of sample books as dBase, text and SQLite, then reads it back through a folder
 * connection, an ODBC data source and the text source. Each reading is reduced to a Picture of row
 * counts and account names. The dBase Picture is checked against the generator's own totals, and
 * the other two are checked against the dBase one.
 */
#include "import/data_source_connector.h"
#include "import/import_test_support.h"
#include "platform/sources/source_test_support.h"
#include "platform/sources/text_source.h"
#include "sampledata/sample_books.h"
#include "testkit/scripted_dialogs.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::import;

namespace {

struct Picture {
    QMap<QString, qint64> rows;  // table (PZ01..PZ12 folded into PZK) → rows
    QSet<QString> accountNames;  // KMMC of KMK
};

// Takes any DataSource, so differences in file suffix, case or padding between the formats must be
// levelled out here before the results can be compared.
Picture picture(sources::DataSource &src)
{
    Picture p;
    for (const QString &t : src.tables()) {
        QString name = t.section('.', 0, 0).toUpper();
        // A monthly voucher table such as PZ01 is counted under PZK, and the += below adds the
        // months up to one total.
        if (name.startsWith("PZ") && name.size() == 4 && name != "PZK")
            name = "PZK";
        p.rows[name] += src.rowCount(t);
    }
    // When findTable gives nothing for the bare name, the lookup falls back to the file name
    // KMK.TXT.
    const auto cols = src.columns(src.findTable("KMK").isEmpty() ? "KMK.TXT" : src.findTable("KMK"));
    int kmmc = -1;
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].name.compare("KMMC", Qt::CaseInsensitive) == 0)
            kmmc = i;
    auto c = src.open(src.findTable("KMK").isEmpty() ? "KMK.TXT" : src.findTable("KMK"));
    // Names are trimmed because padding may differ by format, and the set drops duplicates and row
    // order.
    while (c->next())
        p.accountNames.insert(c->value(kmmc).toString().trimmed());
    return p;
}

} // namespace

TEST(SampleSources, GeneratedBooksReadTheSameThroughDbaseTextAndOdbc)
{
    qputenv("AD_NO_SECRET_SERVICE", "1");
    sources::TemporaryOdbcSetup odbc;
    // Without a usable ODBC setup the test is skipped, not failed.
    if (!odbc.available())
        GTEST_SKIP() << odbc.reason().toStdString();
    QTemporaryDir dir;
    sampledata::Options o;
    o.lines = sampledata::kSmallLines;
    const auto oracle = sampledata::generateFolder(o, sampledata::Format::Dbase, dir.path() + "/dbf");
    sampledata::generateFolder(o, sampledata::Format::Text, dir.path() + "/text");
    sampledata::generateFolder(o, sampledata::Format::Sqlite, dir.path() + "/sqlite");
    odbc.addSqliteDsn(QStringLiteral("样本账套"), dir.path() + "/sqlite/books.db");

    auto system = db::Database::openMemory();
    test_support::createImportTables(*system);
    app::AppState state;
    ClientConnections connections;
    db::AliasEngine aliases(dir.path() + "/aliases.ini");
    DataSourceConnector connector(*system, state, connections, aliases);
    testkit::ScriptedDialogsGuard dialogs;

    // Both connections arrive in connections.mhlj, so this Picture is taken before the next
    // opendatasource call.
    ASSERT_EQ(connector.opendatasource("", kinds::Folder, dir.path() + "/dbf", "", "", "T"), 0) << dialogs->last().toStdString();
    const Picture dbf = picture(*connections.mhlj.source);
    ASSERT_EQ(connector.opendatasource("", QStringLiteral("样本账套"), "", "", "", "T"), 0) << dialogs->last().toStdString();
    const Picture viaOdbc = picture(*connections.mhlj.source);
    sources::TextSource text(dir.path() + "/text");
    const Picture txt = picture(text);

    EXPECT_EQ(dbf.rows.value("PZK"), oracle.summary.lines);
    EXPECT_EQ(dbf.rows.value("WLK"), oracle.summary.wlkLines);
    EXPECT_EQ(dbf.rows.value("CCPK1"), oracle.summary.goodsLines);
    for (const QString &t : {"KMK", "PZK", "KMYE", "WLK", "CCPK1", "CCPK2"}) {
        // value() yields 0 for a table that is absent, so without this check a table absent from
        // all three would still compare equal.
        EXPECT_GT(dbf.rows.value(t), 0) << t.toStdString();
        EXPECT_EQ(txt.rows.value(t), dbf.rows.value(t)) << t.toStdString();
        EXPECT_EQ(viaOdbc.rows.value(t), dbf.rows.value(t)) << t.toStdString();
    }
    // One known name rules out three sets that agree because they are empty.
    EXPECT_TRUE(dbf.accountNames.contains(QStringLiteral("库存现金")));
    EXPECT_EQ(txt.accountNames, dbf.accountNames);
    EXPECT_EQ(viaOdbc.accountNames, dbf.accountNames);
}
