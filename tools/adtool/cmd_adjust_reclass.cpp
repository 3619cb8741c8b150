// adtool adjust reclass: the reclassification maker (重分类工具) without its
// window: pairs, the collected candidates, and the written entry lines.
#include "adjust_commands.h"

#include "app/input_checks.h"

#include "reports/reclass_maker.h"

#include <QHash>
#include <QSet>

namespace {

using namespace ad;
using adtool::UsageError;

// Works in two passes over the requested pairs: the first only checks them, the second stores them
// through the maker. The maker then collects the candidates, the unticked accounts are switched
// off, and the pairs with their candidates are printed. Entry lines are written back only with
// --write, after the printing, so they follow the ticks shown.
int reclass(adtool::Context &c, QStringList args)
{
    QStringList pairs, untick;
    // The option may be repeated and each value may hold several pairs: --pair 1122:2203,1221:2241
    // gives two. The loop ends at the first empty result.
    for (QString v; !(v = adtool::takeOption(args, "--pair")).isEmpty();)
        pairs << v.split(',', Qt::SkipEmptyParts);
    for (QString v; !(v = adtool::takeOption(args, "--untick")).isEmpty();)
        untick << v.split(',', Qt::SkipEmptyParts);
    const bool write = adtool::takeSwitch(args, "--write");
    auto project = adtool::openAdjustProject(c, args);
    adtool::refuseExtra(args);
    reports::ReclassMaker maker(*project);
    auto name = [&](const QString &code) {
        return project->scalar("SELECT kmmc FROM kmk WHERE kmbh = ?1", {code}).toString();
    };
    // Every pair and every account to untick checked before the first pair
    // is stored. A pair stored already with the same credit side (a run
    // again) is harmless; a debit side that would take another credit side,
    // or whose name another debit side has, is refused as the window
    // refuses it ("科目名重复").
    QHash<QString, QString> creditOf, debitNamed;
    // Seeded with the pairs already stored, so that new ones are checked against them as well as
    // against each other.
    for (const reports::ReclassPair &p : maker.pairs()) {
        creditOf.insert(p.jkmbh, p.dkmbh);
        debitNamed.insert(p.jkmmc, p.jkmbh);
    }
    for (const QString &p : pairs) {
        const QStringList dc = p.split(':');
        if (dc.size() != 2 || dc[0].isEmpty() || dc[1].isEmpty())
            throw UsageError{QStringLiteral("--pair 应写成 借方科目:贷方科目（例如 1122:2203）")};
        adtool::refuseProblem(maker.debitSideProblem(dc[0]));
        const QString debitName = name(dc[0]);
        // With 1122:2203,1122:2241 on one command line, the first pair is put into creditOf below,
        // so the second finds 2203 there and is refused. Giving 1122:2203 twice passes.
        if (const QString credit = creditOf.value(dc[0]); !credit.isEmpty() && credit != dc[1])
            throw UsageError{QStringLiteral("科目名重复：%1 已与贷方科目 %2 配对").arg(dc[0], credit)};
        // The default is the account itself, so a name not seen before compares equal and passes.
        // Only a name held by a different debit account is refused.
        if (const QString other = debitNamed.value(debitName, dc[0]); other != dc[0])
            throw UsageError{QStringLiteral("科目名重复：%1 与 %2 同名（%3）").arg(dc[0], other, debitName)};
        creditOf.insert(dc[0], dc[1]);
        debitNamed.insert(debitName, dc[0]);
    }
    for (const QString &code : untick)
        adtool::refuseProblem(ad::app::accountProblem(*project, code));
    // creditOf cannot be used here to tell what is stored, because the checking pass has already
    // put the new pairs into it. The set is read afresh from the maker.
    QSet<QString> stored;
    for (const reports::ReclassPair &p : maker.pairs())
        stored.insert(p.jkmbh);
    for (const QString &p : pairs) {
        const QStringList dc = p.split(':');
        if (!stored.contains(dc[0]))
            maker.addDebitSide(dc[0], name(dc[0]));
        // Marks the debit side as present, so a pair given twice adds it once and merely sets the
        // same credit side again.
        stored.insert(dc[0]);
        maker.setCreditSide(dc[0], name(dc[0]), dc[1], name(dc[1]));
    }
    // Candidates are gathered after all pairs are stored and before unticking, since setTaken
    // needs the rowid of a collected candidate.
    maker.collect();
    for (const reports::ReclassPair &p : maker.pairs())
        for (const reports::ReclassCandidate &k : maker.candidates(p))
            if (untick.contains(k.kmbh))
                maker.setTaken(k.rowid, false);
    c.out << QStringLiteral("借科目\t贷科目\t科目编号\t科目名称\t借调整\t贷调整\t调否\n");
    for (const reports::ReclassPair &p : maker.pairs()) {
        // The pair's own line leaves the account code empty, puts 金额 in the name column and the
        // pair amount under 借调整. The candidate lines below it leave the first two columns empty
        // instead.
        c.out << p.jkmbh << "-" << p.jkmmc << "\t" << p.dkmbh << "-" << p.dkmmc << QStringLiteral("\t\t金额\t")
              << adtool::tsvCell(maker.pairAmount(p)) << "\t\t\n";
        for (const reports::ReclassCandidate &k : maker.candidates(p))
            c.out << "\t\t" << k.kmbh << "\t" << adtool::tsvCell(k.kmmc) << "\t" << adtool::tsvCell(k.jf) << "\t"
                  << adtool::tsvCell(k.df) << "\t" << (k.taken ? QStringLiteral("调") : QStringLiteral("不调"))
                  << "\n";
    }
    if (write) {
        maker.writeBack();
        c.out << QStringLiteral("已回写重分类分录（ztzflk1cfl）：\n");
        for (const QVariantList &r : project->rows("SELECT kmbh, kmmc, jf, df, bh FROM ztzflk1cfl ORDER BY bh"))
            c.out << r[0].toString() << "\t" << adtool::tsvCell(r[1]) << "\t" << adtool::tsvCell(r[2]) << "\t"
                  << adtool::tsvCell(r[3]) << "\t" << r[4].toString() << "\n";
    }
    return 0;
}

} // namespace

AD_SUBCOMMAND("adjust", "reclass", "--project 项目 --pair 借方科目:贷方科目… [--untick 科目…] [--write]", reclass);
