// The wizard's commands that add papers to the current phase, the menu
// context they read, and the drags into and out of the paper tree.

#include "app/app_state.h"
#include "app/shell.h"
#include "papers/paper_adding.h"
#include "platform/office/appbook.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/destructive_question.h"
#include "projects/audit_wizard.h"
#include "projects/paper_adding_dialogs.h"
#include "projects/template_drag_window.h"
#include "projects/template_drop.h"

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeWidget>

namespace ad::projects {

// Sets up what the menu commands depend on. The two hidden labels hold the last mouse point over
// the tree as text: eventFilter writes them and menuOverNode reads them, so the point outlasts the
// mouse's move onto the menu. The popup menu must exist before this runs.
void Tfrm_mhxm::addPaperCommands()
{
    m_mouseX = new QLabel("0", this);
    m_mouseX->setObjectName("Label1");
    m_mouseX->hide();
    m_mouseY = new QLabel("0", this);
    m_mouseY->setObjectName("Label2");
    m_mouseY->hide();
    // Without tracking, Qt reports moves only while a button is held, and the stored point would
    // go stale. Filter and drop acceptance go on the viewport because that is the widget of an
    // item view that receives mouse and drop events.
    m_tree->viewport()->setMouseTracking(true);
    m_tree->viewport()->installEventFilter(this);
    m_tree->viewport()->setAcceptDrops(true);

    QAction *separator = m_popup->findChild<QAction *>("N11");
    // Each action lands directly before the given one, so repeated calls with the same separator
    // keep the call order in the menu. Were the named action not found, Qt would append the new
    // one at the end.
    auto insert = [this](QAction *before, const char *name, const QString &caption, void (Tfrm_mhxm::*slot)()) {
        auto *a = new QAction(caption, m_popup);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        m_popup->insertAction(before, a);
    };
    insert(separator, "EXECLL1", QStringLiteral("添加空白底稿（EXECL类型）"), &Tfrm_mhxm::EXECLL1Click);
    insert(separator, "WORD1", QStringLiteral("添加空白底稿（WORD类型）"), &Tfrm_mhxm::WORD1Click);
    insert(separator, "N10", QStringLiteral("添加审计查证表"), &Tfrm_mhxm::N10Click);
    insert(separator, "N3", QStringLiteral("添加已有底稿"), &Tfrm_mhxm::N3Click);
    insert(separator, "N8", QStringLiteral("添加常用格式底稿"), &Tfrm_mhxm::N8Click);
    insert(m_popup->findChild<QAction *>("N12"), "N9", QStringLiteral("由目录刷新"), &Tfrm_mhxm::N9Click);
}

// Built afresh on each call, so an adder gets the project and phase current at that moment.
papers::PaperSite Tfrm_mhxm::site() const
{
    const app::AppState &s = app::state();
    return papers::PaperSite{s.workpath, s.xmkey, currentPhase(), s.sourcepath};
}

// Tests the stored point, not the cursor, which is over the menu by the time a command runs.
bool Tfrm_mhxm::menuOverNode() const
{
    const QPoint p(m_mouseX->text().toInt(), m_mouseY->text().toInt());
    // Anywhere along a node's row is on the node: the row shows highlighted
    // there, and the right click made it the current node.
    return ui::rowAt(m_tree, p).isValid();
}

// Books are top-level nodes and sheets their children, so a sheet answers with its parent's name:
// 审定表 under 货币资金 gives 货币资金. With no current node the result is empty; EXECLL1Click and WORD1Click
// then stop, while N10Click and runAddingDialog pass it on.
QString Tfrm_mhxm::selectedBook() const
{
    QTreeWidgetItem *node = m_tree->currentItem();
    if (!node)
        return {};
    return node->parent() ? node->parent()->text(0) : node->text(0);
}

// Takes names rather than nodes because the tree is refilled before the new paper is looked up.
void Tfrm_mhxm::showAdded(const QString &book, const QString &sheet, bool open)
{
    createtree(currentPhase());
    // dgtzbz outlives this call, so its former value is put back; left at 1, later selections
    // would not open their papers either.
    const int saved = dgtzbz;
    if (!open)
        dgtzbz = 1; // select without opening
    int found = 1;
    findtree(book, sheet, found);
    dgtzbz = saved;
}


// The stored point picks the branch, the current node only the book: off the rows a dialog asks
// for a new workbook and its first sheet, on a row a worksheet is added to the selected book.
void Tfrm_mhxm::EXECLL1Click()
{
    if (m_outbar->activeGroup() == 0)
        return;
    papers::PaperAdder adder(projectDatabase(), site(), Appbook);
    if (m_tree->topLevelItemCount() == 0 || !menuOverNode()) {
        Tzsjf2 dialog(this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        const QString book = dialog.Edit1->text(), sheet = dialog.Edit2->text();
        if (book.isEmpty() || sheet.isEmpty())
            return;
        // The tree is refilled only when addOrSay returns true, so a failed addition leaves tree
        // and selection as they were.
        if (addOrSay([&] { adder.addWorkbook(book, sheet); }))
            showAdded(book, sheet, true);
        return;
    }
    const QString book = selectedBook();
    if (book.isEmpty())
        return;
    QString name;
    if (!ui::Dialogs::input(QStringLiteral("增加工作表"), QStringLiteral("输入工作表名称"), name) || name.isEmpty())
        return;
    papers::AddedPaper added;
    // The sheet is looked up by the name the adder returns, which can differ from the one typed:
    // "abc" comes back as "ABC", and a search for the typed text would miss it.
    if (addOrSay([&] { added = adder.addWorksheet(book, name); }))
        showAdded(book, added.sheet, true);
}

void Tfrm_mhxm::WORD1Click()
{
    if (m_outbar->activeGroup() == 0)
        return;
    // Decided once, before the prompt, so that the caption shown and the book passed to addWord
    // agree. An empty book means the document does not join an existing one.
    const bool sheetMode = m_tree->topLevelItemCount() > 0 && menuOverNode();
    const QString book = sheetMode ? selectedBook() : QString();
    if (sheetMode && book.isEmpty())
        return;
    QString name;
    const bool given = sheetMode ? ui::Dialogs::input(QStringLiteral("添加工作底稿明细"),
                                                      QStringLiteral("请输入工作底稿明细名称："), name)
                                 : ui::Dialogs::input(QStringLiteral("添加工作底稿"),
                                                      QStringLiteral("请输入工作底稿名称："), name);
    if (!given || name.isEmpty())
        return;
    papers::PaperAdder adder(projectDatabase(), site(), Appbook);
    papers::AddedPaper added;
    if (addOrSay([&] { added = adder.addWord(name, book); }))
        showAdded(added.book, added.sheet, true);
}

// The name is asked for first and the place worked out afterwards. Over a row but with no current
// node the book is empty, and the table is added as over empty space.
void Tfrm_mhxm::N10Click()
{
    if (m_outbar->activeGroup() == 0)
        return;
    QString name;
    if (!ui::Dialogs::input(QStringLiteral("增加审计查证表"), QStringLiteral("输入审计查证表名称:"), name) ||
        name.isEmpty())
        return;
    // Over a node the table joins that node's book; else it is a new book.
    const QString book = menuOverNode() ? selectedBook() : QString();
    papers::PaperAdder adder(projectDatabase(), site(), Appbook);
    papers::AddedPaper added;
    // The new table is shown in the tree, not opened.
    if (addOrSay([&] { added = adder.addVerificationTable(name, book); }))
        showAdded(added.book, added.sheet, false);
}

// Shared frame of N3Click and N8Click. The maker receives the adder and the book and returns a
// dialog that does the adding itself; this method only runs it and refills the tree.
void Tfrm_mhxm::runAddingDialog(const std::function<QDialog *(papers::PaperAdder &, const QString &)> &make)
{
    if (m_outbar->activeGroup() == 0)
        return;
    // Over a node the paper may join that node's book; else it is a new book.
    const QString book = menuOverNode() ? selectedBook() : QString();
    papers::PaperAdder adder(projectDatabase(), site(), Appbook);
    // Declared after the adder, so the dialog is destroyed first and can use the adder for its
    // whole life. Deleting it here is compatible with its Qt parent, since a destroyed child
    // removes itself from the parent.
    std::unique_ptr<QDialog> dialog(make(adder, book));
    // The name added is not known here, so unlike showAdded this selects no node. Cancelling keeps
    // the tree and its selection.
    if (dialog->exec() == QDialog::Accepted)
        createtree(currentPhase());
}

void Tfrm_mhxm::N3Click()
{
    runAddingDialog([this](papers::PaperAdder &adder, const QString &xaddlx_bookname) {
        return new Txaddlxf(adder, xaddlx_bookname, app::state().workpath, this);
    });
}

void Tfrm_mhxm::N8Click()
{
    runAddingDialog([this](papers::PaperAdder &adder, const QString &xcywsmb_bookname) {
        return new Txcywsmbf(adder, xcywsmb_bookname, app::state().sourcepath, this);
    });
}

void Tfrm_mhxm::N9Click()
{
    // The lambda creates the window without a parent, on the system database.
    QWidget *w = app::openToolWindow({QStringLiteral("工作底稿拖拽"), QStringLiteral("-工作底稿拖拽-"), true},
                                     [this]() -> QWidget * { return new Txdgtzf(systemDatabase()); });
    if (w)
        chuangkouweizhi(this, w);
}

// Called for a drop on the tree. dgdcbz must be positive; at 0 eventFilter lets papers be dragged
// out instead, so the two directions exclude each other.
void Tfrm_mhxm::dropTemplatePaper(Txdgtzf &source, const QPoint &pos)
{
    if (dgdcbz <= 0)
        return;
    TemplatePaper paper;
    if (!source.selectedPaper(paper)) {
        ui::Dialogs::information(QStringLiteral("选择无效！"));
        return;
    }
    const QString phase = currentPhase();
    // Papers of the phase already shown are ignored without a message. Trimming makes "审计实施 "
    // count as 审计实施.
    if (phase.isEmpty() || paper.phase.trimmed() == phase)
        return;
    // Over a sheet both names are filled, over a book only the book, and over empty space neither.
    DropTarget target;
    if (QTreeWidgetItem *node = m_tree->itemAt(pos)) {
        target.book = node->parent() ? node->parent()->text(0) : node->text(0);
        target.sheet = node->parent() ? node->text(0) : QString();
    }
    // Appbook is dereferenced here, so it must be set before a paper is dropped.
    TemplateDropper dropper(projectDatabase(), systemDatabase(), app::state().installpath, site(), *Appbook);
    dropper.confirmReplace = [](const QString &question) { return ui::confirmDestructive(question); };
    dropper.release = [this](const QString &file) { releaseFile(file); };
    // Errors are turned into messages here because this runs inside an event filter, and Qt does
    // not support exceptions passing through its event handling. Only the Added outcome changes
    // the tree.
    try {
        if (dropper.drop(paper, target) == DropOutcome::Added)
            createtree(phase);
    } catch (const papers::PaperError &e) {
        ui::Dialogs::warning(e.message());
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
}

// Returning true ends an event here; the rest go on to the tree, which still needs them for
// selecting and scrolling.
bool Tfrm_mhxm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_tree->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        const QPoint p = e->position().toPoint();
        m_mouseX->setText(QString::number(p.x()));
        m_mouseY->setText(QString::number(p.y()));
        // Papers are dragged out only to the paper export window.
        if (dgdcbz == 0 && (e->buttons() & Qt::LeftButton) && m_tree->currentItem() &&
            (p - m_dragStart).manhattanLength() >= QApplication::startDragDistance()) {
            // Reached only once the pointer is far enough from the press, so a slightly shaky
            // click stays a click: with a distance of 10, a move of 6 across and 4 down starts the
            // drag.
            QTreeWidgetItem *node = m_tree->currentItem();
            auto *mime = new QMimeData;
            // A sheet travels as "book/sheet", a book as its name alone.
            mime->setText(node->parent() ? node->parent()->text(0) + "/" + node->text(0) : node->text(0));
            auto *drag = new QDrag(m_tree);
            drag->setMimeData(mime);
            // Blocks until the drag ends. The drag owns the mime data and Qt deletes the drag, so
            // neither is deleted here.
            drag->exec(Qt::CopyAction);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        const QPoint p = e->position().toPoint();
        m_mouseX->setText(QString::number(p.x()));
        m_mouseY->setText(QString::number(p.y()));
        // The point is stored before a right press is swallowed below, so the menu's commands find
        // the place clicked.
        m_dragStart = p;
        if (e->button() == Qt::RightButton)
            return true; // a right click keeps the selection
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Enter and move events both derive from QDropEvent, so one cast serves them. The source
        // is null for drags from another program, which are therefore refused.
        auto *e = static_cast<QDropEvent *>(event);
        auto *sourceTree = qobject_cast<QTreeWidget *>(e->source());
        auto *window = sourceTree ? qobject_cast<Txdgtzf *>(sourceTree->window()) : nullptr;
        TemplatePaper paper;
        if (dgdcbz > 0 && window && window->selectedPaper(paper)) {
            e->setDropAction(Qt::CopyAction);
            e->accept();
        }
        else
            e->ignore();
        // Also returned for a refusal, so the tree's own drag handling cannot overrule the
        // decision.
        return true;
    }
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        auto *sourceTree = qobject_cast<QTreeWidget *>(e->source());
        // Only the source window is checked; dropTemplatePaper tests dgdcbz and the selected paper
        // again.
        if (auto *window = sourceTree ? qobject_cast<Txdgtzf *>(sourceTree->window()) : nullptr) {
            e->setDropAction(Qt::CopyAction);
            e->accept();
            dropTemplatePaper(*window, e->position().toPoint());
        }
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ad::projects
