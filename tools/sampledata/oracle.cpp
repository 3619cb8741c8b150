// Expected figures by plain summation of the generated lines: every line is
// added to its account and to each parent, month by month.

#include "sampledata/book_stream.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <tuple>

namespace ad::sampledata {

// The base class gets UTF-8 bytes for what(), while m_message keeps the QString so that message()
// needs no decoding.
SampleDataError::SampleDataError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

QString centsText(qint64 cents)
{
    return QString::fromStdString(centsString(cents));
}

// Reads an amount into whole cents without going through floating point, so sums can be compared
// exactly.
qint64 parseCents(const QString &text)
{
    const QString t = text.trimmed();
    // At least one digit must stand before the point and at most two after it: "12", "12.5" and
    // "-0.05" pass, while ".5", "+1", "1,000" and "1.234" throw.
    static const QRegularExpression re(QStringLiteral("^(-?)(\\d+)(?:\\.(\\d{1,2}))?$"));
    const auto m = re.match(t);
    if (!m.hasMatch())
        throw SampleDataError(QStringLiteral("金额格式不对：%1").arg(text));
    QString frac = m.captured(3);
    // Padding on the right makes one decimal count as tens of cents: "12.5" gives "50" and so
    // 1250, and "7" gives "00" and so 700.
    while (frac.size() < 2)
        frac += '0';
    const qint64 v = m.captured(2).toLongLong() * 100 + frac.toLongLong();
    // The sign is captured apart from the digits because a whole part of "-0" would lose it:
    // "-0.05" becomes 5 and then -5.
    return m.captured(1).isEmpty() ? v : -v;
}

// Returns the position of month yf, adding it if new. m_months, m_byMonth and m_goodsByMonth are
// parallel and must grow at the same position. The yyyymm text sorts in calendar order, which the
// running balances in finish() rely on. An insertion shifts later months and can move the inner
// vectors, so indices and references from before the call must not be reused.
int OracleSink::monthIndex(const std::string &yf)
{
    auto it = std::lower_bound(m_months.begin(), m_months.end(), yf);
    // Taken as a number before the insert, which invalidates the iterator. With twelve months of
    // 2024 present, "202501" gets index 12 and "202312" gets 0.
    const int i = int(it - m_months.begin());
    if (it != m_months.end() && *it == yf)
        return i;
    m_months.insert(it, yf);
    m_byMonth.insert(m_byMonth.begin() + i, std::vector<Sums>(m_books->accounts.size()));
    m_goodsByMonth.insert(m_goodsByMonth.begin() + i, std::vector<GoodsSums>(m_books->products.size()));
    return i;
}

// Clears the results of an earlier run, so one sink can be used again. The sink keeps a pointer to
// the books, which must stay alive and unchanged in size and order until finish() has returned.
void OracleSink::begin(const Books &books)
{
    m_books = &books;
    m_oracle = Oracle();
    m_months.clear();
    m_byMonth.clear();
    m_goodsByMonth.clear();
    m_units.assign(books.units.size(), Sums());
    m_ancestors.assign(books.accounts.size(), {});
    m_hasChildren.assign(books.accounts.size(), false);
    for (size_t i = 0; i < books.accounts.size(); ++i) {
        const auto &code = books.accounts[i].code;
        // The levels are prefix lengths. If they were 3 and 5, account 10201 would look up 102 and
        // 10201, so the list holds the account itself as well as its parents. A prefix that is not
        // in the chart gives a negative index and is skipped.
        for (int len : codeLevels())
            if (size_t(len) <= code.size()) {
                const int a = books.accountIndex(code.substr(0, size_t(len)));
                if (a >= 0)
                    m_ancestors[i].push_back(a);
                // The account's own index is left out here; otherwise each leaf would count as its
                // own parent and its lines would be listed as parent postings.
                if (a >= 0 && size_t(a) != i)
                    m_hasChildren[size_t(a)] = true;
            }
    }
    // Creates all twelve months up front, so a month without vouchers still gets balance and goods
    // rows. This has to follow the m_books assignment, because monthIndex() sizes the new rows
    // from it.
    for (int m = 1; m <= 12; ++m)
        monthIndex(dateOf(books.year, m, 1).substr(0, 6));
}

// Adds one voucher to the monthly, unit, product and grand totals. It needs begin() first, and
// finish() must wait until the last voucher is in.
void OracleSink::voucher(const Voucher &v)
{
    // The month comes from the date text, so a voucher dated outside the book year opens a month
    // of its own. The reference below is taken after this call because the call may insert.
    const int mi = monthIndex(v.date.substr(0, 6));
    auto &sums = m_byMonth[size_t(mi)];
    Summary &s = m_oracle.summary;
    ++s.vouchers;
    for (const auto &l : v.lines) {
        // One pass posts to the account and its parents alike, since the list includes the
        // account: a debit of 500 on 10201 also adds 500 to 102.
        for (int a : m_ancestors[size_t(l.account)]) {
            sums[size_t(a)].debit += l.debit;
            sums[size_t(a)].credit += l.credit;
        }
        // A negative unit or product index means the line has none; zero is a valid index.
        if (l.unit >= 0) {
            m_units[size_t(l.unit)].debit += l.debit;
            m_units[size_t(l.unit)].credit += l.credit;
            ++s.wlkLines;
        }
        if (l.product >= 0) {
            auto &g = m_goodsByMonth[size_t(mi)][size_t(l.product)];
            // The quantity carries no side of its own, so the debit decides whether it is counted
            // as coming in or going out.
            if (l.debit > 0) {
                g.inQty += l.quantity;
                g.inMoney += l.debit;
            } else {
                g.outQty += l.quantity;
                g.outMoney += l.credit;
            }
            ++s.goodsLines;
        }
        // Recorded by looking at the chart, not at the variant flags, so the list reflects what
        // the lines really contain.
        if (m_hasChildren[size_t(l.account)])
            s.parentPostings.push_back({QString::fromStdString(v.date), QString::fromStdString(v.type),
                                        QString::fromStdString(v.numberText()),
                                        QString::fromStdString(m_books->accounts[size_t(l.account)].code), l.debit,
                                        l.credit});
        if (l.debit < 0 || l.credit < 0)
            s.negativeLines.push_back({QString::fromStdString(v.date), QString::fromStdString(v.type),
                                       QString::fromStdString(v.numberText()),
                                       QString::fromStdString(m_books->accounts[size_t(l.account)].code), l.debit,
                                       l.credit});
        ++s.lines;
        // Grand totals take the line once, outside the loop over ancestors, so parents do not
        // inflate them.
        s.debitTotal += l.debit;
        s.creditTotal += l.credit;
    }
    const qint64 d = v.debitTotal(), c = v.creditTotal();
    // Amounts are whole cents, so plain inequality is exact and a difference of one cent is
    // listed.
    if (d != c)
        s.unbalanced.push_back({QString::fromStdString(v.date), QString::fromStdString(v.type),
                                QString::fromStdString(v.numberText()), d, c});
}

// Turns the collected sums into result rows. Call it once for each begin(): it appends rows and
// adds to wlkLines, so a second call would count the same data twice.
void OracleSink::finish()
{
    const Books &b = *m_books;
    // Unit openings count as lines too, on top of the voucher lines counted in voucher().
    m_oracle.summary.wlkLines += qint64(b.unitOpenings.size());

    std::vector<Sums> opening(b.accounts.size());
    for (const auto &o : b.openings)
        for (int a : m_ancestors[size_t(b.accountIndex(o.account))]) {
            opening[size_t(a)].debit += o.debit;
            opening[size_t(a)].credit += o.credit;
        }

    std::vector<qint64> balance(b.accounts.size()), ytdDebit(b.accounts.size()), ytdCredit(b.accounts.size());
    // Balances are signed, debit minus credit, whatever the account's direction: an opening of 0
    // debit and 900 credit starts at -900.
    for (size_t a = 0; a < b.accounts.size(); ++a)
        balance[a] = opening[a].debit - opening[a].credit;
    // Months form the outer loop and run in sorted order, since each month starts from what the
    // one before left in balance. Opening 1000 with 300 debit and 500 credit closes at 800, which
    // the next month shows as its opening.
    for (size_t m = 0; m < m_months.size(); ++m) {
        for (size_t a = 0; a < b.accounts.size(); ++a) {
            const Account &acc = b.accounts[a];
            BalanceRow r;
            r.yf = QString::fromStdString(m_months[m]);
            r.kmbh = QString::fromStdString(acc.code);
            r.kmmc = QString::fromStdString(acc.name);
            r.level = acc.level;
            r.kmfx = QString::fromStdString(acc.direction);
            // The year's opening figures repeat in every month's row, and their two sides stay
            // separate instead of being netted.
            r.ncjfye = opening[a].debit;
            r.ncdfye = opening[a].credit;
            // Must be read before this month's movement is added below; qmye takes the same
            // variable afterwards.
            r.qcye = balance[a];
            r.jffse = m_byMonth[m][a].debit;
            r.dffse = m_byMonth[m][a].credit;
            ytdDebit[a] += r.jffse;
            ytdCredit[a] += r.dffse;
            r.jfljfse = ytdDebit[a];
            r.dfljfse = ytdCredit[a];
            balance[a] += r.jffse - r.dffse;
            r.qmye = balance[a];
            m_oracle.balances.push_back(r);
        }
    }

    // Units get one row for each opening record, covering the whole run instead of single months:
    // opening 200, debit 50 and credit 80 close at 170.
    for (const auto &u : b.unitOpenings) {
        const Unit &unit = b.units[size_t(u.unit)];
        UnitRow r;
        r.kmbh = QString::fromStdString(unit.account);
        r.dwbh = QString::fromStdString(unit.code);
        r.dwmc = QString::fromStdString(unit.name);
        r.opening = u.debit - u.credit;
        r.debit = m_units[size_t(u.unit)].debit;
        r.credit = m_units[size_t(u.unit)].credit;
        r.closing = r.opening + r.debit - r.credit;
        m_oracle.units.push_back(r);
    }
    // Ordering by account and then unit code makes the row order independent of the order of the
    // openings.
    std::sort(m_oracle.units.begin(), m_oracle.units.end(), [](const UnitRow &x, const UnitRow &y) {
        return std::tie(x.kmbh, x.dwbh) < std::tie(y.kmbh, y.dwbh);
    });

    for (const auto &g : b.goodsOpenings) {
        // Quantity and money run side by side through the months. Each keeps its own opening and
        // movements, and no price is derived from them.
        qint64 qty = g.quantity, money = g.money;
        for (size_t m = 0; m < m_months.size(); ++m) {
            const auto &s = m_goodsByMonth[m][size_t(g.product)];
            GoodsRow r;
            r.yf = QString::fromStdString(m_months[m]);
            r.kmbh = QString::fromStdString(b.products[size_t(g.product)].account);
            r.openingQty = qty;
            r.openingMoney = money;
            r.inQty = s.inQty;
            r.outQty = s.outQty;
            r.inMoney = s.inMoney;
            r.outMoney = s.outMoney;
            qty += s.inQty - s.outQty;
            money += s.inMoney - s.outMoney;
            r.closingQty = qty;
            r.closingMoney = money;
            m_oracle.goods.push_back(r);
        }
    }
    // The rows were built product by product and are regrouped by month. A stable sort keeps
    // products that share an account in the order of their openings, so the output is repeatable.
    std::stable_sort(m_oracle.goods.begin(), m_oracle.goods.end(), [](const GoodsRow &x, const GoodsRow &y) {
        return std::tie(x.yf, x.kmbh) < std::tie(y.yf, y.kmbh);
    });
}

// ---- files ---------------------------------------------------------------

namespace {

// Replaces an existing file. It is opened without the Text flag, so line ends stay a single \n on
// every platform.
void writeText(const QString &path, const QString &text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw SampleDataError(QStringLiteral("无法写入文件：%1").arg(path));
    f.write(text.toUtf8());
}

// Returns the data lines without the header. The header must match in full, so a file with other
// or reordered columns is refused before a value is read. A file with just the header gives an
// empty list.
QStringList readCsv(const QString &path, const QString &header)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw SampleDataError(QStringLiteral("无法读取文件：%1").arg(path));
    QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    if (lines.isEmpty() || lines.first().trimmed() != header)
        throw SampleDataError(QStringLiteral("文件格式不对：%1").arg(path));
    lines.removeFirst();
    return lines;
}

// Splits on bare commas with no quoting, matching how writeOracle() joins. A comma inside a name
// would raise the count and make the line fail.
QStringList fields(const QString &line, int count, const QString &path)
{
    QStringList f = line.trimmed().split(',');
    if (f.size() != count)
        throw SampleDataError(QStringLiteral("文件格式不对：%1").arg(path));
    return f;
}

// Writer and readers share these headers. A changed column also needs the join in writeOracle(),
// the field count (13, 7 or 10) and the positions in the matching reader to change.
const QString kBalanceHeader = QStringLiteral("YF,KMBH,KMMC,JB,KMFX,NCJFYE,NCDFYE,QCYE,JFFSE,DFFSE,JFLJFSE,DFLJFSE,QMYE");
const QString kUnitHeader = QStringLiteral("KMBH,DWBH,DWMC,QCYE,JF,DF,QMYE");
const QString kGoodsHeader = QStringLiteral("YF,KMBH,QCSL,JSL,DSL,QMSL,QCJE,JJE,DJE,QMJE");

}  // namespace

void writeOracle(const Oracle &oracle, const Options &options, const QString &oracleDir)
{
    if (!QDir().mkpath(oracleDir))
        throw SampleDataError(QStringLiteral("无法建立文件夹：%1").arg(oracleDir));
    const auto c = [](qint64 v) { return centsText(v); };

    QString text = kBalanceHeader + '\n';
    for (const auto &r : oracle.balances)
        text += QStringList{r.yf, r.kmbh, r.kmmc, QString::number(r.level), r.kmfx, c(r.ncjfye), c(r.ncdfye),
                            c(r.qcye), c(r.jffse), c(r.dffse), c(r.jfljfse), c(r.dfljfse), c(r.qmye)}
                    .join(',') + '\n';
    writeText(oracleDir + "/balances.csv", text);

    text = kUnitHeader + '\n';
    for (const auto &r : oracle.units)
        text += QStringList{r.kmbh, r.dwbh, r.dwmc, c(r.opening), c(r.debit), c(r.credit), c(r.closing)}.join(',') +
                '\n';
    writeText(oracleDir + "/units.csv", text);

    // Quantities are written as plain integers; the last four columns are cents and go through
    // centsText().
    text = kGoodsHeader + '\n';
    for (const auto &r : oracle.goods)
        text += QStringList{r.yf,
                            r.kmbh,
                            QString::number(r.openingQty),
                            QString::number(r.inQty),
                            QString::number(r.outQty),
                            QString::number(r.closingQty),
                            c(r.openingMoney),
                            c(r.inMoney),
                            c(r.outMoney),
                            c(r.closingMoney)}
                    .join(',') + '\n';
    writeText(oracleDir + "/goods.csv", text);

    const Summary &s = oracle.summary;
    QJsonArray unbalanced;
    for (const auto &u : s.unbalanced)
        unbalanced.append(QJsonObject{{"PZRQ", u.pzrq}, {"PZLX", u.pzlx}, {"PZBH", u.pzbh},
                                      {"JFJE", c(u.debit)}, {"DFJE", c(u.credit)}});
    QJsonArray parentPostings;
    for (const auto &p : s.parentPostings)
        parentPostings.append(QJsonObject{{"PZRQ", p.pzrq}, {"PZLX", p.pzlx}, {"PZBH", p.pzbh}, {"KMBH", p.kmbh},
                                          {"JFJE", c(p.debit)}, {"DFJE", c(p.credit)}});
    QJsonArray negativeLines;
    for (const auto &n : s.negativeLines)
        negativeLines.append(QJsonObject{{"PZRQ", n.pzrq}, {"PZLX", n.pzlx}, {"PZBH", n.pzbh}, {"KMBH", n.kmbh},
                                         {"JFJE", c(n.debit)}, {"DFJE", c(n.credit)}});
    QJsonArray levels;
    for (int l : codeLevels())
        levels.append(l);
    // The seed is stored as text because a JSON number is held as a double, which cannot represent
    // every 64-bit value. The line counts are stored as doubles, exact up to 2^53.
    QJsonObject o{{"seed", QString::number(options.seed)},
                  {"year", options.year},
                  {"levels", levels},
                  {"variants", QJsonArray::fromStringList(variantNames(options.variants))},
                  {"codes", "plain"},
                  {"vouchers", double(s.vouchers)},
                  {"lines", double(s.lines)},
                  {"wlkLines", double(s.wlkLines)},
                  {"goodsLines", double(s.goodsLines)},
                  {"debitTotal", c(s.debitTotal)},
                  {"creditTotal", c(s.creditTotal)},
                  {"unbalanced", unbalanced},
                  {"parentPostings", parentPostings},
                  {"negativeLines", negativeLines}};
    writeText(oracleDir + "/summary.json", QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented)));
}

// Reverses the balance part of writeOracle(). An amount that cannot be parsed throws, whereas a
// level that is not a number becomes 0.
QVector<BalanceRow> readOracleBalances(const QString &oracleDir)
{
    const QString path = oracleDir + "/balances.csv";
    QVector<BalanceRow> rows;
    for (const auto &line : readCsv(path, kBalanceHeader)) {
        const QStringList f = fields(line, 13, path);
        BalanceRow r;
        r.yf = f[0];
        r.kmbh = f[1];
        r.kmmc = f[2];
        r.level = f[3].toInt();
        r.kmfx = f[4];
        r.ncjfye = parseCents(f[5]);
        r.ncdfye = parseCents(f[6]);
        r.qcye = parseCents(f[7]);
        r.jffse = parseCents(f[8]);
        r.dffse = parseCents(f[9]);
        r.jfljfse = parseCents(f[10]);
        r.dfljfse = parseCents(f[11]);
        r.qmye = parseCents(f[12]);
        rows.push_back(r);
    }
    return rows;
}

QVector<UnitRow> readOracleUnits(const QString &oracleDir)
{
    const QString path = oracleDir + "/units.csv";
    QVector<UnitRow> rows;
    for (const auto &line : readCsv(path, kUnitHeader)) {
        const QStringList f = fields(line, 7, path);
        // Filled by position, so the member order of UnitRow has to match the column order.
        rows.push_back({f[0], f[1], f[2], parseCents(f[3]), parseCents(f[4]), parseCents(f[5]), parseCents(f[6])});
    }
    return rows;
}

QVector<GoodsRow> readOracleGoods(const QString &oracleDir)
{
    const QString path = oracleDir + "/goods.csv";
    QVector<GoodsRow> rows;
    for (const auto &line : readCsv(path, kGoodsHeader)) {
        const QStringList f = fields(line, 10, path);
        GoodsRow r;
        r.yf = f[0];
        r.kmbh = f[1];
        // Quantities that are not numbers become 0 here, unlike the money columns, which throw.
        r.openingQty = f[2].toLongLong();
        r.inQty = f[3].toLongLong();
        r.outQty = f[4].toLongLong();
        r.closingQty = f[5].toLongLong();
        r.openingMoney = parseCents(f[6]);
        r.inMoney = parseCents(f[7]);
        r.outMoney = parseCents(f[8]);
        r.closingMoney = parseCents(f[9]);
        rows.push_back(r);
    }
    return rows;
}

// Restores the totals and the three voucher lists; seed, year, levels and variants stay in the
// file unread. A missing count reads as 0 and a missing list as empty, but a missing total throws,
// as parseCents() needs at least one digit.
Summary readOracleSummary(const QString &oracleDir)
{
    const QString path = oracleDir + "/summary.json";
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw SampleDataError(QStringLiteral("无法读取文件：%1").arg(path));
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw SampleDataError(QStringLiteral("文件格式不对：%1").arg(path));
    const QJsonObject o = doc.object();
    Summary s;
    s.vouchers = qint64(o.value("vouchers").toDouble());
    s.lines = qint64(o.value("lines").toDouble());
    s.wlkLines = qint64(o.value("wlkLines").toDouble());
    s.goodsLines = qint64(o.value("goodsLines").toDouble());
    s.debitTotal = parseCents(o.value("debitTotal").toString());
    s.creditTotal = parseCents(o.value("creditTotal").toString());
    for (const auto &v : o.value("unbalanced").toArray()) {
        const QJsonObject u = v.toObject();
        s.unbalanced.push_back({u.value("PZRQ").toString(), u.value("PZLX").toString(), u.value("PZBH").toString(),
                                parseCents(u.value("JFJE").toString()), parseCents(u.value("DFJE").toString())});
    }
    for (const auto &v : o.value("parentPostings").toArray()) {
        const QJsonObject p = v.toObject();
        s.parentPostings.push_back({p.value("PZRQ").toString(), p.value("PZLX").toString(), p.value("PZBH").toString(),
                                    p.value("KMBH").toString(), parseCents(p.value("JFJE").toString()),
                                    parseCents(p.value("DFJE").toString())});
    }
    for (const auto &v : o.value("negativeLines").toArray()) {
        const QJsonObject n = v.toObject();
        s.negativeLines.push_back({n.value("PZRQ").toString(), n.value("PZLX").toString(), n.value("PZBH").toString(),
                                   n.value("KMBH").toString(), parseCents(n.value("JFJE").toString()),
                                   parseCents(n.value("DFJE").toString())});
    }
    return s;
}

}  // namespace ad::sampledata
