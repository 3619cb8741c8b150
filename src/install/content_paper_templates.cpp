/*
 * Builds a standard set of audit working papers in memory and installs it as template files plus
 * index rows in zsjk1 and zsjk2. defaultSet assembles the phases from small builders. Sheets grow
 * row by row, and formulas take their row numbers from how many rows exist at that moment, so the
 * order of the appends decides what they refer to. writePaperTemplates checks disk and database
 * separately, writes whichever half is absent, and puts the files before the index rows. Both
 * halves come from the same list of phases, which keeps folder and book names in step.
 */
#include "install/content.h"
#include "install/template_file_writer.h"
#include "papers/paper_name.h"
#include "platform/office/cell_ref.h"
#include "projects/apply_template_set.h"

#include <QDir>
#include <QFileInfo>

namespace ad::install {

namespace {

using Style = SheetCell::Style;
using Row = QVector<SheetCell>;

// One template file to be written. kind decides which content is used: workbook for an ExcelBook,
// document for everything else. Two papers may share a book, as the audit report and its notes do;
// kind and detail then tell them apart.
struct Paper {
    QString book;
    int kind = papers::PaperKind::ExcelBook;
    QString detail;  // Word details only
    WorkbookSpec workbook;
    DocumentSpec document;
};

// name becomes both a subfolder of the set and the sjjdname of its index rows; jdbh is stored
// beside it unchanged. papers may be empty: the folder and one zsjk1 row are still made.
struct Phase {
    QString name;
    int jdbh;
    QVector<Paper> papers;
};

// Table width of the audited and detail schedules. It has to equal the length of their header
// lists, because addNotes merges the note rows across this many columns.
constexpr int Columns = 7;

Row cells(const QStringList &texts, Style style)
{
    Row r;
    for (const QString &t : texts)
        r.push_back({t, style});
    return r;
}

// Title, the heading block every working paper carries, and the table header.
SheetSpec paperSheet(const QString &name, const QString &title, const QStringList &header,
                     const QVector<double> &widths)
{
    // The result has five rows: title, three heading rows and the table header. Callers append
    // directly after them, so data starts in row 6. header.size() - 3 is used as an index, so a
    // header needs at least three entries.
    SheetSpec s;
    s.name = name;
    s.columnWidths = widths;
    const QString last = office::columnName(int(header.size()));
    s.rows.push_back({{title, Style::Title}});
    s.merges << "A1:" + last + "1";
    // The heading rows are filled to the full table width first, so that labels can be placed by
    // index from the right edge. With seven columns the right-hand labels land in E and G, with
    // six in D and F.
    Row unit(header.size(), {QString(), Style::Plain});
    unit[0] = {QStringLiteral("被审计单位："), Style::Plain};
    unit[header.size() - 3] = {QStringLiteral("索引号："), Style::Plain};
    Row period(header.size(), {QString(), Style::Plain});
    period[0] = {QStringLiteral("会计期间："), Style::Plain};
    period[header.size() - 3] = {QStringLiteral("编制人："), Style::Plain};
    period[header.size() - 1] = {QStringLiteral("日期："), Style::Plain};
    Row review(header.size(), {QString(), Style::Plain});
    review[header.size() - 3] = {QStringLiteral("复核人："), Style::Plain};
    review[header.size() - 1] = {QStringLiteral("日期："), Style::Plain};
    s.rows << unit << period << review << cells(header, Style::Header);
    return s;
}

// Appends the two closing labels, each after an empty row and merged across the table. Call it
// after the last table row: a total in row 9 puts the labels in rows 11 and 13, with merges
// A11:G11 and A13:G13 for seven columns.
void addNotes(SheetSpec &s, int columns)
{
    const QString last = office::columnName(columns);
    for (const QString &label : {QStringLiteral("审计说明："), QStringLiteral("审计结论：")}) {
        s.rows.push_back({});
        s.rows.push_back({{label, Style::Label}});
        // Read after the push, so the size is the 1-based number of the label row itself.
        const int r = int(s.rows.size());
        s.merges << QStringLiteral("A%1:").arg(r) + last + QString::number(r);
    }
}

// sign affects only the total formula. The item's own row is built alike for both signs, so a
// deduction is entered as a positive amount.
struct LeadItem {
    QString label;
    int sign = 1;  // -1: deducted from the total (allowances, depreciation)
};

// 审定表: 项目, 未审数, 调整数, 审定数 (= 未审数 + 调整数), 上期审定数, 变动额, 索引号.
SheetSpec auditedSchedule(const QString &book, const QVector<LeadItem> &items, const QString &totalLabel)
{
    SheetSpec s = paperSheet(QStringLiteral("审定表"), book + QStringLiteral("审定表"),
                             {QStringLiteral("项目"), QStringLiteral("未审数"), QStringLiteral("调整数"),
                              QStringLiteral("审定数"), QStringLiteral("上期审定数"), QStringLiteral("变动额"),
                              QStringLiteral("索引号")},
                             {26, 15, 15, 15, 15, 15, 10});
    const int first = int(s.rows.size()) + 1;
    for (const LeadItem &item : items) {
        // Read before the push, so this is the number the new row is about to get. The first item
        // yields =B6+C6 as audited figure and =D6-E6 as change.
        const int r = int(s.rows.size()) + 1;
        s.rows.push_back({{item.label, Style::Text},
                          {QString(), Style::Amount},
                          {QString(), Style::Amount},
                          {QStringLiteral("=B%1+C%1").arg(r), Style::Amount},
                          {QString(), Style::Amount},
                          {QStringLiteral("=D%1-E%1").arg(r), Style::Amount},
                          {QString(), Style::Text}});
    }
    Row total = {{totalLabel, Style::Header}};
    for (const char *col : {"B", "C", "D", "E", "F"}) {
        // A signed chain of cells instead of SUM, since deductions are subtracted. The first item
        // gets no plus sign. For receivables, with the gross balance in row 6 and the allowance in
        // row 7, column B becomes =B6-B7. items must not be empty, or only a bare equals sign
        // would remain.
        QString f = "=";
        for (int i = 0; i < items.size(); ++i)
            f += QString::fromLatin1(i == 0 ? (items[i].sign < 0 ? "-" : "") : (items[i].sign < 0 ? "-" : "+")) +
                 col + QString::number(first + i);
        total.push_back({f, Style::Amount});
    }
    total.push_back({QString(), Style::Text});
    s.rows.push_back(total);
    addNotes(s, Columns);
    return s;
}

// 明细表: one row per detail account or unit, balance carried forward.
SheetSpec detailSchedule(const QString &book, bool creditBalance)
{
    SheetSpec s = paperSheet(QStringLiteral("明细表"), book + QStringLiteral("明细表"),
                             {QStringLiteral("序号"), QStringLiteral("明细项目（单位名称）"), QStringLiteral("期初余额"),
                              QStringLiteral("本期借方"), QStringLiteral("本期贷方"), QStringLiteral("期末余额"),
                              QStringLiteral("备注")},
                             {6, 28, 15, 15, 15, 15, 12});
    const int first = int(s.rows.size()) + 1;
    // Twelve blank lines in rows 6 to 17. creditBalance picks the closing formula: =C6+D6-E6 where
    // debits raise the balance, =C6-D6+E6 where credits do.
    for (int i = 1; i <= 12; ++i) {
        const int r = int(s.rows.size()) + 1;
        s.rows.push_back({{QString::number(i), Style::Text},
                          {QString(), Style::Text},
                          {QString(), Style::Amount},
                          {QString(), Style::Amount},
                          {QString(), Style::Amount},
                          {(creditBalance ? QStringLiteral("=C%1-D%1+E%1") : QStringLiteral("=C%1+D%1-E%1")).arg(r),
                           Style::Amount},
                          {QString(), Style::Text}});
    }
    // Taken before the total row is appended, so the range stops at the last detail line and the
    // total does not include itself: row 18 holds =SUM(C6:C17).
    const int last = int(s.rows.size());
    Row total = {{QString(), Style::Header}, {QStringLiteral("合计"), Style::Header}};
    for (const char *col : {"C", "D", "E", "F"})
        total.push_back({QStringLiteral("=SUM(%1%2:%1%3)").arg(col).arg(first).arg(last), Style::Amount});
    total.push_back({QString(), Style::Text});
    s.rows.push_back(total);
    addNotes(s, Columns);
    return s;
}

// A test sheet with its own columns and empty rows to fill in.
SheetSpec testSheet(const QString &name, const QStringList &header, const QVector<double> &widths, int rows,
                    const QStringList &amountColumns = {})
{
    // name serves as sheet name and as title. amountColumns lists column letters, which
    // columnName(c + 1) reproduces from the zero-based index; with D alone, only the fourth cell
    // of a row gets the amount style. No formulas or totals are written.
    SheetSpec s = paperSheet(name, name, header, widths);
    for (int i = 0; i < rows; ++i) {
        Row r;
        for (int c = 0; c < header.size(); ++c)
            r.push_back({QString(), amountColumns.contains(office::columnName(c + 1)) ? Style::Amount : Style::Text});
        s.rows.push_back(r);
    }
    addNotes(s, int(header.size()));
    return s;
}

// The bank statement side fills columns A to C, the company journal side D to F. Each side adds
// receipts and deducts payments that only the other party has recorded, so the adjusted balances
// agree when everything is explained.
SheetSpec bankReconciliation()
{
    SheetSpec s = paperSheet(QStringLiteral("银行存款余额调节表"), QStringLiteral("银行存款余额调节表"),
                             {QStringLiteral("项目"), QStringLiteral("金额"), QStringLiteral("索引号"),
                              QStringLiteral("项目"), QStringLiteral("金额"), QStringLiteral("索引号")},
                             {28, 15, 10, 28, 15, 10});
    const int first = int(s.rows.size()) + 1;
    // left and right are read with the same index, so they need equal length and the same order:
    // starting balance, addition, deduction, adjusted balance. The formulas below rely on that
    // order.
    const QStringList left = {QStringLiteral("银行对账单余额"), QStringLiteral("加：企业已收、银行未收"),
                              QStringLiteral("减：企业已付、银行未付"), QStringLiteral("调节后余额")};
    const QStringList right = {QStringLiteral("企业银行存款日记账余额"), QStringLiteral("加：银行已收、企业未收"),
                               QStringLiteral("减：银行已付、企业未付"), QStringLiteral("调节后余额")};
    for (int i = 0; i < 4; ++i) {
        // Only the fourth row carries formulas. With first at 6 that is row 9, holding =B6+B7-B8
        // and =E6+E7-E8.
        const bool total = i == 3;
        s.rows.push_back({{left[i], total ? Style::Header : Style::Text},
                          {total ? QStringLiteral("=B%1+B%2-B%3").arg(first).arg(first + 1).arg(first + 2) : QString(),
                           Style::Amount},
                          {QString(), Style::Text},
                          {right[i], total ? Style::Header : Style::Text},
                          {total ? QStringLiteral("=E%1+E%2-E%3").arg(first).arg(first + 1).arg(first + 2) : QString(),
                           Style::Amount},
                          {QString(), Style::Text}});
    }
    // first + 3 is the row of the adjusted balances, so the difference in row 10 reads =B9-E9.
    s.rows.push_back({{QStringLiteral("差异"), Style::Header},
                      {QStringLiteral("=B%1-E%1").arg(first + 3), Style::Amount}});
    addNotes(s, 6);
    return s;
}

// The order of the sheets is recorded: writeIndexRows stores the position as sheetbh, giving the
// audited schedule 1, the detail schedule 2 and the book's own test sheet 3. kind keeps its
// ExcelBook default.
Paper leadSchedule(const QString &book, const QVector<LeadItem> &items, const QString &totalLabel,
                   bool creditBalance, const SheetSpec &third)
{
    Paper p;
    p.book = book;
    p.workbook.sheets = {auditedSchedule(book, items, totalLabel), detailSchedule(book, creditBalance), third};
    return p;
}

Paper planWorkbook()
{
    Paper p;
    p.book = QStringLiteral("审计计划");
    SheetSpec strategy = paperSheet(QStringLiteral("总体审计策略"), QStringLiteral("总体审计策略"),
                                    {QStringLiteral("项目"), QStringLiteral("内容"), QStringLiteral("索引号")},
                                    {24, 60, 10});
    for (const QString &item : {QStringLiteral("审计范围"), QStringLiteral("适用的财务报告编制基础"),
                                QStringLiteral("报告要求及时间安排"), QStringLiteral("财务报表整体重要性"),
                                QStringLiteral("实际执行的重要性"), QStringLiteral("明显微小错报的临界值"),
                                QStringLiteral("重大错报风险较高的领域"), QStringLiteral("审计团队及分工"),
                                QStringLiteral("与治理层的沟通安排")})
        strategy.rows.push_back({{item, Style::Text}, {QString(), Style::Text}, {QString(), Style::Text}});
    addNotes(strategy, 3);
    SheetSpec plan = paperSheet(QStringLiteral("具体审计计划"), QStringLiteral("具体审计计划"),
                                {QStringLiteral("序号"), QStringLiteral("审计领域"), QStringLiteral("认定"),
                                 QStringLiteral("重大错报风险评估"), QStringLiteral("拟实施的进一步审计程序"),
                                 QStringLiteral("执行人"), QStringLiteral("索引号")},
                                {6, 16, 18, 16, 40, 10, 10});
    // Incremented inside the row initialiser below, which numbers the areas 1 to 6 in list order.
    int n = 1;
    for (const QString &area : {QStringLiteral("货币资金"), QStringLiteral("应收账款"), QStringLiteral("存货"),
                                QStringLiteral("固定资产"), QStringLiteral("应付账款"), QStringLiteral("主营业务收入")})
        plan.rows.push_back({{QString::number(n++), Style::Text},
                             {area, Style::Text},
                             {QStringLiteral("存在、完整性、准确性、截止"), Style::Text},
                             {QString(), Style::Text},
                             {QString(), Style::Text},
                             {QString(), Style::Text},
                             {QString(), Style::Text}});
    addNotes(plan, 7);
    p.workbook.sheets = {strategy, plan};
    return p;
}

// Shorthands pairing a text with a paragraph style. plain maps to Signature and also serves for
// addressee lines and, with an empty string, as a spacer before the signature block.
DocumentParagraph body(const QString &t) { return {t, DocumentParagraph::Style::Body}; }
DocumentParagraph heading(const QString &t) { return {t, DocumentParagraph::Style::Heading}; }
DocumentParagraph title(const QString &t) { return {t, DocumentParagraph::Style::Title}; }
DocumentParagraph right(const QString &t) { return {t, DocumentParagraph::Style::Right}; }
DocumentParagraph plain(const QString &t) { return {t, DocumentParagraph::Style::Signature}; }

// Wraps paragraphs as a Word paper. The kind follows from detail alone: without it the paper is a
// book of its own, with it a detail filed under book. workbook stays empty, so a Word book gets no
// sheet rows in the index.
Paper document(const QString &book, QVector<DocumentParagraph> paragraphs, const QString &detail = {})
{
    Paper p;
    p.book = book;
    p.detail = detail;
    p.kind = detail.isEmpty() ? papers::PaperKind::WordBook : papers::PaperKind::WordDetail;
    p.document.paragraphs = std::move(paragraphs);
    return p;
}

// Party names are bracketed hints, while fee, number of copies and dates are gaps of full-width
// spaces to fill in. In the signature block the same spaces set the two parties side by side, so
// trimming them would break the layout.
Paper engagementLetter()
{
    return document(
        QStringLiteral("审计业务约定书"),
        {title(QStringLiteral("审计业务约定书")),
         plain(QStringLiteral("甲方：（被审计单位）")),
         plain(QStringLiteral("乙方：（会计师事务所）")),
         body(QStringLiteral("兹由甲方委托乙方对甲方财务报表进行审计，经双方协商，达成以下约定：")),
         heading(QStringLiteral("一、审计的目标和范围")),
         body(QStringLiteral("乙方接受甲方委托，对甲方按照企业会计准则编制的财务报表，包括资产负债表、利润表、现金流量表、所有者权益变动表以及财务报表附注进行审计。")),
         body(QStringLiteral("乙方通过执行审计工作，对财务报表的下列方面发表审计意见：财务报表是否在所有重大方面按照企业会计准则的规定编制；财务报表是否在所有重大方面公允反映甲方的财务状况、经营成果和现金流量。")),
         heading(QStringLiteral("二、甲方的责任")),
         body(QStringLiteral("按照企业会计准则的规定编制和公允列报财务报表是甲方管理层的责任，这种责任包括设计、执行和维护必要的内部控制，以使财务报表不存在由于舞弊或错误导致的重大错报。")),
         body(QStringLiteral("甲方应及时为乙方的审计工作提供与审计有关的所有记录、文件和所需的其他信息，并保证所提供资料的真实性和完整性。")),
         heading(QStringLiteral("三、乙方的责任")),
         body(QStringLiteral("乙方的责任是在执行审计工作的基础上对甲方财务报表发表审计意见。乙方按照中国注册会计师审计准则的规定执行审计工作，遵守职业道德守则，计划和执行审计工作以对财务报表是否不存在重大错报获取合理保证。")),
         body(QStringLiteral("乙方对执行业务过程中知悉的甲方信息予以保密。")),
         heading(QStringLiteral("四、审计收费")),
         body(QStringLiteral("本次审计服务的收费以乙方各级别工作人员在本次工作中所耗费的时间为基础计算，预计审计费用为人民币　　元。")),
         heading(QStringLiteral("五、审计报告的出具")),
         body(QStringLiteral("乙方按照约定时间完成审计工作后，出具审计报告一式　　份。")),
         heading(QStringLiteral("六、约定事项的变更与终止")),
         body(QStringLiteral("如果出现不可预见的情况，影响审计工作如期完成，或需要提前出具审计报告时，甲乙双方均可要求变更约定事项，但应及时通知对方，并由双方协商解决。")),
         heading(QStringLiteral("七、其他")),
         body(QStringLiteral("本约定书一式两份，甲乙双方各执一份，具有同等法律效力。")),
         plain(QString()),
         plain(QStringLiteral("甲方（盖章）：　　　　　　　　　　乙方（盖章）：")),
         plain(QStringLiteral("授权代表（签字）：　　　　　　　　授权代表（签字）：")),
         plain(QStringLiteral("年　　月　　日　　　　　　　　　　年　　月　　日"))});
}

// The balance sheet date is fixed at 31 December with only the year left open, so a different
// period end needs the wording edited in two paragraphs.
Paper auditReport()
{
    return document(
        QStringLiteral("审计报告"),
        {title(QStringLiteral("审计报告")),
         right(QStringLiteral("　　审字〔　　〕第　　号")),
         plain(QStringLiteral("（被审计单位）全体股东：")),
         heading(QStringLiteral("一、审计意见")),
         body(QStringLiteral("我们审计了（被审计单位）财务报表，包括　　年12月31日的资产负债表，　　年度的利润表、现金流量表、所有者权益变动表以及相关财务报表附注。")),
         body(QStringLiteral("我们认为，后附的财务报表在所有重大方面按照企业会计准则的规定编制，公允反映了（被审计单位）　　年12月31日的财务状况以及　　年度的经营成果和现金流量。")),
         heading(QStringLiteral("二、形成审计意见的基础")),
         body(QStringLiteral("我们按照中国注册会计师审计准则的规定执行了审计工作。审计报告的“注册会计师对财务报表审计的责任”部分进一步阐述了我们在这些准则下的责任。按照中国注册会计师职业道德守则，我们独立于（被审计单位），并履行了职业道德方面的其他责任。我们相信，我们获取的审计证据是充分、适当的，为发表审计意见提供了基础。")),
         heading(QStringLiteral("三、管理层和治理层对财务报表的责任")),
         body(QStringLiteral("管理层负责按照企业会计准则的规定编制财务报表，使其实现公允反映，并设计、执行和维护必要的内部控制，以使财务报表不存在由于舞弊或错误导致的重大错报。")),
         heading(QStringLiteral("四、注册会计师对财务报表审计的责任")),
         body(QStringLiteral("我们的目标是对财务报表整体是否不存在由于舞弊或错误导致的重大错报获取合理保证，并出具包含审计意见的审计报告。合理保证是高水平的保证，但并不能保证按照审计准则执行的审计在某一重大错报存在时总能发现。")),
         plain(QString()),
         plain(QStringLiteral("（会计师事务所）　　　　　　　　　　中国注册会计师：")),
         plain(QStringLiteral("　　　　　　　　　　　　　　　　　　中国注册会计师：")),
         plain(QStringLiteral("中国·　　　　　　　　　　　　　　　　　　年　　月　　日"))});
}

// Passing a detail together with the report's book name makes this a WordDetail of that book. The
// name must match the one in auditReport exactly, because writeIndexRows finds the book number by
// that text.
Paper financialNotes()
{
    return document(
        QStringLiteral("审计报告"),
        {title(QStringLiteral("财务报表附注")),
         heading(QStringLiteral("一、公司基本情况")),
         body(QStringLiteral("（注册地、组织形式、总部地址、业务性质及主要经营活动。）")),
         heading(QStringLiteral("二、财务报表的编制基础")),
         body(QStringLiteral("本公司以持续经营为基础，根据实际发生的交易和事项，按照企业会计准则的规定进行确认和计量，在此基础上编制财务报表。")),
         heading(QStringLiteral("三、重要会计政策及会计估计")),
         body(QStringLiteral("（会计期间、记账本位币、金融工具、应收款项坏账准备、存货、固定资产、收入确认等。）")),
         heading(QStringLiteral("四、税项")),
         body(QStringLiteral("（主要税种及税率。）")),
         heading(QStringLiteral("五、财务报表项目注释")),
         body(QStringLiteral("（货币资金、应收账款、存货、固定资产、应付账款、营业收入和营业成本等。）"))},
        QStringLiteral("财务报表附注"));
}

Paper managementLetter()
{
    return document(
        QStringLiteral("管理建议书"),
        {title(QStringLiteral("管理建议书")),
         plain(QStringLiteral("（被审计单位）管理层：")),
         body(QStringLiteral("我们接受委托，审计了贵公司　　年度财务报表，并出具了审计报告。在审计过程中，我们关注了与财务报表编制相关的内部控制，现将审计中注意到的内部控制及会计核算方面的问题和改进建议提出如下，供管理层参考。")),
         heading(QStringLiteral("一、发现的问题")),
         body(QStringLiteral("（问题描述、可能产生的影响。）")),
         heading(QStringLiteral("二、改进建议")),
         body(QStringLiteral("（具体建议。）")),
         heading(QStringLiteral("三、管理层的答复")),
         body(QStringLiteral("（管理层对上述问题的说明及整改计划。）")),
         body(QStringLiteral("本建议书仅供贵公司管理层内部参考，不应视为对贵公司内部控制整体有效性发表的意见。")),
         plain(QString()),
         plain(QStringLiteral("（会计师事务所）　　　　　　　　　　　年　　月　　日"))});
}

// The order of this list is data: a paper's place in its phase yields its bookbh. Inserting a book
// shifts the numbers of later books of the same kind in a newly written index, while a set that is
// already indexed keeps its old numbers.
QVector<Phase> defaultSet()
{
    using LI = LeadItem;
    const QStringList ageing = {QStringLiteral("单位名称"), QStringLiteral("期末余额"), QStringLiteral("1年以内"),
                                QStringLiteral("1至2年"), QStringLiteral("2至3年"), QStringLiteral("3年以上"),
                                QStringLiteral("备注")};
    // creditBalance is false for the asset books and true for payables and revenue, which grow
    // with credits. Each test sheet needs as many widths as headers, and its amount letters must
    // follow the header order. In the inventory total, rows 6 to 12 are added and the write-down
    // allowance in row 13 is subtracted.
    return {
        {QStringLiteral("审计准备"), 1, {engagementLetter(), planWorkbook()}},
        // The statement workbooks of this phase are made per project.
        {QStringLiteral("会计报表"), 2, {}},
        {QStringLiteral("审计实施"),
         3,
         {leadSchedule(QStringLiteral("货币资金"),
                       {LI{QStringLiteral("库存现金")}, LI{QStringLiteral("银行存款")},
                        LI{QStringLiteral("其他货币资金")}},
                       QStringLiteral("合计"), false, bankReconciliation()),
          leadSchedule(QStringLiteral("应收账款"),
                       {LI{QStringLiteral("应收账款账面余额")}, LI{QStringLiteral("减：坏账准备"), -1}},
                       QStringLiteral("应收账款账面价值"), false,
                       testSheet(QStringLiteral("账龄分析表"), ageing, {26, 15, 15, 15, 15, 15, 12}, 12,
                                 {"B", "C", "D", "E", "F"})),
          leadSchedule(QStringLiteral("存货"),
                       {LI{QStringLiteral("原材料")}, LI{QStringLiteral("在途物资")}, LI{QStringLiteral("周转材料")},
                        LI{QStringLiteral("委托加工物资")}, LI{QStringLiteral("库存商品")},
                        LI{QStringLiteral("发出商品")}, LI{QStringLiteral("生产成本")},
                        LI{QStringLiteral("减：存货跌价准备"), -1}},
                       QStringLiteral("存货账面价值"), false,
                       testSheet(QStringLiteral("存货监盘表"),
                                 {QStringLiteral("存货名称"), QStringLiteral("规格型号"), QStringLiteral("计量单位"),
                                  QStringLiteral("账面数量"), QStringLiteral("盘点数量"), QStringLiteral("差异数量"),
                                  QStringLiteral("差异原因")},
                                 {22, 14, 10, 12, 12, 12, 20}, 15, {"D", "E", "F"})),
          leadSchedule(QStringLiteral("固定资产"),
                       {LI{QStringLiteral("固定资产原价")}, LI{QStringLiteral("减：累计折旧"), -1},
                        LI{QStringLiteral("减：固定资产减值准备"), -1}},
                       QStringLiteral("固定资产账面价值"), false,
                       testSheet(QStringLiteral("折旧测算表"),
                                 {QStringLiteral("资产类别"), QStringLiteral("原价"), QStringLiteral("折旧年限"),
                                  QStringLiteral("残值率"), QStringLiteral("测算折旧额"), QStringLiteral("账面折旧额"),
                                  QStringLiteral("差异")},
                                 {22, 15, 10, 10, 15, 15, 15}, 8, {"B", "E", "F", "G"})),
          leadSchedule(QStringLiteral("应付账款"),
                       {LI{QStringLiteral("应付材料款")}, LI{QStringLiteral("应付工程款")},
                        LI{QStringLiteral("应付劳务款")}, LI{QStringLiteral("其他")}},
                       QStringLiteral("合计"), true,
                       testSheet(QStringLiteral("函证控制表"),
                                 {QStringLiteral("单位名称"), QStringLiteral("账面余额"), QStringLiteral("发函日期"),
                                  QStringLiteral("回函金额"), QStringLiteral("差异"), QStringLiteral("替代程序"),
                                  QStringLiteral("索引号")},
                                 {26, 15, 12, 15, 15, 20, 10}, 12, {"B", "D", "E"})),
          leadSchedule(QStringLiteral("主营业务收入"),
                       {LI{QStringLiteral("产品销售收入")}, LI{QStringLiteral("商品销售收入")},
                        LI{QStringLiteral("劳务收入")}},
                       QStringLiteral("合计"), true,
                       testSheet(QStringLiteral("截止测试表"),
                                 {QStringLiteral("日期"), QStringLiteral("凭证编号"), QStringLiteral("摘要"),
                                  QStringLiteral("金额"), QStringLiteral("出库单号"), QStringLiteral("发票号码"),
                                  QStringLiteral("是否跨期")},
                                 {12, 12, 26, 15, 12, 14, 10}, 12, {"D"}))}},
        {QStringLiteral("审计报告"), 6, {auditReport(), financialNotes(), managementLetter()}},
    };
}

// Used for both the template key and the path on disk, so the two cannot drift apart.
QString fileNameOf(const Paper &p)
{
    return papers::templateFileName(p.book, p.kind, p.detail);
}

// Does not look for rows already present; the caller has established that zsjk1 holds none for
// this set.
void writeIndexRows(db::Database &system, const QString &set, const QVector<Phase> &phases)
{
    // One transaction spans all phases. writePaperTemplates takes a single zsjk1 row of the set as
    // proof that the index exists, so a partly written index would never be completed.
    db::Transaction tx(system);
    for (const Phase &phase : phases) {
        // This row names no book and stands for the phase itself, so a phase without papers still
        // appears in the index.
        system.execute("INSERT INTO zsjk1 (mbmc, sjjdname, jdbh) VALUES (?1, ?2, ?3)", {set, phase.name, phase.jdbh});
        // Books are numbered per kind, in the order of the statements (the
        // order an auditor works through the lead schedules).
        QVector<const Paper *> sorted;
        for (const Paper &p : phase.papers)
            sorted << &p;
        // Both maps are created anew for each phase, so book numbers start over in every phase.
        QMap<int, int> nextNumber;
        QMap<QString, int> bookNumber;
        for (const Paper *p : sorted) {
            if (p->kind == papers::PaperKind::WordDetail)
                continue;
            // QMap supplies 0 for a new key, so the first book of a kind gets 0. In the report
            // phase the audit report gets 0 and the management letter 1; the notes between them
            // are skipped and use up no number.
            const int number = nextNumber[p->kind]++;
            bookNumber[p->book] = number;
            system.execute("INSERT INTO zsjk1 (mbmc, sjjdname, bookname, bookbh, onlyone, jdbh) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                           {set, phase.name, p->book, number, p->kind, phase.jdbh});
            // Sheets are numbered from 1, whereas books start at 0.
            for (int i = 0; i < p->workbook.sheets.size(); ++i)
                system.execute("INSERT INTO zsjk2 (mbmc, sjjdname, bookname, sheetname, sheetbh, sheetlx, bookbh, jdbh) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, '4', ?6, ?7)",
                               {set, phase.name, p->book, papers::normaliseSheetName(p->workbook.sheets[i].name),
                                i + 1, number, phase.jdbh});
        }
        // Details need a second pass because they store the number of their book, which is known
        // only once the books have been numbered. They are counted per book from 1, so the notes
        // become detail 1 of book 0.
        QMap<QString, int> nextDetail;
        for (const Paper *p : sorted) {
            if (p->kind != papers::PaperKind::WordDetail)
                continue;
            // sheetlx takes the paper's kind as text here, against the fixed '4' for Excel sheets.
            // value() returns 0 for an unknown book, which looks just like a real first book, so a
            // detail must sit in the same phase as its book.
            system.execute("INSERT INTO zsjk2 (mbmc, sjjdname, bookname, sheetname, sheetbh, sheetlx, bookbh, jdbh) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                           {set, phase.name, p->book, p->detail, ++nextDetail[p->book], QString::number(p->kind),
                            bookNumber.value(p->book), phase.jdbh});
        }
    }
    tx.commit();
}

} // namespace

// Serves as folder name and as mbmc in both tables. After a change of this text the next run finds
// neither folder nor rows under the new name and installs another set beside the old one.
QString defaultPaperSetName()
{
    return QStringLiteral("通用审计底稿");
}

void writePaperTemplates(db::Database &system, const QString &root, QStringList &created)
{
    const QString set = defaultPaperSetName();
    const QString setFolder = projects::paperSetFolder(root, set);
    // Folder and index are tested separately because either can be absent alone, for instance with
    // a new database beside existing templates. Only the folder's existence counts: a single file
    // deleted inside it is not restored.
    const bool folderMissing = !QFileInfo::exists(setFolder);
    const bool indexMissing = system.scalar("SELECT COUNT(*) FROM zsjk1 WHERE mbmc = ?1", {set}).toInt() == 0;
    if (!folderMissing && !indexMissing)
        return;
    const QVector<Phase> phases = defaultSet();
    if (folderMissing) {
        // Written into a side folder and moved into place, so that an
        // interrupted run leaves no half set that a later run would keep.
        const QString partial = projects::paperTemplateRoot(root) + "." + set + ".part/";
        // Clears what an interrupted run may have left, so the folder moved into place holds only
        // what this run wrote.
        QDir(partial).removeRecursively();
        for (const Phase &phase : phases) {
            const QString folder = partial + phase.name + "/";
            // mkpath also creates missing parents, including the side folder itself. It runs
            // before the loop over the papers, so a phase without papers gets its folder too.
            if (!QDir().mkpath(folder))
                throw db::DbError(QStringLiteral("无法创建文件夹：%1").arg(folder));
            for (const Paper &p : phase.papers) {
                // The key is made of set, phase and file name and leaves out the side folder, so
                // it matches the template's final place.
                const QString key = set + "/" + phase.name + "/" + fileNameOf(p);
                if (p.kind == papers::PaperKind::ExcelBook)
                    writeWorkbookOnce(key, folder + fileNameOf(p), p.workbook);
                else
                    writeDocumentOnce(key, folder + fileNameOf(p), p.document);
            }
        }
        // Throwing here leaves the function before any index rows are added, so a failed move does
        // not add entries for templates that are not in place.
        if (!QDir().rename(partial, setFolder))
            throw db::DbError(QStringLiteral("无法建立底稿模板文件夹：%1").arg(setFolder));
        created << QStringLiteral("SOURCE/底稿模板/") + set;
    }
    // Comes last on purpose: if it fails after the move, the next run finds the folder, skips the
    // files and writes only the rows.
    if (indexMissing) {
        writeIndexRows(system, set, phases);
        created << QStringLiteral("zsjk1/zsjk2: ") + set;
    }
}

} // namespace ad::install
