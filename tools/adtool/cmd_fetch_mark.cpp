// adtool fetch mark: the audit mark at a cell of an Excel paper, the
// engine's zsetsjbs, which no workspace command calls.
#include "command.h"
#include "fetch/entry_location.h"
#include "fetch_tool_session.h"
#include "platform/office/appbook.h"
#include "platform/office/cell_ref.h"
#include "platform/office/workbook.h"

namespace {

using adtool::UsageError;
using namespace ad;

// Puts one mark into an Excel paper. All argument errors, a malformed cell address among them, are
// raised before the session and the paper are opened.
int markCell(adtool::Context &c, QStringList args)
{
    const QString key = adtool::takeOption(args, "--project");
    const QString paper = adtool::takeOption(args, "--paper");
    const QString sheetName = adtool::takeOption(args, "--sheet");
    const QString cell = adtool::takeOption(args, "--cell");
    const QString content = adtool::takeOption(args, "--content");
    if (!args.isEmpty())
        throw UsageError{QStringLiteral("多余的参数：%1").arg(args.join(' '))};
    if (key.isEmpty() || paper.isEmpty() || cell.isEmpty() || content.isEmpty())
        throw UsageError{QStringLiteral("需要 --project、--paper、--cell 和 --content")};
    const auto pos = office::parseCell(cell);
    if (!pos)
        throw UsageError{QStringLiteral("“%1”不是单元格地址（例如 B5）").arg(cell)};
    adtool::FetchSession s(c, key, paper);
    // Kind 1 is an Excel paper; others have no cell to mark.
    if (s.paper.kind != 1)
        throw UsageError{QStringLiteral("审计标识只能做在Excel底稿中")};

    office::Appbook excel;
    // A negative index means the paper could not be opened, and lastError() holds the reason;
    // otherwise the index selects the workbook.
    const int i = excel.open(s.file);
    if (i < 0)
        throw UsageError{excel.lastError()};
    office::Workbook *wb = excel.item(i);
    office::Worksheet *ws = sheetName.isEmpty() ? wb->activeSheet() : wb->sheet(sheetName);
    if (!ws)
        throw UsageError{QStringLiteral("底稿中没有工作表“%1”").arg(sheetName)};
    // zsetsjbs is given only the engine and the content, so the target must be set beforehand
    // through the active sheet, the active cell and the active workbook. Leaving one out could put
    // the mark somewhere else.
    wb->setActiveSheet(ws->index());
    ws->setActiveCell(*pos);
    excel.activate(wb);
    s.ctx.zwork1_sheetname = ws->name();

    fetch::Tzworkf1 engine(*s.project, excel, s.ctx);
    engine.zini();
    try {
        fetch::zsetsjbs(engine, content);
    } catch (const fetch::FetchError &e) {
        c.err << e.message() << "\n";
        return 1;
    }
    c.out << QStringLiteral("已做审计标识") << "\n";
    return 0;
}

} // namespace

AD_SUBCOMMAND("fetch", "mark", "--project 项目 --paper 底稿文件 [--sheet 工作表] --cell 单元格 --content 内容",
              markCell);
