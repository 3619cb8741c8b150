// A project whose conversion template was deleted from the library after it
// was registered: every place that uses the template names it, and nothing
// typed for it is taken and then dropped.
#include "flow/accounting_flow_window.h"
#include "import/data_interface_form.h"
#include "import/data_source_connector.h"
#include "import/delivered_templates.h"
#include "import/template_library.h"
#include "testkit/adtool_run.h"
#include "workspace/workspace_fixture.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace ad::app {
namespace {

const QString kGone = QStringLiteral("旧模板");

class DeletedTemplate : public StartedProgram {
protected:
    void SetUp() override
    {
        StartedProgram::SetUp();
        db::Database &system = *dataModule().database("mh");
        import::TemplateLibrary library(system);
        library.copy(import::delivered::Dbase, kGone);
        key = openNewProjectWith(kGone);
        // 模板管理's 删除模板, answered 是 where it names the projects using it.
        library.remove(kGone);
        ASSERT_FALSE(library.exists(kGone));
    }
    QString openNewProjectWith(const QString &template_)
    {
        projects::ProjectRegistration reg(*dataModule().database("mh"), install.root());
        const QString k = reg.linsxm({QStringLiteral("删模板公司"), "20230101", "20231231",
                                      QStringLiteral("企业会计准则"), template_, install::defaultPaperSetName()})
                              .key;
        auto *tree = static_cast<projects::Tfrm_xmtree *>(shell().projectTree);
        tree->createxm();
        tree->selectbyitem(QStringLiteral("删模板公司"), "20230101-20231231");
        tree->openxm();
        return k;
    }
    QWidget *toolButton(const char *action)
    {
        auto *tools = bar->findChild<QToolBar *>("bsSkinToolBar1");
        QAction *a = bar->findChild<QAction *>(action);
        return tools && a ? tools->widgetForAction(a) : nullptr;
    }
    // Clicks `button`; a modal window of class `kind` it opens is worked by
    // `inside`, then closed. Whether one opened.
    bool clickWithModal(QWidget *button, const char *kind, const std::function<void(QWidget *)> &inside)
    {
        bool opened = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w || !w->inherits(kind))
                return;
            poll.stop();
            opened = true;
            inside(w);
            w->close();
        });
        poll.start(20);
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
        poll.stop();
        return opened;
    }
    bool saidName()
    {
        for (const auto &d : dialogs->shown)
            if (d.text.contains(QStringLiteral("“%1”").arg(kGone)) && d.text.contains(QStringLiteral("已被删除")))
                return true;
        return false;
    }
    QString key;
};

// The toolbar's 数据源 opens no form to type into for a template that is
// gone: it names the template, and SJLY gets no row for it.
TEST_F(DeletedTemplate, DataSourceFormNamesTheTemplateAndKeepsNothingTyped)
{
    QWidget *dataSource = toolButton("N103Click_button");
    ASSERT_TRUE(dataSource);
    const bool opened = clickWithModal(dataSource, "ad::import::TLDataLinkF", [](QWidget *form) {
        // Were it shown, what is typed here would have to be kept.
        QTest::keyClicks(form->findChild<QLineEdit *>("Edtdatabr"), "/tmp/books");
    });
    EXPECT_FALSE(opened);
    EXPECT_TRUE(saidName()) << dialogs->last().toStdString();
    EXPECT_EQ(dataModule().database("mh")->scalar("SELECT COUNT(*) FROM SJLY WHERE MBMC = ?1", {kGone}).toInt(), 0);

    // Writing its data source by other ways says it too, never silently.
    import::DataLink link(*dataModule().database("mh"), kGone);
    try {
        link.save({import::kinds::Folder, "/tmp/books", {}, {}, {}});
        ADD_FAILURE() << "a data source saved for a deleted template";
    } catch (const db::DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("“%1”").arg(kGone))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("未保存"))) << e.message().toStdString();
    }
}

// The one-click 会计流处理 and its editors name the deleted template, as do
// adtool's convert and flow on the project.
TEST_F(DeletedTemplate, OneClickFlowAndAdtoolNameTheTemplate)
{
    QWidget *flowButton = toolButton("bsSkinSpeedButton3_button");
    ASSERT_TRUE(flowButton);
    const bool opened = clickWithModal(flowButton, "ad::import::TlkjlclF", [&](QWidget *w) {
        // Said as the window opens, where its template list shows none.
        bool named = false;
        for (QLabel *l : w->findChildren<QLabel *>())
            named = named || (l->isVisible() && l->text().contains(QStringLiteral("“%1”").arg(kGone)));
        EXPECT_TRUE(named);
        for (const char *button : {"BitBtn7", "BitBtn3", "BitBtn4"}) {
            const int before = dialogs->shown.size();
            QTest::mouseClick(w->findChild<QPushButton *>(button), Qt::LeftButton);
            ASSERT_EQ(dialogs->shown.size(), before + 1) << button;
            EXPECT_TRUE(dialogs->last().contains(QStringLiteral("“%1”").arg(kGone))) << button << ": "
                                                                                     << dialogs->last().toStdString();
        }
    });
    ASSERT_TRUE(opened);

    if (!QFileInfo::exists(testkit::adtoolPath()))
        GTEST_SKIP() << "adtool not built";
    for (const QStringList &args : {QStringList{"convert", "--project", key, "--source", install.tempPath()},
                                    QStringList{"convert", "--project", key},
                                    QStringList{"flow", "--project", key, "--source", install.tempPath()}}) {
        const testkit::ToolRun run = testkit::runAdtool(install.root(), args);
        EXPECT_NE(run.code, 0) << args.join(' ').toStdString();
        EXPECT_TRUE((run.err + run.out).contains(QStringLiteral("“%1”").arg(kGone)))
            << args.join(' ').toStdString() << ": " << run.err.toStdString() << run.out.toStdString();
    }
    EXPECT_EQ(dataModule().database("mh")->scalar("SELECT COUNT(*) FROM SJLY WHERE MBMC = ?1", {kGone}).toInt(), 0);
}

} // namespace
} // namespace ad::app
