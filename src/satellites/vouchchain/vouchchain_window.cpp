/*
 * Opens the chaining window at the package's ZHENG folder and passes each run on to the free
 * function Button2Click.
 */
#include "satellites/vouchchain/vouchchain_window.h"

#include "satellites/vouchchain/vouchchain.h"

namespace ad::satellites::vouchchain {

namespace {

QString startFolder()
{
    QString start = automaticFolder({"ZHENG"});
    // A package without ZHENG is shown by its own folder; an empty start stays empty.
    if (!start.isEmpty() && !findIgnoringCase(start, "ZHENG").isEmpty())
        start = pathIgnoringCase(start, "ZHENG");
    return start;
}

} // namespace

Tkmchuanf::Tkmchuanf(QWidget *parent)
    : ChainWindow({QStringLiteral("凭证串联"), QStringLiteral("Button2"), QStringLiteral("执行串联凭证"), startFolder(),
                   [](const QString &folder, bool automatic, const Progress &progress) {
                       // Written in full because the member Button2Click would hide the function
                       // here.
                       return ad::satellites::vouchchain::Button2Click(folder, automatic, progress);
                   }},
                  parent)
{
}

} // namespace ad::satellites::vouchchain
