#include "platform/ui/text_fit.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <QTimer>

namespace ad::ui {

namespace {

// Room beside a header title: the section's padding and borders and the
// sort indicator.
constexpr int HeaderPadding = 14;
// Room beside a window title: the icon, three buttons and the margins that
// common window-manager themes draw.
constexpr int TitleBarChrome = 120;

class TextFitter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::Show && e->type() != QEvent::WindowTitleChange)
            return false;
        if (auto *header = qobject_cast<QHeaderView *>(o)) {
            if (e->type() == QEvent::Show && header->orientation() == Qt::Horizontal)
                follow(header);
        } else if (auto *w = qobject_cast<QWidget *>(o); w && w->isWindow() && w->windowType() == Qt::Dialog
                                                          && (e->type() == QEvent::Show || w->isVisible())) {
            // After the dialog's own show handling, which may fix its size.
            QPointer<QWidget> guarded(w);
            fitWindowTitle(w);
            QTimer::singleShot(0, w, [guarded] { fitWindowTitle(guarded); });
        }
        return false;
    }

private:
    void follow(QHeaderView *header)
    {
        fitHeaderTitles(header);
        if (header->property("_ad_titles_followed").toBool())
            return;
        header->setProperty("_ad_titles_followed", true);
        QPointer<QHeaderView> h(header);
        const auto later = [h] {
            QTimer::singleShot(0, h, [h] {
                if (h)
                    fitHeaderTitles(h);
            });
        };
        connect(header, &QHeaderView::sectionCountChanged, header, later);
        if (QAbstractItemModel *m = header->model()) {
            connect(m, &QAbstractItemModel::modelReset, header, later);
            connect(m, &QAbstractItemModel::headerDataChanged, header, later);
        }
    }
};

// Greys a menu's title while the menu holds no item.
class EmptyMenuGreyer : public QObject {
public:
    using QObject::QObject;
    static void follow(QMenu *menu)
    {
        auto *greyer = new EmptyMenuGreyer(menu);
        menu->installEventFilter(greyer);
        update(menu);
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::ActionAdded || e->type() == QEvent::ActionRemoved || e->type() == QEvent::ActionChanged)
            // After the change: ActionRemoved comes while the item is still listed.
            QTimer::singleShot(0, this, [menu = static_cast<QMenu *>(o)] { update(menu); });
        return false;
    }

private:
    static void update(QMenu *menu)
    {
        bool any = false;
        for (const QAction *a : menu->actions())
            any |= a->isVisible() && !a->isSeparator();
        menu->menuAction()->setEnabled(any);
    }
};

} // namespace

void greyWhileEmpty(QMenu *menu)
{
    if (menu)
        EmptyMenuGreyer::follow(menu);
}

int headerTitleWidth(const QHeaderView *header, int section)
{
    const QAbstractItemModel *m = header->model();
    if (!m)
        return 0;
    const QString title = m->headerData(section, header->orientation(), Qt::DisplayRole).toString();
    if (title.isEmpty())
        return 0;
    int widest = 0;
    for (const QString &line : title.split('\n'))
        widest = qMax(widest, QFontMetrics(header->font()).horizontalAdvance(line));
    return widest + HeaderPadding;
}

void fitHeaderTitles(QHeaderView *header)
{
    if (!header || !header->model())
        return;
    for (int s = 0; s < header->count(); ++s) {
        if (header->isSectionHidden(s))
            continue;
        // A column the program made narrow on purpose (a tick or a marker)
        // keeps its width only when its title is as short as that.
        const int need = headerTitleWidth(header, s);
        if (header->sectionSize(s) < need && header->sectionResizeMode(s) != QHeaderView::Stretch)
            header->resizeSection(s, need);
    }
}

int windowTitleWidth(const QString &title, const QFont &font)
{
    // The desktop shows the program's name after the title, as Qt sets it.
    const QString program = QGuiApplication::applicationDisplayName();
    const QString shown =
        program.isEmpty() || title.endsWith(program) ? title : title + QStringLiteral(" \u2014 ") + program;
    QFont bold(font);
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(shown) + TitleBarChrome;
}

void fitWindowTitle(QWidget *window)
{
    if (!window || window->windowTitle().isEmpty())
        return;
    const int need = windowTitleWidth(window->windowTitle(), window->font());
    if (window->width() >= need)
        return;
    if (window->minimumWidth() == window->maximumWidth())
        window->setFixedWidth(need);  // message boxes fix their size
    else if (window->minimumWidth() < need && window->maximumWidth() >= need)
        window->setMinimumWidth(need);
    if (window->width() < need)
        window->resize(need, window->height());
}

void fitLabelRows(QTableView *view)
{
    QAbstractItemModel *m = view ? view->model() : nullptr;
    if (!m || m->columnCount() < 2)
        return;
    view->clearSpans();
    // Summary lines are few and sit at the ends; a lazy model's loaded rows
    // are looked at, never the whole table.
    fitLabelRows(view, 0, LabelRowsLookedAt);
}

void fitLabelRows(QTableView *view, int first, int end)
{
    QAbstractItemModel *m = view ? view->model() : nullptr;
    if (!m)
        return;
    const int columns = m->columnCount();
    const int rows = qMin(m->rowCount(), qMin(end, LabelRowsLookedAt));
    if (columns < 2)
        return;
    const QFontMetrics fm(view->font());
    for (int r = qMax(0, first); r < rows; ++r) {
        int labelColumn = -1;
        QString label;
        bool single = true;
        for (int c = 0; c < columns && single; ++c) {
            const QVariant v = m->data(m->index(r, c), Qt::DisplayRole);
            if (v.isNull() || v.toString().isEmpty())
                continue;
            if (labelColumn >= 0 || v.typeId() != QMetaType::QString)
                single = false;
            labelColumn = c;
            label = v.toString();
        }
        if (!single || labelColumn < 0)
            continue;
        // Cells a user types into are never covered.
        bool editable = false;
        for (int c = labelColumn; c < columns && !editable; ++c)
            editable = m->flags(m->index(r, c)).testFlag(Qt::ItemIsEditable);
        if (editable)
            continue;
        const int need = fm.horizontalAdvance(label) + 12;
        int room = 0;
        for (int c = labelColumn; c < columns; ++c)
            room += view->columnWidth(c);
        if (room >= need && labelColumn < columns - 1) {
            view->setSpan(r, labelColumn, 1, columns - labelColumn);
        } else if (room < need) {
            if (labelColumn < columns - 1)
                view->setSpan(r, labelColumn, 1, columns - labelColumn);
            view->setColumnWidth(columns - 1, view->columnWidth(columns - 1) + need - room);
        }
    }
}

void keepTextsWhole()
{
    static QPointer<TextFitter> fitter;
    if (fitter || !qApp)
        return;
    fitter = new TextFitter(qApp);
    qApp->installEventFilter(fitter);
}

} // namespace ad::ui
