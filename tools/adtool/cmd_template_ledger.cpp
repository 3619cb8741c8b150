// adtool template ledger: the editors "分类帐处理", "各月发生额汇总设置" and
// "年初数设置" without a window.
#include "template_commands.h"

#include "ledger/ledger_template_store.h"

namespace adtool {

namespace {

// Turns a list of command-line options into edits of one ledger template and then prints the
// settings that result. templateLedger applies the options strictly in the order given, each
// through a LedgerTemplateStore on the system database. One transaction spans the whole list, and
// its commit is reached only when no option has thrown. Account names and sub-accounts for the
// reversal options come from a second database, the project's, which is opened read-only and only
// when one of them asks for it.
const char *kLedgerOptions =
    "  --tick 步骤[,步骤…] / --untick 步骤[,步骤…]   勾选或取消步骤（名称或序号 1-9）\n"
    "  --reset                                      清空：步骤全不选，年初数设置清空\n"
    "  --period-kind 标准|非标准                    使用标准会计区间或非标准会计期间\n"
    "  --bottom-only 是|否                          凭证只从底级汇总\n"
    "  --periods 起始年月 截止年月                  生成会计期间（如 202301 202312）\n"
    "  --closing-rule 按日期|按星期                 随后的 --closing-day 所用规则（默认按日期）\n"
    "  --closing-day D                              确定截止日（按星期时取第一期间该日的星期）\n"
    "  --djh 是|否 / --a1 是|否                     底级余额汇总 / 产成品年初数底级汇总\n"
    "  --project 项目                               取反科目的名称和下级科目取自该项目的年初数库\n"
    "  --reversal 科目 / --reversal-tree 科目       单选 / 多选加入取反科目\n"
    "  --remove-reversal 科目                       删除取反科目\n";

// Everything printed is read back from the store, not echoed from the arguments, so the user sees
// the combined effect of all options. A period kind of 2 is the non-standard one; any other value
// prints as standard.
void printLedgerSettings(QTextStream &out, ad::ledger::LedgerTemplateStore &store)
{
    printSteps(out, store.templateName(), store.steps());
    out << "会计期间：" << (store.periodKind() == 2 ? "非标准会计期间" : "标准会计区间")
        << "；凭证只从底级汇总：" << (store.bottomLevelOnly() ? "是" : "否") << "\n";
    for (const auto &p : store.periods())
        out << "  " << p.bh << "\t" << p.ny << "\t" << p.strq << "\t" << p.endrq << "\n";
    out << "底级余额汇总：" << (store.bottomLevelOpenings() ? "是" : "否")
        << "；产成品年初数底级汇总：" << (store.bottomLevelGoodsOpenings() ? "是" : "否") << "\n";
    out << "取反科目：";
    QStringList codes;
    for (const auto &r : store.reversals())
        codes << r.code + " " + r.name;
    out << (codes.isEmpty() ? QStringLiteral("无") : codes.join(QStringLiteral("，"))) << "\n";
}

} // namespace

int templateLedger(Context &c, ad::db::Database &system, const QString &templateName, QStringList args)
{
    using namespace ad::ledger;
    // Help is answered before the store and the transaction exist, so asking for it touches no
    // template.
    if (args.contains("--help")) {
        c.out << kLedgerOptions;
        return 0;
    }
    // Taken out ahead of the loop, so --project may stand anywhere among the options and is not
    // met there as an unknown one.
    const QString projectKey = takeOption(args, "--project");
    ad::db::DatabasePtr project;
    // Opens the project on the first call and keeps it for later ones. Without --project the
    // result is an empty list, not an error, which is what lets --reversal work without a project.
    auto openings = [&](const QString &code) {
        if (!project) {
            if (projectKey.isEmpty())
                return QVector<CodeName>{};
            project = ad::db::Database::open(projectDatabasePath(c, projectKey), ad::db::Database::Mode::ReadOnly);
        }
        return openingsUnder(*project, code);
    };

    LedgerTemplateStore store(system, templateName);
    // Lives across loop turns: --closing-rule only changes this variable, and a later
    // --closing-day uses it. "--closing-day 15 --closing-rule 按星期" therefore still sets day 15 by
    // date.
    auto rule = LedgerTemplateStore::ClosingRule::ByDate;
    ad::db::Transaction tx(system);
    try {
        while (!args.isEmpty()) {
            const QString o = args.takeFirst();
            // Position matters: a --reset after --tick clears that tick again, while one placed
            // first gives the following options an empty start.
            if (o == "--reset") {
                store.reset();
            } else if (o == "--tick" || o == "--untick") {
                const QString list = takeValue(args, o);
                for (const QString &caption :
                     stepCaptions(list, LedgerTemplateStore::masterSteps(), QStringLiteral("分类帐")))
                    store.setTicked(caption, o == "--tick");
            } else if (o == "--period-kind") {
                const QString v = takeValue(args, o);
                if (v != QStringLiteral("标准") && v != QStringLiteral("非标准"))
                    throw UsageError{QStringLiteral("--period-kind 只能是 标准 或 非标准")};
                // The store sets both period options in one call, so the one not being changed is
                // read back and passed along; the same holds for --bottom-only, --djh and --a1.
                store.setPeriodOptions(v == QStringLiteral("非标准"), store.bottomLevelOnly());
            } else if (o == "--bottom-only") {
                store.setPeriodOptions(store.periodKind() == 2, yesNo(o, takeValue(args, o)));
            } else if (o == "--periods") {
                // The start month needs its own statement: C++ leaves the evaluation order of call
                // arguments open, so two takeValue calls in one argument list could swap start and
                // end.
                const QString start = takeValue(args, o);
                store.generatePeriods(start, takeValue(args, o));
            } else if (o == "--closing-rule") {
                const QString v = takeValue(args, o);
                if (v != QStringLiteral("按日期") && v != QStringLiteral("按星期"))
                    throw UsageError{QStringLiteral("--closing-rule 只能是 按日期 或 按星期")};
                rule = v == QStringLiteral("按星期") ? LedgerTemplateStore::ClosingRule::ByWeekday
                                                     : LedgerTemplateStore::ClosingRule::ByDate;
            } else if (o == "--closing-day") {
                const QString v = takeValue(args, o);
                bool ok = false;
                const int day = v.toInt(&ok);
                // Accepts 1 to 31 whatever the month; "0", "32" and "abc" are refused before the
                // store is called.
                if (!ok || day < 1 || day > 31)
                    throw UsageError{QStringLiteral("--closing-day 应为 1 到 31 的日：") + v};
                store.setClosingDay(day, rule);
            } else if (o == "--djh") {
                store.setOpeningOptions(yesNo(o, takeValue(args, o)), store.bottomLevelGoodsOpenings());
            } else if (o == "--a1") {
                store.setOpeningOptions(store.bottomLevelOpenings(), yesNo(o, takeValue(args, o)));
            } else if (o == "--reversal") {
                const QString code = takeValue(args, o);
                QString name;
                // The list may hold other accounts besides the one asked for, so only an exact
                // code match supplies the name. With no match the account is still added, with an
                // empty name.
                for (const auto &a : openings(code))
                    if (a.code == code)
                        name = a.name;
                if (!store.addReversal({code, name}))
                    throw UsageError{QStringLiteral("科目重名!")};
            } else if (o == "--reversal-tree") {
                const QString code = takeValue(args, o);
                // A tree cannot do without the project, because its sub-accounts come from nowhere
                // else.
                if (projectKey.isEmpty())
                    throw UsageError{QStringLiteral("--reversal-tree 需要 --project")};
                if (!store.addReversalTree(code, openings(code)))
                    throw UsageError{QStringLiteral("科目重名!")};
            } else if (o == "--remove-reversal") {
                store.removeReversal(takeValue(args, o));
            } else {
                throw UsageError{QStringLiteral("未知参数：%1").arg(o)};
            }
        }
    } catch (const ad::db::DbError &e) {
        // Database errors leave as UsageError, like bad arguments do, and skip the commit below.
        throw UsageError{e.message()};
    }
    tx.commit();
    printLedgerSettings(c.out, store);
    return 0;
}

void printTemplateLedgerOptions(QTextStream &out)
{
    out << kLedgerOptions;
}

} // namespace adtool
