#pragma once
// The viewer "Txqtlxf": shows a file or address that is only read — an HTML
// page (with its #anchor), a picture, or a PDF. Its title is what it shows;
// it frees itself when closed.

#include <QUrl>
#include <QWidget>

class QLabel;
class QPdfDocument;
class QPdfView;
class QScrollArea;
class QStackedWidget;
class QTextBrowser;

namespace ad::projects {

class Txqtlxf : public QWidget {
    Q_OBJECT
public:
    explicit Txqtlxf(QWidget *parent = nullptr);
    ~Txqtlxf() override;

    // Loads a local file or a file:// address; false (with a message in the
    // view) when the file cannot be shown.
    bool load(const QString &fileOrAddress);

    enum class Mode { None, Html, Picture, Pdf };
    Mode mode() const { return m_mode; }
    QTextBrowser *browser() const { return m_browser; }
    QLabel *picture() const { return m_picture; }
    QPdfDocument *pdf() const { return m_pdf; }

private:
    QStackedWidget *m_stack;
    QTextBrowser *m_browser;
    QScrollArea *m_pictureArea;
    QLabel *m_picture;
    QPdfDocument *m_pdf;
    QPdfView *m_pdfView;
    Mode m_mode = Mode::None;
};

} // namespace ad::projects
