/*
 * Runs the side window in which an auditor picks a phase of the open project and sees that phase's
 * papers as a tree. Group 0 of the outlook bar holds the docked project tree, and the groups after
 * it are phases read from the project database. One paper tree serves them all: a group change
 * runs sjnr, which takes the tree out of its old group, refills it through createtree and puts it
 * into the new one. sjjdqs and byoutbar rebuild the groups, and clearPhases has to rescue the tree
 * before it removes them. Project path, key and months are read from and written to the global app
 * state.
 */
#include "projects/audit_wizard.h"
#include "app/app_state.h"
#include "app/data_module.h"
#include "app/shell.h"
#include "app/window_placement.h"
#include "app/window_registry.h"
#include "papers/paper_name.h"
#include "platform/office/appbook.h"
#include "platform/office/appword.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/destructive_question.h"
#include "projects/office_servers.h"
#include "projects/wizard_papers.h"

#include "projects/project_tree.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ad::projects {

int Tfrm_mhxm::dgtzbz = 0;
int Tfrm_mhxm::dgdcbz = 1;

namespace {

// The role holds the image index, which is one less than the paper kind: bookOf adds the one back
// when it needs the kind.
constexpr int ImageRole = Qt::UserRole;

// One small picture per paper kind, drawn so that the kinds read apart.
QIcon kindIcon(int image)
{
    struct Look {
        QColor color;
        const char *mark;
    };
    // The position in the table is the image index, so a row inserted or moved gives the later
    // kinds a wrong picture.
    static const Look looks[] = {
        {QColor(0x21, 0x73, 0x46), "X"},  {QColor(0x2b, 0x57, 0x9a), "W"},  {QColor(0x5b, 0x84, 0xc4), "w"},
        {QColor(0x3f, 0x9c, 0x63), "s"},  {QColor(0x8e, 0x5a, 0xa8), "B"},  {QColor(0x8e, 0x5a, 0xa8), "G"},
        {QColor(0x8e, 0x5a, 0xa8), "J"},  {QColor(0xc0, 0x39, 0x2b), "P"},  {QColor(0xb0, 0x8c, 0xc4), "b"},
        {QColor(0xb0, 0x8c, 0xc4), "g"},  {QColor(0xb0, 0x8c, 0xc4), "j"},  {QColor(0xe0, 0x73, 0x66), "p"},
        {QColor(0xd3, 0x8b, 0x00), "查"}, {QColor(0x1e, 0x88, 0xe5), "K"},  {QColor(0x64, 0xb5, 0xf6), "k"},
        {QColor(0x43, 0xa0, 0x47), "E"},  {QColor(0x81, 0xc7, 0x84), "e"},  {QColor(0x60, 0x7d, 0x8b), "H"},
        {QColor(0x90, 0xa4, 0xae), "h"},
    };
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    // An index outside the table, such as the -1 that nodeImage gives for no item, yields a blank
    // transparent icon.
    if (image < 0 || image >= int(std::size(looks)))
        return QIcon(pm);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(looks[image].color);
    p.setPen(Qt::NoPen);
    // Inset by half a pixel: 0.5 + 15 ends at 15.5, so the smoothed border stays inside the 16
    // pixel picture.
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, QString::fromUtf8(looks[image].mark));
    return QIcon(pm);
}

QTreeWidgetItem *makeNode(const QString &text, int kind)
{
    auto *item = new QTreeWidgetItem(QStringList{text});
    item->setData(0, ImageRole, papers::imageOfKind(kind));
    item->setIcon(0, kindIcon(papers::imageOfKind(kind)));
    return item;
}

} // namespace

QIcon paperKindIcon(int image)
{
    return kindIcon(image);
}

// The caller owns the returned node until a tree takes it; the sheet nodes belong to the book node
// and go with it.
QTreeWidgetItem *paperBookNode(const BookEntry &book)
{
    QTreeWidgetItem *node = makeNode(book.book, book.kind);
    for (const SheetEntry &s : book.sheets)
        node->addChild(makeNode(s.sheet, s.kind));
    return node;
}

// The backdrop comes back behind the windows open on the desk, never over them.
void showBehindOpenWindows(QWidget *pane)
{
    // A pane already on screen keeps its place in the stack.
    if (pane->isVisible())
        return;
    // Needed just for the show() below, so that the backdrop does not take the focus from the
    // window in use; later shows activate as usual.
    pane->setAttribute(Qt::WA_ShowWithoutActivating, true);
    pane->show();
    pane->setAttribute(Qt::WA_ShowWithoutActivating, false);
    pane->lower();
    // A window manager stacks a window it maps on top: lowered again when it
    // first paints, once mapped.
    struct LowerOnPaint : QObject {
        using QObject::QObject;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::Paint) {
                static_cast<QWidget *>(o)->lower();
                // Deleted later, because the filter is still running its own eventFilter here. It
                // works once and then leaves the pane alone.
                deleteLater();
                o->removeEventFilter(this);
            }
            // False lets the pane go on to paint itself.
            return false;
        }
    };
    // The pane is the filter's parent, so a pane destroyed before its first paint takes the filter
    // along.
    pane->installEventFilter(new LowerOnPaint(pane));
}

// Gives -1 for no item, which matches no kind. An item without the role would read as 0, the index
// of an Excel book, so paper nodes have to come from makeNode.
int nodeImage(const QTreeWidgetItem *item)
{
    return item ? item->data(0, ImageRole).toInt() : -1;
}

Tfrm_mhxm::Tfrm_mhxm(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName("frm_mhxm");
    setWindowTitle(QStringLiteral("审计向导"));
    // Looked up at the time of the call, so the wizard follows xmalias when another project is
    // opened. The result is dereferenced: the connection must exist, which is why yfini asks
    // projectOpen first.
    projectDatabase = []() -> db::Database & { return *app::dataModule().database(app::state().xmalias); };
    systemDatabase = []() -> db::Database & { return *app::dataModule().database("mh"); };
    // Borrowed, not owned. A caller may point both at applications of its own after construction.
    Appbook = &sharedAppbook();
    Appword = &sharedAppword();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_outbar = new ui::OutlookBar(this);
    m_outbar->setObjectName("DCOutBar1");
    layout->addWidget(m_outbar);
    auto *status = new QStatusBar(this);
    status->setObjectName("StatusBar1");
    layout->addWidget(status);

    // Has to be the first group: the code takes index 0 for the project tree and an index above 0
    // for a phase.
    m_outbar->addGroup(QStringLiteral("审计项目"), "DCOutBar1Group0");
    m_page = new QWidget;
    m_page->setObjectName("PageControl1");
    (new QVBoxLayout(m_page))->setContentsMargins(0, 0, 0, 0);
    m_outbar->placeInGroup(m_page, 0);

    connect(m_outbar, &ui::OutlookBar::groupChanged, this, [this] { sjnr(); });

    // Hidden record of the groups scoutbar added; clearPhases reads it to know which groups it may
    // remove.
    m_phaseList = new QListWidget(this);
    m_phaseList->setObjectName("ListBox1");
    m_phaseList->hide();

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName("jd_treeview");
    m_tree->setHeaderHidden(true);
    m_tree->setIndentation(20);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->hide();
    // Said inside an empty phase, so that the auditor knows what fills it.
    m_emptyHint = new QLabel(m_tree->viewport());
    // A child of the viewport, so it moves between the groups together with the tree and survives
    // m_tree->clear().
    m_emptyHint->setObjectName("emptyPhaseHint");
    m_emptyHint->setWordWrap(true);
    m_emptyHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_emptyHint->setMargin(8);
    m_emptyHint->setStyleSheet(QStringLiteral("color: #606060;"));
    m_emptyHint->hide();
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        // zshowewp works on the selected node, so the row double-clicked becomes the current one
        // first.
        m_tree->setCurrentItem(item);
        zshowewp();
    });

    m_popup = new QMenu(this);
    m_popup->setObjectName("PopupMenu1");
    auto add = [this](const char *name, const QString &caption, void (Tfrm_mhxm::*slot)()) {
        QAction *a = m_popup->addAction(caption, this, slot);
        a->setObjectName(name);
        return a;
    };
    add("N2", QStringLiteral("删除底稿"), &Tfrm_mhxm::N2Click);
    m_popup->addSeparator()->setObjectName("N11");
    QAction *expand = add("N1", QStringLiteral("展开全部底稿"), &Tfrm_mhxm::N1Click);
    QAction *collapse = add("N4", QStringLiteral("折叠全部底稿"), &Tfrm_mhxm::N4Click);
    add("N5", QStringLiteral("底稿刷新"), &Tfrm_mhxm::N5Click);
    m_popup->addSeparator()->setObjectName("N12");
    add("N7", QStringLiteral("审计法规"), &Tfrm_mhxm::N7Click);
    add("N6", QStringLiteral("审计技巧"), &Tfrm_mhxm::N6Click);
    addPaperCommands();
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this, expand, collapse](const QPoint &pos) {
        // The commands act on the row right-clicked, not on the one current before.
        if (QTreeWidgetItem *clicked = m_tree->itemFromIndex(ui::rowAt(m_tree, pos)))
            m_tree->setCurrentItem(clicked);
        // Asked anew at each opening of the menu, since the tree is refilled between openings.
        const bool any = m_tree->topLevelItemCount() > 0;
        expand->setEnabled(any);
        collapse->setEnabled(any);
        m_popup->popup(m_tree->viewport()->mapToGlobal(pos));
    });
}

Tfrm_mhxm::~Tfrm_mhxm() = default;

// Qt hides a widget when its parent changes; the show() in sjnr makes the docked tree visible
// again.
void Tfrm_mhxm::dock(QWidget *projectTree)
{
    projectTree->setParent(m_page);
    projectTree->setWindowFlags(Qt::Widget);
    m_page->layout()->addWidget(projectTree);
}

void Tfrm_mhxm::placeAtLeft()
{
    // A fifth of the screen width: 1920 pixels give 384.
    const int w = app::WindowRegistry::roundHalfEven(app::placement::screenWidth(this) / 5.0);
    // Pinned: it stays at the left edge, below the workspace bar.
    app::placement::placeBelowBar(this, 0, w, 0, true);
}

// Empty while the project tree's group is active, and then place() carries an empty phase too.
QString Tfrm_mhxm::currentPhase() const
{
    return m_outbar->activeGroup() > 0 ? m_outbar->activeCaption() : QString();
}

PaperPlace Tfrm_mhxm::place() const
{
    const app::AppState &s = app::state();
    return PaperPlace{s.workpath, s.xmkey, currentPhase()};
}

// ---- groups

void Tfrm_mhxm::moveTreeOut()
{
    // Back under the window itself, so that the tree does not sit in a group that is about to be
    // removed.
    m_tree->hide();
    m_tree->setParent(this);
}

void Tfrm_mhxm::putTreeIn(int group)
{
    m_outbar->placeInGroup(m_tree, group);
}

void Tfrm_mhxm::scoutbar()
{
    // Read before the list is cleared: a DbError leaves list and groups as they were and goes on
    // to the caller.
    const QStringList phases = phaseNames(projectDatabase());
    m_phaseList->clear();
    for (int r = 0; r < phases.size(); ++r) {
        // Row r becomes group r + 1 behind the project group, so three phases give groups 1 to 3
        // named outbar0 to outbar2.
        m_outbar->addGroup(phases[r], "outbar" + QString::number(r));
        m_phaseList->addItem(phases[r]);
    }
}

void Tfrm_mhxm::clearPhases()
{
    moveTreeOut();
    m_tree->clear();
    QStringList names;
    for (int i = 0; i < m_phaseList->count(); ++i)
        names << m_phaseList->item(i)->text();
    // From the last group down, because a removal shifts the indexes behind it; with four groups i
    // runs 3, 2, 1 and group 0 stays.
    for (int i = m_outbar->groupCount() - 1; i > 0; --i)
        if (names.contains(m_outbar->caption(i)))
            m_outbar->removeGroup(i);
    m_phaseList->clear();
    m_outbar->setActiveGroup(0, false);
}

// Rebuilds the groups after a project change and ends on the project tree. If the phases cannot be
// read, the old groups are already gone and group 0 stands alone.
void Tfrm_mhxm::sjjdqs()
{
    try {
        clearPhases();
        scoutbar();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
        return;
    }
    // The first phase is filled ahead, so the tree already sits in a group with its papers when
    // the project group becomes active.
    if (m_outbar->groupCount() > 1) {
        m_outbar->setActiveGroup(1, false);
        createtree(m_outbar->caption(1));
        putTreeIn(1);
    }
    m_outbar->setActiveGroup(0, true);
}

void Tfrm_mhxm::createtree(const QString &phase)
{
    // Emptied before the query, so a failed read leaves no papers of the former phase on view.
    m_tree->clear();
    QVector<BookEntry> books;
    try {
        books = phasePapers(projectDatabase(), phase);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
        return;
    }
    for (const BookEntry &b : books)
        m_tree->addTopLevelItem(paperBookNode(b));
    m_emptyHint->setText(phase == QStringLiteral("会计报表")
                             ? QStringLiteral("本阶段的会计报表由“财务帐表 > 初始化”按项目的行业报表模板生成后列在这里。")
                             : QStringLiteral("本阶段还没有底稿。"));
    // The width comes before adjustSize, which needs it to work out the height of the wrapped
    // text. The floor of 120 covers a viewport that has not been laid out yet.
    m_emptyHint->setFixedWidth(qMax(120, m_tree->viewport()->width()));
    m_emptyHint->adjustSize();
    m_emptyHint->setVisible(books.isEmpty());
}

// Answers a change of group. Group 0 refreshes the project tree and brings the backdrop back; a
// phase group hides the backdrop and gets the paper tree with that phase's papers.
void Tfrm_mhxm::sjnr()
{
    app::Shell &sh = app::shell();
    const int g = m_outbar->activeGroup();
    if (sh.projectTree) {
        sh.projectTree->show();
        if (auto *tree = qobject_cast<Tfrm_xmtree *>(sh.projectTree); tree && g == 0)
            tree->refresh();
    }
    if (sh.picturePane) {
        if (g == 0)
            showBehindOpenWindows(sh.picturePane);
        else
            sh.picturePane->hide();
    }
    if (g > 0) {
        moveTreeOut();
        createtree(m_outbar->caption(g));
        putTreeIn(g);
    }
}

int Tfrm_mhxm::byoutbar(const QString &phase)
{
    int result = 0;
    try {
        clearPhases();
        scoutbar();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
        return -1;
    }
    int g = -1;
    // Compared without case, because zgetactivebooknamesheetname passes the phase in upper case.
    // Of captions that are equal this way the last one wins.
    for (int i = 1; i < m_outbar->groupCount(); ++i)
        if (m_outbar->caption(i).compare(phase, Qt::CaseInsensitive) == 0)
            g = i;
    if (g < 0) {
        result = -1;
        g = 1;
    }
    // A project without phases has one group, so the fallback g = 1 points past the end and
    // nothing is opened.
    if (g >= m_outbar->groupCount())
        return -1;
    m_outbar->setActiveGroup(g, false);
    createtree(m_outbar->caption(g));
    putTreeIn(g);
    if (app::shell().picturePane)
        app::shell().picturePane->hide();
    return result;
}

void Tfrm_mhxm::yfini()
{
    app::AppState &s = app::state();
    // Reset first: with no project, or after a failed read, the list stays empty and currentMonth
    // stays -1, and refreshMonths still runs to show that.
    s.months.clear();
    s.currentMonth = -1;
    if (s.projectOpen) {
        try {
            s.months = ledgerMonths(projectDatabase());
        } catch (const db::DbError &e) {
            ui::Dialogs::error(e.fullText());
        }
    }
    if (!s.months.isEmpty())
        s.currentMonth = 0;
    if (app::shell().refreshMonths)
        app::shell().refreshMonths();
}

void Tfrm_mhxm::zgetactivebooknamesheetname(QString &phase, QString &book, QString &sheet)
{
    phase.clear();
    book.clear();
    sheet.clear();
    office::Workbook *wb = Appbook->activeWorkbook();
    const QString title = wb ? wb->title() : QString();
    if (title.isEmpty())
        return;
    const app::AppState &s = app::state();
    // Cut after the project's own prefix, so that a hyphen in the
    // installation folder or the client name does not shift the parts.
    const QString prefix = s.workpath + s.xmkey + "-";
    const int at = title.toUpper().indexOf(prefix.toUpper());
    if (s.xmkey.isEmpty() || at < 0)
        return;
    const QString rest = title.mid(at + prefix.size());
    // The first hyphen ends the phase and later ones belong to the book: "审计报告-A-B" gives phase
    // 审计报告 and book A-B. A missing hyphen or an empty phase ends the search with empty results.
    const int dash = rest.indexOf('-');
    if (dash <= 0)
        return;
    office::Worksheet *ws = Appbook->activeSheet();
    phase = rest.left(dash).toUpper();
    book = rest.mid(dash + 1).toUpper();
    sheet = ws ? ws->name().toUpper() : QString();

    // 0 means the tree already stands on the paper, 1 that the phase has to be switched, 2 that
    // the phase is right but another node is selected.
    int mode = 0;
    QTreeWidgetItem *node = m_tree->currentItem();
    if (phase != m_outbar->activeCaption().toUpper() || m_outbar->activeGroup() == 0 || !node) {
        mode = 1;
    } else if (nodeImage(node) != 0 && nodeImage(node) != 3) {
        mode = 2;
    } else {
        // A selected book node leaves ns empty, which differs from the active sheet's name, so the
        // selection moves down to the sheet.
        const QString nb = (node->parent() ? node->parent()->text(0) : node->text(0)).toUpper();
        const QString ns = node->parent() ? node->text(0).toUpper() : QString();
        if (nb != book || ns != sheet)
            mode = 2;
    }
    // Without a sheet name the wizard stays where it is, though phase and book are still handed
    // back.
    if (phase.isEmpty() || book.isEmpty() || sheet.isEmpty())
        return;
    int found = 1;
    if (mode == 1) {
        if (byoutbar(phase) == -1) {
            m_outbar->setActiveGroup(0, true);
            return;
        }
        findtree(book, sheet, found);
    } else if (mode == 2) {
        findtree(book, sheet, found);
    }
}

// ---- the tree's commands

BookEntry Tfrm_mhxm::bookOf(QTreeWidgetItem *bookNode) const
{
    // Built from the tree, not from the database, so the deleter gets the book as the user sees
    // it. Image 0 becomes kind 1, image 3 kind 4.
    BookEntry b;
    b.book = bookNode->text(0);
    b.kind = nodeImage(bookNode) + 1;
    for (int i = 0; i < bookNode->childCount(); ++i)
        b.sheets.push_back({bookNode->child(i)->text(0), nodeImage(bookNode->child(i)) + 1});
    return b;
}

void Tfrm_mhxm::N2Click()
{
    QTreeWidgetItem *node = m_tree->currentItem();
    // While a drop replaces a paper the checks and the question are skipped, and a missing
    // selection ends quietly at the test below.
    if (dgtzbz != 1) {
        if (m_tree->topLevelItemCount() == 0) {
            ui::Dialogs::error(QStringLiteral("无要删除的文件，请检查！"));
            return;
        }
        if (!node) {
            ui::Dialogs::warning(QStringLiteral("请选择要删除的底稿名称！"));
            return;
        }
        const QString text = node->parent()
                                 ? " " + node->parent()->text(0) + "-" + node->text(0) + " "
                                 : " " + node->text(0) + QStringLiteral("及其以下底稿") + " ";
        if (!ui::confirmDestructive(QStringLiteral("是否要删除") + text + QStringLiteral("底稿？")))
            return;
    }
    if (!node)
        return;
    QTreeWidgetItem *bookNode = node->parent() ? node->parent() : node;
    PaperDeleter deleter(projectDatabase(), place(), *Appbook);
    deleter.release = [this](const QString &file) { releaseFile(file); };
    DeleteResult r;
    try {
        r = node->parent() ? deleter.deleteSheet(bookOf(bookNode), node->text(0)) : deleter.deleteBook(bookOf(bookNode));
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
        return;
    }
    // Asked first, since removing the last sheet can take the whole book. Deleting bookNode frees
    // its children, node among them, so node must not be used after it.
    if (r.bookRemoved)
        delete bookNode;
    else if (r.removed)
        delete node;
    if (!r.message.isEmpty())
        ui::Dialogs::warning(r.message);
    if (r.removed && !r.message.isEmpty()) // some files stayed: show what the index now says
        N5Click();
}

void Tfrm_mhxm::N1Click()
{
    m_tree->expandAll();
}

void Tfrm_mhxm::N4Click()
{
    m_tree->collapseAll();
}

void Tfrm_mhxm::N5Click()
{
    if (m_outbar->activeGroup() > 0)
        createtree(currentPhase());
}

// ---- window

void Tfrm_mhxm::closeEvent(QCloseEvent *event)
{
    QWidget *pane = app::shell().picturePane;
    // Only with tcbz at 1 does the window really close; otherwise the close is refused and, after
    // a yes, window and backdrop are hidden with groups and tree kept.
    if (app::state().tcbz == 1) {
        if (pane)
            pane->close();
        event->accept();
        return;
    }
    event->ignore();
    if (ui::Dialogs::confirm(QStringLiteral("是否关闭审计向导窗口!"))) {
        hide();
        if (pane)
            pane->hide();
    }
}

void Tfrm_mhxm::showEvent(QShowEvent *event)
{
    // A flag left at 1 would let N2Click delete without asking, so showing the window sets it
    // back.
    dgtzbz = 0;
    QWidget::showEvent(event);
}

} // namespace ad::projects

#include "projects/project_tree.h"
#include <QPointer>

namespace ad::projects {

void connectWizard(Tfrm_xmtree &tree, Tfrm_mhxm &wizard)
{
    // The project tree keeps these callbacks and may outlive the wizard; the guarded pointer then
    // turns them into no-ops.
    QPointer<Tfrm_mhxm> w(&wizard);
    tree.services.rebuildWizard = [w] {
        if (w) {
            w->sjjdqs();
            w->yfini();
        }
    };
    // yfini empties the month list only when projectOpen is already false, so the caller has to
    // update the app state before calling this.
    tree.services.clearWizard = [w] {
        if (w) {
            w->clearPhases();
            w->yfini();
        }
    };
}

} // namespace ad::projects
