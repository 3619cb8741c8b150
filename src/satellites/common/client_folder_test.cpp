// The four satellite programs on crafted client folders, through adtool
// and the programs themselves: a link inside the folder, a FIFO, a value
// that does not fit, an empty guide, a run started with no one at its
// window. Each run ends with a non-zero exit and a message naming the file,
// and leaves every file of the folder and beside it as it was, with nothing
// of the run behind.
#include "import/data_interface_form.h"
#include "import/delivered_templates.h"
#include "import/external_program_runner.h"
#include "platform/sys/encoding.h"
#include "platform/sys/unattended.h"
#include "sampledata/sample_books.h"
#include "satellites/common/jiuzhang_tables_test.h"
#include "testkit/adtool_run.h"
#include "testkit/client_files.h"
#include "testkit/temp_install.h"
#include "testkit/process_end.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace sd = ad::sampledata;
namespace src = ad::sources;

namespace {

using namespace ad::satellites::testing;

// Creates missing parent folders and truncates what is there, so the cases use it both to add
// files and, with "", to empty them. A failed ASSERT leaves this helper but does not stop the test
// that called it.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// What stands beside the client's folder: a secret, a table, an account
// folder with results of its own, and a FIFO no one writes to.
struct Ground {
    ad::testkit::TempInstall install;
    // The initializers run in the order of declaration, so install has to stand before root, and
    // root before data and outside. They are done before the constructor's body uses them.
    QString root = install.tempPath() + "/ground";
    QString data = root + "/data", outside = root + "/outside";
    QString p(const QString &rel) const { return data + "/" + rel; }

    // Puts outside next to data under one root. Digests taken over root therefore show a write
    // through a link as well as one in the client's folder.
    Ground()
    {
        QDir().mkpath(data);
        write(outside + "/SECRET.TXT", "secret\t1\t2\r\nsecret\t3\t4\r\n");
        table(outside + "/other.dbf", kAccount, {{"999", QStringLiteral("外面")}});
        table(outside + "/vouchers.dbf", kVoucher, {{"outside", "1.00"}});
        QDir().mkpath(outside + "/Z/sub");
        table(outside + "/Z/kmqd.dbf", kAccount, {{"101", QStringLiteral("现金")}});
        table(outside + "/Z/kmsrc.dbf", kAccount, {});
        table(outside + "/Z/km.dbf", kAccount, {{"keep", QStringLiteral("外面的结果")}});
        table(outside + "/Z/ZkmNCYE.dbf", kOpening, {});
        // Opening a FIFO for reading blocks until a writer comes. A program that opens it before
        // looking at its type would hang, which the ceiling in run() turns into a failure.
        EXPECT_EQ(::mkfifo(QFile::encodeName(outside + "/fifo").constData(), 0644), 0);
    }
    // A relative target is resolved from the folder that holds the link, not from the working
    // directory. PZ230001.TXT in data needs ../outside, while ZHANG/103.DBF, one level deeper,
    // needs ../../outside.
    void link(const QString &target, const QString &rel) const
    {
        // A link cannot be made over an existing name. The result is ignored because some names,
        // such as ZHANG/103.DBF, are new to the folder.
        QFile::remove(p(rel));
        ASSERT_TRUE(QFile::link(target, p(rel))) << rel.toStdString();
    }

    // A 浪潮 export, marked as the data folder of the template filefetch serves.
    void langchao()
    {
        sd::Options options;
        options.lines = sd::kTinyLines;
        sd::generateFolder(options, sd::Format::Langchao, data);
        auto system = ad::db::Database::open(install.dataPath() + "mhsys.db");
        ad::import::ExternalProgramRunner runner(*system, ad::import::delivered::Text);
        // The filefetch cases pass no folder on the command line, so the program depends on what
        // is stored here: the program list, the data folder and the mark, set in that order.
        runner.save({"filefetch"});
        ad::import::DataLink(*system, ad::import::delivered::Text).recordPath(data);
        runner.mark();
    }
    // A 九章 package as its tools leave it.
    void jiuzhang(const std::vector<src::DbfField> &account = kAccount)
    {
        // The layout of the account tables can be passed in, so that a case can build the same
        // package with a code field too narrow for its codes.
        for (const char *f : {"ZHANG", "ZHENG", "jiuzhang", "BIAO"})
            QDir().mkpath(p(f));
        // The two source tables hold no records; what they bring to the package is their
        // structure.
        table(p("kmsrc.dbf"), account, {});
        table(p("ZkmNCYESRC.dbf"), kOpening, {});
        table(p("ZHANG/kmqd.dbf"), account, {{"101", QStringLiteral("现金")}, {"102", QStringLiteral("银行存款")}});
        // The two account files differ on purpose: 101.DBF lists the short codes 01 and 02, while
        // 102.DBF holds the full code 10201.
        table(p("ZHANG/101.DBF"), account, {{"01", QStringLiteral("人民币")}, {"02", QStringLiteral("美元")}});
        table(p("ZHANG/102.DBF"), account, {{"10201", QStringLiteral("工行")}});
        // Detail files carry the account code in their names, here 101, and the balance brought
        // forward in a record.
        table(p("jiuzhang/101.197"), kDetail, {{"19970101", QStringLiteral("上期结存"), "1500.00"}});
        table(p("ZHANG/101.01mx"), kDetail, {{"20230101", QStringLiteral("上期结存"), "800.00"}});
        table(p("ZHENG/SKPZ01.DBF"), kVoucher, {{"s1", "1.00"}, {"s2", "2.00"}});
        table(p("ZHENG/SKPZ02.DBF"), kVoucher, {{"s3", "3.00"}});
    }
};

// adtool on the ground, with a ceiling far above any run: a run that hangs
// on a FIFO fails here instead of holding the suite.
ad::testkit::ToolRun run(const Ground &g, const QStringList &args)
{
    QProcess p;
    // The home option comes before the command and ties the run to this Ground's own installation
    // and its database.
    p.start(ad::testkit::adtoolPath(), QStringList{"--home", g.install.root()} + args);
    return ad::testkit::finish(p, 300000);
}

// One row of the table test. The base builds a sound folder, a good run may follow, craft then
// spoils it, and args start the run that has to be refused.
struct Case {
    const char *name;
    std::function<void(Ground &)> base;  // the folder as a good run finds it
    bool goodRunFirst;                   // an earlier run's outputs stand in it
    std::function<void(Ground &)> craft;
    QStringList args;                    // after the command; "DATA" is the client folder
    // Each part is looked for separately in the joined output, so their order and the words
    // between them do not matter.
    QStringList says;                    // parts of the message
};

// Replaces DATA inside longer arguments too: DATA/ZHENG becomes the voucher folder under the
// ground's data. The match is case-sensitive, and the argument is copied first because replace()
// changes the string it is called on.
QStringList withData(const Ground &g, const QStringList &args)
{
    QStringList out;
    for (const QString &a : args)
        out << QString(a).replace("DATA", g.data);
    return out;
}

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid. The lambdas lc and jz capture nothing and are copied into the cases, so the list does not
// depend on these locals.
const QVector<Case> &cases()
{
    const auto lc = [](Ground &g) { g.langchao(); };
    const auto jz = [](Ground &g) { g.jiuzhang(); };
    static const QVector<Case> all = {
        // textload
        {"textload: an export linked outside", lc, false,
         [](Ground &g) { g.link("../outside/SECRET.TXT", "PZ230001.TXT"); }, {"textload", "DATA"}, {"PZ230001.TXT", QStringLiteral("链接")}},
        {"textload: a copy linked outside, step 3", lc, true,
         [](Ground &g) { g.link("../outside/SECRET.TXT", "LSPZK0.TXT"); }, {"textload", "DATA", "--step", "3"}, {"LSPZK0.TXT"}},
        {"textload: a copy linked outside, step 2", lc, true,
         [](Ground &g) { g.link("../outside/SECRET.TXT", "LSPZK1.TXT"); }, {"textload", "DATA", "--step", "2"}, {"LSPZK1.TXT"}},
        {"textload: the guide linked outside", lc, false,
         [](Ground &g) { g.link("../outside/SECRET.TXT", "LSTABLE.TXT"); }, {"textload", "DATA"}, {"LSTABLE.TXT"}},
        {"textload: schema.ini linked outside", lc, true,
         [](Ground &g) { g.link("../outside/SECRET.TXT", "schema.ini"); }, {"textload", "DATA", "--step", "3"}, {"schema.ini"}},
        {"textload: the guide a link to a FIFO", lc, false,
         [](Ground &g) { g.link(g.outside + "/fifo", "LSTABLE.TXT"); }, {"textload", "DATA"}, {"LSTABLE.TXT"}},
        {"textload: an export that is a FIFO", lc, true,
         [](Ground &g) {
             // mkfifo fails when the name exists, so the export has to go first. Here the FIFO
             // itself stands in the folder, with no link in front of it.
             QFile::remove(g.p("PZ230002.TXT"));
             ASSERT_EQ(::mkfifo(QFile::encodeName(g.p("PZ230002.TXT")).constData(), 0644), 0);
         },
         {"textload", "DATA"}, {"PZ230002.TXT", QStringLiteral("管道")}},
        {"textload: a quote left open in an export", lc, true,
         [](Ground &g) {
             QFile f(g.p("PZ230002.TXT"));
             ASSERT_TRUE(f.open(QIODevice::Append));
             // The first line opens a quote and never closes it. The second has quotes of its own,
             // so a reader that lets a value run over line ends would pair the open quote with the
             // one before x and shift the columns.
             f.write("1\t\"open\t2\r\n9\t\"x\"\t3\r\n");
         },
         {"textload", "DATA"}, {"PZ230002.TXT"}},
        {"textload: a guide of tabs only", lc, true, [](Ground &g) { write(g.p("LSTABLE.TXT"), "\t\t\r\n\t\r\n"); },
         {"textload", "DATA"}, {"LSTABLE.TXT"}},
        {"textload: the voucher exports emptied after a good run", lc, true,
         [](Ground &g) {
             // The good run before this has left LSPZK0.TXT and LC5ACC.db in the folder. With both
             // voucher exports empty, the message has to name these two earlier results, and the
             // digests show that they were not touched.
             write(g.p("PZ230001.TXT"), "");
             write(g.p("PZ230002.TXT"), "");
         },
         {"textload", "DATA"}, {"LSPZK0.TXT", "LC5ACC.db"}},
        // acctchain
        {"acctchain: an account file linked outside", jz, true,
         [](Ground &g) { g.link("../../outside/other.dbf", "ZHANG/103.DBF"); }, {"acctchain", "DATA"}, {"103.DBF", QStringLiteral("链接")}},
        {"acctchain: an account file a link to a FIFO", jz, false,
         [](Ground &g) { g.link(g.outside + "/fifo", "ZHANG/103.DBF"); }, {"acctchain", "DATA"}, {"103.DBF"}},
        {"acctchain: a detail file a link to a FIFO", jz, false,
         [](Ground &g) { g.link(g.outside + "/fifo", "jiuzhang/102.123"); }, {"acctchain", "DATA"}, {"102.123"}},
        {"acctchain: the account folder a link, a folder inside it chosen", jz, false,
         [](Ground &g) {
             // link() removes files, not folders, so the real ZHANG is deleted here. The linked
             // folder has a sub of its own, which makes DATA/ZHANG/sub a path that exists, though
             // it leads outside.
             ASSERT_TRUE(QDir(g.p("ZHANG")).removeRecursively());
             g.link("../outside/Z", "ZHANG");
         },
         {"acctchain", "DATA/ZHANG/sub"}, {"ZHANG", QStringLiteral("链接")}},
        {"acctchain: two-character codes that do not fit the code field",
         [](Ground &g) { g.jiuzhang({{"科目编号", 'C', 5}, {"科目名称", 'C', 40}}); }, false,
         [](Ground &g) { table(g.p("ZHANG/10101.DBF"), {{"科目编号", 'C', 5}, {"科目名称", 'C', 40}}, {{"01", "a"}, {"02", "b"}}); },
         {"acctchain", "DATA"}, {"10101.DBF", QStringLiteral("第1条记录"), QStringLiteral("科目编号"), "C(5)"}},
        {"acctchain: a code from a file name longer than KMBH", jz, true,
         [](Ground &g) {
             // The name before the dot has 25 digits, five more than the C(20) of KMBH can hold.
             table(g.p("ZHANG/1234567890123456789012345.01mx"), kDetail, {{"20230101", QStringLiteral("上期结存"), "5.00"}});
         },
         {"acctchain", "DATA"}, {"1234567890123456789012345.01mx", "KMBH", "C(20)"}},
        {"acctchain: a balance brought forward that is no number", jz, true,
         [](Ground &g) { table(g.p("ZHANG/101.01mx"), kDetail, {{"20230101", QStringLiteral("上期结存"), "****************"}}); },
         {"acctchain", "DATA"}, {"101.01mx", QStringLiteral("余额"), "****"}},
        // vouchchain
        {"vouchchain: a voucher file linked outside", jz, true,
         [](Ground &g) { g.link("../../outside/vouchers.dbf", "ZHENG/SKPZ03.DBF"); }, {"vouchchain", "DATA/ZHENG"}, {"SKPZ03.DBF"}},
        {"vouchchain: a voucher file a link to a FIFO", jz, false,
         [](Ground &g) { g.link(g.outside + "/fifo", "ZHENG/SKPZ03.DBF"); }, {"vouchchain", "DATA/ZHENG"}, {"SKPZ03.DBF"}},
        {"vouchchain: a folder named as a voucher file", jz, true,
         [](Ground &g) { QDir().mkpath(g.p("ZHENG/SKPZ03.DBF")); }, {"vouchchain", "DATA/ZHENG"}, {"SKPZ03.DBF", QStringLiteral("文件夹")}},
        {"vouchchain: an amount that is no number", jz, true,
         [](Ground &g) { table(g.p("ZHENG/SKPZ03.DBF"), kVoucher, {{"s4", "****************"}}); }, {"vouchchain", "DATA/ZHENG"},
         {"SKPZ03.DBF", QStringLiteral("第1条记录"), QStringLiteral("借方金额"), "N(16,2)"}},
        // filefetch
        {"filefetch: an export linked outside", lc, true,
         [](Ground &g) { g.link("../outside/SECRET.TXT", "PZ230002.TXT"); }, {"filefetch"}, {"PZ230002.TXT", QStringLiteral("链接")}},
        {"filefetch: an export linked to a system file", lc, false,
         [](Ground &g) { g.link("/etc/hostname", "PZ230002.TXT"); }, {"filefetch"}, {"PZ230002.TXT"}},
        {"filefetch: the guide linked outside", lc, true,
         [](Ground &g) { g.link("../outside/SECRET.TXT", "LSTABLE.TXT"); }, {"filefetch"}, {"LSTABLE.TXT"}},
        {"filefetch: an empty guide", lc, true, [](Ground &g) { write(g.p("LSTABLE.TXT"), ""); }, {"filefetch"}, {"LSTABLE.TXT"}},
        {"filefetch: only the copies of an earlier run", lc, true,
         [](Ground &g) {
             // The guide goes as well, since its name does not start with MHTMP_, and it is the
             // file the message has to name. The list of names is complete before the first
             // removal, so deleting inside the loop is harmless.
             for (const QString &f : QDir(g.data).entryList({"*.TXT"}, QDir::Files))
                 if (!f.startsWith("MHTMP_"))
                     QFile::remove(g.p(f));
         },
         {"filefetch"}, {"LSTABLE.TXT"}},
    };
    return all;
}

// Takes the cases through one sequence: build, perhaps a good run, spoil, digest, run, compare.
// Refusal means a non-zero exit that names the file and leaves the ground unchanged.
TEST(ClientFolders, EveryCraftedFolderIsRefusedByNameAndLeftAsItWas)
{
    if (!QFileInfo::exists(ad::testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    for (const Case &c : cases()) {
        // Adds the case's name to a failure reported further down, which would otherwise not tell
        // which folder it was about.
        SCOPED_TRACE(c.name);
        // Built anew for each case, so that neither outputs nor crafted links pass from one to the
        // next.
        Ground g;
        c.base(g);
        // Just the command and its folder are kept: textload DATA --step 3 first runs as textload
        // DATA, which produces the files that a later step alone expects. For filefetch, with its
        // single argument, nothing is cut off.
        if (c.goodRunFirst) {
            // The whole run of the program on the folder as it came.
            const auto good = run(g, withData(g, c.args.mid(0, 2)));
            // Ends the whole test, not just this case: without a good first run the case would
            // prove nothing.
            ASSERT_EQ(good.code, 0) << good.out.toStdString() << good.err.toStdString();
        }
        c.craft(g);
        // Taken after the good run and the crafting, so that neither counts as a change made by
        // the refused run.
        const auto before = ad::testkit::fileDigests(g.root);
        const auto r = run(g, withData(g, c.args));
        // The two streams are joined because the cases do not lay down which of them carries the
        // message.
        const QString said = r.out + r.err;
        EXPECT_NE(r.code, 0) << said.toStdString();
        // A run that did not end has code -1, which would pass as non-zero in the check above.
        EXPECT_NE(r.code, -1) << "the run did not end";
        for (const QString &part : c.says)
            EXPECT_TRUE(said.contains(part)) << part.toStdString() << " not in: " << said.toStdString();
        // A refused run must not also report completion, even when the file is named correctly.
        EXPECT_FALSE(said.contains(QStringLiteral("完成"))) << said.toStdString();
        const auto after = ad::testkit::fileDigests(g.root);
        EXPECT_EQ(ad::testkit::changedFiles(before, after), QStringList());
        // Comparing the names on their own catches a file that was added or removed, beside those
        // whose content changed.
        EXPECT_EQ(after.keys(), before.keys()) << "files of the run were left behind";
    }
}

// The package's tool passes over a detail file it cannot read; the run goes
// through, and its message names the file instead of saying 完成 alone.
TEST(ClientFolders, ASkippedDetailFileIsNamed)
{
    if (!QFileInfo::exists(ad::testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    Ground g;
    g.jiuzhang();
    QFile f(g.p("ZHANG/101.01mx"));
    // Cuts into the file's only record while the header still announces it, so the file can be
    // opened but not read to its end.
    ASSERT_TRUE(f.resize(f.size() - 20));
    const auto r = run(g, {"acctchain", g.data});
    // The exit code stays 0, so the message is the one sign that a balance was left out.
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("已跳过不完整的文件"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("101.01mx")) << r.out.toStdString();
}

// A run that was killed leaves its temporaries; the next run clears them.
TEST(ClientFolders, TheNextRunRemovesWhatAKilledRunLeft)
{
    if (!QFileInfo::exists(ad::testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    Ground g;
    g.jiuzhang();
    // The names consist of a dot and tilde, the table being written and a random-looking ending.
    // They belong to two different tables, and one has a further .part.dbf, so clearing a single
    // pattern of ending would not be enough.
    for (const char *left : {"ZHENG/.~SKPZ.DBF.0a1b2c", "ZHENG/.~SKPZ.DBF.0a1b2c.part.dbf", "ZHENG/.~km.dbf.ffee01"})
        write(g.p(left), "half");
    const auto r = run(g, {"vouchchain", g.p("ZHENG")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Names that start with a dot are listed just when Hidden is asked for; without it this check
    // would pass with the files still there.
    EXPECT_EQ(QDir(g.p("ZHENG")).entryList({".~*"}, QDir::Files | QDir::Hidden), QStringList());
}

// Started with no one at its window, a program that needs a choice there
// ends at once saying so; in adtool flow the 外部程序 step fails with it.
TEST(ClientFolders, UnattendedTheWindowProgramsRefuseAtOnce)
{
    if (!QFileInfo::exists(ad::testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    // The programs are started directly from the build folder, not through adtool, so it is their
    // own main() that has to refuse.
    const QString programs = QStringLiteral(AD_BINARY_DIR) + "/src/workspace/";
    for (const char *program : {"textload", "acctchain", "vouchchain"}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(ad::sys::kUnattendedVariable, "1");
        // No display is needed to say so.
        env.remove("DISPLAY");
        // With the xcb platform and no DISPLAY, creating the Qt application would abort the
        // process. Exit code 1 together with the message thus shows that the refusal comes before
        // it.
        env.insert("QT_QPA_PLATFORM", "xcb");
        p.setProcessEnvironment(env);
        p.start(programs + program, {});
        const ad::testkit::ToolRun ran = ad::testkit::finish(p);
        EXPECT_EQ(ran.code, 1) << program;
        EXPECT_TRUE(ran.out.contains(QStringLiteral("需要在窗口中选择文件夹"))) << program;
    }

    Ground g;
    g.langchao();
    // The project's name is made from these values: client 浪潮 with 20230101 and 20231231 gives
    // 浪潮202301202312, the name passed to the flow below.
    ASSERT_EQ(run(g, {"project", "register", "--client", QStringLiteral("浪潮"), "--from", "20230101", "--to", "20231231",
                      "--template", ad::import::delivered::Text})
                  .code,
              0);
    {
        // The block lets go of the database before adtool opens the same file in a process of its
        // own.
        auto system = ad::db::Database::open(g.install.dataPath() + "mhsys.db");
        ad::import::ExternalProgramRunner(*system, ad::import::delivered::Text).save({"vouchchain"});
    }
    // Taken after the registration and the change of program, so that just the flow's own effect
    // is measured.
    const auto before = ad::testkit::fileDigests(g.root);
    const auto flow = run(g, {"flow", "--project", QStringLiteral("浪潮202301202312"), "--source", g.data});
    EXPECT_EQ(flow.code, 1) << flow.out.toStdString() << flow.err.toStdString();
    // The failed step has to be the first line of the output. The conversion after it is then
    // reported as not carried out, which shows that the flow stopped there.
    EXPECT_TRUE(flow.out.startsWith(QStringLiteral("外部程序\t失败"))) << flow.out.toStdString() << flow.err.toStdString();
    EXPECT_TRUE(flow.out.contains(QStringLiteral("vouchchain：vouchchain（凭证串联）需要在窗口中选择文件夹"))) << flow.out.toStdString();
    EXPECT_TRUE(flow.out.contains(QStringLiteral("数据转换\t未执行"))) << flow.out.toStdString();
    EXPECT_EQ(ad::testkit::fileDigests(g.root), before);
}

} // namespace
