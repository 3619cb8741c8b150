/*
 * Writes two HTML reference pages, audit tips and laws, under the install root and lists their
 * titles in the system table xtemp. Pages and table are filled from the same two arrays, so a
 * title found in xtemp is also an anchor in its page. Pages that exist and a table that has rows
 * are left alone, so the installation can be repeated; `created` receives only what this run
 * added.
 */
#include "projects/audit_reference.h"
#include "platform/sys/output_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ad::projects {

namespace {

// Both strings hold UTF-8 and must go through QString::fromUtf8 before use.
struct Entry {
    const char *title;
    const char *text;
};

// Tips by audit area; the title is the anchor the tips search finds.
const Entry kTips[] = {
    {"货币资金", "监盘库存现金，核对现金日记账余额；向开户银行函证全部银行账户（含零余额和本期注销账户）；"
                 "检查银行存款余额调节表中的未达账项在期后是否入账；关注大额、整数及与关联方的资金往来。"},
    {"应收账款", "函证金额较大及账龄较长的应收账款；对未回函的执行替代程序，检查期后收款和销售发票、出库单；"
                 "分析账龄并复核坏账准备的计提是否充分；关注贷方余额和关联方往来。"},
    {"存货", "参与存货监盘，关注残次冷背存货；截止测试核对期末前后的入库、出库单；"
             "复核存货跌价准备；检查发出存货计价方法是否前后一致。"},
    {"固定资产", "实地检查本期新增的重要固定资产；检查产权证明文件；重新计算折旧，核对折旧分配；"
                 "关注闲置、报废资产和减值迹象。"},
    {"营业收入", "分析收入的月度和毛利率变动；检查收入确认的时点与合同条款；执行销售截止测试；"
                 "关注期末集中发货和期后退货。"},
    {"应付账款", "查找未入账负债：检查期后付款和期末前后收到的发票；对主要供应商函证；"
                 "关注长期挂账和借方余额。"},
    {"费用", "分析各项费用的月度变动和占收入比例；抽查大额费用的审批和原始凭证；执行费用截止测试。"},
    {"长期股权投资", "取得被投资单位的财务报表，复核权益法核算；检查投资协议和出资证明；关注减值迹象。"},
    {"借款", "函证银行借款；复核利息计算和资本化条件；检查借款合同的抵押、担保和违约条款。"},
    {"应交税费", "核对纳税申报表与账面记录；复核增值税销项、进项税额；检查税款缴纳凭证和税收优惠依据。"},
    {"会计报表", "核对报表与总账、明细账；复核报表项目之间的勾稽关系；检查报表附注的完整性。"},
};

// Laws and standards; the title is the anchor the laws search finds.
const Entry kLaws[] = {
    {"中华人民共和国会计法", "规范会计核算、会计监督和会计机构与会计人员。"},
    {"中华人民共和国审计法", "规定审计监督的职责、权限和程序。"},
    {"中华人民共和国注册会计师法", "规定注册会计师的考试注册、业务范围和规则、法律责任。"},
    {"中华人民共和国公司法", "规定公司的设立、组织机构、财务会计和利润分配。"},
    {"中华人民共和国税收征收管理法", "规定税务登记、账簿凭证管理、纳税申报和税款征收。"},
    {"企业会计准则——基本准则", "会计要素的确认、计量和报告的基本要求。"},
    {"企业会计制度", "企业会计核算的科目设置、会计报表和核算方法。"},
    {"中国注册会计师审计准则第1101号", "注册会计师的总体目标以及按照审计准则执行审计工作。"},
    {"中国注册会计师审计准则第1301号——审计证据", "审计证据的充分性和适当性。"},
    {"中国注册会计师审计准则第1312号——函证", "函证的设计、实施和对结果的评价。"},
    {"中国注册会计师审计准则第1314号——审计抽样", "审计抽样的设计、样本规模和结果评价。"},
    {"中国注册会计师审计准则第1501号", "对财务报表形成审计意见和出具审计报告。"},
};

// N is deduced from the array, so an entry can be added without changing a count. Titles and texts
// enter the HTML unescaped and must not contain markup characters such as "<" or "&".
template <size_t N>
QString page(const QString &title, const Entry (&entries)[N])
{
    QString html = "<html>\n<head><meta charset=\"utf-8\"><title>" + title + "</title></head>\n<body>\n<h1>" +
                   title + "</h1>\n<ul>\n";
    for (const Entry &e : entries)
        html += QStringLiteral("<li><a href=\"#%1\">%1</a></li>\n").arg(QString::fromUtf8(e.title));
    html += "</ul>\n";
    // The two-string arg() fills both places in one pass, so a "%2" inside a title would not be
    // taken for a placeholder.
    for (const Entry &e : entries)
        html += QStringLiteral("<h2><a name=\"%1\"></a>%1</h2>\n<p>%2</p>\n")
                    .arg(QString::fromUtf8(e.title), QString::fromUtf8(e.text));
    return html + "</body>\n</html>\n";
}

// An existing page is kept even if its text differs, so changed entries reach only installations
// where the page is absent.
void writeIfMissing(const QString &path, const QString &text, QStringList &created, const QString &label)
{
    if (QFileInfo::exists(path))
        return;
    if (const QString why = sys::writeOutputFile(path, text.toUtf8(), QStringLiteral("文件")); !why.isEmpty())
        throw db::DbError(why);
    created << label;
}

} // namespace

void installAuditReference(const QString &installRoot, db::Database &system, QStringList &created)
{
    const QString folder = QDir(installRoot).filePath(QStringLiteral("SOURCE/审计法规技巧"));
    if (!QDir().mkpath(folder))
        throw db::DbError(QStringLiteral("无法创建文件夹：%1").arg(folder));
    writeIfMissing(folder + "/index1.htm", page(QStringLiteral("审计技巧"), kTips), created,
                   QStringLiteral("SOURCE/审计法规技巧/index1.htm"));
    writeIfMissing(folder + "/index2.htm", page(QStringLiteral("审计法规"), kLaws), created,
                   QStringLiteral("SOURCE/审计法规技巧/index2.htm"));
    if (!system.tableExists("xtemp") || system.scalar("SELECT COUNT(*) FROM xtemp").toInt() > 0)
        return;
    // All or nothing: a later run skips a table that has any row, so a half-filled one would never
    // be completed.
    db::Transaction t(system);
    // Each row fills one column, a1 for a tip or a2 for a law: 11 tips and 12 laws make 23 rows.
    for (const Entry &e : kTips)
        system.execute("INSERT INTO xtemp (a1) VALUES (?1)", {QString::fromUtf8(e.title)});
    for (const Entry &e : kLaws)
        system.execute("INSERT INTO xtemp (a2) VALUES (?1)", {QString::fromUtf8(e.title)});
    t.commit();
    created << QStringLiteral("xtemp");
}

} // namespace ad::projects
