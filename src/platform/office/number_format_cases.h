#pragma once
// Figures and texts shown through number format codes, with what Excel
// shows: sections (empty ones, ones of only tags, the text section),
// literals between digit places, currency tags, digit places, elapsed
// time and parts of a second, and the serials 0 and 60. The rows follow
// the examples of the spreadsheet's documentation of format codes. TEXT
// is checked against them (formula_text_test.cpp), and so is a cell of
// each format shown in the paper window (paper_window_test.cpp).

#include "platform/office/formula_test_table.h"

namespace ad::office::formula_test {

struct FormatCase {
    const char *value; // a figure, or a text in double quotes
    const char *code;
    // What Excel shows; null where the format cannot show the value:
    // TEXT gives #VALUE! and a cell "########".
    const char *shown;
    Lo lo = Lo::Same;
};

inline constexpr FormatCase kFormatCases[] = {
    // Sections: an empty one shows nothing; one of only tags shows General.
    {"0", "0.00;-0.00;", ""},
    {"-3", "0;;0", ""},
    {"-5", "0;;", ""},
    {"5", "0;;", "5"},
    {"0", "#,##0.00;-#,##0.00;", ""},
    {"-12.5", "#,##0.00;;", ""},
    {"0", "#,##0.00;-#,##0.00;\"-\"", "-"},
    {"-1234.5", "#,##0.00_);(#,##0.00)", "(1,234.50)"},
    {"1234.5", "#,##0.00_);(#,##0.00)", "1,234.50 "},
    {"1234.5", "#,##0.00_ ", "1,234.50 "},
    {"-1234.5", "#,##0.00;[Red]-#,##0.00", "-1,234.50"},
    {"12.5", "[Red]", "12.5", Lo::FormatCodes},
    {"5", ";;;", ""},
    // Literals between digit places; the digits fill from the right.
    {"1234", "0000-00", "0012-34"},
    {"100201", "0000-00", "1002-01"},
    {"12345678", "0000-00", "123456-78"},
    {"-1234", "0000-00", "-0012-34"},
    {"13812345678", "000 0000 0000", "138 1234 5678"},
    {"5", "##-##", "-5"},
    {"12", "0-0", "1-2"},
    {"1234", "00\\-00", "12-34"},
    {"20240315", "0000\"年\"00\"月\"00\"日\"", "2024年03月15日"},
    {"123456", "#,##0\"元\"", "123,456元"},
    {"1234.5", "General\"元\"", "1234.5元"},
    {"-1234.5", "\"总计：\"General", "-总计：1234.5"},
    // Currency and locale tags.
    {"1234.5", "[$¥-804]#,##0.00", "¥1,234.50"},
    {"-1234.5", "[$¥-804]#,##0.00", "-¥1,234.50"},
    {"1234.5", "[$$-409]#,##0.00", "$1,234.50"},
    {"1234.5", "[$€-2] #,##0.00", "€ 1,234.50"},
    {"1234.5", "[$-804]#,##0.00", "1,234.50"},
    // Texts: "@" as often as it stands, with its literals.
    {"\"abc\"", "@\"后缀\"", "abc后缀"},
    {"\"abc\"", "\"前缀\"@", "前缀abc"},
    {"\"abc\"", "@@", "abcabc"},
    {"\"abc\"", "0;0;0;\"文本：\"@", "文本：abc"},
    {"\"abc\"", "0.00", "abc"},
    {"\"abc\"", ";;;", ""},
    {"123", "@", "123"},
    // Digit places.
    {"1234.59", "####.#", "1234.6"},
    {"8.9", "#.000", "8.900"},
    {"0.631", "0.#", "0.6"},
    {"12", "#.0#", "12.0"},
    {"1234.568", "#.0#", "1234.57"},
    {"44.398", "???.???", " 44.398"},
    {"2.8", "???.???", "  2.8  "},
    {"12000", "#,###", "12,000"},
    {"12000", "#,", "12"},
    {"12200000", "0.0,,", "12.2"},
    {"0.5", "#.##", ".5"},
    {"123", "00000", "00123"},
    {"0.256", "0.0%", "25.6%"},
    {"1234.5", "0.00E+00", "1.23E+03"},
    // Elapsed time alone and with other codes; parts of a second.
    {"0.6", "[mm]", "864"},
    {"2", "[h] \"小时\"", "48 小时"},
    {"1.25", "[h]", "30"},
    {"1.5", "[h]:mm", "36:00"},
    {"0.04324074074074074", "[mm]:ss", "62:16"},
    {"0.04323842592592593", "[ss].00", "3735.80", Lo::FormatCodes},
    {"0.19171006944444444", "h:mm:ss.00", "4:36:03.75"},
    {"0.000001424", "hh:mm:ss.000", "00:00:00.123"},
    {"0.5000014", "mm:ss.0", "00:00.1"},
    {"0.75", "h:mm AM/PM", "6:00 PM"},
    {"0.6917013888888889", "h:mm:ss A/P", "4:36:03 P", Lo::FormatCodes},
    {"-0.5", "[h]:mm", nullptr, Lo::FormatCodes},
    // Dates, and the serials 0 and 60 as the date functions count them.
    {"45366", "mmmm d, yyyy", "March 15, 2024"},
    {"45366", "d-mmm-yy", "15-Mar-24"},
    {"60", "m月d日", "2月29日", Lo::Serials},
    {"0", "yyyy-mm-dd", "1900-01-00", Lo::Serials},
    {"59", "yyyy-mm-dd", "1900-02-28", Lo::Serials},
    {"61", "yyyy-mm-dd", "1900-03-01"},
    {"1", "ddd yyyy-mm-dd", "Sun 1900-01-01", Lo::Serials},
    {"0", "dddd", "Saturday"},
    {"60", "dddd", "Wednesday"},
    {"-1", "yyyy-mm-dd", nullptr, Lo::FormatCodes},
    // Built-in formats of the file format (numFmtId 12, 37, 44, 45, 46, 48).
    {"0.5", "# ?/?", " 1/2"},
    {"1234.5", "#,##0 ;(#,##0)", "1,235 "},
    {"-1234.5", "#,##0 ;(#,##0)", "(1,235)"},
    {"1234.5", "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)", " 1,234.50 "},
    {"0", "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)", " -   "},
    {"\"abc\"", "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)", " abc "},
    {"0.04324074074074074", "mm:ss", "02:16"},
    {"1.5", "[h]:mm:ss", "36:00:00"},
    {"12345", "##0.0E+0", "12.3E+3"},
};

} // namespace ad::office::formula_test
