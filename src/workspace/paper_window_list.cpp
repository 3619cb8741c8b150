#include "workspace/paper_window_list.h"
#include "app/app_state.h"
#include "app/shell.h"
#include "app/window_placement.h"
#include "app/window_registry.h"
#include "platform/office/document_window.h"
#include "platform/office/document.h"
#include "platform/office/paper_window.h"
#include "platform/office/workbook.h"
#include "papers/paper_name.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>

namespace ad::app {

namespace {

constexpr int CascadeStep = 28;
constexpr int CascadeDepth = 8;

QString paperPath(QWidget *paper)
{
    if (auto *book = qobject_cast<office::PaperWindow *>(paper))
        return book->workbook() ? book->workbook()->path() : QString();
    if (auto *doc = qobject_cast<office::DocumentWindow *>(paper))
        return doc->document() ? doc->document()->path() : QString();
    return {};
}

class PaperLister : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::Show)
            return false;
        // Workbooks and Word papers alike.
        QWidget *paper = qobject_cast<office::PaperWindow *>(o);
        if (!paper)
            paper = qobject_cast<office::DocumentWindow *>(o);
        if (!paper || !paper->isWindow() || !shell().registry)
            return false;
        if (!paper->property("_ad_listed").toBool()) {
            paper->setProperty("_ad_listed", true);
            shell().registry->zaddwindows(paperCaption(paperPath(paper), state().xmkey), paper,
                                          WindowRegistry::PaperKind);
            // An opener that places the window after showing it (the wizard
            // beside itself) overrides this.
            if (!placement::isPlaced(paper))
                cascade(paper);
        }
        return false;
    }

private:
    void cascade(QWidget *w)
    {
        m_cascaded.removeIf([](const QPointer<QWidget> &p) { return !p || !p->isVisible(); });
        m_cascaded.removeIf([w](const QPointer<QWidget> &p) { return p == w; });
        // The next step along, not one counted from what is shown: a run
        // that opens a book, closes it and opens the next (算全年) would
        // otherwise put every book on the same step. Back to the corner
        // once no cascaded paper is left.
        if (m_cascaded.isEmpty())
            m_next = 0;
        const int step = m_next++ % CascadeDepth * CascadeStep;
        const int W = placement::screenWidth(w);
        const int left = WindowRegistry::roundHalfEven(W / 5.0) + step;
        placement::placeBelowBar(w, left, W - left, placement::toolTop() - placement::barBottom() + step);
        m_cascaded << w;
    }

    QList<QPointer<QWidget>> m_cascaded;
    int m_next = 0;
};

} // namespace

QString paperCaption(const QString &path, const QString &key)
{
    const QString name = QFileInfo(path).fileName();
    const papers::ProjectPaperName paper = papers::parseProjectFileName(name, key);
    if (!paper.valid)
        return name;
    QString caption = paper.phase + " - " + paper.book;
    if (!paper.detail.isEmpty())
        caption += " - " + paper.detail;
    return caption;
}

void listPaperWindows()
{
    static QPointer<PaperLister> lister;
    if (lister || !qApp)
        return;
    lister = new PaperLister(qApp);
    qApp->installEventFilter(lister);
}

} // namespace ad::app
