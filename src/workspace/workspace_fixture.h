#pragma once

// Test support: the whole program started on a fresh installation, its
// workspace bar shown.
#include "app/app_state.h"
#include "app/data_module.h"
#include "app/menu_tree.h"
#include "app/shell.h"
#include "workspace/program.h"
#include "workspace/workspace_bar.h"
#include "install/content.h"
#include "projects/project_registration.h"
#include "projects/project_tree.h"
#include "testkit/event_wait.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"

#include <QSet>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace ad::app {

// The commands of the bar's menus, and with `toolButtons` of its shown
// toolbar buttons, each once, in menu order, less those `skipped`.
inline QStringList barCommands(Tmhwinf1 *bar, const QSet<QString> &skipped, bool toolButtons)
{
    QStringList handlers;
    const auto take = [&](const QString &handler) {
        if (!handler.isEmpty() && bar->hasCommand(handler) && !skipped.contains(handler) && !handlers.contains(handler))
            handlers << handler;
    };
    std::function<void(const QVector<MenuEntry> &)> walk = [&](const QVector<MenuEntry> &entries) {
        for (const MenuEntry &e : entries) {
            walk(e.children);
            if (!e.disabled)
                take(e.handler);
        }
    };
    for (const TopMenu &top : workspaceMenuTree())
        walk(top.entries);
    if (toolButtons)
        for (const ToolButtonEntry &b : workspaceToolButtons())
            if (!b.hidden)
                take(b.handler);
    return handlers;
}

class StartedProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        app::state() = app::AppState{};
        program = std::make_unique<app::Program>();
        program->createForms();
        // The empty register would open the registration dialog at start.
        auto *tree = static_cast<projects::Tfrm_xmtree *>(app::shell().projectTree);
        tree->services.openRegistration = [this](const QString &mode) { registrations << mode; };
        bar = static_cast<app::Tmhwinf1 *>(app::shell().workspaceBar);
        ASSERT_TRUE(testkit::waitFor([this] { return bar->isVisible(); }, 60000));
    }
    void TearDown() override
    {
        program.reset();
        app::state() = app::AppState{};
    }
    // Registers a 2023 project of the 企业会计准则 chart with the delivered
    // paper set and opens it from the project tree, as a user does; its key.
    QString openNewProject(const QString &client)
    {
        projects::ProjectRegistration reg(*app::dataModule().database("mh"), install.root());
        const QString key = reg.linsxm({client, "20230101", "20231231", QStringLiteral("企业会计准则"), {},
                                        install::defaultPaperSetName()})
                                .key;
        auto *tree = static_cast<projects::Tfrm_xmtree *>(app::shell().projectTree);
        tree->createxm();
        tree->selectbyitem(client, "20230101-20231231");
        tree->openxm();
        return key;
    }

    testkit::TempInstall install;
    testkit::ScriptedDialogsGuard dialogs;
    std::unique_ptr<app::Program> program;
    app::Tmhwinf1 *bar = nullptr;
    QStringList registrations;
};

} // namespace ad::app
