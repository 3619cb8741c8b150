#pragma once

#include "sampledata/text_encoder.h"

#include <QString>
#include <cstdio>
#include <string>

namespace ad::sampledata {

// A delimited text file in a Chinese code page, written through stdio's
// buffer. With quoting, text fields are put in double quotes (comma files);
// with a trailing delimiter every field is followed by one (浪潮 export).
class TextFile {
public:
    struct Style {
        char delimiter = '\t';
        bool quoteText = false;
        bool trailingDelimiter = false;
    };

    TextFile(const QString &path, TextEncoder &encoder, Style style);
    ~TextFile();
    TextFile(const TextFile &) = delete;
    TextFile &operator=(const TextFile &) = delete;

    TextFile &text(const std::string &utf8);
    TextFile &raw(const std::string &ascii);  // numbers, dates: never quoted
    TextFile &money(qint64 cents);
    void endLine();
    void close();

private:
    void separate();
    void write(const std::string &bytes);

    QString m_path;
    TextEncoder &m_encoder;
    Style m_style;
    std::FILE *m_file = nullptr;
    bool m_lineStarted = false;
};

}  // namespace ad::sampledata
