/*
 * Moves working papers out of and into an audit project and runs batch jobs on them: printing,
 * headers and footers, and page numbers. The windows collect choices and show progress and
 * results; the work is handed to the papers classes and functions, which report through callbacks
 * and lists of papers that failed. Since a paper may be open in the shared spreadsheet or word
 * program at the time, printing, header setting and page numbering go through one lookup that
 * finds the open copy and can save it. In the batch print window the order matters: a project is
 * chosen, nodes are added to a stored list, print files are built from that list, and then those
 * files can be printed.
 */
#include "projects/paper_exchange_windows.h"
#include "app/window_placement.h"
#include "app/window_registry.h"
#include "papers/paper_exchange.h"
#include "papers/paper_name.h"
#include "papers/project_archive.h"
#include "platform/office/appbook.h"
#include "platform/office/appword.h"
#include "platform/office/document_window.h"
#include "platform/office/page_count.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/destructive_question.h"
#include "platform/ui/outlook_bar.h"
#include "projects/audit_wizard.h"
#include "projects/office_servers.h"
#include "projects/project_register.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPdfDocument>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ad::projects {

using namespace papers::PaperKind;

// The returned function searches the open workbooks first and the open documents second. A path
// open in neither comes back with save unset, so callers test save before calling it. The
// document's save goes by its position, so it has to be called before other documents are opened
// or closed.
papers::OpenPaperLookup openPaperLookup()
{
    return [](const QString &path) {
        papers::OpenPaper open;
        office::Appbook &book = sharedAppbook();
        // Positions count from 1, so a result of 0 or less means the path is not among the open
        // workbooks.
        if (int pos = book.findByPath(path); pos > 0) {
            office::Workbook *wb = book.item(pos);
            open.workbook = wb;
            // Appbook reports a failed save by returning false. The wrapper turns that into an
            // OfficeError carrying the program's last message, so a caller that ignores return
            // values still learns of it.
            open.save = [&book, wb] {
                if (!book.save(wb))
                    throw office::OfficeError(book.lastError());
            };
            return open;
        }
        // Documents are compared by absolute path, so a relative and a full spelling of the same
        // file match. The loop starts at 1 and stops at the first match.
        office::Appword &word = sharedAppword();
        for (int i = 1; i <= word.count(); ++i)
            if (QFileInfo(word.item(i)->path()).absoluteFilePath() == QFileInfo(path).absoluteFilePath()) {
                open.document = word.item(i);
                open.save = [&word, i] { word.save(i); };
                break;
            }
        return open;
    };
}

namespace {

// Client list and period list of the register, as both tool dialogs show them.
void fillClients(db::Database &system, QListWidget *clients)
{
    clients->clear();
    for (const RegisteredClient &c : loadRegister(system))
        clients->addItem(c.xmmc);
}

// The row shows xmnd, but the value that identifies the period is nd, kept in the item's user
// role. The click handlers read that role and not the visible text. A client missing from the
// register leaves the list empty, because the old rows are cleared first.
void fillPeriods(db::Database &system, const QString &client, QListWidget *periods)
{
    periods->clear();
    for (const RegisteredClient &c : loadRegister(system))
        if (c.xmmc == client)
            for (const ProjectPeriod &p : c.periods) {
                auto *item = new QListWidgetItem(p.xmnd, periods);
                item->setData(Qt::UserRole, p.nd);
            }
}

// The project as the workspace names it: client, "-", period.
QString projectLabel(db::Database &system, const QString &client, const QString &nd)
{
    for (const RegisteredClient &c : loadRegister(system))
        if (c.xmmc == client)
            for (const ProjectPeriod &p : c.periods)
                if (p.nd == nd)
                    return client + "-" + p.xmnd;
    // Reached when the client or the period is not in the register; the title then shows the
    // client alone.
    return client;
}

// Drag and drop of a tree's current node onto a list: source says which
// trees are taken. True when the event was a drag event (handled).
bool takeTreeDrop(QEvent *event, const std::function<QTreeWidget *(QObject *)> &source,
                  const std::function<void(QTreeWidgetItem *)> &drop)
{
    const auto type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    // Enter and move events derive from QDropEvent in Qt, so one cast serves all three types let
    // through above.
    auto *e = static_cast<QDropEvent *>(event);
    QTreeWidget *tree = source(e->source());
    // A tree that source turns down still counts as handled. Returning true from the event filter
    // keeps the list's own drag code from seeing the event and accepting it after all.
    if (!tree) {
        e->ignore();
        return true;
    }
    // Qt delivers the drop only if the earlier enter and move events were accepted, so acceptance
    // happens for all three types and the node is taken on the drop alone. The current item can be
    // null, which the drop functions check for.
    e->acceptProposedAction();
    if (type == QEvent::Drop)
        drop(tree->currentItem());
    return true;
}

QLabel *caption(const QString &text, QWidget *parent)
{
    return new QLabel(text, parent);
}

} // namespace

// ---------------------------------------------------------------- export

TTdgdcf::TTdgdcf(db::Database &project, Tfrm_mhxm *wizard, QString tdgdc_path, QString tdgdc_workpath, QString key,
                 QWidget *parent)
    : QWidget(parent, Qt::Window), m_db(project), m_wizard(wizard), m_path(std::move(tdgdc_path)),
      m_workpath(std::move(tdgdc_workpath)), m_key(std::move(key))
{
    setObjectName("TTdgdcf");
    setWindowTitle(QStringLiteral("工作底稿导出"));
    // The window deletes itself once closed, so it has to be created with new, and a pointer kept
    // elsewhere is no longer valid after that.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(caption(QStringLiteral("把底稿从审计向导的底稿树拖到下面的列表中，即导出到 output 目录："), this));
    m_list = new QListWidget(this);
    m_list->setObjectName("ListBox2");
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setAcceptDrops(true);
    // In a Qt item view, drag events arrive at the viewport and not at the list itself. Both the
    // permission to drop and the event filter therefore have to be set there.
    m_list->viewport()->setAcceptDrops(true);
    m_list->viewport()->installEventFilter(this);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *menu = new QMenu(this);
    menu->addAction(QStringLiteral("删除(&D)"), this, &TTdgdcf::D1Click)->setObjectName("D1");
    connect(m_list, &QWidget::customContextMenuRequested, this, [this, menu](const QPoint &p) {
        // 删除 takes the row right-clicked.
        ui::takeRowAt(m_list, p);
        menu->exec(m_list->viewport()->mapToGlobal(p));
    });
    layout->addWidget(m_list);
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName("Button1");
    connect(ok, &QPushButton::clicked, this, &TTdgdcf::Button1Click);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    layout->addLayout(row);
    resize(360, 420);
}

// A top-level node stands for a whole book and is exported with an empty child name; a node below
// it is exported by its parent's name and its own. Nothing happens without a node or once the
// wizard is gone. The exporter is made anew for each drop, so it uses the phase the wizard shows
// at that moment.
void TTdgdcf::ListBox2DragDrop(QTreeWidgetItem *node)
{
    if (!node || !m_wizard)
        return;
    const QString book = node->parent() ? node->parent()->text(0) : node->text(0);
    const QString child = node->parent() ? node->text(0) : QString();
    // Kind numbers run one above the tree's image indexes: a node with image 0 is exported as kind
    // 1, one with image 2 as kind 3.
    const int kind = nodeImage(node) + 1;
    papers::PaperExporter exporter(m_db, m_path, {m_workpath, m_key, m_wizard->currentPhase(), {}});
    const auto result = exporter.exportNode(book, kind, child);
    // The rows hold the names exactly as the exporter returned them. D1Click passes the same text
    // back to remove the exported paper, so it must not be reworded for display.
    m_list->addItems(result.copied);
    if (!result.failed.isEmpty())
        ui::Dialogs::warning(QStringLiteral("以下底稿未能导出：\n") + result.failed.join('\n'));
}

void TTdgdcf::D1Click()
{
    // QListWidget::item gives null for a row number out of range, so item may be used only after
    // requireChosen has let it through.
    QListWidgetItem *item = m_list->item(ui::chosenRowNumber(m_list));
    if (!ui::requireChosen(item, QStringLiteral("要删除的底稿"), this))
        return;
    // The exported paper goes before its row does: should the removal throw, the row stays in the
    // list. Deleting a QListWidgetItem also takes it out of its list.
    papers::PaperExporter(m_db, m_path, {m_workpath, m_key, {}, {}}).removeExported(item->text());
    delete item;
}

bool TTdgdcf::eventFilter(QObject *watched, QEvent *event)
{
    // only the wizard's paper tree drops papers here
    if (watched == m_list->viewport() &&
        takeTreeDrop(
            event,
            [this](QObject *source) {
                return m_wizard && source == m_wizard->jd_treeview() ? m_wizard->jd_treeview() : nullptr;
            },
            [this](QTreeWidgetItem *node) { ListBox2DragDrop(node); }))
        return true;
    return QWidget::eventFilter(watched, event);
}

// The static flag dgdcbz is 0 while this window is up and goes back to 1 in closeEvent. The two
// handlers have to be changed together, or the flag would keep the wrong value after the window is
// gone.
void TTdgdcf::showEvent(QShowEvent *event)
{
    Tfrm_mhxm::dgdcbz = 0;
    QWidget::showEvent(event);
}

void TTdgdcf::closeEvent(QCloseEvent *event)
{
    Tfrm_mhxm::dgdcbz = 1;
    QWidget::closeEvent(event);
}

// ---------------------------------------------------------------- import

TTdgdrf::TTdgdrf(db::Database &project, QString tdgdr_path, QString tdgdr_workpath, QString key, QWidget *parent)
    : QDialog(parent), m_db(project), m_path(std::move(tdgdr_path)), m_workpath(std::move(tdgdr_workpath)),
      m_key(std::move(key))
{
    setObjectName("TTdgdrf");
    setWindowTitle(QStringLiteral("工作底稿导入"));
    auto *layout = new QVBoxLayout(this);
    m_group = new QGroupBox(QStringLiteral("导入 input 目录中的底稿后刷新"), this);
    auto *g = new QVBoxLayout(m_group);
    m_adjust = new QCheckBox(QStringLiteral("调整分录刷新"), m_group);
    // It starts checked, and the handler below puts the check back whenever a click removes it.
    // setChecked does not emit clicked, so the handler cannot call itself.
    m_adjust->setChecked(true);
    // the adjusting-entry summary is always rebuilt after an import
    connect(m_adjust, &QCheckBox::clicked, m_adjust, [this] { m_adjust->setChecked(true); });
    m_problems = new QCheckBox(QStringLiteral("审计问题刷新"), m_group);
    m_notes = new QCheckBox(QStringLiteral("报表辅助刷新"), m_group);
    for (QCheckBox *b : {m_adjust, m_problems, m_notes})
        g->addWidget(b);
    layout->addWidget(m_group);
    m_button = new QPushButton(QStringLiteral("确 定"), this);
    m_button->setObjectName("Button1");
    connect(m_button, &QPushButton::clicked, this, &TTdgdrf::Button1Click);
    layout->addWidget(m_button, 0, Qt::AlignCenter);
    m_progress = new QProgressBar(this);
    // Stays hidden until Button1Click puts it in the place of the check boxes and the button.
    m_progress->hide();
    layout->addWidget(m_progress);
}

// Scans the input folder, asks before overwriting, runs the import and then calls the refresh
// functions the owner has set. The same importer serves from the scan to the final emptying of the
// folder.
void TTdgdrf::Button1Click()
{
    papers::PaperImporter importer(m_db, m_path, m_workpath, m_key);
    const auto files = importer.scan();
    if (files.isEmpty()) {
        ui::Dialogs::warning(QStringLiteral("目录为空，没有需要导入的工作底稿！"));
        close();
        return;
    }
    // The question comes before run is called, so a refusal leaves the project as it was and the
    // dialog open for another try.
    const QStringList existing = importer.existing(files);
    if (!existing.isEmpty() &&
        !ui::confirmDestructive(QStringLiteral("以下底稿在本项目中已经存在，导入将覆盖它们：\n%1\n是否继续？")
                                  .arg(existing.join('\n'))))
        return;
    m_group->hide();
    m_button->hide();
    m_progress->show();
    m_progress->setValue(10);
    const auto report = importer.run(files, [this](int p) {
        // The first 10 percent stand for the scan already done, and the import's own progress is
        // squeezed into the rest: 0 shows as 10, 50 as 55 and 100 as 100.
        m_progress->setValue(10 + p * 90 / 100);
        // Lets the bar repaint during the long call. Mouse and keyboard events are held back
        // meanwhile, so a click cannot start a second job inside the running one.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    // The owner may leave any of these callbacks unset, hence the test before each call. This one
    // comes ahead of the gatherings below, so whatever the owner does about changed phases is done
    // before they start.
    if (phasesChanged)
        phasesChanged();
    hide();
    // Refused files and unknown phases are collected into one message, shown after the gatherings
    // have run. Papers with an unknown phase have been imported; refused files have not.
    QStringList notes;
    if (!report.refused.isEmpty())
        notes << QStringLiteral("以下文件未导入：\n") + report.refused.join('\n');
    if (!report.unknownPhases.isEmpty())
        notes << QStringLiteral("以下底稿的审计阶段不是本项目的阶段，已导入但不在审计向导的阶段中：\n") +
                     report.unknownPhases.join('\n');
    // Each gathering shows its own window, as when chosen from the menu.
    if (gatherEntries)
        gatherEntries();
    if (m_problems->isChecked() && gatherIssues)
        gatherIssues();
    if (m_notes->isChecked() && gatherNotes)
        gatherNotes();
    if (!notes.isEmpty())
        ui::Dialogs::information(notes.join("\n\n"));
    // Asked last, when the user has already seen which files were refused and may still want them
    // from the input folder. Declining leaves the folder alone.
    if (ui::confirmDestructive(QStringLiteral("底稿导入完毕！\n\r是否要将input目录下的文件清空")))
        importer.emptyInput();
    close();
}

// ---------------------------------------------------------------- batch print

Txdyf::Txdyf(db::Database &system, QString installpath, QWidget *parent)
    : QDialog(parent), m_system(system), m_installpath(std::move(installpath))
{
    setObjectName("Txdyf");
    setWindowTitle(QStringLiteral("集中打印"));
    // The print files it opens come to the front and take input.
    app::placement::openBesideItsResults(this);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    bar->addAction(QStringLiteral("执行集中打印"), this, [this] { xpldy(); })->setObjectName("xpldy");
    bar->addAction(QStringLiteral("打印"), this, &Txdyf::printFiles)->setObjectName("print");
    bar->addAction(QStringLiteral("退出"), this, &QDialog::close);
    layout->addWidget(bar);
    auto *grid = new QGridLayout;
    grid->addWidget(caption(QStringLiteral("审计项目"), this), 0, 0);
    m_clients = new QListWidget(this);
    grid->addWidget(m_clients, 1, 0);
    grid->addWidget(caption(QStringLiteral("审计年度"), this), 2, 0);
    m_periods = new QListWidget(this);
    grid->addWidget(m_periods, 3, 0);
    m_phases = new ui::OutlookBar(this);
    grid->addWidget(m_phases, 0, 1, 4, 1);
    m_tree = new QTreeWidget(this);
    m_tree->hide();  // shown in the phase's group once a project is chosen
    m_tree->setHeaderHidden(true);
    m_tree->setDragEnabled(true);
    m_tree->setDragDropMode(QAbstractItemView::DragOnly);
    m_list = new QTreeWidget(this);
    m_list->setObjectName("list");
    m_list->setRootIsDecorated(false);
    m_list->setTextElideMode(Qt::ElideMiddle);
    m_list->setHeaderLabels({QStringLiteral("文件名称"), QStringLiteral("实文件名称"), QStringLiteral("文件类型"),
                             QStringLiteral("编号")});
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Drops are taken by the viewport's event filter, as in the export window, and end in
    // dropNode. Double-clicking a tree node leads to the same place.
    m_list->viewport()->setAcceptDrops(true);
    m_list->viewport()->installEventFilter(this);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *menu = new QMenu(this);
    menu->addAction(QStringLiteral("删除"), this, &Txdyf::deleteSelected);
    menu->addAction(QStringLiteral("全部删除"), this, &Txdyf::deleteAll);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this, menu](const QPoint &p) {
        // 删除 takes the row right-clicked, unless it is among those selected.
        ui::takeRowAt(m_list, p);
        menu->exec(m_list->viewport()->mapToGlobal(p));
    });
    grid->addWidget(m_list, 0, 2, 4, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 4);
    layout->addLayout(grid);
    m_progress = new QProgressBar(this);
    m_progress->hide();
    layout->addWidget(m_progress);

    fillClients(m_system, m_clients);
    connect(m_clients, &QListWidget::itemClicked, this, [this] { fillPeriods(); });
    // A click on the year chooses the project (a second click on the same
    // one keeps the list); a double click chooses it again.
    connect(m_periods, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // Clicking a year without a current client gives an empty client name instead of following
        // a null item.
        const QString client = m_clients->currentItem() ? m_clients->currentItem()->text() : QString();
        // The period is trimmed here just as chooseProject trims it before making m_key; otherwise
        // the same project could look like a new one and its print list would be emptied.
        if (projectKey(client, item->data(Qt::UserRole).toString().trimmed()) != m_key)
            chooseProject(client, item->data(Qt::UserRole).toString());
    });
    // Qt sends a click before the double click, so a double click on another year chooses that
    // project twice. On the year already chosen, the click does nothing and the double click
    // starts over with an empty list.
    connect(m_periods, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        chooseProject(m_clients->currentItem() ? m_clients->currentItem()->text() : QString(),
                      item->data(Qt::UserRole).toString());
    });
    connect(m_phases, &ui::OutlookBar::groupChanged, this, [this] { fillTree(); });
    connect(m_tree, &QTreeWidget::itemExpanded, this, &Txdyf::expandNode);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &Txdyf::dropNode);
    resize(980, 560);
}

Txdyf::~Txdyf() = default;

void Txdyf::fillPeriods()
{
    // The member function hides the free function of the same name, so the call needs the full
    // namespace.
    if (QListWidgetItem *c = m_clients->currentItem())
        ad::projects::fillPeriods(m_system, c->text(), m_periods);
}

// Switches the window to another project and rebuilds everything that depends on it: title, work
// folder, database, phases, tree and list. The print list is kept in the system database and its
// rows are combined with the current key and work folder, so entries of the former project are
// cleared first.
void Txdyf::chooseProject(const QString &client, const QString &nd)
{
    papers::BatchPrintList(m_system).clear();
    m_key = projectKey(client, nd.trimmed());
    setWindowTitle(QStringLiteral("集中打印 - ") + projectLabel(m_system, client, nd.trimmed()));
    m_workpath = projectWorkFolder(m_installpath, m_key);
    try {
        m_project = db::Database::open(projectDatabasePath(m_installpath, m_key));
    } catch (const db::DbError &e) {
        // If the database cannot be opened, the former project's must not stay in use under the
        // new key. The steps below still run and leave the window without phases or nodes.
        m_project.reset();
        ui::Dialogs::error(e.fullText());
    }
    // The tree sits inside one of the groups about to be removed. Detaching it first keeps it from
    // going with its group; fillTree places it into the active group again.
    m_tree->setParent(nullptr);
    while (m_phases->groupCount() > 0)
        m_phases->removeGroup(0);
    if (m_project)
        for (const auto &r : m_project->rows("SELECT sjjdname FROM zsjjdk1 ORDER BY jdbh"))
            m_phases->addGroup(r[0].toString().trimmed());
    if (m_phases->groupCount() > 0)
        m_phases->setActiveGroup(0, false);
    // Called directly because it must also run when there are no groups, to empty the tree of the
    // former project's nodes.
    fillTree();
    refreshList();
}

// Shows the books of the active phase. The tree is cleared before the checks, so without a project
// or a phase it ends up empty and not out of date.
void Txdyf::fillTree()
{
    m_tree->clear();
    const int group = m_phases->activeGroup();
    if (!m_project || group < 0)
        return;
    m_phases->placeInGroup(m_tree, group);
    const QString phase = m_phases->caption(group);
    for (const auto &r : m_project->rows("SELECT DISTINCT bookbh, bookname, onlyone FROM zsjk1 WHERE sjjdname = ?1 "
                                         "AND onlyone IN (1, 2) ORDER BY bookbh",
                                         {phase})) {
        auto *node = new QTreeWidgetItem(m_tree, {r[1].toString()});
        // dropNode and the icon both depend on this kind number, which is kept on the node because
        // its text holds the name alone.
        node->setData(0, Qt::UserRole, r[2].toInt());
        node->setIcon(0, paperKindIcon(papers::imageOfKind(r[2].toInt())));
        new QTreeWidgetItem(node); // expandable until expanded
    }
}

// Loads a book's children when it is opened. The existing ones, at first just the blank
// placeholder, are deleted and read again at each expansion, so the nodes follow the database.
// Nodes below the top level are left alone.
void Txdyf::expandNode(QTreeWidgetItem *node)
{
    if (!m_project || node->parent())
        return;
    qDeleteAll(node->takeChildren());
    const QString phase = m_phases->activeCaption();
    for (const auto &[name, kind] : papers::bookChildren(*m_project, phase, node->text(0))) {
        auto *child = new QTreeWidgetItem(node, {name});
        child->setData(0, Qt::UserRole, kind);
        child->setIcon(0, paperKindIcon(papers::imageOfKind(kind)));
    }
}

// Adds a node to the stored print list, whether it was dropped or double-clicked. The blank
// placeholder under an unopened book has no text and is turned away here.
void Txdyf::dropNode(QTreeWidgetItem *node)
{
    if (!node || node->text(0).isEmpty())
        return;
    papers::PrintNode n;
    n.phase = m_phases->activeCaption();
    n.kind = node->data(0, Qt::UserRole).toInt();
    if (node->parent()) {
        n.book = node->parent()->text(0);
        n.child = node->text(0);
    } else {
        n.book = node->text(0);
        // A whole book carries along the children loaded so far, with their kinds. One opened with
        // three papers passes three pairs; one that was not expanded has just the placeholder,
        // which is skipped, and passes none.
        for (int i = 0; i < node->childCount(); ++i)
            if (!node->child(i)->text(0).isEmpty())
                n.children.append({node->child(i)->text(0), node->child(i)->data(0, Qt::UserRole).toInt()});
    }
    papers::BatchPrintList list(m_system);
    try {
        // The present entries are handed in together with the node, so the new ones are worked out
        // against what is already listed.
        list.add(papers::entriesOfNode(n, list.entries()));
    } catch (const papers::PaperError &e) {
        ui::Dialogs::warning(e.message());
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
    // Runs after an error too, so the rows on screen match what the stored list really holds.
    refreshList();
}

void Txdyf::refreshList()
{
    // The rows are a copy of the stored list and are rebuilt from it after each change. The path
    // is joined as plain text, so m_workpath has to end in a separator: with work folder W/, key K
    // and swjmc a.xls the second column reads W/K-a.xls.
    m_list->clear();
    for (const papers::PrintEntry &e : papers::BatchPrintList(m_system).entries())
        new QTreeWidgetItem(m_list, {e.wjmc, m_workpath + m_key + "-" + e.swjmc, e.kindCaption(), QString::number(e.bh)});
    // The path column is left out and gets a fixed width below, since long paths would push the
    // others out of view; its text is shortened in the middle instead.
    for (int c : {0, 2, 3})
        m_list->resizeColumnToContents(c);
    m_list->setColumnWidth(1, 300);
}

void Txdyf::deleteSelected()
{
    QTreeWidgetItem *row = m_list->itemFromIndex(ui::chosenRow(m_list));
    if (!ui::requireChosen(row, QStringLiteral("要删除的底稿"), this))
        return;
    // The number in the fourth column identifies the stored entry, so the column has to stay in
    // step with what refreshList puts there.
    papers::BatchPrintList(m_system).remove(row->text(3).toInt());
    refreshList();
}

void Txdyf::deleteAll()
{
    papers::BatchPrintList(m_system).clear();
    refreshList();
}

// Builds the print files from the stored list and opens them for a look before printing. Returns
// true if at least one could be opened; m_built then holds the names printFiles works on.
bool Txdyf::xpldy()
{
    if (m_key.isEmpty()) {
        ui::Dialogs::warning(QStringLiteral("请选择相应的项目！"));
        return false;
    }
    m_progress->show();
    papers::PrintFiles files;
    try {
        files = papers::buildPrintFiles(
            papers::BatchPrintList(m_system).entries(), m_workpath, m_key, m_installpath + "SOURCE/",
            [](const QString &file) {
                // Closes any copy of the file still open in the shared programs, dropping its
                // changes, so that an earlier print file does not stand in the way of the new one.
                office::Appbook &book = sharedAppbook();
                if (int pos = book.findByPath(file); pos > 0)
                    book.close(book.item(pos), office::Appbook::CloseMode::Discard);
                office::Appword &word = sharedAppword();
                // Counting down matters because closing a document moves up those after it: with
                // three open, closing the second makes the third the new second, and an upward
                // loop would step over it.
                for (int i = word.count(); i >= 1; --i)
                    if (QFileInfo(word.item(i)->path()).absoluteFilePath() == QFileInfo(file).absoluteFilePath())
                        word.close(i, office::Appword::SaveOption::DoNotSave);
            },
            [this](int p) {
                m_progress->setValue(p);
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            });
    } catch (const papers::PaperError &e) {
        m_progress->hide();
        ui::Dialogs::warning(e.message());
        return false;
    }
    m_progress->hide();
    // Emptied only after a build has succeeded. One that ends in a PaperError returns earlier and
    // leaves the names of the previous print files in place.
    m_built.clear();
    if (!files.workbook.isEmpty()) {
        office::Appbook &book = sharedAppbook();
        // A position above 0 means the workbook opened. The file is listed for printing only then.
        if (book.open(files.workbook) > 0) {
            book.setVisible(true);
            m_built << files.workbook;
        }
    }
    if (!files.document.isEmpty()) {
        office::Appword &word = sharedAppword();
        try {
            const int pos = word.open(files.document, true);
            word.item(pos)->setCaption(files.document);
            word.setVisible(true);
            auto *win = new office::DocumentWindow(word.item(pos), &word);
            win->show();
            // Where paper windows go, beside this window's strip at the left.
            const int W = app::placement::screenWidth(win);
            // The strip at the left takes a fifth of the screen and the document gets the rest: a
            // width of 1366 gives 273.2, rounded to 273, which leaves 1093 for the window.
            const int left = app::WindowRegistry::roundHalfEven(W / 5.0);
            app::placement::placeBelowBar(win, left, W - left, app::placement::toolTop() - app::placement::barBottom());
            // Comes last in the block, so a document that throws while being opened or shown is
            // not listed as ready to print.
            m_built << files.document;
        } catch (const office::OfficeError &e) {
            ui::Dialogs::error(e.message());
        }
    }
    if (!files.skipped.isEmpty())
        ui::Dialogs::warning(QStringLiteral("以下底稿未能放入打印文件：\n") + files.skipped.join('\n'));
    return !m_built.isEmpty();
}

// Saves the open print files, converts them to PDF and prints the PDFs, through the lp command
// where it can be used and otherwise by painting the pages itself. Printing needs both LibreOffice
// and an earlier xpldy that opened something.
void Txdyf::printFiles()
{
    if (office::officeProgram().isEmpty()) {
        ui::Dialogs::warning(QStringLiteral("未安装 LibreOffice，无法打印"));
        return;
    }
    if (m_built.isEmpty()) {
        ui::Dialogs::warning(QStringLiteral("请先执行集中打印！"));
        return;
    }
    // open print files carry unsaved changes to paper
    for (const QString &f : m_built)
        if (auto open = openPaperLookup()(f); open.save)
            open.save();
    // The PDFs live in this folder, which is deleted when the function returns. Printing therefore
    // has to finish with the files before that; QProcess::execute waits for each lp command to
    // end.
    QTemporaryDir dir;
    QString reason;
    const auto pdfs = office::convertManyWithOffice(m_built, "pdf", dir.path(), &reason);
    // Keeps the order of m_built, the workbook ahead of the document. A file without a PDF is left
    // out, and the job stops here only if none was produced.
    QStringList ready;
    for (const QString &f : m_built)
        if (!pdfs.value(f).isEmpty())
            ready << pdfs.value(f);
    if (ready.isEmpty()) {
        ui::Dialogs::error(reason.isEmpty() ? QStringLiteral("LibreOffice 未能生成 PDF") : reason);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("打印"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The native format means a real printer was chosen and not output to a PDF file. If lp is
    // installed, it gets the PDFs as they are, and the painting below is not needed.
    if (printer.outputFormat() == QPrinter::NativeFormat && !QStandardPaths::findExecutable("lp").isEmpty()) {
        for (const QString &pdf : ready)
            if (QProcess::execute("lp", {"-d", printer.printerName(), pdf}) != 0)
                ui::Dialogs::error(QStringLiteral("打印“%1”失败").arg(QFileInfo(pdf).fileName()));
        return;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        ui::Dialogs::error(QStringLiteral("无法开始打印"));
        return;
    }
    // A QPrinter starts with its first page already open, so newPage is called before each page
    // but the very first, counted across files. Two PDFs of two and three pages make five pages
    // with four calls.
    bool first = true;
    for (const QString &pdf : ready) {
        QPdfDocument doc;
        doc.load(pdf);
        for (int i = 0; i < doc.pageCount(); ++i) {
            if (!first)
                printer.newPage();
            first = false;
            const QRect page = painter.viewport();
            const QSizeF pts = doc.pagePointSize(i);
            // Enlarges or shrinks the page to fit the paper without distortion. A page of 600 by
            // 800 points on a viewport of 4800 by 6600 could grow 8 times in width and 8.25 in
            // height; the smaller factor wins and gives 4800 by 6400. Rendering at that very size
            // avoids a second scaling when it is drawn.
            QSize size = pts.scaled(page.size(), Qt::KeepAspectRatio).toSize();
            painter.drawImage(QRect(page.topLeft(), size), doc.render(i, size));
        }
    }
    painter.end();
}

bool Txdyf::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() &&
        takeTreeDrop(
            event, [](QObject *source) { return qobject_cast<QTreeWidget *>(source); },
            [this](QTreeWidgetItem *node) { dropNode(node); }))
        return true;
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- headers and footers

Tzsetymygf1::Tzsetymygf1(QString workpath, QWidget *parent) : QDialog(parent), m_workpath(std::move(workpath))
{
    setObjectName("Tzsetymygf1");
    setWindowTitle(QStringLiteral("设置页眉页脚"));
    auto *layout = new QVBoxLayout(this);
    const QString groups[] = {QStringLiteral("EXECL页眉"), QStringLiteral("EXECL页脚"), QStringLiteral("WORD页眉页脚")};
    // Counts the fields across the three groups: 0 to 2 are the spreadsheet header, 3 to 5 its
    // footer, 6 the document header and 7 the document footer. Button1Click reads them by these
    // numbers, so a change in the order of groups or labels must be made there as well.
    int k = 0;
    for (int g = 0; g < 3; ++g) {
        auto *box = new QGroupBox(groups[g], this);
        auto *row = new QGridLayout(box);
        const QStringList labels = g < 2 ? QStringList{QStringLiteral("左"), QStringLiteral("中"), QStringLiteral("右")}
                                         : QStringList{QStringLiteral("页眉"), QStringLiteral("页脚")};
        for (int i = 0; i < labels.size(); ++i) {
            row->addWidget(new QLabel(labels[i], box), 0, i);
            m_fields[k] = new QPlainTextEdit(box);
            m_fields[k]->setObjectName(QStringLiteral("Memo%1").arg(k + 1));
            m_fields[k]->setFixedHeight(56);
            row->addWidget(m_fields[k], 1, i);
            ++k;
        }
        layout->addWidget(box);
    }
    m_status = new QLineEdit(this);
    m_status->setReadOnly(true);
    layout->addWidget(m_status);
    m_progress = new QProgressBar(this);
    layout->addWidget(m_progress);
    auto *run = new QPushButton(QStringLiteral("执行"), this);
    run->setObjectName("Button1");
    connect(run, &QPushButton::clicked, this, &Tzsetymygf1::Button1Click);
    layout->addWidget(run, 0, Qt::AlignRight);
    resize(560, 500);
}

// Applies the eight texts to the papers in the work folder. An empty field is not skipped but
// clears the matching header or footer, which is why the question comes before anything is
// changed.
void Tzsetymygf1::Button1Click()
{
    papers::PageTexts t;
    auto text = [this](int i) { return m_fields[i]->toPlainText(); };
    t.excelHeader = {text(0), text(1), text(2)};
    t.excelFooter = {text(3), text(4), text(5)};
    t.wordHeader = text(6);
    t.wordFooter = text(7);
    if (t.anyEmpty() &&
        !ui::confirmDestructive(QStringLiteral("有页眉页脚内容为空，执行后将清除所有底稿中原有的相应页眉页脚。是否继续？")))
        return;
    const auto report = papers::setHeadersAndFooters(m_workpath, t, openPaperLookup(), [this](int p, const QString &f) {
        m_progress->setValue(p);
        // An empty name leaves the last paper's name standing while the bar moves on.
        if (!f.isEmpty())
            m_status->setText(QStringLiteral("现正处理") + f.toUpper());
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    if (!report.failed.isEmpty())
        ui::Dialogs::warning(QStringLiteral("文件打开出错：\n") + report.failed.join('\n'));
    m_status->setText(QStringLiteral("完成"));
    ui::Dialogs::information(QStringLiteral("完成"));
}

// ---------------------------------------------------------------- archive

Txxmgdf::Txxmgdf(db::Database &system, QString installpath, QWidget *parent)
    : QDialog(parent), m_system(system), m_installpath(std::move(installpath))
{
    setObjectName("Txxmgdf");
    setWindowTitle(QStringLiteral("项目归档"));
    auto *layout = new QGridLayout(this);
    layout->addWidget(caption(QStringLiteral("审计项目："), this), 0, 0);
    layout->addWidget(caption(QStringLiteral("审计年度："), this), 0, 1);
    m_clients = new QListWidget(this);
    m_periods = new QListWidget(this);
    layout->addWidget(m_clients, 1, 0);
    layout->addWidget(m_periods, 1, 1);
    m_chosen = caption(QStringLiteral("已选择的审计项目："), this);
    m_book = caption(QStringLiteral("工作底稿："), this);
    m_sheet = caption(QStringLiteral("工作底稿明细："), this);
    layout->addWidget(m_chosen, 2, 0, 1, 2);
    layout->addWidget(m_book, 3, 0, 1, 2);
    layout->addWidget(m_sheet, 4, 0, 1, 2);
    m_progress = new QProgressBar(this);
    layout->addWidget(m_progress, 5, 0, 1, 2);
    auto *start = new QPushButton(QStringLiteral("开始设置页码"), this);
    start->setObjectName("Button1");
    auto *quit = new QPushButton(QStringLiteral("退出"), this);
    connect(start, &QPushButton::clicked, this, &Txxmgdf::Button1Click);
    connect(quit, &QPushButton::clicked, this, &QDialog::close);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(start);
    row->addWidget(quit);
    layout->addLayout(row, 6, 0, 1, 2);
    fillClients(m_system, m_clients);
    connect(m_clients, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *c) { fillPeriods(m_system, c->text(), m_periods); });
    // A click on the year chooses the project (a second click on the same
    // one keeps the list); a double click chooses it again.
    connect(m_periods, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const QString client = m_clients->currentItem() ? m_clients->currentItem()->text() : QString();
        if (projectKey(client, item->data(Qt::UserRole).toString().trimmed()) != m_key)
            chooseProject(client, item->data(Qt::UserRole).toString());
    });
    connect(m_periods, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        chooseProject(m_clients->currentItem() ? m_clients->currentItem()->text() : QString(),
                      item->data(Qt::UserRole).toString());
    });
    resize(520, 420);
}

// Only notes the choice. The project's database is not opened until Button1Click, so a project
// that cannot be opened shows up there.
void Txxmgdf::chooseProject(const QString &client, const QString &nd)
{
    m_client = client;
    m_key = projectKey(client, nd.trimmed());
    m_chosen->setText(QStringLiteral("已选择的审计项目：") + client);
}

// Sets the page numbers for the chosen project. Opening the database and running the archiver
// share one try block, so after either kind of error caught below the labels and the bar are still
// reset.
void Txxmgdf::Button1Click()
{
    if (m_client.isEmpty()) {
        ui::Dialogs::warning(QStringLiteral("请选择相应的项目！"));
        return;
    }
    try {
        auto project = db::Database::open(projectDatabasePath(m_installpath, m_key));
        papers::ProjectArchiver archiver(*project, projectWorkFolder(m_installpath, m_key), m_key);
        const auto report = archiver.run(openPaperLookup(), [this](int p, const QString &paper) {
            m_progress->setValue(p);
            // The name is split at its slashes, and the part before the first one is not shown.
            // For a/b/c/d the book label gets b and the sheet label gets c/d; with just one slash
            // the sheet label stays blank.
            m_book->setText(QStringLiteral("工作底稿：") + paper.section('/', 1, 1));
            m_sheet->setText(QStringLiteral("工作底稿明细：") + paper.section('/', 2));
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
        // Papers that failed are listed first, and the closing message follows either way, since
        // the run did go through to its end.
        if (!report.failed.isEmpty())
            ui::Dialogs::warning(QStringLiteral("以下底稿未能设置页码：\n") + report.failed.join('\n'));
        ui::Dialogs::information(QStringLiteral("设置页码完成！"));
    } catch (const papers::PaperError &e) {
        ui::Dialogs::warning(e.message());
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
    m_book->setText(QStringLiteral("工作底稿："));
    m_sheet->setText(QStringLiteral("工作底稿明细："));
    m_progress->setValue(0);
}

} // namespace ad::projects
