/*
 * Shows one sheet of a workbook as an editable grid with a name box, formula bar and sheet tabs.
 * The Worksheet holds the data; the model reads cells from it on demand and keeps only the grid's
 * size, fonts and comments. A change in the sheet leads to one queued refresh, whose refreshed
 * signal makes the window redo its layout, formula bar and title. Cell editors and the formula bar
 * both write through SheetModel::setData. The current cell lives in both grid and sheet, and
 * m_syncing keeps one side's signal from echoing back to the other. Sheet rows and columns count
 * from 1, the model's from 0.
 */
#include "platform/office/paper_window.h"

#include "platform/office/document_window.h"
#include "platform/office/sheet_tab_bar.h"
#include "platform/office/styles.h"
#include "platform/ui/cell_entry.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/whole_numbers.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFontMetrics>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace ad::office {

namespace {

// Packs a cell position into one number with the column in the low 16 bits: row 2, column 3 gives
// 2 * 65536 + 3 = 131075. Positions stay distinct as long as columns are below 65536.
quint64 key(int row, int col)
{
    return (quint64(row) << 16) | quint64(col);
}

// Column widths count the default font's digit width, plus the cell margin.
int g_digitWidth = 7;

// Adding 0.5 before the cut to int rounds to the nearest pixel: 8.43 digits of 7 pixels are 59.01,
// plus 5 makes 64. The digit width is shared by all windows, so applyLayout sets it before it
// converts widths.
int columnPixels(double width)
{
    return std::max(2, int(width * g_digitWidth + 5 + 0.5));
}

} // namespace

// ---------------------------------------------------------------- model

SheetModel::SheetModel(QObject *parent) : QAbstractTableModel(parent) {}

// Also called with the sheet already shown, to grow the grid to a far active cell. Being a full
// reset, it closes an open cell editor, which refresh avoids. A null sheet leaves a grid of no
// rows and columns.
void SheetModel::setSheet(Worksheet *sheet)
{
    beginResetModel();
    // When the same sheet is passed again, this keeps its changed signal from being connected
    // twice.
    if (m_sheet)
        disconnect(m_sheet, nullptr, this, nullptr);
    m_sheet = sheet;
    m_fonts.clear();
    m_rows = m_cols = 0;
    if (m_sheet) {
        connect(m_sheet, &Worksheet::changed, this, &SheetModel::scheduleRefresh);
        CellRange used = m_sheet->usedRange();
        CellPos active = m_sheet->activeCell();
        // Leaves spare rows below the used range and the active cell. With data to row 30 and the
        // cursor in row 1 this is max(130, 200, 51) = 200; with the cursor in row 1000 it is 1050.
        m_rows = std::max({used.last.row + 100, 200, active.row + 50});
        m_cols = std::max({used.last.col + 10, 26, active.col + 5});
        m_comments.clear();
        for (const auto &c : m_sheet->comments())
            m_comments.insert(key(c.pos.row, c.pos.col), c.text);
    }
    endResetModel();
    emit refreshed();
}

void SheetModel::scheduleRefresh()
{
    // Many writes in a row cost one repaint.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    // A zero timer runs when control returns to the event loop, after the current batch of writes.
    // With this as its context it is dropped if the model is destroyed first.
    QTimer::singleShot(0, this, &SheetModel::refresh);
}

void SheetModel::refresh()
{
    // Cleared before any signal goes out, so that a change made by a listener during the refresh
    // schedules another one instead of being lost.
    m_refreshPending = false;
    if (!m_sheet)
        return;
    CellRange used = m_sheet->usedRange();
    // The present size takes part in the maximum, so a refresh can only enlarge the grid, even
    // when the used range has shrunk.
    int rows = std::max({used.last.row + 100, 200, m_rows});
    int cols = std::max({used.last.col + 10, 26, m_cols});
    // Fonts are cached by style number; keeping them would go on showing the old look if a style
    // now resolves differently.
    m_fonts.clear();
    m_comments.clear();
    for (const auto &c : m_sheet->comments())
        m_comments.insert(key(c.pos.row, c.pos.col), c.text);
    // The grid grows by insertion, never by a reset: a reset would close a
    // cell editor open at the time and drop what is being typed into it.
    if (rows > m_rows) {
        // Qt wants the first and last new row, both included, and the count changed between begin
        // and end: growing from 200 to 230 rows announces 200 to 229.
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    }
    if (cols > m_cols) {
        beginInsertColumns({}, m_cols, cols - 1);
        m_cols = cols;
        endInsertColumns();
    }
    // Which cells changed is not tracked, and one write can alter the results of formulas
    // elsewhere, so the whole grid is announced.
    emit dataChanged(index(0, 0), index(m_rows - 1, m_cols - 1));
    emit refreshed();
}

int SheetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int SheetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_cols;
}

// Builds the font for a style once and keeps it until the next refresh or sheet change, as views
// ask for it at each paint. Needs a sheet; data() checks that before calling. A style without a
// size gets 11 points.
QFont SheetModel::fontFor(int style) const
{
    auto it = m_fonts.find(style);
    if (it != m_fonts.end())
        return *it;
    const CellStyle &s = m_sheet->workbook().styles().resolved(style);
    QFont f;
    if (!s.fontName.isEmpty())
        f.setFamily(s.fontName);
    f.setPointSizeF(s.fontSize > 0 ? s.fontSize : 11);
    f.setBold(s.bold);
    f.setItalic(s.italic);
    f.setUnderline(s.underline);
    return *m_fonts.insert(style, f);
}

QVariant SheetModel::data(const QModelIndex &index, int role) const
{
    if (!m_sheet || !index.isValid())
        return {};
    int row = index.row() + 1, col = index.column() + 1;
    // Answered before the cell is looked up, so a comment on a position without a stored cell is
    // still found.
    if (role == Qt::ToolTipRole || role == CommentRole) {
        auto it = m_comments.find(key(row, col));
        return it == m_comments.end() ? QVariant() : QVariant(*it);
    }
    const Cell *cell = m_sheet->cell(row, col);
    if (!cell)
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        // A cell shows its first 1,024 characters, as spreadsheet programs
        // do: laying out megabytes of text at each paint would never end.
        QString text = m_sheet->displayText(row, col);
        if (text.size() > 1024)
            text.truncate(1024);
        return text;
    }
    case Qt::EditRole: {
        // The stored formula lacks its "=", which is put back so that the editor opens with a
        // formula and not plain text.
        if (!cell->formula.isEmpty())
            return "=" + cell->formula;
        return m_sheet->value(row, col).toString();
    }
    case Qt::FontRole:
        return fontFor(cell->style);
    case Qt::BackgroundRole: {
        const CellStyle &s = m_sheet->workbook().styles().resolved(cell->style);
        return s.fill.isValid() ? QVariant(s.fill) : QVariant();
    }
    case Qt::ForegroundRole: {
        const CellStyle &s = m_sheet->workbook().styles().resolved(cell->style);
        return s.fontColor.isValid() ? QVariant(s.fontColor) : QVariant();
    }
    // Without a horizontal alignment of its own, a cell is placed by its value: numbers right,
    // booleans and errors centred, the rest left. The left flag matters beyond placing:
    // CellDelegate::paint lets only left-aligned text run over its neighbours.
    case Qt::TextAlignmentRole: {
        const CellStyle &s = m_sheet->workbook().styles().resolved(cell->style);
        CellValue v = m_sheet->value(row, col);
        Qt::Alignment a;
        if (s.hAlign == "center" || s.hAlign == "centerContinuous")
            a = Qt::AlignHCenter;
        else if (s.hAlign == "right")
            a = Qt::AlignRight;
        else if (s.hAlign == "left" || s.hAlign == "fill" || s.hAlign == "justify" || s.hAlign == "distributed")
            a = Qt::AlignLeft;
        else
            a = (v.type == CellValue::Number) ? Qt::AlignRight
                : (v.type == CellValue::Boolean || v.type == CellValue::Error) ? Qt::AlignHCenter
                                                                               : Qt::AlignLeft;
        if (s.vAlign == "top")
            a |= Qt::AlignTop;
        else if (s.vAlign == "center")
            a |= Qt::AlignVCenter;
        else
            a |= Qt::AlignBottom;
        return int(a);
    }
    // Line styles in the order left, right, top, bottom, which CellDelegate::paint relies on; an
    // empty entry means no line on that edge.
    case BorderRole: {
        const CellStyle &s = m_sheet->workbook().styles().resolved(cell->style);
        QStringList edges;
        for (int e = 0; e < 4; ++e)
            edges << s.border[e];
        return edges;
    }
    default:
        return {};
    }
}

bool SheetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_sheet || !index.isValid() || role != Qt::EditRole)
        return false;
    // A refused input is reported here, since an exception must not travel up through Qt's event
    // handling. No dataChanged is sent on success: the repaint comes from the sheet's changed
    // signal through refresh.
    try {
        m_sheet->setInput(index.row() + 1, index.column() + 1, value.toString());
    } catch (const OfficeError &e) {
        ui::Dialogs::warning(e.message());
        return false;
    }
    return true;
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    return orientation == Qt::Horizontal ? columnName(section + 1) : QString::number(section + 1);
}

Qt::ItemFlags SheetModel::flags(const QModelIndex &index) const
{
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

// ---------------------------------------------------------------- delegate

void CellDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    // The base class fills the option from the model's roles first; wrapping and the #### check
    // then adjust that result. Wrapping is decided per cell here because the grid's own word wrap
    // is off.
    QStyledItemDelegate::initStyleOption(option, index);
    auto *model = qobject_cast<const SheetModel *>(index.model());
    if (model && model->sheet()) {
        const Cell *c = model->sheet()->cell(index.row() + 1, index.column() + 1);
        if (c && model->sheet()->workbook().styles().resolved(c->style).wrap)
            option->features |= QStyleOptionViewItem::WrapText;
        // A figure that does not fit shows as #### rather than cut short.
        if (c && c->value.type == CellValue::Number) {
            const QWidget *widget = option->widget;
            ui::hashWhenTooWide(*option, widget ? widget->style() : QApplication::style(), widget);
        }
    }
}

// Columns to the right that a text may run over: the empty ones next to it.
static int overflowRight(const QStyleOptionViewItem &opt, const QModelIndex &index, int need)
{
    // Returns the right edge in pixels that a text of width need may use. Starting from a 64 pixel
    // cell at 0, a text of 150 takes in two empty neighbours of 64: the edge goes from 63 to 127
    // to 191 and stops there. A filled or merged neighbour ends the walk early, and a cell that is
    // itself merged across columns does not spread.
    auto *view = qobject_cast<const QTableView *>(opt.widget);
    const QAbstractItemModel *model = index.model();
    int right = opt.rect.right();
    if (!view || view->columnSpan(index.row(), index.column()) > 1)
        return right;
    for (int col = index.column() + 1; right - opt.rect.left() < need && col < model->columnCount(); ++col) {
        QModelIndex next = model->index(index.row(), col);
        if (!model->data(next).toString().isEmpty() || view->columnSpan(index.row(), col) > 1)
            break;
        right += view->columnWidth(col);
    }
    return right;
}

void CellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    auto *model = qobject_cast<const SheetModel *>(index.model());
    const Cell *cell = model && model->sheet() ? model->sheet()->cell(index.row() + 1, index.column() + 1) : nullptr;
    bool overflow = false;
    // Numbers are left out, as they show #### instead, and wrapped text stays within its own
    // width.
    if (cell && cell->value.type == CellValue::Text && !(opt.features & QStyleOptionViewItem::WrapText)
        && (opt.displayAlignment & Qt::AlignLeft)) {
        // A long text runs on over empty neighbours, as in a spreadsheet.
        int need = QFontMetrics(opt.font).horizontalAdvance(opt.text) + 8;
        int right = need > opt.rect.width() ? overflowRight(opt, index, need) : opt.rect.right();
        if (right > opt.rect.right()) {
            overflow = true;
            QString text = opt.text;
            // With the text emptied, the style draws only background, selection and focus; the
            // text follows separately over the wider rectangle.
            opt.text.clear();
            const QWidget *w = opt.widget;
            QStyle *style = w ? w->style() : QApplication::style();
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
            painter->save();
            QRect textRect(opt.rect.left() + 3, opt.rect.top(), right - opt.rect.left() - 5, opt.rect.height());
            painter->setFont(opt.font);
            const QVariant fg = index.data(Qt::ForegroundRole);
            const QColor plain = fg.isValid() ? fg.value<QColor>() : opt.palette.color(QPalette::Text);
            // A selected cell is highlighted only within itself: the part of
            // the text over its neighbours keeps the plain colour, or it
            // would be white on white.
            const QRect own(opt.rect.left(), opt.rect.top(), opt.rect.width(), opt.rect.height());
            const QRect beyond(opt.rect.right() + 1, opt.rect.top(), right - opt.rect.right() + 2, opt.rect.height());
            const bool selected = opt.state & QStyle::State_Selected;
            // Both passes draw the whole text in the same rectangle and differ only in clip and
            // colour, so a letter lying across the cell's edge joins up.
            for (const auto &[clip, colour] :
                 {std::pair{own, selected ? opt.palette.color(QPalette::HighlightedText) : plain},
                  std::pair{beyond, plain}}) {
                painter->setClipRect(clip);
                painter->setPen(colour);
                painter->drawText(textRect, int(opt.displayAlignment) | Qt::TextSingleLine, text);
            }
            painter->restore();
        }
    }
    // The base class calls initStyleOption itself, so it gets the untouched option. It is skipped
    // after an overflow, or the text would be drawn a second time, cut to the cell.
    if (!overflow)
        QStyledItemDelegate::paint(painter, option, index);
    // Borders and the comment mark come last so that the cell's background does not cover them.
    // The view goes on using this painter for other cells, hence the save and restore.
    painter->save();
    QStringList edges = index.data(SheetModel::BorderRole).toStringList();
    const QRect r = option.rect;
    for (int e = 0; e < edges.size() && e < 4; ++e) {
        const QString &st = edges[e];
        if (st.isEmpty())
            continue;
        // The width in pixels follows the style's name: "medium" gives 2, "thick" and "double" 3,
        // and others such as "thin" or "hair" 1.
        int w = (st == "medium" || st.startsWith("medium")) ? 2 : (st == "thick" || st == "double") ? 3 : 1;
        QPen pen(Qt::black, w);
        if (st.contains("dash") || st == "dotted" || st == "hair")
            pen.setStyle(st == "dotted" || st == "hair" ? Qt::DotLine : Qt::DashLine);
        painter->setPen(pen);
        switch (e) {
        case 0: painter->drawLine(r.topLeft(), r.bottomLeft()); break;
        case 1: painter->drawLine(r.topRight(), r.bottomRight()); break;
        case 2: painter->drawLine(r.topLeft(), r.topRight()); break;
        case 3: painter->drawLine(r.bottomLeft(), r.bottomRight()); break;
        }
    }
    if (!index.data(SheetModel::CommentRole).isNull()) {
        // The red corner mark of a commented cell.
        QPolygon tri;
        tri << QPoint(r.right() - 6, r.top()) << QPoint(r.right(), r.top()) << QPoint(r.right(), r.top() + 6);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(220, 0, 0));
        painter->drawPolygon(tri);
    }
    painter->restore();
}

// ---------------------------------------------------------------- window

// The grid, able to say whether a cell editor is open. Keys go as in a
// spreadsheet: Enter enters the cell and moves down (Shift up), Tab moves
// right (Shift left), whether or not the cell was being edited.
class SheetGrid : public QTableView {
public:
    using QTableView::QTableView;
    // state() is protected in Qt's view classes, so PaperWindow needs this way in.
    bool editing() const { return state() == QAbstractItemView::EditingState; }

protected:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) override
    {
        // A change elsewhere in the sheet (a recalculation, 取数) repaints
        // the grid; it must not put the stored text back into the cell
        // editor over what the user is typing.
        if (editing()) {
            viewport()->update();
            return;
        }
        QTableView::dataChanged(topLeft, bottomRight, roles);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        // Enter while a cell is being edited is not handled here: it reaches closeEditor below by
        // way of the delegate.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && state() != EditingState) {
            step(event->modifiers() & Qt::ShiftModifier ? -1 : 1, 0);
            event->accept();
            return;
        }
        QTableView::keyPressEvent(event);
    }

    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        // The delegate closes with SubmitModelCache on Enter and asks to edit
        // the neighbour on Tab; a spreadsheet moves without editing.
        switch (hint) {
        // The editor is closed with NoHint first, so the base class does no moving of its own, and
        // only then does the cursor step. The hint does not tell about Shift, so the keyboard is
        // asked.
        case QAbstractItemDelegate::SubmitModelCache:
            QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
            step(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier ? -1 : 1, 0);
            break;
        case QAbstractItemDelegate::EditNextItem:
            QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
            step(0, 1);
            break;
        case QAbstractItemDelegate::EditPreviousItem:
            QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
            step(0, -1);
            break;
        default:
            QTableView::closeEditor(editor, hint);
        }
    }

private:
    void step(int rows, int cols)
    {
        const QModelIndex at = currentIndex();
        if (!at.isValid() || !model())
            return;
        // At the edges the cursor stays where it is: Shift+Enter in the first row remains there. A
        // valid current index means at least one row and column, so the range passed to clamp is
        // not empty.
        const int row = std::clamp(at.row() + rows, 0, model()->rowCount() - 1);
        const int col = std::clamp(at.column() + cols, 0, model()->columnCount() - 1);
        const QModelIndex next = model()->index(row, col);
        setCurrentIndex(next);
        scrollTo(next);
    }
};

bool PaperWindow::editingCell() const
{
    // The cast holds because the constructor makes m_grid a SheetGrid. isModified() is true only
    // for text the user typed, as setText resets it.
    return static_cast<const SheetGrid *>(m_grid)->editing() || m_formulaBar->isModified();
}

void PaperWindow::enterTyping()
{
    ui::enterOpenEditor(m_grid);
}

PaperWindow::PaperWindow(Workbook *book, QWidget *parent) : QMainWindow(parent), m_book(book)
{
    setObjectName("PaperWindow");
    // Closing the window does not destroy it; closeEvent leaves that decision to the owner.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Kept to tell, when the window is activated again, whether the file was changed by something
    // else.
    if (m_book)
        m_fileTime = QFileInfo(m_book->path()).lastModified();
    auto *bar = addToolBar(QStringLiteral("底稿"));
    bar->setObjectName("paperToolBar");
    QAction *save = bar->addAction(QStringLiteral("保存"));
    save->setObjectName("saveAction");
    save->setShortcut(QKeySequence::Save);
    connect(save, &QAction::triggered, this, [this] { saveWorkbook(); });
    QAction *external = bar->addAction(QStringLiteral("在外部程序中打开"));
    external->setObjectName("openExternally");
    connect(external, &QAction::triggered, this, &PaperWindow::openExternally);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *formulaRow = new QHBoxLayout;
    m_nameBox = new QLabel(central);
    m_nameBox->setObjectName("nameBox");
    m_nameBox->setMinimumWidth(70);
    m_nameBox->setFrameShape(QFrame::StyledPanel);
    m_formulaBar = new QLineEdit(central);
    m_formulaBar->setObjectName("formulaBar");
    // Only a click puts the cursor there: typing meant for a cell must never
    // be appended to the cell's text.
    m_formulaBar->setFocusPolicy(Qt::ClickFocus);
    formulaRow->addWidget(m_nameBox);
    formulaRow->addWidget(m_formulaBar, 1);
    layout->addLayout(formulaRow);

    m_model = new SheetModel(this);
    m_grid = new SheetGrid(central);
    m_grid->setObjectName("grid");
    ui::enterCellsAtOnce(m_grid);
    m_grid->setModel(m_model);
    m_grid->setItemDelegate(new CellDelegate(m_grid));
    m_grid->setWordWrap(false);
    m_grid->setMouseTracking(true);
    ui::repaintWhenScrolledSideways(m_grid);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_grid->verticalHeader()->setDefaultSectionSize(20);
    m_grid->horizontalHeader()->setDefaultSectionSize(columnPixels(8.43));
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::AnyKeyPressed);
    layout->addWidget(m_grid, 1);

    m_tabs = new SheetTabBar(central);
    m_tabs->setObjectName("sheetTabs");
    layout->addWidget(m_tabs);
    setCentralWidget(central);

    // Layout comes first because it moves the grid to the sheet's active cell, which
    // onCurrentChanged then shows in the name box and formula bar.
    connect(m_model, &SheetModel::refreshed, this, [this] {
        applyLayout();
        // Text being typed into the formula bar stays until it is entered.
        if (!m_formulaBar->isModified())
            onCurrentChanged();
        updateTitle();
        showCalculationProblem();
    });
    // setModel creates the selection model, so this connection has to come after it.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { onCurrentChanged(); });
    connect(m_formulaBar, &QLineEdit::returnPressed, this, &PaperWindow::commitFormulaBar);
    connect(m_tabs, &SheetTabBar::currentChanged, this, [this](int i) {
        if (!m_syncing && m_book && i >= 0)
            m_book->setActiveSheet(i);
    });
    connect(m_book, &Workbook::activeSheetChanged, this, [this](int i) { showSheet(i); });
    // A save made here or by a command (取数) is no change from outside: the
    // window must not read the file again, which would replace it.
    connect(m_book, &Workbook::written, this, [this] {
        m_fileTime = QFileInfo(m_book->path()).lastModified();
        updateTitle();
    });
    connect(m_book, &Workbook::sheetsChanged, this, [this] {
        rebuildTabs();
        showSheet(m_book->activeSheetIndex());
    });
    // Runs after the connections above, since the first layout is done by the refreshed signal
    // that showSheet sets off. The tabs must exist before showSheet can select one.
    rebuildTabs();
    showSheet(m_book->activeSheetIndex());
    showCalculationProblem();
    resize(1000, 700);
    // The keyboard starts in the grid, as in a spreadsheet.
    m_grid->setFocus(Qt::OtherFocusReason);
}

void PaperWindow::showCalculationProblem()
{
    // Cells that could not be computed show an error value; the line says why.
    const QString problem = m_book ? m_book->calculationProblem() : QString();
    // statusBar() creates a bar when there is none, so the clearing branch looks for an existing
    // one with findChild: a sheet without problems does not gain an empty bar.
    if (!problem.isEmpty())
        statusBar()->showMessage(problem);
    else if (QStatusBar *bar = findChild<QStatusBar *>(); bar && !bar->currentMessage().isEmpty())
        bar->clearMessage();
}

void PaperWindow::updateTitle()
{
    if (!m_book)
        return;
    // A file that did not exist when the window opened has no valid time yet; it is picked up once
    // the workbook is saved.
    if (m_book->saved() && !m_fileTime.isValid())
        m_fileTime = QFileInfo(m_book->path()).lastModified();
    const QString name = paperWindowTitle(m_book->path());
    setWindowTitle(m_book->saved() ? name : name + " *");
}

void PaperWindow::rebuildTabs()
{
    // Filling the tabs can change the current one; without the flag that would switch the
    // workbook's active sheet.
    m_syncing = true;
    QStringList names;
    names.reserve(m_book->sheetCount());
    for (int i = 0; i < m_book->sheetCount(); ++i)
        names << m_book->sheet(i)->name();
    m_tabs->setTabs(names);
    m_syncing = false;
}

Worksheet *PaperWindow::activeSheet() const
{
    return m_model->sheet();
}

CellPos PaperWindow::activeCell() const
{
    return activeSheet() ? activeSheet()->activeCell() : CellPos{1, 1};
}

// If the workbook's signal has already brought the sheet up, the second showSheet finds it in the
// model and returns early.
void PaperWindow::setActiveSheet(int index)
{
    if (m_book)
        m_book->setActiveSheet(index);
    showSheet(index);
}

void PaperWindow::setActiveCell(CellPos cell)
{
    // Only the sheet is told; the grid follows through the activeCellChanged connection made in
    // showSheet.
    if (Worksheet *ws = activeSheet())
        ws->setActiveCell(cell);
}

void PaperWindow::showSheet(int index)
{
    if (!m_book)
        return;
    Worksheet *ws = m_book->sheet(index);
    if (!ws)
        return;
    m_syncing = true;
    m_tabs->setCurrentIndex(index);
    m_syncing = false;
    // The tab is selected even when the sheet is already shown, but resetting the model then would
    // close an open editor for nothing.
    if (ws == m_model->sheet())
        return;
    // A sheet no longer shown must not go on moving the grid's cursor when a command changes its
    // active cell.
    if (Worksheet *old = m_model->sheet())
        disconnect(old, &Worksheet::activeCellChanged, this, nullptr);
    m_model->setSheet(ws);
    connect(ws, &Worksheet::activeCellChanged, this, [this](CellPos p) {
        // The move came from the grid itself, by way of onCurrentChanged, so there is nothing to
        // follow.
        if (m_syncing)
            return;
        QModelIndex idx = m_model->index(p.row - 1, p.col - 1);
        // Beyond the grid the index is invalid. Setting the same sheet again sizes the model from
        // the new active cell, after which the index is taken afresh.
        if (p.row > m_model->rowCount() || p.col > m_model->columnCount()) {
            m_model->setSheet(m_model->sheet()); // grows the model to the cell
            idx = m_model->index(p.row - 1, p.col - 1);
        }
        m_syncing = true;
        m_grid->setCurrentIndex(idx);
        m_grid->scrollTo(idx);
        m_syncing = false;
        onCurrentChanged();
    });
}

void PaperWindow::applyLayout()
{
    Worksheet *ws = activeSheet();
    if (!ws)
        return;
    // Runs on each refresh, so spans of ranges that are no longer merged have to go before the
    // present ones are set.
    m_grid->clearSpans();
    for (const auto &m : ws->mergedRanges())
        m_grid->setSpan(m.first.row - 1, m.first.col - 1, m.rows(), m.cols());
    // Measures "0" in the font of A1, or in the grid's own font when A1 has no stored cell, and
    // takes at least 5 pixels. It precedes the columnPixels calls below, which use it.
    g_digitWidth = std::max(5, QFontMetrics(m_model->data(m_model->index(0, 0), Qt::FontRole).isValid()
                                                ? m_model->data(m_model->index(0, 0), Qt::FontRole).value<QFont>()
                                                : m_grid->font())
                                       .horizontalAdvance('0'));
    auto *h = m_grid->horizontalHeader();
    int defaultPx = columnPixels(ws->defaultColumnWidth());
    h->setDefaultSectionSize(defaultPx);
    for (int c = 0; c < m_model->columnCount(); ++c) {
        int px = columnPixels(ws->columnWidth(c + 1));
        // Resizing a section makes the view lay itself out again, so columns that already fit are
        // left alone.
        if (h->sectionSize(c) != px)
            h->resizeSection(c, px);
    }
    auto *v = m_grid->verticalHeader();
    // Heights are in points and 4/3 turns them into pixels at 96 dpi: 15 points become 20 pixels.
    // The default is set before the rows with a height of their own, so that it cannot undo them.
    int defaultRow = int(ws->rowHeight(kMaxRows) * 4 / 3 + 0.5);
    v->setDefaultSectionSize(std::max(defaultRow, 18));
    for (const auto &[r, row] : ws->rows())
        for (const auto &a : row.attributes)
            if (a.first == "ht" && r <= m_model->rowCount())
                v->resizeSection(r - 1, int(a.second.toDouble() * 4 / 3 + 0.5));
    CellPos p = ws->activeCell();
    QModelIndex idx = m_model->index(p.row - 1, p.col - 1);
    // A model reset clears the grid's current cell; this restores it from the sheet, with
    // m_syncing set so that it is not written back.
    if (idx.isValid() && m_grid->currentIndex() != idx) {
        m_syncing = true;
        m_grid->setCurrentIndex(idx);
        m_syncing = false;
    }
}

void PaperWindow::onCurrentChanged()
{
    Worksheet *ws = activeSheet();
    QModelIndex idx = m_grid->currentIndex();
    if (!ws || !idx.isValid())
        return;
    CellPos p{idx.row() + 1, idx.column() + 1};
    // Outside syncing the grid moved first, by mouse or keys, and the sheet has to learn of it.
    // During syncing the sheet already holds the position.
    if (!m_syncing) {
        m_syncing = true;
        ws->setActiveCell(p);
        m_syncing = false;
    }
    m_nameBox->setText(cellName(p));
    QString f = ws->formula(p.row, p.col);
    // setText also clears the modified flag, so text shown here does not count as typing in
    // editingCell.
    m_formulaBar->setText(f.isEmpty() ? ws->value(p.row, p.col).toString() : f);
    emit activeCellChanged(p);
}

void PaperWindow::commitFormulaBar()
{
    Worksheet *ws = activeSheet();
    QModelIndex idx = m_grid->currentIndex();
    if (!ws || !idx.isValid())
        return;
    m_model->setData(idx, m_formulaBar->text());
    // Cleared before the cursor moves on: while the flag is set, the refreshed handler takes the
    // bar's text for unfinished typing and does not update it.
    m_formulaBar->setModified(false);
    QModelIndex next = m_model->index(std::min(idx.row() + 1, m_model->rowCount() - 1), idx.column());
    m_grid->setCurrentIndex(next);
    m_grid->setFocus();
}

// False means nothing was saved, after a message if the save failed; openExternally relies on this
// to stop.
bool PaperWindow::saveWorkbook()
{
    if (!m_book)
        return false;
    try {
        m_book->save();
    } catch (const OfficeError &e) {
        ui::Dialogs::warning(e.message(), {}, this);
        return false;
    }
    m_fileTime = QFileInfo(m_book->path()).lastModified();
    updateTitle();
    return true;
}

void PaperWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Only gaining the focus counts: that is when the user may come back from another program that
    // wrote the file. The reload itself is left to whoever handles the signal.
    if (event->type() != QEvent::ActivationChange || !isActiveWindow() || !m_book)
        return;
    if (fileChangedOutside(m_book->path(), m_fileTime, !m_book->saved(), this))
        emit reloadRequested(m_book);
}

void PaperWindow::openExternally()
{
    if (!m_book)
        return;
    // Yes saves first and gives up if that fails, Cancel stops, and No opens the file as it was
    // last saved, without the changes in this window.
    if (!m_book->saved()) {
        auto answer = ui::Dialogs::ask(
            QStringLiteral("“%1”有尚未保存的修改，先保存再在外部程序中打开吗？").arg(m_book->fileName()), {}, this);
        if (answer == ui::Dialogs::Answer::Cancel)
            return;
        if (answer == ui::Dialogs::Answer::Yes && !saveWorkbook())
            return;
    }
    openWithDesktopProgram(m_book->path(), this);
}

void PaperWindow::closeEvent(QCloseEvent *event)
{
    // The owner sets m_closingByOwner once it has decided; until then a close is refused and
    // passed on as a request.
    if (m_closingByOwner || !m_book) {
        event->accept();
        return;
    }
    // The owner (Appbook) asks about saving and closes the workbook.
    event->ignore();
    emit closeRequested(m_book);
}

} // namespace ad::office
