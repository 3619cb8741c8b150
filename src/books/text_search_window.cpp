/*
 * Lets the user search text files for a string, read them in tabs and join them. The options
 * dialog collects the text and the files and passes them to startSearch, which connects a worker
 * thread's signals to the hit list, the progress window and the messages before starting it. A
 * double-clicked hit is parsed back into path and line, opened in a tab and selected by the text
 * last searched for. A tab's caption is the path of its file and also its identity, and a sole tab
 * with the placeholder caption means that no file is open. Closing the main window first waits for
 * the worker.
 */
#include "books/text_search_window.h"

#include "app/shell.h"
#include "app/window_placement.h"
#include "app/window_registry.h"
#include "books/text_search.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/dialogs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include "platform/ui/file_dialogs.h"
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>

namespace ad::books {

namespace {

// More than a caption: openTab and CloseClick compare against it to learn whether a file is open,
// so it must not equal a path that can be opened.
const QString kEmptyTab = QStringLiteral("文件名...");
// Larger files are left to an editor made for them.
constexpr qint64 kEditorLimit = 64ll << 20;

// The object name is what findChild looks a button up by.
QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

QPlainTextEdit *newEditor(QWidget *parent)
{
    auto *e = new QPlainTextEdit(parent);
    e->setReadOnly(true);  // the client's files are only read
    e->setLineWrapMode(QPlainTextEdit::NoWrap);
    e->setObjectName("filememo");
    return e;
}

} // namespace

// ---------------------------------------------------------------- options

TfrmFindOptions::TfrmFindOptions(TfrmFind *owner) : QDialog(owner), m_owner(owner)
{
    setObjectName("frmFindOptions");
    setWindowTitle(QStringLiteral("查找"));
    CBFindText = new QComboBox(this);
    CBFindText->setObjectName("CBFindText");
    CBFindText->setEditable(true);
    CBFindText->setMinimumWidth(300);
    CBDir = new QComboBox(this);
    CBDir->setObjectName("CBDir");
    auto *browse = button("BBrowse", QStringLiteral("浏览(&B)"), this);
    auto *ok = button("BOK", QStringLiteral("确定(&D)"), this);
    auto *cancel = button("BCancel", QStringLiteral("取消(&C)"), this);
    ok->setDefault(true);
    auto *group = new QGroupBox(QStringLiteral("查找目录选项："), this);
    auto *g = new QHBoxLayout(group);
    g->addWidget(new QLabel(QStringLiteral("目录："), group));
    g->addWidget(CBDir, 1);
    g->addWidget(browse);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("查找文本："), this));
    top->addWidget(CBFindText, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(group);
    lay->addLayout(buttons);
    connect(browse, &QPushButton::clicked, this, [this] { BrowseClick(); });
    connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
    // Hides the dialog and does not destroy it, so the text and the chosen files are still there
    // the next time it is shown.
    connect(cancel, &QPushButton::clicked, this, &QDialog::hide);
}

// All the paths are kept in m_files, but the box shows just the first: for KMK.TXT and PZK.TXT it
// shows KMK.TXT, and the search reads both. The box is for display; OkClick does not read it.
void TfrmFindOptions::setFiles(const QStringList &files)
{
    m_files = files;
    CBDir->clear();
    if (!files.isEmpty())
        CBDir->addItem(QDir::toNativeSeparators(files.first()));
}

void TfrmFindOptions::BrowseClick()
{
    const QStringList chosen =
        ui::FileDialogs::getOpenFileNames(this, QStringLiteral("查找"), QString(), QStringLiteral("*.txt (*.txt)"));
    // Cancelling the file dialog gives an empty list, and the earlier choice then stays.
    if (!chosen.isEmpty())
        setFiles(chosen);
}

// Checks the text before the files, and after either message the dialog stays open for another
// try.
void TfrmFindOptions::OkClick()
{
    const QString text = CBFindText->currentText();
    if (text.isEmpty()) {
        ui::Dialogs::information(QStringLiteral("请输入查找文本！"), {}, this);
        return;
    }
    if (m_files.isEmpty()) {
        ui::Dialogs::information(QStringLiteral("请先选择要查找的文本文件！"), {}, this);
        return;
    }
    // findText by default compares whole entries with regard to case, so "Cash" and "cash" are
    // remembered as two entries while a repeated text is added once.
    if (CBFindText->findText(text) < 0)
        CBFindText->addItem(text);
    m_owner->startSearch(text, m_files);
}

// ---------------------------------------------------------------- progress

TfrmFCancelFind::TfrmFCancelFind(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName("frmFCancelFind");
    setWindowTitle(QStringLiteral("查找"));
    LbFileName = new QLabel(this);
    LbFileName->setObjectName("LbFileName");
    LbFileName->setMinimumWidth(360);
    // The button does nothing by itself; startSearch connects it to StopClick.
    stopButton = button("BStop", QStringLiteral("停止"), this);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("正在查找："), this));
    lay->addWidget(LbFileName);
    lay->addWidget(stopButton, 0, Qt::AlignCenter);
}

// ---------------------------------------------------------------- join

Tfrmselectfile::Tfrmselectfile(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName("frmselectfile");
    setWindowTitle(QStringLiteral("选择并合并文件"));
    // The window frees itself when closed, so a pointer returned by TfrmFind::JoinClick is good
    // only until then.
    setAttribute(Qt::WA_DeleteOnClose);
    LBfilename = new QListWidget(this);
    LBfilename->setObjectName("LBfilename");
    auto *choose = button("BSelect", QStringLiteral("选择文件(&S)"), this);
    auto *remove = button("BDelete", QStringLiteral("删除(&D)"), this);
    auto *join = button("BJoin", QStringLiteral("合并(&J)"), this);
    auto *close = button("BClose", QStringLiteral("关闭(&C)"), this);
    auto *buttons = new QVBoxLayout;
    for (auto *b : {choose, remove, join, close})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("文件列表："), this));
    left->addWidget(LBfilename, 1);
    auto *lay = new QHBoxLayout(this);
    lay->addLayout(left, 1);
    lay->addLayout(buttons);
    resize(560, 320);
    // A cancelled dialog returns no paths, and addFiles then changes nothing.
    connect(choose, &QPushButton::clicked, this, [this] {
        addFiles(ui::FileDialogs::getOpenFileNames(this, QStringLiteral("选择文件"), QString(),
                                               QStringLiteral("*.txt (*.txt);;*.* (*)")));
    });
    connect(remove, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(join, &QPushButton::clicked, this, [this] { JoinClick(); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
}

// Compares the path as text with the rows already listed: adding a, b, a leaves two rows. Two
// spellings of one file count as different. The order of the rows is the order in which the files
// are joined.
void Tfrmselectfile::addFiles(const QStringList &paths)
{
    for (const QString &p : paths)
        if (LBfilename->findItems(p, Qt::MatchExactly).isEmpty())
            LBfilename->addItem(p);
}

void Tfrmselectfile::DeleteClick()
{
    const int row = ui::chosenRowNumber(LBfilename);
    // takeItem removes the row from the list but does not free the item, so it has to be deleted
    // here.
    if (ui::requireChosen(row >= 0, QStringLiteral("要删除的文件"), this))
        delete LBfilename->takeItem(row);
}

// Asks for a path when the output is empty. Returns true only after a completed join; an empty
// list, a cancelled dialog and a failed join give false.
bool Tfrmselectfile::JoinClick(QString output)
{
    if (LBfilename->count() == 0) {
        ui::Dialogs::information(QStringLiteral("请先选择需要合并的文件！"), {}, this);
        return false;
    }
    if (output.isEmpty())
        output = ui::FileDialogs::getSaveFileName(this, QStringLiteral("合并文件"), QString(),
                                              QStringLiteral("*.txt (*.txt);;*.* (*)"));
    if (output.isEmpty())
        return false;
    QStringList inputs;
    for (int i = 0; i < LBfilename->count(); ++i)
        inputs << LBfilename->item(i)->text();
    // Called from a button's slot, and an exception must not travel through Qt's event loop, so it
    // ends here as a message.
    try {
        textsearch::joinFiles(inputs, output);
    } catch (const textsearch::SearchFailed &f) {
        ui::Dialogs::warning(f.message, {}, this);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- main window

TfrmFind::TfrmFind(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName("frmFind");
    setWindowTitle(QStringLiteral("查找字符串"));
    setAttribute(Qt::WA_DeleteOnClose);
    TNBFile = new QTabWidget(this);
    TNBFile->setObjectName("TNBFile");
    // The tab widget has a page from the start. openTab and CloseClick rely on that when they look
    // at tab 0 without checking the count.
    TNBFile->addTab(newEditor(TNBFile), kEmptyTab);
    LBFileName = new QListWidget(this);
    LBFileName->setObjectName("LBFileName");
    openButton = button("BOpen", QStringLiteral("打开(&O)"), this);
    closeButton = button("BClose", QStringLiteral("关闭(&C)"), this);
    joinButton = button("BJoin", QStringLiteral("串联(&L)"), this);
    findButton = button("BFind", QStringLiteral("查找(&F)"), this);
    exitButton = button("BExit", QStringLiteral("退出(E)"), this);
    // Only these two are handed over as the commands a running search blocks; opening, closing and
    // joining files stay available meanwhile.
    m_search.setCommands({findButton, exitButton});
    auto *buttons = new QHBoxLayout;
    for (auto *b : {openButton, closeButton, joinButton, findButton, exitButton})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(buttons);
    lay->addWidget(TNBFile, 3);
    lay->addWidget(LBFileName, 1);
    resize(900, 620);
    // One dialog serves the whole life of the window, which is how it remembers earlier texts.
    m_options = new TfrmFindOptions(this);

    connect(openButton, &QPushButton::clicked, this, [this] {
        openFiles(ui::FileDialogs::getOpenFileNames(this, QStringLiteral("打开"), QString(),
                                                QStringLiteral("*.txt (*.txt);;*.* (*)")));
    });
    connect(closeButton, &QPushButton::clicked, this, [this] { CloseClick(); });
    connect(joinButton, &QPushButton::clicked, this, [this] { JoinClick(); });
    connect(findButton, &QPushButton::clicked, this, [this] { FindClick(); });
    connect(exitButton, &QPushButton::clicked, this, &QWidget::close);
    connect(LBFileName, &QListWidget::itemDoubleClicked, this, [this] { LBFileNameDblClick(); });
}

// Every page is made by newEditor, so the cast succeeds as long as there is a page.
QPlainTextEdit *TfrmFind::currentEditor() const
{
    return qobject_cast<QPlainTextEdit *>(TNBFile->currentWidget());
}

// Makes the page current before the file is checked or read, because a failure is undone by
// CloseClick, which works on the current page. A reused placeholder tab then gets its caption
// back, and an added tab is removed.
TfrmFind::Opened TfrmFind::openTab(const QString &path)
{
    QPlainTextEdit *editor = nullptr;
    // The placeholder caption occurs only on a sole page, so there is no other tab to search for
    // the path.
    if (TNBFile->tabText(0) == kEmptyTab) {
        TNBFile->setTabText(0, path);
        TNBFile->setCurrentIndex(0);
        editor = qobject_cast<QPlainTextEdit *>(TNBFile->widget(0));
    } else {
        // A file already open is just brought to the front. It is not read again, so the tab keeps
        // the text as it was when first opened.
        for (int i = 0; i < TNBFile->count(); ++i)
            if (TNBFile->tabText(i) == path) {
                TNBFile->setCurrentIndex(i);
                return Opened::Existing;
            }
        editor = newEditor(TNBFile);
        TNBFile->setCurrentIndex(TNBFile->addTab(editor, path));
    }
    // Checked before reading so that a huge file is not loaded first. The limit is 67,108,864
    // bytes, and a file of exactly that size still opens. A missing file has size 0, passes here
    // and fails in readText.
    if (QFileInfo(path).size() > kEditorLimit) {
        CloseClick();
        return Opened::TooLarge;
    }
    try {
        editor->setPlainText(textsearch::readText(path));
    } catch (const textsearch::SearchFailed &) {
        CloseClick();
        return Opened::Failed;
    }
    return Opened::New;
}

// A file that is too large ends the whole round, while one that fails to open is reported and the
// next is tried. Of a.txt, an oversized file and b.txt, only a.txt gets opened.
void TfrmFind::openFiles(const QStringList &paths)
{
    for (const QString &p : paths) {
        const Opened o = openTab(p);
        if (o == Opened::TooLarge) {
            ui::Dialogs::information(QStringLiteral("文件过大请用写字板打开"), {}, this);
            return;
        }
        if (o == Opened::Failed)
            ui::Dialogs::warning(QStringLiteral("打开文件") + p + QStringLiteral("出错！"), {}, this);
    }
}

// Closes the current tab but keeps at least one page. The last page is emptied and gets the
// placeholder caption, a later page is removed, and the first page stays in place and receives the
// second one's content: with A, B and C open and A current, B and C remain.
void TfrmFind::CloseClick()
{
    const int active = TNBFile->currentIndex();
    if (TNBFile->count() == 1 && TNBFile->tabText(0) == kEmptyTab) {
        ui::Dialogs::information(QStringLiteral("没有打开的文件"), {}, this);
        return;
    }
    if (TNBFile->count() == 1) {
        currentEditor()->clear();
        TNBFile->setTabText(0, kEmptyTab);
    } else if (active > 0) {
        QWidget *page = TNBFile->widget(active);
        // removeTab does not delete the page, so the pointer is fetched beforehand and the page
        // freed afterwards.
        TNBFile->removeTab(active);
        delete page;
        TNBFile->setCurrentIndex(0);
    } else {
        // the first page takes over the second page's file
        QWidget *second = TNBFile->widget(1);
        const QString caption = TNBFile->tabText(1);
        auto *first = qobject_cast<QPlainTextEdit *>(TNBFile->widget(0));
        // Copies the text only; the cursor and the scroll position of the second page are lost.
        first->setPlainText(qobject_cast<QPlainTextEdit *>(second)->toPlainText());
        TNBFile->setTabText(0, caption);
        TNBFile->removeTab(1);
        delete second;
        TNBFile->setCurrentIndex(0);
    }
}

void TfrmFind::FindClick()
{
    m_options->show();
    // The dialog may already be open behind another window, where show() alone would change
    // nothing.
    m_options->raise();
}

// Each call makes a new join window, which belongs to this one and may also be closed before it.
Tfrmselectfile *TfrmFind::JoinClick()
{
    auto *w = new Tfrmselectfile(this);
    w->show();
    return w;
}

void TfrmFind::startSearch(const QString &text, const QStringList &files)
{
    // Has to come before the list is cleared and m_lastText is replaced; otherwise a second
    // request would wipe the hits of the search still running.
    if (m_search.running())
        return;
    // Kept for LBFileNameDblClick, which selects this text in the opened file. It must be the text
    // that produced the listed hits, not what the dialog holds by then.
    m_lastText = text;
    LBFileName->clear();
    // The progress window may be gone while fileStarted signals are still queued. The QPointer is
    // then null and the lambda skips the label.
    QPointer<TfrmFCancelFind> progress = new TfrmFCancelFind(this);
    connect(progress->stopButton, &QPushButton::clicked, this, [this] { StopClick(); });
    auto *worker = new TFFindThread(files, text, this);
    connect(worker, &TFFindThread::fileStarted, this, [progress](const QString &path) {
        if (progress)
            progress->LbFileName->setText(QDir::toNativeSeparators(path));
    });
    // The receiver given before the lambda decides where it runs: signals sent from the worker's
    // run() are queued to the thread of the list, in order. Without a receiver the lambda would
    // touch the widget from the worker's thread.
    connect(worker, &TFFindThread::hitFound, LBFileName, [this](const QString &line) { LBFileName->addItem(line); });
    connect(worker, &TFFindThread::limitReached, this,
            [this] { ui::Dialogs::information(QStringLiteral("最多只能查找出30000条记录！"), {}, this); });
    connect(worker, &TFFindThread::failed, this,
            [this](const QString &message) { ui::Dialogs::warning(message, {}, this); });
    m_options->hide();
    // Starting comes last, after every connection is made, so that no early hit or failure is
    // lost.
    m_search.start(worker, progress, this);
}

void TfrmFind::StopClick()
{
    m_search.stop();
}

// Works on the current row, which a double-click has already set, so it can also be called after
// setCurrentRow. A hit that cannot be parsed is reported like a file that cannot be opened.
void TfrmFind::LBFileNameDblClick()
{
    QListWidgetItem *item = LBFileName->currentItem();
    if (!item)
        return;
    const textsearch::HitPlace place = textsearch::parseHitLine(item->text());
    const Opened o = place.ok ? openTab(place.path) : Opened::Failed;
    if (o == Opened::Failed || o == Opened::TooLarge) {
        ui::Dialogs::warning(QStringLiteral("打开文件") + place.path + QStringLiteral("出错！"), {}, this);
        return;
    }
    // openTab has made the right page current, whether the file was new or already open.
    QPlainTextEdit *editor = currentEditor();
    const QTextBlock block = editor->document()->findBlockByNumber(int(place.line - 1));
    if (!block.isValid())
        return;
    const int at = block.text().indexOf(m_lastText);
    QTextCursor cursor(block);
    if (at >= 0) {
        cursor.setPosition(block.position() + at);
        // KeepAnchor moves just the end of the cursor, which selects the span. With a block at
        // position 100, the text found at 3 and 2 characters long, the selection runs from 103 to
        // 105. When the text is not found, the cursor stands at the start of the line.
        cursor.setPosition(block.position() + at + int(m_lastText.size()), QTextCursor::KeepAnchor);
    }
    editor->setTextCursor(cursor);
    editor->setFocus();
}

// The window can be asked to close by other ways than the exit button, so disabling that button
// during a search is not enough.
void TfrmFind::closeEvent(QCloseEvent *e)
{
    // the worker ends before the windows it reports to are freed
    m_search.cancelAndWait();
    QWidget::closeEvent(e);
}

TfrmFind *openTextFileManager()
{
    auto *w = new TfrmFind;
    app::ownedByBar(w);
    w->show();
    // In the tool windows' place right of the wizard, whose trees it covered.
    namespace where = app::placement;
    // Only the left edge and the width of this rectangle are used; the vertical place is given as
    // the distance from the bar's bottom to the top of the tool windows.
    const QRect r = app::WindowRegistry::placement(where::screenWidth(w), where::usableBottom(w), QRect(),
                                                   where::toolTop());
    where::placeBelowBar(w, r.left(), r.width(), where::toolTop() - where::barBottom());
    return w;
}

} // namespace ad::books
