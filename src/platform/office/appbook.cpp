/*
 * Keeps the list of open workbooks, each with an optional paper window, and tracks which one is
 * active. Books from open, add and reload enter through adopt, which appends, announces and
 * activates them; close takes single books out again. A window exists only once it has been shown,
 * so its pointer is tested before it is called. The active workbook is a guarded pointer that
 * empties when its book is destroyed, and close relies on that. Closing with the program takes two
 * steps: askBeforeClosing gathers answers, then keepAnswered saves the chosen books.
 */
#include "platform/office/appbook.h"

#include "platform/ui/dialogs.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>

namespace ad::office {

Appbook::Appbook(QObject *parent) : QObject(parent) {}

Appbook::~Appbook()
{
    // Unsaved changes are not written behind the auditor's back.
    for (auto &e : m_books)
        if (e->window) {
            // Closing windows send activation changes of their own.
            e->window->removeEventFilter(this);
            e->window->m_closingByOwner = true;
            e->window->close();
            // The window was built on the workbook's pointer, so it goes before m_books.clear()
            // frees the workbook.
            delete e->window.data();
        }
    m_books.clear();
}

// Compares addresses only and never reads through book, so a pointer that is not in the list gives
// nullptr. activate, save, close and reload rely on this before they touch the book.
Appbook::Entry *Appbook::entry(const Workbook *book) const
{
    for (const auto &e : m_books)
        if (e->book.get() == book)
            return e.get();
    return nullptr;
}

Workbook *Appbook::item(int position) const
{
    // With three books open, position 3 reads index 2, while 0 and 4 give nullptr.
    if (position < 1 || position > count())
        return nullptr;
    return m_books[size_t(position - 1)]->book.get();
}

int Appbook::position(const Workbook *book) const
{
    for (int i = 0; i < count(); ++i)
        if (m_books[size_t(i)]->book.get() == book)
            return i + 1;
    return -1;
}

int Appbook::findByPath(const QString &path) const
{
    QString want = QFileInfo(path).absoluteFilePath();
    for (int i = 0; i < count(); ++i)
        if (QFileInfo(m_books[size_t(i)]->book->path()).absoluteFilePath() == want)
            return i + 1;
    return -1;
}

int Appbook::findByTitle(const QString &title) const
{
    QString want = title.toUpper();
    for (int i = 0; i < count(); ++i)
        if (m_books[size_t(i)]->book->title().toUpper() == want)
            return i + 1;
    return -1;
}

int Appbook::adopt(std::unique_ptr<Workbook> book, bool readOnly)
{
    auto e = std::make_unique<Entry>();
    e->book = std::move(book);
    e->readOnly = readOnly;
    Workbook *wb = e->book.get();
    m_books.push_back(std::move(e));
    if (m_visible)
        showWindow(*m_books.back());
    // The book is in the list, and has its window if the application is visible, before the signal
    // goes out, so slots can look it up. workbookOpened comes before activeWorkbookChanged.
    emit workbookOpened(wb);
    activate(wb);
    return count();
}

namespace {

// Opens the workbook and reads all of it; running out of memory is an
// OfficeError naming the file, like any other failure to read it.
std::unique_ptr<Workbook> readFully(const QString &path)
{
    return readingFile(path, [&path] {
        auto book = Workbook::open(path);
        // Every sheet and the styles are read now, so that a damaged part
        // is reported here and not while a window paints.
        for (int i = 0; i < book->sheetCount(); ++i)
            book->sheet(i)->rows();
        book->styles();
        book->recalculate();
        return book;
    });
}

} // namespace

int Appbook::open(const QString &path, bool readOnly)
{
    m_lastError.clear();
    if (int pos = findByPath(path); pos > 0) {
        activate(item(pos));
        return pos;
    }
    // A failed read throws before adopt is entered, so the list and the active workbook stay as
    // they were.
    try {
        return adopt(readFully(path), readOnly);
    } catch (const OfficeError &e) {
        m_lastError = e.message();
        return -1;
    }
}

Workbook *Appbook::reload(Workbook *book)
{
    m_lastError.clear();
    Entry *e = entry(book);
    if (!e)
        return nullptr;
    // The file is read in full before the old book is touched, so a failed read leaves that book,
    // its changes and its window alone.
    std::unique_ptr<Workbook> fresh;
    try {
        fresh = readFully(book->path());
    } catch (const OfficeError &err) {
        m_lastError = err.message();
        return nullptr;
    }
    // Copied out now because close frees the book, its entry and its window.
    const QString title = book->title();
    const bool readOnly = e->readOnly;
    const bool hadWindow = e->window != nullptr;
    const QPoint place = hadWindow ? e->window->pos() : QPoint();
    const QSize size = hadWindow ? e->window->size() : QSize();
    close(book, CloseMode::Discard);
    // adopt appends, so the position can change: reloading the first of three books leaves the
    // fresh one at position 3, where item(count()) picks it up.
    adopt(std::move(fresh), readOnly);
    Workbook *wb = item(count());
    wb->setTitle(title);
    wb->setSaved(true);
    if (PaperWindow *w = window(wb); w && hadWindow) {
        w->resize(size);
        w->move(place);
        w->updateTitle();
    }
    return wb;
}

Workbook *Appbook::add(const QString &path)
{
    adopt(Workbook::create(path), false);
    return item(count());
}

Workbook *Appbook::activeWorkbook() const
{
    return m_active.data();
}

void Appbook::activate(Workbook *book)
{
    Entry *e = entry(book);
    if (!e)
        return;
    bool changed = m_active != book;
    // Set before the window is raised: an activation event then finds m_active equal to book in
    // eventFilter, and activeWorkbookChanged is sent once, from below.
    m_active = book;
    if (e->window) {
        e->window->show();
        e->window->raise();
        e->window->activateWindow();
    }
    if (changed)
        emit activeWorkbookChanged(book);
}

Worksheet *Appbook::activeSheet() const
{
    return m_active ? m_active->activeSheet() : nullptr;
}

CellPos Appbook::activeCell() const
{
    Worksheet *ws = activeSheet();
    return ws ? ws->activeCell() : CellPos{0, 0};
}

CellValue Appbook::activeCellValue() const
{
    Worksheet *ws = activeSheet();
    if (!ws)
        return {};
    CellPos p = ws->activeCell();
    return ws->value(p.row, p.col);
}

bool Appbook::editingCell() const
{
    for (const auto &e : m_books)
        if (e->window && e->window->editingCell())
            return true;
    return false;
}

void Appbook::setActiveCell(CellPos cell)
{
    if (Worksheet *ws = activeSheet())
        ws->setActiveCell(cell);
}

CellRange Appbook::pasteClipboard()
{
    Worksheet *ws = activeSheet();
    if (!ws)
        return {};
    CellPos p = ws->activeCell();
    return ws->pasteText(p.row, p.col, QGuiApplication::clipboard()->text());
}

void Appbook::copyToClipboard(const CellRange &range)
{
    if (Worksheet *ws = activeSheet())
        QGuiApplication::clipboard()->setText(ws->copyText(range));
}

bool Appbook::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ActivationChange)
        for (const auto &e : m_books)
            if (e->window.data() == watched && e->window->isActiveWindow() && m_active != e->book.get()) {
                m_active = e->book.get();
                emit activeWorkbookChanged(m_active);
                // Leaves the loop at once, since a slot may have opened or closed a book and so
                // changed m_books under the iterator.
                break;
            }
    return QObject::eventFilter(watched, event);
}

void Appbook::showWindow(Entry &e)
{
    if (!e.window) {
        e.window = new PaperWindow(e.book.get());
        e.window->installEventFilter(this);
        // The slots capture the workbook's address rather than its entry; close and reload look
        // that address up in the list before they use it.
        Workbook *wb = e.book.get();
        connect(e.window.data(), &PaperWindow::closeRequested, this, [this, wb] { close(wb, CloseMode::Ask); });
        // Queued: the window that asks is replaced.
        connect(e.window.data(), &PaperWindow::reloadRequested, this, [this, wb] { reload(wb); },
                Qt::QueuedConnection);
    }
    e.window->show();
}

void Appbook::setVisible(bool visible)
{
    m_visible = visible;
    for (auto &e : m_books) {
        if (visible)
            showWindow(*e);
        else if (e->window)
            e->window->hide();
    }
    if (visible && m_active)
        activate(m_active);
}

PaperWindow *Appbook::findWindow(const QString &text) const
{
    for (const auto &e : m_books)
        if (e->window && e->window->windowTitle().contains(text, Qt::CaseInsensitive))
            return e->window.data();
    return nullptr;
}

PaperWindow *Appbook::window(Workbook *book) const
{
    Entry *e = entry(book);
    return e ? e->window.data() : nullptr;
}

bool Appbook::save(Workbook *book)
{
    m_lastError.clear();
    Entry *e = entry(book);
    if (!e)
        return false;
    if (e->readOnly) {
        m_lastError = QStringLiteral("“%1”是以只读方式打开的，不能保存。").arg(book->fileName());
        return false;
    }
    try {
        book->save();
    } catch (const OfficeError &err) {
        m_lastError = err.message();
        return false;
    }
    if (e->window)
        e->window->updateTitle();
    return true;
}

bool Appbook::close(Workbook *book, CloseMode mode)
{
    Entry *e = entry(book);
    if (!e)
        return false;
    // Must come before the saved() test: text still in a cell editor would otherwise be dropped
    // without a question when nothing else had changed.
    if (mode == CloseMode::Ask)
        enterTyping(*e);
    if (mode == CloseMode::Ask && !book->saved() && !e->readOnly) {
        // One question a book: the first close asking it decides.
        if (e->asking)
            return false;
        e->asking = true;
        // The guard tells a destroyed book from a new one that happens to get the same address,
        // which entry alone could not do.
        const QPointer<Workbook> guard(book);
        const auto answer = askToSave(*e);
        // While the question was open another close (the program's end, a
        // project switch) may have closed the book and freed its window.
        e = guard ? entry(book) : nullptr;
        if (!e)
            return true;
        e->asking = false;
        if (answer == ui::Dialogs::Answer::Cancel)
            return false;
        mode = answer == ui::Dialogs::Answer::Yes ? CloseMode::Save : CloseMode::Discard;
    }
    if (mode == CloseMode::Save && !book->saved() && !save(book)) {
        ui::Dialogs::warning(m_lastError, {}, e->window.data());
        return false;
    }
    emit workbookClosing(book);
    if (e->window) {
        // Its activation changes while it goes are none of the list's.
        e->window->removeEventFilter(this);
        e->window->m_closingByOwner = true;
        e->window->close();
        delete e->window.data();
    }
    // Looked up only now, since slots of workbookClosing may have changed the list. Position 2 of
    // three erases index 1.
    int pos = position(book);
    m_books.erase(m_books.begin() + (pos - 1));
    // Erasing the entry destroyed the workbook, which emptied m_active if it was the active one.
    // The last book in the list then takes over, or slots get nullptr when none is left. Closing a
    // book that was not active does neither.
    if (!m_active && count() > 0)
        activate(item(count()));
    else if (!m_active)
        emit activeWorkbookChanged(nullptr);
    return true;
}

void Appbook::enterTyping(Entry &e)
{
    if (e.window)
        e.window->enterTyping();
}

ui::Dialogs::Answer Appbook::askToSave(Entry &e)
{
    return ui::Dialogs::ask(QStringLiteral("是否保存对“%1”的更改？").arg(e.book->fileName()), {}, e.window.data());
}

bool Appbook::askBeforeClosing()
{
    m_toSave.clear();
    // A book closed while an earlier one is asked about is asked no more.
    QList<QPointer<Workbook>> books;
    for (const auto &e : m_books)
        books << e->book.get();
    for (const QPointer<Workbook> &book : std::as_const(books)) {
        Entry *e = book ? entry(book) : nullptr;
        if (!e)
            continue;
        enterTyping(*e);
        if (e->book->saved() || e->readOnly)
            continue;
        const auto answer = askToSave(*e);
        if (answer == ui::Dialogs::Answer::Cancel) {
            m_toSave.clear();
            return false;
        }
        // No is not recorded: with the answers Yes, No, Yes for three books, m_toSave holds the
        // first and third. Nothing is written or closed yet.
        if (answer == ui::Dialogs::Answer::Yes && book)
            m_toSave << book;
    }
    return true;
}

bool Appbook::keepAnswered()
{
    // Books closed or saved since the question are passed over. If a save fails the list is kept,
    // so a second call tries that book again and skips those already written.
    for (const QPointer<Workbook> &book : std::as_const(m_toSave))
        if (book && !book->saved() && !save(book)) {
            Entry *e = entry(book);
            ui::Dialogs::warning(m_lastError, {}, e ? e->window.data() : nullptr);
            return false;
        }
    m_toSave.clear();
    return true;
}

void Appbook::closeAll(CloseMode mode)
{
    // Works from the last book backwards and stops at the first close that returns false, leaving
    // the earlier books open.
    while (count() > 0)
        if (!close(item(count()), mode))
            return;
}

} // namespace ad::office
