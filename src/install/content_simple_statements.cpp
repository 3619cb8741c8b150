// The delivered simple-statement templates (zjsbbmbname, zjsbbSYS,
// zjsbbSYSbt): for each industry with a chart a balance sheet (01 资产,
// 02 负债和所有者权益, items down to level 4) and a 利润表 whose top items
// carry the profit down; for 事业单位会计制度 a balance sheet of the two
// 部类 and a 收入支出表. Every level-1 account of the chart lands in one
// item; the income accounts sit under 未分配利润, so books whose income
// accounts are not closed still balance.
#include "install/content.h"
#include "reports/simple_statement.h"

#include <QHash>
#include <QSet>

namespace ad::install {

namespace {

// Chart accounts arrive from KMSYS with all four fields. publicInstitutionTemplate fills code and
// name and leaves direction and type empty, so code shared by both builders must not depend on
// those two.
struct Account {
    QString code, name, direction, type;
};

// A line of the balance sheet: its caption and the chart names it takes in.
struct Line {
    const char *caption;
    QStringList names;
    const char *fallbackType = nullptr;  // takes the accounts of this type no line names
};

// The match against account names is exact, so a different spelling in the chart counts as a
// different account.
QStringList names(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *n : list)
        out << QString::fromUtf8(n);
    return out;
}

struct Section {
    const char *caption;
    QVector<Line> lines;
};

QVector<Section> assetSections()
{
    // Names from several charts stand side by side, such as 库存现金 and 现金; a name the chart lacks
    // matches nothing. If two lines name the same account, the earlier one gets it. Unnamed 成本
    // accounts go to 存货, the remaining 资产 accounts to 其他非流动资产.
    return {
        {"流动资产",
         {{"货币资金", names({"库存现金", "现金", "银行存款", "其他货币资金"})},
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
           "成本"},
          {"其他流动资产", names({"待摊费用", "代理业务资产", "待处理财产损溢"})}}},
        {"非流动资产",
         {{"可供出售金融资产", names({"可供出售金融资产"})},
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
          {"其他非流动资产", names({"委托贷款"}), "资产"}}},
    };
}

// Liabilities are sub-sections of 负债 whose items are the accounts.
QVector<Section> liabilitySections()
{
    // Each section has one line, used just to collect accounts, so its caption stays empty and is
    // never shown. The 负债 fallback puts an unnamed liability account under 非流动负债.
    return {
        {"流动负债",
         {{"", names({"短期借款", "交易性金融负债", "应付票据", "应付账款", "预收账款", "应付职工薪酬", "应付工资",
                      "应付福利费", "应交税费", "应交税金", "其他应交款", "应付利息", "应付股利", "应付利润",
                      "其他应付款", "预提费用", "代理业务负债", "代销商品款", "待转资产价值"})}}},
        {"非流动负债",
         {{"", names({"长期借款", "应付债券", "长期应付款", "专项应付款", "预计负债", "递延所得税负债", "递延税款",
                      "递延收益"}),
           "负债"}}},
    };
}

QVector<Line> equityLines()
{
    // The 损益 fallback brings the income accounts to this side. With 1000 of revenue and 600 of
    // cost not yet closed, the assets are already 400 higher, and these accounts supply the
    // matching 400.
    return {
        {"实收资本（或股本）", names({"实收资本", "已归还投资"})},
        {"资本公积", names({"资本公积"})},
        {"库存股", names({"库存股"})},
        {"盈余公积", names({"盈余公积"})},
        {"未分配利润", names({"本年利润", "利润分配"}), "损益"},
    };
}

// Builder of a template's rows.
class TemplateRows {
public:
    // The name ends every item and column row as mbmc, which ties them to their entry in
    // zjsbbmbname.
    explicit TemplateRows(QString name) : m_name(std::move(name)) {}

    // An item at the level of `codes` (one code per level).
    void item(int bname, const QVector<int> &codes, const QString &bt, const QString &gs1 = {},
              const QString &sign = {}, bool hasChildren = false)
    {
        // The values follow the column list of the zjsbbSYS insert in write and must change with
        // it. Rows are numbered from 0 per statement, in the order of the calls. QSH is 0 for a
        // pure heading, with children but no formula, and 1 otherwise: 四、净利润 has neither and gets
        // 1.
        QVariantList r{bname, 1, m_bh[bname]++, bt, gs1, QVariant(), sign, 0, (!gs1.isEmpty() || !hasChildren) ? 1 : 0};
        // Fills cc1 to cc7. Codes {1, 3} put level codes in cc1 and cc2, empty strings in the
        // further levels the statement allows, and null values beyond reports::maxLevels(bname).
        for (int l = 0; l < 7; ++l)
            r << (l < codes.size() ? reports::levelCode(codes[l]) : (l < reports::maxLevels(bname) ? QString() : QVariant()));
        r << m_name;
        m_items << r;
    }
    void column(int bname, const QString &bt, int wide, const QString &field = {}, const QString &e1 = {},
                const QString &e2 = {}, const QString &e3 = {})
    {
        // Column numbers also start at 0 per statement. A column with a field repeats its number
        // as text in qslbh: 年初数, the third column, gets "2", while 项目 and 科目 get an empty string.
        const int bh = m_columnBh[bname]++;
        m_columns << QVariantList{bname, 1, bh, bt, wide, field.isEmpty() ? QString() : QString::number(bh),
                                  field, QString(), e1, e2, e3, m_name};
    }
    void write(db::Database &system, int kind, int order) const
    {
        // writeSimpleStatementTemplates looks for this row to decide whether a template exists, so
        // it has to be committed together with the items and columns below. No transaction is
        // opened here; that is left to the caller.
        system.execute("INSERT INTO zjsbbmbname (mbmc, lx, bh) VALUES (?1, ?2, ?3)", {m_name, kind, order});
        auto items = system.prepare("INSERT INTO zjsbbSYS (bname, BLX, bh, bt, gs1, gs2, adddel, lx, QSH, cc1, cc2, "
                                    "cc3, cc4, cc5, cc6, cc7, mbmc) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                                    "?11, ?12, ?13, ?14, ?15, ?16, ?17)");
        for (const QVariantList &r : m_items) {
            items.reset();
            items.bindAll(r).run();
        }
        auto columns = system.prepare("INSERT INTO zjsbbSYSbt (bname, blx, bh, bt, wide, qslbh, hzzdname, lqsgs, "
                                      "lqsgs1, lqsgs2, lqsgs3, mbmc) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                                      "?11, ?12)");
        for (const QVariantList &r : m_columns) {
            columns.reset();
            columns.bindAll(r).run();
        }
    }

private:
    QString m_name;
    QHash<int, int> m_bh, m_columnBh;
    QVector<QVariantList> m_items, m_columns;
};

void balanceColumns(TemplateRows &t)
{
    t.column(1, QStringLiteral("项目"), 260);
    t.column(1, QStringLiteral("科目"), 90);
    // The first two expressions take debit less credit, the third credit less debit. An opening
    // debit of 300 and credit of 100 gives 200, 200 and -200.
    t.column(1, QStringLiteral("年初数"), 130, "NCS", "NCJFYE-NCDFYE", "NCJFYE-NCDFYE", "NCDFYE-NCJFYE");
    t.column(1, QStringLiteral("期末数"), 130, "QMS", "QMJFYE-QMDFYE", "QMJFYE-QMDFYE", "QMDFYE-QMJFYE");
}

// Columns of the income statement: "-" items read the debit side.
void incomeColumns(TemplateRows &t, bool byDirection)
{
    t.column(2, QStringLiteral("项目"), 260);
    t.column(2, QStringLiteral("科目"), 90);
    if (byDirection) {
        // Revenue and expense both shown positive, by the account's direction.
        t.column(2, QStringLiteral("本月数"), 130, "BYS", "JFFSE-DFFSE", "IIF(KMFX='借',JFFSE-DFFSE,DFFSE-JFFSE)");
        t.column(2, QStringLiteral("本年累计数"), 130, "LJS", "JFLJFSE-DFLJFSE",
                 "IIF(KMFX='借',JFLJFSE-DFLJFSE,DFLJFSE-JFLJFSE)");
    } else {
        t.column(2, QStringLiteral("本月数"), 130, "BYS", "JFFSE-DFFSE", "DFFSE-JFFSE");
        t.column(2, QStringLiteral("本年累计数"), 130, "LJS", "JFLJFSE-DFLJFSE", "DFLJFSE-JFLJFSE");
    }
}

// Items of one group line: the line tied to its one account of the same
// name, or a group with the accounts below it.
void lineItems(TemplateRows &t, QVector<int> codes, const QString &caption, const QVector<Account> &accounts)
{
    // 应收票据 with just the account of that name becomes one item holding the code, since a child
    // would repeat it. 预付款项 with 预付账款 stays a group with one child, so the account's own name
    // remains visible.
    if (accounts.size() == 1 && accounts.first().name == caption) {
        t.item(1, codes, caption, accounts.first().code);
        return;
    }
    t.item(1, codes, caption, {}, {}, true);
    // codes was passed by value, so the added level stays local. Line {1, 1, 4} gets children {1,
    // 1, 4, 1}, {1, 1, 4, 2} and so on.
    codes << 0;
    for (const Account &a : accounts) {
        ++codes.last();
        t.item(1, codes, a.name, a.code);
    }
}

TemplateRows enterpriseTemplate(const QString &name, const QVector<Account> &chart)
{
    TemplateRows t(name);
    balanceColumns(t);
    incomeColumns(t, false);

    // Which line takes each account: by name, else by the type fallback.
    QSet<QString> named;
    // An account goes to the first line that names it. named holds codes, so two accounts with the
    // same name are tracked separately. The result is in chart order, not in the order of the
    // line's names.
    auto collect = [&](const Line &line) {
        QVector<Account> out;
        for (const Account &a : chart)
            if (line.names.contains(a.name) && !named.contains(a.code)) {
                out << a;
                named.insert(a.code);
            }
        return out;
    };
    // taken is keyed by the address of the lines in these vectors, so they must live unchanged
    // until the last item is written.
    const QVector<Section> assets = assetSections(), liabilities = liabilitySections();
    const QVector<Line> equity = equityLines();
    QHash<const Line *, QVector<Account>> taken;
    for (const Section &s : assets)
        for (const Line &l : s.lines)
            taken[&l] = collect(l);
    for (const Section &s : liabilities)
        for (const Line &l : s.lines)
            taken[&l] = collect(l);
    for (const Line &l : equity)
        taken[&l] = collect(l);
    auto fallback = [&](const Line &l) {
        if (!l.fallbackType)
            return;
        for (const Account &a : chart)
            if (a.type == QString::fromUtf8(l.fallbackType) && !named.contains(a.code)) {
                taken[&l] << a;
                named.insert(a.code);
            }
    };
    // Fallbacks run after all lines of both sides have collected by name. Otherwise 存货 could take
    // a 研发支出 account of type 成本 that 开发支出 names further down.
    for (const Section &s : assets)
        for (const Line &l : s.lines)
            fallback(l);
    for (const Section &s : liabilities)
        for (const Line &l : s.lines)
            fallback(l);
    for (const Line &l : equity)
        fallback(l);

    t.item(1, {1}, QStringLiteral("资产"), {}, {}, true);
    int sectionNo = 0;
    for (const Section &s : assets) {
        t.item(1, {1, ++sectionNo}, QString::fromUtf8(s.caption), {}, {}, true);
        // Numbers are given out to lines that have accounts, so lines the chart does not use leave
        // no gap. The section heading is written even when all its lines are empty.
        int lineNo = 0;
        for (const Line &l : s.lines)
            if (!taken[&l].isEmpty())
                lineItems(t, {1, sectionNo, ++lineNo}, QString::fromUtf8(l.caption), taken[&l]);
    }
    t.item(1, {2}, QStringLiteral("负债和所有者权益"), {}, {}, true);
    t.item(1, {2, 1}, QStringLiteral("负债"), {}, {}, true);
    int subNo = 0;
    for (const Section &s : liabilities) {
        t.item(1, {2, 1, ++subNo}, QString::fromUtf8(s.caption), {}, {}, true);
        // Accounts go straight to level 4 as {2, 1, subNo, accountNo}. The counter sits outside
        // the line loop, so codes would stay distinct if a section had more than one line.
        int accountNo = 0;
        for (const Line &l : s.lines)
            for (const Account &a : taken[&l])
                t.item(1, {2, 1, subNo, ++accountNo}, a.name, a.code);
    }
    t.item(1, {2, 2}, QStringLiteral("所有者权益"), {}, {}, true);
    int lineNo = 0;
    for (const Line &l : equity)
        if (!taken[&l].isEmpty())
            lineItems(t, {2, 2, ++lineNo}, QString::fromUtf8(l.caption), taken[&l]);

    // 利润表: each top item receives the signed total of the section above it.
    auto find = [&](const QStringList &list) {
        // Searches the whole chart and ignores named, because an income account stands under 未分配利润
        // on the balance sheet and again on this statement. The order follows the name list first,
        // then the chart.
        QVector<Account> out;
        for (const QString &n : list)
            for (const Account &a : chart)
                if (a.name == n)
                    out << a;
        return out;
    };
    const QStringList mainNames = names({"主营业务收入"});
    const QStringList operatingPlus = names({"其他业务收入", "公允价值变动损益", "投资收益", "补贴收入"});
    const QStringList operatingMinus = names({"主营业务成本", "其他业务成本", "其他业务支出", "营业税金及附加",
                                              "主营业务税金及附加", "销售费用", "营业费用", "管理费用", "财务费用",
                                              "资产减值损失"});
    const QStringList otherPlus = names({"营业外收入"}), otherMinus = names({"营业外支出"});
    const QStringList taxMinus = names({"所得税费用", "所得税", "以前年度损益调整"});
    // A 损益 account missing from this sum ends up in rest. A new name list has to be added here
    // too, or its accounts would be shown twice.
    const QStringList listed = mainNames + operatingPlus + operatingMinus + otherPlus + otherMinus + taxMinus;
    QVector<Account> rest;
    for (const Account &a : chart)
        if (a.type == QStringLiteral("损益") && !listed.contains(a.name))
            rest << a;

    // A chart without 主营业务收入 gets a plain heading with no code, and other revenue accounts still
    // follow as children. Otherwise the heading itself carries the account's code and has children
    // as well.
    const QVector<Account> main = find(mainNames);
    if (main.isEmpty())
        t.item(2, {1}, QStringLiteral("一、营业收入"), {}, {}, true);
    else
        t.item(2, {1}, QStringLiteral("一、") + main.first().name, main.first().code, {}, true);
    // Runs on through the plus, minus and rest loops, so that the children of item 1 get distinct
    // codes. It restarts for the children of items 2 and 3.
    int n = 0;
    for (const Account &a : find(operatingPlus))
        t.item(2, {1, ++n}, a.name, a.code);
    for (const Account &a : find(operatingMinus))
        t.item(2, {1, ++n}, a.name, a.code, QStringLiteral("-"));
    // Income accounts no line names: credit ones add, debit ones subtract.
    for (const Account &a : rest)
        if (a.direction == QStringLiteral("贷"))
            t.item(2, {1, ++n}, a.name, a.code);
        else
            t.item(2, {1, ++n}, a.name, a.code, QStringLiteral("-"));
    // With revenue of 1000 and costs of 600 in section 1, this item shows 400. Then 50 of 营业外收入
    // and 30 of 营业外支出 make 三、利润总额 420, and a tax of 105 leaves 315 for 四、净利润.
    t.item(2, {2}, QStringLiteral("二、营业利润"), {}, {}, true);
    n = 0;
    for (const Account &a : find(otherPlus))
        t.item(2, {2, ++n}, a.name, a.code);
    for (const Account &a : find(otherMinus))
        t.item(2, {2, ++n}, a.name, a.code, QStringLiteral("-"));
    t.item(2, {3}, QStringLiteral("三、利润总额"), {}, {}, true);
    n = 0;
    for (const Account &a : find(taxMinus))
        t.item(2, {3, ++n}, a.name, a.code, QStringLiteral("-"));
    t.item(2, {4}, QStringLiteral("四、净利润"));
    return t;
}

// 事业单位会计制度 has no chart in the system; its template names the
// level-1 codes of that system. Assets and expenditure make the 资产部类,
// liabilities, net assets and income the 负债部类.
TemplateRows publicInstitutionTemplate(const QString &name)
{
    TemplateRows t(name);
    balanceColumns(t);
    incomeColumns(t, true);
    auto accounts = [](const char *text) {
        QVector<Account> out;
        // "101:现金" becomes code 101 and name 现金. A name may contain neither a blank nor a colon,
        // and a token without a colon would put f[1] out of range.
        for (const QString &line : QString::fromUtf8(text).split(' ', Qt::SkipEmptyParts)) {
            const QStringList f = line.split(':');
            out << Account{f[0], f[1], {}, {}};
        }
        return out;
    };
    const QVector<Account> assets = accounts("101:现金 102:银行存款 105:有价证券 110:暂付款 111:应收票据 "
                                             "112:应收账款 113:预付账款 115:材料 116:产成品 117:对外投资 "
                                             "120:固定资产 124:无形资产");
    const QVector<Account> spending = accounts("501:拨出经费 502:拨出专款 503:专款支出 504:事业支出 505:经营支出 "
                                               "509:成本费用 512:销售税金 516:上缴上级支出 517:对附属单位补助 "
                                               "520:结转自筹基建");
    const QVector<Account> liabilities = accounts("201:借入款项 202:应付票据 203:应付账款 204:预收账款 "
                                                  "207:其他应付款 208:应缴预算款 209:应缴财政专户款 210:应交税金");
    const QVector<Account> netAssets = accounts("301:事业基金 302:固定基金 303:专用基金 306:事业结余 307:经营结余");
    const QVector<Account> income = accounts("401:财政补助收入 403:上级补助收入 404:拨入专款 405:事业收入 "
                                             "409:经营收入 411:附属单位缴款 412:其他收入");
    auto list = [&](QVector<int> codes, const QVector<Account> &items, int bname = 1) {
        // Adds one level below the given codes: {2, 1, 1} yields 借入款项 as {2, 1, 1, 1}.
        codes << 0;
        for (const Account &a : items) {
            ++codes.last();
            t.item(bname, codes, a.name, a.code);
        }
    };
    t.item(1, {1}, QStringLiteral("资产部类"), {}, {}, true);
    t.item(1, {1, 1}, QStringLiteral("资产"), {}, {}, true);
    list({1, 1}, assets);
    t.item(1, {1, 2}, QStringLiteral("支出"), {}, {}, true);
    list({1, 2}, spending);
    t.item(1, {2}, QStringLiteral("负债部类"), {}, {}, true);
    t.item(1, {2, 1}, QStringLiteral("负债"), {}, {}, true);
    t.item(1, {2, 1, 1}, QStringLiteral("流动负债"), {}, {}, true);
    list({2, 1, 1}, liabilities);
    t.item(1, {2, 2}, QStringLiteral("净资产"), {}, {}, true);
    list({2, 2}, netAssets);
    t.item(1, {2, 3}, QStringLiteral("收入"), {}, {}, true);
    list({2, 3}, income);

    // 收入支出表: each top item takes the total of its own section.
    t.item(2, {1}, QStringLiteral("一、收入合计"), {}, {}, true);
    list({1}, income, 2);
    t.item(2, {2}, QStringLiteral("二、支出合计"), {}, {}, true);
    // Spending is not marked "-", because the columns built with byDirection already turn debit
    // accounts positive.
    list({2}, spending, 2);
    t.item(2, {3}, QStringLiteral("三、结余"), {}, {}, true);
    list({3}, accounts("306:事业结余 307:经营结余"), 2);
    return t;
}

} // namespace

void writeSimpleStatementTemplates(db::Database &system, QStringList &created)
{
    struct Delivered {
        QString industry;
        int kind;
    };
    const QVector<Delivered> delivered{{QStringLiteral("企业会计准则"), 0},
                                       {QStringLiteral("小企业会计准则"), 0},
                                       {QStringLiteral("企业会计制度"), 0},
                                       {QStringLiteral("事业单位会计制度"), 1}};
    // One transaction spans all the templates. commit is reached after the last one, so an
    // exception part way through does not commit a half-written template.
    db::Transaction tx(system);
    bool wrote = false;
    int order = 0;
    for (const Delivered &d : delivered) {
        // Counted before any skip, so an industry keeps its number: 事业单位会计制度 is 4 even when the
        // first three exist already.
        ++order;
        const QString name = reports::SimpleStatements::industryTemplate(d.industry);
        if (system.scalar("SELECT COUNT(*) FROM zjsbbmbname WHERE mbmc = ?1", {name}).toInt() > 0)
            continue;
        if (d.kind == 1) {
            publicInstitutionTemplate(name).write(system, 1, order);
            wrote = true;
            continue;
        }
        const QVariant hy = system.scalar("SELECT hy FROM hy WHERE HYNAME = ?1", {d.industry});
        if (!hy.isValid())
            continue;
        QVector<Account> chart;
        // Four-character codes are the level-1 accounts. Sorting by code fixes the order in which
        // accounts are listed under their lines.
        for (const QVariantList &r : system.rows("SELECT KMBH, KMMC, KMFX, KMLX FROM KMSYS WHERE HY = ?1 "
                                                 "AND length(KMBH) = 4 ORDER BY KMBH",
                                                 {hy}))
            chart << Account{r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString()};
        // Without a chart not even the name row is written, so a later call can still create the
        // template once the chart is there.
        if (chart.isEmpty())
            continue;
        enterpriseTemplate(name, chart).write(system, 0, order);
        wrote = true;
    }
    tx.commit();
    // One entry stands for all templates written in this call.
    if (wrote)
        created << "zjsbbSYS";
}

} // namespace ad::install
