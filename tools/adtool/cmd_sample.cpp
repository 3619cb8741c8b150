/*
 * Draws audit samples from a saved query object, and sets of distinct random numbers or dates. The
 * sample command checks its options, settles one sampling condition, places it among the target's
 * saved conditions, and lets the query builder draw while building the SQL; the figures are then
 * read from the sampling engine's report. Seed and report are state shared with that engine, so
 * the seed is set before the build and the report read after it. A transaction encloses the
 * changes to the conditions. The random command needs no condition and passes its range straight
 * to query::drawRandomize.
 */
#include "command.h"

#include "app/app_state.h"
#include "platform/db/jet_translator.h"
#include "query/query_engine.h"
#include "query/sampling.h"
#include "query/sampling_dialogs.h"

#include <QDate>
#include <algorithm>

namespace {

using namespace ad;

// A null text means the option was not given and yields nullopt, leaving the choice of seed to the
// caller. An empty value is not null, so it reaches toUInt and is refused like any other text that
// is not a number, as are negative numbers and those above 4294967295.
std::optional<quint32> seedOption(QStringList &args)
{
    const QString text = adtool::takeOption(args, "--seed");
    if (text.isNull())
        return std::nullopt;
    bool ok = false;
    const quint32 seed = text.toUInt(&ok);
    if (!ok)
        throw adtool::UsageError{QStringLiteral("--seed 应为0到4294967295的整数：") + text};
    return seed;
}

// Takes the option out of args and refuses both a missing and an empty value, so callers can use
// the result without testing it.
QString required(QStringList &args, const QString &name)
{
    const QString v = adtool::takeOption(args, name);
    if (v.isEmpty())
        throw adtool::UsageError{QStringLiteral("需要 ") + name};
    return v;
}

} // namespace

AD_COMMAND("sample",
           "--project 项目 --method pps|attribute|stopgo|discovery --target 名称 --kind N --field 字段 "
           "[--risk R --error E | --reliability R --expected P --tolerable T --errors M --population N] "
           "[--seed S] [--same-voucher] [--size-only]",
           "审计抽样：在查询对象上按PPS、属性、停走或发现抽样抽出样本，登记为抽样查询对象；"
           "先输出抽样条件、样本量（PPS：抽样间距、随机起点）和随机种子，再以“--”行隔开输出样本（制表符分隔）",
           [](adtool::Context &c) {
               // Work on a copy: every recognised option is removed from it, and whatever remains
               // after the last one is reported as superfluous. A new option must be taken before
               // that test.
               QStringList args = c.args;
               const QString key = required(args, "--project");
               const QString method = required(args, "--method");
               const QString target = required(args, "--target");
               const QString kindText = required(args, "--kind");
               const QString field = required(args, "--field");
               const QString risk = adtool::takeOption(args, "--risk");
               const QString error = adtool::takeOption(args, "--error");
               const QString reliability = adtool::takeOption(args, "--reliability");
               const QString expected = adtool::takeOption(args, "--expected");
               const QString tolerable = adtool::takeOption(args, "--tolerable");
               const QString errors = adtool::takeOption(args, "--errors");
               const QString populationText = adtool::takeOption(args, "--population");
               const std::optional<quint32> seed = seedOption(args);
               const bool sameVoucher = args.removeAll("--same-voucher") > 0;
               const bool sizeOnly = args.removeAll("--size-only") > 0;
               if (!args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
               bool ok = false;
               const int klx = kindText.toInt(&ok);
               if (!ok)
                   throw adtool::UsageError{QStringLiteral("--kind 应为数字：") + kindText};

               db::DatabasePtr project = db::Database::open(adtool::projectDatabasePath(c, key));
               query::Tzqueryrunf1 &builder = query::queryBuilder();
               // The work tables and the sampling engine must be ready before zgetsql is called
               // further down, because the draw happens inside that call.
               query::Tzqueryrunf1::ensureWorkTables(*project);
               query::SamplingEngine::install();
               if (project->scalar("SELECT COUNT(*) FROM zfind1v2 WHERE knamec = ?1 AND klx = ?2", {target, klx})
                       .toLongLong() == 0)
                   throw adtool::UsageError{QStringLiteral("查询对象“%1”（类别%2）不存在").arg(target).arg(klx)};
               const QVariantList fieldRow = project->rows(
                   "SELECT zdnamee, zdlxint FROM zfind2v2 WHERE knamec = ?1 AND klx = ?2 AND zdnamec = ?3 LIMIT 1",
                   {target, klx, field}).value(0);
               // value(0) on an empty result gives an empty row, so this is the test for an
               // unknown field.
               if (fieldRow.isEmpty())
                   throw adtool::UsageError{QStringLiteral("查询对象“%1”没有字段“%2”").arg(target, field)};

               // The options each method reads; any other is refused by name.
               struct Parameter {
                   const char *option;
                   QString value;
               };
               const QVector<Parameter> all{{"--risk", risk},           {"--error", error},
                                            {"--reliability", reliability}, {"--expected", expected},
                                            {"--tolerable", tolerable},   {"--errors", errors}};
               // Which parameters belong to which method. The keys also serve as the list of valid
               // method names, so a new method needs an entry here as well as in the choice of
               // kind and text below.
               static const QMap<QString, QStringList> reads{
                   {"pps", {"--risk", "--error"}},
                   {"attribute", {"--reliability", "--expected", "--tolerable"}},
                   {"stopgo", {"--reliability", "--tolerable", "--errors"}},
                   {"discovery", {"--reliability", "--tolerable"}},
               };
               if (!reads.contains(method))
                   throw adtool::UsageError{QStringLiteral("--method 只能是 pps、attribute、stopgo 或 discovery：") +
                                            method};
               // Checked apart from the table because it is optional: listed there, it would be
               // demanded of every discovery run with parameters.
               if (!populationText.isNull() && method != "discovery")
                   throw adtool::UsageError{QStringLiteral("--population 只用于 discovery")};
               const QStringList wanted = reads.value(method);
               // Parameters come all together or not at all. For pps, --risk alone leaves --error
               // in missing and is refused; with neither, given stays empty and the target's saved
               // condition is tried.
               QStringList given, missing;
               for (const Parameter &p : all) {
                   const QString name = QString::fromLatin1(p.option);
                   // Null means the option was absent. An empty value goes on to the number test
                   // and fails there.
                   if (p.value.isNull()) {
                       if (wanted.contains(name))
                           missing << name;
                       continue;
                   }
                   if (!wanted.contains(name))
                       throw adtool::UsageError{QStringLiteral("%1 不用于 --method %2").arg(name, method)};
                   bool number = false;
                   // The conversion only tests the form. The text as typed is what goes into the
                   // sampling condition.
                   p.value.trimmed().toDouble(&number);
                   if (!number)
                       throw adtool::UsageError{QStringLiteral("%1 应为数字：%2").arg(name, p.value)};
                   given << name;
               }
               if (!given.isEmpty() && !missing.isEmpty())
                   throw adtool::UsageError{QStringLiteral("需要 ") + missing.join(QStringLiteral("、"))};

               // The method name was checked against the table above, so what falls through to the
               // default here can only be pps.
               query::SamplingKind kind = query::SamplingKind::Pps;
               if (method == "attribute")
                   kind = query::SamplingKind::Attribute;
               else if (method == "stopgo")
                   kind = query::SamplingKind::StopGo;
               else if (method == "discovery")
                   kind = query::SamplingKind::Discovery;

               // A sampling condition saved on the target (by 审计抽样) is
               // the run's when no parameters are given, and set aside for
               // this run when they are.
               QStringList words;
               for (auto k : {query::SamplingKind::Pps, query::SamplingKind::Attribute, query::SamplingKind::StopGo,
                              query::SamplingKind::Discovery})
                   words << query::samplingWord(k);
               // The same condition selects, copies and deletes the saved rows, so the three
               // statements agree on which rows are meant. TRIM also finds words stored with
               // blanks around them.
               const QString storedWhere = QStringLiteral("knamec = ?1 AND klx = ?2 AND TRIM(zdtj) IN ('%1')")
                                               .arg(words.join("','"));
               // With several saved sampling rows the one with the lowest bh is used, and rowid
               // settles ties.
               const QVector<QVariantList> stored =
                   project->rows("SELECT zdtj, zdtjvalue FROM zfind3v2 WHERE " + storedWhere + " ORDER BY bh, rowid",
                                 {target, klx});

               QString text;
               const bool useStored = given.isEmpty();
               if (useStored) {
                   // Nothing was given, so missing holds every parameter of the method and the
                   // message names them all.
                   if (stored.isEmpty())
                       throw adtool::UsageError{QStringLiteral("需要 ") + missing.join(QStringLiteral("、")) +
                                                QStringLiteral("（查询对象“%1”没有保存的抽样条件）").arg(target)};
                   const QString word = stored.first().value(0).toString().trimmed();
                   // A saved condition of another kind is refused instead of overriding --method,
                   // since its text is laid out for that other kind.
                   if (query::samplingKindOf(word) != kind)
                       throw adtool::UsageError{QStringLiteral("查询对象“%1”保存的抽样条件是“%2”，不是 --method %3；"
                                                               "请给出抽样参数")
                                                    .arg(target, word, method)};
                   text = stored.first().value(1).toString();
                   c.out << QStringLiteral("使用查询对象“%1”保存的抽样条件：%2:%3\n").arg(target, word, text);
               } else if (method == "pps") {
                   text = query::ppsText(risk, error);
               } else if (method == "attribute") {
                   text = query::attributeText(reliability, expected, tolerable);
               } else if (method == "stopgo") {
                   text = query::stopGoText(reliability, tolerable, errors);
               } else {
                   // Counted as the run counts: rows with a value.
                   const qint64 rows = query::samplingPopulation(*project, target, klx, field);
                   // The population defaults to all rows with a value and may only be lowered:
                   // with 500 such rows, 1 to 500 is accepted and 501 is refused.
                   qint64 n = rows;
                   if (!populationText.isNull()) {
                       n = populationText.toLongLong(&ok);
                       if (!ok || n < 1 || n > rows)
                           throw adtool::UsageError{QStringLiteral("--population 应为1到%1（查询对象中有值的记录数）的整数：%2")
                                                        .arg(rows)
                                                        .arg(populationText)};
                   }
                   text = query::discoveryText(reliability, tolerable, n);
               }

               // The sampling row joins the target's saved conditions for this
               // run only; the sample and its registration stay.
               db::Transaction run(*project);
               // A table of this name left on the connection would make the CREATE below fail, and
               // would also be taken for rows set aside by this run when the conditions are
               // restored.
               project->exec("DROP TABLE IF EXISTS temp.adtool_set_aside");
               if (!useStored && !stored.isEmpty()) {
                   // Copy first, then delete. The rows come back just before the commit; on an
                   // earlier return the transaction is rolled back and the delete with it.
                   project->execute("CREATE TEMP TABLE adtool_set_aside AS SELECT * FROM zfind3v2 WHERE " + storedWhere,
                                    {target, klx});
                   project->execute("DELETE FROM zfind3v2 WHERE " + storedWhere, {target, klx});
                   c.out << QStringLiteral("查询对象“%1”保存的抽样条件本次不用，按所给参数抽样\n").arg(target);
               }
               // Stays 0 when the saved condition is used, which tells the clean-up that there is
               // no row of this run to remove.
               qint64 row = 0;
               if (!useStored) {
                   // The new row goes behind the target's other conditions: with bh 1 to 3 present
                   // it gets 4, and with none it gets 1. The rows set aside are already gone and
                   // do not count.
                   project->execute(
                       "INSERT INTO zfind3v2 (knamec, klx, bh, andor, kh1, kh2, zdnamec, zdtj, zdtjvalue) VALUES "
                       "(?1, ?2, (SELECT COALESCE(MAX(bh), 0) + 1 FROM zfind3v2 WHERE knamec = ?1 AND klx = ?2), "
                       "'and', '0', '0', ?3, ?4, ?5)",
                       {target, klx, field, query::samplingWord(kind), text});
                   // Read directly after the insert, because any later insert on this connection
                   // would change the answer.
                   row = project->scalar("SELECT last_insert_rowid()").toLongLong();
               }
               // Must precede zgetsql, which makes the draw. Without --seed this is nullopt; the
               // seed actually used is printed from the report either way, so that the draw can be
               // repeated.
               query::SamplingEngine::nextSeed() = seed;
               app::state().cxcs += 1;
               query::BuiltQuery q;
               try {
                   // Building the SQL also draws the sample and fills the report. On a
                   // ConditionError the return leaves the transaction uncommitted, so the inserted
                   // row vanishes and the saved conditions stay as they were.
                   q = builder.zgetsql(*project, sameVoucher ? 1 : 0, klx, target);
               } catch (const query::ConditionError &e) {
                   c.err << e.message() << "\n";
                   return 1;
               }
               const query::SamplingReport &rep = query::SamplingEngine::lastReport();
               c.out << QStringLiteral("抽样条件=") << query::samplingWord(kind) << ":" << text << "\n";
               c.out << QStringLiteral("总体个数=") << rep.population << "\n";
               // PPS may give a fractional size and is shown with two decimals, so 58.333 prints
               // as 58.33. For the other methods the size is printed as a whole number.
               if (kind == query::SamplingKind::Pps) {
                   c.out << QStringLiteral("样本量=") << QString::number(rep.size, 'f', 2) << "\n";
                   c.out << QStringLiteral("抽样间距=") << QString::number(rep.interval, 'f', 2) << "\n";
                   c.out << QStringLiteral("随机起点=") << rep.start << "\n";
               } else {
                   c.out << QStringLiteral("样本量=") << qint64(rep.size) << "\n";
               }
               c.out << QStringLiteral("随机种子=") << rep.seed << "\n";
               c.out << QStringLiteral("样本对象=") << rep.knamec << "\n";
               // The draw has been made by now, since the report comes from it, but leaving
               // without a commit discards what was written.
               if (sizeOnly) {
                   c.out.flush();
                   return 0;  // rolled back: nothing made
               }
               c.out << "--\n";
               // The built SQL passes through the Jet translator before SQLite sees it. The rows
               // are read inside the transaction, where the new sample is already visible.
               db::Statement st = db::jet::prepare(*project, q.sql());
               QStringList names;
               for (int i = 0; i < st.columnCount(); ++i)
                   names << st.columnName(i);
               c.out << names.join('\t') << "\n";
               while (st.next()) {
                   QStringList cells;
                   for (int i = 0; i < st.columnCount(); ++i)
                       cells << adtool::tsvCell(st.value(i));
                   c.out << cells.join('\t') << "\n";
               }
               // Only the row this run inserted is removed, found by its rowid; the target's other
               // conditions are not touched.
               if (row)
                   project->execute("DELETE FROM zfind3v2 WHERE rowid = ?1", {row});
               // The temp table exists only if conditions were set aside, so its presence is the
               // signal to restore them. It was made with SELECT * from the same table, so its
               // columns match in order for this insert.
               if (project->tableExists("adtool_set_aside", "temp")) {
                   project->exec("INSERT INTO zfind3v2 SELECT * FROM temp.adtool_set_aside");
                   project->exec("DROP TABLE temp.adtool_set_aside");
               }
               // Keeps the sample and its registration. By this point the target's conditions are
               // back to what they were before the run.
               run.commit();
               c.out.flush();
               return 0;
           });

// Either date option switches to dates, otherwise both whole numbers are needed. The range and
// count are checked before the project is opened, and the seed is fixed before the draw so that
// the one printed is the one used.
AD_COMMAND("random",
           "--project 项目 (--from A --to B | --from-date 日期 --to-date 日期) --count N [--seed S] [--sorted]"
           "（日期写成 yyyymmdd 或 yyyy-MM-dd）",
           "随机数产生：在范围内（两端都可抽到）产生N个互不相同的随机整数或日期（yyyymmdd），存入 wrandomize1，每行一个；先输出随机种子",
           [](adtool::Context &c) {
               QStringList args = c.args;
               const QString key = required(args, "--project");
               const QString from = adtool::takeOption(args, "--from");
               const QString to = adtool::takeOption(args, "--to");
               const QString fromDate = adtool::takeOption(args, "--from-date");
               const QString toDate = adtool::takeOption(args, "--to-date");
               const QString countText = required(args, "--count");
               const std::optional<quint32> seedGiven = seedOption(args);
               const bool sorted = args.removeAll("--sorted") > 0;
               if (!args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
               bool ok = false;
               const int count = countText.toInt(&ok);
               if (!ok || count < 1)
                   throw adtool::UsageError{QStringLiteral("--count 应为正整数：") + countText};
               query::RandomDraw draw;
               draw.count = count;
               // One date option is enough to choose this mode; if the other is absent, its empty
               // text gives an invalid date and is refused below.
               draw.dates = !fromDate.isEmpty() || !toDate.isEmpty();
               if (draw.dates) {
                   const auto date = [](const QString &text) {
                       // The compact form is tried first and the ISO form second, so 20240105 and
                       // 2024-01-05 give the same day.
                       const QDate compact = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
                       return compact.isValid() ? compact : QDate::fromString(text, Qt::ISODate);
                   };
                   draw.fromDate = date(fromDate);
                   draw.toDate = date(toDate);
                   if (!draw.fromDate.isValid() || !draw.toDate.isValid())
                       throw adtool::UsageError{QStringLiteral("日期应写成yyyymmdd或yyyy-MM-dd：") + fromDate + " " + toDate};
                   // The window shows its pickers exchanged; here nothing would show it.
                   if (draw.toDate < draw.fromDate)
                       throw adtool::UsageError{QStringLiteral("--from-date %1 晚于 --to-date %2：范围颠倒").arg(fromDate, toDate)};
               } else {
                   bool okA = false, okB = false;
                   // An absent option is an empty text, which fails the conversion, so this also
                   // catches a call with no range at all.
                   draw.from = from.toLongLong(&okA);
                   draw.to = to.toLongLong(&okB);
                   if (!okA || !okB)
                       throw adtool::UsageError{QStringLiteral("需要整数 --from 和 --to，或 --from-date 和 --to-date")};
                   // Equal ends are allowed: from 7 to 7 is a range of one number.
                   if (draw.to < draw.from)
                       throw adtool::UsageError{QStringLiteral("--from %1 大于 --to %2：范围颠倒").arg(from, to)};
               }
               const quint32 seed = seedGiven.value_or(query::timeOfDaySeed());
               db::DatabasePtr project = db::Database::open(adtool::projectDatabasePath(c, key));
               QVector<qint64> drawn;
               try {
                   drawn = query::drawRandomize(*project, draw, seed);
               } catch (const query::ConditionError &e) {
                   c.err << e.message() << "\n";
                   return 1;
               }
               // Sorts only the printed list, after drawRandomize has finished; what it stored is
               // not reordered.
               if (sorted)
                   std::sort(drawn.begin(), drawn.end());
               c.out << QStringLiteral("随机种子=") << seed << "\n";
               for (qint64 v : drawn)
                   c.out << v << "\n";
               c.out.flush();
               return 0;
           });
