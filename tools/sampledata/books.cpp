/*
 * Builds the static part of the sample books and supplies the helpers that work on it. makeBooks
 * turns the fixed chart into sorted accounts, then draws the openings from a seeded stream,
 * summing debits and credits so that the last account can balance them. Lookups depend on that
 * sorted order, shownCode applies the chosen variants to a code, and FanOutSink relays each stream
 * event to its sinks. Amounts are integer cents.
 */
#include "sampledata/book_stream.h"
#include "sampledata/random.h"

#include <algorithm>
#include <cstdio>

namespace ad::sampledata {

namespace {

struct ChartEntry {
    const char *code;
    const char *name;
    const char *direction;
    const char *type;
};

// The common 2006 codes of a small manufacturer, levels 4-2-2.
const ChartEntry kChart[] = {
    {"1001", "库存现金", "借", "资产"},
    {"1002", "银行存款", "借", "资产"},
    {"100201", "工商银行", "借", "资产"},
    {"100202", "建设银行", "借", "资产"},
    {"1122", "应收账款", "借", "资产"},
    {"1221", "其他应收款", "借", "资产"},
    {"1403", "原材料", "借", "资产"},
    {"1405", "库存商品", "借", "资产"},
    {"140501", "甲产品", "借", "资产"},
    {"140502", "乙产品", "借", "资产"},
    {"1601", "固定资产", "借", "资产"},
    {"1602", "累计折旧", "贷", "资产"},
    {"2202", "应付账款", "贷", "负债"},
    {"2211", "应付职工薪酬", "贷", "负债"},
    {"221101", "工资", "贷", "负债"},
    {"2221", "应交税费", "贷", "负债"},
    {"222101", "应交增值税", "贷", "负债"},
    {"22210101", "进项税额", "贷", "负债"},
    {"22210102", "销项税额", "贷", "负债"},
    {"222102", "未交增值税", "贷", "负债"},
    {"4001", "实收资本", "贷", "权益"},
    {"4103", "本年利润", "贷", "权益"},
    {"4104", "利润分配", "贷", "权益"},
    {"410401", "未分配利润", "贷", "权益"},
    {"5001", "生产成本", "借", "成本"},
    {"5101", "制造费用", "借", "成本"},
    {"6001", "主营业务收入", "贷", "损益"},
    {"6401", "主营业务成本", "借", "损益"},
    {"6602", "管理费用", "借", "损益"},
    {"660201", "办公费", "借", "损益"},
    {"660202", "差旅费", "借", "损益"},
    {"660203", "折旧费", "借", "损益"},
    {"660204", "工资", "借", "损益"},
    {"6603", "财务费用", "借", "损益"},
    {"660301", "利息", "借", "损益"},
    {"660302", "手续费", "借", "损益"},
};

// Cumulative code lengths, not the width of each level: 4-2-2 gives 4, 6 and 8.
const int kLevels[] = {4, 6, 8};

// Returns 1 to 3, or 0 for a length that fits no level; 6 characters give level 2.
int levelOf(size_t length)
{
    for (int i = 0; i < 3; ++i)
        if (size_t(kLevels[i]) == length)
            return i + 1;
    return 0;
}

// Whole yuan between lo and hi, with random cents when asked.
qint64 yuan(Random &r, qint64 lo, qint64 hi, bool cents = true)
{
    // The bounds are in yuan and the result in cents; with cents on, the top value is hi plus
    // 0.99.
    qint64 v = r.between(lo, hi) * 100;
    if (cents)
        v += r.between(0, 99);
    return v;
}

}  // namespace

QVector<int> codeLevels()
{
    return {kLevels[0], kLevels[1], kLevels[2]};
}

qint64 Voucher::debitTotal() const
{
    qint64 s = 0;
    for (const auto &l : lines)
        s += l.debit;
    return s;
}

qint64 Voucher::creditTotal() const
{
    qint64 s = 0;
    for (const auto &l : lines)
        s += l.credit;
    return s;
}

int Books::accountIndex(const std::string &code) const
{
    // The binary search needs accounts sorted by code, which makeBooks ensures. It yields the
    // first code not below the one sought, hence the equality check afterwards.
    auto it = std::lower_bound(accounts.begin(), accounts.end(), code,
                               [](const Account &a, const std::string &c) { return a.code < c; });
    if (it == accounts.end() || it->code != code)
        return -1;
    return int(it - accounts.begin());
}

const Account &Books::account(const std::string &code) const
{
    // Unlike accountIndex this throws on an unknown code. The reference stays valid only while
    // accounts is not resized or reordered.
    const int i = accountIndex(code);
    if (i < 0)
        throw SampleDataError(QStringLiteral("科目表中没有科目%1").arg(QString::fromStdString(code)));
    return accounts[size_t(i)];
}

std::string Books::shownCode(const std::string &code) const
{
    std::string shown = code;
    // Separators win over Uniform when both are set. 22210102 becomes 2221.01.02 with separators,
    // while 1122 becomes 11220000 when uniform.
    if (has(Separators)) {
        shown = code.substr(0, size_t(kLevels[0]));
        for (int i = 1; i < 3 && code.size() >= size_t(kLevels[i]); ++i)
            shown += "." + code.substr(size_t(kLevels[i - 1]), size_t(kLevels[i] - kLevels[i - 1]));
    } else if (has(Uniform)) {
        shown.resize(size_t(kLevels[2]), '0');
    }
    // The test uses the plain code, so the blank is added whatever form was chosen above, for
    // example before 10010000.
    if (has(LeadingBlank) && code == "1001")
        shown = " " + shown;
    return shown;
}

std::string Books::openingDate() const
{
    return dateOf(year - 1, 12, 31);
}

std::string dateOf(int year, int month, int day)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", year, month, day);
    return buf;
}

int daysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Century years are leap years only when divisible by 400: 2000 has 29 days in February, 1900
    // has 28.
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    // The month must be 1 to 12, since it indexes the table unchecked.
    return days[month - 1];
}

std::string centsString(qint64 cents)
{
    // Hand-made: this runs for every amount of a million lines.
    const bool negative = cents < 0;
    // Negating the smallest qint64 would overflow, so one is added before the negation and again
    // after it as unsigned.
    quint64 v = negative ? quint64(-(cents + 1)) + 1 : quint64(cents);
    char buf[32];
    char *end = buf + sizeof buf;
    // Digits are written backwards from the end of the buffer. The two cent digits are
    // unconditional, so 5 gives 0.05 and -12345 gives -123.45.
    char *p = end;
    *--p = char('0' + v % 10);
    v /= 10;
    *--p = char('0' + v % 10);
    v /= 10;
    *--p = '.';
    // The body runs at least once, which supplies the zero before the point for amounts under one
    // yuan.
    do {
        *--p = char('0' + v % 10);
        v /= 10;
    } while (v);
    if (negative)
        *--p = '-';
    return std::string(p, end);
}

Books makeBooks(const Options &options)
{
    Books b;
    b.year = options.year;
    b.variants = options.variants;
    for (const auto &e : kChart) {
        Account a{e.code, e.name, e.direction, e.type, levelOf(std::string(e.code).size()), true};
        b.accounts.push_back(a);
    }
    std::sort(b.accounts.begin(), b.accounts.end(), [](const Account &x, const Account &y) { return x.code < y.code; });
    // An account is a leaf unless a longer code starts with its own: 2221 loses the mark through
    // 222101, and 222101 through 22210101.
    for (auto &a : b.accounts)
        for (const auto &c : b.accounts)
            if (c.code.size() > a.code.size() && c.code.compare(0, a.code.size(), a.code) == 0)
                a.leaf = false;

    b.units = {{"001", "甲公司", "1122"}, {"002", "乙公司", "1122"}, {"003", "丙公司", "1122"},
               {"004", "丁公司", "1122"}, {"101", "戊公司", "2202"}, {"102", "己公司", "2202"},
               {"103", "庚公司", "2202"}};
    b.products = {{"140501", 12000}, {"140502", 8500}};

    // The openings draw from their own stream so that they do not shift when
    // the voucher logic changes.
    Random r(options.seed ^ 0x6f70656e696e67ULL);
    qint64 debit = 0, credit = 0;
    // Every opening must go through this helper, because the balancing entry at the end relies on
    // its running totals. The draws below share one stream, so reordering them changes the amounts
    // for a given seed.
    auto open = [&](const char *code, qint64 d, qint64 c) {
        b.openings.push_back({code, d, c});
        debit += d;
        credit += c;
    };

    open("1001", yuan(r, 5000, 20000), 0);
    open("100201", yuan(r, 300000, 800000), 0);
    if (b.has(CreditOpening))
        open("100202", 0, yuan(r, 20000, 60000));
    else
        open("100202", yuan(r, 100000, 300000), 0);

    qint64 receivableDebit = 0, receivableCredit = 0, payableDebit = 0, payableCredit = 0;
    for (int i = 0; i < int(b.units.size()); ++i) {
        UnitOpening u{i, 0, 0};
        // Customer and supplier openings are summed here so that 1122 and 2202 agree with their
        // units. With BothSided, unit 004 has a credit, leaving 1122 with amounts on both sides.
        if (b.units[size_t(i)].account == "1122") {
            if (b.has(BothSided) && b.units[size_t(i)].code == "004")
                u.credit = yuan(r, 3000, 9000);  // an advance received
            else
                u.debit = yuan(r, 20000, 100000);
            receivableDebit += u.debit;
            receivableCredit += u.credit;
        } else {
            u.credit = yuan(r, 30000, 120000);
            payableDebit += u.debit;
            payableCredit += u.credit;
        }
        b.unitOpenings.push_back(u);
    }
    open("1122", receivableDebit, receivableCredit);
    open("1403", yuan(r, 100000, 300000), 0);
    for (int p = 0; p < int(b.products.size()); ++p) {
        const qint64 qty = r.between(500, 1500);
        // Money is quantity times unit cost, so the two always agree: 500 pieces at 12000 cents
        // make 6000000 cents.
        const qint64 money = qty * b.products[size_t(p)].unitCost;
        b.goodsOpenings.push_back({p, qty, money});
        open(b.products[size_t(p)].account.c_str(), money, 0);
    }
    const qint64 assets = yuan(r, 1000000, 2000000, false);
    open("1601", assets, 0);
    // Assets are drawn without cents, so dividing by 100 is exact and depreciation comes to 15 to
    // 25 percent of cost.
    open("1602", 0, assets / 100 * r.between(15, 25));
    open("2202", payableDebit, payableCredit);
    // Salaries follow the size of the business so that small books are not
    // swamped by them.
    const qint64 vouchersPerMonth = std::max<qint64>(1, options.lines / 32);
    // With 3200 lines there are 100 vouchers a month, giving 150000 yuan plus 0 to 99; the floor
    // of 20000 yuan holds up to 13 vouchers.
    open("221101", 0, std::max<qint64>(20000, vouchersPerMonth * 1500) * 100 + r.between(0, 99) * 100);
    open("222102", 0, yuan(r, 10000, 30000));
    open("4001", 0, 100000000);
    // Taken after all other openings, the difference goes to 410401 on whichever side makes total
    // debits equal total credits. An opening added below this point would unbalance the books.
    const qint64 rest = debit - credit;
    if (rest >= 0)
        open("410401", 0, rest);
    else
        open("410401", -rest, 0);
    // The accounts were opened out of code order, with 410401 last, so they are sorted here.
    std::sort(b.openings.begin(), b.openings.end(),
              [](const Opening &x, const Opening &y) { return x.account < y.account; });
    return b;
}

void FanOutSink::begin(const Books &books)
{
    // Sinks are called in the order they were added, through pointers this class does not own;
    // each must outlive the stream.
    for (auto *s : m_sinks)
        s->begin(books);
}

void FanOutSink::voucher(const Voucher &v)
{
    for (auto *s : m_sinks)
        s->voucher(v);
}

void FanOutSink::finish()
{
    for (auto *s : m_sinks)
        s->finish();
}

}  // namespace ad::sampledata
