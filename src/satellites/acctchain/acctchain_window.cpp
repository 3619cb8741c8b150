/*
 * Hands the shared window its texts, its start folder and a callback, so a click ends up in the
 * free function that chains the accounts.
 */
#include "satellites/acctchain/acctchain_window.h"

#include "satellites/acctchain/acctchain.h"

namespace ad::satellites::acctchain {

namespace {

QString startFolder()
{
    return automaticFolder(packageFolders());
}

} // namespace

Tkmchuanf::Tkmchuanf(QWidget *parent)
    : ChainWindow({QStringLiteral("科目串联"), QStringLiteral("Button1"), QStringLiteral("执行串联科目"), startFolder(),
                   [](const QString &folder, bool automatic, const Progress &progress) {
                       // Qualified in full: a bare Button1Click here would find the member
                       // function, which takes no arguments.
                       return ad::satellites::acctchain::Button1Click(folder, automatic, progress);
                   }},
                  parent)
{
}

} // namespace ad::satellites::acctchain
