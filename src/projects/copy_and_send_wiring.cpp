/*
 * Fills the hook table returned by copyAndSendHooks() with lambdas that reach the wizard through a
 * copied QPointer, so once the wizard is destroyed the lookups give -1 and the phase an empty
 * string.
 */
#include "projects/copy_and_send_wiring.h"

#include "app/copy_and_send.h"
#include "projects/audit_wizard.h"
#include "projects/office_servers.h"

#include <QPointer>

namespace ad::projects {

void connectCopyAndSend(Tfrm_mhxm *wizard)
{
    QPointer<Tfrm_mhxm> w(wizard);
    app::CopyAndSendHooks &hooks = app::copyAndSendHooks();
    hooks.appbook = [] { return &sharedAppbook(); };
    hooks.zfindappbookitem = [w](const QString &path) { return w ? w->zfindappbookitem(path) : -1; };
    hooks.execlopenfile = [w](const QString &path) { return w ? w->execlopenfile(path) : -1; };
    hooks.currentPhase = [w] { return w ? w->currentPhase() : QString(); };
}

} // namespace ad::projects
