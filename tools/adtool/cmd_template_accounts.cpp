// adtool template accounts: the editors of "科目库处理" without a window.
#include "template_commands.h"

#include "ledger/account_template_store.h"

namespace adtool {

namespace {

const char *kAccountOptions =
    "  --tick 步骤[,步骤…] / --untick 步骤[,步骤…]   勾选或取消步骤（名称或序号 1-8）\n"
    "  --reset                                      步骤按标准清单重建，全不选\n"
    "  --separator 符号                             科目去分隔符的分隔符\n"
    "  --filler 符号                                统长科目中应剔除的符号\n"
    "  --source 0-3 [--industry 位置]               重新生成科目库的来源（0 电子科目库 1 凭证库 2 标准模板 3 其它项目）\n"
    "  --auto-parents 是|否                         科目自动插补\n"
    "  --project 项目                               余额方向取自、测试写入该项目的科目库\n"
    "  --direction 科目=借|贷[/类别]                设置一个科目的余额方向和类别\n"
    "  --direction-tree 科目                        多选：科目及其下级科目加入余额方向表\n"
    "  --select-all [--without-direction]           全选（仅无余额方向的科目）\n"
    "  --clear-directions / --remove-direction 科目 全清 / 删除一条\n"
    "  --by-digits N --prefix 前缀=借|贷[/类别]…    按位调余额方向\n"
    "  --test                                       把余额方向和类别填入项目科目库\n"
    "  --add 科目[:名称] / --delete 科目            要增加 / 要删除的科目\n"
    "  --remove-add 科目 / --remove-delete 科目     从两张清单中去掉\n"
    "  --uniform-field 库.字段                      统长科目所在的其它库字段\n"
    "  --name-pair 库.内容字段=库.编号字段          科目内容填入其它库的字段对\n";

// "借/资产" → direction and type.
QPair<QString, QString> directionAndType(const QString &text)
{
    // Splits at the first slash: "贷/负债" gives 贷 and 负债, while "借" alone gives an empty type. Text
    // without a direction, including empty text, throws.
    const QString direction = text.section('/', 0, 0).trimmed();
    if (direction != QStringLiteral("借") && direction != QStringLiteral("贷"))
        throw UsageError{QStringLiteral("余额方向只能是 借 或 贷：") + text};
    return {direction, text.section('/', 1).trimmed()};
}

// Reads every value back from the store, so the printout shows the state after the edits and not
// the options as typed.
void printAccountSettings(QTextStream &out, ad::ledger::AccountTemplateStore &store)
{
    using S = ad::ledger::AccountTemplateStore;
    printSteps(out, store.templateName(), store.steps());
    out << "分隔符：" << store.parameter(S::Separators) << "；填充符号：" << store.parameter(S::Uniform)
        << "；科目库来源：" << store.rebuildSource() << "；科目自动插补：" << (store.insertsParents() ? "是" : "否")
        << "\n余额方向：\n";
    for (const auto &d : store.directions())
        out << "  " << d.code << "\t" << d.name << "\t" << d.direction << "\t" << d.type << "\n";
    // List 1 holds accounts to add and list 2 accounts to delete, the same numbers the --add and
    // --delete options pass to appendRow.
    for (int list : {1, 2}) {
        out << (list == 1 ? "要增加科目：" : "要删除科目：");
        QStringList rows;
        for (const auto &r : store.listRows(list))
            rows << (r.code + " " + r.name).trimmed();
        out << rows.join(QStringLiteral("，")) << "\n";
    }
    out << "统长科目字段：";
    QStringList fields;
    for (const auto &t : store.targets(1))
        fields << t.field;
    out << fields.join(QStringLiteral("，")) << "\n科目内容字段对：";
    QStringList pairs;
    // Printed in the content=code form that --name-pair accepts.
    for (const auto &t : store.targets(3))
        pairs << t.field + "=" + t.codeField;
    out << pairs.join(QStringLiteral("，")) << "\n";
}

} // namespace

// Applies the options from left to right to the store, all within one transaction on the system
// database, then prints the resulting settings. A throw on the way out skips the commit. Order
// matters to the caller: "--reset --tick 2" rebuilds the list and then ticks step 2, while "--tick
// 2 --reset" ends with the rebuilt list.
int templateAccounts(Context &c, ad::db::Database &system, const QString &templateName, QStringList args)
{
    using namespace ad::ledger;
    using S = AccountTemplateStore;
    if (args.contains("--help")) {
        c.out << kAccountOptions;
        return 0;
    }
    // The project, --without-direction and --industry modify other options, so they are taken out
    // before the loop and may stand anywhere on the command line.
    const QString projectKey = takeOption(args, "--project");
    const bool withoutDirection = args.removeAll("--without-direction") > 0;
    const QString industry = takeOption(args, "--industry");
    ad::db::DatabasePtr project;
    // Opens the project on first use and returns the same connection afterwards. Options that do
    // not touch a project therefore work without --project, and those that do fail with a usage
    // error.
    auto requireProject = [&]() -> ad::db::Database & {
        if (!project) {
            if (projectKey.isEmpty())
                throw UsageError{QStringLiteral("此选项需要 --project")};
            project = ad::db::Database::open(projectDatabasePath(c, projectKey));
        }
        return *project;
    };
    // Gives an empty name when no project was named, so --direction and --add can still be used
    // without one.
    auto accountName = [&](const QString &code) {
        if (projectKey.isEmpty())
            return QString();
        return requireProject().scalar("SELECT KMMC FROM KMK WHERE KMBH = ?1", {code}).toString();
    };

    S store(system, templateName);
    // Both are filled during the loop and used after it; digits stays 0 until --by-digits is seen.
    int digits = 0;
    QMap<QString, QPair<QString, QString>> prefixes;
    ad::db::Transaction tx(system);
    try {
        while (!args.isEmpty()) {
            const QString o = args.takeFirst();
            if (o == "--reset") {
                store.reset();
            } else if (o == "--tick" || o == "--untick") {
                const QString list = takeValue(args, o);
                for (const QString &caption : stepCaptions(list, S::masterSteps(), QStringLiteral("科目处理")))
                    store.setTicked(caption, o == "--tick");
            } else if (o == "--separator" || o == "--filler") {
                const QString v = takeValue(args, o);
                // A false return is reported as an empty value.
                if (!store.setParameter(o == "--separator" ? S::Separators : S::Uniform, v))
                    throw UsageError{QStringLiteral("%1 不能为空").arg(o)};
            } else if (o == "--source") {
                const QString v = takeValue(args, o);
                bool ok = false;
                const int source = v.toInt(&ok);
                if (!ok || source < 0 || source > 3)
                    throw UsageError{QStringLiteral("--source 应为 0 到 3：") + v};
                // -1 stands for no --industry given.
                store.setRebuildSource(source, industry.isEmpty() ? -1 : industry.toInt());
            } else if (o == "--auto-parents") {
                store.setInsertsParents(yesNo(o, takeValue(args, o)));
            } else if (o == "--direction") {
                const QString v = takeValue(args, o);
                const QString code = v.section('=', 0, 0).trimmed();
                // From "1001=借/资产" the code is 1001, the direction 借 and the type 资产. The part
                // after the equals sign is checked before the store is touched.
                const auto dt = directionAndType(v.section('=', 1));
                DirectionRow row{code, accountName(code), dt.first, dt.second};
                // A false return means the code is already listed, so the row is saved over the
                // old one. If no name was found in the project, the stored name is copied in
                // first; otherwise the save would carry an empty name.
                if (!store.addDirection(row)) {
                    // A code listed already takes the new direction and type.
                    for (const auto &held : store.directions())
                        if (held.code == code && row.name.isEmpty())
                            row.name = held.name;
                    store.saveDirection(row);
                }
            } else if (o == "--direction-tree") {
                const QString code = takeValue(args, o);
                if (!store.addDirectionTree(code, projectAccounts(requireProject())))
                    throw UsageError{QStringLiteral("科目重名!")};
            } else if (o == "--select-all") {
                // With --without-direction the filter limits the accounts to those whose KMFX is
                // null or empty.
                store.mergeDirections(projectAccounts(
                    requireProject(), withoutDirection ? QStringLiteral("KMFX IS NULL OR length(KMFX) = 0") : QString()));
            } else if (o == "--clear-directions") {
                store.clearDirections();
            } else if (o == "--remove-direction") {
                store.removeDirection(takeValue(args, o));
            } else if (o == "--by-digits") {
                const QString v = takeValue(args, o);
                bool ok = false;
                digits = v.toInt(&ok);
                // The lower bound of 1 keeps 0 free as the mark that --by-digits has not been
                // given, which --prefix tests.
                if (!ok || digits < 1 || digits > 99)
                    throw UsageError{QStringLiteral("--by-digits 应为 1 到 99：") + v};
            } else if (o == "--prefix") {
                const QString v = takeValue(args, o);
                if (digits == 0)
                    throw UsageError{QStringLiteral("--prefix 之前需要 --by-digits")};
                const QString prefix = v.section('=', 0, 0).trimmed();
                // After "--by-digits 4", "1001=借" passes and "100=借" is refused, because
                // applyPrefixes takes a single length for the whole map.
                if (prefix.size() != digits)
                    throw UsageError{QStringLiteral("前缀“%1”不是%2位").arg(prefix).arg(digits)};
                // A prefix given twice keeps its last direction and type.
                prefixes[prefix] = directionAndType(v.section('=', 1));
            } else if (o == "--test") {
                // Works from the directions the store holds at this point. Options further right
                // are not yet applied, and collected prefixes wait until the loop ends. The target
                // is the project's database, which the transaction on the system database does not
                // cover.
                c.out << "已填入科目：" << store.applyDirections(requireProject()) << "\n";
            } else if (o == "--add") {
                const QString v = takeValue(args, o);
                const QString code = v.section(':', 0, 0).trimmed();
                const QString name = v.section(':', 1).trimmed();
                // A name typed after the colon wins: "1002:X" stores X, while "1002" alone is
                // looked up in the project.
                store.appendRow(1, code, name.isEmpty() ? accountName(code) : name);
            } else if (o == "--delete") {
                store.appendRow(2, takeValue(args, o).trimmed());
            } else if (o == "--remove-add" || o == "--remove-delete") {
                const QString code = takeValue(args, o);
                // Rows are removed by id, so the code is first searched in the matching list; each
                // row with that code goes, and a code that is not there changes nothing.
                for (const auto &r : store.listRows(o == "--remove-add" ? 1 : 2))
                    if (r.code == code)
                        store.removeRow(r.id);
            } else if (o == "--uniform-field") {
                store.addUniformField(takeValue(args, o));
            } else if (o == "--name-pair") {
                const QString v = takeValue(args, o);
                // addNameField returns the number that ties the two halves together, and
                // setPairCodeField needs it to attach the code field. Without text after the
                // equals sign just the content half is added.
                const int bh = store.addNameField(v.section('=', 0, 0).trimmed());
                if (!v.section('=', 1).trimmed().isEmpty())
                    store.setPairCodeField(bh, v.section('=', 1).trimmed());
            } else {
                throw UsageError{QStringLiteral("未知参数：%1").arg(o)};
            }
        }
        // Runs once with the complete map, so the prefixes may be spread over the command line. It
        // stays inside the try block and ahead of the commit, which makes it part of the same
        // transaction.
        if (!prefixes.isEmpty())
            store.applyPrefixes(digits, prefixes);
    } catch (const ad::db::DbError &e) {
        // Database errors are turned into usage errors, so the caller sees one kind of failure for
        // a bad option and a refused write.
        throw UsageError{e.message()};
    }
    // Committing before printing means the settings are listed only once they have been stored.
    tx.commit();
    printAccountSettings(c.out, store);
    return 0;
}

// Lets the template command show the option list without opening a database or naming a template.
void printTemplateAccountsOptions(QTextStream &out)
{
    out << kAccountOptions;
}

} // namespace adtool
