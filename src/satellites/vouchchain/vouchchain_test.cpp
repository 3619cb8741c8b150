// vouchchain on hand-made voucher files and on the generated 九章 ZHENG.
#include "satellites/vouchchain/vouchchain.h"

#include "platform/sources/dbase_source.h"
#include "platform/sources/dbf_writer.h"
#include "sampledata/sample_books.h"
#include "testkit/file_and_row_checks.h"
#include "testkit/temp_install.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad::satellites;
namespace sd = ad::sampledata;
namespace src = ad::sources;

namespace {

const std::vector<src::DbfField> kVoucher = {{"凭证号数", 'C', 10}, {"借方金额", 'N', 16, 2}};

void vouchers(const QString &path, const QStringList &numbers)
{
    src::DbfWriter w(path, kVoucher, 2023, 12, 31);
    for (const QString &n : numbers) {
        const std::string v = n.toStdString();
        w.text(0, v).money(1, 100);
        w.endRow();
    }
    w.close();
}

QStringList rowsOf(const QString &file)
{
    QStringList out;
    auto c = src::DbaseSource::openFile(file);
    while (c->next()) {
        QStringList cells;
        for (int i = 0; i < c->columnCount(); ++i)
            cells << src::displayText(c->value(i));
        out << cells.join(':');
    }
    return out;
}

QStringList numbersOf(const QString &file)
{
    QStringList out;
    for (const QString &r : rowsOf(file))
        out << r.section(':', 0, 0);
    return out;
}

TEST(VouchchainHand, ChainsEachKindInFileOrderOnce)
{
    ad::testkit::TempInstall config(ad::testkit::TempInstall::ConfigOnly);
    QTemporaryDir dir;
    const auto p = [&](const QString &n) { return dir.path() + "/" + n; };
    vouchers(p("SKPZ01.DBF"), {"s1", "s2", "s3"});
    vouchers(p("SKPZ02.DBF"), {"s4", "s5"});
    vouchers(p("FKPZ01.DBF"), {"f1", "f2", "f3", "f4"});
    vouchers(p("skpz03.dbf"), {"s6"});
    // An older chain file in lower case is replaced, not kept beside.
    vouchers(p("fkpz.dbf"), {"old"});

    for (int run = 0; run < 2; ++run) {
        const Report r = vouchchain::Button2Click(dir.path(), false);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_EQ(r.message, QStringLiteral("凭证串联完成"));
        EXPECT_EQ(numbersOf(p("SKPZ.DBF")), (QStringList{"s1", "s2", "s3", "s4", "s5", "s6"})) << run;
        EXPECT_EQ(numbersOf(p("fkpz.dbf")), (QStringList{"f1", "f2", "f3", "f4"})) << run;
        QStringList chains;
        for (const QString &f : QDir(dir.path()).entryList(QDir::Files))
            if (f.size() == 8)
                chains << f;
        chains.sort(Qt::CaseInsensitive);
        EXPECT_EQ(chains, (QStringList{"fkpz.dbf", "SKPZ.DBF"})) << run;
    }
}

TEST(VouchchainHand, WithoutVoucherFilesItAsksForTheFolder)
{
    ad::testkit::TempInstall config(ad::testkit::TempInstall::ConfigOnly);
    QTemporaryDir dir;
    vouchers(dir.path() + "/KM.DBF", {"x"});
    const Report r = vouchchain::Button2Click(dir.path(), false);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, QStringLiteral("请指定凭证路径"));
    EXPECT_FALSE(vouchchain::Button2Click(dir.path() + "/nowhere", false).ok);
    EXPECT_EQ(vouchchain::Button2Click(dir.path(), true).message, QStringLiteral("路径不能自动寻找"));
}

TEST(VouchchainGenerated, ChainFilesHoldTheMonthFilesRowsInOrder)
{
    ad::testkit::TempInstall config(ad::testkit::TempInstall::ConfigOnly);
    QTemporaryDir dir;
    sd::Options options;
    const sd::Oracle oracle = sd::generateFolder(options, sd::Format::Jiuzhang, dir.path());
    const QString zheng = dir.path() + "/ZHENG";
    const QStringList months = QDir(zheng).entryList({"*PZ??.DBF"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(months.isEmpty());

    const Report r = vouchchain::Button2Click(zheng, false);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    qint64 lines = 0;
    QMap<QString, QByteArray> first;
    for (const QString &kind : {"SKPZ", "FKPZ", "ZZPZ"}) {
        QStringList expected;
        for (const QString &m : months)
            if (m.startsWith(kind))
                expected += rowsOf(zheng + "/" + m);
        const QStringList chained = rowsOf(zheng + "/" + kind + ".DBF");
        EXPECT_EQ(chained, expected) << kind.toStdString();
        lines += chained.size();
        first[kind] = ad::testkit::fileDigest(zheng + "/" + kind + ".DBF");
    }
    EXPECT_EQ(lines, oracle.summary.lines);
    ASSERT_TRUE(vouchchain::Button2Click(zheng, false).ok);
    for (const QString &kind : {"SKPZ", "FKPZ", "ZZPZ"})
        EXPECT_EQ(ad::testkit::fileDigest(zheng + "/" + kind + ".DBF"), first[kind]) << kind.toStdString();
}

} // namespace
