// The counterpart analysis against sheets recorded from its first, in-memory
// form: the streamed analysis must lay out every book exactly as that did.
#include "app/voucher_key_index.h"
#include "books/counterpart_analysis.h"
#include "books/voucher_books_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::books;
namespace sd = ad::sampledata;

namespace {

// Everything the window and adtool show of one analysis: the lists, the
// columns and every cell of the sheet in its order.
QString dump(db::Database &db, const CounterpartAnalysis::Result &r)
{
    QStringList out;
    out << "base " + r.baseCode + " " + r.baseName + " " + r.baseDebit + " " + r.baseCredit;
    auto list = [](const QVector<CounterpartAnalysis::Counterpart> &l) {
        QStringList s;
        for (const auto &x : l)
            s << x.code + "=" + x.name + "/" + x.debitField + "/" + x.creditField;
        return s.join(' ');
    };
    out << "debit " + list(r.debitList) << "credit " + list(r.creditList) << "columns " + r.columns.join(' ')
        << "rows " + QString::number(r.rows);
    for (const char *t : {"NewPZK0", "NewPZK1", "NewPZK2"})
        out << QString(t) + " " + db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(t)).toString();
    auto st = db.prepare("SELECT * FROM NewPZK3 ORDER BY rowid");
    while (st.next()) {
        QStringList cells;
        for (int i = 0; i < st.columnCount(); ++i)
            cells << (st.isNull(i) ? QStringLiteral("-") : i < 4 ? st.text(i) : QString::number(st.real(i), 'g', 17));
        out << cells.join('|');
    }
    return out.join('\n') + '\n';
}

// Lines that give the matching its hard cases: a voucher's lines apart in
// table order, two base amounts of one size, a counterpart that matches one
// of them only, types that tell two vouchers of one number apart, and a
// voucher whose type is empty beside one whose type is missing.
struct EdgeBooks {
    ledger::LedgerFixture fx;
    explicit EdgeBooks(bool typed)
    {
        fx.setLengths("4,6");
        for (auto [code, name] : {std::pair{"1002", "银行存款"}, {"100201", "工行"}, {"1122", "应收账款"},
                                  {"2202", "应付账款"}, {"6001", "主营业务收入"}, {"6602", "管理费用"}})
            fx.addAccount(code, QString::fromUtf8(name));
        ledger::AccountLevels::copyToProject(fx.db(), fx.templateName());
        const QString t = typed ? QStringLiteral("记") : QString();
        fx.addLine("20240105", "2", "100201", 100, 0, t, "甲");
        fx.addLine("20240105", "1", "1002", 0, 80, t, "乙");
        fx.addLine("20240105", "2", "100201", 100, 0, t, "甲二");
        fx.addLine("20240105", "1", "6602", 80, 0, t, "乙");
        fx.addLine("20240105", "2", "6001", 0, 100, t, "甲");
        fx.addLine("20240105", "2", "1122", 0, 60, t, "甲");
        fx.addLine("20240105", "2", "1122", 0, 40, t, "甲");
        fx.addLine("20240105", "10", "1002", 5, 0, t, "丙");
        fx.addLine("20240105", "10", "1122", 0, 5, t, "丙");
        fx.addLine("20240105", "10", "1002", 0, 5, typed ? QStringLiteral("收") : QString(), "丁");
        fx.addLine("20240105", "10", "2202", 5, 0, typed ? QStringLiteral("收") : QString(), "丁");
        fx.addLine("20240106", "3", "1002", 0, 0, t, "零");
        fx.addLine("20240106", "3", "6602", 7, 0, t, "零");
        fx.addLine("20240107", "4", "1122", 9, 0, t, "无基准");
        fx.addLine("20240107", "4", "6001", 0, 9, t, "无基准");
        fx.addLine("20240108", "5", "1002", 3, 0, t, "红字");
        fx.addLine("20240108", "5", "1002", -3, 0, t, "红字");
        fx.addLine("20240108", "5", "6001", 0, 3, t, "红字");
        fx.addLine("20240108", "5", "6001", 0, -3, t, "红字");
        fx.addLine("20240109", "6", "1002", 12.005, 0, t, "分");
        fx.addLine("20240109", "6", "1122", 0, 12.001, t, "分");
        fx.db().exec("UPDATE PZK SET PZLX = NULL WHERE ZY = '丙'");
    }
};

struct Case {
    const char *name;
    QString base, from, to;
    std::function<QString(const QString &base, const QString &from, const QString &to)> run;
    const char *digest;  // SHA-1 of the dump the first form gave
};

} // namespace

// Each sheet twice: on books without the vouchers' key index and with it,
// through which the analysis then finds the vouchers' lines.
TEST(CounterpartGolden, SheetsAsRecorded)
{
    bool keyed = false;
    auto runOn = [&](db::Database &db, const QString &base, const QString &from, const QString &to) {
        if (keyed)
            app::ensureVoucherKeyIndex(db);
        EXPECT_EQ(app::hasVoucherKeyIndex(db), keyed);
        const CounterpartAnalysis::Result r = CounterpartAnalysis(db).run(base, from, to);
        return dump(db, r);
    };
    const qint64 lines = 20000;
    std::unique_ptr<SampleProject> plain, noType, odd;
    auto sample = [&](std::unique_ptr<SampleProject> &p, unsigned variants) -> db::Database & {
        if (!p)
            p = std::make_unique<SampleProject>(variants, lines);
        return p->fx.db();
    };
    std::unique_ptr<EdgeBooks> typedEdge, untypedEdge;
    auto edge = [&](std::unique_ptr<EdgeBooks> &b, bool typed) -> db::Database & {
        if (!b)
            b = std::make_unique<EdgeBooks>(typed);
        return b->fx.db();
    };
    const unsigned oddVariants = sd::ParentPosting | sd::NegativeAmounts | sd::Unbalanced | sd::NextYear;
    const Case cases[] = {
        {"edge typed 1002", "1002", "20240101", "20241231",
         [&](auto b, auto f, auto t) { return runOn(edge(typedEdge, true), b, f, t); },
         "ecde3286fdeefb594885c19fc57916e22dfe8fe5"},
        {"edge untyped 1002", "1002", "20240101", "20241231",
         [&](auto b, auto f, auto t) { return runOn(edge(untypedEdge, false), b, f, t); },
         "dae74f2ee913b5180789e97f3284506a09cc04ba"},
        {"edge typed 1122 one day", "112201", "20240105", "20240105",
         [&](auto b, auto f, auto t) { return runOn(edge(typedEdge, true), b, f, t); },
         "72a7b94010cf85f877f56e8bd62000c70275b6a9"},
        {"sample 1002 year", "1002", "20230101", "20231231",
         [&](auto b, auto f, auto t) { return runOn(sample(plain, sd::NoVariant), b, f, t); },
         "9bf8198069ff77dd966e9ba3616ceb6b8dc5c564"},
        {"sample 1122 year", "1122", "20230101", "20231231",
         [&](auto b, auto f, auto t) { return runOn(sample(plain, sd::NoVariant), b, f, t); },
         "807329c68211ba21fca492b8ec1704bafe2aa368"},
        {"sample 6001 one quarter", "6001", "20230401", "20230630",
         [&](auto b, auto f, auto t) { return runOn(sample(plain, sd::NoVariant), b, f, t); },
         "8069068d3560ba9f48c946468704a46094a60f24"},
        {"sample 2202 everything", "2202", "00000000", "99999999",
         [&](auto b, auto f, auto t) { return runOn(sample(plain, sd::NoVariant), b, f, t); },
         "fef5ebd4ce27d472ea2576a15e16abdbec171570"},
        {"untyped sample 1002", "1002", "20230101", "20231231",
         [&](auto b, auto f, auto t) { return runOn(sample(noType, sd::NoType), b, f, t); },
         "616935fabbfe3042fb7fdadcd6f668bfbb28b111"},
        {"odd sample 1002", "100201", "00000000", "99999999",
         [&](auto b, auto f, auto t) { return runOn(sample(odd, oddVariants), b, f, t); },
         "694a73f22b22b00ec4dd254307289bcf172a354a"},
        {"odd sample 1122", "1122", "20230101", "20231231",
         [&](auto b, auto f, auto t) { return runOn(sample(odd, oddVariants), b, f, t); },
         "040ea195be200636168630f4bef0ee59e17f401e"},
    };
    // AD_GOLDEN_DUMP=folder writes each sheet there, to compare by diff.
    const QString dumpTo = qEnvironmentVariable("AD_GOLDEN_DUMP");
    for (const bool withIndex : {false, true})
    for (const Case &c : cases) {
        keyed = withIndex;
        SCOPED_TRACE(keyed ? "with the vouchers' key index" : "without the vouchers' key index");
        const QString text = c.run(c.base, c.from, c.to);
        if (!dumpTo.isEmpty()) {
            QDir().mkpath(dumpTo);
            QFile f(dumpTo + "/" + QString(c.name).replace(' ', '_') + ".txt");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text.toUtf8());
        }
        const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex();
        EXPECT_EQ(digest.toStdString(), c.digest) << c.name;
    }
}
