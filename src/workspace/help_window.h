#pragma once

#include <QMainWindow>
#include <QSet>
#include <QTextBrowser>

class QLineEdit;
class QListWidget;

namespace ad::app {

// Shows the installed help pages; a usage paragraph of a command that is not
// built yet says so, and a missing page is named in a message.
class HelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit HelpBrowser(QWidget *parent = nullptr);
    // Handlers of the commands that are built.
    QSet<QString> builtCommands;
    QVariant loadResource(int type, const QUrl &name) override;
};

// 帮助: contents, page, back/forward and find over the help pages.
class HelpWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);

    // The one help window, created on first use.
    static HelpWindow *instance();
    // Shows `path` (absolute) and fills the contents from it.
    void openContents(const QString &path);

    HelpBrowser *browser() const { return m_browser; }
    QListWidget *contents() const { return m_contents; }
    bool findText(const QString &text);

private:
    HelpBrowser *m_browser;
    QListWidget *m_contents;
    QLineEdit *m_find;
};

} // namespace ad::app
