// 查帐 → 计算库 → 产成品汇总库: the finished-goods ledger opens with its
// titles in a new project and in one made before the ledger had it.
#include "app/app_state.h"
#include "books/account_inquiry_window.h"
#include "install/installer.h"
#include "ledger/account_levels.h"
#include "ledger/ledger_executor.h"
#include "platform/db/query_model.h"
#include "platform/ui/data_grid.h"
#include "sampledata/sample_books.h"
#include "testkit/scripted_dialogs.h"
#include "testkit/temp_install.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace ad;
using namespace ad::books;
namespace sd = ad::sampledata;

namespace {

// Looks two levels deep, first for the group and then for a child with the caption. Both texts
// must match exactly, and null comes back when no pair does.
QTreeWidgetItem *tableNode(QTreeWidget *tree, const QString &group, const QString &caption)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *g = tree->topLevelItem(i);
        if (g->text(0) != group)
            continue;
        for (int j = 0; j < g->childCount(); ++j)
            if (g->child(j)->text(0) == caption)
                return g->child(j);
    }
    return nullptr;
}

// Reads the horizontal headers as the user sees them, in column order, rather than the database
// field names.
QStringList titles(db::QueryModel *model)
{
    QStringList out;
    for (int c = 0; c < model->columnCount(); ++c)
        out << model->headerData(c, Qt::Horizontal).toString();
    return out;
}

} // namespace

TEST(GoodsLedgerInquiry, OpensWithItsTitlesInNewAndOlderProjects)
{
    testkit::ScriptedDialogsGuard dialogs;
    testkit::TempInstall install;
    sd::Options options;
    // The key ends in the first and last month as yyyymm: a year of 2024 would give 202401 and
    // 202412.
    const QString key = QStringLiteral("样本公司%1%2").arg(options.year * 100 + 1).arg(options.year * 100 + 12);
    const QString path = install.dataPath() + key + ".db";
    // QFile::copy does not overwrite, so the step fails if a project of this key is already there.
    ASSERT_TRUE(QFile::copy(install.dataPath() + "SOURCE.db", path));
    QDir().mkpath(install.workPath() + key);
    app::state().workpath = install.workPath() + key + "/";

    const QString templateName = QStringLiteral("样本模板");
    {
        // The inner block lets go of this connection before the window opens the same file by its
        // path.
        auto project = db::Database::open(path);
        project->attach(install.dataPath() + "mhsys.db", "mhsys");
        ledger::AccountLevels(sd::codeLevels()).save(*project, templateName, "mhsys");
        // The list holds zero-based positions in ledgerSteps(), while BH counts from one:
        // positions 0, 1, 2, 3 and 6 are stored as 1, 2, 3, 4 and 7, each with the caption found
        // at its position.
        for (int i : {0, 1, 2, 3, 6})
            project->execute("INSERT INTO mhsys.FLZMB1 (MBMC, BH, BJ, BJCHECK, BHSM, hy) "
                             "VALUES (?1, ?2, ?3, '是', '1', '0')",
                             {templateName, i + 1, ledger::ledgerSteps()[i].caption});
        project->execute("INSERT INTO mhsys.FLZMB4 (MBMC, DJH, a1) VALUES (?1, '是', '是')", {templateName});
        sd::writeProjectBooks(*project, options);
        // The executor needs a host for its messages. This one drops them, and a failed run is
        // seen from the report below.
        struct Quiet : ledger::LedgerExecutor::Host {
            void message(const QString &) override {}
        } host;
        ledger::LedgerExecutor ex(*project, {templateName, {}, key, {}}, &host);
        const auto report = ex.execute();
        ASSERT_FALSE(report.failed) << report.error.toStdString();
    }

    // Opens the project in a new window, picks the ledger's node and hands back both the window
    // and the active grid's model. Callers hold on to the window while they read the model. A
    // missing node is reported with EXPECT and then tested with if, because ASSERT returns without
    // a value and cannot be used in a lambda that returns one.
    auto openGoods = [&](db::QueryModel *&model) {
        auto w = std::make_unique<TLSJCZ>(db::Database::open(path));
        w->resize(1200, 560);
        w->show();
        QTreeWidgetItem *node = tableNode(w->TreeView1, QStringLiteral("计算库"), QStringLiteral("产成品汇总库"));
        EXPECT_NE(node, nullptr);
        if (node) {
            w->TreeView1->setCurrentItem(node);
            w->clickshow(node);
        }
        model = w->modelOf(w->GeTActiveDBGridEh());
        return w;
    };

    db::QueryModel *model = nullptr;
    {
        auto w = openGoods(model);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(w->activeCaption(), QStringLiteral("产成品汇总库"));
        // All rows are fetched first, so that the count below is that of the whole table and not
        // of a first portion.
        model->fetchAll();
        EXPECT_EQ(model->rowCount(), 36);  // 1405, 140501, 140502 in twelve months
        const QStringList t = titles(model);
        for (const char *title : {"月份", "科目编号", "年初借方数量", "本期借方金额", "本期贷方数量", "期末借方数量"})
            EXPECT_TRUE(t.contains(QString::fromUtf8(title))) << title;
        const QString dir = qEnvironmentVariable("AD_BINARY_DIR", QDir::tempPath()) + "/screenshots";
        QDir().mkpath(dir);
        QCoreApplication::processEvents();
        w->grab().save(dir + "/goods_ledger_inquiry.png");
    }
    // Checked once the window is gone, so it covers opening, reading and closing.
    EXPECT_FALSE(dialogs->said(QStringLiteral("打开数据库表出错！")));

    // An older project: registered 产成品汇总库 but had neither the table nor
    // its field rows. Opening the project brings both.
    {
        auto project = db::Database::open(path);
        // The table and its rows in both dictionary tables go together. Comparing lower(knamee)
        // finds the rows however the name's letters are cased.
        project->exec("DROP TABLE CCPK3");
        project->exec("DELETE FROM zfind6 WHERE lower(knamee) = 'ccpk3'");
        project->exec("DELETE FROM zfind2v2 WHERE lower(knamee) = 'ccpk3'");
    }
    // Runs on the file between two openings, after the block above has released its own connection
    // and before a window reads the table.
    install::ensureProjectSchema(path);
    EXPECT_TRUE(db::Database::open(path)->columns("WLK").contains("a15"));
    {
        auto w = openGoods(model);
        ASSERT_NE(model, nullptr);
        model->fetchAll();
        // The table is back but the ledger has not been run again, so it has no rows. The titles
        // must still be there, which shows that the field rows were restored too.
        EXPECT_EQ(model->rowCount(), 0);
        EXPECT_TRUE(titles(model).contains(QStringLiteral("期末借方金额")));
    }
    EXPECT_FALSE(dialogs->said(QStringLiteral("打开数据库表出错！")));
}
