// The dBASE folder: standard field names, GBK text, numeric fields with two
// decimals, date fields, and the vouchers split into one table per month
// (PZ01 … PZ12) as the chained-table case of the conversion.

#include "sampledata/dbf_file.h"
#include "sampledata/file_writers.h"

#include <QDir>

#include <memory>

namespace ad::sampledata {

// Writes a stream of books as a folder of DBF tables. begin() writes the accounts and opening
// balances in full and opens WLK and CCPK1; voucher() then adds each line to its month's table
// and, where it has a unit or product, to those two; finish() closes what is still open. The calls
// must come in that order, because a table gets its final name only when it is closed.
// clientFileName() lower-cases that name under the Lowercase variant, so PZ01.DBF becomes
// pz01.dbf.
QString clientFileName(const Books &books, const QString &name)
{
    return books.has(Lowercase) ? name.toLower() : name;
}

namespace {

// voucher() addresses these columns by position, 0 to 7, so a change of order here must be made
// there too.
const std::vector<DbfField> kVoucherFields = {
    {"PZRQ", 'D', 8, 0},  {"PZBH", 'C', 10, 0}, {"PZLX", 'C', 4, 0},   {"ZY", 'C', 60, 0},
    {"KMBH", 'C', 20, 0}, {"KMMC", 'C', 40, 0}, {"JFJE", 'N', 16, 2}, {"DFJE", 'N', 16, 2},
};

class DbaseWriter : public BookSink {
public:
    explicit DbaseWriter(const QString &dir) : m_dir(dir), m_gbk("GBK") {}

    void begin(const Books &b) override
    {
        // Only the pointer is kept, so the books must outlive the last voucher() call. It has to
        // be set first, as path() reads it.
        m_books = &b;
        const auto file = [&](const char *name, const std::vector<DbfField> &fields) {
            // The fixed 31 December goes into the header as the modification date, which keeps it
            // independent of the day of the run.
            return std::make_unique<DbfFile>(path(name), fields, m_gbk, b.year, 12, 31);
        };
        auto kmk = file("KMK.DBF", {{"KMBH", 'C', 20}, {"KMMC", 'C', 40}, {"KMFX", 'C', 2}, {"KMLX", 'C', 8}});
        for (const auto &a : b.accounts) {
            kmk->text(0, b.shownCode(a.code)).text(1, a.name).text(2, a.direction).text(3, a.type);
            kmk->endRow();
        }
        kmk->close();

        auto kmye = file("KMYE.DBF", {{"KMBH", 'C', 20}, {"KMMC", 'C', 40}, {"NCJFYE", 'N', 16, 2}, {"NCDFYE", 'N', 16, 2}});
        for (const auto &o : b.openings) {
            kmye->text(0, b.shownCode(o.account)).text(1, b.account(o.account).name).money(2, o.debit).money(3, o.credit);
            kmye->endRow();
        }
        kmye->close();

        auto ccpk2 = file("CCPK2.DBF", {{"KMBH", 'C', 20}, {"JSL", 'N', 14, 2}, {"DSL", 'N', 14, 2},
                                        {"JJE", 'N', 16, 2}, {"DJE", 'N', 16, 2}});
        for (const auto &g : b.goodsOpenings) {
            ccpk2->text(0, b.shownCode(b.products[size_t(g.product)].account)).number(1, g.quantity).number(2, 0)
                .money(3, g.money).money(4, 0);
            ccpk2->endRow();
        }
        ccpk2->close();

        m_wlk = file("WLK.DBF", {{"KMBH", 'C', 20}, {"KMMC", 'C', 40}, {"DWBH", 'C', 10}, {"DWMC", 'C', 40},
                                 {"RQ", 'D', 8}, {"JF", 'N', 16, 2}, {"DF", 'N', 16, 2}, {"ZY", 'C', 60},
                                 {"PZBH", 'C', 10}, {"PZLX", 'C', 4}});
        for (const auto &u : b.unitOpenings) {
            const Unit &unit = b.units[size_t(u.unit)];
            // Fields 8 and 9, the voucher number and type, stay unset because an opening line
            // belongs to no voucher.
            m_wlk->text(0, b.shownCode(unit.account)).text(1, b.account(unit.account).name).text(2, unit.code)
                .text(3, unit.name).date(4, b.openingDate()).money(5, u.debit).money(6, u.credit)
                .text(7, "期初余额");
            m_wlk->endRow();
        }
        m_goods = file("CCPK1.DBF", {{"KMBH", 'C', 20}, {"PZRQ", 'D', 8}, {"JJE", 'N', 16, 2}, {"DJE", 'N', 16, 2},
                                     {"JSL", 'N', 14, 2}, {"DSL", 'N', 14, 2}});
    }

    void voucher(const Voucher &v) override
    {
        const Books &b = *m_books;
        // Vouchers must arrive grouped by period. If a period came back later, its new table would
        // replace the finished one on close. Period 3 goes to PZ03.DBF, and a period without
        // vouchers gets no table.
        if (!m_month || v.period != m_period) {
            if (m_month)
                m_month->close();
            m_period = v.period;
            m_month = std::make_unique<DbfFile>(path(QStringLiteral("PZ%1.DBF").arg(v.period, 2, 10, QChar('0'))),
                                                kVoucherFields, m_gbk, b.year, 12, 31);
        }
        const std::string number = v.numberText();
        for (const auto &l : v.lines) {
            const Account &a = b.accounts[size_t(l.account)];
            const std::string code = b.shownCode(a.code);
            m_month->date(0, v.date).text(1, number).text(2, v.type).text(3, v.summary).text(4, code)
                .text(5, a.name).money(6, l.debit).money(7, l.credit);
            m_month->endRow();
            // A negative index means that the line has no unit; the same holds for product below.
            if (l.unit >= 0) {
                const Unit &unit = b.units[size_t(l.unit)];
                m_wlk->text(0, code).text(1, a.name).text(2, unit.code).text(3, unit.name).date(4, v.date)
                    .money(5, l.debit).money(6, l.credit).text(7, v.summary).text(8, number).text(9, v.type);
                m_wlk->endRow();
            }
            if (l.product >= 0) {
                // The quantity has no side of its own, so the debit decides: 30 pieces on a credit
                // line give JSL 0 and DSL 30.
                const bool in = l.debit > 0;
                m_goods->text(0, code).date(1, v.date).money(2, l.debit).money(3, l.credit)
                    .number(4, in ? l.quantity : 0).number(5, in ? 0 : l.quantity);
                m_goods->endRow();
            }
        }
    }

    void finish() override
    {
        // Without any voucher no month table was opened, whereas the other two exist since
        // begin().
        if (m_month)
            m_month->close();
        m_wlk->close();
        m_goods->close();
    }

private:
    QString m_dir;
    // Handed by reference to each DbfFile, so it is declared before the tables and destroyed after
    // them.
    TextEncoder m_gbk;
    const Books *m_books = nullptr;
    std::unique_ptr<DbfFile> m_wlk, m_goods, m_month;
    int m_period = 0;

    QString path(const QString &name) const { return m_dir + "/" + clientFileName(*m_books, name); }
};

}  // namespace

std::unique_ptr<BookSink> makeDbaseWriter(const QString &dir)
{
    return std::make_unique<DbaseWriter>(dir);
}

}  // namespace ad::sampledata
