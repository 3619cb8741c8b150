// Naming rules of the file pre-processing, on files in a temporary folder.
#include "import/file_copy.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ad::import;

namespace {

void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(NamingRules, CopyNamesByRule)
{
    const struct {
        const char *rule, *replacement, *file, *copy;  // copy empty: not taken
    } cases[] = {
        {"SPZK##01", "my", "spzk9701", "spzkmy01"},
        {"SPZK##01", "", "spzk9701", "spzk01"},
        {"KM@YY", "", "km03", "KM"},
        {"PZ@YYYY", "", "PZ2003", "PZ"},
        {"pz@yyyy.dbf", "", "PZ2003.DBF", "pz.dbf"},
        {"SPZK##01", "", "SPZK9701.BAK", ""},       // length differs
        {"SPZK##01", "my", "spzk97xx", "spzkmyxx"},  // only the part before the first # is compared
        {"KM@YY", "", "KM2003", ""},
        {"KM@YY", "", "km04", ""},
        {"SPZK##01", "m", "spzk9701", "spzkm01"},    // replacement used up
        {"ABC", "", "ABC", ""},                       // neither placeholder nor #
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " / " + c.file);
        EXPECT_EQ(copyNameFor(QString::fromUtf8(c.file), {QString::fromUtf8(c.rule), QString::fromUtf8(c.replacement)},
                              "2003"),
                  QString::fromUtf8(c.copy));
    }
    EXPECT_EQ(projectYear(QStringLiteral("甲公司-20030101-20031231")), "2003");
}

TEST(NamingRules, ASecondCopyReplacesTheFirstAndLeavesOtherFilesAlone)
{
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    write(d + "spzk9701", "vouchers");
    write(d + "km03", "accounts");
    write(d + "notes.txt", "keep me");
    write(d + "mhtmp_old", "stale");
    const QVector<NamingRule> rules{{"KM@YY", ""}, {"SPZK##01", "my"}, {"SPZK##01", "zz"}};

    FileCopyResult r = applyNamingRules(dir.path(), "*.*", rules, "2003");
    EXPECT_TRUE(r.failed.isEmpty());
    EXPECT_EQ(r.removed, QStringList{"mhtmp_old"});
    EXPECT_EQ(read(d + "MHTMP_spzkmy01"), "vouchers");
    EXPECT_FALSE(QFile::exists(d + "MHTMP_spzkzz01"));  // the first # rule that takes a file ends its rules
    EXPECT_EQ(read(d + "MHTMP_KM"), "accounts");

    // The second run deletes what the first made, also copies no rule makes any more.
    write(d + "MHTMP_spzkmy01", "edited by hand");
    r = applyNamingRules(dir.path(), "*.txt", {{"KM@YY", ""}}, "2003");
    EXPECT_FALSE(QFile::exists(d + "MHTMP_spzkmy01"));
    EXPECT_FALSE(QFile::exists(d + "MHTMP_KM"));  // km03 is outside the mask
    QStringList all = QDir(d).entryList(QDir::Files);
    all.sort();
    EXPECT_EQ(all, QStringList({"km03", "notes.txt", "spzk9701"}));
    EXPECT_EQ(read(d + "notes.txt"), "keep me");
    EXPECT_EQ(read(d + "spzk9701"), "vouchers");

    // Without rules nothing is deleted.
    write(d + "MHTMP_x", "x");
    r = applyNamingRules(dir.path(), "*.*", {}, "2003");
    EXPECT_TRUE(QFile::exists(d + "MHTMP_x"));
}

TEST(NamingRules, AFileThatCannotBeCopiedIsListed)
{
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    write(d + "km03", "accounts");
    // A folder in the way of the copy's name.
    QDir(d).mkdir("MHTMP_KM");
    const FileCopyResult r = applyNamingRules(dir.path(), "*.*", {{"KM@YY", ""}}, "2003");
    ASSERT_EQ(r.failed.size(), 1);
    EXPECT_TRUE(r.failed.first().startsWith("km03"));
    EXPECT_TRUE(QDir(d + "MHTMP_KM").exists());  // folders are never deleted
}

// An export that is a link out of the folder or a FIFO is not copied (nor
// waited for): it is listed with why, and the file outside stays as it was.
TEST(NamingRules, ALinkOrAFifoIsListedNotCopied)
{
    QTemporaryDir dir;
    const QString d = dir.path() + "/client/";
    QDir().mkpath(d);
    write(dir.path() + "/secret", "secret");
    // Read-only outside: clearing the old copies must not make it writable.
    QFile::setPermissions(dir.path() + "/secret", QFileDevice::ReadOwner);
    ASSERT_TRUE(QFile::link(dir.path() + "/secret", d + "km03"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(d + "spzk9701").constData(), 0644), 0);
    write(d + "MHTMP_KM", "old");
    ASSERT_TRUE(QFile::link(dir.path() + "/secret", d + "mhtmp_link"));
    const FileCopyResult r = applyNamingRules(d, "*.*", {{"KM@YY", ""}, {"SPZK##01", "my"}}, "2003");
    ASSERT_EQ(r.failed.size(), 2) << r.failed.join('\n').toStdString();
    EXPECT_TRUE(r.failed[0].startsWith(QStringLiteral("km03：km03是一个链接"))) << r.failed[0].toStdString();
    EXPECT_TRUE(r.failed[1].startsWith(QStringLiteral("spzk9701：spzk9701是一个管道"))) << r.failed[1].toStdString();
    EXPECT_TRUE(r.copied.isEmpty());
    EXPECT_EQ(read(dir.path() + "/secret"), "secret");
    EXPECT_FALSE(QFileInfo(dir.path() + "/secret").permissions() & QFileDevice::WriteOwner);
}

} // namespace
