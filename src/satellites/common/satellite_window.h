#pragma once
// Widgets the satellite windows share: the folder tree with its file list
// (drive box, folder tree, file list), the gauge, and the program entry.

#include "satellites/common/satellite.h"

#include <QWidget>

class QApplication;
class QComboBox;
class QFileSystemModel;
class QListWidget;
class QProgressBar;
class QTreeView;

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
    QComboBox *DriveComboBox1;
    QTreeView *DirectoryListBox1;
    QListWidget *FileListBox1;
    QFileSystemModel *m_model;
};

// The gauge as a progress callback that repaints while a job runs.
Progress gaugeProgress(QProgressBar *gauge);

// Shows a run's message: a notice when it went through, a warning when it
// stopped.
void showReport(const Report &report, QWidget *parent);

// QApplication set up as the main program sets it (style, Chinese buttons).
void setUpApplication(QApplication &app, const QString &name);

} // namespace ad::satellites
