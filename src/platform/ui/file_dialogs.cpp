#include "platform/ui/file_dialogs.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QLocale>
#include <QPointer>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTranslator>
#include <QTreeView>

#include <memory>

namespace ad::ui {

namespace {

QIcon styleIcon(QStyle::StandardPixmap which)
{
    return QApplication::style()->standardIcon(which);
}

// Icons and types from the name: Qt's own provider asks the MIME database,
// which opens a file whose suffix it does not know to look at its bytes.
// The icons are the style's own, drawn whatever the desktop's icon theme:
// a desktop with none gives empty ones, which the dialog's 查找范围 list
// and side bar then try to scale (a warning on stderr each time).
class NameOnlyIconProvider : public QAbstractFileIconProvider {
public:
    QIcon icon(IconType type) const override
    {
        switch (type) {
        case Computer: return styleIcon(QStyle::SP_ComputerIcon);
        case Desktop: return styleIcon(QStyle::SP_DesktopIcon);
        case Trashcan: return styleIcon(QStyle::SP_TrashIcon);
        case Network: return styleIcon(QStyle::SP_DriveNetIcon);
        case Drive: return styleIcon(QStyle::SP_DriveHDIcon);
        case Folder: return styleIcon(QStyle::SP_DirIcon);
        case File: return styleIcon(QStyle::SP_FileIcon);
        }
        return styleIcon(QStyle::SP_FileIcon);
    }
    QIcon icon(const QFileInfo &info) const override
    {
        if (info.isRoot())
            return icon(Drive);
        return icon(info.isDir() ? Folder : File);
    }
    QString type(const QFileInfo &info) const override
    {
        return FileDialogs::typeByName(info.fileName(), info.isDir());
    }
};

// The list's column titles and the dialog's tool tips in Chinese, where the
// toolkit's own translation lacks them; other texts fall through to it.
class FileDialogWords : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        static const QHash<QByteArray, QString> words{
            {"QFileSystemModel|Name", QStringLiteral("名称")},
            {"QFileSystemModel|Size", QStringLiteral("大小")},
            {"QFileSystemModel|Type", QStringLiteral("类型")},
            {"QFileSystemModel|Kind", QStringLiteral("类型")},
            {"QFileSystemModel|Date Modified", QStringLiteral("修改日期")},
            {"QFileSystemModel|My Computer", QStringLiteral("我的电脑")},
            {"QFileSystemModel|Computer", QStringLiteral("计算机")},
            {"QFileDialog|Back", QStringLiteral("后退")},
            {"QFileDialog|Forward", QStringLiteral("前进")},
            {"QFileDialog|Parent Directory", QStringLiteral("上一级文件夹")},
            {"QFileDialog|Create New Folder", QStringLiteral("新建文件夹")},
            {"QFileDialog|List View", QStringLiteral("列表")},
            {"QFileDialog|Detail View", QStringLiteral("详细信息")},
            {"QFileDialog|New Folder", QStringLiteral("新建文件夹")},
            {"QFileDialog|Directory:", QStringLiteral("文件夹：")},
            {"QFileDialog|All Files (*)", QStringLiteral("所有文件 (*)")},
        };
        return words.value(QByteArray(context) + '|' + source);
    }
};

// Sizes and dates as a Chinese desktop writes them, whatever the system's
// locale: the toolkit's model writes both in that locale ("0 bytes",
// "16 Dec 2026" on a machine with only the C locale).
const QLocale &chinese()
{
    static const QLocale zh(QLocale::Chinese, QLocale::China);
    return zh;
}

QString sizeText(qint64 bytes)
{
    return chinese().formattedDataSize(bytes, 2, QLocale::DataSizeTraditionalFormat);
}

QString dateText(const QDateTime &when)
{
    return chinese().toString(when, QLocale::ShortFormat);
}

// Only what the list shows changes: the model, its selection and the names
// typed into the dialog stay the toolkit's own.
class ChineseListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (const QString text = FileDialogs::listText(index); !text.isNull())
            option->text = text;
    }
};

void installWords()
{
    // Owned by the application, so it ends with it; installed once per application.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || app->findChild<QTranslator *>(QStringLiteral("fileDialogWords"), Qt::FindDirectChildrenOnly))
        return;
    auto *words = new FileDialogWords(app);
    words->setObjectName(QStringLiteral("fileDialogWords"));
    QCoreApplication::installTranslator(words);
}

// Where the last dialog was left, for a dialog given no folder (as Qt's own
// dialogs reopen there).
QString &lastFolder()
{
    static QString folder;
    return folder;
}

QStringList remembered(const QStringList &chosen)
{
    if (!chosen.isEmpty())
        lastFolder() = QFileInfo(chosen.first()).absolutePath();
    return chosen;
}

NameOnlyIconProvider &nameOnlyProvider()
{
    // Never destroyed: dialogs may use it until the application object goes.
    static auto *provider = new NameOnlyIconProvider;
    return *provider;
}

// Size and date columns wide enough for their texts, the name taking the rest.
void widenColumns(QFileDialog &dialog)
{
    auto *tree = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!tree)
        return;
    QHeaderView *header = tree->header();
    const QFontMetrics fm(tree->font());
    const int pad = 3 * fm.averageCharWidth() + 8;
    const QString date = dateText(QDateTime(QDate(2026, 12, 28), QTime(23, 58)));
    const QString size = sizeText(Q_INT64_C(1023) * 1024 * 1024 + 999 * 1024);
    tree->setItemDelegate(new ChineseListDelegate(tree));
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->resizeSection(1, fm.horizontalAdvance(size) + pad);
    header->resizeSection(2, fm.horizontalAdvance(QStringLiteral("Excel 工作簿")) + pad);
    header->resizeSection(3, fm.horizontalAdvance(date) + pad);
    for (int i = 1; i <= 3; ++i)
        header->setSectionResizeMode(i, QHeaderView::Interactive);
}

// Deleted once the event loop is back: deleting a dialog at once while its
// window is still the active one sends focus events into the half-deleted
// dialog; and a parent closed meanwhile has taken it along.
struct DialogHolder {
    QPointer<QFileDialog> dialog;
    ~DialogHolder()
    {
        if (dialog)
            dialog->deleteLater();
    }
    QFileDialog *operator->() const { return dialog.data(); }
};

// After the mode: setting it makes the dialog's buttons anew, with the
// toolkit's texts.
void setButtons(QFileDialog &dialog, const QString &accept)
{
    dialog.setLabelText(QFileDialog::Accept, accept);
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
}

DialogHolder makeDialog(QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
{
    // Built on the root folder and turned to the wanted one only after the
    // name-only provider is in place: the model starts reading at once.
    installWords();
    auto *dialog = new QFileDialog(parent, caption, QDir::rootPath(), filter);
    FileDialogs::prepare(*dialog, folder);
    return DialogHolder{dialog};
}

} // namespace

namespace FileDialogs {

QAbstractFileIconProvider *nameOnlyIconProvider()
{
    return &nameOnlyProvider();
}

QString typeByName(const QString &fileName, bool isDir)
{
    if (isDir)
        return QStringLiteral("文件夹");
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    static const QHash<QString, QString> known{
        {"db", QStringLiteral("数据库文件")},      {"mdb", QStringLiteral("Access 数据库")},
        {"dbf", QStringLiteral("dBASE 表")},      {"txt", QStringLiteral("文本文档")},
        {"xlsx", QStringLiteral("Excel 工作簿")}, {"xls", QStringLiteral("Excel 工作簿")},
        {"docx", QStringLiteral("Word 文档")},    {"doc", QStringLiteral("Word 文档")},
        {"htm", QStringLiteral("网页")},          {"html", QStringLiteral("网页")},
        {"ini", QStringLiteral("配置设置")},      {"pdf", QStringLiteral("PDF 文档")},
    };
    if (const auto it = known.constFind(suffix); it != known.constEnd())
        return *it;
    if (suffix.isEmpty())
        return QStringLiteral("文件");
    return suffix.toUpper() + QStringLiteral(" 文件");
}

QString listText(const QModelIndex &index)
{
    const auto *model = qobject_cast<const QFileSystemModel *>(index.model());
    if (!model)
        return {};
    // A folder has no size of its own.
    if (index.column() == 1 && !model->isDir(index))
        return sizeText(model->size(index));
    if (index.column() == 3)
        return dateText(model->lastModified(index));
    return {};
}

void prepare(QFileDialog &dialog, const QString &folder)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setIconProvider(nameOnlyIconProvider());
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("查找范围："));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("文件类型："));
    const QFileInfo info(folder);
    if (!folder.isEmpty() && info.isDir()) {
        dialog.setDirectory(info.absoluteFilePath());
    } else if (!folder.isEmpty() && info.absoluteDir().exists()) {
        dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    } else {
        dialog.setDirectory(lastFolder().isEmpty() ? QDir::currentPath() : lastFolder());
    }
    widenColumns(dialog);
    dialog.resize(dialog.sizeHint().expandedTo(QSize(760, 440)));
}

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
{
    const QStringList files = getOpenFileNames(parent, caption, folder, filter);
    return files.value(0);
}

QStringList getOpenFileNames(QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
{
    auto dialog = makeDialog(parent, caption, folder, filter);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    setButtons(*dialog.dialog, QStringLiteral("打开"));
    if (dialog->exec() != QDialog::Accepted || !dialog.dialog)
        return {};
    return remembered(dialog->selectedFiles());
}

QString getSaveFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
{
    auto dialog = makeDialog(parent, caption, folder, filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    setButtons(*dialog.dialog, QStringLiteral("保存"));
    if (dialog->exec() != QDialog::Accepted || !dialog.dialog)
        return {};
    return remembered(dialog->selectedFiles()).value(0);
}

QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &folder)
{
    auto dialog = makeDialog(parent, caption, folder, {});
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    setButtons(*dialog.dialog, QStringLiteral("选择"));
    if (dialog->exec() != QDialog::Accepted || !dialog.dialog)
        return {};
    return remembered(dialog->selectedFiles()).value(0);
}

} // namespace FileDialogs

} // namespace ad::ui
