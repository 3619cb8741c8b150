// The query window on converted and ledgered sample books, driven through
// its widgets: tree, preview, conditions edited by drop and in the list, runs
// into result windows checked against SQL written here; the ledger sections;
// 删除中间库; and adtool conditions, which shares the list's code.
#include "app/app_state.h"
#include "app/column_width_service.h"
#include "app/data_module.h"
#include "books/trial_balance_window.h"
#include "projects/apply_template_set.h"
#include "testkit/flow_test_fixture.h"
#include "platform/db/query_model.h"
#include "platform/ui/data_grid.h"
#include "query/condition_list.h"
#include "query/ledger_tree_cache.h"
#include "query/client_query_style.h"
#include "query/condition_editor.h"
#include "query/condition_grid.h"
#include "query/query_save_dialog.h"
#include "query/query_window.h"
#include "query/result_window.h"
#include "query/sampling_dialogs.h"
#include "testkit/adtool_run.h"
#include "testkit/scripted_dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QMenu>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QDir>
#include <QDialog>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QListWidget>
#include <QMimeData>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace ad;

namespace {

// The converted sample project that the tests share, with one open handle on its database. The
// accounting flow runs in the constructor, so a Books that exists has its books converted and
// ledgered. The database file is named by the project key under the install's data path.
struct Books {
    import::FlowProject project{7};
    db::DatabasePtr db;
    Books()
    {
        // A constructor cannot use the ASSERT macros, which return from a void function, so a
        // failed flow throws with its summary. Nothing below could hold without the converted
        // books, and the database is opened only after the flow has succeeded.
        const import::FlowReport r = import::accountingFlow(project.inputs()).run();
        if (!r.succeeded())
            throw std::runtime_error(r.summary().toStdString());
        db = db::Database::open(project.install.dataPath() + project.key + ".db");
    }
    testkit::ToolRun adtool(const QStringList &args)
    {
        // The home argument goes before the caller's own, so the tool works on the same install as
        // db. What it writes, such as new conditions or an intermediate table, can then be read
        // back through this handle.
        return testkit::runAdtool(QStringList{"--home", project.install.root()} + args);
    }
};

Books &books()
{
    // Built on the first call and kept until the process ends, so the flow runs once however many
    // tests ask for it. The price is shared data: rows one test leaves are seen by the next, which
    // is why tests clear the conditions of their target before they count them.
    static Books b;
    return b;
}

// Opens the project as the project tree does and the query window as the
// toolbar's 查询 does.
class QueryWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // openQueryWindow takes no arguments, so the data module and the application state must
        // name the project before it is called. The work path must exist as well, because the
        // ledger tree caches are written there.
        Books &b = books();
        app::dataModule().zselectdatabase(b.project.install.dataPath() + b.project.key + ".MDB");
        app::state().projectOpen = true;
        app::state().xmmcnd = QStringLiteral("样本公司-") + QString::number(b.project.options.year);
        app::state().workpath = b.project.install.workPath() + b.project.key + "/";
        ASSERT_TRUE(QDir().mkpath(app::state().workpath));
        window = query::openQueryWindow();
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        // Result windows are top-level widgets of their own and do not go with the query window,
        // so both kinds are deleted here. A leftover result would be counted by results() in the
        // next test, where the expected number starts from none.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<query::Tzfindf2 *>(w) || qobject_cast<query::Tzfindf1 *>(w))
                delete w;
    }

    // Finds a node below a section by its whole text or by the part before a hyphen. For the
    // prefix 1002 a text beginning "1002-" matches, while one beginning "100201-" does not, so a
    // parent account is not mistaken for its child. Returns null when the section or the node is
    // absent, which one test uses to show that a deletion reached the tree.
    QTreeWidgetItem *node(const QString &section, const QString &prefix)
    {
        // The ledger sections join the tree once their caches are built beside it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->buildsTrees(); }, 60000)) << "the ledger trees never came";
        // Without the recursive flag findItems looks at the top level only, which is where the
        // sections are.
        QList<QTreeWidgetItem *> found = window->TreeView1->findItems(section, Qt::MatchExactly);
        if (found.isEmpty())
            return nullptr;
        QList<QTreeWidgetItem *> stack = {found.first()};
        while (!stack.isEmpty()) {
            // Taken from the front and filled at the back, the list works as a queue: the search
            // goes level by level and returns the match nearest the section.
            QTreeWidgetItem *item = stack.takeFirst();
            // The section itself is the first item examined; the test for a parent keeps it from
            // being returned when its own text happens to match.
            if (item->parent() && (item->text(0) == prefix || item->text(0).startsWith(prefix + "-")))
                return item;
            for (int i = 0; i < item->childCount(); ++i)
                stack << item->child(i);
        }
        return nullptr;
    }
    void pick(QTreeWidgetItem *item)
    {
        // A failed ASSERT here leaves pick only, not the calling test, so the checks after it
        // still run against the old selection and may fail as well.
        ASSERT_NE(item, nullptr);
        // Setting the current item does not emit itemClicked, so the signal is sent by hand. The
        // order is that of a real click: the item is already current when the handler asks for the
        // target.
        window->TreeView1->setCurrentItem(item);
        emit window->TreeView1->itemClicked(item, 0);
    }
    // Drags a field of the palette onto a cell of the condition list.
    void drop(const QString &field, int row, int column)
    {
        QListWidget *fields = window->DBGridEh3;
        QList<QListWidgetItem *> items = fields->findItems(field, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << field.toStdString();
        // The model makes the same data a real drag of this field would carry, so the format is
        // not repeated in the test. The caller owns it and deletes it after the last event.
        QMimeData *data = fields->model()->mimeData({fields->indexFromItem(items.first())});
        QWidget *viewport = window->DBGridEh2->viewport();
        // A negative row means below the rows: three pixels above the bottom edge of the viewport,
        // which is free while the list is short. Otherwise the point is the middle of the cell, so
        // the column under it decides between inserting and appending.
        const QPoint at = row < 0 ? QPoint(5, viewport->height() - 3)
                                  : window->DBGridEh2->visualRect(window->DBGridEh2->model()->index(row, column)).center();
        // Enter, move and drop follow each other as in a real drag, since a view decides on the
        // first two whether it takes the drop. sendEvent returns after the handler has run, so
        // callers can count rows at once.
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QDropEvent dropped(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &dropped);
        delete data;
    }
    void edit(int row, int column, const QString &text)
    {
        // Changing the item's text raises the table's change notification, as finishing an edit in
        // the cell does; the tests then read the stored rows to see that the change was written.
        // Column 3 holds the comparison word and column 4 the value.
        window->DBGridEh2->item(row, column)->setText(text);
    }
    static int allRows(db::QueryModel *m)
    {
        // The model loads its rows in portions and rowCount tells only those loaded so far.
        // Fetching to the end gives the true count, and it also makes every row readable for
        // callers that loop over the values afterwards.
        while (m->canFetchMore())
            m->fetchMore();
        return m->rowCount();
    }
    QList<query::Tzfindf2 *> results()
    {
        QList<query::Tzfindf2 *> out;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *r = qobject_cast<query::Tzfindf2 *>(w))
                out << r;
        return out;
    }

    query::Tzfindf1 *window = nullptr;
    testkit::ScriptedDialogsGuard dialogs;
};

TEST_F(QueryWindowTest, DroppedFieldsAndEditedConditionsRunIntoAResult)
{
    db::Database &db = *books().db;
    const QString pzk = QStringLiteral("凭证库");
    query::clearConditions(db, pzk, 0);
    // The section's caption is read from the dictionary by the target's name, so the test does not
    // depend on how the section is called.
    pick(node(db.scalar("SELECT klxname FROM zfind1v2 WHERE knamec = ?1", {pzk}).toString(), pzk));
    EXPECT_EQ(window->targetName(), pzk);
    // The preview of an ordinary target stops at 500 rows. With 1200 vouchers lines in the table
    // 500 are expected, with 300 all 300.
    EXPECT_EQ(allRows(window->Query1),
              std::min<qint64>(500, db.scalar("SELECT COUNT(*) FROM PZK").toLongLong()));
    EXPECT_EQ(window->DBGridEh2->rowCount(), 0);

    // Onto an empty list: appended as row 1.
    drop(QStringLiteral("科目编码"), -1, 0);
    ASSERT_EQ(window->DBGridEh2->rowCount(), 1);
    edit(0, 3, QStringLiteral("象"));
    edit(0, 4, "1002");
    // Onto the first column of row 1: inserted before it.
    drop(QStringLiteral("借方金额"), 0, 0);
    ASSERT_EQ(window->DBGridEh2->rowCount(), 2);
    // The insertion moved the 科目编码 row to index 1, so row 0 now means the newly dropped 借方金额 row.
    edit(0, 3, ">");
    edit(0, 4, "1000");
    // Onto another column: appended.
    drop(QStringLiteral("摘要"), 0, 4);

    const QVector<query::ConditionRow> rows = query::conditionRows(db, pzk, 0);
    ASSERT_EQ(rows.size(), 3);
    // Read from the database, not from the widget, so both the order and the edits are shown to be
    // stored. The field dropped second comes first because it fell on the first column.
    EXPECT_EQ((QStringList{rows[0].zdnamec, rows[0].zdtj, rows[0].zdtjvalue}),
              (QStringList{QStringLiteral("借方金额"), ">", "1000"}));
    EXPECT_EQ((QStringList{rows[1].zdnamec, rows[1].zdtj, rows[1].zdtjvalue}),
              (QStringList{QStringLiteral("科目编码"), QStringLiteral("象"), "1002"}));
    EXPECT_EQ(rows[2].zdnamec, QStringLiteral("摘要"));
    // Inserting before row 1 shifted the older row to 2, and the appended one took 3: the numbers
    // stay consecutive from 1.
    EXPECT_EQ((QList<int>{rows[0].bh, rows[1].bh, rows[2].bh}), (QList<int>{1, 2, 3}));

    // The row without operator is no condition; the run equals plain SQL.
    window->BitBtn2->click();
    ASSERT_EQ(results().size(), 1);
    query::Tzfindf2 *result = results().first();
    // The same question in SQL written by hand. 象 with the value 1002 means that the code begins
    // with it, hence the comparison of the first four characters, and the 摘要 row adds nothing
    // because it has no comparison word.
    const auto expected = db.rows("SELECT COUNT(*), TOTAL(JFJE) FROM PZK WHERE JFJE > 1000 AND substr(KMBH, 1, 4) = '1002'")
                              .first();
    // Without this an empty selection on both sides would pass as equal and prove nothing.
    ASSERT_GT(expected[0].toLongLong(), 0);
    ASSERT_EQ(allRows(result->Query1), expected[0].toLongLong()) << result->runSql().toStdString();
    const int jfje = result->Query1->columnIndex("JFJE");
    // The sum guards against a result with the right number of wrong rows. It relies on allRows
    // having loaded the whole result just above; the tolerance of half a cent absorbs
    // floating-point addition.
    double total = 0;
    for (int r = 0; r < result->Query1->rowCount(); ++r)
        total += result->Query1->value(r, jfje).toDouble();
    EXPECT_NEAR(total, expected[1].toDouble(), 0.005);

    // An and/or box cleared writes "or"; 全清条件 empties the list.
    window->DBGridEh2->item(0, 0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(query::conditionRows(db, pzk, 0).first().andor, "or");
    window->N6Click();
    EXPECT_EQ(window->DBGridEh2->rowCount(), 0);
    EXPECT_TRUE(query::conditionRows(db, pzk, 0).isEmpty());
}

// The four sampling items of the condition menu: each answers its dialog and
// rewrites the current row with the kind word and the dialog's parameters;
// an abandoned PPS leaves the row alone.
// 最佳列宽 hides the fields of a table that is empty at the time; once the
// table has rows the 字段设置 list still offers every field, and a tick
// shows it in the preview.
TEST_F(QueryWindowTest, FieldsHiddenWhileTheTableWasEmptyAreTickedBackOnceItHasRows)
{
    db::Database &db = *books().db;
    const QString entries = QStringLiteral("审计分录明细");
    // As registering the project with a paper set does.
    projects::registerAdjustmentTables(db);
    // The adjustment tables were registered after the window had been opened, so the tree is
    // filled again to get their nodes.
    window->treeshow();
    // The width job must meet an empty table, otherwise it would not hide the fields and the rest
    // of the test would have no starting point.
    ASSERT_EQ(db.scalar("SELECT COUNT(*) FROM ztzflk2").toLongLong(), 0);
    // The job changes the whole dictionary, which the other tests read.
    db.exec("DROP TABLE IF EXISTS temp.dictionary_before");
    // A temporary table belongs to this connection alone, so it leaves no trace in the project
    // file; Restore therefore has to work through the same connection.
    db.exec("CREATE TEMP TABLE dictionary_before AS SELECT * FROM zfind2v2");
    // Puts the dictionary back from its destructor, so this also happens when an ASSERT leaves the
    // test early. It empties ztzflk2 too, which brings back the state checked just above.
    struct Restore {
        db::Database &db;
        ~Restore()
        {
            db.exec("DELETE FROM ztzflk2");
            db.exec("DELETE FROM zfind2v2");
            db.exec("INSERT INTO zfind2v2 SELECT * FROM temp.dictionary_before");
            db.exec("DROP TABLE temp.dictionary_before");
        }
    } restore{db};
    app::runWidthJob(db, app::WidthTask::Widths);
    // Joins the shown flags of the target's fields into one string in the order of zdbh, so a
    // single comparison tells which field changed. The inner query sorts, and the outer one only
    // concatenates.
    auto shown = [&] {
        return db.scalar("SELECT group_concat(showyn, '') FROM (SELECT showyn FROM zfind2v2 WHERE knamec = ?1 "
                         "AND klx = 5 ORDER BY zdbh)",
                         {entries}).toString();
    };
    ASSERT_EQ(shown(), QString(9, QChar(u'否')));
    // The row arrives after the job has hidden the fields; from here on the table has data while
    // the dictionary still hides every column.
    db.exec("INSERT INTO ztzflk2 (bh, kmbh, kmmc, jf, df) VALUES (1, '1002', '银行存款', 500, 0)");

    pick(node(QStringLiteral("审计调整库"), entries));
    QListWidget *fields = window->DBGridEh3;
    // The palette lists the fields from the dictionary whatever their flag, nine of them, while
    // the preview selects the shown ones and so has no column at all. A palette filled from the
    // preview would be empty here and leave nothing to tick.
    ASSERT_EQ(fields->count(), 9);
    for (int i = 0; i < fields->count(); ++i)
        EXPECT_EQ(fields->item(i)->checkState(), Qt::Unchecked) << i;
    EXPECT_EQ(window->Query1->columnCount(), 0);

    const QList<QListWidgetItem *> code = fields->findItems(QStringLiteral("科目编号"), Qt::MatchExactly);
    ASSERT_EQ(code.size(), 1);
    // The tick has to do two things before the next lines run: store the flag and run the preview
    // again.
    code.first()->setCheckState(Qt::Checked);
    // 科目编号 is second in zdbh order, so the second flag alone turns to 是 and the other eight stay
    // as the job left them.
    EXPECT_EQ(shown(), QStringLiteral("否是否否否否否否否"));
    ASSERT_EQ(window->Query1->columnCount(), 1);
    ASSERT_EQ(window->Query1->rowCount(), 1);
    EXPECT_EQ(window->Query1->value(0, 0).toString(), "1002");
}

// The cases run in order on one condition list and build on each other: the abandoned dialog is
// checked against the text the first case wrote. The rows are read back after each case, both from
// the database and from the list.
TEST_F(QueryWindowTest, SamplingItemsPutTheirDialogsParametersOnTheCurrentRow)
{
    db::Database &db = *books().db;
    const QString pzk = QStringLiteral("凭证库");
    query::clearConditions(db, pzk, 0);
    pick(node(db.scalar("SELECT klxname FROM zfind1v2 WHERE knamec = ?1", {pzk}).toString(), pzk));
    drop(QStringLiteral("科目编码"), -1, 0);
    drop(QStringLiteral("借方金额"), -1, 0);
    ASSERT_EQ(window->DBGridEh2->rowCount(), 2);

    // The column behind 借方金额 is looked up in the dictionary, as it is needed for counting in SQL.
    const QString jfje =
        db.scalar("SELECT zdnamee FROM zfind2v2 WHERE knamec = ?1 AND klx = 0 AND zdnamec = ?2",
                  {pzk, QStringLiteral("借方金额")})
            .toString();
    // The population of the discovery sample: rows whose amount is neither null nor zero. The
    // dialog's text must carry the same number as 总体个数.
    const qint64 n = db.scalar("SELECT COUNT(*) FROM PZK WHERE " + jfje + " IS NOT NULL AND " + jfje + " <> 0")
                         .toLongLong();
    ASSERT_GT(n, 0);
    // The tolerable rate the discovery dialog is expected to start with depends on the population.
    // For n = 7200 it is 0.1, giving 可靠性=95%,允许错误率=0.1%,总体个数=7200; for n = 4999 it would be 0.3,
    // and from 10000 on 0.01.
    const QString firstRate = n < 5000 ? "0.3" : n < 10000 ? "0.1" : "0.01";

    // Presses the first button of the dialog's button box, which the cases use to accept.
    auto ok = [](QDialog *d) { d->findChild<QDialogButtonBox *>()->buttons().first()->click(); };
    struct Case {
        const char *item;
        std::function<void(QDialog *)> answer;
        QString zdtj, zdtjvalue;
    };
    // Each case sets only some of the dialog's inputs; the expected text also contains those left
    // alone. The 停走抽样 case never touches the reliability and still expects 97.5%, so its starting
    // value is tested as well.
    const Case cases[] = {
        {"PPS1",
         [&](QDialog *d) {
             auto *pps = qobject_cast<query::Tzfindf3 *>(d);
             pps->risks()->button(1)->setChecked(true);
             pps->errorSpin()->setValue(3);
             ok(d);
         },
         "PPS", QStringLiteral("风险=5%,误差=3%")},
        // Abandoned: the row keeps the PPS parameters above.
        {"PPS1", [](QDialog *d) { d->reject(); }, "PPS", QStringLiteral("风险=5%,误差=3%")},
        {"N7",
         [&](QDialog *d) {
             auto *attr = qobject_cast<query::TWfindsxcyF *>(d);
             // Choices are made by position: button 2 stands for 90%, row 2 of the expected rates
             // for 1.0% and row 4 of the tolerable rates for 5%. Reordering these lists in the
             // dialog would change the expected text.
             attr->reliabilities()->button(2)->setChecked(true);
             attr->expectedList()->setCurrentRow(2);
             attr->tolerableList()->setCurrentRow(4);
             ok(d);
         },
         QStringLiteral("属性抽样"), QStringLiteral("可靠性=90%,估计错误率=1.0%,允许错误率=5%")},
        {"N8",
         [&](QDialog *d) {
             auto *stop = qobject_cast<query::TWfindtzcyF *>(d);
             stop->tolerableSpin()->setValue(3);
             stop->errorsSpin()->setValue(2);
             ok(d);
         },
         QStringLiteral("停走抽样"), QStringLiteral("可靠性=97.5%,允许错误率=3%,估计错误数=2")},
        {"N9",
         [&](QDialog *d) {
             qobject_cast<query::TWfindfxcyF *>(d)->reliabilitySpin()->setValue(95);
             ok(d);
         },
         QStringLiteral("发现抽样"), QStringLiteral("可靠性=95%,允许错误率=%1%,总体个数=%2").arg(firstRate).arg(n)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        // The menu items act on the current row, and a reload of the list may move it, so row 1,
        // 借方金额, is chosen again for each case.
        window->DBGridEh2->setCurrentCell(1, 2);
        // The menu is filled anew for each case, after the row has been chosen, and the item is
        // found by its object name, not by its caption.
        QMenu menu;
        window->fillConditionMenu(menu);
        QAction *action = menu.findChild<QAction *>(c.item);
        ASSERT_NE(action, nullptr);
        bool answered = false;
        // The dialog blocks inside trigger(), so its answer has to be scheduled beforehand and
        // runs from the dialog's own event loop. If no modal dialog is up yet it tries again after
        // 10 ms. The function refers to itself by reference, which holds because it lives until
        // trigger() has returned.
        std::function<void()> answer = [&] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                answered = true;
                c.answer(d);
            } else {
                QTimer::singleShot(10, answer);
            }
        };
        QTimer::singleShot(0, answer);
        action->trigger();
        EXPECT_TRUE(answered);

        const QVector<query::ConditionRow> rows = query::conditionRows(db, pzk, 0);
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ((QStringList{rows[1].zdnamec, rows[1].zdtj, rows[1].zdtjvalue}),
                  (QStringList{QStringLiteral("借方金额"), c.zdtj, c.zdtjvalue}));
        // The neighbouring row must stay as dropped, without word or value: the parameters go to
        // the current row only.
        EXPECT_TRUE(rows[0].zdtj.isEmpty() && rows[0].zdtjvalue.isEmpty());
        EXPECT_EQ(window->DBGridEh2->item(1, 4)->text(), c.zdtjvalue);  // the list was reloaded
    }
    // The sampling row is removed from the shared database, so that later runs on this target do
    // not meet it.
    query::clearConditions(db, pzk, 0);
}

TEST_F(QueryWindowTest, LedgerLeafPreviewsRunsAndOpensItsVouchersParentsRunNothing)
{
    db::Database &db = *books().db;
    const QString leaf = "100201";
    query::clearConditions(db, leaf, 4);

    pick(node(QStringLiteral("分类明细帐"), leaf));
    // The cache is written once the trees are built beside the window.
    EXPECT_TRUE(QFileInfo::exists(query::accountLedgerTreeFile(app::state().workpath)));
    EXPECT_EQ(window->targetKind(), 4);
    // The leaf's lines are counted in the ledger table itself; both the preview and the later run
    // must show exactly these, balance lines included.
    const qint64 lines = db.scalar("SELECT COUNT(*) FROM mxz WHERE kmbh = ?1", {leaf}).toLongLong();
    ASSERT_GT(lines, 0);
    EXPECT_EQ(allRows(window->Query1), lines);
    EXPECT_EQ(window->Query1->headerData(3, Qt::Horizontal).toString(), QStringLiteral("凭证类型"));
    EXPECT_EQ(window->display().lineTexts[0], QStringList{QStringLiteral("期末余额")});

    window->BitBtn2->click();
    // The condition list was empty before the run, so this row comes from the run itself: it
    // restricts a ledger leaf to its account and is stored under the leaf's own code and kind 4.
    const QVector<query::ConditionRow> added = query::conditionRows(db, leaf, 4);
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ((QStringList{added[0].zdnamec, added[0].zdtj, added[0].zdtjvalue}),
              (QStringList{QStringLiteral("科目编号"), "=", leaf}));
    ASSERT_EQ(results().size(), 1);
    EXPECT_EQ(allRows(results().first()->Query1),
              lines)
        << results().first()->runSql().toStdString();

    // A voucher line of the preview opens its voucher, stepping by RQ1.
    int opened = -1;
    QString sql;
    QVariantList params;
    // The opener is a static hook, replaced here by one that only records its arguments. Whether
    // it was called can then be told from the row number, which starts at -1.
    query::Tzfindf1::ledgerVoucherOpener() = [&](db::DatabasePtr, const QString &s, const QVariantList &p, int row,
                                                 const db::QueryModel *) {
        opened = row;
        sql = s;
        params = p;
    };
    const int pzbh = window->Query1->columnIndex("pzbh");
    // Lines such as balances carry no voucher number, so the first line that has one is looked
    // for; a double click there must reach the opener.
    int voucherRow = 0;
    while (window->Query1->value(voucherRow, pzbh).toString().isEmpty())
        ++voucherRow;
    window->DBGridEh1DblClick(voucherRow);
    EXPECT_EQ(opened, voucherRow);
    // The opener receives a statement and parameters that stand on their own: run again outside
    // the window they give the same number of lines as the preview.
    EXPECT_EQ(db.rows("SELECT * FROM (" + sql + ")", params).size(), lines);

    // The parent account: its summary rows, no conditions, nothing run.
    pick(node(QStringLiteral("分类明细帐"), "1002"));
    EXPECT_TRUE(window->nodeHasChildren());
    // A parent account previews only the lines with these bz values, not every line of the
    // account, so its count is taken with the same filter.
    EXPECT_EQ(allRows(window->Query1),
              db.scalar("SELECT COUNT(*) FROM mxz WHERE kmbh = '1002' AND bz IN (0, 1, 3, 4, 5)").toLongLong());
    EXPECT_EQ(window->DBGridEh2->rowCount(), 0);
    // Set back to -1 so that a call by the next double click could not hide behind the earlier
    // value.
    opened = -1;
    window->DBGridEh1DblClick(0);
    EXPECT_EQ(opened, -1);
    window->BitBtn2->click();
    // Still the one window of the leaf's run: the parent opened none and, as the next check shows,
    // stored no condition either.
    EXPECT_EQ(results().size(), 1);
    EXPECT_TRUE(query::conditionRows(db, "1002", 4).isEmpty());
    // ... and says what to choose; so does a run with no table chosen.
    EXPECT_EQ(dialogs->last(), QStringLiteral("请在分类明细帐下选择末级科目，然后执行查询。"));
    // A top-level item is a section and names no table, which calls for a different message from
    // that of a parent account.
    pick(window->TreeView1->topLevelItem(0));
    window->BitBtn2->click();
    EXPECT_EQ(results().size(), 1);
    EXPECT_EQ(dialogs->last(), QStringLiteral("请先在左边的树中选择要查询的表（可再添加查询条件），然后执行查询。"));
    // The hook outlives the test while its lambda refers to local variables, so it is emptied
    // before they disappear.
    query::Tzfindf1::ledgerVoucherOpener() = nullptr;
}

TEST_F(QueryWindowTest, DeletingAnIntermediateTableAsksFirstAndTakesTheTable)
{
    db::Database &db = *books().db;
    const QString name = QStringLiteral("大额-收入");
    // The table is made by the tool, not by the window. Its name contains the hyphen that node()
    // also takes as a separator; it is still found, because the whole text is compared as well.
    const testkit::ToolRun made = books().adtool({"send", "--project", books().project.key, "--sql",
                                                  "SELECT KMBH, JFJE FROM PZK WHERE JFJE > 5000", "--intermediate",
                                                  name});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    // The physical table name is taken from the registration while it still exists; after the
    // deletion there would be nothing left to look it up from.
    const QString table = db.scalar("SELECT knamee FROM zfind1v2 WHERE knamec = ?1 AND klx = 2", {name}).toString();
    ASSERT_FALSE(table.isEmpty());
    // The tool wrote behind the window's back, so the tree must be filled again before the new
    // node can be picked.
    window->treeshow();
    const QString section = db.scalar("SELECT klxname FROM zfind1v2 WHERE klx = 2").toString();

    pick(node(section, name));
    // The answer is set before the click because the question is asked and answered within
    // N2Click. With No both the registration and the table must stay.
    dialogs->answer(ui::Dialogs::Answer::No);
    window->N2Click();
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zfind1v2 WHERE knamec = ?1", {name}).toInt(), 1);
    EXPECT_TRUE(db.tableExists(table));

    pick(node(section, name));
    dialogs->answer(ui::Dialogs::Answer::Yes);
    window->N2Click();
    // The deletion covers the field rows, the target row and the table, and the tree no longer has
    // the node.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zfind2v2 WHERE knamec = ?1", {name}).toInt(), 0);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM zfind1v2 WHERE knamec = ?1", {name}).toInt(), 0);
    EXPECT_FALSE(db.tableExists(table));
    EXPECT_EQ(node(section, name), nullptr);
}

// 高级 of the trial balance: the saved ledger conditions shown, run, kept.
TEST_F(QueryWindowTest, TrialBalanceAdvancedEditsAndRunsTheSavedLedgerConditions)
{
    db::Database &db = *books().db;
    const QString flz = QStringLiteral("分类帐");
    query::clearConditions(db, flz, 1);
    // Stored in the database before the editor is created, so the row the editor shows can only
    // have come from the saved conditions.
    query::appendCondition(db, flz, 1, query::parseCondition(QStringLiteral("科目编号 象 1002"), 0));

    books::TLBARF balance(books().db, app::state().workpath);
    auto *advanced = balance.findChild<QPushButton *>("ToolButton5");
    ASSERT_NE(advanced, nullptr);
    // Shown: its tool-bar action is visible (a narrow bar may fold it behind
    // the extension button, which still reaches it).
    auto *bar = balance.findChild<QToolBar *>("controlBar");
    ASSERT_NE(bar, nullptr);
    QAction *advancedAction = nullptr;
    // A tool bar wraps an added widget in an action, and hiding is done on the action. The
    // button's own visibility would not tell, so the action belonging to it is searched for.
    for (QAction *a : bar->actions())
        if (bar->widgetForAction(a) == advanced)
            advancedAction = a;
    ASSERT_NE(advancedAction, nullptr);
    EXPECT_TRUE(advancedAction->isVisible());
    QString shownField;
    int shownRows = -1;
    int outcome = -1;
    // The hook stands in for the program's own: it builds the editor, notes what it shows and
    // presses its button without entering a modal loop. The click on the trial balance runs it to
    // the end, so the noted values are ready on the following lines.
    books::TLBARF::advancedQuery() = [&](db::DatabasePtr project, QWidget *parent) {
        query::Tzfindf8 editor(project, flz, 1, parent);
        shownRows = editor.DBGridEh1->rowCount();
        shownField = editor.DBGridEh1->item(0, 2)->text();
        editor.BitBtn1->click();
        outcome = editor.result();
    };
    advanced->click();
    books::TLBARF::advancedQuery() = nullptr;
    EXPECT_EQ(shownRows, 1);
    EXPECT_EQ(shownField, QStringLiteral("科目编号"));
    EXPECT_EQ(outcome, QDialog::Accepted);
    ASSERT_EQ(results().size(), 1);
    // One result window with the accounts beginning with 1002, counted directly in flz.
    EXPECT_EQ(allRows(results().first()->Query1),
              db.scalar("SELECT COUNT(*) FROM flz WHERE substr(KMBH, 1, 4) = '1002'").toLongLong());
    // Running must not use up or alter the saved row: it is read again with its value after the
    // editor has closed.
    const QVector<query::ConditionRow> kept = query::conditionRows(db, flz, 1);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].zdtjvalue, "1002");

    // A field unticked is hidden from later results; ticked again, shown.
    query::Tzfindf8 editor(books().db, flz, 1);
    QListWidgetItem *first = editor.DBGridEh2->item(0);
    // The flag is stored at once, with no button to confirm. Ticking it again below also restores
    // the shared dictionary for other tests.
    first->setCheckState(Qt::Unchecked);
    auto shown = [&] {
        return db.scalar("SELECT showyn FROM zfind2v2 WHERE knamec = ?1 AND klx = 1 AND zdnamec = ?2",
                         {flz, first->text()}).toString();
    };
    EXPECT_EQ(shown(), QStringLiteral("否"));
    first->setCheckState(Qt::Checked);
    EXPECT_EQ(shown(), QStringLiteral("是"));
    query::clearConditions(db, flz, 1);
}

// 鹤川查询: rows entered with buttons, its three messages, and 表达式.
TEST_F(QueryWindowTest, ClientQueryStyleAddsRowsAndShowsTheStatementOfARun)
{
    db::Database &db = *books().db;
    const QString pzk = QStringLiteral("凭证库");
    query::clearConditions(db, pzk, 0);
    query::Tzhccxf1 style(books().db, pzk, 0);
    // Buttons are addressed by caption. The ASSERT leaves only this lambda when a caption is
    // unknown, so a missing button is reported by name without a null pointer being clicked.
    auto press = [&](const QString &caption) {
        QPushButton *b = style.button(caption);
        ASSERT_NE(b, nullptr) << caption.toStdString();
        b->click();
    };
    struct Missing {
        QString field, word, value, message;
    };
    // Each entry leaves exactly one of the three boxes empty, so the message can be traced to that
    // box. No row may be stored by any of them.
    const Missing missing[] = {
        {{}, ">", "1", QStringLiteral("请双击选取字段")},
        {QStringLiteral("借方金额"), {}, "1", QStringLiteral("请选取条件比较符")},
        {QStringLiteral("借方金额"), ">", {}, QStringLiteral("请选取比较值")},
    };
    for (const Missing &m : missing) {
        style.fieldBox->setText(m.field);
        style.compareBox->setText(m.word);
        style.valueBox->setCurrentText(m.value);
        press(QStringLiteral("增加"));
        EXPECT_EQ(dialogs->last(), m.message);
        EXPECT_EQ(style.fieldBox->text(), m.field);  // the boxes keep what was set
    }
    EXPECT_TRUE(query::conditionRows(db, pzk, 0).isEmpty());

    // Field, word and value only: "and", no brackets.
    press(QStringLiteral("清除"));
    // The field is taken by the double-click signal here, while the second row sets the box
    // directly; both ways must lead to a stored row.
    emit style.fields->itemDoubleClicked(style.fields->findItems(QStringLiteral("科目编码"), Qt::MatchExactly).first());
    press(QStringLiteral("象"));
    style.valueBox->setCurrentText("1002");
    press(QStringLiteral("增加"));
    // Both brackets, "或者"; "（" twice is no bracket, three times is one.
    for (int i = 0; i < 3; ++i)
        press(QStringLiteral("（"));
    press(QStringLiteral("）"));
    press(QStringLiteral("或者"));
    style.fieldBox->setText(QStringLiteral("借方金额"));
    press(">");
    style.valueBox->setCurrentText("1000");
    press(QStringLiteral("增加"));
    // After a successful addition the boxes are emptied, unlike after a refusal, where they keep
    // their content.
    EXPECT_TRUE(style.fieldBox->text().isEmpty());
    const QVector<query::ConditionRow> rows = query::conditionRows(db, pzk, 0);
    ASSERT_EQ(rows.size(), 2);
    // Stored form of what was pressed: a bracket is "1" and none is an empty string, and 或者
    // becomes "or". The first row was added without a connective and got "and".
    EXPECT_EQ((QStringList{rows[0].andor, rows[0].kh1, rows[0].zdnamec, rows[0].zdtj, rows[0].zdtjvalue, rows[0].kh2}),
              (QStringList{"and", "", QStringLiteral("科目编码"), QStringLiteral("象"), "1002", ""}));
    EXPECT_EQ((QStringList{rows[1].andor, rows[1].kh1, rows[1].zdtj, rows[1].kh2}), (QStringList{"or", "1", ">", "1"}));
    EXPECT_EQ(style.records->rowCount(), 2);
    // A clicked record fills the boxes again.
    style.recordClicked(1);
    EXPECT_EQ((QStringList{style.andorBox->text(), style.openBox->text(), style.fieldBox->text(),
                           style.valueBox->currentText(), style.closeBox->text()}),
              (QStringList{QStringLiteral("或"), "(", QStringLiteral("借方金额"), "1000", ")"}));  // stored "or", shown in Chinese

    // 表达式 is the statement adtool query prints, and no table is made.
    const qint64 tables = db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'").toLongLong();
    query::Tzhccxf2 view(books().db, pzk, 0);
    const testkit::ToolRun run = books().adtool(
        {"query", "--project", books().project.key, "--target", pzk, "--kind", "0"});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    // The tool prints the statement, then a line with two dashes and further output. Only the part
    // before that line is compared with the window's text.
    EXPECT_EQ(view.Memo1->toPlainText(), run.out.left(run.out.indexOf("\n--\n")));
    // The row with both brackets is bracketed in the statement.
    const QStringList statement = view.Memo1->toPlainText().split('\n');
    // A regular expression given to QStringList::indexOf must match a whole line, so this finds
    // one that holds nothing but the bracket and a single word. The connective stands on the line
    // before it and the closing bracket three lines after it.
    const qsizetype opened = statement.indexOf(QRegularExpression(QStringLiteral("^  \\( \\S+")));
    ASSERT_GE(opened, 0) << view.Memo1->toPlainText().toStdString();
    EXPECT_EQ(statement.value(opened - 1), "   or");
    EXPECT_EQ(statement.value(opened + 3), "   )") << view.Memo1->toPlainText().toStdString();
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'").toLongLong(), tables);

    // A sampling row is shown, not drawn: the sampling run is never called.
    int draws = 0;
    // The sampling hook is replaced by one that counts its calls and draws nothing, so an unwanted
    // draw shows up as a number other than 0.
    query::Tzqueryrunf1::samplingRun() = [&](db::Database &, const query::SamplingRequest &) {
        ++draws;
        return query::SamplingOutcome{};
    };
    query::appendCondition(db, pzk, 0, query::parseCondition(QStringLiteral("借方金额 PPS 风险=10%,误差=5%"), 0));
    query::Tzhccxf2 sampled(books().db, pzk, 0);
    EXPECT_EQ(draws, 0);
    // The sampling condition must not leave the view blank: a statement is still shown although
    // nothing was drawn.
    EXPECT_FALSE(sampled.Memo1->toPlainText().isEmpty());
    query::Tzqueryrunf1::samplingRun() = nullptr;
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'").toLongLong(), tables);
    query::clearConditions(db, pzk, 0);
}

// adtool query-save: into another period registered as a user does; the
// rows its conditions select, the dictionary rows once, all or nothing.
TEST(QuerySaveAdtool, CopiesFilteredRowsAndDictionaryOnceAllOrNothing)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    Books &b = books();
    db::Database &db = *b.db;
    // The following year gives a period that differs from the sample project's own, so the tool
    // registers a second project to copy into.
    const QString year = QString::number(b.project.options.year + 1);
    const testkit::ToolRun reg = b.adtool({"project", "register", "--client", QStringLiteral("样本公司"), "--from",
                                           year + "0101", "--to", year + "1231"});
    ASSERT_EQ(reg.code, 0) << reg.err.toStdString();
    // The new project's key is the last line the tool prints; it names both the target of the copy
    // and its database file.
    const QString to = reg.out.trimmed().split('\n').last().trimmed();
    const QString pzk = QStringLiteral("凭证库");
    // Tables are named to the tool as section, hyphen, target, which is also the text of the
    // entries in the dialog's list below.
    const QString item = db.scalar("SELECT klxname FROM zfind1v2 WHERE knamec = ?1", {pzk}).toString() + "-" + pzk;
    query::clearConditions(db, pzk, 0);
    query::appendCondition(db, pzk, 0, query::parseCondition(QStringLiteral("借方金额 > 1000"), 0));
    // The sampling row is there to show that it does not narrow the copy: the expected rows
    // further down follow from the amount alone.
    query::appendCondition(db, pzk, 0, query::parseCondition(QStringLiteral("借方金额 PPS 风险=10%,误差=5%"), 0));
    auto save = [&](const QString &tables) {
        return b.adtool({"query-save", "--project", b.project.key, "--to", to, "--tables", tables, "--by-conditions",
                         "--replace"});
    };
    // Saving twice must give the same as saving once. Appending would double the voucher rows, and
    // the dictionary rows would appear twice.
    for (int run = 0; run < 2; ++run) {
        const testkit::ToolRun r = save(item);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    }
    auto dest = db::Database::open(b.project.install.dataPath() + to + ".db");
    EXPECT_EQ(dest->scalar("SELECT COUNT(*) FROM PZK").toLongLong(),
              db.scalar("SELECT COUNT(*) FROM PZK WHERE JFJE > 1000").toLongLong());
    EXPECT_NEAR(dest->scalar("SELECT TOTAL(JFJE) FROM PZK").toDouble(),
                db.scalar("SELECT TOTAL(JFJE) FROM PZK WHERE JFJE > 1000").toDouble(), 0.005);
    EXPECT_EQ(dest->scalar("SELECT COUNT(*) FROM zfind1v2 WHERE knamec = ?1", {pzk}).toInt(), 1);
    // Only the field rows of kind 0 are expected, the kind under which the table was chosen.
    EXPECT_EQ(dest->scalar("SELECT COUNT(*) FROM zfind2v2 WHERE knamec = ?1", {pzk}).toInt(),
              db.scalar("SELECT COUNT(*) FROM zfind2v2 WHERE knamec = ?1 AND klx = 0", {pzk}).toInt());
    const qint64 before = dest->scalar("SELECT COUNT(*) FROM PZK").toLongLong();
    // The handle is given up before the tool writes to the same file and opened again afterwards
    // to read the outcome.
    dest.reset();

    // A second table that cannot be found: nothing of the run stays.
    query::clearConditions(db, pzk, 0);
    // The good table comes first and the unknown one second, so a copy without a common
    // transaction would already have replaced the rows. With the conditions cleared that copy
    // would be the whole table, and its count would differ from the one noted before.
    const testkit::ToolRun failed = save(item + "," + item.left(item.indexOf('-')) + QStringLiteral("-没有的表"));
    EXPECT_EQ(failed.code, 1);
    EXPECT_TRUE(failed.err.contains(QStringLiteral("没有的表"))) << failed.err.toStdString();
    dest = db::Database::open(b.project.install.dataPath() + to + ".db");
    EXPECT_EQ(dest->scalar("SELECT COUNT(*) FROM PZK").toLongLong(), before);
    // An unknown section counts as wrong usage and ends with 2, while a table not found within a
    // known section ended the run with 1.
    EXPECT_EQ(save(QStringLiteral("无此类别-") + pzk).code, 2);
    dest.reset();

    // The dialog: only the other period to choose, whole tables copied.
    testkit::ScriptedDialogsGuard dialogs;
    query::Tzfindf7 dialog(b.db, b.project.system, b.project.install.root(), b.project.key);
    // One client with one period: the project being copied from is not offered as its own
    // destination.
    ASSERT_EQ(dialog.TreeView1->topLevelItemCount(), 1);
    ASSERT_EQ(dialog.TreeView1->topLevelItem(0)->childCount(), 1);
    // Pressed with no period chosen, the dialog only asks for one. The same button is used again
    // below once everything is set.
    dialog.BitBtn1Click();
    EXPECT_EQ(dialogs->last(), QStringLiteral("选取审计项目"));
    dialog.TreeView1->setCurrentItem(dialog.TreeView1->topLevelItem(0)->child(0));
    dialog.CheckListBox1->findItems(item, Qt::MatchExactly).value(0)->setCheckState(Qt::Checked);
    // With the box cleared the copy takes whole tables, so the full count of the source is
    // expected in place of the filtered one.
    dialog.CheckBox1->setChecked(false);
    dialog.BitBtn1Click();
    EXPECT_EQ(dialogs->last(), QStringLiteral("完成"));
    dest = db::Database::open(b.project.install.dataPath() + to + ".db");
    EXPECT_EQ(dest->scalar("SELECT COUNT(*) FROM PZK").toLongLong(), db.scalar("SELECT COUNT(*) FROM PZK").toLongLong());
}

TEST(QueryConditionList, OperatorWordsFollowTheFieldName)
{
    // Amount and quantity fields offer PPS first and do not have 象 among their words; code fields
    // are the other way round. The name alone decides, as no database is involved.
    EXPECT_EQ(query::operatorsForField(QStringLiteral("借方金额")).first(), "PPS");
    EXPECT_EQ(query::operatorsForField(QStringLiteral("数量")).first(), "PPS");
    EXPECT_FALSE(query::operatorsForField(QStringLiteral("借方金额")).contains(QStringLiteral("象")));
    EXPECT_EQ(query::operatorsForField(QStringLiteral("科目编码")).first(), QStringLiteral("象"));
    EXPECT_FALSE(query::operatorsForField(QStringLiteral("科目编码")).contains("PPS"));
}

// adtool conditions edits the rows as the window's list does; insertion
// renumbers only its own target.
TEST(QueryConditionsAdtool, AddInsertDeleteAndClearOneTargetOnly)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    Books &b = books();
    db::Database &db = *b.db;
    const QString pzk = QStringLiteral("凭证库");
    // Another target of the same kind, so that the two condition lists differ by name only. If an
    // insertion renumbered by kind alone, its rows would move too.
    const QString other = db.scalar("SELECT knamec FROM zfind1v2 WHERE klx = 0 AND knamec <> ?1", {pzk}).toString();
    ASSERT_FALSE(other.isEmpty());
    const QString otherField =
        db.scalar("SELECT zdnamec FROM zfind2v2 WHERE klx = 0 AND knamec = ?1 ORDER BY zdbh", {other}).toString();
    query::clearConditions(db, pzk, 0);
    query::clearConditions(db, other, 0);
    auto run = [&](const QString &target, const QStringList &more) {
        return b.adtool(QStringList{"conditions", "--project", b.project.key, "--target", target, "--kind", "0"} + more);
    };
    // Two rows are placed on the other target first; their numbers 1 and 2 are compared again
    // after all the steps.
    ASSERT_EQ(run(other, {"--add", otherField + " = 1"}).code, 0);
    ASSERT_EQ(run(other, {"--add", otherField + " = 2"}).code, 0);

    struct Step {
        QStringList args;
        QStringList expected;  // "bh andor kh1 zdnamec zdtj zdtjvalue kh2" of pzk after the step
    };
    // The steps build on one another. Inserting before 1 makes the old row number 2, and the next
    // addition takes 3. Deleting 2 leaves 1 and 3: a deletion does not close the gap, unlike an
    // insertion, which renumbers.
    const Step steps[] = {
        {{"--add", QStringLiteral("科目编码 象 1002")}, {QStringLiteral("1 and 0 科目编码 象 1002 0")}},
        {{"--add", QStringLiteral("or (借方金额 > 1000)"), "--before", "1"},
         {QStringLiteral("1 or 1 借方金额 > 1000 1"), QStringLiteral("2 and 0 科目编码 象 1002 0")}},
        {{"--add", QStringLiteral("摘要 含 收款")},
         {QStringLiteral("1 or 1 借方金额 > 1000 1"), QStringLiteral("2 and 0 科目编码 象 1002 0"),
          QStringLiteral("3 and 0 摘要 含 收款 0")}},
        {{"--delete", "2"},
         {QStringLiteral("1 or 1 借方金额 > 1000 1"), QStringLiteral("3 and 0 摘要 含 收款 0")}},
        {{"--list"}, {QStringLiteral("1 or 1 借方金额 > 1000 1"), QStringLiteral("3 and 0 摘要 含 收款 0")}},
        {{"--clear"}, {}},
    };
    for (const Step &s : steps) {
        const testkit::ToolRun r = run(pzk, s.args);
        ASSERT_EQ(r.code, 0) << s.args.join(' ').toStdString() << r.err.toStdString();
        QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        // The first line of the output is not a condition row and is dropped; even after clearing
        // it is still printed. Tabs become spaces so that a row can be written as one readable
        // string.
        lines.removeFirst();
        for (QString &l : lines)
            l.replace('\t', ' ');
        EXPECT_EQ(lines, s.expected) << s.args.join(' ').toStdString();
    }
    // The other target of the same kind kept its numbers.
    const QVector<query::ConditionRow> kept = query::conditionRows(db, other, 0);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ((QList<int>{kept[0].bh, kept[1].bh}), (QList<int>{1, 2}));

    struct Bad {
        QString target;
        QStringList args;
        QString message;
    };
    // Wrong input of each sort must end with 2 and name its cause. By now the list has been
    // cleared, so number 9 cannot exist, and the final check shows that none of the refused
    // additions left a row.
    const Bad bad[] = {
        {pzk, {"--add", QStringLiteral("没有的字段 = 1")}, QStringLiteral("没有字段")},
        {pzk, {"--add", QStringLiteral("科目编码")}, QStringLiteral("应写成")},
        {pzk, {"--delete", "9"}, QStringLiteral("没有编号为 9 的条件")},
        {pzk, {"--delete", "x"}, QStringLiteral("应为数字")},
        {QStringLiteral("无此表"), {"--list"}, QStringLiteral("不存在")},
    };
    for (const Bad &c : bad) {
        const testkit::ToolRun r = run(c.target, c.args);
        EXPECT_EQ(r.code, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    EXPECT_TRUE(query::conditionRows(db, pzk, 0).isEmpty());
}

} // namespace
