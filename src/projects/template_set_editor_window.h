#pragma once
// "模板制作": the template library as folders. Left, a source browser (drive,
// folder, paper files); right, the sets with their phases and the files of
// the selected phase, which take files dragged from the source list.

#include "platform/db/database.h"
#include "projects/template_set_editor.h"

#include <QDialog>

class QComboBox;
class QFileSystemModel;
class QListWidget;
class QMenu;
class QPushButton;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

namespace ad::projects {

class Tzdgglf4 : public QDialog {
    Q_OBJECT
public:
    // zdggl4_path: the installation folder; zdggl4_mbpath: the template root.
    Tzdgglf4(db::Database &system, QString zdggl4_path, QString zdggl4_mbpath, QWidget *parent = nullptr);

    QComboBox *DriveComboBox1;
    QTreeView *DirectoryListBox1;
    QListWidget *FileListBox1;
    QTreeWidget *TreeView1;
    QListWidget *FileListBox2;
    QMenu *PopupMenu1;  // the tree's menu
    QMenu *PopupMenu2;  // the phase files' menu
    QPushButton *BitBtn1;  // 模板库刷新
    QPushButton *BitBtn2;  // 当前模板刷新

    void zshowtree();
    void TreeView1Click();
    void addSet();
    void deleteSet();
    void renameSet();
    void addPhase();
    void deletePhase();
    void renamePhase();
    void deleteFiles();
    // Copies source files into the selected phase (the drop on the lower list).
    void dropFiles(const QStringList &paths);
    void BitBtn1Click();
    void BitBtn2Click();
    // Shows the source folder's paper files.
    void showSourceFolder(const QString &folder);
    // Selects the folder in the source browser and shows its files.
    void browseTo(const QString &folder);

    QString selectedSet() const;    // the set of the selected node
    QString selectedPhase() const;  // empty on a set

private:
    void run(const std::function<void()> &work);
    void selectNode(const QString &set, const QString &phase);
    void showPhaseFiles();

    db::Database &m_system;
    QString m_path;
    QString m_mbpath;
    TemplateSetEditor m_editor;
    QFileSystemModel *m_folders;
    QString m_sourceFolder;
    QList<QAction *> m_setItems;
    QList<QAction *> m_phaseItems;
};

} // namespace ad::projects
