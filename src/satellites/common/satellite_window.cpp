/*
 * Provides the window in which a user picks a folder and starts a chain, and the functions that
 * report how a run went. FolderBrowser keeps one current folder and fills both its lists from it;
 * ChainWindow hands that folder, the check box and a gauge callback to the chain when the button
 * is clicked. The Report that comes back is shown in dialogs, or printed when there is no window.
 * Both ways record the outcome in one process-wide flag, from which lastRunExitCode() derives the
 * exit code.
 */
#include "satellites/common/satellite_window.h"

#include "platform/ui/dialogs.h"
#include "platform/ui/style.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

namespace ad::satellites {

// The lists stay empty until setFolder() is called for the first time.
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
    DirectoryListBox1 = new QListWidget(this);
    DirectoryListBox1->setObjectName("DirectoryListBox1");
    left->addWidget(DirectoryListBox1, 1);
    layout->addLayout(left, 3);
    FileListBox1 = new QListWidget(this);
    FileListBox1->setObjectName("FileListBox1");
    layout->addWidget(FileListBox1, 2);

    // activated fires even when the entry already shown is picked again, which leads back to the
    // top of that drive from a folder below it.
    connect(DriveComboBox1, &QComboBox::activated, this, [this](int i) { setFolder(DriveComboBox1->itemText(i)); });
    // As in a folder list box: a double click opens the folder.
    connect(DirectoryListBox1, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { setFolder(item->data(Qt::UserRole).toString()); });
}

void FolderBrowser::setFolder(const QString &folder)
{
    // Set before the two lists are filled, since both read m_folder; a relative folder is resolved
    // against the current directory.
    m_folder = QDir::cleanPath(QDir(folder).absolutePath());
    fillFolders();
    refresh();
    emit folderChanged(m_folder);
}

void FolderBrowser::fillFolders()
{
    // Clearing deletes the item whose activation may have led here; its path has already been
    // copied into m_folder.
    DirectoryListBox1->clear();
    const QString indent = QStringLiteral("    ");
    QStringList parts = m_folder.split('/', Qt::SkipEmptyParts);
    QString path = QStringLiteral("/");
    auto *root = new QListWidgetItem(path, DirectoryListBox1);
    // The full path travels with each item, because the visible text is indented and holds only
    // the last part.
    root->setData(Qt::UserRole, path);
    QListWidgetItem *current = root;
    for (int i = 0; i < parts.size(); ++i) {
        path = QDir::cleanPath(path + "/" + parts[i]);
        // For "/data/km" the list shows "/", then "data" indented by 4 spaces and "km" by 8; the
        // subfolders of "km" follow at 12.
        current = new QListWidgetItem(indent.repeated(i + 1) + parts[i], DirectoryListBox1);
        current->setData(Qt::UserRole, path);
    }
    for (const QString &sub : QDir(m_folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        auto *item = new QListWidgetItem(indent.repeated(parts.size() + 1) + sub, DirectoryListBox1);
        item->setData(Qt::UserRole, QDir::cleanPath(m_folder + "/" + sub));
    }
    // Selects the open folder itself; at "/" there are no parts and that is the root item.
    DirectoryListBox1->setCurrentItem(current);
}

void FolderBrowser::refresh()
{
    FileListBox1->clear();
    QDir dir(m_folder);
    dir.setNameFilters(m_masks);
    FileListBox1->addItems(dir.entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase));
}

// Answers from the list as last filled, not from the disk; files made since then appear after
// refresh().
QStringList FolderBrowser::fileNames() const
{
    QStringList names;
    for (int i = 0; i < FileListBox1->count(); ++i)
        names << FileListBox1->item(i)->text();
    return names;
}

// Only the chain is moved out of setup; its texts and start folder are still read below.
ChainWindow::ChainWindow(Setup setup, QWidget *parent) : QWidget(parent), m_chain(std::move(setup.chain))
{
    setObjectName("Tkmchuanf");
    setWindowTitle(setup.title);
    auto *layout = new QVBoxLayout(this);
    m_browser = new FolderBrowser({QStringLiteral("*")}, this);
    layout->addWidget(m_browser, 1);
    CheckBox1 = new QCheckBox(QStringLiteral("路径自动寻找"), this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setChecked(true);
    layout->addWidget(CheckBox1);
    m_button = new QPushButton(setup.buttonText, this);
    m_button->setObjectName(setup.buttonName);
    connect(m_button, &QPushButton::clicked, this, &ChainWindow::runChain);
    layout->addWidget(m_button);
    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName("Gauge1");
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    layout->addWidget(Gauge1);
    resize(600, 460);
    const QString &start = setup.startFolder;
    // A start folder that is empty or no longer exists gives way to the home folder.
    m_browser->setFolder(start.isEmpty() || !QDir(start).exists() ? QDir::homePath() : start);
}

void ChainWindow::runChain()
{
    // The chain runs inside this click handler and its progress calls process events, so the
    // button stays disabled until it returns. Failures are expected back as a Report: an exception
    // would skip the lines that enable it again.
    m_button->setEnabled(false);
    const Report r = m_chain(m_browser->folder(), CheckBox1->isChecked(), gaugeProgress(Gauge1));
    m_button->setEnabled(true);
    // Before the dialogs, so that the list already shows the new files while the message is open.
    m_browser->refresh();
    showReport(r, this);
}

// The callback holds the bare pointer, so the gauge must outlive it.
Progress gaugeProgress(QProgressBar *gauge)
{
    return [gauge](int percent) {
        gauge->setVisible(true);
        gauge->setValue(percent);
        // Lets the window repaint during a long run; clicks and keys are held back and delivered
        // later, so they cannot start anything in the middle of it.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
}

namespace {

// Starts as false, so the exit code is 0 when no run was reported; after several reports the last
// one decides.
bool &lastRunFailed()
{
    static bool failed = false;
    return failed;
}

} // namespace

int lastRunExitCode() { return lastRunFailed() ? 1 : 0; }

// Writes the notices and then the message to stdout as UTF-8, one per line with empty ones left
// out, and returns 1 for a failed report, else 0.
int printReport(const Report &report)
{
    lastRunFailed() = !report.ok;
    for (const QString &line : report.notices + QStringList{report.message}) {
        if (line.isEmpty())
            continue;
        const QByteArray text = line.toUtf8() + '\n';
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    }
    std::fflush(stdout);
    return lastRunExitCode();
}

void showReport(const Report &report, QWidget *parent)
{
    // Recorded before any dialog and before the early return, so a failed report without a message
    // still sets the exit code.
    lastRunFailed() = !report.ok;
    for (const QString &notice : report.notices)
        ui::Dialogs::information(notice, {}, parent);
    if (report.message.isEmpty())
        return;
    // Only the message depends on the outcome; notices appear as information even when the run
    // failed.
    if (report.ok)
        ui::Dialogs::information(report.message, {}, parent);
    else
        ui::Dialogs::warning(report.message, {}, parent);
}

int refuseUnattended(const QString &program, const QString &caption)
{
    // A failed report makes printReport() return 1, so the calling flow sees the step as failed.
    return printReport(Report::failed(
        QStringLiteral("%1（%2）需要在窗口中选择文件夹，不能在无人值守的流程中运行。请在会计流处理窗口中执行这个模板的流程，"
                       "或先用 adtool %1 处理数据文件夹。")
            .arg(program, caption)));
}

void setUpApplication(QApplication &app, const QString &name, const QString &caption)
{
    app.setApplicationName(name);
    // The window's caption alone, without the program name after it.
    app.setApplicationDisplayName(caption);
    ui::applyApplicationStyle(app);
}

} // namespace ad::satellites
