// The generated books through the program's own client-data readers,
// the SQLite file through the ODBC driver as a client would reach it.

#ifdef AD_HAVE_SOURCES

#include "sampledata/sample_books.h"

#include "platform/sources/data_source.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace ad::sampledata;
namespace src = ad::sources;

namespace {

// Sums over all tables of one source, in cents, so they compare exactly with the oracle.
// namesIntact starts false and needs one matching name.
struct Totals {
    qint64 lines = 0, debit = 0, credit = 0;
    bool namesIntact = false;
};

// Looks up the three columns by upper-cased name, since sources may differ in letter case, then
// adds each row to t. A failed assertion here returns from this helper only, not from the test.
void addTable(src::DataSource &s, const QString &table, Totals &t)
{
    const auto columns = s.columns(table);
    int kmmc = -1, jfje = -1, dfje = -1;
    for (int i = 0; i < columns.size(); ++i) {
        const QString n = columns[i].name.toUpper();
        if (n == "KMMC")
            kmmc = i;
        if (n == "JFJE")
            jfje = i;
        if (n == "DFJE")
            dfje = i;
    }
    ASSERT_TRUE(kmmc >= 0 && jfje >= 0 && dfje >= 0) << table.toStdString();
    auto cursor = s.open(table);
    while (cursor->next()) {
        ++t.lines;
        // Rounding happens per value, because 0.29 * 100 is slightly below 29 as a double and
        // truncation would lose a cent.
        t.debit += std::llround(cursor->value(jfje).toDouble() * 100);
        t.credit += std::llround(cursor->value(dfje).toDouble() * 100);
        // One line with this non-ASCII name read back unchanged is enough to show that the text
        // was decoded with the right code page.
        t.namesIntact = t.namesIntact || cursor->value(kmmc).toString() == "销项税额";
    }
}

}  // namespace

TEST(ProgramReaders, ReadTheDbaseTextAndOdbcSourcesLineForLine)
{
    struct Case {
        Format format;
        src::Kind kind;
        QStringList tables;
        QString location;  // %1 is the folder
    };
    QStringList months;
    // Gives PZ01 to PZ12, one dBASE voucher table per month; the other two formats keep the whole
    // year in one table.
    for (int m = 1; m <= 12; ++m)
        months << QStringLiteral("PZ%1").arg(m, 2, 10, QChar('0'));
    const Case cases[] = {{Format::Dbase, src::Kind::Dbase, months, "%1"},
                          {Format::Text, src::Kind::Text, {"PZK.TXT"}, "%1"},
                          {Format::Sqlite, src::Kind::Odbc, {"PZK"}, "DRIVER=SQLite3;Database=%1/books.db"}};
    for (const auto &c : cases) {
        QTemporaryDir tmp;
        Options o;
        o.seed = 31;
        const Oracle oracle = generateFolder(o, c.format, tmp.path());
        auto source = src::openSource(c.kind, c.location.arg(tmp.path()));
        Totals t;
        for (const QString &table : c.tables) {
            // Reading goes through the name the source itself reports, which may be spelled
            // differently from the one asked for.
            const QString stored = source->findTable(table);
            ASSERT_FALSE(stored.isEmpty()) << table.toStdString();
            addTable(*source, stored, t);
        }
        EXPECT_EQ(t.lines, oracle.summary.lines) << formatName(c.format).toStdString();
        EXPECT_EQ(t.debit, oracle.summary.debitTotal);
        EXPECT_EQ(t.credit, oracle.summary.creditTotal);
        EXPECT_TRUE(t.namesIntact);
    }
}

#endif
