// Queries on converted and ledgered sample books: through adtool query each
// condition case gives the expected WHERE lines, and its rows equal those of
// a plain SQL statement written here independently; the result window's
// columns, footers, rules, double click and frame commands.
#include "app/app_state.h"
#include "app/result_frame.h"
#include "app/shell.h"
#include "books/ledger_tabs.h"
#include "books/voucher_view.h"
#include "testkit/flow_test_fixture.h"
#include "platform/db/query_model.h"
#include "platform/ui/data_grid.h"
#include "query/condition_list.h"
#include "query/field_display_settings.h"
#include "query/result_window.h"
#include "testkit/adtool_run.h"
#include "testkit/scripted_dialogs.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ad;

namespace {

using testkit::ToolRun;

struct Sample {
    import::FlowProject project{7};
    db::DatabasePtr db;
    QString lastMonth;
    Sample()
    {
        const import::FlowReport r = import::accountingFlow(project.inputs()).run();
        if (!r.succeeded())
            throw std::runtime_error(r.summary().toStdString());
        db = db::Database::open(project.install.dataPath() + project.key + ".db");
        lastMonth = db->scalar("SELECT MAX(yf) FROM flzyf").toString();
    }
    ToolRun query(const QString &target, int kind, const QStringList &wheres, const QStringList &more = {})
    {
        QStringList args = {"--home", project.install.root(), "query", "--project", project.key, "--target", target,
                            "--kind", QString::number(kind)};
        for (const QString &w : wheres)
            args << "--where" << w;
        return testkit::runAdtool(args + more);
    }
};

// One converted and ledgered project for every test of this file.
Sample &sample()
{
    static Sample s;
    return s;
}

class QueryAdtool : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(testkit::adtoolPath()))
            GTEST_SKIP() << "adtool not built";
    }
};

QString cell(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'f', 2);
    return v.toString();
}

struct Output {
    QString sql;
    QStringList header;
    QStringList rows;
};

Output split(const ToolRun &r)
{
    Output o;
    const int cut = r.out.indexOf("\n--\n");
    o.sql = r.out.left(cut);
    QStringList lines = r.out.mid(cut + 4).split('\n', Qt::SkipEmptyParts);
    o.header = lines.takeFirst().split('\t');
    o.rows = lines;
    return o;
}

QStringList independentRows(db::Database &db, const QStringList &columns, const QString &table, const QString &cond)
{
    QStringList rows;
    for (const auto &r : db.rows("SELECT " + columns.join(", ") + " FROM " + table + " WHERE " + cond)) {
        QStringList cells;
        for (const QVariant &v : r)
            cells << cell(v);
        rows << cells.join('\t');
    }
    return rows;
}

struct ConditionCase {
    QString target;
    int kind;
    QStringList wheres;
    QStringList entries;  // the WHERE lines; empty: not checked
    QString cond;         // the same rows in plain SQLite
    bool rowsExpected = true;
};

// Runs each case through adtool and compares its rows with the plain statement.
// With stored, the rows are stored as the condition editor stores them and
// the query runs on them, as the window's does; else they go as --where.
void runCases(Sample &s, const QVector<ConditionCase> &cases, bool stored = false, QStringList *errors = nullptr)
{
    for (const ConditionCase &c : cases) {
        const QString what = c.target + " " + c.wheres.join(" | ");
        if (stored)
            s.db->execute("DELETE FROM zfind3v2 WHERE knamec = ?1 AND klx = ?2", {c.target, c.kind});
        if (stored)
            for (int i = 0; i < c.wheres.size(); ++i) {
                const query::ConditionRow row = query::parseCondition(c.wheres[i], i + 1);
                s.db->execute("INSERT INTO zfind3v2 (knamec, klx, bh, andor, kh1, kh2, zdnamec, zdtj, zdtjvalue) "
                              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                              {c.target, c.kind, row.bh, row.andor, row.kh1, row.kh2, row.zdnamec, row.zdtj,
                               row.zdtjvalue});
            }
        const ToolRun r = s.query(c.target, c.kind, stored ? QStringList{} : c.wheres);
        if (stored)
            s.db->execute("DELETE FROM zfind3v2 WHERE knamec = ?1 AND klx = ?2", {c.target, c.kind});
        ASSERT_EQ(r.code, 0) << what.toStdString() << "\n" << r.err.toStdString();
        if (errors)
            *errors << r.err;
        const Output o = split(r);
        if (!c.entries.isEmpty())
            EXPECT_TRUE(o.sql.contains("\n" + c.entries.join('\n') + "\n") || o.sql.endsWith("\n" + c.entries.join('\n')))
                << what.toStdString() << "\n" << o.sql.toStdString();
        const QString table = c.kind == 0 ? "PZK" : c.target == QStringLiteral("分类帐") ? "FLZ" : "MXZ";
        QStringList want = independentRows(*s.db, o.header, table, c.cond);
        QStringList got = o.rows;
        want.sort();
        got.sort();
        EXPECT_EQ(got, want) << what.toStdString();
        EXPECT_EQ(!got.isEmpty(), c.rowsExpected) << what.toStdString();
    }
}

const QString pzk = QStringLiteral("凭证库"), flz = QStringLiteral("分类帐"), mxz = QStringLiteral("明细帐");

TEST_F(QueryAdtool, EveryOperatorMatchesAnIndependentStatement)
{
    Sample &s = sample();
    const QVector<int> levels = import::sd::codeLevels();
    const QString last = s.lastMonth;
    ASSERT_FALSE(last.isEmpty());
    ASSERT_EQ(s.db->scalar("SELECT COUNT(*) FROM KMK WHERE substr(KMMC, 1, 4) = '库存现金' AND length(KMBH) = ?1",
                           {levels[1]})
                  .toInt(),
              0);
    runCases(s, {
        {pzk, 0, {"科目编码 = 101"}, {" where ", "  KMBH", "  =", "'101'"}, "KMBH = '101'", false},
        {pzk, 0, {"科目编码 = 1001"}, {" where ", "  KMBH", "  =", "'1001'"}, "KMBH = '1001'"},
        {mxz, 1, {"标志 = 101"}, {" where ", "  BZ", "  =", "101"}, "BZ = 101", false},
        {mxz, 1, {"标志 = 2"}, {" where ", "  BZ", "  =", "2"}, "BZ = 2"},
        {pzk, 0, {"借方金额 > 5000"}, {" where ", "  JFJE", "  >", "5000"}, "JFJE > 5000"},
        {pzk, 0, {"借方金额 >= 1000", "and 借方金额 < 2000"}, {}, "JFJE >= 1000 AND JFJE < 2000"},
        {pzk, 0, {"贷方金额 <= 3000", "and 贷方金额 <> 0"}, {}, "DFJE <= 3000 AND DFJE <> 0"},
        {pzk, 0, {"科目编码 长度 6"}, {" where ", "  KMBH", "   like  ", "'??????'"}, "length(KMBH) = 6"},
        {pzk, 0, {"借方金额 区间 1000-2000"}, {" where ", "  JFJE", "     between 1000 and 2000"},
         "JFJE BETWEEN 1000 AND 2000"},
        {pzk, 0, {"凭证编号 区间 10-20"}, {" where ", "  PZBH", "     between '10' and '20'"},
         "PZBH BETWEEN '10' AND '20'"},
        {pzk, 0, {"凭证日期 月份 -1"}, {" where ", "  PZRQ", "   like  ", "'*" + last + "*'"},
         "instr(PZRQ, '" + last + "') > 0"},
        {pzk, 0, {"凭证日期 月份 99"}, {" where ", "  PZRQ", "   like  ", "'*" + last + "*'"},
         "instr(PZRQ, '" + last + "') > 0"},
        {flz, 1, {"月份 月份 -1"}, {" where ", "  YF", "   like  ", "'*" + last + "*'"}, "instr(YF, '" + last + "') > 0"},
        {pzk, 0, {"科目编码 级次 2"}, {" where ", "  KMBH", "   like  ", "'" + QString(levels[1], '?') + "'"},
         QStringLiteral("length(KMBH) = %1").arg(levels[1])},
        {flz, 1, {"科目名称 象 库存现金", "and 科目编号 级次 2"},
         {" where ", "  KMMC", " like  ", "'库存现金*'", "   and", "  KMBH", "   like  ",
          "'" + QString(levels[0], '?') + "'"},
         QStringLiteral("substr(KMMC, 1, 4) = '库存现金' AND length(KMBH) = %1").arg(levels[0])},
        {flz, 1, {"科目编号 级次 -1"}, {" where ", "  KMBH", "   like  ", "'" + QString(levels.last(), '?') + "'"},
         QStringLiteral("length(KMBH) = %1").arg(levels.last())},
        {pzk, 0, {"科目编码 象 1002"}, {" where ", "  KMBH", " like  ", "'1002*'"}, "substr(KMBH, 1, 4) = '1002'"},
        {pzk, 0, {"科目编码 不象 1"}, {" where ", "  KMBH", " not like  ", "'1*'"}, "NOT (substr(KMBH, 1, 1) = '1')"},
        {pzk, 0, {"借方金额 象 1"}, {" where ", "  JFJE", " like  ", "'1*'"},
         "substr(CAST(JFJE AS TEXT), 1, 1) = '1'"},
        {pzk, 0, {"贷方金额 不象 0"}, {" where ", "  DFJE", " not like  ", "'0*'"},
         "NOT (substr(CAST(DFJE AS TEXT), 1, 1) = '0')"},
        {pzk, 0, {"摘要 含 收"}, {" where ", "  ZY", " like  ", "'*收*'"}, "instr(ZY, '收') > 0"},
        {pzk, 0, {"摘要 不含 收"}, {" where ", "  ZY", " not like  ", "'*收*'"}, "NOT (instr(ZY, '收') > 0)"},
        {pzk, 0, {"凭证类型 不空"}, {" where ", "  PZLX", " is not null "}, "PZLX IS NOT NULL"},
        {pzk, 0, {"摘要 空"}, {" where ", "  ZY", " is null "}, "ZY IS NULL", false},
    });
}

TEST_F(QueryAdtool, QuotesAndBracketsMatchIndependentStatements)
{
    Sample &s = sample();
    const QStringList grouped = {" where ", "  (KMBH", " like  ", "'1001*'", "   or",  "  KMBH", " like  ",
                                 "'1002*'", "   )",    "   and",   "  JFJE",  "  >",   "0"};
    const QString groupedCond =
        "(substr(KMBH, 1, 4) = '1001' OR substr(KMBH, 1, 4) = '1002') AND JFJE > 0";
    runCases(s, {
        {pzk, 0, {"摘要 含 '"}, {" where ", "  ZY", " like  ", "'*''*'"}, "instr(ZY, '''') > 0", false},
        {pzk, 0, {"摘要 = 张三's"}, {" where ", "  ZY", "  =", "'张三''s'"}, "ZY = '张三''s'", false},
    });
    // Brackets mean what they say, typed or stored: a row with both is a
    // group of its own wherever it stands, and groups nest.
    const QVector<ConditionCase> paired = {
        {pzk, 0, {"(科目编码 象 1001", "or 科目编码 象 1002)", "and 借方金额 > 0"}, grouped, groupedCond},
        {pzk, 0, {"(科目编码 = 1001)", "and (借方金额 > 0", "or 贷方金额 > 0)"},
         {" where ", "  (KMBH", "  =", "'1001'", "   )", "   and", "  ( JFJE", "  >", "0", "   or", "  DFJE", "  >",
          "0", "   )"},
         "KMBH = '1001' AND (JFJE > 0 OR DFJE > 0)"},
        {pzk, 0, {"借方金额 > 0", "and (科目编码 象 1001)", "or 贷方金额 > 0"}, {},
         "JFJE > 0 AND substr(KMBH, 1, 4) = '1001' OR DFJE > 0"},
        {pzk, 0, {"(科目编码 象 1001", "or (科目编码 象 1002", "and 借方金额 > 0)", "and 贷方金额 >= 0)"}, {},
         "(substr(KMBH, 1, 4) = '1001' OR (substr(KMBH, 1, 4) = '1002' AND JFJE > 0) AND DFJE >= 0)"},
        {pzk, 0, {"(科目编码 象 1001", "or (科目编码 象 1002)", "and 借方金额 > 0)"}, {},
         "(substr(KMBH, 1, 4) = '1001' OR substr(KMBH, 1, 4) = '1002' AND JFJE > 0)"},
    };
    runCases(s, paired);
    runCases(s, paired, true);

    // Brackets that do not pair: the query leaves out what has no partner,
    // names it, and reads the rest as written, while --where refuses them.
    const QVector<ConditionCase> unpaired = {
        {pzk, 0, {"科目编码 象 1001)", "and 借方金额 > 0"},
         {" where ", "  KMBH", " like  ", "'1001*'", "   and", "  JFJE", "  >", "0"},
         "substr(KMBH, 1, 4) = '1001' AND JFJE > 0"},
        {pzk, 0, {"(科目编码 象 1001", "or (科目编码 象 1002)", "and 借方金额 > 0"},
         {" where ", "  KMBH", " like  ", "'1001*'", "   or", "  ( KMBH", " like  ", "'1002*'", "   )", "   and",
          "  JFJE", "  >", "0"},
         "substr(KMBH, 1, 4) = '1001' OR substr(KMBH, 1, 4) = '1002' AND JFJE > 0"},
        {pzk, 0, {"借方金额 > 0", "and (科目编码 象 1001", "or 科目编码 象 1002"},
         {" where ", "  JFJE", "  >", "0", "   and", "  KMBH", " like  ", "'1001*'", "   or", "  KMBH", " like  ",
          "'1002*'"},
         "JFJE > 0 AND substr(KMBH, 1, 4) = '1001' OR substr(KMBH, 1, 4) = '1002'"},
        {pzk, 0, {"(科目编码 象 1001)", "or 科目编码 象 1002)", "and 借方金额 > 0"},
         {" where ", "  (KMBH", " like  ", "'1001*'", "   )", "   or", "  KMBH", " like  ", "'1002*'", "   and",
          "  JFJE", "  >", "0"},
         "substr(KMBH, 1, 4) = '1001' OR substr(KMBH, 1, 4) = '1002' AND JFJE > 0"},
    };
    QStringList said;
    runCases(s, unpaired, true, &said);
    const QStringList dropped = {QStringLiteral("条件“科目编码 象 1001”的“)”没有对应的“(”，已略去"),
                                 QStringLiteral("条件“科目编码 象 1001”的“(”没有对应的“)”，已略去"),
                                 QStringLiteral("条件“科目编码 象 1001”的“(”没有对应的“)”，已略去"),
                                 QStringLiteral("条件“科目编码 象 1002”的“)”没有对应的“(”，已略去")};
    ASSERT_EQ(said.size(), dropped.size());
    for (int i = 0; i < said.size(); ++i)
        EXPECT_EQ(said[i].trimmed(), dropped[i]) << i;
    for (const ConditionCase &c : unpaired) {
        const ToolRun r = s.query(c.target, c.kind, c.wheres);
        EXPECT_EQ(r.code, 2) << c.wheres.join(" | ").toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("配对"))) << r.err.toStdString();
    }
}

TEST_F(QueryAdtool, UnsafeOrInvalidRowsGiveAMessageAndRunNothing)
{
    Sample &s = sample();
    struct Case {
        QString target;
        int kind;
        QString where;
        QStringList says;
    } cases[] = {
        {QStringLiteral("凭证库"), 0, "借方金额 = 1 or 1=1", {"借方金额", "数字"}},
        {QStringLiteral("分类帐"), 1, "科目编号 级次 9", {"科目编号", "级次", "9"}},
        {QStringLiteral("凭证库"), 0, "借方金额 区间 100", {"借方金额", "区间"}},
        {QStringLiteral("凭证库"), 0, "科目编码 长度 x", {"科目编码", "长度", "整数"}},
        {QStringLiteral("凭证库"), 0, "借方金额 PPS 1000", {QStringLiteral("PPS抽样的风险")}},
    };
    for (const Case &c : cases) {
        const ToolRun r = s.query(c.target, c.kind, {c.where});
        EXPECT_EQ(r.code, 1) << c.where.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << c.where.toStdString();
        for (const QString &word : c.says)
            EXPECT_TRUE(r.err.contains(word)) << c.where.toStdString() << ": " << r.err.toStdString();
    }
}

TEST_F(QueryAdtool, SavedConditionsRunWithoutWhereAndStayAfterIt)
{
    Sample &s = sample();
    const QString target = QStringLiteral("凭证库");
    // What the condition editor stores for a row.
    s.db->execute("INSERT INTO zfind3v2 (knamec, klx, bh, andor, kh1, kh2, zdnamec, zdtj, zdtjvalue) "
                  "VALUES (?1, 0, 1, 'and', '0', '0', '科目编码', '象', '6001')",
                  {target});
    ToolRun r = s.query(target, 0, {});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    Output o = split(r);
    EXPECT_TRUE(o.sql.contains("'6001*'"));
    EXPECT_EQ(o.rows.size(), s.db->scalar("SELECT COUNT(*) FROM PZK WHERE substr(KMBH, 1, 4) = '6001'").toInt());

    r = s.query(target, 0, {"科目编码 象 1001"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_FALSE(split(r).sql.contains("6001"));
    EXPECT_EQ(s.db->scalar("SELECT zdtjvalue FROM zfind3v2 WHERE knamec = ?1 AND klx = 0", {target}).toString(),
              "6001");
    EXPECT_EQ(s.db->scalar("SELECT COUNT(*) FROM zfind3v2").toInt(), 1);

    // The preview: no condition, at most 500 rows.
    r = s.query(target, 0, {}, {"--preview"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    o = split(r);
    EXPECT_TRUE(o.sql.startsWith("select   top   500 "));
    EXPECT_FALSE(o.sql.contains("where"));
    EXPECT_EQ(o.rows.size(), qMin(500, s.db->scalar("SELECT COUNT(*) FROM PZK").toInt()));
    s.db->exec("DELETE FROM zfind3v2");
}

TEST_F(QueryAdtool, SameVoucherGivesEveryLineOfTheVouchersHavingBothAccounts)
{
    Sample &s = sample();
    const QString target = QStringLiteral("凭证库");
    // In these books cash is paid out for expenses (6602) but never received for sales (6001).
    const QString shot = s.project.install.tempPath() + "/same_voucher.png";
    const ToolRun r =
        s.query(target, 0, {"科目编码 象 1001", "and 科目编码 象 6602"}, {"--same-voucher", "--show", shot});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const Output o = split(r);
    EXPECT_TRUE(o.sql.contains(" ,zfind9  ")) << o.sql.toStdString();
    const QString vouchers = "SELECT PZRQ, PZBH, PZLX FROM PZK GROUP BY PZRQ, PZBH, PZLX "
                             "HAVING SUM(substr(KMBH, 1, 4) = '1001') > 0 AND SUM(substr(KMBH, 1, 4) = '6602') > 0";
    ASSERT_GT(s.db->rows(vouchers).size(), 0);
    QStringList want = independentRows(*s.db, o.header, "PZK",
                                       "(PZRQ, PZBH, PZLX) IN (" + vouchers + ")");
    QStringList got = o.rows;
    want.sort();
    got.sort();
    EXPECT_EQ(got, want);
    EXPECT_EQ(QImage(shot).width(), 1280);
    // The result keeps each voucher's lines together.
    const int date = o.header.indexOf("PZRQ"), number = o.header.indexOf("PZBH");
    ASSERT_GE(number, 0);
    QStringList seen;
    QString previous;
    for (const QString &line : o.rows) {
        const QStringList c = line.split('\t');
        const QString key = c[date] + "/" + c[number];
        if (key != previous) {
            EXPECT_FALSE(seen.contains(key)) << key.toStdString();
            seen << key;
        }
        previous = key;
    }

    // No voucher has both: nothing, and no join with what zfind9 held.
    const ToolRun neither = s.query(target, 0, {"科目编码 象 1001", "and 科目编码 象 6001"}, {"--same-voucher"});
    ASSERT_EQ(neither.code, 0) << neither.err.toStdString();
    EXPECT_EQ(s.db->rows(QString(vouchers).replace("6602", "6001")).size(), 0);
    EXPECT_TRUE(split(neither).rows.isEmpty());

    // A target without the voucher keys: the plain statement.
    const ToolRun plain = s.query(QStringLiteral("分类帐"), 1, {"科目编号 象 1001"}, {"--same-voucher"});
    ASSERT_EQ(plain.code, 0) << plain.err.toStdString();
    EXPECT_FALSE(plain.out.contains("zfind9"));
    EXPECT_EQ(split(plain).rows.size(),
              s.db->scalar("SELECT COUNT(*) FROM FLZ WHERE substr(KMBH, 1, 4) = '1001'").toInt());
    // Same-voucher without any usable row: the plain statement too.
    const ToolRun none = s.query(target, 0, {"科目编码 象"}, {"--same-voucher"});
    ASSERT_EQ(none.code, 0) << none.err.toStdString();
    EXPECT_FALSE(none.out.contains("zfind9"));
    EXPECT_EQ(split(none).rows.size(), s.db->scalar("SELECT COUNT(*) FROM PZK").toInt());
}

// ---- the result window

// What the auditor sets in the field display settings.
void setField(db::DatabasePtr db, const QString &target, int kind, const QString &field, const QString &column,
              const QVariant &value)
{
    query::FieldDisplaySettings settings(db, target, kind);
    settings.load();
    const int row = settings.rowOf(field);
    ASSERT_GE(row, 0) << field.toStdString();
    settings.setValue(row, column, value);
}

// What the condition editor stores.
void saveCondition(db::Database &db, const QString &target, int kind, int bh, const QString &field, const QString &op,
                   const QString &value)
{
    db.execute("INSERT INTO zfind3v2 (knamec, klx, bh, andor, kh1, kh2, zdnamec, zdtj, zdtjvalue) "
               "VALUES (?1, ?2, ?3, 'and', '0', '0', ?4, ?5, ?6)",
               {target, kind, bh, field, op, value});
}

struct FrameGuard {
    testkit::ScriptedDialogsGuard dialogs;
    app::Tmhdgworkf frame;
    FrameGuard()
    {
        frame.timer()->stop();
        app::shell().resultFrame = &frame;
        app::state().projectOpen = true;
        app::state().xmmcnd = QStringLiteral("样本公司-2023");
        app::state().cxcs = 0;
        frame.resize(1200, 700);
    }
    ~FrameGuard()
    {
        frame.N10Click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app::shell().resultFrame = nullptr;
        query::Tzfindf2::accountInquiry() = nullptr;
        query::Tzfindf2::voucherOpener() = nullptr;
    }
};

int columnOf(const query::Tzfindf2 &w, const QString &name)
{
    return w.Query1->columnIndex(name);
}

TEST(ResultWindow, ColumnsFootersCaptionsAndFrameCommands)
{
    Sample &s = sample();
    FrameGuard g;
    const QString target = QStringLiteral("凭证库");
    setField(s.db, target, 0, QStringLiteral("摘要"), "showynwide", 12);
    setField(s.db, target, 0, QStringLiteral("凭证编号"), "showynwide", 0);
    saveCondition(*s.db, target, 0, 1, QStringLiteral("科目编码"), QStringLiteral("象"), "1002");

    query::Tzfindf2 *w = query::openResultWindow(s.db, target, 0, 0);
    ASSERT_TRUE(w->message().isEmpty()) << w->message().toStdString();
    const auto want = s.db->rows("SELECT COUNT(*), TOTAL(JFJE), TOTAL(DFJE) FROM PZK WHERE substr(KMBH, 1, 4) = '1002'")
                          .value(0);
    ASSERT_GT(want[0].toInt(), 0);
    EXPECT_EQ(w->Edit1->text(), want[0].toString());
    EXPECT_EQ(w->DBGridEh1->footerText(columnOf(*w, "JFJE")), ui::formatNumber(want[1].toDouble(), "#,##0.00"));
    EXPECT_EQ(w->DBGridEh1->footerText(columnOf(*w, "DFJE")), ui::formatNumber(want[2].toDouble(), "#,##0.00"));
    EXPECT_EQ(w->DBGridEh1->columnFormat(columnOf(*w, "JFJE")), "#,##0.00");
    EXPECT_EQ(w->DBGridEh1->columnWidth(columnOf(*w, "JFJE")), 120);
    EXPECT_EQ(w->DBGridEh1->columnWidth(columnOf(*w, "ZY")), 96);
    EXPECT_EQ(w->DBGridEh1->columnWidth(columnOf(*w, "PZBH")), 80);
    EXPECT_EQ(w->Query1->headerData(columnOf(*w, "ZY"), Qt::Horizontal).toString(), QStringLiteral("摘要"));
    EXPECT_TRUE(w->windowTitle().startsWith(QStringLiteral("样本公司-2023查询-")));
    EXPECT_EQ(app::state().cxcs, 1);

    query::Tzfindf2 *second = query::openResultWindow(s.db, target, 0, 0);
    EXPECT_NE(second->windowTitle(), w->windowTitle());
    ASSERT_EQ(g.frame.windowMenu()->actions().size(), 2);
    EXPECT_EQ(g.frame.windowMenu()->actions()[1]->text(), second->windowTitle());
    EXPECT_EQ(app::state().cxcs, 2);

    // 编辑 commands act on the active result.
    g.frame.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(w->parentWidget()));
    g.frame.N9Click();
    EXPECT_EQ(w->DBGridEh1->selection().kind, ui::DataGrid::Selected::All);
    EXPECT_EQ(second->DBGridEh1->selection().kind, ui::DataGrid::Selected::Nothing);
    g.frame.N5Click();
    const QStringList copied = QGuiApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    EXPECT_GE(copied.size(), want[0].toInt());
    EXPECT_TRUE(copied.join('\n').contains(w->Query1->value(0, columnOf(*w, "ZY")).toString()));

    // 另存中间库 saves the active result, every row of it.
    g.dialogs->answerInput(QStringLiteral("现金流水"));
    g.frame.N6Click();
    const QString saved =
        s.db->scalar("SELECT knamee FROM zfind1v2 WHERE klx = 2 AND knamec = ?1", {QStringLiteral("现金流水")})
            .toString();
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_EQ(s.db->scalar("SELECT COUNT(*) FROM " + saved).toInt(), want[0].toInt());

    g.frame.N10Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(app::state().cxcs, 0);
    EXPECT_TRUE(g.frame.windowMenu()->actions().isEmpty());
    EXPECT_TRUE(g.frame.mdiArea()->subWindowList().isEmpty());
    s.db->exec("DELETE FROM zfind3v2");
}

TEST(ResultWindow, DoubleClickOpensTheVoucherOrTheInquiry)
{
    Sample &s = sample();
    FrameGuard g;
    QString account;
    int voucherRow = -1;
    std::optional<books::VoucherKey> opened;
    query::Tzfindf2::accountInquiry() = [&](const QString &kmbh) { account = kmbh; };
    // As the program opens the voucher view.
    query::Tzfindf2::voucherOpener() = [&](db::DatabasePtr db, const QString &sql, int row,
                                           const db::QueryModel *rows) {
        voucherRow = row;
        opened = books::voucherKeyAt(*rows, row);
    };
    saveCondition(*s.db, QStringLiteral("凭证库"), 0, 1, QStringLiteral("科目编码"), QStringLiteral("象"), "1001");
    query::Tzfindf2 *w = query::openResultWindow(s.db, QStringLiteral("凭证库"), 0, 0);
    w->Query1->fetchAll();
    ASSERT_GT(w->Query1->rowCount(), 3);
    w->DBGridEh1DblClick(1);
    EXPECT_EQ(voucherRow, 1);
    EXPECT_TRUE(account.isEmpty());
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, (books::VoucherKey{w->Query1->value(1, columnOf(*w, "PZRQ")).toString(),
                                          w->Query1->value(1, columnOf(*w, "PZBH")).toString(),
                                          w->Query1->value(1, columnOf(*w, "PZLX")).toString()}));

    const QString ledger = QStringLiteral("分类帐");
    saveCondition(*s.db, ledger, 1, 1, QStringLiteral("科目编号"), QStringLiteral("象"), "1122");
    query::Tzfindf2 *l = query::openResultWindow(s.db, ledger, 1, 0);
    EXPECT_EQ(l->Edit3->text(), "flz");
    ASSERT_GT(l->Query1->rowCount(), 0);
    voucherRow = -1;
    l->DBGridEh1DblClick(0);
    EXPECT_EQ(account, l->Query1->value(0, columnOf(*l, "KMBH")).toString());
    EXPECT_EQ(voucherRow, -1);

    // Neither voucher keys nor the ledger: nothing.
    account.clear();
    query::Tzfindf2 *other = query::openResultWindow(s.db, QStringLiteral("科目库"), 0, 0);
    ASSERT_GT(other->Query1->rowCount(), 0);
    other->DBGridEh1DblClick(0);
    EXPECT_TRUE(account.isEmpty());
    EXPECT_EQ(voucherRow, -1);

    // A sampling row runs nothing until the sampling tool is there; the window says so.
    saveCondition(*s.db, QStringLiteral("凭证库"), 0, 2, QStringLiteral("借方金额"), "PPS", "1000");
    query::Tzfindf2 *sampled = query::openResultWindow(s.db, QStringLiteral("凭证库"), 0, 0);
    EXPECT_EQ(sampled->message(), QStringLiteral("“审计抽样”工具尚未提供"));
    EXPECT_TRUE(g.dialogs->said(QStringLiteral("“审计抽样”工具尚未提供")));
    EXPECT_EQ(sampled->Edit1->text(), "0");
    EXPECT_TRUE(sampled->runSql().isEmpty());
    s.db->exec("DELETE FROM zfind3v2");
}

// The colour of a pixel of the grid as drawn.
QColor pixel(ui::DataGrid *grid, int row, int column, int dx, int dy)
{
    QTableView *view = grid->view();
    view->scrollTo(view->model()->index(row, column));
    QCoreApplication::processEvents();
    const QRect r = view->visualRect(view->model()->index(row, column));
    const QImage image = view->viewport()->grab().toImage();
    return image.pixelColor(dx < 0 ? r.right() + dx : r.left() + dx, dy < 0 ? r.bottom() + dy + 1 : r.top() + dy);
}

void saveShot(QWidget *w, const QString &name)
{
    const QString dir = QStringLiteral(AD_BINARY_DIR) + "/screenshots";
    QDir().mkpath(dir);
    QCoreApplication::processEvents();
    w->grab().save(dir + "/" + name);
}

TEST(ResultWindow, RuleLinesFillsAndVoucherSeparatorsAreDrawn)
{
    Sample &s = sample();
    FrameGuard g;
    const QString target = QStringLiteral("凭证库");
    setField(s.db, target, 0, QStringLiteral("科目编码"), "addline1", "6602");
    setField(s.db, target, 0, QStringLiteral("科目名称"), "textcolor3", QStringLiteral("现金"));
    setField(s.db, target, 0, QStringLiteral("摘要"), "showynwide", 24);
    saveCondition(*s.db, target, 0, 1, QStringLiteral("科目编码"), QStringLiteral("象"), "1001");
    saveCondition(*s.db, target, 0, 2, QStringLiteral("科目编码"), QStringLiteral("象"), "6602");

    query::Tzfindf2 *w = query::openResultWindow(s.db, target, 0, 1);
    ASSERT_TRUE(w->message().isEmpty()) << w->message().toStdString();
    EXPECT_EQ(w->Edit2->text(), "1");
    g.frame.show();
    QCoreApplication::processEvents();
    db::QueryModel *m = w->Query1;
    m->fetchAll();
    const int kmbh = columnOf(*w, "KMBH"), kmmc = columnOf(*w, "KMMC"), pzbh = columnOf(*w, "PZBH");
    const int pzrq = columnOf(*w, "PZRQ"), pzlx = columnOf(*w, "PZLX");
    int lined = -1, plain = -1, filled = -1, sameVoucher = -1, newVoucher = -1;
    auto first = [](int &slot, int r) {
        if (slot < 0)
            slot = r;
    };
    for (int r = 0; r < m->rowCount(); ++r) {
        first(m->value(r, kmbh).toString().contains("6602") ? lined : plain, r);
        if (m->value(r, kmmc).toString().contains(QStringLiteral("现金")))
            first(filled, r);
        if (r > 0) {
            const bool same = m->value(r, pzbh) == m->value(r - 1, pzbh) && m->value(r, pzrq) == m->value(r - 1, pzrq) &&
                              m->value(r, pzlx) == m->value(r - 1, pzlx);
            first(same ? sameVoucher : newVoucher, r);
        }
    }
    ASSERT_GE(lined, 0);
    ASSERT_GE(filled, 0);
    ASSERT_GE(newVoucher, 0);
    ASSERT_GE(sameVoucher, 0);
    w->DBGridEh1->view()->clearSelection();
    w->DBGridEh1->view()->setCurrentIndex({});
    const int zy = columnOf(*w, "ZY");
    EXPECT_EQ(pixel(w->DBGridEh1, lined, zy, 30, -1), QColor(Qt::red));
    if (plain >= 0) {
        EXPECT_NE(pixel(w->DBGridEh1, plain, zy, 30, -1), QColor(Qt::red));
    }
    EXPECT_EQ(pixel(w->DBGridEh1, filled, kmmc, -4, 10), QColor(Qt::yellow));
    EXPECT_NE(pixel(w->DBGridEh1, filled, zy, -4, 10), QColor(Qt::yellow));
    EXPECT_EQ(pixel(w->DBGridEh1, newVoucher, zy, 30, 1), QColor(Qt::blue));
    EXPECT_NE(pixel(w->DBGridEh1, sameVoucher, zy, 30, 1), QColor(Qt::blue));
    // A selected row shows no rule colours.
    w->DBGridEh1->view()->selectRow(filled);
    EXPECT_NE(pixel(w->DBGridEh1, filled, kmmc, -4, 10), QColor(Qt::yellow));
    w->DBGridEh1->view()->clearSelection();
    w->DBGridEh1->view()->scrollToTop();
    saveShot(&g.frame, "query_result_rules_and_voucher_lines.png");
    s.db->exec("DELETE FROM zfind3v2");
    for (const char *c : {"addline1", "textcolor3"})
        s.db->execute(QStringLiteral("UPDATE zfind2v2 SET %1 = NULL WHERE klx = 0").arg(c));
}

} // namespace
