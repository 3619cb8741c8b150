/*
 * Runs the batch importer over folders of generated dBASE and text files and checks the project
 * database it leaves behind. The generator returns an oracle with the line counts and totals of
 * what it wrote, so rows and money are compared with known figures rather than with the importer's
 * own report. The tests start from a BatchProject, which registers a fresh project and opens its
 * database; imports then go through BatchImporter directly or through adtool, whose exit code and
 * output are checked too. Damaged files, unreadable amounts and memo columns come from small files
 * written by the tests.
 */
#include "import/batch_import.h"

#include "import/delivered_templates.h"
#include "platform/sources/dbf_writer.h"
#include "platform/sys/encoding.h"
#include "projects/project_registration.h"
#include "sampledata/sample_books.h"
#include "testkit/adtool_run.h"
#include "testkit/temp_install.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::import;
namespace sd = ad::sampledata;

namespace {

// A registered project and a folder of generated client files.
struct BatchProject {
    // Members are destroyed in reverse order, so the handle on the project database goes before
    // the install whose data folder holds it.
    testkit::TempInstall install;
    sd::Options options;
    sd::Oracle oracle;
    QString key;
    QString folder;
    db::DatabasePtr project;

    // Registration in mhsys.db returns the key that also names the project's own database, so that
    // database can be opened only after linsxm has run.
    explicit BatchProject(sd::Format format)
    {
        options.lines = sd::kSmallLines;
        folder = install.tempPath() + "/client";
        oracle = sd::generateFolder(options, format, folder);
        auto system = db::Database::open(install.dataPath() + "mhsys.db");
        projects::ProjectRegistration reg(*system, install.root());
        // The period is a whole calendar year: for 2023 the dates are 20230101 and 20231231.
        const QString y = QString::number(options.year);
        key = reg.linsxm({QStringLiteral("样本公司"), y + "0101", y + "1231", {}, delivered::Dbase, {}}).key;
        project = db::Database::open(install.dataPath() + key + ".db");
    }

    // Maps file names to contents, so comparing two snapshots reveals a changed byte as well as a
    // file added or removed.
    QMap<QString, QByteArray> clientBytes() const
    {
        QMap<QString, QByteArray> bytes;
        for (const QString &f : QDir(folder).entryList(QDir::Files)) {
            QFile file(QDir(folder).filePath(f));
            file.open(QIODevice::ReadOnly);
            bytes[f] = file.readAll();
        }
        return bytes;
    }
    qint64 count(const QString &sql) { return project->scalar(sql).toLongLong(); }
    // Money is compared in whole cents because sums of doubles can be off in the last digits:
    // 2000.63 * 100 rounds to 200063 even if the product lands slightly beside it.
    qint64 cents(const QString &sql) { return qRound64(project->scalar(sql).toDouble() * 100); }
};

// Adds one aggregate over several tables. UNION ALL matters: a plain UNION would merge equal
// values, so two months of 40 lines each would count as 40 instead of 80. The table list must not
// be empty, or the subquery has no SELECT.
QString sumOver(const QStringList &tables, const QString &expr)
{
    QStringList parts;
    for (const QString &t : tables)
        parts << QStringLiteral("SELECT %1 AS v FROM %2").arg(expr, t);
    return "SELECT SUM(v) FROM (" + parts.join(" UNION ALL ") + ")";
}

// The month is padded to two digits: prefix DRPZ gives DRPZ01 to DRPZ12.
QStringList monthTables(const QString &prefix)
{
    QStringList t;
    for (int m = 1; m <= 12; ++m)
        t << prefix + QStringLiteral("%1").arg(m, 2, 10, QChar('0'));
    return t;
}

} // namespace

TEST(BatchImport, DbfFolderArrivesWithDictionaryRowsAndDamagedFileIsSkipped)
{
    BatchProject p(sd::Format::Dbase);
    // A damaged file in the middle of the list.
    {
        // The enclosing block closes the file, so its bytes are written out before the snapshot
        // and the import.
        QFile bad(QDir(p.folder).filePath("BAD.DBF"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("not a dBASE file at all");
    }
    const auto before = p.clientBytes();
    // The number the first file should get. COALESCE covers a dictionary without kind-0 rows,
    // where MAX is NULL and numbering starts at 1.
    const int firstBh = p.count("SELECT COALESCE(MAX(bh),0)+1 FROM zfind1v2 WHERE klx=0");

    BatchImporter importer(*p.project, BatchImporter::Kind::Dbase, p.folder);
    const auto results = importer.run();
    // The damaged file is part of the snapshot and has a result of its own, so the two sizes
    // agree.
    ASSERT_EQ(results.size(), before.size());
    EXPECT_EQ(importer.skippedCount(), 1);
    for (int r = 0; r < results.size(); ++r) {
        if (results[r].file == "BAD.DBF") {
            EXPECT_FALSE(results[r].skipped.isEmpty());
            EXPECT_TRUE(results[r].table.isEmpty());
        } else {
            EXPECT_TRUE(results[r].skipped.isEmpty()) << results[r].skipped.toStdString();
            // With firstBh 5, the file at position 3 gets 8, whether or not one before it was
            // skipped.
            EXPECT_EQ(results[r].bh, firstBh + r) << "numbers follow list positions, a skipped file leaves a gap";
        }
    }
    EXPECT_FALSE(p.project->tableExists("DRBAD"));
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM zfind1v2 WHERE knamec='导入BAD'"), 0);

    // Rows and money equal the oracle.
    EXPECT_EQ(p.count(sumOver(monthTables("DRPZ"), "COUNT(*)")), p.oracle.summary.lines);
    EXPECT_EQ(p.cents(sumOver(monthTables("DRPZ"), "SUM(JFJE)")), p.oracle.summary.debitTotal);
    EXPECT_EQ(p.cents(sumOver(monthTables("DRPZ"), "SUM(DFJE)")), p.oracle.summary.creditTotal);
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM DRWLK"), p.oracle.summary.wlkLines);

    // Dictionary: one kind-0 table row and one field row per column, typed.
    const auto table = p.project->rows("SELECT klxname, knamee FROM zfind1v2 WHERE klx=0 AND knamec='导入PZ03'");
    // A fatal check, because the lines below index the first row.
    ASSERT_EQ(table.size(), 1);
    EXPECT_EQ(table[0][0].toString(), QStringLiteral("转入库"));
    EXPECT_EQ(table[0][1].toString(), "drPZ03");
    const auto fields = p.project->rows("SELECT zdbh, zdnamee, zdnamec, zdlxint, zdlxc, showyn, knamee FROM zfind2v2 "
                                        "WHERE klx=0 AND knamec='导入PZ03' ORDER BY zdbh");
    ASSERT_EQ(fields.size(), 8);
    const QVector<QPair<QString, QString>> expected = {{"PZRQ", "3日期型"}, {"PZBH", "1字符型"}, {"PZLX", "1字符型"},
                                                       {"ZY", "1字符型"},   {"KMBH", "1字符型"}, {"KMMC", "1字符型"},
                                                       {"JFJE", "2浮点型"}, {"DFJE", "2浮点型"}};
    // Field numbers start at 1, hence i + 1, and the one name a DBF column has fills both zdnamee
    // and zdnamec. Type code and type name are joined and checked as a pair: JFJE needs 2 with
    // 浮点型.
    for (int i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i][0].toInt(), i + 1);
        EXPECT_EQ(fields[i][1].toString(), expected[i].first);
        EXPECT_EQ(fields[i][2].toString(), expected[i].first);
        EXPECT_EQ(fields[i][3].toString() + fields[i][4].toString(), expected[i].second);
        EXPECT_EQ(fields[i][5].toString(), QStringLiteral("是"));
        EXPECT_EQ(fields[i][6].toString(), "drPZ03");
    }

    // A rerun through adtool replaces instead of adding, numbering after the highest present.
    const int highest = p.count("SELECT MAX(bh) FROM zfind1v2 WHERE klx=0");
    const auto run = testkit::runAdtool({"--home", p.install.root(), "import-dbf", "--project", p.key, p.folder});
    EXPECT_EQ(run.code, 1) << run.err.toStdString();  // the damaged file is reported
    EXPECT_TRUE(run.out.contains(QStringLiteral("BAD.DBF\t跳过："))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("KMK.DBF\tDRKMK\t")) << run.out.toStdString();
    // An import that appended would double this count.
    EXPECT_EQ(p.count(sumOver(monthTables("DRPZ"), "COUNT(*)")), p.oracle.summary.lines);
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM zfind1v2 WHERE klx=0 AND knamec='导入PZ03'"), 1);
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM zfind2v2 WHERE klx=0 AND knamec='导入PZ03'"), 8);
    EXPECT_GT(p.count("SELECT MIN(bh) FROM zfind1v2 WHERE klx=0 AND knamec LIKE '导入%'"), highest);

    EXPECT_EQ(p.clientBytes(), before) << "client files are only read";
}

// Two readable amounts and two unreadable ones go through adtool. The file still arrives with all
// four rows, yet the exit code is 1 and the output does not say 完成.
TEST(BatchImport, UnreadableAmountsAreReportedWithTheirRowsAndNeverStoredAsText)
{
    BatchProject p(sd::Format::Dbase);
    const QString folder = p.install.tempPath() + "/odd";
    QDir().mkpath(folder);
    {
        sources::DbfWriter w(folder + "/JE.DBF", {{"KMBH", 'C', 10, 0}, {"JE", 'N', 15, 2}}, 2023, 1, 1);
        // A run of asterisks is what dBASE programs write when a number does not fit its field.
        for (const auto &[kmbh, je] : {std::pair{"1001", "1993.63"}, {"1002", "(500.00)"}, {"1122", "***************"},
                                       {"2202", "7"}}) {
            // The leading space is the deletion flag of a live record. With 10 bytes of KMBH and
            // 15 of JE the record is 26 bytes long, matching the field widths declared above.
            const QByteArray record = " " + QByteArray(kmbh).leftJustified(10) + QByteArray(je).rightJustified(15);
            w.appendRecord(record.constData());
        }
        w.close();
    }
    const auto run = testkit::runAdtool({"--home", p.install.root(), "import-dbf", "--project", p.key, folder});
    EXPECT_EQ(run.code, 1) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("有值无法读取"))) << run.out.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("完成"))) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("JE.DBF\t字段“JE”有2个值无法读取为数值，未转入：第 2 条记录“(500.00)”，第 3 条记录“***************”")))
        << run.err.toStdString();
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM DRJE"), 4);
    // The sum below cannot catch this case: SQLite's SUM counts a text such as (500.00) as 0, so
    // the total would be right even with text stored in the column.
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM DRJE WHERE typeof(JE) = 'text'"), 0);
    // 1993.63 + 7 = 2000.63; SUM passes over the two empty values.
    EXPECT_EQ(p.cents("SELECT SUM(JE) FROM DRJE"), 200063);
}

TEST(BatchImport, TextFolderNeedsSchemaIniAndLoadsEveryTxtFile)
{
    BatchProject p(sd::Format::Text);
    const QString schema = QDir(p.folder).filePath("schema.ini");
    // Moved aside rather than deleted, so that the same importer can run again once it is back.
    QFile::rename(schema, schema + ".away");
    BatchImporter importer(*p.project, BatchImporter::Kind::Text, p.folder);
    try {
        importer.run();
        ADD_FAILURE() << "ran without schema.ini";
    } catch (const BatchImportError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("没有schema.ini文件，请用[文本schema.ini]生成schema.ini"));
    }
    EXPECT_FALSE(p.project->tableExists("DRTXTPZK"));
    QFile::rename(schema + ".away", schema);

    const auto before = p.clientBytes();
    // The second pass must give the same counts as the first, in the data as well as in both
    // dictionary tables; rows left over from the first pass would raise them.
    for (int pass = 0; pass < 2; ++pass) {
        const auto results = importer.run();
        QStringList tables;
        for (const auto &r : results)
            tables << r.table;
        EXPECT_EQ(tables, (QStringList{"DRTXTKMK", "DRTXTPZK"})) << "only the .TXT files";
        EXPECT_EQ(p.count("SELECT COUNT(*) FROM DRTXTPZK"), p.oracle.summary.lines);
        EXPECT_EQ(p.cents("SELECT SUM(JFJE) FROM DRTXTPZK"), p.oracle.summary.debitTotal);
        EXPECT_EQ(p.count("SELECT COUNT(*) FROM zfind1v2 WHERE klx=0 AND knamee='DRTXTPZK' AND knamec='导入TXTPZK'"), 1);
        EXPECT_EQ(p.count("SELECT COUNT(*) FROM zfind2v2 WHERE klx=0 AND knamee='DRTXTPZK'"), 8);
    }
    EXPECT_EQ(p.project->scalar("SELECT zdlxint || zdlxc FROM zfind2v2 WHERE knamee='DRTXTPZK' AND zdnamee='DFJE'").toString(),
              QStringLiteral("2浮点型"));
    EXPECT_EQ(p.clientBytes(), before);
}

TEST(BatchImport, TextEdgeCasesMemoColumnsCaseAndUnreadableFiles)
{
    BatchProject p(sd::Format::Text);
    QTemporaryDir dir;
    // Opening with WriteOnly truncates, so a second write of schema.ini replaces the first. A
    // failed ASSERT leaves only this lambda, not the test.
    const auto write = [&](const QString &name, const QString &text) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sys::toGb18030(text));
    };
    // The fixed-length column of bad.txt has no width, while pz.txt is well described and declares
    // ZY as a memo.
    write("schema.ini", "[pz.txt]\r\nColNameHeader=True\r\nFormat=Delimited(,)\r\nCol1=PZH Long\r\nCol2=ZY Memo\r\n"
                        "[bad.txt]\r\nFormat=FixedLength\r\nCol1=A Text\r\n");
    write("pz.txt", QStringLiteral("PZH,ZY\r\n1,收款\r\n2,付款\r\n"));
    write("bad.txt", "abc\r\n");
    BatchImporter importer(*p.project, BatchImporter::Kind::Text, dir.path());
    const auto results = importer.run();
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].file, "bad.txt");
    EXPECT_FALSE(results[0].skipped.isEmpty()) << "a fixed-length file without widths cannot be read";
    EXPECT_EQ(results[1].table, "DRTXTPZ");
    EXPECT_EQ(results[1].rows, 2);
    // A memo column is stored under its name with a 0 added, so ZY becomes ZY0. The dictionary
    // lists it with type code 1 like other text, and the Long column with 4.
    EXPECT_EQ(p.project->columns("DRTXTPZ"), (QStringList{"PZH", "ZY0"}));
    EXPECT_EQ(p.project->scalar("SELECT ZY0 FROM DRTXTPZ WHERE PZH=2").toString(), QStringLiteral("付款"));
    EXPECT_EQ(p.project->scalar("SELECT zdlxint FROM zfind2v2 WHERE knamee='DRTXTPZ' AND zdnamee='ZY0'").toInt(), 1);
    EXPECT_EQ(p.project->scalar("SELECT zdlxint FROM zfind2v2 WHERE knamee='DRTXTPZ' AND zdnamee='PZH'").toInt(), 4);

    // Upper-case spelling of the same file gives the same table.
    QFile::rename(dir.filePath("pz.txt"), dir.filePath("PZ.TXT"));
    // This schema declares no columns, so the names come from the header line and ZY is no longer
    // a memo. The column list below therefore also shows that the table was rebuilt.
    write("schema.ini", "[PZ.TXT]\r\nColNameHeader=True\r\nFormat=Delimited(,)\r\n");
    importer.run();
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM zfind1v2 WHERE klx=0 AND knamee='DRTXTPZ'"), 1);
    EXPECT_EQ(p.project->columns("DRTXTPZ"), (QStringList{"PZH", "ZY"}));

    // A folder without dBASE files changes nothing.
    const qint64 rows = p.count("SELECT COUNT(*) FROM zfind1v2");
    EXPECT_TRUE(BatchImporter(*p.project, BatchImporter::Kind::Dbase, dir.path()).run().isEmpty());
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM zfind1v2"), rows);
}
