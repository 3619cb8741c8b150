// 报表公式向导 and 报表检查 as the auditor uses them, on the README's books:
// the coloured formula grid, the account list's filters, deleting, adding
// and turning a sign, and both checks; pictures for docs/screenshots when
// AD_SCREENSHOT_DIR names a folder (run under scripts/with-window-manager).
#include "reports/statement_check.h"
#include "reports/statement_check_window.h"
#include "reports/statement_readme_fixture.h"
#include "reports/statement_wizard_window.h"

#include "platform/db/query_model.h"
#include "platform/office/appbook.h"
#include "platform/office/workbook.h"
#include "platform/ui/data_grid.h"
#include "testkit/event_wait.h"
#include "testkit/scripted_dialogs.h"

#include <QLabel>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::reports;
using readme::kBalanceSheet;
using readme::kKey;
using readme::ReadmeProject;

namespace {

void screenshot(QWidget &w, const QString &name)
{
    const QString dir = qEnvironmentVariable("AD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QTest::qWait(300);
    EXPECT_TRUE(w.grab().save(dir + "/" + name));
}

// The template open and active in the auditor's spreadsheet.
struct OpenTemplate {
    office::Appbook excel;
    explicit OpenTemplate(const ReadmeProject &p)
    {
        office::Workbook *book = excel.item(excel.open(p.file(kTemplateBook)));
        book->setTitle(p.title(kTemplateBook));
        excel.activate(book);
    }
};

int rowWhere(const QAbstractItemModel *m, int column, const QString &text)
{
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, column).data().toString() == text)
            return r;
    return -1;
}

QStringList columnTexts(const QAbstractItemModel *m, int column)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, column).data().toString();
    return out;
}

TEST(StatementWizardWindow, ColouredFormulasFiltersAndCorrections)
{
    ReadmeProject p;
    REQUIRE_README(p);
    auto project = p.database();
    OpenTemplate t(p);
    testkit::ScriptedDialogsGuard dialogs;
    Tzbbxdf1 w(project, t.excel, p.title(kTemplateBook), p.workpath());
    w.resize(1400, 760);
    w.show();
    const QAbstractItemModel *formulas = w.DBGridEh1()->view()->model();
    const QAbstractItemModel *accounts = w.DBGridEh2()->view()->model();
    // Nothing imported yet: the window imports a moment after it shows.
    ASSERT_TRUE(testkit::waitFor([&] { return formulas->rowCount() > 40; }, 10000));
    EXPECT_EQ(w.ComboBox1()->currentText(), "202301");
    EXPECT_EQ(w.ComboBox1()->count(), 12);

    const int subtotal = rowWhere(formulas, 1, "流动资产合计");
    ASSERT_GE(subtotal, 0);
    EXPECT_EQ(formulas->index(subtotal, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(170, 173, 4));
    EXPECT_TRUE(formulas->index(subtotal, 6).data().toString().startsWith("*"));
    const int total = rowWhere(formulas, 1, "负债和所有者权益总计");
    EXPECT_EQ(formulas->index(total, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(160, 128, 12));
    EXPECT_TRUE(formulas->index(total, 6).data().toString().startsWith("**"));
    const int check = rowWhere(formulas, 1, kCheckRowTitle);
    EXPECT_EQ(formulas->index(check, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(formulas->index(check, 6).data().toString(), "|0.00|");
    // An item's title shows on its first term only.
    const int cash = rowWhere(formulas, 3, "1002");
    ASSERT_GT(cash, 0);
    EXPECT_TRUE(formulas->index(cash, 1).data().toString().isEmpty());

    // The boxes filter the account list; every account is covered.
    EXPECT_EQ(w.leadingBox(0)->text(), "1开头");
    const int all = accounts->rowCount();
    w.leadingBox(0)->setChecked(true);
    const QStringList ones = columnTexts(accounts, 1);
    EXPECT_LT(ones.size(), all);
    EXPECT_TRUE(std::all_of(ones.begin(), ones.end(), [](const QString &c) { return c.startsWith('1'); }));
    w.CheckBox10()->setChecked(true);
    EXPECT_EQ(accounts->rowCount(), 0);

    // 删除 on 1221: listed under 未对应科目, in the colour of the legend.
    const int other = rowWhere(formulas, 3, "1221");
    ASSERT_GE(other, 0);
    w.DBGridEh1()->view()->setCurrentIndex(formulas->index(other, 3));
    w.N2Click();
    EXPECT_EQ(columnTexts(accounts, 1), QStringList({"1221"}));
    EXPECT_EQ(accounts->index(0, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(170, 173, 4));

    // A double click puts it into the current item again.
    const int cashTerm = rowWhere(formulas, 3, "1001");
    w.DBGridEh1()->view()->setCurrentIndex(formulas->index(cashTerm, 3));
    w.DBGridEh2()->view()->setCurrentIndex(accounts->index(0, 1));
    w.DBGridEh2DblClick();
    EXPECT_EQ(accounts->rowCount(), 0);
    const int added = w.DBGridEh1()->view()->currentIndex().row();
    EXPECT_EQ(formulas->index(added, 3).data().toString(), "1221");

    // 1001 a second time, in another line: both marked yellow.
    const int receivable = rowWhere(formulas, 3, "1122");
    ASSERT_GE(receivable, 0);
    w.addAccount(receivable, "1001");
    const int again = w.DBGridEh1()->view()->currentIndex().row();
    EXPECT_EQ(formulas->index(again, 3).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow));
    EXPECT_EQ(formulas->index(rowWhere(formulas, 3, "1001"), 3).data(Qt::BackgroundRole).value<QColor>(),
              QColor(Qt::yellow));

    // The sign box is the one editable cell.
    auto *grid = const_cast<QAbstractItemModel *>(formulas);
    EXPECT_TRUE(grid->flags(grid->index(again, 2)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(grid->flags(grid->index(rowWhere(formulas, 1, "流动资产合计"), 2)) & Qt::ItemIsUserCheckable);
    grid->setData(grid->index(again, 2), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(project->scalar("SELECT adddel FROM zbbxdk1 WHERE kmbh = '1001' ORDER BY bh DESC LIMIT 1").toString(), "-");
    EXPECT_TRUE(dialogs->shown.isEmpty()) << dialogs->last().toStdString();

    // The picture: the last lines of the liabilities with their sums and
    // the check row, 1001 used a third time among them, 1开头 ticked.
    w.CheckBox10()->setChecked(false);
    int lastTerm = 0;
    for (int r = 0; r < formulas->rowCount(); ++r)
        if (formulas->index(r, 0).data().toInt() == TermRow)
            lastTerm = r;
    w.addAccount(lastTerm - 2, "1001");
    w.DBGridEh1()->view()->scrollToBottom();
    w.DBGridEh1()->view()->clearSelection();
    w.DBGridEh1()->view()->setCurrentIndex({});
    screenshot(w, "Tzbbxdf1.png");
}

// Opened again, the wizard keeps the stored terms (the auditor's
// corrections) but values them from the books as they are now: figures an
// earlier ledger left never stand beside the account list's current ones.
TEST(StatementWizardWindow, OpenedAgainValuesTheStoredTermsAndRefusesABusySpreadsheet)
{
    ReadmeProject p;
    REQUIRE_README(p);
    auto project = p.database();
    OpenTemplate t(p);
    testkit::ScriptedDialogsGuard dialogs;
    {
        Tzbbxdf1 w(project, t.excel, p.title(kTemplateBook), p.workpath());
        w.model().zini("202301");
        // A term the auditor adds to the cash line.
        const QVector<QVariantList> found = project->rows("SELECT bh1, bh FROM zbbxdk1 WHERE kmbh = '1001' AND lx = 0");
        ASSERT_FALSE(found.isEmpty());
        const QVariantList &cash = found.first();
        w.model().addTerm(cash[0].toInt(), cash[1].toInt(), "1221", "202301");
    }
    // What an earlier ledger left on 1001.
    const int terms = project->scalar("SELECT COUNT(*) FROM zbbxdk1 WHERE lx = 0").toInt();
    project->exec("UPDATE zbbxdk1 SET s1 = 19239.86, s2 = 19239.86, s1j = 19239.86, s2j = 19239.86, "
                  "kmmc = '上次的名称' WHERE kmbh = '1001'");
    Tzbbxdf1 w(project, t.excel, p.title(kTemplateBook), p.workpath());
    w.show();
    const QAbstractItemModel *formulas = w.DBGridEh1()->view()->model();
    ASSERT_TRUE(testkit::waitFor([&] { return formulas->rowCount() > 40 && rowWhere(formulas, 4, "上次的名称") < 0; },
                                 10000))
        << "the stored rows were shown as an earlier ledger left them";
    EXPECT_EQ(project->scalar("SELECT COUNT(*) FROM zbbxdk1 WHERE lx = 0").toInt(), terms);
    const auto rowTexts = [&](const QString &code) {
        QStringList texts;
        const int r = rowWhere(formulas, 3, code);
        for (int c = 0; r >= 0 && c < formulas->columnCount(); ++c)
            texts << formulas->index(r, c).data().toString();
        return texts;
    };
    const QStringList opened = rowTexts("1001");
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_FALSE(opened.join('|').contains("19,239.86")) << opened.join('|').toStdString();
    // The same figures 刷新 gives.
    auto *refresh = w.findChild<QPushButton *>("BitBtn4");
    ASSERT_NE(refresh, nullptr);
    QTest::mouseClick(refresh, Qt::LeftButton);
    EXPECT_EQ(rowTexts("1001"), opened);

    // A cell being edited in the template: import and write-back refuse.
    t.excel.setVisible(true);
    office::PaperWindow *paper = t.excel.window(t.excel.activeWorkbook());
    ASSERT_NE(paper, nullptr);
    paper->grid()->edit(paper->grid()->model()->index(2, 2));
    const QByteArray before = [&] {
        QFile f(p.file(kTemplateBook));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    w.zini();
    w.BitBtn3Click();
    EXPECT_EQ(dialogs->shown.size(), 2);
    EXPECT_TRUE(dialogs->said(kExcelBusy));
    EXPECT_GT(project->scalar("SELECT COUNT(*) FROM zbbxdk1").toInt(), 40);
    QFile f(p.file(kTemplateBook));
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), before);
    paper->grid()->reset();
    t.excel.setVisible(false);
}

TEST(StatementCheckWindow, BothChecksShowTheirResults)
{
    ReadmeProject p;
    REQUIRE_README(p);
    auto project = p.database();
    OpenTemplate t(p);
    testkit::ScriptedDialogsGuard dialogs;
    {
        // The template as made covers every account, and the check says so.
        Tbbmbf7 untouched(project, t.excel, p.workpath(), kKey);
        untouched.show();
        QTest::mouseClick(untouched.findChild<QPushButton *>("BitBtn1"), Qt::LeftButton);
        EXPECT_EQ(untouched.DBGridEh1()->view()->model()->rowCount(), 0);
        EXPECT_EQ(dialogs->last(), QStringLiteral("检查完毕：报表公式已反映全部科目"));
        dialogs->shown.clear();
    }
    // The auditor removed 1122 and 1221 from the template's formulas.
    {
        auto book = office::Workbook::open(p.file(kTemplateBook));
        office::Worksheet *ws = book->sheet(kBalanceSheet);
        for (int r = 1; r <= ws->usedRange().last.row; ++r)
            for (int c : {3, 4})
                for (const QString code : {"1122", "1221"})
                    if (QString v = ws->value(r, c).toString(); v.contains(code))
                        ws->setText(r, c, v == "#=" + code ? "#=" : v.remove("+" + code).remove(code + "+"));
        book->save();
        t.excel.reload(t.excel.activeWorkbook());
        t.excel.activate(t.excel.item(t.excel.count()));
    }
    Tbbmbf7 w(project, t.excel, p.workpath(), kKey);
    w.resize(1000, 500);
    w.show();
    EXPECT_TRUE(w.uncoveredChoice()->isChecked());
    w.BitBtn1Click();
    const QAbstractItemModel *rows = w.DBGridEh1()->view()->model();
    ASSERT_EQ(rows->rowCount(), 2) << dialogs->last().toStdString();
    EXPECT_EQ(rows->index(0, 0).data().toString(), "1122");
    EXPECT_EQ(rows->index(1, 0).data().toString(), "1221");
    EXPECT_EQ(rows->headerData(2, Qt::Horizontal).toString(), "期初借方余额");
    screenshot(w, "Tbbmbf7-uncovered.png");

    // Check 2 needs a computed statement active.
    w.negativeChoice()->setChecked(true);
    dialogs->shown.clear();
    w.BitBtn1Click();
    // The template: nothing is checked, and the window says why.
    EXPECT_EQ(dialogs->last(), kNotComputedStatement);
    EXPECT_EQ(w.status()->text(), kNotComputedStatement);
    EXPECT_EQ(rows->rowCount(), 0);
    dialogs->shown.clear();
    {
        auto book = office::Workbook::open(p.file(monthBook("202312")));
        office::Worksheet *ws = book->sheet(kBalanceSheet);
        ws->setNumber(3, 3, -1500.25);
        ws->setText(4, 8, QStringLiteral("待查-1"));
        book->save();
    }
    office::Workbook *december = t.excel.item(t.excel.open(p.file(monthBook("202312"))));
    december->setTitle(readme::ReadmeProject::titleOf(p.file(monthBook("202312"))));
    december->setActiveSheet(december->sheet(kBalanceSheet)->index());
    t.excel.activate(december);
    w.BitBtn1Click();
    ASSERT_EQ(rows->rowCount(), 1);
    EXPECT_EQ(rows->index(0, 0).data().toString(), "货币资金");
    EXPECT_EQ(rows->headerData(1, Qt::Horizontal).toString(), "年初数");
    EXPECT_TRUE(dialogs->last().contains("资产负债表!H4")) << dialogs->last().toStdString();
    screenshot(w, "Tbbmbf7-negative.png");

    // No statement active at all.
    t.excel.closeAll();
    w.BitBtn1Click();
    EXPECT_EQ(dialogs->last(), kChooseComputedStatement);
    w.uncoveredChoice()->setChecked(true);
    w.BitBtn1Click();
    EXPECT_EQ(dialogs->last(), kChooseTemplate);
}

} // namespace
