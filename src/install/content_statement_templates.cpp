// The industry statement templates SOURCE/BBS<hy>.xlsx: a balance sheet
// (assets in A–D, liabilities and equity in E–H), an income statement and
// the indicators sheet. Row 1 of every amount column carries its statement
// formula; each line item is a "#=" sum of the industry chart's level-1
// codes, so that every account of the chart lands in exactly one line and
// the sheet balances even on books whose income accounts are not closed.
#include "install/content.h"
#include "install/statement_templates.h"
#include "platform/office/workbook.h"
#include "platform/sys/output_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

namespace ad::install {

namespace {

// type decides on which side of the balance sheet an account may stand, name on which line, and
// code is what ends up in the cells.
struct ChartAccount {
    QString code, name, direction, type;
};

// A line of a statement: its caption and the chart names it takes in.
struct Line {
    // The caption is also the key of the line: the sums, the codes from assign and the row lookups
    // in writeBalanceSheet refer to it by its full text. A changed caption must be changed in each
    // of these places, or the lookup yields row 0.
    const char *caption;
    QStringList names;
    enum Kind { Item, Section, Subtotal, Total } kind = Item;
    // Subtotal / total: the captions summed, a leading '-' subtracts.
    QStringList sums = {};
    // Item: the fallback for accounts of this type no line names.
    const char *fallbackType = nullptr;
};

QStringList names(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *n : list)
        out << QString::fromUtf8(n);
    return out;
}

QVector<Line> assetLines()
{
    // List order is row order, with the first entry in row 2. 货币资金 is in row 3 and 其他流动资产 in row
    // 12, so 流动资产合计 in row 13 adds C3 to C12. A subtotal has to follow the lines it sums, because
    // their rows are looked up while it is written. A new item must also be added to the sums of
    // its subtotal.
    return {
        {"流动资产：", {}, Line::Section},
        {"货币资金", names({"库存现金", "现金", "银行存款", "其他货币资金"})},
        {"交易性金融资产", names({"交易性金融资产", "短期投资", "短期投资跌价准备"})},
        {"应收票据", names({"应收票据"})},
        {"应收账款", names({"应收账款", "坏账准备"})},
        {"预付款项", names({"预付账款"})},
        {"应收利息", names({"应收利息"})},
        {"应收股利", names({"应收股利"})},
        {"其他应收款", names({"其他应收款", "应收补贴款"})},
        {"存货",
         names({"材料采购", "在途物资", "原材料", "材料成本差异", "库存商品", "发出商品", "商品进销差价",
                "委托加工物资", "周转材料", "存货跌价准备", "物资采购", "包装物", "低值易耗品", "自制半成品",
                "委托代销商品", "受托代销商品", "分期收款发出商品", "消耗性生物资产"}),
         Line::Item, {}, "成本"},
        {"其他流动资产", names({"待摊费用", "代理业务资产", "待处理财产损溢"})},
        {"流动资产合计", {}, Line::Subtotal, names({"货币资金", "交易性金融资产", "应收票据", "应收账款", "预付款项",
                                                "应收利息", "应收股利", "其他应收款", "存货", "其他流动资产"})},
        {"非流动资产：", {}, Line::Section},
        {"可供出售金融资产", names({"可供出售金融资产"})},
        {"持有至到期投资", names({"持有至到期投资", "持有至到期投资减值准备", "长期债券投资", "长期债权投资"})},
        {"长期应收款", names({"长期应收款", "未实现融资收益"})},
        {"长期股权投资", names({"长期股权投资", "长期股权投资减值准备", "长期投资减值准备"})},
        {"投资性房地产", names({"投资性房地产"})},
        {"固定资产", names({"固定资产", "累计折旧", "固定资产减值准备"})},
        {"在建工程", names({"在建工程", "在建工程减值准备"})},
        {"工程物资", names({"工程物资"})},
        {"固定资产清理", names({"固定资产清理"})},
        {"生产性生物资产", names({"生产性生物资产", "生产性生物资产累计折旧"})},
        {"无形资产", names({"无形资产", "累计摊销", "无形资产减值准备"})},
        {"开发支出", names({"研发支出"})},
        {"商誉", names({"商誉"})},
        {"长期待摊费用", names({"长期待摊费用"})},
        {"递延所得税资产", names({"递延所得税资产"})},
        {"其他非流动资产", names({"委托贷款"}), Line::Item, {}, "资产"},
        {"非流动资产合计", {}, Line::Subtotal,
         names({"可供出售金融资产", "持有至到期投资", "长期应收款", "长期股权投资", "投资性房地产", "固定资产",
                "在建工程", "工程物资", "固定资产清理", "生产性生物资产", "无形资产", "开发支出", "商誉",
                "长期待摊费用", "递延所得税资产", "其他非流动资产"})},
        {"资产总计", {}, Line::Total, names({"流动资产合计", "非流动资产合计"})},
    };
}

QVector<Line> liabilityLines()
{
    // This list has 31 entries like assetLines, which puts 负债和所有者权益总计 and 资产总计 both in row 32. A
    // line added to one side alone would move the two totals apart. 长期应付款 takes 未确认融资费用 unless the
    // chart types it 资产 or 成本; then it belongs to the asset side.
    return {
        {"流动负债：", {}, Line::Section},
        {"短期借款", names({"短期借款"})},
        {"交易性金融负债", names({"交易性金融负债"})},
        {"应付票据", names({"应付票据"})},
        {"应付账款", names({"应付账款"})},
        {"预收款项", names({"预收账款"})},
        {"应付职工薪酬", names({"应付职工薪酬", "应付工资", "应付福利费"})},
        {"应交税费", names({"应交税费", "应交税金", "其他应交款"})},
        {"应付利息", names({"应付利息"})},
        {"应付股利", names({"应付股利", "应付利润"})},
        {"其他应付款", names({"其他应付款"})},
        {"其他流动负债", names({"预提费用", "代理业务负债", "代销商品款", "待转资产价值"})},
        {"流动负债合计", {}, Line::Subtotal,
         names({"短期借款", "交易性金融负债", "应付票据", "应付账款", "预收款项", "应付职工薪酬", "应交税费",
                "应付利息", "应付股利", "其他应付款", "其他流动负债"})},
        {"非流动负债：", {}, Line::Section},
        {"长期借款", names({"长期借款"})},
        {"应付债券", names({"应付债券"})},
        {"长期应付款", names({"长期应付款", "未确认融资费用"})},
        {"专项应付款", names({"专项应付款"})},
        {"预计负债", names({"预计负债"})},
        {"递延所得税负债", names({"递延所得税负债", "递延税款"})},
        {"其他非流动负债", names({"递延收益"}), Line::Item, {}, "负债"},
        {"非流动负债合计", {}, Line::Subtotal,
         names({"长期借款", "应付债券", "长期应付款", "专项应付款", "预计负债", "递延所得税负债", "其他非流动负债"})},
        {"负债合计", {}, Line::Subtotal, names({"流动负债合计", "非流动负债合计"})},
        {"所有者权益（或股东权益）：", {}, Line::Section},
        {"实收资本（或股本）", names({"实收资本", "已归还投资"})},
        {"资本公积", names({"资本公积"})},
        {"库存股（以负数列示）", names({"库存股"})},
        {"盈余公积", names({"盈余公积"})},
        // The year's profit still standing in the income and expense
        // accounts belongs here until they are closed.
        {"未分配利润", names({"本年利润", "利润分配"}), Line::Item, {}, "损益"},
        {"所有者权益合计", {}, Line::Subtotal,
         names({"实收资本（或股本）", "资本公积", "库存股（以负数列示）", "盈余公积", "未分配利润"})},
        {"负债和所有者权益总计", {}, Line::Total, names({"负债合计", "所有者权益合计"})},
    };
}

// Income lines read credit less debit; a leading '-' on an item turns an
// expense into a positive figure.
struct IncomeLine {
    // Key of the line for the sums, as on the balance sheet. A term such as "-减：营业成本" is the
    // operator followed by the caption, so no caption may itself begin with '-'.
    const char *caption;
    QStringList names;
    bool expense = false;
    QStringList sums = {};  // a computed line: captions, '-' subtracts
};

QVector<IncomeLine> incomeLines()
{
    // Computed lines follow the lines they use. 二、营业利润 is in row 11 and becomes
    // =C2-C3-C4-C5-C6-C7-C8+C9+C10, with the same pattern in column D. Expense lines already hold
    // positive figures for ordinary expenses, which is why the sums subtract them.
    return {
        {"一、营业收入", names({"主营业务收入", "其他业务收入"})},
        {"减：营业成本", names({"主营业务成本", "其他业务成本", "其他业务支出"}), true},
        {"营业税金及附加", names({"营业税金及附加", "主营业务税金及附加"}), true},
        {"销售费用", names({"销售费用", "营业费用"}), true},
        {"管理费用", names({"管理费用"}), true},
        {"财务费用", names({"财务费用"}), true},
        {"资产减值损失", names({"资产减值损失"}), true},
        {"加：公允价值变动收益（损失以“-”号填列）", names({"公允价值变动损益"})},
        {"投资收益（损失以“-”号填列）", names({"投资收益"})},
        {"二、营业利润（亏损以“-”号填列）", {}, false,
         names({"一、营业收入", "-减：营业成本", "-营业税金及附加", "-销售费用", "-管理费用", "-财务费用",
                "-资产减值损失", "加：公允价值变动收益（损失以“-”号填列）", "投资收益（损失以“-”号填列）"})},
        {"加：营业外收入", names({"营业外收入", "补贴收入"})},
        {"减：营业外支出", names({"营业外支出"}), true},
        {"三、利润总额（亏损总额以“-”号填列）", {}, false,
         names({"二、营业利润（亏损以“-”号填列）", "加：营业外收入", "-减：营业外支出"})},
        {"减：所得税费用", names({"所得税费用", "所得税"}), true},
        {"四、净利润（净亏损以“-”号填列）", {}, false,
         names({"三、利润总额（亏损总额以“-”号填列）", "-减：所得税费用"})},
    };
}

// "---报表取数---" of a balance or income column: the source is the
// monthly ledger, the key the account code, the month the statement's own.
QString columnFormula(bool adjusted, int side, const QString &wizard, const QString &plusField,
                      const QString &minusField)
{
    // The text becomes the comment of a header cell, one instruction per line. A side of 1 adds
    // the debit property, 2 the credit property, and another value, such as the -1 of the income
    // statement, adds none. The amount is plusField less minusField.
    QStringList f = {QStringLiteral("---报表取数---")};
    if (adjusted)
        f << QStringLiteral("调整分录有效：------");
    if (side == 1)
        f << QStringLiteral("科目属性：借------");
    else if (side == 2)
        f << QStringLiteral("科目属性：贷------");
    // wizard may hold several lines; splitting them here gives them the same CR LF separators as
    // the rest.
    if (!wizard.isEmpty())
        f << wizard.split('\n');
    f << QStringLiteral("选取数据库：---") << QStringLiteral("计算库.分类帐") << QStringLiteral("取数：------")
      << "+,n," + plusField << "-,n," + minusField << QStringLiteral("备注：------") << QStringLiteral("科目名称")
      << QStringLiteral("条件：------") << QStringLiteral("and,0,科目编号,#=字段,,0")
      << QStringLiteral("and,0,月份,月份字段,-1,0");
    return f.join("\r\n");
}

QString itemText(const QStringList &codes, bool negate)
{
    // Codes 1001 and 1002 give #=1001+1002, or negated #=-1001-1002, with the sign repeated before
    // each code. Without codes the result is empty and the callers leave the cell blank.
    if (codes.isEmpty())
        return {};
    return "#=" + QString(negate ? "-" : "") + codes.join(negate ? "-" : "+");
}

// Assets and costs are shown left, whatever a name suggests: a chart may
// class the same name on the other side (未确认融资费用).
bool isAssetSide(const ChartAccount &a)
{
    // Types other than these two, 损益 included, count as the liability and equity side, where 未分配利润
    // collects the income accounts.
    return a.type == QStringLiteral("资产") || a.type == QStringLiteral("成本");
}

// Level-1 codes of the chart each line takes in; fallbacks take every
// account of their type that no line names.
QHash<QString, QStringList> assign(const QVector<ChartAccount> &chart, const QVector<QVector<Line>> &sides)
{
    QHash<QString, QStringList> out;
    QSet<QString> named;
    // The first pass notes the names that some line really takes. A name counts on its own side
    // alone, so a 未确认融资费用 of type 资产 is not marked by 长期应付款 and stays free for the 资产 fallback.
    // The address comparison tells the first list, the assets, from the second.
    for (const auto &side : sides)
        for (const Line &l : side)
            for (const ChartAccount &a : chart)
                if (l.names.contains(a.name) && isAssetSide(a) == (&side == &sides.first()))
                    named.insert(a.name);
    // The second pass needs named complete, since a fallback line can stand above the line that
    // names an account. An account named by two lines of one side would be added to both and
    // counted twice, so each name belongs in one line per side.
    for (int s = 0; s < sides.size(); ++s)
        for (const Line &l : sides[s]) {
            if (l.kind != Line::Item)
                continue;
            QStringList &codes = out[QString::fromUtf8(l.caption)];
            for (const ChartAccount &a : chart)
                if ((l.names.contains(a.name) && isAssetSide(a) == (s == 0)) ||
                    (l.fallbackType && !named.contains(a.name) && a.type == QString::fromUtf8(l.fallbackType) &&
                     !(a.type == QStringLiteral("成本") && a.name == QStringLiteral("研发支出"))))
                    codes << a.code;
        }
    return out;
}

void styleHeader(office::Worksheet &ws, int lastColumn)
{
    const office::CellRange r{{1, 1}, {1, lastColumn}};
    ws.setBold(r, true);
    ws.setAlignment(r, "center", "center");
    ws.setFillColor(r, QColor(0xDD, 0xEB, 0xF7));
}

void frame(office::Worksheet &ws, int lastRow, int lastColumn)
{
    ws.setBorder({{1, 1}, {lastRow, lastColumn}}, office::AllEdges, "thin");
}

// Writes one side of the balance sheet into columns first..first+3; returns
// the row of each caption.
QHash<QString, int> writeBalanceSide(office::Worksheet &ws, int first, const QVector<Line> &side,
                                     const QHash<QString, QStringList> &codes, bool assets, int &lineNumber)
{
    QHash<QString, int> rowOf;
    // arg fills just the second literal. For the right side first is 5, and the text names columns
    // 7, 8 and 5.
    const QString wizard = (assets ? QStringLiteral("资产类向导：------") : QStringLiteral("负债类向导：------")) +
                           QStringLiteral("\n期初列:%1,期末列:%2,标题列:%3").arg(first + 2).arg(first + 3).arg(first);
    const int side2 = assets ? 1 : 2;
    ws.setText(1, first, assets ? QStringLiteral("资产") : QStringLiteral("负债和所有者权益（或股东权益）"));
    ws.setText(1, first + 1, QStringLiteral("行次"));
    ws.setText(1, first + 2, QStringLiteral("年初数"));
    ws.setText(1, first + 3, QStringLiteral("期末数"));
    // Each side shows its usual balance as positive: a bank account with 500 debit reads 500 on
    // the left, a loan with 500 credit reads 500 on the right. 累计折旧 normally has a credit balance
    // and so reduces 固定资产 without a minus in the item text.
    const QString plus = assets ? QStringLiteral("借") : QStringLiteral("贷");
    const QString minus = assets ? QStringLiteral("贷") : QStringLiteral("借");
    ws.setComment(1, first + 2,
                  columnFormula(false, side2, wizard, "年初" + plus + "方余额", "年初" + minus + "方余额"));
    // adjusted is true here and false for the opening column, so adjustment entries are declared
    // effective for the closing figures alone.
    ws.setComment(1, first + 3,
                  columnFormula(true, side2, wizard, "期末" + plus + "方余额", "期末" + minus + "方余额"));
    int row = 2;
    for (const Line &l : side) {
        const QString caption = QString::fromUtf8(l.caption);
        rowOf[caption] = row;
        ws.setText(row, first, caption);
        if (l.kind == Line::Section) {
            ws.setBold({{row, first}, {row, first}}, true);
        } else {
            // Section headings get no number. The counter belongs to the caller and runs on across
            // both sides: the assets use 1 to 29, and 短期借款 starts with 30.
            ws.setNumber(row, first + 1, ++lineNumber);
            if (l.kind == Line::Item) {
                const QString item = itemText(codes.value(caption), false);
                // Opening and closing cells hold the same item text. The formula in the header
                // comment of each column decides which balance is read.
                for (int c : {first + 2, first + 3})
                    if (!item.isEmpty())
                        ws.setText(row, c, item);
            } else {
                // Sums are real spreadsheet formulas over cells of the same column, unlike the
                // "#=" texts of the items.
                for (int c : {first + 2, first + 3}) {
                    QStringList terms;
                    for (const QString &s : l.sums)
                        terms << office::cellName({rowOf.value(s), c});
                    ws.setFormula(row, c, "=" + terms.join('+'));
                }
                ws.setBold({{row, first}, {row, first + 3}}, true);
            }
        }
        ++row;
    }
    return rowOf;
}

struct BalanceRows {
    // Sheet rows, not amounts; writeIndicators builds its cell references from them. A value of 0
    // means the caption was not found.
    int currentAssets = 0, inventory = 0, totalAssets = 0, currentLiabilities = 0, liabilities = 0, equity = 0;
};

BalanceRows writeBalanceSheet(office::Worksheet &ws, const QVector<ChartAccount> &chart)
{
    const QVector<Line> assets = assetLines(), liabilities = liabilityLines();
    // assets has to come first, since assign treats the first list as the asset side.
    const auto codes = assign(chart, {assets, liabilities});
    int number = 0;
    const auto a = writeBalanceSide(ws, 1, assets, codes, true, number);
    const auto l = writeBalanceSide(ws, 5, liabilities, codes, false, number);
    // The longer side plus the header row, here 31 + 1 = 32. Number formats and the frame reach
    // down to this row on both sides.
    const int last = int(std::max(assets.size(), liabilities.size())) + 1;
    for (int c : {1, 5})
        ws.setColumnWidth(c, 30);
    for (int c : {2, 6})
        ws.setColumnWidth(c, 6);
    for (int c : {3, 4, 7, 8}) {
        ws.setColumnWidth(c, 16);
        ws.setNumberFormat({{2, c}, {last, c}}, "#,##0.00");
    }
    styleHeader(ws, 8);
    frame(ws, last, 8);
    ws.setHeader({{}, QStringLiteral("资产负债表"), {}});
    // The values are positional, so their order must match the fields of BalanceRows.
    return {a.value(QStringLiteral("流动资产合计")), a.value(QStringLiteral("存货")),
            a.value(QStringLiteral("资产总计")),   l.value(QStringLiteral("流动负债合计")),
            l.value(QStringLiteral("负债合计")),   l.value(QStringLiteral("所有者权益合计"))};
}

struct IncomeRows {
    int revenue = 0, operatingProfit = 0, netProfit = 0;
};

IncomeRows writeIncomeStatement(office::Worksheet &ws, const QVector<ChartAccount> &chart)
{
    ws.setText(1, 1, QStringLiteral("项目"));
    ws.setText(1, 2, QStringLiteral("行次"));
    ws.setText(1, 3, QStringLiteral("本月数"));
    ws.setText(1, 4, QStringLiteral("本年累计数"));
    // Each account by its own direction, so that an expense adjustment
    // moves an expense line the way its book amount does.
    // Adjustments are the year's: they move the year-to-date column only.
    ws.setComment(1, 3, columnFormula(false, -1, {}, QStringLiteral("本期贷方发生额"), QStringLiteral("本期借方发生额")));
    ws.setComment(1, 4, columnFormula(true, -1, {}, QStringLiteral("贷方累计发生额"), QStringLiteral("借方累计发生额")));
    QHash<QString, int> rowOf;
    int row = 2;
    const QVector<IncomeLine> lines = incomeLines();
    for (const IncomeLine &l : lines) {
        const QString caption = QString::fromUtf8(l.caption);
        rowOf[caption] = row;
        ws.setText(row, 1, caption);
        ws.setNumber(row, 2, row - 1);
        for (int c : {3, 4}) {
            if (!l.sums.isEmpty()) {
                QString f = "=";
                for (const QString &s : l.sums) {
                    const bool minus = s.startsWith('-');
                    // The first term gets no plus, because f then holds just "=". A minus is
                    // written even in first place.
                    if (f.size() > 1 || minus)
                        f += minus ? "-" : "+";
                    f += office::cellName({rowOf.value(minus ? s.mid(1) : s), c});
                }
                ws.setFormula(row, c, f);
            } else {
                QStringList codes;
                // Accounts are matched by name alone, with no fallback by type as on the balance
                // sheet. An income account shows on this sheet when a line in incomeLines names
                // it.
                for (const ChartAccount &a : chart)
                    if (l.names.contains(a.name))
                        codes << a.code;
                // The columns read credit less debit, so a cost with 600 debit would come out as
                // -600; the minus before its code turns it into 600. Revenue with 1000 credit
                // stays 1000.
                const QString item = itemText(codes, l.expense);
                if (!item.isEmpty())
                    ws.setText(row, c, item);
            }
        }
        if (!l.sums.isEmpty())
            ws.setBold({{row, 1}, {row, 4}}, true);
        ++row;
    }
    ws.setColumnWidth(1, 40);
    ws.setColumnWidth(2, 6);
    for (int c : {3, 4}) {
        ws.setColumnWidth(c, 16);
        ws.setNumberFormat({{2, c}, {row - 1, c}}, "#,##0.00");
    }
    styleHeader(ws, 4);
    frame(ws, row - 1, 4);
    ws.setHeader({{}, QStringLiteral("利润表"), {}});
    // These captions must match incomeLines character by character, including the full-width
    // brackets and quotes.
    return {rowOf.value(QStringLiteral("一、营业收入")), rowOf.value(QStringLiteral("二、营业利润（亏损以“-”号填列）")),
            rowOf.value(QStringLiteral("四、净利润（净亏损以“-”号填列）"))};
}

void writeIndicators(office::Worksheet &ws, const BalanceRows &b, const IncomeRows &i)
{
    // The sheet names here and in the next helper have to equal the ones renderTemplate gives. On
    // the balance sheet column D holds the closing assets and H the closing liabilities and
    // equity.
    auto bs = [](const char *col, int row) { return QStringLiteral("'资产负债表'!%1%2").arg(col).arg(row); };
    // Column D of the income statement is the year to date, so the ratios rest on the year's
    // figures and not on the month's.
    auto is = [](int row) { return QStringLiteral("'利润表'!D%1").arg(row); };
    // A zero denominator yields 0 in place of a division error. 300 over 800 gives 0.375, shown as
    // 37.50%. The operands are inserted as they stand, so a compound one has to bring its own
    // brackets, as the numerator of 速动比率 does.
    auto ratio = [](const QString &num, const QString &den) {
        return QStringLiteral("=IF(%2=0,0,ROUND(%1/%2,4))").arg(num, den);
    };
    struct Row {
        const char *name;
        QString formula;
        const char *note;
    };
    const Row rows[] = {
        {"流动比率", ratio(bs("D", b.currentAssets), bs("H", b.currentLiabilities)), "流动资产合计÷流动负债合计"},
        {"速动比率", ratio("(" + bs("D", b.currentAssets) + "-" + bs("D", b.inventory) + ")", bs("H", b.currentLiabilities)),
         "（流动资产合计－存货）÷流动负债合计"},
        {"资产负债率", ratio(bs("H", b.liabilities), bs("D", b.totalAssets)), "负债合计÷资产总计"},
        {"产权比率", ratio(bs("H", b.liabilities), bs("H", b.equity)), "负债合计÷所有者权益合计"},
        {"营业利润率", ratio(is(i.operatingProfit), is(i.revenue)), "本年营业利润÷本年营业收入"},
        {"销售净利率", ratio(is(i.netProfit), is(i.revenue)), "本年净利润÷本年营业收入"},
        {"净资产收益率", ratio(is(i.netProfit), bs("H", b.equity)), "本年净利润÷期末所有者权益合计"},
        {"总资产报酬率", ratio(is(i.netProfit), bs("D", b.totalAssets)), "本年净利润÷期末资产总计"},
    };
    ws.setText(1, 1, QStringLiteral("指标"));
    ws.setText(1, 2, QStringLiteral("数值"));
    ws.setText(1, 3, QStringLiteral("计算方法"));
    int row = 2;
    for (const Row &r : rows) {
        ws.setText(row, 1, QString::fromUtf8(r.name));
        ws.setFormula(row, 2, r.formula);
        ws.setText(row, 3, QString::fromUtf8(r.note));
        ++row;
    }
    ws.setNumberFormat({{2, 2}, {row - 1, 2}}, "0.00%");
    ws.setColumnWidth(1, 16);
    ws.setColumnWidth(2, 12);
    ws.setColumnWidth(3, 36);
    styleHeader(ws, 3);
    frame(ws, row - 1, 3);
}

void renderTemplate(const QString &path, const QVector<ChartAccount> &chart)
{
    // The new workbook's first sheet takes the balance sheet, and the other two are added after
    // it. The indicators come last because they need the rows returned by the first two.
    auto book = office::Workbook::create(path, QStringLiteral("资产负债表"));
    const BalanceRows b = writeBalanceSheet(*book->sheet(0), chart);
    const IncomeRows i = writeIncomeStatement(*book->addSheet(QStringLiteral("利润表")), chart);
    writeIndicators(*book->addSheet(QStringLiteral("指标")), b, i);
    // Makes the balance sheet the active one, whichever sheet was added last.
    book->setActiveSheet(0);
    book->save();
}

} // namespace

QString statementTemplateName(int industry)
{
    return QStringLiteral("BBS%1.xlsx").arg(industry);
}

void writeStatementTemplates(db::Database &system, const QString &root, QStringList &created)
{
    // Rendered once per chart and process; later installations copy the bytes.
    static QHash<QString, QByteArray> rendered;
    const auto industries = system.rows("SELECT DISTINCT HY FROM KMSYS ORDER BY HY");
    for (const auto &r : industries) {
        const int hy = r.value(0).toInt();
        const QString name = statementTemplateName(hy);
        // root must end with a separator, as the folder name is appended directly.
        const QString path = root + "SOURCE/" + name;
        // A file already there is kept with whatever was changed in it, and it is not reported in
        // created.
        if (QFileInfo::exists(path))
            continue;
        QVector<ChartAccount> chart;
        QString key;
        for (const auto &a : system.rows("SELECT KMBH, KMMC, KMFX, KMLX FROM KMSYS WHERE HY = ?1 ORDER BY KMBH", {hy})) {
            chart.append({a[0].toString(), a[1].toString(), a[2].toString(), a[3].toString()});
            // The key holds what the rendering depends on, so industries with identical charts
            // share one result. Direction is left out because the rendering does not read it. A
            // field that starts to affect the sheets must be added here, or bytes made for another
            // chart could be reused.
            key += a[0].toString() + a[1].toString() + a[3].toString() + '\n';
        }
        auto it = rendered.constFind(key);
        if (it == rendered.constEnd()) {
            // The workbook is saved to a path, so it is rendered in a temporary folder and read
            // back as bytes. f is declared after dir and is therefore closed before the folder is
            // removed.
            QTemporaryDir dir;
            const QString scratch = dir.path() + "/" + name;
            renderTemplate(scratch, chart);
            QFile f(scratch);
            if (!f.open(QIODevice::ReadOnly))
                throw db::DbError(QStringLiteral("无法生成报表模板：%1").arg(name));
            it = rendered.insert(key, f.readAll());
        }
        // An empty result means success, and a message is thrown on as a DbError. Templates
        // written for earlier industries stay on disk, and a repeated call skips them and goes on
        // with the missing ones.
        if (const QString why = sys::writeOutputFile(path, *it, QStringLiteral("报表模板")); !why.isEmpty())
            throw db::DbError(why);
        // Added once the file has been written, as a path relative to root.
        created << "SOURCE/" + name;
    }
}

} // namespace ad::install
