/*
 * Shows one file at a time in a stack of three pages: a text browser, a scrollable picture and a
 * PDF view. load() picks the page by the file's suffix, fills it, brings it to the front and
 * records the choice in the mode. The browser page doubles as the place for error messages.
 */
#include "projects/paper_viewer.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace ad::projects {

Txqtlxf::Txqtlxf(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName("xqtlxf");
    // Closing deletes the object, so it must be created with new, and pointers to it are invalid
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(696, 480);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    m_browser = new QTextBrowser;
    m_browser->setObjectName("WebBrowser1");
    m_browser->setOpenLinks(true);
    // Links to web addresses are not passed on to the system's browser.
    m_browser->setOpenExternalLinks(false);
    m_stack->addWidget(m_browser);

    m_pictureArea = new QScrollArea;
    m_picture = new QLabel;
    m_picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pictureArea->setWidget(m_picture);
    m_pictureArea->setWidgetResizable(true);
    m_stack->addWidget(m_pictureArea);

    m_pdf = new QPdfDocument(this);
    m_pdfView = new QPdfView;
    m_pdfView->setDocument(m_pdf);
    m_pdfView->setPageMode(QPdfView::PageMode::MultiPage);
    m_pdfView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_stack->addWidget(m_pdfView);
}

Txqtlxf::~Txqtlxf() = default;

bool Txqtlxf::load(const QString &fileOrAddress)
{
    QUrl url = fileOrAddress.startsWith("file:", Qt::CaseInsensitive) ? QUrl(fileOrAddress)
                                                                      : QUrl::fromLocalFile(fileOrAddress);
    const QString file = url.toLocalFile();
    const QString suffix = QFileInfo(file).suffix().toLower();
    // Leaves the viewer in Html mode whatever was shown before. The text is escaped because a file
    // name may contain characters such as & that HTML would interpret.
    auto fail = [this](const QString &text) {
        m_mode = Mode::Html;
        m_browser->setHtml(QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped()));
        m_stack->setCurrentWidget(m_browser);
        return false;
    };
    if (!QFileInfo::exists(file))
        return fail(QStringLiteral("文件不存在：") + file);
    if (suffix == "pdf") {
        m_pdf->close();
        if (m_pdf->load(file) != QPdfDocument::Error::None)
            return fail(QStringLiteral("无法打开PDF文件：") + file);
        m_mode = Mode::Pdf;
        m_stack->setCurrentWidget(m_pdfView);
        return true;
    }
    // The list depends on the image plugins installed with Qt; a suffix not in it falls through to
    // the browser.
    if (QImageReader::supportedImageFormats().contains(suffix.toLatin1())) {
        QImageReader reader(file);
        QImage image = reader.read();
        if (image.isNull())
            return fail(QStringLiteral("无法显示图片：") + file);
        m_picture->setPixmap(QPixmap::fromImage(image));
        m_mode = Mode::Picture;
        m_stack->setCurrentWidget(m_pictureArea);
        return true;
    }
    // Takes the URL rather than the path so that the anchor is kept. What the browser makes of the
    // file is not checked, so true here means only that the file existed.
    m_browser->setSource(url, QTextDocument::HtmlResource);
    m_mode = Mode::Html;
    m_stack->setCurrentWidget(m_browser);
    return true;
}

} // namespace ad::projects
