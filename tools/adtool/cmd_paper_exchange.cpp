// Paper export and import, batch printing, headers and footers and the
// project archive, headless.
#include "command.h"
#include "paper_gatherings.h"
#include "papers/batch_print.h"
#include "papers/paper_exchange.h"
#include "papers/paper_headers.h"
#include "papers/project_archive.h"
#include "platform/office/ooxml_package.h"
#include "platform/db/database.h"
#include "platform/office/page_count.h"
#include "projects/project_register.h"

#include <QDir>
#include <QFileInfo>

namespace {

using adtool::UsageError;

// What each command here needs from an opened project: the key, the open database and the work
// folder that holds the paper files.
struct Project {
    QString key;
    ad::db::DatabasePtr db;
    QString workpath;
};

// Asks for the home folder itself, because not every caller comes through a command that has
// already done so. --project is removed from args, so the callers can treat what remains as their
// own.
Project openProject(adtool::Context &c, QStringList &args)
{
    c.requireHome();
    Project p;
    p.key = adtool::takeOption(args, "--project");
    if (p.key.isEmpty())
        throw UsageError{QStringLiteral("缺少选项 --project")};
    p.db = ad::db::Database::open(adtool::projectDatabasePath(c, p.key));
    p.workpath = ad::projects::projectWorkFolder(c.home, p.key);
    return p;
}

// Removes every occurrence, so a flag given twice does not end up as a surplus argument.
bool takeFlag(QStringList &args, const QString &flag)
{
    return args.removeAll(flag) > 0;
}

// "阶段/底稿[/表页]"
QStringList splitPaper(const QString &text)
{
    // "A/B" gives two parts and "A/B/C" three. "A" and "A/B/C/D" fail on the count, "A/" and
    // "A//C" on the empty part; a null QString compares equal to an empty one, so contains finds
    // it.
    const QStringList parts = text.split('/');
    if (parts.size() < 2 || parts.size() > 3 || parts.contains(QString()))
        throw UsageError{QStringLiteral("底稿应写为 阶段/底稿[/表页]：%1").arg(text)};
    return parts;
}

void noneLeft(const QStringList &args)
{
    if (!args.isEmpty())
        throw UsageError{QStringLiteral("多余的参数：%1").arg(args.join(' '))};
}

// Every remaining argument is a paper, so there is no noneLeft call; a stray option such as
// "--yes" has no slash and is refused by splitPaper. A paper that is missing or fails to copy is
// counted and the loop goes on, so one run reports all such failures and ends with exit code 1.
int exportPapers(adtool::Context &c, QStringList args)
{
    Project p = openProject(c, args);
    if (args.isEmpty())
        throw UsageError{QStringLiteral("缺少要导出的底稿（阶段/底稿[/表页]）")};
    int failures = 0;
    for (const QString &a : args) {
        const QStringList parts = splitPaper(a);
        // The exporter is built anew for each argument because its site carries the phase, and
        // every argument may name a different one.
        ad::papers::PaperExporter exporter(*p.db, c.home, {p.workpath, p.key, parts[0], c.home + "SOURCE/"});
        const QString child = parts.value(2);
        // Zero means that the project has no such paper or sheet. The kind found here is also what
        // exportNode needs.
        const int kind = exporter.kindOf(parts[1], child);
        if (!kind) {
            c.err << QStringLiteral("项目中没有底稿：%1").arg(a) << "\n";
            ++failures;
            continue;
        }
        const auto result = exporter.exportNode(parts[1], kind, child);
        for (const QString &name : result.copied)
            c.out << "output/" << name << "\n";
        for (const QString &f : result.failed)
            c.err << QStringLiteral("导出失败：") << f << "\n";
        failures += int(result.failed.size());
    }
    return failures ? 1 : 0;
}

// Runs in a fixed order: scan the input folder, ask about papers that would be overwritten,
// import, gather the drafts from the imported papers, then empty the folder if asked. The result
// is 1 as soon as a paper was refused or a gathering failed, even if other papers were imported.
int importPapers(adtool::Context &c, QStringList args)
{
    Project p = openProject(c, args);
    const bool yes = takeFlag(args, "--yes");
    const bool empty = takeFlag(args, "--empty-input");
    const bool issues = takeFlag(args, "--issues");
    const bool notes = takeFlag(args, "--notes");
    noneLeft(args);
    ad::papers::PaperImporter importer(*p.db, c.home, p.workpath, p.key);
    const auto files = importer.scan();
    if (files.isEmpty()) {
        c.err << QStringLiteral("目录为空，没有需要导入的工作底稿！") << "\n";
        return 1;
    }
    const QStringList existing = importer.existing(files);
    // This has to come before run. Without --yes, a single existing paper stops the whole import
    // and nothing is written, not even the papers that are new.
    if (!existing.isEmpty() && !yes) {
        c.err << QStringLiteral("以下底稿在项目中已经存在，导入将覆盖它们（加 --yes 确认）：\n") << existing.join('\n')
              << "\n";
        return 1;
    }
    const auto report = importer.run(files);
    for (const QString &n : report.imported)
        c.out << QStringLiteral("已导入：") << n << "\n";
    for (const QString &n : report.refused)
        c.err << QStringLiteral("未导入：") << n << "\n";
    // A paper whose phase the project lacks is only mentioned on the normal output, whereas a
    // refused one goes to the error stream and sets the exit code.
    for (const QString &n : report.unknownPhases)
        c.out << QStringLiteral("项目没有此底稿的审计阶段：") << n << "\n";
    // As the import dialog: the entries always, issues and notes when asked.
    int code = report.refused.isEmpty() ? 0 : 1;
    try {
        // The results are combined with |= so that a successful gathering cannot clear the 1 left
        // by a refused paper.
        code |= adtool::gatherEntriesAndDraft(c, *p.db, p.workpath, p.key);
        if (issues)
            adtool::regionDraft(c, *p.db, ad::reports::RegionKind::Issues, p.workpath, p.key, true);
        if (notes)
            adtool::regionDraft(c, *p.db, ad::reports::RegionKind::Notes, p.workpath, p.key, true);
    } catch (const ad::office::OfficeError &e) {
        // A failure here does not undo the import. It skips the gatherings that were still to come
        // and sets the exit code.
        c.err << e.message() << "\n";
        code = 1;
    }
    if (empty)
        importer.emptyInput();
    return code;
}

// "L=TEXT", "C=TEXT" or "R=TEXT" into one of the three texts.
void setPart(ad::office::HeaderFooterText &t, const QString &spec, const QString &option)
{
    // The side is case-insensitive, so "l=Text" works like "L=Text".
    const QString where = spec.section('=', 0, 0).toUpper();
    // Takes everything after the first equals sign, so in "C=a=b" the text is "a=b". Without an
    // equals sign the text is empty.
    const QString text = spec.section('=', 1);
    if (where == "L")
        t.left = text;
    else if (where == "C")
        t.centre = text;
    else if (where == "R")
        t.right = text;
    else
        throw UsageError{QStringLiteral("%1 的格式为 L|C|R=文字：%2").arg(option, spec)};
}

// Changes the headers and footers of the papers in the project's work folder as a whole; no phase
// or single paper can be picked.
int setHeaders(adtool::Context &c, QStringList args)
{
    Project p = openProject(c, args);
    const bool yes = takeFlag(args, "--yes");
    ad::papers::PageTexts texts;
    for (QString option : {"--excel-header", "--excel-footer"})
        for (QString v = adtool::takeOption(args, option); !v.isEmpty(); v = adtool::takeOption(args, option))
            setPart(option == "--excel-header" ? texts.excelHeader : texts.excelFooter, v, option);
    texts.wordHeader = adtool::takeOption(args, "--word-header");
    texts.wordFooter = adtool::takeOption(args, "--word-footer");
    noneLeft(args);
    // A text that was left out counts as empty, and applying it would clear what the papers have
    // there. Setting only the Excel header therefore needs --yes too.
    if (texts.anyEmpty() && !yes) {
        c.err << QStringLiteral("有页眉页脚内容为空，执行后将清除底稿中原有的相应页眉页脚。确认请加 --yes") << "\n";
        return 1;
    }
    const auto report = ad::papers::setHeadersAndFooters(p.workpath, texts);
    for (const QString &f : report.done)
        c.out << QFileInfo(f).fileName() << "\n";
    for (const QString &f : report.failed)
        c.err << QStringLiteral("文件打开出错") << f << "\n";
    return report.failed.isEmpty() ? 0 : 1;
}

// Numbers the pages of the project's papers through the archiver. Each line gives phase, book and,
// if there is one, sheet, followed by first page and page count; the last line gives the page at
// which numbering would go on. Papers that could not be numbered are listed as errors and make the
// exit code 1.
int archiveProject(adtool::Context &c, QStringList args)
{
    Project p = openProject(c, args);
    noneLeft(args);
    try {
        ad::papers::ProjectArchiver archiver(*p.db, p.workpath, p.key);
        const auto report = archiver.run();
        for (const auto &n : report.numbered)
            c.out << n.phase << "/" << n.book << (n.sheet.isEmpty() ? QString() : "/" + n.sheet) << "\t"
                  << n.firstPage << "\t" << n.pages << "\n";
        for (const QString &f : report.failed)
            c.err << QStringLiteral("未能编页：") << f << "\n";
        c.out << QStringLiteral("下一页：") << report.nextPage << "\n";
        return report.failed.isEmpty() ? 0 : 1;
    } catch (const ad::papers::PaperError &e) {
        c.err << e.message() << "\n";
        return 1;
    }
}

} // namespace

// Registered under "paper" and so dispatched by that command's runSubcommand call. The lambda
// receives its own copy of the arguments, which the function is free to take apart.
AD_SUBCOMMAND("paper", "export", "--project 项目 阶段/底稿[/表页]…",
              [](adtool::Context &c, QStringList args) { return exportPapers(c, args); });
AD_SUBCOMMAND("paper", "import", "--project 项目 [--yes] [--issues] [--notes] [--empty-input]",
              [](adtool::Context &c, QStringList args) { return importPapers(c, args); });
AD_SUBCOMMAND("paper", "headers",
              "--project 项目 [--excel-header|--excel-footer L|C|R=文字]… [--word-header 文字] [--word-footer 文字] "
              "[--yes]",
              [](adtool::Context &c, QStringList args) { return setHeaders(c, args); });
// Belongs to "project", not "paper", so it does not pass the paper command's home check and relies
// on the one in openProject.
AD_SUBCOMMAND("project", "archive", "--project 项目",
              [](adtool::Context &c, QStringList args) { return archiveProject(c, args); });

AD_COMMAND("print", "--project 项目 --entry 阶段/底稿[/表页]… [--pdf 目录]",
           "把所选底稿做成集中打印文件 pldy.xlsx 和 pldy.docx，可再转为 PDF", [](adtool::Context &c) {
               QStringList args = c.args;
               Project p = openProject(c, args);
               const QString pdfDir = adtool::takeOption(args, "--pdf");
               QStringList entries;
               // --entry may be repeated and is taken until an empty value comes back.
               for (QString e = adtool::takeOption(args, "--entry"); !e.isEmpty();
                    e = adtool::takeOption(args, "--entry"))
                   entries << e;
               noneLeft(args);
               if (entries.isEmpty())
                   throw UsageError{QStringLiteral("缺少 --entry 阶段/底稿[/表页]")};
               // A folder that does not exist yet is accepted, as it is created before the
               // conversion. Only a path that is already something else is refused, and that
               // happens before the print files are built.
               if (!pdfDir.isEmpty() && QFileInfo::exists(pdfDir) && !QFileInfo(pdfDir).isDir())
                   throw UsageError{QStringLiteral("PDF 目录“%1”不是文件夹").arg(QDir::toNativeSeparators(pdfDir))};
               auto system = ad::db::Database::open(c.home + "DATA/mhsys.db");
               ad::papers::BatchPrintList list(*system);
               // The list belongs to the system database, so entries from before could still be in
               // it. Clearing it first makes the files contain only what this call names.
               list.clear();
               try {
                   for (const QString &e : entries) {
                       const QStringList parts = splitPaper(e);
                       // Used only to look up the kind of the paper, never to export, so the
                       // source folder is left empty.
                       ad::papers::PaperExporter lookup(*p.db, c.home, {p.workpath, p.key, parts[0], {}});
                       ad::papers::PrintNode node{parts[0], parts[1], lookup.kindOf(parts[1], parts.value(2)),
                                                  parts.value(2), {}};
                       if (!node.kind)
                           throw UsageError{QStringLiteral("项目中没有底稿：%1").arg(e)};
                       // a book given on the command line counts as expanded
                       node.children = ad::papers::bookChildren(*p.db, parts[0], parts[1]);
                       // The entries gathered so far are passed in for every node, so this call
                       // has to stay inside the loop and follow the additions of the earlier
                       // entries.
                       list.add(ad::papers::entriesOfNode(node, list.entries()));
                   }
                   const auto files = ad::papers::buildPrintFiles(list.entries(), p.workpath, p.key,
                                                                  c.home + "SOURCE/");
                   for (const QString &s : files.skipped)
                       c.err << QStringLiteral("未能打印：") << s << "\n";
                   // Either file name can be empty, and an empty one must not reach the
                   // conversion, so only the files that exist are collected for printing and for
                   // the PDF step.
                   QStringList built;
                   for (const QString &f : {files.workbook, files.document})
                       if (!f.isEmpty()) {
                           built << f;
                           c.out << f << "\n";
                       }
                   if (!pdfDir.isEmpty()) {
                       // mkpath also succeeds when the folder is already there, so false means it
                       // could not be made.
                       if (!QDir().mkpath(pdfDir))
                           throw UsageError{QStringLiteral("无法建立目录：%1").arg(pdfDir)};
                       QString reason;
                       const auto pdfs = ad::office::convertManyWithOffice(built, "pdf", pdfDir, &reason);
                       // An empty map means that no file at all was converted, and the reason is
                       // then the only thing to report.
                       if (pdfs.isEmpty()) {
                           c.err << reason << "\n";
                           return 1;
                       }
                       for (const QString &f : built) {
                           // The conversion can also succeed for just one of the two files. The
                           // loop follows the order of built and stops at the first file without a
                           // PDF; the paths printed before it remain valid.
                           if (pdfs.value(f).isEmpty()) {
                               if (!reason.isEmpty())
                                   c.err << reason << "\n";
                               c.err << QStringLiteral("未能生成 PDF：") << f << "\n";
                               return 1;
                           }
                           c.out << pdfs.value(f) << "\n";
                       }
                   }
                   // Skipped papers make the exit code 1 even though the print files, and any
                   // PDFs, were produced from the others.
                   return files.skipped.isEmpty() ? 0 : 1;
               } catch (const ad::papers::PaperError &e) {
                   c.err << e.message() << "\n";
                   return 1;
               }
           });
