#include "testkit/cut_texts.h"

#include "platform/ui/data_grid.h"
#include "platform/ui/text_fit.h"
#include "platform/ui/whole_numbers.h"
#include "testkit/frame_wait.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>

namespace ad::testkit {

namespace {

int widest(const QFontMetrics &fm, const QString &text)
{
    int w = 0;
    for (const QString &line : text.split('\n'))
        w = qMax(w, fm.horizontalAdvance(line));
    return w;
}

QString plain(QString text)
{
    // "保存(&S)" shows "保存(S)"; "&&" shows "&".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove('&');
    text.replace(QChar(0x01), '&');
    return text;
}

QString name(const QWidget *w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

bool shown(const QWidget *w, const QWidget *window)
{
    return w->isVisibleTo(window) && w->width() > 0;
}

// The width the cell's delegate asks for its text, its icon and check box on
// one line: what resizeColumnToContents would give the column.
int cellNeed(const QTableView *view, const QModelIndex &index)
{
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.fontMetrics = view->fontMetrics();
    option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(16, 16);
    option.showDecorationSelected = false;
    return view->itemDelegateForIndex(index)->sizeHint(option, index).width();
}

// Whether another cell's span covers the cell.
bool covered(const QTableView *view, int row, int column)
{
    for (int c = 0; c < column; ++c)
        if (c + view->columnSpan(row, c) > column)
            return true;
    return false;
}

// Where a view's cells start to show: right of the frozen columns a grid
// shows beside or over its left edge, in the view's viewport coordinates.
int cellsEdge(const QTableView *view)
{
    const auto *grid = qobject_cast<const ui::DataGrid *>(view->parentWidget());
    const QTableView *frozen = grid && grid->view() == view ? grid->frozenView() : nullptr;
    if (!frozen || !frozen->isVisible())
        return 0;
    const QPoint right = frozen->mapTo(view->window(), QPoint(frozen->width(), 0));
    return qMax(0, view->viewport()->mapFrom(view->window(), right).x());
}

} // namespace

QList<CutText> cutTexts(QWidget *window)
{
    QList<CutText> cuts;
    const auto add = [&](const QString &where, const QWidget *w, const QString &text, int need, int room) {
        if (need > room)
            cuts.push_back({where + " " + name(w), text, need, room});
    };
    if (!window->windowTitle().isEmpty()) {
        add(QStringLiteral("title"), window, window->windowTitle(),
            ui::windowTitleWidth(window->windowTitle(), window->font()), managerFrame(window).width());
    }

    for (QLabel *l : window->findChildren<QLabel *>()) {
        if (!shown(l, window) || l->wordWrap() || l->text().isEmpty() || l->textFormat() == Qt::RichText ||
            Qt::mightBeRichText(l->text()))
            continue;
        add(QStringLiteral("label"), l, l->text(), widest(l->fontMetrics(), l->text()) + 2 * l->margin(),
            l->contentsRect().width());
    }
    for (QPushButton *b : window->findChildren<QPushButton *>()) {
        if (!shown(b, window) || b->text().isEmpty())
            continue;
        const QString text = plain(b->text());
        // The bevel's frame on either side.
        const int frame = 2 * (b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b) + 1);
        add(QStringLiteral("button"), b, text, b->fontMetrics().horizontalAdvance(text) + frame, b->width());
    }
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (!shown(b, window) || b->text().isEmpty() || !(qobject_cast<QCheckBox *>(b) || qobject_cast<QRadioButton *>(b)))
            continue;
        const QString text = plain(b->text());
        const int indicator = b->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, b) +
                              b->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, b);
        add(QStringLiteral("check"), b, text, b->fontMetrics().horizontalAdvance(text) + indicator, b->width());
    }
    // A name shown in a read-only field: the field scrolls to its end and
    // shows "te格式" for "标准SQLite格式".
    for (QLineEdit *e : window->findChildren<QLineEdit *>()) {
        if (!shown(e, window) || !e->isReadOnly() || e->text().isEmpty() || e->echoMode() != QLineEdit::Normal)
            continue;
        // The frame and the field's margin of two pixels on either side.
        const int frame = 2 * e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e) + 4;
        add(QStringLiteral("field"), e, e->text(), e->fontMetrics().horizontalAdvance(e->text()) + frame,
            e->contentsRect().width());
    }
    // Buttons and labels the window's edge cuts.
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!shown(w, window) || !(qobject_cast<QAbstractButton *>(w) || qobject_cast<QLabel *>(w)))
            continue;
        const QWidget *parent = w->parentWidget();
        const auto *button = qobject_cast<QAbstractButton *>(w);
        const QString text = button ? button->text() : static_cast<QLabel *>(w)->text();
        if (!parent || text.isEmpty())
            continue;
        // Inside a scrolled area the part out of view scrolls into view.
        bool scrolled = false;
        for (const QWidget *p = parent; p && p != window && !scrolled; p = p->parentWidget())
            scrolled = p->inherits("QAbstractScrollArea") || p->inherits("QToolBar") || p->inherits("QMenu");
        if (scrolled)
            continue;
        const int right = w->mapTo(window, QPoint(w->width(), 0)).x();
        add(QStringLiteral("past the window's edge"), w, plain(text), right, window->width());
    }
    for (QGroupBox *g : window->findChildren<QGroupBox *>()) {
        if (!shown(g, window) || g->title().isEmpty())
            continue;
        QFont bold = g->font();
        bold.setBold(true);
        add(QStringLiteral("group"), g, g->title(), QFontMetrics(bold).horizontalAdvance(plain(g->title())) + 16,
            g->width());
    }
    for (QHeaderView *h : window->findChildren<QHeaderView *>()) {
        if (!shown(h, window) || h->orientation() != Qt::Horizontal || !h->model())
            continue;
        for (int s = 0; s < h->count(); ++s) {
            if (h->isSectionHidden(s) || h->sectionSize(s) == 0)
                continue;
            const QString title = h->model()->headerData(s, Qt::Horizontal).toString();
            // Two-level titles ("名称|借方") show each part on its own band.
            const QString lower = title.section('|', -1);
            add(QStringLiteral("grid title"), h, title,
                widest(h->fontMetrics(), lower) + 8, h->sectionSize(s));
        }
    }
    for (ui::DataGrid *g : window->findChildren<ui::DataGrid *>()) {
        if (!shown(g, window) || !g->footerVisible() || !g->model())
            continue;
        for (int c : g->visibleColumns()) {
            const QString footer = g->footerText(c);
            if (footer.isEmpty())
                continue;
            QFont font = g->view()->font();
            font.setBold(g->footerBold());
            add(QStringLiteral("footer"), g, footer, QFontMetrics(font).horizontalAdvance(footer) + 6,
                g->columnWidth(c));
        }
    }
    // The rows in view of each grid: a cell's text shows whole unless its
    // column elides by design (the view says so through a property listing
    // those columns).
    for (QTableView *v : window->findChildren<QTableView *>()) {
        QAbstractItemModel *m = v->model();
        if (!shown(v, window) || !m || m->rowCount() == 0)
            continue;
        QSet<int> eliding;
        for (const QVariant &c : v->property("elidedColumns").toList())
            eliding.insert(c.toInt());
        const int first = qMax(0, v->rowAt(0));
        int last = v->rowAt(v->viewport()->height() - 1);
        if (last < 0)
            last = m->rowCount() - 1;
        const int grid = v->showGrid() ? 1 : 0;
        const int edge = cellsEdge(v);
        for (int r = first; r <= last; ++r) {
            if (v->isRowHidden(r))
                continue;
            for (int c = 0; c < m->columnCount(); ++c) {
                if (v->isColumnHidden(c) || v->columnWidth(c) == 0 || eliding.contains(c) || covered(v, r, c))
                    continue;
                const QModelIndex index = m->index(r, c);
                if (v->isPersistentEditorOpen(index) || v->indexWidget(index))
                    continue;
                const QString text = index.data(Qt::DisplayRole).toString();
                if (text.isEmpty())
                    continue;
                int room = 0;
                for (int k = c; k < c + qMax(1, v->columnSpan(r, c)) && k < m->columnCount(); ++k)
                    room += v->isColumnHidden(k) ? 0 : v->columnWidth(k);
                add(QStringLiteral("cell %1,%2").arg(r).arg(c), v, text, cellNeed(v, index), room - grid);
                // A figure scrolled partly past the left edge of the cells
                // (under frozen columns or beside the row numbers) shows its
                // last digits as another figure.
                const int left = v->columnViewportPosition(c);
                if (left < edge && left + room > edge && ui::isFigure(text))
                    add(QStringLiteral("cell %1,%2 under the left edge").arg(r).arg(c), v, text, room,
                        left + room - edge);
            }
        }
    }
    return cuts;
}

QString describe(const QList<CutText> &cuts)
{
    QStringList lines;
    for (const CutText &c : cuts)
        lines << QStringLiteral("%1 “%2”: needs %3 px, has %4").arg(c.where, c.text).arg(c.need).arg(c.room);
    return lines.join('\n');
}

} // namespace ad::testkit
