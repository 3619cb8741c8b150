/*
 * Turns command-line words into the values that steer generation, and turns formats and variant
 * flags back into words. The parsers throw SampleDataError with the text as typed when a word is
 * not accepted, so a caller gets either a usable value or an exception. One table of names and
 * flag bits serves both directions for variants. The functions keep no state and can be called in
 * any order.
 */
#include "sampledata/sample_books.h"

#include <utility>

namespace ad::sampledata {

namespace {

// A new variant needs a row here to be both accepted and reported. Names must be lowercase,
// because input is lowered before the comparison.
const std::pair<const char *, Variant> kVariants[] = {
    {"separators", Separators},       {"uniform", Uniform},
    {"leading-blank", LeadingBlank},  {"unbalanced", Unbalanced},
    {"next-year", NextYear},          {"credit-opening", CreditOpening},
    {"both-sided", BothSided},        {"no-type", NoType},
    {"lowercase", Lowercase},         {"missing-export", MissingExport},
    {"layout2", Layout2},             {"parent-posting", ParentPosting},
    {"own-layout", OwnLayout},        {"negative", NegativeAmounts},
};

}  // namespace

qint64 parseSize(const QString &word)
{
    const QString w = word.trimmed().toLower();
    if (w == "tiny")
        return kTinyLines;
    if (w == "small")
        return kSmallLines;
    if (w == "large")
        return kLargeLines;
    bool ok = false;
    const qint64 n = w.toLongLong(&ok);
    if (!ok || n < 1 || n > 100000000)
        throw SampleDataError(QStringLiteral("规模应为 tiny、small、large 或 1 至 100000000 之间的行数：%1").arg(word));
    return n;
}

std::uint64_t parseSeed(const QString &word)
{
    bool ok = false;
    const std::uint64_t n = word.toULongLong(&ok);
    if (!ok)
        throw SampleDataError(QStringLiteral("种子应为非负整数：%1").arg(word));
    return n;
}

Format parseFormat(const QString &word)
{
    const QString w = word.trimmed().toLower();
    if (w == "dbase" || w == "dbf")
        return Format::Dbase;
    if (w == "text" || w == "txt")
        return Format::Text;
    if (w == "sqlite")
        return Format::Sqlite;
    if (w == "lc")
        return Format::Langchao;
    if (w == "jz")
        return Format::Jiuzhang;
    throw SampleDataError(QStringLiteral("不认识的格式：%1（可用 dbase、text、sqlite、lc、jz）").arg(word));
}

QString formatName(Format format)
{
    switch (format) {
    case Format::Dbase: return "dbase";
    case Format::Text: return "text";
    case Format::Sqlite: return "sqlite";
    case Format::Langchao: return "lc";
    case Format::Jiuzhang: return "jz";
    }
    // Reached just for a value outside the enumerators; the switch has no default.
    return {};
}

unsigned parseVariants(const QStringList &words)
{
    // Flags are combined with OR: "uniform,no-type" gives Uniform | NoType, and naming a variant
    // twice changes nothing. An empty list gives NoVariant.
    unsigned v = NoVariant;
    for (const QString &word : words)
        for (const QString &part : word.split(',', Qt::SkipEmptyParts)) {
            const QString name = part.trimmed().toLower();
            bool found = false;
            for (const auto &[n, flag] : kVariants)
                if (name == QLatin1String(n)) {
                    v |= flag;
                    found = true;
                }
            if (!found)
                throw SampleDataError(QStringLiteral("不认识的变体：%1").arg(part));
        }
    return v;
}

QStringList variantNames(unsigned variants)
{
    QStringList names;
    // Names follow the table's order, not the order in which they were typed.
    for (const auto &[n, flag] : kVariants)
        if (variants & flag)
            names << QString::fromLatin1(n);
    return names;
}

}  // namespace ad::sampledata
