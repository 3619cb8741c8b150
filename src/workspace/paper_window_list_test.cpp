// 窗口 lists every open paper, workbook or Word document, and 全部关闭
// closes them together.
#include "app/window_registry.h"
#include "platform/office/appbook.h"
#include "platform/office/appword.h"
#include "platform/office/document.h"
#include "platform/office/document_window.h"
#include "platform/office/paper_window.h"
#include "platform/office/workbook.h"
#include "workspace/paper_window_list.h"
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
        // Not papers of the project: listed by their file names.
        const QString name = w == sheet ? QStringLiteral("底稿.xlsx") : QStringLiteral("说明.docx");
        QAction *item = registry->findByCaption(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        EXPECT_EQ(registry->windowOf(item), w);
        EXPECT_EQ(item->property("hint").toString(), app::WindowRegistry::PaperKind);
    }
    for (int i = 0; i < registry->count(); ++i)
        EXPECT_NE(registry->windowOf(registry->item(i)), other.data());

    registry->closeAllAction()->trigger();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull());
    EXPECT_TRUE(paper.isNull());
    ASSERT_FALSE(other.isNull());
    EXPECT_TRUE(other->isVisible());
    for (int i = 0; i < registry->count(); ++i)
        EXPECT_NE(registry->item(i)->property("hint").toString(), app::WindowRegistry::PaperKind);
    delete other;
}

// A project's paper is listed by its phase and book, not by its path.
TEST(PaperCaption, PhaseAndBookOfTheProjectsPapers)
{
    const QString key = QStringLiteral("示例公司202301202312");
    const struct {
        QString path, caption;
    } cases[] = {
        {"/home/a/WORK/示例公司202301202312/" + key + QStringLiteral("-会计报表-报表模板.xlsx"),
         QStringLiteral("会计报表 - 报表模板")},
        {"/home/a/WORK/" + key + QStringLiteral("-会计报表-202301计算报表.xlsx"), QStringLiteral("会计报表 - 202301计算报表")},
        {QStringLiteral("/tmp/底稿.xlsx"), QStringLiteral("底稿.xlsx")},
        {QStringLiteral("/tmp/其他公司2023-会计报表-报表模板.xlsx"), QStringLiteral("其他公司2023-会计报表-报表模板.xlsx")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(app::paperCaption(c.path, key), c.caption) << c.path.toStdString();
}
