#include "app/workspace/commands.h"
#include "app/shell.h"
#include "app/workspace/workspace_bar.h"

#include <QWidget>

namespace ad::app {

void installCommands(Tmhwinf1 &bar)
{
    // 向导: shows the audit wizard and the picture pane; no project guard.
    bar.setCommand("bsSkinSpeedButton5Click", [] {
        for (QWidget *w : {shell().wizard, shell().picturePane})
            if (w) {
                w->show();
                w->raise();
            }
    });
}

} // namespace ad::app
