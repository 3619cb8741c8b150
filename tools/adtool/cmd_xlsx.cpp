/*
 * Lets a workbook be inspected, changed or displayed from the command line, with the first
 * argument choosing the action. Each branch checks its argument count before it opens the
 * workbook, and a wrong count or unknown name ends in a UsageError. Results go to the output
 * stream, while calculation problems and sheets without a page count go to the error stream. Only
 * the paste branch saves the workbook; the show branch either takes one picture or hands control
 * to the Qt event loop until the window asks to close.
 */
#include "command.h"
#include "window_shot.h"
#include "papers/project_archive.h"
#include "platform/office/paper_window.h"
#include "platform/office/workbook.h"
#include "platform/office/workbook_dump.h"

#include <QApplication>
#include <QFile>

AD_COMMAND("xlsx",
           "dump 文件 | paste 文件 工作表 单元格（制表符分隔的文本从标准输入读入）| show 文件 [截图.png] | pages 文件 [工作表]",
           "列出工作簿的单元格、批注、名称和页眉页脚，或把文本粘贴进工作表",
           [](adtool::Context &c) {
               using namespace ad::office;
               // value(0) gives an empty string when there are no arguments, so that case falls
               // through to the unknown action error at the end.
               QString verb = c.args.value(0);
               if (verb == "dump") {
                   if (c.args.size() != 2)
                       throw adtool::UsageError{QStringLiteral("缺少工作簿文件")};
                   auto wb = Workbook::open(c.args[1]);
                   for (const QString &line : dumpWorkbook(*wb))
                       c.out << line << "\n";
                   // A calculation problem is only a warning: the cells have been listed already
                   // and the exit code stays 0.
                   if (const QString problem = wb->calculationProblem(); !problem.isEmpty())
                       c.err << problem << "\n";
                   return 0;
               }
               if (verb == "pages") {
                   // pages of each worksheet as LibreOffice lays it out
                   if (c.args.size() < 2 || c.args.size() > 3)
                       throw adtool::UsageError{QStringLiteral("需要工作簿文件，可再加工作表名称")};
                   auto wb = Workbook::open(c.args[1]);
                   if (c.args.size() == 3 && !wb->sheet(c.args[2]))
                       throw adtool::UsageError{QStringLiteral("工作簿中没有工作表“%1”").arg(c.args[2])};
                   QString reason;
                   // The counts are taken from the file by its path, while the opened workbook
                   // supplies the sheet names and their order for the output.
                   const auto pages = ad::papers::worksheetPages(c.args[1], &reason);
                   int missing = 0;
                   for (int i = 0; i < wb->sheetCount(); ++i) {
                       const QString name = wb->sheet(i)->name();
                       // Case is ignored, so "sheet1" selects "Sheet1", and the output shows the
                       // name as the workbook spells it.
                       if (c.args.size() == 3 && name.compare(c.args[2], Qt::CaseInsensitive) != 0)
                           continue;
                       if (pages.contains(name))
                           c.out << name << "\t" << pages.value(name) << "\n";
                       else {
                           c.err << name << QStringLiteral("：无法统计页数") << (reason.isEmpty() ? "" : "，") << reason << "\n";
                           ++missing;
                       }
                   }
                   // One sheet without a count makes the exit code 1, but the counts of the other
                   // sheets are still printed.
                   return missing ? 1 : 0;
               }
               if (verb == "paste") {
                   if (c.args.size() != 4)
                       throw adtool::UsageError{QStringLiteral("需要工作簿文件、工作表名称和单元格")};
                   // Pasting writes back to the same workbook, so it is checked as an output file
                   // before it is opened.
                   adtool::refuseOutputFile(c.args[1], QStringLiteral("工作簿文件"));
                   auto wb = Workbook::open(c.args[1]);
                   Worksheet *ws = wb->sheet(c.args[2]);
                   if (!ws)
                       throw adtool::UsageError{QStringLiteral("工作簿中没有工作表“%1”").arg(c.args[2])};
                   // The address is parsed before standard input is read, so a bad one fails at
                   // once instead of waiting for text.
                   auto at = parseCell(c.args[3]);
                   if (!at)
                       throw adtool::UsageError{QStringLiteral("“%1”不是单元格地址（例如 B5）").arg(c.args[3])};
                   QFile in;
                   in.open(stdin, QIODevice::ReadOnly);
                   CellRange filled = ws->pasteText(at->row, at->col, QString::fromUtf8(in.readAll()));
                   wb->save();
                   c.out << ws->name() << "!" << rangeName(filled) << "\n";
                   return 0;
               }
               if (verb == "show") {
                   // Opens the paper window; with a PNG name it saves a screenshot and ends.
                   if (c.args.size() != 2 && c.args.size() != 3)
                       throw adtool::UsageError{QStringLiteral("缺少工作簿文件")};
                   if (c.args.size() == 3)
                       adtool::refuseOutputFile(c.args[2]);
                   auto wb = Workbook::open(c.args[1]);
                   // The window gets a plain pointer to the workbook. Since wb is declared first,
                   // it is destroyed after the window and outlives it.
                   PaperWindow w(wb.get());
                   w.show();
                   // The window's status line says it too.
                   if (const QString problem = wb->calculationProblem(); !problem.isEmpty())
                       c.err << problem << "\n";
                   if (c.args.size() == 3) {
                       // Handles the pending show and paint events before the grab, because the
                       // event loop is not running in this branch.
                       QApplication::processEvents();
                       if (!adtool::savePicture(w.grab(), c.args[2]))
                           throw std::runtime_error(QStringLiteral("无法写入截图“%1”").arg(c.args[2]).toStdString());
                       return 0;
                   }
                   // exec blocks until closeRequested triggers quit, which keeps the local window
                   // and workbook alive for as long as they are in use.
                   QObject::connect(&w, &PaperWindow::closeRequested, qApp, &QApplication::quit);
                   return QApplication::exec();
               }
               throw adtool::UsageError{QStringLiteral("未知的操作“%1”").arg(verb)};
           });
