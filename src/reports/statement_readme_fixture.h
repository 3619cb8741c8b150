/*
 * Builds a complete project in a temporary installation by running adtool and the sample book
 * generator as separate processes. The constructor of ReadmeProject runs the steps in order:
 * register, generate the books, import them, then initialise and compute the statements. It can't
 * end a test itself, so it leaves a text in failure, and a test must call REQUIRE_README before it
 * uses the project. After that the path helpers, the database and the oracle balances describe the
 * same project.
 */
#pragma once

// Test support: the README's first run on a fresh installation — 示例公司
// 2023 registered on 标准SQLite格式, the accounting flow on generated SQLite
// books (seed 7, small), 初始化 and 算全年 — each step through adtool.
#include "platform/db/database.h"
#include "reports/statements.h"
#include "sampledata/sample_books.h"
#include "testkit/adtool_run.h"
#include "testkit/temp_install.h"
#include "testkit/process_end.h"

#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace ad::reports::readme {

namespace sd = ad::sampledata;

// Client, first month and last month joined. It has to agree with the arguments of the register
// step, because later steps and the file paths use it.
inline const QString kKey = QStringLiteral("示例公司202301202312");
inline const QString kBalanceSheet = QStringLiteral("资产负债表");

// For EXPECT_TRUE and ASSERT_TRUE: a failure prints the exit code and both output streams.
inline ::testing::AssertionResult ran(const testkit::ToolRun &r)
{
    if (r.code == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "exit " << r.code << "\n" << r.out.toStdString() << r.err.toStdString();
}

// The README's first run, ended by 初始化 and 算全年.
struct ReadmeProject {
    testkit::TempInstall install;
    QString books;
    // Filled only when failure is empty after the last step.
    QVector<sd::BalanceRow> oracle;
    QString failure;

    // registerOptions: what the registration adds to the README's (a paper set).
    explicit ReadmeProject(const QStringList &registerOptions = {})
    {
        const QString sampledata = QFileInfo(testkit::adtoolPath()).absolutePath() + "/../sampledata/sampledata";
        if (!QFileInfo::exists(testkit::adtoolPath()) || !QFileInfo::exists(sampledata)) {
            // REQUIRE_README knows a missing program by the start of this text and skips the test;
            // other wording would make it fail instead.
            failure = "adtool or sampledata not built";
            return;
        }
        books = install.tempPath() + "/books";
        const auto step = [this](const QStringList &args) {
            const testkit::ToolRun r = testkit::runAdtool(args);
            // Later steps still run after a failure, so a step writes its text only while failure
            // is empty and doesn't cover an earlier cause.
            if (r.code != 0 && failure.isEmpty())
                failure = args.join(' ') + ": " + r.out + r.err;
        };
        step(QStringList{"project", "register", "--client", "示例公司", "--from", "20230101", "--to", "20231231",
                         "--template", "标准SQLite格式"} +
             registerOptions);
        QProcess generate;
        generate.start(sampledata, {"--seed", "7", "--size", "small", "--format", "sqlite", "--out", books});
        if (const testkit::ToolRun ran = testkit::finish(generate); ran.code != 0)
            failure = "sampledata: " + ran.err;
        // Needs both the registered project and the books.db that the generator has just finished
        // writing.
        step({"flow", "--project", kKey, "--source", books + "/books.db"});
        step({"fetch", "statements", "init", "--project", kKey, "--yes"});
        step({"fetch", "statements", "year", "--project", kKey});
        if (failure.isEmpty())
            oracle = sd::readOracleBalances(books + "/oracle");
    }
    QString workpath() const { return install.workPath() + kKey + "/"; }
    QString title(const QString &book) const { return workpath() + kKey + "-会计报表-" + book; }
    // Cuts the five characters of ".xlsx", so the name must end in it.
    static QString titleOf(const QString &file) { return file.left(file.size() - 5); }
    QString file(const QString &book) const { return title(book) + ".xlsx"; }
    db::DatabasePtr database() const { return db::Database::open(install.dataPath() + kKey + ".db"); }
    // The pointer leads into oracle and is good only while this project lives; nullptr when no row
    // has that month and account.
    const sd::BalanceRow *balance(const QString &yf, const QString &kmbh) const
    {
        for (const sd::BalanceRow &b : oracle)
            if (b.yf == yf && b.kmbh == kmbh)
                return &b;
        return nullptr;
    }
    // The exit code is left to the caller, who can pass the result to ran().
    testkit::ToolRun wizard(const QStringList &steps) const
    {
        return testkit::runAdtool(QStringList{"statement", "wizard", "--project", kKey} + steps);
    }
};

// Must stand in the test body itself, since skipping and failing both return from the enclosing
// function.
#define REQUIRE_README(p)                                      \
    if (!(p).failure.isEmpty()) {                              \
        if ((p).failure.startsWith("adtool or sampledata"))    \
            GTEST_SKIP() << (p).failure.toStdString();         \
        FAIL() << (p).failure.toStdString();                   \
    }

} // namespace ad::reports::readme
