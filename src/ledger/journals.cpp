#include "ledger/journals.h"

#include "ledger/month_marks.h"
#include "platform/db/database_files.h"
#include "platform/db/money.h"
#include "platform/db/value_block.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace ad::ledger {

namespace {

// Bytes of journal lines a build holds in memory.
std::atomic<std::size_t> &heldLimitSetting()
{
    static std::atomic<std::size_t> bytes{kJournalLinesInMemory};
    return bytes;
}

std::size_t heldLimit()
{
    return heldLimitSetting().load(std::memory_order_relaxed);
}


// A voucher column, or NULL where the project's PZK has no such column.
QString pzkColumn(const QStringList &present, const QString &name)
{
    for (const QString &c : present)
        if (c.compare(name, Qt::CaseInsensitive) == 0)
            return "p." + name;
    return QStringLiteral("NULL");
}

void appendValue(std::string &to, sqlite3_value *v)
{
    if (const auto *p = static_cast<const char *>(sqlite3_value_blob(v)))
        to.append(p, size_t(sqlite3_value_bytes(v)));
}

std::string valueBytes(sqlite3_value *v)
{
    const auto *p = static_cast<const char *>(sqlite3_value_blob(v));
    return p ? std::string(p, size_t(sqlite3_value_bytes(v))) : std::string();
}

std::string columnBytes(sqlite3_stmt *st, int i)
{
    const auto *p = static_cast<const char *>(sqlite3_column_blob(st, i));
    return p ? std::string(p, size_t(sqlite3_column_bytes(st, i))) : std::string();
}

// Sort keys compared byte by byte in the order SQLite gives their values:
// NULL, numbers, text (binary collation), blobs.
class SortKey {
public:
    std::string bytes;

    void addNull() { bytes += '\x01'; }
    void addNumber(double v)
    {
        bytes += '\x02';
        if (v == 0)
            v = 0;  // -0 equals 0
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        bits = (bits & (quint64(1) << 63)) ? ~bits : bits | (quint64(1) << 63);
        addBigEndian(bits);
    }
    // Text and blobs: a zero byte is escaped so that a shorter value sorts first.
    void addBytes(bool blob, const char *p, int n)
    {
        bytes += blob ? '\x04' : '\x03';
        for (const char *end = p + n; p < end;) {
            const auto *zero = static_cast<const char *>(std::memchr(p, 0, size_t(end - p)));
            const char *stop = zero ? zero + 1 : end;
            bytes.append(p, size_t(stop - p));
            if (zero)
                bytes += '\xff';
            p = stop;
        }
        bytes.append(2, '\0');
    }
    void addBigEndian(quint64 v)
    {
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes += char((v >> shift) & 0xff);
    }
};

// A column stored in a TEXT column: numbers become their text.
void addAsText(SortKey &key, sqlite3_value *v)
{
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL)
        return key.addNull();
    if (type == SQLITE_BLOB)
        return key.addBytes(true, static_cast<const char *>(sqlite3_value_blob(v)), sqlite3_value_bytes(v));
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(v));
    key.addBytes(false, text, sqlite3_value_bytes(v));
}

// length() of a column stored in a TEXT column: characters up to the first
// zero byte, the bytes of a blob.
void addTextLength(SortKey &key, sqlite3_value *v)
{
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL)
        return key.addNull();
    if (type == SQLITE_BLOB)
        return key.addNumber(sqlite3_value_bytes(v));
    const auto *text = reinterpret_cast<const unsigned char *>(sqlite3_value_text(v));
    qint64 chars = 0;
    for (const unsigned char *c = text; *c; ++c)
        if ((*c & 0xc0) != 0x80)
            ++chars;
    key.addNumber(double(chars));
}

// A column stored in an INTEGER column: numeric text becomes a number.
void addAsInteger(SortKey &key, sqlite3_value *v)
{
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
        return key.addNumber(sqlite3_value_double(v));
    if (type == SQLITE_TEXT) {
        const QByteArray text =
            QByteArray(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v))
                .trimmed();
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (ok && std::all_of(text.begin(), text.end(), [](char c) { return c && std::strchr("0123456789+-.eE", c); }))
            return key.addNumber(number);
    }
    addAsText(key, v);
}

// Distinct texts kept once: account codes and names repeat on every line.
class TextPool {
public:
    int id(const std::string &text)
    {
        auto [it, added] = m_ids.try_emplace(text, int(m_texts.size()));
        if (added)
            m_texts.push_back(text);
        return it->second;
    }
    const std::string &text(int id) const { return m_texts[size_t(id)]; }

private:
    std::unordered_map<std::string, int> m_ids;
    std::vector<std::string> m_texts;
};

constexpr int kNone = -1;

using db::ValueBlock;

// Where a voucher line stands among the lines of its voucher: by serial,
// then by its place in PZK. Serials are numbers but in odd books, where a
// text or blob serial is kept in the text pool.
struct LinePlace {
    double number = 0;
    qint64 rowid = 0;
    int text = kNone;
    char kind = 0;  // 0 number, 1 text, 2 blob
};

// A line of the voucher being gathered; its code and name are kept in the
// gathering's byte block.
struct VoucherLine {
    LinePlace place;
    quint32 codeAt = 0, codeSize = 0, nameAt = 0, nameSize = 0;
    int nameType = SQLITE_NULL;
    double credit = 0;
    int journal = kNone;  // the journal line it is, if any
};

// The first line of a voucher and its first line on another code than
// that one: between them they give the first line on any code but one.
struct FirstTwo {
    int first = kNone, second = kNone;
};

struct JournalLine {
    qint64 rowid = 0;
    double debit = 0, credit = 0;
    unsigned books = 0;                  // bit 0 first journal, bit 1 second
    quint32 orderAt = 0, orderSize = 0;  // journal order with the row's place last, in the key block
    int contraName = kNone;              // kNone: NULL
    quint32 valuesAt = 0;                // its journal columns, in the value block
};

// Hashes of the voucher keys of one day met so far, to tell when a
// voucher's lines do not all follow each other in PZK.
class KeyPrints {
public:
    void clear()
    {
        if (m_count)
            std::fill(m_slots.begin(), m_slots.end(), 0);
        m_count = 0;
    }
    // False when the print was there already.
    bool add(quint64 print)
    {
        print |= 1;  // 0 marks an empty slot
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        for (size_t i = print & m_mask;; i = (i + 1) & m_mask) {
            if (m_slots[i] == print)
                return false;
            if (m_slots[i] == 0) {
                m_slots[i] = print;
                ++m_count;
                return true;
            }
        }
    }

private:
    void grow()
    {
        std::vector<quint64> old(std::max<size_t>(size_t(1) << 10, m_slots.size() * 2));
        old.swap(m_slots);
        m_mask = m_slots.size() - 1;
        for (quint64 p : old)
            if (p) {
                size_t i = p & m_mask;
                while (m_slots[i])
                    i = (i + 1) & m_mask;
                m_slots[i] = p;
            }
    }

    std::vector<quint64> m_slots;
    size_t m_mask = 0, m_count = 0;
};

// A scratch file that holds the journal lines while they are built: on
// disk, so that the memory a build takes does not grow with the books.
// Deleted with the object.
class LineStore {
public:
    LineStore()
    {
        QTemporaryFile file(QDir::temp().filePath(QStringLiteral("auditdesk-journal-lines-XXXXXX.db")));
        file.setAutoRemove(false);
        if (!file.open())
            throw db::DbError(QStringLiteral("无法在 %1 建立临时文件").arg(QDir::tempPath()));
        m_path = file.fileName();
        file.close();
        try {
            m_db = db::Database::open(m_path, db::Database::Mode::ReadWrite);
            m_db->exec("PRAGMA journal_mode = OFF");
            m_db->exec("PRAGMA synchronous = OFF");
            // Enough for the sorts of a large journal to merge in few passes.
            m_db->exec("PRAGMA cache_size = -16384");
        } catch (...) {
            remove();
            throw;
        }
    }
    ~LineStore() { remove(); }
    LineStore(const LineStore &) = delete;
    LineStore &operator=(const LineStore &) = delete;
    db::Database &db() { return *m_db; }

private:
    void remove()
    {
        m_db.reset();
        for (const char *suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(m_path + QLatin1String(suffix));
    }
    QString m_path;
    std::shared_ptr<db::Database> m_db;
};

// The journals of one or two accounts computed from one read of PZK. The
// lines of a voucher normally follow each other, so each voucher is
// complete when the next begins; a voucher met again later is read once
// more, whole, at the end. The lines are held in memory up to a bound;
// past it they go to a scratch file as their vouchers end, each journal's
// in a table of its own, and SQLite's sort gives the journal order.
class JournalBuilder {
public:
    JournalBuilder(db::Database &db, const QVector<QPair<QString, QString>> &journals) : m_db(&db)
    {
        const QStringList pzk = db.columns("PZK");
        auto used = [&](const char *name) {
            return pzkColumn(pzk, name) != QLatin1String("NULL") &&
                   db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM PZK WHERE length(%1) > 0)").arg(name))
                       .toBool();
        };
        m_byType = used("PZLX");
        m_byNumber = used("PZBH");
        m_type = pzkColumn(pzk, "PZLX");
        m_number = pzkColumn(pzk, "PZBH");
        m_name = pzkColumn(pzk, "KMMC");
        m_summary = pzkColumn(pzk, "ZY");
        m_serial = QStringLiteral("COALESCE(%1, p.rowid)").arg(pzkColumn(pzk, "ZUSEINDEX"));
        for (const auto &j : journals) {
            m_accounts.push_back(j.first.toStdString());
            m_tables << j.second;
        }
    }

    // Reads the voucher lines and names the contra account of every
    // journal line: for a debit the first other line of its voucher whose
    // credit equals it, else the first line on another code; "first" by
    // line serial, so that runs repeat.
    void read();
    // Writes the voucher lines of one account into its journal, in PZK
    // order, each with its contra account and the balance after it.
    void writeLines(int book, const QString &table, double opening);
    // Lines read on another connection are written through this one.
    void writeThrough(db::Database &db) { m_db = &db; }

private:
    std::size_t heldBytes() const
    {
        return m_lines.capacity() * sizeof(JournalLine) + m_orders.bytes.capacity() + m_values.size();
    }
    // From memory to the scratch file, at a voucher's end.
    void spill();
    void writeStoredLines(int book, const QString &table, double opening);
    db::Statement voucherLines();
    // The lines' tables, their columns declared as the journals' own, so
    // that they hold each value as the journal will.
    void makeLineTables();
    // Writes the lines gathered so far, whose vouchers have all ended.
    void flushLines();
    // Binds a held line's nine values and its contra account from parameter `first` on.
    void bindLine(sqlite3_stmt *h, int first, const JournalLine &l);
    // Where the chart's name for a line's code is kept in m_chartValues.
    quint32 chartName(const JournalLine &l, quint32 codeAt);
    // The voucher key of the current row, or false when a used part is NULL.
    bool voucherKey(sqlite3_value **row, std::string &key) const;
    // The current row as a line of the voucher being gathered into `bytes`.
    VoucherLine voucherLine(sqlite3_value **row, std::string &bytes);
    unsigned journalsOf(sqlite3_value **row) const;
    void addJournalLine(sqlite3_value **row, unsigned books);
    // Names the contra accounts of the journal lines among a voucher's lines.
    void nameContras(const std::vector<VoucherLine> &lines, const std::string &bytes);
    void readSplitVouchers(const std::unordered_set<std::string> &days);
    // The running sum of debit minus credit up to each line, in each
    // journal's own order.
    void sumInJournalOrder();
    int lineName(const VoucherLine &l, const std::string &bytes);
    bool before(const LinePlace &a, const LinePlace &b) const
    {
        if (a.kind != b.kind)
            return a.kind < b.kind;
        if (a.kind == 0 ? a.number != b.number : a.text != b.text)
            return a.kind == 0 ? a.number < b.number : m_texts.text(a.text) < m_texts.text(b.text);
        return a.rowid < b.rowid;
    }
    static QString linesTable(int book) { return QStringLiteral("journal_lines_%1").arg(book); }
    static QString sumsTable(int book) { return QStringLiteral("journal_sums_%1").arg(book); }

    db::Database *m_db;
    std::vector<std::string> m_accounts;
    QStringList m_tables;
    bool m_byType = false, m_byNumber = false;
    QString m_type, m_number, m_name, m_summary, m_serial;

    // Set once the lines have gone to the scratch file.
    std::unique_ptr<LineStore> m_store;
    std::unique_ptr<db::Transaction> m_storeWrite;
    std::vector<db::Statement> m_lineInserts;  // one a journal
    TextPool m_texts;
    SortKey m_orders;
    std::vector<JournalLine> m_lines;  // in PZK order: all, or those not yet in the scratch file
    std::vector<double> m_sums;        // held lines, line by line, a sum for each journal
    ValueBlock m_values;
    ValueBlock m_chartValues;                             // names of the chart for lines without one
    std::unordered_map<std::string, quint32> m_chartNameAt;  // code value -> its name in m_chartValues
    std::unordered_map<std::string, int> m_chartNames;  // code -> name, kNone for NULL
    bool m_chartRead = false;
    std::vector<double> m_amounts;  // kept from voucher to voucher
    std::vector<FirstTwo> m_byAmount;
};

// The columns of voucherLines(), each fetched once a row: every call on
// the statement takes the connection's lock, calls on the values do not.
constexpr int kColumns = 10;

void fetch(sqlite3_stmt *st, sqlite3_value **row)
{
    for (int i = 0; i < kColumns; ++i)
        row[i] = sqlite3_column_value(st, i);
}

db::Statement JournalBuilder::voucherLines()
{
    // In PZK's own order, which the journal lines keep; no index may reorder it.
    return m_db->prepare(QStringLiteral("SELECT p.rowid, p.PZRQ, %1, %2, p.KMBH, %3, COALESCE(p.JFJE, 0), "
                                       "  COALESCE(p.DFJE, 0), %4, %5 FROM PZK p ORDER BY p.rowid")
                            .arg(m_type, m_number, m_name, m_serial, m_summary));
}

bool JournalBuilder::voucherKey(sqlite3_value **row, std::string &key) const
{
    key.clear();
    // Columns 1..3: date, type, number.
    for (int i = 1; i <= 3; ++i) {
        if ((i == 2 && !m_byType) || (i == 3 && !m_byNumber))
            continue;
        const int type = sqlite3_value_type(row[i]);
        if (type == SQLITE_NULL)
            return false;
        key += type == SQLITE_BLOB ? 'b' : 't';
        const auto *p = type == SQLITE_BLOB ? static_cast<const char *>(sqlite3_value_blob(row[i]))
                                            : reinterpret_cast<const char *>(sqlite3_value_text(row[i]));
        const int n = sqlite3_value_bytes(row[i]);
        key.append(reinterpret_cast<const char *>(&n), sizeof n);
        key.append(p, size_t(n));
    }
    return true;
}

// The date part of a voucher key: its kind, length and bytes.
std::string_view dayOf(const std::string &key)
{
    int n = 0;
    std::memcpy(&n, key.data() + 1, sizeof n);
    return std::string_view(key).substr(0, 1 + sizeof n + size_t(n));
}

// The journals whose account the line's code starts with; a blob code
// starts with no text.
unsigned JournalBuilder::journalsOf(sqlite3_value **row) const
{
    const int type = sqlite3_value_type(row[4]);
    if (type == SQLITE_NULL || type == SQLITE_BLOB)
        return 0;
    const auto *code = reinterpret_cast<const char *>(sqlite3_value_text(row[4]));
    const std::string_view view(code, size_t(sqlite3_value_bytes(row[4])));
    unsigned books = 0;
    for (size_t i = 0; i < m_accounts.size(); ++i)
        if (view.substr(0, m_accounts[i].size()) == m_accounts[i])
            books |= 1u << i;
    return books;
}

void JournalBuilder::addJournalLine(sqlite3_value **row, unsigned books)
{
    JournalLine line;
    line.rowid = sqlite3_value_int64(row[0]);
    line.debit = sqlite3_value_double(row[6]);
    line.credit = sqlite3_value_double(row[7]);
    line.books = books;
    if (!m_store) {
        // The journal's own order: date, length of the number, number, type, serial.
        line.orderAt = quint32(m_orders.bytes.size());
        addAsText(m_orders, row[1]);
        addTextLength(m_orders, row[3]);
        addAsText(m_orders, row[3]);
        addAsText(m_orders, row[2]);
        addAsInteger(m_orders, row[8]);
        m_orders.addBigEndian(quint64(line.rowid));
        line.orderSize = quint32(m_orders.bytes.size()) - line.orderAt;
    }
    // The journal's columns as writeLines() binds them: serial, date, number,
    // type, code, name, summary, debit, credit.
    line.valuesAt = m_values.size();
    for (int c : {8, 1, 3, 2, 4, 5, 9, 6, 7})
        m_values.add(row[c]);
    m_lines.push_back(line);
}

void JournalBuilder::makeLineTables()
{
    static const char *const columns[] = {"zuseindex", "PZRQ", "PZBH", "PZLX", "KMBH", "KMMC", "ZY", "JFJE", "DFJE"};
    db::Database &store = m_store->db();
    m_lineInserts.clear();
    for (int b = 0; b < m_tables.size(); ++b) {
        QStringList declared;
        for (const char *c : columns)
            declared << QStringLiteral("%1 %2").arg(QLatin1String(c), m_db->columnType(m_tables[b], QLatin1String(c)));
        store.exec(QStringLiteral("DROP TABLE IF EXISTS %1; DROP TABLE IF EXISTS %2").arg(linesTable(b), sumsTable(b)));
        // d and c: the amounts the balance adds, as the line gave them.
        store.exec(QStringLiteral("CREATE TABLE %1 (%2, dfkm TEXT, d REAL, c REAL)").arg(linesTable(b), declared.join(", ")));
        store.exec(QStringLiteral("CREATE TABLE %1 (line INTEGER PRIMARY KEY, s REAL)").arg(sumsTable(b)));
        m_lineInserts.push_back(store.prepare(
            QStringLiteral("INSERT INTO %1 (rowid, zuseindex, PZRQ, PZBH, PZLX, KMBH, KMMC, ZY, JFJE, DFJE, dfkm, d, c) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)")
                .arg(linesTable(b))));
    }
}

void JournalBuilder::bindLine(sqlite3_stmt *h, int first, const JournalLine &l)
{
    // Serial, date, number, type, code, name, summary, debit, credit; a name
    // left empty is the chart's.
    quint32 at = l.valuesAt, codeAt = 0;
    for (int i = 0; i < 9; at = m_values.next(at), ++i) {
        if (i == 4)
            codeAt = at;
        if (i == 5 && m_values.isNullOrEmpty(at))
            m_chartValues.bind(h, first + i, chartName(l, codeAt));
        else
            m_values.bind(h, first + i, at);
    }
    if (l.contraName == kNone) {
        sqlite3_bind_null(h, first + 9);
    } else {
        const std::string &name = m_texts.text(l.contraName);
        sqlite3_bind_text(h, first + 9, name.data(), int(name.size()), SQLITE_STATIC);
    }
}

void JournalBuilder::spill()
{
    m_store = std::make_unique<LineStore>();
    makeLineTables();
    m_storeWrite = std::make_unique<db::Transaction>(m_store->db());
    m_orders = SortKey();
    flushLines();
}

void JournalBuilder::flushLines()
{
    for (const JournalLine &l : m_lines)
        for (int b = 0; b < int(m_lineInserts.size()); ++b) {
            if (!(l.books & (1u << b)))
                continue;
            db::Statement &insert = m_lineInserts[size_t(b)];
            sqlite3_stmt *h = insert.handle();
            sqlite3_bind_int64(h, 1, l.rowid);
            bindLine(h, 2, l);
            sqlite3_bind_double(h, 12, l.debit);
            sqlite3_bind_double(h, 13, l.credit);
            insert.run();  // resets; every parameter is bound anew for the next line
        }
    m_lines.clear();
    m_values = ValueBlock();
}

VoucherLine JournalBuilder::voucherLine(sqlite3_value **row, std::string &bytes)
{
    VoucherLine l;
    const int serialType = sqlite3_value_type(row[8]);
    l.place.kind = serialType == SQLITE_INTEGER || serialType == SQLITE_FLOAT ? 0 : serialType == SQLITE_BLOB ? 2 : 1;
    if (l.place.kind == 0)
        l.place.number = sqlite3_value_double(row[8]);
    else
        l.place.text = m_texts.id(valueBytes(row[8]));
    l.place.rowid = sqlite3_value_int64(row[0]);
    l.credit = sqlite3_value_double(row[7]);
    // The code with its kind first, so that a blob never equals a text;
    // nothing for NULL.
    l.codeAt = quint32(bytes.size());
    const int codeType = sqlite3_value_type(row[4]);
    if (codeType != SQLITE_NULL) {
        bytes += codeType == SQLITE_BLOB ? 'b' : 't';
        appendValue(bytes, row[4]);
    }
    l.codeSize = quint32(bytes.size()) - l.codeAt;
    l.nameType = sqlite3_value_type(row[5]);
    l.nameAt = quint32(bytes.size());
    appendValue(bytes, row[5]);
    l.nameSize = quint32(bytes.size()) - l.nameAt;
    return l;
}

void JournalBuilder::read()
{
    auto st = voucherLines();
    sqlite3_stmt *h = st.handle();
    std::string key, runKey, runBytes;
    std::vector<VoucherLine> run;
    bool runHasJournal = false;
    // Vouchers are told apart within a day; a day met again later in PZK,
    // or a voucher met again within its day, is read once more, whole.
    KeyPrints prints;
    std::string day;
    std::unordered_set<std::string> daysDone, splitDays;
    const std::hash<std::string> hash;
    auto finishRun = [&] {
        if (run.empty())
            return;
        const std::string_view runDay = dayOf(runKey);
        if (runDay != day) {
            daysDone.insert(day);
            day = runDay;
            prints.clear();
            if (daysDone.count(day))
                splitDays.insert(day);
        }
        if (!prints.add(hash(runKey)))
            splitDays.insert(day);
        if (runHasJournal)
            nameContras(run, runBytes);
        run.clear();
        runBytes.clear();
        runHasJournal = false;
    };
    sqlite3_value *row[kColumns];
    while (st.next()) {
        fetch(h, row);
        const unsigned books = journalsOf(row);
        const bool keyed = voucherKey(row, key);
        if (keyed && key != runKey) {
            finishRun();
            std::swap(key, runKey);
            // Every line gathered belongs to a voucher that has ended, or to none.
            if (m_store ? m_lines.size() >= 4096 : heldBytes() > heldLimit()) {
                if (m_store)
                    flushLines();
                else
                    spill();
            }
        }
        if (books)
            addJournalLine(row, books);
        // A line without a full voucher key belongs to no voucher.
        if (!keyed)
            continue;
        VoucherLine l = voucherLine(row, runBytes);
        if (books) {
            l.journal = int(m_lines.size()) - 1;
            runHasJournal = true;
        }
        run.push_back(l);
    }
    finishRun();
    if (m_store)
        flushLines();
    if (!splitDays.empty())
        readSplitVouchers(splitDays);
    sumInJournalOrder();
    if (m_store) {
        m_storeWrite->commit();
        m_storeWrite.reset();
    }
}

void JournalBuilder::sumInJournalOrder()
{
    if (!m_store) {
        std::vector<quint32> ordered(m_lines.size());
        for (size_t i = 0; i < ordered.size(); ++i)
            ordered[i] = quint32(i);
        const std::string &keys = m_orders.bytes;
        auto order = [&](quint32 i) {
            return std::string_view(keys).substr(m_lines[i].orderAt, m_lines[i].orderSize);
        };
        std::sort(ordered.begin(), ordered.end(), [&](quint32 a, quint32 b) { return order(a) < order(b); });
        const size_t books = m_accounts.size();
        std::vector<db::CentSum> sum(books);
        m_sums.assign(m_lines.size() * books, 0.0);
        for (quint32 i : ordered) {
            const JournalLine &l = m_lines[i];
            for (size_t b = 0; b < books; ++b)
                if (l.books & (1u << b)) {
                    sum[b].add(l.debit);
                    sum[b].remove(l.credit);
                    m_sums[i * books + b] = sum[b].value();
                }
        }
        m_orders = SortKey();
        return;
    }
    // The journal's own order: date, length of the number, number, type,
    // serial, then the line's place in PZK, which is its row id here.
    db::Database &store = m_store->db();
    for (int b = 0; b < m_tables.size(); ++b) {
        auto lines = store.prepare(QStringLiteral("SELECT rowid, d, c FROM %1 "
                                                  "ORDER BY PZRQ, length(PZBH), PZBH, PZLX, zuseindex, rowid")
                                       .arg(linesTable(b)));
        auto insert = store.prepare(QStringLiteral("INSERT INTO %1 (line, s) VALUES (?1, ?2)").arg(sumsTable(b)));
        db::CentSum sum;
        while (lines.next()) {
            sum.add(lines.real(1));
            sum.remove(lines.real(2));
            sqlite3_bind_int64(insert.handle(), 1, sqlite3_column_int64(lines.handle(), 0));
            sqlite3_bind_double(insert.handle(), 2, sum.value());
            insert.run();
        }
    }
}

// The vouchers of days whose lines lie apart in PZK, gathered whole and
// their journal lines named again.
void JournalBuilder::readSplitVouchers(const std::unordered_set<std::string> &days)
{
    auto st = voucherLines();
    sqlite3_stmt *h = st.handle();
    std::string key, bytes, keys;
    std::vector<VoucherLine> lines;
    std::vector<std::pair<quint32, quint32>> lineKeys;
    sqlite3_value *row[kColumns];
    if (m_store)
        m_lines.clear();
    while (st.next()) {
        fetch(h, row);
        if (!voucherKey(row, key) || !days.count(std::string(dayOf(key))))
            continue;
        VoucherLine l = voucherLine(row, bytes);
        const unsigned books = journalsOf(row);
        if (books && !m_store) {
            const auto it = std::lower_bound(m_lines.begin(), m_lines.end(), l.place.rowid,
                                             [](const JournalLine &j, qint64 rowid) { return j.rowid < rowid; });
            l.journal = int(it - m_lines.begin());
            m_lines[size_t(l.journal)].contraName = kNone;
        } else if (books) {
            JournalLine j;
            j.rowid = l.place.rowid;
            j.debit = sqlite3_value_double(row[6]);
            j.credit = sqlite3_value_double(row[7]);
            j.books = books;
            l.journal = int(m_lines.size());
            m_lines.push_back(j);
        }
        lineKeys.emplace_back(quint32(keys.size()), quint32(key.size()));
        keys += key;
        lines.push_back(l);
    }
    std::vector<size_t> order(lines.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    auto keyOf = [&](size_t i) { return std::string_view(keys).substr(lineKeys[i].first, lineKeys[i].second); };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keyOf(a) < keyOf(b); });
    std::vector<VoucherLine> voucher;
    for (size_t i = 0; i < order.size();) {
        size_t j = i;
        voucher.clear();
        while (j < order.size() && keyOf(order[j]) == keyOf(order[i]))
            voucher.push_back(lines[order[j++]]);
        nameContras(voucher, bytes);
        i = j;
    }
    if (!m_store)
        return;
    for (int b = 0; b < m_tables.size(); ++b) {
        auto rename = m_store->db().prepare(QStringLiteral("UPDATE %1 SET dfkm = ?1 WHERE rowid = ?2").arg(linesTable(b)));
        for (const JournalLine &l : m_lines) {
            if (!(l.books & (1u << b)))
                continue;
            if (l.contraName == kNone) {
                sqlite3_bind_null(rename.handle(), 1);
            } else {
                const std::string &name = m_texts.text(l.contraName);
                sqlite3_bind_text(rename.handle(), 1, name.data(), int(name.size()), SQLITE_STATIC);
            }
            sqlite3_bind_int64(rename.handle(), 2, l.rowid);
            rename.run();
        }
    }
    m_lines.clear();
}

int JournalBuilder::lineName(const VoucherLine &l, const std::string &bytes)
{
    // A name left empty by the books is taken from the chart.
    if (l.nameType == SQLITE_NULL || (l.nameType == SQLITE_TEXT && l.nameSize == 0)) {
        if (!m_chartRead) {
            auto st = m_db->prepare("SELECT KMBH, MIN(KMMC) FROM KMK WHERE KMBH IS NOT NULL GROUP BY KMBH");
            while (st.next()) {
                const int name = st.isNull(1) ? kNone : m_texts.id(columnBytes(st.handle(), 1));
                m_chartNames[columnBytes(st.handle(), 0)] = name;
            }
            m_chartRead = true;
        }
        if (bytes[l.codeAt] != 't')
            return kNone;
        const auto it = m_chartNames.find(bytes.substr(l.codeAt + 1, l.codeSize - 1));
        return it == m_chartNames.end() ? kNone : it->second;
    }
    return m_texts.id(bytes.substr(l.nameAt, l.nameSize));
}

void JournalBuilder::nameContras(const std::vector<VoucherLine> &lines, const std::string &bytes)
{
    auto code = [&](const VoucherLine &l) { return std::string_view(bytes).substr(l.codeAt, l.codeSize); };
    auto offer = [&](FirstTwo &t, int i) {
        const VoucherLine &c = lines[size_t(i)];
        if (t.first == kNone) {
            t.first = i;
        } else if (before(c.place, lines[size_t(t.first)].place)) {
            if (code(c) != code(lines[size_t(t.first)]))
                t.second = t.first;
            t.first = i;
        } else if (code(c) != code(lines[size_t(t.first)]) &&
                   (t.second == kNone || before(c.place, lines[size_t(t.second)].place))) {
            t.second = i;
        }
    };
    auto firstNotOn = [&](const FirstTwo &t, std::string_view onCode) {
        if (t.first != kNone && code(lines[size_t(t.first)]) != onCode)
            return t.first;
        return t.second;
    };

    // The credits that the voucher's journal debits look for.
    std::vector<double> &amounts = m_amounts;
    amounts.clear();
    for (const VoucherLine &l : lines)
        if (l.journal != kNone && m_lines[size_t(l.journal)].debit != 0)
            amounts.push_back(m_lines[size_t(l.journal)].debit);
    std::sort(amounts.begin(), amounts.end());
    amounts.erase(std::unique(amounts.begin(), amounts.end()), amounts.end());
    std::vector<FirstTwo> &byAmount = m_byAmount;
    byAmount.assign(amounts.size(), FirstTwo());
    FirstTwo any;
    for (int i = 0; i < int(lines.size()); ++i) {
        const VoucherLine &l = lines[size_t(i)];
        // A line without a code is no other line's contra.
        if (l.codeSize == 0)
            continue;
        offer(any, i);
        const auto it = std::lower_bound(amounts.begin(), amounts.end(), l.credit);
        if (it != amounts.end() && *it == l.credit)
            offer(byAmount[size_t(it - amounts.begin())], i);
    }

    for (const VoucherLine &l : lines) {
        if (l.journal == kNone)
            continue;
        JournalLine &j = m_lines[size_t(l.journal)];
        const std::string_view own = code(l);
        j.contraName = kNone;
        if (j.debit != 0) {
            const auto it = std::lower_bound(amounts.begin(), amounts.end(), j.debit);
            const int c = firstNotOn(byAmount[size_t(it - amounts.begin())], own);
            if (c != kNone) {
                const int name = lineName(lines[size_t(c)], bytes);
                if (name != kNone && !m_texts.text(name).empty()) {
                    j.contraName = name;
                    continue;
                }
            }
        }
        const int c = firstNotOn(any, own);
        if (c != kNone)
            j.contraName = lineName(lines[size_t(c)], bytes);
    }
}

// Binds the balance after a line, `after`, to ?11 and its side to ?12 of
// the journal's insert, the balance to the cent.
void bindBalance(sqlite3_stmt *h, double after)
{
    const double balance = db::toCent(after);
    sqlite3_bind_double(h, 11, balance);
    const char *side = balance > 0.001 ? "借" : balance < -0.001 ? "贷" : "平";
    sqlite3_bind_text(h, 12, side, -1, SQLITE_STATIC);
}

void JournalBuilder::writeLines(int book, const QString &table, double opening)
{
    if (m_store)
        return writeStoredLines(book, table, opening);
    auto insert = m_db->prepare(
        QStringLiteral("INSERT INTO %1 (zuseindex, PZRQ, PZBH, PZLX, KMBH, KMMC, ZY, JFJE, DFJE, dfkm, ye, fx) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ABS(?11), ?12)")
            .arg(table));
    sqlite3_stmt *h = insert.handle();
    const size_t books = m_accounts.size();
    for (size_t n = 0; n < m_lines.size(); ++n) {
        const JournalLine &l = m_lines[n];
        if (!(l.books & (1u << book)))
            continue;
        bindLine(h, 1, l);
        // The balance after the line: the opening plus the running sum.
        bindBalance(h, opening + m_sums[n * books + size_t(book)]);
        insert.run();  // resets; every parameter is bound anew for the next line
    }
}

void JournalBuilder::writeStoredLines(int book, const QString &table, double opening)
{
    // The same from the scratch file: the columns bound as stored, which is
    // as the journal's columns take them.
    auto insert = m_db->prepare(
        QStringLiteral("INSERT INTO %1 (zuseindex, PZRQ, PZBH, PZLX, KMBH, KMMC, ZY, JFJE, DFJE, dfkm, ye, fx) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ABS(?11), ?12)")
            .arg(table));
    auto lines = m_store->db().prepare(QStringLiteral("SELECT l.zuseindex, l.PZRQ, l.PZBH, l.PZLX, l.KMBH, l.KMMC, l.ZY, "
                                                     "  l.JFJE, l.DFJE, l.dfkm, s.s "
                                                     "FROM %1 l JOIN %2 s ON s.line = l.rowid ORDER BY l.rowid")
                                          .arg(linesTable(book), sumsTable(book)));
    sqlite3_stmt *h = insert.handle();
    sqlite3_stmt *from = lines.handle();
    while (lines.next()) {
        for (int i = 0; i < 10; ++i)
            sqlite3_bind_value(h, i + 1, sqlite3_column_value(from, i));
        // The balance after the line: the opening plus the running sum.
        bindBalance(h, opening + sqlite3_column_double(from, 10));
        insert.run();  // resets; every parameter is bound anew for the next line
    }
}

quint32 JournalBuilder::chartName(const JournalLine &l, quint32 codeAt)
{
    // A name left empty is the chart's for the line's code, looked up with the
    // very comparison of the vouchers' code against the chart's, once a code.
    auto [it, added] = m_chartNameAt.try_emplace(std::string(m_values.key(codeAt)), 0);
    if (added) {
        auto st = m_db->prepare("SELECT (SELECT MIN(KMMC) FROM KMK WHERE KMK.KMBH = p.KMBH) FROM PZK p "
                                "WHERE p.rowid = ?1");
        sqlite3_bind_int64(st.handle(), 1, l.rowid);
        if (!st.next())
            throw db::DbError(QStringLiteral("凭证库在生成日记帐时被改动"));
        it->second = m_chartValues.size();
        m_chartValues.add(sqlite3_column_value(st.handle(), 0));
    }
    return it->second;
}

void fillJournal(db::Database &db, JournalBuilder &builder, int book, const QString &code, const QString &table,
                 const std::function<void(int)> &progress);

} // namespace

void holdJournalLinesInMemory(std::size_t bytes)
{
    heldLimitSetting().store(bytes, std::memory_order_relaxed);
}

QString journalOrder()
{
    return QStringLiteral("PZRQ, length(PZBH), PZBH, PZLX, zuseindex");
}

QString journalAccount(db::Database &db, const QString &nameWord)
{
    return db
        .scalar("SELECT KMBH FROM KMK WHERE instr(KMMC, ?1) > 0 AND length(KMBH) > 0 "
                "ORDER BY length(KMBH), KMBH LIMIT 1",
                {nameWord})
        .toString();
}

namespace {

QVector<QPair<QString, QString>> journalsOfChart(db::Database &db)
{
    const QString cash = journalAccount(db, QStringLiteral("现金"));
    const QString bank = journalAccount(db, QStringLiteral("银行"));
    QVector<QPair<QString, QString>> journals;
    if (!cash.isEmpty())
        journals.push_back({cash, QStringLiteral("xjrjz")});
    if (!bank.isEmpty())
        journals.push_back({bank, QStringLiteral("yhrjz")});
    return journals;
}

constexpr const char *kAheadSchema = "journals_ahead";

QString readOnlyUri(const QString &file)
{
    return QString::fromUtf8(QUrl::fromLocalFile(file).toEncoded()) + QStringLiteral("?mode=ro");
}

// What the journals read of the monthly ledger: the months and the rows of
// their accounts, every value exactly.
QString journalInputs(db::Database &db, const QVector<QPair<QString, QString>> &journals)
{
    QString inputs = db.scalar("SELECT group_concat(quote(yf), ',') FROM (SELECT yf FROM flzyf ORDER BY rowid)")
                         .toString();
    for (const auto &j : journals)
        inputs += '|' + db.scalar("SELECT group_concat(quote(YF) || quote(KMFX) || ',' || "
                                  "  printf('%!.17g,%!.17g,%!.17g,%!.17g,%!.17g,%!.17g,%!.17g,%!.17g', NCJFYE, "
                                  "    NCDFYE, JFFSE, DFFSE, JFLJFSE, DFLJFSE, QMJFYE, QMDFYE), ';') "
                                  "FROM (SELECT * FROM FLZ WHERE KMBH = ?1 ORDER BY rowid)",
                                  {j.first})
                              .toString();
    return inputs;
}

} // namespace

class JournalPrefetch {
public:
    ~JournalPrefetch()
    {
        cancel();
        if (!scratchPath.isEmpty())
            for (const char *suffix : {"-wal", "-shm", "-journal"})
                QFile::remove(scratchPath + suffix);
    }
    // The builder, read, when it was read for these journals.
    std::unique_ptr<JournalBuilder> take(const QVector<QPair<QString, QString>> &wanted)
    {
        cancel();
        reader.reset();
        if (failed || wanted != journals)
            return {};
        return std::move(builder);
    }
    // Ends the thread; journals not yet begun are not written ahead.
    void cancel()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            cancelled = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
    }
    void writeAhead()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!cancelled)
                writeRequested = true;
        }
        wake.notify_all();
    }
    // The thread: reads the vouchers, then writes the journals when asked.
    void run()
    {
        {
            // The program ending closes the connection: it is left alone.
            const db::HelperWork work;
            try {
                if (!work)
                    throw db::DbError(QStringLiteral("程序正在结束"));
                builder->read();
                // Done with the file: a read transaction left open would hold
                // back the checkpoints of the steps now running.
                reader->exec("COMMIT");
            } catch (...) {
                failed = true;
                builder.reset();  // the lines read so far go now, not with the run
#ifdef __GLIBC__
                malloc_trim(0);  // from this thread's arena too
#endif
                return;
            }
        }
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [this] { return writeRequested || cancelled; });
        if (!writeRequested)
            return;
        lock.unlock();
        const db::HelperWork work;
        try {
            if (!work)
                throw db::DbError(QStringLiteral("程序正在结束"));
            writeScratch();
            written = true;
        } catch (...) {
            written = false;  // the step writes them
        }
    }

    QVector<QPair<QString, QString>> journals;
    QString projectFile;
    std::shared_ptr<db::Database> reader;
    std::unique_ptr<JournalBuilder> builder;
    std::thread thread;
    bool failed = false;
    // Written ahead: the scratch file and the ledger it was written from.
    std::unique_ptr<QTemporaryFile> scratch;
    QString scratchPath;
    QString inputs;
    bool written = false;
    bool attached = false;

private:
    void writeScratch();

    std::mutex mutex;
    std::condition_variable wake;
    bool writeRequested = false;
    bool cancelled = false;
};

// The journals into a file of their own that reads the project beside it:
// the very statements of the step, so the rows come out the same, in the
// same order. Tables the scratch file lacks are the project's.
void JournalPrefetch::writeScratch()
{
    scratch = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("auditdesk-journals-XXXXXX.db")));
    if (!scratch->open())
        throw db::DbError(QStringLiteral("无法创建临时文件"));
    scratch->close();
    scratchPath = scratch->fileName();
    auto out = db::Database::open(scratchPath, db::Database::Mode::ReadWrite);
    out->exec("PRAGMA journal_mode = OFF");
    out->exec("PRAGMA synchronous = OFF");
    out->attach(readOnlyUri(projectFile), QStringLiteral("project"));
    for (const auto &j : journals)
        out->exec(out->scalar("SELECT sql FROM project.sqlite_master WHERE type = 'table' AND name = ?1 "
                              "COLLATE NOCASE",
                              {j.second})
                      .toString());
    db::Transaction tx(*out);
    inputs = journalInputs(*out, journals);
    builder->writeThrough(*out);
    for (int i = 0; i < journals.size(); ++i)
        fillJournal(*out, *builder, i, journals[i].first, journals[i].second, {});
    tx.commit();
}

std::shared_ptr<JournalPrefetch> prefetchJournals(db::Database &db)
{
    // A connection of its own sees only what is committed: the vouchers must
    // be, and the file must let a reader in beside the writer.
    if (!sqlite3_get_autocommit(db.handle()))
        return {};
    const QString file = db.walFile();
    if (file.isEmpty())
        return {};
    auto ahead = std::make_shared<JournalPrefetch>();
    ahead->journals = journalsOfChart(db);
    if (ahead->journals.isEmpty())
        return {};
    ahead->projectFile = file;
    try {
        ahead->reader = db::Database::open(file, db::Database::Mode::ReadOnly);
        // One read transaction for the whole pass, taken now.
        ahead->reader->exec("BEGIN");
        ahead->reader->scalar("SELECT count(*) FROM sqlite_master");
        ahead->builder = std::make_unique<JournalBuilder>(*ahead->reader, ahead->journals);
        JournalPrefetch *p = ahead.get();
        ahead->thread = std::thread([p] { p->run(); });
    } catch (const std::exception &) {
        return {};  // read in the step, as without
    }
    return ahead;
}

void writeJournalsAhead(const std::shared_ptr<JournalPrefetch> &ahead)
{
    if (ahead)
        ahead->writeAhead();
}

AttachedJournals::AttachedJournals(db::Database &db, std::shared_ptr<JournalPrefetch> ahead)
    : m_db(db), m_ahead(std::move(ahead))
{
    if (!m_ahead)
        return;
    m_ahead->cancel();
    // Written from another ledger than the one now in the project (a step
    // between rewrote it): the step writes the journals itself.
    if (!m_ahead->written || m_ahead->journals != journalsOfChart(db) ||
        m_ahead->inputs != journalInputs(db, m_ahead->journals))
        return;
    db.attach(readOnlyUri(m_ahead->scratchPath), QString::fromLatin1(kAheadSchema));
    m_ahead->attached = true;
}

AttachedJournals::~AttachedJournals()
{
    if (!m_ahead || !m_ahead->attached)
        return;
    m_ahead->attached = false;
    try {
        m_db.detach(QString::fromLatin1(kAheadSchema));
    } catch (const db::DbError &) {
        // Detached with the connection at the latest.
    }
}

namespace {

// Reads the vouchers once for every journal asked for (unless read ahead),
// then writes each.
void buildFor(db::Database &db, const QVector<QPair<QString, QString>> &journals,
              const std::function<void(int)> &progress, std::shared_ptr<JournalPrefetch> ahead = {})
{
    db::Transaction tx(db);
    if (ahead && ahead->attached && ahead->journals == journals) {
        // Copied as written; with the same columns SQLite moves the records whole.
        for (const auto &j : journals) {
            db.exec("DELETE FROM " + j.second);
            db.exec(QStringLiteral("INSERT INTO %1 SELECT * FROM %2.%1").arg(j.second, QString::fromLatin1(kAheadSchema)));
        }
        if (progress)
            progress(93);
        tx.commit();
        return;
    }
    std::unique_ptr<JournalBuilder> builder = ahead ? ahead->take(journals) : nullptr;
    if (progress)
        progress(0);
    if (builder) {
        builder->writeThrough(db);
    } else {
        builder = std::make_unique<JournalBuilder>(db, journals);
        builder->read();
    }
    if (progress)
        progress(50);
    for (int i = 0; i < journals.size(); ++i)
        fillJournal(db, *builder, i, journals[i].first, journals[i].second, progress);
    tx.commit();
}

} // namespace

void buildJournal(db::Database &db, const QString &code, const QString &table,
                  const std::function<void(int)> &progress)
{
    buildFor(db, {{code, table}}, progress);
}

void buildJournals(db::Database &db, const std::function<void(int)> &progress,
                   std::shared_ptr<JournalPrefetch> ahead)
{
    const auto journals = journalsOfChart(db);
    if (!journals.isEmpty())
        buildFor(db, journals, progress, std::move(ahead));
}

namespace {

void fillJournal(db::Database &db, JournalBuilder &builder, int book, const QString &code, const QString &table,
                 const std::function<void(int)> &progress)
{
    auto gauge = [&](int p) {
        if (progress)
            progress(p);
    };
    if (table != QLatin1String("xjrjz") && table != QLatin1String("yhrjz"))
        throw db::DbError(QStringLiteral("不是日记帐表：%1").arg(table));
    db.exec("DELETE FROM " + table);

    // Opening of the first month, the account's own row. A credit opening
    // counts negative, and an opening on both sides counts by its net.
    const QString first =
        db.scalar(QStringLiteral("SELECT MIN(yf) FROM flzyf WHERE %1").arg(unmarkedMonth("yf"))).toString();
    const double opening =
        db.scalar("SELECT NCJFYE - NCDFYE FROM FLZ WHERE YF = ?1 AND KMBH = ?2", {first, code}).toDouble();
    // Voucher lines are the rows that carry a line serial; totals have none.
    builder.writeLines(book, table, opening);
    gauge(70);
    db.execute(QStringLiteral("INSERT INTO %1 (PZRQ, ZY, ye, fx) "
                              "SELECT YF, '年初余额', money(ABS(NCJFYE - NCDFYE)), "
                              "  CASE WHEN NCJFYE - NCDFYE > 0.001 THEN '借' "
                              "       WHEN NCJFYE - NCDFYE < -0.001 THEN '贷' ELSE '平' END "
                              "FROM FLZ WHERE YF = ?1 AND KMBH = ?2")
                   .arg(table),
               {first, code});

    db.exec(QStringLiteral("INSERT INTO %1 (PZRQ, ZY, JFJE, DFJE) "
                           "SELECT substr(PZRQ, 1, 8) || '日计', '日计', money_total(JFJE), money_total(DFJE) FROM %1 "
                           "WHERE zuseindex IS NOT NULL GROUP BY substr(PZRQ, 1, 8)")
                .arg(table));
    for (const auto &[suffix, caption, debit, credit] :
         {std::tuple{"合计", "本月合计", "JFFSE", "DFFSE"}, std::tuple{"累计", "本期累计", "JFLJFSE", "DFLJFSE"}})
        db.execute(QStringLiteral("INSERT INTO %1 (PZRQ, ZY, JFJE, DFJE, ye, fx) "
                                  "SELECT YF || '%2', '%3', %4, %5, "
                                  "  CASE WHEN QMDFYE > 0 THEN QMDFYE ELSE QMJFYE END, "
                                  "  CASE WHEN QMJFYE > 0 THEN '借' WHEN QMDFYE > 0 THEN '贷' ELSE '平' END "
                                  "FROM FLZ WHERE KMBH = ?1 AND (JFFSE <> 0 OR DFFSE <> 0) AND %6")
                       .arg(table, QString::fromUtf8(suffix), QString::fromUtf8(caption), QString::fromUtf8(debit),
                            QString::fromUtf8(credit), unmarkedMonth("YF")),
                   {code});
    gauge(93);
}

} // namespace

} // namespace ad::ledger
