// Every window the bar's menus and buttons open, opened by the mouse under
// openbox at the display's size, framed and looked at: no label, button,
// field, group title, grid title or footer shows its text cut, and none
// stands past its window's edge. A picture of each is kept.
#include "app/menu_tree.h"
#include "platform/ui/whole_numbers.h"
#include "testkit/cut_texts.h"
#include "testkit/screenshots.h"
#include "workspace/menus_on_screen_fixture.h"

#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace ad::app {
namespace {

class WindowSweepOnScreen : public MenusOnScreen {
protected:
    // Framed and in front, then measured and pictured once.
    void look(QWidget *w)
    {
        const QPointer<QWidget> shown(w);
        onscreen::waitFor([&] { return !shown || (shown->windowHandle() && shown->windowHandle()->isExposed()); });
        if (shown)
            testkit::waitForFrame(w, 3000);
        onscreen::drain();
        if (!shown || !shown->isVisible())
            return;
        const QString where = w->windowTitle().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                         : w->windowTitle();
        // Measured once the manager has framed it and it has laid out again.
        for (const testkit::CutText &cut : testkit::cutTexts(w)) {
            // Texts in grid cells (summaries, names) may be elided; figures may not.
            if (cut.where.startsWith(QLatin1String("cell")) && !ui::isFigure(cut.text))
                continue;
            // A paper's window names its file with the whole path, which
            // the manager shortens.
            if (cut.where.startsWith(QLatin1String("title DocumentWindow"))
                || cut.where.startsWith(QLatin1String("title PaperWindow")))
                continue;
            const QString line = where + "：" + testkit::describe({cut}).trimmed();
            if (!found.contains(line))
                found << line;
        }
        testkit::saveScreen(testkit::screenName(w, QStringLiteral("sweep")));
    }
    QStringList found;
};

TEST_F(WindowSweepOnScreen, EveryWindowTheMenusOpenShowsItsTextsWhole)
{
    // Questions are declined: nothing is deleted, archived or rebuilt.
    dialogs->defaultAnswer = ui::Dialogs::Answer::No;
    // Modal windows are looked at and closed as they come up.
    QSet<QWidget *> seen;
    QTimer modal;
    bool looking = false;
    QObject::connect(&modal, &QTimer::timeout, [&] {
        // Looking spins the event loop: the window may go meanwhile.
        const QPointer<QWidget> m = QApplication::activeModalWidget();
        if (looking || !m || qobject_cast<QMenu *>(m))
            return;
        looking = true;
        if (!seen.contains(m)) {
            seen << m;
            look(m);
        }
        if (auto *d = qobject_cast<QDialog *>(m))
            d->reject();
        else if (m)
            m->close();
        looking = false;
    });
    modal.start(50);

    // Commands that end the program or delete the project.
    const QSet<QString> skipped = {"N90Click", "N69Click"};
    const QStringList handlers = barCommands(bar, skipped, false);
    ASSERT_GT(handlers.size(), 50);

    for (const QString &handler : std::as_const(handlers)) {
        SCOPED_TRACE(handler.toStdString());
        QSet<QWidget *> before;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                before << w;
        clickMenu(handler);
        onscreen::drain();
        // Held before any is looked at: looking spins the event loop, and a
        // window that goes meanwhile must not be touched.
        QList<QPointer<QWidget>> opened;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && !before.contains(w) && !qobject_cast<QMenu *>(w) && w->isWindow())
                opened << w;
        for (const QPointer<QWidget> &w : std::as_const(opened))
            if (w)
                look(w);
        // Closed as a user closes them, agreeing where a window asks.
        dialogs->defaultAnswer = ui::Dialogs::Answer::Yes;
        for (const QPointer<QWidget> &w : opened)
            if (w)
                w->close();
        onscreen::drain();
        dialogs->defaultAnswer = ui::Dialogs::Answer::No;
    }
    modal.stop();
    EXPECT_TRUE(found.isEmpty()) << found.size() << " cut:\n" << found.join('\n').toStdString();
}

} // namespace
} // namespace ad::app
