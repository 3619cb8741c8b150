#pragma once

#include <iconv.h>
#include <string>
#include <unordered_map>

namespace ad::sampledata {

// UTF-8 to a Chinese code page through iconv. The generated texts come from
// a small set (names, summaries), so each is converted once and kept.
class TextEncoder {
public:
    explicit TextEncoder(const char *codePage);
    ~TextEncoder();
    TextEncoder(const TextEncoder &) = delete;
    TextEncoder &operator=(const TextEncoder &) = delete;

    const std::string &operator()(const std::string &utf8);

private:
    iconv_t m_cd;
    std::unordered_map<std::string, std::string> m_cache;
};

}  // namespace ad::sampledata
