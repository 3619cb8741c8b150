#pragma once

#include "platform/db/database.h"

#include <QAbstractTableModel>
#include <QMap>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace ad::db {

struct BackgroundRead;
struct RowIds;

// A read-only result for grids that fetches its rows as the view scrolls
// (canFetchMore/fetchMore), so a million-row table opens at once.
// DisplayRole gives plain text (reals in shortest form), EditRole the value.
// No statement stays open past the turn of the event loop that read with it
// (nor past a write on the connection): the next page reads the statement
// again from the first row not yet read, so every other read of the shared
// connection sees the books as they are now.
//
// Random access (the grids of large results) keeps a bounded cache of pages.
// A result the statement must sort, or a page deeper than a few thousand rows,
// is read from a copy made once per run in the connection's temp schema and
// numbered in its order, so any page costs one indexed read whatever its
// depth; the copy goes with the run. Of a statement of one table's rows only
// the row ids are kept, in memory, and a page reads its rows by id. Where
// that table is large and has a file of its own, the ids are read beside the
// grid on a connection of its own: the grid says it is reading
// (readingChanged) and its rows come when they are there; the grid going
// stops the read.
//
// A grid never shows two states of the data: a run notes the generations of
// the tables its statement reads (table_generation.h; on a database that
// keeps none, what the connection's data is as a whole). When one of them
// changed under the run, a grid reading its copy or holding every row keeps
// showing them, and one still reading the statement itself reads again from
// the top; either way `booksChanged` says which, once for each change, never
// from inside a view's paint or resize. The run looks while the event loop
// is idle, and wherever it reads. A new query or a refresh takes the notice
// back (`booksChanged` with an empty text).
// The terms of an ORDER BY list (commas inside parentheses belong to their term).
QStringList orderTerms(const QString &order);

// A SELECT of rows of one table, one result row for each: its columns, its
// FROM with the WHERE, its ORDER BY (empty when none). Nothing for anything
// else (a join, grouping, aggregate, DISTINCT, LIMIT, compound, WITH).
struct PlainSelect {
    QString columns, from, order;
    QString table;  // the FROM without its WHERE
};
std::optional<PlainSelect> plainSelect(const QString &sql);

// Whether a statement over `table` of `db` is read beside the interface: a
// table spanning more than QueryModel::BackgroundIds row ids, in a file a
// connection of its own can read while this one is idle.
bool readsBeside(Database &db, const QString &table);

// One statement's rows read beside the interface on a connection of its own;
// `done` hears of them (or of why not) on `context`'s thread, from its event
// loop. The read stops when this goes.
class ReadBeside {
public:
    using Done = std::function<void(const QVector<QVariantList> &rows, const QString &error)>;
    ReadBeside(Database &db, const QString &sql, const QVariantList &params, QObject *context, Done done);
    ~ReadBeside();
    ReadBeside(const ReadBeside &) = delete;
    ReadBeside &operator=(const ReadBeside &) = delete;

private:
    std::shared_ptr<BackgroundRead> m_reader;
};

class QueryModel : public QAbstractTableModel {
    Q_OBJECT
    Q_PROPERTY(QString readingText READ readingText NOTIFY readingChanged)
    Q_PROPERTY(bool countsBeside READ countsBeside)
public:
    explicit QueryModel(QObject *parent = nullptr);
    ~QueryModel() override;

    // Random access (set before setQuery; SQLite form only): rowCount comes
    // from one COUNT(*) and rows are read a page at a time where they are
    // asked for, so any row can be reached without reading the ones before.
    // A page after the last one read continues the same statement.
    // `countSql` counts the same rows with the same parameters; without it
    // the statement itself is counted (which may sort it first).
    void setRandomAccess(bool on, const QString &countSql = {})
    {
        m_random = on;
        m_countSql = countSql;
    }
    bool isRandomAccess() const { return m_random; }

    // Runs a statement in SQLite form, or in Jet form when `jet` is set.
    void setQuery(DatabasePtr db, const QString &sql, const QVariantList &params = {}, bool jet = false);
    // Random access by key: the rows of `SELECT columns FROM from ORDER BY
    // order`, `from` a table with its WHERE, `order` ascending terms ending
    // in a unique one (rowid). A page is read from the key of a page beside
    // it, the last page in reverse order, a page far from any read from the
    // nearest one read or the nearest end: no page costs a copy of the result
    // nor grows with its depth once its neighbours are read. By rowid alone
    // with no id missing, any page is read from its own first id; else the
    // first long jump sets the grid learning its places (knowsPlaces). Where
    // the order needs a sort (no index gives it) the run reads as
    // setRandomAccess does.
    void setKeyedQuery(DatabasePtr db, const QString &columns, const QString &from, const QString &order,
                       const QVariantList &params = {});
    // Whether this run reads its pages by key.
    bool readsByKey() const { return m_keyed; }
    // Reading by key: whether the keys of every SampleRows-th row are known
    // (read beside the grid on a connection of its own after its first long
    // jump), so that a jump anywhere reads at most that many rows' keys.
    bool knowsPlaces() const { return !m_samples.isEmpty(); }
    // Whether those keys are being read now.
    bool learnsPlaces() const { return m_sampler != nullptr; }
    static constexpr int SampleRows = 4096;
    // Reading by key: the values of the order's terms at `row`, found by the
    // caller; the pages about it are read from there (a count still under
    // way is finished here first).
    void noteKey(int row, const QVariantList &key);
    // Random access to one large table's rows: whether they are being
    // counted beside the grid. Meanwhile the grid shows its first page; the
    // rest come with the count (at once where a caller asks for every row:
    // canFetchMore holds till then). Counted, the rows are handed to the
    // views a block a turn of the event loop, so that no turn grows with
    // the count; the count lasts till the last block is in.
    bool countsBeside() const { return m_counter != nullptr || m_counted >= 0; }
    // Runs the same statement again (after the data changed).
    void refresh();
    void clear();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent = {}) const override;
    void fetchMore(const QModelIndex &parent = {}) override;

    QVariant value(int row, int column) const;
    QVariantList row(int row) const;
    QStringList columnNames() const { return m_columns; }
    int columnIndex(const QString &name) const;
    void setHeaderLabel(int column, const QString &label);
    // Random access: places rows the caller read itself, `before` ending just
    // before row `first`, and reads on from `first` with `sql`, a statement
    // giving this model's rows from `first` on (in its order), to the end of
    // the page after; the pages after that continue the same statement.
    void readFrom(int first, const QString &sql, const QVariantList &params, QVector<QVariantList> before = {});
    // Reads the rest of the result (copy of a whole grid, sums).
    void fetchAll();
    bool isComplete() const { return m_done && !countsBeside(); }
    // Whether a statement of this model is open on the connection now.
    bool holdsRead() const { return m_statement || m_cursor; }
    const QString &sql() const { return m_sql; }
    // The tables of main the run reads and watches for changes.
    const QStringList &watchedTables() const { return m_tables; }

    static constexpr int BatchSize = 256;

    // Whether the rows come from the run's own copy of the result.
    bool readsCopy() const { return !m_copy.isEmpty() || m_ids; }
    // Whether the run reads beside the grid now (the ids of its rows in
    // their order, or the places of a far jump), and what it says of it
    // (empty while it does not).
    bool isReading() const { return !m_readingText.isEmpty(); }
    const QString &readingText() const { return m_readingText; }
    // Spans of row ids (the last id less the first) from which a result's
    // ids are read beside the grid.
    static constexpr qint64 BackgroundIds = 50000;

    // Whether the tables read changed: says so (booksChanged), or starts the
    // run again and says that. Runs from the event loop while the model is
    // idle, never from a view's paint.
    void lookForChanges();

    // What dataChanged says.
    static QString reloadedNotice();
    static QString keptNotice();

signals:
    // Reading on failed; the rows read stay and no more come.
    void readFailed(const QString &message);
    // The data changed under the rows shown; `notice` says what the grid
    // did, or is empty when the grid shows the data as it is again.
    void booksChanged(const QString &notice);
    // What the run reads beside the grid now, and how far it is (0..100,
    // -1 when not known); `what` is empty once it is done.
    void readingChanged(const QString &what, int percent);

public:
    // How often an open run looks whether its tables changed.
    static constexpr int WatchMilliseconds = 1000;
    // Pages kept in random access (the oldest read goes first).
    static constexpr int CachedPages = 64;
    // Rows a random-access grid reads from the statement itself; a deeper
    // page reads from the copy.
    static constexpr int LiveRows = 32 * BatchSize;

private:
    void start();
    // The statement again, stepped past the rows already read.
    void reopen();
    // An open statement goes when control returns to the event loop or
    // before the connection writes, whichever comes first.
    void holdOpen() const;
    void letGo() const;
    const QVariantList *rowAt(int row) const;
    const QVariantList *readPage(int first) const;
    // Copies the result into the temp schema in its order; the row count.
    // A statement of one table's rows copies their row ids only.
    int copyResult() const;
    int copyRowIds(const PlainSelect &select) const;
    // Starts reading the ids of a plain statement's rows beside the grid;
    // false where the run cannot (a small table, no file of its own).
    bool readIdsBeside() const;
    void idsRead(quint64 run, std::shared_ptr<RowIds> ids, bool ok);
    void setReading(const QString &what, int percent = -1) const;
    void dropCopy() const;
    QVector<QVariantList> readCopy(int first) const;
    bool sortsFirst();
    // What the tables the run reads are now, and whether they moved since
    // the run began.
    QVector<qint64> dataState() const;
    bool dataMoved() const;
    bool checkData() const;
    // The same once control is back in the event loop (asked while painting).
    void lookSoon() const;
    // Whether what is shown stays whole when the data changes: the run's
    // copy, or every row of a grid that reads on.
    bool showsWhole() const;
    // Says `notice` once the event loop has control again.
    void tellLater(const QString &notice) const;
    // A query the user started anew: the notice of the last one goes.
    void takeBackNotice();
    // Starts the run again from the top at the next turn of the event loop.
    void reloadLater() const;
    const QVariantList *cached(int row) const;
    void keep(int first, QVector<QVariantList> rows) const;
    QVector<QVariantList> readCursor(int end) const;
    // Keyed runs: the page at `first` from the nearest row whose key is known.
    const QVariantList *readKeyed(int first) const;
    // The terms compared as after (or before) the key `key`, adding its values to `params`.
    QString keyCondition(const QVariantList &key, bool before, bool with, QVariantList &params) const;
    // Adds `count` rows (and their keys) in order, from the row `from` whose
    // key is known on (before it when `backward`), past `skip` rows; the number read.
    int readByKey(int from, bool backward, bool with, int count, int skip, QVector<QVariantList> &rows,
                  QVector<QVariantList> &keys) const;
    void run(DatabasePtr db, const QString &sql, const QVariantList &params, bool jet);

    DatabasePtr m_db;
    QString m_sql;
    QVariantList m_params;
    bool m_jet = false;
    mutable std::optional<Statement> m_statement;
    mutable bool m_letGoPosted = false;
    QStringList m_columns;
    QStringList m_labels;
    QVector<QVariantList> m_rows;
    bool m_done = true;

    bool m_random = false;
    QString m_countSql;
    int m_count = 0;
    mutable QMap<int, QVector<QVariantList>> m_pages;  // rows by their first row
    mutable QList<int> m_pageOrder;
    mutable std::optional<Statement> m_cursor;  // where the last page read ended
    mutable int m_cursorRow = 0;
    bool m_sorts = false;          // the statement sorts its whole result first
    mutable QString m_copy;        // temp table of the result, rowid = row + 1
    mutable QString m_idSelect;    // the rows of a copy of row ids, the id last
    mutable std::shared_ptr<const RowIds> m_ids;  // the copy of row ids, in the order
    mutable std::shared_ptr<BackgroundRead> m_idReader;
    mutable bool m_countsIds = false;  // the row count comes with the ids
    mutable QString m_readingText;
    mutable bool m_jumpWaits = false;  // a far page waits for the places
    struct Keyset {
        QString columns, table, where;
        QStringList terms;
    };
    std::optional<Keyset> m_keyset;  // of setKeyedQuery
    std::unique_ptr<ReadBeside> m_counter;  // the count of a run, beside the grid
    int m_counted = -1;        // rows counted, not all handed to the views yet (else -1)
    int m_growStep = 1 << 17;  // rows handed to the views in one turn
    bool m_growPosted = false;
    mutable bool m_waitsCount = false;  // a page past those handed waits for the count
    // Starts counting a run of one large table's rows beside the grid;
    // false where it is counted here.
    bool countBeside();
    void counted(quint64 run, const QVector<QVariantList> &rows, const QString &error);
    // The count beside stopped and made here (a caller needs every row now).
    void countNow();
    // The rows past the first page shown, once counted (`n`).
    // With `all` (a caller needs every row now) the views have them at once.
    void takeCount(int n, bool all);
    // Hands the next block of counted rows to the views, the rest at once
    // with `all`; the next block waits for the next turn.
    void growRows(bool all = false);
    void stopCounting();
    QString countStatement() const;
    // What a keyed run knows once counted: a gap-free id order, else the
    // places learnt beside it.
    void afterCount();
    bool m_keyed = false;            // this run reads by key
    mutable QMap<int, QVariantList> m_keys;  // key of rows read, by row
    // Read by rowid alone, the rows' ids without a gap: the id of row 0
    // (else -1), so that the key of any row is known without a read.
    qint64 m_firstId = -1;
    // Keys of every SampleRows-th row, by row, and the read that finds them.
    QMap<int, QVariantList> m_samples;
    std::shared_ptr<BackgroundRead> m_sampler;
    mutable bool m_sampled = false;  // this run has begun to learn its keys
    void sampleKeys();
    void stopSampling();
    QStringList m_tables;  // of main, that the statement reads
    QVector<qint64> m_readFrom;
    mutable QVector<qint64> m_toldFor;  // the state the last notice was of
    mutable bool m_reloadPosted = false;
    mutable bool m_lookPosted = false;
    bool m_noticeOut = false;  // a notice of this run's query was given
    quint64 m_run = 0;
    QTimer *m_watch = nullptr;
};

} // namespace ad::db
