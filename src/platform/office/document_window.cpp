#include "platform/office/document_window.h"

#include "platform/office/appword.h"
#include "platform/office/document.h"
#include "platform/ui/and_or_words.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/destructive_question.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>
#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QEvent>
#include <QStandardPaths>
#include <QProcess>
#include <QSet>
#include <QScrollBar>
#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QHash>
#include <QTemporaryFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace ad::office {

namespace {

QString escaped(const QString &text)
{
    QString s = text.toHtmlEscaped();
    s.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
    s.replace(QLatin1Char('\t'), QLatin1String("&nbsp;&nbsp;&nbsp;&nbsp;"));
    return s;
}

QString alignOf(Alignment a)
{
    switch (a) {
    case Alignment::Center:
        return QStringLiteral("center");
    case Alignment::Right:
        return QStringLiteral("right");
    case Alignment::Justify:
        return QStringLiteral("justify");
    default:
        return QStringLiteral("left");
    }
}

QString paragraphHtml(const ParagraphView &p)
{
    QString inner;
    for (const RunView &r : p.runs) {
        QString t = escaped(r.text);
        if (r.bold)
            t = QStringLiteral("<b>") + t + QStringLiteral("</b>");
        if (r.underline)
            t = QStringLiteral("<u>") + t + QStringLiteral("</u>");
        QString style;
        if (r.fontSize > 0)
            style += QStringLiteral("font-size:%1pt;").arg(r.fontSize);
        if (r.commented)
            style += QStringLiteral("background-color:#fff2a8;");
        if (!style.isEmpty())
            t = QStringLiteral("<span style=\"%1\">%2</span>").arg(style, t);
        inner += t;
    }
    if (inner.isEmpty())
        inner = QStringLiteral("&nbsp;");
    // No anchors: each would be a character format of its own, and the view
    // compares a new format with every one it has.
    if (p.headingLevel > 0) {
        const int h = qMin(p.headingLevel, 6);
        return QStringLiteral("<h%1 align=\"%2\">%3</h%1>").arg(h).arg(alignOf(p.alignment), inner);
    }
    return QStringLiteral("<p align=\"%1\">%2</p>").arg(alignOf(p.alignment), inner);
}

} // namespace

DocumentView documentView(const Document &doc)
{
    // A table cell costs the view 0.1 to 0.2 ms and a few KB: the view shows
    // this many, enough for any real paper; the rest is left to the office
    // program.
    constexpr qint64 kShownCells = 20'000;
    // Laying out a paragraph grows faster than its length: a paragraph
    // shows its first 20,000 characters, the document its first 4 million.
    constexpr qint64 kShownParagraphChars = 20'000, kShownChars = 4'000'000;
    DocumentView view;
    qint64 charsLeft = kShownChars;
    auto shown = [&](ParagraphView p) {
        qint64 left = std::min(kShownParagraphChars, charsLeft);
        for (RunView &r : p.runs) {
            if (r.text.size() > left) {
                view.hiddenChars += r.text.size() - left;
                r.text.truncate(left);
            }
            left -= r.text.size();
            charsLeft -= r.text.size();
        }
        return paragraphHtml(p);
    };
    QString &html = view.html;
    html = QStringLiteral("<html><body>");
    const QString header = doc.headerText(0);
    if (!header.trimmed().isEmpty())
        html += QStringLiteral("<p align=\"center\" style=\"color:#808080;\">%1</p><hr/>").arg(escaped(header));
    qint64 cellsLeft = kShownCells;
    for (const BlockView &b : doc.blocks()) {
        if (!b.isTable) {
            html += shown(b.paragraph);
            view.paragraphs << b.paragraph.index;
            continue;
        }
        bool opened = false;
        for (const QList<CellView> &row : b.tableRows) {
            if (row.size() > cellsLeft) {
                cellsLeft = 0;
                view.hiddenCells += row.size();
                continue;
            }
            cellsLeft -= row.size();
            if (!opened)
                html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" width=\"100%\">");
            opened = true;
            html += QStringLiteral("<tr>");
            for (const CellView &c : row) {
                html += QStringLiteral("<td");
                if (c.span > 1)
                    html += QStringLiteral(" colspan=\"%1\"").arg(c.span);
                if (!c.shading.isEmpty() && c.shading.compare(QLatin1String("auto"), Qt::CaseInsensitive) != 0)
                    html += QStringLiteral(" bgcolor=\"#%1\"").arg(c.shading);
                html += QLatin1Char('>');
                for (const ParagraphView &p : c.paragraphs) {
                    html += shown(p);
                    view.paragraphs << p.index;
                }
                html += QStringLiteral("</td>");
            }
            html += QStringLiteral("</tr>");
        }
        if (opened)
            html += QStringLiteral("</table>");
    }
    const QString footer = doc.footerText(0);
    if (!footer.trimmed().isEmpty())
        html += QStringLiteral("<hr/><p align=\"center\" style=\"color:#808080;\">%1</p>").arg(escaped(footer));
    html += QStringLiteral("</body></html>");
    return view;
}

QString documentHtml(const Document &doc)
{
    return documentView(doc).html;
}

namespace {

// The window whose 在外部程序中打开 is being carried out: its status line
// follows the program (the active window may be another by then).
QPointer<QWidget> &askingWindow()
{
    static QPointer<QWidget> w;
    return w;
}

} // namespace

std::function<bool(const QString &)> &DocumentWindow::externalOpener()
{
    static std::function<bool(const QString &)> opener = [](const QString &path) {
        // LibreOffice when installed (Writer for documents, Calc for
        // workbooks): a bare desktop often knows no program for .docx.
        const QString suffix = QFileInfo(path).suffix().toLower();
        const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (!office.isEmpty()) {
            const QString module = suffix.startsWith("xls") ? QStringLiteral("--calc") : QStringLiteral("--writer");
            startExternalProgram(office, {module, QStringLiteral("--norestore"), path}, path,
                                 askingWindow() ? askingWindow().data() : QApplication::activeWindow());
            return true;
        }
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    return opener;
}

namespace {

// The last lines of what a program said, each whole: a cut at a fixed
// count of characters leaves a word or a path in pieces.
QString lastLines(const QString &said, int count = 6)
{
    QStringList lines;
    for (const QString &line : said.split('\n')) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            lines << t;
    }
    return lines.mid(qMax(0, int(lines.size()) - count)).join('\n');
}

void showStatus(const QPointer<QWidget> &window, const QString &text)
{
    if (!window)
        return;
    // The window's own main window, or the one it holds (a frame around it).
    auto *main = qobject_cast<QMainWindow *>(window->window());
    if (!main)
        main = window->findChild<QMainWindow *>();
    if (!main)
        return;
    main->statusBar()->show();
    main->statusBar()->showMessage(text, 60000);
}

} // namespace

void startExternalProgram(const QString &program, const QStringList &arguments, const QString &file,
                          QWidget *parent)
{
    // Outlives the window that asked, and the program too: an object owned
    // by the application would be destroyed at its exit, which kills the
    // office program with whatever the user has open in it. Nothing is piped
    // back, so the office program runs on alone; what it says on failure is
    // read from a file.
    auto *process = new QProcess;
    // Held here until it ends: one still running when the workbench quits is
    // kept, not destroyed (destroying it would end the office program).
    static auto *running = new QSet<QProcess *>;
    running->insert(process);
    QObject::connect(process, &QObject::destroyed, [process] { running->remove(process); });
    auto *said = new QTemporaryFile(process);
    said->open();
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(said->fileName());
    const QPointer<QWidget> window(parent);
    const QString name = QFileInfo(file).fileName();
    showStatus(window, QStringLiteral("正在启动外部程序 %1 打开“%2”……").arg(program, name));
    QObject::connect(process, &QProcess::errorOccurred, process, [=](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        showStatus(window, {});
        ui::Dialogs::warning(QStringLiteral("无法启动外部程序 %1，“%2”未能打开：%3").arg(program, name, process->errorString()),
                             {}, window);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process, [=](int code, QProcess::ExitStatus status) {
        showStatus(window, {});
        if (status != QProcess::NormalExit || code != 0) {
            // The tail of a long output is enough to tell what went wrong.
            said->seek(qMax<qint64>(0, said->size() - 64 * 1024));
            const QString stderrText = lastLines(QString::fromLocal8Bit(said->readAll()));
            ui::Dialogs::warning(QStringLiteral("外部程序 %1 打开“%2”时出错（%3）。%4")
                                     .arg(program, name,
                                          status == QProcess::NormalExit ? QStringLiteral("退出码 %1").arg(code)
                                                                         : QStringLiteral("异常终止"),
                                          stderrText.isEmpty() ? QString() : QStringLiteral("\n它最后说：\n") + stderrText),
                                 {}, window);
        }
        process->deleteLater();
    });
    process->start(program, arguments);
    // The program holds the file open from here on and it is read through
    // our own handle: without a name it cannot outlive a program that
    // outlives the workbench.
    QFile::remove(said->fileName());
}

QString paperWindowTitle(const QString &file)
{
    const QFileInfo info(file);
    return info.fileName() + QStringLiteral(" — ") + QDir::toNativeSeparators(info.absoluteFilePath());
}

bool fileChangedOutside(const QString &file, QDateTime &seen, bool unsavedHere, QWidget *parent)
{
    const QDateTime now = QFileInfo(file).lastModified();
    if (!now.isValid() || !seen.isValid() || now == seen)
        return false;
    seen = now;
    if (!unsavedHere)
        return true;
    return ui::confirmDestructive(
        QStringLiteral("“%1”已在外部程序中修改。放弃本窗口未保存的修改，重新读入吗？").arg(QFileInfo(file).fileName()),
        {}, parent);
}

void DocumentWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isActiveWindow() || !m_doc)
        return;
    if (!fileChangedOutside(m_doc->path(), m_fileTime, !m_doc->isSaved(), this))
        return;
    try {
        m_doc->reload();
    } catch (const OfficeError &e) {
        ui::Dialogs::warning(e.message(), {}, this);
        return;
    }
    refresh();
}

DocumentWindow::DocumentWindow(Document *doc, Appword *word, QWidget *parent)
    : QWidget(parent), m_doc(doc), m_word(word)
{
    setObjectName(QStringLiteral("DocumentWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1000, 700);

    auto *toolbar = new QToolBar(this);
    QAction *save = toolbar->addAction(QStringLiteral("保存"));
    save->setObjectName(QStringLiteral("saveAction"));
    save->setShortcut(QKeySequence::Save);
    save->setShortcutContext(Qt::WindowShortcut);
    connect(save, &QAction::triggered, this, &DocumentWindow::saveDocument);
    m_openExternal = toolbar->addAction(QStringLiteral("在外部程序中打开"));
    m_openExternal->setObjectName(QStringLiteral("openExternal"));
    connect(m_openExternal, &QAction::triggered, this, &DocumentWindow::openExternally);
    QAction *reload = toolbar->addAction(QStringLiteral("刷新"));
    reload->setObjectName(QStringLiteral("refresh"));
    connect(reload, &QAction::triggered, this, &DocumentWindow::refresh);

    m_headings = new QTreeWidget(this);
    m_headings->setObjectName(QStringLiteral("headingTree"));
    m_headings->setHeaderLabel(QStringLiteral("标题"));
    m_view = new QTextBrowser(this);
    m_view->setObjectName(QStringLiteral("documentView"));
    m_view->setOpenLinks(false);
    // A cursor the auditor can place: formulas of Word papers go there.
    m_view->setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::TextSelectableByKeyboard);
    m_comments = new QListWidget(this);
    m_comments->setObjectName(QStringLiteral("commentList"));
    m_comments->setWordWrap(true);

    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(new QLabel(QStringLiteral("批注"), right));
    rightLayout->addWidget(m_comments);

    auto *split = new QSplitter(this);
    split->addWidget(m_headings);
    split->addWidget(m_view);
    split->addWidget(right);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 4);
    split->setStretchFactor(2, 2);

    m_tooLarge = new QLabel(this);
    m_tooLarge->setObjectName(QStringLiteral("tooLargeNote"));
    m_tooLarge->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolbar);
    layout->addWidget(m_tooLarge);
    layout->addWidget(split, 1);

    // A heading's paragraph comes to the top of the view.
    auto goTo = [this](QTreeWidgetItem *item) {
        const QTextBlock b = m_view->document()->findBlockByNumber(item->data(0, Qt::UserRole).toInt());
        if (!b.isValid())
            return;
        m_view->setTextCursor(QTextCursor(b));
        m_view->verticalScrollBar()->setValue(int(m_view->document()->documentLayout()->blockBoundingRect(b).top()));
    };
    connect(m_headings, &QTreeWidget::itemActivated, this, goTo);
    connect(m_headings, &QTreeWidget::itemClicked, this, goTo);
    if (word) {
        connect(word, &Appword::documentClosing, this, [this](Document *closing) {
            if (closing == m_doc) {
                m_doc = nullptr;
                close();
            }
        });
    }
    if (m_doc)
        m_fileTime = QFileInfo(m_doc->path()).lastModified();
    refresh();
}

TextRange DocumentWindow::insertionPoint() const
{
    const QTextCursor c = m_view->textCursor();
    if (c.blockNumber() < m_bodyFirstBlock)
        return TextRange::within(0, 0, 0);
    // The view ends every table with an empty block of its own, which is no
    // paragraph of the document.
    // Paragraphs of table rows the view leaves out have no block.
    auto paragraphAt = [this](int shown) {
        return shown < m_shown.size() ? m_shown[shown] : m_shown.isEmpty() ? 0 : m_shown.last() + 1;
    };
    int shown = 0;
    bool afterTable = false;
    for (QTextBlock b = m_view->document()->findBlockByNumber(m_bodyFirstBlock); b.isValid(); b = b.next()) {
        const bool inTable = QTextCursor(b).currentTable() != nullptr;
        if (afterTable && !inTable) {
            afterTable = false;
            if (b == c.block())
                return TextRange::within(paragraphAt(shown), 0, 0);
            continue;
        }
        if (b == c.block())
            return TextRange::within(paragraphAt(shown), c.positionInBlock(), c.positionInBlock());
        afterTable = inTable;
        ++shown;
    }
    return TextRange::within(paragraphAt(shown), 0, 0);
}

void DocumentWindow::refresh()
{
    if (!m_doc)
        return;
    updateTitle();
    const DocumentView view = documentView(*m_doc);
    m_html = view.html;
    m_shown = view.paragraphs;
    m_view->setHtml(m_html);
    m_tooLarge->setText(QStringLiteral("文档过大：有 %1 个表格单元格、%2 个字未在此显示，请在外部程序中查看全文。")
                            .arg(view.hiddenCells)
                            .arg(view.hiddenChars));
    m_tooLarge->setVisible(view.hiddenCells > 0 || view.hiddenChars > 0);
    m_bodyFirstBlock = 0;
    if (!m_doc->headerText(0).trimmed().isEmpty()) {
        // The header's paragraph and rule come before the body's blocks.
        QTextDocument header;
        header.setHtml(QStringLiteral("<html><body><p>h</p><hr/><p>b</p></body></html>"));
        m_bodyFirstBlock = header.blockCount() - 1;
    }

    m_headings->clear();
    // The view's block of each paragraph it shows: a table ends with an
    // empty block of its own, which is no paragraph.
    QHash<int, int> blockOf;
    bool afterTable = false;
    int shown = 0;
    for (QTextBlock b = m_view->document()->findBlockByNumber(m_bodyFirstBlock); b.isValid(); b = b.next()) {
        const bool inTable = QTextCursor(b).currentTable() != nullptr;
        if (afterTable && !inTable) {
            afterTable = false;
            continue;
        }
        if (shown < m_shown.size())
            blockOf.insert(m_shown[shown++], b.blockNumber());
        afterTable = inTable;
    }
    QList<QTreeWidgetItem *> stack;
    for (const BlockView &b : m_doc->blocks()) {
        if (b.isTable || b.paragraph.headingLevel == 0 || b.paragraph.text().trimmed().isEmpty())
            continue;
        const int level = b.paragraph.headingLevel;
        while (stack.size() >= level)
            stack.removeLast();
        auto *item = stack.isEmpty() ? new QTreeWidgetItem(m_headings) : new QTreeWidgetItem(stack.last());
        item->setText(0, b.paragraph.text().trimmed());
        item->setData(0, Qt::UserRole, blockOf.value(b.paragraph.index, -1));
        while (stack.size() < level - 1)
            stack.append(item);
        stack.append(item);
    }
    m_headings->expandAll();
    m_headings->setVisible(m_headings->topLevelItemCount() > 0);

    m_comments->clear();
    for (const DocumentComment &c : m_doc->comments()) {
        const QString covered = c.coveredText.isEmpty() ? QStringLiteral("（无选定文字）") : c.coveredText;
        // a fetch formula's condition links read 与/或, as where they are edited
        m_comments->addItem(QStringLiteral("【%1】\n%2").arg(covered, ui::conditionLinesShown(c.text)));
    }
}

void DocumentWindow::openExternally()
{
    if (!m_doc)
        return;
    if (!m_doc->isSaved()) {
        const auto answer = ui::Dialogs::ask(QStringLiteral("文档有未保存的修改，是否先保存？"), {}, this);
        if (answer == ui::Dialogs::Answer::Cancel)
            return;
        if (answer == ui::Dialogs::Answer::Yes && !saveDocument())
            return;
    }
    openWithDesktopProgram(m_doc->path(), this);
}

bool DocumentWindow::saveDocument()
{
    if (!m_doc)
        return false;
    try {
        m_doc->save();
    } catch (const OfficeError &e) {
        ui::Dialogs::warning(e.message(), {}, this);
        return false;
    }
    m_fileTime = QFileInfo(m_doc->path()).lastModified();
    updateTitle();
    return true;
}

void DocumentWindow::updateTitle()
{
    if (!m_doc)
        return;
    // Marked as the paper window marks a workbook with changes not yet saved.
    const QString name = paperWindowTitle(m_doc->path());
    setWindowTitle(m_doc->isSaved() ? name : name + QStringLiteral(" *"));
}

void DocumentWindow::closeEvent(QCloseEvent *event)
{
    if (!m_doc) {
        event->accept();
        return;
    }
    if (!m_doc->isSaved()) {
        // Shown over this window, not wherever the application's focus is.
        const QPointer<DocumentWindow> self(this);
        const auto answer = askToSaveDocument(*m_doc, this);
        // Another close (the program's end, a project switch) may have taken
        // the document, and this window with it, while the question was open.
        if (!self)
            return;
        if (!m_doc) {
            event->accept();
            return;
        }
        if (answer == ui::Dialogs::Answer::Cancel || (answer == ui::Dialogs::Answer::Yes && !saveDocument())) {
            event->ignore();
            return;
        }
    }
    // The document goes with its window: a change dropped here must not
    // linger in the open copy, and opened again it is read from its file.
    Document *doc = m_doc;
    m_doc = nullptr;
    if (m_word)
        if (const int pos = m_word->indexOf(doc); pos > 0)
            m_word->close(pos, Appword::SaveOption::DoNotSave);
    event->accept();
}

bool openWithDesktopProgram(const QString &file, QWidget *parent)
{
    const QString path = QFileInfo(file).absoluteFilePath();
    if (!QFileInfo::exists(path)) {
        ui::Dialogs::warning(QStringLiteral("文件“%1”不存在").arg(path), {}, parent);
        return false;
    }
    askingWindow() = parent;
    const bool opened = DocumentWindow::externalOpener()(path);
    askingWindow() = nullptr;
    if (!opened) {
        ui::Dialogs::warning(QStringLiteral("无法用外部程序打开“%1”：未找到 LibreOffice（soffice），系统也没有登记能打开此类文件的程序").arg(path),
                             {}, parent);
        return false;
    }
    return true;
}

} // namespace ad::office
