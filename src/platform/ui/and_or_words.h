#pragma once
// Condition rows store their link as "and" or "or"; a user reads 与 or 或.

#include <QString>

namespace ad::ui {

// "and" → "与", "or" → "或" (any case); anything else as it is.
QString andOrShown(const QString &stored);
// "与" → "and", "或" → "or"; anything else as it is.
QString andOrStored(const QString &shown);
// A formula's text with the link of each condition line ("and,…", "or,…")
// shown in Chinese.
QString conditionLinesShown(const QString &text);

} // namespace ad::ui
