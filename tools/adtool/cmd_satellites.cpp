// adtool textload|acctchain|vouchchain|filefetch: the satellite programs'
// work without their windows, with the files they wrote and their message.
#include "command.h"

#include "satellites/common/satellite.h"
#include "satellites/acctchain/acctchain.h"
#include "satellites/filefetch/filefetch.h"
#include "satellites/textload/textload.h"
#include "satellites/vouchchain/vouchchain.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace {

// Lists the files even when the work failed, since some may have been written by then. Only the
// closing message changes stream: standard output on success, the error stream with exit code 1
// otherwise.
int printReport(adtool::Context &c, const ad::satellites::Report &r)
{
    for (const auto &f : r.files) {
        c.out << QDir::toNativeSeparators(f.path);
        if (!f.table.isEmpty())
            c.out << "\t" << f.table;
        // A negative count means there is none to show; 0 is a real count and is printed.
        if (f.rows >= 0)
            c.out << "\t" << f.rows << QStringLiteral("行");
        c.out << "\n";
    }
    for (const QString &notice : r.notices)
        c.out << notice << "\n";
    (r.ok ? c.out : c.err) << r.message << "\n";
    return r.ok ? 0 : 1;
}

// The argument as the system passed it: a name in bytes that are not UTF-8
// reads as another name once decoded.
QByteArray systemBytes(const QString &argument)
{
    // The kernel lists the arguments here separated by NUL bytes. The raw bytes are returned only
    // if they decode to the argument but do not encode back to it. A GBK name such as CE C4
    // decodes to replacement characters, which encode to EF BF BD, so the original bytes are
    // returned.
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly))
        for (const QByteArray &raw : cmdline.readAll().split('\0'))
            if (QFile::decodeName(raw) == argument && QFile::encodeName(argument) != raw)
                return raw;
    return QFile::encodeName(argument);
}

// Returns an absolute path, or "." after moving the whole process into the folder. In the second
// case, relative paths used afterwards are resolved from inside that folder.
QString existingFolder(const QString &folder)
{
    if (folder.isEmpty())
        throw adtool::UsageError{QStringLiteral("缺少文件夹")};
    const QByteArray bytes = systemBytes(folder);
    // systemBytes differs from the plain encoding only for a name that does not survive decoding,
    // so ordinary folders skip the chdir.
    if (bytes != QFile::encodeName(folder)) {
        // Such a folder cannot be named in the program's own strings: the
        // work is done from inside it, on names that can.
        if (::chdir(bytes.constData()) != 0)
            throw adtool::UsageError{QStringLiteral("文件夹不存在：%1").arg(folder)};
        return QStringLiteral(".");
    }
    if (!QDir(folder).exists())
        throw adtool::UsageError{QStringLiteral("文件夹不存在：%1").arg(folder)};
    return QDir(folder).absolutePath();
}

} // namespace

AD_COMMAND("textload", "文件夹 [--step 1|2|3]",
           "把浪潮5文本导出（LSTABLE.TXT）转为 LC5ACC.db（不加 --step 时三步连续执行）",
           [](adtool::Context &c) {
               using namespace ad::satellites;
               QStringList args = c.args;
               // Taken out first, so that the count below sees only the folder.
               const QString step = adtool::takeOption(args, "--step");
               if (args.size() != 1)
                   throw adtool::UsageError{QStringLiteral("用法：textload 文件夹 [--step 1|2|3]")};
               const QString folder = existingFolder(args.first());
               // Without --step all three run in one call. Otherwise a single step runs, and any
               // other value falls through to the error at the end.
               if (step.isEmpty())
                   return printReport(c, textload::allSteps(folder));
               if (step == "1")
                   return printReport(c, textload::step1(folder));
               if (step == "2")
                   return printReport(c, textload::step2(folder));
               if (step == "3")
                   return printReport(c, textload::step3(folder));
               throw adtool::UsageError{QStringLiteral("--step 只能是 1、2 或 3")};
           });

AD_COMMAND("acctchain", "文件夹", "串联九章科目文件与年初余额（文件夹为账套文件夹或其中的 ZHANG）",
           [](adtool::Context &c) {
               // first() needs a list that is not empty, so the count is tested before the folder
               // is read.
               if (c.args.size() != 1)
                   throw adtool::UsageError{QStringLiteral("用法：acctchain 文件夹")};
               return printReport(c, ad::satellites::acctchain::Button1Click(existingFolder(c.args.first()), false));
           });

AD_COMMAND("vouchchain", "文件夹", "把九章凭证文件夹（ZHENG）中的各月凭证文件按凭证类别串联",
           [](adtool::Context &c) {
               // As in acctchain, exactly one folder is accepted, and existingFolder checks it
               // before the chaining starts.
               if (c.args.size() != 1)
                   throw adtool::UsageError{QStringLiteral("用法：vouchchain 文件夹")};
               return printReport(c, ad::satellites::vouchchain::Button2Click(existingFolder(c.args.first()), false));
           });

AD_COMMAND("filefetch", "", "按当前模板的 LSTABLE.TXT 把浪潮5.5导出文件拷贝为 MHTMP_ 文件",
           [](adtool::Context &c) {
               if (!c.args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("filefetch 不带参数")};
               // --home names the installation whose marked template is meant.
               const QString system = c.home.isEmpty() ? QString() : c.home + "DATA/mhsys.db";
               return printReport(c, ad::satellites::filefetch::Button1Click({}, system));
           });
