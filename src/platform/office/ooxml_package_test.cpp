/*
 * Exercises OoxmlPackage on real zip files in temporary folders. A package is built by libzip
 * directly or by the class itself, changed through the part, XML, relationship and content-type
 * calls, saved, and read back. Results are looked at from two sides: through a second OoxmlPackage
 * opened on the same path, and through libzip alone, so a mistake shared by the class's reader and
 * writer would still show. Edits can be read from the object that made them at once, but reach the
 * file only with save or saveAs, so the tests save before they reopen.
 */
#include "platform/office/ooxml_package.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>

using namespace ad::office;

namespace {

// The defaults are also the result for a file that does not open or a name that is not in it. Two
// such results compare equal, so a caller must check compSize before comparing.
struct RawEntry {
    zip_uint32_t crc = 0;
    zip_uint64_t compSize = 0;
    QByteArray compressed;
};

// Reads an entry's stored (compressed) bytes as they lie in the file.
RawEntry rawEntry(const QString &path, const char *name)
{
    RawEntry e;
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!za)
        return e;
    zip_stat_t st;
    if (zip_stat(za, name, 0, &st) == 0) {
        e.crc = st.crc;
        e.compSize = st.comp_size;
        // ZIP_FL_COMPRESSED hands over the deflate stream without inflating it, so comp_size, not
        // size, is the number of bytes to read. Comparing streams shows a recompression that the
        // CRC would miss, as the CRC covers the unpacked data and stays the same at another level.
        zip_file_t *f = zip_fopen_index(za, st.index, ZIP_FL_COMPRESSED);
        e.compressed.resize(qsizetype(st.comp_size));
        zip_fread(f, e.compressed.data(), st.comp_size);
        zip_fclose(f);
    }
    // Discarding closes the archive without writing, so looking at an entry leaves the file as it
    // is.
    zip_discard(za);
    return e;
}

// A package written by libzip directly, with a part compressed at a level
// we would not choose ourselves, so a recompression would show.
QString makeForeignPackage(const QString &dir)
{
    QString path = dir + "/foreign.xlsx";
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    // The content-type checks rest on these lines: xl/workbook.xml gets "wb" from its override,
    // while a name without an override gets the default of its extension.
    static const QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"wb\"/></Types>";
    static const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
        "</Relationships>";
    // The single space is the whole text of the t element; a parser that drops whitespace-only
    // text would lose it.
    static const QByteArray wb = "<workbook><t xml:space=\"preserve\"> </t></workbook>";
    // Eight bytes repeated 500 times make 4000 bytes, so there is something for the compressor to
    // shrink.
    static QByteArray keep = QByteArray("keep me ").repeated(500);
    auto add = [&](const char *name, const QByteArray &data, int level) {
        // libzip does not copy the buffer, and the last argument 0 leaves it to the caller. The
        // bytes must stay in place until zip_close has read them, which the static arrays do.
        zip_source_t *s = zip_source_buffer(za, data.constData(), data.size(), 0);
        zip_int64_t idx = zip_file_add(za, name, s, 0);
        zip_set_file_compression(za, idx, ZIP_CM_DEFLATE, level);
    };
    add("[Content_Types].xml", types, 9);
    add("_rels/.rels", rels, 9);
    add("xl/workbook.xml", wb, 9);
    add("xl/media/keep.bin", keep, 1);
    // The entries queued by add are compressed and written only here.
    zip_close(za);
    return path;
}

} // namespace

// The media part is left alone throughout, so its compressed stream must come through two saves
// unchanged while parts around it are replaced, added and removed.
TEST(OoxmlPackage, SaveInPlaceKeepsUntouchedEntriesByteIdentical)
{
    QTemporaryDir dir;
    QString path = makeForeignPackage(dir.path());
    RawEntry before = rawEntry(path, "xl/media/keep.bin");
    // Without this, a failed raw read before and after would give two empty results, and the byte
    // comparison would pass on nothing.
    ASSERT_GT(before.compSize, 0u);

    auto pkg = OoxmlPackage::open(path);
    pkg->writePart("xl/workbook.xml", "<workbook changed=\"1\"/>");
    pkg->writePart("xl/new.xml", "<new/>");
    pkg->setOverrideContentType("xl/new.xml", "newtype");
    // This is mode 0640, which differs from the 0600 of a temporary file and the 0644 that a umask
    // of 022 gives, so losing the old mode would show. Qt also reports User bits for the current
    // user, and the check masks them out.
    const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    // The mode changes after the package was opened, so one remembered from opening would be
    // wrong.
    ASSERT_TRUE(QFile::setPermissions(path, mode));
    pkg->save();
    // Replaced whole, keeping its permissions, with nothing left beside it.
    EXPECT_EQ(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser), mode);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"foreign.xlsx"});

    RawEntry after = rawEntry(path, "xl/media/keep.bin");
    EXPECT_EQ(after.crc, before.crc);
    EXPECT_EQ(after.compressed, before.compressed);

    auto again = OoxmlPackage::open(path);
    EXPECT_EQ(again->readPart("xl/workbook.xml"), QByteArray("<workbook changed=\"1\"/>"));
    EXPECT_EQ(again->readPart("xl/new.xml"), QByteArray("<new/>"));
    // The leading slash is the spelling used inside [Content_Types].xml; both spellings must find
    // the same override.
    EXPECT_EQ(again->contentType("/xl/new.xml"), "newtype");
    EXPECT_EQ(again->contentType("xl/workbook.xml"), "wb");
    // The package has no such part: the answer comes from the rels extension alone.
    EXPECT_EQ(again->contentType("xl/other.rels"), "application/vnd.openxmlformats-package.relationships+xml");

    // The saved package goes on as the file now is: the same parts as a
    // fresh open, and a second save builds on the first.
    EXPECT_EQ(pkg->partNames(), again->partNames());
    EXPECT_EQ(pkg->readPart("xl/new.xml"), QByteArray("<new/>"));
    // pkg has neither written nor read this part, so this checks that it can still unpack such an
    // entry after the file under it was replaced.
    EXPECT_EQ(pkg->readPart("xl/media/keep.bin"), QByteArray("keep me ").repeated(500));
    // The first save brought this part in and the second takes it out, so the removal must also
    // work for what the same object added.
    pkg->removePart("xl/new.xml");
    pkg->writePart("xl/workbook.xml", "<workbook changed=\"2\"/>");
    pkg->save();
    auto third = OoxmlPackage::open(path);
    EXPECT_EQ(pkg->partNames(), third->partNames());
    EXPECT_FALSE(third->hasPart("xl/new.xml"));
    EXPECT_EQ(pkg->readPart("xl/workbook.xml"), QByteArray("<workbook changed=\"2\"/>"));
    EXPECT_EQ(third->readPart("xl/workbook.xml"), QByteArray("<workbook changed=\"2\"/>"));
    EXPECT_EQ(rawEntry(path, "xl/media/keep.bin").compressed, before.compressed);
}

// Written parts of every size, into a new file and over parts already in
// one (deflated or stored): each reads back through libzip alone, which
// checks the CRC, and each is deflated.
TEST(OoxmlPackage, WrittenPartsOfEverySizeReadBackWithTheirCrc)
{
    QByteArray rows;
    // The loop stops at the first row that brings the text to 307200 bytes or more, so the
    // prefixes cut from it below, at most 100 KB long, have their full length.
    for (int r = 1; rows.size() < 300 * 1024; ++r)
        rows += QStringLiteral("<row r=\"%1\"><c r=\"A%1\" t=\"s\"><v>%2</v></c></row>").arg(r).arg(r % 97).toUtf8();
    QByteArray noise(200 * 1024, Qt::Uninitialized);
    // A fixed seed gives the same bytes on each run. The top eight bits are used because the low
    // bits of such a generator repeat in short cycles. Data this irregular hardly shrinks, so it
    // covers deflated output about as long as its input.
    quint32 x = 12345;
    for (char &ch : noise)
        ch = char((x = x * 1103515245u + 12345u) >> 24);
    // Sizes run from 0 over 10 bytes, then 65535 and 65536, to more than 300 KB. The third and
    // fourth differ by one byte, to catch a slip at 64 KB.
    const QList<std::pair<const char *, QByteArray>> parts = {
        {"xl/empty.xml", QByteArray()},
        {"xl/small.xml", "<a>小</a>"},
        {"xl/below.xml", rows.left(64 * 1024 - 1)},
        {"xl/at.xml", rows.left(64 * 1024)},
        {"xl/worksheets/sheet1.xml", rows},
        {"xl/media/noise.bin", noise},
    };
    // ASSERT macros need a function that returns void. A failed one leaves only this lambda, and
    // the test goes on after the call.
    auto check = [](const QString &path, const QList<std::pair<const char *, QByteArray>> &want) {
        int err = 0;
        // ZIP_CHECKCONS makes libzip compare the local headers with the central directory and
        // refuse the archive when they disagree.
        zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
        ASSERT_TRUE(za) << err;
        for (const auto &[name, data] : want) {
            zip_stat_t st;
            ASSERT_EQ(zip_stat(za, name, 0, &st), 0) << name;
            EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << name;
            EXPECT_EQ(st.size, zip_uint64_t(data.size())) << name;
            zip_file_t *f = zip_fopen_index(za, st.index, 0);
            ASSERT_TRUE(f) << name;
            QByteArray got(data.size(), '\0');
            EXPECT_EQ(zip_fread(f, got.data(), zip_uint64_t(got.size())), data.size()) << name;
            // Compared inside EXPECT_TRUE so that a failure prints the part's name and not
            // hundreds of KB of data.
            EXPECT_TRUE(got == data) << name;
            // Reading on meets the end, where the reader checks the CRC.
            char more;
            EXPECT_EQ(zip_fread(f, &more, 1), 0) << name << ": " << zip_error_strerror(zip_file_get_error(f));
            zip_fclose(f);
        }
        zip_discard(za);
    };

    QTemporaryDir dir;
    const QString path = dir.path() + "/sizes.xlsx";
    {
        // The package is destroyed at the end of the block, before libzip opens the file.
        auto pkg = OoxmlPackage::create(path);
        for (const auto &[name, data] : parts)
            pkg->writePart(name, data);
        pkg->save();
    }
    check(path, parts);
    // A new file gets the permissions any new file gets here.
    QFile plain(dir.path() + "/plain");
    // Creating a file beside it gives the expected mode under whatever umask is in force, with no
    // fixed value in the test.
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    EXPECT_EQ(QFile::permissions(path), plain.permissions());

    // Over the parts in the file, plus one stored by another producer.
    {
        zip_t *za = zip_open(QFile::encodeName(path).constData(), 0, nullptr);
        ASSERT_TRUE(za);
        static const QByteArray stored = "stored as it is";
        const zip_int64_t idx =
            zip_file_add(za, "xl/stored.bin", zip_source_buffer(za, stored.constData(), stored.size(), 0), 0);
        // Stored without compression, so the later overwrite has to change the method as well as
        // the data.
        zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_STORE, 0);
        ASSERT_EQ(zip_close(za), 0);
    }
    QList<std::pair<const char *, QByteArray>> changed;
    for (const auto &[name, data] : parts) {
        QByteArray again = data;
        // Reversing changes the content and the added "!" makes each part one byte longer: the
        // empty part becomes 1 byte, 65535 becomes 65536 and 65536 becomes 65537. The result is no
        // longer XML, which writePart has to accept, as it takes plain bytes.
        std::reverse(again.begin(), again.end());
        changed.append({name, again + "!"});
    }
    // This entry grows from 15 stored bytes to over 300 KB, and check expects it deflated.
    changed.append({"xl/stored.bin", rows});
    changed.append({"xl/added.xml", rows.left(100 * 1024)});
    {
        auto pkg = OoxmlPackage::open(path);
        for (const auto &[name, data] : changed)
            pkg->writePart(name, data);
        pkg->save();
        for (const auto &[name, data] : changed)
            EXPECT_TRUE(pkg->readPart(name) == data) << name;
    }
    check(path, changed);
}

TEST(OoxmlPackage, SaveAsLeavesTheOriginalAlone)
{
    QTemporaryDir dir;
    QString path = makeForeignPackage(dir.path());
    // The whole file is kept, so the comparison covers zip headers and entry dates as well as the
    // parts.
    QByteArray original;
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        original = f.readAll();
    }
    auto pkg = OoxmlPackage::open(path);
    pkg->removePart("xl/media/keep.bin");
    pkg->saveAs(dir.path() + "/副本.xlsx");
    // After saveAs the package belongs to the new file, and path() says so.
    EXPECT_EQ(pkg->path(), dir.path() + "/副本.xlsx");
    EXPECT_FALSE(pkg->hasPart("xl/media/keep.bin"));

    QFile f(path);
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), original);
    auto copy = OoxmlPackage::open(dir.path() + "/副本.xlsx");
    EXPECT_FALSE(copy->hasPart("xl/media/keep.bin"));
    EXPECT_TRUE(copy->hasPart("xl/workbook.xml"));
}

TEST(OoxmlPackage, XmlKeepsSingleSpaceText)
{
    QTemporaryDir dir;
    auto pkg = OoxmlPackage::open(makeForeignPackage(dir.path()));
    pugi::xml_document doc;
    pkg->loadXml("xl/workbook.xml", doc);
    EXPECT_STREQ(doc.child("workbook").child("t").text().get(), " ");
    pkg->storeXml("xl/workbook.xml", doc);
    // The part had no declaration, so this one comes from storeXml.
    EXPECT_TRUE(pkg->readPart("xl/workbook.xml").startsWith("<?xml"));
    // Holds only if the document is written without indentation or trimming inside t.
    EXPECT_TRUE(pkg->readPart("xl/workbook.xml").contains("> </t>"));
    // A document built in memory gets exactly one declaration.
    pugi::xml_document fresh;
    fresh.append_child("a");
    pkg->storeXml("xl/fresh.xml", fresh);
    EXPECT_EQ(pkg->readPart("xl/fresh.xml").count("<?xml"), 1);
    EXPECT_EQ(pkg->readPart("xl/workbook.xml").count("<?xml"), 1);
}

TEST(OoxmlPackage, RelationshipsGetFreshIdsAndResolveTargets)
{
    QTemporaryDir dir;
    QString path = dir.path() + "/new.xlsx";
    auto pkg = OoxmlPackage::create(path);
    pkg->writePart("xl/workbook.xml", "<workbook/>");
    // An empty source stands for the package itself. Ids are counted for each source apart, so the
    // sheet below starts at rId1 again.
    QString root = pkg->addRelationship("", rel::officeDocument, "xl/workbook.xml");
    EXPECT_EQ(root, "rId1");
    QString a = pkg->addRelationship("xl/worksheets/sheet1.xml", rel::comments, "../comments1.xml");
    QString b = pkg->addRelationship("xl/worksheets/sheet1.xml", rel::hyperlink, "file:///x.xlsx", true);
    EXPECT_EQ(a, "rId1");
    EXPECT_EQ(b, "rId2");
    pkg->removeRelationship("xl/worksheets/sheet1.xml", a);
    // With rId1 removed and rId2 still in use, the lowest free number is given out, not rId3.
    EXPECT_EQ(pkg->addRelationship("xl/worksheets/sheet1.xml", rel::vmlDrawing, "../drawings/vmlDrawing1.vml"),
              "rId1");
    pkg->save();

    auto again = OoxmlPackage::open(path);
    EXPECT_EQ(OoxmlPackage::relsPartName("xl/worksheets/sheet1.xml"), "xl/worksheets/_rels/sheet1.xml.rels");
    auto rels = again->relationships("xl/worksheets/sheet1.xml");
    ASSERT_EQ(rels.size(), 2);
    // The lookup takes the resolved part name, not the stored text: "../drawings/vmlDrawing1.vml"
    // seen from xl/worksheets is xl/drawings/vmlDrawing1.vml.
    auto vml = again->relationshipByTarget("xl/worksheets/sheet1.xml", "xl/drawings/vmlDrawing1.vml");
    ASSERT_TRUE(vml.has_value());
    EXPECT_EQ(vml->type, rel::vmlDrawing);
    auto link = again->relationshipById("xl/worksheets/sheet1.xml", "rId2");
    ASSERT_TRUE(link.has_value());
    EXPECT_TRUE(link->external);
    // value(0) gives a default-made entry when the list is empty, so a missing relationship fails
    // the comparison and does not crash the test.
    EXPECT_EQ(again->relationshipsByType("", rel::officeDocument).value(0).target, "xl/workbook.xml");
}

TEST(OoxmlPackage, TargetPathsTable)
{
    struct Case {
        const char *source, *target, *part;
    } cases[] = {
        {"", "xl/workbook.xml", "xl/workbook.xml"},
        {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/worksheets/sheet1.xml", "../comments1.xml", "xl/comments1.xml"},
        {"xl/worksheets/sheet1.xml", "../drawings/vmlDrawing1.vml", "xl/drawings/vmlDrawing1.vml"},
        {"xl/workbook.xml", "/xl/styles.xml", "xl/styles.xml"},
        {"word/document.xml", "media/image1.png", "word/media/image1.png"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(OoxmlPackage::resolveTarget(c.source, c.target), c.part) << c.source << " " << c.target;
        // A target with a leading slash counts from the package root. The way back from the part
        // name cannot tell that this spelling was used, so such a row is checked in one direction
        // only.
        if (c.target[0] != '/') {
            EXPECT_EQ(OoxmlPackage::relativeTarget(c.source, c.part), c.target) << c.source;
        }
    }
}

TEST(OoxmlPackage, RemovingAPartDropsItsOverrideAndRelationships)
{
    QTemporaryDir dir;
    QString path = dir.path() + "/p.xlsx";
    auto pkg = OoxmlPackage::create(path);
    pkg->writePart("xl/a.xml", "<a/>");
    pkg->setOverrideContentType("xl/a.xml", "atype");
    pkg->addRelationship("xl/a.xml", rel::comments, "b.xml");
    pkg->save();
    // Shows that the relationships part was there; otherwise its absence at the end would prove
    // nothing.
    ASSERT_TRUE(pkg->hasPart("xl/_rels/a.xml.rels"));
    pkg->removePart("xl/a.xml");
    pkg->save();
    auto again = OoxmlPackage::open(path);
    EXPECT_FALSE(again->hasPart("xl/a.xml"));
    EXPECT_FALSE(again->hasPart("xl/_rels/a.xml.rels"));
    // A type can be asked for a name without a part. With "atype" gone, the default for xml
    // answers.
    EXPECT_EQ(again->contentType("xl/a.xml"), "application/xml");
}

TEST(OoxmlPackage, BadFilesGiveChineseMessages)
{
    QTemporaryDir dir;
    struct Case {
        const char *name;
        QByteArray content; // empty: file is not created
    } cases[] = {{"missing.xlsx", {}}, {"text.xlsx", "not a zip"}};
    for (const auto &c : cases) {
        QString path = dir.path() + "/" + c.name;
        if (!c.content.isEmpty()) {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(c.content);
        }
        // Caught by hand, not with EXPECT_THROW, because the message has to be read. An exception
        // of another type passes through and fails the test.
        try {
            OoxmlPackage::open(path);
            ADD_FAILURE() << c.name;
        } catch (const OfficeError &e) {
            EXPECT_TRUE(e.message().contains(c.name)) << e.message().toStdString();
        }
    }
    auto pkg = OoxmlPackage::open(makeForeignPackage(dir.path()));
    EXPECT_THROW(pkg->readPart("xl/none.xml"), OfficeError);
    // Malformed XML is accepted as bytes here and refused only when loadXml parses it.
    pkg->writePart("xl/bad.xml", "<a><b></a>");
    pugi::xml_document doc;
    EXPECT_THROW(pkg->loadXml("xl/bad.xml", doc), OfficeError);

    // The file spoilt behind the package's back: saving says so, and leaves
    // the file and the folder as they were.
    {
        QFile f(pkg->path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("not a zip");
    }
    // Listed after the file was spoilt, so a temporary file left by the failed save would show as
    // an extra name.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    try {
        pkg->save();
        ADD_FAILURE() << "saved over a damaged file";
    } catch (const OfficeError &e) {
        EXPECT_TRUE(e.message().contains("foreign.xlsx")) << e.message().toStdString();
    }
    QFile f(pkg->path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("not a zip"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
}
