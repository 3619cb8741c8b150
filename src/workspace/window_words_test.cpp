// Every window the workspace's commands open, on a project opened as a user
// opens it, reads in Chinese: titles, labels, buttons, group titles, tab
// texts, column titles and menu texts hold no Latin word except the file
// kinds and the names the product shows as they are (PPS, ODBC, Excel …).
#include "app/data_module.h"
#include "app/menu_tree.h"
#include "import/data_interface_form.h"
#include "import/file_copy_window.h"
#include "platform/office/document.h"
#include "platform/office/document_window.h"
#include "query/client_query_style.h"
#include "platform/office/appbook.h"
#include "platform/office/appword.h"
#include "projects/audit_wizard.h"
#include "workspace/workspace_fixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QListWidget>
#include <QTableWidget>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QTreeWidget>

namespace ad::app {
namespace {

class WindowWords : public StartedProgram {
protected:
    // The papers the commands opened and wrote into stay in the office
    // stand-ins, which outlive the program: closed unsaved.
    void TearDown() override
    {
        if (auto *wizard = qobject_cast<projects::Tfrm_mhxm *>(shell().wizard)) {
            if (wizard->Appword)
                wizard->Appword->closeAll();
            if (wizard->Appbook)
                wizard->Appbook->closeAll(office::Appbook::CloseMode::Discard);
        }
        StartedProgram::TearDown();
    }
};

// Words that are names rather than words: file kinds and the products,
// formats and tables the windows name as they are.
const QSet<QString> &namesAsTheyAre()
{
    static const QSet<QString> names = {
        // file kinds
        "xls", "xlsx", "doc", "docx", "dbf", "txt", "mdb", "db", "csv", "pdf", "htm", "html", "ini", "xml", "bak",
        // products and formats
        "Excel", "Word", "WPS", "ODBC", "ADO", "SQL", "SQLite", "Access", "dBASE", "Paradox", "Jet", "DSN", "Windows",
        // sampling methods and tables the Parts name
        "PPS", "schema", "LSTABLE", "ZHENG", "MHTMP", "EXECL",
        // the installation's paper exchange folders
        "input", "output",
        // the data source the SQL Anywhere package's set-up names, as its
        // templates store it
        "Cwbase",
    };
    return names;
}

// The text without markup, mnemonics and file paths (a paper window's
// title names its file).
QString plain(const QString &text)
{
    static const QRegularExpression path(QStringLiteral("(^|\\s)/\\S*"));
    QString t = Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
    return t.remove('&').remove(path);
}

// The Latin words of a text that are not names as they are, and an
// accelerator not written as "(&C)" after Chinese words ("取消&C" reads
// "取消C").
QStringList latinWords(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    static const QRegularExpression accelerator(QStringLiteral("&[A-Za-z]"));
    static const QRegularExpression bracketed(QStringLiteral("\\(&[A-Za-z]\\)"));
    QStringList out;
    // An example of file-name rules shows file names as they are typed.
    if (text.startsWith(QStringLiteral("例如：")))
        return out;
    if (text.contains(accelerator) && QString(text).remove(bracketed).contains(accelerator))
        out << QStringLiteral("加速键");
    for (auto it = word.globalMatch(plain(text)); it.hasNext();) {
        const QString w = it.next().captured();
        bool known = false;
        for (const QString &n : namesAsTheyAre())
            known |= w.compare(n, Qt::CaseInsensitive) == 0;
        if (!known)
            out << w;
    }
    return out;
}

void menuTexts(const QList<QAction *> &actions, QStringList &into)
{
    for (QAction *a : actions) {
        into << a->text();
        if (a->menu())
            menuTexts(a->menu()->actions(), into);
    }
}

// The texts a user reads on a window and every widget it shows; with
// `items`, also what its boxes, lists and tables hold, where a window of
// the test's own making holds no stored names.
QStringList shownTexts(QWidget *window, bool items = false)
{
    QStringList texts{window->windowTitle()};
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window))
            continue;
        if (auto *l = qobject_cast<QLabel *>(w))
            texts << l->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            texts << b->text();
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            texts << g->title();
        else if (auto *t = qobject_cast<QTabWidget *>(w))
            for (int i = 0; i < t->count(); ++i)
                texts << t->tabText(i);
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            texts << e->placeholderText() << (items ? e->text() : QString());
        else if (auto *c = qobject_cast<QComboBox *>(w); c && items) {
            texts << c->currentText();
            for (int i = 0; i < c->count(); ++i)
                texts << c->itemText(i);
        } else if (auto *list = qobject_cast<QListWidget *>(w); list && items) {
            for (int i = 0; i < list->count(); ++i)
                texts << list->item(i)->text();
        }
        if (auto *table = qobject_cast<QTableWidget *>(w); table && items) {
            for (int r = 0; r < table->rowCount(); ++r)
                for (int c = 0; c < table->columnCount(); ++c)
                    if (!table->isColumnHidden(c) && table->item(r, c))
                        texts << table->item(r, c)->text();
        } else if (auto *m = qobject_cast<QMenuBar *>(w)) {
            menuTexts(m->actions(), texts);
        }
        if (auto *v = qobject_cast<QAbstractItemView *>(w); v && v->model()) {
            QHeaderView *header = nullptr;
            if (auto *tree = qobject_cast<QTreeView *>(v); tree && !tree->isHeaderHidden())
                header = tree->header();
            else if (auto *table = qobject_cast<QTableView *>(v))
                header = table->horizontalHeader();
            if (!header || !header->isVisibleTo(window))
                continue;
            for (int c = 0; c < v->model()->columnCount(); ++c)
                if (!header->isSectionHidden(c) && header->sectionSize(c) > 0)
                    texts << v->model()->headerData(c, Qt::Horizontal).toString();
        }
    }
    return texts;
}

// What a window shows that is not Chinese, one line per text.
QStringList foreignTexts(QWidget *window)
{
    QStringList found;
    for (const QString &t : shownTexts(window, true))
        if (const QStringList words = latinWords(t); !words.isEmpty())
            found << window->windowTitle() + "：“" + t + "” " + words.join(',');
    return found;
}

// Runs `open`, which shows a modal window, and `look` at that window once
// it shows; the window is closed after.
void whileModal(const std::function<void()> &open, const std::function<void(QWidget *)> &look)
{
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *m = QApplication::activeModalWidget();
        if (!m || seen)
            return;
        seen = true;
        look(m);
        m->close();
    });
    poll.start(20);
    open();
    poll.stop();
    EXPECT_TRUE(seen) << "no window showed";
}

// Titles name the window and the project as the auditor knows it (client
// and period), never the project's key or a frame's inner name.
TEST_F(WindowWords, TitlesNameTheWindowAndTheProject)
{
    const QString key = openNewProject(QStringLiteral("标题公司"));
    const QString label = app::state().xmmcnd;
    ASSERT_TRUE(label.startsWith(QStringLiteral("标题公司-"))) << label.toStdString();
    ASSERT_NE(label, key);

    // 集中打印, once the project is chosen by a click on its client and year.
    whileModal([&] { bar->runCommand("N85Click"); }, [&](QWidget *print) {
        const QList<QListWidget *> lists = print->findChildren<QListWidget *>();
        ASSERT_GE(lists.size(), 2);
        auto click = [](QListWidget *list, QListWidgetItem *item) {
            ASSERT_NE(item, nullptr);
            list->scrollToItem(item);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
        };
        const QList<QListWidgetItem *> client = lists[0]->findItems(QStringLiteral("标题公司"), Qt::MatchExactly);
        ASSERT_EQ(client.size(), 1);
        click(lists[0], client[0]);
        ASSERT_EQ(lists[1]->count(), 1);
        click(lists[1], lists[1]->item(0));
        EXPECT_EQ(print->windowTitle(), QStringLiteral("集中打印 - ") + label);
        EXPECT_TRUE(foreignTexts(print).isEmpty()) << foreignTexts(print).join('\n').toStdString();
    });

    // 坏帐准备 is titled by its caption, not by the kind it is listed as.
    bar->runCommand("N31Click");
    QWidget *check = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits("ad::analysis::TWhzzbjc"))
            check = w;
    ASSERT_NE(check, nullptr) << "坏帐准备 did not open";
    EXPECT_EQ(check->windowTitle(), label + QStringLiteral("-坏帐准备检查"));
    check->close();

    // The frame of the query results is named as 窗口 names it.
    QWidget *frame = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == "mhdgworkf")
            frame = w;
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("查询结果"));
}

// Windows that other windows open read in Chinese too: 鹤川查询方式 with a
// condition row added by its buttons (its link shows 或, stored as "or"),
// 文件预处理, 数据接口 and the 批注 pane of a Word paper holding a formula.
TEST_F(WindowWords, WindowsOpenedFromOtherWindowsReadInChinese)
{
    openNewProject(QStringLiteral("内窗公司"));
    db::DatabasePtr project = app::dataModule().database(app::state().xmalias);
    db::Database &system = *app::dataModule().database("mh");
    QStringList found;

    const QVariantList target = project->rows("SELECT knamec, klx FROM zfind1v2 ORDER BY bh LIMIT 1").value(0);
    ASSERT_EQ(target.size(), 2);
    {
        query::Tzhccxf1 style(project, target[0].toString(), target[1].toInt());
        style.show();
        QTest::mouseClick(style.button(QStringLiteral("或者")), Qt::LeftButton);
        EXPECT_EQ(style.andorBox->text(), QStringLiteral("或"));
        ASSERT_GT(style.fields->count(), 0);
        const int rowsBefore = style.records->rowCount();
        // A field is taken by a double click on the list (its name is Chinese, which no key click types).
        const QRect first = style.fields->visualItemRect(style.fields->item(0));
        QTest::mouseClick(style.fields->viewport(), Qt::LeftButton, {}, first.center());
        QTest::mouseDClick(style.fields->viewport(), Qt::LeftButton, {}, first.center());
        ASSERT_EQ(style.fieldBox->text(), style.fields->item(0)->text());
        QTest::mouseClick(style.button("="), Qt::LeftButton);
        QTest::keyClicks(style.valueBox->lineEdit(), "1001");
        QTest::mouseClick(style.button(QStringLiteral("增加")), Qt::LeftButton);
        ASSERT_EQ(style.records->rowCount(), rowsBefore + 1);
        EXPECT_EQ(project->scalar("SELECT andor FROM zfind3v2 WHERE knamec = ?1 AND klx = ?2 ORDER BY bh DESC",
                                  {target[0], target[1]}).toString(),
                  "or");
        style.andorBox->clear();
        QTest::mouseClick(style.records->viewport(), Qt::LeftButton, {},
                          style.records->visualItemRect(style.records->item(rowsBefore, 2)).center());
        EXPECT_EQ(style.andorBox->text(), QStringLiteral("或"));
        found << foreignTexts(&style);
    }
    const QString mbmc = system.scalar("SELECT MBMC FROM SJLY ORDER BY MBMC LIMIT 1").toString();
    ASSERT_FALSE(mbmc.isEmpty());
    {
        import::TWfilecopyF rules(system, mbmc, "2023");
        rules.show();
        found << foreignTexts(&rules);
        import::TLDataLinkF link(system, mbmc);
        link.show();
        found << foreignTexts(&link);
    }
    {
        const QString path = install.tempPath() + "/批注.docx";
        auto doc = office::Document::create(path);
        const int p = doc->appendParagraph(QStringLiteral("现金："));
        doc->addComment(office::TextRange::within(p, 3, 3),
                        QStringLiteral("---单格取数---\n选取数据库：---\n计算库.分类帐\n取数：------\n+,n,y,本期借方发生额\n"
                                       "条件：------\nand,,科目编号,=,1001,\nor,,科目编号,=,1002,"));
        office::DocumentWindow window(doc.get());
        window.show();
        found << foreignTexts(&window);
    }
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}

TEST_F(WindowWords, EveryWindowTheCommandsOpenReadsInChinese)
{
    openNewProject(QStringLiteral("字词公司"));
    // Questions are declined: nothing is deleted, archived or rebuilt.
    dialogs->defaultAnswer = ui::Dialogs::Answer::No;

    QStringList found;
    QSet<QString> seen;
    auto scan = [&](QWidget *window) {
        const QString where = window->windowTitle().isEmpty() ? window->objectName() : window->windowTitle();
        for (const QString &t : shownTexts(window)) {
            const QStringList words = latinWords(t);
            const QString line = where + "：“" + t + "” " + words.join(',');
            if (!words.isEmpty() && !seen.contains(line)) {
                seen << line;
                found << line;
            }
        }
    };
    // What the started program shows: the bar, the wizard, the picture pane.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            scan(w);

    // Modal windows are read and closed as they come up.
    QTimer modal;
    QSet<QWidget *> read;
    QObject::connect(&modal, &QTimer::timeout, [&] {
        if (QWidget *m = QApplication::activePopupWidget()) {
            m->close();
            return;
        }
        QWidget *m = QApplication::activeModalWidget();
        if (!m)
            return;
        if (!read.contains(m)) {
            read << m;
            scan(m);
        }
        if (auto *d = qobject_cast<QDialog *>(m))
            d->reject();
        else
            m->close();
    });
    modal.start(20);

    // Commands that would end the program or give the project away.
    const QSet<QString> skipped = {"N90Click", "N69Click"};
    const QStringList handlers = barCommands(bar, skipped, true);
    ASSERT_GT(handlers.size(), 50);

    for (const QString &handler : std::as_const(handlers)) {
        SCOPED_TRACE(handler.toStdString());
        QSet<QWidget *> before;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                before << w;
        bar->runCommand(handler);
        QApplication::processEvents();
        QList<QPointer<QWidget>> opened;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && !before.contains(w) && !qobject_cast<QMenu *>(w)) {
                scan(w);
                opened << w;
            }
        // Closed as a user closes them, agreeing where a window asks.
        dialogs->defaultAnswer = ui::Dialogs::Answer::Yes;
        for (const QPointer<QWidget> &w : opened)
            if (w)
                w->close();
        QApplication::processEvents();
        dialogs->defaultAnswer = ui::Dialogs::Answer::No;
        for (const QPointer<QWidget> &w : opened)
            EXPECT_FALSE(w && w->isVisible()) << w->windowTitle().toStdString();
    }
    modal.stop();
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}

} // namespace
} // namespace ad::app
