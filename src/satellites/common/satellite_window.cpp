#include "satellites/common/satellite_window.h"

#include "platform/ui/dialogs.h"
#include "platform/ui/style.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QProgressBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace ad::satellites {

FolderBrowser::FolderBrowser(const QStringList &masks, QWidget *parent) : QWidget(parent), m_masks(masks)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *left = new QVBoxLayout;
    DriveComboBox1 = new QComboBox(this);
    DriveComboBox1->setObjectName("DriveComboBox1");
    for (const QFileInfo &drive : QDir::drives())
        DriveComboBox1->addItem(drive.absoluteFilePath());
    DriveComboBox1->addItem(QDir::homePath());
    left->addWidget(DriveComboBox1);
    m_model = new QFileSystemModel(this);
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_model->setRootPath(QStringLiteral("/"));
    DirectoryListBox1 = new QTreeView(this);
    DirectoryListBox1->setObjectName("DirectoryListBox1");
    DirectoryListBox1->setModel(m_model);
    for (int c = 1; c < m_model->columnCount(); ++c)
        DirectoryListBox1->hideColumn(c);
    DirectoryListBox1->header()->hide();
    left->addWidget(DirectoryListBox1, 1);
    layout->addLayout(left, 3);
    FileListBox1 = new QListWidget(this);
    FileListBox1->setObjectName("FileListBox1");
    layout->addWidget(FileListBox1, 2);

    connect(DriveComboBox1, &QComboBox::activated, this, [this](int i) { setFolder(DriveComboBox1->itemText(i)); });
    connect(DirectoryListBox1, &QTreeView::clicked, this,
            [this](const QModelIndex &index) { setFolder(m_model->filePath(index)); });
}

void FolderBrowser::setFolder(const QString &folder)
{
    m_folder = QDir::cleanPath(folder);
    const QModelIndex index = m_model->index(m_folder);
    DirectoryListBox1->setCurrentIndex(index);
    DirectoryListBox1->scrollTo(index);
    DirectoryListBox1->expand(index);
    refresh();
    emit folderChanged(m_folder);
}

void FolderBrowser::refresh()
{
    FileListBox1->clear();
    QDir dir(m_folder);
    dir.setNameFilters(m_masks);
    FileListBox1->addItems(dir.entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase));
}

QStringList FolderBrowser::fileNames() const
{
    QStringList names;
    for (int i = 0; i < FileListBox1->count(); ++i)
        names << FileListBox1->item(i)->text();
    return names;
}

Progress gaugeProgress(QProgressBar *gauge)
{
    return [gauge](int percent) {
        gauge->setVisible(true);
        gauge->setValue(percent);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
}

void showReport(const Report &report, QWidget *parent)
{
    if (report.message.isEmpty())
        return;
    if (report.ok)
        ui::Dialogs::information(report.message, {}, parent);
    else
        ui::Dialogs::warning(report.message, {}, parent);
}

void setUpApplication(QApplication &app, const QString &name)
{
    app.setApplicationName(name);
    ui::applyApplicationStyle(app);
}

} // namespace ad::satellites
