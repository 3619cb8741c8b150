// The file dialogs that open on DATA, worked by mouse on an X display under
// openbox (ctest's live_database_locks_on_screen_*), then adtool run beside
// the program: the program keeps its locks, adtool deletes no live
// write-ahead log, and a change the program commits afterwards is seen by
// adtool. The dialogs speak Chinese and show sizes and dates whole.
#include "import/template_library.h"
#include "import/template_library_window.h"
#include "platform/ui/file_dialogs.h"
#include "testkit/database_locks.h"
#include "testkit/hardware_input.h"
#include "workspace/menus_on_screen_fixture.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTableWidget>

using namespace ad;
namespace locks = testkit::locks;

namespace {

using app::onscreen::waitFor;

class LiveDatabaseLocksOnScreen : public app::MenusOnScreen {
protected:
    static void click(QWidget *w)
    {
        ASSERT_TRUE(w && w->isVisible());
        testkit::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
};

} // namespace

TEST_F(LiveDatabaseLocksOnScreen, FileDialogsOnDataThenAdtoolBesideKeepLocksAndChanges)
{
    const QString data = install.dataPath();
    const QString system = data + "mhsys.db", project = data + readmeKey + ".db";
    app::dataModule().database(app::state().xmalias)->scalar("SELECT COUNT(*) FROM sqlite_master");
    ASSERT_GT(locks::held(system), 0) << "the program holds no lock on mhsys.db to begin with";
    ASSERT_GT(locks::held(project), 0) << "the program holds no lock on the project to begin with";
    const QStringList live{QStringLiteral("mhsys.db"), readmeKey + ".db"};

    // Once the list has typed the databases: types by name, the locks kept,
    // Chinese on the dialog, sizes and dates whole.
    int dialogsSeen = 0;
    const auto lookAtDialog = [&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        ++dialogsSeen;
        EXPECT_TRUE(waitFor([&] { return locks::typed(dialog, data, live); }))
            << locks::typesOf(dialog, data, live).toStdString();
        EXPECT_EQ(locks::typesOf(dialog, data, live),
                  QStringLiteral("mhsys.db=数据库文件, %1=数据库文件").arg(live[1]));
        // A descriptor of the file closed outside SQLite drops every lock
        // the process holds on it. How many SQLite holds varies: a
        // transaction under way while the dialog waits adds one.
        EXPECT_GT(locks::held(system), 0) << "mhsys.db with the dialog open";
        EXPECT_GT(locks::held(project), 0) << "the project with the dialog open";
        auto *model = dialog->findChild<QFileSystemModel *>();
        auto *tree = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
        ASSERT_TRUE(model && tree);
        EXPECT_TRUE(waitFor([&] { return tree->isVisible(); })) << "the list is not shown in detail";
        for (int column : {1, 3}) {
            // What the list shows: sizes and dates in Chinese form.
            const QModelIndex cell = model->index(system, column);
            QString text = ui::FileDialogs::listText(cell);
            if (text.isNull())
                text = cell.data().toString();
            const QString title = model->headerData(column, Qt::Horizontal).toString();
            EXPECT_LE(tree->fontMetrics().horizontalAdvance(text) + 8, tree->header()->sectionSize(column))
                << text.toStdString() << " cut";
            EXPECT_TRUE(title.contains(QRegularExpression(QStringLiteral("\\p{Han}")))) << title.toStdString();
        }
        for (QLabel *label : dialog->findChildren<QLabel *>())
            if (label->isVisible() && !label->text().isEmpty())
                EXPECT_TRUE(label->text().contains(QRegularExpression(QStringLiteral("\\p{Han}"))))
                    << label->text().toStdString();
        EXPECT_FALSE(dialog->nameFilters().join(' ').contains(QStringLiteral(" files")));
        testkit::saveScreen(QStringLiteral("file_dialog_on_data_%1.png").arg(dialogsSeen));
    };

    // 会计流模板管理 → 导入模板: opens on DATA (the exchange file's folder).
    whileModal("ad::import::Tzmbglf1", [&] { clickMenu("N79Click"); }, [&](QWidget *w) {
        whileModal("QFileDialog", [&] { click(w->findChild<QPushButton *>("Button3")); }, lookAtDialog);
    });
    // 数据源设置 → 路径浏览 on a path typed into the data-source box.
    whileModal("ad::import::TLDataLinkF", [&] { clickMenu("N103Click"); }, [&](QWidget *w) {
        auto *path = w->findChild<QLineEdit *>("Edtdatabr");
        ASSERT_NE(path, nullptr);
        // Pasted, as a path copied from elsewhere is.
        QGuiApplication::clipboard()->setText(system);
        path->setFocus();
        testkit::keyClick(path, Qt::Key_A, Qt::ControlModifier);
        testkit::keyClick(path, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(path->text(), system);
        whileModal("QFileDialog", [&] { click(w->findChild<QPushButton *>("Button3")); }, lookAtDialog);
    });
    EXPECT_EQ(dialogsSeen, 2);

    // adtool beside the program, then a template copied in the window.
    for (const QStringList &args : {QStringList{"project", "list"}, QStringList{"template", "list"}}) {
        const testkit::ToolRun r = testkit::runAdtool(args);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
    }
    EXPECT_EQ(locks::deletedBeside(system), QStringList{});
    EXPECT_EQ(locks::deletedBeside(project), QStringList{});
    EXPECT_GT(locks::held(system), 0) << "mhsys.db after adtool";
    const QString copied = QStringLiteral("屏幕上复制的模板");
    whileModal("ad::import::Tzmbglf1", [&] { clickMenu("N79Click"); }, [&](QWidget *w) {
        auto *library = static_cast<import::Tzmbglf1 *>(w);
        const auto found = library->grid()->findItems(QStringLiteral("标准SQLite格式"), Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty());
        const QRect cell = library->grid()->visualItemRect(found.first());
        testkit::mouseClick(library->grid()->viewport(), Qt::LeftButton, {}, cell.center());
        dialogs->answerInput(copied);
        click(w->findChild<QPushButton *>("Button5"));
    });
    const testkit::ToolRun listed = testkit::runAdtool({"template", "list"});
    EXPECT_TRUE(listed.out.contains(copied)) << "adtool does not see what the program committed";
    EXPECT_TRUE(import::TemplateLibrary(*db::Database::open(system)).exists(copied));
    EXPECT_EQ(locks::deletedBeside(system), QStringList{});
}
