#pragma once
// The audit wizard of one project as the workspace shows it, for the
// commands that take screenshots of it and the windows beside it.

#include "command.h"
#include "platform/db/database.h"
#include "projects/audit_wizard.h"
#include "projects/project_tree.h"

namespace adtool {

class WizardSession {
public:
    // Opens the project's databases and sets the application state.
    WizardSession(const Context &c, const QString &key);
    ~WizardSession();

    // Shows the wizard at the left with the group of phase active; false
    // (said on err) when the project has no such phase.
    bool showPhase(const QString &phase, QTextStream &err);
    // Lets the windows paint, then saves a picture of the screen.
    void screenshot(const QString &png);

    ad::db::DatabasePtr system;
    ad::db::DatabasePtr project;
    ad::projects::Tfrm_mhxm wizard;
    ad::projects::Tfrm_xmtree tree;
};

} // namespace adtool
