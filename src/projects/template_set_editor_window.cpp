/*
 * A dialog with the folders and files of the disk on one side and the template sets, their phases
 * and a phase's files on the other. The tree's current item is the only record of what is
 * selected, and each command reads it through selectedSet and selectedPhase. Edits go to m_editor
 * inside run(), which turns its exceptions into messages; afterwards the tree is rebuilt from the
 * index and the node selected again by name. Files are copied by dragging them between the two
 * lists. The two buttons open modal windows for a rebuild and then reload the tree.
 */
#include "projects/template_set_editor_window.h"
#include "papers/paper_index_writer.h"
#include "platform/sys/file_utils.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/destructive_question.h"
#include "platform/ui/file_dialogs.h"
#include "projects/paper_maintenance_windows.h"

#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStorageInfo>
#include <QStyle>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ad::projects {

namespace {

// The editor has its own list of the same masks. They have to stay alike, or a file offered here
// could be copied and then not appear in the phase's list.
const char *const kPaperMasks[] = {"*.xlsx", "*.docx", "*.bmp", "*.jpg", "*.gif", "*.pdf"};

// The phase's file list: takes drops from the source file list only.
class PhaseFileList : public QListWidget {
public:
    // The dropped callback gets no file names; it reads the selection of the source list itself.
    PhaseFileList(QWidget *parent, std::function<QListWidget *()> source, std::function<void()> dropped)
        : QListWidget(parent), m_source(std::move(source)), m_dropped(std::move(dropped))
    {
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DropOnly);
    }

protected:
    // source() is null for a drag from another application, so files from a file manager are not
    // taken.
    bool fromSource(QDropEvent *e) const { return e->source() == m_source(); }
    void dragEnterEvent(QDragEnterEvent *e) override
    {
        if (fromSource(e) && isEnabled())
            e->acceptProposedAction();
        else
            e->ignore();
    }
    // Qt asks again while the pointer moves, so accepting on entry alone is not enough.
    void dragMoveEvent(QDragMoveEvent *e) override
    {
        if (fromSource(e) && isEnabled())
            e->acceptProposedAction();
        else
            e->ignore();
    }
    void dropEvent(QDropEvent *e) override
    {
        if (!fromSource(e))
            return;
        // A move would make the source view remove the dragged rows once the drag ends. The base
        // class isn't called either, so no items are inserted here; the callback reloads the list
        // from the folder.
        e->setDropAction(Qt::CopyAction);
        e->accept();
        m_dropped();
    }

private:
    std::function<QListWidget *()> m_source;
    std::function<void()> m_dropped;
};

} // namespace

// m_editor is built from m_mbpath because the parameter has been moved from by then, so m_mbpath
// must be declared before m_editor.
Tzdgglf4::Tzdgglf4(db::Database &system, QString zdggl4_path, QString zdggl4_mbpath, QWidget *parent)
    : QDialog(parent), m_system(system), m_path(std::move(zdggl4_path)), m_mbpath(std::move(zdggl4_mbpath)),
      m_editor(system, m_mbpath)
{
    setObjectName("zdgglf4");
    setWindowTitle(QStringLiteral("模板制作"));
    // Closing only hides the window; whoever created it deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(820, 560);
    auto *v = new QVBoxLayout(this);
    auto *h = new QHBoxLayout;
    v->addLayout(h, 1);

    auto *source = new QGroupBox(QStringLiteral("模板来源"), this);
    auto *sv = new QVBoxLayout(source);
    DriveComboBox1 = new QComboBox(source);
    DriveComboBox1->setObjectName("DriveComboBox1");
    // Volumes that aren't ready are left out, and a root path reported twice is listed once.
    for (const QStorageInfo &s : QStorageInfo::mountedVolumes())
        if (s.isValid() && s.isReady() && DriveComboBox1->findText(s.rootPath()) < 0)
            DriveComboBox1->addItem(s.rootPath());
    // The root folder is offered even when it isn't reported as a volume.
    if (DriveComboBox1->findText("/") < 0)
        DriveComboBox1->insertItem(0, "/");
    sv->addWidget(DriveComboBox1);
    m_folders = new QFileSystemModel(this);
    m_folders->setIconProvider(ui::FileDialogs::nameOnlyIconProvider());
    // Folders only; the files of the current folder appear in FileListBox1.
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_folders->setRootPath("/");
    DirectoryListBox1 = new QTreeView(source);
    DirectoryListBox1->setObjectName("DirectoryListBox1");
    DirectoryListBox1->setModel(m_folders);
    // Column 0 is the name; size, type and date are hidden.
    for (int c = 1; c < m_folders->columnCount(); ++c)
        DirectoryListBox1->hideColumn(c);
    DirectoryListBox1->header()->hide();
    sv->addWidget(DirectoryListBox1, 2);
    FileListBox1 = new QListWidget(source);
    FileListBox1->setObjectName("FileListBox1");
    FileListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FileListBox1->setDragEnabled(true);
    FileListBox1->setDragDropMode(QAbstractItemView::DragOnly);
    FileListBox1->setDefaultDropAction(Qt::CopyAction);
    sv->addWidget(FileListBox1, 1);
    h->addWidget(source, 1);

    auto *target = new QGroupBox(QStringLiteral("模板"), this);
    auto *tv = new QVBoxLayout(target);
    TreeView1 = new QTreeWidget(target);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setHeaderHidden(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    tv->addWidget(TreeView1, 1);
    FileListBox2 = new PhaseFileList(target, [this] { return FileListBox1; },
                                     [this] {
                                         // The items hold bare file names, so the folder they were
                                         // listed from is put in front.
                                         QStringList paths;
                                         for (QListWidgetItem *i : FileListBox1->selectedItems())
                                             paths << m_sourceFolder + i->text();
                                         dropFiles(paths);
                                     });
    FileListBox2->setObjectName("FileListBox2");
    FileListBox2->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FileListBox2->setContextMenuPolicy(Qt::CustomContextMenu);
    tv->addWidget(FileListBox2, 1);
    h->addWidget(target, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtn1 = new QPushButton(QStringLiteral("模板库刷新"), this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn2 = new QPushButton(QStringLiteral("当前模板刷新"), this);
    BitBtn2->setObjectName("BitBtn2");
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(close);
    v->addLayout(buttons);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    // Collects each action in a group, so that the set commands and the phase commands can be
    // shown or hidden as a whole.
    auto item = [this](QList<QAction *> &group, const QString &text, void (Tzdgglf4::*slot)()) {
        QAction *a = PopupMenu1->addAction(text);
        connect(a, &QAction::triggered, this, slot);
        group << a;
    };
    item(m_setItems, QStringLiteral("增加一套模板"), &Tzdgglf4::addSet);
    item(m_setItems, QStringLiteral("删除一套模板"), &Tzdgglf4::deleteSet);
    item(m_setItems, QStringLiteral("重命名一套模板"), &Tzdgglf4::renameSet);
    item(m_phaseItems, QStringLiteral("增加审计阶段"), &Tzdgglf4::addPhase);
    item(m_phaseItems, QStringLiteral("删除审计阶段"), &Tzdgglf4::deletePhase);
    item(m_phaseItems, QStringLiteral("重命名审计阶段"), &Tzdgglf4::renamePhase);
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName("PopupMenu2");
    connect(PopupMenu2->addAction(QStringLiteral("删除文件")), &QAction::triggered, this, &Tzdgglf4::deleteFiles);

    // Both signals are needed: a click on the item that is already current gives only itemClicked,
    // while the keyboard and setCurrentItem give only currentItemChanged.
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this] { TreeView1Click(); });
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this] { TreeView1Click(); });
    connect(TreeView1, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        ui::takeRowAt(TreeView1, p);
        // With an empty tree a set can still be added.
        for (QAction *a : m_setItems)
            a->setVisible(!TreeView1->currentItem() || !TreeView1->currentItem()->parent());
        // Adding a phase is in this group too, so it is offered on an existing phase and not on
        // the set.
        for (QAction *a : m_phaseItems)
            a->setVisible(TreeView1->currentItem() && TreeView1->currentItem()->parent());
        PopupMenu1->popup(TreeView1->viewport()->mapToGlobal(p));
    });
    connect(FileListBox2, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        if (!selectedPhase().isEmpty())
            PopupMenu2->popup(FileListBox2->viewport()->mapToGlobal(p));
    });
    connect(BitBtn1, &QPushButton::clicked, this, &Tzdgglf4::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tzdgglf4::BitBtn2Click);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // The selection model belongs to the model set above, so this connection can only be made
    // after setModel.
    connect(DirectoryListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &i) { showSourceFolder(m_folders->filePath(i)); });
    // activated comes only from the user's choice. Setting the current index then lists the files
    // through the connection above.
    connect(DriveComboBox1, &QComboBox::activated, this, [this] {
        DirectoryListBox1->setCurrentIndex(m_folders->index(DriveComboBox1->currentText()));
    });

    zshowtree();
    // With an empty tree no item becomes current and no signal comes, so the menu and the file
    // list are put in their starting state here.
    TreeView1Click();
    browseTo(m_path);
    // The folder model fills in the background: show the folder again once it is read.
    connect(m_folders, &QFileSystemModel::directoryLoaded, this, [this](const QString &loaded) {
        // Scrolls when the folder just read is the shown one or lies above it: for "/a/b/" the
        // loading of "/a" counts, that of "/c" doesn't.
        if (QDir::cleanPath(m_sourceFolder).startsWith(QDir::cleanPath(loaded)))
            DirectoryListBox1->scrollTo(m_folders->index(QDir::cleanPath(m_sourceFolder)),
                                        QAbstractItemView::PositionAtCenter);
    });
}

void Tzdgglf4::browseTo(const QString &folder)
{
    const QModelIndex index = m_folders->index(QDir::cleanPath(folder));
    DirectoryListBox1->setCurrentIndex(index);
    DirectoryListBox1->scrollTo(index, QAbstractItemView::PositionAtCenter);
    // Called directly as well, because no change is signalled when the index is invalid or already
    // current.
    showSourceFolder(folder);
}

// An exception skips the rest of the work, so a refused edit leaves the tree and the selection as
// they were. Exceptions of other types pass through.
void Tzdgglf4::run(const std::function<void()> &work)
{
    try {
        work();
    } catch (const papers::PaperError &e) {
        ui::Dialogs::information(e.message(), {}, this);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

// Clearing the tree loses the selection, so callers that want to stay on a node select it again by
// name.
void Tzdgglf4::zshowtree()
{
    TreeView1->clear();
    run([this] {
        for (const QString &set : m_editor.sets()) {
            auto *node = new QTreeWidgetItem(QStringList{set});
            node->setIcon(0, style()->standardIcon(QStyle::SP_DriveHDIcon));
            for (const QString &phase : m_editor.phases(set)) {
                auto *child = new QTreeWidgetItem(QStringList{phase});
                child->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
                node->addChild(child);
            }
            TreeView1->addTopLevelItem(node);
        }
    });
    TreeView1->expandAll();
    if (TreeView1->topLevelItemCount() > 0) {
        QTreeWidgetItem *first = TreeView1->topLevelItem(0);
        // Starts on the first phase of the first set, so that files can be shown at once; a set
        // without phases is selected itself.
        TreeView1->setCurrentItem(first->childCount() > 0 ? first->child(0) : first);
    }
}

// The tree has two levels, so an item with a parent is a phase and the parent is its set. Empty
// when nothing is selected.
QString Tzdgglf4::selectedSet() const
{
    const QTreeWidgetItem *i = TreeView1->currentItem();
    return !i ? QString() : i->parent() ? i->parent()->text(0) : i->text(0);
}

// Empty for a set as well as for no selection; the commands use this to tell which kind of node
// they are on.
QString Tzdgglf4::selectedPhase() const
{
    const QTreeWidgetItem *i = TreeView1->currentItem();
    return i && i->parent() ? i->text(0) : QString();
}

// The set is selected before its phases are searched, so an empty or unknown phase leaves the set
// selected. An unknown set changes nothing.
void Tzdgglf4::selectNode(const QString &set, const QString &phase)
{
    for (int s = 0; s < TreeView1->topLevelItemCount(); ++s) {
        QTreeWidgetItem *node = TreeView1->topLevelItem(s);
        if (node->text(0) != set)
            continue;
        TreeView1->setCurrentItem(node);
        for (int p = 0; p < node->childCount(); ++p)
            if (node->child(p)->text(0) == phase)
                TreeView1->setCurrentItem(node->child(p));
    }
}

void Tzdgglf4::TreeView1Click()
{
    const bool onPhase = !selectedPhase().isEmpty();
    for (QAction *a : m_setItems)
        a->setVisible(!onPhase);
    for (QAction *a : m_phaseItems)
        a->setVisible(onPhase);
    showPhaseFiles();
}

void Tzdgglf4::showPhaseFiles()
{
    FileListBox2->clear();
    const QString phase = selectedPhase();
    // PhaseFileList refuses drags while disabled, so files can't be dropped when there is no phase
    // to take them.
    FileListBox2->setEnabled(!phase.isEmpty());
    if (phase.isEmpty())
        return;
    // A phase can be in the index while its folder is missing; the folder is then made again.
    QDir().mkpath(m_editor.phaseFolder(selectedSet(), phase));
    FileListBox2->addItems(m_editor.phaseFiles(selectedSet(), phase));
}

void Tzdgglf4::showSourceFolder(const QString &folder)
{
    // Stored together with the list it belongs to, because a drop joins this folder with the names
    // shown.
    m_sourceFolder = sys::BackSlash(folder);
    FileListBox1->clear();
    QStringList all;
    for (const char *mask : kPaperMasks) {
        QStringList files;
        sys::GetFileList(m_sourceFolder + mask, true, files);
        all << files;
    }
    all.sort(Qt::CaseInsensitive);
    FileListBox1->addItems(all);
}

void Tzdgglf4::addSet()
{
    QString name;
    // Cancelling and an empty name both end the command without a message.
    if (!ui::Dialogs::input(QStringLiteral("增加模板套数"), QStringLiteral("请输入模板名称："), name, this) ||
        name.isEmpty())
        return;
    run([&] {
        m_editor.addSet(name);
        zshowtree();
        // With no phase given, the new set itself is selected.
        selectNode(name, {});
    });
}

void Tzdgglf4::deleteSet()
{
    const QString set = selectedSet();
    // Checked here too, since the method can be called without the menu that hides it on a phase.
    if (set.isEmpty() || !selectedPhase().isEmpty())
        return;
    if (!ui::confirmDestructive(
            QStringLiteral("将删除底稿模板“%1”及其文件夹中的全部文件，是否删除？").arg(set), {}, this))
        return;
    run([&] {
        m_editor.deleteSet(set);
        // The set is gone, so nothing is selected again and the choice made by zshowtree stands.
        zshowtree();
    });
}

void Tzdgglf4::renameSet()
{
    const QString set = selectedSet();
    if (set.isEmpty() || !selectedPhase().isEmpty())
        return;
    QString name;
    if (!ui::Dialogs::input(QStringLiteral("重命名模板"), QStringLiteral("请输入模板名称 ： "), name, this) ||
        name.isEmpty())
        return;
    run([&] {
        // set was copied before the dialog, so it still holds the old name here.
        m_editor.renameSet(set, name);
        zshowtree();
        selectNode(name, {});
    });
}

void Tzdgglf4::addPhase()
{
    const QString set = selectedSet();
    // The new phase goes into the set of the selected phase, so one has to be selected.
    if (selectedPhase().isEmpty())
        return;
    QString name;
    if (!ui::Dialogs::input(QStringLiteral("增加审计阶段"), QStringLiteral("请输入审计阶段名称  ："), name, this) ||
        name.isEmpty())
        return;
    run([&] {
        m_editor.addPhase(set, name);
        zshowtree();
        selectNode(set, name);
    });
}

void Tzdgglf4::deletePhase()
{
    const QString set = selectedSet(), phase = selectedPhase();
    if (phase.isEmpty())
        return;
    if (!ui::confirmDestructive(
            QStringLiteral("将删除底稿模板“%1”的审计阶段“%2”及其文件夹中的全部文件，是否删除？").arg(set, phase), {},
            this))
        return;
    run([&] {
        m_editor.deletePhase(set, phase);
        zshowtree();
        // The phase no longer exists, so its set is selected instead.
        selectNode(set, {});
    });
}

void Tzdgglf4::renamePhase()
{
    const QString set = selectedSet(), phase = selectedPhase();
    if (phase.isEmpty())
        return;
    QString name;
    if (!ui::Dialogs::input(QStringLiteral("重命名审计阶段"), QStringLiteral("请输入审计阶段名称  ："), name, this) ||
        name.isEmpty())
        return;
    run([&] {
        m_editor.renamePhase(set, phase, name);
        zshowtree();
        selectNode(set, name);
    });
}

void Tzdgglf4::deleteFiles()
{
    const QString set = selectedSet(), phase = selectedPhase();
    QStringList names;
    for (QListWidgetItem *i : FileListBox2->selectedItems())
        names << i->text();
    // The second question is put only when the first is met, so one message at most appears.
    if (!ui::requireChosen(!phase.isEmpty(), QStringLiteral("阶段"), this) ||
        !ui::requireChosen(!names.isEmpty(), QStringLiteral("要删除的文件"), this))
        return;
    if (!ui::confirmDestructive(QStringLiteral("将删除文件：%1，是否删除？").arg(names.join(QStringLiteral("、"))), {},
                              this))
        return;
    run([&] { m_editor.deleteFiles(set, phase, names); });
    // Outside run(), so the list is read again after an error too: deleteFiles goes on past a
    // failure, and some of the files may be gone.
    showPhaseFiles();
}

void Tzdgglf4::dropFiles(const QStringList &paths)
{
    const QString phase = selectedPhase();
    if (phase.isEmpty() || paths.isEmpty())
        return;
    run([&] { m_editor.addFiles(selectedSet(), phase, paths); });
    // Files copied before a failure are already in the folder, so the list is reloaded in either
    // case.
    showPhaseFiles();
}

void Tzdgglf4::BitBtn1Click()
{
    Tzdgglf5 w(m_system, m_mbpath, this);
    w.exec();
    // Reloaded however the window was closed; the selection returns to the first phase of the
    // first set.
    zshowtree();
}

void Tzdgglf4::BitBtn2Click()
{
    // This rebuild takes a whole set, so a selected phase is answered with a request to choose the
    // set.
    if (!selectedPhase().isEmpty()) {
        ui::Dialogs::information(QStringLiteral("请选择当前模板名称"), {}, this);
        return;
    }
    const QString set = selectedSet();
    if (set.isEmpty())
        return;
    Tzdgglf6 w(m_system, m_mbpath, set, this);
    w.exec();
    zshowtree();
    // zshowtree has moved the selection to the first set, so the one just worked on is selected
    // again.
    selectNode(set, {});
}

} // namespace ad::projects
