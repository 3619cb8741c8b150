/*
 * Runs a table of candidate names through pathNameProblem and checks, row by row, that each is
 * refused for the expected reason or accepted with an empty result.
 */
#include "platform/sys/path_name.h"

#include <QList>

#include <gtest/gtest.h>

using ad::sys::pathNameProblem;

TEST(PathName, RefusesNamesThatReachOutOrHide)
{
    // Accepted rows sit next to refused ones: 200 characters pass and 201 fail, and "AC:x" passes
    // because its colon is third, where "C:" has it second.
    const struct {
        QString name;
        const char *says; // nullptr: accepted
    } cases[] = {
        {"", "不能为空"},
        {"   ", "不能为空"},
        {"a/b", "不能含"},
        {"..\\x", "不能含"},
        {"../../x", "不能含"},
        {".", "不能是"},
        {"..", "不能是"},
        {"C:", "盘符"},
        {"c:x.txt", "盘符"},
        {"Z:..", "盘符"},
        {"AC:x", nullptr},
        {QStringLiteral("甲:乙"), nullptr},
        {QString("货币资金") + QChar(0x202E) + "xslx.exe", "U+202E"},
        {QString("a") + QChar(0x2066) + "b", "U+2066"},
        {QString("a") + QChar(0x2069), "U+2069"},
        {QString("a") + QChar(0x202A), "U+202A"},
        {"a\tb", "U+0009"},
        {QString("a") + QChar(0x85), "U+0085"},
        {QString(201, QChar(0x8D44)), "不能超过 200 个字符"},
        {QString(200, QChar(0x8D44)), nullptr},
        {"货币资金", nullptr},
        {"..货币", nullptr},
        {"A1.2 应收账款", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.left(20).toStdString());
        const QString problem = pathNameProblem(c.name, "底稿名称");
        if (!c.says) {
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
            continue;
        }
        EXPECT_TRUE(problem.startsWith("底稿名称")) << problem.toStdString();
        EXPECT_TRUE(problem.contains(QString::fromUtf8(c.says))) << problem.toStdString();
        // A refused character has to appear as its code, such as U+202E, because the raw character
        // would reorder or break up the message itself.
        for (char32_t ch : problem.toUcs4())
            EXPECT_FALSE(ch == 0x202E || ch == 0x2066 || ch < 0x20) << "the message hides nothing itself";
    }
}
