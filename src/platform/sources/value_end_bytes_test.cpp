// Every reader takes a value's bytes whole, its last byte included: a lone
// GBK lead byte at the end of a value, before its padding or its line end,
// reads as U+FFFD there, as it does inside a value, so that the conversion
// refuses or counts it. A SQLite BLOB is read as the text SQLite makes of
// it, under the same rule.
#include "platform/db/database.h"
#include "platform/sources/dbase_source.h"
#include "platform/sources/paradox_source.h"
#include "platform/sources/source_test_support.h"
#include "platform/sources/sqlite_source.h"
#include "platform/sources/text_source.h"
#include "platform/sys/encoding.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <shapefil.h>

using namespace ad;
using namespace ad::sources;

namespace {

const QString kMark(QChar::ReplacementCharacter);

// Two records: a code and a text, the first of each ending in a lone lead
// byte, the second sound.
const QByteArray kCodes[] = {"2202\x81", "1001"};
const QByteArray kTexts[] = {sys::toGb18030(QStringLiteral("应付账款")) + "\x81", sys::toGb18030(QStringLiteral("现金"))};
const QString kCodesRead[] = {"2202" + kMark, "1001"};
const QString kTextsRead[] = {QStringLiteral("应付账款") + kMark, QStringLiteral("现金")};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

struct Reader {
    const char *what;
    // Writes the table into the folder; returns the source and the table's name.
    std::function<std::pair<std::unique_ptr<DataSource>, QString>(const QString &folder)> make;
};

} // namespace

TEST(ValueEndBytes, EveryReaderMarksALoneLeadByteAtAValuesEnd)
{
    const Reader readers[] = {
        {"dBASE, the code filling its field, the text padded",
         [](const QString &folder) {
             const QString path = folder + "/KM.dbf";
             DBFHandle h = DBFCreateEx(QFile::encodeName(path).constData(), "LDID/122");
             DBFAddField(h, "KMBH", FTString, 5, 0);
             DBFAddField(h, "KMMC", FTString, 20, 0);
             for (int r = 0; r < 2; ++r) {
                 DBFWriteAttributeDirectly(h, r, 0, const_cast<char *>(kCodes[r].constData()));
                 DBFWriteAttributeDirectly(h, r, 1, const_cast<char *>(kTexts[r].constData()));
             }
             DBFClose(h);
             return std::make_pair(std::unique_ptr<DataSource>(std::make_unique<DbaseSource>(folder)), QString("KM"));
         }},
        {"Paradox, NUL-padded",
         [](const QString &folder) {
             QVector<QByteArray> records;
             for (int r = 0; r < 2; ++r)
                 records << kCodes[r].leftJustified(8, '\0') + kTexts[r].leftJustified(20, '\0');
             writeFile(folder + "/KM.db", paradoxTable({{0x01, 8, "KMBH"}, {0x01, 20, "KMMC"}}, records));
             return std::make_pair(std::unique_ptr<DataSource>(std::make_unique<ParadoxSource>(folder)), QString("KM"));
         }},
        {"text, the code inside the line and the text ending it",
         [](const QString &folder) {
             writeFile(folder + "/schema.ini", "[KM.TXT]\r\nFormat=TabDelimited\r\nColNameHeader=False\r\n"
                                               "CharacterSet=936\r\nCol1=KMBH Text\r\nCol2=KMMC Text\r\n");
             writeFile(folder + "/KM.TXT", kCodes[0] + "\t" + kTexts[0] + "\r\n" + kCodes[1] + "\t" + kTexts[1] + "\r\n");
             return std::make_pair(std::unique_ptr<DataSource>(std::make_unique<TextSource>(folder)), QString("KM.TXT"));
         }},
        {"SQLite, BLOB values",
         [](const QString &folder) {
             const QString path = folder + "/books.db";
             {
                 auto db = db::Database::open(path, db::Database::Mode::Create);
                 db->exec("CREATE TABLE KM (KMBH TEXT, KMMC TEXT)");
                 // UTF-8 with a byte that is none, and bytes that are no text at all.
                 db->exec("INSERT INTO KM VALUES (x'32323032FF', x'E5BA94E4BB98E8B4A6E6ACBEFFFE00')");
                 db->exec("INSERT INTO KM VALUES (x'31303031', x'E78EB0E98791')");
             }
             return std::make_pair(std::unique_ptr<DataSource>(std::make_unique<SqliteSource>(path)), QString("KM"));
         }},
    };
    for (const Reader &reader : readers) {
        SCOPED_TRACE(reader.what);
        QTemporaryDir folder;
        auto [source, table] = reader.make(folder.path());
        auto rows = source->open(table);
        for (int r = 0; r < 2; ++r) {
            ASSERT_TRUE(rows->next());
            const QString code = rows->value(0).toString(), text = rows->value(1).toString();
            const bool blob = QString(reader.what).startsWith("SQLite");
            EXPECT_EQ(code, blob && r == 0 ? "2202" + kMark : kCodesRead[r]) << r;
            if (blob && r == 0)
                EXPECT_EQ(text, QStringLiteral("应付账款") + kMark + kMark + QChar(0)) << r;
            else
                EXPECT_EQ(text, kTextsRead[r]) << r;
            // A reader's cheaper read of the same field gives the same or declines.
            for (int c = 0; c < 2; ++c) {
                std::string utf8;
                if (rows->plainText(c, utf8))
                    EXPECT_EQ(QString::fromStdString(utf8), rows->value(c).toString().trimmed()) << r << "," << c;
            }
        }
        EXPECT_FALSE(rows->next());
    }
}
