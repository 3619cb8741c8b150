#pragma once
// Widgets the satellite windows share: the folder tree with its file list
// (drive box, folder tree, file list), the gauge, and the program entry.

#include "satellites/common/satellite.h"

#include <QWidget>

#include <functional>

class QApplication;
class QCheckBox;
class QComboBox;
class QPushButton;
class QListWidget;
class QProgressBar;

namespace ad::satellites {

class FolderBrowser : public QWidget {
    Q_OBJECT
public:
    // masks: name filters of the file list ("*.TXT"), compared without case.
    FolderBrowser(const QStringList &masks, QWidget *parent = nullptr);
    QString folder() const { return m_folder; }
    void setFolder(const QString &folder);
    void refresh();
    QStringList fileNames() const;

signals:
    void folderChanged(const QString &folder);

private:
    QStringList m_masks;
    QString m_folder;
    void fillFolders();

    QComboBox *DriveComboBox1;
    QListWidget *DirectoryListBox1;  // the folders above the current one and those below it
    QListWidget *FileListBox1;
};

// The window both chaining programs show (`Tkmchuanf`): the package folder,
// 路径自动寻找, the one button that runs the chaining, and the gauge.
class ChainWindow : public QWidget {
    Q_OBJECT
public:
    using Chain = std::function<Report(const QString &folder, bool automatic, const Progress &progress)>;
    struct Setup {
        QString title;        // window caption
        QString buttonName;   // object name of the button
        QString buttonText;
        QString startFolder;  // where the folder tree opens; the home folder when empty or gone
        Chain chain;
    };
    explicit ChainWindow(Setup setup, QWidget *parent = nullptr);
    FolderBrowser *browser() const { return m_browser; }
    QCheckBox *checkBox() const { return CheckBox1; }

protected:
    void runChain();

private:
    Chain m_chain;
    FolderBrowser *m_browser;
    QCheckBox *CheckBox1;
    QPushButton *m_button;
    QProgressBar *Gauge1;
};

// The gauge as a progress callback that repaints while a job runs.
Progress gaugeProgress(QProgressBar *gauge);

// Shows a run's message: a notice when it went through, a warning when it
// stopped.
void showReport(const Report &report, QWidget *parent);

// The program's exit code after its window closed: 1 when the last run
// shown stopped on its message, else 0.
int lastRunExitCode();

// Prints a run's message on standard output and gives the exit code: the
// program run unattended without a window.
int printReport(const Report &report);

// Started with no one at its window (sys::runsUnattended()), a program
// whose work needs a choice there (a folder, a button) does not show it:
// it says so and gives the exit code 1 at once. `caption` is its window's.
int refuseUnattended(const QString &program, const QString &caption);

// QApplication set up as the main program sets it (style, Chinese buttons);
// caption is the title of the program's window.
void setUpApplication(QApplication &app, const QString &name, const QString &caption);

} // namespace ad::satellites
