// The two-table compare: its set-up and its run.
#include "command.h"

#include "books/two_table_compare.h"

namespace {

using Compare = ad::books::TwoTableCompare;

// Changes the set-up of a two-table compare from the command line, then either lists the set-up or
// runs the compare and prints the result. This helper and the one after it turn option texts into
// field pairs and conditions, and throw a usage error on a malformed item. The order matters:
// tables are chosen first, then pairs and conditions are replaced, and only then is the set-up
// listed or run. A part whose option is absent keeps its present setting.
QVector<QPair<QString, QString>> fieldPairs(const QString &text)
{
    QVector<QPair<QString, QString>> out;
    for (const QString &item : text.split(',', Qt::SkipEmptyParts)) {
        // Splits at the first equals sign, so "bh=dm=1" gives bh and "dm=1". Only a missing sign
        // is refused here; an empty name on either side passes on to addPair.
        const int eq = item.indexOf('=');
        if (eq < 0)
            throw adtool::UsageError{QStringLiteral("字段对应写作“A字段=B字段”：") + item};
        out << qMakePair(item.left(eq).trimmed(), item.mid(eq + 1).trimmed());
    }
    return out;
}

// Parses items separated by semicolons, each a field, an operator and a value separated by spaces.
// "kmmc like A B" gives kmmc, like and "A B".
QVector<Compare::Condition> conditions(const QString &text)
{
    QVector<Compare::Condition> out;
    for (const QString &item : text.split(';', Qt::SkipEmptyParts)) {
        const QStringList parts = item.trimmed().split(' ', Qt::SkipEmptyParts);
        // Two parts are enough, so an operator that needs no value can be given; zdtjvalue is then
        // empty.
        if (parts.size() < 2)
            throw adtool::UsageError{QStringLiteral("条件写作“字段 条件 值”：") + item};
        Compare::Condition c;
        c.zdnamec = parts[0];
        c.zdtj = parts[1];
        // The rest is joined with single spaces, so a value may contain spaces, but a run of
        // several shrinks to one. A semicolon cannot be part of a value, as it ends the item.
        c.zdtjvalue = parts.mid(2).join(' ');
        out << c;
    }
    return out;
}

} // namespace

AD_COMMAND("compare",
           "--project 项目 [--a 类型-库名] [--b 类型-库名] [--same A字段=B字段,…] [--different A字段=B字段,…] "
           "[--where-a \"字段 条件 值;…\"] [--where-b \"字段 条件 值;…\"] [--list]",
           "两库比较：设置A库、B库、相同与不同字段和两库条件，执行比较并输出结果（制表符分隔）；--list 只列出设置",
           [](adtool::Context &c) {
               using namespace ad;
               QStringList args = c.args;
               const QString key = adtool::takeOption(args, "--project");
               const QString a = adtool::takeOption(args, "--a");
               const QString b = adtool::takeOption(args, "--b");
               const QString same = adtool::takeOption(args, "--same");
               const QString different = adtool::takeOption(args, "--different");
               const QString whereA = adtool::takeOption(args, "--where-a");
               const QString whereB = adtool::takeOption(args, "--where-b");
               const bool list = args.removeAll("--list") > 0;
               if (!args.isEmpty())
                   throw adtool::UsageError{QStringLiteral("多余的参数：") + args.join(' ')};
               if (key.isEmpty())
                   throw adtool::UsageError{QStringLiteral("缺少 --project")};
               auto db = db::Database::open(adtool::projectDatabasePath(c, key));
               Compare cmp(*db);
               // A refused table choice counts as a wrong argument and becomes a usage error. A
               // refusal during the run below is printed with exit code 1 instead.
               try {
                   if (!a.isEmpty())
                       cmp.choose(Compare::A, a);
                   if (!b.isEmpty())
                       cmp.choose(Compare::B, b);
               } catch (const books::CompareRefused &r) {
                   throw adtool::UsageError{r.message};
               }
               // Handles the two kinds of pair alike: the same fields first, then the different
               // ones.
               for (bool isSame : {true, false}) {
                   const QString &text = isSame ? same : different;
                   if (text.isEmpty())
                       continue;
                   // Parsed before the old pairs are cleared, so a malformed text throws while the
                   // pairs of this kind are still in place.
                   const auto pairs = fieldPairs(text);
                   // The given pairs replace the old ones of this kind; without the clearing they
                   // would be added to them.
                   cmp.clearPairs(isSame);
                   for (const auto &p : pairs)
                       cmp.addPair(isSame, p.first, p.second);
               }
               for (Compare::Side side : {Compare::A, Compare::B}) {
                   const QString &text = side == Compare::A ? whereA : whereB;
                   if (text.isEmpty())
                       continue;
                   // The same order as for the pairs: parse first, then clear and add, separately
                   // for each side.
                   const auto rows = conditions(text);
                   cmp.clearConditions(side);
                   for (const auto &row : rows)
                       cmp.addCondition(side, row);
               }
               // Placed after the changes, so --list together with other options shows the set-up
               // as just changed, and the compare is not run.
               if (list) {
                   const Compare::Settings s = cmp.settings();
                   c.out << "A库\t" << s.aklxknamee << "\n" << "B库\t" << s.bklxknamee << "\n";
                   for (bool isSame : {true, false})
                       for (const auto &p : cmp.pairs(isSame))
                           c.out << (isSame ? "相同" : "不同") << "\t" << p.zda << "\t" << p.zdb << "\n";
                   // andor is printed from what the compare holds, as the parser above sets only
                   // the field, the operator and the value.
                   for (Compare::Side side : {Compare::A, Compare::B})
                       for (const auto &r : cmp.conditions(side))
                           c.out << (side == Compare::A ? "A库条件" : "B库条件") << "\t" << r.andor << "\t"
                                 << r.zdnamec << "\t" << r.zdtj << "\t" << r.zdtjvalue << "\n";
                   return 0;
               }
               try {
                   cmp.run();
               } catch (const books::CompareRefused &r) {
                   c.err << r.message << "\n";
                   return 1;
               } catch (const db::DbError &e) {
                   c.err << e.fullText() << "\n";
                   return 1;
               }
               // Prepared only after a successful run, since it reads what the run produced.
               auto st = db->prepare(Compare::resultSql());
               QStringList header;
               // Headings come from the statement itself, so they follow the columns of the
               // result, and they are printed even when there are no rows.
               for (int i = 0; i < st.columnCount(); ++i)
                   header << st.columnName(i);
               c.out << header.join('\t') << "\n";
               while (st.next()) {
                   QStringList cells;
                   for (int i = 0; i < st.columnCount(); ++i)
                       cells << adtool::tsvCell(st.value(i));
                   c.out << cells.join('\t') << "\n";
               }
               return 0;
           });
