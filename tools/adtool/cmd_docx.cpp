// adtool docx: look into Word documents and join them as batch printing does.
#include "command.h"
#include "window_shot.h"
#include "platform/office/blank_documents.h"
#include "platform/office/document.h"
#include "platform/office/document_window.h"
#include "platform/office/page_count.h"

#include <QApplication>
#include <QFileInfo>
#include <QPixmap>

using namespace ad::office;

namespace {

// Like the other subcommands, this one lets an OfficeError pass: the command at the end of the
// file catches it, prints the message and returns 1.
int dump(adtool::Context &c)
{
    if (c.args.size() != 1)
        throw adtool::UsageError{QStringLiteral("docx dump 需要一个文件")};
    auto doc = Document::open(c.args[0]);
    for (const QString &line : dumpDocument(*doc))
        c.out << line << "\n";
    return 0;
}

int join(adtool::Context &c)
{
    // Two is the least that makes sense: the output file and one document to put into it.
    if (c.args.size() < 2)
        throw adtool::UsageError{QStringLiteral("docx join 需要输出文件和至少一个要合并的文件")};
    adtool::refuseOutputFile(c.args[0], QStringLiteral("输出文件"));
    // The first argument is the output and mid(1) is the rest, handed over in the order typed.
    joinDocuments(c.args[0], c.args.mid(1));
    c.out << c.args[0] << "\n";
    return 0;
}

int pages(adtool::Context &c)
{
    if (c.args.size() != 1)
        throw adtool::UsageError{QStringLiteral("docx pages 需要一个文件")};
    QString reason;
    const auto n = countPages(c.args[0], &reason);
    // This tests whether a count was obtained, not whether it is zero. If there is none,
    // countPages has put the cause into reason.
    if (!n) {
        c.err << "页数不可用：" << reason << "\n";
        return 1;
    }
    c.out << *n << "\n";
    return 0;
}

int show(adtool::Context &c)
{
    if (c.args.size() != 2)
        throw adtool::UsageError{QStringLiteral("docx show 需要文件和截图文件（.png）")};
    // The output name is checked before the document is opened and a window is built for it.
    adtool::refuseOutputFile(c.args[1]);
    auto doc = Document::open(c.args[0]);
    // The window gets a plain pointer while doc keeps the ownership. As doc is declared first it
    // is destroyed last, so the pointer stays valid for the window's whole life.
    DocumentWindow w(doc.get());
    // Needed because w is a local variable, which Qt must not delete when it is closed.
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.resize(1100, 760);
    w.show();
    QApplication::processEvents();
    // Thrown as an OfficeError so that the command's handler turns it into a message and exit code
    // 1, not into a usage error.
    if (!adtool::savePicture(w.grab(), c.args[1]))
        throw OfficeError(QStringLiteral("无法写入截图“%1”。").arg(c.args[1]));
    c.out << c.args[1] << "\n";
    return 0;
}

// A draft of the kind the system writes, for trying the window and the tools.
int sample(adtool::Context &c)
{
    if (c.args.size() != 1)
        throw adtool::UsageError{QStringLiteral("docx sample 需要输出文件")};
    adtool::refuseOutputFile(c.args[0], QStringLiteral("输出文件"));
    auto doc = Document::create(c.args[0]);
    doc->appendParagraph(QStringLiteral("示例有限公司-审计报告-审计问题汇总"), RunFormat{{}, {}, 20.0, QStringLiteral("黑体")},
                         Alignment::Center);
    doc->appendParagraph(QStringLiteral("第一部份－基本情况"), {}, Alignment::Left, QStringLiteral("1"));
    const int p = doc->appendParagraph(QStringLiteral("被审计单位：示例有限公司；审计期间：2023年1月1日至2023年12月31日。"));
    // The label 被审计单位： takes positions 0 to 5 of the paragraph, so the name 示例有限公司 begins at 6 and
    // ends at 11. Changing the wording of the paragraph means adjusting these numbers. p is the
    // index that appendParagraph returned.
    doc->addComment(TextRange::within(p, 6, 12), QStringLiteral("---单格取数---\n项目：单位名称"));
    doc->appendParagraph(QStringLiteral("第二部份－审计查证问题汇总"), {}, Alignment::Left, QStringLiteral("1"));
    doc->appendParagraph(QStringLiteral("应收账款"), {}, Alignment::Left, QStringLiteral("2"));
    doc->appendParagraph(QStringLiteral("期末余额中有三笔账龄超过三年的款项，未计提坏账准备。"));
    // Four rows: row 0 is the title, merged across the columns, row 1 the headings, rows 2 and 3
    // the two lines of the entry. The five columns match the five headings.
    DocumentTable t = doc->addTable(4, 5);
    t.setCellText(0, 0, QStringLiteral("调整分录（调整）"), RunFormat{{}, {}, 16.0, {}});
    t.mergeRow(0);
    const QStringList heads{QStringLiteral("科目名称"), QStringLiteral("科目编号"), QStringLiteral("借方"),
                            QStringLiteral("贷方"), QStringLiteral("备注")};
    for (int i = 0; i < heads.size(); ++i)
        t.setCellText(1, i, heads[i], RunFormat{true, {}, {}, {}}, Alignment::Center);
    t.shadeRow(1, QStringLiteral("FFFF00"));
    // Both lists need exactly five texts, since the loop below indexes them up to 4. An empty
    // QString keeps the place of the unused side, so that 35000 stands under 借方 in the first line
    // and under 贷方 in the second, and the entry balances.
    const QStringList r1{QStringLiteral("信用减值损失"), QStringLiteral("6702"), QStringLiteral("35000"), QString(),
                         QStringLiteral("补提")};
    const QStringList r2{QStringLiteral("坏账准备"), QStringLiteral("1231"), QString(), QStringLiteral("35000"), QString()};
    for (int i = 0; i < 5; ++i) {
        t.setCellText(2, i, r1[i]);
        t.setCellText(3, i, r2[i]);
    }
    doc->appendParagraph(QStringLiteral("第三部份－经济指标"), {}, Alignment::Left, QStringLiteral("1"));
    doc->appendParagraph(QStringLiteral("资产负债率 56.20%，流动比率 1.35。"));
    doc->setHeaderText(0, QStringLiteral("审计工作底稿"));
    doc->setFooterText(0, QStringLiteral("示例会计师事务所"));
    // Called after the last addition, including header and footer, so that all of them are in the
    // saved file.
    doc->save();
    c.out << c.args[0] << "\n";
    return 0;
}

int blanks(adtool::Context &c)
{
    // The home folder is required just when no folder was given, because the conditional evaluates
    // one branch. An explicit folder therefore works without it.
    const QString folder = c.args.isEmpty() ? c.requireHome() + QStringLiteral("SOURCE") : c.args[0];
    for (const QString &name : writeBlankDocuments(folder))
        c.out << name << "\n";
    return 0;
}

} // namespace

AD_COMMAND("docx", "dump 文件 | join 输出文件 文件… | pages 文件 | show 文件 截图.png | sample 输出文件 | blanks [文件夹]",
           "Word 文档：逐段列出正文、批注、页眉页脚（制表符与换行写作 \\t、\\n）；按集中打印合并；页数；截图",
           [](adtool::Context &c) {
               if (c.args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少 docx 的子命令")};
               // Removes the subcommand from c.args itself, not from a copy. The functions above
               // rely on this: for "show a b" they find two arguments, with the document at index
               // 0.
               const QString sub = c.args.takeFirst();
               try {
                   if (sub == QLatin1String("dump"))
                       return dump(c);
                   if (sub == QLatin1String("join"))
                       return join(c);
                   if (sub == QLatin1String("pages"))
                       return pages(c);
                   if (sub == QLatin1String("show"))
                       return show(c);
                   if (sub == QLatin1String("sample"))
                       return sample(c);
                   if (sub == QLatin1String("blanks"))
                       return blanks(c);
               } catch (const OfficeError &e) {
                   c.err << e.message() << "\n";
                   return 1;
               }
               // Reached when no name matched, as each match returns. It lies outside the try and
               // is a usage error, not a document error.
               throw adtool::UsageError{QStringLiteral("未知的 docx 子命令：%1").arg(sub)};
           });
