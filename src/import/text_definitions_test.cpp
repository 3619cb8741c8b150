// The text-import definitions: the two-level list, the definition window
// driven through its widgets, the Access-2000 text import and a text
// template defined in the window that converts to the generator's figures.
#include "import/text_definition_windows.h"
#include "app/books_generation.h"

#include "books/trial_balance.h"
#include "import/data_source_connector.h"
#include "import/delivered_templates.h"
#include "flow/flow_runner.h"
#include "testkit/flow_test_fixture.h"
#include "platform/sys/encoding.h"
#include "testkit/adtool_run.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <cmath>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::import;

namespace {

// Taken before and after an operation to show that a file's content is unchanged; times and
// attributes do not count.
QByteArray digest(const QString &file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Replaces a file that exists already. The bytes are flushed when f goes out of scope, so the file
// can be read as soon as this returns. A failed ASSERT leaves only this helper, not the calling
// test.
void write(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Flattens the tree to one string for each layout, with the files in row order: a PZK layout with
// two files reads "PZK:a.txt,b.txt", and a layout without files ends in the colon.
QStringList treeText(QTreeWidget *tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *spec = tree->topLevelItem(i);
        QStringList files;
        for (int j = 0; j < spec->childCount(); ++j)
            files << spec->child(j)->text(0);
        out << spec->text(0) + ":" + files.join(',');
    }
    return out;
}

// Searches layouts and file rows alike and takes the first exact match, so the text should occur
// once in the tree. The row becomes the current one, on which the window's menu handlers then act.
void select(QTreeWidget *tree, const QString &text)
{
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(found.isEmpty()) << text.toStdString();
    tree->setCurrentItem(found.first());
}

void selectFile(QListWidget *list, const QString &name)
{
    const auto found = list->findItems(name, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << name.toStdString();
    list->setCurrentItem(found.first());
}

} // namespace

TEST(TextDefinitions, OrderNamesAndTemplatesStayApart)
{
    testkit::TempInstall install;
    auto system = db::Database::open(install.dataPath() + "mhsys.db");
    // The apostrophe would break any statement that pasted the template name into its SQL text
    // instead of binding it.
    TextDefinitions a(*system, access2000TextTables(), "O'BRIEN");
    TextDefinitions b(*system, access2000TextTables(), "乙");
    // The return value is the stored form, trimmed and upper-cased, and it is what later calls
    // have to pass as the layout.
    EXPECT_EQ(a.addLayout(" pzk "), "PZK");
    EXPECT_EQ(a.addLayout("kmk"), "KMK");
    // The same layout name under another template is no duplicate.
    b.addLayout("pzk");
    try {
        a.addLayout("Pzk");
        // Reached only when addLayout did not throw.
        ADD_FAILURE() << "duplicate accepted";
    } catch (const TextDefinitionError &e) {
        EXPECT_EQ(e.message, "名称重复");
    }
    a.addFile("PZK", "PZ01.txt");
    a.addFile("PZK", "PZ02.txt");
    b.addFile("PZK", "凭证.txt");
    // This check writes the name as an SQL literal, hence the doubled apostrophe. It reads the
    // tables directly to pin the stored bh values, which layouts() does not return.
    EXPECT_EQ(system->rows("SELECT drgg, bh FROM zwb2000inputk2 WHERE mbmc = 'O''BRIEN' ORDER BY bh"),
              (QVector<QVariantList>{{"PZK", 1}, {"KMK", 2}}));
    EXPECT_EQ(system->rows("SELECT wbname, bh FROM zwb2000inputk1 WHERE mbmc = 'O''BRIEN' ORDER BY bh"),
              (QVector<QVariantList>{{"PZ01.txt", 1}, {"PZ02.txt", 2}}));

    a.replaceFile("PZK", "PZ01.txt", "");  // an empty pattern changes nothing
    a.replaceFile("PZK", "PZ02.txt", "PZ##.txt");
    // The pattern stands second, where PZ02.txt was, because a replacement keeps the row's number.
    EXPECT_EQ(a.files("PZK"), (QStringList{"PZ01.txt", "PZ##.txt"}));
    a.deleteLayout("PZK");
    EXPECT_EQ(a.layouts(), QStringList{"KMK"});
    EXPECT_TRUE(a.files("PZK").isEmpty());
    // Template b has a PZK layout too, and its file must survive the deletion made through a.
    EXPECT_EQ(b.files("PZK"), QStringList{"凭证.txt"});
    // The conversion templates' tables are others.
    EXPECT_TRUE(TextDefinitions(*system, conversionTextTables(), "O'BRIEN").layouts().isEmpty());
}

TEST(TextDefinitions, NamesThatWouldBecomePathsAreRefusedBeforeAnythingIsStored)
{
    testkit::TempInstall install;
    auto system = db::Database::open(install.dataPath() + "mhsys.db");
    TextDefinitions d(*system, conversionTextTables(), "甲");
    d.addLayout("PZK");
    d.addFile("PZK", "PZ01.txt");
    // Path separators, dot names, a right-to-left override (U+202E), a right-to-left isolate
    // (U+2067), a control character and a name of 201 characters. The invisible ones could make a
    // name look different from what it is.
    const QString hostile[] = {"/", "..\\x", ".", "..", "../../x", QStringLiteral("凭证") + QChar(0x202E) + "txt",
                               QStringLiteral("凭证") + QChar(0x2067), QString("a") + QChar(2) + "b", QString(201, 'p')};
    // Rows are compared in rowid order before and after, so an added, lost or renamed row would
    // show.
    const auto rowsBefore = system->rows("SELECT drgg, wbname FROM zwbinputk1 ORDER BY rowid");
    for (const QString &name : hostile) {
        SCOPED_TRACE(name.left(20).toStdString());
        // Each name goes through the three edits that store one. The replacement aims at the
        // existing PZ01.txt row, so an accepted name would change the snapshot.
        for (const std::function<void()> &edit : {std::function<void()>([&] { d.addLayout(name); }),
                                                   std::function<void()>([&] { d.addFile("PZK", name); }),
                                                   std::function<void()>([&] { d.replaceFile("PZK", "PZ01.txt", name); })}) {
            try {
                edit();
                ADD_FAILURE() << "accepted";
            } catch (const TextDefinitionError &e) {
                EXPECT_FALSE(e.message.isEmpty());
            }
        }
    }
    EXPECT_EQ(d.layouts(), QStringList{"PZK"});
    EXPECT_EQ(system->rows("SELECT drgg, wbname FROM zwbinputk1 ORDER BY rowid"), rowsBefore);
}

TEST(TextDefinitions, PatternsMatchEachFileOnceInPatternOrder)
{
    QTemporaryDir dir;
    // The set separates the wildcards: names with one, two and three characters after PZ, one that
    // does not start with PZ, and one in other letter case.
    for (const char *name : {"PZ01.txt", "PZ12.txt", "PZ1.txt", "PZ123.txt", "KM.txt", "pz02.TXT"})
        write(dir.filePath(name), "x\n");
    // A "#" stands for exactly one character, so PZ##.txt leaves out PZ1.txt and PZ123.txt, while
    // "*" takes them all. Matching ignores case but sorting does not, which puts pz02.TXT last. In
    // the third case PZ12.txt comes first through its own pattern and is not repeated by the
    // second.
    struct Case {
        QStringList patterns;
        QStringList files;
    } cases[] = {
        {{"PZ##.txt"}, {"PZ01.txt", "PZ12.txt", "pz02.TXT"}},
        {{"KM.txt", "PZ#.txt"}, {"KM.txt", "PZ1.txt"}},
        {{"PZ12.txt", "PZ*.txt"}, {"PZ12.txt", "PZ01.txt", "PZ1.txt", "PZ123.txt", "pz02.TXT"}},
        {{"无此文件.txt"}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(matchedTextFiles(c.patterns, dir.path()), c.files) << c.patterns.join(' ').toStdString();
}

// The definition window over a template whose text-import database is
// missing: an empty one is made and the definitions stay; drops, patterns
// and stripping work through the window's own widgets.
TEST(TextDefinitionWindow, MissingDatabaseDropsPatternsAndStrippedCopies)
{
    testkit::TempInstall install;
    testkit::ScriptedDialogsGuard dialogs;
    auto system = db::Database::open(install.dataPath() + "mhsys.db");
    QTemporaryDir texts, copies;
    write(texts.filePath("PZ01.txt"), "第一行\n第二行\n第三行\n");
    write(texts.filePath("PZ02.txt"), "甲\n");
    // Remembered now, to be compared after the stripping further down.
    const QByteArray before = digest(texts.filePath("PZ01.txt"));
    TextDefinitions defs(*system, conversionTextTables(), "客户文本");
    defs.addLayout("PZK");
    defs.addFile("PZK", "凭证.txt");
    const QString database = DataSourceConnector::textTemplateDatabase(install.dataPath(), "客户文本");
    // Without this the later check that the window made the database would prove nothing.
    ASSERT_FALSE(QFile::exists(database));

    // Constructing the window is enough to create the missing database and to report the layout
    // that has no import specification in it; no event loop is needed.
    Tzwbzhsetf1 w(*system, install.dataPath(), "客户文本", texts.path());
    EXPECT_TRUE(QFile::exists(database));
    EXPECT_TRUE(dialogs->last().contains("PZK")) << dialogs->last().toStdString();
    EXPECT_EQ(treeText(w.tree()), QStringList{"PZK:凭证.txt"});
    EXPECT_EQ(w.fileList()->count(), 2);

    // A drop while a file row is selected adds nothing; on a layout
    // it adds the file with the focus, even with two selected.
    select(w.tree(), "凭证.txt");
    selectFile(w.fileList(), "PZ02.txt");
    EXPECT_FALSE(w.dropFile(w.fileList()->currentItem()->text()));
    select(w.tree(), "PZK");
    w.fileList()->item(0)->setSelected(true);
    selectFile(w.fileList(), "PZ02.txt");
    EXPECT_TRUE(w.dropFile(w.fileList()->currentItem()->text()));
    EXPECT_EQ(treeText(w.tree()), QStringList{"PZK:凭证.txt,PZ02.txt"});

    // 批量替代文本文件 through the pattern dialog: 确定 with an empty field
    // changes nothing; a pattern replaces the row.
    w.askPattern = [](const QString &wbname) {
        Tzwbinputf2 d(wbname);
        EXPECT_EQ(d.edit()->text(), wbname);
        // One hook serves both calls below: the first row gets an empty answer, the second a
        // pattern.
        d.edit()->setText(wbname == "凭证.txt" ? QString() : QStringLiteral("PZ##.txt"));
        d.findChild<QPushButton *>("Button1")->click();
        return d.zwbzhset1_wbname;
    };
    select(w.tree(), "凭证.txt");
    w.N3Click();
    select(w.tree(), "PZ02.txt");
    w.N3Click();
    EXPECT_EQ(treeText(w.tree()), QStringList{"PZK:凭证.txt,PZ##.txt"});
    // N2Click removes only the selected file row; the layout and its other file stay.
    select(w.tree(), "凭证.txt");
    w.N2Click();
    EXPECT_EQ(treeText(w.tree()), QStringList{"PZK:PZ##.txt"});

    // 执行 writes stripped copies; the client's file keeps its bytes.
    w.chooseCopyFolder = [&] { return copies.path(); };
    // Two lines go from each file: the three-line PZ01.txt keeps its third line, and the one-line
    // PZ02.txt ends up empty instead of failing.
    w.linesBox()->setValue(2);
    w.fileList()->clearSelection();
    w.fileList()->item(0)->setSelected(true);
    w.fileList()->item(1)->setSelected(true);
    w.stripLines();
    EXPECT_EQ(digest(texts.filePath("PZ01.txt")), before);
    QFile stripped(copies.filePath("PZ01.txt"));
    ASSERT_TRUE(stripped.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(stripped.readAll()).trimmed(), QStringLiteral("第三行"));
    QFile emptied(copies.filePath("PZ02.txt"));  // more lines stripped than it has
    ASSERT_TRUE(emptied.open(QIODevice::ReadOnly));
    EXPECT_TRUE(emptied.readAll().trimmed().isEmpty());

    // Deleting the layout has to take its file rows along, so the table is counted as well as the
    // tree.
    select(w.tree(), "PZK");
    w.N1Click();
    EXPECT_TRUE(treeText(w.tree()).isEmpty());
    EXPECT_EQ(system->scalar("SELECT COUNT(*) FROM zwbinputk1 WHERE mbmc = '客户文本'").toInt(), 0);
}

namespace {

// Drives the layout editor when it shows: the sample file, tab
// separated with a title line, fields from the file.
void answerLayoutEditor(const QString &file, bool *done)
{
    // Call this before the click that opens the editor. The click does not return while the modal
    // editor is open, so only a timer running in the editor's own event loop can reach it.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, file, done] {
        // Null until the editor is the active modal widget; the timer then simply tries again 20
        // ms later.
        auto *editor = qobject_cast<TextLayoutEditor *>(QApplication::activeModalWidget());
        if (!editor)
            return;
        // Stopped before the editor is touched, so that events handled during the clicks cannot
        // start the answer a second time. The timer is deleted later because this code runs inside
        // its own signal.
        poll->stop();
        poll->deleteLater();
        editor->fileBox()->setCurrentText(file);
        editor->delimiterBox()->setCurrentIndex(0);
        editor->headerBox()->setChecked(true);
        // Reads the fields from the chosen file into the grid. The caller's flag becomes true only
        // if that gave at least one row, and it must live until the editor has closed.
        editor->findChild<QPushButton *>("FromFile")->click();
        *done = editor->fieldGrid()->rowCount() > 0;
        editor->findChild<QPushButton *>("OkButton")->click();
    });
    poll->start(20);
}

// Amounts are compared as whole cents, so that floating-point noise does not count as a
// difference: 12.5 becomes 1250 and -3.0 becomes -300.
qint64 cents(double v)
{
    return qint64(std::llround(v * 100));
}

} // namespace

// The hub's 文本文件 opens the definitions only for a text source with a folder.
TEST(TextDefinitionWindow, HubStepWantsATextSourceWithAFolder)
{
    testkit::TempInstall install;
    testkit::ScriptedDialogsGuard dialogs;
    auto system = db::Database::open(install.dataPath() + "mhsys.db");
    // Empties the folder of the delivered text source, so that the second call below fails on the
    // folder and not on the kind of source.
    system->execute("UPDATE SJLY SET PATH = '' WHERE MBMC = ?1", {delivered::Text});
    EXPECT_FALSE(openTextDefinitions(*system, install.dataPath(), delivered::Dbase, nullptr));
    EXPECT_EQ(dialogs->last(), "请打开数据接口选澄衡文本文件导入");
    EXPECT_FALSE(openTextDefinitions(*system, install.dataPath(), delivered::Text, nullptr));
    EXPECT_EQ(dialogs->last(), "请请打开数据接口选澄衡文本文件导入路径");
    system->execute("UPDATE SJLY SET PATH = ?1 WHERE MBMC = ?2", {install.tempPath(), delivered::Text});
    QString shown;
    // Queued before the call because openTextDefinitions blocks in its modal window. The timer
    // fires in that window's loop, notes the title and rejects the dialog, which lets the call
    // return.
    QTimer::singleShot(0, [&] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            shown = w->windowTitle();
            qobject_cast<QDialog *>(w)->reject();
        }
    });
    EXPECT_TRUE(openTextDefinitions(*system, install.dataPath(), delivered::Text, nullptr));
    EXPECT_EQ(shown, "澄衡文本文件导入定义");
}

// The delivered text template's vouchers arrive split by month: the
// auditor remakes the PZK layout in the window (editor, drag,
// pattern PZ##.txt) and the one-click flow gives the oracle's balances.
TEST(TextDefinitionWindow, MonthlyVoucherFilesByPatternConvertToTheOracle)
{
    // Generates a text project together with the expected figures, which p.oracle holds.
    FlowProject p(3, sd::Format::Text);
    testkit::ScriptedDialogsGuard dialogs;
    // The client's export: PZ01.txt … PZ12.txt, each with the title line.
    QFile whole(p.clientFolder + "/PZK.TXT");
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = whole.readAll().split('\n');
    whole.close();
    QMap<QString, QByteArray> months;
    // Starts behind the title line and passes over pieces too short to hold a date. Characters 4
    // and 5 are the month: a line starting with 20240315 goes to "03".
    for (int i = 1; i < lines.size(); ++i)
        if (lines[i].size() > 8)
            months[QString::fromLatin1(lines[i].mid(4, 2))] += lines[i] + '\n';
    // All twelve months must occur, or the pattern would be tried on an incomplete set.
    ASSERT_EQ(months.size(), 12);
    for (auto it = months.cbegin(); it != months.cend(); ++it)
        write(p.clientFolder + "/PZ" + it.key() + ".txt", lines[0] + '\n' + it.value());
    // With the whole file gone, the vouchers can only come from the monthly ones.
    ASSERT_TRUE(QFile::remove(p.clientFolder + "/PZK.TXT"));

    {
        Tzwbzhsetf1 w(*p.system, p.install.dataPath(), delivered::Text, p.clientFolder);
        // Removes the delivered PZK layout first, since adding the same name again would be
        // refused as a duplicate.
        select(w.tree(), "PZK");
        w.N1Click();
        // The answer waits for the name prompt that the button opens; lower case is fine, because
        // the layout is stored as PZK.
        dialogs->answerInput("pzk");
        bool edited = false;
        // Armed before the click, which returns only after the editor has closed.
        answerLayoutEditor("PZ01.txt", &edited);
        w.findChild<QPushButton *>("Button1")->click();
        EXPECT_TRUE(edited);
        select(w.tree(), "PZK");
        selectFile(w.fileList(), "PZ01.txt");
        ASSERT_TRUE(w.dropFile(w.fileList()->currentItem()->text()));
        // Skips the pattern dialog, which has a test of its own, and answers with the pattern
        // directly.
        w.askPattern = [](const QString &) { return QStringLiteral("PZ##.txt"); };
        select(w.tree(), "PZ01.txt");
        w.N3Click();
        EXPECT_TRUE(treeText(w.tree()).contains("PZK:PZ##.txt")) << treeText(w.tree()).join('|').toStdString();
    }

    const FlowReport report = accountingFlow(p.inputs()).run();
    ASSERT_EQ(report.summary(), QStringLiteral("会计流处理完成")) << report.summary().toStdString();
    auto project = db::Database::open(p.install.dataPath() + p.key + ".db");
    // Equal counts show that no voucher line was lost or read twice across the twelve files, and
    // that no title line came in as data.
    EXPECT_EQ(project->scalar("SELECT COUNT(*) FROM PZK").toLongLong(), p.oracle.summary.lines);
    books::TrialBalance tb(*project);
    // One month inside the year and the last one, so that accumulated balances are checked too.
    for (const QString month : {QStringLiteral("03"), QStringLiteral("12")}) {
        const QString yf = QString::number(p.options.year) + month;
        const auto q = books::TrialBalance::ordinaryQuery(books::standardColumns(), {yf, false, 1, false, ""},
                                                          tb.levelLengths());
        QMap<QString, QPair<qint64, qint64>> got, want;
        // Columns 11 and 12 of the ledger query are held against the debit and credit parts of the
        // oracle's qmye.
        for (const auto &r : project->rows(app::ledgerSql(*project, q.sql), q.params))
            got[r[0].toString()] = {cents(r[11].toDouble()), cents(r[12].toDouble())};
        // Only codes as long as the first level are taken, to match the level the query was asked
        // for.
        for (const sd::BalanceRow &r : p.oracle.balances)
            if (r.yf == yf && r.kmbh.size() == sd::codeLevels().first())
                want[r.kmbh] = {sd::BalanceRow::debitPart(r.qmye), sd::BalanceRow::creditPart(r.qmye)};
        // Two empty maps would compare equal, so the expected side must hold something first.
        ASSERT_FALSE(want.isEmpty());
        EXPECT_EQ(got, want) << yf.toStdString();
    }
}

// 文本转入: a txt template made, its layout and files defined, run,
// exported and imported into another installation, where it runs to the
// same result database; the exchange file keeps its bytes on import.
TEST(Access2000TextImport, TemplateRunsExportsAndImportsElsewhere)
{
    testkit::TempInstall one, two;
    testkit::ScriptedDialogsGuard dialogs;
    QTemporaryDir texts;
    // Exports in the client's code page, GB18030.
    write(texts.filePath("KM01.txt"), sys::toGb18030("KMBH\tKMMC\tJE\n1001\t库存现金\t12.50\n1002\t银行存款\t7.25\n"));
    write(texts.filePath("KM02.txt"), sys::toGb18030("KMBH\tKMMC\tJE\n2202\t应付账款\t-3.00\n"));
    // No pattern covers this file, so it must not show up among the skipped ones or in the result.
    write(texts.filePath("空.txt"), "");
    auto system = db::Database::open(one.dataPath() + "mhsys.db");

    Tztxtinputf1 w(*system, one.dataPath());
    // Nothing is chosen yet, so running has to stop with the request to pick a template.
    w.findChild<QPushButton *>("Button3")->click();
    EXPECT_EQ(dialogs->last(), "请选取模板");
    dialogs->answerInput("km");
    w.findChild<QPushButton *>("Button5")->click();
    ASSERT_EQ(w.templateBox()->count(), 1);
    // The second attempt with the same name must be refused.
    dialogs->answerInput("km");
    w.findChild<QPushButton *>("Button5")->click();
    EXPECT_EQ(dialogs->last(), "名称重复");
    w.templateBox()->setCurrentIndex(0);
    // The test calls the change handler itself, so that the window loads the template whatever
    // signal the box is wired to.
    w.ComboBox1Change();
    w.setTextFolder(texts.path());
    dialogs->answerInput("kmb");
    bool edited = false;
    answerLayoutEditor("KM01.txt", &edited);
    w.findChild<QPushButton *>("Button1")->click();
    ASSERT_TRUE(edited);
    select(w.tree(), "KMB");
    selectFile(w.fileList(), "KM01.txt");
    ASSERT_TRUE(w.dropFile("KM01.txt"));
    // Changed in the database, past the window. The run below still finds both KM files, because
    // it reads the stored definitions and not the tree.
    TextDefinitions(*system, access2000TextTables(), "KM").replaceFile("KMB", "KM01.txt", "KM##.txt");

    // Opened read-only, so that checking a result cannot alter it; sorted by code, so that the
    // order of insertion does not matter.
    auto resultRows = [](const QString &datapath) {
        auto result = db::Database::open(txt2000::resultDatabase(datapath, "KM"), db::Database::Mode::ReadOnly);
        return result->rows("SELECT KMBH, KMMC, JE FROM KMB ORDER BY KMBH");
    };
    w.findChild<QPushButton *>("Button3")->click();
    EXPECT_TRUE(dialogs->last().startsWith("导入完成\t")) << dialogs->last().toStdString();
    const auto rows = resultRows(one.dataPath());
    // Two rows come from KM01.txt and one from KM02.txt. The Chinese names prove the GB18030
    // decoding, and the amounts arrive as numbers.
    EXPECT_EQ(rows, (QVector<QVariantList>{{"1001", "库存现金", 12.5}, {"1002", "银行存款", 7.25}, {"2202", "应付账款", -3.0}}));

    // Exchange through DATA/txtMB.db; the template's database goes by hand.
    w.findChild<QPushButton *>("Button7")->click();
    EXPECT_TRUE(dialogs->last().startsWith("导出完成")) << dialogs->last().toStdString();
    ASSERT_TRUE(QFile::copy(txt2000::exchangeFile(one.dataPath()), txt2000::exchangeFile(two.dataPath())));
    ASSERT_TRUE(QFile::copy(txt2000::templateDatabase(one.dataPath(), "KM"), txt2000::templateDatabase(two.dataPath(), "KM")));
    const QByteArray exchange = digest(txt2000::exchangeFile(two.dataPath()));
    // Imported twice on purpose: the comparison of definitions below would show doubled rows if
    // the second import added to the first instead of replacing it.
    for (int i = 0; i < 2; ++i) {
        const testkit::ToolRun imported = testkit::runAdtool({"--home", two.root(), "txt2000", "import", "KM"});
        ASSERT_EQ(imported.code, 0) << imported.err.toStdString();
    }
    EXPECT_EQ(digest(txt2000::exchangeFile(two.dataPath())), exchange);
    auto other = db::Database::open(two.dataPath() + "mhsys.db");
    EXPECT_EQ(other->rows("SELECT mbmc, bh, drgg, wbname FROM zwb2000inputk1"),
              system->rows("SELECT mbmc, bh, drgg, wbname FROM zwb2000inputk1"));
    // The template is named in lower case here, although it is stored as KM.
    const testkit::ToolRun run = testkit::runAdtool({"--home", two.root(), "txt2000", "run", "km", texts.path()});
    ASSERT_EQ(run.code, 0) << run.out.toStdString() << run.err.toStdString();
    // The tool prints the layout and its row count, separated by a tab: three rows from the two
    // files.
    EXPECT_TRUE(run.out.startsWith("KMB\t3\n")) << run.out.toStdString();
    EXPECT_EQ(resultRows(two.dataPath()), rows);

    // 删除模板 asks first; No keeps everything.
    w.templateBox()->setCurrentIndex(0);
    dialogs->answer(ui::Dialogs::Answer::No);
    w.N4Click();
    EXPECT_EQ(txt2000::templates(*system), QStringList{"KM"});
    dialogs->answer(ui::Dialogs::Answer::Yes);
    w.N4Click();
    EXPECT_TRUE(txt2000::templates(*system).isEmpty());
    // Deleting the template must also clear its file definitions, not just the name in the list.
    EXPECT_EQ(system->scalar("SELECT COUNT(*) FROM zwb2000inputk1").toInt(), 0);
}

// Pictures of the windows on the generated text sample, for the
// documentation: AD_SCREENSHOT_DIR=docs/screenshots scripts/with-window-manager
// ad_import_test --gtest_filter=TextDefinitionWindows.*
TEST(TextDefinitionWindows, Screenshots)
{
    const QString out = qEnvironmentVariable("AD_SCREENSHOT_DIR");
    // Skipped in ordinary runs, because it writes pictures and checks no behaviour beyond their
    // being saved.
    if (out.isEmpty())
        GTEST_SKIP() << "AD_SCREENSHOT_DIR not set";
    testkit::TempInstall install;
    testkit::ScriptedDialogsGuard dialogs;
    const QString texts = install.tempPath() + "/text";
    sd::Options o;
    o.lines = sd::kTinyLines;
    sd::generateFolder(o, sd::Format::Text, texts);
    auto system = db::Database::open(install.dataPath() + "mhsys.db");
    // Shows the window and lets pending events run, so that layout and painting are done before
    // the picture is grabbed. A picture that cannot be saved fails the test.
    auto shoot = [&](QWidget &w, const QString &name) {
        w.show();
        QApplication::processEvents();
        QTimer::singleShot(300, [] {});
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        EXPECT_TRUE(w.grab().save(out + "/" + name));
    };

    Tzwbzhsetf1 definitions(*system, install.dataPath(), delivered::Text, texts);
    selectFile(definitions.fileList(), "PZK.TXT");
    definitions.FileListBox1Click();
    shoot(definitions, "text_import_definitions.png");

    // Shown without exec(), so no timer is needed to answer it, unlike in the tests above.
    TextLayoutEditor editor(DataSourceConnector::textTemplateDatabase(install.dataPath(), delivered::Text), "PZK", texts);
    editor.fileBox()->setCurrentText("PZK.TXT");
    shoot(editor, "text_import_layout_editor.png");

    Tzwbinputf2 pattern("PZ01.txt");
    shoot(pattern, "text_import_pattern_dialog.png");

    // Creates the template directly, so that the tool window has one to list at index 0 without
    // going through the name prompt.
    txt2000::addTemplate(*system, install.dataPath(), "KMK", false);
    Tztxtinputf1 tool(*system, install.dataPath());
    tool.templateBox()->setCurrentIndex(0);
    tool.ComboBox1Change();
    tool.setTextFolder(texts);
    shoot(tool, "text_import_access2000.png");
}
