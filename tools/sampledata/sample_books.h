#pragma once
// Generated books of a small manufacturing company for one audit year, in
// every client format the import reads, with an oracle of expected ledger
// figures computed by plain summation of the generated lines.
//
//   ad::sampledata::Options o;            // seed 1, 400 lines, year 2023
//   o.lines = ad::sampledata::kSmallLines;
//   auto r = ad::sampledata::generateFolder(o, Format::Dbase, dir);
//   auto rows = ad::sampledata::readOracleBalances(dir + "/oracle");
//
// Money is carried in cents (qint64) so that every sum is exact.

#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <stdexcept>

namespace ad::db {
class Database;
}

namespace ad::sampledata {

// A failure with a Chinese message for the user.
class SampleDataError : public std::runtime_error {
public:
    explicit SampleDataError(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

enum class Format { Dbase, Text, Sqlite, Langchao, Jiuzhang };

// Deviations from clean books that later tests need; combine freely.
enum Variant : unsigned {
    NoVariant = 0,
    Separators = 1u << 0,     // codes written "1002.01"
    Uniform = 1u << 1,        // codes padded to 8 with '0': "10020000"
    LeadingBlank = 1u << 2,   // 1001 written " 1001"
    Unbalanced = 1u << 3,     // one voucher 1000.00 / 998.00
    NextYear = 1u << 4,       // one voucher dated in January of the next year
    CreditOpening = 1u << 5,  // 100202 opens with a credit balance
    BothSided = 1u << 6,      // 1122 opens with debit and credit balances
    NoType = 1u << 7,         // empty voucher types
    Lowercase = 1u << 8,      // lower-case file names
    MissingExport = 1u << 9,  // LSTABLE.TXT names a file that is not written
    Layout2 = 1u << 10,       // LSTABLE.TXT in its second layout
    ParentPosting = 1u << 11, // one balanced voucher posts to 1002, which has sub-accounts
    OwnLayout = 1u << 12,     // dBASE with field names of its own, openings at every level,
                              // vouchers in two files with text dates and a 借/贷 column
    NegativeAmounts = 1u << 13, // a reversed sale (1122/6001) and a reversed expense (660202/1001) in red
};

constexpr qint64 kTinyLines = 40;
constexpr qint64 kSmallLines = 400;
constexpr qint64 kLargeLines = 1000000;

struct Options {
    std::uint64_t seed = 1;
    qint64 lines = kSmallLines;  // target number of voucher lines (reached within one voucher)
    int year = 2023;
    unsigned variants = NoVariant;

    bool has(Variant v) const { return (variants & v) != 0; }
};

// Command-line words: "tiny", "small", "large" or a number of lines;
// "dbase"/"dbf", "text", "sqlite", "lc", "jz"; variant names as in
// variantNames(). Throw SampleDataError on an unknown word.
qint64 parseSize(const QString &word);
std::uint64_t parseSeed(const QString &word);
Format parseFormat(const QString &word);
unsigned parseVariants(const QStringList &words);  // each word may hold several names joined by ','
QStringList variantNames(unsigned variants);
QString formatName(Format format);

// Cumulative code lengths of the chart.
QVector<int> codeLevels();

struct UnbalancedVoucher {
    QString pzrq, pzlx, pzbh;
    qint64 debit = 0, credit = 0;  // cents
};

// A voucher line posted to an account that has sub-accounts.
struct ParentPostingLine {
    QString pzrq, pzlx, pzbh, kmbh;
    qint64 debit = 0, credit = 0;  // cents
};

// A voucher line with a negative debit or credit.
struct NegativeLine {
    QString pzrq, pzlx, pzbh, kmbh;
    qint64 debit = 0, credit = 0;  // cents
};

struct Summary {
    qint64 vouchers = 0;
    qint64 lines = 0;       // PZK lines
    qint64 wlkLines = 0;    // WLK lines, opening lines included
    qint64 goodsLines = 0;  // CCPK1 lines
    qint64 debitTotal = 0, creditTotal = 0;  // cents, over all voucher lines
    QVector<UnbalancedVoucher> unbalanced;
    QVector<ParentPostingLine> parentPostings;
    QVector<NegativeLine> negativeLines;
};

// One account (every level) and month of the oracle. Amounts in cents;
// balances signed with debit positive.
struct BalanceRow {
    QString yf;    // yyyymm
    QString kmbh;  // plain level code (no separator, filler or blank)
    QString kmmc;
    int level = 0;  // 1, 2, 3
    QString kmfx;   // 借 / 贷
    qint64 ncjfye = 0, ncdfye = 0;  // opening of the year, both sides as given
    qint64 qcye = 0;                // balance at the start of the month
    qint64 jffse = 0, dffse = 0;    // movement of the month
    qint64 jfljfse = 0, dfljfse = 0;  // movement from the first month up to this one
    qint64 qmye = 0;                // balance at the end of the month

    // The ledger's balance split of a signed balance.
    static qint64 debitPart(qint64 balance) { return balance > 0 ? balance : 0; }
    static qint64 creditPart(qint64 balance) { return balance < 0 ? -balance : 0; }
};

// Closing position of one current-account unit on one account.
struct UnitRow {
    QString kmbh, dwbh, dwmc;
    qint64 opening = 0, debit = 0, credit = 0, closing = 0;  // signed, debit positive
};

// Finished goods per product and month (quantities in units, money in cents).
struct GoodsRow {
    QString yf, kmbh;
    qint64 openingQty = 0, inQty = 0, outQty = 0, closingQty = 0;
    qint64 openingMoney = 0, inMoney = 0, outMoney = 0, closingMoney = 0;
};

struct Oracle {
    Summary summary;
    QVector<BalanceRow> balances;  // ordered by yf, then kmbh
    QVector<UnitRow> units;        // ordered by kmbh, dwbh
    QVector<GoodsRow> goods;       // ordered by yf, kmbh
};

// Writes the books in the format into dir (created when missing) and the
// oracle into dir/oracle/. The SQLite format writes dir/books.db.
Oracle generateFolder(const Options &options, Format format, const QString &dir);

// Writes the books into the tables KMK, PZK, KMYE, WLK, CCPK1 and ccpk2 of
// an open project database, in one transaction. Missing tables and columns
// are created; rows already there are kept.
Oracle writeProjectBooks(ad::db::Database &db, const Options &options);

// Only the oracle, without writing any books.
Oracle computeOracle(const Options &options);

void writeOracle(const Oracle &oracle, const Options &options, const QString &oracleDir);
// Readers of dir/oracle/: balances.csv, units.csv, goods.csv, summary.json.
QVector<BalanceRow> readOracleBalances(const QString &oracleDir);
QVector<UnitRow> readOracleUnits(const QString &oracleDir);
QVector<GoodsRow> readOracleGoods(const QString &oracleDir);
Summary readOracleSummary(const QString &oracleDir);

// "1234.50" / "-0.05" from cents, and back (throws on malformed text).
QString centsText(qint64 cents);
qint64 parseCents(const QString &text);

}  // namespace ad::sampledata
