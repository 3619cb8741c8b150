/*
 * Decides whether a 取数 or formula command may run, and with what values, from plain inputs and two
 * callbacks. Guards come first: stop() ends a command with go false and perhaps a message. After
 * them fillCommon sets go and the shared context values, and the caller adds book, sheet and
 * zwork1_qdbz. A table gives each menu handler its kind and rule, the last two arguments of
 * formulaHandover. Nothing about a command is kept between calls.
 */
#include "fetch/fetch_commands.h"

namespace ad::fetch {

namespace {

const QString kNoProject = QStringLiteral("请建立并选择相应的项目！");
const QString kNotOpened = QStringLiteral("请在审计向导中双击应作项目");

// An empty message means that the command ends silently.
Handover stop(const QString &message = {})
{
    Handover h;
    h.message = message;
    return h;
}

void fillCommon(Handover &h, const CommandInputs &in, const WizardNode &node)
{
    h.go = true;
    FetchContext &c = h.context;
    c.zwork1_sjjdname = in.phase;
    c.zwork1_dglx = node.image + 1;
    c.zwork1_dqy = in.pageOnly;
    c.months = in.months;
    c.monthIndex = in.currentMonth;
}

bool isWord(int image)
{
    return image == 1 || image == 2;
}

} // namespace

Handover fetchRunHandover(const CommandInputs &in)
{
    if (!in.projectOpen)
        return stop(kNoProject);
    if (!in.node.selected)
        return stop(QStringLiteral("请在审计向导中选底稿"));
    // The run uses the node selected before the active-paper test.
    const WizardNode node = in.node;
    // A workbook paper has to be the active one, and a missing callback counts as a failed test.
    // Word papers pass without it.
    if (node.image == 0 || node.image == 3) {
        WizardNode after = in.node;
        if (!in.activePaper || !in.activePaper(after))
            return stop(kNotOpened);
    } else if (!isWord(node.image)) {
        return stop();
    }
    Handover h;
    fillCommon(h, in, node);
    FetchContext &c = h.context;
    if (node.level == 0) {
        c.zwork1_bookname = node.text;
    } else {
        c.zwork1_bookname = node.parentText;
        c.zwork1_sheetname = node.text;
    }
    if (isWord(node.image)) {
        h.word = true;
        if (node.level == 0) {
            // 说明 becomes 说明@ with no sheet; a detail 附件 under it becomes 说明-附件 and keeps its sheet
            // name.
            c.zwork1_bookname = node.text + "@";
            c.zwork1_sheetname.clear();
        } else {
            c.zwork1_bookname = node.parentText + "-" + node.text;
        }
    }
    c.zwork1_qdbz = -1;
    if (in.phase == QStringLiteral("会计报表")) {
        // The last month is the fallback, or -1 when there are none. 200302月份计算报表 gives 200302,
        // which is looked up in months; an unknown month leaves the fallback.
        c.monthIndex = int(in.months.size()) - 1;
        const int at = int(c.zwork1_bookname.indexOf(QStringLiteral("月份计算报表")));
        if (at >= 0) {
            const int i = int(in.months.indexOf(c.zwork1_bookname.left(at)));
            if (i >= 0)
                c.monthIndex = i;
        }
        h.tickMonth = c.monthIndex;
    }
    return h;
}

Handover formulaHandover(const CommandInputs &in, char rule, int kind)
{
    if (!in.projectOpen)
        return stop(kNoProject);
    WizardNode node = in.node;
    // Rule C runs the active-paper test first and uses the node it leaves. Rules A and B need a
    // selected node beforehand, which the test may then rewrite.
    if (rule == 'C') {
        if (!in.activePaper || !in.activePaper(node))
            return stop(kNotOpened);
        if (!node.selected || (node.image != 0 && node.image != 3))
            return stop();
    } else {
        if (!node.selected)
            return stop(kNotOpened);
        if (node.image > (rule == 'B' ? 3 : 4))
            return stop();
        if (node.image == 0 || node.image == 3)
            if (!in.activePaper || !in.activePaper(node))
                return stop(kNotOpened);
    }
    Handover h;
    fillCommon(h, in, node);
    FetchContext &c = h.context;
    if (node.level == 0) {
        c.zwork1_bookname = node.text;
        c.zwork1_sheetname = node.firstChildText;
    } else {
        c.zwork1_bookname = node.parentText;
        c.zwork1_sheetname = node.text;
    }
    if (rule != 'C' && isWord(node.image)) {
        if (node.level == 0) {
            c.zwork1_bookname = node.text + "@";
            c.zwork1_sheetname.clear();
        } else {
            c.zwork1_bookname = node.parentText + "-" + node.text;
        }
        // Asked with the finished book name, since that is the name the engine gets.
        if (!in.wordPaperShown || !in.wordPaperShown(c.zwork1_bookname))
            return stop(kNotOpened);
    }
    // Compares by value: a kind numbered up to PaperArea gets -1.
    const bool dialogKind = kind <= PaperArea || kind == AdjustingEntry || kind == StatementColumn;
    c.zwork1_qdbz = dialogKind ? -1 : 1;
    h.word = isWord(node.image);
    return h;
}

const QVector<FormulaCommand> &formulaCommands()
{
    static const QVector<FormulaCommand> commands = {
        {"N50Click", SingleCell, 'A'},   {"N51Click", ColumnFetch, 'B'},   {"N52Click", GroupFetch, 'C'},
        {"N53Click", PaperArea, 'A'},    {"N37Click", AdjustingEntry, 'C'}, {"N46Click", ReportNote, 'C'},
        {"N42Click", AuditIssue, 'C'},   {"N54Click", StatementColumn, 'C'}, {"N56Click", RunDate, 'A'},
        {"N57Click", IndexNumber, 'A'},  {"N58Click", AuditPeriod, 'A'},  {"N59Click", ProjectName, 'A'},
        {"N60Click", Industry, 'A'},     {"N61Click", Executor, 'A'},     {"N62Click", CurrentMonth, 'A'},
    };
    return commands;
}

} // namespace ad::fetch
