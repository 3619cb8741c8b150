// The year's vouchers: everyday business drawn at random (sales with VAT,
// receipts, purchases, payments, transfers between own banks, expenses,
// production), month-end entries (depreciation, salaries), and the
// deliberate faults of the variants. Running positions (stock, cash, unit
// balances) keep the books plausible.

#include "sampledata/book_stream.h"
#include "sampledata/random.h"

#include <algorithm>

namespace ad::sampledata {

namespace {

// Builds one voucher at a time in m_voucher: start() clears it, debit() and credit() add lines,
// post() updates the running positions and passes it to the sink. The same object is reused, so a
// sink that wants to keep a voucher has to copy it.
class VoucherGenerator {
public:
    VoucherGenerator(const Options &options, const Books &books, BookSink &sink)
        : m_options(options), m_books(books), m_sink(sink), m_random(options.seed)
    {
        // Accounts, units and products without an opening start at zero. Balances are signed with
        // debit positive.
        m_balance.resize(books.accounts.size());
        for (const auto &o : books.openings)
            m_balance[size_t(books.accountIndex(o.account))] = o.debit - o.credit;
        m_unitBalance.resize(books.units.size());
        for (const auto &u : books.unitOpenings)
            m_unitBalance[size_t(u.unit)] = u.debit - u.credit;
        m_stock.resize(books.products.size());
        for (const auto &g : books.goodsOpenings)
            m_stock[size_t(g.product)] = g.quantity;
        // The opening salary liability is a credit, hence the minus sign. Each month end pays this
        // amount and accrues it again, so the liability returns to its opening level.
        m_salary = -balanceOf("221101");
        m_depreciation = balanceOf("1601") / 250;  // 4.8% a year
    }

    void run()
    {
        // At least one line per month. The monthly quotas are differences of a running share, so
        // they add up to the target exactly: 400 lines give 33, 33 and 34 for the first three
        // months.
        const qint64 target = std::max<qint64>(m_options.lines, 12);
        for (int month = 1; month <= 12; ++month)
            runMonth(month, target * month / 12 - target * (month - 1) / 12);
    }

private:
    const Options &m_options;
    const Books &m_books;
    BookSink &m_sink;
    // Every draw comes from this one sequence, so adding, dropping or reordering a draw changes
    // the later choices and amounts for the same seed.
    Random m_random;
    // Indexed like the accounts, units and products of the books; post() keeps all three up to
    // date.
    std::vector<qint64> m_balance;
    std::vector<qint64> m_unitBalance;
    std::vector<qint64> m_stock;
    qint64 m_salary = 0;
    qint64 m_depreciation = 0;
    Voucher m_voucher;

    int idx(const char *code) const { return m_books.accountIndex(code); }
    qint64 balanceOf(const char *code) const { return m_balance[size_t(idx(code))]; }

    void start(int month, int day, int number, const std::string &summary)
    {
        m_voucher.date = dateOf(m_options.year, month, day);
        m_voucher.period = month;
        m_voucher.type = m_books.has(NoType) ? std::string() : std::string("记");
        m_voucher.number = number;
        m_voucher.summary = summary;
        m_voucher.lines.clear();
    }

    // unit and product are indexes into the books, with -1 for none. qty matters only together
    // with a product.
    void debit(const char *code, qint64 amount, int unit = -1, int product = -1, qint64 qty = 0)
    {
        m_voucher.lines.push_back({idx(code), amount, 0, unit, product, qty});
    }

    void credit(const char *code, qint64 amount, int unit = -1, int product = -1, qint64 qty = 0)
    {
        m_voucher.lines.push_back({idx(code), 0, amount, unit, product, qty});
    }

    // Returns the number of lines, which runMonth() counts against its quota. Debit and credit are
    // not compared, which lets the Unbalanced variant through.
    int post()
    {
        for (const auto &l : m_voucher.lines) {
            m_balance[size_t(l.account)] += l.debit - l.credit;
            if (l.unit >= 0)
                m_unitBalance[size_t(l.unit)] += l.debit - l.credit;
            // Stock follows the side of the money: a debit adds the quantity, a credit takes it
            // away.
            if (l.product >= 0)
                m_stock[size_t(l.product)] += l.debit > 0 ? l.quantity : -l.quantity;
        }
        m_sink.voucher(m_voucher);
        return int(m_voucher.lines.size());
    }

    // Takes bounds in yuan but draws in cents, so amounts need not be whole yuan.
    qint64 money(qint64 loYuan, qint64 hiYuan) { return m_random.between(loYuan * 100, hiYuan * 100); }
    int pick(int from, int to) { return int(m_random.between(from, to)); }

    // Returns indexes into Books::units. Callers pick from the result without checking it, so the
    // account needs at least one unit.
    std::vector<int> unitsOn(const char *account) const
    {
        std::vector<int> r;
        for (int i = 0; i < int(m_books.units.size()); ++i)
            if (m_books.units[size_t(i)].account == account)
                r.push_back(i);
        return r;
    }

    const std::string &unitName(int u) const { return m_books.units[size_t(u)].name; }
    const std::string &productName(int p) const
    {
        return m_books.account(m_books.products[size_t(p)].account).name;
    }

    qint64 runMonth(int month, qint64 quota)
    {
        const int last = daysInMonth(m_options.year, month);
        // Months with a smaller quota get no depreciation or salary entries; 40 lines a year leave
        // 3 or 4 a month.
        const bool monthEnd = quota >= 20;
        const qint64 monthEndLines = monthEnd ? 8 : 0;
        // January always reaches two-digit numbers, so that 9 and 10 both occur.
        const int minVouchers = month == 1 ? 10 : 1;
        // Expected number of everyday vouchers at about 2.7 lines each, used only to spread the
        // dates. A quota of 33 gives (33 - 8) * 10 / 27 = 9.
        const qint64 estimate = std::max<qint64>(1, (quota - monthEndLines) * 10 / 27);
        qint64 lines = 0;
        int number = 0;
        int day = 1;
        // Ordinary business until at most 12 lines are left; fillers and a
        // month end of 7 or 8 lines then meet the quota exactly (a voucher
        // has 2 to 5 lines, so 8 to 12 are left).
        const qint64 reserve = monthEnd ? 12 : 0;
        // The second condition counts the three month-end vouchers towards the minimum. That
        // minimum outranks the quota: January writes ten vouchers even when its quota is 3.
        while (lines + reserve < quota || number + (monthEnd ? 3 : 0) < minVouchers) {
            // Dates rise with the voucher number and stop a day before the month's end. With 31
            // days and an estimate of 9, the first voucher falls on day 1, the fifth on day 14,
            // and the tenth is capped from 31 to 30.
            day = int(std::min<qint64>(last - 1, 1 + qint64(number) * (last - 1) / estimate));
            lines += everyday(month, day, ++number);
        }
        // The variant vouchers reuse the day of the last everyday voucher, so numbers and dates
        // stay in step. Their lines count towards the quota and leave less for the fillers.
        if (month == 3 && m_books.has(Unbalanced)) {
            start(month, day, ++number, "购买办公用品");
            debit("660201", 100000);
            credit("1001", 99800);
            lines += post();
        }
        if (month == 6 && m_books.has(NegativeAmounts)) {
            // Red-ink reversals: a sale taken back and an expense claim withdrawn.
            const auto customers = unitsOn("1122");
            const int u = customers.front();
            const qint64 amount = money(1000, 5000);
            start(month, day, ++number, "冲销向" + unitName(u) + "的销售");
            // The reversal keeps the sides of a normal sale and negates the amounts, so it lowers
            // the turnover on both sides as well as the customer's balance.
            debit("1122", -amount, u);
            credit("6001", -amount);
            lines += post();
        }
        if (month == 9 && m_books.has(NegativeAmounts)) {
            const qint64 amount = money(300, 2000);
            start(month, day, ++number, "冲销报销差旅费");
            debit("660202", -amount);
            credit("1001", -amount);
            lines += post();
        }
        if (month == 5 && m_books.has(ParentPosting)) {
            start(month, day, ++number, "存入现金");
            debit("1002", 50000);
            credit("1001", 50000);
            lines += post();
        }
        if (monthEnd) {
            const qint64 rest = quota - lines;
            // Month end takes 8 lines, which would leave 1 of 9, and no voucher is that short.
            // Depreciation then drops a line, leaving 2 for a transfer.
            const bool shortDepreciation = rest == 9;
            // A filler is a purchase of 3 lines or a transfer of 2. With 10, 11 or 12 lines left,
            // that means one transfer, one purchase or two transfers.
            for (qint64 fill = rest - (shortDepreciation ? 7 : 8); fill >= 2;) {
                const int n = fill == 3 ? purchase(month, day, ++number) : transfer(month, day, ++number);
                fill -= n;
                lines += n;
            }

            start(month, last, ++number, "计提本月折旧");
            // A fifth goes to 660203 and the remainder to 5101, so the two debits always equal the
            // credit despite integer division.
            const qint64 office = shortDepreciation ? 0 : m_depreciation / 5;
            debit("5101", m_depreciation - office);
            if (office)
                debit("660203", office);
            credit("1602", m_depreciation);
            lines += post();

            // Last month's liability is paid before this month's is accrued, so 221101 is cleared
            // first and then built up again.
            start(month, last, ++number, "发放上月工资");
            debit("221101", m_salary);
            credit("100201", m_salary);
            lines += post();

            start(month, last, ++number, "计提本月工资");
            // Taking 5001 as the difference leaves the rounding there: a salary of 100001 cents
            // splits into 30000 and 70001.
            const qint64 staff = m_salary * 3 / 10;
            debit("5001", m_salary - staff);
            debit("660204", staff);
            credit("221101", m_salary);
            lines += post();
        }
        if (month == 12 && m_books.has(NextYear)) {
            // Booked in December but dated in the next year.
            start(month, 5, ++number, "预付下年度报刊费");
            // Only the date moves; the period stays 12 and the number continues December's
            // sequence.
            m_voucher.date = dateOf(m_options.year + 1, 1, 5);
            const qint64 amount = money(800, 3000);
            debit("660201", amount);
            credit("100201", amount);
            lines += post();
        }
        return lines;
    }

    // One voucher of ordinary business.
    int everyday(int month, int day, int number)
    {
        // Percentages that add up to 100, in the order of the cases below. The loop subtracts
        // weights until the roll fits: 40 becomes 18, then 4, which is under 14 and selects case
        // 2, a purchase.
        static const int weights[] = {22, 14, 14, 12, 5, 8, 6, 5, 8, 6};
        int roll = pick(0, 99);
        int kind = 0;
        while (kind < 9 && roll >= weights[kind]) {
            roll -= weights[kind];
            ++kind;
        }
        // A kind that the current positions do not allow hands over to another one. These chains
        // end in production, purchase or withdrawal, which have no condition, so exactly one
        // voucher is posted under the given number.
        switch (kind) {
        case 0: return sale(month, day, number);
        case 1: return receipt(month, day, number);
        case 2: return purchase(month, day, number);
        case 3: return payment(month, day, number);
        case 4: return transfer(month, day, number);
        case 5: return cashExpense(month, day, number, "660201", "购买办公用品", 200, 3000);
        case 6: return cashExpense(month, day, number, "660202", "报销差旅费", 300, 5000);
        case 7: return withdrawal(month, day, number);
        case 8: return materialIssue(month, day, number);
        default: return production(month, day, number);
        }
    }

    int sale(int month, int day, int number)
    {
        const int p = pick(0, int(m_books.products.size()) - 1);
        // Too little stock turns the sale into production of the same product, which makes a later
        // sale possible.
        if (m_stock[size_t(p)] < 10)
            return production(month, day, number, p);
        const auto customers = unitsOn("1122");
        const int u = customers[size_t(pick(0, int(customers.size()) - 1))];
        // Capped at the stock, so a sale cannot drive it below zero.
        const qint64 qty = std::min<qint64>(m_stock[size_t(p)], pick(20, 200));
        const qint64 price = m_books.products[size_t(p)].unitCost * pick(150, 180) / 100;
        const qint64 net = qty * price;
        // 13% tax rounded half up to the cent: a net of 12345 gives 1605. The receivable is net
        // plus tax, so the first three lines balance, as do the two cost lines.
        const qint64 tax = (net * 13 + 50) / 100;
        const qint64 cost = qty * m_books.products[size_t(p)].unitCost;
        start(month, day, number, "向" + unitName(u) + "销售" + productName(p));
        debit("1122", net + tax, u);
        credit("6001", net);
        credit("22210102", tax);
        debit("6401", cost);
        credit(m_books.products[size_t(p)].account.c_str(), cost, -1, p, qty);
        return post();
    }

    int receipt(int month, int day, int number)
    {
        const auto customers = unitsOn("1122");
        const int u = customers[size_t(pick(0, int(customers.size()) - 1))];
        // A customer owing less than 1000.00 gets a sale instead. Otherwise 30 to 100% of the debt
        // is paid, never more than is owed.
        const qint64 owed = m_unitBalance[size_t(u)];
        if (owed < 100000)
            return sale(month, day, number);
        const qint64 amount = owed * pick(30, 100) / 100;
        start(month, day, number, "收到" + unitName(u) + "货款");
        debit("100201", amount);
        credit("1122", amount, u);
        return post();
    }

    int purchase(int month, int day, int number)
    {
        const auto suppliers = unitsOn("2202");
        const int u = suppliers[size_t(pick(0, int(suppliers.size()) - 1))];
        const qint64 net = money(3000, 30000);
        const qint64 tax = (net * 13 + 50) / 100;
        start(month, day, number, "向" + unitName(u) + "购入原材料");
        debit("1403", net);
        debit("22210101", tax);
        credit("2202", net + tax, u);
        return post();
    }

    int payment(int month, int day, int number)
    {
        const auto suppliers = unitsOn("2202");
        const int u = suppliers[size_t(pick(0, int(suppliers.size()) - 1))];
        // Supplier balances are normally credits, so the sign is turned to get a positive debt.
        // Below 1000.00 a purchase is posted instead.
        const qint64 owed = -m_unitBalance[size_t(u)];
        if (owed < 100000)
            return purchase(month, day, number);
        const qint64 amount = owed * pick(30, 100) / 100;
        start(month, day, number, "支付" + unitName(u) + "货款");
        debit("2202", amount, u);
        credit("100202", amount);
        return post();
    }

    int transfer(int month, int day, int number)
    {
        // Cuts the amount to whole yuan: 1234567 cents become 1234500.
        const qint64 amount = money(10000, 80000) / 100 * 100;
        if (m_random.chance(60)) {
            start(month, day, number, "工商银行转存建设银行");
            debit("100202", amount);
            credit("100201", amount);
        } else {
            start(month, day, number, "建设银行转存工商银行");
            debit("100201", amount);
            credit("100202", amount);
        }
        return post();
    }

    int cashExpense(int month, int day, int number, const char *account, const char *summary, qint64 lo,
                    qint64 hi)
    {
        const qint64 amount = money(lo, hi);
        // When the cash on hand is too small, a withdrawal takes the place of the expense; the
        // expense itself is not posted afterwards.
        if (balanceOf("1001") < amount)
            return withdrawal(month, day, number);
        start(month, day, number, summary);
        debit(account, amount);
        credit("1001", amount);
        return post();
    }

    int withdrawal(int month, int day, int number)
    {
        const qint64 amount = qint64(pick(20, 100)) * 10000;  // whole hundreds of yuan
        start(month, day, number, "从工商银行提取现金");
        debit("1001", amount);
        credit("100201", amount);
        return post();
    }

    int materialIssue(int month, int day, int number)
    {
        const qint64 amount = money(3000, 40000);
        // Materials are issued only from what 1403 holds; otherwise a purchase refills it.
        if (balanceOf("1403") < amount)
            return purchase(month, day, number);
        start(month, day, number, "生产领用原材料");
        debit("5001", amount);
        credit("1403", amount);
        return post();
    }

    // sale() names the product it ran short of; with the default of -1 one is drawn at random.
    int production(int month, int day, int number, int product = -1)
    {
        const int p = product >= 0 ? product : pick(0, int(m_books.products.size()) - 1);
        const qint64 qty = pick(50, 300);
        const qint64 amount = qty * m_books.products[size_t(p)].unitCost;
        start(month, day, number, productName(p) + "完工入库");
        debit(m_books.products[size_t(p)].account.c_str(), amount, -1, p, qty);
        credit("5001", amount);
        return post();
    }
};

}  // namespace

// books lives only for this call, so a sink must not use it after finish(). If anything throws on
// the way, finish() is not reached.
void generateBooks(const Options &options, BookSink &sink)
{
    const Books books = makeBooks(options);
    sink.begin(books);
    VoucherGenerator(options, books, sink).run();
    sink.finish();
}

}  // namespace ad::sampledata
