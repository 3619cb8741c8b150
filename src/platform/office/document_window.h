#pragma once
// The window of a Word paper: a read view of its text, headings, tables,
// headers, footers and comments, and the command that hands the file to the
// desktop's office program.

#include <QDateTime>
#include <QString>
#include <QVector>
#include <QWidget>
#include <functional>

class QTextBrowser;
class QTreeWidget;
class QListWidget;
class QAction;
class QLabel;

namespace ad::office {

class Appword;
class Document;
struct TextRange;

class DocumentWindow : public QWidget {
    Q_OBJECT
public:
    // The window does not own the document. With an Appword it closes when
    // the document is closed there.
    explicit DocumentWindow(Document *doc, Appword *word = nullptr, QWidget *parent = nullptr);

    Document *document() const { return m_doc; }
    // Renders the document again (after it changed).
    void refresh();
    // "在外部程序中打开": saves first when asked to, then hands the file over.
    void openExternally();
    // 保存 (Ctrl+S): writes the document to its file; a failure is shown.
    bool saveDocument();

    QString html() const { return m_html; }

    // Where the view's cursor stands in the body: paragraph (counted as
    // TextRange counts them) and offset; where a Word formula is placed.
    TextRange insertionPoint() const;

    // How a file reaches the desktop's program; tests replace it.
    static std::function<bool(const QString &path)> &externalOpener();

protected:
    void changeEvent(QEvent *event) override;
    // Asks about unsaved changes (是 keeps them, 否 drops them, 取消 keeps
    // the window); the document then closes with its window.
    void closeEvent(QCloseEvent *event) override;

private:
    void updateTitle();

    Document *m_doc;
    Appword *m_word;
    QDateTime m_fileTime;
    QTextBrowser *m_view;
    QTreeWidget *m_headings;
    QListWidget *m_comments;
    QAction *m_openExternal;
    QLabel *m_tooLarge;
    QString m_html;
    QVector<int> m_shown;      // paragraphs the view shows, in order of its blocks
    int m_bodyFirstBlock = 0;  // blocks of the header before the body
};

// The caption of a paper's window, the same for workbooks and documents: the
// file name, then the full path (by which papers are found on screen).
QString paperWindowTitle(const QString &file);

// When the window becomes active again after another program changed its
// file: true when the file should be read again (asked first when the window
// holds changes of its own). `seen` is the file time the window last read or
// wrote; it is brought up to date.
bool fileChangedOutside(const QString &file, QDateTime &seen, bool unsavedHere, QWidget *parent);

// Hands a saved file to the desktop's office program through
// DocumentWindow::externalOpener; a missing file or a refusal is reported.
bool openWithDesktopProgram(const QString &file, QWidget *parent = nullptr);

// Starts an office program on a file and follows it: a status line in the
// window while it starts, a message naming the program when it cannot
// start or ends with an error.
void startExternalProgram(const QString &program, const QStringList &arguments, const QString &file,
                          QWidget *parent = nullptr);

// What the read view shows: its HTML, the paragraphs in it in order (rows
// of a table past a bound are left out), and how many table cells and
// characters of overlong text were left out.
struct DocumentView {
    QString html;
    QVector<int> paragraphs;
    qint64 hiddenCells = 0;
    qint64 hiddenChars = 0;
};
DocumentView documentView(const Document &doc);
// HTML of the read view (also used by the window's tests).
QString documentHtml(const Document &doc);

} // namespace ad::office
