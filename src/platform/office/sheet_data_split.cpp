/*
 * Finds the byte offsets at which a worksheet's rows can be divided, by walking from one '<' to
 * the next and counting depth rather than building elements. plainUtf8 settles the encoding and
 * steps over a byte order mark, then splitSheetData hands each '<' to readMarkup and resumes at
 * the pointer it returns. One loop runs up to the opening sheetData tag, a second through its
 * content, noting a cut when depth is back to 0 and enough bytes have gone by. Offsets count from
 * the start of the array, mark included.
 */
#include "platform/office/sheet_data_split.h"

#include <cstring>
#include <string_view>

namespace ad::office {

namespace {

enum class Token { Start, Empty, End, Skip, Bad };

// Starts out Bad, so an early return from readMarkup means failure; after is then null and must
// not be followed. name points into the scanned buffer and stays empty for Skip.
struct Markup {
    Token kind = Token::Bad;
    std::string_view name;
    const char *after = nullptr; // first byte after the markup
};

const char *find(const char *p, const char *end, std::string_view what)
{
    const std::string_view rest(p, size_t(end - p));
    const size_t at = rest.find(what);
    return at == std::string_view::npos ? nullptr : p + at + what.size();
}

// A colon counts as part of the name, which is how splitSheetData can spot a prefix.
bool nameChar(char c)
{
    return c != '>' && c != '/' && c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '=';
}

// The markup starting at p (which is '<').
Markup readMarkup(const char *p, const char *end)
{
    Markup m;
    const std::string_view at(p, size_t(end - p));
    // Comments and CDATA are matched before the general "<!" test, which would make them Bad.
    // Skipping them whole keeps a </row> in their text from changing the depth.
    if (at.starts_with("<!--")) {
        m.after = find(p + 4, end, "-->");
        m.kind = m.after ? Token::Skip : Token::Bad;
        return m;
    }
    if (at.starts_with("<![CDATA[")) {
        m.after = find(p + 9, end, "]]>");
        m.kind = m.after ? Token::Skip : Token::Bad;
        return m;
    }
    if (at.starts_with("<?")) {
        m.after = find(p + 2, end, "?>");
        m.kind = m.after ? Token::Skip : Token::Bad;
        return m;
    }
    if (at.starts_with("<!"))
        return m; // a DOCTYPE: left to the full parser
    const bool closing = at.starts_with("</");
    const char *q = p + (closing ? 2 : 1);
    const char *nameStart = q;
    while (q < end && nameChar(*q))
        ++q;
    m.name = std::string_view(nameStart, size_t(q - nameStart));
    if (m.name.empty())
        return m;
    // Attribute values may hold '>'; they cannot hold '<'.
    char quote = 0;
    for (; q < end; ++q) {
        const char c = *q;
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '<') {
            return m;
        } else if (c == '>') {
            m.after = q + 1;
            // The name stops at '/', so <row/> is told from <row> by the byte just before '>'.
            if (closing)
                m.kind = Token::End;
            else
                m.kind = q[-1] == '/' ? Token::Empty : Token::Start;
            return m;
        }
    }
    return m;
}

// The XML is UTF-8: a UTF-8 byte order mark, no mark at all, or a
// declaration naming UTF-8. Other encodings go to the full parser.
bool plainUtf8(const char *p, const char *end, const char **body)
{
    if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
        p += 3;
    *body = p;
    const std::string_view at(p, size_t(end - p));
    if (at.empty() || at[0] != '<')
        return false;
    if (!at.starts_with("<?xml"))
        return true;
    const size_t close = at.find("?>");
    if (close == std::string_view::npos)
        return false;
    const std::string_view decl = at.substr(0, close);
    const size_t enc = decl.find("encoding");
    if (enc == std::string_view::npos)
        return true;
    std::string_view value = decl.substr(enc + 8);
    const size_t q = value.find_first_of("\"'");
    if (q == std::string_view::npos)
        return false;
    // Five characters are enough to compare: UTF-16 yields "UTF-1" and fails on the last one.
    value = value.substr(q + 1, 5);
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    const char *utf8 = "utf-8";
    if (value.size() != 5)
        return false;
    for (int i = 0; i < 5; ++i)
        if (lower(value[size_t(i)]) != utf8[i])
            return false;
    return true;
}

} // namespace

std::optional<SheetDataSplit> splitSheetData(const QByteArray &xml, qsizetype stretchBytes, int maxDepth)
{
    const char *begin = xml.constData(), *end = begin + xml.size();
    const char *p = nullptr;
    if (!plainUtf8(begin, end, &p))
        return std::nullopt;
    // The elements before sheetData: it must be a child of the root.
    int depth = 0;
    for (;;) {
        p = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)));
        if (!p)
            return std::nullopt;
        const Markup m = readMarkup(p, end);
        if (m.kind == Token::Bad)
            return std::nullopt;
        p = m.after;
        // At depth 1 only the root is open. A self-closed <sheetData/> is Empty, so it does not
        // match and the loop runs on to the root's end tag, where depth falls to 0.
        if (m.kind == Token::Start && depth == 1 && m.name == "sheetData")
            break;
        if (m.kind == Token::Start)
            ++depth;
        else if (m.kind == Token::End && --depth < 1)
            return std::nullopt;
        if (depth > maxDepth)
            return std::nullopt;
    }
    SheetDataSplit split;
    split.contentBegin = p - begin;
    const char *stretchStart = p;
    depth = 0; // inside sheetData
    for (;;) {
        p = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)));
        if (!p)
            return std::nullopt;
        const char *markupStart = p;
        const Markup m = readMarkup(p, end);
        if (m.kind == Token::Bad)
            return std::nullopt;
        p = m.after;
        switch (m.kind) {
        case Token::Start:
        case Token::Empty:
            if (m.name.find(':') != std::string_view::npos)
                return std::nullopt;
            if (depth == 1 && m.name == "c")
                ++split.cells;
            // The 2 stands for the root and sheetData, already open: with maxDepth 256, depth may
            // reach 254.
            if (m.kind == Token::Start && ++depth + 2 > maxDepth)
                return std::nullopt;
            break;
        // Apart from sheetData's own, end tags are counted without comparing names, so <c></x>
        // passes here and its mismatch is not noticed.
        case Token::End:
            if (depth == 0) {
                if (m.name != "sheetData")
                    return std::nullopt;
                split.contentEnd = markupStart - begin;
                if (split.cuts.isEmpty() || split.cuts.last() != split.contentEnd)
                    split.cuts.append(split.contentEnd);
                return split;
            }
            --depth;
            break;
        case Token::Skip:
        case Token::Bad:
            break;
        }
        // No cut is made right after a comment, so one that follows a cut opens the next stretch
        // along with the rows behind it.
        if (depth == 0 && m.kind != Token::Skip && p - stretchStart >= stretchBytes) {
            split.cuts.append(p - begin);
            stretchStart = p;
        }
    }
}

} // namespace ad::office
