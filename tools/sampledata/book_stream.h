#pragma once
// The generated books as a stream: the static part (chart, units, products,
// openings) first, then the vouchers one by one, so that every writer can
// put them on disk as they come and memory stays flat in the size.

#include "sampledata/sample_books.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ad::sampledata {

struct Account {
    std::string code;  // plain level code
    std::string name;
    std::string direction;  // 借 / 贷
    std::string type;       // 资产, 负债, 权益, 成本, 损益
    int level = 1;
    bool leaf = true;
};

struct Unit {
    std::string code;     // 001 …
    std::string name;     // 甲公司 …
    std::string account;  // 1122 customers, 2202 suppliers
};

struct Product {
    std::string account;  // 140501 …
    qint64 unitCost = 0;  // cents
};

struct Opening {
    std::string account;  // leaf code
    qint64 debit = 0, credit = 0;
};

struct UnitOpening {
    int unit = 0;
    qint64 debit = 0, credit = 0;
};

struct GoodsOpening {
    int product = 0;
    qint64 quantity = 0, money = 0;
};

struct Books {
    int year = 2023;
    unsigned variants = 0;
    std::vector<Account> accounts;  // ordered by code
    std::vector<Unit> units;
    std::vector<Product> products;
    std::vector<Opening> openings;  // leaf accounts with a balance
    std::vector<UnitOpening> unitOpenings;
    std::vector<GoodsOpening> goodsOpenings;

    bool has(Variant v) const { return (variants & v) != 0; }
    int accountIndex(const std::string &code) const;  // -1 when unknown
    const Account &account(const std::string &code) const;
    // The code as the client's files write it under the chosen variants.
    std::string shownCode(const std::string &code) const;
    // The date of an opening line of a current account: the last day of the previous year.
    std::string openingDate() const;
};

struct Line {
    int account = 0;  // index into Books::accounts
    qint64 debit = 0, credit = 0;
    int unit = -1;          // index into Books::units for 1122/2202 lines
    int product = -1;       // index into Books::products for finished-goods lines
    qint64 quantity = 0;    // finished goods moved (always positive)
};

struct Voucher {
    std::string date;  // yyyymmdd
    int period = 1;    // accounting month 1..12 the voucher is filed under
    std::string type;  // 记, or empty
    int number = 0;    // per month from 1
    std::string summary;
    std::vector<Line> lines;

    std::string numberText() const { return std::to_string(number); }
    qint64 debitTotal() const;
    qint64 creditTotal() const;
};

class BookSink {
public:
    virtual ~BookSink() = default;
    virtual void begin(const Books &books) {}
    virtual void voucher(const Voucher &v) = 0;
    virtual void finish() {}
};

// Hands every event to several sinks in order.
class FanOutSink : public BookSink {
public:
    void add(BookSink *sink) { m_sinks.push_back(sink); }
    void begin(const Books &books) override;
    void voucher(const Voucher &v) override;
    void finish() override;

private:
    std::vector<BookSink *> m_sinks;
};

Books makeBooks(const Options &options);
// Streams the vouchers of the year into the sink (begin, vouchers, finish).
void generateBooks(const Options &options, BookSink &sink);

// The oracle as a sink.
class OracleSink : public BookSink {
public:
    void begin(const Books &books) override;
    void voucher(const Voucher &v) override;
    void finish() override;
    Oracle take() { return std::move(m_oracle); }

private:
    struct Sums {
        qint64 debit = 0, credit = 0;
    };
    struct GoodsSums {
        qint64 inQty = 0, outQty = 0, inMoney = 0, outMoney = 0;
    };
    const Books *m_books = nullptr;
    std::vector<std::string> m_months;                 // ordered keys
    std::vector<std::vector<Sums>> m_byMonth;          // [month][account], every level
    std::vector<std::vector<GoodsSums>> m_goodsByMonth;  // [month][product]
    std::vector<Sums> m_units;
    std::vector<std::vector<int>> m_ancestors;         // account and its parents
    std::vector<bool> m_hasChildren;
    Oracle m_oracle;
    int monthIndex(const std::string &yf);
};

std::string centsString(qint64 cents);
std::string dateOf(int year, int month, int day);
int daysInMonth(int year, int month);

}  // namespace ad::sampledata
