#include "platform/ui/data_grid.h"
#include "platform/ui/grid_notice.h"
#include "platform/ui/cell_entry.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/text_fit.h"
#include "platform/ui/whole_column_view.h"
#include "platform/ui/whole_numbers.h"

#include <QAbstractItemModel>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QSet>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <climits>
#include <cmath>
#include <optional>

namespace ad::ui {

QString formatNumber(double value, const QString &format)
{
    if (format.isEmpty())
        return QString::number(value, 'g', 15);
    QString core = format;
    int underscore = core.indexOf('_');
    if (underscore >= 0)
        core = core.left(underscore);  // "_ " pads; nothing to show
    core = core.trimmed();
    int dot = core.indexOf('.');
    int decimals = dot < 0 ? 0 : int(core.size() - dot - 1);
    bool grouping = core.contains(',');
    double rounded = std::round(value * std::pow(10.0, decimals)) / std::pow(10.0, decimals);
    if (rounded == 0)
        rounded = 0;  // no "-0.00"
    QLocale locale = QLocale::c();
    if (!grouping)
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
    else
        locale.setNumberOptions(QLocale::DefaultNumberOptions);
    QString text = locale.toString(rounded, 'f', decimals);
    return text;
}

namespace {

// The line between the frozen columns and the scrolled ones.
constexpr int FrozenEdge = 1;
// A footer cell's borders, padding and the label's margin beside its text.
constexpr int FooterPadding = 12;

// The number a cell shows, if it shows one. Database models give text for
// display and the typed value for editing.
std::optional<double> cellNumber(const QModelIndex &index)
{
    QVariant v = index.data(Qt::DisplayRole);
    if (v.typeId() == QMetaType::QString) {
        const QVariant typed = index.data(Qt::EditRole);
        if (typed.typeId() == QMetaType::Double || typed.typeId() == QMetaType::LongLong)
            v = typed;
    }
    const bool isNumber = v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong ||
                          v.typeId() == QMetaType::Int || v.typeId() == QMetaType::Float;
    return isNumber ? std::optional<double>(v.toDouble()) : std::nullopt;
}

class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(DataGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QString displayText(const QVariant &value, const QLocale &locale) const override
    {
        return QStyledItemDelegate::displayText(value, locale);
    }

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QColor background = m_grid->columnBackground(index.column());
        if (background.isValid())
            option->backgroundBrush = background;
        if (const std::optional<double> number = cellNumber(index)) {
            option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
            const QString fmt = m_grid->columnFormat(index.column());
            if (!fmt.isEmpty())
                option->text = formatNumber(*number, fmt);
        }
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        hashFigureThatDoesNotFit(opt, style, widget);
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        if (m_separator && m_separator(index.row())) {
            painter->save();
            painter->setPen(QPen(m_separatorColor, m_separatorWidth));
            painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
            painter->restore();
        }
    }

    std::function<bool(int)> m_separator;
    QColor m_separatorColor = Qt::red;
    int m_separatorWidth = 1;

private:
    DataGrid *m_grid;
};

// Column titles written "名称|借方" read as two header levels: the account
// name over its 借方 and 贷方 columns. Adjacent columns with the same upper
// text share one band; titles without "|" fill both levels.
class TwoLevelHeader : public QHeaderView {
public:
    explicit TwoLevelHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
    {
        setSectionsClickable(true);
        setHighlightSections(false);
        setDefaultAlignment(Qt::AlignCenter);
    }

    bool twoLevel() const
    {
        if (!model())
            return false;
        for (int c = 0; c < count(); ++c)
            if (!isSectionHidden(c) && title(c).contains('|'))
                return true;
        return false;
    }

    QSize sizeHint() const override
    {
        QSize s = QHeaderView::sizeHint();
        if (twoLevel())
            s.setHeight(s.height() * 2);
        return s;
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logical) const override
    {
        const QString text = title(logical);
        if (!twoLevel() || !text.contains('|')) {
            if (!twoLevel()) {
                QHeaderView::paintSection(painter, rect, logical);
                return;
            }
            drawCell(painter, rect, text, logical);
            return;
        }
        const QString upper = text.section('|', 0, 0);
        // The band over every visible neighbour with the same upper text.
        int first = visualIndex(logical), last = first;
        auto sameGroup = [&](int visual) {
            const int c = logicalIndex(visual);
            return isSectionHidden(c) || (title(c).contains('|') && title(c).section('|', 0, 0) == upper);
        };
        while (first > 0 && sameGroup(first - 1))
            --first;
        while (last < count() - 1 && sameGroup(last + 1))
            ++last;
        int left = INT_MAX, right = INT_MIN;
        for (int v = first; v <= last; ++v) {
            const int c = logicalIndex(v);
            if (isSectionHidden(c))
                continue;
            left = std::min(left, sectionViewportPosition(c));
            right = std::max(right, sectionViewportPosition(c) + sectionSize(c));
        }
        const int half = rect.height() / 2;
        painter->save();
        painter->setClipRect(rect);
        drawCell(painter, QRect(left, rect.top(), right - left, half), upper, logical);
        painter->restore();
        drawCell(painter, QRect(rect.left(), rect.top() + half, rect.width(), rect.height() - half),
                 text.section('|', 1), logical);
    }

private:
    QString title(int logical) const
    {
        return model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
    }

    void drawCell(QPainter *painter, const QRect &r, const QString &text, int logical) const
    {
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = r;
        opt.section = logical;
        opt.text = text;
        opt.textAlignment = Qt::AlignCenter;
        opt.position = QStyleOptionHeader::Middle;
        style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    }
};

// Moving keys: a grid opens with no current cell, and a key then moves as
// from the first cell, where a books grid's cursor starts (the view would
// spend the first key going there, so a new grid's first Ctrl+End or Page
// Down left it at the top).
// Ctrl+End goes to the last row of the result, not of the rows read so far:
// a model that reads as the view scrolls reads on first.
class LastRowKey : public QObject {
public:
    // `waits`: whether Ctrl+End waits for the rows still counted (and goes
    // to the last one once they are).
    explicit LastRowKey(QTableView *view, std::function<bool()> waits = {})
        : QObject(view), m_view(view), m_waits(std::move(waits))
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        QAbstractItemModel *m = m_view->model();
        if (!m)
            return false;
        const bool forward = key->key() == Qt::Key_End || key->key() == Qt::Key_PageDown ||
                             key->key() == Qt::Key_Down || key->key() == Qt::Key_Right;
        if (forward && !m_view->currentIndex().isValid() && m_view->selectionModel())
            startAtFirstCell(*m);
        if (key->key() == Qt::Key_End && (key->modifiers() & Qt::ControlModifier)) {
            if (m_waits && m_waits())
                return true;
            while (m->canFetchMore({}))
                m->fetchMore({});
        }
        return false;
    }

private:
    void startAtFirstCell(QAbstractItemModel &m)
    {
        int row = 0;
        while (row < m.rowCount() && m_view->isRowHidden(row))
            ++row;
        const QHeaderView *header = m_view->horizontalHeader();
        int column = -1;
        for (int visual = 0; visual < header->count() && column < 0; ++visual)
            if (!header->isSectionHidden(header->logicalIndex(visual)))
                column = header->logicalIndex(visual);
        if (row < m.rowCount() && column >= 0)
            m_view->selectionModel()->setCurrentIndex(m.index(row, column), QItemSelectionModel::NoUpdate);
    }

    QTableView *m_view;
    std::function<bool()> m_waits;
};

// A thumb dropped, or Ctrl+End pressed, while the grid's model counts its
// rows beside it stands for a place among rows the grid does not have yet:
// the grid goes there as they come, the thumb staying where it was dropped.
class PlaceKeeper : public QObject {
    Q_OBJECT
public:
    explicit PlaceKeeper(QTableView *view) : QObject(view), m_view(view)
    {
        QScrollBar *bar = view->verticalScrollBar();
        connect(bar, &QScrollBar::sliderPressed, this, [this] { forget(); });
        connect(bar, &QScrollBar::sliderReleased, this, [this, bar] {
            if (counts() && bar->maximum() > 0)
                m_dropAt = double(bar->value()) / bar->maximum();
        });
        connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
            if (settleEnd())
                return;
            if (m_dropAt < 0)
                return;
            m_placing = true;
            bar->setValue(qRound(m_dropAt * maximum));
            m_placing = false;
            if (!counts())
                m_dropAt = -1;  // every row is there
        });
        // Moved otherwise (keys, the wheel), the place is the auditor's new one.
        connect(bar, &QScrollBar::valueChanged, this, [this, bar] {
            if (!m_placing && !bar->isSliderDown())
                m_dropAt = -1;
        });
    }
    void forget()
    {
        m_dropAt = -1;
        m_endWanted = false;
    }
    // A Ctrl+End that waited goes to the last row once the count is over:
    // told by the rows' range, or by the model's word that it counts no
    // more (the last rows may change no range). True when it went.
    bool settleEnd()
    {
        if (!m_endWanted || counts())
            return false;
        m_endWanted = false;
        QTimer::singleShot(0, this, [this] {
            QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
            QCoreApplication::sendEvent(m_view, &end);
        });
        return true;
    }
    // Ctrl+End: true when it waits for the count.
    bool waitsForEnd()
    {
        if (!counts())
            return false;
        m_endWanted = true;
        return true;
    }

private:
    // Whether the model (under any proxy) counts its rows beside the grid now.
    bool counts() const
    {
        QAbstractItemModel *source = m_view->model();
        while (auto *proxy = qobject_cast<QAbstractProxyModel *>(source))
            source = proxy->sourceModel();
        return source && source->property("countsBeside").toBool();
    }

    QTableView *m_view;
    double m_dropAt = -1;  // where the thumb was dropped among rows still counted (0..1)
    bool m_placing = false;
    bool m_endWanted = false;
};

// Rows that carry one label are fitted a slice a turn: the rows looked at
// may have to be read first, and no turn of the interface reads them all.
class LabelFitter : public QObject {
    Q_OBJECT
public:
    explicit LabelFitter(QTableView *view) : QObject(view), m_view(view) {}
    // From the top again: the first slice now.
    void refit()
    {
        ++m_run;
        m_next = 0;
        m_view->clearSpans();
        step();
    }
    // From the top again once control is back in the event loop.
    void refitLater()
    {
        ++m_run;
        m_next = -1;
        post();
    }
    // Rows came from `first` on: on from where it stopped, or from the top
    // again when they came among the rows looked at.
    void rowsCame(int first)
    {
        if (first < m_next)
            refitLater();
        else if (!m_posted && first < LabelRowsLookedAt)
            post();
    }

private:
    static constexpr int SliceRows = 256;
    void post()
    {
        m_posted = true;
        QTimer::singleShot(0, this, [this, run = m_run] {
            if (run != m_run)
                return;
            m_posted = false;
            if (m_next < 0) {
                m_next = 0;
                m_view->clearSpans();
            }
            step();
        });
    }
    void step()
    {
        QAbstractItemModel *m = m_view->model();
        const int rows = m ? qMin(m->rowCount(), LabelRowsLookedAt) : 0;
        if (m_next >= rows)
            return;
        const int end = qMin(rows, m_next + SliceRows);
        fitLabelRows(m_view, m_next, end);
        m_next = end;
        if (m_next < rows)
            post();
    }

    QTableView *m_view;
    int m_next = 0;  // the first row not looked at yet (-1: the spans clear first)
    int m_run = 0;
    bool m_posted = false;
};

QAction *findShortcut(const QMenu &menu, const QKeySequence &keys)
{
    for (QAction *a : menu.actions()) {
        if (a->isSeparator() || !a->isEnabled() || !a->isVisible())
            continue;
        if (a->menu())
            if (QAction *inner = findShortcut(*a->menu(), keys))
                return inner;
        if (!a->shortcut().isEmpty() && a->shortcut() == keys)
            return a;
    }
    return nullptr;
}

// Keys the grid's popup menu shows beside its items act on the grid itself.
class MenuShortcutKeys : public QObject {
public:
    explicit MenuShortcutKeys(DataGrid *grid) : QObject(grid), m_grid(grid) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // Plain typing and moving are never menu shortcuts here.
        const bool chord = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        const bool functionKey = key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F35;
        if (!chord && !functionKey && key->key() != Qt::Key_Delete && key->key() != Qt::Key_Insert)
            return false;
        const QKeySequence keys(key->keyCombination());
        if (event->type() == QEvent::ShortcutOverride) {
            // Claimed here, so no window-wide shortcut and not the view's
            // own copy of the current cell takes it first.
            if (!m_grid->hasMenuShortcut(keys))
                return false;
            event->accept();
            return true;
        }
        return m_grid->triggerMenuShortcut(keys);
    }

private:
    DataGrid *m_grid;
};

} // namespace

void DataGrid::setPopupMenu(std::function<void(QMenu &)> build)
{
    const bool first = !m_popup;
    m_popup = std::move(build);
    if (!first)
        return;
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        QMenu menu;
        m_popup(menu);
        if (!menu.isEmpty())
            menu.exec(m_view->viewport()->mapToGlobal(p));
    });
    m_view->installEventFilter(new MenuShortcutKeys(this));
}

bool DataGrid::hasMenuShortcut(const QKeySequence &keys) const
{
    if (!m_popup)
        return false;
    QMenu menu;
    m_popup(menu);
    return findShortcut(menu, keys) != nullptr;
}

bool DataGrid::triggerMenuShortcut(const QKeySequence &keys)
{
    if (!m_popup)
        return false;
    QMenu menu;
    m_popup(menu);
    QAction *a = findShortcut(menu, keys);
    if (!a)
        return false;
    a->trigger();
    return true;
}

// Says why a grid shows no further rows. The model stops from inside a paint
// or a scroll: the box waits for the event loop.
class ReadFailureTeller : public QObject {
    Q_OBJECT
public:
    explicit ReadFailureTeller(QWidget *grid) : QObject(grid), m_grid(grid) {}

public slots:
    void tell(const QString &message)
    {
        QTimer::singleShot(0, this, [this, message] { Dialogs::warning(message, {}, m_grid->window()); });
    }
    void notice(const QString &text)
    {
        if (gridNoticeShower())
            gridNoticeShower()(m_grid, text);
    }
    void reading(const QString &what, int percent)
    {
        if (auto *grid = qobject_cast<DataGrid *>(m_grid))
            grid->showReading(what, percent);
    }

private:
    QWidget *m_grid;
};

DataGrid::DataGrid(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_view = new WholeColumnView(this);
    m_view->setObjectName("DBGridEh1");
    m_view->setHorizontalHeader(new TwoLevelHeader(m_view));
    m_view->setItemDelegate(new GridDelegate(this));
    m_view->setAlternatingRowColors(true);
    m_view->verticalHeader()->setDefaultSectionSize(22);
    m_view->horizontalHeader()->setHighlightSections(false);
    layout->addWidget(m_view);
    m_footer = new QWidget(this);
    m_footer->setObjectName("Footer");
    m_footerLayout = new QHBoxLayout(m_footer);
    m_footerLayout->setContentsMargins(0, 0, 0, 0);
    m_footerLayout->setSpacing(0);
    m_footer->setStyleSheet("QLabel { background: #f3f0dc; border: 1px solid #d0ccb0; padding: 1px 3px; }");
    m_footer->hide();
    m_reading = new QWidget(this);
    m_reading->setObjectName("Reading");
    auto *readingLayout = new QHBoxLayout(m_reading);
    readingLayout->setContentsMargins(4, 2, 4, 2);
    m_readingText = new QLabel(m_reading);
    m_readingGauge = new QProgressBar(m_reading);
    m_readingGauge->setMaximumWidth(240);
    m_readingGauge->setMaximumHeight(16);
    readingLayout->addWidget(m_readingText, 1);
    readingLayout->addWidget(m_readingGauge);
    m_reading->hide();
    layout->addWidget(m_reading);
    layout->addWidget(m_footer);
    setSelectionKind(SelectionKind::Rows);
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { layoutFooter(); });
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutFooter(); });
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex &i) { emit rowDoubleClicked(i.row()); });
    new LabelFitter(m_view);
    auto *places = new PlaceKeeper(m_view);
    m_view->installEventFilter(new LastRowKey(m_view, [places] { return places->waitsForEnd(); }));
    repaintWhenScrolledSideways(m_view);
    // The vertical scroll bar coming or going moves the cells' right edge.
    connect(m_view->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { layoutFooter(); });
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, &DataGrid::widenToFiguresLater);
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
        if (QApplication::mouseButtons() != Qt::NoButton)
            m_sizedByHand.insert(column);
    });
}

void DataGrid::setModel(QAbstractItemModel *model)
{
    m_view->setModel(model);
    auto *places = m_view->findChild<PlaceKeeper *>(QString(), Qt::FindDirectChildrenOnly);
    places->forget();
    if (model) {
        // Another run, another place.
        connect(model, &QAbstractItemModel::modelReset, places, &PlaceKeeper::forget, Qt::UniqueConnection);
        auto *labels = m_view->findChild<LabelFitter *>(QString(), Qt::FindDirectChildrenOnly);
        connect(model, &QAbstractItemModel::modelReset, labels, &LabelFitter::refitLater, Qt::UniqueConnection);
        // Rows counted come in blocks, most far below the rows looked at.
        connect(model, &QAbstractItemModel::rowsInserted, labels,
                [labels](const QModelIndex &, int first) { labels->rowsCame(first); });
        labels->refit();
        connect(model, &QAbstractItemModel::headerDataChanged, this, &DataGrid::relayoutHeader, Qt::UniqueConnection);
        connect(model, &QAbstractItemModel::modelReset, this, &DataGrid::widenToFiguresLater);
        connect(model, &QAbstractItemModel::layoutChanged, this, &DataGrid::widenToFiguresLater);
        connect(model, &QAbstractItemModel::rowsInserted, this, &DataGrid::widenToFiguresLater);
        connect(model, &QAbstractItemModel::dataChanged, this, &DataGrid::widenToFiguresLater);
    }
    tellFor(model);
    if (m_frozenView) {
        m_frozenView->setModel(model);
        m_frozenView->setSelectionModel(m_view->selectionModel());
        followModel(model);
        syncFrozenColumns();
    }
    m_wholeGrid = false;
    m_sizedByHand.clear();
    watchSelection();
    setSelectionKind(m_kind);
    layoutFooter();
    widenToFiguresLater();
}

void DataGrid::tellFor(QAbstractItemModel *model)
{
    // Database models say when reading on failed and when the books changed
    // under the rows shown; the grid tells the auditor. A proxy is looked
    // through to the model that reads.
    QAbstractItemModel *source = model;
    while (auto *proxy = qobject_cast<QAbstractProxyModel *>(source))
        source = proxy->sourceModel();
    auto *teller = findChild<ReadFailureTeller *>(QString(), Qt::FindDirectChildrenOnly);
    if (m_toldBy && m_toldBy != source && teller) {
        // Another model's rows: what the last one said goes with it.
        disconnect(m_toldBy, nullptr, teller, nullptr);
        teller->notice(QString());
    }
    m_toldBy = source;
    showReading(source ? source->property("readingText").toString() : QString());
    if (!source)
        return;
    const QMetaObject *meta = source->metaObject();
    const bool fails = meta->indexOfSignal("readFailed(QString)") >= 0;
    const bool changes = meta->indexOfSignal("booksChanged(QString)") >= 0;
    const bool reads = meta->indexOfSignal("readingChanged(QString,int)") >= 0;
    if (!fails && !changes && !reads)
        return;
    if (!teller)
        teller = new ReadFailureTeller(this);
    if (fails)
        connect(source, SIGNAL(readFailed(QString)), teller, SLOT(tell(QString)), Qt::UniqueConnection);
    if (changes)
        connect(source, SIGNAL(booksChanged(QString)), teller, SLOT(notice(QString)), Qt::UniqueConnection);
    // Said from inside a paint too: shown once the event loop has control.
    if (reads)
        connect(source, SIGNAL(readingChanged(QString,int)), teller, SLOT(reading(QString,int)),
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
}

void DataGrid::showReading(const QString &what, int percent)
{
    if (what.isEmpty())
        if (auto *places = m_view->findChild<PlaceKeeper *>(QString(), Qt::FindDirectChildrenOnly))
            places->settleEnd();
    m_readingText->setText(what);
    if (percent < 0)
        m_readingGauge->setRange(0, 0);  // moves to and fro while its length is not known
    else {
        m_readingGauge->setRange(0, 100);
        m_readingGauge->setValue(percent);
    }
    m_reading->setVisible(!what.isEmpty());
}

QString DataGrid::readingShown() const
{
    return m_reading->isVisibleTo(const_cast<DataGrid *>(this)) ? m_readingText->text() : QString();
}

std::function<void(QWidget *, const QString &)> &gridNoticeShower()
{
    static std::function<void(QWidget *, const QString &)> shower;
    return shower;
}

QAbstractItemModel *DataGrid::model() const
{
    return m_view->model();
}

void DataGrid::setSelectionKind(SelectionKind kind)
{
    m_kind = kind;
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    switch (kind) {
    case SelectionKind::Rows: m_view->setSelectionBehavior(QAbstractItemView::SelectRows); break;
    case SelectionKind::Rectangle: m_view->setSelectionBehavior(QAbstractItemView::SelectItems); break;
    case SelectionKind::Columns: m_view->setSelectionBehavior(QAbstractItemView::SelectColumns); break;
    case SelectionKind::All:
        m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
        if (m_view->model())
            selectWholeGrid();
        break;
    }
}

void DataGrid::setColumnFormat(int column, const QString &format)
{
    m_formats[column] = format;
    m_view->viewport()->update();
    widenToFiguresLater();
}

void DataGrid::widenToFiguresLater()
{
    if (m_figuresPending)
        return;
    m_figuresPending = true;
    QTimer::singleShot(0, this, [this] {
        m_figuresPending = false;
        widenToFigures();
    });
}

void DataGrid::widenToFigures()
{
    QAbstractItemModel *m = model();
    if (!m || m->rowCount() == 0)
        return;
    // The rows in view: a lazy model is not made to read further, and a
    // figure further down widens its column when it scrolls into view.
    const int first = qMax(0, m_view->rowAt(0));
    int last = m_view->isVisible() ? m_view->rowAt(m_view->viewport()->height() - 1) : -1;
    if (last < 0)
        last = qMin(m->rowCount() - 1, first + 100);
    QStyleOptionViewItem option;
    option.initFrom(m_view);
    option.font = m_view->font();
    option.fontMetrics = m_view->fontMetrics();
    const int grid = m_view->showGrid() ? 1 : 0;
    for (int c : visibleColumns()) {
        if (m_sizedByHand.contains(c))
            continue;
        // Digits are alike in width: the longest figures are the widest.
        int longest = 0;
        QList<int> rows;
        for (int r = first; r <= last; ++r) {
            const QModelIndex index = m->index(r, c);
            const QString text = cellText(r, c);
            if (text.size() < longest || (!cellNumber(index) && !isFigure(text)))
                continue;
            if (text.size() > longest)
                rows.clear();
            longest = int(text.size());
            if (rows.size() < 16)
                rows << r;
        }
        int need = isFigure(m_footerTexts.value(c)) ? footerNeed(c) : 0;
        for (int r : rows) {
            const QModelIndex index = m->index(r, c);
            need = qMax(need, m_view->itemDelegateForIndex(index)->sizeHint(option, index).width() + grid);
        }
        if (need > m_view->columnWidth(c))
            m_view->setColumnWidth(c, need);
    }
}

void DataGrid::widenToContents(int column)
{
    if (!model() || column < 0 || column >= model()->columnCount())
        return;
    const int set = m_view->columnWidth(column);
    m_view->resizeColumnToContents(column);
    int need = m_view->columnWidth(column);
    m_view->setColumnWidth(column, set);
    if (footerVisible())
        need = qMax(need, footerNeed(column));
    if (m_view->columnWidth(column) < need)
        m_view->setColumnWidth(column, need);
}

int DataGrid::wholeWidth() const
{
    int width = 2 * m_view->frameWidth() + m_view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_view);
    width += static_cast<WholeColumnView *>(m_view)->rowTitlesWidth();
    for (int c : visibleColumns())
        width += m_view->columnWidth(c);
    const QMargins margins = contentsMargins();
    return width + margins.left() + margins.right();
}

void DataGrid::setFooterVisible(bool on)
{
    m_footer->setVisible(on);
    layoutFooter();
}

bool DataGrid::footerVisible() const
{
    return !m_footer->isHidden();
}

void DataGrid::setFooterText(int column, const QString &text)
{
    m_footerTexts[column] = text;
    if (isFigure(text) && !m_sizedByHand.contains(column) && m_view->columnWidth(column) < footerNeed(column))
        m_view->setColumnWidth(column, footerNeed(column));
    layoutFooter();
}

int DataGrid::footerNeed(int column) const
{
    const QString footer = m_footerTexts.value(column);
    if (footer.isEmpty())
        return 0;
    QFont font = m_view->font();
    font.setBold(m_footerBold || m_footerEmphasis.contains(column));
    return QFontMetrics(font).horizontalAdvance(footer) + FooterPadding;
}

QString DataGrid::footerText(int column) const
{
    return m_footerTexts.value(column);
}

void DataGrid::setFooterSum(int column, double value)
{
    const QString format = !m_footerFormat.isEmpty() ? m_footerFormat : m_formats.value(column, "#,##0.00");
    setFooterText(column, formatNumber(value, format));
}

void DataGrid::setFooterFormat(const QString &format, bool bold)
{
    m_footerFormat = format;
    m_footerBold = bold;
    layoutFooter();
}

void DataGrid::setFrozenColumns(int count)
{
    m_frozen = qMax(0, count);
    if (m_frozen == 0) {
        if (m_frozenView)
            m_frozenView->hide();
        static_cast<WholeColumnView *>(m_view)->setFrozen(0, 0);
        layoutFooter();
        return;
    }
    if (!m_frozenView) {
        // A second view over the same model and selection, showing only the
        // frozen columns in the room the main view keeps for them between
        // its row numbers and its cells.
        m_frozenView = new QTableView(m_view);
        m_frozenView->installEventFilter(new LastRowKey(m_frozenView));
        m_frozenView->setObjectName("FrozenColumns");
        m_frozenView->setHorizontalHeader(new TwoLevelHeader(m_frozenView));
        m_frozenView->setItemDelegate(new GridDelegate(this));
        m_frozenView->setFocusPolicy(Qt::NoFocus);
        m_frozenView->verticalHeader()->hide();
        m_frozenView->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_frozenView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozenView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozenView->setAlternatingRowColors(m_view->alternatingRowColors());
        m_frozenView->verticalHeader()->setDefaultSectionSize(m_view->verticalHeader()->defaultSectionSize());
        m_frozenView->setStyleSheet(
            QStringLiteral("QTableView { border: none; border-right: %1px solid #808080; }").arg(FrozenEdge));
        m_frozenView->setSelectionMode(m_view->selectionMode());
        m_frozenView->setSelectionBehavior(m_view->selectionBehavior());
        m_frozenView->setContextMenuPolicy(Qt::CustomContextMenu);
        m_view->viewport()->stackUnder(m_frozenView);
        connect(m_frozenView->verticalScrollBar(), &QScrollBar::valueChanged, m_view->verticalScrollBar(),
                &QScrollBar::setValue);
        connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, m_frozenView->verticalScrollBar(),
                &QScrollBar::setValue);
        connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
            // A scrolled column widened may leave the block too little room.
            if (column < m_frozenSyncedEnd)
                m_frozenView->setColumnWidth(column, size);
            layoutFrozen();
        });
        connect(m_view->verticalHeader(), &QHeaderView::sectionResized, this,
                [this](int row, int, int size) { m_frozenView->setRowHeight(row, size); });
        // The row-number column grows with the row count and moves the cells.
        connect(m_view->verticalHeader(), &QHeaderView::geometriesChanged, this, [this] { layoutFrozen(); });
        connect(m_frozenView, &QTableView::doubleClicked, this,
                [this](const QModelIndex &i) { emit rowDoubleClicked(i.row()); });
        // The grid's popup menu is the main view's, wherever it is asked for.
        connect(m_frozenView, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
            emit m_view->customContextMenuRequested(
                m_view->viewport()->mapFromGlobal(m_frozenView->viewport()->mapToGlobal(p)));
        });
        m_frozenView->setModel(m_view->model());
        if (m_view->selectionModel())
            m_frozenView->setSelectionModel(m_view->selectionModel());
        followModel(m_view->model());
    }
    syncFrozenColumns();
}

void DataGrid::followModel(QAbstractItemModel *model)
{
    if (!model)
        return;
    // A new statement may bring other columns: the frozen view follows.
    connect(model, &QAbstractItemModel::modelReset, this, &DataGrid::syncFrozenColumns, Qt::UniqueConnection);
    connect(model, &QAbstractItemModel::layoutChanged, this, &DataGrid::syncFrozenColumns, Qt::UniqueConnection);
}

QList<int> DataGrid::shownColumns() const
{
    const int columns = m_view->model() ? m_view->model()->columnCount() : 0;
    QList<int> shown;
    for (int c = 0; c < columns; ++c)
        if (!m_view->isColumnHidden(c))
            shown << c;
    return shown;
}

int DataGrid::frozenColumnsThatFit(int wanted) const
{
    const QList<int> shown = shownColumns();
    int count = qMin(qMax(0, wanted), int(shown.size()));
    // Before the grid is laid out on screen its width says nothing.
    if (count == 0 || !m_view->isVisible())
        return count;
    // The cells' room with nothing frozen: the frozen block takes its share
    // of the row titles' width from the viewport. A block wider than the
    // view leaves the viewport no width at all: the room is then what the
    // view holds beside its frame, row numbers and scroll bar.
    const auto *view = static_cast<WholeColumnView *>(m_view);
    int room = view->viewport()->width() + view->frozenWidth();
    if (view->viewport()->width() == 0) {
        const QScrollBar *bar = view->verticalScrollBar();
        room = view->width() - 2 * view->frameWidth() - view->rowTitlesWidth()
            - (bar->isVisibleTo(view) ? bar->width() : 0);
    }
    // Right of the block there is room for the widest scrolled column, so
    // that each scrolled to the left edge shows whole.
    for (; count > 0; --count) {
        int block = FrozenEdge, widest = 0;
        for (int i = 0; i < shown.size(); ++i) {
            const int width = m_view->columnWidth(shown[i]);
            if (i < count)
                block += width;
            else
                widest = qMax(widest, width);
        }
        if (block + widest <= room)
            break;
    }
    return count;
}

QString DataGrid::frozenProblem(int wanted) const
{
    const int fit = frozenColumnsThatFit(wanted);
    if (fit >= qMin(wanted, int(shownColumns().size())))
        return {};
    const QString why = QStringLiteral("窗口太窄，冻结 %1 列后右边放不下一整列，").arg(wanted);
    return fit == 0 ? why + QStringLiteral("现在一列也不能冻结；请把窗口放宽后再冻结。")
                    : why + QStringLiteral("现在最多可冻结 %1 列；已冻结 %1 列。").arg(fit);
}

int DataGrid::freezeAsAsked(int count)
{
    const QString problem = frozenProblem(count);
    const int frozen = problem.isEmpty() ? count : frozenColumnsThatFit(count);
    setFrozenColumns(frozen);
    // Said once the click or key that asked is over: a spin box's arrow
    // held down would step on under the message.
    if (!problem.isEmpty())
        QTimer::singleShot(0, this, [this, problem] { Dialogs::warning(problem, {}, this); });
    return frozen;
}

int DataGrid::frozenEnd() const
{
    const QList<int> shown = shownColumns();
    const int count = frozenColumnsThatFit(m_frozen);
    return count > 0 ? shown[count - 1] + 1 : 0;
}

int DataGrid::frozenColumnsShown() const
{
    if (!m_frozenView || m_frozenView->isHidden())
        return 0;
    int shown = 0;
    for (int c = 0, end = frozenEnd(); c < end; ++c)
        shown += m_view->isColumnHidden(c) ? 0 : 1;
    return shown;
}

void DataGrid::syncFrozenColumns()
{
    if (!m_frozenView || !m_view->model())
        return;
    const int columns = m_view->model()->columnCount();
    const int end = frozenEnd();
    m_frozenSyncedEnd = end;
    for (int c = 0; c < columns; ++c) {
        m_frozenView->setColumnHidden(c, c >= end || m_view->isColumnHidden(c));
        if (c < end)
            m_frozenView->setColumnWidth(c, m_view->columnWidth(c));
    }
    // A block too wide for the window is frozen again as it widens.
    m_frozenView->setVisible(m_frozen > 0 && end > 0);
    if (m_frozenView->isHidden())
        static_cast<WholeColumnView *>(m_view)->setFrozen(0, 0);
    layoutFrozen();
}

void DataGrid::layoutFrozen()
{
    if (!m_frozenView || m_frozen == 0)
        return;
    const int columns = frozenEnd();
    if (columns != m_frozenSyncedEnd) {
        syncFrozenColumns();  // lays the block out again
        return;
    }
    if (m_frozenView->isHidden())
        return;
    int width = 0, shown = 0;
    for (int c = 0; c < columns; ++c)
        if (!m_view->isColumnHidden(c)) {
            width += m_view->columnWidth(c);
            ++shown;
        }
    // The frozen view's right border is its own: the columns keep their width.
    width += FrozenEdge;
    static_cast<WholeColumnView *>(m_view)->setFrozen(shown, width);
    m_frozenView->horizontalHeader()->setFixedHeight(m_view->horizontalHeader()->height());
    // Left of the main view's cells, from the top of its header to the bottom of its viewport.
    const QRect cells = m_view->viewport()->geometry();
    const int top = m_view->horizontalHeader()->isHidden() ? cells.top() : m_view->horizontalHeader()->geometry().top();
    m_frozenView->setGeometry(cells.left() - width, top, width, cells.bottom() - top + 1);
    m_frozenView->verticalScrollBar()->setValue(m_view->verticalScrollBar()->value());
    layoutFooter();
}

bool DataGrid::twoLevelTitles() const
{
    return static_cast<TwoLevelHeader *>(m_view->horizontalHeader())->twoLevel();
}

void DataGrid::relayoutHeader()
{
    // A title that turns two-level changes the header's height.
    QMetaObject::invokeMethod(m_view, "updateGeometries");
    layoutFrozen();
}

void DataGrid::setFooterEmphasis(int column, bool on)
{
    if (on)
        m_footerEmphasis.insert(column);
    else
        m_footerEmphasis.remove(column);
    layoutFooter();
}

void DataGrid::sumColumns(const QList<int> &columns)
{
    QAbstractItemModel *m = model();
    if (!m)
        return;
    while (m->canFetchMore({}))
        m->fetchMore({});
    for (int c : columns) {
        double sum = 0;
        for (int r = 0; r < m->rowCount(); ++r)
            sum += m->index(r, c).data().toDouble();
        setFooterSum(c, sum);
    }
}

void DataGrid::setColumnBackground(int column, const QColor &color)
{
    if (color.isValid())
        m_backgrounds[column] = color;
    else
        m_backgrounds.remove(column);
    m_view->viewport()->update();
}

void DataGrid::setSeparatorRows(std::function<bool(int)> predicate, const QColor &color, int width)
{
    auto *delegate = static_cast<GridDelegate *>(m_view->itemDelegate());
    delegate->m_separatorColor = color;
    delegate->m_separatorWidth = width;
    delegate->m_separator = std::move(predicate);
    m_view->viewport()->update();
}

void DataGrid::layoutFooter()
{
    if (m_footer->isHidden() || !model())
        return;
    int columns = model()->columnCount();
    while (m_footerCells.size() < columns) {
        auto *cell = new QLabel(m_footer);
        cell->setProperty("column", int(m_footerCells.size()));  // raising a cell reorders the children
        cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_footerCells << cell;
    }
    // Footer cells follow the header's sections and its scrolling.
    QHeaderView *header = m_view->horizontalHeader();
    // Where the frozen columns and the scrolled cells start: after the frame
    // and the row-number column, if shown. (Computed rather than read from
    // the viewport, which may not be laid out yet.)
    const auto *cells = static_cast<WholeColumnView *>(m_view);
    const int frozenLeft = m_view->frameWidth() + cells->rowTitlesWidth();
    const int offset = frozenLeft + cells->frozenWidth();
    const int frozen = cells->frozenWidth() > 0 ? std::min(frozenEnd(), columns) : 0;
    // Scrolled cells show only over the cells' part of the view: a cell
    // scrolled off to the left would otherwise show its last digits beside
    // the row numbers or the frozen columns, and one cut by the right edge
    // its first digits, which read as a smaller sum.
    const int clipLeft = offset;
    const QRect viewport = m_view->viewport()->geometry();
    const int clipRight = viewport.width() > 0 ? qMin(m_footer->width(), m_view->x() + viewport.right() + 1)
                                               : m_footer->width();
    int frozenX = frozenLeft;
    for (int c = 0; c < m_footerCells.size(); ++c) {
        QLabel *cell = m_footerCells[c];
        if (c >= columns || header->isSectionHidden(c)) {
            cell->hide();
            continue;
        }
        const bool emphasis = m_footerEmphasis.contains(c);
        QFont font = cell->font();
        font.setBold(emphasis || m_footerBold);
        cell->setFont(font);
        cell->setAlignment(emphasis ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
        cell->setIndent(emphasis ? 2 : -1);
        // Frozen columns' footer cells stay under the frozen columns.
        int left = frozenX, right = frozenX + header->sectionSize(c);
        if (c < frozen) {
            frozenX = right;
        } else {
            const int x = offset + header->sectionViewportPosition(c);
            left = qMax(x, clipLeft);
            right = qMin(x + header->sectionSize(c), clipRight);
        }
        if (right <= left) {
            cell->hide();
            continue;
        }
        // The label is the part in view: a sum shows whole in it or as
        // "###" filling it (a column narrowed by hand, or cut by the edge).
        cell->clearMask();
        cell->setGeometry(left, 0, right - left, 22);
        cell->setText(figureThatFits(m_footerTexts.value(c), right - left - FooterPadding, QFontMetrics(font)));
        cell->show();
        if (c < frozen)
            cell->raise();
    }
    m_footer->setFixedHeight(22);
}

void DataGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutFrozen();
    layoutFooter();
    widenToFiguresLater();
}

void DataGrid::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The view lays out its headers after this; place the footer then.
    QTimer::singleShot(0, this, [this] {
        syncFrozenColumns();
        layoutFooter();
    });
}

QString DataGrid::columnWidths() const
{
    QStringList parts;
    if (!model())
        return {};
    for (int c = 0; c < model()->columnCount(); ++c)
        parts << QString::number(m_view->columnWidth(c));
    return parts.join(',');
}

void DataGrid::setColumnWidths(const QString &widths)
{
    const QStringList parts = widths.split(',', Qt::SkipEmptyParts);
    for (int c = 0; c < parts.size(); ++c) {
        bool ok = false;
        int w = parts[c].toInt(&ok);
        if (ok && w > 0)
            m_view->setColumnWidth(c, w);
    }
    fitLabelRows(m_view);
    layoutFooter();
}


void DataGrid::watchSelection()
{
    if (QItemSelectionModel *sm = m_view->selectionModel())
        connect(sm, &QItemSelectionModel::selectionChanged, this, [this] {
            if (!m_selectingWhole)
                m_wholeGrid = false;
        });
}

void DataGrid::selectWholeGrid()
{
    if (!model())
        return;
    m_selectingWhole = true;
    m_view->selectAll();
    m_selectingWhole = false;
    m_wholeGrid = true;
}

QList<int> DataGrid::visibleColumns() const
{
    QList<int> columns;
    if (!model())
        return columns;
    QHeaderView *header = m_view->horizontalHeader();
    for (int visual = 0; visual < model()->columnCount(); ++visual) {
        const int c = header->logicalIndex(visual);
        if (c >= 0 && !m_view->isColumnHidden(c))
            columns << c;
    }
    return columns;
}

QString DataGrid::columnCaption(int column) const
{
    return model() ? model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
}

QString DataGrid::cellText(int row, int column) const
{
    const QModelIndex index = model()->index(row, column);
    const QString format = m_formats.value(column);
    if (!format.isEmpty())
        if (const std::optional<double> number = cellNumber(index))
            return formatNumber(*number, format);
    return index.data(Qt::DisplayRole).toString();
}

DataGrid::Selection DataGrid::selection() const
{
    Selection s;
    QItemSelectionModel *sm = m_view->selectionModel();
    if (!model())
        return s;
    const QItemSelection ranges = sm ? sm->selection() : QItemSelection();
    if (m_wholeGrid) {
        s.kind = Selected::All;
        s.columns = visibleColumns();
        return s;
    }
    if (ranges.isEmpty()) {
        s.current = m_view->currentIndex();
        return s;
    }
    // Selected columns and rows of the range, for the kind of grid.
    QSet<int> rowSet, columnSet;
    int top = INT_MAX, bottom = -1;
    for (const QItemSelectionRange &r : ranges) {
        for (int c = r.left(); c <= r.right(); ++c)
            columnSet.insert(c);
        top = std::min(top, r.top());
        bottom = std::max(bottom, r.bottom());
        if (m_kind == SelectionKind::Rows)
            for (int row = r.top(); row <= r.bottom(); ++row)
                rowSet.insert(row);
    }
    const QList<int> visible = visibleColumns();
    switch (m_kind) {
    case SelectionKind::All:
        s.kind = Selected::All;
        s.columns = visible;
        break;
    case SelectionKind::Rows:
        s.kind = Selected::Rows;
        s.rows = QList<int>(rowSet.begin(), rowSet.end());
        std::sort(s.rows.begin(), s.rows.end());
        s.columns = visible;
        break;
    case SelectionKind::Columns:
        s.kind = Selected::Columns;
        for (int c : visible)
            if (columnSet.contains(c))
                s.columns << c;
        break;
    case SelectionKind::Rectangle: {
        s.kind = Selected::Rectangle;
        s.top = top;
        s.bottom = bottom;
        // Every visible column between the left-most and right-most selected.
        int first = -1, last = -1;
        for (int i = 0; i < visible.size(); ++i)
            if (columnSet.contains(visible[i])) {
                if (first < 0)
                    first = i;
                last = i;
            }
        if (first >= 0)
            s.columns = visible.mid(first, last - first + 1);
        break;
    }
    }
    return s;
}

} // namespace ad::ui

#include "data_grid.moc"
