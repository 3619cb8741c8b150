/*
 * Generates the HTML help from the program's own menu and toolbar definitions and a table of
 * command descriptions. writeHelpPages makes one page per top menu, one for the toolbar, then the
 * contents, regulations and sampling pages. addEntries walks a menu and lets paragraph look up
 * each command through commandHelp, keyed by handler name; page adds the common frame, and
 * writePage stores the result if it differs from the file on disk. Captions thus follow the menus,
 * while the descriptions have to be kept up to date in the table.
 */
#include "install/content_help.h"
#include "app/menu_tree.h"
#include "platform/db/database.h"
#include "platform/sys/output_file.h"

#include <QDir>
#include <QFile>
#include <QHash>

namespace ad::install {

namespace {

// The handler is the lookup key and must match the name used in the menu or toolbar definition
// exactly. The text in does carries its own closing full stop, while leadsTo has none because
// paragraph adds it.
struct Entry {
    const char *handler;
    const char *does;
    bool needsProject;
    const char *leadsTo;
};

// One paragraph per command of the workspace, keyed by handler.
const Entry kCommands[] = {
    {"N88Click", "登记一个新的审计项目：被审计单位、审计期间、会计制度、底稿模板与会计流模板。", false, "项目登记窗口"},
    {"N89Click", "修改项目树中选中项目的登记内容。", false, "项目登记窗口（修改）"},
    {"N90Click", "先询问“是否删除当前项目！”，确认后关闭所有工具窗口，删除选中期间的项目（数据库、底稿文件夹与登记行）；无论选中哪一节点，之后都不再有打开的项目。", false, "项目树"},
    {"N69Click", "为所选项目的全部底稿按阶段、底稿、表页的顺序连续编排页码（需要 LibreOffice 统计页数）：工作表页脚居中为“第 &P 页”，Word 底稿页脚居中为页码。", false, "项目归档窗口"},
    {"N92Click", "填写并保存审计项目的基本情况。", true, "审计项目基本情况窗口"},
    {"N109Click", "切换“复制发送带标题”：复制和发送至底稿时是否带列标题。", false, "工具栏上的同名复选框"},
    {"N110Click", "切换“取数只取当前页”：取数公式只计算当前工作表还是整个底稿。", false, "工具栏上的同名复选框"},
    {"N103Click", "设置当前项目的客户数据源（文件夹、数据库或ODBC数据源）与会计流模板。", true, "数据接口窗口"},
    {"bsSkinSpeedButton3Click", "按会计流模板把客户数据转换成本系统的凭证、科目与余额，并可接着建帐。", true, "会计流处理窗口"},
    {"N79Click", "管理会计流模板：在“模板管理”窗口中增加、复制、删除模板，查看模板说明，按替换清单成批替换模板中的值，并把选中的模板导出到 DATA\\MB.db 或从交换文件导入（本机已有同名模板时先询问）。无须打开项目。", false, "会计流模板管理窗口"},
    {"N6Click", "先询问“将重建报表模板并删除各月计算报表，是否做？”；确认后按项目行业的报表模板（SOURCE 中的 BBS 文件）重建“会计报表”阶段的报表模板，删除各月计算报表并重新生成，录入报表、试算报表和审定报表保留；原报表模板第一行的报表取数公式和“#=”项目公式转入新模板，无处安放的逐一列出。", true, "会计报表阶段的报表模板"},
    {"N7Click", "打开“报表全算”：按月份逐月由报表模板重建并计算各月计算报表（资产负债表、利润表和指标），进度条显示已开始的月份；某月计算失败时报告该月并关闭。", true, "报表全算窗口"},
    {"N8Click", "列出各级科目的期初、发生额与期末余额；双击一行查该科目的帐。", true, "余额表窗口"},
    {"N112Click", "按日列出现金科目的收付与余额。", true, "现金日记帐窗口"},
    {"N113Click", "按日列出银行存款科目的收付与余额。", true, "银行日记帐窗口"},
    {"N107Click", "以多栏形式列出一个科目的明细发生额。", true, "多栏帐窗口"},
    {"wdlzmClick", "列出与一个基准科目相对应的各科目及其借贷金额，按一级科目分栏。", true, "多栏账目分析窗口"},
    {"N9Click", "引导编写报表取数公式。", true, "公式向导窗口"},
    {"N10Click", "检查报表公式能否计算及其结果。", true, "公式检查窗口"},
    {"N11Click", "对科目余额进行重分类调整。", true, "重分类窗口"},
    {"N86Click", "按科目余额生成简式会计报表。", true, "简式报表窗口"},
    {"N14Click", "以图形比较各月或各年的科目金额。", true, "图形分析窗口"},
    {"N15Click", "分析往来科目的单位余额与帐龄。", true, "往来分析窗口"},
    {"N16Click", "按科目与月份汇总发生额。", true, "汇总分析窗口"},
    {"N17Click", "找出余额或发生额为负的科目与月份。", true, "负值分析窗口"},
    {"N18Click", "分析一段期间银行存款的收付构成：按对方科目汇总银行存款借方或贷方金额，并列出无法自动判断对方科目、需要勾选判断的凭证。", true, "银行存款金额构成分析窗口"},
    {"N19Click", "按月把分子科目（及其下级科目）的借方或贷方发生额与分母科目的发生额相比，列出各月比率、全年比率（均值）及各月与全年比率之差。", true, "科目比照分析窗口"},
    {"N87Click", "按条件查询凭证并查看整张凭证。", true, "凭证查询窗口"},
    {"N22Click", "列出含不正常科目组合的凭证：按“设置”中的科目组（每组若干科目及借贷方向），凡一张凭证对组内每个科目都有该方向的发生额即列出，先列组标记行，再列凭证全部分录；勾选“凭证库查询条件有效”时只查满足凭证库已存查询条件的凭证。双击打开凭证。", true, "不正常科目凭证列示窗口"},
    {"N23Click", "检查凭证借贷与余额表是否平衡。", true, "余额表测试窗口"},
    {"N24Click", "选一个银行存款明细科目和起止日期，列出同一凭证中与其他开户行金额对冲的分录（本行与他行互转），各开户行的借方、贷方分栏显示。", true, "开户行倒账检查窗口"},
    {"N25Click", "列出基准一级科目及其下级科目的年初借方余额、本年借贷累计、期末借方余额及期末较期初差额，并给出各项占基准科目的结构比。", true, "科目变动情况分析窗口"},
    {"N26Click", "按科目库的余额方向列出年初余额或各月末余额在反方向的科目（借方科目有贷方余额、贷方科目有借方余额），分“年初余额”“年末余额”两页。", true, "科目余额方向检查窗口"},
    {"N33Click", "列出库存审计方法与需执行审计方法：把库存方法拖到或双击到需执行列表，“执行”为每个方法打开一个“方法库-”查询结果窗口，执行后项目原有的查询条件不变；可编辑、改名、删除方法，并经“导出”“导入”与其他安装交换方法库（DATA/sjffkMB.db）。方法由查询窗口条件列表的“存入审计方法库”存入。", true, "审计方法库窗口"},
    {"N111Click", "按抽样方法从凭证中抽取样本。", true, "审计抽样窗口"},
    {"N29Click", "计算贷款利息并与帐面核对。", true, "贷款利息窗口"},
    {"N30Click", "计算固定资产折旧并与帐面核对。", true, "固定资产窗口"},
    {"N31Click", "计算坏帐准备并与帐面核对。", true, "坏帐准备窗口"},
    {"N32Click", "计算存货的发出与结存。", true, "存货计算窗口"},
    {"N34Click", "计算产成品的成本与结存。", true, "产成品窗口"},
    {"N37Click", "在底稿当前单元格编制审计调整分录。", true, "调整分录窗口"},
    {"N38Click", "整理已编制的调整分录。", true, "调整分录整理窗口"},
    {"N39Click", "显示调整分录底稿。", true, "调整分录底稿"},
    {"N40Click", "汇总调整分录，生成汇总表。", true, "调整分录汇总底稿"},
    {"N42Click", "在 Excel 底稿当前单元格记录审计问题的位置：先选定问题涉及的区域，单元格带上“---审计问题---”批注，位置和区域大小记入审计问题表；同一单元格再做时替换原记录。", true, "审计问题窗口"},
    {"N43Click", "整理已记录的审计问题。", true, "审计问题整理窗口"},
    {"N44Click", "显示审计问题底稿。", true, "审计问题底稿"},
    {"N46Click", "在 Excel 底稿当前单元格标记会计报表附注的位置：先选定附注涉及的区域，单元格带上“---报表附注---”批注，位置和区域大小记入报表附注表；同一单元格再做时替换原记录。", true, "报表附注窗口"},
    {"N47Click", "整理已编写的报表附注。", true, "报表附注整理窗口"},
    {"N48Click", "显示报表附注文档。", true, "报表附注文档"},
    {"N68Click", "生成审计报告草稿。", true, "审计报告草稿文档"},
    {"N50Click", "在底稿当前单元格写入单格取数公式：在“单格取数公式设置”中选取数据库，把字段拖入取数字段和取数条件，勾选+/-、绝对值、合计；“科目”按钮把所选科目编号填入当前条件的值。关闭窗口即写入公式（未选数据库时不写）。", true, "单格取数公式设置"},
    {"N51Click", "在底稿写入按列取数的公式：在“列取数设置”中把字段拖到“列位置”列开始新的一列，拖到其他位置则加入鼠标最后经过的那一列；可设排序字段、取数条件和是否要标题。重新设置公式时保留已取行数。", true, "列取数设置"},
    {"N52Click", "在底稿写入分组取数的公式：在“分组取数设置”中按列排好取数字段，勾选“分组+/-”标出分组列，并在条件中用“分组字段”指定分组的字段。", true, "分组取数设置"},
    {"N53Click", "在底稿写入从其他底稿的区域取数的公式：在“从工作底稿取数设置”中选审计阶段、审计项和区域（底稿中定义的名称），或勾选“使用当前工作簿”；也可按月份报表的位置取数，“按倒数位置”从最后一个月倒数。“放弃”不写公式。", true, "从工作底稿取数设置"},
    {"N54Click", "在会计报表模板的首行写入报表取数公式：在“报表取数公式定义”中选取数据库，拖入取数字段、备注字段和条件（“#=字段”指定报表项目的关键字段），并可设“调整分录有效”、科目借贷和报表向导的期初、期末、标题列。换数据库时已设的字段和条件清空。", true, "报表取数公式定义"},
    {"N56Click", "在底稿当前单元格写入取时间的公式，取数时填入取数的日期和时间。", true, "当前底稿"},
    {"N57Click", "在底稿当前单元格写入取索引号的公式，取数时填入所在工作表的索引号。", true, "当前底稿"},
    {"N58Click", "在底稿当前单元格写入取审计年度的公式，取数时填入审计期间。", true, "当前底稿"},
    {"N59Click", "在底稿当前单元格写入取项目名称的公式，取数时填入项目名称。", true, "当前底稿"},
    {"N60Click", "在底稿当前单元格写入取会计制度的公式，取数时填入项目的会计制度。", true, "当前底稿"},
    {"N61Click", "在底稿当前单元格写入取执行人的公式。", true, "当前底稿"},
    {"N62Click", "在底稿当前单元格写入取月份的公式，取数时填入当前月份（年月）。", true, "当前底稿"},
    {"N64Click", "把底稿模板中的单张底稿、表页或附件拖入本项目的审计阶段（工作底稿与底稿模板对接）。", true,
     "工作底稿与底稿模板对接窗口"},
    {"N66Click", "删除原工作底稿，按项目的底稿模板重新生成（会计报表阶段的底稿保留）。", true, "底稿重做窗口"},
    {"N67Click", "按工作文件夹中实际存在的底稿文件重建本项目的底稿目录。", true, "模板刷新窗口"},
    {"N65Click", "增加、改名、删除底稿模板与审计阶段，向阶段中放入底稿文件，并按模板文件夹刷新模板目录。", false,
     "模板制作窗口"},
    {"N70Click", "把安装目录 input 下的底稿（阶段-底稿.xlsx、阶段-底稿@.docx、阶段-底稿-明细.docx）导入本项目，覆盖已有底稿前先询问。", true, "底稿导入窗口"},
    {"N71Click", "把审计向导中的底稿拖到导出窗口，即复制到安装目录 output 下，文件名去掉项目名称，可导入其他项目。", true, "底稿导出窗口"},
    {"N85Click", "选择任一项目，把要打印的工作表和 Word 底稿拖到列表中，生成集中打印文件 pldy.xlsx 和 pldy.docx；“打印”经 LibreOffice 转为 PDF 后打印。", false, "批量打印窗口"},
    {"N104Click", "为本项目工作底稿目录中的全部工作簿和 Word 文档设置页眉页脚；内容为空的将清除原有的页眉页脚。", true, "页眉页脚窗口"},
    {"N73Click", "打开客户导出的文本文件查看；“查找”在选定的文件中逐行查找字符串（区分大小写，最多列出30000条），双击查找结果打开文件并选中该文本；“串联”把几个文件依次合并为一个新文件。文件只读不改。", false, "查找字符串窗口"},
    {"l1Click", "按自己的 txt 模板（导入规格及其文本文件，“#”代表一个字符）把一批文本文件导入数据库 DATA\\<模板>文本导入2000数据库；模板可导出、导入。", false, "文本转入窗口"},
    {"schemaini1Click", "为文本文件编写 schema.ini 格式说明。", false, "schema.ini 窗口"},
    {"N105Click", "把多个文本文件批量导入当前项目。", true, "批量导入文本文件窗口"},
    {"DBF1Click", "把多个 DBF 文件批量转入当前项目。", true, "批量导入DBF文件窗口"},
    {"N74Click", "浏览当前项目会计流模板所指的客户数据源：“选择数据库”列出有数据的库表，双击打开；“查找”在打开的、选中的或全部库表的每个字段中查找含所填数据的值（最多列出30000条），双击结果定位到该行该字段。客户文件只读不改。", true, "查询数据库窗口"},
    {"N75Click", "设置 ODBC 驱动与数据源。", false, "设置驱动窗口"},
    {"N76Click", "把文本文件批量转成数据库。", false, "批量转入窗口"},
    {"N77Click", "维护审计人员名单及其口令；口令在隐藏的输入框中输入，只保存其散列值，从不显示。", false, "修改口令窗口"},
    {"N78Click", "比较当前项目中两张已登记的库表：选A库和B库，把字段拖到“两库相同字段”（须相等）和“两库不同字段”（须不等）中配成对，可为两库各设条件；“执行”列出两库中满足全部字段对应的每一对记录。", true, "两库比较窗口"},
    {"N102Click", "打开本使用帮助。", false, "帮助窗口"},
    {"N100Click", "打开审计法规与审计技巧的目录。", false, "帮助窗口（审计法规）"},
    {"N27Click", "说明各种审计抽样方法，并可产生随机数。", true, "审计抽样选取窗口"},
    {"N3Click", "显示软件版本。", false, "版本窗口"},
    {"bsSkinSpeedButton5Click", "显示审计向导与图片窗。", false, "审计向导"},
    {"bsSkinSpeedButton2Click", "打开当前项目的科目表，可查找并选择科目。", true, "科目选择窗口"},
    {"bsSkinSpeedButton11Click", "同菜单“财务帐表 > 余额表”。", true, "余额表窗口"},
    {"bsSkinSpeedButton1Click", "按条件查询项目数据，结果可复制或发送至底稿。", true, "查询窗口"},
    {"bsSkinSpeedButton4Click", "查一个科目的总帐、明细帐与凭证。", true, "查账窗口"},
    {"bsSkinSpeedButton10Click", "同菜单“审计检查 > 审计方法库”。", true, "审计方法库窗口"},
    {"bsSkinSpeedButton6Click", "计算审计向导中所选底稿的取数公式，按“当前月份”取数，结果写入单元格；勾选“取数只取当前页”时只算当前工作表。公式有误或取数出错时底稿保持原样，并指出工作表、单元格和原因。Word 底稿中，单格取数的结果写在批注处，列取数和区域取数在批注处生成表格，再次取数时替换上次的结果。", true, "当前底稿"},
    {"bsSkinSpeedButton7Click", "同菜单“帮助 > 审计法规”。", false, "帮助窗口（审计法规）"},
    {"bsSkinSpeedButton8Click", "同菜单“审计检查 > 审计抽样”。", true, "审计抽样窗口"},
    {"bsSkinSpeedButton9Click", "远程审计的传输设置（按钮隐藏，不可用）。", true, "远程审计窗口"},
};

// Needed for real texts in the table: "DATA\<模板>" becomes "DATA\&lt;模板&gt;", where a browser would
// otherwise take the bracketed word for a tag and not show it, and "&P" becomes "&amp;P".
QString escaped(const QString &s) { return s.toHtmlEscaped(); }

// The title is escaped here, but the body goes in as finished HTML, so callers must escape any
// plain text they put into it. The link back is relative and works for pages in the same folder as
// index.htm.
QString page(const QString &title, const QString &body)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + escaped(title) +
           "</title></head><body>\n<h1>" + escaped(title) + "</h1>\n" + body +
           "<p><a href=\"index.htm\">返回目录</a></p>\n</body></html>\n";
}

// The handler becomes the id of the heading, so a link ending in # and the handler name jumps
// straight to this command. It is inserted unescaped and must therefore stay a plain identifier.
QString paragraph(const QString &caption, const QString &handler)
{
    // A handler without a row in the table yields a default-constructed result, so the heading
    // still appears but the description and the window name are empty.
    const CommandHelp h = commandHelp(handler);
    QString out = "<h3 id=\"" + handler + "\">" + escaped(caption) + "</h3>\n<p>" + escaped(h.does) + "</p>\n<p>";
    out += h.needsProject ? QStringLiteral("需要：先打开一个审计项目。") : QStringLiteral("需要：无须打开项目。");
    out += QStringLiteral(" 打开：") + escaped(h.leadsTo) + "。" + helpStateMarker(handler) + "</p>\n";
    return out;
}

// Appends to body recursively, depth first, so the page keeps the order of the menu. The path
// collects the captions of the submenus passed on the way down.
void addEntries(QString &body, const QVector<app::MenuEntry> &entries, const QString &path)
{
    for (const app::MenuEntry &e : entries) {
        if (e.separator)
            continue;
        // At the top level the path is empty and the caption stands alone; an entry "B" inside a
        // submenu "A" is titled "A > B".
        const QString caption = path.isEmpty() ? e.caption : path + " > " + e.caption;
        // Children are tested before the handler: a submenu without a handler would otherwise be
        // described as unavailable and its entries would be lost. The submenu itself gets no
        // paragraph.
        if (!e.children.isEmpty()) {
            addEntries(body, e.children, caption);
        } else if (e.handler.isEmpty() || e.disabled) {
            body += "<h3>" + escaped(caption) + "</h3>\n<p>此菜单项不可用。</p>\n";
        } else {
            body += paragraph(caption, e.handler);
        }
    }
}

// Unlike writers that leave existing files alone, this one replaces a page whose content has
// changed, so edits made by hand to a help page do not survive the next run. Only pages that did
// not exist before are added to created; a replaced page is not reported.
void writePage(const QString &path, const QString &text, QStringList &created, const QString &relative)
{
    const QByteArray bytes = text.toUtf8();
    QFile old(path);
    // Has to be read before the new file is committed, since afterwards the path exists in either
    // case.
    const bool existed = old.exists();
    // An identical page is left untouched, so repeated runs rewrite nothing. If the old file
    // cannot be opened for reading, it is treated as different and written again.
    if (existed && old.open(QIODevice::ReadOnly) && old.readAll() == bytes)
        return;
    sys::SaveFile f(path);
    // The conditions run from left to right, so commit is reached only after the file was opened
    // and every byte was accepted. Pages written before a failure remain and are skipped as
    // identical on the next run.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw db::DbError("无法写入帮助页：" + path);
    if (!existed)
        created << relative;
}

} // namespace

// Returns a copy, so the caller may keep or change it freely.
CommandHelp commandHelp(const QString &handler)
{
    // The hash is built once, on the first call, and shared by later ones. If two rows had the
    // same handler, the later would replace the earlier without notice.
    static const QHash<QString, CommandHelp> table = [] {
        QHash<QString, CommandHelp> t;
        for (const Entry &e : kCommands)
            t.insert(QString::fromLatin1(e.handler),
                     {QString::fromUtf8(e.does), e.needsProject, QString::fromUtf8(e.leadsTo)});
        return t;
    }();
    return table.value(handler);
}

// The texts have their line breaks built in, so they are already wrapped for display. The list
// lives as long as the program, which makes the returned reference valid for callers to keep.
const QStringList &samplingHelpTexts()
{
    static const QStringList texts = {
        "说明：\n"
        "    本软件将各种抽样设置只作为审计查询条件之一，与审\n"
        "计查询溶为一体，使抽样更灵活，方便使用。\n"
        "具体操作：在查询窗口＞条件设置窗口＞条件＞选某种抽样\n"
        "即可。",
        "    PPS抽样－和容量成比例的概率抽样，引用美国注册\n"
        "会计师协会（AICPA）审计准则说明第三十九号（SAS39），\n"
        "其主要功能是对金额型字段进行货币数轴的伯松概率抽样。\n"
        "抽样过程是随机的，一般来讲，抽20%的凭证数量，抽样\n"
        "金额能达到80%，可明显提高审计效率。抽出的样本分为\n"
        "重点项目和一般项目，这些样本均要进行审计。\n"
        " ",
        "    固定样本容量抽样，是通过对样本审计结果来对会计\n"
        "总体的属性进行估计的典型抽样审计方法。",
        "    停走抽样，当审计人员观察到零个或预先规定的错误个\n"
        "数发生时，即可停止继续抽样。它尤其适用在审计人员估计\n"
        "会计错误为低错误率时使用，因为如果在此时使用固定样本\n"
        "容量属性抽样将产生大的样本容量，从审计效率上讲是不适\n"
        "宜的。",
        "    发现抽样，正象停-走抽样是属性抽样的一种专门方式\n"
        "一样，发现抽样也是审计人员根据情况而使用的一种抽样技\n"
        "术。审计人员相信会计总体的发生错误率很低接近于零时，\n"
        "可使用发现抽样。发现抽样被设计用来得到一个大到足以\n"
        "找出一个错误的样本容量。",
    };
    return texts;
}

// The caller's root is joined to the relative names without a separator in between, so it has to
// end in one. Each page is written as soon as its text is complete, and a failure throws
// db::DbError without removing the earlier ones.
void writeHelpPages(const QString &root, QStringList &created)
{
    const QString folder = root + helpFolder();
    if (!QDir().mkpath(folder))
        throw db::DbError("无法建立帮助文件夹：" + folder);
    const auto &menus = app::workspaceMenuTree();
    QString contents = "<h2>使用帮助</h2>\n<ul>\n";
    for (int i = 0; i < menus.size(); ++i) {
        const app::TopMenu &m = menus[i];
        // Names follow the position in the menu bar: index 0 gives menu1.htm. Inserting a menu
        // therefore shifts the content of the later pages to other file names, and links from
        // elsewhere to a numbered page would then show another menu.
        const QString file = QStringLiteral("menu%1.htm").arg(i + 1);
        QString body;
        // A top menu without fixed entries gets a sentence in place of a command list. N4 is told
        // apart by object name; any other empty menu gets the text about open windows, so a
        // further one of this sort needs its own case.
        if (m.entries.isEmpty())
            body = m.objectName == "N4" ? QStringLiteral("<p>列出当前项目的帐表月份，选中的月份为当前月份，各帐表按它取数。</p>\n")
                                        : QStringLiteral("<p>列出已打开的工具窗口，点击一项把该窗口带到前面。</p>\n");
        // For an empty menu this adds nothing, and the sentence set above remains the whole body.
        // The path starts empty, so the top menu's caption is not repeated in every heading.
        addEntries(body, m.entries, QString());
        writePage(folder + file, page(m.caption, body), created, helpFolder() + file);
        contents += "<li><a href=\"" + file + "\">" + escaped(m.caption) + "</a></li>\n";
    }
    // Toolbar buttons take their texts from the same table as the menus, under their own handlers,
    // so a button that repeats a menu command still needs its own row.
    QString toolbar;
    for (const app::ToolButtonEntry &b : app::workspaceToolButtons())
        toolbar += paragraph(b.caption, b.handler);
    writePage(folder + "toolbar.htm", page(QStringLiteral("工具栏"), toolbar), created, helpFolder() + "toolbar.htm");
    // These file names are written out by hand and must match what helpRegulationsPage and
    // helpSamplingPage return, or the links in the contents lead nowhere.
    contents += "<li><a href=\"toolbar.htm\">工具栏</a></li>\n</ul>\n<h2>其他</h2>\n<ul>\n"
                "<li><a href=\"法规.htm\">审计法规与审计技巧</a></li>\n"
                "<li><a href=\"抽样说明.htm\">审计抽样选取</a></li>\n</ul>\n";
    // The contents page is the target of the link back, so that link is cut out of it. The search
    // text must equal the line produced in page character for character, including the line break;
    // if the two differ, nothing is replaced and the page links to itself.
    writePage(root + helpUsagePage(), page(QStringLiteral("使用帮助"), contents).replace(
                  "<p><a href=\"index.htm\">返回目录</a></p>\n", QString()),
              created, helpUsagePage());

    // The links climb out of the help folder into 审计法规技巧 beside it. The two index pages there are
    // linked, not generated, by this function.
    writePage(root + helpRegulationsPage(),
              page(QStringLiteral("审计法规与审计技巧"),
                   "<ul>\n<li><a href=\"../审计法规技巧/index2.htm\">审计法规</a></li>\n"
                   "<li><a href=\"../审计法规技巧/index1.htm\">审计技巧</a></li>\n</ul>\n"),
              created, helpRegulationsPage());

    QString sampling;
    // Escaping has to come first. Done the other way round, the inserted br tags would themselves
    // be escaped and appear as text on the page.
    for (const QString &text : samplingHelpTexts())
        sampling += "<p>" + escaped(text).replace("\n", "<br>\n") + "</p>\n";
    writePage(root + helpSamplingPage(), page(QStringLiteral("审计抽样选取"), sampling), created, helpSamplingPage());
}

} // namespace ad::install
