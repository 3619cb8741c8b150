/*
 * Drives the mapping editor, the structure editor and the windows around them with clicks and
 * keys, then checks the rows that reach the system database. Most tests start from EditorFixture,
 * which generates a small client folder, opens the system database and links the delivered dBASE
 * template to that folder. A dialog run by exec() blocks its caller, so its handler has to be
 * armed with onModal or onModalOf before the click or command that opens it. Messages and input
 * prompts take answers queued beforehand in the scripted dialogs, while BoxesAnswered operates
 * real message boxes. Results are read back through newly made stores or plain SQL, and folder
 * digests taken before and after show whether the client's files changed.
 */
#include "app/books_generation.h"
#include "books/trial_balance.h"
#include "flow/accounting_flow_window.h"
#include "flow/flow_runner.h"
#include "flow/step_hub_window.h"
#include "import/client_tables.h"
#include "import/data_interface_form.h"
#include "import/data_source_connector.h"
#include "import/delivered_templates.h"
#include "import/import_test_support.h"
#include "import/mapping_dialogs.h"
#include "import/mapping_editor.h"
#include "import/structure_editor.h"
#include "import/template_library_window.h"
#include "ledger/account_template_editor.h"
#include "ledger/account_template_store.h"
#include "ledger/code_lengths_dialog.h"
#include "ledger/ledger_template_editor.h"
#include "ledger/opening_settings_dialog.h"
#include "ledger/period_settings_dialog.h"
#include "projects/project_registration.h"
#include "sampledata/sample_books.h"
#include "testkit/adtool_run.h"
#include "testkit/event_wait.h"
#include "testkit/frame_wait.h"
#include "testkit/mouse_drag.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"

#include <QApplication>
#include <QScreen>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cmath>

using namespace ad;
using namespace ad::import;
namespace sd = ad::sampledata;

namespace {

// Runs `act` on the next modal dialog once it shows (dialogs opened by exec()).
// Each poll hands `act` on to the next one: nothing keeps itself alive.
void onModal(std::function<void(QDialog *)> act)
{
    // Has to be called before the click that opens the dialog: exec() does not return until the
    // dialog closes, and the timer set here fires inside the event loop that exec() runs. Called
    // afterwards, it would come too late and the test would hang on the open dialog.
    QTimer::singleShot(0, [act = std::move(act)] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // No modal window yet, or one still being shown, means trying again 20 ms later. Acting on
        // a hidden dialog would send clicks to widgets without a final layout.
        if (!d || !d->isVisible()) {
            QTimer::singleShot(20, [act] { onModal(act); });
            return;
        }
        // Runs within the dialog's own exec() loop, so `act` may open further modal dialogs,
        // provided it arms a handler for them first.
        act(d);
        // A failed check inside must not leave the test waiting on the dialog.
        QPointer<QDialog> open(d);
        // A failed ASSERT leaves just the callback, skipping the click that would have closed the
        // dialog, so three seconds later reject() ends exec() and the test goes on as failed.
        // Normally the dialog is gone by then; the QPointer has turned null and the timer does
        // nothing.
        QTimer::singleShot(3000, [open] {
            if (open && open->isVisible()) {
                ADD_FAILURE() << "dialog left open";
                open->reject();
            }
        });
    });
}

// Looks a target field up by the text of its first column. With the default child of -1 the
// field's own node comes back; otherwise the item at that zero-based place under it, so child 1 is
// the second item. An unknown field or a place past the last item gives null, which callers use to
// assert that an item exists.
QTreeWidgetItem *node(QTreeWidget *tree, const QString &field, int child = -1)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == field)
            return child < 0 ? tree->topLevelItem(i) : tree->topLevelItem(i)->child(child);
    return nullptr;
}

// Scrolling comes first because visualItemRect is in viewport coordinates: an item outside the
// visible part would yield a point that the click cannot hit. The click goes to the viewport, the
// widget that receives an item view's mouse events.
void click(QTreeWidget *tree, QTreeWidgetItem *item)
{
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

void click(QListWidget *list, const QString &text)
{
    // MatchFixedString compares the whole text without regard to case. The ASSERT below ends this
    // helper and not the test, so a caller goes on after a missing entry with the failure already
    // recorded.
    auto found = list->findItems(text, Qt::MatchFixedString);
    ASSERT_FALSE(found.isEmpty()) << text.toStdString();
    list->scrollToItem(found.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
}

void doubleClickTitle(QTableView *grid, const QString &field)
{
    // The column is found by its title in the model, then scrolled into view through its first
    // row, because the header follows the grid's horizontal scrolling. Only after that does
    // sectionViewportPosition give a point inside the visible header; adding half the section's
    // size aims at the middle, away from the edges where a double click would act on the column
    // width.
    auto *header = grid->horizontalHeader();
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (grid->model()->headerData(c, Qt::Horizontal).toString() == field) {
            grid->scrollTo(grid->model()->index(0, c));
            const QPoint at(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, header->height() / 2);
            testkit::doubleClick(header->viewport(), at);
            return;
        }
    ADD_FAILURE() << "no column " << field.toStdString();
}

void trigger(QMenu *menu, const QString &text)
{
    // Fires the action without popping the menu up. The text must match in full, the mnemonic
    // included, as in 条件复制(&C). A command that opens a modal dialog returns here only after that
    // dialog has closed, so its handler must be armed beforehand. A disabled command counts as a
    // failure, because trigger() on it would silently do nothing.
    for (QAction *a : menu->actions())
        if (a->text() == text) {
            ASSERT_TRUE(a->isEnabled()) << text.toStdString();
            a->trigger();
            return;
        }
    ADD_FAILURE() << "no command " << text.toStdString();
}

// Types text, Chinese included, as key presses carrying it.
void typeText(QWidget *w, const QString &text)
{
    // QTest::keyClicks turns characters into key codes by way of Latin-1, which has no place for
    // Chinese. Here the key stays unknown and the character travels as the event's text, which is
    // what a line edit inserts.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Types into a cell of the conditions grid through its drop-down editor,
// opened by a double-click on the cell.
void typeCell(QTableWidget *grid, int row, int column, const QString &text)
{
    // The cell needs an item already, which the editor's add-condition button provides; columns 1
    // to 3 take the left side, the operator and the right side.
    QTableWidgetItem *cell = grid->item(row, column);
    ASSERT_TRUE(cell) << row << "," << column;
    grid->scrollToItem(cell);
    const QPoint at = grid->visualItemRect(cell).center();
    testkit::doubleClick(grid->viewport(), at);
    QComboBox *box = nullptr;
    // An editor closed earlier can remain a child of the viewport until its deferred deletion
    // runs, so the visible combo box is the one that belongs to this cell.
    for (auto *b : grid->viewport()->findChildren<QComboBox *>())
        if (b->isVisible())
            box = b;
    ASSERT_TRUE(box) << "no editor";
    box->lineEdit()->selectAll();
    typeText(box->lineEdit(), text);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    // Qt's item delegates queue the commit and the closing of the editor after Return. Without
    // this turn of the event loop the caller could read the cell's old text, or open the next cell
    // while this editor still stands.
    QCoreApplication::processEvents();
}

QByteArray folderDigest(const QString &dir)
{
    // Covers the names and the bytes of the files directly in the folder, so adding, removing,
    // renaming or altering one of them changes the result. Time stamps and subfolders do not enter
    // into it.
    QCryptographicHash h(QCryptographicHash::Sha256);
    // Sorting by name gives two calls the same order whatever order the file system lists the
    // entries in; otherwise equal folders could hash differently.
    for (const QString &f : QDir(dir).entryList(QDir::Files, QDir::Name)) {
        QFile file(dir + "/" + f);
        file.open(QIODevice::ReadOnly);
        h.addData(f.toUtf8());
        h.addData(file.readAll());
    }
    return h.result();
}

// The delivered dBASE template pointed at generated books, as a user does in
// the data-interface form.
struct EditorFixture {
    // Declared first on purpose: members are built in order of declaration, so the path exists
    // when `dir` is made from it, and the installation is torn down last, after the database and
    // the dialog guard.
    testkit::TempInstall install;
    QString dir = install.tempPath() + "/client";
    db::DatabasePtr system;
    // Answers queued here are used up in the order the questions come, so a test must queue them
    // before the action that asks. `shown`, `last()` and `said()` tell afterwards what was put to
    // the user.
    testkit::ScriptedDialogsGuard dialogs;
    explicit EditorFixture(unsigned variants = sd::NoVariant)
    {
        sd::Options o;
        o.lines = sd::kTinyLines;
        o.variants = variants;
        sd::generateFolder(o, sd::Format::Dbase, dir);
        system = db::Database::open(install.dataPath() + "mhsys.db");
        // Ties the template to the generated folder. editor() passes no folder to
        // ClientTables::ofTemplate, so the recorded path is how the client's tables are found.
        DataLink(*system, delivered::Dbase).recordPath(dir);
    }
    std::unique_ptr<Tdyeditf> editor()
    {
        QString error;
        // The tables are moved into the editor, which owns them from then on. Showing the window
        // and running the event loop once lets the layout settle, so that the item rectangles used
        // for clicks are real. Tests declare the fixture before the editor, so the editor is
        // destroyed while the database is still open.
        auto tables = ClientTables::ofTemplate(*system, delivered::Dbase, &error);
        EXPECT_TRUE(tables) << error.toStdString();
        auto e = std::make_unique<Tdyeditf>(*system, delivered::Dbase, std::move(tables));
        e->show();
        QCoreApplication::processEvents();
        return e;
    }
};

} // namespace

TEST(MappingEditor, ItemsConditionsAndDatesMadeInTheWidgetsAreSaved)
{
    // Walks through the ways to fill one target table, 凭证库: a second item by double click, a part
    // of a field, a sign change, a fixed value, a condition and the date settings. Nothing is
    // saved by an explicit command; Esc is what has to store it all, so the checks after it read
    // the database and not the widgets.
    EditorFixture f;
    const QByteArray before = folderDigest(f.dir);
    auto e = f.editor();
    EXPECT_EQ(e->targetChoice()->currentText(), QStringLiteral("科目库"));
    EXPECT_EQ(e->mainChoice()->currentText(), "KMK.DBF");
    EXPECT_FALSE(e->clientList()->findItems("PZ01.DBF", Qt::MatchFixedString).isEmpty());
    EXPECT_TRUE(f.dialogs->shown.isEmpty()) << f.dialogs->last().toStdString();

    e->targetChoice()->setFocus();
    // A key press makes the combo box emit its activated signal as a user's choice does, which
    // setCurrentIndex alone would not.
    QTest::keyClick(e->targetChoice(), Qt::Key_Down);
    ASSERT_EQ(e->targetChoice()->currentText(), QStringLiteral("凭证库"));
    EXPECT_EQ(e->mainChoice()->currentText(), "PZ01.DBF");
    QTreeWidget *tree = e->tree();
    ASSERT_TRUE(node(tree, QStringLiteral("摘要"), 0));
    // An item reads as sign, client table, arrow, client field. A part of the field follows in
    // braces, as in +PZ01.DBF->KMBH{3,5}, and a fixed value has 自定义 in place of the table.
    EXPECT_EQ(node(tree, QStringLiteral("摘要"), 0)->text(0), "+PZ01.DBF->ZY");

    // A second item for 摘要 from the title row of the content grid; a data
    // cell's double click adds nothing.
    click(tree, node(tree, QStringLiteral("摘要")));
    click(e->clientList(), "PZ01.DBF");
    ASSERT_GT(e->contentModel()->rowCount(), 0);
    // A double click on data must leave the one delivered item alone; the same gesture on a column
    // title is what adds an item.
    const QPoint cell = e->contentGrid()->visualRect(e->contentModel()->index(0, 0)).center();
    testkit::doubleClick(e->contentGrid()->viewport(), cell);
    EXPECT_EQ(node(tree, QStringLiteral("摘要"))->childCount(), 1);
    doubleClickTitle(e->contentGrid(), "KMBH");
    ASSERT_EQ(node(tree, QStringLiteral("摘要"))->childCount(), 2);
    EXPECT_EQ(node(tree, QStringLiteral("摘要"), 1)->text(0), "+PZ01.DBF->KMBH");

    // Part of it: a start after the end is refused, then 3 to 5.
    click(tree, node(tree, QStringLiteral("摘要"), 1));
    // The dialog proposes 20 as the end. Start 6 with end 5 is refused and the dialog stays open
    // with its values, so changing just the start to 3 leaves 3 to 5, shown afterwards as {3,5}.
    onModal([&](QDialog *d) {
        auto *p = qobject_cast<Tlgetpf *>(d);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->endSpin()->value(), 20);
        p->startSpin()->setValue(6);
        p->endSpin()->setValue(5);
        p->findChild<QPushButton *>("Button2")->click();
        EXPECT_TRUE(p->isVisible());
        p->startSpin()->setValue(3);
        p->findChild<QPushButton *>("Button2")->click();
    });
    trigger(e->treeMenu(), QStringLiteral("字段局部对应"));
    EXPECT_TRUE(f.dialogs->said(QStringLiteral("开始点不能大于结束点")));
    EXPECT_EQ(node(tree, QStringLiteral("摘要"), 1)->text(0), "+PZ01.DBF->KMBH{3,5}");
    // The sign command swaps + for - and keeps the rest of the item, the {3,5} part included.
    trigger(e->treeMenu(), QStringLiteral("修改符号"));
    EXPECT_EQ(node(tree, QStringLiteral("摘要"), 1)->text(0), "-PZ01.DBF->KMBH{3,5}");

    // A fixed value with brackets of its own.
    click(tree, node(tree, QStringLiteral("凭证类型")));
    f.dialogs->answerInput(QStringLiteral("(记)"));
    trigger(e->treeMenu(), QStringLiteral("自定义值"));
    // Place 1, because the delivered template already feeds 凭证类型 from one item. The value's own
    // round brackets must come through unchanged, both here and in the stored row checked below.
    EXPECT_EQ(node(tree, QStringLiteral("凭证类型"), 1)->text(0), QStringLiteral("+自定义->(记)"));

    // A condition on 借方金额 typed into the grid, with the date layout.
    click(tree, node(tree, QStringLiteral("借方金额")));
    e->findChild<QPushButton *>("Button2")->click();
    // The field has no delivered condition, so the button gives row 0, with AND already in its
    // first cell.
    ASSERT_EQ(e->conditionGrid()->rowCount(), 1);
    EXPECT_EQ(e->conditionGrid()->item(0, 0)->text(), "AND");
    typeCell(e->conditionGrid(), 0, 1, "PZ01.DBF->JFJE");
    typeCell(e->conditionGrid(), 0, 2, QStringLiteral("不等于"));
    typeCell(e->conditionGrid(), 0, 3, "0");
    e->dateLayout()->setFocus();
    // The layout box may hold a layout already; selecting it all makes the typed text replace it
    // instead of adding to it.
    e->dateLayout()->lineEdit()->selectAll();
    QTest::keyClicks(e->dateLayout()->lineEdit(), "YYMMDD");
    QTest::keyClick(e->dateLayout()->lineEdit(), Qt::Key_Return);
    QTest::keyClicks(e->dateSeparator(), "/");

    // Closing saves the shown table.
    QTest::keyClick(e.get(), Qt::Key_Escape);
    EXPECT_FALSE(e->isVisible());
    MappingStore store(*f.system, delivered::Dbase);
    // Read through a new store, so the items come from saved rows and not from anything the closed
    // editor still holds.
    const auto tree2 = store.treeshow(QStringLiteral("凭证库"));
    QStringList zy, type;
    for (const auto &field : tree2)
        for (const auto &i : field.items) {
            if (field.name == QStringLiteral("摘要"))
                zy << i.text.format();
            if (field.name == QStringLiteral("凭证类型"))
                type << i.text.format();
        }
    EXPECT_EQ(zy, QStringList({"+PZ01.DBF->ZY", "-PZ01.DBF->KMBH{3,5}"}));
    EXPECT_EQ(type.value(1), QStringLiteral("+自定义->(记)"));
    // A condition is stored twice over: as typed in TJ1 and TJ2, and taken apart into table and
    // field. PZ01.DBF->JFJE gives KKMC1 = PZ01.DBF and KZMC1 = JFJE, while the plain 0 on the
    // right names no table and leaves KKMC2 empty. ZDZC carries the target field.
    auto cond = f.system->rows("SELECT ANDOR, TJ1, TJ, TJ2, KKMC1, KZMC1, KKMC2, ZDZC FROM SJTJ WHERE MBMC = ?"
                               " AND XKZC = ? AND XZZC = ?",
                               {delivered::Dbase, QStringLiteral("凭证库"), QStringLiteral("借方金额")});
    ASSERT_EQ(cond.size(), 1);
    EXPECT_EQ(cond[0][1].toString(), "PZ01.DBF->JFJE");
    EXPECT_EQ(cond[0][2].toString(), QStringLiteral("不等于"));
    EXPECT_EQ(cond[0][3].toString(), "0");
    EXPECT_EQ(cond[0][4].toString(), "PZ01.DBF");
    EXPECT_EQ(cond[0][5].toString(), "JFJE");
    EXPECT_EQ(cond[0][6].toString(), "");
    EXPECT_EQ(cond[0][7].toString(), QStringLiteral("借方金额"));
    const auto dates = store.dates(QStringLiteral("凭证库"));
    EXPECT_EQ(dates.layout, "YYMMDD");
    EXPECT_EQ(dates.separator, "/");
    EXPECT_EQ(folderDigest(f.dir), before);
}

TEST(MappingEditor, ChoosingAnotherMainTableRenamesOrClearsTheMapping)
{
    EditorFixture f;
    auto e = f.editor();
    ASSERT_EQ(e->mainChoice()->currentText(), "KMK.DBF");
    // 重选主库?! 是, 清除该库原对应关系! 否: the items follow the new table.
    f.dialogs->answer(ui::Dialogs::Answer::Yes);
    // The two answers go to two questions: Yes to choosing another main table, No to clearing its
    // mapping. With that pair the items stay and merely change their table, so the item on 科目编码
    // becomes +KMYE.DBF->KMBH.
    f.dialogs->answer(ui::Dialogs::Answer::No);
    auto found = e->clientList()->findItems("KMYE.DBF", Qt::MatchFixedString);
    ASSERT_FALSE(found.isEmpty());
    e->clientList()->scrollToItem(found.first());
    testkit::doubleClick(e->clientList()->viewport(), e->clientList()->visualItemRect(found.first()).center());
    EXPECT_TRUE(f.dialogs->said(QStringLiteral("重选主库?!")));
    EXPECT_TRUE(f.dialogs->said(QStringLiteral("清除该库原对应关系!")));
    EXPECT_EQ(e->mainChoice()->currentText(), "KMYE.DBF");
    EXPECT_EQ(node(e->tree(), QStringLiteral("科目编码"), 0)->text(0), "+KMYE.DBF->KMBH");

    // Answering 是 to the second question clears the table's items.
    f.dialogs->answer(ui::Dialogs::Answer::Yes);
    // Two Yes answers switch back to KMK.DBF and drop the items. The new main table is stored all
    // the same, so the table ends with a main table and an empty 科目编码.
    f.dialogs->answer(ui::Dialogs::Answer::Yes);
    found = e->clientList()->findItems("KMK.DBF", Qt::MatchFixedString);
    testkit::doubleClick(e->clientList()->viewport(), e->clientList()->visualItemRect(found.first()).center());
    EXPECT_EQ(node(e->tree(), QStringLiteral("科目编码"))->childCount(), 0);
    EXPECT_EQ(MappingStore(*f.system, delivered::Dbase).mainTable(QStringLiteral("科目库")), "KMK.DBF");
}

// The real message boxes answered by key or button, each as it shows.
struct BoxesAnswered {
    // What a message box looked like at the moment it was answered, kept because the box itself is
    // gone when the test makes its checks.
    struct Seen {
        QString text;
        QMessageBox::Icon icon;
        bool defaultNo;
    };
    QList<Seen> seen;
    // Decides by the box's text whether Yes gets a mouse click. The default says no to everything,
    // which means Enter and therefore whichever button the box has as its default.
    std::function<bool(const QString &)> clickYes = [](const QString &) { return false; };
    QTimer poll;
    BoxesAnswered()
    {
        // With no responder set, the program puts up real QMessageBox windows for the poll to
        // find. This object therefore has to be made after the fixture, whose scripted dialogs
        // would otherwise take the questions.
        ui::Dialogs::setResponder(nullptr);
        // The timer keeps ticking inside a box's own event loop, which lets it answer a box while
        // the test is blocked in the click that raised it. It is a member, so polling ends
        // together with this object.
        QObject::connect(&poll, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box->property("answered").toBool())
                return;
            // Marked before the answer is sent: a later tick may still find the same box visible,
            // and without the mark it would be recorded and answered twice.
            box->setProperty("answered", true);
            seen << Seen{box->text(), box->icon(), box->defaultButton() == box->button(QMessageBox::No)};
            if (clickYes(box->text()))
                QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
            else
                QTest::keyClick(box, Qt::Key_Return);
        });
        poll.start(10);
    }
};

TEST(MappingEditor, EnterOnTheMainTableQuestionsKeepsEveryMappingRow)
{
    // Checks that a careless Enter loses nothing: on both questions the default button is No, so
    // the main table stays in the first case and the items survive in the second.
    EditorFixture f;
    auto e = f.editor();
    const QString table = e->targetChoice()->currentText();
    ASSERT_EQ(e->mainChoice()->currentText(), "KMK.DBF");
    auto mapping = [&] {
        QStringList rows;
        // Sorted by target field and client field but not by client table, so renaming the table
        // cannot reorder the rows, and the lists before and after compare line by line.
        for (const auto &r : f.system->rows("SELECT XZZC, KKMC, KZMC FROM SJDY WHERE MBMC = ?1 AND XKZC = ?2 "
                                            "ORDER BY XZZC, KZMC",
                                            {delivered::Dbase, table}))
            rows << r[0].toString() + "|" + r[1].toString() + "|" + r[2].toString();
        return rows;
    };
    const QStringList before = mapping();
    ASSERT_FALSE(before.isEmpty());

    BoxesAnswered boxes;
    // Enter on "重选主库?!", asked by a double click and by the box's keys.
    auto found = e->clientList()->findItems("KMYE.DBF", Qt::MatchFixedString);
    ASSERT_FALSE(found.isEmpty());
    e->clientList()->scrollToItem(found.first());
    testkit::doubleClick(e->clientList()->viewport(), e->clientList()->visualItemRect(found.first()).center());
    e->mainChoice()->setFocus();
    QTest::keyClick(e->mainChoice(), Qt::Key_Down);
    // One question from the double click and one from the Down key, both answered by Enter; the
    // combo box has to fall back to KMK.DBF after the refused key press.
    ASSERT_EQ(boxes.seen.size(), 2);
    EXPECT_EQ(e->mainChoice()->currentText(), "KMK.DBF");
    EXPECT_EQ(mapping(), before);

    // 是 to the first: Enter on "清除该库原对应关系!" keeps every row under the new name.
    boxes.clickYes = [](const QString &text) { return text == QStringLiteral("重选主库?!"); };
    // Now the first question gets Yes, which brings up the second, so the count goes from two to
    // four.
    e->clientList()->scrollToItem(found.first());
    testkit::doubleClick(e->clientList()->viewport(), e->clientList()->visualItemRect(found.first()).center());
    ASSERT_EQ(boxes.seen.size(), 4);
    EXPECT_EQ(e->mainChoice()->currentText(), "KMYE.DBF");
    QStringList renamed = before;
    // The bars confine the replacement to the middle column: 科目编码|KMK.DBF|KMBH becomes
    // 科目编码|KMYE.DBF|KMBH, while rows fed from another table stay as they are.
    renamed.replaceInStrings("|KMK.DBF|", "|KMYE.DBF|");
    EXPECT_EQ(mapping(), renamed);

    const QStringList asked = {QStringLiteral("重选主库?!"), QStringLiteral("重选主库?!"), QStringLiteral("重选主库?!"),
                               QStringLiteral("清除该库原对应关系!")};
    for (int i = 0; i < boxes.seen.size(); ++i) {
        // value(i) yields an empty string past the end of the list, so a surplus question fails
        // the comparison instead of reading outside it.
        EXPECT_EQ(boxes.seen[i].text, asked.value(i)) << i;
        EXPECT_EQ(boxes.seen[i].icon, QMessageBox::Critical) << i;
        EXPECT_TRUE(boxes.seen[i].defaultNo) << i;
    }
}

TEST(MappingEditor, ItemsOfATableWithoutMainTableAreNotDroppedSilently)
{
    EditorFixture f;
    // The stored main table is not among the client's tables.
    MappingStore(*f.system, delivered::Dbase).writeZK(QStringLiteral("科目库"), "GONE.DBF");
    auto e = f.editor();
    EXPECT_TRUE(f.dialogs->said(QStringLiteral("主库GONE.DBF不在列表中，数据连接有误")));
    // Without a main table the title row adds nothing.
    click(e->tree(), node(e->tree(), QStringLiteral("科目名称")));
    click(e->clientList(), "KMK.DBF");
    doubleClickTitle(e->contentGrid(), "KMMC");
    EXPECT_EQ(f.dialogs->last(), QStringLiteral("请对应主库"));
    f.dialogs->answerInput("X");
    // A fixed value needs no client field, so it can be added without a main table. It makes the
    // second item under 科目名称 that must still be there after the refused close.
    trigger(e->treeMenu(), QStringLiteral("自定义值"));
    // Leaving asks; 否 keeps the editor open with its items.
    f.dialogs->answer(ui::Dialogs::Answer::No);
    // Esc raises the question about the missing main table. No has to leave the window open and
    // its items untouched; the same key with Yes then closes it.
    QTest::keyClick(e.get(), Qt::Key_Escape);
    EXPECT_TRUE(e->isVisible());
    EXPECT_TRUE(f.dialogs->last().contains(QStringLiteral("未对应主库")));
    EXPECT_EQ(node(e->tree(), QStringLiteral("科目名称"))->childCount(), 2);
    f.dialogs->answer(ui::Dialogs::Answer::Yes);
    QTest::keyClick(e.get(), Qt::Key_Escape);
    EXPECT_FALSE(e->isVisible());
}

TEST(MappingEditor, SplitAndSubstitutionCommandsWriteTheirRows)
{
    // Follows one item of 科目名称 through splitting, replacement rules and removal, and checks after
    // the commands that rows depending on the item appear and vanish with it.
    EditorFixture f;
    auto e = f.editor();
    QTreeWidget *tree = e->tree();
    click(tree, node(tree, QStringLiteral("科目名称"), 0));
    // The dialog proposes pass 2 of 2. Accepting it marks the item with (拆分2), and getmaxrec then
    // reports 2 for the whole target table.
    onModal([](QDialog *d) {
        auto *r = qobject_cast<Tlgetrf *>(d);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->passSpin()->value(), 2);
        EXPECT_EQ(r->totalSpin()->value(), 2);
        r->findChild<QPushButton *>("Button2")->click();
    });
    trigger(e->treeMenu(), QStringLiteral("拆分记录"));
    EXPECT_EQ(node(tree, QStringLiteral("科目名称"), 0)->text(0), QStringLiteral("+KMK.DBF->KMMC(拆分2)"));
    MappingStore store(*f.system, delivered::Dbase);
    EXPECT_EQ(store.getmaxrec(QStringLiteral("科目库")), 2);

    // Entering the same pair twice must leave a single rule, which the count of one below
    // confirms.
    for (int twice = 0; twice < 2; ++twice) {
        onModal([](QDialog *d) {
            auto *t = qobject_cast<Tlthf *>(d);
            ASSERT_TRUE(t);
            typeText(t->fromEdit(), QStringLiteral("库存现金"));
            typeText(t->toEdit(), QStringLiteral("现金"));
            t->findChild<QPushButton *>("Button2")->click();
        });
        trigger(e->treeMenu(), QStringLiteral("替换"));
    }
    ASSERT_EQ(e->ruleList()->count(), 1);
    EXPECT_EQ(e->ruleList()->item(0)->text(), QStringLiteral("替换  库存现金=现金"));
    // 删除规则 with no rule chosen says so and keeps the rule.
    QTest::mouseClick(e->findChild<QPushButton *>("Button4"), Qt::LeftButton);
    EXPECT_EQ(f.dialogs->last(), QStringLiteral("请先在替换规则中选择要删除的规则"));
    ASSERT_EQ(e->ruleList()->count(), 1);
    e->ruleList()->setCurrentRow(0);
    e->findChild<QPushButton *>("Button4")->click();
    EXPECT_EQ(e->ruleList()->count(), 0);
    // Rules belong to one item: target table, target field, client table and client field together
    // select them.
    EXPECT_TRUE(store.rules(QStringLiteral("科目库"), QStringLiteral("科目名称"), "KMK.DBF", "KMMC").isEmpty());

    // 删除 of the last item takes the field's conditions with it.
    click(tree, node(tree, QStringLiteral("科目名称")));
    // Puts a condition on the field first, so that the empty list after removing the item shows
    // the condition went too and was not simply never there.
    e->findChild<QPushButton *>("Button2")->click();
    click(tree, node(tree, QStringLiteral("科目名称"), 0));
    trigger(e->treeMenu(), QStringLiteral("删除"));
    EXPECT_TRUE(store.conditions(QStringLiteral("科目库"), QStringLiteral("科目名称")).isEmpty());
    QTest::keyClick(e.get(), Qt::Key_Escape);
    // No split item is left, so the table makes one row per client row again.
    EXPECT_EQ(store.getmaxrec(QStringLiteral("科目库")), 0);
}

TEST(MappingEditor, ConditionsCopiedUnderOneFieldArePastedUnderAnother)
{
    EditorFixture f;
    auto e = f.editor();
    QTreeWidget *tree = e->tree();
    // The second entry of the condition menu is the paste command; it stays disabled until
    // something has been copied.
    EXPECT_FALSE(e->conditionMenu()->actions().at(1)->isEnabled());
    click(tree, node(tree, QStringLiteral("科目名称")));
    // Three conditions, of which just the last gets a left side, so the paste can be checked for
    // order as well as for number.
    for (int i = 0; i < 3; ++i)
        e->findChild<QPushButton *>("Button2")->click();
    typeCell(e->conditionGrid(), 2, 1, "KMK.DBF->KMLX");
    e->conditionGrid()->selectAll();
    trigger(e->conditionMenu(), QStringLiteral("条件复制(&C)"));
    click(tree, node(tree, QStringLiteral("余额方向"), 0));  // an item node: its field gets them
    trigger(e->conditionMenu(), QStringLiteral("条件粘贴(&P)"));
    const auto pasted = MappingStore(*f.system, delivered::Dbase).conditions(QStringLiteral("科目库"),
                                                                             QStringLiteral("余额方向"));
    ASSERT_EQ(pasted.size(), 3);
    // Condition numbers run on across the fields of a target table: the three made under 科目名称 took
    // 1 to 3, so the copies under 余额方向 get 4 to 6. The one with KMK.DBF->KMLX was third and must
    // be third again, at number 6.
    EXPECT_EQ(pasted[0].tjid, 4);
    EXPECT_EQ(pasted[2].tjid, 6);
    EXPECT_EQ(pasted[2].tj1, "KMK.DBF->KMLX");
    EXPECT_EQ(e->conditionGrid()->rowCount(), 3);
}

TEST(MappingEditor, ChainedTablesAreSavedInListOrder)
{
    EditorFixture f;
    auto e = f.editor();
    onModal([](QDialog *d) {
        auto *c = qobject_cast<TLCLF *>(d);
        ASSERT_TRUE(c);
        // The second target table is 凭证库, the one whose chain is read back below.
        c->targetChoice()->setCurrentIndex(1);
        EXPECT_EQ(c->dstList()->count(), 11);  // PZ02 … PZ12 as delivered
        c->dstList()->selectAll();
        c->findChild<QPushButton *>("ExcludeBtn")->click();
        EXPECT_EQ(c->dstList()->count(), 0);
        // Included one by one with PZ03 ahead of PZ02, against name order, so the result shows
        // that the order of the list is kept and not sorted on the way to the database.
        for (const char *t : {"PZ03.DBF", "PZ02.DBF"}) {
            c->srcList()->clearSelection();
            c->srcList()->findItems(t, Qt::MatchFixedString).first()->setSelected(true);
            c->findChild<QPushButton *>("IncludeBtn")->click();
        }
        c->findChild<QPushButton *>("OKBtn")->click();
        c->findChild<QPushButton *>("CancelBtn")->click();
    });
    e->findChild<QPushButton *>("Button5")->click();
    EXPECT_EQ(MappingStore(*f.system, delivered::Dbase).chained(QStringLiteral("凭证库")),
              QStringList({"PZ03.DBF", "PZ02.DBF"}));
    // 文件拷贝 opens file pre-processing over the editor.
    e->findChild<QPushButton *>("Button6")->click();
    // No modal handler is armed for this click, and the click returns while the window exists, so
    // file pre-processing opens beside the editor's event loop and not through exec().
    EXPECT_NE(e->findChild<QDialog *>("WfilecopyF"), nullptr) << f.dialogs->last().toStdString();
}

TEST(StructureEditor, TablesAndFieldsMadeInTheDialogs)
{
    EditorFixture f;
    Tlzhmbf2 editor(*f.system, delivered::Dbase);
    editor.show();
    onModal([](QDialog *d) {
        auto *n = qobject_cast<Tlzhmbf4 *>(d);
        ASSERT_TRUE(n);
        // Typed in lower case here and expected as FZ and DM below: names are turned into
        // capitals.
        QTest::keyClicks(n->tableEdit(), "fz");
        QTest::keyClicks(n->fieldEdit(), "dm");
        n->typeChoice()->setCurrentIndex(0);
        // A negative length must be refused with the dialog still open, so the correction to 8
        // needs no retyping of the names.
        n->lengthSpin()->setValue(-1);
        n->findChild<QPushButton *>("Button1")->click();
        EXPECT_TRUE(n->isVisible());
        n->lengthSpin()->setValue(8);
        n->findChild<QPushButton *>("Button1")->click();
    });
    editor.findChild<QPushButton *>("Button3")->click();
    EXPECT_TRUE(f.dialogs->said(QStringLiteral("长度不能小于0")));
    EXPECT_EQ(editor.tableChoice()->currentText(), "FZ");
    ASSERT_EQ(editor.fieldGrid()->rowCount(), 1);
    EXPECT_EQ(editor.fieldGrid()->item(0, 0)->text(), "DM");

    onModal([](QDialog *d) {
        auto *n = qobject_cast<Tlzhmbf4 *>(d);
        ASSERT_TRUE(n);
        // The same dialog adds a field to the current table; the table name is then hidden because
        // it is already settled.
        EXPECT_FALSE(n->tableEdit()->isVisible());
        QTest::keyClicks(n->fieldEdit(), "rq");
        n->typeChoice()->setCurrentText(QStringLiteral("日期型"));
        n->findChild<QPushButton *>("Button1")->click();
    });
    editor.findChild<QPushButton *>("Button1")->click();
    ASSERT_EQ(editor.fieldGrid()->rowCount(), 2);
    // No length was entered for the date field, so 12 is what the dialog gives that type by
    // itself.
    EXPECT_EQ(editor.lengthSpin()->value(), 12);
    // A new field is a display field: refused until the box is cleared, then asked.
    editor.findChild<QPushButton *>("Button2")->click();
    EXPECT_EQ(f.dialogs->last(), QStringLiteral("保留字段不能此功能"));
    // Aims 5 pixels from the left edge, on the tick mark. A check box reacts just over its mark
    // and caption, and the middle of a wide one can lie beyond them.
    QTest::mouseClick(editor.shownBox(), Qt::LeftButton, {}, QPoint(5, editor.shownBox()->height() / 2));
    f.dialogs->answer(ui::Dialogs::Answer::No);
    editor.findChild<QPushButton *>("Button2")->click();
    EXPECT_EQ(editor.fieldGrid()->rowCount(), 2);
    f.dialogs->answer(ui::Dialogs::Answer::Yes);
    editor.findChild<QPushButton *>("Button2")->click();
    EXPECT_EQ(editor.fieldGrid()->rowCount(), 1);

    // Deleting a table asks; 否 keeps it.
    f.dialogs->answer(ui::Dialogs::Answer::No);
    editor.findChild<QPushButton *>("Button4")->click();
    EXPECT_EQ(editor.tableChoice()->currentText(), "FZ");
    f.dialogs->answer(ui::Dialogs::Answer::Yes);
    editor.findChild<QPushButton *>("Button4")->click();
    EXPECT_EQ(editor.tableChoice()->findText("FZ"), -1);
    // The table is gone from the choice, and no structure row of it may be left in SJMB.
    EXPECT_EQ(f.system->scalar("SELECT count(*) FROM SJMB WHERE MBMC = ? AND XKZC = 'FZ'", {delivered::Dbase}).toInt(),
              0);
}

TEST(StructureEditor, CopiesAClientTableAndKeepsTheClientFilesAsTheyWere)
{
    EditorFixture f;
    const QByteArray before = folderDigest(f.dir);
    Tlzhmbf2 editor(*f.system, delivered::Dbase);
    editor.show();
    // The name prompt takes one queued answer per copy, so it is queued again for the second
    // attempt. That attempt uses the same name and must end in 名称重复 without a second table.
    onModal([&](QDialog *d) {
        auto *z = qobject_cast<Tzzhmbf5 *>(d);
        ASSERT_TRUE(z);
        click(z->tableList(), "KMK.DBF");
        EXPECT_GT(z->grid()->model()->rowCount(), 0);
        f.dialogs->answerInput(QStringLiteral("客户科目"));
        z->findChild<QPushButton *>("Button1")->click();
        f.dialogs->answerInput(QStringLiteral("客户科目"));
        z->findChild<QPushButton *>("Button1")->click();
        EXPECT_EQ(f.dialogs->last(), QStringLiteral("名称重复"));
        z->findChild<QPushButton *>("Button2")->click();
    });
    editor.findChild<QPushButton *>("Button8")->click();
    ASSERT_GE(editor.tableChoice()->findText(QStringLiteral("客户科目")), 0);
    MappingStore store(*f.system, delivered::Dbase);
    // Copying a client table does more than create fields: it also makes that table the main one
    // and feeds the new fields from the client fields of the same name, so KMMC comes from
    // +KMK.DBF->KMMC without work in the mapping editor.
    EXPECT_EQ(store.mainTable(QStringLiteral("客户科目")), "KMK.DBF");
    const auto tree = store.treeshow(QStringLiteral("客户科目"));
    ASSERT_EQ(tree.size(), 4);
    EXPECT_EQ(tree[1].name, "KMMC");
    EXPECT_EQ(tree[1].items.first().text.format(), "+KMK.DBF->KMMC");
    EXPECT_EQ(folderDigest(f.dir), before);
}

// A length typed into the field editor is kept whether the user then turns
// to another table or closes the editor with Esc.
TEST(StructureEditor, TypedLengthIsKeptWhenTheTableChangesOrTheEditorCloses)
{
    EditorFixture f;
    // Makes a new store for the query, so the length comes from the database and not from the spin
    // box. Rows count from 0; a row that does not exist gives a default-built field.
    auto lengthOf = [&](const QString &table, int row) {
        return StructureStore(*f.system, delivered::Dbase).fields(table).value(row).length;
    };
    const QString first = QStringLiteral("科目库"), second = QStringLiteral("凭证库");
    {
        Tlzhmbf2 editor(*f.system, delivered::Dbase);
        editor.show();
        QCoreApplication::processEvents();
        ASSERT_EQ(editor.tableChoice()->currentText(), first);
        auto typeLength = [&](int row, const char *digits) {
            QTableWidget *grid = editor.fieldGrid();
            // Clicking the row first makes the spin box show that field's length. Selecting its
            // text then lets the digits replace the old number, so typing 77 gives 77 and not a
            // longer number.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(row, 0)).center());
            editor.lengthSpin()->setFocus();
            editor.lengthSpin()->selectAll();
            QTest::keyClicks(editor.lengthSpin(), digits);
        };
        typeLength(1, "77");
        editor.tableChoice()->setFocus();
        // Steps down until the wanted table shows. The count bounds the loop, so a missing table
        // ends in a failed check and not in an endless loop.
        for (int i = 0; i < editor.tableChoice()->count() && editor.tableChoice()->currentText() != second; ++i)
            QTest::keyClick(editor.tableChoice(), Qt::Key_Down);
        ASSERT_EQ(editor.fieldGrid()->item(0, 0)->text(), StructureStore(*f.system, delivered::Dbase).fields(second)[0].name);
        // Nothing but the change of table has happened since the typing, so 77 in the database
        // means that leaving the table stored it. Below, Esc has to do the same for 55 in the
        // other table.
        EXPECT_EQ(lengthOf(first, 1), 77);
        typeLength(3, "55");
        QTest::keyClick(&editor, Qt::Key_Escape);
    }
    EXPECT_EQ(lengthOf(second, 3), 55);
}

// A dBASE file whose production-index flag is set without its index file
// is listed and shown as it is; nothing is written into it.
TEST(MappingEditor, IndexFlaggedFileIsReadAsItIs)
{
    EditorFixture f;
    {
        QFile kmk(f.dir + "/KMK.DBF");
        ASSERT_TRUE(kmk.open(QIODevice::ReadWrite));
        // Byte 28 of the dBASE header holds the flag for a production index. Setting it to 1 with
        // no index file beside the table gives the case under test.
        kmk.seek(28);
        kmk.write("\x01", 1);
    }
    // Taken after the flag was set, so the comparison at the end covers what the editor does and
    // not the test's own change.
    const QByteArray before = folderDigest(f.dir);
    auto e = f.editor();
    EXPECT_FALSE(e->clientList()->findItems("KMK.DBF", Qt::MatchFixedString).isEmpty());
    EXPECT_GT(e->contentModel()->rowCount(), 0);
    e->close();
    EXPECT_EQ(folderDigest(f.dir), before);
}

// The editor opens no larger than the screen it shows on, so that its
// right-hand pane (conditions, dates, 串联) is never off the desktop.
TEST(MappingEditor, OpensWithinTheScreen)
{
    EditorFixture f;
    auto e = f.editor();
    // availableGeometry leaves out desktop panels, so the limit is the space a window can really
    // use.
    const QRect screen = e->screen()->availableGeometry();
    EXPECT_LE(testkit::managerFrame(e.get()).width(), screen.width());
    EXPECT_LE(testkit::managerFrame(e.get()).height(), screen.height());
}

// Pictures of the windows for the documentation:
// AD_SCREENSHOT_DIR=docs/screenshots scripts/with-window-manager build/src/import/ad_import_test
// --gtest_filter=MappingEditor.Screenshots
TEST(MappingEditor, Screenshots)
{
    // Runs when the variable names a folder and is skipped otherwise, so an ordinary test run
    // writes no pictures.
    const QString out = qEnvironmentVariable("AD_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "AD_SCREENSHOT_DIR not set";
    EditorFixture f;
    auto e = f.editor();
    e->targetChoice()->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, the signal of a user's choice. Sending it by hand
    // makes the editor load the second target table before the tree is used.
    QMetaObject::invokeMethod(e->targetChoice(), "activated", Q_ARG(int, 1));
    e->tree()->setCurrentItem(node(e->tree(), QStringLiteral("借方金额")));
    e->findChild<QPushButton *>("Button2")->click();
    e->conditionGrid()->item(0, 1)->setText("PZ01.DBF->JFJE");
    e->conditionGrid()->item(0, 2)->setText(QStringLiteral("不等于"));
    e->conditionGrid()->item(0, 3)->setText("0");
    e->clientList()->setCurrentRow(e->clientList()->row(e->clientList()->findItems("PZ01.DBF", Qt::MatchFixedString).first()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(e->grab().save(out + "/mapping_editor.png"));

    // Shown without exec(), so nothing blocks and no handler is needed; one turn of the event loop
    // lays the dialog out before it is grabbed.
    auto shot = [&](QDialog &d, const char *name) {
        d.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(d.grab().save(out + "/" + name));
    };
    Tlgetpf part("+PZ01.DBF->ZY", 1, 60);
    shot(part, "mapping_item_part.png");
    Tlgetrf split(2, 2);
    shot(split, "mapping_item_split.png");
    Tlthf replace;
    replace.fromEdit()->setText(QStringLiteral("借"));
    replace.toEdit()->setText("1");
    shot(replace, "mapping_item_replace.png");
    QString error;
    auto tables = ClientTables::ofTemplate(*f.system, delivered::Dbase, &error);
    TLCLF chain(*f.system, delivered::Dbase, tables.get());
    chain.targetChoice()->setCurrentIndex(1);
    shot(chain, "mapping_chained_tables.png");
    Tlzhmbf2 structure(*f.system, delivered::Dbase);
    structure.tableChoice()->setCurrentIndex(1);
    QMetaObject::invokeMethod(structure.tableChoice(), "activated", Q_ARG(int, 1));
    shot(structure, "structure_editor.png");
    Tlzhmbf4 add(false);
    shot(add, "structure_add_table.png");
    Tzzhmbf5 copy(*f.system, delivered::Dbase, std::move(tables));
    copy.tableList()->setCurrentRow(0);
    shot(copy, "structure_from_client_table.png");
}

namespace {

// Runs `act` on the next modal dialog of type D once it shows (dialogs
// opened by exec(), nested ones included); the flag says whether it showed.
template <class D> std::shared_ptr<bool> onModalOf(std::function<void(D *)> act)
{
    // Shared with the callback, which runs later from a timer and may outlive the caller's
    // variables. The flag is false on return, so it should be read after the click that opens the
    // dialog has come back.
    auto shown = std::make_shared<bool>(false);
    onModal([act, shown](QDialog *d) {
        *shown = true;
        // The callback goes to the first modal window that shows. One of another type fails here
        // with its class name instead of being waited past, though the flag is set by then.
        auto *wanted = qobject_cast<D *>(d);
        ASSERT_TRUE(wanted) << "modal is " << d->metaObject()->className();
        act(wanted);
    });
    return shown;
}

template <class W = QPushButton> W *child(QWidget *parent, const char *name)
{
    // A missing widget is reported but not fatal, and null comes back; callers that go on to use
    // the widget check it first.
    auto *w = parent->findChild<W *>(QString::fromLatin1(name));
    EXPECT_TRUE(w) << name;
    return w;
}

void clickButton(QWidget *parent, const char *name)
{
    if (auto *b = child(parent, name))
        QTest::mouseClick(b, Qt::LeftButton);
}

// A click on the check box of a step of the template editors' step lists.
void tickStep(QListWidget *steps, const QString &caption)
{
    // Expects the step to be unticked, since a click on a ticked one would clear it. Ticking some
    // steps opens a modal settings dialog; the click then returns after that dialog closes, and
    // the check state is read last.
    auto found = steps->findItems(caption, Qt::MatchFixedString);
    ASSERT_FALSE(found.isEmpty()) << caption.toStdString();
    ASSERT_NE(found.first()->checkState(), Qt::Checked) << caption.toStdString();
    steps->scrollToItem(found.first());
    const QRect r = steps->visualItemRect(found.first());
    // The tick mark sits at the left end of the row, so the click lands 8 pixels in. A click at
    // the row's middle would merely select the step.
    QTest::mouseClick(steps->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 8, r.center().y()));
    EXPECT_EQ(found.first()->checkState(), Qt::Checked) << caption.toStdString();
}

// Picks a client table in the list and double-clicks it: the main table.
void chooseMainByDoubleClick(Tdyeditf &e, const QString &table)
{
    auto found = e.clientList()->findItems(table, Qt::MatchFixedString);
    ASSERT_FALSE(found.isEmpty()) << table.toStdString();
    const QPoint at = e.clientList()->visualItemRect(found.first()).center();
    testkit::doubleClick(e.clientList()->viewport(), at);
    ASSERT_EQ(e.mainChoice()->currentText(), table);
}

// A target field fed by a client field: the field in the tree, the client
// table in the list, then the column's title row double-clicked.
void mapField(Tdyeditf &e, const QString &field, const QString &table, const QString &clientField)
{
    // The order matters: the tree sets which field receives the item, the list sets which table
    // the content grid shows, and the title then adds the item. The newest item is the last child,
    // which keeps the check right for fields that have items already, as in +KJKM.DBF->DM.
    QTreeWidgetItem *target = node(e.tree(), field);
    ASSERT_TRUE(target) << field.toStdString();
    click(e.tree(), target);
    click(e.clientList(), table);
    doubleClickTitle(e.contentGrid(), clientField);
    ASSERT_GT(target->childCount(), 0) << field.toStdString();
    EXPECT_EQ(target->child(target->childCount() - 1)->text(0), "+" + table + "->" + clientField);
}

void addCondition(Tdyeditf &e, const QString &field, const QString &left, const QString &op, const QString &right)
{
    click(e.tree(), node(e.tree(), field));
    clickButton(&e, "Button2");
    // The button appends, so the new condition is in the last row. Its first cell is left as the
    // button fills it; the three texts go into columns 1 to 3.
    const int row = e.conditionGrid()->rowCount() - 1;
    typeCell(e.conditionGrid(), row, 1, left);
    typeCell(e.conditionGrid(), row, 2, op);
    typeCell(e.conditionGrid(), row, 3, right);
}

void nextTargetTable(Tdyeditf &e, const QString &expected)
{
    // Down moves one entry, so callers have to take the target tables in the order of the list;
    // the check stops them from mapping into the wrong one.
    e.targetChoice()->setFocus();
    QTest::keyClick(e.targetChoice(), Qt::Key_Down);
    ASSERT_EQ(e.targetChoice()->currentText(), expected);
}

// The own-layout client's books described in the editor: accounts, vouchers
// split over two chained files with a sign column and dotted text dates, and
// openings repeated at every level of which only the posted rows count.
void mapOwnLayoutClient(Tdyeditf &e)
{
    ASSERT_EQ(e.targetChoice()->currentText(), QStringLiteral("科目库"));
    chooseMainByDoubleClick(e, "KJKM.DBF");
    mapField(e, QStringLiteral("科目编码"), "KJKM.DBF", "DM");
    mapField(e, QStringLiteral("科目名称"), "KJKM.DBF", "MC");
    mapField(e, QStringLiteral("余额方向"), "KJKM.DBF", "YEFX");
    mapField(e, QStringLiteral("科目类型"), "KJKM.DBF", "LB");

    nextTargetTable(e, QStringLiteral("凭证库"));
    chooseMainByDoubleClick(e, "PZA.DBF");
    mapField(e, QStringLiteral("凭证日期"), "PZA.DBF", "RQ");
    mapField(e, QStringLiteral("凭证编号"), "PZA.DBF", "DH");
    mapField(e, QStringLiteral("凭证类型"), "PZA.DBF", "LB");
    mapField(e, QStringLiteral("摘要"), "PZA.DBF", "ZHY");
    mapField(e, QStringLiteral("科目编码"), "PZA.DBF", "DM");
    mapField(e, QStringLiteral("借方金额"), "PZA.DBF", "JE");
    mapField(e, QStringLiteral("贷方金额"), "PZA.DBF", "JE");
    // Both amount fields read the same column JE, and the sign column JD decides between them. A
    // row with JE 100 and JD 借 counts as a debit of 100, one with 贷 as a credit; without the
    // conditions each amount would land on both sides.
    addCondition(e, QStringLiteral("借方金额"), "PZA.DBF->JD", QStringLiteral("等于"), QStringLiteral("借"));
    addCondition(e, QStringLiteral("贷方金额"), "PZA.DBF->JD", QStringLiteral("等于"), QStringLiteral("贷"));
    e.dateLayout()->setFocus();
    e.dateLayout()->lineEdit()->selectAll();
    // Day first with a dot between the parts, so 05.03.2021 is read as 5 March.
    QTest::keyClicks(e.dateLayout()->lineEdit(), "DDMMYYYY");
    QTest::keyClick(e.dateLayout()->lineEdit(), Qt::Key_Return);
    QTest::keyClicks(e.dateSeparator(), ".");
    // Adds PZB.DBF behind the main table PZA.DBF, so vouchers from both files end up in 凭证库. The
    // loop stops at the last entry, and the check after it catches a table that was never reached.
    const auto chainShown = onModalOf<TLCLF>([](TLCLF *c) {
        c->targetChoice()->setFocus();
        while (c->targetChoice()->currentText() != QStringLiteral("凭证库")
               && c->targetChoice()->currentIndex() < c->targetChoice()->count() - 1)
            QTest::keyClick(c->targetChoice(), Qt::Key_Down);
        ASSERT_EQ(c->targetChoice()->currentText(), QStringLiteral("凭证库"));
        click(c->srcList(), "PZB.DBF");
        clickButton(c, "IncludeBtn");
        clickButton(c, "OKBtn");
        clickButton(c, "CancelBtn");
    });
    clickButton(&e, "Button5");
    EXPECT_TRUE(*chainShown);

    nextTargetTable(e, QStringLiteral("科目余额库"));
    chooseMainByDoubleClick(e, "QCYE.DBF");
    mapField(e, QStringLiteral("科目编码"), "QCYE.DBF", "DM");
    mapField(e, QStringLiteral("科目名称"), "QCYE.DBF", "MC");
    mapField(e, QStringLiteral("年初借方余额"), "QCYE.DBF", "JFYE");
    mapField(e, QStringLiteral("年初贷方余额"), "QCYE.DBF", "DFYE");
    // The openings file repeats amounts at every account level. Keeping the rows with MJ equal to
    // 1 prevents an amount from counting once for the posted account and again for those above it.
    addCondition(e, QStringLiteral("年初借方余额"), "QCYE.DBF->MJ", QStringLiteral("等于"), "1");
    addCondition(e, QStringLiteral("年初贷方余额"), "QCYE.DBF->MJ", QStringLiteral("等于"), "1");
    // Esc closes the editor and thereby saves the last table; it also ends the modal loop the
    // caller is waiting on.
    QTest::keyClick(&e, Qt::Key_Escape);
}

// 数据接口 of the step hub: the dBASE kind and the client's folder, typed.
void setFolderSource(Tlzlf &hub, const QString &dir)
{
    const auto linkShown = onModalOf<TLDataLinkF>([dir](TLDataLinkF *d) {
        auto *kind = child<QComboBox>(d, "ComboBox1");
        ASSERT_TRUE(kind);
        kind->setFocus();
        // Steps through the kinds by key until the folder kind is current, so that the form reacts
        // as to a user. The path box is then checked to be writable before anything is typed.
        for (int i = 0; i < kind->count() && kind->currentData().toString() != kinds::Folder; ++i)
            QTest::keyClick(kind, Qt::Key_Down);
        ASSERT_EQ(kind->currentData().toString(), kinds::Folder);
        auto *path = child<QLineEdit>(d, "Edtdatabr");
        ASSERT_TRUE(path);
        ASSERT_FALSE(path->isReadOnly());
        path->setFocus();
        typeText(path, dir);
        clickButton(d, "Button1");
    });
    clickButton(&hub, "Button3");
    EXPECT_TRUE(*linkShown);
}

// Marks a table of the hub's grid for conversion with a click on its 是否转换 cell.
void markForConversion(Tlzlf &hub, const QString &table)
{
    QTableWidget *grid = hub.tableGrid();
    // Finds the table by its exact name in the grid, then takes the cell in column 1 of the same
    // row. The click flips the mark, so 是 afterwards also shows that the table was not marked
    // before.
    auto found = grid->findItems(table, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << table.toStdString();
    QTableWidgetItem *mark = grid->item(found.first()->row(), 1);
    grid->scrollToItem(mark);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(mark).center());
    EXPECT_EQ(mark->text(), QStringLiteral("是")) << table.toStdString();
}

} // namespace

namespace {

// The mapping as the editor shows it, in the lines of `mapping show` less
// what the editor keeps in other windows (sizes, condition numbers, chains).
QStringList editorView(Tdyeditf &e)
{
    QStringList out;
    for (int t = 0; t < e.targetChoice()->count(); ++t) {
        // Relies on the editor opening at the first target table: that one is read as it stands,
        // and one Down key leads to each further one.
        if (t > 0) {
            e.targetChoice()->setFocus();
            QTest::keyClick(e.targetChoice(), Qt::Key_Down);
        }
        out << QStringLiteral("转入库\t") + e.targetChoice()->currentText();
        if (!e.mainChoice()->currentText().isEmpty())
            out << QStringLiteral("  主库\t") + e.mainChoice()->currentText();
        out << QStringLiteral("  日期格式\t%1\t分隔符\t%2").arg(e.dateLayout()->currentText(), e.dateSeparator()->text());
        QTreeWidget *tree = e.tree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem *field = tree->topLevelItem(i);
            out << QStringLiteral("  字段\t") + field->text(0);
            for (int c = 0; c < field->childCount(); ++c)
                out << "    " + field->child(c)->text(0);
            // The condition grid shows the conditions of the chosen field, so the field has to be
            // clicked before the grid is read.
            click(tree, field);
            QTableWidget *grid = e.conditionGrid();
            for (int r = 0; r < grid->rowCount(); ++r) {
                QStringList cells{QStringLiteral("    条件")};
                for (int c = 0; c < 4; ++c)
                    cells << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
                out << cells.join('\t');
            }
        }
    }
    return out;
}

QStringList withoutHiddenParts(const QString &shown)
{
    // Brings the command's output down to what editorView can see. Lines for chains, split totals
    // and replacements go altogether. A condition loses its number, so 条件, 2, AND, PZ01.DBF->ZY,
    // 象, (借) becomes 条件, AND, PZ01.DBF->ZY, 象, (借), and an item loses its size at the end.
    // Condition lines are indented like items, so they must be tested for first or they would lose
    // their right side.
    QStringList out;
    for (QString line : shown.split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QStringLiteral("  串联")) || line.startsWith(QStringLiteral("  拆分总计"))
            || line.startsWith(QStringLiteral("      替换")))
            continue;
        QStringList cells = line.split('\t');
        if (line.startsWith(QStringLiteral("    条件")))
            cells.removeAt(1);  // TJID
        else if (line.startsWith("    "))
            cells.removeLast();  // item size
        out << cells.join('\t');
    }
    return out;
}

// Fields of a dBASE file counted from its header: 32 bytes each after the first 32.
int dbaseFieldCount(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray head = f.read(12);
    // Bytes 8 and 9 hold the header's length, low byte first. It is made up of 32 bytes, 32 more
    // per field and one closing byte, hence the 33. A table with four fields has 32 + 128 + 1 =
    // 161, and (161 - 33) / 32 gives 4. A file that cannot be opened gives -1.
    const int headerLength = quint8(head[8]) | quint8(head[9]) << 8;
    return (headerLength - 33) / 32;
}

} // namespace

// adtool's mapping show prints what the editor shows; loading its output
// back changes no row; structure from-table adds a client table's fields.
TEST(MappingEditor, AdtoolMappingAndStructureCommandsMatchTheEditor)
{
    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    EditorFixture f;
    const QByteArray before = folderDigest(f.dir);
    const QStringList home{"--home", f.install.root()};
    {
        // The editor is closed within this block, so its mapping is saved before adtool, a
        // separate process, reads the same database.
        auto e = f.editor();
        nextTargetTable(*e, QStringLiteral("凭证库"));
        addCondition(*e, QStringLiteral("借方金额"), "PZ01.DBF->JFJE", QStringLiteral("不等于"), "0");
        addCondition(*e, QStringLiteral("借方金额"), "PZ01.DBF->ZY", QStringLiteral("象"), QStringLiteral("(借)"));
        QTest::keyClicks(e->dateSeparator(), "-");
        QTest::keyClick(e.get(), Qt::Key_Escape);
    }
    auto shown = testkit::runAdtool(home + QStringList{"mapping", "show", "--template", delivered::Dbase});
    ASSERT_EQ(shown.code, 0) << shown.err.toStdString();
    // The second condition carries number 2, and its value keeps its round brackets in the printed
    // line.
    EXPECT_TRUE(shown.out.contains(QStringLiteral("    条件\t2\tAND\tPZ01.DBF->ZY\t象\t(借)\n"))) << shown.out.toStdString();
    {
        auto e = f.editor();
        EXPECT_EQ(editorView(*e), withoutHiddenParts(shown.out));
    }
    const auto one = testkit::runAdtool(
        home + QStringList{"mapping", "show", "--template", delivered::Dbase, "--table", QStringLiteral("凭证库")});
    ASSERT_EQ(one.code, 0) << one.err.toStdString();
    EXPECT_TRUE(one.out.startsWith(QStringLiteral("转入库\t凭证库\n")));
    EXPECT_EQ(one.out.count(QStringLiteral("转入库\t")), 1);

    // Taken before loading. Feeding the command its own output must leave these rows identical,
    // which also makes them the reference for the refused load further down.
    const QStringList rows = test_support::templateRows(*f.system, delivered::Dbase);
    QFile file(f.install.tempPath() + "/mapping.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(shown.out.toUtf8());
    file.close();
    auto loaded = testkit::runAdtool(home + QStringList{"mapping", "load", "--template", delivered::Dbase, file.fileName()});
    EXPECT_EQ(loaded.code, 0) << loaded.err.toStdString();
    EXPECT_EQ(test_support::templateRows(*f.system, delivered::Dbase), rows);
    // A field the table does not have: refused, nothing written.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Renames one field in the middle of an otherwise good text. The load has to fail naming that
    // field, and the rows must equal the earlier ones, so the parts ahead of the bad line may not
    // be written either.
    file.write(shown.out.replace(QStringLiteral("字段\t摘要"), QStringLiteral("字段\t没有的字段")).toUtf8());
    file.close();
    loaded = testkit::runAdtool(home + QStringList{"mapping", "load", "--template", delivered::Dbase, file.fileName()});
    EXPECT_EQ(loaded.code, 1);
    EXPECT_TRUE(loaded.err.contains(QStringLiteral("没有的字段"))) << loaded.err.toStdString();
    EXPECT_EQ(test_support::templateRows(*f.system, delivered::Dbase), rows);

    // The cases depend on their order: the first creates 科目副本, which the second then finds taken.
    // They also show that the client table may be given with or without .DBF, and that a blank
    // name ends with code 2, apart from the 1 of a refused request.
    const struct {
        const char *table, *name;
        int code;
        const char *said;
    } steps[] = {
        {"KMK", "科目副本", 0, "已由客户库“KMK.DBF”增加转入库“科目副本”"},
        {"KMK.DBF", "科目副本", 1, "名称重复"},
        {"NOPE", "另一库", 1, "客户数据中没有表“NOPE”"},
        {"KMK", " ", 2, "需要 --table"},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.table);
        const auto r = testkit::runAdtool(home + QStringList{"structure", "from-table", "--template", delivered::Dbase,
                                                             "--table", s.table, "--name", QString::fromUtf8(s.name)});
        EXPECT_EQ(r.code, s.code) << r.err.toStdString();
        EXPECT_TRUE((s.code == 0 ? r.out : r.err).contains(QString::fromUtf8(s.said)))
            << r.out.toStdString() << r.err.toStdString();
    }
    // One structure row per field of the client table is expected; the count comes straight from
    // the file's header and so does not depend on the code under test.
    EXPECT_EQ(f.system->scalar("SELECT count(*) FROM SJMB WHERE MBMC = ?1 AND XKZC = ?2 AND XZBH IS NOT NULL",
                               {delivered::Dbase, QStringLiteral("科目副本")}).toInt(),
              dbaseFieldCount(f.dir + "/KMK.DBF"));
    EXPECT_EQ(folderDigest(f.dir), before);
}

// A client whose package names its fields its own way gets a template built
// in the windows — the library's 增加模板, the step hub's data source, mapping
// and conversion marks, the account and ledger settings of the flow window —
// and converted by that window's 会计流处理 button its trial balance equals
// the generator's sums at every level and month.
TEST(MappingEditor, TemplateBuiltInTheWindowsConvertsToTheOracle)
{
    testkit::TempInstall install;
    const QString dir = install.tempPath() + "/client";
    sd::Options o;
    o.lines = sd::kTinyLines;
    o.variants = sd::OwnLayout;
    // The generator writes the client's files and returns the balances that follow from them,
    // which gives the final comparison figures that never passed through the conversion.
    const sd::Oracle oracle = sd::generateFolder(o, sd::Format::Dbase, dir);
    const QByteArray clientBytes = folderDigest(dir);
    auto system = db::Database::open(install.dataPath() + "mhsys.db");
    const QString name = QStringLiteral("自有格式");
    testkit::ScriptedDialogsGuard dialogs;

    {
        Tzmbglf1 library(*system, install.dataPath());
        library.show();
        dialogs->answerInput(name);
        clickButton(&library, "Button1");
        ASSERT_EQ(library.currentName(), name) << dialogs->last().toStdString();
    }
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_EQ(dialogs->shown.first().caption, QStringLiteral("增加模板"));
    // Cleared after the one expected prompt, so whatever appears in the list from here on is an
    // unexpected message and is reported by the loops below.
    dialogs->shown.clear();

    projects::ProjectRegistration reg(*system, install.root());
    const QString y = QString::number(o.year);
    // The project covers the whole generated year, from 0101 to 1231, and is registered with the
    // new template's name, which the flow window must then show as its choice.
    const auto registered = reg.linsxm({QStringLiteral("自有格式公司"), y + "0101", y + "1231", {}, name, {}});
    TlkjlclF flow(*system, {registered.xmmc, registered.xmnd, install.root(), registered.key});
    flow.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(flow.templateList()->currentText(), name);

    clickButton(&flow, "BitBtn2");
    auto *hub = flow.findChild<Tlzlf *>();
    ASSERT_TRUE(hub);
    setFolderSource(*hub, dir);
    ASSERT_EQ(child<QLineEdit>(hub, "Edit5")->text(), dir);
    // Armed ahead of the step's button: the editor runs modally, so the whole mapping is made
    // inside that one click, and the flag is reliable once it returns.
    const auto editorShown = onModalOf<Tdyeditf>([](Tdyeditf *e) { mapOwnLayoutClient(*e); });
    click(hub->stepList(), QStringLiteral("对应定义"));
    clickButton(hub, "Button2");
    ASSERT_TRUE(*editorShown);
    for (const char *table : {"科目库", "凭证库", "科目余额库"})
        markForConversion(*hub, QString::fromUtf8(table));
    clickButton(hub, "Button4");
    for (const auto &shown : dialogs->shown)
        ADD_FAILURE() << "said: " << shown.text.toStdString();

    // The code lengths 4-2-2: 科目处理, its step 定义科目长度.
    const auto accountsShown = onModalOf<ledger::TKMMBF1>([](ledger::TKMMBF1 *accounts) {
        // Handlers nest as the dialogs do. The inner one is armed from within the outer dialog,
        // just before the tick that opens the lengths dialog; armed earlier, it could catch the
        // wrong window.
        const auto lengthsShown = onModalOf<ledger::Tkmmbf2>([](ledger::Tkmmbf2 *lengths) {
            auto *entry = child<QLineEdit>(lengths, "Edit1");
            ASSERT_TRUE(entry);
            entry->setFocus();
            entry->selectAll();
            // Entered as running totals: the levels 4-2-2 end at 4, 4 + 2 = 6 and 6 + 2 = 8
            // characters.
            QTest::keyClicks(entry, "4,6,8");
            clickButton(lengths, "Button1");
        });
        tickStep(child<QListWidget>(accounts, "ListView1"), ledger::AccountTemplateStore::DefineLengths);
        EXPECT_TRUE(*lengthsShown);
        QTest::keyClick(accounts, Qt::Key_Escape);
    });
    clickButton(&flow, "BitBtn3");
    ASSERT_TRUE(*accountsShown);

    // The ledger: 分类帐处理, its monthly sums on standard months, the
    // openings summed up from the bottom level, the closing balances.
    const auto ledgerShown = onModalOf<ledger::Tflzmbf1>([](ledger::Tflzmbf1 *ledgerSteps) {
        auto *steps = child<QListWidget>(ledgerSteps, "ListView1");
        ASSERT_TRUE(steps);
        // Ticking the monthly sums opens the period settings, so their handler comes first; the
        // openings step below follows the same pattern. The closing balances step is ticked
        // without one.
        const auto periodsShown = onModalOf<ledger::Tflzmbf2>([](ledger::Tflzmbf2 *periods) {
            QTest::mouseClick(periods->standardButton(), Qt::LeftButton);
            QTest::keyClick(periods, Qt::Key_Escape);
        });
        tickStep(steps, QStringLiteral("各月发生额汇总"));
        EXPECT_TRUE(*periodsShown);
        const auto openingsShown = onModalOf<ledger::Tflzmbf3>([](ledger::Tflzmbf3 *openings) {
            QTest::mouseClick(openings->bottomLevelBox(), Qt::LeftButton);
            EXPECT_TRUE(openings->bottomLevelBox()->isChecked());
            QTest::keyClick(openings, Qt::Key_Escape);
        });
        tickStep(steps, QStringLiteral("年初数处理"));
        EXPECT_TRUE(*openingsShown);
        tickStep(steps, QStringLiteral("计算期末余额"));
        QTest::keyClick(ledgerSteps, Qt::Key_Escape);
    });
    clickButton(&flow, "BitBtn4");
    ASSERT_TRUE(*ledgerShown);
    for (const auto &shown : dialogs->shown)
        ADD_FAILURE() << "said: " << shown.text.toStdString();

    clickButton(&flow, "BitBtn7");
    const FlowReport &report = flow.lastReport();
    // An empty report has no failed stage either, so the flow must first be shown to have run
    // stages at all.
    ASSERT_FALSE(report.stages.isEmpty());
    EXPECT_TRUE(report.succeeded()) << report.summary().toStdString();
    EXPECT_TRUE(dialogs->said(QStringLiteral("会计流处理完成"))) << dialogs->last().toStdString();
    for (const auto &stage : report.stages)
        EXPECT_NE(stage.result.outcome, StageOutcome::Failed)
            << stage.name.toStdString() << " " << stage.result.message.toStdString();

    auto project = db::Database::open(install.dataPath() + registered.key + ".db");
    books::TrialBalance tb(*project);
    // Amounts are compared as whole cents, because a double times 100 may miss the integer: 0.29
    // gives 28.999999999999996, which rounds to 29.
    auto cents = [](double v) { return qint64(std::llround(v * 100)); };
    QMap<QString, QPair<qint64, qint64>> got, want;
    for (int month = 1; month <= 12; ++month) {
        const QString yf = y + QString::number(month).rightJustified(2, '0');
        for (int level = 1; level <= sd::codeLevels().size(); ++level) {
            // The balance is queried once per month and code level, since the generator's rows
            // cover accounts at all levels. Month 3 is written 03, so the period joins year and
            // two digits.
            const auto q = books::TrialBalance::ordinaryQuery(books::standardColumns(), {yf, false, level, false, ""},
                                                              tb.levelLengths());
            // The key joins period and account code, the same form the generator's rows get below;
            // columns 11 and 12 are matched against the debit and credit part of the closing
            // balance.
            for (const auto &r : project->rows(app::ledgerSql(*project, q.sql), q.params))
                got[yf + " " + r[0].toString()] = {cents(r[11].toDouble()), cents(r[12].toDouble())};
        }
    }
    for (const sd::BalanceRow &r : oracle.balances)
        want[r.yf + " " + r.kmbh] = {sd::BalanceRow::debitPart(r.qmye), sd::BalanceRow::creditPart(r.qmye)};
    // Without any expected row the loop below would check nothing and pass.
    ASSERT_FALSE(want.isEmpty());
    // An account the conversion did not produce compares as {-1, -1} and fails under its own key,
    // so a missing row shows up as plainly as a wrong amount.
    for (auto it = want.cbegin(); it != want.cend(); ++it)
        EXPECT_EQ(got.value(it.key(), {-1, -1}), it.value()) << it.key().toStdString();
    EXPECT_EQ(folderDigest(dir), clientBytes);
}

// 增加 and 删除 of 对应条件 with nothing chosen say what to choose.
TEST(MappingEditor, ConditionButtonsWithNothingChosenSayWhy)
{
    EditorFixture f;
    auto e = f.editor();
    // Takes away any current field, so that the add button really has nothing to work on.
    e->tree()->setCurrentItem(nullptr);
    struct Case {
        const char *button;
        QString says;
    } cases[] = {
        {"Button2", QStringLiteral("请在左窗口中选择字段名称条目")},
        {"Button3", QStringLiteral("请在对应条件中选择要删除的条件")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        // Emptied for each button, so last() cannot return the message of the case before when a
        // click says nothing.
        f.dialogs->shown.clear();
        auto *b = e->findChild<QPushButton *>(c.button);
        ASSERT_TRUE(b && b->isVisible());
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(f.dialogs->last(), c.says);
    }
}
