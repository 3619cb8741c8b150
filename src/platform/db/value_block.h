#pragma once

#include <sqlite3.h>

#include <QtGlobal>
#include <cstring>
#include <string>
#include <string_view>

namespace ad::db {

// Column values kept as SQLite gave them, type and bytes, one after another,
// to be bound again unchanged. A value is found by where it starts.
class ValueBlock {
public:
    void add(sqlite3_value *v)
    {
        const int type = sqlite3_value_type(v);
        m_bytes += char(type);
        switch (type) {
        case SQLITE_INTEGER: return addRaw(sqlite3_value_int64(v));
        case SQLITE_FLOAT: return addRaw(sqlite3_value_double(v));
        case SQLITE_NULL: return;
        default: {
            const auto *p = static_cast<const char *>(type == SQLITE_TEXT ? static_cast<const void *>(sqlite3_value_text(v))
                                                                          : sqlite3_value_blob(v));
            const qint32 n = sqlite3_value_bytes(v);
            addRaw(n);
            if (n > 0)
                m_bytes.append(p, size_t(n));
        }
        }
    }
    quint32 size() const { return quint32(m_bytes.size()); }
    // Binds the value at `at` to parameter `i` of a statement.
    void bind(sqlite3_stmt *st, int i, quint32 at) const
    {
        const char *p = m_bytes.data() + at;
        switch (*p++) {
        case SQLITE_INTEGER: sqlite3_bind_int64(st, i, raw<sqlite3_int64>(p)); break;
        case SQLITE_FLOAT: sqlite3_bind_double(st, i, raw<double>(p)); break;
        case SQLITE_NULL: sqlite3_bind_null(st, i); break;
        case SQLITE_TEXT: sqlite3_bind_text(st, i, p + sizeof(qint32), raw<qint32>(p), SQLITE_STATIC); break;
        default: sqlite3_bind_blob(st, i, p + sizeof(qint32), raw<qint32>(p), SQLITE_STATIC);
        }
    }
    // Where the value after the one at `at` starts.
    quint32 next(quint32 at) const { return at + quint32(key(at).size()); }
    // The value at `at` as a key: type and bytes.
    std::string_view key(quint32 at) const
    {
        const char *p = m_bytes.data() + at;
        const int type = *p;
        size_t n = 1;
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            n += 8;
        else if (type != SQLITE_NULL)
            n += sizeof(qint32) + size_t(raw<qint32>(p + 1));
        return std::string_view(p, n);
    }
    int type(quint32 at) const { return m_bytes[at]; }
    // The value at `at` read as its own type: 0 for another.
    sqlite3_int64 integer(quint32 at) const
    {
        return type(at) == SQLITE_INTEGER ? raw<sqlite3_int64>(m_bytes.data() + at + 1) : 0;
    }
    double real(quint32 at) const { return type(at) == SQLITE_FLOAT ? raw<double>(m_bytes.data() + at + 1) : 0; }
    std::string_view bytes(quint32 at) const
    {
        const int t = type(at);
        return t == SQLITE_TEXT || t == SQLITE_BLOB ? key(at).substr(1 + sizeof(qint32)) : std::string_view();
    }
    // Whether the value at `at` is NULL or an empty text.
    bool isNullOrEmpty(quint32 at) const
    {
        const char type = m_bytes[at];
        return type == SQLITE_NULL || (type == SQLITE_TEXT && raw<qint32>(m_bytes.data() + at + 1) == 0);
    }

private:
    template <typename T>
    void addRaw(T v)
    {
        m_bytes.append(reinterpret_cast<const char *>(&v), sizeof v);
    }
    template <typename T>
    static T raw(const char *p)
    {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }

    std::string m_bytes;
};

} // namespace ad::db
