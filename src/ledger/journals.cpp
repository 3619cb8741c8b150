#include "ledger/journals.h"

#include "ledger/month_marks.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ad::ledger {

namespace {

// A voucher column, or NULL where the project's PZK has no such column.
QString pzkColumn(const QStringList &present, const QString &name)
{
    for (const QString &c : present)
        if (c.compare(name, Qt::CaseInsensitive) == 0)
            return "p." + name;
    return QStringLiteral("NULL");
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
        for (int i = 0; i < n; ++i) {
            bytes += p[i];
            if (p[i] == '\0')
                bytes += '\xff';
        }
        bytes += '\0';
        bytes += '\0';
    }
    void addBigEndian(quint64 v)
    {
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes += char((v >> shift) & 0xff);
    }
};

// A column stored in a TEXT column: numbers become their text.
void addAsText(SortKey &key, sqlite3_stmt *st, int i)
{
    const int type = sqlite3_column_type(st, i);
    if (type == SQLITE_NULL)
        return key.addNull();
    if (type == SQLITE_BLOB)
        return key.addBytes(true, static_cast<const char *>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
    key.addBytes(false, text, sqlite3_column_bytes(st, i));
}

// length() of a column stored in a TEXT column: characters up to the first
// zero byte, the bytes of a blob.
void addTextLength(SortKey &key, sqlite3_stmt *st, int i)
{
    const int type = sqlite3_column_type(st, i);
    if (type == SQLITE_NULL)
        return key.addNull();
    if (type == SQLITE_BLOB)
        return key.addNumber(sqlite3_column_bytes(st, i));
    const auto *text = reinterpret_cast<const unsigned char *>(sqlite3_column_text(st, i));
    qint64 chars = 0;
    for (const unsigned char *c = text; *c; ++c)
        if ((*c & 0xc0) != 0x80)
            ++chars;
    key.addNumber(double(chars));
}

// A column stored in an INTEGER column: numeric text becomes a number.
void addAsInteger(SortKey &key, sqlite3_stmt *st, int i)
{
    const int type = sqlite3_column_type(st, i);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
        return key.addNumber(sqlite3_column_double(st, i));
    if (type == SQLITE_TEXT) {
        const QByteArray text =
            QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i))
                .trimmed();
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (ok && !text.isEmpty() && !text.contains('x') && !text.contains('X') &&
            std::all_of(text.begin(), text.end(), [](char c) { return std::strchr("0123456789+-.eE", c); }))
            return key.addNumber(v);
    }
    addAsText(key, st, i);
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

// Where a voucher line stands among the lines of its voucher: by serial,
// then by its place in PZK. Serials are numbers but in odd books, where a
// text or blob serial is kept in the text pool.
struct LinePlace {
    double number = 0;
    qint64 rowid = 0;
    int text = kNone;
    char kind = 0;  // 0 number, 1 text, 2 blob
};

// A line of a voucher that may name a contra account.
struct Candidate {
    LinePlace place;
    int code = kNone;
    int name = kNone;  // kNone: NULL
    bool set() const { return code != kNone; }
};

// The first line of a voucher and the first line on another code than
// that one: between them they give the first line on any code but one.
struct FirstTwo {
    Candidate first, second;
};

// Open addressing from a voucher key to its number; the keys live in one block.
class VoucherIndex {
public:
    int find(std::string_view key) const
    {
        if (m_slots.empty())
            return kNone;
        const size_t h = std::hash<std::string_view>{}(key);
        for (size_t i = h & m_mask;; i = (i + 1) & m_mask) {
            const Slot &s = m_slots[i];
            if (s.id == kNone)
                return kNone;
            if (s.hash == h && keyOf(s.id) == key)
                return s.id;
        }
    }
    // The number of the key, a new one when it is new.
    int add(std::string_view key)
    {
        if ((m_offsets.size() + 1) * 2 > m_slots.size())
            grow();
        const size_t h = std::hash<std::string_view>{}(key);
        for (size_t i = h & m_mask;; i = (i + 1) & m_mask) {
            Slot &s = m_slots[i];
            if (s.id == kNone) {
                s = {h, int(m_offsets.size())};
                m_offsets.push_back(quint32(m_keys.size()));
                m_keys.append(key);
                return s.id;
            }
            if (s.hash == h && keyOf(s.id) == key)
                return s.id;
        }
    }
    int size() const { return int(m_offsets.size()); }

private:
    struct Slot {
        size_t hash = 0;
        int id = kNone;
    };
    std::string_view keyOf(int id) const
    {
        const size_t end = size_t(id) + 1 < m_offsets.size() ? m_offsets[size_t(id) + 1] : m_keys.size();
        return std::string_view(m_keys).substr(m_offsets[size_t(id)], end - m_offsets[size_t(id)]);
    }
    void grow()
    {
        std::vector<Slot> old(std::max<size_t>(1024, m_slots.size() * 2));
        old.swap(m_slots);
        m_mask = m_slots.size() - 1;
        for (const Slot &s : old)
            if (s.id != kNone) {
                size_t i = s.hash & m_mask;
                while (m_slots[i].id != kNone)
                    i = (i + 1) & m_mask;
                m_slots[i] = s;
            }
    }

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    std::string m_keys;
    std::vector<quint32> m_offsets;
};

// A credit amount of a voucher that a journal line debits.
struct CreditSlot {
    double amount = 0;
    FirstTwo lines;
};

struct Voucher {
    FirstTwo lines;
    int firstCredit = 0, credits = 0;
};

struct JournalLine {
    qint64 rowid = 0;
    int voucher = kNone;  // kNone: a part of its voucher key is NULL
    int code = kNone;
    double debit = 0, credit = 0;
    unsigned books = 0;  // bit 0 cash, bit 1 bank
    quint32 orderAt = 0, orderSize = 0;  // journal order with the row's place last, in the key arena
    double after = 0;    // balance after the line in the journal being written
    int contraName = kNone;
    bool contraSet = false;
};

// The journals of one or two accounts computed from PZK in two reads:
// the lines on the accounts, then every voucher line once for the contra
// accounts of the vouchers those lines belong to.
class JournalBuilder {
public:
    JournalBuilder(db::Database &db, const QStringList &accounts) : m_db(db), m_accounts(accounts)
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
    }

    void readJournalLines();
    void readVoucherLines();
    void nameContraAccounts();
    // Writes the voucher lines of one account into its journal, in PZK
    // order, each with its contra account and the balance after it.
    void writeLines(int book, const QString &table, double opening);
    void drop() { m_db.exec("DROP TABLE IF EXISTS temp.journal_lines"); }

private:
    // The voucher key of the current row, or false when a used part is NULL.
    bool voucherKey(sqlite3_stmt *st, std::string &key) const;
    int chartName(int code);
    bool before(const LinePlace &a, const LinePlace &b) const
    {
        if (a.kind != b.kind)
            return a.kind < b.kind;
        if (a.kind == 0 ? a.number != b.number : a.text != b.text)
            return a.kind == 0 ? a.number < b.number : m_texts.text(a.text) < m_texts.text(b.text);
        return a.rowid < b.rowid;
    }
    // Whether a line at this place on this code would change the pair.
    template <typename SameCode>
    bool wants(const FirstTwo &t, const LinePlace &place, SameCode sameAsCode) const
    {
        if (!t.first.set() || before(place, t.first.place))
            return true;
        return !sameAsCode(t.first.code) && (!t.second.set() || before(place, t.second.place));
    }
    void offer(FirstTwo &t, const Candidate &c) const
    {
        if (!t.first.set()) {
            t.first = c;
        } else if (before(c.place, t.first.place)) {
            if (c.code != t.first.code)
                t.second = t.first;
            t.first = c;
        } else if (c.code != t.first.code && (!t.second.set() || before(c.place, t.second.place))) {
            t.second = c;
        }
    }
    static const Candidate *firstNotOn(const FirstTwo &t, int code)
    {
        if (t.first.set() && t.first.code != code)
            return &t.first;
        return t.second.set() ? &t.second : nullptr;
    }

    db::Database &m_db;
    QStringList m_accounts;
    bool m_byType = false, m_byNumber = false;
    QString m_type, m_number, m_name, m_summary, m_serial;

    TextPool m_texts;
    VoucherIndex m_voucherIds;
    // Lines of a voucher mostly follow each other: the last key found.
    std::string m_lastKey;
    int m_lastVoucher = kNone;
    SortKey m_orders;
    std::vector<Voucher> m_vouchers;
    std::vector<CreditSlot> m_credits;
    std::vector<JournalLine> m_lines;
    std::unordered_map<int, int> m_chartNames;  // code -> name, kNone for NULL
    bool m_chartRead = false;
};

bool JournalBuilder::voucherKey(sqlite3_stmt *st, std::string &key) const
{
    key.clear();
    // Columns 1..3: date, type, number.
    for (int i = 1; i <= 3; ++i) {
        if ((i == 2 && !m_byType) || (i == 3 && !m_byNumber))
            continue;
        const int type = sqlite3_column_type(st, i);
        if (type == SQLITE_NULL)
            return false;
        key += type == SQLITE_BLOB ? 'b' : 't';
        const auto *p = type == SQLITE_BLOB ? static_cast<const char *>(sqlite3_column_blob(st, i))
                                            : reinterpret_cast<const char *>(sqlite3_column_text(st, i));
        const int n = sqlite3_column_bytes(st, i);
        key.append(reinterpret_cast<const char *>(&n), sizeof n);
        key.append(p, size_t(n));
    }
    return true;
}

void JournalBuilder::readJournalLines()
{
    QStringList matches;
    for (int i = 0; i < m_accounts.size(); ++i)
        matches << QStringLiteral("substr(p.KMBH, 1, length(?%1)) = ?%1").arg(i + 1);
    QString books;
    for (int i = 0; i < 2; ++i)
        books += QStringLiteral(", %1").arg(i < matches.size() ? matches[i] : QStringLiteral("0"));
    auto st = m_db.prepare(QStringLiteral("SELECT p.rowid, p.PZRQ, %1, %2, p.KMBH, COALESCE(p.JFJE, 0), "
                                          "  COALESCE(p.DFJE, 0), %3 %4 FROM PZK p WHERE %5")
                               .arg(m_type, m_number, m_serial, books, matches.join(" OR ")));
    QVariantList params;
    for (const QString &a : m_accounts)
        params << a;
    st.bindAll(params);
    sqlite3_stmt *h = st.handle();
    std::string key;
    while (st.next()) {
        JournalLine line;
        line.rowid = sqlite3_column_int64(h, 0);
        if (voucherKey(h, key)) {
            if (key != m_lastKey) {
                m_lastVoucher = m_voucherIds.add(key);
                if (m_lastVoucher == int(m_vouchers.size()))
                    m_vouchers.emplace_back();
                std::swap(key, m_lastKey);
            }
            line.voucher = m_lastVoucher;
        }
        line.code = sqlite3_column_type(h, 4) == SQLITE_NULL ? kNone : m_texts.id(columnBytes(h, 4));
        line.debit = sqlite3_column_double(h, 5);
        line.credit = sqlite3_column_double(h, 6);
        line.books = (sqlite3_column_int(h, 8) ? 1u : 0u) | (sqlite3_column_int(h, 9) ? 2u : 0u);
        // The journal's own order: date, length of the number, number, type, serial.
        line.orderAt = quint32(m_orders.bytes.size());
        addAsText(m_orders, h, 1);
        addTextLength(m_orders, h, 3);
        addAsText(m_orders, h, 3);
        addAsText(m_orders, h, 2);
        addAsInteger(m_orders, h, 7);
        m_orders.addBigEndian(quint64(line.rowid));
        line.orderSize = quint32(m_orders.bytes.size()) - line.orderAt;
        m_lines.push_back(std::move(line));
    }

    // The amounts each voucher's debit lines look for among its credits.
    std::vector<std::pair<int, double>> wanted;
    for (const JournalLine &l : m_lines)
        if (l.voucher != kNone && l.debit != 0)
            wanted.emplace_back(l.voucher, l.debit);
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    for (const auto &[voucher, amount] : wanted) {
        Voucher &v = m_vouchers[size_t(voucher)];
        if (v.credits == 0)
            v.firstCredit = int(m_credits.size());
        ++v.credits;
        m_credits.push_back({amount, {}});
    }
}

void JournalBuilder::readVoucherLines()
{
    auto st = m_db.prepare(QStringLiteral("SELECT p.rowid, p.PZRQ, %1, %2, p.KMBH, %3, COALESCE(p.DFJE, 0), %4 "
                                          "FROM PZK p")
                               .arg(m_type, m_number, m_name, m_serial));
    sqlite3_stmt *h = st.handle();
    std::string key;
    LinePlace place;
    m_lastKey.clear();
    m_lastVoucher = kNone;
    while (st.next()) {
        if (!voucherKey(h, key))
            continue;
        if (key != m_lastKey) {
            m_lastVoucher = m_voucherIds.find(key);
            std::swap(key, m_lastKey);
        }
        if (m_lastVoucher == kNone || sqlite3_column_type(h, 4) == SQLITE_NULL)
            continue;
        Voucher &v = m_vouchers[size_t(m_lastVoucher)];
        const int serialType = sqlite3_column_type(h, 7);
        place.kind = serialType == SQLITE_INTEGER || serialType == SQLITE_FLOAT ? 0
                     : serialType == SQLITE_BLOB                                 ? 2
                                                                                 : 1;
        if (place.kind == 0)
            place.number = sqlite3_column_double(h, 7);
        else
            place.text = m_texts.id(columnBytes(h, 7));
        place.rowid = sqlite3_column_int64(h, 0);
        const auto *codeBytes = static_cast<const char *>(sqlite3_column_blob(h, 4));
        const size_t codeSize = size_t(sqlite3_column_bytes(h, 4));
        auto sameCode = [&](int code) {
            const std::string &t = m_texts.text(code);
            return t.size() == codeSize && std::memcmp(t.data(), codeBytes, codeSize) == 0;
        };
        const double credit = sqlite3_column_double(h, 6);
        bool wanted = wants(v.lines, place, sameCode);
        for (int i = 0; i < v.credits && !wanted; ++i) {
            const CreditSlot &slot = m_credits[size_t(v.firstCredit + i)];
            wanted = slot.amount == credit && wants(slot.lines, place, sameCode);
        }
        if (!wanted)
            continue;
        Candidate c;
        c.place = place;
        c.code = m_texts.id(std::string(codeBytes, codeSize));
        // A name left empty by the books is taken from the chart.
        const int nameType = sqlite3_column_type(h, 5);
        if (nameType == SQLITE_NULL || (nameType == SQLITE_TEXT && sqlite3_column_bytes(h, 5) == 0))
            c.name = chartName(c.code);
        else
            c.name = m_texts.id(columnBytes(h, 5));
        for (int i = 0; i < v.credits; ++i) {
            CreditSlot &slot = m_credits[size_t(v.firstCredit + i)];
            if (slot.amount == credit)
                offer(slot.lines, c);
        }
        offer(v.lines, c);
    }
}

int JournalBuilder::chartName(int code)
{
    if (!m_chartRead) {
        auto st = m_db.prepare("SELECT KMBH, MIN(KMMC) FROM KMK WHERE KMBH IS NOT NULL GROUP BY KMBH");
        while (st.next())
            m_chartNames[m_texts.id(columnBytes(st.handle(), 0))] =
                st.isNull(1) ? kNone : m_texts.id(columnBytes(st.handle(), 1));
        m_chartRead = true;
    }
    const auto it = m_chartNames.find(code);
    return it == m_chartNames.end() ? kNone : it->second;
}

// The contra account of a line: for a debit the first other line of the
// voucher whose credit equals it, else the first line on another code;
// "first" by line serial, so that runs repeat.
void JournalBuilder::nameContraAccounts()
{
    for (JournalLine &l : m_lines) {
        if (l.voucher == kNone)
            continue;
        const Voucher &v = m_vouchers[size_t(l.voucher)];
        if (l.debit != 0)
            for (int i = 0; i < v.credits; ++i) {
                const CreditSlot &slot = m_credits[size_t(v.firstCredit + i)];
                if (slot.amount != l.debit)
                    continue;
                const Candidate *c = firstNotOn(slot.lines, l.code);
                if (c && c->name != kNone && !m_texts.text(c->name).empty()) {
                    l.contraName = c->name;
                    l.contraSet = true;
                }
            }
        if (!l.contraSet)
            if (const Candidate *c = firstNotOn(v.lines, l.code)) {
                l.contraName = c->name;
                l.contraSet = true;
            }
    }
}

void JournalBuilder::writeLines(int book, const QString &table, double opening)
{
    // Balance after each line in journal order: opening plus the running
    // sum of debit minus credit.
    std::vector<JournalLine *> ordered;
    for (JournalLine &l : m_lines)
        if (l.books & (1u << book))
            ordered.push_back(&l);
    const std::string &keys = m_orders.bytes;
    auto order = [&keys](const JournalLine *l) { return std::string_view(keys).substr(l->orderAt, l->orderSize); };
    std::sort(ordered.begin(), ordered.end(),
              [&](const JournalLine *a, const JournalLine *b) { return order(a) < order(b); });
    double sum = 0;
    for (JournalLine *l : ordered) {
        sum += l->debit - l->credit;
        l->after = opening + sum;
    }

    drop();
    m_db.exec("CREATE TEMP TABLE journal_lines (rid INTEGER PRIMARY KEY, dfkm, v REAL)");
    {
        auto ins = m_db.prepare("INSERT INTO temp.journal_lines (rid, dfkm, v) VALUES (?1, ?2, ?3)");
        sqlite3_stmt *h = ins.handle();
        for (const JournalLine &l : m_lines) {
            if (!(l.books & (1u << book)))
                continue;
            sqlite3_bind_int64(h, 1, l.rowid);
            if (l.contraName == kNone) {
                sqlite3_bind_null(h, 2);
            } else {
                const std::string &name = m_texts.text(l.contraName);
                sqlite3_bind_text(h, 2, name.data(), int(name.size()), SQLITE_STATIC);
            }
            sqlite3_bind_double(h, 3, l.after);
            ins.run();
            ins.reset();
        }
    }
    m_db.exec(QStringLiteral("INSERT INTO %1 (zuseindex, PZRQ, PZBH, PZLX, KMBH, KMMC, ZY, JFJE, DFJE, dfkm, ye, fx) "
                             "SELECT %2, p.PZRQ, %3, %4, p.KMBH, "
                             "  CASE WHEN %5 IS NULL OR %5 = '' "
                             "       THEN (SELECT MIN(KMMC) FROM KMK WHERE KMK.KMBH = p.KMBH) ELSE %5 END, "
                             "  %6, COALESCE(p.JFJE, 0), COALESCE(p.DFJE, 0), r.dfkm, ABS(ROUND(r.v, 6)), "
                             "  CASE WHEN ROUND(r.v, 6) > 0.001 THEN '借' WHEN ROUND(r.v, 6) < -0.001 THEN '贷' "
                             "       ELSE '平' END "
                             "FROM temp.journal_lines r JOIN PZK p ON p.rowid = r.rid ORDER BY r.rid")
                  .arg(table, m_serial, m_number, m_type, m_name, m_summary));
    drop();
}

void fillJournal(db::Database &db, JournalBuilder &builder, int book, const QString &code, const QString &table,
                 const std::function<void(int)> &progress);

} // namespace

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

// Reads the vouchers once for every journal asked for, then writes each.
void buildFor(db::Database &db, const QVector<QPair<QString, QString>> &journals,
              const std::function<void(int)> &progress)
{
    QStringList accounts;
    for (const auto &j : journals)
        accounts << j.first;
    db::Transaction tx(db);
    JournalBuilder builder(db, accounts);
    if (progress)
        progress(0);
    builder.readJournalLines();
    builder.readVoucherLines();
    builder.nameContraAccounts();
    if (progress)
        progress(50);
    try {
        for (int i = 0; i < journals.size(); ++i)
            fillJournal(db, builder, i, journals[i].first, journals[i].second, progress);
    } catch (...) {
        try {
            builder.drop();
        } catch (const db::DbError &) {
        }
        throw;
    }
    tx.commit();
}

} // namespace

void buildJournal(db::Database &db, const QString &code, const QString &table,
                  const std::function<void(int)> &progress)
{
    buildFor(db, {{code, table}}, progress);
}

void buildJournals(db::Database &db, const std::function<void(int)> &progress)
{
    const QString cash = journalAccount(db, QStringLiteral("现金"));
    const QString bank = journalAccount(db, QStringLiteral("银行"));
    QVector<QPair<QString, QString>> journals;
    if (!cash.isEmpty())
        journals.push_back({cash, QStringLiteral("xjrjz")});
    if (!bank.isEmpty())
        journals.push_back({bank, QStringLiteral("yhrjz")});
    if (!journals.isEmpty())
        buildFor(db, journals, progress);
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
                              "SELECT YF, '年初余额', ABS(NCJFYE - NCDFYE), "
                              "  CASE WHEN NCJFYE - NCDFYE > 0.001 THEN '借' "
                              "       WHEN NCJFYE - NCDFYE < -0.001 THEN '贷' ELSE '平' END "
                              "FROM FLZ WHERE YF = ?1 AND KMBH = ?2")
                   .arg(table),
               {first, code});

    db.exec(QStringLiteral("INSERT INTO %1 (PZRQ, ZY, JFJE, DFJE) "
                           "SELECT substr(PZRQ, 1, 8) || '日计', '日计', TOTAL(JFJE), TOTAL(DFJE) FROM %1 "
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
