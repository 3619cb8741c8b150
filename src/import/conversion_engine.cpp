#include "import/conversion_engine.h"
#include "platform/db/wal_checkpointer.h"

#include "app/books_generation.h"
#include "app/voucher_key_index.h"
#include "import/import_schema.h"

#include "platform/db/database_files.h"
#include "platform/db/schema.h"
#include "platform/sources/data_source.h"
#include "platform/sys/vector_state.h"

#include <QSet>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <sqlite3.h>

namespace ad::import {

namespace {

const QString kCustom = QStringLiteral("自定义");

struct TableFailure {
    QString status;
    QString message;
};

// Text its code page does not read, in a field that makes a key: `into`
// names the target field it is taken into, or none for a condition.
TableFailure unreadableKey(const QString &place, const QString &field, const QString &text, const QString &into)
{
    return {status::failed,
            QStringLiteral("%1的字段“%2”含有按文件编码无法识别的字节（读作“%3”）：%4不能这样转换，未转换")
                .arg(place, field, text,
                     into.isEmpty() ? QStringLiteral("取值条件") : QStringLiteral("“%1”").arg(into))};
}

// A target date field's value that names no day: the voucher dated
// 20231399 would stand in PZK and in no month of the ledger.
TableFailure notADate(const QString &place, const QString &field, QString value, const DateLayout &layout,
                      const QString &into)
{
    value.replace(QChar(0), QChar::ReplacementCharacter);
    return {status::failed, QStringLiteral("%1的字段“%2”的值“%3”不是日期（格式 %4%5）：“%6”不能这样转换，未转换")
                                .arg(place, field, value, layout.format,
                                     layout.hasSeparator() ? QStringLiteral("，分隔符“%1”").arg(layout.separator)
                                                           : QString(),
                                     into)};
}

// Voucher lines whose date is empty (blank, 00000000): converted as they
// are, and named, since no month of the ledger takes them.
struct EmptyDates {
    qint64 count = 0;
    QStringList places;
    void add(const QString &place)
    {
        if (++count <= 5)
            places << place;
    }
    QString note(const QString &field) const
    {
        if (count == 0)
            return {};
        return QStringLiteral("“%1”有 %2 行为空（空白或 00000000），已按空日期转换，这些凭证行不计入任何月份：%3%4")
            .arg(field)
            .arg(count)
            .arg(places.join(QStringLiteral("，")), count > places.size() ? QStringLiteral("等") : QString());
    }
};

// The voucher's date, which the ledger sorts lines into months by.
bool isVoucherDate(const QString &table, const QString &column)
{
    return table.compare(QLatin1String("PZK"), Qt::CaseInsensitive) == 0
        && column.compare(QLatin1String("PZRQ"), Qt::CaseInsensitive) == 0;
}

// A NUL inside a value is no text, as a byte its code page does not read:
// marked the same way, unless the field's bytes below 20 are digits.
bool markNul(QVariant &v)
{
    if (v.typeId() != QMetaType::QString)
        return false;
    QString *s = static_cast<QString *>(v.data());
    if (!s->contains(QChar(0)))
        return false;
    s->replace(QChar(0), QChar::ReplacementCharacter);
    return true;
}

// A table the template converts from must hold rows: converting nothing
// would empty the project's table.
TableFailure emptyMainTable(const QString &target, const QString &client)
{
    return {status::failed, QStringLiteral("%1所对客户库“%2”没有记录").arg(target, client)};
}

QString q(const QString &name)
{
    return db::quoteIdentifier(name);
}

QString columnType(const TargetField &f)
{
    switch (f.typeCode) {
    case 1:
    case 7: return QStringLiteral("VARCHAR(%1)").arg(qMax(f.length, 1));
    case 2:
    case 5: return QStringLiteral("REAL");  // money: summed and compared as numbers
    case 3: return QStringLiteral("VARCHAR(12)");
    case 4: return QStringLiteral("INTEGER");
    case 6: return QStringLiteral("TEXT");
    default: return {};
    }
}

QString copyColumnType(int kind)
{
    switch (kind) {
    case KindInteger: return QStringLiteral("INTEGER");
    case KindNumber: return QStringLiteral("REAL");
    default: return QStringLiteral("TEXT");
    }
}

// UTF-16 to UTF-8 into a buffer that keeps its capacity from row to row.
void encodeUtf8(const QString &s, std::string &out)
{
    const char16_t *p = reinterpret_cast<const char16_t *>(s.utf16());
    const char16_t *end = p + s.size();
    out.resize(size_t(s.size()) * 3);
    char *o = out.data();
    for (; p < end; ++p) {
        char32_t c = *p;
        if (c < 0x80) {
            *o++ = char(c);
            continue;
        }
        if (c >= 0xD800 && c < 0xDC00 && p + 1 < end && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            *o++ = char(0xE0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
        } else {
            *o++ = char(0xF0 | (c >> 18));
            *o++ = char(0x80 | ((c >> 12) & 0x3F));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
        }
        *o++ = char(0x80 | (c & 0x3F));
    }
    out.resize(size_t(o - out.data()));
}

// Binds a value; text is encoded into `buffer`, which must live until the step.
void bindOut(sqlite3_stmt *stmt, int index, const OutValue &v, std::string &buffer)
{
    switch (v.kind) {
    case OutValue::Null: sqlite3_bind_null(stmt, index); break;
    case OutValue::Real: sqlite3_bind_double(stmt, index, v.real); break;
    case OutValue::Integer: sqlite3_bind_int64(stmt, index, v.integer); break;
    case OutValue::Text:
        encodeUtf8(v.text, buffer);
        sqlite3_bind_text(stmt, index, buffer.data(), int(buffer.size()), SQLITE_STATIC);
        break;
    }
}

void bindPlain(sqlite3_stmt *stmt, int index, const PlainValue &v, const std::string &utf8)
{
    switch (v.kind) {
    case OutValue::Null: sqlite3_bind_null(stmt, index); break;
    case OutValue::Real: sqlite3_bind_double(stmt, index, v.real); break;
    case OutValue::Integer: sqlite3_bind_int64(stmt, index, v.integer); break;
    case OutValue::Text: sqlite3_bind_text(stmt, index, utf8.data(), int(utf8.size()), SQLITE_STATIC); break;
    }
}

void step(db::Database &db, sqlite3_stmt *stmt)
{
    sys::clearUpperVectorState();
    int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        throw db::DbError(QStringLiteral("写入目标表失败：%1").arg(QString::fromUtf8(sqlite3_errmsg(db.handle()))),
                          QString::fromUtf8(sqlite3_sql(stmt)), rc);
}

// Rows of a target written many to one INSERT: a statement per row spends
// about as long starting and finishing as inserting. Rows are kept in
// slots until a batch is full; the rest go one by one at flush().
class BatchedInsert {
public:
    BatchedInsert(db::Database &db, const QString &table, const QStringList &columns)
        : m_db(db),
          m_columns(int(columns.size())),
          m_rows(qBound(1, 32766 / m_columns, 50)),
          m_one(db.prepare(sql(table, columns, 1))),
          m_many(db.prepare(sql(table, columns, m_rows))),
          m_values(size_t(m_rows * m_columns)),
          m_texts(size_t(m_rows * m_columns))
    {
    }
    // The next row's value of a column, and the buffer its text is written to.
    PlainValue &value(int column) { return m_values[slot(column)]; }
    std::string &text(int column) { return m_texts[slot(column)]; }
    void set(int column, const OutValue &v)
    {
        PlainValue &p = value(column);
        p.kind = v.kind;
        p.real = v.real;
        p.integer = v.integer;
        if (v.kind == OutValue::Text)
            encodeUtf8(v.text, text(column));
    }
    // Keeps the row filled in; writes the batch when it is full.
    void addRow()
    {
        if (++m_filled < m_rows)
            return;
        bindRows(m_many.handle(), 0, m_rows);
        step(m_db, m_many.handle());
        m_filled = 0;
    }
    void flush()
    {
        for (int r = 0; r < m_filled; ++r) {
            bindRows(m_one.handle(), r, 1);
            step(m_db, m_one.handle());
        }
        m_filled = 0;
    }

private:
    static QString sql(const QString &table, const QStringList &columns, int rows)
    {
        const QString marks = "(" + QStringList(columns.size(), QStringLiteral("?")).join(", ") + ")";
        return "INSERT INTO " + table + " (" + columns.join(", ") + ") VALUES " + QStringList(rows, marks).join(", ");
    }
    size_t slot(int column) const { return size_t(m_filled * m_columns + column); }
    void bindRows(sqlite3_stmt *stmt, int first, int count)
    {
        for (int r = 0; r < count; ++r)
            for (int c = 0; c < m_columns; ++c) {
                const size_t at = size_t((first + r) * m_columns + c);
                bindPlain(stmt, r * m_columns + c + 1, m_values[at], m_texts[at]);
            }
    }

    db::Database &m_db;
    int m_columns;
    int m_rows;
    int m_filled = 0;
    db::Statement m_one, m_many;
    std::vector<PlainValue> m_values;
    std::vector<std::string> m_texts;
};

// The text a client value shows: REAL without a needless ".0", NULL as ''.
QString sqlValueText(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return {};
    case SQLITE_INTEGER: return QString::number(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return QString::number(sqlite3_value_double(v), 'g', 15);
    default:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    }
}

void resultText(sqlite3_context *ctx, const QString &s)
{
    QByteArray b = s.toUtf8();
    sqlite3_result_text(ctx, b.constData(), b.size(), SQLITE_TRANSIENT);
}

void fnText(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    resultText(ctx, sqlValueText(argv[0]));
}

void fnDigits(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    resultText(ctx, turnDigits(sqlValueText(argv[0])));
}

void fnDate(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    QString s = trimControl(sqlValueText(argv[0]));
    if (s.isEmpty()) {
        sqlite3_result_null(ctx);
        return;
    }
    const DateLayout layout = DateLayout::from(sqlValueText(argv[1]), sqlValueText(argv[2]));
    s = trimControl(rewriteDate(s, layout));
    if (s.isEmpty() || isZeroDate(s))
        return sqlite3_result_null(ctx);
    // A value taken from another client table that names no day stops the
    // table, as one of the main table does.
    if (!isDay(s, layout)) {
        const QByteArray why = QStringLiteral("取值客户库中的值“%1”不是日期（格式 %2）").arg(s, layout.format).toUtf8();
        return sqlite3_result_error(ctx, why.constData(), int(why.size()));
    }
    resultText(ctx, s);
}

// Functions of the straight copy. Each gives what the row-by-row path
// gives for the values it knows and fails on any other, so that the table
// is then converted row by row. A value that needs nothing done comes back
// as it is after one look at its bytes: the copy reads each column once.
const char kNotStraight[] = "ad: not a straight copy";

// U+FFFD stands where a reader met bytes its code page does not read.
bool holdsUnreadable(const QVariant &v)
{
    return v.typeId() == QMetaType::QString
        && static_cast<const QString *>(v.constData())->contains(QChar::ReplacementCharacter);
}

bool holdsUnreadable(const std::string &utf8)
{
    for (size_t at = utf8.find('\xEF'); at != std::string::npos; at = utf8.find('\xEF', at + 1))
        if (utf8.compare(at, 3, "\xEF\xBF\xBD") == 0)
            return true;
    return false;
}

// Valid UTF-8 without a byte-order mark: decoded and encoded again it is the
// same. Runs over every text value of the copy, so ASCII goes eight bytes at
// a time and the three-byte sequences of Chinese text without a loop.
bool plainUtf8(const unsigned char *p, int n)
{
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return false;
    int i = 0;
    while (i < n) {
        // eight bytes of ASCII at a time, none of them NUL
        for (std::uint64_t w; i + 8 <= n && (std::memcpy(&w, p + i, 8), (w & 0x8080808080808080ULL) == 0)
             && ((w - 0x0101010101010101ULL) & ~w & 0x8080808080808080ULL) == 0;)
            i += 8;
        if (i >= n)
            break;
        const unsigned c = p[i];
        if (c == 0) {
            return false;  // a NUL: no text, which the row-by-row path judges
        } else if (c < 0x80) {
            ++i;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (i + 2 >= n)
                return false;
            const unsigned c1 = p[i + 1], c2 = p[i + 2];
            // no overlong forms, no surrogates
            if ((c1 & 0xC0) != 0x80 || (c2 & 0xC0) != 0x80 || (c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0))
                return false;
            // U+FFFD: a value that was not text where it came from, which
            // the row-by-row path names
            if (c == 0xEF && c1 == 0xBF && c2 == 0xBD)
                return false;
            i += 3;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (i + 1 >= n || (p[i + 1] & 0xC0) != 0x80)
                return false;
            i += 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (i + 3 >= n)
                return false;
            const unsigned c1 = p[i + 1];
            // nothing overlong, nothing above U+10FFFF
            if ((c1 & 0xC0) != 0x80 || (p[i + 2] & 0xC0) != 0x80 || (p[i + 3] & 0xC0) != 0x80 || (c == 0xF0 && c1 < 0x90)
                || (c == 0xF4 && c1 >= 0x90))
                return false;
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

void notStraight(sqlite3_context *ctx)
{
    sqlite3_result_error(ctx, kNotStraight, -1);
}

// Text: blanks and control characters trimmed, empty as NULL.
void fnCopyText(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_value *v = argv[0];
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    if (type != SQLITE_TEXT && type != SQLITE_INTEGER)
        return notStraight(ctx);
    const auto *p = sqlite3_value_text(v);
    int n = sqlite3_value_bytes(v);
    if (type == SQLITE_TEXT && !plainUtf8(p, n))
        return notStraight(ctx);
    int b = 0;
    while (b < n && p[b] <= 0x20)
        ++b;
    while (n > b && p[n - 1] <= 0x20)
        --n;
    if (n == b)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_text(ctx, reinterpret_cast<const char *>(p + b), n - b, SQLITE_TRANSIENT);
}

// Money: rounded to cents, NULL as 0.
void fnCopyMoney(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    double sum = 0;
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: break;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: sum += sqlite3_value_double(argv[0]); break;
    default: return notStraight(ctx);
    }
    sqlite3_result_double(ctx, std::round(sum * 100.0) / 100.0);
}

void fnCopyInteger(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: sqlite3_result_int64(ctx, 0); return;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: sqlite3_result_int64(ctx, qint64(std::llround(sqlite3_value_double(argv[0])))); return;
    default: notStraight(ctx);
    }
}

// The date the copy makes of a client value (valid UTF-8): empty for NULL.
QString copiedDate(const unsigned char *p, int n, const DateLayout &layout)
{
    QString s = QString::fromUtf8(reinterpret_cast<const char *>(p), n);
    if (s.size() == 1)
        s.prepend(QLatin1Char('0'));
    s = trimControl(s);
    if (!s.isEmpty())
        s = trimControl(rewriteDate(s, layout));
    return s;
}

// A table's date layout, the user data of its date function.
struct CopyDates {
    DateLayout layout;
    bool eightDigits = false;  // yyyymmdd without separator: eight digits of a day stay as they are
    bool required = false;     // the voucher's date, whose absence the row-by-row path names
};

// The kind a straight copy checks the voucher's date as.
constexpr int kVoucherDateKind = -3;

// Dates rewritten by the table's layout.
void fnCopyDate(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3_value *v = argv[0];
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL && !static_cast<const CopyDates *>(sqlite3_user_data(ctx))->required)
        return sqlite3_result_null(ctx);
    if (type != SQLITE_INTEGER && type != SQLITE_TEXT)
        return notStraight(ctx);
    const auto *p = sqlite3_value_text(v);
    const int n = sqlite3_value_bytes(v);
    const auto &dates = *static_cast<const CopyDates *>(sqlite3_user_data(ctx));
    if (dates.eightDigits && n == 8 && isDay(reinterpret_cast<const char *>(p), 8, true))
        return sqlite3_result_text(ctx, reinterpret_cast<const char *>(p), n, SQLITE_TRANSIENT);
    if (type == SQLITE_TEXT && !plainUtf8(p, n))
        return notStraight(ctx);
    const QString s = copiedDate(p, n, dates.layout);
    // No day, or none given: the row-by-row path refuses or names it.
    if ((s.isEmpty() && dates.required) || isZeroDate(s) || (!s.isEmpty() && !isDay(s, dates.layout)))
        return notStraight(ctx);
    if (s.isEmpty())
        return sqlite3_result_null(ctx);
    const QByteArray b = s.toUtf8();
    sqlite3_result_text(ctx, b.constData(), b.size(), SQLITE_TRANSIENT);
}

void registerCopyFunctions(sqlite3 *h, const CopyDates &dates)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(h, "ad_copy_text", 1, flags, nullptr, fnCopyText, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(h, "ad_copy_money", 1, flags, nullptr, fnCopyMoney, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(h, "ad_copy_integer", 1, flags, nullptr, fnCopyInteger, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(h, "ad_copy_date", 1, flags, new CopyDates(dates), fnCopyDate, nullptr, nullptr,
                               [](void *p) { delete static_cast<CopyDates *>(p); });
    CopyDates required = dates;
    required.required = true;
    sqlite3_create_function_v2(h, "ad_copy_voucher_date", 1, flags, new CopyDates(required), fnCopyDate, nullptr,
                               nullptr, [](void *p) { delete static_cast<CopyDates *>(p); });
}

// One client table read into a target: its cursor and where each catalogue
// field of the main table lies in it.
struct SourceReader {
    QString name;
    QVector<int> map;  // catalogue position → column of this table, -1 absent
    // The cursor opened to check the fields, read by the first pass: a
    // client file is opened once.
    std::shared_ptr<ClientCursor> opened;
};

// A lookup item's SQL term with its "替换" rules (never a constant's, whose
// term is itself a parameter).
QString withReplacements(const QString &term, const ValueItem &item, QVariantList &params)
{
    if (item.replacements.isEmpty() || item.isConstant())
        return term;
    QString out = "CASE TRIM(ad_text(" + term + "))";
    for (const auto &[from, to] : item.replacements) {
        out += " WHEN ? THEN ?";
        params << from.trimmed() << to;
    }
    return out + " ELSE " + term + " END";
}

// Vouchers whose debits and credits differ: how many, and the first few in
// key order (date, number, type, difference).
struct Unbalanced {
    static constexpr int kShown = 10;
    qint64 count = 0;
    QVector<QVariantList> first;

    void add(QVariantList voucher)
    {
        if (++count <= kShown)
            first << std::move(voucher);
    }
    QString note() const
    {
        if (count == 0)
            return {};
        QStringList shown;
        for (const auto &v : first) {
            const QString kind = v[2].toString().trimmed();
            shown << QStringLiteral("%1 %2第 %3 号，借方减贷方差额 %4")
                         .arg(v[0].toString(), kind.isEmpty() ? QString() : kind + " ", v[1].toString())
                         .arg(v[3].toDouble(), 0, 'f', 2);
        }
        return QStringLiteral("有 %1 张凭证借贷不平：%2%3，请核对客户数据")
            .arg(count)
            .arg(shown.join(QStringLiteral("；")), count > kShown ? QStringLiteral("等") : QString());
    }
};

// A cut or misread amount leaves its voucher unbalanced, which the run's
// summary then names. Grouped by date, number and type along the
// vouchers' key index.
Unbalanced unbalancedVouchers(db::Database &db)
{
    Unbalanced out;
    QStringList have;
    for (const QString &c : db.columns("PZK"))
        have << c.toUpper();
    for (const char *c : {"PZRQ", "PZBH", "JFJE", "DFJE"})
        if (!have.contains(QLatin1String(c)))
            return out;
    const QString type = have.contains("PZLX") ? QStringLiteral("PZLX") : QStringLiteral("NULL");
    db::Statement st = db.prepare("SELECT PZRQ, PZBH, " + type + ", round(total(JFJE) - total(DFJE), 2) AS d FROM main.PZK"
                                  " GROUP BY PZRQ, length(PZBH), PZBH, " + type + " HAVING abs(d) >= 0.005");
    while (st.next())
        out.add(st.row());
    return out;
}

// One key column of a voucher line, as SQLite orders and groups it.
struct KeyValue {
    int type = SQLITE_NULL;
    qint64 integer = 0;
    std::string bytes;  // reused from line to line

    // False for a real number, which this order does not compare.
    bool read(sqlite3_stmt *st, int i)
    {
        type = sqlite3_column_type(st, i);
        if (type == SQLITE_INTEGER)
            integer = sqlite3_column_int64(st, i);
        else if (type == SQLITE_TEXT || type == SQLITE_BLOB)
            bytes.assign(static_cast<const char *>(sqlite3_column_blob(st, i)), size_t(sqlite3_column_bytes(st, i)));
        return type != SQLITE_FLOAT;
    }
    // NULL, numbers, text, blobs; text and blobs by their bytes, as the
    // columns' own BINARY collation compares them.
    int compare(const KeyValue &o) const
    {
        const auto rank = [](int t) { return t == SQLITE_NULL ? 0 : t == SQLITE_INTEGER ? 1 : t == SQLITE_TEXT ? 2 : 3; };
        if (rank(type) != rank(o.type))
            return rank(type) < rank(o.type) ? -1 : 1;
        if (type == SQLITE_NULL)
            return 0;
        if (type == SQLITE_INTEGER)
            return integer < o.integer ? -1 : integer > o.integer;
        const int c = bytes.compare(o.bytes);
        return c < 0 ? -1 : c > 0;
    }
    QVariant shown() const
    {
        return type == SQLITE_NULL      ? QVariant()
            : type == SQLITE_INTEGER    ? QVariant(integer)
                                        : QVariant(QString::fromStdString(bytes));
    }
};

// The same grouping made in one pass over lines that come voucher by
// voucher in key order, as exports list them: each voucher summed in the
// order of its lines, as total() sums it along the index. A line whose key
// is below the one before ends it: the lines are not in that order.
// Columns: date, length(number), number, type, debit, credit.
class VoucherTally {
public:
    // False once the lines leave key order (or a key is a real number).
    bool add(sqlite3_stmt *st)
    {
        for (int i = 0; i < 4; ++i)
            if (!m_next[i].read(st, i))
                return false;
        int order = 0;
        for (int i = 0; i < 4 && order == 0; ++i)
            order = m_next[i].compare(m_key[i]);
        if (order < 0 && m_any)
            return false;
        if (order != 0 || !m_any) {
            close();
            std::swap(m_key, m_next);
            m_debit = m_credit = 0;
            m_any = true;
        }
        // as total(): NULL passed over, anything else as its number
        if (sqlite3_column_type(st, 4) != SQLITE_NULL)
            m_debit += sqlite3_column_double(st, 4);
        if (sqlite3_column_type(st, 5) != SQLITE_NULL)
            m_credit += sqlite3_column_double(st, 5);
        return true;
    }
    Unbalanced finish()
    {
        close();
        m_any = false;
        return std::move(m_out);
    }

private:
    void close()
    {
        if (!m_any)
            return;
        // round(…, 2) of the difference, as the grouping query gives it
        const double d = std::round((m_debit - m_credit) * 100.0) / 100.0;
        if (std::abs(d) >= 0.005)
            m_out.add({m_key[0].shown(), m_key[2].shown(), m_key[3].shown(), d});
    }
    KeyValue m_key[4], m_next[4];
    double m_debit = 0, m_credit = 0;
    bool m_any = false;
    Unbalanced m_out;
};

// What a straight copy of PZK gives of each voucher line, as a select
// list: date, length of the number, number, type, debit, credit. Empty
// unless the key is copied as text and the amounts as money, as the
// grouping compares them.
QString voucherLineColumns(const QHash<QString, QPair<QString, int>> &valueOf)
{
    const auto text = [&](const char *column, bool date) -> QString {
        const auto v = valueOf.value(QLatin1String(column));
        const int k = v.second;
        return k == 1 || k == 6 || k == 7 || (date && k == 3) ? v.first : QString();
    };
    const auto money = [&](const char *column) -> QString {
        const auto v = valueOf.value(QLatin1String(column));
        return v.second == 2 || v.second == 5 ? v.first : QString();
    };
    const QString date = text("PZRQ", true), number = text("PZBH", false), debit = money("JFJE"),
                  credit = money("DFJE");
    QString type = text("PZLX", false);
    if (type.isEmpty() && valueOf.contains(QStringLiteral("PZLX")))
        return {};
    if (type.isEmpty())
        type = QStringLiteral("NULL");  // a type the copy does not fill is NULL in every line
    if (date.isEmpty() || number.isEmpty() || debit.isEmpty() || credit.isEmpty())
        return {};
    return QStringLiteral("%1, length(%2), %2, %3, %4, %5").arg(date, number, type, debit, credit);
}

// A text value's bytes (a number's as text) without the terminator that
// sqlite3_value_text() would add by copying a value read off a page.
const unsigned char *valueBytes(sqlite3_value *v, int &n)
{
    const auto *p = static_cast<const unsigned char *>(sqlite3_value_blob(v));
    n = sqlite3_value_bytes(v);
    return p;
}

// Whether a client value goes into its target column as it is: the copy's
// function of its kind would give the value itself back, or what the
// column's type makes of it anyway (a whole number where text is due).
// `v` is a column of a read whose connection no other thread uses.
bool plainValue(sqlite3_value *v, int kind, bool eightDigitDates)
{
    const int type = sqlite3_value_type(v);
    int n = 0;
    switch (kind) {
    case 1:
    case 6:
    case 7: {
        if (type == SQLITE_NULL || type == SQLITE_INTEGER)
            return true;
        const unsigned char *p = type == SQLITE_TEXT ? valueBytes(v, n) : nullptr;
        return n > 0 && p[0] > 0x20 && p[n - 1] > 0x20 && plainUtf8(p, n);
    }
    case 2:
    case 5: {
        if (type != SQLITE_INTEGER && type != SQLITE_FLOAT)
            return false;
        const double d = sqlite3_value_double(v);
        // -0.0 comes back as 0.0
        return std::round(d * 100.0) / 100.0 == d && !(d == 0 && std::signbit(d));
    }
    case 4:
        return type == SQLITE_INTEGER
            && qint64(std::llround(double(sqlite3_value_int64(v)))) == sqlite3_value_int64(v);
    case 3:
    case kVoucherDateKind: {
        if (type == SQLITE_NULL)
            return kind == 3;
        if (!eightDigitDates || (type != SQLITE_TEXT && type != SQLITE_INTEGER))
            return false;
        const unsigned char *p = valueBytes(v, n);
        return isDay(reinterpret_cast<const char *>(p), n, true);
    }
    default:
        return false;
    }
}

const char kNotPlain[] = "ad: not every value as it is";

// Stops a copy of values as they are once the read beside it found one
// that is not.
void fnCopyGo(sqlite3_context *ctx, int, sqlite3_value **)
{
    const auto &verdict = *static_cast<const std::shared_ptr<std::atomic<int>> *>(sqlite3_user_data(ctx));
    if (verdict->load(std::memory_order_relaxed) < 0)
        return sqlite3_result_error(ctx, kNotPlain, -1);
    sqlite3_result_int(ctx, 1);
}

} // namespace

// A client table copied into the project for the lookup fill.
struct ConversionEngine::LookupTable {
    QString client;
    QString copy;
    QStringList fields;            // client field names, in column order
    QVector<bool> keys;            // compared by conditions
    QVector<bool> onlyShown;       // taken into free-text target fields only
    QStringList into;              // the first target field taken into
    QVector<bool> turned;          // read only with its digits turned (a NUL is a 0 there)
    QHash<QString, QString> columns;  // upper-cased client field → copy column
};

void recordConvertedSource(db::Database &project, const QString &sourceKey)
{
    project.exec("CREATE TABLE IF NOT EXISTS main.converted_source (source TEXT, converted TEXT)");
    project.exec("DELETE FROM main.converted_source");
    if (!sourceKey.isEmpty())
        project.execute("INSERT INTO main.converted_source VALUES (?, strftime('%Y-%m-%d %H:%M:%f', 'now'))",
                        {sourceKey});
}

QString convertedSourceTime(db::Database &project, const QString &sourceKey)
{
    if (!project.tableExists("converted_source"))
        return {};
    return project.scalar("SELECT max(converted) FROM main.converted_source WHERE source = ?", {sourceKey}).toString();
}

bool ConversionReport::failed() const
{
    if (cancelled)
        return true;
    for (const auto &t : tables)
        if (t.failed)
            return true;
    return false;
}

bool ConversionReport::hasUnreadable() const
{
    for (const auto &t : tables)
        if (t.status == status::unreadable)
            return true;
    return false;
}

QStringList ConversionReport::messages() const
{
    QStringList out;
    if (noTargets)
        out << QStringLiteral("无可转换库");
    for (const auto &t : tables)
        for (const auto &m : t.messages)
            out << t.chinese + QStringLiteral("：") + m;
    out << notes;
    if (cancelled)
        out << QStringLiteral("转换已取消");
    if (keptPrevious)
        out << QStringLiteral("转换未完成，项目中的各表均保持转换前的内容");
    return out;
}

ConversionEngine::ConversionEngine(db::Database &project, const ConversionTemplate &tpl, ClientSource &source)
    : m_db(project), m_tpl(tpl), m_source(source)
{
    registerFunctions(m_db);
}

void ConversionEngine::registerFunctions(db::Database &db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db.handle(), "ad_text", 1, flags, nullptr, fnText, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db.handle(), "ad_digits", 1, flags, nullptr, fnDigits, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db.handle(), "ad_date", 3, flags, nullptr, fnDate, nullptr, nullptr, nullptr);
}

// What a run holds from its targets' preparation to its end: the client
// file attached and its one transaction. SJK is
// written inside that transaction too, so that a run refused, cancelled or
// killed leaves it as the last whole run did.
struct ConversionEngine::RunScope {
    ConversionEngine &e;
    // The log is synced while the run writes it, not all at its commit.
    std::unique_ptr<db::WalCheckpointer> checkpointer;
    std::unique_ptr<db::Transaction> whole;
    ~RunScope()
    {
        e.m_balance.reset();
        whole.reset();
        sqlite3 *h = e.m_db.handle();
        if (e.m_clientAttached)
            sqlite3_exec(h, "DETACH DATABASE adclient", nullptr, nullptr, nullptr);
        e.m_clientAttached = false;
    }
};

// A straight copy's read of the client's table on a thread and connection
// of its own, beside the project's connection writing the tables and their
// indexes. Grouped, it sums PZK's lines by voucher through the functions
// the copy converts them with (six columns), so the run need not read PZK
// again to group it. Given the `kinds` of its columns, it checks that each
// value is one the copy may take as it is.
struct ConversionEngine::ReadBeside {
    std::atomic<bool> stop{false};
    // Of a read of values as they are: 0 under way, 1 each one is, -1 one
    // is not or the read failed.
    std::shared_ptr<std::atomic<int>> verdict = std::make_shared<std::atomic<int>>(0);
    std::optional<Unbalanced> result;  // every line read, voucher by voucher
    std::thread thread;

    ~ReadBeside()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }
    // Null when no thread can be had.
    static std::unique_ptr<ReadBeside> start(const QByteArray &uri, const QByteArray &sql, const CopyDates &dates,
                                                bool grouped, const QVector<int> &kinds = {})
    {
        auto beside = std::make_unique<ReadBeside>();
        try {
            beside->thread = std::thread(
                [b = beside.get(), uri, sql, dates, grouped, kinds] { b->read(uri, sql, dates, grouped, kinds); });
        } catch (const std::system_error &) {
            return {};
        }
        return beside;
    }
    std::optional<Unbalanced> take()
    {
        if (thread.joinable())
            thread.join();
        return std::move(result);
    }
    // Waits for the check of the values as they are.
    bool allPlain()
    {
        if (thread.joinable())
            thread.join();
        return verdict->load() > 0;
    }
    void read(const QByteArray &uri, const QByteArray &sql, const CopyDates &dates, bool grouped,
              const QVector<int> &kinds)
    {
        sys::clearUpperVectorState();  // a new thread starts with its parent's registers
        sqlite3 *own = db::openThreadConnection(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI);
        sqlite3_stmt *st = nullptr;
        bool plain = false;
        if (own) {
            registerCopyFunctions(own, dates);
            if (sqlite3_prepare_v2(own, sql.constData(), int(sql.size()), &st, nullptr) == SQLITE_OK) {
                VoucherTally tally;
                const int first = grouped ? 6 : 0;
                int rc = SQLITE_OK;
                bool inOrder = grouped, each = true;
                while ((inOrder || !kinds.isEmpty()) && each && !stop.load(std::memory_order_relaxed)
                       && (rc = sqlite3_step(st)) == SQLITE_ROW) {
                    sys::clearUpperVectorState();
                    for (int k = 0; each && k < kinds.size(); ++k)
                        each = plainValue(sqlite3_column_value(st, first + k), kinds[k], dates.eightDigits);
                    if (!each)
                        verdict->store(-1);
                    inOrder = inOrder && tally.add(st);
                }
                plain = each && rc == SQLITE_DONE;
                if (inOrder && rc == SQLITE_DONE && each)
                    result = tally.finish();
            }
        }
        sqlite3_finalize(st);
        db::closeThreadConnection(own);
        verdict->store(plain ? 1 : -1);
    }
};

ConversionEngine::~ConversionEngine() = default;

void ConversionEngine::beginRun()
{
    if (m_run)
        return;
    m_run.reset(new RunScope{*this, {}, {}});
    // The project keeps its WAL: a rollback journal would halve the writes of
    // tables loaded anew, but the switch is written to the file at once and a
    // run killed after it would leave the project out of WAL mode.
    // An SQLite client is attached for the tables that are straight copies;
    // attaching needs to happen outside a transaction. Tables are created and
    // dropped as main.… while it is attached, never in the client's file.
    if (const QString uri = m_source.sqliteUri(); !uri.isEmpty() && !m_tpl.preview()) {
        try {
            m_db.execute("ATTACH DATABASE ? AS adclient", {uri});
            m_clientAttached = true;
        } catch (const db::DbError &) {
            // in a caller's transaction: every table goes row by row
        }
    }
    // One transaction for the run, each table a savepoint in it, committed
    // only when every table converted: the project's tables are replaced
    // together or not at all, and a run cut short or refused leaves them,
    // SJK, the dictionary and the vouchers' generation as they were.
    if (!m_tpl.preview())
        m_run->checkpointer = db::WalCheckpointer::start(m_db);
    m_run->whole = std::make_unique<db::Transaction>(m_db);
}

void ConversionEngine::prepareTargets()
{
    beginRun();
    db::Transaction tx(m_db);
    db::ensureTables(m_db, projectTables());
    m_db.execute("DELETE FROM SJK");
    for (const auto &t : m_tpl.tables) {
        if (!t.convert)
            continue;
        bool hasItems = false;
        for (const auto &f : t.fields)
            hasItems = hasItems || !t.itemsOf(f.chinese).isEmpty();
        m_db.execute("INSERT INTO SJK (BH, TE, TC, YN, JG) VALUES (?, ?, ?, ?, ?)",
                     {t.number, t.physical, t.chinese, QStringLiteral("是"),
                      hasItems ? QVariant(status::prepared) : QVariant()});
    }
    tx.commit();
}

QVector<TargetRow> ConversionEngine::targets()
{
    QVector<TargetRow> out;
    for (const auto &r : m_db.rows("SELECT BH, TE, TC, YN, JG FROM SJK ORDER BY BH"))
        out << TargetRow{r[0].toInt(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString()};
    return out;
}

void ConversionEngine::toggleConvert(int number)
{
    m_db.execute("UPDATE SJK SET YN = CASE WHEN YN IS NULL OR YN = '' OR YN = '否' THEN '是' ELSE '否' END"
                 " WHERE BH = ?",
                 {number});
}

void ConversionEngine::setStatus(int number, const QString &word)
{
    m_db.execute("UPDATE SJK SET JG = ? WHERE BH = ?", {word, number});
}

bool ConversionEngine::cancelled()
{
    if (!m_cancelled && m_cancel && m_cancel())
        m_cancelled = true;
    return m_cancelled;
}

void ConversionEngine::progress(int percent, const QString &text)
{
    if (!m_progress)
        return;
    percent = percent < 0 ? qMax(m_lastPercent, 0) : qBound(0, percent, 100);
    if (percent == m_lastPercent && text.isEmpty())
        return;
    m_lastPercent = percent;
    m_progress(percent, text);
}

ConversionReport ConversionEngine::run()
{
    ConversionReport report;
    m_cancelled = false;
    beginRun();
    struct EndOfRun {
        ConversionEngine &e;
        ~EndOfRun() { e.m_run.reset(); }
    } endOfRun{*this};
    QVector<TargetRow> rows = targets();
    bool changed = false;  // a table of the project was made anew

    // Tables marked for conversion that have nothing to convert are still made anew.
    for (const auto &r : rows) {
        if (r.convert != QStringLiteral("是") || r.status == status::prepared)
            continue;
        if (const TargetTable *t = m_tpl.table(r.chinese); t && m_tpl.fullRecreate()) {
            db::Transaction tx(m_db);
            createTargetTable(*t, {});
            tx.commit();
            changed = true;
        }
    }

    QVector<const TargetRow *> todo;
    for (const auto &r : rows)
        if (r.convert == QStringLiteral("是") && r.status == status::prepared)
            todo << &r;
    if (todo.isEmpty())
        report.noTargets = true;

    for (int i = 0; i < todo.size(); ++i) {
        if (cancelled())
            break;
        const TargetRow &r = *todo[i];
        const TargetTable *table = m_tpl.table(r.chinese);
        setStatus(r.number, status::converting);
        progress(i * 100 / todo.size(), QStringLiteral("正在转换") + r.chinese + "...");
        TableOutcome outcome;
        if (!table) {
            outcome = {r.number, r.physical, r.chinese, status::failed, 0, true,
                       {QStringLiteral("模板中没有此目标表")}};
        } else {
            outcome = convertTable(*table, i, todo.size());
        }
        // A full disk or an I/O error makes SQLite give up the whole run's
        // transaction, SJK's rows with it: the tables after it would be
        // written on their own.
        if (sqlite3_get_autocommit(m_db.handle())) {
            m_run->whole.reset();
            throw db::DbError(QStringLiteral("转换中断，已恢复为转换前的数据：%1").arg(outcome.messages.value(0)));
        }
        setStatus(r.number, outcome.status);
        report.tables << outcome;
        changed = changed || !outcome.failed;
    }
    report.cancelled = m_cancelled;
    if (report.failed()) {
        m_run->whole.reset();
        keepPreviousTables(report);
        db::truncateWal(m_db);
        return report;
    }
    // Here the sort costs least: the vouchers were just written, and the
    // voucher view steps by it from the first voucher shown.
    progress(99, QStringLiteral("正在建立凭证索引..."));
    app::ensureVoucherKeyIndex(m_db);
    std::optional<Unbalanced> readBeside = m_balance ? m_balance->take() : std::nullopt;
    m_balance.reset();
    for (TableOutcome &t : report.tables)
        if (t.physical.compare(QLatin1String("PZK"), Qt::CaseInsensitive) == 0 && !t.failed && !m_tpl.preview())
            if (const QString note = (readBeside ? *readBeside : unbalancedVouchers(m_db)).note(); !note.isEmpty())
                t.messages << note;
    progress(100, QStringLiteral("转换完成"));
    registerConverted();
    report.registered = true;
    // The ledger beside these tables is now older than they are, until a
    // ledger run records this generation (a preview's hundred rows too).
    if (changed)
        app::markVouchersConverted(m_db);
    if (!m_tpl.preview())
        recordConvertedSource(m_db, m_tpl.sourceKey);
    m_run->whole->commit();
    if (m_run->checkpointer) {
        m_run->checkpointer->request();
        m_run->checkpointer->finish();
    }
    // The tables went through the log: no log of the books' size stays.
    db::truncateWal(m_db);
    return report;
}

// After the run's transaction was rolled back, SJK with it: the tables
// that converted were not put in place either, which the report says
// beside the failures.
void ConversionEngine::keepPreviousTables(ConversionReport &report)
{
    report.keptPrevious = true;
    for (TableOutcome &t : report.tables) {
        if (!t.failed) {
            t.status = status::cancelled;
            t.rows = 0;
        }
    }
}

void ConversionEngine::createTargetTable(const TargetTable &table, const QStringList &extraColumns)
{
    if (table.physical.isEmpty())
        throw TableFailure{status::failed, QStringLiteral("目标表没有库名")};
    QStringList defs;
    QSet<QString> names;
    for (const auto &f : table.fields) {
        if (f.physical.isEmpty())
            throw TableFailure{status::failed, QStringLiteral("字段“%1”没有字段名").arg(f.chinese)};
        if (names.contains(f.physical.toUpper()))
            throw TableFailure{status::failed, QStringLiteral("字段名“%1”重复").arg(f.physical)};
        names.insert(f.physical.toUpper());
        defs << (q(f.physical) + " " + columnType(f)).trimmed();
    }
    if (!names.contains("ZUSEINDEX"))
        defs << "ZUSEINDEX INTEGER";
    defs << extraColumns;
    if (m_tpl.fullRecreate()) {
        m_db.exec("DROP TABLE IF EXISTS main." + q(table.physical));
        m_db.exec("CREATE TABLE main." + q(table.physical) + " (" + defs.join(", ") + ")");
        return;
    }
    // Other extents keep the table and its rows; their field indexes go until the load ends.
    m_db.exec("CREATE TABLE IF NOT EXISTS main." + q(table.physical) + " (" + defs.join(", ") + ")");
    const QStringList have = m_db.columns(table.physical);
    for (const auto &d : defs) {
        QString col = d.startsWith('"') ? d.mid(1, d.indexOf('"', 1) - 1).replace("\"\"", "\"") : d.section(' ', 0, 0);
        bool present = false;
        for (const auto &h : have)
            present = present || h.compare(col, Qt::CaseInsensitive) == 0;
        if (!present)
            m_db.exec("ALTER TABLE main." + q(table.physical) + " ADD COLUMN " + d);
    }
    for (const auto &f : table.fields)
        if (f.indexed.trimmed() == QStringLiteral("是"))
            m_db.exec("DROP INDEX IF EXISTS main." + q(table.physical + f.physical));
}

TableOutcome ConversionEngine::convertTable(const TargetTable &table, int position, int count)
{
    TableOutcome out{table.number, table.physical, table.chinese, status::converted, 0, false, {}};
    try {
        if (!table.hasMainRow)
            throw TableFailure{status::noMainTable, QStringLiteral("未对应主库，请对应")};
        QString error;
        auto mainCursor = m_source.open(table.mainTable, &error);
        // Only what is not there is "没有…客户库"; a table that stands there
        // and does not read (its code page or memo file included) says why.
        if (!mainCursor && m_source.absent(table.mainTable))
            throw TableFailure{status::noClientTable,
                               QStringLiteral("没有") + table.chinese + QStringLiteral("所对") + table.mainTable
                                   + QStringLiteral("客户库") + (error.isEmpty() ? QString() : "（" + error + "）")};
        if (!mainCursor)
            throw TableFailure{status::failed,
                               QStringLiteral("%1所对客户库“%2”无法读取：%3").arg(table.chinese, table.mainTable, error)};
        const QVector<ClientField> catalogue = mainCursor->fields();

        FieldSorting sorting = sortFields(table);
        for (const auto &f : sorting.leftOut)
            out.messages << QStringLiteral("字段“%1”取自其他客户库，但没有与主库关联的条件，不转换").arg(f);

        ConversionPlan plan;
        if (!plan.build(table, sorting.mainFields, catalogue, &error))
            throw TableFailure{status::failed, error};
        out.messages << plan.warnings();

        // Main-table fields that lookup conditions compare or lookup items take
        // travel in temporary columns of the target.
        QHash<QString, QString> mainColumns;
        QStringList extraColumns;
        QVector<QString> keyColumns;
        auto needMain = [&](const QString &field, bool key) {
            QString up = field.trimmed().toUpper();
            if (mainColumns.contains(up)) {
                if (key && !keyColumns.contains(mainColumns[up]))
                    keyColumns << mainColumns[up];
                return;
            }
            int idx = mainCursor->fieldIndex(field);
            if (idx < 0)
                throw TableFailure{status::failed, QStringLiteral("取值条件引用了客户表“%1”中不存在的字段“%2”")
                                                       .arg(table.mainTable, field)};
            QString col = QStringLiteral("ZLSADDDEL%1").arg(plan.entries().size());
            plan.addTemporary(col, idx, catalogue[idx].kind);
            mainColumns.insert(up, col);
            extraColumns << q(col) + " " + copyColumnType(catalogue[idx].kind);
            if (key)
                keyColumns << col;
        };
        auto isMain = [&](const QString &t) { return t.trimmed().compare(table.mainTable, Qt::CaseInsensitive) == 0; };
        for (const auto &f : sorting.lookupFields) {
            for (const auto &c : table.conditionsOf(f)) {
                if (isMain(c.leftTable))
                    needMain(c.leftField, true);
                if (c.hasRightField() && isMain(c.rightTable))
                    needMain(c.rightField, true);
            }
        }
        for (const auto &f : sorting.lookupFields)
            for (const auto &i : table.itemsOf(f))
                if (!i.isConstant() && isMain(i.clientTable))
                    needMain(i.clientField, false);

        db::Transaction tx(m_db);
        createTargetTable(table, extraColumns);

        const QVector<int> used = plan.usedFields();
        const bool straight = extraColumns.isEmpty() && sorting.lookupFields.isEmpty() && table.chained.isEmpty()
            && table.passes() == 1 && !used.isEmpty() && copyStraight(table, plan, catalogue, out);
        if (!straight && !plan.entries().isEmpty() && !used.isEmpty()) {
            // The main table first, then its chained tables, read by field name.
            QVector<SourceReader> readers;
            readers << SourceReader{table.mainTable, {}};
            for (int i = 0; i < catalogue.size(); ++i)
                readers[0].map << i;
            for (const auto &name : table.chained) {
                QString err;
                auto c = m_source.open(name, &err);
                if (!c) {
                    // Only a table not in the source (a month not exported)
                    // is passed over; one that stands there unread would
                    // drop its rows without a word.
                    if (!m_source.absent(name))
                        throw TableFailure{status::failed, QStringLiteral("串联库“%1”无法读取：%2").arg(name, err)};
                    out.messages << QStringLiteral("串联库“%1”在数据源中不存在，已跳过").arg(name);
                    continue;
                }
                SourceReader r{name, QVector<int>(catalogue.size(), -1), {}};
                QStringList lacking;
                for (int u : used) {
                    r.map[u] = c->fieldIndex(catalogue[u].name);
                    if (r.map[u] < 0 && c->fields().size() == catalogue.size())
                        r.map[u] = u;  // same layout under other names: by position
                    if (r.map[u] < 0)
                        lacking << catalogue[u].name;
                }
                // A month that stands there in another layout cannot be read
                // by the template: passing it over would drop its rows.
                if (!lacking.isEmpty())
                    throw TableFailure{status::failed, QStringLiteral("串联库“%1”的字段与主库“%2”不一致（缺少 %3）")
                                                           .arg(name, table.mainTable, lacking.join(QStringLiteral("、")))};
                r.opened = std::move(c);
                readers << r;
            }

            const auto &entries = plan.entries();
            QStringList cols;
            for (const auto &e : entries)
                cols << q(e.column);
            cols << "ZUSEINDEX";
            BatchedInsert insert(m_db, q(table.physical), cols);
            const int passes = table.passes();
            const qint64 limit = m_tpl.preview() ? 100 : -1;
            ValueProblems problems;
            GarbledText garbled;
            QVector<QVariant> record(catalogue.size());
            // Text holding bytes its code page does not read: refused where it
            // would make a key, counted where it is only shown.
            const QVector<bool> keyField = plan.keyFields();
            const QVector<bool> digitField = plan.digitFields();
            // Target dates: each a day or refused; the voucher's, empty, named.
            QVector<char> dateEntry(entries.size(), 0);
            for (int e = 0; e < entries.size(); ++e)
                if (!entries[e].temporary && entries[e].typeCode == 3)
                    dateEntry[e] = isVoucherDate(table.physical, entries[e].column) ? 2 : 1;
            EmptyDates emptyDates;
            QString emptyDateField;
            QVector<QString> targetOf(catalogue.size());
            for (const auto &e : plan.entries())
                for (const auto &i : e.items)
                    if (i.field >= 0 && targetOf[i.field].isEmpty())
                        targetOf[i.field] = e.temporary ? QString() : e.field;
            // Entries that copy one field whole read it straight from the
            // cursor; the rest read the fields they need as values.
            QVector<int> plainFields(entries.size());
            for (int e = 0; e < entries.size(); ++e)
                plainFields[e] = plan.plainField(e);
            const QVector<int> general = plan.usedFields(false);
            qint64 numberBase = 0;  // running numbers go on across chained tables

            for (int s = 0; s < readers.size() && !cancelled(); ++s) {
                SourceReader &reader = readers[s];
                qint64 perPass = 0;
                for (int p = 1; p <= passes && !cancelled(); ++p) {
                    QString err;
                    std::shared_ptr<ClientCursor> cursor;
                    if (s == 0 && p == 1)
                        cursor = std::move(mainCursor);
                    else if (p == 1 && reader.opened)
                        cursor = std::move(reader.opened);
                    else
                        cursor = m_source.open(reader.name, &err);
                    if (!cursor)
                        throw TableFailure{status::failed, QStringLiteral("客户库“%1”无法读取：%2").arg(reader.name, err)};
                    qint64 total = m_progress ? cursor->recordCount() : -1;
                    if (limit >= 0 && (total < 0 || total > limit))
                        total = limit;
                    qint64 r = 0;
                    problems.where = [&] { return clientPlace(*cursor, m_source.shownName(reader.name), r); };
                    while ((limit < 0 || r < limit) && cursor->next()) {
                        // The reader's Qt calls may leave the registers in use.
                        sys::clearUpperVectorState();
                        if ((r & 255) == 0) {
                            if (cancelled())
                                break;
                            double frac = total > 0 ? double(s * passes + p - 1) / (readers.size() * passes)
                                    + double(r) / total / (readers.size() * passes)
                                                    : 0;
                            progress(int((position + frac) * 100 / count), {});
                        }
                        for (int u : general)
                            record[u] = cursor->value(reader.map[u]);
                        ++r;
                        const auto unreadableText = [&](int u, const QString &text) {
                            const QString place = clientPlace(*cursor, m_source.shownName(reader.name), r);
                            if (keyField[u])
                                throw unreadableKey(place, catalogue[u].name, text, targetOf[u]);
                            garbled.add(targetOf[u], place);
                        };
                        const auto notText = [&](int u) {
                            return (!digitField[u] && markNul(record[u])) || holdsUnreadable(record[u]);
                        };
                        for (int u : general)
                            if (notText(u))
                                unreadableText(u, record[u].toString());
                        const auto checkDate = [&](int e, OutValue &v) {
                            if (v.kind == OutValue::Text && isZeroDate(v.text))
                                v = OutValue();
                            if (v.kind == OutValue::Null) {
                                if (dateEntry[e] == 2) {
                                    emptyDates.add(clientPlace(*cursor, m_source.shownName(reader.name), r));
                                    emptyDateField = entries[e].field;
                                }
                                return;
                            }
                            if (isDay(v.text, plan.dates))
                                return;
                            // The client's own value where the field is one of its fields.
                            const int f = entries[e].items.size() == 1 ? entries[e].items[0].field : -1;
                            const QVariant &client = f >= 0 ? record[f] : QVariant();
                            throw notADate(clientPlace(*cursor, m_source.shownName(reader.name), r),
                                           f >= 0 ? catalogue[f].name : entries[e].field,
                                           client.typeId() == QMetaType::QString ? client.toString() : v.text,
                                           plan.dates, entries[e].field);
                        };
                        bool any = false;
                        for (int e = 0; e < entries.size(); ++e) {
                            const int field = plainFields[e];
                            if (field >= 0
                                && plan.evaluatePlain(e, *cursor, reader.map[field], insert.value(e), insert.text(e))) {
                                if (insert.value(e).kind == OutValue::Text && holdsUnreadable(insert.text(e)))
                                    unreadableText(field, QString::fromStdString(insert.text(e)));
                                if (dateEntry[e] == 2 && insert.value(e).kind == OutValue::Null) {
                                    emptyDates.add(clientPlace(*cursor, m_source.shownName(reader.name), r));
                                    emptyDateField = entries[e].field;
                                }
                                any = any || insert.value(e).kind != OutValue::Null;
                                continue;
                            }
                            if (field >= 0) {
                                record[field] = cursor->value(reader.map[field]);
                                if (notText(field))
                                    unreadableText(field, record[field].toString());
                            }
                            OutValue v = plan.evaluate(e, record.constData(), p, passes, problems);
                            if (dateEntry[e])
                                checkDate(e, v);
                            any = any || v.kind != OutValue::Null;
                            insert.set(e, v);
                        }
                        if (!any)
                            continue;
                        PlainValue &number = insert.value(entries.size());
                        number.kind = OutValue::Integer;
                        number.integer = numberBase + (p - 1) * perPass + r;
                        insert.addRow();
                        ++out.rows;
                    }
                    if (p == 1) {
                        perPass = r;
                        out.messages << cursor->notes();
                    }
                }
                if (s == 0 && perPass == 0 && !m_cancelled)
                    throw emptyMainTable(table.chinese, m_source.shownName(table.mainTable));
                if (s > 0 && perPass == 0 && !m_cancelled)
                    out.messages << QStringLiteral("串联库“%1”没有记录").arg(reader.name);
                numberBase += perPass * passes;
            }
            insert.flush();
            out.messages << problems.messages() << garbled.messages();
            if (const QString note = emptyDates.note(emptyDateField); !note.isEmpty())
                out.messages << note;
            if (!problems.isEmpty())
                out.status = status::unreadable;
            if (m_cancelled)
                throw TableFailure{status::cancelled, QStringLiteral("转换已取消，本表保持原状")};

            for (const auto &col : keyColumns)
                m_db.exec("CREATE INDEX main." + q(table.physical + col) + " ON " + q(table.physical) + " (" + q(col) + ")");
            fillLookups(table, sorting.lookupFields, mainColumns, catalogue, out);
        } else if (!straight && mainCursor && !mainCursor->next()) {
            throw emptyMainTable(table.chinese, m_source.shownName(table.mainTable));  // nothing is read from it, but it must hold rows
        }
        for (const auto &f : table.fields)
            if (f.indexed.trimmed() == QStringLiteral("是"))
                m_db.exec("CREATE INDEX IF NOT EXISTS main." + q(table.physical + f.physical) + " ON "
                          + q(table.physical) + " (" + q(f.physical) + ")");
        out.rows = m_db.scalar("SELECT count(*) FROM main." + q(table.physical)).toLongLong();
        tx.commit();
    } catch (const TableFailure &f) {
        out.status = f.status;
        out.failed = true;
        out.messages.prepend(f.message);
        out.rows = 0;
    } catch (const db::DbError &e) {
        out.status = status::failed;
        out.failed = true;
        out.messages.prepend(e.message());
        out.rows = 0;
    } catch (const sources::SourceError &e) {
        // A client file found damaged or too large part way through: the
        // table keeps its rows, as when the file cannot be opened at all.
        out.status = status::failed;
        out.failed = true;
        out.messages.prepend(QStringLiteral("客户数据无法读取：%1").arg(e.message()));
        out.rows = 0;
    }
    return out;
}

// A target whose every field is one whole client field of the main table,
// without conditions: one INSERT … SELECT over the attached client file.
// False when the table does not qualify or its values need the row-by-row
// path; the target is then as it was before.
bool ConversionEngine::copyStraight(const TargetTable &table, const ConversionPlan &plan,
                                    const QVector<ClientField> &catalogue, TableOutcome &out)
{
    if (!m_clientAttached || m_tpl.preview())
        return false;
    const QString client = m_source.storedName(table.mainTable);
    if (client.isEmpty()
        || m_db.scalar("SELECT count(*) FROM adclient.sqlite_master WHERE type = 'table' AND name = ?", {client})
                   .toInt() != 1)
        return false;
    // Each column goes through the one function of its kind, which reads it
    // once: numbers only have their cents or whole number checked, never
    // their bytes; text and dates come back unchanged when there is nothing
    // to trim, rewrite or make NULL.
    QStringList columns, values, outputs, asIs, checked;
    QHash<QString, QPair<QString, int>> valueOf;  // upper-cased target column → value and kind
    QVector<int> kinds;
    bool hasAmount = false;
    for (const auto &e : plan.entries()) {
        if (e.temporary || !e.conditions.isEmpty() || e.items.size() != 1)
            return false;
        const PlannedItem &i = e.items[0];
        // A value substitution (替换) is applied row by row only.
        if (i.field < 0 || i.field >= catalogue.size() || i.subtract || i.partStart >= 0 || i.digitTurn || i.pass != 0
            || !i.replacements.isEmpty())
            return false;
        const QString from = q(catalogue[i.field].name);
        QString value;
        switch (e.typeCode) {
        case 1:
        case 6:
        case 7: value = "ad_copy_text(" + from + ")"; break;
        case 2:
        case 5: value = "ad_copy_money(" + from + ")"; hasAmount = true; break;
        case 4: value = "ad_copy_integer(" + from + ")"; hasAmount = true; break;
        case 3:
            value = (isVoucherDate(table.physical, e.column) ? "ad_copy_voucher_date(" : "ad_copy_date(") + from + ")";
            break;
        default: return false;
        }
        const QString alias = QStringLiteral("c%1").arg(columns.size());
        valueOf.insert(e.column.toUpper(), {value, e.typeCode});
        columns << q(e.column);
        values << value + " AS " + alias;
        asIs << from + " AS " + alias;
        checked << from;
        kinds << (e.typeCode == 3 && isVoucherDate(table.physical, e.column) ? kVoucherDateKind : e.typeCode);
        outputs << alias;
    }
    if (columns.isEmpty())
        return false;

    CopyDates dates;
    dates.layout = plan.dates;
    dates.eightDigits = !plan.dates.hasSeparator() && plan.dates.format == QLatin1String("YYYYMMDD");
    registerCopyFunctions(m_db.handle(), dates);
    // Rows are numbered as read, the skipped ones too: by rowid where the
    // client's rowids run 1, 2, 3 … A row of nothing but empty values is
    // skipped, which only a table without amounts can have.
    for (const auto &c : catalogue)
        for (const char *name : {"rowid", "_rowid_", "oid"})
            if (c.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return false;
    const QString from = "adclient." + q(client);
    QVector<QVariantList> ids;
    try {
        // Counting reads the whole table: only where rows may be skipped.
        ids = m_db.rows("SELECT " + (hasAmount ? QStringLiteral("NULL") : "(SELECT count(*) FROM " + from + ")")
                        + ", (SELECT min(rowid) FROM " + from + "), (SELECT max(rowid) FROM " + from + ")");
    } catch (const db::DbError &) {
        return false;  // a table without rowids
    }
    if (ids.value(0).value(1).isNull())
        throw emptyMainTable(table.chinese, m_source.shownName(table.mainTable));
    const qint64 lowest = ids.value(0).value(1).toLongLong(), highest = ids.value(0).value(2).toLongLong();
    // With amounts every row is written, so the row count after the copy tells
    // whether the rowids had gaps.
    bool dense = hasAmount ? (ids[0][1].isNull() || lowest == 1)
                           : (ids[0][0].toLongLong() == 0 || (lowest == 1 && highest == ids[0][0].toLongLong()));
    const QString keep = hasAmount ? QString() : " WHERE coalesce(" + outputs.join(", ") + ", NULL) IS NOT NULL";
    // Values taken as they are stop soon after the read beside finds one
    // that is not: every 1024th row asks.
    auto statement = [&](bool byRowid, bool takenAsIs) {
        return "INSERT INTO " + q(table.physical) + " (" + columns.join(", ") + ", ZUSEINDEX) SELECT "
            + outputs.join(", ") + ", n FROM (SELECT " + (takenAsIs ? asIs : values).join(", ")
            + (byRowid ? ", rowid AS n FROM " : ", row_number() OVER () AS n FROM ") + from
            + (takenAsIs ? QStringLiteral(" WHERE (rowid & 1023) <> 0 OR ad_copy_go()") : QString()) + ")" + keep;
    };
    if (cancelled())
        throw TableFailure{status::cancelled, QStringLiteral("转换已取消，本表保持原状")};
    // PZK's lines are grouped by voucher beside the copy, from the client's
    // file on a connection of its own, where it holds only what this copies.
    // Most clients' values need nothing done: the copy first takes them as
    // they are, without a function per value, while the read beside checks
    // that each one does; else it is made again through the functions.
    const bool grouped = hasAmount && m_tpl.fullRecreate()
        && table.physical.compare(QLatin1String("PZK"), Qt::CaseInsensitive) == 0;
    const QByteArray uri = m_source.sqliteUri().toUtf8();
    const auto select = [&](const QString &list) {
        return ("SELECT " + list + " FROM " + q(client) + " ORDER BY rowid").toUtf8();
    };
    const QString lines = grouped ? voucherLineColumns(valueOf) : QString();
    std::unique_ptr<ReadBeside> balance = lines.isEmpty() ? nullptr : ReadBeside::start(uri, select(lines), dates, true);
    // Only into a table made anew: its columns' types make of a value
    // taken as it is what the functions make of it.
    std::unique_ptr<ReadBeside> check =
        m_tpl.fullRecreate() ? ReadBeside::start(uri, select(checked.join(", ")), dates, false, kinds) : nullptr;
    if (check)
        sqlite3_create_function_v2(m_db.handle(), "ad_copy_go", 0, SQLITE_UTF8,
                                   new std::shared_ptr<std::atomic<int>>(check->verdict), fnCopyGo, nullptr, nullptr,
                                   [](void *p) { delete static_cast<std::shared_ptr<std::atomic<int>> *>(p); });
    bool takenAsIs = check != nullptr;
    const auto throughFunctions = [&] {
        takenAsIs = false;
        check.reset();
    };
    // A value the functions do not know fails the statement, which is rolled
    // back; the row-by-row path then reads the table.
    const qint64 expected = ids[0][1].isNull() ? 0 : highest;
    for (int attempt = 0; attempt < 4; ++attempt) {
        db::Transaction tx(m_db);
        const bool byRowid = dense;
        int rows = 0;
        try {
            rows = m_db.execute(statement(byRowid, takenAsIs));
        } catch (const db::DbError &) {
            if (sqlite3_get_autocommit(m_db.handle()))
                throw;  // the run's transaction is gone: no row by row on its own
            if (!takenAsIs)
                return false;
            throughFunctions();
            continue;
        }
        if (takenAsIs && !check->allPlain()) {
            throughFunctions();  // the rows taken as they are go back with the savepoint
            continue;
        }
        if (byRowid && hasAmount && rows != expected) {
            dense = false;  // gaps in the rowids: number the rows as read
            continue;
        }
        tx.commit();
        if (cancelled())
            throw TableFailure{status::cancelled, QStringLiteral("转换已取消，本表保持原状")};
        Q_UNUSED(out);
        if (balance)
            m_balance = std::move(balance);
        return true;
    }
    return false;
}

void ConversionEngine::fillLookups(const TargetTable &table, const QStringList &lookupFields,
                                   const QHash<QString, QString> &mainColumns,
                                   const QVector<ClientField> &mainCatalogue, TableOutcome &outcome)
{
    if (lookupFields.isEmpty())
        return;
    auto isMain = [&](const QString &t) { return t.trimmed().compare(table.mainTable, Qt::CaseInsensitive) == 0; };

    // The other client tables and the fields each must give, in first-use order.
    QVector<LookupTable> lookups;
    // `into`: the target field of an item; `shown`: it holds free text.
    auto need = [&](const QString &client, const QString &field, bool key, bool turned, const QString &into = {},
                    bool shown = false) {
        if (client.trimmed().isEmpty() || client.trimmed() == kCustom || isMain(client))
            return;
        LookupTable *l = nullptr;
        for (auto &x : lookups)
            if (x.client.compare(client.trimmed(), Qt::CaseInsensitive) == 0)
                l = &x;
        if (!l) {
            lookups.push_back(
                {client.trimmed(), QStringLiteral("ZXJK%1").arg(lookups.size() + 1), {}, {}, {}, {}, {}, {}});
            l = &lookups.back();
        }
        int at = -1;
        for (int i = 0; i < l->fields.size(); ++i)
            if (l->fields[i].compare(field.trimmed(), Qt::CaseInsensitive) == 0)
                at = i;
        if (at < 0) {
            l->fields << field.trimmed();
            l->keys << key;
            l->onlyShown << shown;
            l->into << into;
            l->turned << turned;
        } else {
            l->turned[at] = l->turned[at] && turned;
            l->keys[at] = l->keys[at] || key;
            l->onlyShown[at] = l->onlyShown[at] && shown;
            if (l->into[at].isEmpty())
                l->into[at] = into;
        }
    };
    for (const auto &f : lookupFields)
        for (const auto &c : table.conditionsOf(f)) {
            need(c.leftTable, c.leftField, true, operatorNumber(c.op) == 11);
            if (c.hasRightField())
                need(c.rightTable, c.rightField, true, false);
        }
    for (const auto &f : lookupFields) {
        const TargetField *target = table.field(f);
        const bool shown = target && isFreeTextField(target->chinese, target->typeCode);
        for (const auto &i : table.itemsOf(f))
            if (!i.isConstant())
                need(i.clientTable, i.clientField, false, i.digitTurn, f, shown);
    }

    progress(-1, QStringLiteral("正在整理") + table.chinese + QStringLiteral(",请稍候..."));
    // Kept unreadable text is counted in the target's rows it reaches, after
    // the fill, with the lookup records it came from as examples.
    GarbledText garbled;
    for (auto &l : lookups) {
        QString error;
        auto cursor = m_source.open(l.client, &error);
        if (!cursor)
            throw TableFailure{status::failed, QStringLiteral("取值客户库“%1”无法打开：%2").arg(l.client, error)};
        const QVector<ClientField> catalogue = cursor->fields();
        ConversionPlan copyPlan;
        TargetTable copyTarget;
        copyTarget.mainTable = l.client;
        copyTarget.dates = table.dates;
        QString unused;
        copyPlan.build(copyTarget, {}, catalogue, &unused);
        QStringList defs;
        for (int i = 0; i < l.fields.size(); ++i) {
            int idx = cursor->fieldIndex(l.fields[i]);
            if (idx < 0 || catalogue[idx].kind == KindUnusable)
                throw TableFailure{status::failed, QStringLiteral("取值条件引用了客户表“%1”中不存在的字段“%2”")
                                                       .arg(l.client, l.fields[i])};
            QString col = QStringLiteral("ZLSADDDEL%1").arg(i);
            copyPlan.addTemporary(col, idx, catalogue[idx].kind);
            l.columns.insert(l.fields[i].toUpper(), col);
            defs << q(col) + " " + copyColumnType(catalogue[idx].kind);
        }
        defs << "ZUSEINDEX INTEGER";
        m_db.exec("DROP TABLE IF EXISTS main." + q(l.copy));
        m_db.exec("CREATE TABLE main." + q(l.copy) + " (" + defs.join(", ") + ")");

        QStringList marks;
        for (int i = 0; i < l.fields.size(); ++i)
            marks << "?";
        db::Statement insert = m_db.prepare("INSERT INTO " + q(l.copy) + " VALUES (" + marks.join(", ") + ", NULL)");
        ValueProblems problems;
        QStringList sources{l.client};
        for (const auto &c : m_tpl.chains.value(l.client.toUpper()))
            if (c.compare(l.client, Qt::CaseInsensitive) != 0 && sources.size() <= 20)
                sources << c;
        qint64 read = 0;
        for (int s = 0; s < sources.size(); ++s) {
            std::unique_ptr<ClientCursor> c = s == 0 ? std::move(cursor) : m_source.open(sources[s], &error);
            if (!c && !m_source.absent(sources[s]))
                throw TableFailure{status::failed, QStringLiteral("串联库“%1”无法读取：%2").arg(sources[s], error)};
            if (!c) {
                outcome.messages << QStringLiteral("串联库“%1”在数据源中不存在，已跳过").arg(sources[s]);
                continue;
            }
            QVector<int> map;
            QStringList lacking;
            for (const auto &field : l.fields) {
                map << c->fieldIndex(field);
                if (map.last() < 0)
                    lacking << field;
            }
            if (!lacking.isEmpty())
                throw TableFailure{status::failed, QStringLiteral("串联库“%1”的字段与“%2”不一致（缺少 %3）")
                                                       .arg(sources[s], l.client, lacking.join(QStringLiteral("、")))};
            QVector<QVariant> record(catalogue.size());
            std::vector<std::string> buffers(copyPlan.entries().size());
            qint64 row = 0;
            problems.where = [&] { return clientPlace(*c, m_source.shownName(sources[s]), row); };
            while (c->next()) {
                sys::clearUpperVectorState();
                ++row;
                for (int i = 0; i < l.fields.size(); ++i) {
                    QVariant &value = record[copyPlan.entries()[i].items[0].field];
                    value = c->value(map[i]);
                    // Text its code page does not read, or a NUL: refused
                    // where it makes a key, counted where it is only shown.
                    if (!(!l.turned[i] && markNul(value)) && !holdsUnreadable(value))
                        continue;
                    const QString place = clientPlace(*c, m_source.shownName(sources[s]), row);
                    if (l.keys[i] || !l.onlyShown[i])
                        throw unreadableKey(place, l.fields[i], value.toString(), l.keys[i] ? QString() : l.into[i]);
                    garbled.add(l.into[i], place);
                }
                bool any = false;
                for (int e = 0; e < copyPlan.entries().size(); ++e) {
                    OutValue v = copyPlan.evaluate(e, record.constData(), 1, 1, problems);
                    any = any || v.kind != OutValue::Null;
                    bindOut(insert.handle(), e + 1, v, buffers[size_t(e)]);
                }
                if (any)
                    step(m_db, insert.handle());
            }
            read += row;
            outcome.messages << c->notes();
        }
        if (read == 0)
            throw TableFailure{status::failed, QStringLiteral("取值客户库“%1”没有记录").arg(m_source.shownName(l.client))};
        outcome.messages << problems.messages();
        if (!problems.isEmpty())
            outcome.status = status::unreadable;
        for (int i = 0; i < l.fields.size(); ++i)
            if (l.keys[i])
                m_db.exec("CREATE INDEX main." + q(l.copy + l.columns[l.fields[i].toUpper()]) + " ON " + q(l.copy) + " ("
                          + q(l.columns[l.fields[i].toUpper()]) + ")");
    }

    // One set-oriented update per lookup field, joined by the field's conditions.
    auto resolve = [&](const QString &client, const QString &field, QString *tableName) -> QString {
        if (isMain(client)) {
            *tableName = table.physical;
            return q(table.physical) + "." + q(mainColumns.value(field.trimmed().toUpper()));
        }
        for (const auto &l : lookups)
            if (l.client.compare(client.trimmed(), Qt::CaseInsensitive) == 0) {
                *tableName = l.copy;
                return q(l.copy) + "." + q(l.columns.value(field.trimmed().toUpper()));
            }
        return {};
    };
    for (const auto &fieldName : lookupFields) {
        const TargetField *f = table.field(fieldName);
        if (!f)
            continue;
        if (f->typeCode == 0) {
            outcome.messages << QStringLiteral("字段“%1”没有类型，不从其他客户库取值").arg(fieldName);
            continue;
        }
        QStringList from;
        QVariantList params;
        auto addFrom = [&](const QString &t) {
            if (t != table.physical && !from.contains(q(t)))
                from << q(t);
        };
        QStringList terms;
        bool numeric = f->typeCode == 2 || f->typeCode == 4 || f->typeCode == 5;
        for (const auto &i : table.itemsOf(fieldName)) {
            QString term;
            if (i.isConstant()) {
                term = "?";
                params << i.clientField;
            } else {
                QString t;
                term = resolve(i.clientTable, i.clientField, &t);
                addFrom(t);
            }
            bool whole = i.size == 0 || (i.start == 1 && i.end == i.size) || i.start < 1 || i.start >= i.end;
            if (numeric) {
                if (!whole)
                    term = QStringLiteral("substr(ad_text(%1), %2, %3)").arg(term).arg(i.start).arg(i.end - i.start + 1);
                term = withReplacements(term, i, params);
                terms << QStringLiteral("%1 coalesce(CAST(%2 AS REAL), 0)").arg(i.subtract ? "-" : "+", term);
            } else {
                term = "ad_text(" + term + ")";
                if (!whole)
                    term = QStringLiteral("substr(%1, %2, %3)").arg(term).arg(i.start).arg(i.end - i.start + 1);
                if (i.digitTurn)
                    term = "ad_digits(" + term + ")";
                terms << withReplacements(term, i, params);
            }
        }
        QString value;
        if (f->typeCode == 4)
            value = "CAST(round(0 " + terms.join(" ") + ") AS INTEGER)";
        else if (numeric)
            value = "round(0 " + terms.join(" ") + ", 2)";
        else if (f->typeCode == 3)
            value = QStringLiteral("ad_date(%1, '%2', ?)").arg(terms.join(" || "), table.dates.format);
        else
            value = "NULLIF(TRIM(" + terms.join(" || ") + "), '')";
        if (f->typeCode == 3)
            params << table.dates.separator;

        QString where = "1 = 1";
        QVariantList whereParams;
        bool usable = true;
        for (const auto &c : table.conditionsOf(fieldName)) {
            QString lt, rt;
            QString l = resolve(c.leftTable, c.leftField, &lt);
            if (l.isEmpty()) {
                usable = false;
                break;
            }
            addFrom(lt);
            int op = operatorNumber(c.op);
            QString r;
            if (op != 8 && op != 9) {
                if (c.hasRightField()) {
                    r = resolve(c.rightTable, c.rightField, &rt);
                    addFrom(rt);
                } else {
                    r = "?";  // a constant stays part of the join
                    whereParams << c.right;
                    if (op == 10)
                        whereParams << c.right;
                }
            }
            QString term;
            switch (op) {
            case 0: term = l + " = " + r; break;
            case 1: term = l + " <> " + r; break;
            case 2: term = l + " > " + r; break;
            case 3: term = l + " >= " + r; break;
            case 4: term = l + " < " + r; break;
            case 5: term = l + " <= " + r; break;
            case 6: term = "instr(" + l + ", " + r + ") > 0"; break;
            case 7: term = "instr(" + l + ", " + r + ") = 0"; break;
            case 8: term = l + " IS NULL"; break;
            case 9: term = l + " IS NOT NULL"; break;
            case 10: term = "substr(" + l + ", 1, length(" + r + ")) = " + r; break;
            case 11: term = "ad_digits(" + l + ") = " + r; break;
            default: usable = false;
            }
            if (!usable)
                break;
            where += (c.connective.compare("AND", Qt::CaseInsensitive) == 0 ? " AND (" : " OR (") + term + ")";
        }
        if (!usable || from.isEmpty()) {
            outcome.messages << QStringLiteral("字段“%1”的取值条件无法使用，不转换").arg(fieldName);
            continue;
        }
        m_db.execute("UPDATE " + q(table.physical) + " SET " + q(f->physical) + " = " + value + " FROM "
                         + from.join(", ") + " WHERE " + where,
                     params + whereParams);
        if (const auto it = garbled.byField.find(fieldName); it != garbled.byField.end())
            it->count = m_db.scalar("SELECT count(*) FROM main." + q(table.physical) + " WHERE instr(" + q(f->physical)
                                    + ", char(65533)) > 0")
                            .toLongLong();
    }
    outcome.messages << garbled.messages();
    Q_UNUSED(mainCatalogue);
}

} // namespace ad::import
