// Every window the workspace's commands open, on a project opened as a user
// opens it, reads in Chinese: titles, labels, buttons, group titles, tab
// texts, column titles and menu texts hold no Latin word except the file
// kinds and the names the product shows as they are (PPS, ODBC, Excel …).
#include "app/menu_tree.h"
#include "platform/office/appbook.h"
#include "platform/office/appword.h"
#include "projects/audit_wizard.h"
#include "workspace/workspace_fixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QTreeWidget>

namespace ad::app {
namespace {

class WindowWords : public StartedProgram {
protected:
    // The papers the commands opened and wrote into stay in the office
    // stand-ins, which outlive the program: closed unsaved.
    void TearDown() override
    {
        if (auto *wizard = qobject_cast<projects::Tfrm_mhxm *>(shell().wizard)) {
            if (wizard->Appword)
                wizard->Appword->closeAll();
            if (wizard->Appbook)
                wizard->Appbook->closeAll(office::Appbook::CloseMode::Discard);
        }
        StartedProgram::TearDown();
    }
};

// Words that are names rather than words: file kinds and the products,
// formats and tables the windows name as they are.
const QSet<QString> &namesAsTheyAre()
{
    static const QSet<QString> names = {
        // file kinds
        "xls", "xlsx", "doc", "docx", "dbf", "txt", "mdb", "db", "csv", "pdf", "htm", "html", "ini", "xml", "bak",
        // products and formats
        "Excel", "Word", "WPS", "ODBC", "SQL", "SQLite", "Access", "dBASE", "Paradox", "Jet", "DSN", "Windows",
        // sampling methods and tables the Parts name
        "PPS", "schema", "LSTABLE", "ZHENG", "MHTMP", "EXECL",
        // the installation's paper exchange folders
        "input", "output",
    };
    return names;
}

// The text without markup, mnemonics and file paths (a paper window's
// title names its file).
QString plain(const QString &text)
{
    static const QRegularExpression path(QStringLiteral("(^|\\s)/\\S*"));
    QString t = Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
    return t.remove('&').remove(path);
}

// The Latin words of a text that are not names as they are.
QStringList latinWords(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    QStringList out;
    for (auto it = word.globalMatch(plain(text)); it.hasNext();) {
        const QString w = it.next().captured();
        bool known = false;
        for (const QString &n : namesAsTheyAre())
            known |= w.compare(n, Qt::CaseInsensitive) == 0;
        if (!known)
            out << w;
    }
    return out;
}

void menuTexts(const QList<QAction *> &actions, QStringList &into)
{
    for (QAction *a : actions) {
        into << a->text();
        if (a->menu())
            menuTexts(a->menu()->actions(), into);
    }
}

// The texts a user reads on a window and every widget it shows.
QStringList shownTexts(QWidget *window)
{
    QStringList texts{window->windowTitle()};
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window))
            continue;
        if (auto *l = qobject_cast<QLabel *>(w))
            texts << l->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            texts << b->text();
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            texts << g->title();
        else if (auto *t = qobject_cast<QTabWidget *>(w))
            for (int i = 0; i < t->count(); ++i)
                texts << t->tabText(i);
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            texts << e->placeholderText();
        else if (auto *m = qobject_cast<QMenuBar *>(w))
            menuTexts(m->actions(), texts);
        if (auto *v = qobject_cast<QAbstractItemView *>(w); v && v->model()) {
            QHeaderView *header = nullptr;
            if (auto *tree = qobject_cast<QTreeView *>(v); tree && !tree->isHeaderHidden())
                header = tree->header();
            else if (auto *table = qobject_cast<QTableView *>(v))
                header = table->horizontalHeader();
            if (!header || !header->isVisibleTo(window))
                continue;
            for (int c = 0; c < v->model()->columnCount(); ++c)
                if (!header->isSectionHidden(c) && header->sectionSize(c) > 0)
                    texts << v->model()->headerData(c, Qt::Horizontal).toString();
        }
    }
    return texts;
}

TEST_F(WindowWords, EveryWindowTheCommandsOpenReadsInChinese)
{
    openNewProject(QStringLiteral("字词公司"));
    // Questions are declined: nothing is deleted, archived or rebuilt.
    dialogs->defaultAnswer = ui::Dialogs::Answer::No;

    QStringList found;
    QSet<QString> seen;
    auto scan = [&](QWidget *window) {
        const QString where = window->windowTitle().isEmpty() ? window->objectName() : window->windowTitle();
        for (const QString &t : shownTexts(window)) {
            const QStringList words = latinWords(t);
            const QString line = where + "：“" + t + "” " + words.join(',');
            if (!words.isEmpty() && !seen.contains(line)) {
                seen << line;
                found << line;
            }
        }
    };
    // What the started program shows: the bar, the wizard, the picture pane.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            scan(w);

    // Modal windows are read and closed as they come up.
    QTimer modal;
    QSet<QWidget *> read;
    QObject::connect(&modal, &QTimer::timeout, [&] {
        if (QWidget *m = QApplication::activePopupWidget()) {
            m->close();
            return;
        }
        QWidget *m = QApplication::activeModalWidget();
        if (!m)
            return;
        if (!read.contains(m)) {
            read << m;
            scan(m);
        }
        if (auto *d = qobject_cast<QDialog *>(m))
            d->reject();
        else
            m->close();
    });
    modal.start(20);

    // Commands that would end the program or give the project away.
    const QSet<QString> skipped = {"N90Click", "N69Click"};
    QStringList handlers;
    std::function<void(const QVector<MenuEntry> &)> walk = [&](const QVector<MenuEntry> &entries) {
        for (const MenuEntry &e : entries) {
            walk(e.children);
            if (!e.disabled && !e.handler.isEmpty() && bar->hasCommand(e.handler) && !skipped.contains(e.handler) &&
                !handlers.contains(e.handler))
                handlers << e.handler;
        }
    };
    for (const TopMenu &top : workspaceMenuTree())
        walk(top.entries);
    for (const ToolButtonEntry &b : workspaceToolButtons())
        if (!b.hidden && bar->hasCommand(b.handler) && !skipped.contains(b.handler) && !handlers.contains(b.handler))
            handlers << b.handler;
    ASSERT_GT(handlers.size(), 50);

    for (const QString &handler : std::as_const(handlers)) {
        SCOPED_TRACE(handler.toStdString());
        QSet<QWidget *> before;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                before << w;
        bar->runCommand(handler);
        QApplication::processEvents();
        QList<QPointer<QWidget>> opened;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && !before.contains(w) && !qobject_cast<QMenu *>(w)) {
                scan(w);
                opened << w;
            }
        // Closed as a user closes them, agreeing where a window asks.
        dialogs->defaultAnswer = ui::Dialogs::Answer::Yes;
        for (const QPointer<QWidget> &w : opened)
            if (w)
                w->close();
        QApplication::processEvents();
        dialogs->defaultAnswer = ui::Dialogs::Answer::No;
        for (const QPointer<QWidget> &w : opened)
            EXPECT_FALSE(w && w->isVisible()) << w->windowTitle().toStdString();
    }
    modal.stop();
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}

} // namespace
} // namespace ad::app
