/*
 * Writes a stream of generated books into a SQLite database through prepared statements. begin()
 * opens the transaction, makes sure the tables exist, fills the chart and openings, and prepares
 * three inserts that voucher() then reuses for every line. finish() drops those statements and
 * commits. The calls must come in that order, and the Books given to begin() must outlive the last
 * voucher(), because only a pointer to it is kept.
 */
#include "sampledata/sqlite_writer.h"

#include "platform/db/database.h"
#include "platform/db/schema.h"

#include <sqlite3.h>

namespace ad::sampledata {

namespace {

QVector<ad::db::TableDecl> standardTables(bool lineNumbers)
{
    QStringList pzk{"PZRQ TEXT", "PZBH TEXT", "PZLX TEXT", "ZY TEXT", "KMBH TEXT", "KMMC TEXT",
                    "JFJE REAL", "DFJE REAL"};
    // Must agree with the PZK insert prepared in begin(), which names this column under the same
    // flag.
    if (lineNumbers)
        pzk << "ZUSEINDEX INTEGER";
    return {
        {"KMK", {"KMBH TEXT", "KMMC TEXT", "KMFX TEXT", "KMLX TEXT"}, {}},
        {"PZK", pzk, {}},
        {"KMYE", {"KMBH TEXT", "KMMC TEXT", "NCJFYE REAL", "NCDFYE REAL"}, {}},
        {"WLK",
         {"KMBH TEXT", "KMMC TEXT", "DWBH TEXT", "DWMC TEXT", "RQ TEXT", "JF REAL", "DF REAL", "ZY TEXT",
          "PZBH TEXT", "PZLX TEXT"},
         {}},
        {"CCPK1", {"KMBH TEXT", "PZRQ TEXT", "JJE REAL", "DJE REAL", "JSL REAL", "DSL REAL"}, {}},
        {"ccpk2", {"KMBH TEXT", "jsl REAL", "dsl REAL", "jje REAL", "dje REAL"}, {}},
    };
}

// A prepared insert bound straight through the C API: the bulk tables take
// up to a million rows and QVariant per value would dominate.
class Insert {
public:
    // A throwing constructor never runs the destructor, but nothing leaks: sqlite3_prepare_v2 sets
    // the statement to null when it fails.
    Insert(sqlite3 *db, const char *sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            fail(sql);
    }
    ~Insert() { sqlite3_finalize(m_stmt); }
    Insert(const Insert &) = delete;
    Insert &operator=(const Insert &) = delete;

    // Parameter numbers start at 1. SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a
    // temporary string may be passed and be gone before run().
    Insert &text(int i, const std::string &s)
    {
        sqlite3_bind_text(m_stmt, i, s.data(), int(s.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Cents become a REAL in yuan: 123450 is stored as 1234.5.
    Insert &money(int i, qint64 cents)
    {
        sqlite3_bind_double(m_stmt, i, double(cents) / 100.0);
        return *this;
    }
    Insert &number(int i, qint64 v)
    {
        sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    // The reset makes the statement ready for the next row but keeps its old bindings, so callers
    // bind every parameter again for each row.
    void run()
    {
        if (sqlite3_step(m_stmt) != SQLITE_DONE)
            fail(sqlite3_sql(m_stmt));
        sqlite3_reset(m_stmt);
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;

    // The two-argument arg() fills both places in one pass, so a percent sign in the error message
    // is not taken for a placeholder.
    [[noreturn]] void fail(const char *sql)
    {
        throw SampleDataError(QStringLiteral("写入数据库失败：%1（%2）")
                                  .arg(QString::fromUtf8(sqlite3_errmsg(m_db)), QString::fromUtf8(sql)));
    }
};

}  // namespace

struct SqliteBookWriter::State {
    State(ad::db::Database &d, bool numbers) : db(d), lineNumbers(numbers) {}
    ad::db::Database &db;
    bool lineNumbers;
    const Books *books = nullptr;
    std::unique_ptr<ad::db::Transaction> tx;
    // Declared after tx and therefore destroyed before it, so the statements are finalized first
    // even when the writer is dropped without finish().
    std::unique_ptr<Insert> pzk, wlk, goods;
    qint64 lineIndex = 0;
    // Parallel to Books::accounts, so the account index of a voucher line finds its code without
    // building it again for each line.
    std::vector<std::string> shown;  // shown code per account
};

SqliteBookWriter::SqliteBookWriter(ad::db::Database &db, bool lineNumbers) : m(std::make_unique<State>(db, lineNumbers))
{
}

SqliteBookWriter::~SqliteBookWriter() = default;

void SqliteBookWriter::begin(const Books &b)
{
    m->books = &b;
    m->tx = std::make_unique<ad::db::Transaction>(m->db);
    try {
        // Database errors are turned into SampleDataError, the one type that callers of the
        // generator have to handle.
        for (const auto &t : standardTables(m->lineNumbers))
            ad::db::ensureTable(m->db, t);
    } catch (const ad::db::DbError &e) {
        throw SampleDataError(e.fullText());
    }
    sqlite3 *h = m->db.handle();
    m->shown.clear();
    for (const auto &a : b.accounts)
        m->shown.push_back(b.shownCode(a.code));

    {
        // These three inserts serve only the opening data and are finalized at the end of this
        // block.
        Insert kmk(h, "INSERT INTO KMK (KMBH, KMMC, KMFX, KMLX) VALUES (?, ?, ?, ?)");
        for (size_t i = 0; i < b.accounts.size(); ++i)
            kmk.text(1, m->shown[i]).text(2, b.accounts[i].name).text(3, b.accounts[i].direction)
                .text(4, b.accounts[i].type).run();
        Insert kmye(h, "INSERT INTO KMYE (KMBH, KMMC, NCJFYE, NCDFYE) VALUES (?, ?, ?, ?)");
        for (const auto &o : b.openings)
            kmye.text(1, b.shownCode(o.account)).text(2, b.account(o.account).name).money(3, o.debit)
                .money(4, o.credit).run();
        // The opening stock is all on the debit side, so the credit quantity and amount are
        // literal zeros and only three parameters are bound.
        Insert ccpk2(h, "INSERT INTO ccpk2 (KMBH, jsl, dsl, jje, dje) VALUES (?, ?, 0, ?, 0)");
        for (const auto &g : b.goodsOpenings)
            ccpk2.text(1, b.shownCode(b.products[size_t(g.product)].account)).number(2, g.quantity)
                .money(3, g.money).run();
    }
    // Eight or nine parameters; voucher() binds the ninth under the same lineNumbers flag.
    m->pzk = std::make_unique<Insert>(
        h, m->lineNumbers ? "INSERT INTO PZK (PZRQ, PZBH, PZLX, ZY, KMBH, KMMC, JFJE, DFJE, ZUSEINDEX) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"
                          : "INSERT INTO PZK (PZRQ, PZBH, PZLX, ZY, KMBH, KMMC, JFJE, DFJE) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    m->wlk = std::make_unique<Insert>(
        h, "INSERT INTO WLK (KMBH, KMMC, DWBH, DWMC, RQ, JF, DF, ZY, PZBH, PZLX) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    m->goods = std::make_unique<Insert>(
        h, "INSERT INTO CCPK1 (KMBH, PZRQ, JJE, DJE, JSL, DSL) VALUES (?, ?, ?, ?, ?, ?)");
    // Unit openings become ordinary WLK rows, told apart by the opening date, the fixed summary
    // and an empty voucher number and type.
    for (const auto &u : b.unitOpenings) {
        const Unit &unit = b.units[size_t(u.unit)];
        m->wlk->text(1, b.shownCode(unit.account)).text(2, b.account(unit.account).name).text(3, unit.code)
            .text(4, unit.name).text(5, b.openingDate()).money(6, u.debit).money(7, u.credit)
            .text(8, "期初余额").text(9, "").text(10, "").run();
    }
}

// Every line goes to PZK. A line with a unit is repeated in WLK and one with a product in CCPK1; a
// negative index means there is none.
void SqliteBookWriter::voucher(const Voucher &v)
{
    const Books &b = *m->books;
    const std::string number = v.numberText();
    for (const auto &l : v.lines) {
        const Account &a = b.accounts[size_t(l.account)];
        const std::string &code = m->shown[size_t(l.account)];
        m->pzk->text(1, v.date).text(2, number).text(3, v.type).text(4, v.summary).text(5, code).text(6, a.name)
            .money(7, l.debit).money(8, l.credit);
        // Counts from 1 across all vouchers without restarting, so it records the order in which
        // the lines arrived.
        if (m->lineNumbers)
            m->pzk->number(9, ++m->lineIndex);
        m->pzk->run();
        if (l.unit >= 0) {
            const Unit &unit = b.units[size_t(l.unit)];
            m->wlk->text(1, code).text(2, a.name).text(3, unit.code).text(4, unit.name).text(5, v.date)
                .money(6, l.debit).money(7, l.credit).text(8, v.summary).text(9, number).text(10, v.type).run();
        }
        if (l.product >= 0) {
            // The side of the money decides the side of the quantity: a debit of 120 units gives
            // JSL 120 and DSL 0, a credit the reverse.
            const bool in = l.debit > 0;
            m->goods->text(1, code).text(2, v.date).money(3, l.debit).money(4, l.credit)
                .number(5, in ? l.quantity : 0).number(6, in ? 0 : l.quantity).run();
        }
    }
}

// The statements go before the commit, so none of them is left on the connection. Afterwards
// voucher() has nothing to write with until begin() is called again.
void SqliteBookWriter::finish()
{
    m->pzk.reset();
    m->wlk.reset();
    m->goods.reset();
    try {
        m->tx->commit();
    } catch (const ad::db::DbError &e) {
        throw SampleDataError(e.fullText());
    }
    m->tx.reset();
}

}  // namespace ad::sampledata
