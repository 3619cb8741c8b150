#pragma once
// The spreadsheet application the system drives: the open workbooks (by
// 1-based position, as callers count them), the active workbook, sheet and
// cell, visibility (paper windows), save and close. `book1`, `book2`,
// `sheet1` and `sheet2` are slots that callers connect to an open workbook or
// sheet and disconnect again; they empty themselves when it closes.

#include "platform/office/paper_window.h"
#include "platform/office/workbook.h"
#include "platform/ui/closing_round.h"

#include "platform/ui/dialogs.h"

#include <QObject>
#include <QPointer>
#include <vector>

namespace ad::office {

class Appbook : public QObject, public ui::ChangeHolder {
    Q_OBJECT
public:
    explicit Appbook(QObject *parent = nullptr);
    ~Appbook() override;

    // ---- the workbooks collection
    int count() const { return int(m_books.size()); }
    Workbook *item(int position) const; // 1-based; nullptr when out of range
    int position(const Workbook *book) const; // 1-based, -1 when not open

    // Opens path (an .xlsx file). A workbook of the same file that is open
    // already is not opened twice. Returns its position, or -1 with
    // lastError() set (a missing or damaged file). Of the open arguments
    // callers pass, read-only is the one with an effect here: such a
    // workbook refuses save().
    int open(const QString &path, bool readOnly = false);
    // A new workbook that save() writes to path.
    Workbook *add(const QString &path);
    // Reads an open workbook's file again (another program changed it): the
    // old one is dropped with its changes, the new one keeps its title, its
    // read-only mode and its window's place. nullptr with lastError() set
    // when the file cannot be read (the old one then stays).
    Workbook *reload(Workbook *book);
    // Position of the open workbook whose title equals title (compared
    // upper-cased), -1 when none.
    int findByTitle(const QString &title) const;
    int findByPath(const QString &path) const;
    QString lastError() const { return m_lastError; }

    // ---- what is active
    Workbook *activeWorkbook() const;
    void activate(Workbook *book);
    Worksheet *activeSheet() const;
    CellPos activeCell() const;                 // {0, 0} without a workbook
    int activeCellRow() const { return activeCell().row; }
    int activeCellColumn() const { return activeCell().col; }
    CellValue activeCellValue() const;
    void setActiveCell(CellPos cell);
    // A paper window is editing a cell, as a spreadsheet in edit mode
    // refuses every outside call until the user finishes.
    bool editingCell() const;

    // Clipboard text pasted at the active cell (split into cells); returns
    // the range filled, or an empty range without an active sheet.
    CellRange pasteClipboard();
    // Puts the shown texts of a range of the active sheet on the clipboard.
    void copyToClipboard(const CellRange &range);

    // Settings callers switch around their work. Our windows repaint lazily
    // and formulas are computed when read, so they only record the choice.
    bool screenUpdating = true;
    bool displayAlerts = true;
    enum class Calculation { Automatic, Manual } calculation = Calculation::Automatic;

    // ---- windows
    bool visible() const { return m_visible; }
    void setVisible(bool visible);
    PaperWindow *window(Workbook *book) const;  // nullptr while hidden
    // The first shown paper window whose title (the file name) contains text.
    PaperWindow *findWindow(const QString &text) const;

    // ---- saving and closing
    bool save(Workbook *book);                  // false with lastError() set
    enum class CloseMode { Save, Discard, Ask };
    // Returns false when the auditor cancelled or saving failed.
    bool close(Workbook *book, CloseMode mode);
    void closeAll(CloseMode mode = CloseMode::Discard);

    // Closing with the rest of the program's windows: each changed workbook
    // is asked about as closing it alone asks, nothing closes until every
    // answer is in, and closeAll(CloseMode::Discard) then loses nothing kept.
    bool askBeforeClosing() override;
    bool keepAnswered() override;
    void forgetAnswers() override { m_toSave.clear(); }

    OfficeHandle<Workbook> book1, book2;
    OfficeHandle<Worksheet> sheet1, sheet2;

signals:
    void workbookOpened(ad::office::Workbook *book);
    void workbookClosing(ad::office::Workbook *book);
    void activeWorkbookChanged(ad::office::Workbook *book);

protected:
    // A paper window brought to the front by any means (its title bar, a
    // click in it, the 窗口 menu) makes its workbook the active one.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry {
        std::unique_ptr<Workbook> book;
        // Owned, yet guarded: a window freed by someone else (the registry at
        // a project switch) must not leave a dangling pointer behind.
        QPointer<PaperWindow> window;
        bool readOnly = false;
        bool asking = false;  // its save question is open
    };
    Entry *entry(const Workbook *book) const;
    // What is typed into an open cell editor counts as a change of the book.
    void enterTyping(Entry &e);
    // Asks about a changed workbook: Yes, No or Cancel.
    ui::Dialogs::Answer askToSave(Entry &e);
    void showWindow(Entry &e);
    int adopt(std::unique_ptr<Workbook> book, bool readOnly);

    std::vector<std::unique_ptr<Entry>> m_books;
    QPointer<Workbook> m_active;
    QList<QPointer<Workbook>> m_toSave;
    bool m_visible = false;
    QString m_lastError;
};

} // namespace ad::office
