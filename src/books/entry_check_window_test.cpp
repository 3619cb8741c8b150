// The entry check's two windows: the group editor and the list.
#include "books/entry_check_window.h"
#include "books/voucher_view.h"
#include "platform/db/query_model.h"
#include "platform/ui/data_grid.h"
#include "sampledata/sample_books.h"
#include "testkit/installed_project.h"
#include "testkit/scripted_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::books;

namespace {

// Waiting events are processed before the grab, so the picture shows the window after its layout
// has settled. Without AD_BINARY_DIR the pictures go to the system's temporary directory.
void save(QWidget *w, const char *name)
{
    const QString dir = qEnvironmentVariable("AD_BINARY_DIR", QDir::tempPath()) + "/screenshots";
    QDir().mkpath(dir);
    QApplication::processEvents();
    w->grab().save(dir + "/" + name);
}

// Walks the whole tree, children included, and returns the first node whose text begins with the
// prefix, or null. Callers put the dash in the prefix: "1001-" cannot match a longer number such
// as 100101, which "1001" would.
QTreeWidgetItem *findNode(QTreeWidget *tree, const QString &prefix)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0).startsWith(prefix))
            return *it;
    return nullptr;
}

} // namespace

TEST(EntryCheckWindows, GroupsSetInTheEditorListTheirVouchers)
{
    // Declared first, so it is destroyed last and covers the windows through their whole life.
    testkit::ScriptedDialogsGuard dialogs;
    testkit::InstalledProject p;
    sampledata::Options options;
    sampledata::writeProjectBooks(*p.db, options);
    const QString work = p.install.workPath();

    Tzsjpzkmerrf1 editor(p.db, work);
    ASSERT_NE(findNode(editor.tree(), "1001-"), nullptr);  // the tree was built from KMK
    editor.TreeView1DblClick("1001-库存现金");             // no group yet: nothing happens
    EXPECT_EQ(editor.grid()->rowCount(), 0);
    editor.addGroupClick();
    // The node's own text is passed on, so the test depends on the number before the dash and not
    // on the account's name.
    editor.TreeView1DblClick(findNode(editor.tree(), "1001-")->text(0));
    editor.TreeView1DblClick(findNode(editor.tree(), "6602-")->text(0));
    // One header row for the group and one row for each of the two accounts.
    ASSERT_EQ(editor.grid()->rowCount(), 3);
    EXPECT_EQ(editor.grid()->item(0, 0)->text(), QStringLiteral("第1组"));
    EXPECT_EQ(editor.grid()->item(1, 2)->text(), QStringLiteral("借"));  // a new member starts on the debit side
    editor.sideClick(0);                                                  // the header row has no side
    EXPECT_EQ(editor.grid()->item(0, 2)->text(), QString());
    editor.sideClick(1);
    EXPECT_EQ(editor.grid()->item(1, 2)->text(), QStringLiteral("贷"));
    save(&editor, "entry_check_groups.png");

    Tzsjpzkmerrf2 w(p.db, work);
    w.show();
    // Showing the window does not run the check: the list stays empty until zini().
    EXPECT_EQ(w.model()->rowCount(), 0);
    w.zini();
    ASSERT_GT(w.model()->rowCount(), 0);
    EXPECT_EQ(w.model()->value(0, 0).toString(), QStringLiteral("第1组"));
    EXPECT_TRUE(w.grid()->view()->isColumnHidden(9));
    EXPECT_EQ(w.model()->headerData(6, Qt::Horizontal).toString(), QStringLiteral("借金额"));
    save(&w, "entry_check_list.png");

    // a double click on a line opens its voucher
    TLPZF *view = w.DBGridEh1DblClick(1);
    // Row 1 is opened, and the voucher must carry that row's date (column 1) and number (column
    // 2). The test deletes the view itself.
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->key().date, w.model()->value(1, 1).toString());
    EXPECT_EQ(view->key().number, w.model()->value(1, 2).toString());
    delete view;

    // a second window shows the stored result without running
    Tzsjpzkmerrf2 again(p.db, work);
    again.show();
    // zini() is not called on this window, so equal row counts mean that its rows came from what
    // the first window's run left in the project.
    EXPECT_EQ(again.model()->rowCount(), w.model()->rowCount());
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->last().toStdString();
}
