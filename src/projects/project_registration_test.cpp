/*
 * Exercises the name and period helpers and ProjectRegistration against a temporary installation
 * with database and template files on disk. The fixture opens the system database; each test using
 * it builds its own ProjectRegistration, calls linsxm, zupdatexm or modify, and then looks at the
 * register row, the project database or the work folder. Tests of a failure look at these places
 * to show that nothing was left over or changed. An empty zsjk2temp means the whole template set,
 * so tests wanting fewer papers call select before registering or replacing.
 */
#include "install/content.h"
#include "papers/paper_name.h"
#include "projects/apply_template_set.h"
#include "projects/project_registration.h"
#include "testkit/temp_install.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace ad;
using projects::ProjectRegistration;
using projects::RegistrationError;
using projects::RegistrationInput;

namespace {

// Gives each test a fresh installation, an open system database and the name of the default paper
// set. GoogleTest creates a new fixture object for every test, so registered projects and
// selections do not carry over.
class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        system = db::Database::open(install.dataPath() + "mhsys.db");
        set = install::defaultPaperSetName();
    }

    // The braces follow the field order of RegistrationInput, with the conversion template left
    // empty. The default for paperSet is empty too, so a test that passes no set registers a
    // project without papers.
    RegistrationInput input(const QString &name, const QString &start = "20230101",
                            const QString &end = "20231231", const QString &paperSet = {})
    {
        return {name, start, end, QStringLiteral("企业会计准则"), QString(), paperSet};
    }
    // Sorted by code point, joined: readable when a comparison fails.
    std::string workFiles(const QString &key) const
    {
        // A missing folder gives the same empty text as an empty one, so a test that needs the
        // difference has to check the folder itself.
        return sorted(QDir(install.workPath() + key).entryList(QDir::Files));
    }
    static std::string sorted(QStringList names)
    {
        names.sort();
        return names.join(" | ").toStdString();
    }
    QVector<QVariantList> projectRows(const QString &key, const QString &sql)
    {
        // A new connection for each query, gone on return, so no handle of the test stays on the
        // project file when a later step replaces or renames it.
        auto project = db::Database::open(install.dataPath() + key + ".db");
        return project->rows(sql);
    }
    void select(const QStringList &rows)
    {
        for (const QString &r : rows) {
            // Each text is phase|book|sheet. split keeps empty parts, so "会计报表||" still yields
            // three fields and f[2] exists.
            const QStringList f = r.split('|');
            system->execute("INSERT INTO zsjk2temp (sjjdname, bookname, sheetname) VALUES (?1, ?2, ?3)",
                            {f[0], f[1], f[2]});
        }
    }

    // Members are destroyed in reverse order, so the connection in system is released before the
    // installation it lives in.
    testkit::TempInstall install;
    db::DatabasePtr system;
    QString set;
};

TEST(RegistrationName, RemovesKeySeparatorsAndFileNameCharacters)
{
    const struct {
        const char *typed;
        const char *cleaned;
    } cases[] = {
        {"A(B).C-D E;F", "ABCDEF"},
        {"甲公司((--", "甲公司"},
        {"a\\b/c:d*e?f\"g<h>i|j'k", "abcdefghijk"},
        {"  ", ""},
        {"北京　华远", "北京华远"},  // an ideographic space is a space too
        // Bidi overrides, zero-width characters and controls would end up in file names.
        {"甲\u202E公司\u200B\u200D\uFEFF\u2066乙\x07", "甲公司乙"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(projects::cleanProjectName(QString::fromUtf8(c.typed)), QString::fromUtf8(c.cleaned)) << c.typed;
}

TEST(RegistrationPeriod, RefusesDatesThatDoNotExistOrRunBackwards)
{
    // The refused dates fail in different ways: 2023011 has seven digits and 2023O101 holds a
    // letter O, so neither passes the digit pattern; month 13, 29 February 2023 and 31 April pass
    // it but are no calendar days. A period of one day is accepted, since only a start later than
    // the end is refused.
    const struct {
        const char *start, *end;
        bool sound;
    } cases[] = {
        {"20230101", "20231231", true},
        {"20240229", "20241231", true},
        {"20230101", "20230101", true},
        {"20230229", "20231231", false},  // not a leap year
        {"20231301", "20231231", false},
        {"2023011", "20231231", false},
        {"2023O101", "20231231", false},
        {"20230101", "20230431", false},
        {"20231231", "20230101", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(projects::checkPeriod(c.start, c.end).isEmpty(), c.sound) << c.start << "-" << c.end;
}

TEST_F(RegistrationTest, RegistersCleanedNameWithDatabaseFolderPapersAndDictionary)
{
    ProjectRegistration reg(*system, install.root());
    // Cleaning turns the typed name into ABCDEF; the first six digits of each date make the year
    // key 202301202312, and the two joined give the key that names the database and the folder.
    const auto p = reg.linsxm(input("A(B).C-D E;F", "20230101", "20231231", set));
    EXPECT_EQ(p.xmmc, "ABCDEF");
    EXPECT_EQ(p.xmnd, "20230101-20231231");
    EXPECT_EQ(p.nd, "202301202312");
    EXPECT_EQ(p.key, "ABCDEF202301202312");
    EXPECT_EQ(p.xmbh, 2);  // the first client of an empty register

    const auto row = system->rows("SELECT XMBH, XMMC, XMND, ND, HY, HYNAME, DGMB FROM SJXMK");
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0], (QVariantList{2, "ABCDEF", "20230101-20231231", "202301202312", 0, "企业会计准则", set}));
    EXPECT_TRUE(QFileInfo::exists(install.dataPath() + "ABCDEF202301202312.db"));
    EXPECT_FALSE(QFileInfo::exists(install.dataPath() + "ABCDEF202301202312.db.part"));

    // Every book and detail of the set, named key-phase-book…, nothing else.
    const QString k = "ABCDEF202301202312-";
    EXPECT_EQ(workFiles(p.key),
              sorted({k + "审计准备-审计业务约定书@.docx", k + "审计准备-审计计划.xlsx",
                           k + "审计实施-主营业务收入.xlsx", k + "审计实施-固定资产.xlsx", k + "审计实施-存货.xlsx",
                           k + "审计实施-应付账款.xlsx", k + "审计实施-应收账款.xlsx", k + "审计实施-货币资金.xlsx",
                           k + "审计报告-审计报告-财务报表附注.docx", k + "审计报告-审计报告@.docx",
                           k + "审计报告-管理建议书@.docx"}));

    // 会计报表 has its phase row although no file of that phase was copied.
    EXPECT_EQ(projectRows(p.key, "SELECT sjjdname, jdbh FROM zsjjdk1 ORDER BY jdbh"),
              (QVector<QVariantList>{{"审计准备", 1}, {"会计报表", 2}, {"审计实施", 3}, {"审计报告", 6}}));
    // Ten books against eleven files: 财务报表附注 is a detail of the book 审计报告 and has a file but no
    // book row of its own.
    EXPECT_EQ(projectRows(p.key, "SELECT COUNT(*) FROM zsjk1")[0][0].toInt(), 10);
    EXPECT_EQ(projectRows(p.key, "SELECT sheetname, sheetlx FROM zsjk2 WHERE bookname = '货币资金' ORDER BY sheetbh"),
              (QVector<QVariantList>{{"审定表", "4"}, {"明细表", "4"}, {"银行存款余额调节表", "4"}}));
    EXPECT_EQ(projectRows(p.key, "SELECT bh, knamec, knamee, klxname FROM zfind1v2 WHERE klx = 5 ORDER BY bh"),
              (QVector<QVariantList>{{1, "调整余额表", "flzlr", "审计调整库"},
                                     {2, "审计分录明细", "ztzflk2", "审计调整库"},
                                     {3, "重分类明细", "ztzflk2", "审计调整库"},
                                     {4, "调整分录来源", "ztzflklink", "审计调整库"}}));
    // Field rows of all four targets, copied from the shipped zfind6.
    EXPECT_EQ(projectRows(p.key, "SELECT COUNT(DISTINCT knamec) FROM zfind2v2 WHERE klx = 5")[0][0].toInt(), 4);
    EXPECT_EQ(projectRows(p.key, "SELECT zdnamec FROM zfind2v2 WHERE knamee = 'flzlr' AND zdnamee = 'kmbh'")[0][0],
              "科目编号");
}

TEST_F(RegistrationTest, ClientKeepsItsNumberAcrossPeriodsAndNewClientsSkipOne)
{
    ProjectRegistration reg(*system, install.root());
    // The empty register gives 2, then 乙公司 gets the highest number plus two, 4. The third call
    // finds 甲公司 by name and reuses 2, although 4 is the highest by then.
    EXPECT_EQ(reg.linsxm(input("甲公司", "20220101", "20221231")).xmbh, 2);
    EXPECT_EQ(reg.linsxm(input("乙公司", "20220101", "20221231")).xmbh, 4);
    EXPECT_EQ(reg.linsxm(input("甲公司", "20230101", "20231231")).xmbh, 2);
}

TEST_F(RegistrationTest, TemplateNamesWithApostrophesAreStoredAsTyped)
{
    ProjectRegistration reg(*system, install.root());
    RegistrationInput in = input("甲公司");
    // An apostrophe would end a text literal if the values were pasted into the SQL; bound
    // parameters carry it through unchanged, in the INSERT of linsxm as well as in the UPDATE of
    // Lupxm.
    in.industry = QStringLiteral("Owner's 制度");
    in.conversionTemplate = QStringLiteral("O'Brien 财务");
    const auto p = reg.linsxm(in);
    EXPECT_EQ(system->rows("SELECT HYNAME, MBMC FROM SJXMK WHERE XMMC = ?1", {p.xmmc})[0],
              (QVariantList{"Owner's 制度", "O'Brien 财务"}));
    reg.Lupxm(p.xmmc, p.nd, QStringLiteral("企业会计制度"), QString(), QStringLiteral("it's"));
    // HY is worked out anew from the industry: 企业会计制度 is third in the list, which counts from 0.
    EXPECT_EQ(system->rows("SELECT HY, MBMC FROM SJXMK")[0], (QVariantList{2, "it's"}));
}

TEST_F(RegistrationTest, RefusedRegistrationsWriteNothing)
{
    ProjectRegistration reg(*system, install.root());
    // One accepted project comes first: it provides the duplicate for the first case and is the
    // single row, database and folder the closing checks expect.
    reg.linsxm(input("甲公司", "20230101", "20231231"));
    // A null message means that only the name of the missing set is looked for, as two different
    // checks in linsxm could word the refusal.
    const struct {
        RegistrationInput in;
        const char *message;
    } cases[] = {
        // Same months, another day: the same year key.
        {input("甲公司", "20230102", "20231230"), "年度重复"},
        {input("();", "20240101", "20241231"), "请输入名称"},
        {input("乙公司", "20240230", "20241231"), "审计时限的开始日期不是有效日期：20240230"},
        {input("乙公司", "20241231", "20240101"), "审计时限的开始日期不能晚于结束日期"},
        {input("乙公司", "20240101", "20241231", "没有的模板"), nullptr},
        {input("乙公司", "20240101", "20241231", "../../../../etc"), "没有工作底稿模板“../../../../etc”"},
        {input(QString(90, QChar(0x7532)), "20240101", "20241231"), "名称太长：最多 60 个字，现有 90 个字"},
    };
    for (const auto &c : cases) {
        try {
            reg.linsxm(c.in);
            ADD_FAILURE() << "accepted " << c.in.name.toStdString();
        } catch (const RegistrationError &e) {
            if (c.message)
                EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
            else
                EXPECT_TRUE(e.message().contains("没有的模板")) << e.message().toStdString();
        }
    }
    EXPECT_EQ(system->scalar("SELECT COUNT(*) FROM SJXMK").toInt(), 1);
    // The delivered text templates keep their import specifications in DATA
    // too, and the audit-method exchange has its empty master there.
    QStringList dataFiles = QDir(install.dataPath()).entryList({"*.db", "*.part"}, QDir::Files);
    dataFiles.removeIf([](const QString &f) { return f.endsWith(QStringLiteral("文本导入模板库.db")); });
    EXPECT_EQ(sorted(dataFiles), sorted({"MBSRC.db", "SOURCE.db", "mhsys.db", "甲公司202301202312.db"}));
    EXPECT_EQ(QDir(install.workPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

TEST_F(RegistrationTest, MissingTemplateDatabaseIsReportedAndLeavesNoTrace)
{
    QFile::remove(install.dataPath() + "SOURCE.db");
    ProjectRegistration reg(*system, install.root());
    try {
        reg.linsxm(input("甲公司"));
        FAIL() << "registered without SOURCE.db";
    } catch (const RegistrationError &e) {
        EXPECT_TRUE(e.message().startsWith("找不到项目模板数据库")) << e.message().toStdString();
    }
    EXPECT_EQ(system->scalar("SELECT COUNT(*) FROM SJXMK").toInt(), 0);
    EXPECT_FALSE(QFileInfo::exists(install.workPath() + "甲公司202301202312"));
}

TEST_F(RegistrationTest, FailureWhileApplyingTheSetRollsEverythingBack)
{
    // A template database without the query dictionary: the set cannot be
    // applied once the row, the database and the folder are under way.
    auto source = db::Database::open(install.dataPath() + "SOURCE.db");
    source->exec("DROP TABLE zfind2v2");
    source.reset();
    ProjectRegistration reg(*system, install.root());
    // The base class DbError is expected, since the failure comes from applying the set and not
    // from one of the checks at the start of linsxm.
    EXPECT_THROW(reg.linsxm(input("甲公司", "20230101", "20231231", set)), db::DbError);
    EXPECT_EQ(system->scalar("SELECT COUNT(*) FROM SJXMK").toInt(), 0);
    EXPECT_FALSE(QFileInfo::exists(install.dataPath() + "甲公司202301202312.db"));
    EXPECT_FALSE(QFileInfo::exists(install.dataPath() + "甲公司202301202312.db.part"));
    EXPECT_FALSE(QFileInfo::exists(install.workPath() + "甲公司202301202312"));
}

TEST_F(RegistrationTest, WithoutASetTheProjectGetsNoPapers)
{
    ProjectRegistration reg(*system, install.root());
    // With an empty set linsxm skips applyTemplateSet, so neither the paper index nor the klx 5
    // dictionary rows are written; mkpath still creates the folder.
    const auto p = reg.linsxm(input("甲公司"));
    EXPECT_TRUE(QFileInfo(install.workPath() + p.key).isDir());
    EXPECT_EQ(workFiles(p.key), "");
    EXPECT_EQ(projectRows(p.key, "SELECT COUNT(*) FROM zsjk1")[0][0].toInt(), 0);
    EXPECT_EQ(projectRows(p.key, "SELECT COUNT(*) FROM zfind1v2 WHERE klx = 5")[0][0].toInt(), 0);
}

TEST_F(RegistrationTest, PartialSelectionGivesExactlyThosePapers)
{
    // One whole book (its three sheets), one sheet of another book, a Word
    // book without details and a phase without books.
    select({"审计实施|货币资金|审定表", "审计实施|货币资金|明细表", "审计实施|货币资金|银行存款余额调节表",
            "审计实施|存货|明细表", "审计报告|管理建议书|@", "会计报表||"});
    ProjectRegistration reg(*system, install.root());
    const auto p = reg.linsxm(input("甲公司", "20230101", "20231231", set));
    const QString k = p.key + "-";
    // One selected sheet is enough to bring the file of 存货, while 会计报表, chosen without a book,
    // brings none.
    EXPECT_EQ(workFiles(p.key),
              sorted({k + "审计实施-存货.xlsx", k + "审计实施-货币资金.xlsx", k + "审计报告-管理建议书@.docx"}));
    EXPECT_EQ(projectRows(p.key, "SELECT sjjdname FROM zsjjdk1 ORDER BY jdbh"),
              (QVector<QVariantList>{{"会计报表"}, {"审计实施"}, {"审计报告"}}));
    // Each book once, although three selection rows name 货币资金.
    EXPECT_EQ(projectRows(p.key, "SELECT sjjdname, bookname, onlyone FROM zsjk1 ORDER BY jdbh, bookbh"),
              (QVector<QVariantList>{{"审计实施", "货币资金", 1}, {"审计实施", "存货", 1}, {"审计报告", "管理建议书", 2}}));
    // Only the chosen sheets are indexed, so 存货 has one row; 管理建议书 has no sheet and thus no row
    // here.
    EXPECT_EQ(projectRows(p.key, "SELECT bookname, sheetname FROM zsjk2 ORDER BY bookbh, sheetbh"),
              (QVector<QVariantList>{{"货币资金", "审定表"}, {"货币资金", "明细表"}, {"货币资金", "银行存款余额调节表"},
                                     {"存货", "明细表"}}));
}

TEST_F(RegistrationTest, BooksAreCopiedOnlyFromTheirOwnPhaseFolder)
{
    // A file of the same name in another phase folder must not become a
    // paper of that phase.
    const QString folder = projects::paperSetFolder(install.root(), set);
    // The copy has the name of a real book, but that book belongs to 审计实施; a lookup by file name
    // alone would pick it up for 审计准备.
    QFile::copy(folder + "审计实施/存货.xlsx", folder + "审计准备/货币资金.xlsx");
    ProjectRegistration reg(*system, install.root());
    const auto p = reg.linsxm(input("甲公司", "20230101", "20231231", set));
    EXPECT_FALSE(QFileInfo::exists(install.workPath() + p.key + "/" + p.key + "-审计准备-货币资金.xlsx"));
    EXPECT_TRUE(QFileInfo::exists(install.workPath() + p.key + "/" + p.key + "-审计实施-货币资金.xlsx"));
}

TEST_F(RegistrationTest, NewSelectionReplacesOnlyIndexedPapers)
{
    ProjectRegistration reg(*system, install.root());
    const auto p = reg.linsxm(input("甲公司", "20230101", "20231231", set));
    const QString work = install.workPath() + p.key + "/";
    // The auditor's own files and a statement workbook stay.
    for (const QString &own : {p.key + "-审计实施-客户提供的合同.pdf", QStringLiteral("备忘.txt"),
                               p.key + "-会计报表-会计报表.xlsx"}) {
        QFile f(work + own);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The first registration ran without a selection and indexed the full set; from here on only
    // one book is wanted.
    select({"审计实施|应收账款|审定表"});
    reg.Lupxm(p.xmmc, p.nd, QStringLiteral("小企业会计准则"), set, QString());
    reg.zupdatexm(p.key, set);
    // The contract file carries the key prefix like a paper, yet stays because the index does not
    // know it; the other ten papers of the set are deleted.
    EXPECT_EQ(workFiles(p.key), sorted({p.key + "-会计报表-会计报表.xlsx", p.key + "-审计实施-客户提供的合同.pdf",
                                        p.key + "-审计实施-应收账款.xlsx", "备忘.txt"}));
    EXPECT_EQ(projectRows(p.key, "SELECT bookname, sheetname FROM zsjk2"),
              (QVector<QVariantList>{{"应收账款", "审定表"}}));
    EXPECT_EQ(system->rows("SELECT HY, HYNAME FROM SJXMK")[0], (QVariantList{1, "小企业会计准则"}));
    // The kind-5 rows are written again, not doubled.
    EXPECT_EQ(projectRows(p.key, "SELECT COUNT(*) FROM zfind1v2 WHERE klx = 5")[0][0].toInt(), 4);
}

TEST_F(RegistrationTest, ModificationWhosePapersCannotBeReplacedKeepsTheRegisterRow)
{
    ProjectRegistration reg(*system, install.root());
    const auto p = reg.linsxm(input("甲公司", "20230101", "20231231", set));
    const auto before = system->rows("SELECT HY, HYNAME, DGMB, MBMC FROM SJXMK");
    const std::string papersBefore = workFiles(p.key);
    select({"审计实施|应收账款|审定表"});
    // A set without its folder, and a project database gone from under it.
    EXPECT_THROW(reg.modify(p.xmmc, p.nd, QStringLiteral("小企业会计准则"), QStringLiteral("无此模板"), QString(), true),
                 RegistrationError);
    // zupdatexm throws after Lupxm has already updated the row, so this equality shows the
    // rollback; the selection count below shows that clearSelection was not reached.
    EXPECT_EQ(system->rows("SELECT HY, HYNAME, DGMB, MBMC FROM SJXMK"), before);
    EXPECT_EQ(reg.selectionCount(), 1);
    ASSERT_TRUE(QFile::rename(install.dataPath() + p.key + ".db", install.dataPath() + "moved.db"));
    EXPECT_THROW(reg.modify(p.xmmc, p.nd, QStringLiteral("小企业会计准则"), set, QString(), true), RegistrationError);
    EXPECT_EQ(system->rows("SELECT HY, HYNAME, DGMB, MBMC FROM SJXMK"), before);
    EXPECT_EQ(workFiles(p.key), papersBefore);

    // Sound: the row changes, the papers follow the selection, the selection is emptied.
    ASSERT_TRUE(QFile::rename(install.dataPath() + "moved.db", install.dataPath() + p.key + ".db"));
    // The same selection is still there after two failures, so the retry yields only 应收账款.
    reg.modify(p.xmmc, p.nd, QStringLiteral("小企业会计准则"), set, QStringLiteral("转换模板"), true);
    EXPECT_EQ(system->rows("SELECT HY, HYNAME, DGMB, MBMC FROM SJXMK")[0],
              (QVariantList{1, "小企业会计准则", set, "转换模板"}));
    EXPECT_EQ(workFiles(p.key), sorted({p.key + "-审计实施-应收账款.xlsx"}));
    EXPECT_EQ(reg.selectionCount(), 0);
}

TEST_F(RegistrationTest, FailedPaperCopyLeavesTheProjectIndexAsItWas)
{
    ProjectRegistration reg(*system, install.root());
    const auto p = reg.linsxm(input("甲公司", "20230101", "20231231", set));
    const QString index = "SELECT sjjdname, bookname, sheetname FROM zsjk2 ORDER BY jdbh, bookbh, sheetbh";
    const auto before = projectRows(p.key, index);
    // A folder where a paper file belongs cannot be replaced.
    const QString blocked = install.workPath() + p.key + "/" + p.key + "-审计实施-应收账款.xlsx";
    ASSERT_TRUE(QFile::remove(blocked));
    // The inner folder keeps the blocking one from being empty, so it cannot be removed like a
    // file or an empty folder.
    ASSERT_TRUE(QDir().mkpath(blocked + "/x"));
    select({"审计实施|应收账款|审定表"});
    EXPECT_THROW(reg.zupdatexm(p.key, set), db::DbError);
    EXPECT_EQ(projectRows(p.key, index), before);
    // Still the four rows of the first run, neither lost nor doubled by the failed attempt.
    EXPECT_EQ(projectRows(p.key, "SELECT COUNT(*) FROM zfind1v2 WHERE klx = 5")[0][0].toInt(), 4);
}

} // namespace
