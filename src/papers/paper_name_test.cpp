/*
 * Checks the paper name rules by running tables of file names through the parsers and, where the
 * name is in its final form, back through the builders. The first test covers template names, the
 * second project and exchange names, the third the kind conversions and the comparison of sheet
 * names. A new naming rule is best covered by a new row, since the loops apply the same checks to
 * each one.
 */
#include "papers/paper_name.h"

#include <gtest/gtest.h>

using namespace ad::papers;
using Form = TemplatePaperName::Form;

// One file name with the reading expected of it; refused names expect empty texts and kind 0.
struct TemplateCase {
    const char *file;
    Form form;
    const char *book;
    const char *detail;
    int kind;
};

TEST(PaperName, TemplateFileNamesReadByTheGrammar)
{
    const TemplateCase cases[] = {
        {"A-1.xlsx", Form::Book, "A-1", "", PaperKind::ExcelBook},  // "-" means nothing in a workbook
        {"A@x.xlsx", Form::Book, "A@x", "", PaperKind::ExcelBook},
        {"A-1.docx", Form::Detail, "A", "1", PaperKind::WordDetail},
        {"A@.docx", Form::Book, "A", "", PaperKind::WordBook},
        {"A.docx", Form::BookWithoutAt, "A", "", PaperKind::WordBook},
        {"A-B-C.docx", Form::Detail, "A", "B-C", PaperKind::WordDetail},  // the first "-" splits
        {"现金盘点表@.jpg", Form::Book, "现金盘点表", "", PaperKind::JpgBook},
        {"现金-盘点.bmp", Form::Detail, "现金", "盘点", PaperKind::BmpDetail},
        {"合同@.pdf", Form::Book, "合同", "", PaperKind::PdfBook},
        {"图-1.gif", Form::Detail, "图", "1", PaperKind::GifDetail},
        {"A.DOCX", Form::NotPaper, "", "", 0},   // capitals fit no rule
        {"A@b.docx", Form::NotPaper, "", "", 0}, // "@" not before the extension
        {"readme.txt", Form::NotPaper, "", "", 0},
        {"@.docx", Form::NotPaper, "", "", 0},
    };
    for (const auto &c : cases) {
        // Adds the file name to a failure message, which otherwise would not tell which row of the
        // table failed.
        SCOPED_TRACE(c.file);
        TemplatePaperName n = parseTemplateFileName(QString::fromUtf8(c.file));
        EXPECT_EQ(n.form, c.form);
        EXPECT_EQ(n.book, QString::fromUtf8(c.book));
        // QString treats null and empty as equal, so "" also matches a detail that the parser
        // never set.
        EXPECT_EQ(n.detail, QString::fromUtf8(c.detail));
        EXPECT_EQ(n.kind, c.kind);
        // BookWithoutAt is left out because it does not survive the round trip: "A.docx" is read
        // as book "A" and would be rebuilt as "A@.docx".
        if (c.form == Form::Book || c.form == Form::Detail)
            EXPECT_EQ(templateFileName(n.book, n.kind, n.detail), QString::fromUtf8(c.file));
    }
    EXPECT_EQ(atFormOf("A.docx"), "A@.docx");
}

// The parts of a project name and the full name they make, used in both directions; an empty
// detail stands for a book.
struct ProjectCase {
    const char *phase;
    const char *book;
    int kind;
    const char *detail;
    const char *file;
};

TEST(PaperName, ProjectFileNamesBothWays)
{
    const QString key = "甲公司202301202312";
    const ProjectCase cases[] = {
        {"计划阶段", "审计计划", PaperKind::ExcelBook, "", "甲公司202301202312-计划阶段-审计计划.xlsx"},
        {"计划阶段", "审计计划", PaperKind::WordBook, "", "甲公司202301202312-计划阶段-审计计划@.docx"},
        {"计划阶段", "审计计划", PaperKind::WordDetail, "附件", "甲公司202301202312-计划阶段-审计计划-附件.docx"},
        {"实施阶段", "盘点", PaperKind::PdfBook, "", "甲公司202301202312-实施阶段-盘点@.pdf"},
        {"实施阶段", "盘点", PaperKind::JpgDetail, "照片", "甲公司202301202312-实施阶段-盘点-照片.jpg"},
        {"实施阶段", "银行询证", PaperKind::VerificationTable, "", "甲公司202301202312-实施阶段-银行询证.htm"},
        {"实施阶段", "银行询证", PaperKind::VerificationTable, "工行", "甲公司202301202312-实施阶段-银行询证-工行.htm"},
        {"实施阶段", "说明", PaperKind::WpsBook, "", "甲公司202301202312-实施阶段-说明@.wps"},
        {"实施阶段", "说明", PaperKind::EtDetail, "表", "甲公司202301202312-实施阶段-说明-表.et"},
        {"实施阶段", "网页", PaperKind::HtmlBook, "", "甲公司202301202312-实施阶段-网页@.htm"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = QString::fromUtf8(c.file);
        EXPECT_EQ(projectFileName(key, QString::fromUtf8(c.phase), QString::fromUtf8(c.book), c.kind,
                                  QString::fromUtf8(c.detail)),
                  file);
        ProjectPaperName p = parseProjectFileName(file, key);
        // ASSERT ends the whole test here, so later rows are not tried, whereas the EXPECT checks
        // record a failure and go on.
        ASSERT_TRUE(p.valid);
        EXPECT_EQ(p.phase, QString::fromUtf8(c.phase));
        EXPECT_EQ(p.book, QString::fromUtf8(c.book));
        EXPECT_EQ(p.detail, QString::fromUtf8(c.detail));
        EXPECT_EQ(p.kind, c.kind);
    }
    // Same shape of name but another key: a file of a different project must not be taken for one
    // of this project's papers.
    EXPECT_FALSE(parseProjectFileName("乙公司202301202312-计划阶段-审计计划.xlsx", key).valid);
    EXPECT_EQ(exchangeFileName("甲公司202301202312-计划阶段-审计计划.xlsx", key), "计划阶段-审计计划.xlsx");
}

TEST(PaperName, KindsAndSheetNames)
{
    // These are the book kinds of the extension table, each of which must return to itself: 5 goes
    // to 9 and back to 5. Kinds 1 and 13 follow separate rules and are not in this list.
    for (int book : {2, 5, 6, 7, 8, 14, 16, 18})
        EXPECT_EQ(bookKindOf(detailKindOf(book)), book);
    EXPECT_EQ(detailKindOf(PaperKind::WordBook), PaperKind::WordDetail);
    EXPECT_EQ(detailKindOf(PaperKind::PdfBook), PaperKind::PdfDetail);
    EXPECT_EQ(bookKindOf(PaperKind::BmpDetail), PaperKind::BmpBook);
    EXPECT_TRUE(extensionOfKind(PaperKind::Worksheet).isEmpty());  // lives in its book
    EXPECT_EQ(extensionOfKind(PaperKind::ExcelBook), ".xlsx");
    // Digits and Chinese characters must come through untouched while the Latin letters are
    // raised.
    EXPECT_EQ(normaliseSheetName("Sheet1资产"), "SHEET1资产");
    EXPECT_TRUE(sameSheetName("sheet1", "SHEET1"));
    // 13 - 1 = 12, the offset that adddatabase adds back when it stores a row.
    EXPECT_EQ(imageOfKind(PaperKind::VerificationTable), 12);
}
