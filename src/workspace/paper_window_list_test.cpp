// 窗口 lists every open paper, workbook or Word document, and 全部关闭
// closes them together.
#include "app/window_registry.h"
#include "platform/office/appbook.h"
#include "platform/office/appword.h"
#include "platform/office/document.h"
#include "platform/office/document_window.h"
#include "platform/office/paper_window.h"
#include "platform/office/workbook.h"
#include "workspace/workspace_fixture.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>

using namespace ad;
using office::Document;
using office::Workbook;

namespace {
class PaperWindowList : public app::StartedProgram {};
} // namespace

TEST_F(PaperWindowList, BothKindsOfPaperAreListedAndClosedTogether)
{
    QTemporaryDir dir;
    // As the wizard opens them: a workbook in the shared spreadsheet, a Word
    // paper in the shared word processor with a window of its own.
    Workbook::create(dir.filePath("底稿.xlsx"))->save();
    Document::create(dir.filePath("说明.docx"))->save();
    office::Appbook books;
    books.setVisible(true);
    ASSERT_GE(books.open(dir.filePath("底稿.xlsx")), 1) << books.lastError().toStdString();
    office::Appword word;
    word.setVisible(true);
    const int pos = word.open(dir.filePath("说明.docx"));
    QPointer<QWidget> sheet = books.window(books.item(1));
    ASSERT_FALSE(sheet.isNull());
    QPointer<QWidget> paper = new office::DocumentWindow(word.item(pos), &word);
    QPointer<QWidget> other = new QWidget;
    for (QWidget *w : {sheet.data(), paper.data(), other.data()})
        w->show();
    QApplication::processEvents();

    app::WindowRegistry *registry = app::shell().registry;
    for (QWidget *w : {sheet.data(), paper.data()}) {
        QAction *item = registry->findByCaption(w->windowTitle());
        ASSERT_NE(item, nullptr) << w->windowTitle().toStdString();
        EXPECT_EQ(registry->windowOf(item), w);
        EXPECT_EQ(item->property("hint").toString(), app::WindowRegistry::PaperKind);
    }
    for (int i = 0; i < registry->count(); ++i)
        EXPECT_NE(registry->windowOf(registry->item(i)), other.data());

    registry->closeAllPapersAction()->trigger();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull());
    EXPECT_TRUE(paper.isNull());
    ASSERT_FALSE(other.isNull());
    EXPECT_TRUE(other->isVisible());
    for (int i = 0; i < registry->count(); ++i)
        EXPECT_NE(registry->item(i)->property("hint").toString(), app::WindowRegistry::PaperKind);
    delete other;
}
