/*
 * Runs the static alias set-up on a temporary installation, once with no alias present and once
 * with an alias that points elsewhere. Both tests open further engines on the same default file,
 * so that the later checks see what was saved and not the memory of the engine that wrote it. The
 * save count tells whether a run wrote anything.
 */
#include "app/system_alias_setup.h"
#include "platform/db/alias_engine.h"
#include "testkit/temp_install.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace ad;

namespace {
QStringList readLines(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}
} // namespace

TEST(SystemAlias, CreatedOnFreshConfigThenLeftAloneOnNextStart)
{
    testkit::TempInstall t;
    db::AliasEngine engine(db::AliasEngine::defaultFile());
    ASSERT_FALSE(engine.exists("mhsys"));

    EXPECT_TRUE(app::Tzsetupdatapathf1::zsetuptdatabase(engine, t.dataPath()));
    auto alias = engine.find("MHSYS");  // names match without regard to case
    ASSERT_TRUE(alias);
    EXPECT_EQ(alias->driver, "MSACCESS");
    EXPECT_EQ(alias->params, (QStringList{"DATABASE NAME=" + (t.dataPath() + "mhsys.db").toUpper(),
                                          "OPEN MODE=READ/WRITE"}));
    // The stored upper-cased path still finds the real file.
    EXPECT_EQ(db::resolvePathIgnoringCase(alias->param("DATABASE NAME")), t.dataPath() + "mhsys.db");

    // Next start: a fresh engine reads the saved file and writes nothing.
    db::AliasEngine again(db::AliasEngine::defaultFile());
    EXPECT_FALSE(app::Tzsetupdatapathf1::zsetuptdatabase(again, t.dataPath()));
    // The count belongs to this engine object; the save made through the first engine does not
    // show in it.
    EXPECT_EQ(again.saveCount(), 0);
    // A path differing only in letter case counts as the same file.
    EXPECT_FALSE(app::Tzsetupdatapathf1::zsetuptdatabase(again, t.dataPath().toLower()));
}

TEST(SystemAlias, MovedInstallationReplacesOnlyTheDatabaseLineInPlace)
{
    testkit::TempInstall t;
    db::AliasEngine engine(db::AliasEngine::defaultFile());
    // The database line stands second of four, so a list that was rebuilt, or a new line put at
    // the end, would fail the comparison of the whole list below.
    engine.addAlias("mhsys", "MSACCESS",
                    {"LANGDRIVER=", "DATABASE NAME=/OLD/PLACE/DATA/MHSYS.DB", "OPEN MODE=READ/WRITE", "USER NAME=admin"});
    engine.save();

    db::AliasEngine reread(db::AliasEngine::defaultFile());
    EXPECT_TRUE(app::Tzsetupdatapathf1::zsetuptdatabase(reread, t.dataPath()));
    EXPECT_EQ(reread.saveCount(), 1);
    const QStringList params = db::AliasEngine(db::AliasEngine::defaultFile()).find("mhsys")->params;
    EXPECT_EQ(params, (QStringList{"LANGDRIVER=", "DATABASE NAME=" + (t.dataPath() + "mhsys.db").toUpper(),
                                   "OPEN MODE=READ/WRITE", "USER NAME=admin"}));
    // Looks at the file itself, without the engine's parser in between.
    EXPECT_TRUE(readLines(db::AliasEngine::defaultFile()).contains("USER NAME=admin"));
}
