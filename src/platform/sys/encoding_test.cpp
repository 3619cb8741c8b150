#include "platform/sys/encoding.h"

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
