#include "platform/sys/path_name.h"

#include <QList>

namespace ad::sys {

namespace {

// Control characters, and the bidi embeddings, overrides and isolates that
// make a name read otherwise than it is stored.
bool hiddenCharacter(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString pathNameProblem(const QString &name, const QString &what)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("%1不能为空。").arg(what);
    if (name.size() > kMaxPathNameLength)
        return QStringLiteral("%1不能超过 %2 个字符（现有 %3 个）。").arg(what).arg(kMaxPathNameLength).arg(name.size());
    for (const char32_t c : name.toUcs4())
        if (hiddenCharacter(c))
            return QStringLiteral("%1含有控制字符或文字方向字符（U+%2），不能使用。")
                .arg(what, QStringLiteral("%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper());
    if (name.contains('/') || name.contains('\\'))
        return QStringLiteral("%1“%2”不能含“/”或“\\”。").arg(what, name);
    if (name == "." || name == "..")
        return QStringLiteral("%1不能是“.”或“..”。").arg(what);
    // "C:x" names another drive's folder where the name is read on Windows.
    if (name.size() >= 2 && name[1] == ':' && name[0].isLetter() && name[0].unicode() < 0x80)
        return QStringLiteral("%1“%2”不能以盘符（如“C:”）开头。").arg(what, name);
    return {};
}

} // namespace ad::sys
