// The program's file dialog writes sizes and dates in Chinese form whatever
// the system's locale, and still takes several typed file names at once.
#include "platform/ui/file_dialogs.h"
#include "testkit/event_wait.h"
#include "testkit/file_dialog_typing.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

using namespace ad;

namespace {

void writeFile(const QString &path, int bytes, const QDateTime &modified)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'x'));
    f.flush();
    ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

// The file dialog once it is shown and drawn; null if none came.
QFileDialog *shownFileDialog()
{
    QFileDialog *dialog = nullptr;
    testkit::waitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && (dialog = qobject_cast<QFileDialog *>(w)))
                return dialog->windowHandle() && dialog->windowHandle()->isExposed();
        dialog = nullptr;
        return false;
    }, 30000);
    return dialog;
}

// Every message the toolkit prints while it lives.
struct CapturedMessages {
    static inline QStringList seen;
    QtMessageHandler before;
    CapturedMessages()
    {
        seen.clear();
        before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { seen << text; });
    }
    ~CapturedMessages() { qInstallMessageHandler(before); }
};

} // namespace

// Each kind of file dialog opens on a folder, shows and is cancelled with
// nothing printed: a desktop with no icon theme once made its list of
// places print a warning about an empty picture each time.
TEST(FileDialogs, OpenAndCloseWithoutAWarning)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("底稿"));
    writeFile(dir.filePath("账套.db"), 10, QDateTime::currentDateTime());
    const struct {
        const char *kind;
        std::function<void()> open;
    } dialogs[] = {
        {"open", [&] { ui::FileDialogs::getOpenFileName(nullptr, QStringLiteral("打开"), dir.path()); }},
        {"save", [&] { ui::FileDialogs::getSaveFileName(nullptr, QStringLiteral("另存为"), dir.filePath("账套.db")); }},
        {"folder", [&] { ui::FileDialogs::getExistingDirectory(nullptr, QStringLiteral("选择文件夹"), dir.path()); }},
    };
    for (const auto &d : dialogs) {
        SCOPED_TRACE(d.kind);
        bool shown = false;
        CapturedMessages messages;
        QTimer::singleShot(0, [&] {
            QFileDialog *dialog = shownFileDialog();
            if (!dialog)
                return;
            // Its folder listed and drawn before it goes.
            auto *model = dialog->findChild<QFileSystemModel *>();
            shown = testkit::waitFor([&] { return model && model->rowCount(model->index(dir.path())) > 0; }, 30000);
            dialog->repaint();
            dialog->reject();
        });
        d.open();
        EXPECT_TRUE(shown) << "the dialog never listed its folder";
        // Off a display the stand-in platform says what it cannot do.
        QStringList printed = CapturedMessages::seen;
        printed.removeIf([](const QString &m) { return m.startsWith("This plugin does not support"); });
        EXPECT_TRUE(printed.isEmpty()) << printed.join('\n').toStdString();
    }
}

TEST(FileDialogs, ListsSizesAndDatesInChineseAndTakesSeveralTypedNames)
{
    QTemporaryDir dir;
    const QDateTime when(QDate(2026, 12, 6), QTime(9, 5));
    writeFile(dir.filePath("空.txt"), 0, when);
    writeFile(dir.filePath("账套.db"), 1500, when);
    writeFile(dir.filePath("凭证.dbf"), 5 * 1024 * 1024, when);
    ASSERT_TRUE(QDir(dir.path()).mkdir("备份"));

    QMap<QString, QStringList> shown;  // name → size, date
    QString cancel;
    QTimer::singleShot(0, [&] {
        QFileDialog *dialog = shownFileDialog();
        ASSERT_NE(dialog, nullptr);
        // Whatever fails below, the dialog goes and the test ends.
        struct Closing {
            QPointer<QFileDialog> d;
            ~Closing() { if (d && d->isVisible()) d->reject(); }
        } closing{dialog};
        auto *tree = dialog->findChild<QTreeView *>("treeView");
        ASSERT_NE(tree, nullptr);
        auto *model = qobject_cast<QFileSystemModel *>(tree->model());
        ASSERT_NE(model, nullptr);
        const QModelIndex folder = model->index(dir.path());
        testkit::waitFor([&] { return model->rowCount(folder) == 4; });
        for (int r = 0; r < model->rowCount(folder); ++r)
            shown[model->index(r, 0, folder).data().toString()] =
                QStringList{ui::FileDialogs::listText(model->index(r, 1, folder)),
                            ui::FileDialogs::listText(model->index(r, 3, folder))};
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        ASSERT_NE(buttons, nullptr);
        cancel = buttons->button(QDialogButtonBox::Cancel)->text();
        testkit::typeFileName(dialog, QStringLiteral("\"空.txt\" \"账套.db\""));
    });
    QStringList chosen = ui::FileDialogs::getOpenFileNames(nullptr, QStringLiteral("打开"), dir.path());

    EXPECT_EQ(shown.value("空.txt"), QStringList({QStringLiteral("0 字节"), QStringLiteral("2026/12/6 09:05")}));
    EXPECT_EQ(shown.value("账套.db"), QStringList({QStringLiteral("1.46 kB"), QStringLiteral("2026/12/6 09:05")}));
    EXPECT_EQ(shown.value("凭证.dbf").value(0), QStringLiteral("5.00 MB"));
    // A folder has no size; its date is written as a file's.
    EXPECT_TRUE(shown.value("备份").value(0).isNull());
    EXPECT_TRUE(shown.value("备份").value(1).startsWith(QString::number(QDate::currentDate().year()) + "/"))
        << shown.value("备份").value(1).toStdString();
    EXPECT_EQ(cancel, QStringLiteral("取消"));
    chosen.sort();
    EXPECT_EQ(chosen, QStringList({dir.filePath("空.txt"), dir.filePath("账套.db")}));
}
