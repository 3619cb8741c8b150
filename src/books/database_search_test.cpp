// The database search over the sample's dBASE folder and SQLite file,
// checked against plain SQL on the SQLite books; the client files stay as
// they were.
#include "books/database_search.h"
#include "books/database_search_window.h"
#include "testkit/mouse_drag.h"

#include "import/client_source.h"
#include "import/data_source_connector.h"
#include "import/delivered_templates.h"
#include "sampledata/sample_books.h"
#include "testkit/adtool_run.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <shapefil.h>

using namespace ad;
using namespace ad::books;
namespace sd = ad::sampledata;

namespace {

const QString kValue = QStringLiteral("办公");

struct Samples {
    testkit::TempInstall install;
    QString dbaseDir, sqliteDir;
    Samples()
    {
        dbaseDir = install.tempPath() + "/dbase";
        sqliteDir = install.tempPath() + "/sqlite";
        sd::Options o;
        sd::generateFolder(o, sd::Format::Dbase, dbaseDir);
        sd::generateFolder(o, sd::Format::Sqlite, sqliteDir);
        // a dBASE table flagged for a production index that is not there
        QFile kmk(dbaseDir + "/KMK.DBF");
        if (!kmk.open(QIODevice::ReadWrite) || !kmk.seek(28) || kmk.write("\x01", 1) != 1)
            throw std::runtime_error("cannot flag KMK.DBF");
    }
    import::DataSourceSettings settings(const QString &templateName, const QString &path)
    {
        auto system = db::Database::open(install.dataPath() + "mhsys.db", db::Database::Mode::ReadOnly);
        import::DataSourceSettings s = import::TemplateStore(*system).load(templateName).source;
        s.path = path;
        return s;
    }
    dbsearch::SourceFactory dbase() { return dbsearch::sourceOf(settings(import::delivered::Dbase, dbaseDir), {}, {}); }
    dbsearch::SourceFactory sqlite()
    {
        return dbsearch::sourceOf(settings(import::delivered::Sqlite, sqliteDir + "/books.db"), {}, {});
    }
};

// Checksums of every file under the folders.
QMap<QString, QByteArray> checksums(const QStringList &dirs)
{
    QMap<QString, QByteArray> out;
    for (const QString &d : dirs)
        for (QDirIterator it(d, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            QFile f(it.next());
            f.open(QIODevice::ReadOnly);
            out[f.fileName()] = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
        }
    return out;
}

// Field values holding `value`, per table of the SQLite books, by plain SQL.
QMap<QString, qint64> sqlCounts(const QString &file, const QString &value)
{
    QMap<QString, qint64> out;
    auto db = db::Database::open(file, db::Database::Mode::ReadOnly);
    for (const QString &t : db->tables())
        for (const QString &c : db->columns(t))
            out[t.toUpper()] += db->scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE instr(CAST(%2 AS TEXT), ?1) > 0")
                                               .arg(db::quoteIdentifier(t), db::quoteIdentifier(c)),
                                           {value})
                                    .toLongLong();
    return out;
}

QStringList searchAll(import::ClientSource &source, const QStringList &tables, const QString &value,
                      dbsearch::Outcome *outcome = nullptr, int *limits = nullptr)
{
    QStringList hits;
    dbsearch::Sink sink;
    sink.hit = [&](const QString &h) { hits << h; };
    sink.limitReached = [&] {
        if (limits)
            ++*limits;
    };
    std::atomic_bool stop{false};
    const auto out = dbsearch::search(source, tables, value, stop, sink);
    if (outcome)
        *outcome = out;
    return hits;
}

void waitForSearch(TfrmQueryDatabase &w)
{
    QElapsedTimer t;
    t.start();
    while (w.searching() && t.elapsed() < 15000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

TEST(DatabaseSearch, FindsAValueInsideFieldTextsOfBothSamples)
{
    Samples s;
    const auto before = checksums({s.dbaseDir, s.sqliteDir});
    ASSERT_FALSE(QFileInfo::exists(s.dbaseDir + "/KMK.MDX"));
    const QMap<QString, qint64> want = sqlCounts(s.sqliteDir + "/books.db", kValue);
    ASSERT_GT(want.value("PZK"), 0);

    auto sqlite = s.sqlite()();
    const QStringList sqliteTables = dbsearch::listTables(*sqlite, false);
    EXPECT_TRUE(sqliteTables.contains("PZK", Qt::CaseInsensitive));
    QMap<QString, qint64> got;
    const QStringList hits = searchAll(*sqlite, sqliteTables, kValue);
    for (const QString &h : hits) {
        const auto place = dbsearch::parseHitLine(h);
        ASSERT_TRUE(place.ok) << h.toStdString();
        ++got[place.table.toUpper()];
    }
    for (auto it = want.cbegin(); it != want.cend(); ++it)
        EXPECT_EQ(got.value(it.key()), it.value()) << it.key().toStdString();

    // the hit names the row and field that hold the value
    const auto first = dbsearch::parseHitLine(hits.first());
    auto cursor = sqlite->open(first.table, nullptr);
    for (qint64 r = 0; r < first.row; ++r)
        ASSERT_TRUE(cursor->next());
    EXPECT_TRUE(cursor->value(cursor->fieldIndex(first.field)).toString().contains(kValue));

    // the dBASE folder: the flagged table is listed and read as it is
    auto dbase = s.dbase()();
    const QStringList dbaseTables = dbsearch::listTables(*dbase, false);
    ASSERT_TRUE(dbaseTables.filter(QRegularExpression("^KMK", QRegularExpression::CaseInsensitiveOption)).size() == 1)
        << dbaseTables.join(',').toStdString();
    qint64 kmk = 0, vouchers = 0;
    for (const QString &h : searchAll(*dbase, dbaseTables, kValue)) {
        const QString table = dbsearch::parseHitLine(h).table.toUpper();
        kmk += table.startsWith("KMK");
        vouchers += table.startsWith("PZ");
    }
    EXPECT_EQ(kmk, want.value("KMK"));
    EXPECT_EQ(vouchers, want.value("PZK"));
    sqlite.reset();
    dbase.reset();
    EXPECT_EQ(checksums({s.dbaseDir, s.sqliteDir}), before);
}

TEST(DatabaseSearch, StopsAfterTheTableThatReachedThirtyThousandHits)
{
    testkit::TempInstall install;
    const QString file = install.tempPath() + "/many.db";
    {
        auto db = db::Database::open(file, db::Database::Mode::Create);
        db->exec("CREATE TABLE A (K TEXT, V TEXT)");
        db->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                 "INSERT INTO A SELECT 'k' || i, 'x' FROM n");
        db->exec("CREATE TABLE B AS SELECT * FROM A");
    }
    import::DataSourceSettings settings;
    settings.type = import::kinds::Access;
    settings.path = file;
    auto source = dbsearch::sourceOf(settings, {}, {})();
    dbsearch::Outcome out;
    int limits = 0;
    const QStringList hits = searchAll(*source, {"A", "B", "A"}, "x", &out, &limits);
    EXPECT_EQ(hits.size(), 30000);
    EXPECT_EQ(limits, 1);
    EXPECT_TRUE(out.limited);
    EXPECT_EQ(dbsearch::parseHitLine(hits.last()).table, "B");
    EXPECT_THROW(searchAll(*source, {"A", "没有"}, "x"), dbsearch::SearchFailed);
}

// 关闭库表 with no table open and 查找 with no table to search in say why,
// clicked on the shown windows; before a database is chosen 查找 asks for
// one. A table opened by a double click then closes without a word.
TEST(DatabaseSearchWindow, ButtonsWithNothingToActOnSayWhy)
{
    testkit::ScriptedDialogsGuard dialogs;
    Samples s;
    TfrmQueryDatabase w;
    w.show();
    auto click = [&](QAbstractButton *b) {
        dialogs->shown.clear();
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        return dialogs->last();
    };
    TfrmQFindData *find = w.findData();
    auto findWith = [&](int option) {
        QTest::mouseClick(w.findButton, Qt::LeftButton);
        EXPECT_TRUE(find->isVisible());
        QAbstractButton *scope = find->RGFindOption->button(option);
        QTest::mouseClick(scope, Qt::LeftButton, {}, QPoint(4, scope->height() / 2));
        find->CBFindData->setFocus();
        find->CBFindData->lineEdit()->selectAll();
        QTest::keyClicks(find->CBFindData->lineEdit(), "1001");
        return click(find->findChild<QPushButton *>("BFind"));
    };
    EXPECT_EQ(click(w.closeButton), QStringLiteral("没有打开的库表"));
    EXPECT_EQ(findWith(2), QStringLiteral("请先选择数据库"));

    ASSERT_TRUE(w.setSource(s.sqlite(), false));
    ASSERT_GT(w.LbTableName->count(), 0);
    const struct {
        int option;
        const char *says;
    } scopes[] = {
        {0, "没有打开的库表，请先双击表名打开库表"},
        {1, "请先在表名列表中选择要查找的库表"},
    };
    for (const auto &c : scopes) {
        SCOPED_TRACE(c.option);
        EXPECT_EQ(findWith(c.option), QString::fromUtf8(c.says));
        EXPECT_FALSE(w.searching());
        EXPECT_EQ(w.LbFindResult->count(), 0);
    }
    find->hide();

    QListWidgetItem *table = w.LbTableName->item(0);
    testkit::doubleClick(w.LbTableName->viewport(), w.LbTableName->visualItemRect(table).center());
    ASSERT_EQ(w.TNB->tabText(0), table->text());
    EXPECT_EQ(click(w.closeButton), QString());
    EXPECT_EQ(w.TNB->tabText(0), QStringLiteral("表名..."));
    EXPECT_EQ(click(w.closeButton), QStringLiteral("没有打开的库表"));
}

TEST(DatabaseSearchWindow, ScopesJumpAndStop)
{
    testkit::ScriptedDialogsGuard dialogs;
    Samples s;
    const auto before = checksums({s.sqliteDir});
    TfrmQueryDatabase w;
    w.show();
    ASSERT_TRUE(w.setSource(s.sqlite(), false));
    ASSERT_GT(w.LbTableName->count(), 0);

    // 在打开的库表中查找 with no table open starts nothing
    w.findData()->CBFindData->setEditText(kValue);
    w.findData()->FindClick();
    EXPECT_FALSE(w.searching());
    EXPECT_EQ(w.LbFindResult->count(), 0);

    w.findData()->CBFindData->setEditText("");
    w.findData()->FindClick();
    EXPECT_EQ(dialogs->last(), QStringLiteral("请填写查找数据！"));

    const QMap<QString, qint64> want = sqlCounts(s.sqliteDir + "/books.db", kValue);
    auto itemOf = [&](const QString &name) { return w.LbTableName->findItems(name, Qt::MatchFixedString).value(0); };
    ASSERT_NE(itemOf("KMK"), nullptr);
    itemOf("KMK")->setSelected(true);
    w.startSearch(kValue, 1);  // the selected table
    waitForSearch(w);
    EXPECT_EQ(w.LbFindResult->count(), want.value("KMK"));

    w.startSearch(kValue, 2);  // every table
    waitForSearch(w);
    qint64 all = 0;
    for (qint64 n : want)
        all += n;
    EXPECT_EQ(w.LbFindResult->count(), all);
    EXPECT_TRUE(w.findButton->isEnabled());

    // a hit of a table not open opens it at the row and field
    w.LbFindResult->setCurrentRow(w.LbFindResult->count() - 1);
    w.LbFindResultDblClick();
    const auto hit = dbsearch::parseHitLine(w.LbFindResult->currentItem()->text());
    EXPECT_EQ(w.TNB->tabText(w.TNB->currentIndex()), hit.table);
    const QModelIndex at = w.currentGrid()->currentIndex();
    EXPECT_EQ(at.row() + 1, hit.row);
    EXPECT_EQ(w.currentGrid()->model()->headerData(at.column(), Qt::Horizontal).toString(), hit.field);
    EXPECT_TRUE(at.data().toString().contains(kValue));
    QApplication::processEvents();
    const QString shots = qEnvironmentVariable("AD_BINARY_DIR", QDir::tempPath()) + "/screenshots";
    QDir().mkpath(shots);
    w.grab().save(shots + "/database_search.png");

    // 在打开的库表中查找 now searches that tab only
    w.startSearch(kValue, 0);
    waitForSearch(w);
    EXPECT_EQ(w.LbFindResult->count(), want.value(hit.table.toUpper()));

    // closing the tab, a hit reopens it
    w.CloseTableClick();
    EXPECT_EQ(w.TNB->tabText(0), QStringLiteral("表名..."));
    w.LbFindResult->setCurrentRow(0);
    w.LbFindResultDblClick();
    EXPECT_EQ(w.TNB->tabText(0), hit.table);

    // a table that cannot be read ends the search naming it; the commands come back
    w.LbTableName->addItem("GONE");
    w.LbTableName->clearSelection();
    w.LbTableName->item(w.LbTableName->count() - 1)->setSelected(true);
    w.startSearch(kValue, 1);
    waitForSearch(w);
    EXPECT_TRUE(dialogs->last().contains("GONE")) << dialogs->last().toStdString();
    EXPECT_TRUE(w.findButton->isEnabled());
    w.close();
    EXPECT_EQ(checksums({s.sqliteDir}), before);
}

TEST(DatabaseSearch, AdtoolSearchesTheProjectTemplateSource)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    Samples s;
    const QString key = QStringLiteral("样本公司202301202312");
    ASSERT_TRUE(QFile::copy(s.install.dataPath() + "SOURCE.db", s.install.dataPath() + key + ".db"));
    auto run = [&](const QStringList &args) {
        return testkit::runAdtool(QStringList{"--home", s.install.root(), "dbsearch", "--project", key, "--template",
                                              import::delivered::Sqlite, "--source", s.sqliteDir + "/books.db"} +
                                  args);
    };
    testkit::ToolRun r = run({kValue, "--tables", "kmk"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.out.trimmed().split('\n');
    EXPECT_EQ(lines.size(), sqlCounts(s.sqliteDir + "/books.db", kValue).value("KMK"));
    EXPECT_TRUE(lines.value(0).startsWith("KMK\t")) << r.out.toStdString();
    EXPECT_TRUE(lines.value(0).section('\t', 3).contains(kValue));
    r = run({"--list"});
    EXPECT_TRUE(r.out.split('\n').contains("PZK")) << r.out.toStdString();
    EXPECT_EQ(run({kValue, "--tables", "NONE"}).code, 2);
}

// A table found damaged below the rows first shown (a memo pointing past
// its file at record 600) keeps the rows read and says why, naming the
// file, when the user scrolls down to it: the window goes on.
TEST(DatabaseSearchWindow, ATableRefusedWhileScrollingKeepsItsRowsAndSaysWhy)
{
    testkit::ScriptedDialogsGuard dialogs;
    QTemporaryDir dir;
    {
        DBFHandle h = DBFCreateEx(QFile::encodeName(dir.path() + "/BZ.dbf").constData(), "LDID/122");
        DBFAddField(h, "KMBH", FTString, 6, 0);
        DBFAddNativeFieldType(h, "BZ", 'M', 10, 0);
        for (int i = 0; i < 700; ++i) {
            DBFWriteStringAttribute(h, i, 0, QByteArray::number(100000 + i).constData());
            DBFWriteAttributeDirectly(h, i, 1, const_cast<char *>(i == 599 ? "        99" : "         1"));
        }
        DBFClose(h);
        QFile dbt(dir.path() + "/BZ.DBT");
        ASSERT_TRUE(dbt.open(QIODevice::WriteOnly));
        dbt.write(QByteArray(512, '\0') + QByteArray("memo\x1A\x1A").leftJustified(512, '\0'));
    }
    TfrmQueryDatabase w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    import::DataSourceSettings settings;
    settings.type = import::kinds::Folder;
    settings.path = dir.path();
    ASSERT_TRUE(w.setSource(dbsearch::sourceOf(settings, {}, {}), false));
    QListWidgetItem *table = w.LbTableName->findItems("BZ", Qt::MatchFixedString).value(0);
    ASSERT_NE(table, nullptr);
    const QRect at = w.LbTableName->visualItemRect(table);
    testkit::doubleClick(w.LbTableName->viewport(), at.center());
    QTableView *grid = w.currentGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->model()->rowCount() > 0; }, 10000));
    grid->setFocus();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
    const qsizetype shown = dialogs->shown.size();
    for (int i = 0; i < 20 && dialogs->shown.size() == shown; ++i) {
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QTest::qWait(0);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs->shown.size() > shown; }, 10000));
    EXPECT_TRUE(dialogs->last().contains(QStringLiteral("文件 BZ.DBT 第600条记录的备注（字段 BZ）指向文件之外")))
        << dialogs->last().toStdString();
    EXPECT_EQ(grid->model()->rowCount(), 599);
    EXPECT_EQ(grid->model()->index(598, 1).data().toString(), "memo");
    EXPECT_TRUE(w.isVisible());
}
