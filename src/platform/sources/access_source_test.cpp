#include "platform/sources/access_source.h"
#include "platform/sources/source_test_support.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
// Where the build keeps downloaded fixtures and the programs.
QString buildFolder()
{
#ifdef AD_BINARY_DIR
    return QStringLiteral(AD_BINARY_DIR);
#else
    return qEnvironmentVariable("AD_BINARY_DIR", QDir::tempPath());
#endif
}
} // namespace

using namespace ad::sources;

namespace {
QString fixture(QString *why)
{
    const QString cache = buildFolder() + "/fixtures/mrtg-contrib";
    return fetchAccessFixture(cache, why);
}
} // namespace

TEST(AccessSource, RealJetFileListsItsTableAndReadsTypedRows)
{
    QString why;
    const QString file = fixture(&why);
    if (file.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    const QByteArray before = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    f.close();

    AccessSource src(file);
    EXPECT_EQ(src.tables(), QStringList{"Monitor_Authenticate"});
    const auto cols = src.columns("monitor_authenticate");
    ASSERT_EQ(cols.size(), 12);
    EXPECT_EQ(cols[0].type, ValueType::Integer);
    EXPECT_EQ(cols[4].name, "EMail_Address");
    EXPECT_EQ(cols[5].type, ValueType::Boolean);
    EXPECT_EQ(cols[10].type, ValueType::DateTime);

    auto c = src.open("Monitor_Authenticate");
    qint64 rows = 0;
    while (c->next()) {
        if (rows == 0) {
            EXPECT_EQ(c->value(0).toLongLong(), 1);
            EXPECT_EQ(c->value(4).toString(), "nobody@sunnyline.co.za");
            EXPECT_EQ(c->value(5).toBool(), true);
            EXPECT_EQ(c->value(10).toDateTime(), QDateTime(QDate(2000, 6, 17), QTime(20, 36, 24)));
        }
        ++rows;
    }
    EXPECT_GE(rows, 1);
    EXPECT_EQ(src.rowCount("Monitor_Authenticate"), rows);

    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256), before) << "the client's file is never written";
}

TEST(AccessSource, MissingOrForeignFilesAreReported)
{
    EXPECT_THROW(AccessSource("/nonexistent/x.mdb"), SourceError);
    QFile junk(QDir::temp().filePath("auditdesk_not_an_mdb.mdb"));
    junk.open(QIODevice::WriteOnly);
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    EXPECT_THROW(AccessSource(junk.fileName()), SourceError);
    junk.remove();
}
