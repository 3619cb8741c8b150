// The audit-method library on converted and ledgered sample books: store and
// recall through the query window's dialogs, a batch run into result windows
// checked against SQL written here, rename, the editor's drops and deletes,
// the exchange between two installations, and adtool methods.
#include "app/app_state.h"
#include "app/copy_and_send.h"
#include "app/data_module.h"
#include "app/input_checks.h"
#include "app/shell.h"
#include "app/window_registry.h"
#include "testkit/flow_test_fixture.h"
#include "platform/db/query_model.h"
#include "query/condition_grid.h"
#include "query/condition_list.h"
#include "query/method_dialogs.h"
#include "query/method_editor.h"
#include "query/method_library.h"
#include "query/method_library_window.h"
#include "query/query_window.h"
#include "query/result_window.h"
#include "query/sampling_dialogs.h"
#include "testkit/adtool_run.h"
#include "testkit/installed_project.h"
#include "testkit/scripted_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QSpinBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QCheckBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace ad;

namespace {

// The target name the voucher conditions are filed under in zfind3v2.knamec. The checks written as
// SQL count the same vouchers in the table PZK.
const QString kPzk = QStringLiteral("凭证库");

// One sample project taken through the whole accounting flow. A failed flow throws from the
// constructor with the flow's summary, so no test goes on with half-built books.
struct Books {
    import::FlowProject project{5};
    Books()
    {
        const import::FlowReport r = import::accountingFlow(project.inputs()).run();
        if (!r.succeeded())
            throw std::runtime_error(r.summary().toStdString());
    }
    QString path() const { return project.install.dataPath() + project.key + ".db"; }
};

// Built on the first call and then shared, since the flow is the costly part. Tests therefore
// inherit each other's database and must empty the library and condition tables before they begin.
// If the constructor throws, the static stays uninitialised and the next call tries again.
Books &books()
{
    static Books b;
    return b;
}

using Rows = QVector<QStringList>;

// Reads the conditions as text in rowid order, so two snapshots can be compared with ==. The rowid
// is the first cell: comparing whole rows also demands unchanged rowids, while mid(1) compares the
// contents alone. `where` is pasted in as it is and must bring its own WHERE.
Rows conditionTable(db::Database &db, const QString &where = {})
{
    Rows rows;
    for (const QVariantList &r : db.rows("SELECT rowid, knamec, klx, bh, andor, kh1, zdnamec, zdtj, zdtjvalue, kh2 "
                                         "FROM zfind3v2 " +
                                         where + " ORDER BY rowid")) {
        QStringList cells;
        for (const QVariant &v : r)
            cells << v.toString();
        rows << cells;
    }
    return rows;
}

// The text form is connector, optional opening bracket, field, operator, value and optional
// closing bracket, parted by spaces. A bracket opened in one condition may be closed in a later
// one, as the first test does.
void addCondition(db::Database &db, const QString &target, int klx, const QString &text)
{
    query::appendCondition(db, target, klx, query::parseCondition(text, 0));
}

// The project opened as the project tree opens it; the library empty.
class MethodLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Books &b = books();
        // The project must be selected first: the connection fetched below is looked up by the
        // xmalias in the application state.
        app::dataModule().zselectdatabase(b.project.install.dataPath() + b.project.key + ".MDB");
        app::state().projectOpen = true;
        app::state().xmmcnd = QStringLiteral("样本公司-") + QString::number(b.project.options.year);
        app::state().workpath = b.project.install.workPath() + b.project.key + "/";
        app::state().datapath = b.project.install.dataPath();
        ASSERT_TRUE(QDir().mkpath(app::state().workpath));
        db = app::dataModule().database(app::state().xmalias);
        // Comes before the deletes, which would fail on an installation whose system database
        // lacks the library tables.
        query::MethodLibrary::ensureTables(*db);
        for (const char *t : {"zsjffk1", "zsjffk2", "zsjffk3"})
            db->exec(QStringLiteral("DELETE FROM mhsys.%1").arg(QLatin1String(t)));
        db->exec("DELETE FROM zfind3v2");
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT never reaches its own `delete window`. Whatever it
        // left open is removed here, or results() would count those windows in the next test.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<query::Tzfindf2 *>(w) || qobject_cast<query::Tzfindf1 *>(w) ||
                qobject_cast<query::Tzsjffkf1 *>(w))
                delete w;
        // The opener is shared by all library windows, and the editor test replaces it with a
        // lambda holding references to its own locals. Left in place, a later call would use
        // variables that no longer exist.
        query::Tzsjffkf1::editorOpener() = defaultEditor;
    }
    QList<query::Tzfindf2 *> results()
    {
        QList<query::Tzfindf2 *> out;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *r = qobject_cast<query::Tzfindf2 *>(w))
                out << r;
        return out;
    }
    // The model loads its rows in portions and rowCount() covers only those loaded so far, so
    // everything is fetched before counting.
    static qint64 allRows(db::QueryModel *m)
    {
        while (m->canFetchMore())
            m->fetchMore();
        return m->rowCount();
    }
    // Answers the next modal dialog of type T once the event loop runs it.
    template <class T>
    void whenShown(std::function<void(T *)> act)
    {
        // Must be called before the click that opens the dialog, because that click blocks until
        // the dialog closes. The zero timer fires inside the dialog's own event loop, where
        // activeModalWidget() finds it.
        QTimer::singleShot(0, [act] {
            auto *d = qobject_cast<T *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            act(d);
            // A dialog that refused its input stays open, and the blocked caller would never
            // return. An ASSERT failing inside `act` leaves only `act`, so this line is still
            // reached.
            if (d->isVisible())
                d->reject();
        });
    }
    QStringList names(QTableWidget *grid)
    {
        // Column 4 of both library grids holds the method name. The columns before it hold the 敏感
        // texts, with 敏感科目 in column 1.
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << grid->item(r, 4)->text();
        return out;
    }

    db::DatabasePtr db;
    testkit::ScriptedDialogsGuard dialogs;
    // Taken when the fixture is constructed, before the test body can replace the opener; TearDown
    // puts it back.
    std::function<void(db::DatabasePtr, const QString &, QWidget *)> defaultEditor =
        query::Tzsjffkf1::editorOpener();
};

// 存入审计方法库 and 调入审计方法 of the query window's condition menu.
TEST_F(MethodLibraryTest, StoredConditionsComeBackInOrderAndOtherTablesStayAlone)
{
    const QString flz = QStringLiteral("分类帐");
    addCondition(*db, kPzk, 0, QStringLiteral("and 借方金额 > 1000"));
    addCondition(*db, kPzk, 0, QStringLiteral("or ( 科目编码 象 1002"));
    addCondition(*db, kPzk, 0, QStringLiteral("and 摘要 含 款 )"));
    addCondition(*db, flz, 1, QStringLiteral("and 科目编码 = 1001"));
    // Taken before anything is stored. The recall is later measured against these rows, and the
    // other tables' rows against the next snapshot.
    const Rows stored = conditionTable(*db, QStringLiteral("WHERE knamec = '凭证库'"));
    const Rows others = conditionTable(*db, QStringLiteral("WHERE knamec <> '凭证库'"));

    query::Tzfindf1 *window = query::openQueryWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->selectTarget(kPzk, 0));

    struct Attempt {
        QString name;
        QString said;  // what the dialog says; it stays open unless stored
    };
    // The order matters: the third attempt stores the name that the fourth finds taken. The second
    // shows that a name of blanks counts as empty.
    const Attempt attempts[] = {
        {QString(), QStringLiteral("方法名称不能空")},
        {QStringLiteral("  "), QStringLiteral("方法名称不能空")},
        {QStringLiteral("第1审计方法"), QStringLiteral("已存入审计方法库")},
        {QStringLiteral("第1审计方法"), QStringLiteral("方法名称重名")},
    };
    for (const Attempt &a : attempts) {
        SCOPED_TRACE(a.name.toStdString() + " " + a.said.toStdString());
        dialogs->shown.clear();
        QString proposed;
        bool open = false;
        // Capturing locals by reference works here because N4Click does not return until the
        // dialog is closed, so `proposed` and `open` outlive the lambda's only call.
        whenShown<query::Tzfindf5>([&](query::Tzfindf5 *d) {
            proposed = d->Edit1->text();
            d->Edit1->setText(a.name);
            d->Edit2->setText(QStringLiteral("12月"));
            d->Edit3->setText("1002");
            d->Button1->click();
            open = d->isVisible();
        });
        window->N4Click();
        EXPECT_EQ(dialogs->last(), a.said);
        EXPECT_EQ(open, a.said != QStringLiteral("已存入审计方法库"));
        // Only the first attempt checks the proposal. After the third the library holds number 1,
        // and the name proposed moves on to 第2审计方法, as checked below the loop.
        if (&a == &attempts[0])
            EXPECT_EQ(proposed, QStringLiteral("第1审计方法"));
    }
    query::MethodLibrary library(*db);
    // Of four attempts one was stored, so the refused ones left no header.
    ASSERT_EQ(library.stored().size(), 1);
    EXPECT_EQ(library.stored()[0].bh, 1);
    EXPECT_EQ(library.stored()[0].sensitive.mgkm, "1002");
    EXPECT_EQ(library.proposedName(), QStringLiteral("第2审计方法"));

    // The auditor changes the conditions, then recalls the method.
    query::clearConditions(*db, kPzk, 0);
    // A condition the method does not contain. Recall has to replace it: three rows must come
    // back, where adding to the existing ones would give four.
    addCondition(*db, kPzk, 0, QStringLiteral("and 贷方金额 > 5"));
    whenShown<query::Tzfindf9>([](query::Tzfindf9 *d) {
        ASSERT_EQ(d->DBGrid1->rowCount(), 1);  // one line per method, not per condition
        EXPECT_EQ(d->DBGrid1->item(0, 0)->text(), QStringLiteral("第1审计方法"));
        // The whole time in view.
        const QString time = d->DBGrid1->item(0, 1)->text();
        EXPECT_TRUE(QRegularExpression("^\\d{8}-\\d\\d:\\d\\d$").match(time).hasMatch()) << time.toStdString();
        EXPECT_GE(d->DBGrid1->columnWidth(1), d->DBGrid1->fontMetrics().horizontalAdvance(time) + 6);
        d->DBGrid1->setCurrentCell(0, 0);
        d->Button1->click();
    });
    window->N10Click();
    const Rows recalled = conditionTable(*db, QStringLiteral("WHERE knamec = '凭证库'"));
    // An ASSERT, because the loop below indexes `recalled` by the size of `stored`.
    ASSERT_EQ(recalled.size(), stored.size());
    for (int i = 0; i < stored.size(); ++i)
        EXPECT_EQ(recalled[i].mid(1), stored[i].mid(1)) << i;  // all but the rowid
    // Whole rows are compared here, rowid included: recall may delete and insert only the rows of
    // its own target.
    EXPECT_EQ(conditionTable(*db, QStringLiteral("WHERE knamec <> '凭证库'")), others);
    EXPECT_EQ(window->DBGridEh2->rowCount(), 3);

    // A table with no stored method: refused, its conditions stay.
    ASSERT_TRUE(window->selectTarget(flz, 1));
    dialogs->shown.clear();
    whenShown<query::Tzfindf9>([](query::Tzfindf9 *d) {
        EXPECT_EQ(d->DBGrid1->rowCount(), 0);
        d->Button1->click();
    });
    window->N10Click();
    EXPECT_EQ(dialogs->last(), QStringLiteral("“分类帐”没有可调入的审计方法"));
    EXPECT_EQ(conditionTable(*db, QStringLiteral("WHERE knamec <> '凭证库'")), others);
}

// The header is not left behind when copying the rows fails.
TEST_F(MethodLibraryTest, AFailedStoreLeavesNoHeaderWithoutConditions)
{
    addCondition(*db, kPzk, 0, QStringLiteral("and 借方金额 > 1000"));
    // The trigger refuses condition rows only, so the header's own insert could still succeed.
    // That leaves it to the transaction in store() to take the header back. The failure must
    // surface as DbError, not as a refusal worded for the user.
    db->exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON mhsys.zsjffk1 BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    query::MethodLibrary library(*db);
    EXPECT_THROW(library.store(kPzk, 0, QStringLiteral("甲"), {}), db::DbError);
    // Dropped before the next store, so the exception expected there can come only from the
    // missing conditions.
    db->exec("DROP TRIGGER temp.refuse");
    EXPECT_TRUE(library.stored().isEmpty());
    // A table without conditions gives nothing to store.
    EXPECT_THROW(library.store(QStringLiteral("分类帐"), 1, QStringLiteral("乙"), {}), query::MethodError);
    EXPECT_TRUE(library.stored().isEmpty());
}

// 执行 of three methods, one on a table the project no longer has.
TEST_F(MethodLibraryTest, RunOpensAWindowPerMethodNamesTheFailedOneAndRestoresTheConditions)
{
    query::MethodLibrary library(*db);
    addCondition(*db, kPzk, 0, QStringLiteral("and 借方金额 > 1000"));
    library.store(kPzk, 0, QStringLiteral("大额借方"), {QStringLiteral("12月"), "1002", "1000", QStringLiteral("付款")});
    // Without this the second method would also carry the condition of the first, since store()
    // takes whatever the target holds at that moment.
    query::clearConditions(*db, kPzk, 0);
    addCondition(*db, kPzk, 0, QStringLiteral("and 科目编码 象 1001"));
    library.store(kPzk, 0, QStringLiteral("现金"), {});

    // A method on an intermediate table that is deleted afterwards.
    {
        db::QueryModel rows;
        rows.setQuery(db, "SELECT KMBH, JFJE FROM PZK LIMIT 3");
        const int n = app::nextIntermediateNumber(*db);
        app::saveIntermediateTable(*db, rows, {{QStringLiteral("科目"), true, 80}, {QStringLiteral("借方"), true, 80}},
                                   n, QStringLiteral("临时表"));
        addCondition(*db, QStringLiteral("临时表"), 2, QStringLiteral("and 借方 > 0"));
        library.store(QStringLiteral("临时表"), 2, QStringLiteral("临时"), {});
        // Only the table goes. The method stays in the library with a target that no longer
        // exists, which is the failure the run has to report.
        query::deleteIntermediateTable(*db, QStringLiteral("临时表"));
    }
    // The project's own conditions, which the run must leave as they are.
    query::clearConditions(*db, kPzk, 0);
    addCondition(*db, kPzk, 0, QStringLiteral("and 摘要 含 款"));
    addCondition(*db, QStringLiteral("分类帐"), 1, QStringLiteral("and 科目编码 = 1002"));
    const Rows before = conditionTable(*db);

    QMenu windows;
    app::WindowRegistry registry(&windows);
    app::shell().registry = &registry;
    // The registry is a local and the shell keeps a bare pointer to it. Declared after the
    // registry, this object is destroyed first, so the pointer is cleared in time even when an
    // ASSERT ends the test early.
    struct Reset {
        ~Reset() { app::shell().registry = nullptr; }
    } reset;
    query::Tzsjffkf1 *window = query::openMethodLibraryWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->windowTitle().startsWith(app::state().xmmcnd + QStringLiteral("审计方法-")));
    EXPECT_EQ(names(window->DBGridEh2), (QStringList{QStringLiteral("大额借方"), QStringLiteral("现金"),
                                                     QStringLiteral("临时")}));
    window->Button1->click();  // 全选
    EXPECT_EQ(names(window->DBGridEh1), names(window->DBGridEh2));
    dialogs->shown.clear();
    window->Button3->click();  // 执行
    EXPECT_FALSE(window->ProgressBar1->isVisible());

    QStringList captions;
    for (query::Tzfindf2 *r : results())
        captions << r->windowTitle();
    // The order of topLevelWidgets() is not defined. Sorting puts 大额借方 before 现金, because 大 has
    // the lower code, and the indexes below rely on that.
    captions.sort();
    // Two windows for three methods: the failed one opens none, and it does not keep the others
    // from running.
    ASSERT_EQ(captions.size(), 2) << captions.join('|').toStdString();
    EXPECT_TRUE(captions[0].startsWith(QStringLiteral("方法库-大额借方,")));
    EXPECT_TRUE(captions[0].endsWith(QStringLiteral(",主要目标:12月,1002,1000,付款")));
    EXPECT_TRUE(captions[1].startsWith(QStringLiteral("方法库-现金,")));
    for (query::Tzfindf2 *r : results()) {
        const bool large = r->windowTitle().contains(QStringLiteral("大额借方"));
        // The same conditions written by hand: 借方金额 is JFJE, and 象 1001 means an account code
        // beginning with 1001. The expected count thus does not depend on the code that builds the
        // window's SQL.
        const QString where = large ? "JFJE > 1000" : "substr(KMBH, 1, 4) = '1001'";
        const qint64 expected = db->scalar("SELECT COUNT(*) FROM PZK WHERE " + where).toLongLong();
        // Guards against an empty match, where a window showing nothing would pass as correct.
        ASSERT_GT(expected, 0);
        EXPECT_EQ(allRows(r->Query1), expected) << r->runSql().toStdString();
        if (large)
            EXPECT_TRUE(r->toolTip().contains(QStringLiteral("敏感事项－付款")));
    }
    // One message covers the whole run, with a line only for the method that failed.
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(dialogs->last().contains(QStringLiteral("临时：本项目没有“临时表”")));
    // The rowids are part of the comparison, so the conditions must come back as the same rows,
    // not just with the same contents.
    EXPECT_EQ(conditionTable(*db), before);
    // No rows may stay behind in zfind3v2sjffk once the project's own conditions are back.
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM zfind3v2sjffk").toInt(), 0);

    // 单独执行: only the current entry runs.
    for (query::Tzfindf2 *r : results())
        delete r;
    // The first run's windows are deleted above, so the count that follows covers this run alone.
    window->CheckBox1->setChecked(true);
    // The list is ordered by number: row 0 is 大额借方, row 1 现金 and row 2 临时.
    window->DBGridEh1->setCurrentCell(1, 4);
    window->Button3->click();
    ASSERT_EQ(results().size(), 1);
    EXPECT_TRUE(results()[0]->windowTitle().startsWith(QStringLiteral("方法库-现金,")));
    EXPECT_EQ(conditionTable(*db), before);

    // The toolbar's 方法库 brings the same window to the front.
    EXPECT_EQ(query::openMethodLibraryWindow(), window);
    delete window;
}

// A 敏感 text typed over the length of a name is refused and the cell shows
// what is stored again.
TEST_F(MethodLibraryTest, ASensitiveTextOverTheLengthIsRefused)
{
    query::MethodLibrary library(*db);
    addCondition(*db, kPzk, 0, QStringLiteral("and 借方金额 > 1000"));
    library.store(kPzk, 0, QStringLiteral("大额"), {QStringLiteral("年末"), "1002", {}, {}});
    auto *window = new query::Tzsjffkf1(db, app::state().datapath);
    window->show();
    // The window must be exposed and active before keys are sent, otherwise no widget has the
    // focus and the cell editor cannot be found.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTableWidget *grid = window->DBGridEh2;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(0, 1)).center());
    ASSERT_EQ(grid->currentColumn(), 1);
    QTest::keyClick(grid, Qt::Key_F2);
    // While a cell is edited, its editor is a child of the grid's viewport and has the focus. It
    // is looked up afresh on each call because it exists only during the edit; null means that no
    // cell is being edited.
    auto editor = [&] {
        QWidget *f = QApplication::focusWidget();
        return f && f->parentWidget() == grid->viewport() ? f : nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor() != nullptr; }));
    const QString longText(101, QChar(u'x'));
    // Typed key by key and ended with Return, so the text takes the delegate's path as a user's
    // would. Setting the item's text would skip the editor.
    QTest::keyClicks(editor(), longText);
    QTest::keyClick(editor(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs->shown.isEmpty(); }));
    // The old text may return only after the message has been shown, so the cell is polled, and
    // tested for null each time, not read once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->item(0, 1) && grid->item(0, 1)->text() == "1002"; }));
    // The expected wording comes from the application's own check, so it keeps matching when the
    // limit or the text changes.
    EXPECT_EQ(dialogs->last(), app::nameProblem(longText, QStringLiteral("敏感科目")));
    EXPECT_EQ(library.stored()[0].sensitive.mgkm, "1002");
    delete window;
}

// 改名, the to-run list's 删除 and adding by drop and double click.
TEST_F(MethodLibraryTest, RenameUppercasesAndFollowsTheMethodEverywhere)
{
    query::MethodLibrary library(*db);
    addCondition(*db, kPzk, 0, QStringLiteral("and 借方金额 > 1000"));
    library.store(kPzk, 0, QStringLiteral("大额"), {});
    // Stored from the same conditions. store() keeps the case of a name, unlike rename(), so the
    // library now holds "Big".
    library.store(kPzk, 0, QStringLiteral("Big"), {});
    auto *window = new query::Tzsjffkf1(db, app::state().datapath);
    window->DBGridEh2->setCurrentCell(0, 4);
    // A stored method dragged onto the to-run list; again: refused.
    for (int i = 0; i < 2; ++i) {
        // mimeData() hands its result over to the caller, and the drag events only point to it. It
        // must live until both events have been sent.
        std::unique_ptr<QMimeData> data(window->DBGridEh2->model()->mimeData(
            {window->DBGridEh2->model()->index(0, 4)}));
        const QPoint at(5, 5);
        // The enter event comes before the drop, as in a real drag, so the view can accept the
        // data first.
        QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->DBGridEh1->viewport(), &enter);
        QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->DBGridEh1->viewport(), &drop);
    }
    EXPECT_EQ(dialogs->last(), QStringLiteral("已有相同项目"));
    EXPECT_EQ(names(window->DBGridEh1), QStringList{QStringLiteral("大额")});
    // The 敏感 cells of the stored list are saved as they are edited.
    window->DBGridEh2->item(0, 1)->setText("1002");
    EXPECT_EQ(library.stored()[0].sensitive.mgkm, "1002");

    struct Case {
        QString from, to, stored, said;
    };
    // In the first case "big" becomes "BIG", which differs from the stored "Big" only in case and
    // is still refused, so 大额 keeps its name. In the second only the Latin letters change: "large
    // 借方" becomes "LARGE 借方".
    const Case cases[] = {
        {QStringLiteral("大额"), QStringLiteral("big"), QStringLiteral("大额"), QStringLiteral("已有相同项目")},
        {QStringLiteral("大额"), QStringLiteral("large 借方"), QStringLiteral("LARGE 借方"), QString()},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.to.toStdString());
        dialogs->shown.clear();
        // The row is found by name each time, since a rename changes what the grid shows.
        window->DBGridEh2->setCurrentCell(names(window->DBGridEh2).indexOf(k.from), 4);
        // The answer has to be queued before N4Click, which asks for the new name and waits.
        dialogs->answerInput(k.to);
        window->N4Click();
        EXPECT_EQ(dialogs->said(QStringLiteral("已有相同项目")), !k.said.isEmpty());
        EXPECT_TRUE(names(window->DBGridEh2).contains(k.stored));
    }
    // The to-run entry was added under the old name, so finding the new one here shows that the
    // rename reached that list too.
    EXPECT_EQ(names(window->DBGridEh1), QStringList{QStringLiteral("LARGE 借方")});
    EXPECT_EQ(library.conditionCount(QStringLiteral("LARGE 借方")), 1);
    EXPECT_EQ(library.conditionCount(QStringLiteral("大额")), 0);
    // Runs the to-run list with a stand-alone opener in place of result windows. An empty result
    // requires that the renamed entry still finds its condition rows and their target.
    const QStringList failed = library.run(library.runNames(false, {}), [](const query::MethodRunItem &item) {
        return item.target.kname == kPzk ? QString() : QStringLiteral("wrong table");
    });
    EXPECT_TRUE(failed.isEmpty()) << failed.join('|').toStdString();

    // 删除 on the stored list leaves the to-run entry; 删除 there takes it.
    window->DBGridEh2->setCurrentCell(names(window->DBGridEh2).indexOf(QStringLiteral("LARGE 借方")), 4);
    window->N3Click();
    EXPECT_EQ(names(window->DBGridEh2), QStringList{"Big"});
    EXPECT_EQ(names(window->DBGridEh1), QStringList{QStringLiteral("LARGE 借方")});
    window->N1Click();
    EXPECT_EQ(window->DBGridEh1->rowCount(), 0);
    delete window;
}

// The editor: drops insert or append, places shift, deleting every row
// removes the method; a missing table closes the editor by itself.
TEST_F(MethodLibraryTest, EditorDropsShiftPlacesAndAnEmptiedMethodLeavesTheLibrary)
{
    query::MethodLibrary library(*db);
    for (const char *c : {"and 借方金额 > 1000", "and 科目编码 象 1002", "and 摘要 含 款"})
        addCondition(*db, kPzk, 0, QString::fromUtf8(c));
    library.store(kPzk, 0, QStringLiteral("三条"), {});
    library.addToRun(QStringLiteral("三条"));

    // Gives each row as "place:field", read from the library and not from the grid, so the checks
    // see what was really written.
    auto places = [&] {
        QStringList out;
        for (const query::MethodCondition &c : library.conditions(QStringLiteral("三条")))
            out << QString::number(c.bh1) + ":" + c.zdnamec;
        return out;
    };
    // Drags a field from the editor's field list onto its condition grid. The position is computed
    // from the visible cells, so the editor must be shown at a usable size before this is called.
    auto dropOn = [](query::Tzsjffkf2 &editor, const QString &field, int row, int column) {
        const int fieldRow = [&] {
            for (int r = 0; r < editor.DBGridEh2->rowCount(); ++r)
                if (editor.DBGridEh2->item(r, 0)->text() == field)
                    return r;
            return -1;
        }();
        ASSERT_GE(fieldRow, 0) << field.toStdString();
        std::unique_ptr<QMimeData> data(editor.DBGridEh2->model()->mimeData({editor.DBGridEh2->model()->index(fieldRow, 0)}));
        QWidget *viewport = editor.DBGridEh1->viewport();
        // A negative row aims just above the bottom edge of the viewport, for a grid that has no
        // row to aim at.
        const QPoint at = row < 0 ? QPoint(5, viewport->height() - 3)
                                  : editor.DBGridEh1->visualRect(editor.DBGridEh1->model()->index(row, column)).center();
        QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
    };

    auto *window = new query::Tzsjffkf1(db, app::state().datapath);
    // Takes the place of the modal editor: the real editor window is built but driven step by step
    // here. N2Click therefore returns once the script is through and then goes on as if the user
    // had closed the editor.
    query::Tzsjffkf1::editorOpener() = [&](db::DatabasePtr project, const QString &name, QWidget *parent) {
        query::Tzsjffkf2 editor(project, name, parent);
        editor.resize(800, 500);
        ASSERT_TRUE(editor.FormShow());
        editor.show();
        ASSERT_EQ(editor.DBGridEh1->rowCount(), 3);
        // The new row takes place 2, which moves 科目编码 from 2 to 3 and 摘要 from 3 to 4.
        dropOn(editor, QStringLiteral("贷方金额"), 1, 0);  // the and/or cell of the second
        EXPECT_EQ(places(), (QStringList{QStringLiteral("1:借方金额"), QStringLiteral("2:贷方金额"),
                                         QStringLiteral("3:科目编码"), QStringLiteral("4:摘要")}));
        editor.DBGridEh1->setCurrentCell(1, 2);
        editor.N1Click();  // 删除条件 leaves a gap
        // The places are now 1, 3 and 4. An appended row takes the highest place plus one, 5;
        // counting rows would give 4, which 摘要 already has.
        dropOn(editor, QStringLiteral("凭证编号"), 0, 2);  // not the and/or cell: appended
        EXPECT_EQ(places(), (QStringList{QStringLiteral("1:借方金额"), QStringLiteral("3:科目编码"),
                                         QStringLiteral("4:摘要"), QStringLiteral("5:凭证编号")}));
        // In-place edits go straight to the library.
        editor.DBGridEh1->item(3, 3)->setText(QStringLiteral("空"));
        // Row 3 is the field just appended and column 3 its operator, so the last condition read
        // back must carry the new text.
        EXPECT_EQ(library.conditions(name).last().zdtj, QStringLiteral("空"));
        // PPS参数设置: abandoned leaves the row, confirmed rewrites it.
        for (bool confirm : {false, true}) {
            editor.DBGridEh1->setCurrentCell(0, 2);
            // The abandoned pass comes first, while the row still reads "> 1000". Confirming then
            // replaces both parts: the operator becomes PPS and the value 风险=5%,误差=3%.
            QTimer::singleShot(0, [confirm] {
                auto *d = qobject_cast<query::Tzfindf3 *>(QApplication::activeModalWidget());
                ASSERT_NE(d, nullptr);
                if (!confirm)
                    return d->reject();
                d->risks()->button(1)->setChecked(true);  // 5%
                d->errorSpin()->setValue(3);
                d->findChild<QDialogButtonBox *>()->buttons().first()->click();
            });
            editor.N2Click();
            const query::MethodCondition first = library.conditions(name).first();
            EXPECT_EQ(first.zdtj + " " + first.zdtjvalue,
                      confirm ? QStringLiteral("PPS 风险=5%,误差=3%") : QStringLiteral("> 1000"));
        }
        // N1Click deletes the current row, so a cell is made current before each call; the loop
        // ends because every pass takes one row away.
        while (editor.DBGridEh1->rowCount() > 0) {
            editor.DBGridEh1->setCurrentCell(0, 2);
            editor.N1Click();
        }
        // A drop on the emptied grid still makes a complete row.
        dropOn(editor, QStringLiteral("摘要"), -1, 0);
        EXPECT_EQ(places(), QStringList{QStringLiteral("1:摘要")});
        // A target is read from a method's first condition row, and the method had none left
        // before this drop. The new row can name 凭证库 only because the editor remembered the table
        // from when it opened.
        EXPECT_EQ(library.target(name).kname, kPzk);
        editor.DBGridEh1->setCurrentCell(0, 2);
        editor.N1Click();
        editor.accept();
    };
    window->DBGridEh2->setCurrentCell(0, 4);
    window->N2Click();
    // The editor closed with no condition left, so the library window must drop the method from
    // the stored list and from the to-run list.
    EXPECT_EQ(window->DBGridEh2->rowCount(), 0);
    EXPECT_EQ(window->DBGridEh1->rowCount(), 0);
    EXPECT_TRUE(library.stored().isEmpty());
    delete window;

    // A method whose table the project lacks: "没有相应库", closed unprompted.
    library.store(kPzk, 0, QStringLiteral("别处"), {});
    // Editing the library never touched the project's own conditions, so this method is stored
    // with the three rows added at the start.
    const int rows = library.conditionCount(QStringLiteral("别处"));
    // Only the table name is changed. The rows stay whole, which lets the last check show that
    // refusing to edit deletes nothing.
    db->exec("UPDATE mhsys.zsjffk1 SET kname = '别的项目的表' WHERE fxname = '别处'");
    query::Tzsjffkf2 lost(db, QStringLiteral("别处"));
    ASSERT_TRUE(lost.FormShow());
    QTimer guard;
    // exec() would block the whole test program if the editor failed to close itself. After five
    // seconds the guard records the failure and closes it.
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &lost, [&] { ADD_FAILURE() << "editor stayed open"; lost.accept(); });
    guard.start(5000);
    EXPECT_EQ(lost.exec(), QDialog::Rejected);
    EXPECT_TRUE(dialogs->said(QStringLiteral("没有相应库")));
    EXPECT_EQ(library.conditionCount(QStringLiteral("别处")), rows);
}

std::unique_ptr<testkit::InstalledProject> installationWithMethod(const QString &name)
{
    // Each call makes a separate installation with its own system database, so the two sides of
    // the exchange share nothing but the copied file. The method has two conditions, and three of
    // its four 敏感 texts stay empty.
    auto p = std::make_unique<testkit::InstalledProject>();
    query::MethodLibrary::ensureTables(*p->db);
    query::appendCondition(*p->db, kPzk, 0, query::parseCondition(QStringLiteral("and 借方金额 > 1000"), 0));
    query::appendCondition(*p->db, kPzk, 0, query::parseCondition(QStringLiteral("or 摘要 含 款"), 0));
    query::MethodLibrary(*p->db).store(kPzk, 0, name, {QStringLiteral("全年")});
    return p;
}

QByteArray digest(const QString &path)
{
    QFile f(path);
    // An empty array stands for a file that cannot be opened; it differs from the digest of an
    // empty file, which is 32 bytes long.
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray();
}

// 导出 in one installation, 导入 twice in another.
TEST(MethodExchange, ExportedMethodsArriveWithThePrefixAndTheFileStaysUnchanged)
{
    // This test does not use the fixture, so it needs its own guard to answer and record the
    // message boxes.
    testkit::ScriptedDialogsGuard dialogs;
    auto from = installationWithMethod(QStringLiteral("大额"));
    auto into = installationWithMethod(QStringLiteral("导入大额"));  // already taken there
    const QString fromData = from->install.dataPath();
    const QString intoData = into->install.dataPath();

    {
        query::Tzsjffkf1 window(from->db, fromData);
        window.Button5Click();
        EXPECT_EQ(dialogs->last(), QStringLiteral("完成导出，审计方法库结果在") + query::exchangeFile(fromData));
    }
    ASSERT_TRUE(QFile::copy(query::exchangeFile(fromData), query::exchangeFile(intoData)));
    const QByteArray before = digest(query::exchangeFile(intoData));

    query::Tzsjffkf1 window(into->db, intoData);
    for (int i = 0; i < 2; ++i) {
        window.Button4Click();
        EXPECT_EQ(dialogs->last(), QStringLiteral("完成导入"));
    }
    EXPECT_EQ(digest(query::exchangeFile(intoData)), before);
    QStringList stored;
    for (int r = 0; r < window.DBGridEh2->rowCount(); ++r)
        stored << window.DBGridEh2->item(r, 4)->text();
    stored.sort();
    // 大额 first becomes 导入大额, which is taken here, so it arrives as 导入导入大额. The second import finds
    // that name taken as well and adds the prefix once more.
    EXPECT_EQ(stored, (QStringList{QStringLiteral("导入大额"), QStringLiteral("导入导入大额"),
                                   QStringLiteral("导入导入导入大额")}));
    query::MethodLibrary library(*into->db);
    for (const QString &name : stored) {
        const QVector<query::MethodCondition> rows = library.conditions(name);
        // Rows are tied to a method by its name alone, so a reused name would show up here as four
        // rows instead of two.
        ASSERT_EQ(rows.size(), 2) << name.toStdString();  // never two methods under one name
        EXPECT_EQ(rows[1].zdtjvalue, QStringLiteral("款"));
    }

    // Without the master nothing is exported and the old file stays.
    ASSERT_TRUE(QFile::remove(query::exchangeMaster(fromData)));
    // Taken before the failing export, to show that the previous file is not even partly
    // overwritten.
    const QByteArray exported = digest(query::exchangeFile(fromData));
    dialogs->shown.clear();
    query::Tzsjffkf1 fromWindow(from->db, fromData);
    fromWindow.Button5Click();
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_FALSE(dialogs->last().startsWith(QStringLiteral("完成导出")));
    EXPECT_TRUE(dialogs->last().contains("MBSRC.db"));
    EXPECT_EQ(digest(query::exchangeFile(fromData)), exported);

    // No exchange file: nothing to import.
    ASSERT_TRUE(QFile::remove(query::exchangeFile(intoData)));
    window.Button4Click();
    EXPECT_EQ(dialogs->last(), QStringLiteral("没有可导入审计方法库"));
}

// adtool methods runs the same code: store, queue, run with the SQL and row
// count of each method, rename, delete.
TEST(MethodsAdtool, StoreQueueRunRenameAndDelete)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    Books &b = books();
    auto tool = [&](const QStringList &args) {
        return testkit::runAdtool(QStringList{"--home", b.project.install.root(), "methods", "--project",
                                              b.project.key} +
                                  args);
    };
    // Opened directly, without the application state, because adtool runs as a separate process
    // and meets this test only in the database files. The system database is attached as "mhsys",
    // the name MethodLibrary expects.
    auto db = db::Database::open(b.path());
    db->attach(b.project.install.dataPath() + "mhsys.db", "mhsys");
    query::MethodLibrary::ensureTables(*db);
    for (const char *t : {"zsjffk1", "zsjffk2", "zsjffk3"})
        db->exec(QStringLiteral("DELETE FROM mhsys.%1").arg(QLatin1String(t)));
    db->exec("DELETE FROM zfind3v2");
    addCondition(*db, kPzk, 0, QStringLiteral("and 贷方金额 > 500"));
    const Rows before = conditionTable(*db);

    struct Step {
        QStringList args;
        int code;
        QString out;  // a line the output holds
    };
    // Each step builds on those before it: the duplicate needs the first store, the rename follows
    // the queued entry, and the plain run takes that entry under its new name CR500. After the
    // delete the list still shows CR500 as to be run, since deleting a stored method leaves its
    // entry. The voucher count is taken here with SQL, before the tool starts.
    const Step steps[] = {
        {{"store", "--target", kPzk, "--kind", "0", "--sensitive", QStringLiteral("全年,1002,500,大额")}, 0,
         QStringLiteral("已存入审计方法库：第1审计方法")},
        {{"store", "--target", kPzk, "--kind", "0", "--name", QStringLiteral("第1审计方法")}, 1,
         QStringLiteral("方法名称重名")},
        {{"store", "--target", QStringLiteral("分类帐"), "--kind", "1"}, 1,
         QStringLiteral("“分类帐”没有查询条件，不能存入审计方法库")},
        {{"queue", QStringLiteral("第1审计方法")}, 0, QStringLiteral("需执行：第1审计方法")},
        {{"rename", QStringLiteral("第1审计方法"), "cr500"}, 0, QStringLiteral("已改名为：CR500")},
        {{"run"}, 0, QStringLiteral("方法库-CR500\t%1").arg(
                         db->scalar("SELECT COUNT(*) FROM PZK WHERE DFJE > 500").toLongLong())},
        {{"run", QStringLiteral("没有的方法")}, 1, QStringLiteral("没有的方法：没有条件")},
        {{"delete", "CR500"}, 0, QStringLiteral("已删除：CR500")},
        {{"list"}, 0, QStringLiteral("需执行：CR500")},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.args.join(' ').toStdString());
        const testkit::ToolRun r = tool(s.args);
        EXPECT_EQ(r.code, s.code) << r.err.toStdString();
        // Both output streams are searched together, so a step states what is said and not where
        // it is printed.
        EXPECT_TRUE((r.out + r.err).contains(s.out)) << (r.out + r.err).toStdString();
    }
    // The tool's run also swaps the project's conditions for the method's, so they must be back,
    // rowids included, after the process has ended.
    EXPECT_EQ(conditionTable(*db), before);
}

} // namespace
