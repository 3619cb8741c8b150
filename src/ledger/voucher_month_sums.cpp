#include "ledger/voucher_month_sums.h"

#include "platform/db/database_files.h"
#include "platform/db/money.h"
#include "platform/sys/vector_state.h"

#include <algorithm>
#include <cstdint>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace ad::ledger {

namespace {

struct Group {
    std::string key, code;  // the month, or the period's place
    db::CentSum debit, credit;
};

// Groups by month (or period) and account, numbered as they first appear.
class Groups {
public:
    // The group's number, and whether it is new.
    std::pair<std::uint32_t, bool> find(std::string_view key, std::string_view code)
    {
        const auto keyBytes = std::uint32_t(key.size());
        m_key.assign(reinterpret_cast<const char *>(&keyBytes), sizeof keyBytes);
        m_key.append(key);
        m_key.append(code);
        const auto [it, added] = m_index.try_emplace(m_key, std::uint32_t(list.size()));
        if (added)
            list.push_back({std::string(key), std::string(code)});
        return {it->second, added};
    }

    std::vector<Group> list;

private:
    std::unordered_map<std::string, std::uint32_t> m_index;
    std::string m_key;
};

std::string_view textOf(sqlite3_stmt *st, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, column));
    return {text ? text : "", std::size_t(sqlite3_column_bytes(st, column))};
}

bool isText(sqlite3_stmt *st, int column)
{
    return sqlite3_column_type(st, column) == SQLITE_TEXT;
}

// substr(date, 1, 6) of text: six characters of UTF-8, or up to a NUL.
std::string_view monthOf(std::string_view date)
{
    const auto *p = reinterpret_cast<const unsigned char *>(date.data());
    const auto *end = p + date.size();
    for (int chars = 0; chars < 6 && p < end && *p; ++chars)
        if (*p++ >= 0xc0)
            while (p < end && (*p & 0xc0) == 0x80)
                ++p;
    return date.substr(0, std::size_t(p - reinterpret_cast<const unsigned char *>(date.data())));
}

// What a line's date adds to: its month, or every period it falls in (the
// key of a period is its place in the list, which sorts as the list does),
// and the YF each key is written as.
class DateKeys {
public:
    DateKeys(const QString &from, const QString &to) : from(from.toUtf8()), to(to.toUtf8()) {}
    explicit DateKeys(const QVector<VoucherPeriod> &periods)
    {
        for (int i = 0; i < periods.size(); ++i) {
            const VoucherPeriod &p = periods[i];
            m_names.push_back(p.name.toUtf8().toStdString());
            // A bound that is NULL takes no line, as BETWEEN NULL takes none.
            if (p.from.isNull() || p.to.isNull())
                continue;
            m_periods.push_back({QByteArray::number(i).rightJustified(10, '0').toStdString(),
                                 p.from.toUtf8().toStdString(), p.to.toUtf8().toStdString()});
            const QByteArray low = p.from.toUtf8(), high = p.to.toUtf8();
            if (m_periods.size() == 1 || low < from)
                from = low;
            if (m_periods.size() == 1 || high > to)
                to = high;
        }
        m_byPeriod = true;
    }
    bool none() const { return m_byPeriod && m_periods.empty(); }
    std::string_view yf(const std::string &key) const
    {
        return m_byPeriod ? std::string_view(m_names[std::stoul(key)]) : std::string_view(key);
    }
    // Calls add(key) for each group key of the date, in the list's order.
    template <class Add>
    void each(std::string_view date, Add &&add) const
    {
        if (!m_byPeriod) {
            add(monthOf(date));
            return;
        }
        // Bytes compared as binary collation compares them.
        for (const Period &p : m_periods)
            if (date.compare(p.from) >= 0 && date.compare(p.to) <= 0)
                add(std::string_view(p.key));
    }
    // The dates the scan reads: every one of them may add somewhere.
    QByteArray from, to;

private:
    struct Period {
        std::string key, from, to;
    };
    std::vector<Period> m_periods;
    std::vector<std::string> m_names;  // of every period, by place
    bool m_byPeriod = false;
};

QString scanSql(const QString &source)
{
    return QStringLiteral("SELECT PZRQ, KMBH, JFJE, DFJE FROM %1 NOT INDEXED "
                          "WHERE KMBH IS NOT NULL AND PZRQ BETWEEN ?1 AND ?2")
        .arg(source);
}

// One pass in the statement's own order; false on a key that is not text.
bool sumInScanOrder(db::Database &db, const QString &source, const DateKeys &keys, Groups &groups)
{
    auto scan = db.prepare(scanSql(source));
    scan.bindAll({QString::fromUtf8(keys.from), QString::fromUtf8(keys.to)});
    sqlite3_stmt *st = scan.handle();
    while (scan.next()) {
        if (!isText(st, 0) || !isText(st, 1))
            return false;
        keys.each(textOf(st, 0), [&](std::string_view key) {
            Group &g = groups.list[groups.find(key, textOf(st, 1)).first];
            if (sqlite3_column_type(st, 2) != SQLITE_NULL)
                g.debit.add(sqlite3_column_double(st, 2));
            if (sqlite3_column_type(st, 3) != SQLITE_NULL)
                g.credit.add(sqlite3_column_double(st, 3));
        });
    }
    return true;
}

struct Line {
    std::uint32_t group;
    double debit, credit;  // a NULL as 0
};

// The lines of one rowid range in rowid order, read on a connection of its own.
struct Slice {
    Groups groups;
    std::vector<Line> lines;
    bool read = false;  // to the end, every key and date text
};

void readSlice(const QByteArray &file, const QByteArray &sql, const DateKeys &keys, sqlite3_int64 first,
               sqlite3_int64 last, Slice &out)
{
    sys::clearUpperVectorState();  // a new thread starts with its parent's registers
    sqlite3 *own = nullptr;
    sqlite3_stmt *st = nullptr;
    if ((own = db::openThreadConnection(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX)) &&
        sqlite3_prepare_v2(own, sql.constData(), int(sql.size()), &st, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(own, 5000);
        out.lines.reserve(std::size_t(last - first) + 1);
        sqlite3_bind_text(st, 1, keys.from.constData(), int(keys.from.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 2, keys.to.constData(), int(keys.to.size()), SQLITE_STATIC);
        sqlite3_bind_int64(st, 3, first);
        sqlite3_bind_int64(st, 4, last);
        int rc;
        bool text = true;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (!isText(st, 0) || !isText(st, 1)) {
                text = false;
                break;
            }
            keys.each(textOf(st, 0), [&](std::string_view key) {
                const auto id = out.groups.find(key, textOf(st, 1)).first;
                out.lines.push_back({id, sqlite3_column_double(st, 2), sqlite3_column_double(st, 3)});
            });
        }
        out.read = text && rc == SQLITE_DONE;
    }
    sqlite3_finalize(st);
    db::closeThreadConnection(own);
}

// The same pass split over rowid ranges read side by side, then added up in
// rowid order, the single pass's own order. False (nothing summed) where the
// file cannot be read beside this connection.
bool sumInSlices(db::Database &db, const QString &source, const DateKeys &keys, Groups &result)
{
    const unsigned threads = std::min(4u, std::thread::hardware_concurrency());
    const QString file = threads < 2 ? QString() : db.walFile();
    if (file.isEmpty())
        return false;
    // Two subqueries: SQLite finds a lone MIN or MAX of the rowid at the end
    // of the table, but reads every row for the pair.
    const auto bounds =
        db.rows(QStringLiteral("SELECT (SELECT MIN(rowid) FROM %1), (SELECT MAX(rowid) FROM %1)").arg(source));
    if (bounds.isEmpty() || bounds[0].value(0).isNull())
        return false;
    const sqlite3_int64 low = bounds[0].value(0).toLongLong(), high = bounds[0].value(1).toLongLong();
    // Rowids per slice: a round of slices holds at most a few million lines.
    constexpr std::uint64_t width = 1 << 18;
    const std::uint64_t slices = (std::uint64_t(high) - std::uint64_t(low)) / width + 1;
    if (slices > 4096)
        return false;

    const QByteArray path = file.toUtf8();
    const QByteArray sql = QStringLiteral("SELECT PZRQ, KMBH, JFJE, DFJE FROM %1 "
                                          "NOT INDEXED WHERE rowid BETWEEN ?3 AND ?4 "
                                          "AND KMBH IS NOT NULL AND PZRQ BETWEEN ?1 AND ?2")
                               .arg(source)
                               .toUtf8();
    std::vector<std::uint32_t> global;
    for (std::uint64_t next = 0; next < slices;) {
        std::vector<Slice> round(std::min<std::uint64_t>(threads, slices - next));
        std::vector<std::thread> readers;
        try {
            for (auto &slice : round) {
                const auto first = sqlite3_int64(std::uint64_t(low) + next++ * width);
                const auto last =
                    sqlite3_int64(std::uint64_t(first) + std::min(width - 1, std::uint64_t(high) - std::uint64_t(first)));
                readers.emplace_back(readSlice, std::cref(path), std::cref(sql), std::cref(keys), first, last,
                                     std::ref(slice));
            }
        } catch (const std::system_error &) {
            // No thread to be had: the slices left unread send it to the plain pass.
        }
        for (auto &r : readers)
            r.join();
        for (const Slice &slice : round) {
            if (!slice.read)
                return false;
            global.resize(slice.groups.list.size());
            for (std::size_t i = 0; i < slice.groups.list.size(); ++i) {
                const Group &part = slice.groups.list[i];
                global[i] = result.find(part.key, part.code).first;
            }
            for (const Line &line : slice.lines) {
                Group &g = result.list[global[line.group]];
                g.debit.add(line.debit);
                g.credit.add(line.credit);
            }
        }
    }
    return true;
}

bool binaryTextColumn(db::Database &db, const QString &table, const char *column)
{
    const char *collation = nullptr;
    return sqlite3_table_column_metadata(db.handle(), "main", table.toUtf8().constData(), column, nullptr,
                                         &collation, nullptr, nullptr, nullptr) == SQLITE_OK &&
           collation && qstricmp(collation, "BINARY") == 0;
}

// Sums in whole cents as money_total does, so in any order. Only text keys
// under binary collation hash.
bool sumVouchers(db::Database &db, const QString &source, const DateKeys &keys, bool committedSource)
{
    if (!binaryTextColumn(db, source, "KMBH"))
        return false;
    if (keys.none())
        return true;

    Groups groups;
    bool summed = false;
    if (committedSource) {
        try {
            summed = sumInSlices(db, source, keys, groups);
        } catch (const db::DbError &) {
            summed = false;  // a table without rowids, say: the plain pass decides
        }
    }
    if (!summed) {
        groups = Groups();
        if (!sumInScanOrder(db, source, keys, groups))
            return false;
    }

    // GROUP BY hands the groups out in key order (bytes, as binary collation
    // compares them); later sums over FLZLS2 add in its row order.
    std::vector<Group> &list = groups.list;
    std::sort(list.begin(), list.end(), [](const Group &a, const Group &b) {
        return a.key != b.key ? a.key < b.key : a.code < b.code;
    });
    auto insert = db.prepare("INSERT INTO FLZLS2 (JFFSE, DFFSE, YF, KMBH) VALUES (?1, ?2, ?3, ?4)");
    sqlite3_stmt *ins = insert.handle();
    for (const Group &g : list) {
        const std::string_view month = keys.yf(g.key);
        sqlite3_bind_double(ins, 1, g.debit.value());
        sqlite3_bind_double(ins, 2, g.credit.value());
        sqlite3_bind_text(ins, 3, month.data(), int(month.size()), SQLITE_STATIC);
        sqlite3_bind_text(ins, 4, g.code.data(), int(g.code.size()), SQLITE_STATIC);
        insert.run();
        insert.reset();
    }
    return true;
}

} // namespace

bool sumVouchersByMonth(db::Database &db, const QString &source, const QString &from, const QString &to,
                        bool committedSource)
{
    return sumVouchers(db, source, DateKeys(from, to), committedSource);
}

bool sumVouchersByPeriod(db::Database &db, const QString &source, const QVector<VoucherPeriod> &periods,
                         bool committedSource)
{
    // The periods' bounds are compared here, as the column's binary collation would.
    if (!binaryTextColumn(db, source, "PZRQ"))
        return false;
    return sumVouchers(db, source, DateKeys(periods), committedSource);
}

} // namespace ad::ledger
