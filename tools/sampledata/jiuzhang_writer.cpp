// The 九章 package folder as its chaining tools find it: the empty model
// tables in the package folder; ZHANG with the first-level accounts
// (kmqd.dbf), one file of sub-accounts per parent account named by its code,
// the journals and one detail ledger per account ("…mx") that opens with its
// 上期结存 row; jiuzhang with the year's opening rows (names ending in the
// two-digit year); ZHENG with one voucher file per kind and month
// (SKPZ01.DBF …); and an empty BIAO.

#include "sampledata/dbf_file.h"
#include "sampledata/file_writers.h"

#include <QDir>

#include <map>
#include <memory>

namespace ad::sampledata {

namespace {

// The order of the columns is tied to the indices 0 to 3 used by row in writeAccounts.
const std::vector<DbfField> kAccountFields = {
    {"科目编号", 'C', 20}, {"科目名称", 'C', 40}, {"余额方向", 'C', 2}, {"科目类别", 'C', 8}};
const std::vector<DbfField> kOpeningFields = {{"KMBH", 'C', 20}, {"NCYE", 'N', 16, 2}};
// Ledger::post addresses these columns by index 0 to 5, so a change of order has to be made in
// both places.
const std::vector<DbfField> kLedgerFields = {{"日期", 'D', 8},        {"凭证号数", 'C', 10}, {"摘要", 'C', 60},
                                             {"借方", 'N', 16, 2},    {"贷方", 'N', 16, 2},  {"余额", 'N', 16, 2}};
// Filled by index 0 to 8 in voucher(), in this order.
const std::vector<DbfField> kVoucherFields = {
    {"日期", 'D', 8},          {"凭证号数", 'C', 10},     {"摘要", 'C', 60},  {"科目编号", 'C', 20},
    {"科目名称", 'C', 40},     {"借方金额", 'N', 16, 2},  {"贷方金额", 'N', 16, 2},
    {"往来单位", 'C', 40},     {"数量", 'N', 14, 2}};

// Indexed by the result of kindFile: 0 when cash or bank is debited, 1 when it is credited, 2 when
// neither is touched.
const char *kKinds[] = {"SKPZ", "FKPZ", "ZZPZ"};

// A ledger file with its running balance (debit positive).
struct Ledger {
    std::unique_ptr<DbfFile> file;
    qint64 balance = 0;

    void post(const std::string &date, const std::string &number, const std::string &summary, qint64 debit,
              qint64 credit)
    {
        // The balance is updated before the row is written, so each row shows the balance after
        // its own amounts. In cents, 10000 followed by a credit of 2500 is written as 7500; a
        // credit balance is negative.
        balance += debit - credit;
        file->date(0, date).text(1, number).text(2, summary).money(3, debit).money(4, credit).money(5, balance);
        file->endRow();
    }
};

class JiuzhangWriter : public BookSink {
public:
    explicit JiuzhangWriter(const QString &dir) : m_dir(dir), m_gbk("GBK") {}

    void begin(const Books &b) override
    {
        // Has to come first, since name() and dbf() read the books through this pointer. The books
        // must stay alive until finish().
        m_books = &b;
        for (const char *folder : {"ZHANG", "jiuzhang", "ZHENG", "BIAO"})
            if (!QDir().mkpath(m_dir + "/" + name(folder)))
                throw SampleDataError(QStringLiteral("无法建立文件夹：%1").arg(m_dir + "/" + name(folder)));
        dbf(name("kmsrc.dbf"), kAccountFields)->close();
        dbf(name("ZkmNCYESRC.dbf"), kOpeningFields)->close();
        writeAccounts();

        std::vector<qint64> opening(b.accounts.size());
        for (const auto &o : b.openings)
            opening[size_t(b.accountIndex(o.account))] = o.debit - o.credit;
        // Keeps the leading zero of the year: 2023 gives 123 and then "23", 2005 gives 105 and
        // then "05".
        const std::string yy = std::to_string(b.year % 100 + 100).substr(1);
        const std::string yearStart = dateOf(b.year, 1, 1);
        // Sized for all accounts so that it can be indexed like b.accounts. Parent accounts keep a
        // null file, which voucher() and finish() test for.
        m_detail.resize(b.accounts.size());
        for (size_t i = 0; i < b.accounts.size(); ++i) {
            const Account &a = b.accounts[i];
            if (!a.leaf)
                continue;
            // Code 100201 splits into 1002 and 01, giving 1002.0123 and 1002.01mx. A four-digit
            // code such as 1001 has an empty rest and gives 1001.23 and 1001.mx.
            const std::string head = a.code.substr(0, 4), rest = a.code.substr(4);
            auto year = dbf(name("jiuzhang/" + QString::fromStdString(head + "." + rest + yy)), kLedgerFields);
            Ledger y{std::move(year), 0};
            // The signed opening is split back into two non-negative columns: -500 is posted as
            // debit 0 and credit 500. This file has just the one row and is closed at once, while
            // the detail ledger stays open for the vouchers.
            y.post(yearStart, "上期结存", "上年结转", opening[i] > 0 ? opening[i] : 0, opening[i] < 0 ? -opening[i] : 0);
            y.file->close();
            m_detail[i].file = dbf(name("ZHANG/" + QString::fromStdString(head + "." + rest + "mx")), kLedgerFields);
            m_detail[i].post(yearStart, "上期结存", "上年结转", opening[i] > 0 ? opening[i] : 0,
                             opening[i] < 0 ? -opening[i] : 0);
        }
        // Journals: cash, and one per bank; XHRJZ stays empty.
        const std::pair<const char *, const char *> journals[] = {
            {"XJRJZ.dbf", "1001"}, {"FKRJZ.dbf", "100201"}, {"JHRJZ.dbf", "100202"}, {"XHRJZ.dbf", nullptr}};
        for (const auto &[file, account] : journals) {
            Ledger l{dbf(name(QString("ZHANG/") + file), kLedgerFields), 0};
            if (account) {
                const int i = b.accountIndex(account);
                l.post(yearStart, "上期结存", "上年结转", opening[size_t(i)] > 0 ? opening[size_t(i)] : 0,
                       opening[size_t(i)] < 0 ? -opening[size_t(i)] : 0);
                // Stored under the account's index, so voucher() can find the journal from the
                // line. The balance moves along with the file and goes on from the opening.
                m_journals[i] = std::move(l);
            } else {
                l.file->close();
            }
        }
    }

    void voucher(const Voucher &v) override
    {
        const Books &b = *m_books;
        // A new month closes the voucher files, and kindFile opens the next ones when needed.
        // Vouchers therefore have to arrive grouped by month.
        if (v.period != m_period) {
            closeVouchers();
            m_period = v.period;
        }
        const std::string number = v.numberText();
        // Chosen once per voucher, so its lines stay together in one file.
        auto &file = kindFile(v);
        for (const auto &l : v.lines) {
            const Account &a = b.accounts[size_t(l.account)];
            file.date(0, v.date).text(1, number).text(2, v.summary).text(3, b.shownCode(a.code)).text(4, a.name)
                .money(5, l.debit).money(6, l.credit).text(7, l.unit >= 0 ? b.units[size_t(l.unit)].name : "")
                .number(8, l.quantity);
            file.endRow();
            // detail ledgers are kept for leaf accounts only
            if (m_detail[size_t(l.account)].file)
                m_detail[size_t(l.account)].post(v.date, number, v.summary, l.debit, l.credit);
            auto j = m_journals.find(l.account);
            if (j != m_journals.end())
                j->second.post(v.date, number, v.summary, l.debit, l.credit);
        }
    }

    void finish() override
    {
        closeVouchers();
        // Ledgers and journals run through the whole year, unlike the monthly voucher files, so
        // they are closed only here.
        for (auto &d : m_detail)
            if (d.file)
                d.file->close();
        for (auto &[i, j] : m_journals)
            j.file->close();
    }

private:
    QString m_dir;
    // Shared by reference with the table files, so it is declared before them and destroyed after
    // them.
    TextEncoder m_gbk;
    const Books *m_books = nullptr;
    std::vector<Ledger> m_detail;          // per leaf account
    std::map<int, Ledger> m_journals;      // by account
    std::unique_ptr<DbfFile> m_vouchers[3];
    int m_period = 0;

    // Folder prefixes pass through here as well, so they are spelled like the folders made in
    // begin().
    QString name(const QString &n) const { return clientFileName(*m_books, n); }

    std::unique_ptr<DbfFile> dbf(const QString &relative, const std::vector<DbfField> &fields)
    {
        // The header date is the last day of the books' year, not today, so repeated runs give the
        // same bytes.
        return std::make_unique<DbfFile>(m_dir + "/" + relative, fields, m_gbk, m_books->year, 12, 31);
    }

    void writeAccounts()
    {
        const Books &b = *m_books;
        // The code comes in separately because a sub-account file may hold only its suffix.
        auto row = [&](DbfFile &f, const Account &a, const std::string &code) {
            f.text(0, code).text(1, a.name).text(2, a.direction).text(3, a.type);
            f.endRow();
        };
        auto top = dbf(name("ZHANG/kmqd.dbf"), kAccountFields);
        for (const auto &a : b.accounts)
            if (a.level == 1)
                row(*top, a, b.shownCode(a.code));
        top->close();
        // Sub-account files alternate between full codes and two-character
        // suffixes, the two forms the chaining tool accepts.
        int parents = 0;
        for (const auto &p : b.accounts) {
            if (p.leaf)
                continue;
            // The first, third and fifth parent get suffixes, the second and fourth full codes, so
            // two parents are enough to show both forms.
            const bool suffix = parents++ % 2 == 0;
            auto f = dbf(name("ZHANG/" + QString::fromStdString(p.code) + ".DBF"), kAccountFields);
            // Direct children only. The prefix alone would also match grandchildren: 22210102
            // starts with 2221 but belongs in the file of its own parent, 222101.
            for (const auto &c : b.accounts)
                if (c.level == p.level + 1 && c.code.compare(0, p.code.size(), p.code) == 0)
                    row(*f, c, suffix ? c.code.substr(p.code.size()) : b.shownCode(c.code));
            f->close();
        }
    }

    DbfFile &kindFile(const Voucher &v)
    {
        const Books &b = *m_books;
        auto isMoney = [&](int account) {
            // Compares the first four characters, so sub-accounts such as 100201 count as money
            // too.
            const std::string &code = b.accounts[size_t(account)].code;
            return code.compare(0, 4, "1001") == 0 || code.compare(0, 4, "1002") == 0;
        };
        int kind = 2;
        // A credit to cash or bank wins over a debit. A transfer that debits 1001 and credits 1002
        // is therefore kind 1; kind 0 is tried only when no money was credited.
        for (const auto &l : v.lines)
            if (isMoney(l.account) && l.credit != 0)
                kind = 1;
        if (kind == 2)
            for (const auto &l : v.lines)
                if (isMoney(l.account) && l.debit != 0)
                    kind = 0;
        // Opened on first use, so a kind that does not occur in a month has no file. Kind 0 in
        // period 1 gives ZHENG/SKPZ01.DBF.
        if (!m_vouchers[kind])
            m_vouchers[kind] = dbf(name(QStringLiteral("ZHENG/%1%2.DBF").arg(kKinds[kind]).arg(v.period, 2, 10, QChar('0'))),
                                   kVoucherFields);
        return *m_vouchers[kind];
    }

    void closeVouchers()
    {
        for (auto &f : m_vouchers)
            if (f) {
                f->close();
                // The empty pointer makes kindFile open a new file for the next month.
                f.reset();
            }
    }
};

}  // namespace

std::unique_ptr<BookSink> makeJiuzhangWriter(const QString &dir)
{
    return std::make_unique<JiuzhangWriter>(dir);
}

}  // namespace ad::sampledata
