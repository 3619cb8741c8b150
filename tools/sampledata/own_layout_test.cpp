// The package with names of its own, read back through the program's dBASE
// reader and checked against the oracle's sums.

#ifdef AD_HAVE_SOURCES

#include "sampledata/sample_books.h"

#include "platform/sources/data_source.h"

#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace ad::sampledata;
namespace src = ad::sources;

// Generates a tiny set with the OwnLayout variant and compares it with the Oracle that the same
// call returned, so the expected figures do not pass through the files under test.
TEST(OwnLayout, VouchersOpeningsAndChartUseTheirOwnColumns)
{
    QTemporaryDir dir;
    Options o;
    o.lines = kTinyLines;
    o.variants = OwnLayout;
    const Oracle oracle = generateFolder(o, Format::Dbase, dir.path());
    auto s = src::openSource(src::Kind::Folder, dir.path());
    QStringList tables = s->tables();
    // Sorted so that the comparison does not depend on the order in which the source lists its
    // tables.
    tables.sort();
    EXPECT_EQ(tables, QStringList({"KJKM", "PZA", "PZB", "QCYE"}));

    // None of these names may appear among the voucher columns, in upper or lower case.
    const QStringList standard{"KMBH", "KMMC", "KMFX", "KMLX", "PZRQ", "PZBH", "PZLX", "ZY", "JFJE", "DFJE",
                               "NCJFYE", "NCDFYE"};
    const QRegularExpression date("^\\d{1,2}\\.\\d{1,2}\\.\\d{4}$");
    qint64 debit = 0, credit = 0, lines = 0;
    for (const char *t : {"PZA", "PZB"}) {
        const auto columns = s->columns(t);
        for (const auto &c : columns)
            EXPECT_FALSE(standard.contains(c.name.toUpper())) << c.name.toStdString();
        auto cursor = s->open(t);
        while (cursor->next()) {
            ++lines;
            // Columns are read by position: 0 is the date, 5 the amount and 6 the side, following
            // kVoucherFields in the writer.
            const QString rq = cursor->value(0).toString().trimmed();
            EXPECT_TRUE(date.match(rq).hasMatch()) << rq.toStdString();
            // The middle part is the month: "5.3.2024" gives 3, which belongs in PZA. Comparing
            // two booleans checks both directions, so a late month in PZA fails as well.
            const int month = rq.section('.', 1, 1).toInt();
            EXPECT_EQ(month <= 6, QString(t) == "PZA") << rq.toStdString();
            // Rounded because the value arrives as a double: 0.29 * 100 is slightly below 29 and
            // would be cut to 28.
            const qint64 cents = std::llround(cursor->value(5).toDouble() * 100);
            (cursor->value(6).toString() == QStringLiteral("借") ? debit : credit) += cents;
        }
    }
    EXPECT_EQ(lines, oracle.summary.lines);
    EXPECT_EQ(debit, oracle.summary.debitTotal);
    EXPECT_EQ(credit, oracle.summary.creditTotal);

    // Openings at every level: each row above the posted ones holds their sum.
    QMap<QString, qint64> posted, all;
    auto cursor = s->open("QCYE");
    while (cursor->next()) {
        const QString code = cursor->value(0).toString().trimmed();
        const qint64 net = std::llround((cursor->value(2).toDouble() - cursor->value(3).toDouble()) * 100);
        all[code] = net;
        if (cursor->value(4).toString() == "1")
            posted[code] = net;
    }
    // Without rows above the posted ones the loop below would mostly compare rows with themselves.
    ASSERT_GT(all.size(), posted.size());
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        qint64 below = 0;
        // A code is a prefix of itself, so a posted row counts its own amount too.
        for (auto p = posted.cbegin(); p != posted.cend(); ++p)
            if (p.key().startsWith(it.key()))
                below += p.value();
        EXPECT_EQ(it.value(), below) << it.key().toStdString();
    }
}

#endif
