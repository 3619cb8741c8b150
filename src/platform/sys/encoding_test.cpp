#include "platform/sys/encoding.h"

#include <QStringDecoder>
#include <gtest/gtest.h>

using namespace ad::sys;

TEST(Encoding, DecodesByTheNamedCodePage)
{
    const QString chinese = QStringLiteral("应收账款");
    const QByteArray gbBytes = toGb18030(chinese);
    const struct {
        const char *codePage;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"", gbBytes, chinese},
        {"936", gbBytes, chinese},
        {"gbk", gbBytes, chinese},
        {"ANSI", gbBytes, chinese},  // the ANSI code page of a Chinese desktop
        {"oem", gbBytes, chinese},
        {"65001", chinese.toUtf8(), chinese},
        {"UTF-8", chinese.toUtf8(), chinese},
        {"1252", QByteArray("caf\xE9"), QStringLiteral("café")},
        {"no such page", gbBytes, chinese},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decode(c.bytes, QString::fromLatin1(c.codePage)), c.text) << c.codePage;
}

// GB18030 text is decoded through a table of the two-byte codes: every
// code, and texts that mix in four-byte codes or broken ones, must read
// exactly as the converter reads them, and UTF-8 comes out only when the
// table could read the whole text.
TEST(Encoding, TableDecodingReadsEveryTextAsTheConverter)
{
    // A QString out, not the decoder's view of its own (temporary) state.
    auto converter = [](const QByteArray &bytes) -> QString { return QStringDecoder("GB18030").decode(bytes); };
    Decoder decoder(QStringLiteral("936"));
    // A value cut inside its last character: the converter keeps the tail
    // for a next call, the decoder marks it.
    auto check = [&](const QByteArray &bytes, bool tableReads, bool cut = false) {
        const QString want = converter(bytes) + (cut ? QString(QChar::ReplacementCharacter) : QString());
        ASSERT_EQ(decoder(bytes), want) << bytes.toHex().constData();
        std::string utf8 = "x";
        const bool read = decoder.appendUtf8(bytes, utf8);
        if (tableReads)
            ASSERT_TRUE(read) << bytes.toHex().constData();
        ASSERT_EQ(utf8, read ? "x" + want.toStdString() : std::string("x")) << bytes.toHex().constData();
    };
    int pairs = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F)
                continue;
            QByteArray bytes("a");
            bytes += char(lead);
            bytes += char(trail);
            bytes += ' ';
            check(bytes, false);
            ++pairs;
        }
    EXPECT_EQ(pairs, 126 * 190);

    const QByteArray chinese = toGb18030(QStringLiteral("应收账款—银行存款（工行）"));
    const struct {
        QByteArray bytes;
        bool tableReads;
        bool cut = false;
    } cases[] = {
        {QByteArray(), true},
        {QByteArray("1001 cash\t\x7f"), true},
        {chinese, true},
        {toGb18030(QStringLiteral("销售𠀾商品")), false},  // a four-byte code in the middle
        {chinese + toGb18030(QStringLiteral("€")), true},
        {chinese.left(chinese.size() - 1), false, true},    // cut inside the last character
        {QByteArray("\x81\x20") + chinese, false},          // lead byte before a blank
        {QByteArray("\x80") + chinese, false},
        {chinese + QByteArray("\xFF"), false},
        {QByteArray("\x81\x30\x81\x30"), false},            // four-byte code alone
        {QByteArray("\xA1\x7F"), false},
    };
    for (const auto &c : cases)
        check(c.bytes, c.tableReads, c.cut);
}

// A lone lead byte at a value's end is as unreadable as one inside it: the
// value reads with U+FFFD there, never one byte shorter without a trace.
TEST(Encoding, AValueEndingInsideACharacterReadsWithAReplacementAtItsEnd)
{
    const QString fffd(QChar::ReplacementCharacter);
    const struct {
        const char *codePage;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"936", "2202\x81", "2202" + fffd},
        {"936", toGb18030(QStringLiteral("资产")) + "\x81", QStringLiteral("资产") + fffd},
        {"936", "\xD7", fffd},
        {"936", "ab\x81\x30", "ab" + fffd},          // four-byte code cut after two
        {"936", "ab\x81\x30\x81", "ab" + fffd},      // and after three
        {"936", "ab\x81\x30\x81\x30", "ab\u0080"}, // whole: no mark
        {"936", "2202\x81 ", "2202" + fffd + " "},     // a blank is no second byte
        {"936", toGb18030(QStringLiteral("资产")), QStringLiteral("资产")},
        {"BIG5", "2202\xA4", "2202" + fffd},
        {"1252", "caf\xE9", QStringLiteral("café")},   // one byte a character: nothing to cut
        {"65001", "ab\xE4\xB8", "ab" + fffd + fffd},  // UTF-8 marks each byte
    };
    for (const auto &c : cases) {
        const QString page = QString::fromLatin1(c.codePage);
        EXPECT_EQ(decode(c.bytes, page), c.text) << c.codePage << " " << c.bytes.toHex().constData();
        Decoder decoder(page);
        EXPECT_EQ(decoder(c.bytes), c.text) << c.codePage << " " << c.bytes.toHex().constData();
        // The decoder keeps nothing of one value for the next.
        EXPECT_EQ(decoder(QByteArray("1001")), QStringLiteral("1001")) << c.codePage;
    }
    EXPECT_EQ(fromGb18030("2202\x81"), "2202" + fffd);
}

TEST(Encoding, OtherCodePagesGiveUtf8OnlyForAscii)
{
    const struct {
        const char *codePage;
        QByteArray bytes;
        bool read;
    } cases[] = {
        {"UTF-8", "KMBH 1001", true},       {"UTF-8", QStringLiteral("现金").toUtf8(), false},
        {"1252", "KMBH 1001", true},        {"1252", "caf\xE9", false},
        {"BIG5", "KMBH 1001", false},  // ASCII bytes are not always themselves in every code page
    };
    for (const auto &c : cases) {
        std::string out;
        EXPECT_EQ(Decoder(QString::fromLatin1(c.codePage)).appendUtf8(c.bytes, out), c.read) << c.codePage;
        EXPECT_EQ(out, c.read ? c.bytes.toStdString() : std::string()) << c.codePage;
    }
}
