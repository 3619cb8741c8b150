/*
 * Shows two method lists over one project database, the to-run list above and the stored methods
 * below, and turns clicks, menu choices, drops and cell edits into MethodLibrary calls. The
 * handlers create a short-lived MethodLibrary on the shared m_db, report a thrown error and refill
 * the grids from the database, so the grids hold no data of their own. A method is identified by
 * the name in the current row of a grid. Running passes the library a callback that opens a result
 * window and returns a reason if that failed; the reasons are shown together at the end. While a
 * grid is being filled, m_loading keeps its change signals from being taken for user edits.
 */
#include "query/method_library_window.h"

#include "app/app_state.h"
#include "app/data_module.h"
#include "app/result_frame.h"
#include "app/shell.h"
#include "app/window_registry.h"
#include "platform/ui/cell_entry.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/dialogs.h"
#include "query/method_dialogs.h"
#include "query/method_editor.h"
#include "query/result_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace ad::query {

namespace {

// Columns 0 to 3 hold the four 敏感 texts, so "column below kNameColumn" means "editable text" in
// fillList and storedEdited. Moving a column means changing the headers, the cell list in fillList
// and this number together.
constexpr int kNameColumn = 4;
constexpr int kBhColumn = 6;

// The grids and takeDrop in eventFilter are given this same string; they have to agree for a row
// dragged from the stored list to be taken by the to-run list.
const QString kMethodFormat = QStringLiteral("application/x-auditdesk-method");

// Holds the setup common to both lists. The constructor then makes the upper grid a read-only drop
// target and the lower one editable in its first four columns.
QTableWidget *methodGrid(const char *name, QWidget *parent)
{
    auto *grid = new DragTable(7, kMethodFormat, kNameColumn, parent);
    grid->setObjectName(name);
    grid->setHorizontalHeaderLabels({QStringLiteral("敏感时间"), QStringLiteral("敏感科目"), QStringLiteral("敏感数字"),
                                     QStringLiteral("敏感事项"), QStringLiteral("名称"), QStringLiteral("入库时间"),
                                     "bh"});
    for (int c = 0; c < kBhColumn; ++c)
        grid->setColumnWidth(c, 100);
    grid->setColumnWidth(kNameColumn + 1, 120);  // the whole "yyyymmdd-hh:mm"
    // bh is filled in but kept out of sight: the handlers look a method up by its name, not by
    // this number.
    grid->setColumnHidden(kBhColumn, true);
    grid->verticalHeader()->hide();
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    return grid;
}

// The current row is -1 when no cell is current, and a cell may have no item; both give an empty
// string, which addToRun and the menu handlers take as nothing chosen.
QString nameAt(const QTableWidget *grid)
{
    const int row = grid->currentRow();
    const QTableWidgetItem *item = row < 0 ? nullptr : grid->item(row, kNameColumn);
    return item ? item->text() : QString();
}

} // namespace

// Returns a reference to a function-local static, so assigning to it replaces the editor for all
// windows of the process. The default shows nothing when FormShow returns false.
std::function<void(db::DatabasePtr, const QString &, QWidget *)> &Tzsjffkf1::editorOpener()
{
    static std::function<void(db::DatabasePtr, const QString &, QWidget *)> open =
        [](db::DatabasePtr db, const QString &name, QWidget *parent) {
            Tzsjffkf2 editor(std::move(db), name, parent);
            if (editor.FormShow())
                editor.exec();
        };
    return open;
}

// The tables are ensured before the first fill reads them. A database error at that point is
// reported but does not stop construction, so the window still opens, possibly with empty lists.
Tzsjffkf1::Tzsjffkf1(db::DatabasePtr project, QString dataPath, QWidget *parent)
    : QWidget(parent), m_db(std::move(project)), m_dataPath(std::move(dataPath))
{
    setObjectName("zsjffkf1");
    setWindowTitle(QStringLiteral("从审计方法库调入审计方法"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);

    auto *top = new QHBoxLayout;
    // Adds the button to the row as it creates it, so the order of the calls below is the order on
    // screen. Taking the slot as a member pointer lets the clicked handler drop the signal's
    // checked argument.
    auto button = [&](const char *name, const QString &caption, void (Tzsjffkf1::*slot)()) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, [this, slot] { (this->*slot)(); });
        top->addWidget(b);
        return b;
    };
    Button1 = button("Button1", QStringLiteral("全选"), &Tzsjffkf1::Button1Click);
    Button2 = button("Button2", QStringLiteral("全清"), &Tzsjffkf1::Button2Click);
    Button3 = button("Button3", QStringLiteral("执行"), &Tzsjffkf1::Button3Click);
    Button4 = button("Button4", QStringLiteral("导入"), &Tzsjffkf1::Button4Click);
    Button5 = button("Button5", QStringLiteral("导出"), &Tzsjffkf1::Button5Click);
    CheckBox1 = new QCheckBox(QStringLiteral("单独执行"), this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox2 = new QCheckBox(QStringLiteral("同张凭证"), this);
    CheckBox2->setObjectName("CheckBox2");
    top->addWidget(CheckBox1);
    top->addWidget(CheckBox2);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    // Matches the percentage that the progress callback in Button3Click hands over.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->hide();
    top->addWidget(ProgressBar1, 1);
    top->addStretch(0);
    outer->addLayout(top);

    auto *split = new QSplitter(Qt::Vertical, this);
    auto *runBox = new QGroupBox(QStringLiteral("需执行审计方法"), split);
    DBGridEh1 = methodGrid("DBGridEh1", runBox);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->setDragEnabled(false);
    DBGridEh1->setAcceptDrops(true);
    DBGridEh1->viewport()->setAcceptDrops(true);
    // An item view receives its drag and drop events on the viewport, not on the view itself, so
    // the filter is installed there and eventFilter compares with the same object.
    DBGridEh1->viewport()->installEventFilter(this);
    (new QVBoxLayout(runBox))->addWidget(DBGridEh1);
    auto *storedBox = new QGroupBox(QStringLiteral("库存审计方法"), split);
    DBGridEh2 = methodGrid("DBGridEh2", storedBox);
    // A double click adds to the run; the 敏感 cells edit on a second click.
    DBGridEh2->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    (new QVBoxLayout(storedBox))->addWidget(DBGridEh2);
    outer->addWidget(split, 1);

    connect(DBGridEh2, &QTableWidget::cellDoubleClicked, this, [this] { addCurrentToRun(); });
    // fillList sets this signal off as well when it replaces items; storedEdited tells the two
    // cases apart by m_loading.
    connect(DBGridEh2, &QTableWidget::cellChanged, this, &Tzsjffkf1::storedEdited);
    // The position arrives in viewport coordinates, as scroll areas report it, hence the mapping
    // through the viewport. The menu is a local, built anew for each right click, and exec blocks
    // until it is closed.
    connect(DBGridEh1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu(this);
        fillRunMenu(menu);
        menu.exec(DBGridEh1->viewport()->mapToGlobal(pos));
    });
    connect(DBGridEh2, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu(this);
        fillStoredMenu(menu);
        menu.exec(DBGridEh2->viewport()->mapToGlobal(pos));
    });
    resize(900, 600);
    try {
        MethodLibrary::ensureTables(*m_db);
    } catch (const db::DbError &e) {
        reportMethodFailure(e, this);
    }
    zShow1();
    zShow2();
}

// Rebuilds a grid from the rows and keeps the current row by position, not by method name, so
// after a change in the order another method may be current.
void Tzsjffkf1::fillList(QTableWidget *grid, const QVector<MethodHeader> &rows)
{
    m_loading = true;
    // Has to be read before setRowCount, which can remove the current row.
    const int keep = grid->currentRow();
    grid->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        const MethodHeader &h = rows[r];
        // The order must match the headers set in methodGrid and the index kNameColumn.
        const QStringList cells = {h.sensitive.mgtime, h.sensitive.mgkm, h.sensitive.mgsz, h.sensitive.mgsx,
                                   h.fxname,           h.fxtime,         QString::number(h.bh)};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Only the stored list's 敏感 texts are edited in place.
            if (grid == DBGridEh1 || c >= kNameColumn)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            // The table takes ownership of the item and deletes the one it replaces, so no pointer
            // to an old item may be kept across a refill.
            grid->setItem(r, c, item);
        }
    }
    // If the last of five rows was deleted, keep is 4 with four rows left, so row 3 becomes
    // current; on a first fill keep is -1 and row 0 is chosen. The empty list is left out because
    // std::clamp needs an upper bound that is not below the lower one.
    if (!rows.isEmpty())
        grid->setCurrentCell(std::clamp(keep, 0, int(rows.size()) - 1), kNameColumn);
    m_loading = false;
}

// The rows are read before fillList starts, so a database error leaves the old contents standing.
// zShow2 works the same way.
void Tzsjffkf1::zShow1()
{
    try {
        fillList(DBGridEh1, MethodLibrary(*m_db).toRun());
    } catch (const db::DbError &e) {
        reportMethodFailure(e, this);
    }
}

void Tzsjffkf1::zShow2()
{
    try {
        fillList(DBGridEh2, MethodLibrary(*m_db).stored());
    } catch (const db::DbError &e) {
        reportMethodFailure(e, this);
    }
}

QString Tzsjffkf1::currentRunName() const
{
    return nameAt(DBGridEh1);
}

QString Tzsjffkf1::currentStoredName() const
{
    return nameAt(DBGridEh2);
}

// Writes all four texts of the row back under the name in that row, not just the edited cell.
// Signals from a refill and from the columns that are not editable are ignored.
void Tzsjffkf1::storedEdited(int row, int column)
{
    if (m_loading || column >= kNameColumn)
        return;
    // A cell without an item reads as empty text.
    auto text = [&](int c) { return DBGridEh2->item(row, c) ? DBGridEh2->item(row, c)->text() : QString(); };
    try {
        MethodLibrary(*m_db).setSensitivity(text(kNameColumn), {text(0), text(1), text(2), text(3)});
    } catch (const std::exception &e) {
        // The refill is put off to the event loop because it deletes the very item whose change is
        // still being signalled.
        reportMethodFailure(e, this);
        // The refused text leaves the cell: the list shows what is stored.
        QTimer::singleShot(0, this, [this] { zShow2(); });
    }
}

void Tzsjffkf1::addCurrentToRun()
{
    addToRun(currentStoredName());
}

// Both the double click and the drop end here. An empty name is ignored without a message, and
// after a failure the list is left unfilled since nothing new is to be shown.
void Tzsjffkf1::addToRun(const QString &name)
{
    if (name.isEmpty())
        return;
    try {
        MethodLibrary(*m_db).addToRun(name);
    } catch (const std::exception &e) {
        reportMethodFailure(e, this);
        return;
    }
    zShow1();
}

// Events of other watched objects go to the base class. The drop position is discarded, so
// dropping between two rows does not choose a place in the list.
bool Tzsjffkf1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != DBGridEh1->viewport())
        return QWidget::eventFilter(watched, event);
    return DragTable::takeDrop(event, kMethodFormat, [this](const QString &name, const QPoint &) { addToRun(name); });
}

// Here and in Button2Click the refill also runs after an error, so the list shows what the
// database holds whatever happened.
void Tzsjffkf1::Button1Click()
{
    try {
        MethodLibrary(*m_db).selectAll();
    } catch (const db::DbError &e) {
        reportMethodFailure(e, this);
    }
    zShow1();
}

void Tzsjffkf1::Button2Click()
{
    try {
        MethodLibrary(*m_db).clearRun();
    } catch (const db::DbError &e) {
        reportMethodFailure(e, this);
    }
    zShow1();
}

// runNames decides what to run from the 单独执行 box and the current row. During the run the first
// callback opens a result window and returns its failure reason, empty for success, and the second
// moves the progress bar.
void Tzsjffkf1::Button3Click()
{
    MethodLibrary library(*m_db);
    QStringList failures;
    try {
        const QStringList names = library.runNames(CheckBox1->isChecked(), currentRunName());
        // Neither the bar nor the wait cursor has been set yet, so this exit needs no tidying up.
        if (names.isEmpty())
            return;
        const bool sameVoucher = CheckBox2->isChecked();
        ProgressBar1->setValue(0);
        ProgressBar1->show();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        failures = library.run(
            names, [&](const MethodRunItem &item) { return openMethodResultWindow(m_db, item, sameVoucher); },
            [this](int percent) {
                ProgressBar1->setValue(percent);
                // Lets the bar repaint during the run but holds back mouse and key input, so the
                // user cannot start a second run or edit a list in the meantime.
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            });
    } catch (const std::exception &e) {
        QApplication::restoreOverrideCursor();
        ProgressBar1->hide();
        reportMethodFailure(e, this);
        return;
    }
    // Override cursors form a stack; this takes off the one pushed before the run, ahead of the
    // warning below.
    QApplication::restoreOverrideCursor();
    ProgressBar1->hide();
    // Both the registry and its entry 查询结果 are optional: without them only the frame's N4Click is
    // called, and without a result frame this step is skipped.
    if (app::Tmhdgworkf *frame = app::shell().resultFrame) {
        if (app::shell().registry)
            if (QAction *item = app::shell().registry->findByCaption(QStringLiteral("查询结果")))
                app::shell().registry->xsl(item);
        frame->N4Click();
    }
    // A failed method does not stop this point from being reached, so the windows of the others
    // are already in place when the list of failures appears.
    if (!failures.isEmpty())
        ui::Dialogs::warning(QStringLiteral("以下审计方法未能执行：\n") + failures.join('\n'), QStringLiteral("警告框"),
                             this);
}

// An error skips both the refills and the completion message, so that message is shown only when
// importFrom returned normally.
void Tzsjffkf1::Button4Click()
{
    try {
        MethodLibrary(*m_db).importFrom(m_dataPath);
    } catch (const std::exception &e) {
        reportMethodFailure(e, this);
        return;
    }
    zShow1();
    zShow2();
    ui::Dialogs::information(QStringLiteral("完成导入"), QStringLiteral("信息"), this);
}

void Tzsjffkf1::Button5Click()
{
    try {
        MethodLibrary(*m_db).exportTo(m_dataPath);
    } catch (const std::exception &e) {
        reportMethodFailure(e, this);
        return;
    }
    // exchangeFile gets the same data path that exportTo was given, so the message names the file
    // from that path.
    ui::Dialogs::information(QStringLiteral("完成导出，审计方法库结果在") + exchangeFile(m_dataPath),
                             QStringLiteral("信息"), this);
}

void Tzsjffkf1::N1Click()
{
    const QString name = currentRunName();
    if (!ui::requireChosen(!name.isEmpty(), QStringLiteral("要删除的方法"), this))
        return;
    try {
        MethodLibrary(*m_db).removeFromRun(name);
    } catch (const db::DbError &e) {
        reportMethodFailure(e, this);
    }
    zShow1();
}

// The editor may change anything about the method, so both lists are refilled at the end, even if
// the clean-up throws a database error.
void Tzsjffkf1::N2Click()
{
    ui::enterOpenEditor(DBGridEh2);
    const QString name = currentStoredName();
    if (!ui::requireChosen(!name.isEmpty(), QStringLiteral("要编辑的方法"), this))
        return;
    // With the default opener this returns only after the modal editor has closed, so
    // removeIfEmpty then judges the method as the user left it.
    editorOpener()(m_db, name, this);
    try {
        MethodLibrary(*m_db).removeIfEmpty(name);
    } catch (const db::DbError &e) {
        reportMethodFailure(e, this);
    }
    zShow1();
    zShow2();
}

void Tzsjffkf1::N3Click()
{
    ui::enterOpenEditor(DBGridEh2);
    const QString name = currentStoredName();
    if (!ui::requireChosen(!name.isEmpty(), QStringLiteral("要删除的方法"), this))
        return;
    try {
        MethodLibrary(*m_db).remove(name);
    } catch (const db::DbError &e) {
        reportMethodFailure(e, this);
    }
    zShow2();
}

void Tzsjffkf1::N4Click()
{
    ui::enterOpenEditor(DBGridEh2);
    const QString name = currentStoredName();
    if (!ui::requireChosen(!name.isEmpty(), QStringLiteral("要改名的方法"), this))
        return;
    QString answer;
    // Cancelling and an answer made only of blanks both leave the name as it is.
    if (!ui::Dialogs::input(QStringLiteral("修改名称"), QStringLiteral("输入新名称"), answer, this) ||
        answer.trimmed().isEmpty())
        return;
    try {
        MethodLibrary(*m_db).rename(name, answer);
    } catch (const std::exception &e) {
        reportMethodFailure(e, this);
        return;
    }
    zShow1();
    zShow2();
}

// The menu owns the actions added to it, so they go away with the local menu of the right click;
// the handlers read the current row only when an action is triggered.
void Tzsjffkf1::fillRunMenu(QMenu &menu)
{
    menu.addAction(QStringLiteral("删除"), this, [this] { N1Click(); })->setObjectName("N1");
}

void Tzsjffkf1::fillStoredMenu(QMenu &menu)
{
    menu.addAction(QStringLiteral("编辑方法"), this, [this] { N2Click(); })->setObjectName("N2");
    menu.addAction(QStringLiteral("删除"), this, [this] { N3Click(); })->setObjectName("N3");
    menu.addAction(QStringLiteral("改名"), this, [this] { N4Click(); })->setObjectName("N4");
}

// Opens the window and then reads its message: a non-empty one counts as failure, closes the
// window again and is handed back as the reason.
QString openMethodResultWindow(db::DatabasePtr project, const MethodRunItem &item, bool sameVoucher)
{
    const Sensitivity &s = item.sensitive;
    ResultWindowOptions options;
    // Empty texts still leave their commas: name A, time T, mgtime 12 and mgkm 1001 with the rest
    // empty gives "方法库-A,T,主要目标:12,1001,,".
    options.caption = QStringLiteral("方法库-") + item.fxname + "," + item.time + QStringLiteral(",主要目标:") +
                      s.mgtime + "," + s.mgkm + "," + s.mgsz + "," + s.mgsx;
    options.hint = QStringLiteral("方法库") + item.fxname + "," + item.time + "\n" + QStringLiteral("敏感时间－") +
                   s.mgtime + "\n" + QStringLiteral("敏感科目－") + s.mgkm + "\n" + QStringLiteral("敏感数字－") +
                   s.mgsz + "\n" + QStringLiteral("敏感事项－") + s.mgsx + "\n";
    options.quiet = true;
    Tzfindf2 *w = openResultWindow(std::move(project), item.target.kname, item.target.klx, sameVoucher ? 1 : 0,
                                   options);
    // Kept by value, since the window it came from may be deleted before the return.
    const QString reason = w->message();
    // In an MDI area the window sits inside a QMdiSubWindow; deleting that frame deletes its child
    // too. Without such a parent the window is deleted directly.
    if (!reason.isEmpty()) {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
            delete sub;
        else
            delete w;
    }
    return reason;
}

// A database error in the factory is shown there and gives a null widget; qobject_cast passes null
// on, so callers have to be ready for a null result.
Tzsjffkf1 *openMethodLibraryWindow()
{
    QWidget *w =
        app::openToolWindow({QStringLiteral("审计方法"), QStringLiteral("审计方法-"), true}, []() -> QWidget * {
            try {
                return new Tzsjffkf1(app::dataModule().database(app::state().xmalias), app::state().datapath);
            } catch (const db::DbError &e) {
                ui::Dialogs::error(e.fullText());
                return nullptr;
            }
        });
    return qobject_cast<Tzsjffkf1 *>(w);
}

} // namespace ad::query
