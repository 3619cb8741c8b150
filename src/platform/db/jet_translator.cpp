/*
 * Translates one Jet SQL statement into SQLite's dialect and runs the result. The text is cut into
 * tokens, and a chain of passes rewrites the token list: literals and function names first, then
 * table references, then the shape of the statement, and last the expressions, where operand types
 * decide what + means. Table references are kept in one list, and tokens point into it by index,
 * so later passes can recognise a table whatever its spelling. Other database files a statement
 * names are only noted during translation; attachFor must connect them before the SQL is prepared.
 * The free functions at the end do these steps in that order and report a failure with the
 * statement as it was written. What cannot be translated faithfully raises DbError instead of
 * being passed on.
 */
#include "platform/db/jet_translator.h"
#include "platform/db/alias_engine.h"
#include "platform/db/jet_functions.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTime>
#include <sqlite3.h>

#include <functional>
#include <vector>

namespace ad::db::jet {

namespace {

// Ident covers keywords as well as bare names, while QIdent is a name that stood in brackets or
// backquotes. Keeping them apart lets a column called [Order] through without its being read as a
// keyword.
enum class K { Ident, QIdent, String, Number, Param, Op };

// The ref field is an index into Impl::refs, or -1. Tokens made for one table reference share the
// same index, so a run of equal values marks where the reference starts and ends.
struct Tok {
    K k;
    QString s;
    int ref = -1;  // table reference this token belongs to
};

using Toks = std::vector<Tok>;

// Being noreturn, it can close a branch or a check without a return after it. The whole statement
// goes into the error beside the construct that was refused.
[[noreturn]] void untranslatable(const QString &construct, const QString &sql)
{
    throw DbError(QStringLiteral("无法翻译的 Jet SQL 结构：%1").arg(construct), sql);
}

// Only bare identifiers can match, so a quoted name or a string with the same letters is not taken
// for a keyword.
bool isKw(const Tok &t, const char *kw)
{
    return t.k == K::Ident && t.s.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
}

bool isOp(const Tok &t, const char *op)
{
    return t.k == K::Op && t.s == QLatin1String(op);
}

bool isName(const Tok &t)
{
    return t.k == K::Ident || t.k == K::QIdent;
}

Tok op(const char *s)
{
    return Tok{K::Op, QString::fromLatin1(s)};
}

Tok ident(const QString &s)
{
    return Tok{K::Ident, s};
}

// Turns the body of a #...# literal into ISO text, which sorts and compares in date order as plain
// text. For example, 1/5/2003 2:30 PM becomes 2003-01-05 14:30:00. A literal with a time alone,
// such as 10:30, is refused, because its first word must read as a date.
QString formatDateLiteral(const QString &body, const QString &sql)
{
    QString s = body.trimmed();
    QString datePart = s.section(' ', 0, 0);
    QString timePart = s.section(' ', 1).trimmed();
    QDate d;
    // The first format that fits wins. A slash date with a four-digit year at the end is read
    // month first, so 1/5/2003 is the 5th of January.
    for (const char *f : {"yyyy-M-d", "yyyy/M/d", "M/d/yyyy", "M-d-yyyy", "M/d/yy"}) {
        d = QDate::fromString(datePart, QString::fromLatin1(f));
        if (d.isValid())
            break;
    }
    // Qt reads a two-digit year as 19xx. Years before 1930 move up a century: 1/5/03 is first 1903
    // and then 2003, while 1/5/45 stays 1945.
    if (d.isValid() && QString(datePart).count('/') == 2 && datePart.section('/', 2).size() == 2 && d.year() < 1930)
        d = d.addYears(100);
    if (!d.isValid())
        untranslatable(QStringLiteral("日期 #%1#").arg(body), sql);
    QString out = d.toString("yyyy-MM-dd");
    if (!timePart.isEmpty()) {
        QTime t;
        for (const char *f : {"H:mm:ss", "H:mm", "h:mm:ss AP", "h:mm AP", "h:mm:ss ap", "h:mm ap"}) {
            t = QTime::fromString(timePart, QString::fromLatin1(f));
            if (t.isValid())
                break;
        }
        if (!t.isValid())
            untranslatable(QStringLiteral("日期 #%1#").arg(body), sql);
        out += ' ' + t.toString("HH:mm:ss");
    }
    return out;
}

// Makes one pass over the text with i at the start of the next token. Each branch has to move i
// forward, or the loop would not end. Quoted text is consumed whole, so operators and keywords
// inside it do not reach the later passes.
Toks tokenize(const QString &sql)
{
    Toks out;
    const int n = int(sql.size());
    int i = 0;
    // Expects i on the opening mark and leaves it just after the closing one. A doubled closing
    // mark counts as one character, so 'it''s' yields it's; a closing square bracket has no such
    // doubling and ends the name at once.
    auto readQuoted = [&](QChar close, const QString &what) {
        QString v;
        int j = i + 1;
        while (true) {
            if (j >= n)
                untranslatable(QStringLiteral("未结束的%1").arg(what), sql);
            if (sql[j] == close) {
                if (close != ']' && j + 1 < n && sql[j + 1] == close) {
                    v += close;
                    j += 2;
                    continue;
                }
                break;
            }
            v += sql[j++];
        }
        i = j + 1;
        return v;
    };
    while (i < n) {
        QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c.isLetter() || c == '_') {
            int j = i;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == '_' || sql[j] == '$'))
                ++j;
            out.push_back({K::Ident, sql.mid(i, j - i)});
            i = j;
        } else if (c.isDigit() || (c == '.' && i + 1 < n && sql[i + 1].isDigit() &&
                                   (out.empty() || !(isName(out.back()) || isOp(out.back(), ")"))))) {
            // A leading dot gets here only if the token before it is not a name or a closing
            // bracket. In "= .5" the dot belongs to the number, while in t.3a it stays an operator
            // and 3a is read as a column name.
            int j = i;
            while (j < n && (sql[j].isDigit() || sql[j] == '.'))
                ++j;
            // The exponent is taken only when a digit follows it: 1e5 and 1e-5 are numbers, but 2e
            // has no digits after the letter and becomes a name in the check below.
            if (j < n && (sql[j] == 'e' || sql[j] == 'E')) {
                int k = j + 1;
                if (k < n && (sql[k] == '+' || sql[k] == '-'))
                    ++k;
                if (k < n && sql[k].isDigit()) {
                    j = k;
                    while (j < n && sql[j].isDigit())
                        ++j;
                }
            }
            // 3a is a name in Jet when letters follow the digits
            if (j < n && (sql[j].isLetter() || sql[j] == '_')) {
                while (j < n && (sql[j].isLetterOrNumber() || sql[j] == '_'))
                    ++j;
                out.push_back({K::Ident, sql.mid(i, j - i)});
            } else {
                out.push_back({K::Number, sql.mid(i, j - i)});
            }
            i = j;
        } else if (c == '\'') {
            out.push_back({K::String, readQuoted('\'', QStringLiteral("字符串"))});
        } else if (c == '"') {
            out.push_back({K::String, readQuoted('"', QStringLiteral("字符串"))});
        } else if (c == '[') {
            out.push_back({K::QIdent, readQuoted(']', QStringLiteral("方括号名称"))});
        } else if (c == '`') {
            out.push_back({K::QIdent, readQuoted('`', QStringLiteral("名称"))});
        } else if (c == '#') {
            QString body = readQuoted('#', QStringLiteral("日期"));
            // A date becomes an ordinary string token, so from here on it is typed as text and
            // rendered in single quotes.
            out.push_back({K::String, formatDateLiteral(body, sql)});
        } else if ((c == ':' || c == '@') && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == '_')) {
            int j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == '_'))
                ++j;
            // Both :name and @name come out as :name, so one spelling reaches the parameter
            // binding.
            out.push_back({K::Param, ':' + sql.mid(i + 1, j - i - 1)});
            i = j;
        } else if (c == '?') {
            int j = i + 1;
            while (j < n && sql[j].isDigit())
                ++j;
            out.push_back({K::Param, sql.mid(i, j - i)});
            i = j;
        } else {
            QString two = sql.mid(i, 2);
            if (two == "<>" || two == "<=" || two == ">=" || two == "!=" || two == "||") {
                // != is folded into <> here, which spares the later passes a second spelling to
                // test for.
                out.push_back({K::Op, two == "!=" ? QStringLiteral("<>") : two});
                i += 2;
            } else if (QStringLiteral("(),.;*+-/\\^&=<>!").contains(c)) {
                out.push_back({K::Op, QString(c)});
                ++i;
            } else {
                untranslatable(QStringLiteral("无法识别的字符“%1”").arg(c), sql);
            }
        }
    }
    return out;
}

// Writes one token as SQLite text. Strings get single quotes whatever quotes they had in the
// source, because SQLite reads double quotes as a name first; the text it's is written as 'it''s'.
QString render(const Tok &t)
{
    switch (t.k) {
    case K::QIdent: return quoteIdentifier(t.s);
    case K::String: {
        QString v = t.s;
        v.replace('\'', "''");
        return '\'' + v + '\'';
    }
    default: return t.s;
    }
}

// Puts a space between tokens except around dots, inside brackets, before commas, and between a
// bare word and an opening bracket. Two minus signs in a row therefore stay apart; joined, they
// would start an SQL comment.
QString toSql(const Toks &toks)
{
    QString out;
    const Tok *prev = nullptr;
    for (const Tok &t : toks) {
        if (prev) {
            bool tight = isOp(*prev, ".") || isOp(t, ".") || isOp(t, ",") || isOp(t, ")") || isOp(*prev, "(") ||
                         (isOp(t, "(") && prev->k == K::Ident);
            if (!tight)
                out += ' ';
        }
        out += render(t);
        prev = &t;
    }
    return out;
}

// The index passed as open must be that of an opening bracket, because the depth starts from zero
// there. The result is -1 when the bracket is not closed, and callers have to test for that before
// using it as a position.
int matchParen(const Toks &t, int open)
{
    int depth = 0;
    for (int i = open; i < int(t.size()); ++i) {
        if (isOp(t[i], "("))
            ++depth;
        else if (isOp(t[i], ")") && --depth == 0)
            return i;
    }
    return -1;
}

// These words have two effects: they are not accepted as a table name or alias, and they end an
// operand in the expression passes. Without LEFT here, "a LEFT JOIN b" would give table a the
// alias LEFT. MOD is absent on purpose of the second effect: as a terminator it could no longer be
// parsed as an operator.
const QSet<QString> &reservedWords()
{
    static const QSet<QString> words = {
        "SELECT", "FROM", "WHERE", "GROUP", "BY", "HAVING", "ORDER", "ASC", "DESC", "AS", "ON", "JOIN", "INNER",
        "LEFT", "RIGHT", "OUTER", "FULL", "CROSS", "NATURAL", "UNION", "ALL", "DISTINCT", "INTO", "VALUES", "SET",
        "UPDATE", "DELETE", "INSERT", "AND", "OR", "NOT", "LIKE", "IS", "IN", "BETWEEN", "EXISTS", "CASE", "WHEN",
        "THEN", "ELSE", "END", "ESCAPE", "LIMIT", "CREATE", "TABLE", "ALTER", "ADD", "COLUMN", "DROP", "INDEX",
        "UNIQUE", "PRIMARY", "KEY", "CONSTRAINT", "DEFAULT", "REFERENCES", "WITH", "TOP", "OFFSET", "COLLATE"};
    return words;
}

bool isReserved(const Tok &t)
{
    return t.k == K::Ident && reservedWords().contains(t.s.toUpper());
}

// Result kind of an expression, to tell text + text (joining) from numbers.
enum class Ty { Unknown, Text, Num, Null };

// Looks for type words anywhere in the declaration, text before numbers. VARCHAR(20) contains CHAR
// and is text; LONGTEXT contains both TEXT and LONG, and the order makes it text. DATETIME fits
// neither list and stays Unknown.
Ty typeOfDeclared(const QString &declared)
{
    const QString d = declared.toUpper();
    if (d.isEmpty())
        return Ty::Unknown;
    for (const char *k : {"CHAR", "CLOB", "TEXT", "MEMO", "STRING"})
        if (d.contains(QLatin1String(k)))
            return Ty::Text;
    for (const char *k : {"INT", "REAL", "FLOA", "DOUB", "NUM", "DEC", "CURR", "MONEY", "BIT", "COUNTER", "LONG",
                          "SHORT", "SINGLE", "BYTE", "BOOL"})
        if (d.contains(QLatin1String(k)))
            return Ty::Num;
    return Ty::Unknown;
}

// Keys are lower-case names as they stand after functionRenames was applied. An entry here also
// makes the function callable, because knownFunctions takes over all keys.
const QHash<QString, Ty> &functionTypes()
{
    static const QHash<QString, Ty> types = {
        {"jet_left", Ty::Text},   {"left", Ty::Text},     {"jet_right", Ty::Text},  {"right", Ty::Text},
        {"mid", Ty::Text},        {"trim", Ty::Text},     {"ltrim", Ty::Text},      {"rtrim", Ty::Text},
        {"ucase", Ty::Text},      {"lcase", Ty::Text},    {"cstr", Ty::Text},       {"jet_format", Ty::Text},
        {"substr", Ty::Text},     {"upper", Ty::Text},    {"lower", Ty::Text},      {"replace", Ty::Text},
        {"char", Ty::Text},       {"jet_cat", Ty::Text},  {"len", Ty::Num},         {"jet_instr", Ty::Num},
        {"instr", Ty::Num},       {"cdbl", Ty::Num},      {"cint", Ty::Num},        {"clng", Ty::Num},
        {"val", Ty::Num},         {"int", Ty::Num},       {"fix", Ty::Num},         {"abs", Ty::Num},
        {"jet_round", Ty::Num},   {"round", Ty::Num},     {"sum", Ty::Num},         {"count", Ty::Num},
        {"avg", Ty::Num},         {"total", Ty::Num},     {"length", Ty::Num},      {"unicode", Ty::Num},
        {"figure_total", Ty::Num}, {"money_total", Ty::Num}, {"money", Ty::Num},
        {"jet_isnull", Ty::Num},  {"jet_pow", Ty::Num},   {"date", Ty::Text},       {"datetime", Ty::Text},
        {"strftime", Ty::Text},   {"time", Ty::Text}};
    return types;
}

// Functions a translated statement may call (SQLite's own and ours).
const QSet<QString> &knownFunctions()
{
    // Built once, on first use. The names added by hand have no fixed result type; for some of
    // them, such as nz and iif, parsePrimary works it out from the arguments. The entry cast is
    // needed by the translator itself, since literalPass writes CAST for YEAR, MONTH and DAY.
    static const QSet<QString> names = [] {
        QSet<QString> s;
        for (auto it = functionTypes().begin(); it != functionTypes().end(); ++it)
            s.insert(it.key());
        for (const char *n : {"max", "min", "nz", "iif", "coalesce", "ifnull", "nullif", "typeof", "hex", "quote",
                              "random", "printf", "group_concat", "julianday", "glob", "like", "cast", "exists",
                              "first", "last"})
            s.insert(QString::fromLatin1(n));
        return s;
    }();
    return names;
}

// Jet names that clash with SQLite (keywords or other meaning).
const QHash<QString, QString> &functionRenames()
{
    // Applied only to a word directly followed by an opening bracket, so ASC in an ORDER BY and
    // LEFT in a join are untouched. The renaming has to come before the expression passes: LEFT
    // and RIGHT are reserved words there and would cut the call in two.
    static const QHash<QString, QString> names = {
        {"left", "jet_left"},     {"right", "jet_right"}, {"instr", "jet_instr"}, {"round", "jet_round"},
        {"format", "jet_format"}, {"isnull", "jet_isnull"}, {"chr", "char"},    {"asc", "unicode"},
        {"ucase", "ucase"},       {"lcase", "lcase"}};
    return names;
}

// One table named by the statement, with its database part already resolved to a schema name.
// Entries are addressed by position.
struct Ref {
    QString schema;  // empty: main
    QString name;
    QString alias;
};

// A node is either one token or, with group set, the contents of a pair of brackets. The brackets
// themselves are not stored, so whoever writes a group out must add them again.
struct Unit {
    Tok tok;
    bool group = false;
    std::vector<Unit> kids;
};

// Brackets and signs nest this deep at most; deeper statements are not
// written by people, and each level costs the parser stack.
constexpr int kMaxNesting = 200;

// The index i is shared by all levels: a nested call returns just after its closing bracket and
// the caller goes on from there. A closing bracket without a partner at the outermost level is
// kept as a plain token. The depth of the recursion is bounded by the check in exprPass.
std::vector<Unit> buildUnits(const Toks &t, size_t &i, bool nested)
{
    std::vector<Unit> out;
    while (i < t.size()) {
        if (isOp(t[i], "(")) {
            ++i;
            Unit u;
            u.group = true;
            u.kids = buildUnits(t, i, true);
            out.push_back(std::move(u));
        } else if (isOp(t[i], ")")) {
            ++i;
            if (nested)
                return out;
            out.push_back(Unit{t[i - 1], false, {}});
        } else {
            out.push_back(Unit{t[i], false, {}});
            ++i;
        }
    }
    return out;
}

} // namespace

// The working state for one statement. Translator::translate creates it with a brace list in
// declaration order, so a field added before rowByRowTarget must be added to that list too.
struct Translator::Impl {
    Database *db;
    Context ctx;
    QString sql;
    // Pairs of schema name and file path that have to be attached before the translated SQL can be
    // prepared. Translation itself attaches nothing.
    QVector<QPair<QString, QString>> attachments;
    // Filled by tablePass for the whole statement, subqueries included. Tokens hold positions in
    // it, so entries may be appended but not moved or removed.
    std::vector<Ref> refs;
    // The outer key is schema.table, the inner one the column name, both in lower case; the value
    // is the declared type.
    QHash<QString, QHash<QString, QString>> columnCache;
    // Index into refs of an UPDATE target that is joined with itself, or -1 for a statement that
    // runs in one go.
    int rowByRowTarget = -1;

    // ---- databases named by the statement ----

    QString dataFolder() const
    {
        // The folder given by the caller comes first, then the folder of the open database file. A
        // database in memory has no folder, so the current directory is the last resort.
        if (!ctx.dataFolder.isEmpty())
            return QDir(ctx.dataFolder).absolutePath();
        if (db && !db->path().isEmpty() && db->path() != ":memory:")
            return QFileInfo(db->path()).absolutePath();
        return QDir::currentPath();
    }

    QString systemDatabasePath() const
    {
        QString p = ctx.systemDatabase.isEmpty() ? dataFolder() + "/mhsys.db" : ctx.systemDatabase;
        return resolvePathIgnoringCase(QFileInfo(p).absoluteFilePath());
    }

    // Asks SQLite for its list of open databases, where column 1 is the schema name and column 2
    // the file. An in-memory database has an empty file entry and is reported as :memory:, so that
    // an empty result can mean "no such schema".
    QString attachedFile(const QString &schema) const
    {
        if (!db)
            return {};
        Statement st = db->prepare("PRAGMA database_list");
        while (st.next())
            if (st.text(1).compare(schema, Qt::CaseInsensitive) == 0)
                return st.text(2).isEmpty() ? QStringLiteral(":memory:") : st.text(2);
        return {};
    }

    // Finds the schema name under which a file can be addressed. A file that is already open, or
    // already noted for this statement, keeps its name, so the same file is not attached twice;
    // otherwise it is added to attachments. An empty result means the main database.
    QString schemaForFile(const QString &path, const QString &preferred)
    {
        // The canonical path makes two spellings of one file compare equal. Qt returns an empty
        // text for a file that does not exist, so callers check for existence before they get
        // here.
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (db) {
            Statement st = db->prepare("PRAGMA database_list");
            while (st.next())
                if (!st.text(2).isEmpty() && QFileInfo(st.text(2)).canonicalFilePath() == canonical)
                    return st.text(1) == "main" ? QString() : st.text(1);
        }
        for (const auto &a : attachments)
            if (QFileInfo(a.second).canonicalFilePath() == canonical)
                return a.first;
        QString name = preferred;
        if (name.isEmpty()) {
            int n = 0;
            do
                name = QStringLiteral("jet_in%1").arg(n++);
            while (!attachedFile(name).isEmpty());
        }
        // A preferred name may be in use for a different file. Going on would read the wrong
        // tables under the right name, so this is an error.
        if (!attachedFile(name).isEmpty())
            throw DbError(QStringLiteral("数据库名称 %1 已连接到另一文件").arg(name), sql);
        attachments.push_back({name, path});
        return name;
    }

    // The file may turn out to be the main database itself; then the result is empty and tables
    // are written without a prefix.
    QString systemSchema()
    {
        const QString path = systemDatabasePath();
        if (!QFileInfo::exists(path))
            throw DbError(QStringLiteral("找不到系统数据库：%1").arg(path), sql);
        return schemaForFile(path, QStringLiteral("mhsys"));
    }

    // A file named after IN: relative to the data folder, .mdb read as .db.
    QString schemaForInFile(QString path)
    {
        // Paths written with backslashes are brought to the form Qt uses on every platform before
        // they are taken apart.
        path.replace('\\', '/');
        if (path.trimmed().isEmpty())
            untranslatable(QStringLiteral("IN 后的外部数据源连接串"), sql);
        QFileInfo fi(path);
        // The base name alone decides here, whatever folder or suffix the path has: the system
        // database is taken from the context or the data folder, not from the path in the
        // statement.
        if (fi.completeBaseName().compare("mhsys", Qt::CaseInsensitive) == 0)
            return systemSchema();
        if (fi.isRelative())
            path = dataFolder() + '/' + path;
        // Data that a statement looks for in x.mdb or x.accdb is read from x.db beside it. Paths
        // with another suffix are used as written.
        if (fi.suffix().compare("mdb", Qt::CaseInsensitive) == 0 || fi.suffix().compare("accdb", Qt::CaseInsensitive) == 0)
            path = path.left(path.lastIndexOf('.')) + ".db";
        path = resolvePathIgnoringCase(QFileInfo(path).absoluteFilePath());
        if (!QFileInfo::exists(path))
            throw DbError(QStringLiteral("找不到数据库文件：%1").arg(path), sql);
        return schemaForFile(path, QString());
    }

    // Resolves the part before the dot of a table name. The order matters: mhsys is tested before
    // the attached databases so that its configured path is honoured, and the search for a file of
    // that name comes last, so an open schema takes precedence over a file in the folder.
    QString schemaForQualifier(const QString &q)
    {
        if (q.compare("mhsys", Qt::CaseInsensitive) == 0)
            return systemSchema();
        if (q.compare("main", Qt::CaseInsensitive) == 0)
            return {};
        if (q.compare("temp", Qt::CaseInsensitive) == 0 || !attachedFile(q).isEmpty())
            return q;
        // A schema noted earlier in the same statement is not attached yet, so the connection does
        // not know it; the list has to be searched too.
        for (const auto &a : attachments)
            if (a.first.compare(q, Qt::CaseInsensitive) == 0)
                return a.first;
        // Another project: <key>.db in the data folder.
        QString path = resolvePathIgnoringCase(dataFolder() + '/' + q + ".db");
        if (!QFileInfo::exists(path))
            throw DbError(QStringLiteral("找不到项目数据库：%1").arg(q), sql);
        return schemaForFile(path, q);
    }

    // ---- column types ----

    const QHash<QString, QString> &columnsOf(const Ref &r)
    {
        // Callers must copy the returned table or use it at once, because a later insertion into
        // the cache can move the entries.
        const QString key = r.schema.toLower() + '.' + r.name.toLower();
        auto it = columnCache.find(key);
        if (it != columnCache.end())
            return *it;
        QHash<QString, QString> cols;
        // A database that is only noted for attachment cannot be asked yet. Its tables then have
        // no known columns, their types stay Unknown, and a + on them is settled at run time by
        // jet_add.
        if (db && (r.schema.isEmpty() || !attachedFile(r.schema).isEmpty())) {
            try {
                // The two-argument form of arg fills both places in one step, so a percent sign
                // inside the first name is not mistaken for a placeholder.
                Statement st = db->prepare(QStringLiteral("PRAGMA %1.table_info(%2)")
                                               .arg(quoteIdentifier(r.schema.isEmpty() ? "main" : r.schema),
                                                    quoteIdentifier(r.name)));
                while (st.next())
                    cols.insert(st.text(1).toLower(), st.text(2));
            } catch (const DbError &) {
            }
        }
        // An empty result is stored as well, which saves asking again for a table that cannot be
        // read.
        return *columnCache.insert(key, cols);
    }

    // Aliases are tried over the whole list before real names. In "FROM a AS b, b AS c" the
    // qualifier b therefore means table a. The pointer leads into refs and is valid as long as
    // nothing is appended.
    const Ref *refByQualifier(const QString &q) const
    {
        for (const Ref &r : refs)
            if (!r.alias.isEmpty() && r.alias.compare(q, Qt::CaseInsensitive) == 0)
                return &r;
        for (const Ref &r : refs)
            if (r.name.compare(q, Qt::CaseInsensitive) == 0)
                return &r;
        return nullptr;
    }

    // Without a qualifier, the first table in statement order that has the column decides its
    // type. Unknown is a safe answer for callers in the sense that + then goes to jet_add.
    Ty columnType(const QString &qualifier, const QString &column)
    {
        const QString c = column.toLower();
        if (!qualifier.isEmpty()) {
            const Ref *r = refByQualifier(qualifier);
            if (!r)
                return Ty::Unknown;
            auto cols = columnsOf(*r);
            return cols.contains(c) ? typeOfDeclared(cols.value(c)) : Ty::Unknown;
        }
        for (const Ref &r : refs) {
            auto cols = columnsOf(r);
            if (cols.contains(c))
                return typeOfDeclared(cols.value(c));
        }
        return Ty::Unknown;
    }

    // ---- passes ----

    void rejectUnsupported(const Toks &t)
    {
        // Runs before any rewriting and looks at bare words anywhere in the statement. A column
        // with such a name can still be used in square brackets.
        for (const Tok &x : t) {
            if (isKw(x, "TRANSFORM") || isKw(x, "PIVOT"))
                untranslatable(QStringLiteral("TRANSFORM … PIVOT 交叉表查询"), sql);
            if (isKw(x, "PARAMETERS"))
                untranslatable(QStringLiteral("PARAMETERS 参数声明"), sql);
            if (isKw(x, "PROCEDURE") || isKw(x, "EXECUTE"))
                untranslatable(QStringLiteral("%1 存储过程").arg(x.s.toUpper()), sql);
            if (isKw(x, "OWNERACCESS"))
                untranslatable(QStringLiteral("WITH OWNERACCESS OPTION"), sql);
        }
    }

    // True/False, DISTINCTROW, and Jet function names.
    Toks literalPass(const Toks &t)
    {
        // Must run first among the rewriting passes, since the later ones expect SQLite's function
        // names and no longer look for True, False or DISTINCTROW.
        Toks out;
        for (size_t i = 0; i < t.size(); ++i) {
            const Tok &x = t[i];
            // An opening bracket after the word tells a call from a column: Date() is the
            // function, a bare Date stays a name.
            const bool call = x.k == K::Ident && i + 1 < t.size() && isOp(t[i + 1], "(");
            // Jet stores True as -1, so a comparison with 1 would miss the rows.
            if (isKw(x, "TRUE") && !call) {
                out.push_back({K::Number, "-1"});
            } else if (isKw(x, "FALSE") && !call) {
                out.push_back({K::Number, "0"});
            } else if (isKw(x, "DISTINCTROW")) {
                // rows of the source tables are distinct already
            } else if (call) {
                const QString lower = x.s.toLower();
                if (lower == "now" || lower == "date" || lower == "time") {
                    int close = matchParen(t, int(i) + 1);
                    // Only an empty pair of brackets is replaced. Now() becomes datetime('now',
                    // 'localtime'); without the second argument SQLite would answer in UTC.
                    if (close == int(i) + 2) {
                        const char *fn = lower == "now" ? "datetime" : lower == "date" ? "date" : "time";
                        out.push_back(ident(QString::fromLatin1(fn)));
                        out.push_back(op("("));
                        out.push_back({K::String, "now"});
                        out.push_back(op(","));
                        out.push_back({K::String, "localtime"});
                        out.push_back(op(")"));
                        i = size_t(close);
                        continue;
                    }
                }
                if (lower == "year" || lower == "month" || lower == "day") {
                    int close = matchParen(t, int(i) + 1);
                    if (close < 0)
                        untranslatable(QStringLiteral("未结束的括号"), sql);
                    // strftime returns text with leading zeros, so the cast is needed to get a
                    // number: for 2003-01-05, month gives '01' and then 1.
                    const char *f = lower == "year" ? "%Y" : lower == "month" ? "%m" : "%d";
                    out.push_back(ident("CAST"));
                    out.push_back(op("("));
                    out.push_back(ident("strftime"));
                    out.push_back(op("("));
                    out.push_back({K::String, QString::fromLatin1(f)});
                    out.push_back(op(","));
                    Toks inner(t.begin() + long(i) + 2, t.begin() + close);
                    // The argument goes through the same pass, so Year(Now()) has its inner call
                    // translated too. The loop then resumes after the closing bracket.
                    Toks innerOut = literalPass(inner);
                    out.insert(out.end(), innerOut.begin(), innerOut.end());
                    out.push_back(op(")"));
                    out.push_back(ident("AS"));
                    out.push_back(ident("INTEGER"));
                    out.push_back(op(")"));
                    i = size_t(close);
                    continue;
                }
                auto it = functionRenames().find(lower);
                out.push_back(it != functionRenames().end() ? ident(*it) : x);
            } else {
                out.push_back(x);
            }
        }
        return out;
    }

    // Finds the table references and rewrites their database part.
    Toks tablePass(const Toks &t)
    {
        Toks out;
        // One entry per open bracket, telling whether a comma at that level separates tables. The
        // bottom entry stands for the statement itself and is not removed, even when there are too
        // many closing brackets.
        std::vector<bool> fromList{false};
        bool expectRef = false;
        // ON introduces a table only in CREATE INDEX and DROP INDEX; in a join it starts a
        // condition. The third word is tested as well because of CREATE UNIQUE INDEX.
        const bool indexStatement = t.size() > 2 && (isKw(t[0], "CREATE") || isKw(t[0], "DROP")) &&
                                    (isKw(t[1], "INDEX") || (t.size() > 2 && isKw(t[2], "INDEX")));
        for (size_t i = 0; i < t.size(); ++i) {
            const Tok &x = t[i];
            if (expectRef) {
                expectRef = false;
                // Jet nests joins in brackets, as in "FROM ((a INNER JOIN b ON ...) INNER JOIN c
                // ON ...)". Such a bracket continues the table list, so a reference is still
                // expected after it. A bracket with SELECT behind it is a subquery and takes the
                // normal way below.
                if (isOp(x, "(") && !(i + 1 < t.size() && isKw(t[i + 1], "SELECT"))) {
                    out.push_back(x);
                    fromList.push_back(true);
                    expectRef = true;
                    continue;
                }
                if (isName(x) && !isReserved(x)) {
                    // parseRef returns the index after the reference; the loop adds one again,
                    // hence the subtraction.
                    i = parseRef(t, i, out) - 1;
                    continue;
                }
            }
            out.push_back(x);
            if (isOp(x, "(")) {
                fromList.push_back(false);
            } else if (isOp(x, ")")) {
                if (fromList.size() > 1)
                    fromList.pop_back();
            } else if (isKw(x, "FROM")) {
                fromList.back() = true;
                expectRef = true;
            } else if (isKw(x, "JOIN") || isKw(x, "INTO") || isKw(x, "TABLE")) {
                expectRef = true;
            } else if (isKw(x, "UPDATE") && i == 0) {
                // UPDATE counts only as the first word. Its table list runs up to SET, and commas
                // in it separate tables.
                fromList.back() = true;
                expectRef = true;
            } else if (isKw(x, "ON") && indexStatement) {
                expectRef = true;
            } else if (isOp(x, ",") && fromList.back()) {
                expectRef = true;
            } else if (isKw(x, "WHERE") || isKw(x, "GROUP") || isKw(x, "ORDER") || isKw(x, "HAVING") ||
                       isKw(x, "UNION") || isKw(x, "SET") || isKw(x, "SELECT")) {
                // These words end a table list, so the commas after them separate columns,
                // assignments or sort keys.
                fromList.back() = false;
            }
        }
        return out;
    }

    // Parses one table reference at t[i]; appends its SQLite form; returns
    // the index after it.
    size_t parseRef(const Toks &t, size_t i, Toks &out)
    {
        // Collects the dotted name. One part is a table in the main database, two are database and
        // table, and more are refused.
        QStringList parts{t[i].s};
        size_t j = i + 1;
        while (j + 1 < t.size() && isOp(t[j], ".") && isName(t[j + 1])) {
            parts << t[j + 1].s;
            j += 2;
        }
        if (parts.size() > 2)
            untranslatable(QStringLiteral("名称 %1").arg(parts.join('.')), sql);
        Ref r;
        r.name = parts.last();
        if (parts.size() == 2)
            r.schema = schemaForQualifier(parts[0]);
        // The file after IN may be a string, or a bare name such as data.mdb, which the tokenizer
        // has cut into three tokens. Either way it replaces a database part given before the table
        // name.
        if (j < t.size() && isKw(t[j], "IN")) {
            if (j + 1 < t.size() && t[j + 1].k == K::String) {
                if (j + 2 < t.size() && t[j + 2].k == K::QIdent)
                    untranslatable(QStringLiteral("IN 后的外部数据源连接串"), sql);
                r.schema = schemaForInFile(t[j + 1].s);
                j += 2;
            } else if (j + 3 < t.size() && isName(t[j + 1]) && isOp(t[j + 2], ".") && isName(t[j + 3]) &&
                       t[j + 3].s.compare("mdb", Qt::CaseInsensitive) == 0) {
                r.schema = schemaForInFile(t[j + 1].s + ".mdb");
                j += 4;
            }
        }
        // An alias may follow with or without AS. In the bare form reserved words are excluded, or
        // the next clause would be swallowed as an alias.
        if (j + 1 < t.size() && isKw(t[j], "AS") && isName(t[j + 1])) {
            r.alias = t[j + 1].s;
            j += 2;
        } else if (j < t.size() && isName(t[j]) && !isReserved(t[j]) && !isKw(t[j], "IN")) {
            r.alias = t[j].s;
            j += 1;
        }
        // The position has to be taken before the entry is appended, because it is what the tokens
        // will carry.
        const int id = int(refs.size());
        refs.push_back(r);
        appendRef(out, r, id, true);
        return j;
    }

    // Every token it writes, the dot and the AS included, carries the id. Passes that skip or copy
    // a reference rely on that run being unbroken.
    void appendRef(Toks &out, const Ref &r, int id, bool withAlias) const
    {
        if (!r.schema.isEmpty()) {
            out.push_back({K::QIdent, r.schema, id});
            out.push_back({K::Op, ".", id});
        }
        out.push_back({K::Ident, r.name, id});
        if (withAlias && !r.alias.isEmpty()) {
            out.push_back({K::Ident, "AS", id});
            out.push_back({K::Ident, r.alias, id});
        }
    }

    // Writes a reference again from the list, for passes that move a table to another place in the
    // statement.
    Toks refTokens(int id, bool withAlias) const
    {
        Toks out;
        appendRef(out, refs[size_t(id)], id, withAlias);
        return out;
    }

    // TOP n -> LIMIT n at the end of its SELECT.
    Toks topPass(Toks t)
    {
        // The loop goes on through the whole token list, so a TOP inside a subquery is moved as
        // well.
        for (size_t i = 0; i < t.size(); ++i) {
            if (!isKw(t[i], "SELECT"))
                continue;
            size_t j = i + 1;
            if (j < t.size() && (isKw(t[j], "DISTINCT") || isKw(t[j], "ALL")))
                ++j;
            if (j >= t.size() || !isKw(t[j], "TOP"))
                continue;
            if (j + 1 >= t.size() || t[j + 1].k != K::Number)
                untranslatable(QStringLiteral("TOP 后缺少行数"), sql);
            if (j + 2 < t.size() && isKw(t[j + 2], "PERCENT"))
                untranslatable(QStringLiteral("TOP … PERCENT"), sql);
            Tok count = t[j + 1];
            // The word TOP and its number go out here, and LIMIT goes in at the end of the same
            // SELECT. "SELECT TOP 5 a FROM t ORDER BY a" becomes "SELECT a FROM t ORDER BY a LIMIT
            // 5".
            t.erase(t.begin() + long(j), t.begin() + long(j) + 2);
            // The depth falls below zero at the bracket that closes the subquery holding this
            // SELECT, and the limit has to go before it to apply to that subquery.
            int depth = 0;
            size_t k = j;
            for (; k < t.size(); ++k) {
                if (isOp(t[k], "("))
                    ++depth;
                else if (isOp(t[k], ")") && --depth < 0)
                    break;
                else if (depth == 0 && isKw(t[k], "UNION"))
                    break;
            }
            t.insert(t.begin() + long(k), {ident("LIMIT"), count});
        }
        return t;
    }

    // Finds a keyword outside all brackets, so a WHERE in a subquery is passed over. The start
    // index must itself lie outside brackets, as the depth is counted from there.
    int findTop(const Toks &t, const char *kw, size_t from = 0) const
    {
        int depth = 0;
        for (size_t i = from; i < t.size(); ++i) {
            if (isOp(t[i], "("))
                ++depth;
            else if (isOp(t[i], ")"))
                --depth;
            else if (depth == 0 && isKw(t[i], kw))
                return int(i);
        }
        return -1;
    }

    // Result columns that are expressions without a name get Jet's names
    // Expr1000, Expr1001, … (grids and SELECT INTO tables show them).
    Toks nameExpressions(const Toks &t)
    {
        // Expects SELECT as the first token and TOP already moved away; otherwise TOP and its
        // number would count as part of the first column.
        size_t i = 1;
        if (i < t.size() && (isKw(t[i], "DISTINCT") || isKw(t[i], "ALL")))
            ++i;
        Toks out(t.begin(), t.begin() + long(i));
        // Only columns that need a name use up a number: "SELECT a, b+1, c*2" gives a, Expr1000
        // and Expr1001.
        int counter = 1000;
        int depth = 0;
        Toks item;
        // Finishes one result column. An AS counts as a name only outside brackets, because the
        // one in CAST(x AS INTEGER) belongs to the cast. A column is left alone if it is just
        // names and dots in turn, such as a, t.a or t.*.
        auto flush = [&]() {
            bool named = false, plainName = !item.empty();
            int d = 0;
            for (size_t k = 0; k < item.size(); ++k) {
                const Tok &x = item[k];
                if (isOp(x, "("))
                    ++d;
                else if (isOp(x, ")"))
                    --d;
                if (d == 0 && isKw(x, "AS"))
                    named = true;
                const bool partOfName = (k % 2 == 0) ? (isName(x) || isOp(x, "*")) : isOp(x, ".");
                if (!partOfName)
                    plainName = false;
            }
            out.insert(out.end(), item.begin(), item.end());
            if (!named && !plainName && !item.empty()) {
                out.push_back(ident("AS"));
                out.push_back({K::QIdent, QStringLiteral("Expr%1").arg(counter++)});
            }
            item.clear();
        };
        for (; i < t.size(); ++i) {
            const Tok &x = t[i];
            if (isOp(x, "("))
                ++depth;
            else if (isOp(x, ")"))
                --depth;
            if (depth == 0 && (isKw(x, "FROM") || isKw(x, "INTO") || isKw(x, "WHERE") || isKw(x, "UNION") ||
                               isKw(x, "ORDER") || isKw(x, "GROUP") || isKw(x, "LIMIT"))) {
                flush();
                // The list of columns ends here and the rest is copied unchanged, later SELECTs of
                // a UNION included; SQLite takes the column names from the first one.
                out.insert(out.end(), t.begin() + long(i), t.end());
                return out;
            }
            if (depth == 0 && isOp(x, ",")) {
                flush();
                out.push_back(x);
                continue;
            }
            item.push_back(x);
        }
        // Reached when no clause follows the columns, as in "SELECT 1+1".
        flush();
        return out;
    }

    // SELECT … INTO t FROM … -> CREATE TABLE t AS SELECT … FROM …
    Toks selectIntoPass(const Toks &t, bool &into)
    {
        into = false;
        int at = findTop(t, "INTO");
        if (at < 0)
            return t;
        into = true;
        size_t end = size_t(at) + 1;
        // The target may be one token or several, such as schema, dot and name. The shared ref
        // value tells where it ends, which is why tablePass must have run before.
        while (end < t.size() && t[end].ref >= 0 && t[end].ref == t[size_t(at) + 1].ref)
            ++end;
        if (end == size_t(at) + 1)
            untranslatable(QStringLiteral("SELECT … INTO 缺少表名"), sql);
        // Moves the target to the front and closes the gap it leaves. "SELECT a INTO n FROM t"
        // becomes "CREATE TABLE n AS SELECT a FROM t".
        Toks out{ident("CREATE"), ident("TABLE")};
        out.insert(out.end(), t.begin() + at + 1, t.begin() + long(end));
        out.push_back(ident("AS"));
        out.insert(out.end(), t.begin(), t.begin() + at);
        out.insert(out.end(), t.begin() + long(end), t.end());
        return out;
    }

    // Cuts at separators outside brackets and drops them, so DECIMAL(10,2) stays in one piece. The
    // result has at least one part, which is empty for an empty list.
    std::vector<Toks> splitTop(const Toks &t, const char *sep) const
    {
        std::vector<Toks> parts(1);
        int depth = 0;
        for (const Tok &x : t) {
            if (isOp(x, "("))
                ++depth;
            else if (isOp(x, ")"))
                --depth;
            if (depth == 0 && isOp(x, sep)) {
                parts.emplace_back();
                continue;
            }
            parts.back().push_back(x);
        }
        return parts;
    }

    // The refs of a FROM-like list and the ON conditions of its inner joins.
    void readJoinList(const Toks &list, std::vector<int> &ids, std::vector<Toks> &conditions)
    {
        for (size_t i = 0; i < list.size(); ++i) {
            const Tok &x = list[i];
            // A reference is a run of several tokens with one id, so the id is recorded only when
            // it differs from the last one.
            if (x.ref >= 0) {
                if (ids.empty() || ids.back() != x.ref)
                    ids.push_back(x.ref);
            } else if (isKw(x, "LEFT") || isKw(x, "RIGHT") || isKw(x, "FULL") || isKw(x, "OUTER")) {
                // The join conditions of an UPDATE end up in its WHERE clause. That keeps the
                // meaning of an inner join but would lose the unmatched rows of an outer one, so
                // outer joins are refused.
                untranslatable(QStringLiteral("%1 JOIN（外连接）的多表修改").arg(x.s.toUpper()), sql);
            } else if (isKw(x, "ON")) {
                Toks cond;
                int depth = 0;
                size_t j = i + 1;
                // A condition ends at the next join word or at the bracket that closes a nested
                // join. "(a INNER JOIN b ON a.x=b.x) INNER JOIN c ON b.y=c.y" yields two
                // conditions.
                for (; j < list.size(); ++j) {
                    if (isOp(list[j], "("))
                        ++depth;
                    else if (isOp(list[j], ")") && --depth < 0)
                        break;
                    if (depth == 0 && (isKw(list[j], "INNER") || isKw(list[j], "JOIN") || isKw(list[j], "LEFT") ||
                                       isKw(list[j], "RIGHT")))
                        break;
                    cond.push_back(list[j]);
                }
                conditions.push_back(cond);
                i = j - 1;
            }
        }
    }

    // Each condition gets its own brackets, because an OR inside it would otherwise bind more
    // loosely than the AND that joins them.
    static void appendAnd(Toks &out, const Toks &cond)
    {
        if (!out.empty())
            out.push_back(ident("AND"));
        out.push_back(op("("));
        out.insert(out.end(), cond.begin(), cond.end());
        out.push_back(op(")"));
    }

    // Rewrites Jet's joined UPDATE to SQLite's UPDATE ... FROM. "UPDATE a INNER JOIN b ON a.k=b.k
    // SET a.x=b.y WHERE b.z>0" becomes "UPDATE a SET x = b.y FROM b WHERE (a.k=b.k) AND (b.z>0)".
    Toks updatePass(const Toks &t)
    {
        const int setAt = findTop(t, "SET");
        if (setAt < 0)
            untranslatable(QStringLiteral("UPDATE 缺少 SET"), sql);
        const int whereAt = findTop(t, "WHERE", size_t(setAt));
        const Toks list(t.begin() + 1, t.begin() + setAt);
        const Toks assigns(t.begin() + setAt + 1, whereAt < 0 ? t.end() : t.begin() + whereAt);
        const Toks where = whereAt < 0 ? Toks{} : Toks(t.begin() + whereAt + 1, t.end());

        std::vector<int> ids;
        std::vector<Toks> conditions;
        readJoinList(list, ids, conditions);
        if (ids.empty())
            untranslatable(QStringLiteral("UPDATE 缺少表名"), sql);

        // The target is the table whose columns the SET names.
        int target = -1;
        std::vector<Toks> items = splitTop(assigns, ",");
        for (Toks &item : items) {
            // The first = splits the assignment; a later one is a comparison in the value. Its
            // position also shows the form of the left side: 1 for a bare column, 3 for a
            // qualified one.
            int eq = -1;
            for (size_t k = 0; k < item.size(); ++k)
                if (isOp(item[k], "=")) {
                    eq = int(k);
                    break;
                }
            if (eq < 1)
                untranslatable(QStringLiteral("SET 子句"), sql);
            int owner = -1;
            if (eq == 3 && isOp(item[1], ".")) {
                const QString q = item[0].s;
                for (int id : ids) {
                    const Ref &r = refs[size_t(id)];
                    if ((!r.alias.isEmpty() && r.alias.compare(q, Qt::CaseInsensitive) == 0) ||
                        (r.alias.isEmpty() && r.name.compare(q, Qt::CaseInsensitive) == 0))
                        owner = id;
                }
                // Falls back to the real name for a table that has an alias but is addressed by
                // its own name in SET.
                if (owner < 0)
                    for (int id : ids)
                        if (refs[size_t(id)].name.compare(q, Qt::CaseInsensitive) == 0)
                            owner = id;
                if (owner < 0)
                    untranslatable(QStringLiteral("SET 中的 %1.%2").arg(q, item[2].s), sql);
                // SQLite takes only a bare column name on the left side of SET, so qualifier and
                // dot are removed once they have named the table.
                item.erase(item.begin(), item.begin() + 2);
            } else if (eq == 1) {
                // For a bare column the first table known to have it is the owner. If no table is
                // known to have it, for example because its file is not attached yet, the first
                // table of the statement is assumed.
                const QString c = item[0].s.toLower();
                for (int id : ids)
                    if (owner < 0 && columnsOf(refs[size_t(id)]).contains(c))
                        owner = id;
                if (owner < 0)
                    owner = ids.front();
            } else {
                untranslatable(QStringLiteral("SET 子句"), sql);
            }
            // An SQLite UPDATE changes one table, so assignments to two tables cannot be carried
            // over.
            if (target >= 0 && owner != target)
                untranslatable(QStringLiteral("同时修改多个表的 UPDATE"), sql);
            target = owner;
        }

        Toks out{ident("UPDATE")};
        Toks targetToks = refTokens(target, true);
        out.insert(out.end(), targetToks.begin(), targetToks.end());
        out.push_back(ident("SET"));
        for (size_t k = 0; k < items.size(); ++k) {
            if (k)
                out.push_back(op(","));
            out.insert(out.end(), items[k].begin(), items[k].end());
        }
        // The target already stands after UPDATE and must not be repeated in FROM, where it would
        // count as a second, unconnected copy.
        bool first = true;
        for (int id : ids) {
            if (id == target)
                continue;
            out.push_back(first ? ident("FROM") : op(","));
            first = false;
            Toks r = refTokens(id, true);
            out.insert(out.end(), r.begin(), r.end());
        }
        Toks cond;
        for (const Toks &c : conditions)
            appendAnd(cond, c);
        if (!where.empty())
            appendAnd(cond, where);
        // A table joined with itself: the original engine updates row after
        // row in table order, each row seeing the rows updated before it
        // (running balances rely on it). Run it one target row at a time.
        const Ref &tr = refs[size_t(target)];
        for (int id : ids)
            if (id != target && refs[size_t(id)].schema.compare(tr.schema, Qt::CaseInsensitive) == 0 &&
                refs[size_t(id)].name.compare(tr.name, Qt::CaseInsensitive) == 0)
                rowByRowTarget = target;
        // The extra condition limits one run to a single target row; updateRowByRow binds the
        // parameter anew for each row. The alias is used if there is one, since it hides the table
        // name.
        if (rowByRowTarget >= 0)
            appendAnd(cond, {ident(tr.alias.isEmpty() ? tr.name : tr.alias), op("."), ident("rowid"), op("="),
                             Tok{K::Param, ":jet_rowid"}});
        if (!cond.empty()) {
            out.push_back(ident("WHERE"));
            out.insert(out.end(), cond.begin(), cond.end());
        }
        return out;
    }

    // Handles "DELETE FROM a" as well as Jet's "DELETE a.* FROM a INNER JOIN b ON ...". SQLite has
    // no join in DELETE, so the second form selects the rowids of the target through the join and
    // deletes those.
    Toks deletePass(const Toks &t)
    {
        const int fromAt = findTop(t, "FROM");
        if (fromAt < 0)
            untranslatable(QStringLiteral("DELETE 缺少 FROM"), sql);
        const Toks spec(t.begin() + 1, t.begin() + fromAt);
        const int whereAt = findTop(t, "WHERE", size_t(fromAt));
        const Toks list(t.begin() + fromAt + 1, whereAt < 0 ? t.end() : t.begin() + whereAt);
        const Toks where = whereAt < 0 ? Toks{} : Toks(t.begin() + whereAt + 1, t.end());
        std::vector<int> ids;
        for (const Tok &x : list)
            if (x.ref >= 0 && (ids.empty() || ids.back() != x.ref))
                ids.push_back(x.ref);
        if (ids.empty())
            untranslatable(QStringLiteral("DELETE 缺少表名"), sql);
        bool joined = false;
        for (const Tok &x : list)
            if (isKw(x, "JOIN"))
                joined = true;
        // Without a table between DELETE and FROM, rows of the first table are deleted. A name
        // given there must match an alias or a table of the list, or the statement is refused.
        int target = ids.front();
        if (!spec.empty() && isName(spec.front()) && !(spec.size() == 1 && isOp(spec.front(), "*"))) {
            const QString q = spec.front().s;
            bool found = false;
            for (int id : ids) {
                const Ref &r = refs[size_t(id)];
                if (!found && ((!r.alias.isEmpty() && r.alias.compare(q, Qt::CaseInsensitive) == 0) ||
                               r.name.compare(q, Qt::CaseInsensitive) == 0)) {
                    target = id;
                    found = true;
                }
            }
            if (!found)
                untranslatable(QStringLiteral("DELETE %1.*").arg(q), sql);
        }
        Toks out{ident("DELETE"), ident("FROM")};
        // The alias is left out here because it belongs to the subquery, which has its own copy of
        // the table list.
        Toks targetToks = refTokens(target, false);
        out.insert(out.end(), targetToks.begin(), targetToks.end());
        const Ref &tr = refs[size_t(target)];
        // A single table without an alias needs no subquery, so its WHERE clause is taken over
        // directly.
        if (ids.size() == 1 && !joined && tr.alias.isEmpty()) {
            if (!where.empty()) {
                out.push_back(ident("WHERE"));
                out.insert(out.end(), where.begin(), where.end());
            }
            return out;
        }
        // Rows of the target that take part in the join.
        out.push_back(ident("WHERE"));
        // A target row that matches several joined rows appears several times in the subquery,
        // which makes no difference to IN. The join list is copied whole, so outer joins keep
        // working here, unlike in updatePass.
        out.push_back(ident("rowid"));
        out.push_back(ident("IN"));
        out.push_back(op("("));
        out.push_back(ident("SELECT"));
        out.push_back(ident(tr.alias.isEmpty() ? tr.name : tr.alias));
        out.push_back(op("."));
        out.push_back(ident("rowid"));
        out.push_back(ident("FROM"));
        out.insert(out.end(), list.begin(), list.end());
        if (!where.empty()) {
            out.push_back(ident("WHERE"));
            out.insert(out.end(), where.begin(), where.end());
        }
        out.push_back(op(")"));
        return out;
    }

    // One column definition with its Jet type mapped.
    Toks columnDef(const Toks &def)
    {
        if (def.empty())
            untranslatable(QStringLiteral("空的列定义"), sql);
        const Tok &first = def.front();
        // A table constraint has no type to map and is passed on as it stands.
        if (isKw(first, "CONSTRAINT") || isKw(first, "PRIMARY") || isKw(first, "UNIQUE") || isKw(first, "CHECK") ||
            isKw(first, "FOREIGN"))
            return def;
        if (def.size() < 2)
            return def;
        Toks out{def[0]};
        size_t i = 1;
        const QString type = def[1].s.toUpper();
        i = 2;
        // A length or precision such as the (50) of TEXT(50) is dropped.
        if (i < def.size() && isOp(def[i], "(")) {
            int close = matchParen(def, int(i));
            if (close < 0)
                untranslatable(QStringLiteral("列类型 %1(").arg(type), sql);
            i = size_t(close) + 1;
        }
        if (type == "DOUBLE" && i < def.size() && isKw(def[i], "PRECISION"))
            ++i;
        bool counter = false;
        static const QSet<QString> text = {"TEXT", "CHAR", "VARCHAR", "NCHAR", "NVARCHAR", "STRING", "ALPHANUMERIC",
                                           "CHARACTER", "MEMO", "LONGTEXT", "NOTE", "NTEXT", "LONGCHAR", "GUID"};
        static const QSet<QString> real = {"DOUBLE", "FLOAT", "FLOAT8", "FLOAT4", "REAL", "SINGLE", "IEEESINGLE",
                                           "IEEEDOUBLE", "NUMBER", "NUMERIC", "DECIMAL", "CURRENCY", "MONEY"};
        static const QSet<QString> integer = {"LONG", "INTEGER", "INT", "INTEGER4", "SHORT", "SMALLINT", "INTEGER2",
                                              "BYTE", "TINYINT", "INTEGER1", "BIT", "YESNO", "LOGICAL", "LOGICAL1",
                                              "BOOLEAN"};
        static const QSet<QString> dates = {"DATETIME", "DATE", "TIME", "TIMESTAMP"};
        static const QSet<QString> blob = {"BINARY", "VARBINARY", "LONGBINARY", "OLEOBJECT", "IMAGE", "GENERAL"};
        if (text.contains(type)) {
            // Jet compares text without regard to letter case. NOCASE gives the column the same
            // behaviour for the ASCII letters, in comparisons, sorting and unique indexes alike.
            out.insert(out.end(), {ident("TEXT"), ident("COLLATE"), ident("NOCASE")});
        } else if (real.contains(type)) {
            // Exact types such as CURRENCY and DECIMAL become floating point as well.
            out.push_back(ident("REAL"));
        } else if (integer.contains(type)) {
            out.push_back(ident("INTEGER"));
        } else if (dates.contains(type)) {
            // The name is kept although SQLite has no date type. Such a column has numeric
            // affinity, but ISO text like 2003-01-05 does not read as a number and is stored as
            // text.
            out.push_back(ident("DATETIME"));
        } else if (blob.contains(type)) {
            out.push_back(ident("BLOB"));
        } else if (type == "COUNTER" || type == "AUTOINCREMENT" || type == "IDENTITY") {
            // In SQLite AUTOINCREMENT is allowed only on an INTEGER PRIMARY KEY, so a counter
            // column becomes the primary key here.
            out.insert(out.end(), {ident("INTEGER"), ident("PRIMARY"), ident("KEY"), ident("AUTOINCREMENT")});
            counter = true;
        } else {
            untranslatable(QStringLiteral("列类型 %1").arg(def[1].s), sql);
        }
        for (; i < def.size(); ++i) {
            // The key was already written with the type, and SQLite refuses a second one. "id
            // COUNTER PRIMARY KEY NOT NULL" becomes "id INTEGER PRIMARY KEY AUTOINCREMENT NOT
            // NULL".
            if (counter && isKw(def[i], "PRIMARY") && i + 1 < def.size() && isKw(def[i + 1], "KEY")) {
                ++i;
                continue;
            }
            out.push_back(def[i]);
        }
        return out;
    }

    Toks createTablePass(const Toks &t)
    {
        // The first opening bracket starts the column list, since the table reference before it
        // contains none. Each definition is mapped on its own, and what follows the closing
        // bracket is kept.
        size_t open = 0;
        while (open < t.size() && !isOp(t[open], "("))
            ++open;
        if (open == t.size())
            untranslatable(QStringLiteral("CREATE TABLE 缺少列定义"), sql);
        int close = matchParen(t, int(open));
        if (close < 0)
            untranslatable(QStringLiteral("未结束的括号"), sql);
        Toks out(t.begin(), t.begin() + long(open) + 1);
        std::vector<Toks> defs = splitTop(Toks(t.begin() + long(open) + 1, t.begin() + close), ",");
        for (size_t k = 0; k < defs.size(); ++k) {
            if (k)
                out.push_back(op(","));
            Toks d = columnDef(defs[k]);
            out.insert(out.end(), d.begin(), d.end());
        }
        out.insert(out.end(), t.begin() + close, t.end());
        return out;
    }

    QStringList alterPass(const Toks &t)
    {
        // ALTER TABLE <ref> ADD|DROP …
        size_t i = 2;
        // Skips the table reference, which tablePass has marked, to reach the action word.
        while (i < t.size() && t[i].ref >= 0)
            ++i;
        Toks head(t.begin(), t.begin() + long(i));
        if (i >= t.size())
            untranslatable(QStringLiteral("ALTER TABLE 缺少操作"), sql);
        const Tok action = t[i++];
        if (i < t.size() && isKw(t[i], "COLUMN"))
            ++i;
        if (isKw(action, "ALTER"))
            untranslatable(QStringLiteral("ALTER TABLE … ALTER COLUMN"), sql);
        if (i < t.size() && isKw(t[i], "CONSTRAINT"))
            untranslatable(QStringLiteral("ALTER TABLE … %1 CONSTRAINT").arg(action.s.toUpper()), sql);
        QStringList out;
        // SQLite changes one column per ALTER TABLE, so a list becomes several statements with the
        // same head. "ALTER TABLE t ADD a LONG, b TEXT(10)" gives two, which exec runs in one
        // transaction.
        for (const Toks &part : splitTop(Toks(t.begin() + long(i), t.end()), ",")) {
            Toks s = head;
            if (isKw(action, "ADD")) {
                s.insert(s.end(), {ident("ADD"), ident("COLUMN")});
                Toks d = columnDef(part);
                s.insert(s.end(), d.begin(), d.end());
            } else if (isKw(action, "DROP")) {
                s.insert(s.end(), {ident("DROP"), ident("COLUMN")});
                s.insert(s.end(), part.begin(), part.end());
            } else {
                untranslatable(QStringLiteral("ALTER TABLE … %1").arg(action.s), sql);
            }
            out << toSql(s);
        }
        return out;
    }

    // CREATE INDEX i ON [schema.]t (…) [WITH …] / DROP INDEX i ON t.
    Toks indexPass(const Toks &t, bool drop)
    {
        // A DROP INDEX without ON is already in SQLite's form and goes through unchanged.
        const int onAt = findTop(t, "ON");
        if (onAt < 0)
            return t;
        int refId = size_t(onAt) + 1 < t.size() ? t[size_t(onAt) + 1].ref : -1;
        if (refId < 0)
            untranslatable(QStringLiteral("索引的表名"), sql);
        const Ref r = refs[size_t(refId)];
        Toks head(t.begin(), t.begin() + onAt);
        // SQLite wants the database part on the index and not on the table: "CREATE INDEX i ON s.t
        // (c)" becomes an index s.i on t (c). The index name is the last token before ON.
        if (!r.schema.isEmpty()) {
            Tok name = head.back();
            head.pop_back();
            head.push_back({K::QIdent, r.schema});
            head.push_back(op("."));
            head.push_back(name);
        }
        // SQLite finds an index by its own name, so the table is not written in DROP INDEX.
        if (drop)
            return head;
        Toks out = head;
        out.push_back(ident("ON"));
        out.push_back(ident(r.name));
        size_t i = size_t(onAt) + 1;
        while (i < t.size() && t[i].ref == refId)
            ++i;
        // Copies the column list and stops at WITH, whose Jet options SQLite has no place for.
        for (; i < t.size(); ++i) {
            if (isKw(t[i], "WITH"))
                break;
            out.push_back(t[i]);
        }
        return out;
    }

    // ---- expressions ----

    struct Expr {
        Toks toks;
        // Unknown is a valid outcome and not an error; it makes combine choose the run-time helper
        // for +.
        Ty type = Ty::Unknown;
    };

    // Tells where an operand chain ends. Comparison signs, commas and reserved words separate
    // segments and are copied unchanged, while arithmetic, + and & stay inside a segment and are
    // parsed. A bracket group never ends one.
    static bool isTerminator(const Unit &u)
    {
        if (u.group)
            return false;
        const Tok &x = u.tok;
        if (x.k == K::Op)
            return x.s == "," || x.s == "=" || x.s == "<>" || x.s == "<" || x.s == ">" || x.s == "<=" ||
                   x.s == ">=" || x.s == ";" || x.s == ")" || x.s == "||" || x.s == "!";
        if (x.k == K::Ident)
            return isReserved(x);
        return false;
    }

    // A higher number binds tighter, following Jet's order: & is weakest, then + and -, MOD,
    // integer division, * and /, and ^ is strongest. Anything else gives -1, which ends the chain.
    static int binaryPrec(const Unit &u)
    {
        if (u.group)
            return -1;
        const Tok &x = u.tok;
        if (isOp(x, "&"))
            return 1;
        if (isOp(x, "+") || isOp(x, "-"))
            return 2;
        if (isKw(x, "MOD"))
            return 3;
        if (isOp(x, "\\"))
            return 4;
        if (isOp(x, "*") || isOp(x, "/"))
            return 5;
        if (isOp(x, "^"))
            return 6;
        return -1;
    }

    // Goes through the units in turn: terminators are copied, and the stretch between two of them
    // is handed to segment as one expression. "a + 1 = b & c" is thus two expressions with =
    // between them.
    Toks rewriteUnits(const std::vector<Unit> &units)
    {
        Toks out;
        bool likePending = false;
        size_t i = 0;
        while (i < units.size()) {
            if (isTerminator(units[i])) {
                out.push_back(units[i].tok);
                // Remembers that the next segment is a pattern. Any other terminator clears the
                // flag again.
                likePending = isKw(units[i].tok, "LIKE");
                ++i;
                continue;
            }
            size_t j = i;
            while (j < units.size() && !isTerminator(units[j]))
                ++j;
            std::vector<Unit> seg(units.begin() + long(i), units.begin() + long(j));
            Expr e = segment(seg);
            out.insert(out.end(), e.toks.begin(), e.toks.end());
            if (likePending) {
                // Jet pattern rules through the connection's like(p, x, esc).
                out.insert(out.end(), {ident("ESCAPE"), ident("char"), op("("), Tok{K::Number, "1"}, op(")")});
                likePending = false;
            }
            i = j;
        }
        return out;
    }

    // Writes a segment without interpreting its operators, but still translates what stands inside
    // its brackets.
    Toks plain(const std::vector<Unit> &seg)
    {
        Toks out;
        for (const Unit &u : seg) {
            if (u.group) {
                out.push_back(op("("));
                Toks inner = rewriteUnits(u.kids);
                out.insert(out.end(), inner.begin(), inner.end());
                out.push_back(op(")"));
            } else {
                out.push_back(u.tok);
            }
        }
        return out;
    }

    Expr segment(const std::vector<Unit> &seg)
    {
        size_t pos = 0;
        try {
            // The parse counts only if it used up the segment. In "INSERT INTO t (a, b)" the table
            // name is read as an operand and the column list is left over, so that segment is
            // written by plain instead.
            Expr e = parseBinary(seg, pos, 0);
            if (pos == seg.size())
                return e;
        } catch (const std::logic_error &) {
        }
        // + and & have no direct equivalent in SQLite, so a segment containing them may not pass
        // through unparsed; the result could be silently wrong.
        for (const Unit &u : seg)
            if (!u.group && (isOp(u.tok, "&") || isOp(u.tok, "+")))
                untranslatable(QStringLiteral("无法判断类型的“%1”运算").arg(u.tok.s), sql);
        return Expr{plain(seg), Ty::Unknown};
    }

    // The brackets fix the grouping found by the parser. SQLite ranks operators differently, with
    // || above * for example, so the text may not rely on its precedence.
    static Toks wrap(const Toks &a, const char *o, const Toks &b)
    {
        Toks out{op("(")};
        out.insert(out.end(), a.begin(), a.end());
        out.push_back(op(o));
        out.insert(out.end(), b.begin(), b.end());
        out.push_back(op(")"));
        return out;
    }

    static Toks call(const char *fn, const Toks &a, const Toks &b)
    {
        Toks out{ident(QString::fromLatin1(fn)), op("(")};
        out.insert(out.end(), a.begin(), a.end());
        out.push_back(op(","));
        out.insert(out.end(), b.begin(), b.end());
        out.push_back(op(")"));
        return out;
    }

    static Toks asInteger(const Toks &a)
    {
        Toks out{ident("CAST"), op("("), ident("jet_round"), op("(")};
        out.insert(out.end(), a.begin(), a.end());
        out.insert(out.end(), {op(")"), ident("AS"), ident("INTEGER"), op(")")});
        return out;
    }

    Expr combine(const Tok &o, const Expr &l, const Expr &r)
    {
        if (isOp(o, "+")) {
            // Two texts are joined with ||, which gives NULL if either side is NULL, as the Jet +
            // does.
            if (l.type == Ty::Text && r.type == Ty::Text)
                return {wrap(l.toks, "||", r.toks), Ty::Text};
            // At least one side is a number here, so 1 + '2' is an addition and gives 3.
            if ((l.type == Ty::Num || l.type == Ty::Text) && (r.type == Ty::Num || r.type == Ty::Text))
                return {wrap(l.toks, "+", r.toks), Ty::Num};
            // With a type unknown, or a literal NULL on one side, the decision is left to jet_add,
            // which sees the actual values.
            return {call("jet_add", l.toks, r.toks), Ty::Unknown};
        }
        // Unlike +, the & operator treats NULL as empty text, so || would not do.
        if (isOp(o, "&"))
            return {call("jet_cat", l.toks, r.toks), Ty::Text};
        if (isOp(o, "-") || isOp(o, "*"))
            return {wrap(l.toks, o.s == "-" ? "-" : "*", r.toks), Ty::Num};
        if (isOp(o, "/")) {
            // SQLite divides two integers without a fraction. With the left side cast to REAL, 7 /
            // 2 gives 3.5 and not 3.
            Toks left{ident("CAST"), op("(")};
            left.insert(left.end(), l.toks.begin(), l.toks.end());
            left.insert(left.end(), {ident("AS"), ident("REAL"), op(")")});
            return {wrap(left, "/", r.toks), Ty::Num};
        }
        if (isOp(o, "\\"))
            return {wrap(asInteger(l.toks), "/", asInteger(r.toks)), Ty::Num};
        if (isKw(o, "MOD"))
            return {wrap(asInteger(l.toks), "%", asInteger(r.toks)), Ty::Num};
        // What is left of the operators that binaryPrec knows is ^.
        return {call("jet_pow", l.toks, r.toks), Ty::Num};
    }

    // Precedence climbing: reads an operand, then takes operators as long as they bind at least as
    // tightly as minPrec. The index pos is shared with the callers and ends on the first unit that
    // was not used.
    Expr parseBinary(const std::vector<Unit> &seg, size_t &pos, int minPrec)
    {
        Expr left = parseUnary(seg, pos);
        while (pos < seg.size()) {
            int prec = binaryPrec(seg[pos]);
            if (prec < 0 || prec < minPrec)
                break;
            Tok o = seg[pos].tok;
            ++pos;
            // Asking for one level more on the right makes equal operators group from the left: 10
            // - 4 - 3 is read as (10 - 4) - 3.
            Expr right = parseBinary(seg, pos, prec + 1);
            left = combine(o, left, right);
        }
        return left;
    }

    // Counts the signs being parsed at the moment. A long row of signs recurses without any
    // bracket, so the check in exprPass does not limit it.
    int unaryDepth = 0;

    Expr parseUnary(const std::vector<Unit> &seg, size_t &pos)
    {
        if (pos < seg.size() && !seg[pos].group && (isOp(seg[pos].tok, "-") || isOp(seg[pos].tok, "+"))) {
            // The count is lowered in a destructor because the parser may leave by an exception,
            // and the same Impl goes on parsing other segments.
            struct Nest {
                int &d;
                explicit Nest(int &x) : d(x) { ++d; }
                ~Nest() { --d; }
            } nest(unaryDepth);
            if (unaryDepth > kMaxNesting)
                throw std::logic_error("signs nested too deep");
            const bool minus = isOp(seg[pos].tok, "-");
            ++pos;
            // A sign binds more loosely than ^ and tighter than the rest, so -2 ^ 2 is -(2 ^ 2),
            // that is -4. Level 6 takes in just the power.
            Expr e = parseBinary(seg, pos, 6);
            if (!minus)
                return e;
            Toks t{op("("), op("-")};
            t.insert(t.end(), e.toks.begin(), e.toks.end());
            t.push_back(op(")"));
            return {t, Ty::Num};
        }
        return parsePrimary(seg, pos);
    }

    // Reads one operand: a bracket group, a literal, a parameter, a call or a column. A
    // std::logic_error means the units are no expression; segment and typeOfSimple catch it.
    Expr parsePrimary(const std::vector<Unit> &seg, size_t &pos)
    {
        if (pos >= seg.size())
            throw std::logic_error("operand expected");
        const Unit &u = seg[pos];
        if (u.group) {
            ++pos;
            Toks t{op("(")};
            Ty ty = Ty::Unknown;
            bool simple = true;
            // A group without terminators is a plain sub-expression, and its type is passed
            // outwards, so ('a' + 'b') + 'c' is still text. Groups with commas, comparisons or a
            // subquery go through rewriteUnits and have no known type.
            for (const Unit &k : u.kids)
                if (isTerminator(k))
                    simple = false;
            if (simple && !u.kids.empty()) {
                Expr inner = segment(u.kids);
                t.insert(t.end(), inner.toks.begin(), inner.toks.end());
                ty = inner.type;
            } else {
                Toks inner = rewriteUnits(u.kids);
                t.insert(t.end(), inner.begin(), inner.end());
            }
            t.push_back(op(")"));
            return {t, ty};
        }
        const Tok &x = u.tok;
        switch (x.k) {
        case K::String: ++pos; return {{x}, Ty::Text};
        case K::Number: ++pos; return {{x}, Ty::Num};
        case K::Param: ++pos; return {{x}, Ty::Unknown};
        case K::Op:
            // A star standing alone is the column list of SELECT * or the argument of COUNT(*);
            // anywhere else it is a multiplication without a left operand.
            if (x.s == "*" && seg.size() == 1) {
                ++pos;
                return {{x}, Ty::Unknown};
            }
            throw std::logic_error("operand expected");
        case K::Ident:
        case K::QIdent: break;
        }
        if (isKw(x, "NULL")) {
            ++pos;
            return {{x}, Ty::Null};
        }
        // function call (a table name before its column list is none)
        if (x.k == K::Ident && x.ref < 0 && pos + 1 < seg.size() && seg[pos + 1].group) {
            // An unknown function is reported here by name, before anything has been executed.
            if (!knownFunctions().contains(x.s.toLower()))
                untranslatable(QStringLiteral("函数 %1").arg(x.s), sql);
            const std::vector<Unit> &args = seg[pos + 1].kids;
            pos += 2;
            std::vector<std::vector<Unit>> parts(1);
            for (const Unit &a : args) {
                if (!a.group && isOp(a.tok, ",")) {
                    parts.emplace_back();
                    continue;
                }
                parts.back().push_back(a);
            }
            Toks t{x, op("(")};
            std::vector<Ty> types;
            for (size_t k = 0; k < parts.size(); ++k) {
                if (k)
                    t.push_back(op(","));
                // Arguments may contain comparisons, as the condition of iif does, so each is
                // rewritten as a full list of segments. Its type is worked out separately and only
                // where no terminator occurs.
                Toks p = rewriteUnits(parts[k]);
                t.insert(t.end(), p.begin(), p.end());
                bool simple = true;
                for (const Unit &a : parts[k])
                    if (isTerminator(a))
                        simple = false;
                types.push_back(simple && !parts[k].empty() ? typeOfSimple(parts[k]) : Ty::Unknown);
            }
            t.push_back(op(")"));
            const QString fn = x.s.toLower();
            Ty ty = functionTypes().value(fn, Ty::Unknown);
            // Finds the type shared by the arguments from a given position on. NULL adapts to the
            // others, so iif(c, 1, NULL) is a number; text beside a number gives Unknown, and so
            // do arguments that are all NULL.
            auto same = [&](size_t from) {
                Ty r = Ty::Null;
                for (size_t k = from; k < types.size(); ++k) {
                    if (types[k] == Ty::Null)
                        continue;
                    if (r == Ty::Null)
                        r = types[k];
                    else if (r != types[k])
                        return Ty::Unknown;
                }
                return r == Ty::Null ? Ty::Unknown : r;
            };
            if (fn == "max" || fn == "min" || fn == "nz" || fn == "coalesce" || fn == "ifnull")
                ty = same(0);
            else if (fn == "iif")
                ty = same(1);
            return {t, ty};
        }
        // [qualifier.]column
        Toks t{x};
        QString qualifier, column = x.s;
        ++pos;
        while (pos + 1 < seg.size() && !seg[pos].group && isOp(seg[pos].tok, ".") && !seg[pos + 1].group &&
               (isName(seg[pos + 1].tok) || isOp(seg[pos + 1].tok, "*"))) {
            // Moves along the dots so that the last two names remain: in s.t.c the qualifier is t
            // and the column c.
            qualifier = column;
            column = seg[pos + 1].tok.s;
            t.push_back(seg[pos].tok);
            t.push_back(seg[pos + 1].tok);
            pos += 2;
        }
        return {t, columnType(qualifier, column)};
    }

    // Parses again just to learn the type and throws the tokens away. A failure gives Unknown,
    // since the rewriting of the same units has dealt with it already.
    Ty typeOfSimple(const std::vector<Unit> &seg)
    {
        size_t pos = 0;
        try {
            Expr e = parseBinary(seg, pos, 0);
            return pos == seg.size() ? e.type : Ty::Unknown;
        } catch (const std::logic_error &) {
            return Ty::Unknown;
        }
    }

    Toks exprPass(const Toks &t)
    {
        size_t i = 0;
        int depth = 0;
        // Counted over the flat token list in advance, because building the units and parsing them
        // both recurse once per bracket level.
        for (size_t k = i; k < t.size(); ++k)
            if (isOp(t[k], "(") && ++depth > kMaxNesting)
                untranslatable(QStringLiteral("括号嵌套超过 %1 层").arg(kMaxNesting), sql);
            else if (isOp(t[k], ")"))
                --depth;
        std::vector<Unit> units = buildUnits(t, i, false);
        return rewriteUnits(units);
    }

    // The order of the passes is fixed. Table references need the literals settled, the statement
    // passes need the marked references, and the expression pass comes last because it needs
    // column types and changes the tokens the others search for.
    Translation translateOne(const QString &statement)
    {
        sql = statement;
        refs.clear();
        Translation tr;
        Toks t = tokenize(statement);
        // Semicolons at the end are dropped. One in the middle means several statements, which
        // splitStatements has to separate first.
        while (!t.empty() && isOp(t.back(), ";"))
            t.pop_back();
        if (t.empty())
            throw DbError(QStringLiteral("语句为空"), statement);
        for (const Tok &x : t)
            if (isOp(x, ";"))
                throw DbError(QStringLiteral("一次只能翻译一条语句"), statement);
        rejectUnsupported(t);
        t = literalPass(t);
        t = tablePass(t);
        // Copied, not referenced, because t is replaced in the branches below.
        const Tok head = t.front();
        if (isKw(head, "SELECT")) {
            bool into = false;
            // Columns are named before INTO is handled, so the new table gets Expr1000 and the
            // like as its column names.
            t = nameExpressions(topPass(t));
            t = selectIntoPass(t, into);
            t = exprPass(t);
            tr.returnsRows = !into;
            tr.statements << toSql(t);
            if (into) {
                // After CREATE and TABLE the third token is the first of the target. The search
                // below looks for the AS that belongs to no reference, since an AS inside the
                // target's own tokens would be an alias.
                const int refId = t[2].ref;
                for (size_t k = 2; k < t.size(); ++k)
                    if (t[k].ref < 0 && isKw(t[k], "AS")) {
                        tr.intoSelect = toSql(Toks(t.begin() + long(k) + 1, t.end()));
                        break;
                    }
                if (refId >= 0) {
                    tr.intoSchema = refs[size_t(refId)].schema;
                    tr.intoTable = refs[size_t(refId)].name;
                }
            }
        } else if (isKw(head, "INSERT")) {
            t = exprPass(topPass(t));
            tr.statements << toSql(t);
        } else if (isKw(head, "UPDATE")) {
            t = exprPass(updatePass(t));
            tr.statements << toSql(t);
            if (rowByRowTarget >= 0) {
                Toks target = refTokens(rowByRowTarget, false);
                // Ascending rowids stand for the table order in which the rows are to be updated.
                tr.rowOrder = "SELECT rowid FROM " + toSql(target) + " ORDER BY rowid";
            }
        } else if (isKw(head, "DELETE")) {
            t = exprPass(deletePass(topPass(t)));
            tr.statements << toSql(t);
        } else if (isKw(head, "CREATE") && t.size() > 1 && isKw(t[1], "TABLE")) {
            // Column definitions do not go through the expression pass.
            tr.statements << toSql(createTablePass(t));
        } else if (isKw(head, "CREATE") && t.size() > 2 && (isKw(t[1], "INDEX") || isKw(t[2], "INDEX"))) {
            tr.statements << toSql(indexPass(t, false));
        } else if (isKw(head, "CREATE") && t.size() > 1 && isKw(t[1], "VIEW")) {
            tr.statements << toSql(exprPass(topPass(t)));
        } else if (isKw(head, "ALTER") && t.size() > 1 && isKw(t[1], "TABLE")) {
            tr.statements << alterPass(t);
        } else if (isKw(head, "DROP") && t.size() > 1 && isKw(t[1], "INDEX")) {
            tr.statements << toSql(indexPass(t, true));
        } else if (isKw(head, "DROP") && t.size() > 1 && (isKw(t[1], "TABLE") || isKw(t[1], "VIEW"))) {
            tr.statements << toSql(t);
        } else {
            untranslatable(QStringLiteral("%1 语句").arg(head.s.toUpper()), statement);
        }
        tr.attachments = attachments;
        return tr;
    }
};

Translator::Translator(Database *db, Context context) : m_db(db), m_context(std::move(context)) {}

// A new Impl for every call keeps references, cached columns and attachments of one statement out
// of the next.
Translation Translator::translate(const QString &jetSql)
{
    Impl impl{m_db, m_context, {}, {}, {}, {}, -1};
    return impl.translateOne(jetSql);
}

// Cuts a script at semicolons that stand outside quotes, brackets and date marks, and drops empty
// pieces. "a; 'x;y';" gives two statements.
QStringList Translator::splitStatements(const QString &jetSql)
{
    QStringList out;
    QString current;
    QChar quote;
    for (QChar c : jetSql) {
        if (!quote.isNull()) {
            current += c;
            // A doubled quote inside a string closes it and opens it again at once, which gives
            // the same cuts as reading it properly.
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == '\'' || c == '"' || c == '#' || c == '[' || c == '`') {
            quote = c == '[' ? QChar(']') : c;
            current += c;
        } else if (c == ';') {
            if (!current.trimmed().isEmpty())
                out << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.trimmed().isEmpty())
        out << current.trimmed();
    return out;
}

// Has to be called between translation and preparing the SQL, as SQLite resolves schema names when
// it prepares a statement.
void attachFor(Database &db, const Translation &t)
{
    for (const auto &a : t.attachments)
        if (!db.isAttached(a.first)) {
            // Autocommit is off while a transaction is open, and SQLite does not attach a database
            // then. The check gives the reason in plain words before SQLite fails.
            if (!sqlite3_get_autocommit(db.handle()))
                throw DbError(QStringLiteral("事务进行中不能连接数据库 %1，请在事务外执行该语句").arg(a.second));
            db.attach(a.second, a.first);
        }
}

namespace {

// A failure of the translated form names the statement as it was written,
// followed by what ran.
[[noreturn]] void rethrow(const DbError &e, const QString &jetSql, const QString &sqlite)
{
    QString statement = jetSql;
    // The executed form is added only if it differs in more than white space.
    if (!sqlite.isEmpty() && sqlite.simplified() != jetSql.simplified())
        statement += QStringLiteral("\n（执行时为：%1）").arg(sqlite);
    throw DbError(e.message(), statement, e.code());
}

// SELECT … INTO as CREATE TABLE with the SELECT's column names and declared
// types (text without letter case), then INSERT … SELECT, in one transaction.
int selectInto(Database &db, const Translation &t, const QVariantList &params, QString &current)
{
    const QString table = (t.intoSchema.isEmpty() ? QString() : quoteIdentifier(t.intoSchema) + '.') +
                          quoteIdentifier(t.intoTable);
    QStringList defs;
    {
        // The SELECT is prepared only to read its column names and types and is not stepped. The
        // block ends its life before the table is created. Assigning to current inside the call
        // records which SQL was running, for the error message in exec.
        Statement probe = db.prepare(current = t.intoSelect);
        QSet<QString> used;
        for (int i = 0; i < probe.columnCount(); ++i) {
            QString name = probe.columnName(i);
            QString unique = name;
            // Column names must be unique without regard to letter case. A repeated one gets a
            // number: a, a, A become a, a:1, A:2.
            for (int k = 1; used.contains(unique.toLower()); ++k)
                unique = name + ':' + QString::number(k);
            used.insert(unique.toLower());
            // SQLite knows a declared type only for a result that comes straight from a table
            // column. For an expression the pointer is null, and the column is created without a
            // type.
            const char *decl = sqlite3_column_decltype(probe.handle(), i);
            QString type = decl ? QString::fromUtf8(decl) : QString();
            if (typeOfDeclared(type) == Ty::Text)
                type = "TEXT COLLATE NOCASE";
            defs << (quoteIdentifier(unique) + (type.isEmpty() ? QString() : ' ' + type));
        }
    }
    Transaction tx(db);
    db.exec(current = QStringLiteral("CREATE TABLE %1 (%2)").arg(table, defs.join(", ")));
    // The parameters belong to the SELECT, so they are bound here and not for CREATE TABLE. The
    // count returned is that of the inserted rows.
    const int rows = db.execute(current = QStringLiteral("INSERT INTO %1 %2").arg(table, t.intoSelect), params);
    tx.commit();
    return rows;
}

int updateRowByRow(Database &db, const Translation &t, const QVariantList &params, QString &current)
{
    // The rowids are read completely before the first change, so the updates cannot disturb the
    // reading.
    QVector<qint64> order;
    {
        Statement ids = db.prepare(current = t.rowOrder);
        while (ids.next())
            order << ids.integer(0);
    }
    Transaction tx(db);
    Statement st = db.prepare(current = t.statements.front());
    const int slot = sqlite3_bind_parameter_index(st.handle(), ":jet_rowid");
    int changed = 0;
    for (qint64 id : order) {
        // One prepared statement serves all rows, so it has to be reset before new values are
        // bound. The rowid is bound after the caller's parameters, which keeps bindAll from
        // overwriting its slot.
        st.reset();
        st.bindAll(params);
        sqlite3_bind_int64(st.handle(), slot, id);
        changed += st.run();
    }
    tx.commit();
    return changed;
}

} // namespace

// Translates, attaches, and then picks one of four ways: SELECT INTO, the row-by-row update, a
// single statement, or several in one transaction. The result is the number of rows changed; with
// several statements it is that of the last one.
int exec(Database &db, const QString &jetSql, const QVariantList &params, const Context &context)
{
    Translation t = Translator(&db, context).translate(jetSql);
    attachFor(db, t);
    // Holds the SQL that ran last, so the handler below can show it beside the original text.
    QString current;
    try {
        if (!t.intoTable.isEmpty() && !t.intoSelect.isEmpty())
            return selectInto(db, t, params, current);
        if (!t.rowOrder.isEmpty())
            return updateRowByRow(db, t, params, current);
        if (t.statements.size() == 1)
            return db.execute(current = t.statements.front(), params);
        Transaction tx(db);
        int changed = 0;
        for (const QString &s : t.statements)
            changed = db.execute(current = s, params);
        tx.commit();
        return changed;
    } catch (const DbError &e) {
        rethrow(e, jetSql, current);
    }
}

Statement prepare(Database &db, const QString &jetSql, const Context &context)
{
    Translation t = Translator(&db, context).translate(jetSql);
    // A cursor belongs to one statement, so an ALTER TABLE that was split into several is refused
    // before any database is attached.
    if (t.statements.size() != 1)
        throw DbError(QStringLiteral("该语句翻译为多条语句，不能作为查询打开"), jetSql);
    attachFor(db, t);
    try {
        return db.prepare(t.statements.front());
    } catch (const DbError &e) {
        rethrow(e, jetSql, t.statements.front());
    }
}

// Reads the whole result into memory; for a large one, stepping through the statement from prepare
// avoids that.
QVector<QVariantList> rows(Database &db, const QString &jetSql, const QVariantList &params, const Context &context)
{
    Statement st = prepare(db, jetSql, context);
    st.bindAll(params);
    QVector<QVariantList> out;
    while (st.next())
        out.push_back(st.row());
    return out;
}

// Takes the first column of the first row. Without a row the result is an invalid QVariant.
QVariant scalar(Database &db, const QString &jetSql, const QVariantList &params, const Context &context)
{
    Statement st = prepare(db, jetSql, context);
    st.bindAll(params);
    return st.next() ? st.value(0) : QVariant();
}

} // namespace ad::db::jet
