#include "app/stale_ledger_line.h"
#include "app/data_changed_line.h"

#include "app/shell.h"
#include "platform/db/table_watch.h"

#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace ad::app {

namespace {

const char *const kLineName = "staleLedgerLine";
const char *const kKeeperName = "windowLineKeeper";
const char *const kWarnedProperty = "staleLedgerWarnedFor";
const char *const kChangedName = "dataChangedLine";
// What a grid of the window says of the data under it.
const char *const kGridNoticeProperty = "dataChangedNotice";
const char *const kPartProperty = "booksPart";

struct Context {
    int opening = 0;
    bool warnedWhileOpening = false;
    bool pending = false;          // a warning waits for the window shown next
    QString pendingText;           // the line it gets
    QString pendingBooks;          // the books it was warned of
    QPointer<QWidget> lastInput;   // top-level window of the last click or key
    QPointer<QWidget> lastOpened;  // the window the opener showed last
    QPointer<QWidget> readingFor;  // the window reads are made for now
    bool readStale = false;        // the read for it passed an older ledger
    bool openingLine = false;      // the window being made shows the line
    QString openingText;           // the line of the window being made
    QString openingBooks;          // the books it was warned of
};

Context &context()
{
    static Context c;
    return c;
}

// The window of `w` that shows figures by itself: the part of a window that
// holds it, its top-level window, or the result window inside the result
// frame that holds it.
QWidget *figuresHost(const QWidget *w)
{
    if (!w)
        return nullptr;
    if (auto *sub = qobject_cast<const QMdiSubWindow *>(w); sub && sub->widget())
        return sub->widget();
    for (const QWidget *p = w; p && !p->isWindow(); p = p->parentWidget()) {
        if (p->property(kPartProperty).toBool())
            return const_cast<QWidget *>(p);
        if (auto *sub = qobject_cast<const QMdiSubWindow *>(p->parentWidget()))
            return sub->widget();
    }
    return w->window();
}

bool isPart(const QWidget *w)
{
    return w && !w->isWindow() && w->property(kPartProperty).toBool();
}

bool isHost(const QWidget *w)
{
    return w && (w->isWindow() || isPart(w) || qobject_cast<const QMdiSubWindow *>(w->parentWidget()));
}

// The window that holds a part (itself for a window).
QWidget *partsWindow(const QWidget *w)
{
    if (!isPart(w))
        return const_cast<QWidget *>(w);
    const QWidget *p = w->parentWidget();
    return p ? figuresHost(p) : const_cast<QWidget *>(w);
}

// The line `name` a host shows: its own, else that of its first part in
// view (the tab shown, one of its linked grids).
QLabel *lineShown(const QWidget *w, const char *name)
{
    if (!w)
        return nullptr;
    const QWidget *host = figuresHost(w);
    if (auto *own = host->findChild<QLabel *>(name, Qt::FindDirectChildrenOnly))
        return own;
    for (QWidget *part : host->findChildren<QWidget *>()) {
        if (!isPart(part) || !part->isVisibleTo(host) || figuresHost(part->parentWidget()) != host)
            continue;
        if (auto *line = part->findChild<QLabel *>(name, Qt::FindDirectChildrenOnly))
            return line;
    }
    return nullptr;
}

// A window that may show figures: not the workspace bar, not a message box.
bool figuresWindow(QWidget *w)
{
    return w && isHost(w) && w != shell().workspaceBar && !qobject_cast<QMessageBox *>(w) &&
           !w->property(showsNoFiguresProperty).toBool();
}

// Keeps the window's lines across its top, the stale-ledger line first, and
// the window's own contents below them: one keeper for all of a window's
// lines, which sets a geometry or the margins only when they differ, so
// placing never asks for another placement.
class LineKeeper : public QObject {
public:
    static LineKeeper *of(QWidget *window)
    {
        if (auto *keeper = window->findChild<QObject *>(kKeeperName, Qt::FindDirectChildrenOnly))
            return static_cast<LineKeeper *>(keeper);
        return new LineKeeper(window);
    }
    ~LineKeeper() override
    {
        if (m_window) {
            m_window->removeEventFilter(this);
            m_window->setContentsMargins(m_margins);
        }
    }
    void place()
    {
        if (m_placing || !m_window)
            return;
        m_placing = true;
        // A box's lines go under its caption, which stays in sight.
        int top = qobject_cast<QGroupBox *>(m_window.data()) ? m_margins.top() : 0;
        const int first = top;
        for (const char *name : {kLineName, kChangedName}) {
            auto *line = m_window->findChild<QLabel *>(name, Qt::FindDirectChildrenOnly);
            if (!line)
                continue;
            const QRect at(0, top, m_window->width(), line->sizeHint().height());
            if (line->geometry() != at)
                line->setGeometry(at);
            line->raise();
            top += at.height();
        }
        const QMargins want(m_margins.left(), m_margins.top() + top - first, m_margins.right(), m_margins.bottom());
        if (m_window->contentsMargins() != want)
            m_window->setContentsMargins(want);
        m_placing = false;
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show)
            place();
        return false;
    }

private:
    explicit LineKeeper(QWidget *window) : QObject(window), m_window(window), m_margins(window->contentsMargins())
    {
        setObjectName(kKeeperName);
        window->installEventFilter(this);
    }

    QPointer<QWidget> m_window;
    QMargins m_margins;
    bool m_placing = false;
};

QLabel *newLine(const QString &text, QWidget *window, const char *name)
{
    auto *line = new QLabel(text, window);
    line->setObjectName(name);
    line->setStyleSheet(QStringLiteral("QLabel { background: #fff3a0; color: #5a4500; padding: 3px 6px; }"));
    return line;
}

// Follows the user's clicks and keys and the windows shown after a warning
// that named none.
class InputFollower : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
            if (o->isWidgetType()) {
                // A menu or a message box works for the window under it.
                QWidget *w = figuresHost(static_cast<QWidget *>(o));
                if (w->windowType() != Qt::Popup && !qobject_cast<QMessageBox *>(w))
                    context().lastInput = w;
            }
            break;
        case QEvent::Show:
            if (context().pending && o->isWidgetType() && figuresWindow(static_cast<QWidget *>(o)) &&
                !isPart(static_cast<QWidget *>(o))) {
                context().pending = false;
                showStaleLedgerLine(static_cast<QWidget *>(o), context().pendingText);
                if (!context().pendingBooks.isEmpty())
                    staleline::noteWarned(static_cast<QWidget *>(o), context().pendingBooks);
            }
            break;
        default: break;
        }
        return false;
    }
};

void followInput()
{
    // The application owns the filter and frees it as it ends.
    static QPointer<InputFollower> follower;
    if (follower || !qApp)
        return;
    follower = new InputFollower(qApp);
    qApp->installEventFilter(follower);
}

} // namespace

QString staleLedgerLineText()
{
    return QStringLiteral("账簿未重新生成：显示的是上次分类帐处理的数字");
}

QString unfinishedLedgerLineText()
{
    return QStringLiteral("分类帐处理没有完成：显示的数字有的是未完成那次处理的结果，有的是上次完整处理的结果");
}

void markShowsNoFigures(QWidget *window)
{
    if (!window)
        return;
    window->setProperty(showsNoFiguresProperty, true);
    removeStaleLedgerLine(window);
}

ReadingFor::ReadingFor(QWidget *window)
    : m_window(figuresHost(window)), m_previous(context().readingFor),
      m_previousStale(context().readStale)
{
    followInput();
    Context &c = context();
    c.readingFor = m_window;
    // A read inside a read of the same window is part of it.
    if (m_previous != m_window)
        c.readStale = false;
}

ReadingFor::~ReadingFor()
{
    Context &c = context();
    if (m_previous == m_window) {
        c.readingFor = m_previous;
        return;
    }
    if (m_window && !c.readStale)
        staleline::noteCurrentRead(m_window);
    c.readingFor = m_previous;
    c.readStale = m_previousStale;
}

void showStaleLedgerLine(QWidget *window)
{
    showStaleLedgerLine(window, staleLedgerLineText());
}

void showStaleLedgerLine(QWidget *window, const QString &text)
{
    if (!window)
        return;
    window = figuresHost(window);
    if (auto *shown = window->findChild<QLabel *>(kLineName, Qt::FindDirectChildrenOnly)) {
        if (shown->text() != text) {
            shown->setText(text);
            LineKeeper::of(window)->place();
        }
        return;
    }
    if (!figuresWindow(window))
        return;
    auto *line = newLine(text, window, kLineName);
    line->show();
    LineKeeper::of(window)->place();
}

void removeStaleLedgerLine(QWidget *window)
{
    if (!window)
        return;
    window = figuresHost(window);
    if (auto *line = window->findChild<QLabel *>(kLineName, Qt::FindDirectChildrenOnly)) {
        // Freed later: a grid's signal may take the line away while its
        // window's widgets are being walked.
        line->setObjectName(QString());
        line->hide();
        line->deleteLater();
        LineKeeper::of(window)->place();
    }
}

bool showsStaleLedgerLine(const QWidget *window)
{
    return lineShown(window, kLineName);
}

QString staleLedgerLineShown(const QWidget *window)
{
    const QLabel *line = lineShown(window, kLineName);
    return line ? line->text() : QString();
}

void markBooksPart(QWidget *part)
{
    if (part)
        part->setProperty(kPartProperty, true);
}

void showDataChangedLine(QWidget *grid, const QString &text)
{
    if (!grid)
        return;
    grid->setProperty(kGridNoticeProperty, text);
    QWidget *window = figuresHost(grid);
    // The window says what one of its grids did; with none to say, no line.
    QString said = window->property(kGridNoticeProperty).toString();
    for (const QWidget *w : window->findChildren<QWidget *>())
        if (said.isEmpty() && figuresHost(w) == window)
            said = w->property(kGridNoticeProperty).toString();
    auto *line = window->findChild<QLabel *>(kChangedName, Qt::FindDirectChildrenOnly);
    if (said.isEmpty()) {
        if (line) {
            delete line;
            LineKeeper::of(window)->place();
        }
        return;
    }
    if (line && line->text() == said)
        return;
    if (line) {
        line->setText(said);
    } else {
        line = newLine(said, window, kChangedName);
        line->show();
    }
    LineKeeper::of(window)->place();
}

void watchRunSources(QWidget *shownIn, db::Database &db, const QStringList &tables)
{
    if (!shownIn)
        return;
    static const char *const kRunWatch = "runSourcesWatch";
    auto *watch = shownIn->findChild<db::TableWatch *>(kRunWatch, Qt::FindDirectChildrenOnly);
    // A run that read no table: nothing to watch, and no notice of before.
    if (tables.isEmpty()) {
        if (watch)
            watch->stop();
        return;
    }
    if (!watch) {
        watch = new db::TableWatch(shownIn);
        watch->setObjectName(kRunWatch);
        QObject::connect(watch, &db::TableWatch::booksChanged, shownIn,
                         [shownIn](const QString &notice) { showDataChangedLine(shownIn, notice); });
    }
    watch->read(db, tables);
}

QString dataChangedLineText(const QWidget *window)
{
    const QLabel *line = lineShown(window, kChangedName);
    return line ? line->text() : QString();
}

OpeningToolWindow::OpeningToolWindow() : m_outer(context().opening == 0)
{
    followInput();
    if (m_outer) {
        context().warnedWhileOpening = false;
        context().openingLine = false;
        context().openingText.clear();
        context().openingBooks.clear();
    }
    ++context().opening;
}

OpeningToolWindow::~OpeningToolWindow()
{
    --context().opening;
}

void OpeningToolWindow::made(QWidget *window)
{
    if (!window)
        return;
    context().lastOpened = window;
    Context &c = context();
    if (!m_outer || !c.openingLine)
        return;
    showStaleLedgerLine(window, c.openingText.isEmpty() ? staleLedgerLineText() : c.openingText);
    if (!c.openingBooks.isEmpty())
        staleline::noteWarned(window, c.openingBooks);
}

namespace staleline {

bool opening()
{
    return context().opening > 0;
}

bool warnedWhileOpening()
{
    return context().warnedWhileOpening;
}

void noteWarnedWhileOpening()
{
    context().warnedWhileOpening = true;
}

void noteOpeningRead(const QString &text, const QString &books)
{
    context().openingLine = true;
    context().openingText = text;
    context().openingBooks = books;
}

bool warned(const QWidget *window, const QString &books)
{
    if (!window)
        return false;
    QWidget *host = figuresHost(window);
    return host->property(kWarnedProperty).toString() == books ||
           partsWindow(host)->property(kWarnedProperty).toString() == books;
}

void noteWarned(QWidget *window, const QString &books)
{
    if (!window)
        return;
    // The box is said once for the window; each part keeps its own line.
    QWidget *host = figuresHost(window);
    host->setProperty(kWarnedProperty, books);
    partsWindow(host)->setProperty(kWarnedProperty, books);
}

bool isPart(const QWidget *window)
{
    return window && ad::app::isPart(figuresHost(window));
}

void noteStaleRead(QWidget *window, const QString &text)
{
    if (!window)
        return;
    window = figuresHost(window);
    showStaleLedgerLine(window, text);
    if (window == context().readingFor)
        context().readStale = true;
}

bool reading()
{
    return context().readingFor != nullptr;
}

void noteCurrentRead(QWidget *window)
{
    // Only the host's own line: the parts of a window keep theirs.
    const QLabel *own = window ? figuresHost(window)->findChild<QLabel *>(kLineName, Qt::FindDirectChildrenOnly) : nullptr;
    const QString shown = own ? own->text() : QString();
    if (shown == staleLedgerLineText() || shown == unfinishedLedgerLineText())
        removeStaleLedgerLine(window);
}

void noteWholeReread(QWidget *grid)
{
    if (!grid)
        return;
    QWidget *host = figuresHost(grid);
    noteCurrentRead(host);
    QWidget *window = partsWindow(host);
    if (window == host)
        return;
    for (QWidget *part : window->findChildren<QWidget *>())
        if (ad::app::isPart(part) && part->findChild<QLabel *>(kLineName, Qt::FindDirectChildrenOnly))
            return;
    noteCurrentRead(window);
}

QWidget *readingWindow()
{
    followInput();
    Context &c = context();
    if (c.readingFor)
        return figuresWindow(c.readingFor) ? c.readingFor.data() : nullptr;
    for (QWidget *w : {c.lastInput.data(), QApplication::activeWindow(), c.lastOpened.data()})
        if (figuresWindow(w) && w->isVisible())
            return w;
    return nullptr;
}

QWidget *refreshingWindow()
{
    QWidget *w = context().readingFor ? context().readingFor : context().lastInput;
    return figuresWindow(w) ? w : nullptr;
}

void warnedWithoutWindow(const QString &text, const QString &books)
{
    followInput();
    context().pendingText = text.isEmpty() ? staleLedgerLineText() : text;
    context().pendingBooks = books;
    context().pending = true;
    QTimer::singleShot(0, [] { context().pending = false; });
}

bool warnedThisTurn()
{
    return context().pending;
}

} // namespace staleline

} // namespace ad::app
