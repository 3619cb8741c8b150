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

// Puts the line on `window`'s top-level window; it stays until the window
// closes or reads a current ledger again. Nothing for a null window.
void showStaleLedgerLine(QWidget *window);
void removeStaleLedgerLine(QWidget *window);
bool showsStaleLedgerLine(const QWidget *window);

// A window that shows no figures of the books (a flow or job window, a
// window of buttons) never carries the line, whatever is read while the user
// works in it.
void markShowsNoFigures(QWidget *window);
// The property a window of the platform layer sets for the same.
inline constexpr const char *showsNoFiguresProperty = "showsNoFigures";

// Reads made while it lives show their figures in `window`: a window that
// reads before it is shown, or whose reads are not started by a click in it.
class ReadingFor {
public:
    explicit ReadingFor(QWidget *window);
    ~ReadingFor();
    ReadingFor(const ReadingFor &) = delete;
    ReadingFor &operator=(const ReadingFor &) = delete;

private:
    QPointer<QWidget> m_previous;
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
// The window a read on the window thread shows its figures in: the window
// the user last worked in, else the active one, else the last one the
// opener showed; null when none is a tool window.
QWidget *readingWindow();
// The window the user last worked in, which reads anew what it shows.
QWidget *refreshingWindow();
// A warning without a window: the next window shown before control returns
// to the event loop gets the line.
void warnedWithoutWindow();
// Such a warning was given and control has not yet gone back to the event
// loop: the reads that follow are the ones the user was warned of.
bool warnedThisTurn();
} // namespace staleline

} // namespace ad::app
