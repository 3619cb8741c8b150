#include "platform/db/query_model.h"

#include <QCoreApplication>
#include <QTableView>
#include <gtest/gtest.h>

using namespace ad::db;

namespace {

DatabasePtr bigTable(int rows)
{
    auto db = Database::openMemory();
    db->exec("CREATE TABLE PZK (N INTEGER, JE REAL, ZY TEXT)");
    Transaction tx(*db);
    Statement ins = db->prepare("INSERT INTO PZK VALUES (?, ?, ?)");
    for (int i = 0; i < rows; ++i) {
        ins.bindAll({i, i * 0.1, QStringLiteral("摘要%1").arg(i)});
        ins.run();
    }
    tx.commit();
    return db;
}

} // namespace

TEST(QueryModel, OpensWithOneBatchAndFetchesAsTheViewAsks)
{
    auto db = bigTable(2000);
    QueryModel model;
    model.setQuery(db, "SELECT N, JE, ZY FROM PZK ORDER BY N");
    EXPECT_EQ(model.rowCount(), QueryModel::BatchSize);
    EXPECT_TRUE(model.canFetchMore());
    EXPECT_EQ(model.columnNames(), (QStringList{"N", "JE", "ZY"}));
    model.fetchMore();
    EXPECT_EQ(model.rowCount(), 2 * QueryModel::BatchSize);
    EXPECT_EQ(model.data(model.index(3, 1)).toString(), "0.30000000000000004");
    EXPECT_EQ(model.data(model.index(3, 2)).toString(), "摘要3");
    model.fetchAll();
    EXPECT_EQ(model.rowCount(), 2000);
    EXPECT_FALSE(model.canFetchMore());
}

TEST(QueryModel, JetStatementsAndRefresh)
{
    auto db = bigTable(3);
    QueryModel model;
    model.setQuery(db, "SELECT TOP 2 ZY & '-' & N AS T FROM PZK WHERE ZY LIKE '摘要?' ORDER BY N DESC", {}, true);
    model.fetchAll();
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.value(0, 0).toString(), "摘要2-2");
    db->execute("INSERT INTO PZK VALUES (9, 0, '摘要9')");
    model.refresh();
    EXPECT_EQ(model.value(0, 0).toString(), "摘要9-9");
}

TEST(QueryModel, ABadStatementReportsAndLeavesAnEmptyModel)
{
    auto db = bigTable(1);
    QueryModel model;
    EXPECT_THROW(model.setQuery(db, "SELECT nosuch FROM PZK"), DbError);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.canFetchMore());
}

TEST(QueryModel, ATableViewPullsRowsAsItScrolls)
{
    auto db = bigTable(5000);
    QueryModel model;
    model.setQuery(db, "SELECT * FROM PZK");
    QTableView view;
    view.resize(400, 300);
    view.setModel(&model);
    view.show();
    const int before = model.rowCount();
    view.scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_GT(model.rowCount(), before);
    EXPECT_LT(model.rowCount(), 5000);
}
