#include "app/stale_ledger_line.h"
#include "app/data_changed_line.h"

#include "app/shell.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace ad::app {

namespace {

const char *const kLineName = "staleLedgerLine";
const char *const kKeeperName = "staleLedgerLineKeeper";
const char *const kChangedName = "dataChangedLine";

struct Context {
    int opening = 0;
    bool warnedWhileOpening = false;
    bool pending = false;          // a warning waits for the window shown next
    QPointer<QWidget> lastInput;   // top-level window of the last click or key
    QPointer<QWidget> lastOpened;  // the window the opener showed last
    QPointer<QWidget> readingFor;  // the window reads are made for now
};

Context &context()
{
    static Context c;
    return c;
}

// A window that may show figures: not the workspace bar, not a message box.
bool figuresWindow(QWidget *w)
{
    return w && w->isWindow() && w != shell().workspaceBar && !qobject_cast<QMessageBox *>(w) &&
           !w->property(showsNoFiguresProperty).toBool();
}

// Keeps the line across the window's top and the window's own contents
// below it.
class LineKeeper : public QObject {
public:
    LineKeeper(QWidget *window, QLabel *line, int top = 0, const char *name = kKeeperName)
        : QObject(window), m_window(window), m_line(line), m_top(top)
    {
        setObjectName(name);
        m_margins = window->contentsMargins();
        window->installEventFilter(this);
        place();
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
        const int h = m_line->sizeHint().height();
        m_window->setContentsMargins(m_margins.left(), m_margins.top() + h, m_margins.right(), m_margins.bottom());
        m_line->setGeometry(0, m_top, m_window->width(), h);
        m_line->raise();
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show)
            place();
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QLabel *m_line;
    int m_top;
    QMargins m_margins;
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
protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
            if (o->isWidgetType()) {
                context().lastInput = static_cast<QWidget *>(o)->window();
            }
            break;
        case QEvent::Show:
            if (context().pending && o->isWidgetType() && figuresWindow(static_cast<QWidget *>(o))) {
                context().pending = false;
                showStaleLedgerLine(static_cast<QWidget *>(o));
            }
            break;
        default: break;
        }
        return false;
    }
};

void followInput()
{
    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    qApp->installEventFilter(new InputFollower);
}

} // namespace

QString staleLedgerLineText()
{
    return QStringLiteral("账簿未重新生成：显示的是上次分类帐处理的数字");
}

void markShowsNoFigures(QWidget *window)
{
    if (!window)
        return;
    window->setProperty(showsNoFiguresProperty, true);
    removeStaleLedgerLine(window);
}

ReadingFor::ReadingFor(QWidget *window) : m_previous(context().readingFor)
{
    followInput();
    context().readingFor = window ? window->window() : nullptr;
}

ReadingFor::~ReadingFor()
{
    context().readingFor = m_previous;
}

void showStaleLedgerLine(QWidget *window)
{
    if (!window)
        return;
    window = window->window();
    if (showsStaleLedgerLine(window) || !figuresWindow(window))
        return;
    auto *line = newLine(staleLedgerLineText(), window, kLineName);
    new LineKeeper(window, line);
    line->show();
}

void removeStaleLedgerLine(QWidget *window)
{
    if (!window)
        return;
    window = window->window();
    if (auto *line = window->findChild<QLabel *>(kLineName, Qt::FindDirectChildrenOnly)) {
        delete window->findChild<QObject *>(kKeeperName, Qt::FindDirectChildrenOnly);
        delete line;
    }
}

bool showsStaleLedgerLine(const QWidget *window)
{
    return window && window->window()->findChild<QLabel *>(kLineName, Qt::FindDirectChildrenOnly);
}

void showDataChangedLine(QWidget *window, const QString &text)
{
    if (!window)
        return;
    window = window->window();
    if (auto *line = window->findChild<QLabel *>(kChangedName, Qt::FindDirectChildrenOnly)) {
        line->setText(text);
        return;
    }
    const auto *stale = window->findChild<QLabel *>(kLineName, Qt::FindDirectChildrenOnly);
    auto *line = newLine(text, window, kChangedName);
    new LineKeeper(window, line, stale ? stale->geometry().bottom() + 1 : 0, "dataChangedLineKeeper");
    line->show();
}

QString dataChangedLineText(const QWidget *window)
{
    const auto *line = window ? window->window()->findChild<QLabel *>(kChangedName, Qt::FindDirectChildrenOnly) : nullptr;
    return line ? line->text() : QString();
}

OpeningToolWindow::OpeningToolWindow() : m_outer(context().opening == 0)
{
    followInput();
    if (m_outer)
        context().warnedWhileOpening = false;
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
    if (m_outer && context().warnedWhileOpening)
        showStaleLedgerLine(window);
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

void warnedWithoutWindow()
{
    followInput();
    context().pending = true;
    QTimer::singleShot(0, [] { context().pending = false; });
}

bool warnedThisTurn()
{
    return context().pending;
}

} // namespace staleline

} // namespace ad::app
