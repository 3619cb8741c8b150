/*
 * Translates condition links between the stored English words and the Chinese ones shown, for a
 * single link or throughout a formula's text.
 */
#include "platform/ui/and_or_words.h"

#include <QRegularExpression>

namespace ad::ui {

QString andOrShown(const QString &stored)
{
    const QString t = stored.trimmed();
    if (t.compare(QLatin1String("and"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("与");
    if (t.compare(QLatin1String("or"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("或");
    // Unknown text goes back untrimmed, exactly as it was stored.
    return stored;
}

QString andOrStored(const QString &shown)
{
    const QString t = shown.trimmed();
    if (t == QStringLiteral("与"))
        return QStringLiteral("and");
    if (t == QStringLiteral("或"))
        return QStringLiteral("or");
    return shown;
}

QString conditionLinesShown(const QString &text)
{
    // The lookahead demands a comma after the word without consuming it, so "order,1" is left
    // alone.
    static const QRegularExpression link(QStringLiteral("^[ \\t]*(and|or)(?=[ \\t]*,)"),
                                         QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype from = 0;
    for (auto it = link.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Only the captured word is replaced: in "a\n and,b" it spans 3 to 6, giving "a\n 与,b"
        // with the indentation kept.
        out += text.mid(from, m.capturedStart(1) - from) + andOrShown(m.captured(1));
        from = m.capturedEnd(1);
    }
    return out + text.mid(from);
}

} // namespace ad::ui
