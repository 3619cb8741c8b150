// Bad input typed into the reports windows as an auditor types it: an
// account the books lack, a figure too large for a ledger amount, a name
// over the fixed length. Each window refuses with the words adtool uses and
// stores nothing.
#include "platform/ui/data_grid.h"
#include "reports/entered_adjustments_window.h"
#include "reports/entry_editing.h"
#include "reports/entry_editor_window.h"
#include "reports/entry_store.h"
#include "reports/fetch_hooks.h"
#include "reports/hooked_paper_fixture.h"
#include "reports/reclass_maker_window.h"
#include "reports/simple_statement_window.h"
#include "reports/verification_summary_windows.h"
#include "reports/verification_table.h"
#include "reports/verification_window.h"
#include "testkit/event_wait.h"
#include "testkit/installed_project.h"
#include "testkit/mouse_drag.h"
#include "testkit/scripted_dialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace ad;
using namespace ad::reports;
using fetch::testing::PaperProject;

namespace {

// Nineteen digits, a thousand times the 1e15 bound that the entry editor quotes when it refuses;
// that message prints the figure back as 1e+18.
const QString kHuge = QStringLiteral("1000000000000000000");  // 1e18

using testkit::doubleClick;

// Opens the cell's editor with a double click and types over its content.
void typeInto(QTableView *view, int row, int column, const QString &text)
{
    // A cell scrolled out of sight has a rectangle outside the viewport, and the double click
    // would miss it.
    view->scrollTo(view->model()->index(row, column));
    doubleClick(view->viewport(), view->visualRect(view->model()->index(row, column)).center());
    // The open editor is found by its keyboard focus, so the helper need not know its class. The
    // ASSERT ends only this helper, not the calling test.
    QWidget *editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    // Selecting all first makes the first key replace the old content, whether or not the editor
    // opens with its text selected.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

// Returns the first node at any depth whose text starts with the prefix, or null when there is
// none.
QTreeWidgetItem *findNode(QTreeWidget *tree, const QString &prefix)
{
    const auto found = tree->findItems(prefix, Qt::MatchStartsWith | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Adds the accounts to the grid clicked last with double clicks in the tree.
void addFromTree(QTreeWidget *tree, const QStringList &accounts)
{
    for (const QString &account : accounts) {
        // The hyphen ends the code: "1122-" matches the node of 1122 itself but not a longer code
        // such as 112201.
        QTreeWidgetItem *node = findNode(tree, account + "-");
        ASSERT_TRUE(node) << account.toStdString();
        tree->scrollToItem(node);
        doubleClick(tree->viewport(), tree->visualItemRect(node).center());
    }
}

} // namespace

// 调整分录制作: a code typed over an account line, then a huge amount; 确定
// refuses each with the line named and stores nothing, and the entry goes
// through once both are mended.
TEST(RefusedWindowInput, EntryEditorNamesTheLineOfAnUnknownAccountOrAHugeAmount)
{
    PaperProject &s = sample();
    testkit::ScriptedDialogsGuard dialogs;
    const EntryPlace place = EntryPlace::paperCell(s.site.workpath, s.project.key, s.phase, "货币资金", "A", {9, 3});
    // Starts with no stored entries, so the later checks for an empty store and for exactly one
    // entry count only what this editor writes.
    EntryStore(*s.db).replaceAll({}, {});
    Tzbbf6 editor(*s.db, s.site.workpath, 1, place, {});
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    QTest::mouseClick(editor.findChild<QPushButton *>("Button1"), Qt::LeftButton);  // 科目刷新
    QTableView *view = editor.grid(EntryKind::Adjusting)->view();
    // The tree adds to the grid clicked last, so this click has to come before addFromTree.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->viewport()->rect().center());
    addFromTree(editor.tree(), {"1122", "6001"});
    ASSERT_EQ(view->model()->rowCount(), 2);
    // Column 3 is the debit and column 4 the credit. With 250 on each side the entry balances,
    // which leaves the mistyped cells below as the only cause of a refusal.
    typeInto(view, 0, 3, "250");
    typeInto(view, 1, 4, "250");

    struct Case {
        // An empty says marks a step that only mends the cell: nothing is confirmed and no message
        // is expected.
        int row, column;
        QString typed, says;
    };
    // Order matters: 9999 is refused, 1122 mends that line, and only then is the huge credit
    // tried, so each message has a single cause. Rows count from 0 here and from 1 in the
    // messages. The line keeps its old account name after the code is overtyped, hence 应收账款 beside
    // 9999.
    const Case cases[] = {
        {0, 0, "9999", QStringLiteral("调整分录第1行：科目库中没有科目编号“9999”（应收账款）")},
        {0, 0, "1122", {}},
        {1, 4, kHuge, QStringLiteral("调整分录第2行：贷方金额 1e+18 超出可记录的金额范围（绝对值须小于 1e15）")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        typeInto(view, c.row, c.column, c.typed);
        if (c.says.isEmpty())
            continue;
        // Drops earlier messages, so the one compared below comes from this click.
        dialogs->shown.clear();
        QTest::mouseClick(editor.findChild<QPushButton *>("OkButton"), Qt::LeftButton);
        EXPECT_EQ(dialogs->last(), c.says);
        EXPECT_TRUE(editor.isVisible());
        EXPECT_FALSE(editor.result().accepted);
        // Read through a new EntryStore on the same database, so the check sees what is stored and
        // not what the editor holds.
        EXPECT_TRUE(EntryStore(*s.db).entries(EntryKind::Adjusting).isEmpty());
    }
    // Replaces the 1e18 left by the last case and brings the credit back to the debit's 250.
    typeInto(view, 1, 4, "250");
    dialogs->shown.clear();
    QTest::mouseClick(editor.findChild<QPushButton *>("OkButton"), Qt::LeftButton);
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->last().toStdString();
    EXPECT_TRUE(editor.result().accepted);
    // The debit line and the credit line together count as one entry.
    EXPECT_EQ(EntryStore(*s.db).entries(EntryKind::Adjusting).size(), 1);
}

// 制作录入余额表会计调整分录: the same check on its 确定.
TEST(RefusedWindowInput, EnteredEntryEditorRefusesAnUnknownAccount)
{
    PaperProject &s = sample();
    testkit::ScriptedDialogsGuard dialogs;
    // The table may already hold rows, so the refusal is judged by an unchanged count, not by
    // zero.
    const int before = s.db->scalar("SELECT COUNT(*) FROM ztzflk2lrbb").toInt();
    Tzlrbbtzf1 editor(*s.db, s.site.workpath);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    QTest::mouseClick(editor.findChild<QPushButton *>("Button1"), Qt::LeftButton);  // 科目刷新
    addFromTree(editor.findChild<QTreeWidget *>(), {"1122", "6001"});
    QTableView *view = editor.grid()->view();
    ASSERT_EQ(view->model()->rowCount(), 2);
    // Debit and credit are columns 2 and 3 in this grid, one to the left of those in the adjusting
    // grid above.
    typeInto(view, 0, 2, "80");
    typeInto(view, 1, 3, "80");
    // The unknown code begins with the existing 6001, so a check that accepted a known prefix
    // would let it through.
    typeInto(view, 1, 0, "60019999");
    QTest::mouseClick(editor.findChild<QPushButton *>("OkButton"), Qt::LeftButton);
    EXPECT_EQ(dialogs->last(), QStringLiteral("调整分录第2行：科目库中没有科目编号“60019999”（主营业务收入）"));
    EXPECT_EQ(editor.added(), 0);
    EXPECT_EQ(s.db->scalar("SELECT COUNT(*) FROM ztzflk2lrbb").toInt(), before);
}

// 重分类工具: an account dropped from a tree made before the books lost it.
TEST(RefusedWindowInput, ReclassMakerRefusesADebitSideTheBooksLack)
{
    PaperProject &s = sample();
    testkit::ScriptedDialogsGuard dialogs;
    // Empties the table first, so the count of 0 at the end shows that the refused drop added no
    // row.
    s.db->exec("DELETE FROM zcflk1");
    Tzcflf1 maker(*s.db, s.site.workpath);
    // Calling dropNode directly allows a node the current tree need not contain. Column 0 is the
    // debit side and row -1 means below the rows; the refusal quotes only 9999, the part before
    // the hyphen.
    maker.dropNode(QStringLiteral("9999-旧科目"), 0, -1);
    EXPECT_EQ(dialogs->last(), QStringLiteral("科目库中没有科目编号“9999”"));
    EXPECT_EQ(s.db->scalar("SELECT COUNT(*) FROM zcflk1").toInt(), 0);
}

// 审计查证表: a figure typed that no ledger amount holds.
TEST(RefusedWindowInput, VerificationTableRefusesAHugeAmount)
{
    PaperProject &s = sample();
    papers::PaperAdder(*s.db, s.site).addVerificationTable(QStringLiteral("大额查证"));
    const VerificationKey k{s.phase, QStringLiteral("大额查证"), "@"};
    // Stores 99 beforehand, so a refused save can be told from one that blanked or changed the
    // field.
    saveTable(*s.db, k, {false, Gain}, {{"sjrdje3", "99"}});
    Txhtmf1 w(s.db, s.site.workpath, verificationPaper(s.site.workpath, s.project.key, k.sjjd, k.sjx, k.sjxx), k);
    // The window lives on the stack; deleting itself on close would free memory it does not own.
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    QStringList said;
    // Collects the messages in a list, the last of which is later compared with what adtool
    // prints.
    w.warn = [&](const QString &m) { said << m; };
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto *amount = qobject_cast<QLineEdit *>(w.field("sjrdje3"));
    ASSERT_TRUE(amount);
    QTest::mouseClick(amount, Qt::LeftButton);
    QTest::keyClick(amount, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(amount, kHuge);
    QPushButton *save = nullptr;
    for (QPushButton *b : w.findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("保存"))
            save = b;
    ASSERT_TRUE(save);
    QTest::mouseClick(save, Qt::LeftButton);
    // Must stop here when nothing was said, because last() on an empty list is not allowed.
    ASSERT_FALSE(said.isEmpty());
    EXPECT_TRUE(said.last().contains(QStringLiteral("超出可记录的金额范围"))) << said.last().toStdString();
    EXPECT_EQ(storedValues(*s.db, k).value("sjrdje3"), "99");
    w.hide();
    // adtool refuses the same figure in the same words.
    const auto r = s.adtool({"verify", "fill", "--project", s.project.key, "--paper", s.phase + "/大额查证", "--set",
                             "sjrdje3=" + kHuge});
    EXPECT_NE(r.code, 0);
    // Trimming drops the line ending of the error output, so the comparison is of the words alone.
    EXPECT_EQ(r.err.trimmed(), said.last());
    EXPECT_EQ(storedValues(*s.db, k).value("sjrdje3"), "99");
}

// 设置审计查证表事项: 增加 from the list's popup with a name over the length.
TEST(RefusedWindowInput, VerificationItemsRefuseALongName)
{
    PaperProject &s = sample();
    const ItemLists before = itemLists(*s.db);
    Txhtmlf4 items(s.db);
    QStringList said;
    items.warn = [&](const QString &m) { said << m; };
    // One character over the limit of 100. Each takes three bytes in UTF-8, so a check counting
    // bytes would report 303 instead of the expected 101.
    const QString longName(101, QChar(0x540D));
    // Stands in for the name prompt and answers with the long name at once.
    items.ask = [&](const QString &, const QString &) { return longName; };
    items.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&items));
    QListWidget *gains = items.list(Gain);
    // Queued before the event is sent, because the popup holds up sendEvent until it closes; the
    // click has to come from the popup's own event loop.
    QTimer::singleShot(0, [] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().value(0)).center());
    });
    const QPoint at = gains->viewport()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, gains->viewport()->mapToGlobal(at));
    QApplication::sendEvent(gains->viewport(), &event);
    ASSERT_FALSE(said.isEmpty());
    EXPECT_EQ(said.last(), QStringLiteral("事项长 101 个字符，超出 100 个字符的限度"));
    EXPECT_EQ(gains->count(), before.gain.size());
}

// 简式报表 > 修改: 输入报表项 keeps the dialog open on an unknown code or a
// long name; typed in place in the tree, the same refusal.
TEST(RefusedWindowInput, SimpleStatementItemDialogAndInPlaceEditRefuse)
{
    testkit::InstalledProject p;
    testkit::ScriptedDialogsGuard dialogs;
    p.db->exec("DELETE FROM KMCD; INSERT INTO KMCD (BH, KMCD) VALUES (0, 4), (1, 6)");
    for (const char *code : {"1001", "2001", "6401"})
        p.db->execute("INSERT INTO KMK (KMBH, KMMC) VALUES (?1, ?2)", {code, QString("科目") + code});
    p.db->exec("INSERT INTO flzyf (yf) VALUES ('202301')");
    Tzjsbbf1 w({p.db, p.install.dataPath() + "mhsys.db", QStringLiteral("企业会计准则"), p.install.workPath(), {},
                nullptr});
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    SimpleItem *cost = nullptr;
    w.model(1)->root().walk([&](const SimpleItem &i) {
        // Keeps the first match only. The walk hands out const items, but the pointer leads into
        // the model's own tree, so reading cost->signedCode later shows whether an edit got
        // through.
        if (!cost && i.name == QStringLiteral("主营业务成本"))
            cost = const_cast<SimpleItem *>(&i);
    });
    ASSERT_TRUE(cost);
    const QString code = cost->signedCode;
    w.tree(1)->setCurrentIndex(w.model(1)->indexOf(cost));

    struct Case {
        // An empty name or code leaves that field of the dialog as it is, so each case spoils one
        // field only.
        QString name, code, says;
    };
    const Case cases[] = {
        {{}, "9999", QStringLiteral("科目库中没有科目编号“9999”")},
        {QString(101, QChar('x')), {}, QStringLiteral("报表项名称长 101 个字符，超出 100 个字符的限度")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.says.toStdString());
        dialogs->shown.clear();
        bool stayed = false;
        // modifyItem blocks while its modal dialog is open, so the typing is queued first and runs
        // inside the dialog's event loop.
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<Tzjsbbf2 *>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            for (QLineEdit *edit : {d->nameEdit(), d->codeEdit()}) {
                const QString typed = edit == d->nameEdit() ? c.name : c.code;
                if (typed.isEmpty())
                    continue;
                QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(edit, typed);
            }
            QTest::mouseClick(d->findChild<QPushButton *>("Button1"), Qt::LeftButton);  // 确定
            // Has to be read between the two clicks: 确定 must leave the dialog open, and 放弃 then
            // closes it so that modifyItem can return.
            stayed = d->isVisible();
            QTest::mouseClick(d->findChild<QPushButton *>("Button2"), Qt::LeftButton);  // 放弃
        });
        w.modifyItem(1);
        EXPECT_TRUE(stayed);
        EXPECT_EQ(dialogs->last(), c.says);
        EXPECT_EQ(cost->signedCode, code);
    }

    // In place: F2 on the code cell, the code typed, Return.
    dialogs->shown.clear();
    QTreeView *tree = w.tree(1);
    // Column 1 of the item's row holds the code; F2 edits the current cell, so this index is made
    // current first.
    const QModelIndex codeCell = w.model(1)->indexOf(cost).siblingAtColumn(1);
    tree->setFocus();
    tree->setCurrentIndex(codeCell);
    QTest::keyClick(tree, Qt::Key_F2);
    // Item views create their in-place editors as children of the viewport, so the search starts
    // there.
    auto *editor = tree->viewport()->findChild<QLineEdit *>();
    ASSERT_TRUE(editor);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "9999");
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits after the key, from the event loop.
    EXPECT_TRUE(testkit::waitFor([&] { return !dialogs->shown.isEmpty(); }));
    EXPECT_EQ(dialogs->last(), QStringLiteral("科目库中没有科目编号“9999”"));
    EXPECT_EQ(cost->signedCode, code);
}
