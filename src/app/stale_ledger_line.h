#pragma once
// The line a window keeps at its top while it shows figures of a ledger that
// is older than the vouchers: "账簿未重新生成：显示的是上次分类帐处理的数字".
// The gate decides which window the figures it hands out go to (the window
// the tool opener is creating, the window the user works in); the window
// itself needs no code of its own.

#include <QPointer>
#include <QString>
#include <QWidget>

namespace ad::app {

QString staleLedgerLineText();
// The line while the last ledger run did not end: the figures mix that run's
// tables with the last complete run's.
QString unfinishedLedgerLineText();

// Puts the line on `window`'s own window (its top-level window, or the result
// window in the result frame that holds it); it stays until the window
// closes or reads a current ledger again. Nothing for a null window. With a
// text, a line already shown takes it.
void showStaleLedgerLine(QWidget *window);
void showStaleLedgerLine(QWidget *window, const QString &text);
void removeStaleLedgerLine(QWidget *window);
bool showsStaleLedgerLine(const QWidget *window);
// The text of the line `window` shows; empty when it shows none.
QString staleLedgerLineShown(const QWidget *window);

// A part of a window whose parts are read at different times (a tab of
// 查账, one of two linked grids): it carries its own lines and knows the
// books it was read at; a read for it clears its lines alone. Asked of the
// window, the lines are those of the part in view.
void markBooksPart(QWidget *part);

// A window that shows no figures of the books (a flow or job window, a
// window of buttons) never carries the line, whatever is read while the user
// works in it.
void markShowsNoFigures(QWidget *window);
// The property a window of the platform layer sets for the same.
inline constexpr const char *showsNoFiguresProperty = "showsNoFigures";

// One read of `window`: the figures it shows afterwards are those read while
// this lives. The gate warns at most once in it, and only when the window was
// not yet warned of the books as they are; the window keeps the line when the
// read passed an older ledger and loses it when it read none (a read of the
// converted tables only, or of a current ledger). Reads before the window is
// shown, or not started by a click in it, name their window this way too.
class ReadingFor {
public:
    explicit ReadingFor(QWidget *window);
    ~ReadingFor();
    ReadingFor(const ReadingFor &) = delete;
    ReadingFor &operator=(const ReadingFor &) = delete;

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_previous;
    bool m_previousStale;
};

// The tool-window opener's part: a warning the gate gives while the opener
// creates a window belongs to that window.
class OpeningToolWindow {
public:
    OpeningToolWindow();
    ~OpeningToolWindow();
    OpeningToolWindow(const OpeningToolWindow &) = delete;
    OpeningToolWindow &operator=(const OpeningToolWindow &) = delete;
    // The window was made: it shows the line when the gate warned meanwhile.
    void made(QWidget *window);

private:
    bool m_outer;
};

namespace staleline {
// The gate's side. True while the opener creates a window.
bool opening();
// Whether the gate warned for the window being created, and notes that it did.
bool warnedWhileOpening();
void noteWarnedWhileOpening();
// A read of an older ledger for the window being created: the window shows
// the line with `text` once made, warned of the books `books`.
void noteOpeningRead(const QString &text, const QString &books);
// Whether `window` was warned of the books `books` (the gate's key of the
// vouchers' generation and the ledger run's state), and notes that it was.
bool warned(const QWidget *window, const QString &books);
// Whether `window` is a part of a window (see markBooksPart).
bool isPart(const QWidget *window);
void noteWarned(QWidget *window, const QString &books);
// `window` shows figures of an older ledger: the line with `text`, kept past
// the end of the read it belongs to.
void noteStaleRead(QWidget *window, const QString &text);
// True inside a ReadingFor.
bool reading();
// `window` now shows no older ledger's figures: the gate's line goes; a line
// with other words (another notice of the window's) stays.
void noteCurrentRead(QWidget *window);
// `grid` read its rows anew from the start of a whole, current ledger: the
// line goes from the part or window that holds it, and from its window once
// no part of that window keeps one.
void noteWholeReread(QWidget *grid);
// The window a read on the window thread shows its figures in: the window
// the user last worked in, else the active one, else the last one the
// opener showed; null when none is a tool window.
QWidget *readingWindow();
// The window the user last worked in, which reads anew what it shows.
QWidget *refreshingWindow();
// A warning without a window: the next window shown before control returns
// to the event loop gets the line (with `text`, else the usual one), warned
// of the books `books`.
void warnedWithoutWindow(const QString &text = {}, const QString &books = {});
// Such a warning was given and control has not yet gone back to the event
// loop: the reads that follow are the ones the user was warned of.
bool warnedThisTurn();
} // namespace staleline

} // namespace ad::app
