/*
 * Checks the help pages against the program's commands and against each other. One test collects
 * the handlers of the menus and tool buttons, and the h3 ids of the pages, and requires the two
 * sets to agree. Another follows links from the usage page and looks for each local target, and
 * the last writes the pages a second time and expects no change.
 */
#include "app/menu_tree.h"
#include "install/content_help.h"
#include "testkit/temp_install.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QQueue>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <gtest/gtest.h>

using namespace ad;

namespace {

// A page that cannot be opened reads as empty text, so the callers find no paragraph, link or
// anchor in it.
QString readPage(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QSet<QString> workspaceHandlers()
{
    QSet<QString> out;
    std::function<void(const QVector<app::MenuEntry> &)> walk = [&](const QVector<app::MenuEntry> &es) {
        for (const app::MenuEntry &e : es) {
            // Children are visited before the entry itself is judged, so a command below a
            // disabled entry still counts.
            walk(e.children);
            if (!e.disabled && !e.handler.isEmpty())
                out.insert(e.handler);
        }
    };
    for (const app::TopMenu &m : app::workspaceMenuTree())
        walk(m.entries);
    for (const app::ToolButtonEntry &b : app::workspaceToolButtons())
        out.insert(b.handler);
    return out;
}

} // namespace

TEST(HelpPages, EveryCommandHasAParagraphNamingARealCommand)
{
    testkit::TempInstall install;
    const QSet<QString> handlers = workspaceHandlers();
    QSet<QString> described;
    static const QRegularExpression id(QStringLiteral("<h3 id=\"([^\"]+)\">"));
    QDirIterator it(install.root() + install::helpFolder(), {"*.htm"});
    while (it.hasNext()) {
        const QString page = readPage(it.next());
        for (auto m = id.globalMatch(page); m.hasNext();) {
            const QString handler = m.next().captured(1);
            EXPECT_TRUE(handlers.contains(handler)) << "paragraph without a command: " << handler.toStdString();
            described.insert(handler);
        }
    }
    for (const QString &h : handlers) {
        EXPECT_TRUE(described.contains(h)) << "command without a paragraph: " << h.toStdString();
        EXPECT_FALSE(install::commandHelp(h).does.isEmpty()) << h.toStdString();
    }
}

TEST(HelpPages, EveryLinkFromTheContentsReachesAPageAndAnchor)
{
    testkit::TempInstall install;
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]+)\""));
    // canonicalFilePath gives an empty string for a file that does not exist, which the next line
    // catches. Canonical paths are also the keys of seen, so a page reached by two spellings is
    // read once and circles of links come to an end.
    const QString start = QFileInfo(install.root() + install::helpUsagePage()).canonicalFilePath();
    ASSERT_FALSE(start.isEmpty());
    QSet<QString> seen{start};
    QQueue<QString> todo;
    todo.enqueue(start);
    int links = 0;
    while (!todo.isEmpty()) {
        const QString page = todo.dequeue();
        const QString text = readPage(page);
        for (auto m = href.globalMatch(text); m.hasNext();) {
            // Resolving against the page's own URL turns a bare #x into this page with fragment x,
            // and ../a.htm into a file one folder up. Web addresses do not count as local files
            // and are passed over.
            const QUrl target = QUrl::fromLocalFile(page).resolved(QUrl(m.next().captured(1)));
            if (!target.isLocalFile())
                continue;
            ++links;
            const QString file = target.toLocalFile().isEmpty() ? page : target.toLocalFile();
            SCOPED_TRACE((QFileInfo(page).fileName() + " -> " + target.toString()).toStdString());
            ASSERT_TRUE(QFileInfo::exists(file));
            if (target.hasFragment()) {
                const QString body = readPage(file), f = target.fragment();
                EXPECT_TRUE(body.contains("id=\"" + f + "\"") || body.contains("name=\"" + f + "\""));
            }
            const QString canonical = QFileInfo(file).canonicalFilePath();
            if (canonical.endsWith(".htm") && !seen.contains(canonical)) {
                seen.insert(canonical);
                todo.enqueue(canonical);
            }
        }
    }
    // The contents reach every page of the help folder and the regulations.
    QDirIterator it(install.root() + install::helpFolder(), {"*.htm"});
    while (it.hasNext())
        EXPECT_TRUE(seen.contains(QFileInfo(it.next()).canonicalFilePath())) << it.filePath().toStdString();
    EXPECT_TRUE(seen.contains(QFileInfo(install.sourcePath() + "审计法规技巧/index2.htm").canonicalFilePath()));
    // Keeps the test from passing when hardly any link was recognised.
    EXPECT_GT(links, 20);
}

TEST(HelpPages, SecondInstallRewritesNothing)
{
    testkit::TempInstall install;
    const QString index = install.root() + install::helpUsagePage();
    const QDateTime before = QFileInfo(index).lastModified();
    QStringList created;
    install::writeHelpPages(install.root(), created);
    EXPECT_TRUE(created.isEmpty());
    // The empty list speaks only for what was reported as created; the modification time shows
    // that the usage page was not written again with the same text.
    EXPECT_EQ(QFileInfo(index).lastModified(), before);
}
