// Opening the wizard's papers: workbooks in the paper window, Word papers in
// the document window, pictures, PDF and HTML in the viewer, WPS and ET files
// in the desktop's program; the workbook and document look-ups other tools
// use, the sheet copy and the two reference searches.

#include "app/app_state.h"
#include "app/shell.h"
#include "app/window_placement.h"
#include "app/window_registry.h"
#include "papers/paper_name.h"
#include "platform/office/appbook.h"
#include "platform/office/appword.h"
#include "platform/office/document_window.h"
#include "platform/ui/dialogs.h"
#include "projects/audit_wizard.h"
#include "projects/paper_viewer.h"
#include "projects/wizard_papers.h"

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QTreeWidget>
#include <QUrl>

namespace ad::projects {

using namespace papers::PaperKind;

namespace {

// Stands at the end of a window title. findawindow() looks for a contained text, so a marked
// window is still found by its address.
const QString ReadOnlyMark = QStringLiteral(" [只读]");

// The file's read-only attribute: no write permission for its owner (root
// may write anyway, so access rights do not tell).
bool readOnlyFile(const QString &file)
{
    const QFileInfo info(file);
    // A missing file counts as not read-only.
    return info.exists() && !(info.permissions() & QFileDevice::WriteOwner);
}

// XLMAIN and OpusApp are the window classes of Excel and Word; here they select the program's own
// workbook and document windows. Other names are compared with the exact meta-object name, which
// includes the namespace and does not match derived classes.
bool isKind(const QWidget *w, const QString &classname)
{
    if (classname == "XLMAIN")
        return qobject_cast<const office::PaperWindow *>(w);
    if (classname == "OpusApp")
        return qobject_cast<const office::DocumentWindow *>(w);
    if (classname == "Txqtlxf")
        return qobject_cast<const Txqtlxf *>(w);
    return w->metaObject()->className() == classname;
}

// Characters LIKE treats specially are matched as themselves.
QString likeEscaped(const QString &word)
{
    // Turns 5%_a into 5\%\_a. It works just together with the ESCAPE '\' clause in the query, and
    // the backslash itself must be doubled for the same reason.
    QString out;
    for (QChar c : word) {
        if (c == '%' || c == '_' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

QString firstMatch(db::Database &system, const char *column, const QString &word)
{
    // An empty word would match any row with a value, so it is turned away here and the caller
    // opens the page without a jump.
    if (word.isEmpty() || !system.tableExists("xtemp"))
        return {};
    const QString w = likeEscaped(word);
    // The column name goes into the SQL text, since a name cannot be bound, and so must be a fixed
    // name given by the code. The word typed or clicked is bound as ?1.
    const auto rows = system.rows(QStringLiteral("SELECT %1 FROM xtemp WHERE %1 LIKE ?1 || '%' ESCAPE '\\' "
                                                 "OR %1 LIKE '%' || ?1 || '%' ESCAPE '\\'")
                                      .arg(column),
                                  {w});
    return rows.isEmpty() ? QString() : rows.first().value(0).toString();
}

} // namespace

// ---- look-ups

int Tfrm_mhxm::zfindappbookitem(const QString &path) const
{
    // The title of a paper's workbook is its path without extension, set in execlopenfile().
    // Callers take a negative result as not open, while findByPath() results are tested with > 0.
    return Appbook->findByTitle(path);
}

int Tfrm_mhxm::zfindappwordbookitem(const QString &path) const
{
    return Appword->findByCaption(path);
}

// The match is case-sensitive and takes the first top-level window of that kind whose title
// contains the text, hidden ones included. An empty text fits any title.
QWidget *Tfrm_mhxm::findawindow(const QString &text, const QString &classname) const
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (isKind(w, classname) && w->windowTitle().contains(text))
            return w;
    return nullptr;
}

// The wizard takes the left fifth of the screen and the other window the rest: at 1920 pixels that
// is 384 and 1536, at 1366 it is 273 and 1093. Either pointer may be null, and that window is then
// skipped.
void Tfrm_mhxm::chuangkouweizhi(QWidget *wizard, QWidget *other)
{
    const int W = app::placement::screenWidth(wizard ? wizard : other);
    const int w = app::WindowRegistry::roundHalfEven(W / 5.0);
    if (wizard) {
        app::placement::placeBelowBar(wizard, 0, w, 0, true);
        wizard->show();
    }
    if (other) {
        // Leaves the maximised or minimised state first, so that the position set next applies to
        // a normal window.
        other->showNormal();
        app::placement::placeBelowBar(other, w, W - w, 0);
        other->raise();
        other->activateWindow();
    }
}

void Tfrm_mhxm::markReadOnly(QWidget *window, const QString &file)
{
    if (!window || !readOnlyFile(file))
        return;
    // Setting the title emits windowTitleChanged, which calls mark again once connected; the
    // endsWith test ends that loop and prevents a doubled mark.
    auto mark = [window] {
        if (!window->windowTitle().endsWith(ReadOnlyMark))
            window->setWindowTitle(window->windowTitle() + ReadOnlyMark);
    };
    mark();
    if (window->property("readOnlyMarked").toBool())
        return;
    // The property keeps repeated openings from connecting again. With the window as context
    // object the connection ends when the window is destroyed, so the captured pointer is not used
    // after that.
    window->setProperty("readOnlyMarked", true);
    connect(window, &QWidget::windowTitleChanged, window, mark);
}

// ---- opening in the applications

int Tfrm_mhxm::execlopenfile(const QString &path)
{
    const QString file = path + papers::WorkbookExtension;
    // A read-only paper stays read-only: it opens so and its window says so.
    const bool readOnly = readOnlyFile(file);
    // A workbook already open from that file keeps its unsaved changes
    // marked as such; only a fresh one starts saved.
    const bool wasOpen = Appbook->findByPath(file) > 0;
    // wasOpen has to be asked before this call, because afterwards the file is found either way.
    const int pos = Appbook->open(file, readOnly);
    if (pos < 0)
        return -1;
    office::Workbook *wb = Appbook->item(pos);
    // The saved flag is read before setTitle() and written back after it, so giving the title
    // cannot change whether the workbook counts as changed.
    const bool saved = wasOpen ? wb->saved() : true;
    wb->setTitle(path);
    wb->setSaved(saved);
    return zfindappbookitem(path);
}

int Tfrm_mhxm::wordopenfile(const QString &path)
{
    const QString file = path + papers::DocumentExtension;
    // A document already open with changes (取数 run on it, a formula put
    // in) keeps them, marked as such, for its window to save or ask about;
    // only a fresh one starts saved.
    bool changed = false;
    // Positions in Appword start at 1. The files are compared as QFileInfo, so different spellings
    // of one path still match.
    for (int i = 1; i <= Appword->count(); ++i)
        if (QFileInfo(Appword->item(i)->path()) == QFileInfo(file))
            changed = !Appword->item(i)->isSaved();
    try {
        // Appword reports a bad file by an exception, unlike Appbook, which returns a negative
        // position and a lastError(). The message is therefore shown here, and openWord() just
        // returns on -1.
        const int pos = Appword->open(file);
        office::Document *doc = Appword->item(pos);
        doc->setCaption(path);
        doc->setSaved(!changed);
        return zfindappwordbookitem(path);
    } catch (const office::OfficeError &e) {
        // A damaged or crafted file is named and refused; the program goes on.
        ui::Dialogs::warning(e.message());
        return -1;
    }
}

void Tfrm_mhxm::openExcel(const QString &book, const QString &sheet)
{
    const PaperPlace pl = place();
    const QString path = pl.stem(book, ExcelBook);
    const QString file = path + papers::WorkbookExtension;
    if (!QFileInfo::exists(file))
        return;
    // A workbook already open under this title is reused as it is, with its changes; otherwise it
    // is opened and titled first.
    int pos = zfindappbookitem(path);
    if (pos < 0)
        pos = execlopenfile(path);
    if (pos < 0) {
        if (!Appbook->lastError().isEmpty())
            ui::Dialogs::warning(Appbook->lastError());
        return;
    }
    office::Workbook *wb = Appbook->item(pos);
    // A sheet name the workbook does not have leaves its active sheet unchanged.
    if (!sheet.isEmpty())
        if (office::Worksheet *ws = wb->sheet(sheet))
            wb->setActiveSheet(ws->index());
    Appbook->setVisible(true);
    Appbook->activate(wb);
    office::PaperWindow *win = Appbook->window(wb);
    markReadOnly(win, file);
    chuangkouweizhi(this, win);
}

void Tfrm_mhxm::openWord(const QString &book, int kind, const QString &sheet)
{
    const PaperPlace pl = place();
    const QString path = pl.stem(book, kind, sheet);
    const QString file = path + papers::DocumentExtension;
    if (!QFileInfo::exists(file))
        return;
    int pos = zfindappwordbookitem(path);
    if (pos < 0)
        pos = wordopenfile(path);
    if (pos < 0)
        return;
    Appword->setVisible(true);
    Appword->activate(pos);
    office::Document *doc = Appword->item(pos);
    // An open document need not have a window yet, since tools can open one through
    // wordopenfile(). Its existing window is looked up by the document pointer, and a new one is
    // made if there is none.
    QWidget *win = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dw = qobject_cast<office::DocumentWindow *>(w); dw && dw->document() == doc)
            win = dw;
    if (!win)
        win = new office::DocumentWindow(doc, Appword);
    markReadOnly(win, file);
    chuangkouweizhi(this, win);
}

QWidget *Tfrm_mhxm::showInViewer(const QString &address)
{
    // The cast holds because findawindow() has checked the type for this class name. A title with
    // a jump, such as index1.htm#x, also contains the plain address index1.htm, so that window is
    // reused and loaded anew.
    if (QWidget *open = findawindow(address, "Txqtlxf")) {
        auto *viewer = static_cast<Txqtlxf *>(open);
        viewer->setWindowTitle(address);
        viewer->load(address);
        chuangkouweizhi(this, viewer);
        return viewer;
    }
    auto *viewer = new Txqtlxf;
    viewer->setWindowTitle(address);
    viewer->load(address);
    viewer->show();
    chuangkouweizhi(this, viewer);
    return viewer;
}

void Tfrm_mhxm::openInViewer(const QString &book, int kind, const QString &sheet)
{
    const QString file = place().file(book, kind, sheet);
    if (!QFileInfo::exists(file))
        return;
    const QString ext = QFileInfo(file).suffix().toLower();
    // These two types go to the desktop's program and get no window of ours, so there is nothing
    // to place beside the wizard.
    if (ext == "wps" || ext == "et") {
        // No viewer of ours reads these: the desktop's office program does.
        if (!office::DocumentWindow::externalOpener()(file))
            ui::Dialogs::warning(QStringLiteral("无法用外部程序打开文件：") + file);
        return;
    }
    // A file already on show is brought forward without being loaded again, unlike in
    // showInViewer().
    if (QWidget *open = findawindow(file, "Txqtlxf")) {
        chuangkouweizhi(this, open);
        return;
    }
    showInViewer(file);
}

// A hook through which another part supplies the window for verification tables. It returns a
// reference so the function can be assigned; while it is empty, the tables open in the page
// viewer.
VerificationOpener &verificationOpener()
{
    static VerificationOpener opener;
    return opener;
}

void Tfrm_mhxm::openVerificationTable(const QString &book, const QString &sheet)
{
    const QString name = sheet.isEmpty() ? book : sheet;
    const QString middle = QStringLiteral("审计查账表-") + name;
    // releaseFile() builds the same title to find this window, so both must change together.
    const QString title = app::state().xmmcnd + middle;
    const QString kind = QStringLiteral("审计查账表");
    // The open window is sought before the file is checked, so a table on show comes forward even
    // if its file has gone.
    if (app::shell().registry) {
        if (QWidget *open = app::shell().registry->findmenuw(title, kind, false)) {
            chuangkouweizhi(this, open);
            return;
        }
    }
    const QString file = place().file(book, VerificationTable, sheet);
    if (!QFileInfo::exists(file))
        return;
    QWidget *viewer = nullptr;
    // A book without a detail is passed as @, the mark its file name carries. A null result from
    // the opener falls through to the page viewer.
    if (verificationOpener())
        viewer = verificationOpener()(file, currentPhase(), book, sheet.isEmpty() ? QStringLiteral("@") : sheet);
    if (!viewer) {
        auto *pageViewer = new Txqtlxf;
        pageViewer->load(file);
        viewer = pageViewer;
    }
    app::registerToolWindow(viewer, app::ToolKind{kind, middle, true});
    // With no registry to do it, the title is set by hand.
    if (!app::shell().registry)
        viewer->setWindowTitle(title);
    viewer->show();
    chuangkouweizhi(this, viewer);
}

void Tfrm_mhxm::zshowewp()
{
    QTreeWidgetItem *node = jd_treeview()->currentItem();
    if (!node || currentPhase().isEmpty())
        return;
    const int image = nodeImage(node);
    // Tree images count from 0 and paper kinds from 1, so image 0 is kind 1 and image 3 is kind 4.
    const int kind = image + 1;
    // A top-level node is a book and a child is one of its sheets or details. The two levels have
    // separate kinds, except that VerificationTable serves both; a kind not named here does
    // nothing.
    if (!node->parent()) {
        const QString book = node->text(0);
        if (kind == ExcelBook)
            openExcel(book, {});
        else if (kind == WordBook)
            openWord(book, kind, {});
        else if (kind == VerificationTable)
            openVerificationTable(book, {});
        else if ((kind >= BmpBook && kind <= PdfBook) || kind == WpsBook || kind == EtBook || kind == HtmlBook)
            openInViewer(book, kind, {});
        return;
    }
    const QString book = node->parent()->text(0), sheet = node->text(0);
    if (kind == Worksheet)
        openExcel(book, sheet);
    else if (kind == WordDetail)
        openWord(book, kind, sheet);
    else if (kind == VerificationTable)
        openVerificationTable(book, sheet);
    else if ((kind >= BmpDetail && kind <= PdfDetail) || kind == WpsDetail || kind == EtDetail || kind == HtmlDetail)
        openInViewer(book, kind, sheet);
}

// Closes what holds the file so it can be replaced, renamed or deleted. Unsaved changes in
// workbooks and documents are discarded without a question, so a caller must save them first if
// they matter.
void Tfrm_mhxm::releaseFile(const QString &file)
{
    if (int pos = Appbook->findByPath(file); pos > 0)
        Appbook->close(Appbook->item(pos), office::Appbook::CloseMode::Discard);
    // Runs backwards because closing a document shifts the positions after it.
    for (int i = Appword->count(); i >= 1; --i)
        if (QFileInfo(Appword->item(i)->path()).absoluteFilePath() == QFileInfo(file).absoluteFilePath())
            Appword->close(i, office::Appword::SaveOption::DoNotSave);
    // The delete must be immediate: the window then leaves the top-level list and the loop ends,
    // while deleteLater() would find the same one for ever.
    while (QWidget *viewer = findawindow(file, "Txqtlxf"))
        delete viewer;
    if (app::shell().registry && file.endsWith(".htm", Qt::CaseInsensitive)) {
        const QFileInfo info(file);
        const auto name = papers::parseProjectFileName(info.fileName(), app::state().xmkey);
        // The title names the detail if there is one, otherwise the book, just as
        // openVerificationTable() chose it.
        const QString shown = name.detail.isEmpty() ? name.book : name.detail;
        if (QWidget *w = app::shell().registry->findmenuw(
                app::state().xmmcnd + QStringLiteral("审计查账表-") + shown, QStringLiteral("审计查账表"), false)) {
            app::shell().registry->zclosewin(w);
            delete w;
        }
    }
}

int Tfrm_mhxm::zshowactive()
{
    // Images 0 and 3 are a workbook and a worksheet node; the return value is 1 in either case.
    const int image = nodeImage(jd_treeview()->currentItem());
    if (image == 0 || image == 3)
        Appbook->setVisible(true);
    return 1;
}

// found is 1 while nothing matches and becomes -1 on a hit. Names are compared without regard to
// case, and an empty sheet name asks for the book itself.
void Tfrm_mhxm::findtree(const QString &book, const QString &sheet, int &found)
{
    found = 1;
    QTreeWidget *tree = jd_treeview();
    for (int i = 0; i < tree->topLevelItemCount() && found == 1; ++i) {
        QTreeWidgetItem *b = tree->topLevelItem(i);
        if (b->text(0).compare(book, Qt::CaseInsensitive) != 0)
            continue;
        if (sheet.isEmpty()) {
            tree->setCurrentItem(b);
            found = -1;
        } else {
            for (int j = 0; j < b->childCount(); ++j)
                if (b->child(j)->text(0).compare(sheet, Qt::CaseInsensitive) == 0) {
                    tree->setCurrentItem(b->child(j));
                    found = -1;
                    break;
                }
        }
        break; // only the first book of that name is searched
    }
    // With dgtzbz at 1 the node is just selected; otherwise the paper found is opened as well.
    if (found == -1 && dgtzbz != 1)
        zshowewp();
}

void Tfrm_mhxm::sheetcopy(const QString &source, const QString &destination, const QString &sheet)
{
    // Through the workbook layer, no clipboard. A workbook the auditor had
    // open stays open with its changes; the others are closed again.
    const QString srcFile = source + papers::WorkbookExtension;
    const QString dstFile = destination + papers::WorkbookExtension;
    // Whether each workbook was open is noted before opening it, as this decides if it is closed
    // at the end. The source is opened read-only, since nothing is written to it.
    int sp = Appbook->findByPath(srcFile);
    const bool srcWasOpen = sp > 0;
    if (!srcWasOpen)
        sp = Appbook->open(srcFile, true);
    if (sp < 0)
        return;
    office::Workbook *src = Appbook->item(sp);
    auto closeSource = [&] {
        if (!srcWasOpen)
            Appbook->close(src, office::Appbook::CloseMode::Discard);
    };
    office::Worksheet *ws = src->sheet(sheet);
    int dp = Appbook->findByPath(dstFile);
    const bool dstWasOpen = dp > 0;
    if (!dstWasOpen)
        dp = Appbook->open(dstFile);
    if (!ws || dp < 0) {
        closeSource();
        return;
    }
    office::Workbook *dst = Appbook->item(dp);
    // A workbook opened here gets the path without extension as its title, the form
    // zfindappbookitem() searches for; one that was open keeps the title it has.
    if (!dstWasOpen)
        dst->setTitle(destination);
    // The copy exists in memory until the save, which writes the whole workbook, including changes
    // that were already pending in an open one.
    src->copySheet(ws->index(), *dst);
    if (!Appbook->save(dst))
        ui::Dialogs::warning(QStringLiteral("工作表复制后无法保存：") + Appbook->lastError());
    closeSource();
    if (!dstWasOpen)
        Appbook->close(dst, office::Appbook::CloseMode::Discard);
}

// ---- reference searches

QString Tfrm_mhxm::tipsAddress(const QString &nodeText)
{
    // Takes the text from the first non-ASCII character on, which drops a leading number: A1-2货币资金
    // gives 货币资金. A purely ASCII text leaves the word empty and the page opens at its top.
    QString word;
    for (int i = 0; i < nodeText.size(); ++i)
        if (nodeText[i].unicode() > 0x7f) {
            word = nodeText.mid(i);
            break;
        }
    QUrl url = QUrl::fromLocalFile(app::state().sourcepath + QStringLiteral("审计法规技巧/index1.htm"));
    QString hit;
    try {
        hit = firstMatch(systemDatabase(), "a1", word);
        // If the full word finds nothing, its first two characters are tried, here 货币. A word of
        // two or fewer would just repeat the same search.
        if (hit.isEmpty() && word.size() > 2)
            hit = firstMatch(systemDatabase(), "a1", word.left(2)); // its first two characters
    } catch (const db::DbError &e) {
        // A database error is shown, but the address is still returned, so the page opens without
        // the jump.
        ui::Dialogs::error(e.fullText());
    }
    if (!hit.isEmpty())
        url.setFragment(hit);
    return url.toString();
}

QString Tfrm_mhxm::lawsAddress(const QString &name)
{
    QUrl url = QUrl::fromLocalFile(app::state().sourcepath + QStringLiteral("审计法规技巧/index2.htm"));
    try {
        // The matched a2 value becomes the jump within the page. A blank name or one without a
        // match leaves the plain address.
        if (QString hit = firstMatch(systemDatabase(), "a2", name.trimmed()); !hit.isEmpty())
            url.setFragment(hit);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText());
    }
    return url.toString();
}

void Tfrm_mhxm::N6Click()
{
    QTreeWidgetItem *node = jd_treeview()->currentItem();
    showInViewer(tipsAddress(node ? node->text(0) : QString()));
}

void Tfrm_mhxm::N7Click()
{
    QString name;
    // Cancelling does not stop the command: the name is emptied and the page of laws opens at its
    // top.
    if (!ui::Dialogs::input(QStringLiteral("法规"), QStringLiteral("请输入法规名称："), name))
        name.clear();
    showInViewer(lawsAddress(name));
}

} // namespace ad::projects
