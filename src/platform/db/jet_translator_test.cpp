/*
 * Checks the Jet translator end to end: Jet SQL goes in, real SQLite files are changed or read,
 * and the resulting rows are compared as text. The fixture builds a fresh folder of four small
 * databases for each test, so no case sees what another one wrote. Two tables drive most of the
 * work, one of statements with the rows they must give and one of statements that must be refused
 * with a message naming the construct. Both reach the translator through the free functions of the
 * jet namespace, while results are read back with plain SQLite queries, so the translator does not
 * vouch for itself. Single tests then cover nesting depth, bound parameters and how the system
 * database is found.
 */
#include "platform/db/jet_translator.h"
#include "platform/db/value_text.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ad::db;

namespace {

// A project database, the system database beside it and an earlier project
// of the same client, each small enough to read in a failure message.
const char *kProject = R"(
CREATE TABLE KMK (KMBH TEXT COLLATE NOCASE, KMMC TEXT COLLATE NOCASE, KMFX TEXT, KMLX TEXT);
INSERT INTO KMK VALUES ('1001','库存现金','借','资产'),('1002','银行存款','借','资产'),
  ('100201','工商银行','借','资产'),('2202','应付账款','贷','负债');
CREATE TABLE PZK (PZRQ TEXT, PZBH TEXT, PZLX TEXT, KMBH TEXT, KMMC TEXT, ZY TEXT, JFJE REAL, DFJE REAL,
  ZLSADDDEL0 TEXT);
INSERT INTO PZK VALUES ('20030105','1','','1001',NULL,'收到货款',100,0,'1001'),
  ('20030105','1','','100201',NULL,'支付货款',0,100,'100201'),
  ('20030220','2','','100201',NULL,'收回欠款',50.5,0,'100201'),
  ('20030220','2','','1002',NULL,'收回欠款',50.5,0,'1002'),
  ('20040101','3','','2202',NULL,'下年',1,0,'2202');
CREATE TABLE FLZ (YF TEXT, KMBH TEXT, KMMC TEXT, KMFX TEXT, KMLX TEXT, NCJFYE REAL, NCDFYE REAL,
  JFFSE REAL, DFFSE REAL, JFLJFSE REAL, DFLJFSE REAL, QMJFYE REAL, QMDFYE REAL);
INSERT INTO FLZ (YF,KMBH,JFFSE,DFFSE) VALUES ('200301','1001',100,0),('200301','1002',0,100),
  ('200302','1001',0,0),('200302','1002',50.5,0);
CREATE TABLE KMYELS1 (KMBH TEXT, NCJFYE REAL, NCDFYE REAL);
INSERT INTO KMYELS1 VALUES ('1001',500,0),('1002',NULL,20);
CREATE TABLE FLZLS2 (JFFSE REAL, DFFSE REAL, YF TEXT, KMBH TEXT);
CREATE TABLE MXZ (KMBH TEXT, KMMC TEXT, KMFX TEXT, PZRQ TEXT, ZY TEXT, QMYE REAL, BZ REAL, KMBH1 TEXT,
  KMMC1 TEXT, RQ1 TEXT);
CREATE TABLE pzk2 (kmbh TEXT, pzrq TEXT, pzbh TEXT, pzlx TEXT, jfje REAL, dfje REAL, lx1 TEXT);
INSERT INTO pzk2 VALUES ('1002','20030220','2','',50.5,0,'0'),('1001','20030105','1','',100,0,'0');
CREATE TABLE ZFIND1v2 (BH INTEGER, KNAMEC TEXT COLLATE NOCASE, kLX INTEGER, KNAMEE TEXT, klxname TEXT);
INSERT INTO ZFIND1v2 VALUES (1,'凭证库',0,'pzk','转入库'),(2,'旧表',0,'old','转入库'),(3,'凭证库',2,'x','中间库');
CREATE TABLE zfind2v2 (tzpz INTEGER, klx INTEGER, KBH INTEGER, KNAMEE TEXT, KNAMEC TEXT, ZDBH INTEGER,
  ZDNAMEE TEXT, ZDNAMEC TEXT, ZDLXC TEXT, ZDLXINT INTEGER, showyn TEXT, showynwide TEXT);
INSERT INTO zfind2v2 (klx,KNAMEE,ZDNAMEE,showynwide) VALUES (0,'wlk','kmbh','12');
CREATE TABLE SJK (BH INTEGER, TC TEXT, TE TEXT, JG TEXT, YN TEXT);
INSERT INTO SJK VALUES (1,'凭证库','pzk','正常转换','是'),(2,'科目库','kmk','没有客户库','是');
CREATE TABLE zsjjdk1 (sjjdname TEXT, jdbh INTEGER);
CREATE TABLE zsjk1 (sjjdname TEXT, bookname TEXT, jdbh INTEGER, bookbh INTEGER, onlyone TEXT);
CREATE TABLE zsjk2 (sjjdname TEXT, bookname TEXT, sheetname TEXT, jdbh INTEGER, bookbh INTEGER,
  sheetbh INTEGER, sheetlx TEXT);
CREATE TABLE ZXJK1 (ZLSADDDEL0 TEXT, ZLSADDDEL1 TEXT);
INSERT INTO ZXJK1 VALUES ('1001','库存现金'),('100201','工商银行');
CREATE TABLE SJZDFKTJ (ID INTEGER, KKMC TEXT, ZDZC TEXT, ZDMC TEXT, ZDLX INTEGER, ZDID INTEGER,
  FKMC TEXT, KID INTEGER);
INSERT INTO SJZDFKTJ (ID,KKMC,ZDZC) VALUES (1,'KM','KMMC'),(2,'KM','无');
CREATE TABLE SJZDFK1 (KKMC TEXT, ZDZC TEXT, ZDMC TEXT, ZDLX INTEGER, ZDID INTEGER, KID INTEGER);
INSERT INTO SJZDFK1 VALUES ('KM','KMMC','ZLSADDDEL1',1,1,1);
CREATE TABLE N (a INTEGER, b REAL, t TEXT, s TEXT);
INSERT INTO N VALUES (1, 2.5, '12', 'ab');
)";

// zsjk1 and zsjk2 also exist in the project database, but there without the mbmc column, so a
// query that filters on mbmc fails if it is resolved to the wrong file. Several rows are here to
// be left out: the '其他' row and the T2 row belong to another mbmc, the SJMB row 'X' has a NULL
// XZBH, and the NULL bookname in zsjk2temp must join with nothing. Changing a row shifts the
// expected text of several cases, and the count of 4 in sjxmk is checked too.
const char *kSystem = R"(
CREATE TABLE sjxmk (xmmc TEXT COLLATE NOCASE, nd TEXT);
INSERT INTO sjxmk VALUES ('甲公司','200301200312'),('甲公司','200101200112'),('乙公司','200201200212'),
  ('甲公司','200201200212');
CREATE TABLE zsjk1 (mbmc TEXT, sjjdname TEXT, bookname TEXT, jdbh INTEGER, bookbh INTEGER, onlyone TEXT);
INSERT INTO zsjk1 VALUES ('标准','计划',NULL,1,0,NULL),('标准','实施',NULL,2,0,NULL),
  ('标准','计划','业务约定书',1,1,'2'),('标准','实施','货币资金',2,1,'1'),('其他','计划',NULL,9,0,NULL);
CREATE TABLE zsjk2 (mbmc TEXT, sjjdname TEXT, bookname TEXT, sheetname TEXT, jdbh INTEGER, bookbh INTEGER,
  sheetbh INTEGER, sheetlx TEXT);
INSERT INTO zsjk2 VALUES ('标准','实施','货币资金','现金盘点表',2,1,1,'4'),('标准','实施','货币资金','银行询证函',2,1,2,'3');
CREATE TABLE zsjk2temp (sjjdname TEXT, bookname TEXT, sheetname TEXT);
INSERT INTO zsjk2temp VALUES ('实施','货币资金','银行询证函'),('计划',NULL,NULL);
CREATE TABLE SJMB (MBMC TEXT, XKBH INTEGER, XKMC TEXT, XKZC TEXT, XZBH INTEGER, XZMC TEXT, XZZC TEXT,
  XZLZ TEXT, XZLX INTEGER, XZBS TEXT);
INSERT INTO SJMB VALUES ('T1',1,'pzk','凭证库',1,'PZRQ','日期','字符',1,'基本'),
  ('T1',1,'pzk','凭证库',2,'ZY','摘要','字符',1,'是'),('T1',1,'pzk','凭证库',NULL,'X','无号','字符',1,'否'),
  ('T2',1,'pzk','凭证库',9,'Y','他模板','字符',1,'否');
)";

// FLZ exists in the project as well, but there QMJFYE starts out NULL and YF is in 2003. The sum
// 300 + 40 = 340 expected by select_from_another_project can therefore only come from this file.
const char *kEarlier = R"(
CREATE TABLE FLZ (YF TEXT, KMBH TEXT, QMJFYE REAL);
INSERT INTO FLZ VALUES ('200212','1001',300),('200212','1002',40);
)";

// Flattens a result into one string, cells joined by '|' and rows by a line break, so that a whole
// result is compared and printed at once. A NULL shows as an empty cell, as in the expected
// "1002|", and so cannot be told from empty text. No rows at all give an empty string.
QString table(const QVector<QVariantList> &rows)
{
    QStringList lines;
    for (const QVariantList &r : rows) {
        QStringList cells;
        for (const QVariant &v : r)
            cells << plainText(v);
        lines << cells.join('|');
    }
    return lines.join('\n');
}

// Both parameterised suites derive from this, so the databases are built anew for each table entry
// and a case may drop, fill or alter tables freely.
class JetFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion in SetUp makes GoogleTest skip the test body, so nothing runs against
        // a folder that was not created.
        ASSERT_TRUE(dir.isValid());
        // Keeps its trailing slash because file names are appended to it directly, here and in the
        // tests.
        data = dir.path() + "/DATA/";
        QDir().mkpath(data);
        // The file name without .db is the project key that statements use as a qualifier, as in
        // 甲公司200201200212.FLZ. Renaming a file means changing the statements that name it.
        make(data + "甲公司200301200312.db", kProject);
        make(data + "mhsys.db", kSystem);
        make(data + "甲公司200201200212.db", kEarlier);
        // Statements call this file 'other.mdb' and the translator maps that to other.db. It holds
        // only the table keep, so a T3 found here can only have been made by the SELECT INTO case.
        make(data + "other.db", "CREATE TABLE keep (x INTEGER);");
        // Opened by its full path in DATA/. With an empty Context the translator looks beside this
        // file for the others, which is how the tests reach them without any configuration.
        db = Database::open(data + "甲公司200301200312.db");
    }

    // Creates a database and fills it from one script. The connection is local, so it is released
    // on return and the tests open the finished file on their own.
    static void make(const QString &path, const char *sql)
    {
        auto d = Database::open(path, Database::Mode::Create);
        d->exec("PRAGMA synchronous=OFF;BEGIN;" + QString::fromUtf8(sql) + ";COMMIT;");
    }

    // Must stay declared before db: members are destroyed in reverse order, so the connection goes
    // first and the folder is deleted afterwards, when its files are no longer held open.
    QTemporaryDir dir;
    QString data;
    DatabasePtr db;
};

// Holds bare pointers, and the copies GoogleTest makes of a case copy only those. Whatever they
// point to must live as long as the program, such as a literal or a string at namespace scope.
struct Case {
    // Becomes part of the test's name, so it must be unique and consist of letters, digits and
    // underscores.
    const char *name;
    const char *jet;     // statement(s) run through the translator, ';'-separated
    const char *check;   // SQLite query giving the rows to compare; empty: the last statement's rows
    // Written the way table() prints: "1001|100\n100201|0" is two rows of two cells.
    const char *expected;
    // Counts only when check is not empty, because the empty check is tested first.
    const char *checkFile = nullptr;  // run the check on this file of DATA/ instead
};

// Nesting as deep as the database's own parser takes translates and runs in
// any build (a sanitizer's stack frames are larger); deeper, up to the
// translator's bound, the database refuses it in Chinese.
std::string signs(int n)
{
    std::string s = "SELECT ";
    // The space after each minus matters: two minus signs side by side would start an SQL comment
    // and swallow the rest. An even n gives 1 and an odd n gives -1, so the 44 signs of
    // deepest_signs yield the expected "1".
    for (int i = 0; i < n; ++i)
        s += "- ";
    return s + "1";
}
std::string brackets(int n)
{
    return "SELECT " + std::string(n, '(') + "1" + std::string(n, ')');
}
// Has to stand above kCases, which stores the c_str() of both strings. Within one source file,
// objects at namespace scope are initialised in the order they are written.
const std::string kDeepestBrackets = brackets(60), kDeepestSigns = signs(44);
// 150 brackets stay under the translator's own limit of 200 levels, the one kFailures tests with
// 300, so the refusal expected here is a different one with a different message.
const std::string kTooDeepForTheDatabase[] = {brackets(150), signs(200)};

const Case kCases[] = {
    {"deepest_brackets", kDeepestBrackets.c_str(), "", "1"},
    {"deepest_signs", kDeepestSigns.c_str(), "", "1"},
    // functions on Chinese text, 1-based, counting characters
    {"left_mid_right_len_instr", "SELECT LEFT(KMMC,2), MID(KMMC,2,2), MID(KMMC,3), RIGHT(KMMC,1), LEN(KMMC), "
                                 "INSTR(KMMC,'存'), INSTR(3,'abcABC','C'), INSTR(KMMC,'无') FROM KMK WHERE KMBH='1001'",
     "", "库存|存现|现金|金|4|2|3|0"},
    {"string_plus_on_text_columns", "SELECT s+t, t+s, a+b, t+a, s & a, a & b & s, s+NULL, 'x'+CSTR(a) FROM N", "",
     "ab12|12ab|3.5|13|ab1|12.5ab||x1"},
    {"plus_on_expressions_decides_by_type", "SELECT LEFT(s,1)+MID(t,2), LEN(s)+LEN(t), (s)+(t), IIF(a=1,s,t)+'z' FROM N",
     "", "a2|4|ab12|abz"},
    {"jet_division_is_never_integer", "SELECT 7/2, 7\\2, 7 MOD 3, 2^3 FROM N", "", "3.5|3|1|8"},
    {"like_star_and_question_on_chinese",
     "SELECT ZY FROM PZK WHERE ZY LIKE '收*' AND PZRQ LIKE '2003?\?\?\?' ORDER BY PZRQ, ZY", "", "收到货款\n收回欠款\n收回欠款"},
    {"like_hash_class_and_negation", "SELECT KMBH FROM KMK WHERE KMBH LIKE '####' AND KMBH LIKE '[!2]*' ORDER BY KMBH",
     "", "1001\n1002"},
    {"like_question_counts_characters", "SELECT KMMC FROM KMK WHERE KMMC LIKE '?\?存款' OR KMMC LIKE '*银?'", "",
     "银行存款\n工商银行"},
    {"like_percent_is_literal", "SELECT COUNT(*) FROM KMK WHERE KMMC LIKE '%'", "", "0"},
    {"like_pattern_from_expression", "SELECT COUNT(*) FROM KMK WHERE KMMC LIKE '*' & '存' & '*'", "", "2"},
    {"date_literals", "SELECT #1/5/2003#, #2003-02-01#, #12/31/2003 14:05#", "",
     "2003-01-05|2003-02-01|2003-12-31 14:05:00"},
    {"top_n", "SELECT TOP 2 KMBH FROM KMK ORDER BY KMBH DESC", "", "2202\n100201"},
    {"top_n_in_subquery", "SELECT COUNT(*) FROM KMK WHERE KMBH IN (SELECT TOP 1 KMBH FROM KMK ORDER BY KMBH)", "",
     "1"},
    {"distinctrow_and_booleans", "SELECT DISTINCTROW KMBH, True, False FROM KMK WHERE KMBH='1001'", "",
     "1001|-1|0"},
    {"bracketed_names", "SELECT [KMMC] FROM [KMK] WHERE [KMK].[KMBH]='1002'", "", "银行存款"},
    {"double_quoted_text_is_a_literal", "SELECT KMMC FROM KMK WHERE KMBH=\"2202\"", "", "应付账款"},
    {"names_compare_without_case", "SELECT COUNT(*) FROM zfind1v2 WHERE knamec='凭证库' AND KLX=0", "", "1"},
    {"bound_named_parameters", "select xmmc+nd as a from sjxmk in 'mhsys.mdb' where xmmc = '甲公司' and nd < '200301200312' order by nd", "",
     "甲公司200101200112\n甲公司200201200212"},

    // SELECT INTO, IN, other databases
    {"select_into", "SELECT KMBH, KMMC INTO T2 FROM KMK WHERE KMBH LIKE '100*'", "SELECT * FROM T2 ORDER BY KMBH",
     "1001|库存现金\n1002|银行存款\n100201|工商银行"},
    {"select_into_text_compares_without_case", "SELECT KNAMEE, BH, BH*2 AS B2 INTO T5 FROM ZFIND1v2 WHERE BH=1",
     "SELECT COUNT(*), (SELECT group_concat(type, ',') FROM pragma_table_info('T5')) FROM T5 WHERE KNAMEE='PZK'",
     "1|TEXT,INTEGER,"},
    {"expression_columns_get_jet_names", "SELECT KMBH & '', LEFT(KMMC,1) AS L, KMK.KMMC, COUNT(*) INTO T6 FROM KMK "
                                         "GROUP BY KMBH, KMMC",
     "SELECT group_concat(name, ',') FROM pragma_table_info('T6')", "Expr1000,L,KMMC,Expr1001"},
    {"select_into_in_another_file", "SELECT KMBH, JFJE INTO T3 IN 'other.mdb' FROM PZK WHERE PZBH='1'",
     "SELECT * FROM T3 ORDER BY KMBH", "1001|100\n100201|0", "other.db"},
    {"insert_into_in_another_file", "INSERT INTO keep IN 'other.mdb' (x) SELECT COUNT(*) FROM KMK",
     "SELECT x FROM keep", "4", "other.db"},
    {"select_from_another_project", "SELECT SUM(QMJFYE) FROM 甲公司200201200212.FLZ WHERE YF='200212'", "", "340"},

    // multi-table UPDATE and DELETE
    {"update_inner_join", "UPDATE FLZ INNER JOIN KMK ON FLZ.KMBH = KMK.KMBH SET FLZ.KMMC = KMK.KMMC WHERE FLZ.YF='200301'",
     "SELECT YF, KMBH, KMMC FROM FLZ ORDER BY YF, KMBH",
     "200301|1001|库存现金\n200301|1002|银行存款\n200302|1001|\n200302|1002|"},
    {"update_comma_join_target_first", " UPDATE  FLZ,KMYELS1    SET FLZ.NCJFYE=KMYELS1.NCJFYE WHERE FLZ.KMBH=KMYELS1.KMBH and "
                                       "KMYELS1.NCJFYE IS NOT NULL and flz.yf='200301'",
     "SELECT YF, KMBH, NCJFYE FROM FLZ ORDER BY YF, KMBH", "200301|1001|500\n200301|1002|\n200302|1001|\n200302|1002|"},
    {"update_comma_join_target_second", " UPDATE KMK,FLZ  SET FLZ.KMLX=KMK.KMLX , FLZ.KMFX=KMK.KMFX , FLZ.KMmc=KMK.KMmc "
                                        "where    FLZ.KMBH=KMK.KMBH",
     "SELECT DISTINCT KMBH, KMMC, KMFX, KMLX FROM FLZ ORDER BY KMBH", "1001|库存现金|借|资产\n1002|银行存款|借|资产"},
    {"update_parenthesised_joins", "UPDATE (FLZ INNER JOIN KMK ON FLZ.KMBH=KMK.KMBH) INNER JOIN KMYELS1 ON "
                                   "KMYELS1.KMBH=KMK.KMBH SET FLZ.NCDFYE=KMYELS1.NCDFYE, FLZ.KMFX=KMK.KMFX",
     "SELECT DISTINCT KMBH, NCDFYE, KMFX FROM FLZ ORDER BY KMBH", "1001|0|借\n1002|20|借"},
    {"update_lookup_with_unqualified_target", "UPDATE PZK, ZXJK1 SET KMMC= + ZXJK1.ZLSADDDEL1 where 1=1 and "
                                              "PZK.ZLSADDDEL0 = ZXJK1.ZLSADDDEL0",
     "SELECT KMBH, KMMC FROM PZK ORDER BY KMBH, PZRQ",
     "1001|库存现金\n1002|\n100201|工商银行\n100201|工商银行\n2202|"},
    {"update_text_plus_cstr", " UPDATE SJZDFKTJ,SJZDFK1  SET   SJZDFKTJ.ZDMC=SJZDFK1.ZDMC  ,SJZDFKTJ.ZDLX=SJZDFK1.ZDLX "
                              "  ,SJZDFKTJ.FKMC='ZXJK'+CSTR(SJZDFK1.KID)  ,SJZDFKTJ.KID=SJZDFK1.KID WHERE "
                              "SJZDFKTJ.ZDZC=SJZDFK1.ZDZC and  SJZDFKTJ.KKMC=SJZDFK1.KKMC and  SJZDFK1.KID IS NOT NULL",
     "SELECT ID, ZDMC, ZDLX, FKMC, KID FROM SJZDFKTJ ORDER BY ID", "1|ZLSADDDEL1|1|ZXJK1|1\n2||||"},
    {"update_self_join_runs_in_table_order",
     "CREATE TABLE zdlzsum (zauto COUNTER, jfje DOUBLE, dfje DOUBLE, ye DOUBLE);"
     "INSERT INTO zdlzsum (jfje, dfje, ye) SELECT TOP 1 100, 0, 100 FROM N;"
     "INSERT INTO zdlzsum (jfje, dfje, ye) SELECT 10, 0, 0 FROM N;"
     "INSERT INTO zdlzsum (jfje, dfje, ye) SELECT 0, 30, 0 FROM N;"
     "INSERT INTO zdlzsum (jfje, dfje, ye) SELECT 5, 0, 0 FROM N;"
     "UPDATE zdlzsum a, zdlzsum b SET b.ye = a.ye + b.jfje - b.dfje WHERE b.zauto = a.zauto + 1",
     "SELECT zauto, ye FROM zdlzsum ORDER BY zauto", "1|100\n2|110\n3|80\n4|85"},
    {"update_parent_lines_marked", " update pzk,pzk2 set pzk2.lx1='1' where pzk2.kmbh=left(pzk.kmbh,4) and "
                                   "len(pzk2.kmbh)<len(pzk.kmbh) and pzk.pzrq=pzk2.pzrq and pzk.jfje=pzk2.jfje and "
                                   "pzk.dfje=pzk2.dfje",
     "SELECT kmbh, lx1 FROM pzk2 ORDER BY kmbh", "1001|0\n1002|1"},
    {"delete_star_from_join", " DELETE ZFIND1v2.* from ZFIND1v2,SJK  where ZFIND1v2.kLX=0 AND zfind1v2.KNAMEC in ( "
                              "select TC from SJK )",
     "SELECT BH FROM ZFIND1v2 ORDER BY BH", "2\n3"},
    {"delete_star_single_table", "DELETE * FROM KMK WHERE KMBH LIKE '1*'", "SELECT KMBH FROM KMK", "2202"},

    // statements the program runs, as written
    {"ledger_monthly_sums", "INSERT INTO FLZLS2 (JFFSE,DFFSE,YF,KMBH ) SELECT   SUM(JFJE),SUM(DFJE),LEFT(PZRQ,6),KMBH  "
                            "FROM PZK where KMBH  IS NOT NULL and PZRQ between '20030101' and '20031231' GROUP BY "
                            "LEFT(PZRQ,6),KMBH;"
                            "INSERT INTO FLZ (JFFSE,DFFSE,YF,KMBH ) SELECT   SUM(JFFSE),SUM(DFFSE),YF,LEFT(KMBH,4) FROM "
                            "FLZLS2 where KMBH  IS NOT NULL AND   KMBH  LIKE '?\?\?\?*' GROUP BY YF,LEFT(KMBH,4)",
     "SELECT YF, KMBH, JFFSE, DFFSE FROM FLZ WHERE rowid > 4 ORDER BY YF, KMBH",
     "200301|1001|100|0\n200301|1002|0|100\n200302|1002|101|0"},
    {"ledger_opening_rows_join_text", " insert into MXZ(KMBH,KMMC,KMFX,PZRQ,ZY,QMYE,BZ,KMBH1,KMMC1,RQ1)  select "
                                      "KMBH,KMMC,'借',YF+'00','  年初余额',NCjfYE,0,KMBH,KMMC,YF  from FLZ  where "
                                      "YF='200301' and KMBH='1001'",
     "SELECT KMBH, KMFX, PZRQ, ZY, BZ, RQ1 FROM MXZ", "1001|借|20030100|  年初余额|0|200301"},
    {"ledger_closing_balances",
     "DELETE FROM FLZLS2;"
     "INSERT INTO FLZLS2 (JFFSE,DFFSE,KMBH,YF ) SELECT   SUM(JFFSE),SUM(DFFSE)  ,KMBH,'200302' FROM FLZ where  KMBH  "
     "IS NOT NULL AND   YF<='200302' GROUP BY KMBH;"
     " delete from FLZLS2 where  (JFFSE=0 or JFFSE IS NULL) And ( DFFSE=0 or DFFSE IS NULL) ;"
     " update FLZ,FLZLS2 set FLZ.JFLJFSE=FLZLS2.JFFSE  ,  FLZ.DFLJFSE=FLZLS2.DFFSE  WHERE  FLZ.YF=FLZLS2.YF AND "
     "FLZ.KMBH=FLZLS2.KMBH AND FLZ.yf='200302';"
     " UPDATE FLZ  SET jfljfse=0 where    jfljfse is null; UPDATE FLZ  SET dfljfse=0 where    dfljfse is null;"
     " UPDATE FLZ  SET ncjfye=0 where    ncjfye is null; UPDATE FLZ  SET ncdfye=0 where    ncdfye is null;"
     "update FLZ set qmjfye=ncjfye-ncdfye+jfljfse-dfljfse;"
     "update FLZ set qmdfye=-qmjfye where qmjfye<0; update FLZ set qmjfye=0 where qmjfye<0;"
     "update FLZ set kmfx='借' where qmjfye>0; update FLZ set kmfx='贷' where qmdfye>0",
     "SELECT YF, KMBH, JFLJFSE, DFLJFSE, QMJFYE, QMDFYE, KMFX FROM FLZ ORDER BY YF, KMBH",
     "200301|1001|0|0|0||\n200301|1002|0|0|0||\n200302|1001|100|0|100||借\n200302|1002|50.5|100|0|49.5|贷"},
    {"opening_codes_trimmed_and_summed_by_level",
     " update KMYELS1 set KMBH=LTRIM(RTRIM(' ' + KMBH + ' '));"
     "INSERT INTO FLZLS2 (JFFSE,DFFSE,KMBH,YF) SELECT  SUM(NCJFYE),SUM(NCDFYE),LEFT(KMBH,2),'级' FROM KMYELS1 where "
     "KMBH  IS NOT NULL AND   KMBH  LIKE '?\?*' GROUP BY LEFT(KMBH,2)",
     "SELECT KMBH, JFFSE, DFFSE FROM FLZLS2", "10|500|20"},
    {"books_of_a_selection",
     " insert into zsjk1  (sjjdname,bookname,jdbh,bookbh,onlyone) select  zsjk1.sjjdname,zsjk1.bookname,   "
     "zsjk1.jdbh,zsjk1.bookbh,zsjk1.onlyone    from [mhsys].zsjk1,[mhsys].zsjk2temp  where     zsjk1.mbmc='标准'   "
     "and len(zsjk1.bookname)>0  and zsjk1.sjjdname=zsjk2temp.sjjdname  and zsjk1.bookname=zsjk2temp.bookname",
     "SELECT sjjdname, bookname, bookbh, onlyone FROM zsjk1", "实施|货币资金|1|1"},
    {"paper_index_from_system_database",
     " insert into zsjjdk1  (sjjdname,jdbh) select  sjjdname,jdbh from [mhsys].zsjk1  where     mbmc='标准'   and "
     "bookname is null  and sjjdname in (select sjjdname from  [mhsys].zsjk2temp);"
     " insert into zsjk2  (sjjdname,bookname,sheetname,jdbh,bookbh,sheetbh,sheetlx) select "
     "zsjk2.sjjdname,zsjk2.bookname,zsjk2.sheetname,zsjk2.jdbh,zsjk2.bookbh,zsjk2.sheetbh,zsjk2.sheetlx from "
     "[mhsys].zsjk2  ,[mhsys].zsjk2temp   where     zsjk2.mbmc='标准'  and zsjk2.sjjdname=zsjk2temp.sjjdname  and "
     "zsjk2.bookname=zsjk2temp.bookname  and zsjk2.sheetname=zsjk2temp.sheetname",
     "SELECT sjjdname, jdbh, NULL FROM zsjjdk1 UNION ALL SELECT sheetname, sheetbh, sheetlx FROM zsjk2",
     "计划|1|\n实施|2|\n银行询证函|2|3"},
    {"in_mhsys_mdb_clause", " insert into zsjk1  (sjjdname,bookname,jdbh,bookbh,onlyone) select  "
                            "sjjdname,bookname,jdbh,bookbh,onlyone from zsjk1 in mhsys.mdb   where     mbmc='标准'   "
                            "and len(bookname)>0",
     "SELECT sjjdname, bookname, onlyone FROM zsjk1 ORDER BY jdbh", "计划|业务约定书|2\n实施|货币资金|1"},
    {"query_dictionary_registration",
     " insert into ZFIND1v2(BH,KNAMEC,kLX,KNAMEE,klxname) select BH,TC,0,TE,'转入库' from SJK  where "
     "(JG='正在转换'  or JG='正常转换'  or JG='准备转换' or JG='正常对应') and YN='是';"
     " insert into zfind2v2 (tzpz,klx,KBH,KNAMEE,KNAMEC,ZDBH,ZDNAMEE, ZDNAMEC,ZDLXC,ZDLXINT,showyn) select "
     "xzbh,0,XKBH,XKMC,XKZC,XZBH,  XZMC,XZZC,XZLZ,XZLX,XZBS from MHSYS.SJMB  WHERE XKZC IN(SELECT KNAMEC FROM "
     "ZFIND1v2  where klx=0)  AND  MBMC='T1' AND  XZBH is not null ;"
     " update  zfind2v2 set showyn='不是' where klx=0 and  showyn='是';"
     " update  zfind2v2 set showyn='是' where klx=0 and  showyn='基本'",
     "SELECT tzpz, ZDNAMEE, showyn FROM zfind2v2 WHERE tzpz IS NOT NULL ORDER BY tzpz", "1|PZRQ|是\n2|ZY|不是"},
    {"column_width_lookups", " select  showynwide from  zfind2v2 where knamee='wlk' and zdnamee='kmbh' and klx=0", "",
     "12"},
    {"longest_text", " select  max(len(ZY))  from  PZK", "", "4"},

    // definitions
    {"create_table_jet_types",
     "CREATE TABLE JT (A TEXT(20), B MEMO, C DOUBLE, D SINGLE, E LONG, F INTEGER, G SHORT, H CURRENCY, "
     "I DATETIME, J BIT, K COUNTER, L CHAR(4) NOT NULL, M TEXT)",
     "SELECT name, type, pk FROM pragma_table_info('JT')",
     "A|TEXT|0\nB|TEXT|0\nC|REAL|0\nD|REAL|0\nE|INTEGER|0\nF|INTEGER|0\nG|INTEGER|0\nH|REAL|0\nI|DATETIME|0\n"
     "J|INTEGER|0\nK|INTEGER|1\nL|TEXT|0\nM|TEXT|0"},
    {"alter_table_add_columns", "ALTER TABLE KMK ADD COLUMN a15 DOUBLE; ALTER TABLE KMK ADD ZZ TEXT(10), YY LONG",
     "SELECT name, type FROM pragma_table_info('KMK') WHERE cid >= 4", "a15|REAL\nZZ|TEXT\nYY|INTEGER"},
    {"create_index", " creatE index  ZXJK1ZLSADDDEL0 ON  ZXJK1(ZLSADDDEL0) WITH IGNORE NULL",
     "SELECT name FROM sqlite_master WHERE type='index'", "ZXJK1ZLSADDDEL0"},
};

class JetCases : public JetFixture, public ::testing::WithParamInterface<Case> {};

// Runs the statements of a case one after another on the same connection, then compares either the
// last SELECT's rows or those of the check query.
TEST_P(JetCases, GivesTheRowsOfTheOriginal)
{
    const Case &c = GetParam();
    // Left empty on purpose: both folders then follow from the file of db, the same as in a call
    // that passes no context.
    jet::Context ctx;
    QVector<QVariantList> last;
    for (const QString &s : jet::Translator::splitStatements(QString::fromUtf8(c.jet))) {
        // Translated inside the loop, once the statements before it have run, because the
        // translator consults declared column types and a case may create a table first and use it
        // next. This translation only shows whether rows come back and what SQL results; the calls
        // below start again from the Jet text.
        jet::Translation t = jet::Translator(db.get(), ctx).translate(s);
        SCOPED_TRACE(t.statements.join("\n").toStdString());
        // A later SELECT replaces the rows of an earlier one, while other statements leave them
        // alone.
        if (t.returnsRows)
            last = jet::rows(*db, s);
        else
            jet::exec(*db, s);
    }
    QString actual;
    if (QString(c.check).isEmpty()) {
        actual = table(last);
    } else if (c.checkFile) {
        // Reads through a second connection, which sees only what has been committed. The case
        // thus also proves that a write to an attached file was finished and not left in an open
        // transaction.
        auto other = Database::open(data + c.checkFile);
        actual = table(other->rows(QString::fromUtf8(c.check)));
    } else {
        actual = table(db->rows(QString::fromUtf8(c.check)));
    }
    // Both sides are UTF-8 std::strings, so a failure prints the Chinese text and the row breaks
    // in readable form.
    EXPECT_EQ(actual.toStdString(), std::string(c.expected));
}

// Uses the case name in place of an index, so a single case can be picked with a test filter and
// keeps its name when the table is reordered.
INSTANTIATE_TEST_SUITE_P(Statements, JetCases, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct Failure {
    const char *jet;
    const char *construct;  // the message must name it
};

// Shares the fixture but is a suite of its own, since its parameter type differs and each of its
// statements must throw.
class JetFailures : public JetFixture, public ::testing::WithParamInterface<Failure> {};

// Expects three things of a refusal: the message names the construct, the error carries the Jet
// statement, and KMK is as it was.
TEST_P(JetFailures, NameTheConstructAndRunNothing)
{
    const Failure &f = GetParam();
    // KMK is the table named by the UPDATE, DELETE and ALTER cases, so a statement that ran in
    // part would show here. SELECT * would also reveal an added column.
    const QString before = table(db->rows("SELECT * FROM KMK"));
    try {
        jet::exec(*db, QString::fromUtf8(f.jet));
        // Reached only if nothing was thrown. FAIL records a fatal failure and returns from the
        // test, so the handler below does not come into play.
        FAIL() << "no error for " << f.jet;
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(f.construct))) << e.message().toStdString();
        // The error must carry the Jet text exactly as passed in, not the SQLite text made from
        // it, so that a caller can show the statement it wrote.
        EXPECT_EQ(e.statement(), QString::fromUtf8(f.jet));
    }
    EXPECT_EQ(table(db->rows("SELECT * FROM KMK")), before);
}

// 300 levels exceed the limit of 200 in the expected message. Being an UPDATE, it also lets the
// comparison of KMK mean something. It stands at namespace scope because kFailures keeps only a
// pointer to its text.
const std::string kDeepBrackets = "UPDATE KMK SET KMMC = " + std::string(300, '(') + "'a'" + std::string(300, ')');

// The second text is a fragment that must occur somewhere in the message, not the whole message.
// No file is made for 丙公司200301200312, so that qualifier leads nowhere, and #13/45/2003# is no
// date whichever number is taken as the month.
const Failure kFailures[] = {
    {kDeepBrackets.c_str(), "括号嵌套超过 200 层"},
    {"TRANSFORM SUM(JFJE) SELECT KMBH FROM PZK GROUP BY KMBH PIVOT PZBH", "TRANSFORM"},
    {"UPDATE KMK SET KMMC = DATEADD('d', 1, KMMC)", "DATEADD"},
    {"SELECT TOP 10 PERCENT * FROM KMK", "PERCENT"},
    {"UPDATE KMK LEFT JOIN FLZ ON KMK.KMBH = FLZ.KMBH SET KMK.KMMC = FLZ.KMMC", "LEFT JOIN"},
    {"ALTER TABLE KMK ALTER COLUMN KMMC TEXT(50)", "ALTER COLUMN"},
    {"CREATE TABLE X (A HYPERLINK)", "HYPERLINK"},
    {"SELECT * FROM KMK IN '' [dBASE III;DATABASE=C:\\DATA]", "外部数据源"},
    {"SELECT * FROM 丙公司200301200312.FLZ", "丙公司200301200312"},
    {"DELETE FROM KMK WHERE KMMC = 'a", "未结束的字符串"},
    {"SELECT * FROM KMK WHERE KMBH = #13/45/2003#", "#13/45/2003#"},
};

// Without a name function the tests are numbered by position, so inserting an entry in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Constructs, JetFailures, ::testing::ValuesIn(kFailures));

// Nesting the translator takes but the database's parser does not: refused
// in Chinese.
TEST_F(JetFixture, NestingDeeperThanTheDatabaseParsesIsRefusedInChinese)
{
    // Both texts run on one connection, so the first refusal must also leave the database usable
    // for the second.
    for (const std::string &sql : kTooDeepForTheDatabase) {
        try {
            jet::exec(*db, QString::fromStdString(sql));
            // Records the failure without leaving the test, unlike FAIL, so the second text is
            // still tried.
            ADD_FAILURE() << "no error";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("语句嵌套过深"))) << e.message().toStdString();
        }
    }
}

// Opens the system database directly, so sjxmk needs no qualifier, and passes the values as a list
// that fills the named parameters in order.
TEST_F(JetFixture, ParametersStayBoundAndNeverPasted)
{
    // Pasted between quotes, this would turn the condition into xmmc = '甲公司' OR '1'='1' AND nd <
    // …, which all 4 rows of sjxmk satisfy. Bound as a value it is just a name that no row has, so
    // the result must be empty.
    const QString hostile = "甲公司' OR '1'='1";
    auto sys = Database::open(data + "mhsys.db");
    auto r = jet::rows(*sys, "select xmmc+nd as a from sjxmk where xmmc = :a1 and nd < :a2 order by nd",
                       {hostile, "200301200312"});
    EXPECT_TRUE(r.isEmpty());
    // The same statement with a real name shows that the empty result above came from the value
    // and not from the query. Of the three 甲公司 rows, 200301200312 drops out because it is not less
    // than itself.
    r = jet::rows(*sys, "select xmmc+nd as a from sjxmk where xmmc = :a1 and nd < :a2 order by nd",
                  {"甲公司", "200301200312"});
    EXPECT_EQ(table(r), "甲公司200101200112\n甲公司200201200212");
    // unknown operand types decide + when the row is read
    r = jet::rows(*sys, "SELECT ? + ?, ? + ?", {"a", "b", 1, 2});
    // One statement holds both meanings of +: "a" and "b" are joined to "ab", while 1 and 2 are
    // added to 3. Nothing in the SQL text tells them apart, so the choice has to come from the
    // bound values.
    EXPECT_EQ(table(r), "ab|3");
}

TEST_F(JetFixture, SystemDatabaseIsFoundByPathNotByCurrentFolder)
{
    // The current folder belongs to the whole process, so it is remembered here and put back for
    // the tests that run afterwards.
    const QString old = QDir::currentPath();
    // Moves away from DATA/, so a lookup relative to the current folder would not find mhsys.db.
    QDir::setCurrent(QDir::tempPath());
    // The odd letter case is deliberate: the qualifier has to match mhsys without regard to case.
    auto v = jet::scalar(*db, "SELECT COUNT(*) FROM MHsys.sjxmk");
    QDir::setCurrent(old);
    EXPECT_EQ(v.toInt(), 4);
    // on the system database itself the qualifier names the same file
    auto sys = Database::open(data + "mhsys.db");
    // Here the qualified database is the one already open as the main file, so the name must
    // resolve even though the project database is not involved. The count equals the one read
    // through the project connection.
    EXPECT_EQ(jet::scalar(*sys, "SELECT COUNT(*) FROM [mhsys].sjxmk").toInt(), 4);
}

} // namespace
