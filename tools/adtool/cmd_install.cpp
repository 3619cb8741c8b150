/*
 * Offers the installer and a query for the recorded install folder as two small commands; install
 * takes exactly one argument and prints the folder as the installer reports it.
 */
#include "command.h"
#include "install/installer.h"

AD_COMMAND("install", "安装文件夹", "建立或补全安装文件夹（与 adinstall 相同）",
           [](adtool::Context &c) {
               if (c.args.size() != 1)
                   throw adtool::UsageError{QStringLiteral("缺少安装文件夹")};
               ad::install::Installer installer(c.args[0]);
               installer.run();
               c.out << installer.root() << "\n";
               return 0;
           });

AD_COMMAND("home", "", "显示设置中记录的安装文件夹",
           [](adtool::Context &c) {
               c.out << c.requireHome() << "\n";
               return 0;
           });
