// adinstall DIR: prepares an installation folder and records it in the settings.
#include "install/installer.h"
#include "platform/db/database.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    QStringList args = app.arguments().mid(1);
    // Asking for help prints the usage text to standard output; a wrong number of arguments prints
    // it to standard error.
    if (args.size() != 1 || args[0] == "--help" || args[0] == "-h") {
        (args.contains("--help") || args.contains("-h") ? out : err)
            << "用法：adinstall 安装文件夹\n"
               "建立安装文件夹（DATA、SOURCE、WORK、input、output）、系统数据库与项目模板库，"
               "并记录到设置中。重复运行不会覆盖用户数据。\n";
        // A lone --help or -h returns 0. Any other count returns 2, even with --help among the
        // arguments.
        return args.size() == 1 ? 0 : 2;
    }
    try {
        ad::install::Installer installer(args[0]);
        installer.run();
        out << "安装文件夹：" << installer.root() << "\n";
        for (const QString &c : installer.created())
            out << "  新建 " << c << "\n";
        if (installer.created().isEmpty())
            out << "  已是最新，无需改动\n";
        return 0;
    } catch (const ad::db::DbError &e) {
        // A folder that cannot be created ends here too, because makeFolders throws the same type
        // as the database code.
        err << e.fullText() << "\n";
        return 1;
    }
}
