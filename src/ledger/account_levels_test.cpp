/*
 * Checks the account code lengths from typed text to stored rows, the look-ups derived from them,
 * the comparison with a project's accounts and the dialog that edits them. Parsing and look-ups
 * need no database; the other tests take one from LedgerFixture, where the template's lengths are
 * reached through the attached schema mhsys. Tables of cases drive the parsing and the account
 * check, with a trace naming the case that failed.
 */
#include "ledger/account_levels.h"
#include "ledger/ledger_fixture.h"

#include <gtest/gtest.h>

using namespace ad::ledger;

TEST(AccountLevels, ParsesTypedLengthsLikeTheDefinitionDialog)
{
    struct Case {
        const char *typed;
        QVector<int> lengths;  // empty: rejected ("不是数字")
        const char *cleaned;
    };
    const Case cases[] = {
        {"3,5,7", {3, 5, 7}, "3,5,7"},
        {" (4, 6, 8) ", {4, 6, 8}, "4,6,8"},
        {"4.6.8", {468}, "468"},        // removing characters does not split
        {"6,4", {6, 4}, "6,4"},         // stored as typed
        {"4,6,", {}, "4,6,"},
        {",4,6", {}, ",4,6"},
        {"4,a", {}, "4,a"},
        {"4，6", {46}, "46"},           // the full-width comma is removed like the others
    };
    for (const Case &c : cases) {
        QString cleaned;
        auto parsed = AccountLevels::parse(QString::fromUtf8(c.typed), &cleaned);
        SCOPED_TRACE(c.typed);
        // Compared for rejected input as well, since the cleaned text is handed out before the
        // pieces are converted.
        EXPECT_EQ(cleaned, QString::fromUtf8(c.cleaned));
        if (c.lengths.isEmpty()) {
            EXPECT_FALSE(parsed.has_value());
        } else {
            ASSERT_TRUE(parsed.has_value());
            EXPECT_EQ(parsed->lengths(), c.lengths);
        }
    }
}

TEST(AccountLevels, LevelsParentsAndPrefixes)
{
    AccountLevels a({3, 5, 7});
    EXPECT_EQ(a.text(), "3,5,7");
    EXPECT_EQ(a.levelOf("101"), 1);
    EXPECT_EQ(a.levelOf("10101"), 2);
    EXPECT_EQ(a.levelOf("1010101"), 3);
    EXPECT_EQ(a.levelOf("1010"), 0);
    EXPECT_EQ(a.parentOf("1010101"), "10101");
    EXPECT_EQ(a.parentOf("10101"), "101");
    EXPECT_EQ(a.parentOf("101"), "");
    EXPECT_EQ(a.prefixesOf("1010101"), (QStringList{"101", "10101", "1010101"}));
    EXPECT_EQ(a.prefixesOf("101"), (QStringList{"101"}));
    EXPECT_EQ(a.likePattern(2), "?????");
    EXPECT_EQ(a.levelFilterJet(2),
              QString(" where ( KMBH LIKE '%1' OR  KMBH LIKE '%2' )").arg(QString(3, '?'), QString(5, '?')));
    EXPECT_EQ(a.levelFilterSql(2), "length(KMBH) IN (3,5)");
    // Asking for 9 levels where 3 exist is capped at the last one. The column goes into the text
    // as given, so a table alias works.
    EXPECT_EQ(a.levelFilterSql(9, "f.KMBH"), "length(f.KMBH) IN (3,5,7)");

    AccountLevels b({4, 6, 8});
    // A second set of lengths shows that the parent's length comes from the list: 10020101 is
    // level 3 of 4,6,8 and is cut to 6 characters.
    EXPECT_EQ(b.parentOf("10020101"), "100201");
    EXPECT_EQ(b.prefixesOf("1002010"), (QStringList{"1002", "100201"}));  // 7 characters: no level of its own
    EXPECT_EQ(b.levelOf("1002010"), 0);
}

TEST(AccountLevels, SaveAndLoadRenumberFromZero)
{
    LedgerFixture fx;
    fx.setLengths("3,5,7");
    EXPECT_EQ(AccountLevels::load(fx.db(), fx.templateName(), "mhsys").text(), "3,5,7");
    auto bh = fx.db().rows("SELECT BH, KMCD FROM mhsys.KMCD WHERE mbname = ?1 ORDER BY BH", {fx.templateName()});
    ASSERT_EQ(bh.size(), 3);
    // The third row carries BH 2, because numbering starts at 0.
    EXPECT_EQ(bh[2].value(0).toInt(), 2);
    // Going from three levels to two shows that saving replaces: a leftover third row would make
    // the text read 4,6,7.
    fx.setLengths("4,6");
    EXPECT_EQ(AccountLevels::load(fx.db(), fx.templateName(), "mhsys").text(), "4,6");
    AccountLevels::copyToProject(fx.db(), fx.templateName());
    EXPECT_EQ(AccountLevels::loadProject(fx.db()).text(), "4,6");
    EXPECT_TRUE(AccountLevels::load(fx.db(), "别的模板", "mhsys").isEmpty());
}

TEST(AccountLevels, CheckAgainstTheAccounts)
{
    struct Case {
        QStringList codes;
        QVector<int> lengths;
        bool passed;
        int failed;
        QString message;
    };
    const QStringList c4to10 = {"1002", "100201", "10020101", "1002010101"};
    const QStringList c468 = {"1002", "100201", "10020101"};
    // Without accounts the longest code is 0, so no length is looked at. In the last case the
    // 31-character code makes length 3 worth checking, yet it lies beyond the 1 to 30 that are
    // measured, so the message lists no lengths.
    const Case cases[] = {
        {{}, {4, 6, 8}, true, 0, {}},
        {c4to10, {4, 6, 9}, true, 0, {}},  // the deepest level is never checked
        {c468, {4, 5, 6, 8}, false, 5, QStringLiteral("请注意，科目长度5与实际不符,实测结果是4,6,8请调整")},
        {c468, {4, 7, 9}, false, 7, QStringLiteral("请注意，科目长度7与实际不符,实测结果是4,6,8请调整")},
        {{QString(31, '1')}, {3, 5}, false, 3, QStringLiteral("请注意，科目长度3与实际不符,实测结果是请调整")},
    };
    for (const Case &c : cases) {
        // A new fixture for each case keeps the codes of one from counting in the next.
        LedgerFixture fx;
        for (const QString &code : c.codes)
            fx.addAccount(code, "科目");
        LevelCheck check = checkLevels(fx.db(), AccountLevels(c.lengths));
        SCOPED_TRACE(AccountLevels(c.lengths).text().toStdString());
        EXPECT_EQ(check.passed, c.passed);
        if (!c.passed) {
            EXPECT_EQ(check.failedLength, c.failed);
            EXPECT_EQ(check.message(), c.message);
        }
    }
}

#include "ledger/code_lengths_dialog.h"
#include "testkit/scripted_dialogs.h"

#include <QLineEdit>

TEST(CodeLengthsDialog, ShowsStoresAndRejects)
{
    ad::testkit::ScriptedDialogsGuard dialogs;
    LedgerFixture fx;
    fx.setLengths("3,5,7");
    {
        Tkmmbf2 d(fx.db(), fx.templateName(), nullptr, "mhsys");
        EXPECT_EQ(d.entry()->text(), "3,5,7");
        // The trailing comma leaves an empty last piece. The dialog must complain, keep its result
        // at -1 and leave the stored 3,5,7 untouched.
        d.entry()->setText("4,6,");
        d.Button1Click();
        EXPECT_TRUE(dialogs->said(QStringLiteral("不是数字")));
        EXPECT_EQ(d.kmmb1_cdbz, -1);
        EXPECT_EQ(AccountLevels::load(fx.db(), fx.templateName(), "mhsys").text(), "3,5,7");
        d.entry()->setText("(4, 6, 8)");
        d.Button1Click();
        EXPECT_EQ(d.kmmb1_cdbz, 1);
        // After acceptance the field shows the cleaned text, without the brackets and blanks that
        // were typed.
        EXPECT_EQ(d.entry()->text(), "4,6,8");
    }
    // Read again once the dialog is destroyed, so the lengths are shown to be in the database and
    // not just in the dialog.
    EXPECT_EQ(AccountLevels::load(fx.db(), fx.templateName(), "mhsys").text(), "4,6,8");
    // A template with no stored rows opens with an empty field.
    Tkmmbf2 empty(fx.db(), QStringLiteral("新模板"), nullptr, "mhsys");
    EXPECT_EQ(empty.entry()->text(), "");
    empty.Button1Click();  // nothing typed: nothing happens
    EXPECT_EQ(empty.kmmb1_cdbz, -1);
}
