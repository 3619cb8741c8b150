#pragma once

#include <QString>
#include <QVariant>

struct sqlite3;

namespace ad::db::jet {

// Registers the Jet scalar functions on one connection: LEFT, RIGHT, MID,
// LEN, INSTR, UCASE, LCASE, CSTR, CDBL, CINT, CLNG, VAL, NZ, INT, FIX and the
// translator's helpers (jet_round, jet_format, jet_add, jet_cat, jet_isnull,
// jet_instr, the Jet LIKE). Database::open runs it on every connection.
void registerFunctions(sqlite3 *db);

// Escape character the translator appends to LIKE ("x LIKE p ESCAPE <mark>")
// to select Jet pattern rules: * ? # [..] [!..], letter case ignored.
QChar likeMarker();

// The runtime pieces, usable from C++ and testable without SQL.
bool likeMatch(const QString &pattern, const QString &text);
// CStr of a double: up to 15 significant digits, integral values without a
// decimal point ("0.3", "2", "1E+20").
QString doubleToString(double v);
// VB Val: leading number of a text, blanks ignored, &H/&O prefixes.
double val(const QString &text);
// Round half to even at the given decimals (Jet ROUND, CINT, CLNG).
double roundHalfEven(double v, int decimals = 0);
// Jet FORMAT for the formats the program uses: "0.00", "#,##0.00", "0%",
// "Fixed", "Standard", "Percent", "yyyymmdd", "yyyy-mm-dd", "yyyy年mm月dd日" …
QString format(const QVariant &value, const QString &fmt);

} // namespace ad::db::jet
