// The program's file dialogs write sizes and dates in Chinese whatever the
// system's locale.
#include "platform/ui/file_dialogs.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

#include "testkit/event_wait.h"

using namespace ad;

TEST(FileDialogs, SizesAndDatesAreWrittenInChinese)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (auto [name, bytes] : {std::pair{"小.txt", 0}, std::pair{"大.txt", 3000}}) {
        QFile f(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
    }
    QDir(dir.path()).mkdir(QStringLiteral("文件夹"));

    QFileDialog dialog;
    ui::FileDialogs::prepare(dialog, dir.path());
    dialog.show();
    auto *tree = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    ASSERT_NE(tree, nullptr);
    QAbstractItemModel *model = tree->model();
    auto row = [&](const QString &name) {
        for (int r = 0; r < model->rowCount(tree->rootIndex()); ++r)
            if (model->index(r, 0, tree->rootIndex()).data().toString() == name)
                return r;
        return -1;
    };
    ASSERT_TRUE(testkit::waitFor([&] { return row(QStringLiteral("大.txt")) >= 0 && row(QStringLiteral("文件夹")) >= 0; }, 10000));
    const struct {
        QString name;
        qint64 bytes;
        bool folder;
    } cases[] = {{QStringLiteral("小.txt"), 0, false}, {QStringLiteral("大.txt"), 3000, false},
                 {QStringLiteral("文件夹"), 0, true}};
    for (const auto &c : cases) {
        const int r = row(c.name);
        ASSERT_GE(r, 0) << c.name.toStdString();
        const QString size = model->index(r, 1, tree->rootIndex()).data().toString();
        const QString date = model->index(r, 3, tree->rootIndex()).data().toString();
        const QDateTime modified = QFileInfo(dir.filePath(c.name)).lastModified();
        EXPECT_EQ(size, c.folder ? QString() : ui::FileDialogs::sizeText(c.bytes)) << c.name.toStdString();
        EXPECT_EQ(date, ui::FileDialogs::dateText(modified)) << c.name.toStdString();
        EXPECT_FALSE(size.contains("byte")) << size.toStdString();
        EXPECT_TRUE(date.startsWith(QString::number(modified.date().year()) + "/")) << date.toStdString();
    }
    EXPECT_EQ(ui::FileDialogs::sizeText(0), QStringLiteral("0 字节"));
    EXPECT_EQ(ui::FileDialogs::dateText(QDateTime(QDate(2026, 12, 16), QTime(9, 5))), QStringLiteral("2026/12/16 09:05"));
}
