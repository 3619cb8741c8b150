/*
 * Holds the wording of six standard audit documents and writes them as .docx files, together with
 * the blank verification page, into the SOURCE folder. Each document is a function returning a
 * DocumentSpec, an ordered list of styled paragraphs built with the small helpers at the top.
 * commonAuditDocuments pairs the specs with their file names, and writeCommonDocuments walks that
 * list and skips files that exist. Errors are thrown as db::DbError, and the names of new files go
 * into the caller's list.
 */
#include "reports/verification_table.h"
#include "install/content.h"
#include "install/template_file_writer.h"
#include "papers/paper_adding.h"
#include "platform/sys/output_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ad::install {

namespace {

using P = DocumentParagraph;
// These five helpers fix the style of a paragraph by name, so the documents below read as a list
// of lines from top to bottom. A new style needs a helper here and a value in P::Style.
P title(const QString &t) { return {t, P::Style::Title}; }
P heading(const QString &t) { return {t, P::Style::Heading}; }
P body(const QString &t) { return {t, P::Style::Body}; }
P right(const QString &t) { return {t, P::Style::Right}; }
P plain(const QString &t) { return {t, P::Style::Signature}; }

// A gap to be filled in by hand or in the word processor. It is made of full-width characters, so
// it keeps the same width as the Chinese text around it.
const QString kBlank = QStringLiteral("＿＿＿＿＿＿");

// The column captions under headings one and two are single paragraphs spaced with full-width
// blanks, not real tables. Everything from the heading "以下仅供被询证银行使用" on is the part the bank
// completes; the lines above it are the company's request.
DocumentSpec bankConfirmation()
{
    // The outer braces build the DocumentSpec and the inner ones its paragraph list; the order
    // here is the order in the document.
    return {{title(QStringLiteral("银行询证函")),
             right(QStringLiteral("编号：") + kBlank),
             plain(kBlank + QStringLiteral("（银行）：")),
             body(QStringLiteral("本公司聘请的") + kBlank + QStringLiteral("会计师事务所正在对本公司") + kBlank +
                  QStringLiteral("年度财务报表进行审计，按照中国注册会计师审计准则的要求，应当询证本公司与贵行相关的信息。"
                                 "下列信息出自本公司记录，如与贵行记录相符，请在本函下端“信息证明无误”处签章证明；"
                                 "如有不符，请在“信息不符”处列明不符项目及具体内容。有关询证费用可直接从本公司存款账户中收取。"
                                 "回函请直接寄至会计师事务所。")),
             plain(QStringLiteral("回函地址：") + kBlank + QStringLiteral("　邮编：") + kBlank),
             plain(QStringLiteral("电话：") + kBlank + QStringLiteral("　联系人：") + kBlank),
             body(QStringLiteral("截至") + kBlank + QStringLiteral("年　月　日，本公司与贵行相关的信息列示如下：")),
             heading(QStringLiteral("一、银行存款")),
             plain(QStringLiteral("账户名称　　银行账号　　币种　　利率　　余额　　起止日期　　是否被质押、冻结或存在其他使用限制　　备注")),
             heading(QStringLiteral("二、银行借款")),
             plain(QStringLiteral("借款人名称　　币种　　本息余额　　借款日期　　到期日期　　利率　　借款条件　　抵（质）押品/担保人　　备注")),
             heading(QStringLiteral("三、银行承兑汇票、信用证、保函等其他事项")),
             plain(QStringLiteral("（如无，请注明“无”）")),
             right(QStringLiteral("（公司盖章）")),
             right(QStringLiteral("年　　月　　日")),
             heading(QStringLiteral("以下仅供被询证银行使用")),
             plain(QStringLiteral("结论：1. 信息证明无误。　　　　2. 信息不符，请列明不符项目及具体内容。")),
             right(QStringLiteral("（银行盖章）　经办人：") + kBlank),
             right(QStringLiteral("年　　月　　日"))}};
}

// Same pattern as the bank letter, but the reply part has no heading of its own: it starts at the
// conclusion line, which is why the seal and date lines appear twice, first for the sender and
// then for the company replying.
DocumentSpec companyConfirmation()
{
    return {{title(QStringLiteral("企业询证函")),
             right(QStringLiteral("编号：") + kBlank),
             plain(kBlank + QStringLiteral("（公司）：")),
             body(QStringLiteral("本公司聘请的") + kBlank + QStringLiteral("会计师事务所正在对本公司财务报表进行审计，"
                                 "按照中国注册会计师审计准则的要求，应当询证本公司与贵公司的往来账项等事项。"
                                 "下列数据出自本公司账簿记录，如与贵公司记录相符，请在本函下端“数据证明无误”处签章证明；"
                                 "如有不符，请在“数据不符”处列明不符金额。回函请直接寄至会计师事务所。")),
             plain(QStringLiteral("回函地址：") + kBlank + QStringLiteral("　邮编：") + kBlank),
             plain(QStringLiteral("电话：") + kBlank + QStringLiteral("　传真：") + kBlank +
                   QStringLiteral("　联系人：") + kBlank),
             heading(QStringLiteral("1. 本公司与贵公司的往来账项列示如下：")),
             plain(QStringLiteral("截止日期　　贵公司欠　　欠贵公司　　备注")),
             heading(QStringLiteral("2. 其他事项")),
             body(QStringLiteral("本函仅为复核账目之用，并非催款结算。若款项在上述日期之后已经付清，仍请及时函复为盼。")),
             right(QStringLiteral("（公司盖章）")),
             right(QStringLiteral("年　　月　　日")),
             plain(QStringLiteral("结论：1. 数据证明无误。　　　　2. 数据不符，请列明不符金额。")),
             right(QStringLiteral("（公司盖章）　经办人：") + kBlank),
             right(QStringLiteral("年　　月　　日"))}};
}

// A free-form reply is expected here, unlike the two letters above, which offer a choice between
// two printed conclusions.
DocumentSpec lawyerConfirmation()
{
    return {{title(QStringLiteral("律师询证函")),
             plain(kBlank + QStringLiteral("律师事务所：")),
             body(QStringLiteral("本公司聘请的") + kBlank + QStringLiteral("会计师事务所正在对本公司") + kBlank +
                  QStringLiteral("年度财务报表进行审计。为此，请贵所就本公司截至") + kBlank +
                  QStringLiteral("年　月　日委托贵所代理或咨询的下列事项提供书面说明：")),
             body(QStringLiteral("一、未决诉讼、仲裁及其性质、进展情况，涉及金额及可能的结果；")),
             body(QStringLiteral("二、未决的索赔或可能提起的诉讼、仲裁，贵所对其结果的估计；")),
             body(QStringLiteral("三、对外担保、承诺及其他或有事项；")),
             body(QStringLiteral("四、贵所所知的其他可能对财务报表产生重大影响的法律事项。")),
             body(QStringLiteral("如无上述事项，亦请函复说明。回函请直接寄至会计师事务所。")),
             plain(QStringLiteral("回函地址：") + kBlank + QStringLiteral("　联系人：") + kBlank),
             right(QStringLiteral("（公司盖章）")),
             right(QStringLiteral("年　　月　　日")),
             heading(QStringLiteral("律师事务所回复：")),
             plain(QString()),
             right(QStringLiteral("（律师事务所盖章）　律师签名：") + kBlank),
             right(QStringLiteral("年　　月　　日"))}};
}

// The numbers 1 to 8 are typed into the text, not generated as a list, so inserting or removing a
// statement means renumbering those after it by hand.
DocumentSpec managementRepresentation()
{
    return {{title(QStringLiteral("管理层声明书")),
             plain(kBlank + QStringLiteral("会计师事务所并") + kBlank + QStringLiteral("注册会计师：")),
             body(QStringLiteral("本声明书是针对你们审计本公司") + kBlank +
                  QStringLiteral("年度财务报表而提供的。审计的目的是对财务报表发表审计意见。就审计工作，我们确认：")),
             body(QStringLiteral("1. 我们已履行审计业务约定书中提及的责任，即按照企业会计准则的规定编制财务报表，"
                                 "并使其实现公允反映。")),
             body(QStringLiteral("2. 在作出会计估计时使用的重大假设是合理的。")),
             body(QStringLiteral("3. 已按照企业会计准则的规定对关联方关系及其交易作出了恰当的会计处理和披露。")),
             body(QStringLiteral("4. 根据企业会计准则的规定，所有需要调整或披露的资产负债表日后事项都已得到调整或披露。")),
             body(QStringLiteral("5. 未更正错报，无论是单独还是汇总起来，对财务报表整体的影响均不重大。")),
             body(QStringLiteral("6. 我们已向你们提供所有与编制财务报表相关的财务记录和资料，以及你们要求提供的其他信息，"
                                 "所有交易均已记录并反映在财务报表中。")),
             body(QStringLiteral("7. 我们已向你们披露了由于舞弊可能导致的财务报表重大错报风险的评估结果，"
                                 "以及我们注意到的、可能影响本公司的与舞弊或舞弊嫌疑相关的所有信息。")),
             body(QStringLiteral("8. 我们已向你们披露了所有已知的、在编制财务报表时应当考虑其影响的违反或涉嫌违反法律法规的行为。")),
             right(QStringLiteral("（公司盖章）")),
             right(QStringLiteral("法定代表人：") + kBlank),
             right(QStringLiteral("财务负责人：") + kBlank),
             right(QStringLiteral("年　　月　　日"))}};
}

// The opening sentence has two separate dates: the day of the stocktake and the day up to which
// the inventory is counted. Keep both blanks when rewording it.
DocumentSpec stocktakeNotice()
{
    return {{title(QStringLiteral("存货监盘通知书")),
             plain(kBlank + QStringLiteral("（公司）：")),
             body(QStringLiteral("根据审计工作安排，我们将于") + kBlank + QStringLiteral("年　月　日对贵公司截至") + kBlank +
                  QStringLiteral("年　月　日的存货实施监盘。为使监盘工作顺利进行，请贵公司做好以下准备：")),
             body(QStringLiteral("1. 制定存货盘点计划，明确盘点范围、时间、人员分工及盘点方法，并于监盘前提供给我们；")),
             body(QStringLiteral("2. 盘点前将存货整理归类、排列整齐，毁损、陈旧、过时及残次存货单独存放并作标识；")),
             body(QStringLiteral("3. 盘点期间暂停存货收发；确需收发的，应单独记录并告知监盘人员；")),
             body(QStringLiteral("4. 截至盘点日的存货收发凭证均已入账，准备好存货明细账、盘点表及最后一批收发单据的编号；")),
             body(QStringLiteral("5. 委托外单位代管或代销的存货，请提供清单及对方确认资料。")),
             plain(QStringLiteral("监盘人员：") + kBlank + QStringLiteral("　联系电话：") + kBlank),
             right(QStringLiteral("（会计师事务所盖章）")),
             right(QStringLiteral("年　　月　　日"))}};
}

// Bodies in full-width brackets, in sections two to four, are prompts naming what the auditor has
// to write there. Sections one and five are finished sentences.
DocumentSpec governanceLetter()
{
    return {{title(QStringLiteral("与治理层沟通函")),
             plain(kBlank + QStringLiteral("董事会（审计委员会）：")),
             body(QStringLiteral("我们接受委托，对贵公司") + kBlank +
                  QStringLiteral("年度财务报表进行审计。现就审计中与治理层责任相关的重大事项沟通如下：")),
             heading(QStringLiteral("一、注册会计师与财务报表审计相关的责任")),
             body(QStringLiteral("我们的责任是在执行审计工作的基础上对财务报表发表审计意见。财务报表审计并不减轻管理层或治理层的责任。")),
             heading(QStringLiteral("二、计划的审计范围和时间安排")),
             body(QStringLiteral("（审计的总体策略、重要性水平、识别的特别风险及时间安排）")),
             heading(QStringLiteral("三、审计中发现的重大问题")),
             body(QStringLiteral("（会计政策、会计估计和财务报表披露的重大方面；审计工作中遇到的重大困难；已更正和未更正的错报）")),
             heading(QStringLiteral("四、值得关注的内部控制缺陷")),
             body(QStringLiteral("（缺陷的描述及其潜在影响）")),
             heading(QStringLiteral("五、注册会计师的独立性")),
             body(QStringLiteral("项目组成员和会计师事务所已遵守与独立性相关的职业道德要求。")),
             right(QStringLiteral("（会计师事务所盖章）　注册会计师：") + kBlank),
             right(QStringLiteral("年　　月　　日"))}};
}

} // namespace

// The first member of each pair serves as the file name without its extension and as the label
// passed to the writer. Changing one makes an existing installation look as if that document were
// absent, so the next run adds a file under the new name beside the old one. All six specs are
// built on every call, even when nothing has to be written.
static QVector<QPair<QString, DocumentSpec>> commonAuditDocuments()
{
    return {{QStringLiteral("银行询证函"), bankConfirmation()},
            {QStringLiteral("企业询证函"), companyConfirmation()},
            {QStringLiteral("律师询证函"), lawyerConfirmation()},
            {QStringLiteral("管理层声明书"), managementRepresentation()},
            {QStringLiteral("存货监盘通知书"), stocktakeNotice()},
            {QStringLiteral("与治理层沟通函"), governanceLetter()}};
}

// Can be run again after a failure: files finished before the exception stay, are skipped next
// time, and the work goes on with the first one still absent.
void writeCommonDocuments(const QString &root, QStringList &created)
{
    const QString source = root + "SOURCE/";
    const QString blank = source + "mhhtml1.htm";
    if (!QFileInfo::exists(blank)) {
        // writeOutputFile returns an error text, and an empty string means success. Throwing here
        // keeps the page out of the created list when it could not be written.
        if (const QString why = sys::writeOutputFile(blank, reports::verificationFace().toUtf8(), QStringLiteral("文件"));
            !why.isEmpty())
            throw db::DbError(why);
        created << "SOURCE/mhhtml1.htm";
    }
    const QString folder = papers::commonDocumentFolder(source);
    // mkpath also succeeds when the folder is already there, so a repeat run passes this point.
    if (!QDir().mkpath(folder))
        throw db::DbError(QStringLiteral("无法创建文件夹：%1").arg(folder));
    // Only the missing ones: a document the firm has adapted stays as it is.
    for (const auto &[name, doc] : commonAuditDocuments()) {
        // The name is appended directly, so commonDocumentFolder has to return a path ending in a
        // separator. For the first pair the file is 银行询证函.docx in that folder.
        const QString path = folder + name + ".docx";
        if (QFileInfo::exists(path))
            continue;
        writeDocumentOnce(QStringLiteral("常用审计文书/") + name, path, doc);
        // The reported path is spelled out here and not derived from the folder above, so a change
        // of folder name in commonDocumentFolder has to be repeated in this line and in the label.
        created << QStringLiteral("SOURCE/常用审计文书/") + name + ".docx";
    }
}

} // namespace ad::install
