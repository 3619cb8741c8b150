// Every model class that shows rows of the project, and the tables its watch
// follows once it has read. A model class of the sources that this table
// does not name fails the test: a new grid cannot be left unwatched unseen.
#include "app/data_changed_line.h"
#include "books/ledger_tabs.h"
#include "platform/db/query_model.h"
#include "platform/db/table_generation.h"
#include "platform/db/table_watch.h"
#include "reports/simple_statement_window.h"
#include "reports/table_rows_model.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

using namespace ad;

namespace {

// A model of the project's rows, made to read them as its window does.
struct Watched {
    const char *className;
    QStringList tables;  // what its watch follows
    // Makes the model on `db`, reads, and hands back what it watches.
    std::function<std::shared_ptr<QObject>(db::Database &, db::DatabasePtr, QStringList &)> read;
};

// Model classes that show no rows of the project, and why.
struct Unwatched {
    const char *className;
    const char *why;
};

template <class Model>
std::shared_ptr<QObject> readQuery(db::DatabasePtr db, const QString &sql, QStringList &tables)
{
    auto model = std::make_shared<Model>();
    model->setQuery(db, sql);
    tables = model->watchedTables();
    return model;
}

const Watched watched[] = {
    {"QueryModel", {"PZK"},
     [](db::Database &, db::DatabasePtr db, QStringList &t) {
         return readQuery<db::QueryModel>(db, "SELECT PZRQ, JFJE FROM PZK ORDER BY JFJE", t);
     }},
    {"MoneyModel", {"MXZ"},
     [](db::Database &, db::DatabasePtr db, QStringList &t) {
         return readQuery<books::MoneyModel>(db, "SELECT KMBH, JFJE FROM MXZ", t);
     }},
    {"TableRowsModel", {"ztzfl"},
     [](db::Database &d, db::DatabasePtr, QStringList &t) {
         auto model = std::make_shared<reports::TableRowsModel>(d);
         model->setSource("ztzfl", {{"kmbh", "科目编号", true}, {"jf", "借调整", true, true}},
                          "ztzfl WHERE yn = ?1 ORDER BY bh", {QStringLiteral("调整")});
         t = model->watchedTables();
         return model;
     }},
    {"WatchedItemModel", {"KMYE"},
     [](db::Database &d, db::DatabasePtr, QStringList &t) {
         auto model = std::make_shared<db::WatchedItemModel>();
         model->readBy(d, {"SELECT KMBH, NCJFYE FROM KMYE ORDER BY KMBH"});
         t = model->watchedTables();
         return model;
     }},
    {"SimpleStatementModel", {"FLZ"},
     [](db::Database &d, db::DatabasePtr, QStringList &t) {
         auto model = std::make_shared<reports::SimpleStatementModel>(1);
         model->figuresRead(d);
         t = model->watchedTables();
         return model;
     }},
};

const Unwatched unwatched[] = {
    {"SheetModel", "the cells of a working paper's workbook file"},
    {"FieldSettingsModel", "the field settings its modal dialog itself edits"},
    {"ClientTableModel", "the client's exported files, before they are converted"},
    {"CursorModel", "a client database searched in place, not the project"},
    // Proxies: the grid looks through them to the model that reads.
    {"FormulaRows", "a proxy"},
    {"AccountRows", "a proxy"},
    {"JudgedLinesModel", "a proxy"},
    {"EditingProxy", "a proxy"},
    {"ZeroAsEmpty", "a proxy"},
    {"MarkerRows", "a proxy"},
};

// Windows that show what a run of theirs computed from the books (into a
// work table it then reads): each watches the tables the run read, so a
// change beside says "…本表仍显示打开时读取的数据…" on its line.
const char *const computedWindows[] = {
    "TWkmyef",        // 科目余额方向检查, both pages
    "TWkmbdf",        // 科目变动
    "TWyhckf",        // 开户行倒帐
    "TWFzfmf",        // 科目比照分析
    "Tzwlzf1",        // 往来分析 (the unit lines its job window reads)
    "Tzxmhzf1",       // 汇总分析's report
    "Tquxiangf",      // 金额构成分析
    "Tzzbfxf2",       // 图形分析's data
    "TWhzzbjc",       // 坏帐准备
    "Tzflzscf1",      // 平衡检查 (分类帐审查)
    "Tzfindf2",       // a sample drawn by the query (PPS and the others)
};

// Analysis windows that need no such watch, and why.
const Unwatched uncomputedWindows[] = {
    {"AccountToolWindow", "the base of the account tools, no window of its own"},
    {"Twfuzhif", "负值分析's grid reads the ledger itself: its query's watch says"},
    {"Tzccpf1", "产成品's grid reads the ledger's table itself: its query's watch says"},
    {"TLCHF", "存货计算 computes from the entries its own grids edit and re-reads them"},
    {"Tdklxf", "贷款利息 computes from the entries its own grids edit and re-reads them"},
    {"Tlgdzcf", "固定资产 computes from the entries its own grids edit and re-reads them"},
};

// Every class of the sources derived from a Qt item model, with the files
// that make a plain QStandardItemModel (rows no watch follows).
struct Found {
    QSet<QString> classes;
    QStringList plainItemModels;
};

Found scanSources()
{
    Found out;
    static const QRegularExpression model(
        QStringLiteral(R"(class\s+(\w+)\s*(?:final\s*)?:\s*public\s+(?:\w+::)*(\w*Model)\b)"));
    for (const char *folder : {"/src", "/tools"}) {
        QDirIterator it(QStringLiteral(AD_SOURCE_DIR) + folder, {"*.h", "*.cpp"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith("_test.cpp") || path.endsWith("_fixture.h"))
                continue;
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(f.readAll());
            for (auto m = model.globalMatch(text); m.hasNext();)
                out.classes.insert(m.next().captured(1));
            if (text.contains(QLatin1String("new QStandardItemModel")))
                out.plainItemModels << path;
        }
    }
    return out;
}

// The analysis windows of the sources, and the classes whose members watch
// a run's tables (ComputingFor, watchRunSources).
struct FoundWindows {
    QSet<QString> analysis;
    QSet<QString> watching;
};

FoundWindows scanWindows()
{
    FoundWindows out;
    static const QRegularExpression derived(QStringLiteral(
        R"(class\s+(\w+)\s*(?:final\s*)?:\s*public\s+(?:\w+::)*(?:AnalysisWindow|AccountToolWindow)\b)"));
    // A definition of a member starts its line (the sources' style).
    static const QRegularExpression member(QStringLiteral(R"(^(?=\S)[\w:<>*& ]*?\b(\w+)::~?\w+\()"),
                                           QRegularExpression::MultilineOption);
    static const QRegularExpression watch(QStringLiteral(R"(\bComputingFor\s+\w+\(|\bwatchRunSources\()"));
    static const QRegularExpression comment(QStringLiteral(R"(^\s*//.*$)"), QRegularExpression::MultilineOption);
    QDirIterator it(QStringLiteral(AD_SOURCE_DIR) + "/src", {"*.h", "*.cpp"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith("_test.cpp") || path.contains("/app/"))
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll()).remove(comment);
        for (auto m = derived.globalMatch(text); m.hasNext();)
            out.analysis.insert(m.next().captured(1));
        for (auto w = watch.globalMatch(text); w.hasNext();) {
            const int at = int(w.next().capturedStart());
            QString owner;
            for (auto m = member.globalMatch(text.left(at)); m.hasNext();)
                owner = m.next().captured(1);
            out.watching.insert(owner.isEmpty() ? path : owner);
        }
    }
    return out;
}

class BooksModels : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("project.db");
        db = db::Database::open(path, db::Database::Mode::Create);
        db::trackTableGenerations(*db);
        for (const char *sql : {"CREATE TABLE PZK (PZRQ TEXT, PZBH TEXT, ZY TEXT, JFJE REAL, DFJE REAL)",
                                "CREATE TABLE MXZ (KMBH TEXT, JFJE REAL)",
                                "CREATE TABLE FLZ (KMBH TEXT, YF TEXT, JFFSE REAL)",
                                "CREATE TABLE KMYE (KMBH TEXT, NCJFYE REAL)",
                                "CREATE TABLE ztzfl (bh INTEGER, kmbh TEXT, jf REAL, yn TEXT)",
                                "INSERT INTO PZK VALUES ('20230105', '1', '收款', 10, 0)",
                                "INSERT INTO MXZ VALUES ('1002', 10)", "INSERT INTO FLZ VALUES ('1002', '01', 10)",
                                "INSERT INTO KMYE VALUES ('1002', 5)",
                                "INSERT INTO ztzfl VALUES (1, '1002', 3, '调整')"})
            db->exec(sql);
    }
    // A write of another process: the same file through its own connection.
    void writeBeside(const QString &table)
    {
        auto other = db::Database::open(path);
        other->exec("UPDATE " + table + " SET rowid = rowid");
    }
    // The look each watch makes while the program is idle, made now.
    static void lookNow(QObject *model)
    {
        if (auto *query = qobject_cast<db::QueryModel *>(model))
            query->lookForChanges();
        for (db::TableWatch *watch : model->findChildren<db::TableWatch *>())
            watch->look();
    }

    QTemporaryDir dir;
    QString path;
    db::DatabasePtr db;
};

} // namespace

TEST_F(BooksModels, EveryModelClassOfTheSourcesIsNamedHere)
{
    const Found found = scanSources();
    QSet<QString> named;
    for (const Watched &w : watched)
        named.insert(w.className);
    for (const Unwatched &u : unwatched)
        named.insert(u.className);
    for (const QString &c : found.classes)
        EXPECT_TRUE(named.contains(c)) << c.toStdString()
                                       << ": a model class no test names; watch its tables or say why it needs none";
    for (const QString &c : named)
        EXPECT_TRUE(found.classes.contains(c)) << c.toStdString() << " is no longer in the sources";
    EXPECT_EQ(found.plainItemModels, QStringList()) << "rows in a plain QStandardItemModel are watched by nothing";
}

// Each model watches the tables it read, says once when another process
// wrote one of them, and hears nothing of writes to other tables.
TEST_F(BooksModels, EachWatchesTheTablesItReadAndHearsTheirWrites)
{
    for (const Watched &w : watched) {
        SCOPED_TRACE(w.className);
        QStringList tables;
        std::shared_ptr<QObject> model = w.read(*db, db, tables);
        EXPECT_EQ(tables, w.tables);
        QSignalSpy said(model.get(), SIGNAL(booksChanged(QString)));
        const QString other = w.tables.contains("PZK") ? QStringLiteral("KMYE") : QStringLiteral("PZK");
        writeBeside(other);
        lookNow(model.get());
        EXPECT_EQ(said.count(), 0) << "a write to " << other.toStdString();
        writeBeside(w.tables.value(0));
        lookNow(model.get());
        lookNow(model.get());
        ASSERT_EQ(said.count(), 1);
        EXPECT_FALSE(said.at(0).at(0).toString().isEmpty());
    }
}

// The rows a window wrote itself (an edit in its grid) are what it shows:
// no notice, while a write of another process after it still is one.
TEST_F(BooksModels, AnEditInTheGridIsNoChangeUnderIt)
{
    reports::TableRowsModel model(*db);
    model.setSource("ztzfl", {{"kmbh", "科目编号", true}, {"jf", "借调整", true, true}},
                    "ztzfl WHERE yn = ?1 ORDER BY bh", {QStringLiteral("调整")});
    QSignalSpy said(&model, SIGNAL(booksChanged(QString)));
    ASSERT_TRUE(model.setData(model.index(0, 1), QStringLiteral("4.5"), Qt::EditRole));
    lookNow(&model);
    EXPECT_EQ(said.count(), 0);
    writeBeside("ztzfl");
    lookNow(&model);
    ASSERT_EQ(said.count(), 1);
    EXPECT_EQ(said.at(0).at(0).toString(), db::QueryModel::keptNotice());
    // Read again: the notice is taken back.
    model.reload();
    ASSERT_EQ(said.count(), 2);
    EXPECT_EQ(said.at(1).at(0).toString(), QString());
}

// A result read inside the transaction that wrote its table (a sampling run,
// an analysis) shows the data as committed: no notice when it commits, one
// when it rolls back.
TEST_F(BooksModels, AResultReadInTheTransactionThatWroteItIsCurrent)
{
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "rolled back");
        db::QueryModel model;
        QSignalSpy said(&model, SIGNAL(booksChanged(QString)));
        {
            db::Transaction tx(*db);
            db->exec("INSERT INTO PZK VALUES ('20230106', '2', '付款', 0, 4)");
            model.setQuery(db, "SELECT PZBH, ZY FROM PZK ORDER BY PZBH");
            model.fetchAll();
            if (commit)
                tx.commit();
        }
        model.lookForChanges();
        EXPECT_EQ(said.count(), commit ? 0 : 1);
    }
}

// Every analysis window either watches what its run read or says why it
// needs not, and every window that watches is named: a new tool cannot be
// left saying nothing unseen.
TEST_F(BooksModels, EveryWindowComputingItsFiguresIsNamedHere)
{
    const FoundWindows found = scanWindows();
    QSet<QString> computed, uncomputed;
    for (const char *c : computedWindows)
        computed.insert(QString::fromLatin1(c));
    for (const Unwatched &u : uncomputedWindows)
        uncomputed.insert(QString::fromLatin1(u.className));
    for (const QString &c : found.analysis)
        EXPECT_TRUE(computed.contains(c) || uncomputed.contains(c))
            << c.toStdString() << ": an analysis window no test names; watch what its run reads or say why not";
    for (const QString &c : found.watching)
        EXPECT_TRUE(computed.contains(c)) << c.toStdString() << " watches a run's tables but is not named here";
    for (const QString &c : computed)
        EXPECT_TRUE(found.watching.contains(c)) << c.toStdString() << " no longer watches what its run read";
    for (const QString &c : uncomputed)
        EXPECT_TRUE(found.analysis.contains(c)) << c.toStdString() << " is no longer in the sources";
}

// A run's result: the tables it read (not those it wrote) are watched; a
// write beside to one of them puts the kept notice on the window's line, a
// write to its own work table or to another table does not, and the next
// run takes the notice back.
TEST_F(BooksModels, AComputedResultSaysWhenTheTablesItWasComputedFromChange)
{
    QWidget window;
    const auto run = [&] {
        const app::ComputingFor computing(&window, *db);
        db->exec("DROP TABLE IF EXISTS work1");
        db->exec("CREATE TABLE work1 AS SELECT KMBH, sum(JFJE) AS JF FROM MXZ GROUP BY KMBH");
        db->exec("SELECT * FROM work1");
    };
    run();
    auto *watch = window.findChild<db::TableWatch *>();
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watch->tables(), QStringList{"MXZ"});
    for (const char *table : {"work1", "PZK"}) {
        writeBeside(QString::fromLatin1(table));
        watch->look();
        EXPECT_EQ(app::dataChangedLineText(&window), QString()) << table;
    }
    writeBeside("MXZ");
    watch->look();
    EXPECT_EQ(app::dataChangedLineText(&window), db::QueryModel::keptNotice());
    run();
    EXPECT_EQ(app::dataChangedLineText(&window), QString());
    // A run that failed watches nothing new: the notice of the last stays.
    writeBeside("MXZ");
    watch->look();
    try {
        const app::ComputingFor computing(&window, *db);
        db->exec("SELECT * FROM KMYE");
        throw db::DbError(QStringLiteral("失败"));
    } catch (const db::DbError &) {
    }
    EXPECT_EQ(watch->tables(), QStringList{"MXZ"});
    EXPECT_EQ(app::dataChangedLineText(&window), db::QueryModel::keptNotice());
}
