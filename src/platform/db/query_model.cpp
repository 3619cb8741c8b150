#include "platform/db/query_model.h"
#include "platform/db/database_files.h"
#include "platform/db/jet_translator.h"
#include "platform/db/open_readers.h"
#include "platform/db/table_generation.h"
#include "platform/db/value_text.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <sqlite3.h>
#include <utility>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace ad::db {

namespace {
// A statement read again after it was let go may have to sort its whole
// result first: it reads this many pages at once, so that scrolling through a
// large sorted result does not sort it again for every page.
constexpr int ReadAheadPages = 4;

int copyNumber = 0;
} // namespace

// A read beside the grid, in a thread on a connection of its own, so that
// the grid stays free meanwhile: the keys of every SampleRows-th row of a
// keyed run, or the ids of a run's rows in its order.
struct BackgroundRead {
    QString file, sql;
    QVariantList params;
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    sqlite3 *reading = nullptr;  // the connection while it reads
    std::thread thread;
    ~BackgroundRead() { stop(); }
    void read(sqlite3 *h)
    {
        std::lock_guard<std::mutex> lock(mutex);
        reading = h;
    }
    void stop()
    {
        cancelled = true;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (reading)
                sqlite3_interrupt(reading);
        }
        if (thread.joinable())
            thread.join();
    }
};

// Row ids in a result's order, in blocks, four bytes an id while every id
// fits: ten million take 40 MB, given back with the grid.
struct RowIds {
    static constexpr qint64 BlockRows = 1 << 16;
    std::vector<std::vector<quint32>> narrow;
    std::vector<std::vector<qint64>> wide;  // once an id does not fit
    qint64 count = 0;

    void push(qint64 id)
    {
        if (wide.empty() && id >= 0 && id <= qint64(0xffffffffu)) {
            if (narrow.empty() || qint64(narrow.back().size()) == BlockRows) {
                narrow.emplace_back();
                narrow.back().reserve(BlockRows);
            }
            narrow.back().push_back(quint32(id));
        } else {
            if (wide.empty())
                for (auto &block : std::exchange(narrow, {}))
                    wide.emplace_back(block.begin(), block.end());
            if (wide.empty() || qint64(wide.back().size()) == BlockRows) {
                wide.emplace_back();
                wide.back().reserve(BlockRows);
            }
            wide.back().push_back(id);
        }
        ++count;
    }
    qint64 at(qint64 i) const
    {
        return wide.empty() ? qint64(narrow[size_t(i / BlockRows)][size_t(i % BlockRows)])
                            : wide[size_t(i / BlockRows)][size_t(i % BlockRows)];
    }
};

namespace {
// Reads the ids `sql` gives (one column) into `ids`, looking at `cancelled`
// every so often; `step` hears of the rows read. A row without an id (a
// view's) throws.
bool readIds(Database &db, const QString &sql, const QVariantList &params, RowIds &ids,
             const std::atomic<bool> *cancelled, const std::function<void(qint64)> &step = {})
{
    Statement st = db.prepare(sql);
    st.bindAll(params);
    while (st.next()) {
        const QVariant id = st.value(0);
        if (id.isNull())
            throw DbError(QStringLiteral("行没有行号"), sql);
        ids.push(id.toLongLong());
        if (ids.count % RowIds::BlockRows == 0) {
            if (cancelled && *cancelled)
                return false;
            if (step)
                step(ids.count);
        }
    }
    return true;
}
} // namespace

bool readsBeside(Database &db, const QString &table)
{
    // Not while this connection writes: the other one would not see it.
    if (!db.handle() || !sqlite3_get_autocommit(db.handle()) || db.walFile().isEmpty())
        return false;
    try {
        // The span of the table's ids bounds its rows at no cost.
        const QVariant last = db.scalar("SELECT max(rowid) FROM " + table);
        const QVariant first = db.scalar("SELECT min(rowid) FROM " + table);
        return !last.isNull() && last.toLongLong() - first.toLongLong() > QueryModel::BackgroundIds;
    } catch (const DbError &) {
        return false;  // a view: no ids
    }
}

ReadBeside::ReadBeside(Database &db, const QString &sql, const QVariantList &params, QObject *context, Done done)
{
    auto reader = std::make_shared<BackgroundRead>();
    reader->file = db.walFile();
    reader->sql = sql;
    reader->params = params;
    m_reader = reader;
    const QPointer<QObject> guard(context);
    // Stopped, the read says nothing, even what it read before.
    const std::weak_ptr<BackgroundRead> alive = reader;
    reader->thread = std::thread([reader = reader.get(), alive, guard, done = std::move(done)] {
        QVector<QVariantList> rows;
        QString error;
        try {
            const HelperWork work;
            auto db = Database::open(reader->file, Database::Mode::ReadOnly);
            reader->read(db->handle());
            if (!reader->cancelled)
                rows = db->rows(reader->sql, reader->params);
            reader->read(nullptr);
        } catch (const DbError &e) {
            reader->read(nullptr);
            error = e.message();
        }
        if (reader->cancelled)
            return;
        QMetaObject::invokeMethod(
            guard.data(),
            [guard, alive, rows = std::move(rows), error, done] {
                const auto reader = alive.lock();
                if (guard && reader && !reader->cancelled)
                    done(rows, error);
            },
            Qt::QueuedConnection);
    });
}

ReadBeside::~ReadBeside()
{
    if (m_reader)
        m_reader->stop();
}

QueryModel::QueryModel(QObject *parent) : QAbstractTableModel(parent)
{
    m_watch = new QTimer(this);
    m_watch->setInterval(WatchMilliseconds);
    connect(m_watch, &QTimer::timeout, this, &QueryModel::lookForChanges);
}

QueryModel::~QueryModel()
{
    blockSignals(true);
    stopSampling();
    stopCounting();
    if (m_db)
        removeOpenReader(*m_db, this);
    const bool heldRows = !m_pages.isEmpty() || m_rows.size() > BatchSize || m_ids;
    dropCopy();
    m_pages.clear();
    m_rows.clear();
#ifdef __GLIBC__
    // Rows are many small blocks: hand the freed ones back to the system.
    if (heldRows)
        malloc_trim(0);
#endif
}

QString QueryModel::reloadedNotice()
{
    return QStringLiteral("数据在本表打开后有了改动，本表已从头按改动后的数据重新读取。");
}

QString QueryModel::keptNotice()
{
    return QStringLiteral("数据在本表打开后有了改动，本表仍显示打开时读取的数据，重新查询可看到改动后的数据。");
}

QVector<qint64> QueryModel::dataState() const
{
    if (!m_db || !m_db->handle())
        return {};
    if (m_db->tracksGenerations())
        return tableGenerationsSeen(*m_db, m_tables);
    return {m_db->scalar("PRAGMA main.data_version").toLongLong(), qint64(connectionWrites(m_db->handle()))};
}

bool QueryModel::dataMoved() const
{
    return dataState() != m_readFrom;
}

void QueryModel::tellLater(const QString &notice) const
{
    auto *self = const_cast<QueryModel *>(this);
    QTimer::singleShot(0, self, [self, notice, run = m_run] {
        if (run != self->m_run)
            return;  // a new run says for itself
        self->m_noticeOut = true;
        emit self->booksChanged(notice);
    });
}

void QueryModel::takeBackNotice()
{
    m_toldFor.clear();
    if (std::exchange(m_noticeOut, false))
        emit booksChanged(QString());
}

void QueryModel::reloadLater() const
{
    if (m_reloadPosted)
        return;
    m_reloadPosted = true;
    // A view asks for rows while it paints or lays itself out: the reset
    // waits for the event loop.
    QTimer::singleShot(0, const_cast<QueryModel *>(this), [self = const_cast<QueryModel *>(this)] {
        self->m_reloadPosted = false;
        if (!self->m_db)
            return;
        try {
            self->start();
        } catch (const DbError &e) {
            emit self->readFailed(QStringLiteral("未能重新读取数据：") + e.message());
            return;
        }
        self->m_noticeOut = true;
        emit self->booksChanged(reloadedNotice());
    });
}

void QueryModel::lookForChanges()
{
    // Not while this connection writes: its change may yet be undone.
    if (!m_db || !m_db->handle() || m_reloadPosted || !sqlite3_get_autocommit(m_db->handle()))
        return;
    try {
        const QVector<qint64> now = dataState();
        if (now == m_readFrom || now == m_toldFor)
            return;
        if (showsWhole()) {
            m_toldFor = now;
            m_noticeOut = true;
            emit booksChanged(keptNotice());
            return;
        }
        start();
    } catch (const DbError &e) {
        emit readFailed(QStringLiteral("未能重新读取数据：") + e.message());
        return;
    }
    m_noticeOut = true;
    emit booksChanged(reloadedNotice());
}

void QueryModel::lookSoon() const
{
    if (m_lookPosted || !m_db)
        return;
    m_lookPosted = true;
    QTimer::singleShot(0, const_cast<QueryModel *>(this), [self = const_cast<QueryModel *>(this)] {
        self->m_lookPosted = false;
        self->lookForChanges();
    });
}

bool QueryModel::showsWhole() const
{
    // A copy of ids reads its rows as they are now: not whole.
    return (!m_copy.isEmpty() && m_idSelect.isEmpty()) || (!(m_random && !m_jet) && m_done && !m_statement);
}

void QueryModel::holdOpen() const
{
    if (!m_db || !holdsRead())
        return;
    addOpenReader(*m_db, this, [this] { letGo(); });
    if (m_letGoPosted)
        return;
    m_letGoPosted = true;
    QTimer::singleShot(0, this, [this] {
        m_letGoPosted = false;
        letGo();
    });
}

void QueryModel::letGo() const
{
    m_statement.reset();
    m_cursor.reset();
    if (m_db)
        removeOpenReader(*m_db, this);
}

void QueryModel::reopen()
{
    m_statement.emplace(m_jet ? jet::prepare(*m_db, m_sql) : m_db->prepare(m_sql));
    m_statement->bindAll(m_params);
    for (int skipped = 0; skipped < m_rows.size(); ++skipped)
        if (!m_statement->next()) {
            // Fewer rows than were read: the books changed meanwhile.
            m_statement.reset();
            m_done = true;
            return;
        }
}

QStringList orderTerms(const QString &order)
{
    QStringList terms;
    QString term;
    int depth = 0;
    for (QChar c : order) {
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        if (c == ',' && depth == 0) {
            terms << term.trimmed();
            term.clear();
        } else {
            term += c;
        }
    }
    if (!term.trimmed().isEmpty())
        terms << term.trimmed();
    return terms;
}

namespace {
struct Word {
    QString text;  // upper case
    int at = 0;
};

// The words of a statement outside its quotes and parentheses, and where
// its commas outside them stand.
QList<Word> topWords(const QString &sql, QList<int> &commas)
{
    QList<Word> words;
    int depth = 0;
    auto identifier = [](QChar c) { return c.isLetterOrNumber() || c == '_' || c == '$'; };
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const QChar close = c == '[' ? QChar(']') : c;
            const int end = int(sql.indexOf(close, i + 1));
            if (end < 0)
                break;
            i = end;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (depth == 0 && c == ',') {
            commas << i;
        } else if (depth == 0 && (c.isLetter() || c == '_') && (i == 0 || !identifier(sql[i - 1]))) {
            int end = i;
            while (end < sql.size() && identifier(sql[end]))
                ++end;
            words.push_back({sql.mid(i, end - i).toUpper(), i});
            i = end - 1;
        }
    }
    return words;
}
} // namespace

std::optional<PlainSelect> plainSelect(const QString &sql)
{
    QList<int> commas;
    const QList<Word> words = topWords(sql, commas);
    if (words.size() < 3 || words[0].text != QLatin1String("SELECT") || !sql.left(words[0].at).trimmed().isEmpty() ||
        words[1].text == QLatin1String("DISTINCT"))
        return std::nullopt;
    static const QStringList refused = {"GROUP", "HAVING", "LIMIT", "UNION", "INTERSECT", "EXCEPT",
                                        "WINDOW", "JOIN", "VALUES", "OVER", "SELECT"};
    int from = -1, where = -1, order = -1;
    for (int i = 1; i < words.size(); ++i) {
        const QString &w = words[i].text;
        if (refused.contains(w))
            return std::nullopt;
        if (w == QLatin1String("FROM") && from < 0)
            from = i;
        else if (w == QLatin1String("WHERE") && from >= 0 && where < 0)
            where = i;
        else if (w == QLatin1String("ORDER") && i + 1 < words.size() && words[i + 1].text == QLatin1String("BY"))
            order = i;
    }
    if (from < 0 || (order >= 0 && order < from) || (where >= 0 && order >= 0 && order < where))
        return std::nullopt;
    const int fromAt = words[from].at, orderAt = order < 0 ? int(sql.size()) : words[order].at;
    const int tableEnd = where < 0 ? orderAt : words[where].at;
    // One table: no list of them, no subquery or table function.
    for (int c : commas)
        if (c > fromAt && c < tableEnd)
            return std::nullopt;
    PlainSelect s;
    s.columns = sql.mid(words[0].at + 6, fromAt - words[0].at - 6).trimmed();
    s.from = sql.mid(fromAt + 4, orderAt - fromAt - 4).trimmed();
    s.table = sql.mid(fromAt + 4, tableEnd - fromAt - 4).trimmed();
    if (order >= 0)
        s.order = sql.mid(words[order + 1].at + 2).trimmed();
    if (s.columns.isEmpty() || s.from.isEmpty() || sql.mid(fromAt, tableEnd - fromAt).contains('('))
        return std::nullopt;
    // An aggregate makes one row of many.
    static const QRegularExpression aggregate(
        QStringLiteral("\\b(count|sum|total|avg|min|max|group_concat|string_agg)\\s*\\("),
        QRegularExpression::CaseInsensitiveOption);
    if (s.columns.contains(aggregate) || s.order.contains(aggregate))
        return std::nullopt;
    return s;
}

void QueryModel::setQuery(DatabasePtr db, const QString &sql, const QVariantList &params, bool jet)
{
    // The count of a keyed run is of its own statement.
    if (std::exchange(m_keyset, std::nullopt))
        m_countSql.clear();
    run(std::move(db), sql, params, jet);
}

void QueryModel::setKeyedQuery(DatabasePtr db, const QString &columns, const QString &from, const QString &order,
                               const QVariantList &params)
{
    Keyset k;
    k.columns = columns;
    const int where = from.indexOf(QLatin1String(" WHERE "));
    k.table = where < 0 ? from : from.left(where);
    k.where = where < 0 ? QString() : from.mid(where + 7);
    k.terms = orderTerms(order);
    m_random = true;
    m_countSql = "SELECT COUNT(*) FROM " + from;
    m_keyset = std::move(k);
    run(std::move(db), "SELECT " + columns + " FROM " + from + " ORDER BY " + order, params, false);
}

void QueryModel::run(DatabasePtr db, const QString &sql, const QVariantList &params, bool jet)
{
    letGo();  // on the connection it was reading
    dropCopy();
    m_db = std::move(db);
    m_sql = sql;
    m_params = params;
    m_jet = jet;
    start();
    takeBackNotice();
}

void QueryModel::refresh()
{
    if (!m_db)
        return;
    start();
    takeBackNotice();
}

void QueryModel::clear()
{
    m_watch->stop();
    takeBackNotice();
    beginResetModel();
    letGo();
    dropCopy();
    m_db.reset();
    m_columns.clear();
    m_labels.clear();
    m_rows.clear();
    m_done = true;
    m_count = 0;
    m_pages.clear();
    m_pageOrder.clear();
    m_keys.clear();
    m_keyed = false;
    stopSampling();
    stopCounting();
    m_cursor.reset();
    endResetModel();
}

void QueryModel::start()
{
    beginResetModel();
    letGo();
    m_rows.clear();
    m_columns.clear();
    m_count = 0;
    m_pages.clear();
    m_pageOrder.clear();
    m_keys.clear();
    m_keyed = false;
    m_firstId = -1;
    stopSampling();
    stopCounting();
    m_sampled = false;
    m_cursor.reset();
    dropCopy();
    m_toldFor.clear();
    ++m_run;
    m_done = false;
    const bool random = m_random && !m_jet;
    try {
        m_statement.emplace(m_jet ? jet::prepare(*m_db, m_sql) : m_db->prepare(m_sql));
        // Rows are fetched here; a statement that would change data is refused.
        if (!sqlite3_stmt_readonly(m_statement->handle()))
            throw DbError(QStringLiteral("这里只能执行取数的查询语句（SELECT），该语句会修改数据，未执行"), m_sql);
        m_tables = m_db->tracksGenerations() ? tablesRead(*m_db, m_statement->sql()) : QStringList();
        // Noted before the first read: a change after it shows at the next look.
        m_readFrom = dataState();
        m_watch->start();
        m_statement->bindAll(m_params);
        for (int i = 0; i < m_statement->columnCount(); ++i)
            m_columns << m_statement->columnName(i);
        if (m_labels.size() != m_columns.size())
            m_labels = m_columns;
        if (random) {
            m_statement.reset();
            m_sorts = sortsFirst();
            // By key where an index gives the order and the first term has
            // no nulls (a read before a key bounds that term from above).
            m_keyed = m_keyset && !m_sorts && !m_keyset->terms.isEmpty() &&
                      (m_keyset->terms[0].compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0 ||
                       !m_db->scalar("SELECT 1 FROM " + m_keyset->table + " WHERE " +
                                         (m_keyset->where.isEmpty() ? QString() : "(" + m_keyset->where + ") AND ") +
                                         "(" + m_keyset->terms[0] + ") IS NULL LIMIT 1",
                                     m_params)
                            .isValid());
            if (m_sorts && readIdsBeside())
                // A large table: sorted beside the grid, the rows come with the ids.
                m_countsIds = true;
            else if (m_sorts)
                // The sort is the cost: once, into the copy every page reads.
                m_count = copyResult();
            else if (!countBeside())
                m_count = m_db->scalar(countStatement(), m_params).toInt();
            m_firstId = -1;
            if (!m_counter)
                afterCount();
            m_done = true;
        } else {
            // The first rows arrive with the reset itself: an insert signal
            // right behind a reset left a header counting the rows twice.
            while (m_rows.size() < BatchSize) {
                if (!m_statement->next()) {
                    m_done = true;
                    m_statement.reset();
                    break;
                }
                m_rows.push_back(m_statement->row());
            }
            holdOpen();
        }
    } catch (...) {
        letGo();
        m_rows.clear();
        m_count = 0;
        m_done = true;
        endResetModel();
        throw;
    }
    endResetModel();
}

int QueryModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return m_random && !m_jet ? m_count : int(m_rows.size());
}

int QueryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant QueryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= m_columns.size())
        return {};
    const QVariantList *r = rowAt(index.row());
    if (!r || index.column() >= r->size())
        return {};
    const QVariant &v = (*r)[index.column()];
    if (role == Qt::DisplayRole)
        return plainText(v);
    if (role == Qt::EditRole)
        return v;
    if (role == Qt::TextAlignmentRole && (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_labels.size() ? m_labels[section] : QVariant();
    return section + 1;
}

bool QueryModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && (!m_done || countsBeside());
}

void QueryModel::fetchMore(const QModelIndex &parent)
{
    if (!parent.isValid() && countsBeside()) {
        // Asked for every row (Ctrl+End, a copy, sums) before the count
        // came: counted here.
        try {
            countNow();
        } catch (const DbError &e) {
            emit readFailed(QStringLiteral("未能统计行数：") + e.message());
        }
        return;
    }
    if (parent.isValid() || m_done || !m_db)
        return;
    QVector<QVariantList> batch;
    int want = BatchSize;
    if (!m_statement) {
        want = BatchSize * ReadAheadPages;
        try {
            if (dataMoved()) {
                // The rows read are of the data as it was: all again, from the top.
                start();
                tellLater(reloadedNotice());
                return;
            }
            reopen();
        } catch (const DbError &e) {
            // The table went or changed while the grid showed its first rows
            // (another run rebuilt it): the rows read stay, and the grid says why
            // no more come. A view asks from its paint or scroll, where nothing
            // may throw.
            m_done = true;
            letGo();
            emit readFailed(QStringLiteral("未能继续读取数据：") + e.message());
            return;
        }
    }
    try {
        while (m_statement && batch.size() < want) {
            if (!m_statement->next()) {
                m_done = true;
                break;
            }
            batch.push_back(m_statement->row());
        }
    } catch (...) {
        m_done = true;
        letGo();
        throw;
    }
    if (m_done)
        letGo();  // ends the read so writers are not held back
    else
        holdOpen();
    if (batch.isEmpty())
        return;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + batch.size() - 1));
    m_rows += batch;
    endInsertRows();
}

QVariant QueryModel::value(int row, int column) const
{
    const QVariantList *r = column < 0 ? nullptr : rowAt(row);
    return r && column < r->size() ? (*r)[column] : QVariant();
}

QVariantList QueryModel::row(int row) const
{
    const QVariantList *r = rowAt(row);
    return r ? *r : QVariantList();
}

const QVariantList *QueryModel::rowAt(int row) const
{
    if (row < 0)
        return nullptr;
    if (!(m_random && !m_jet))
        return row < m_rows.size() ? &m_rows[row] : nullptr;
    if (row >= m_count)
        return nullptr;
    // Rows shown from the cache are of the data the run read: a change under
    // them is looked for once the view has painted.
    lookSoon();
    if (const QVariantList *r = cached(row))
        return r;
    if (!m_db || m_reloadPosted)
        return nullptr;
    try {
        return readPage(row / BatchSize * BatchSize) ? cached(row) : nullptr;
    } catch (...) {
        letGo();
        return nullptr;
    }
}

// False when the run starts again (the rows shown are of the data as it was).
bool QueryModel::checkData() const
{
    const QVector<qint64> now = dataState();
    if (now == m_readFrom || now == m_toldFor)
        return true;
    // A copy, or every row held: what is shown stays whole.
    if (showsWhole()) {
        m_toldFor = now;
        tellLater(keptNotice());
        return true;
    }
    reloadLater();
    return false;
}

// Reads the page at `first` into the cache; false when it read nothing.
const QVariantList *QueryModel::readPage(int first) const
{
    if (!checkData())
        return nullptr;
    // A page far down while the counted rows are still handed to the views:
    // where it is, is known once they all are.
    if (m_counted >= 0 && !readsCopy() && first >= LiveRows) {
        m_waitsCount = true;
        return nullptr;
    }
    if (readsCopy()) {
        keep(first, readCopy(first));
        return cached(first);
    }
    if (m_cursor && m_cursorRow == first) {
        keep(first, readCursor(first + BatchSize));
        holdOpen();
        return cached(first);
    }
    m_cursor.reset();
    if (m_keyed)
        return readKeyed(first);
    if (!m_sorts && first < LiveRows) {
        // Near the top the statement itself is quicker than a copy. A LIMIT
        // makes SQLite sort with a bounded sorter: the first page reads the
        // statement as is.
        const QString from = first == 0 ? QString() : QStringLiteral(" LIMIT -1 OFFSET %1").arg(first);
        try {
            m_cursor.emplace(m_db->prepare(m_sql + from));
        } catch (const DbError &) {
            m_cursor.reset();  // a statement with a LIMIT of its own: read the copy
        }
        if (m_cursor) {
            m_cursor->bindAll(m_params);
            m_cursorRow = first;
            keep(first, readCursor(first + BatchSize * ReadAheadPages));
            holdOpen();
            return cached(first);
        }
    }
    letGo();
    // The rows come with the ids read beside the grid.
    if (m_idReader || readIdsBeside())
        return nullptr;
    if (copyResult() != m_count) {
        // Changed between the count and the copy.
        reloadLater();
        return nullptr;
    }
    keep(first, readCopy(first));
    return cached(first);
}

// Rows after the key in the order are those greater at the first term that
// differs; a null sorts first, and compares with IS so that it is equal to
// itself. The first term bounds the index's walk. `with` takes the key's own
// row too (the last term is unique).
QString QueryModel::keyCondition(const QVariantList &key, bool before, bool with, QVariantList &params) const
{
    const QStringList &terms = m_keyset->terms;
    auto mark = [&](const QVariant &v) {
        params << v;
        return "?" + QString::number(params.size());
    };
    QString tail;
    for (int i = int(terms.size()) - 1; i >= 0; --i) {
        const QString t = "(" + terms[i] + ")";
        const QVariant &v = key.value(i);
        const bool last = tail.isEmpty();
        QString beyond;
        if (!before && v.isNull())
            beyond = last && with ? QStringLiteral("1") : t + " IS NOT NULL";
        else if (!before)
            beyond = t + (last && with ? " >= " : " > ") + mark(v);
        else if (v.isNull())
            beyond = last && with ? t + " IS NULL" : QStringLiteral("0");
        else
            beyond = "(" + t + (last && with ? " <= " : " < ") + mark(v) + " OR " + t + " IS NULL)";
        tail = last ? beyond : "(" + beyond + " OR (" + t + " IS " + mark(v) + " AND " + tail + "))";
    }
    const QVariant &v = key.value(0);
    if (v.isNull())
        return tail;
    return "(" + terms[0] + ") " + (before ? "<= " : ">= ") + mark(v) + " AND " + tail;
}

int QueryModel::readByKey(int from, bool backward, bool with, int count, int skip, QVector<QVariantList> &rows,
                          QVector<QVariantList> &keys) const
{
    const Keyset &k = *m_keyset;
    QVariantList params = m_params;
    QStringList where;
    if (!k.where.isEmpty())
        where << "(" + k.where + ")";
    if (from >= 0 && from < m_count)
        where << keyCondition(m_keys.value(from), backward, with, params);
    QStringList order;
    for (const QString &t : k.terms)
        order << t + (backward ? " DESC" : "");
    params << count << skip;
    const QString sql = "SELECT " + k.columns + ", " + k.terms.join(", ") + " FROM " + k.table +
                        (where.isEmpty() ? QString() : " WHERE " + where.join(" AND ")) + " ORDER BY " +
                        order.join(", ") +
                        QStringLiteral(" LIMIT ?%1 OFFSET ?%2").arg(params.size() - 1).arg(params.size());
    Statement st = m_db->prepare(sql);
    st.bindAll(params);
    const int width = int(m_columns.size());
    QVector<QVariantList> got, gotKeys;
    got.reserve(count);
    while (st.next()) {
        QVariantList r = st.row();
        gotKeys.push_back(r.mid(width));
        r.resize(width);
        got.push_back(std::move(r));
    }
    if (backward) {
        std::reverse(got.begin(), got.end());
        std::reverse(gotKeys.begin(), gotKeys.end());
    }
    rows += got;
    keys += gotKeys;
    return int(got.size());
}

const QVariantList *QueryModel::readKeyed(int first) const
{
    const int end = qMin(first + BatchSize, m_count);
    if (first >= end)
        return nullptr;
    QVector<QVariantList> rows, keys;
    // A page anywhere, read from its first row's id: a jump costs one page.
    if (m_firstId >= 0 && !m_keys.contains(first))
        m_keys.insert(first, {m_firstId + first});
    auto inside = m_keys.lowerBound(first);
    if (inside != m_keys.end() && inside.key() < end) {
        // A row of the page has its key (a locate put it there): the rows
        // before it and from it on.
        const int at = inside.key();
        if (at > first)
            readByKey(at, true, false, at - first, 0, rows, keys);
        readByKey(at, false, true, end - at, 0, rows, keys);
    } else {
        // The nearest row before the page whose key is known (-1: the top),
        // and after it (the count: the bottom); the nearer one is read from.
        int below = -1, above = m_count;
        if (inside != m_keys.begin())
            below = std::prev(inside).key();
        if (inside != m_keys.end())
            above = inside.key();
        const bool backward = above - end < first - below - 1;
        // A long way from any key (a drag of the scroll bar): learn where
        // the rows are, for the jumps after this one.
        const bool far = qMin(above - end, first - below - 1) > 16 * BatchSize;
        if (far && m_counted >= 0) {
            m_waitsCount = true;
            return nullptr;
        }
        if (far && !m_sampled) {
            m_sampled = true;
            const_cast<QueryModel *>(this)->sampleKeys();
        }
        if (far && m_sampler) {
            // The places come soon: the page waits for them rather than
            // read its way there.
            m_jumpWaits = true;
            setReading(QStringLiteral("正在查找该处的行，请稍候……"));
            return nullptr;
        }
        if (backward)
            readByKey(above, true, false, end - first, above - end, rows, keys);
        else
            readByKey(below, false, false, end - first, first - below - 1, rows, keys);
    }
    if (rows.size() != end - first) {
        // Not the rows counted: the data changed under the run.
        reloadLater();
        return nullptr;
    }
    // Keys of a page's first and last rows; a long scroll keeps them all,
    // a few values a page.
    if (m_keys.size() > 64 * CachedPages * 8)
        m_keys = m_samples;
    m_keys.insert(first, keys.first());
    m_keys.insert(end - 1, keys.last());
    keep(first, std::move(rows));
    return cached(first);
}

void QueryModel::afterCount()
{
    if (m_keyed && m_count > 0 && m_keyset->terms.size() == 1 &&
        m_keyset->terms[0].compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0) {
        // The first and last ids the way the first page and Ctrl+End
        // read them; as many ids between as rows: none is missing.
        const QString rows = "SELECT rowid FROM " + m_keyset->table +
                             (m_keyset->where.isEmpty() ? QString() : " WHERE " + m_keyset->where);
        const QVariant first = m_db->scalar(rows + " ORDER BY rowid LIMIT 1", m_params);
        const QVariant last = m_db->scalar(rows + " ORDER BY rowid DESC LIMIT 1", m_params);
        if (last.toLongLong() - first.toLongLong() + 1 == m_count)
            m_firstId = first.toLongLong();
    }
    // Where a jump cannot find its page from its row number, the grid
    // learns its places from the start, so that the first far jump need
    // not read its way there.
    if (m_keyed && m_firstId < 0) {
        m_sampled = true;
        sampleKeys();
    }
}

bool QueryModel::countBeside()
{
    QString table;
    if (m_keyset)
        table = m_keyset->table;
    else if (const auto select = plainSelect(m_sql))
        table = select->table;
    if (table.isEmpty() || !readsBeside(*m_db, table))
        return false;
    // A result of a page or less is counted by reading it.
    const QString rows = m_keyset ? "SELECT 1 FROM " + m_keyset->table +
                                        (m_keyset->where.isEmpty() ? QString() : " WHERE " + m_keyset->where)
                                  : "SELECT 1 FROM (" + m_sql + ")";
    const int head =
        m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM (%1 LIMIT %2)").arg(rows).arg(BatchSize + 1), m_params)
            .toInt();
    if (head <= BatchSize) {
        m_count = head;
        return true;
    }
    // The first page shows meanwhile: read from the top, it needs no end.
    m_count = BatchSize;
    const quint64 run = m_run;
    m_counter = std::make_unique<ReadBeside>(
        *m_db, countStatement(), m_params, this,
        [this, run](const QVector<QVariantList> &rows, const QString &error) { counted(run, rows, error); });
    setReading(QStringLiteral("正在统计行数，请稍候……"));
    return true;
}

void QueryModel::counted(quint64 run, const QVector<QVariantList> &rows, const QString &error)
{
    if (run != m_run || !m_counter)
        return;
    // Its thread has ended: the read is gone once this returns.
    const std::unique_ptr<ReadBeside> counter = std::move(m_counter);
    try {
        // The other connection could not read it (a table it does not see,
        // a temporary one): counted here, as a small table's rows are.
        takeCount(error.isEmpty() ? rows.value(0).value(0).toInt()
                                  : m_db->scalar(countStatement(), m_params).toInt(),
                  false);
    } catch (const DbError &e) {
        setReading({});
        emit readFailed(QStringLiteral("未能统计行数：") + e.message());
    }
}

void QueryModel::countNow()
{
    if (m_counter) {
        m_counter.reset();
        takeCount(m_db->scalar(countStatement(), m_params).toInt(), true);
    } else if (m_counted >= 0) {
        growRows(true);
    }
}

void QueryModel::takeCount(int n, bool all)
{
    if (dataMoved() || n < m_count) {
        // Counted from books that moved since the run began: again.
        setReading({});
        reloadLater();
        return;
    }
    m_counted = n;
    growRows(all);
}

void QueryModel::growRows(bool all)
{
    if (m_counted < 0)
        return;
    const int end = all ? m_counted : int(qMin<qint64>(m_counted, qint64(m_count) + m_growStep));
    if (end > m_count) {
        // A view keeps a place for every row: ten million take it half a
        // second. A block takes about 15 ms whatever the machine's load.
        const int block = end - m_count;
        QElapsedTimer took;
        took.start();
        beginInsertRows({}, m_count, end - 1);
        m_count = end;
        endInsertRows();
        if (!all)
            m_growStep = int(std::clamp<qint64>(qint64(block) * 15000000 / std::max<qint64>(took.nsecsElapsed(), 1),
                                                1 << 14, 1 << 20));
    }
    if (m_count < m_counted) {
        if (m_readingText.isEmpty())
            setReading(QStringLiteral("正在统计行数，请稍候……"));
        emit readingChanged(m_readingText, int(qint64(m_count) * 100 / m_counted));
        if (!m_growPosted) {
            m_growPosted = true;
            QTimer::singleShot(0, this, [this] {
                m_growPosted = false;
                growRows();
            });
        }
        return;
    }
    m_counted = -1;
    setReading({});
    afterCount();
    // The pages asked for meanwhile are read now.
    if (std::exchange(m_waitsCount, false) && m_count > 0)
        emit dataChanged(index(0, 0), index(m_count - 1, int(m_columns.size()) - 1));
}

void QueryModel::noteKey(int row, const QVariantList &key)
{
    if (countsBeside())
        fetchMore();  // the count first: the row may lie past the first page
    if (m_keyed && row >= 0 && row < m_count && key.size() == m_keyset->terms.size())
        m_keys.insert(row, key);
}

void QueryModel::stopCounting()
{
    const bool counting = countsBeside();
    m_counter.reset();
    m_counted = -1;
    m_waitsCount = false;
    if (counting)
        setReading({});
}

void QueryModel::stopSampling()
{
    if (auto sampler = std::exchange(m_sampler, {}))
        sampler->stop();
    m_samples.clear();
    if (std::exchange(m_jumpWaits, false))
        setReading({});
}

void QueryModel::sampleKeys()
{
    stopSampling();
    if (!m_keyed || m_firstId >= 0 || m_count <= 4 * SampleRows)
        return;
    const QString file = m_db->walFile();
    if (file.isEmpty())
        return;
    auto sampler = std::make_shared<BackgroundRead>();
    sampler->file = file;
    const Keyset &k = *m_keyset;
    sampler->sql = "SELECT " + k.terms.join(", ") + " FROM " + k.table +
                   (k.where.isEmpty() ? QString() : " WHERE " + k.where) + " ORDER BY " + k.terms.join(", ");
    sampler->params = m_params;
    m_sampler = sampler;
    const QPointer<QueryModel> self(this);
    const quint64 run = m_run;
    const int count = m_count;
    sampler->thread = std::thread([sampler = sampler.get(), self, run, count] {
        QMap<int, QVariantList> samples;
        int rows = 0;
        // Said to the grid whatever came of it.
        auto done = qScopeGuard([&] {
            if (rows != count || sampler->cancelled)
                samples.clear();
            QMetaObject::invokeMethod(
                self.data(),
                [self, sampler, run, samples = std::move(samples)] {
                    if (!self || self->m_sampler.get() != sampler)
                        return;
                    std::exchange(self->m_sampler, {})->stop();
                    // The rows a far jump waits for are read again, now
                    // from the places (or, without them, the way there).
                    const bool waited = std::exchange(self->m_jumpWaits, false);
                    auto show = qScopeGuard([&] {
                        if (!waited || self->m_run != run)
                            return;
                        self->setReading({});
                        if (self->m_count > 0)
                            emit self->dataChanged(self->index(0, 0),
                                                   self->index(self->m_count - 1, int(self->m_columns.size()) - 1));
                    });
                    // Of this run, and of the data it counted.
                    if (samples.isEmpty() || self->m_run != run || self->dataMoved())
                        return;
                    self->m_samples = samples;
                    for (auto it = samples.begin(); it != samples.end(); ++it)
                        self->m_keys.insert(it.key(), it.value());
                },
                Qt::QueuedConnection);
        });
        try {
            const HelperWork work;
            auto reader = Database::open(sampler->file, Database::Mode::ReadOnly);
            sampler->read(reader->handle());
            if (sampler->cancelled) {
                sampler->read(nullptr);
                rows = -1;
                return;
            }
            Statement st = reader->prepare(sampler->sql);
            st.bindAll(sampler->params);
            for (; st.next(); ++rows) {
                if (rows % SampleRows == 0) {
                    if (sampler->cancelled)
                        break;
                    samples.insert(rows, st.row());
                }
            }
            sampler->read(nullptr);
        } catch (...) {
            sampler->read(nullptr);
            rows = -1;  // pages are read from the nearest key, as without
        }
    });
}

bool QueryModel::sortsFirst()
{
    Statement plan = m_db->prepare("EXPLAIN QUERY PLAN " + m_sql);
    plan.bindAll(m_params);
    while (plan.next())
        if (plan.text(plan.columnCount() - 1).contains(QLatin1String("USE TEMP B-TREE")))
            return true;
    return false;
}

int QueryModel::copyRowIds(const PlainSelect &select) const
{
    // The id goes last, so that an order by column number keeps its meaning.
    m_idSelect = "SELECT " + select.columns + ", rowid AS ad_row_ FROM " + select.from;
    auto ids = std::make_shared<RowIds>();
    readIds(*m_db, "SELECT ad_row_ FROM (" + m_idSelect + (select.order.isEmpty() ? QString() : " ORDER BY " + select.order) + ")",
            m_params, *ids, nullptr);
    m_ids = std::move(ids);
    return int(m_ids->count);
}

bool QueryModel::readIdsBeside() const
{
    const auto select = plainSelect(m_sql);
    if (!select || !m_db)
        return false;
    // A small table's ids are read at once.
    if (!readsBeside(*m_db, select->table))
        return false;
    const QString file = m_db->walFile();
    m_idSelect = "SELECT " + select->columns + ", rowid AS ad_row_ FROM " + select->from;
    auto reader = std::make_shared<BackgroundRead>();
    reader->file = file;
    reader->sql = "SELECT ad_row_ FROM (" + m_idSelect +
                  (select->order.isEmpty() ? QString() : " ORDER BY " + select->order) + ")";
    reader->params = m_params;
    m_idReader = reader;
    const bool sorts = m_sorts;
    setReading(sorts ? QStringLiteral("正在排序并读取查询结果，请稍候……") : QStringLiteral("正在读取查询结果，请稍候……"));
    auto *self = const_cast<QueryModel *>(this);
    const QPointer<QueryModel> guard(self);
    const quint64 run = m_run;
    // What the gauge says: rows read of those counted, while they come
    // (a sort gives its first only when it has read them all).
    const qint64 expected = sorts ? 0 : m_count;
    reader->thread = std::thread([reader = reader.get(), guard, run, expected] {
        auto ids = std::make_shared<RowIds>();
        bool ok = false;
        auto done = qScopeGuard([&] {
            QMetaObject::invokeMethod(
                guard.data(),
                [guard, reader, run, ids, ok] {
                    if (!guard || guard->m_idReader.get() != reader)
                        return;
                    std::exchange(guard->m_idReader, {})->stop();
                    guard->idsRead(run, ids, ok);
                },
                Qt::QueuedConnection);
        });
        try {
            const HelperWork work;
            auto db = Database::open(reader->file, Database::Mode::ReadOnly);
            reader->read(db->handle());
            if (!reader->cancelled)
                ok = readIds(*db, reader->sql, reader->params, *ids, &reader->cancelled, [&](qint64 rows) {
                    if (expected <= 0)
                        return;
                    const int percent = int(qMin<qint64>(99, rows * 100 / expected));
                    QMetaObject::invokeMethod(
                        guard.data(),
                        [guard, reader, percent] {
                            if (guard && guard->m_idReader.get() == reader)
                                emit guard->readingChanged(guard->m_readingText, percent);
                        },
                        Qt::QueuedConnection);
                });
            reader->read(nullptr);
        } catch (...) {
            reader->read(nullptr);
            ok = false;
        }
        if (reader->cancelled)
            ok = false;
    });
    return true;
}

void QueryModel::idsRead(quint64 run, std::shared_ptr<RowIds> ids, bool ok)
{
    if (run != m_run)
        return;
    setReading({});
    const bool atOpen = m_countsIds;
    m_countsIds = false;
    try {
        if (dataMoved()) {
            // Read from books that moved since the run began: again.
            reloadLater();
            return;
        }
        if (!ok) {
            // The other connection could not read it (a table it does not
            // see): here, as a grid of a small table does.
            m_idSelect.clear();
            const int n = copyResult();
            ids.reset();
            if (!atOpen && n != m_count) {
                reloadLater();
                return;
            }
            if (atOpen && n > 0) {
                takeCount(n, false);
            } else if (n > 0) {
                emit dataChanged(index(0, 0), index(n - 1, int(m_columns.size()) - 1));
            }
            return;
        }
    } catch (const DbError &e) {
        dropCopy();
        emit readFailed(QStringLiteral("未能读取查询结果：") + e.message());
        return;
    }
    const int n = int(ids->count);
    if (!atOpen && n != m_count) {
        reloadLater();
        return;
    }
    m_ids = std::move(ids);
    if (n == 0)
        return;
    if (atOpen) {
        takeCount(n, false);
    } else {
        emit dataChanged(index(0, 0), index(n - 1, int(m_columns.size()) - 1));
    }
}

void QueryModel::setReading(const QString &what, int percent) const
{
    if (what == m_readingText)
        return;
    m_readingText = what;
    emit const_cast<QueryModel *>(this)->readingChanged(what, percent);
}

int QueryModel::copyResult() const
{
    dropCopy();
    if (const auto select = plainSelect(m_sql)) {
        // Only the ids, in the order: a small part of the copy, and a page
        // reads its rows by id.
        try {
            return copyRowIds(*select);
        } catch (const DbError &) {
            dropCopy();
        }
    }
    const QString table = QStringLiteral("grid_rows_%1").arg(++copyNumber);
    QStringList columns;
    for (int i = 0; i < m_columns.size(); ++i)
        columns << QStringLiteral("c%1").arg(i);
    const QString into = "temp." + table + " (" + columns.join(", ") + ")";
    m_db->exec("CREATE TEMP TABLE " + table + " (" + columns.join(", ") + ")");
    m_copy = table;
    try {
        std::optional<Statement> insert;
        try {
            insert.emplace(m_db->prepare("INSERT INTO " + into + " " + m_sql));
        } catch (const DbError &) {
        }
        if (insert) {
            insert->bindAll(m_params);
            return insert->run();
        }
        // A statement SQLite does not take after INSERT (a PRAGMA): row by row.
        Transaction tx(*m_db);
        QStringList marks;
        for (int i = 0; i < m_columns.size(); ++i)
            marks << "?";
        Statement write = m_db->prepare("INSERT INTO " + into + " VALUES (" + marks.join(", ") + ")");
        Statement read = m_db->prepare(m_sql);
        read.bindAll(m_params);
        int count = 0;
        for (; read.next(); ++count) {
            write.reset();
            write.bindAll(read.row());
            write.run();
        }
        tx.commit();
        return count;
    } catch (...) {
        dropCopy();
        throw;
    }
}

void QueryModel::dropCopy() const
{
    if (auto reader = std::exchange(m_idReader, {})) {
        reader->stop();
        setReading({});
    }
    m_countsIds = false;
    m_ids.reset();
    if (m_copy.isEmpty()) {
        m_idSelect.clear();
        return;
    }
    const QString table = std::exchange(m_copy, QString());
    m_idSelect.clear();
    if (!m_db || !m_db->handle())
        return;
    try {
        m_db->exec("DROP TABLE IF EXISTS temp." + table);
    } catch (const DbError &) {
        // The connection is going: the temp schema goes with it.
    }
}

QVector<QVariantList> QueryModel::readCopy(int first) const
{
    if (m_ids) {
        QHash<qint64, int> at;
        QVariantList params = m_params;
        QStringList marks;
        const qint64 end = qMin<qint64>(first + BatchSize, m_ids->count);
        for (qint64 i = first; i < end; ++i) {
            const qint64 id = m_ids->at(i);
            at.insert(id, int(at.size()));
            params << id;
            marks << "?" + QString::number(params.size());
        }
        if (marks.isEmpty())
            return {};
        Statement st = m_db->prepare("SELECT * FROM (" + m_idSelect + ") WHERE ad_row_ IN (" + marks.join(',') + ")");
        st.bindAll(params);
        QVector<QVariantList> rows(at.size());
        int found = 0;
        while (st.next()) {
            QVariantList r = st.row();
            const int i = at.value(r.takeLast().toLongLong(), -1);
            if (i >= 0 && rows[i].isEmpty()) {
                rows[i] = std::move(r);
                ++found;
            }
        }
        if (found != at.size()) {
            // A row went or no longer matches: the data changed under the run.
            reloadLater();
            return {};
        }
        return rows;
    }
    Statement st = m_db->prepare("SELECT * FROM temp." + m_copy + " WHERE rowid > ?1 ORDER BY rowid LIMIT ?2");
    st.bindAll({first, BatchSize});
    QVector<QVariantList> rows;
    rows.reserve(BatchSize);
    while (st.next())
        rows.push_back(st.row());
    return rows;
}

const QVariantList *QueryModel::cached(int row) const
{
    auto it = m_pages.upperBound(row);
    if (it == m_pages.begin())
        return nullptr;
    --it;
    const int at = row - it.key();
    return at < it.value().size() ? &it.value()[at] : nullptr;
}

QVector<QVariantList> QueryModel::readCursor(int end) const
{
    QVector<QVariantList> rows;
    while (m_cursor && m_cursorRow < end) {
        if (!m_cursor->next()) {
            letGo();  // ends the read so writers are not held back
            break;
        }
        rows.push_back(m_cursor->row());
        ++m_cursorRow;
    }
    return rows;
}

void QueryModel::keep(int first, QVector<QVariantList> rows) const
{
    if (rows.isEmpty())
        return;
    m_pageOrder.removeAll(first);
    while (m_pageOrder.size() >= CachedPages)
        m_pages.remove(m_pageOrder.takeFirst());
    m_pageOrder.push_back(first);
    m_pages.insert(first, std::move(rows));
}

QString QueryModel::countStatement() const
{
    return m_countSql.isEmpty() ? "SELECT COUNT(*) FROM (" + m_sql + ")" : m_countSql;
}

void QueryModel::readFrom(int first, const QString &sql, const QVariantList &params, QVector<QVariantList> before)
{
    if (countsBeside())
        fetchMore();  // the count first: the row may lie past the first page
    if (!(m_random && !m_jet) || !m_db || first < 0 || first >= m_count || readsCopy() || m_idReader)
        return;  // the copy has every row at its number
    if (dataMoved()) {
        reloadLater();
        return;
    }
    letGo();
    m_cursor.emplace(m_db->prepare(sql));
    m_cursor->bindAll(params);
    m_cursorRow = first;
    const int start = first - int(before.size());
    try {
        before += readCursor((first / BatchSize + 2) * BatchSize);
        holdOpen();
    } catch (...) {
        letGo();
        throw;
    }
    keep(start, std::move(before));
}

int QueryModel::columnIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void QueryModel::setHeaderLabel(int column, const QString &label)
{
    if (column < 0 || column >= m_labels.size())
        return;
    m_labels[column] = label;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void QueryModel::fetchAll()
{
    while (canFetchMore())
        fetchMore();
}

} // namespace ad::db
