/*
 * Drives the library of stored audit methods from the command line, with one function that handles
 * every action. It first takes the options, then opens the project, attaches the system database
 * and makes sure the needed tables exist, since the library object works on that connection. Each
 * action then calls the library and prints the outcome, and some can save a picture of the
 * matching window. Errors from the library or the database end the command with code 1.
 */
#include "command.h"
#include "window_shot.h"

#include "app/app_state.h"
#include "app/input_checks.h"
#include "platform/db/jet_translator.h"
#include "query/method_dialogs.h"
#include "query/method_editor.h"
#include "query/method_library.h"
#include "query/method_library_window.h"
#include "query/query_engine.h"
#include "query/sampling.h"

#include <QApplication>
#include <QDir>

namespace {

using namespace ad;

// Reads a whole number and names the option in the error. The caller keeps charge of the range, as
// zero and negative numbers pass.
int number(const QString &text, const char *option)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok)
        throw adtool::UsageError{QStringLiteral("%1 应为数字：").arg(QLatin1String(option)) + text};
    return n;
}

// "时间,科目,数字,事项": the last part keeps any further commas.
query::Sensitivity sensitivity(const QString &text)
{
    QStringList parts = text.split(',');
    // Each round moves the fifth part onto the fourth: "a,b,c,d,e" ends as a, b, c and "d,e". With
    // fewer than four parts the loop does not run, and value() supplies empty texts for the rest.
    while (parts.size() > 4)
        parts[3] += "," + parts.takeAt(4);
    return {parts.value(0), parts.value(1), parts.value(2), parts.value(3)};
}

// The pending events are processed between showing and grabbing, so that the widget is laid out
// and painted when its picture is taken.
bool saveShot(QWidget *w, const QString &file)
{
    w->show();
    QApplication::processEvents();
    return adtool::savePicture(w->grab(), file);
}

// Prints the stored methods with their target and condition count, then one line with the names
// waiting to run. Both list and queue end here, so a change to the queue shows at once.
void printList(QTextStream &out, query::MethodLibrary &library)
{
    out << "bh\t名称\t入库时间\t表\t类别\t条件数\t敏感时间\t敏感科目\t敏感数字\t敏感事项\n";
    for (const query::MethodHeader &h : library.stored()) {
        // The target is looked up by method name, apart from the header. When it is not valid, the
        // kind is printed as 0 so that the column is never blank.
        const query::MethodTarget t = library.target(h.fxname);
        out << h.bh << '\t' << h.fxname << '\t' << h.fxtime << '\t' << t.kname << '\t' << (t.valid() ? t.klx : 0)
            << '\t' << library.conditionCount(h.fxname) << '\t' << adtool::tsvCell(h.sensitive.mgtime) << '\t'
            << adtool::tsvCell(h.sensitive.mgkm) << '\t' << adtool::tsvCell(h.sensitive.mgsz) << '\t'
            << adtool::tsvCell(h.sensitive.mgsx) << '\n';
    }
    QStringList queued;
    for (const query::MethodHeader &h : library.toRun())
        queued << h.fxname;
    out << "需执行：" << queued.join(',') << '\n';
}

void printConditions(QTextStream &out, query::MethodLibrary &library, const QString &name)
{
    out << "bh1\tandor\tkh1\tzdnamec\tzdtj\tzdtjvalue\tkh2\n";
    for (const query::MethodCondition &r : library.conditions(name))
        out << r.bh1 << '\t' << r.andor << '\t' << r.kh1 << '\t' << r.zdnamec << '\t' << r.zdtj << '\t'
            << adtool::tsvCell(r.zdtjvalue) << '\t' << r.kh2 << '\n';
}

// Unlike the mapping command, this one takes the options out before it reads the action, so they
// may stand anywhere. What follows the action is left in args as its own parameters.
int methods(adtool::Context &c)
{
    QStringList args = c.args;
    const QString key = adtool::takeOption(args, "--project");
    const QString target = adtool::takeOption(args, "--target");
    const QString kindText = adtool::takeOption(args, "--kind");
    const QString name = adtool::takeOption(args, "--name");
    const QString sensitive = adtool::takeOption(args, "--sensitive");
    const QString shot = adtool::takeShotOption(args);
    const QString drop = adtool::takeOption(args, "--drop");
    const QString before = adtool::takeOption(args, "--before");
    const QString deletePlace = adtool::takeOption(args, "--delete-place");
    const bool sameVoucher = args.removeAll("--same-voucher") > 0;
    const bool all = args.removeAll("--all") > 0;
    const bool clear = args.removeAll("--clear") > 0;
    if (key.isEmpty() || args.isEmpty())
        throw adtool::UsageError{QStringLiteral("需要 --project 和一个动作")};
    const QString action = args.takeFirst();
    adtool::refuseProblem(app::nameProblem(target, QStringLiteral("--target")));
    adtool::refuseProblem(app::nameProblem(name, QStringLiteral("--name")));
    // Checks the exact number of parameters left after the action. The queue and run actions do
    // not call it, because they take a list of names of any length.
    auto needArgs = [&](int n) {
        if (args.size() != n)
            throw adtool::UsageError{QStringLiteral("“%1”需要 %2 个参数").arg(action).arg(n)};
    };

    db::DatabasePtr project = db::Database::open(adtool::projectDatabasePath(c, key));
    const QString dataPath = c.requireHome() + "DATA/";
    // Attached before the tables are ensured and the library is built, so that "mhsys" is already
    // known on the connection they receive.
    project->attach(dataPath + "mhsys.db", "mhsys");
    query::Tzqueryrunf1::ensureWorkTables(*project);
    query::MethodLibrary::ensureTables(*project);
    query::MethodLibrary library(*project);
    app::state().datapath = dataPath;

    try {
        if (action == "list") {
            needArgs(0);
            if (!shot.isEmpty()) {
                query::Tzsjffkf1 window(project, dataPath);
                window.resize(1000, 640);
                if (!saveShot(&window, shot))
                    throw adtool::UsageError{QStringLiteral("截图无法保存：") + shot};
            }
            printList(c.out, library);
        } else if (action == "store" || action == "recall") {
            needArgs(0);
            if (target.isEmpty() || kindText.isEmpty())
                throw adtool::UsageError{QStringLiteral("需要 --target 和 --kind")};
            const int klx = number(kindText, "--kind");
            if (action == "store") {
                // A name is proposed only when the option is absent; an empty name that was given
                // goes to the library as it is.
                const QString fxname = name.isNull() ? library.proposedName() : name;
                // With --show, store only pictures the filled dialog and returns; nothing is put
                // into the library.
                if (!shot.isEmpty()) {
                    query::Tzfindf5 dialog(project, target, klx);
                    dialog.setValues(fxname, sensitivity(sensitive));
                    if (!saveShot(&dialog, shot))
                        throw adtool::UsageError{QStringLiteral("截图无法保存：") + shot};
                    return 0;
                }
                library.store(target, klx, fxname, sensitivity(sensitive));
                c.out << QStringLiteral("已存入审计方法库：") << fxname.trimmed() << '\n';
            } else {
                if (name.isEmpty())
                    throw adtool::UsageError{QStringLiteral("需要 --name")};
                // Brings the method's conditions back for the given target and kind; the return
                // value is the number of conditions.
                const int n = library.recall(target, klx, name);
                c.out << QStringLiteral("已调入 %1 条条件").arg(n) << '\n';
            }
        } else if (action == "queue") {
            // The order matters: clearing comes first and additions after it, so "queue --clear A"
            // leaves a queue that holds just what was added by this call.
            if (clear)
                library.clearRun();
            if (all)
                library.selectAll();
            for (const QString &n : args)
                library.addToRun(n);
            printList(c.out, library);
        } else if (action == "run") {
            // Names on the command line take the place of the queue for this run; the stored queue
            // is read only when none are given.
            const QStringList names = args.isEmpty() ? library.runNames(false, {}) : args;
            query::SamplingEngine::install();
            // Shared counter, set to zero for each run and raised once per method whose query
            // could be built, so the first such method sees 1.
            app::state().cxcs = 0;
            // Called for each method with its target. A returned text is the reason why the method
            // could not run, and an empty one means success; the reasons come back from run() for
            // the report below.
            const QStringList failed = library.run(names, [&](const query::MethodRunItem &item) -> QString {
                query::BuiltQuery q =
                    query::queryBuilder().zgetsql(*project, sameVoucher ? 1 : 0, item.target.klx, item.target.kname);
                if (q.statement.isEmpty())
                    return QStringLiteral("“%1”没有要显示的字段").arg(item.target.kname);
                ++app::state().cxcs;
                db::jet::Translator translator(project.get());
                // Only the first translated statement is used. It is wrapped as a subquery so that
                // the database counts the rows without handing them over, while the text printed
                // is the query before translation.
                const QString sql = translator.translate(q.sql()).statements.value(0);
                const qint64 count = project->scalar("SELECT COUNT(*) FROM (" + sql + ")").toLongLong();
                c.out << QStringLiteral("方法库-") << item.fxname << '\t' << count << '\n' << q.sql() << "\n\n";
                return {};
            });
            if (!failed.isEmpty()) {
                c.err << QStringLiteral("以下审计方法未能执行：") << '\n' << failed.join('\n') << '\n';
                return 1;
            }
        } else if (action == "rename") {
            needArgs(2);
            // Prints the name that rename() returns, not the parameter, so the output shows what
            // the library reports.
            c.out << QStringLiteral("已改名为：") << library.rename(args[0], args[1]) << '\n';
        } else if (action == "delete") {
            needArgs(1);
            // Asked first so that an unknown name gives an error in place of a message about a
            // deletion.
            if (!library.exists(args[0]))
                throw query::MethodError(QStringLiteral("没有审计方法“%1”").arg(args[0]));
            library.remove(args[0]);
            c.out << QStringLiteral("已删除：") << args[0] << '\n';
        } else if (action == "edit") {
            needArgs(1);
            const QString fxname = args[0];
            if (!library.exists(fxname))
                throw query::MethodError(QStringLiteral("没有审计方法“%1”").arg(fxname));
            // The editor window opens on nothing else.
            if (const QString problem = library.editProblem(fxname); !problem.isEmpty())
                throw query::MethodError(problem);
            // Without --before the position passed is 0. The option has no effect unless --drop is
            // given too.
            if (!drop.isEmpty())
                library.dropField(fxname, library.target(fxname), drop,
                                  before.isEmpty() ? 0 : number(before, "--before"));
            if (!deletePlace.isEmpty()) {
                const int place = number(deletePlace, "--delete-place");
                // The conditions are read after a possible drop, so the position refers to the
                // numbering as it stands then. Each condition with that bh1 is deleted, addressed
                // by its rowid.
                for (const query::MethodCondition &r : library.conditions(fxname))
                    if (r.bh1 == place)
                        library.deleteCondition(r.rowid);
            }
            if (!shot.isEmpty()) {
                query::Tzsjffkf2 editor(project, fxname);
                editor.resize(900, 520);
                // When FormShow() returns false, no picture is taken and no error is raised; the
                // command goes on to the listing.
                if (editor.FormShow() && !saveShot(&editor, shot))
                    throw adtool::UsageError{QStringLiteral("截图无法保存：") + shot};
            }
            // Has to come after all changes: a method whose last condition was just deleted is
            // removed from the library, and there is then nothing to list.
            if (library.removeIfEmpty(fxname)) {
                c.out << QStringLiteral("审计方法“%1”已没有条件，已从方法库中删除").arg(fxname) << '\n';
                return 0;
            }
            printConditions(c.out, library, fxname);
        } else if (action == "export") {
            needArgs(0);
            // Export and import both work from the DATA directory, so a file exported under one
            // home can be imported once it is placed in another home's DATA.
            const int n = library.exportTo(dataPath);
            c.out << QStringLiteral("完成导出，审计方法库结果在") << query::exchangeFile(dataPath) << '\n'
                  << QStringLiteral("共 %1 个审计方法").arg(n) << '\n';
        } else if (action == "import") {
            needArgs(0);
            const int n = library.importFrom(dataPath);
            c.out << QStringLiteral("完成导入，共 %1 个审计方法").arg(n) << '\n';
        } else {
            throw adtool::UsageError{QStringLiteral("未知动作：") + action};
        }
    } catch (const query::MethodError &e) {
        c.err << e.message() << '\n';
        return 1;
    } catch (const db::DbError &e) {
        c.err << e.fullText() << '\n';
        return 1;
    }
    return 0;
}

} // namespace

AD_COMMAND("methods",
           "--project 项目 list [--show 截图.png] | store --target 名称 --kind N [--name 名称] "
           "[--sensitive 时间,科目,数字,事项] [--show 截图.png] | recall --target 名称 --kind N --name 名称 | "
           "queue [名称…] [--all] [--clear] | run [名称…] [--same-voucher] | rename 旧 新 | delete 名称 | "
           "edit 名称 [--drop 字段 [--before 位置]] [--delete-place 位置] [--show 截图.png] | export | import",
           "审计方法库（同“审计方法库”窗口与查询窗口的存入、调入）：list 列出库存方法与需执行方法；store 把查询对象的条件"
           "存为方法；recall 把方法调入为该对象的条件；queue 编排需执行方法；run 执行（不给名称时执行需执行方法），"
           "每个方法输出其SQL与行数，执行后项目原有条件不变；rename、delete、edit 修改方法；export、import 经 "
           "DATA/sjffkMB.db 交换方法库",
           methods);
