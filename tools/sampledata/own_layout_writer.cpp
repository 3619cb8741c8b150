// A dBASE package that names its fields its own way: the chart, openings at
// every level, and the vouchers of each half-year in a file of its own, dates
// as text "d.m.yyyy" and one amount column with a 借/贷 column beside it.

#include "sampledata/dbf_file.h"
#include "sampledata/file_writers.h"

#include <map>
#include <memory>

namespace ad::sampledata {

namespace {

// The order matters: voucher() fills these fields by index, and both half-year files share the
// list. The date field's ten characters just fit "31.12.2024".
const std::vector<DbfField> kVoucherFields = {
    {"RQ", 'C', 10, 0}, {"DH", 'C', 10, 0}, {"LB", 'C', 4, 0},   {"ZHY", 'C', 60, 0},
    {"DM", 'C', 20, 0}, {"JE", 'N', 16, 2}, {"JD", 'C', 2, 0},
};

// begin() writes the chart and openings completely and opens both voucher files, voucher() appends
// to one of them, and finish() closes both. The calls must come in that order.
class OwnLayoutWriter : public BookSink {
public:
    explicit OwnLayoutWriter(const QString &dir) : m_dir(dir), m_gbk("GBK") {}

    void begin(const Books &b) override
    {
        // Set first, because path() reads the books to form each file name.
        m_books = &b;
        const auto file = [&](const char *name, const std::vector<DbfField> &fields) {
            return std::make_unique<DbfFile>(path(name), fields, m_gbk, b.year, 12, 31);
        };
        auto chart = file("KJKM.DBF", {{"DM", 'C', 20}, {"MC", 'C', 40}, {"YEFX", 'C', 2}, {"LB", 'C', 8}});
        for (const auto &a : b.accounts) {
            chart->text(0, b.shownCode(a.code)).text(1, a.name).text(2, a.direction).text(3, a.type);
            chart->endRow();
        }
        chart->close();

        // Every account that holds an opening or lies above one, both sides summed.
        std::map<std::string, std::pair<qint64, qint64>> sums;
        std::map<std::string, bool> posted;
        for (const auto &o : b.openings) {
            posted[o.account] = true;
            for (const auto &a : b.accounts)
                if (o.account.compare(0, a.code.size(), a.code) == 0) {
                    sums[a.code].first += o.debit;
                    sums[a.code].second += o.credit;
                }
        }
        auto openings = file("QCYE.DBF", {{"DM", 'C', 20}, {"MC", 'C', 40}, {"JFYE", 'N', 16, 2},
                                          {"DFYE", 'N', 16, 2}, {"MJ", 'C', 1}});
        // The map is ordered by code, so the rows come out in ascending order of the unconverted
        // codes.
        for (const auto &[code, sum] : sums) {
            // The last field is "1" for a code with an opening of its own and "0" for one that is
            // there just as a parent.
            openings->text(0, b.shownCode(code)).text(1, b.account(code).name).money(2, sum.first)
                .money(3, sum.second).text(4, posted.count(code) ? "1" : "0");
            openings->endRow();
        }
        openings->close();
        // Both files are created here, so each exists even if its half-year has no vouchers.
        m_first = file("PZA.DBF", kVoucherFields);
        m_second = file("PZB.DBF", kVoucherFields);
    }

    void voucher(const Voucher &v) override
    {
        const Books &b = *m_books;
        DbfFile &out = v.period <= 6 ? *m_first : *m_second;
        // Going through integers drops the leading zeros: "20240305" becomes "5.3.2024".
        const int year = std::stoi(v.date.substr(0, 4)), month = std::stoi(v.date.substr(4, 2)),
                  day = std::stoi(v.date.substr(6, 2));
        const std::string date = std::to_string(day) + "." + std::to_string(month) + "." + std::to_string(year);
        for (const auto &l : v.lines) {
            // Tests for non-zero, not for above zero, so a debit of -50 stays on the debit side
            // with its sign.
            const bool debit = l.debit != 0;
            out.text(0, date).text(1, v.numberText()).text(2, v.type).text(3, v.summary)
                .text(4, b.shownCode(b.accounts[size_t(l.account)].code)).money(5, debit ? l.debit : l.credit)
                .text(6, debit ? "借" : "贷");
            out.endRow();
        }
    }

    void finish() override
    {
        m_first->close();
        m_second->close();
    }

private:
    QString path(const QString &name) const { return m_dir + "/" + clientFileName(*m_books, name); }

    QString m_dir;
    TextEncoder m_gbk;
    // Not owned; the books passed to begin() must outlive the later calls.
    const Books *m_books = nullptr;
    std::unique_ptr<DbfFile> m_first, m_second;
};

}  // namespace

// The caller owns the sink. No file is created until begin() runs.
std::unique_ptr<BookSink> makeOwnLayoutDbaseWriter(const QString &dir)
{
    return std::make_unique<OwnLayoutWriter>(dir);
}

}  // namespace ad::sampledata
