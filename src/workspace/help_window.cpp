/*
 * Shows local help pages in a window with a list of links beside the page. openContents fills the
 * list from the contents page and loads that page, and a click in the list loads another through
 * setSource. Each load reaches loadResource, which turns state markers in the HTML into notes,
 * judged against builtCommands at that moment. That set must therefore be filled before the first
 * page is loaded.
 */
#include "workspace/help_window.h"
#include "install/content_help.h"
#include "platform/ui/dialogs.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRegularExpression>
#include <QSplitter>
#include <QToolBar>

namespace ad::app {

HelpBrowser::HelpBrowser(QWidget *parent) : QTextBrowser(parent)
{
    setObjectName("HelpBrowser");
    setOpenExternalLinks(false);
}

QVariant HelpBrowser::loadResource(int type, const QUrl &name)
{
    // Images, style sheets and pages that are not local files take the stock path, so their
    // markers are not replaced.
    if (type != QTextDocument::HtmlResource || !name.isLocalFile())
        return QTextBrowser::loadResource(type, name);
    QFile f(name.toLocalFile());
    if (!f.open(QIODevice::ReadOnly)) {
        ui::Dialogs::warning(QStringLiteral("帮助页不存在：%1").arg(QDir::toNativeSeparators(name.toLocalFile())));
        return QString();
    }
    QString html = QString::fromUtf8(f.readAll());
    static const QRegularExpression marker(QStringLiteral("<!--state:([A-Za-z0-9_]+)-->"));
    QString out;
    qsizetype last = 0;
    // Copies the text between markers and drops the markers themselves. With one at offsets 2 to
    // 17, the first pass appends mid(0, 2), adds the note if the command is not in the set, and
    // sets last to 17.
    for (auto it = marker.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out += html.mid(last, m.capturedStart() - last);
        if (!builtCommands.contains(m.captured(1)))
            out += QStringLiteral(" <b>（此功能尚未建成。）</b>");
        last = m.capturedEnd();
    }
    out += html.mid(last);
    return out;
}

HelpWindow::HelpWindow(QWidget *parent)
    : QMainWindow(parent), m_browser(new HelpBrowser), m_contents(new QListWidget), m_find(new QLineEdit)
{
    setObjectName("HelpWindow");
    setWindowTitle(QStringLiteral("帮助"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_contents->setObjectName("contents");
    m_find->setObjectName("find");
    m_find->setPlaceholderText(QStringLiteral("查找"));
    auto *bar = addToolBar(QStringLiteral("帮助"));
    QAction *back = bar->addAction(QStringLiteral("后退"), m_browser, &QTextBrowser::backward);
    QAction *forward = bar->addAction(QStringLiteral("前进"), m_browser, &QTextBrowser::forward);
    back->setObjectName("back");
    forward->setObjectName("forward");
    // There is no history yet; the two signals connected below switch the buttons from here on.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    bar->addSeparator();
    bar->addWidget(m_find);
    bar->addAction(QStringLiteral("查找下一个"), this, [this] { findText(m_find->text()); });
    connect(m_find, &QLineEdit::returnPressed, this, [this] { findText(m_find->text()); });

    auto *split = new QSplitter;
    split->addWidget(m_contents);
    split->addWidget(m_browser);
    split->setStretchFactor(1, 1);
    split->setSizes({180, 620});
    setCentralWidget(split);
    resize(820, 600);
    connect(m_contents, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { m_browser->setSource(item->data(Qt::UserRole).toUrl()); });
    connect(m_contents, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { m_browser->setSource(item->data(Qt::UserRole).toUrl()); });
}

HelpWindow *HelpWindow::instance()
{
    // Closing deletes the window, which resets this QPointer, so the next call builds a new one
    // instead of returning a dangling pointer.
    static QPointer<HelpWindow> window;
    if (!window)
        window = new HelpWindow;
    return window;
}

void HelpWindow::openContents(const QString &path)
{
    // Cleared before the check, so a missing path leaves an empty list beside the page shown
    // earlier.
    m_contents->clear();
    if (!QFileInfo::exists(path)) {
        ui::Dialogs::warning(QStringLiteral("帮助页不存在：%1").arg(QDir::toNativeSeparators(path)));
        return;
    }
    const QUrl url = QUrl::fromLocalFile(path);
    // The contents pane lists the links of the contents page.
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        // Matches only anchors whose sole attribute is href and whose text holds no nested tag;
        // other links get no entry.
        static const QRegularExpression link(QStringLiteral("<a href=\"([^\"]+)\">([^<]+)</a>"));
        auto *top = new QListWidgetItem(QStringLiteral("目录"), m_contents);
        top->setData(Qt::UserRole, url);
        for (auto it = link.globalMatch(QString::fromUtf8(f.readAll())); it.hasNext();) {
            const auto m = it.next();
            auto *item = new QListWidgetItem(m.captured(2), m_contents);
            item->setData(Qt::UserRole, url.resolved(QUrl(m.captured(1))));
        }
    }
    m_browser->setSource(url);
    show();
    raise();
    activateWindow();
}

bool HelpWindow::findText(const QString &text)
{
    if (text.isEmpty())
        return false;
    // Searches onward from the cursor and selects the hit, so repeating the same text steps
    // through the matches.
    if (m_browser->find(text))
        return true;
    // Wrap around once from the top.
    m_browser->moveCursor(QTextCursor::Start);
    if (m_browser->find(text))
        return true;
    ui::Dialogs::information(QStringLiteral("未找到“%1”。").arg(text));
    return false;
}

} // namespace ad::app
