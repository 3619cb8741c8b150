// Every model class that shows rows of the project, and the tables its watch
// follows once it has read. A model class of the sources that this table
// does not name fails the test: a new grid cannot be left unwatched unseen.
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
