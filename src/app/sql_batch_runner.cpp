/*
 * Runs the SQL statements stored with a template against a project database and notes the result
 * of each in SJUPSQL. A run reads the steps of one stage, obtains consent for the template, then
 * checks, executes and records step by step. Consent is remembered as a hash over the statements
 * of both stages, so changed text no longer matches and is asked about again. The gauge window
 * lists the same steps and follows the runner through its progress callback. Two databases are in
 * play: the steps and their marks live in the system database, while the statements run on a
 * project connection that opens at first use.
 */
#include "app/sql_batch_runner.h"

#include "platform/db/jet_translator.h"
#include "platform/sys/settings.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/destructive_question.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace ad::app {

namespace {

const QString kOk = QStringLiteral("正常执行");
const QString kFailed = QStringLiteral("非正常执行");

// Resolves the folder and appends the file name as given, because canonicalFilePath() returns an
// empty string for a file that does not exist. If the folder does not exist either, the absolute
// path is used.
QString canonicalFile(const QString &path)
{
    const QFileInfo fi(path);
    const QString dir = QFileInfo(fi.absolutePath()).canonicalFilePath();
    return QDir::cleanPath((dir.isEmpty() ? fi.absolutePath() : dir) + "/" + fi.fileName());
}

// Expects a path from canonicalFile(). The added slash keeps a sibling such as /opt/app2/x from
// counting as inside /opt/app.
bool isInside(const QString &file, const QString &folder)
{
    QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    return file.startsWith(root + "/");
}

db::jet::Context jetContext(const QString &installPath)
{
    return {installPath + "DATA/", installPath + "DATA/mhsys.db"};
}

bool defaultApprover(const QString &mbmc, const QVector<SqlStep> &steps)
{
    QString text = QStringLiteral("会计流模板“%1”带有以下SQL语句，将在本项目数据库上执行：\n\n").arg(mbmc);
    for (const SqlStep &s : steps)
        text += QStringLiteral("第%1条：%2\n").arg(s.bh).arg(s.sqlsen.trimmed().left(300));
    text += QStringLiteral("\n这些语句来自模板，请确认来源可靠。是否执行？");
    return ui::confirmDestructive(text, QStringLiteral("提问框"));
}

} // namespace

QVector<SqlStepOutcome> SqlBatchReport::failures() const
{
    QVector<SqlStepOutcome> out;
    for (const auto &s : steps)
        if (!s.ok)
            out << s;
    return out;
}

// Looks first at the text as stored, then at its translation, and returns at the first reason
// found. installPath must end in a slash, since DATA/ is appended to it directly; the runner's
// constructor sees to that.
QString sqlStepRefusal(const QString &jetSql, const QString &installPath, const QString &projectPath)
{
    static const QRegularExpression forbidden(QStringLiteral("^\\s*(ATTACH|DETACH|PRAGMA|VACUUM)\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression system(QStringLiteral("\\bmhsys\\b"), QRegularExpression::CaseInsensitiveOption);
    const QString refused = QStringLiteral("SQL语句被拒绝执行：");
    if (system.match(jetSql).hasMatch())
        return refused + QStringLiteral("不允许访问系统数据库");
    // The pattern is anchored to the start of a statement, so the text has to be split before it
    // is tested.
    for (const QString &s : db::jet::Translator::splitStatements(jetSql))
        if (forbidden.match(s).hasMatch())
            return refused + QStringLiteral("不允许附加、分离数据库或修改连接设置");
    const QString systemFile = canonicalFile(installPath + "DATA/mhsys.db");
    // Files named by IN '<file>', whether or not the translator takes the form.
    static const QRegularExpression inFile(QStringLiteral("\\bIN\\s*'([^']+)'"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (auto it = inFile.globalMatch(jetSql); it.hasNext();) {
        QString path = it.next().captured(1).trimmed();
        // A bare name such as x.mdb is looked up in the DATA folder of the installation.
        if (QFileInfo(path).isRelative())
            path = installPath + "DATA/" + path;
        const QString file = canonicalFile(path);
        // Compared without extension, so mhsys.mdb is refused as well as mhsys.db.
        const QString base = QFileInfo(file).completeBaseName();
        if (file == systemFile || base.compare("mhsys", Qt::CaseInsensitive) == 0)
            return refused + QStringLiteral("不允许访问系统数据库");
        if (!isInside(file, installPath))
            return refused + QStringLiteral("不允许访问安装目录以外的文件：%1").arg(path);
    }
    db::jet::Translation t;
    try {
        // Translates against an empty in-memory database, so the check does not need the project's
        // connection.
        auto scratch = db::Database::openMemory();
        t = db::jet::Translator(scratch.get(), jetContext(installPath)).translate(jetSql);
    } catch (const db::DbError &) {
        return {};  // not translatable: it fails when run, with the translator's message
    }
    // The translated text is what gets executed, so it has to pass the same tests.
    for (const QString &s : t.statements) {
        if (forbidden.match(s).hasMatch())
            return refused + QStringLiteral("不允许附加、分离数据库或修改连接设置");
        if (system.match(s).hasMatch())
            return refused + QStringLiteral("不允许访问系统数据库");
    }
    for (const auto &[schema, path] : t.attachments) {
        const QString file = canonicalFile(path);
        if (file == systemFile)
            return refused + QStringLiteral("不允许访问系统数据库");
        if (!isInside(file, installPath))
            return refused + QStringLiteral("不允许访问安装目录以外的文件：%1").arg(path);
        if (!projectPath.isEmpty() && file == canonicalFile(projectPath))
            continue;
    }
    return {};
}

SqlBatchRunner::SqlBatchRunner(db::Database &system, QString projectPath, QString installPath)
    : m_system(system), m_projectPath(std::move(projectPath)), m_installPath(sys::withTrailingSlash(installPath)),
      m_approver(defaultApprover)
{
}

// Opened at first use and then kept. A missing file raises DbError, which execute() turns into the
// failure of that step.
db::Database &SqlBatchRunner::project()
{
    if (!m_project) {
        if (!QFileInfo::exists(m_projectPath))
            throw db::DbError(QStringLiteral("项目数据库不存在：%1").arg(m_projectPath));
        m_project = db::Database::open(m_projectPath);
    }
    return *m_project;
}

// The text in rest becomes part of the SQL, so it must be fixed wording; values belong in params,
// with the template name first because it is bound to ?1.
QVector<SqlStep> SqlBatchRunner::selectSteps(const QString &rest, const QVariantList &params)
{
    QVector<SqlStep> out;
    for (const auto &r : m_system.rows("SELECT XH, BH, WFZDC, SQLSEN FROM SJUPSQL WHERE MBMC=?1" + rest, params))
        out.push_back({r[0].toInt(), r[1].toInt(), r[2].toString(), r[3].toString()});
    return out;
}

QVector<SqlStep> SqlBatchRunner::allSteps(const QString &mbmc)
{
    // The rowid settles the order of steps that share an XH.
    return selectSteps(QStringLiteral(" ORDER BY XH, rowid"), {mbmc});
}

QVector<SqlStep> SqlBatchRunner::steps(const QString &mbmc, SqlStage stage)
{
    // The NULL test is needed because NULL <> '后' is not true in SQL and unmarked rows would be
    // lost. The parentheses keep the OR from escaping the template condition.
    const QString cond = stage == SqlStage::After ? QStringLiteral(" AND WFZDC='后'")
                                                  : QStringLiteral(" AND (WFZDC<>'后' OR WFZDC IS NULL)");
    return selectSteps(cond + " ORDER BY XH, rowid", {mbmc});
}

// Hashes the statements in running order. The zero character after each one marks where it ends,
// so the texts ab, c and a, bc give different hashes.
QString SqlBatchRunner::fingerprint(const QString &mbmc)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const SqlStep &s : allSteps(mbmc))
        h.addData((s.sqlsen.trimmed() + QChar(0)).toUtf8());
    return QString::fromLatin1(h.result().toHex());
}

// Hashing the name yields a key of plain hexadecimal digits, whatever characters the template name
// contains.
static QString approvalKey(const QString &mbmc)
{
    return "sqlsteps/" +
           QString::fromLatin1(QCryptographicHash::hash(mbmc.toUtf8(), QCryptographicHash::Sha1).toHex());
}

bool SqlBatchRunner::isApproved(const QString &mbmc)
{
    return sys::Settings::value(approvalKey(mbmc)) == fingerprint(mbmc);
}

void SqlBatchRunner::approve(const QString &mbmc)
{
    sys::Settings::setValue(approvalKey(mbmc), fingerprint(mbmc));
}

bool SqlBatchRunner::allowed(const QString &mbmc)
{
    if (isApproved(mbmc))
        return true;
    // The approver gets the steps of both stages, so one consent covers the before and the after
    // run. Without an approver the answer is no. A refusal is not stored, so the next run asks
    // again.
    if (!m_approver || !m_approver(mbmc, allSteps(mbmc)))
        return false;
    approve(mbmc);
    return true;
}

SqlStepOutcome SqlBatchRunner::execute(const SqlStep &step)
{
    SqlStepOutcome out{step, false, {}};
    // Checked before project() is called, so a refused statement does not open the database.
    const QString refusal = sqlStepRefusal(step.sqlsen, m_installPath, m_projectPath);
    if (!refusal.isEmpty()) {
        out.error = refusal;
        return out;
    }
    try {
        db::jet::exec(project(), step.sqlsen, {}, jetContext(m_installPath));
        out.ok = true;
    } catch (const db::DbError &e) {
        out.error = e.message();
    }
    return out;
}

// Rows are matched by template and BH, so rows that share a BH get the same mark. A step refused
// by the check is marked as failed too.
void SqlBatchRunner::record(const QString &mbmc, int bh, bool ok)
{
    m_system.execute("UPDATE SJUPSQL SET TRYRES=?1 WHERE MBMC=?2 AND BH=?3", {ok ? kOk : kFailed, mbmc, bh});
}

SqlBatchReport SqlBatchRunner::batSQL(const QString &sqlgauge_mbmc, SqlStage sqlgauge_lx)
{
    SqlBatchReport report;
    const QVector<SqlStep> todo = steps(sqlgauge_mbmc, sqlgauge_lx);
    // Nothing to run means nothing to ask; the gauge still goes to 100. The index -1 says that the
    // call belongs to no step.
    if (todo.isEmpty()) {
        if (m_progress)
            m_progress(100, -1, true);
        return report;
    }
    // Without consent no step is executed or recorded, and the old marks in TRYRES stay.
    if (!allowed(sqlgauge_mbmc)) {
        report.refused = true;
        report.refusal = QStringLiteral("模板“%1”的SQL语句未经确认，没有执行").arg(sqlgauge_mbmc);
        return report;
    }
    const int n = todo.size();
    int gauge = 0;
    for (int i = 0; i < n; ++i) {
        SqlStepOutcome o = execute(todo[i]);
        record(sqlgauge_mbmc, todo[i].bh, o.ok);
        report.steps << o;
        // Integer division rounds down: 3 steps give 33, 66 and 99. The call after the loop brings
        // the gauge to 100.
        gauge += 100 / n;
        if (m_progress)
            m_progress(gauge, i, o.ok);
    }
    if (m_progress)
        m_progress(100, -1, true);
    return report;
}

SqlStepOutcome SqlBatchRunner::runOne(const QString &mbmc, int bh)
{
    const QVector<SqlStep> found = selectSteps(QStringLiteral(" AND BH=?2"), {mbmc, bh});
    // An unknown BH is reported in the outcome only; nothing is asked or recorded.
    if (found.isEmpty())
        return {{0, bh, {}, {}}, false, QStringLiteral("没有第%1条SQL").arg(bh)};
    const SqlStep &step = found.first();
    // Consent is for the whole template, even when a single statement is to run.
    if (!allowed(mbmc))
        return {step, false, QStringLiteral("模板“%1”的SQL语句未经确认，没有执行").arg(mbmc)};
    SqlStepOutcome o = execute(step);
    record(mbmc, bh, o.ok);
    return o;
}

TSQLgaugef::TSQLgaugef(db::Database &system, QString projectPath, QString installPath, QString sqlgauge_mbmc,
                       SqlStage sqlgauge_lx, QWidget *parent)
    : ui::JobWindow(QStringLiteral("SQL处理进度"), parent),
      m_runner(system, std::move(projectPath), std::move(installPath)), m_mbmc(std::move(sqlgauge_mbmc)),
      m_stage(sqlgauge_lx)
{
    setObjectName("SQLgaugef");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setJob([this] { batSQL(); });
}

void TSQLgaugef::batSQL()
{
    try {
        const auto todo = m_runner.steps(m_mbmc, m_stage);
        // The progress callback uses the runner's index as the row number here, so the rows must
        // be added in the order in which the runner reads the steps. Both come from steps().
        for (const SqlStep &s : todo) {
            const int i = addStep(QStringLiteral("%1 %2").arg(s.bh).arg(s.sqlsen.trimmed().left(60)));
            setStepSelected(i, true);
        }
        m_runner.setProgress([this](int percent, int index, bool ok) {
            setProgress(percent);
            if (index >= 0)
                setStepState(index, ok ? Marker::Done : Marker::Failed);
            refresh();
        });
        m_report = m_runner.batSQL(m_mbmc, m_stage);
    } catch (const db::DbError &e) {
        m_error = e.message();
    }
    // Only a refusal or a database error sets the error text. Statements that failed one by one do
    // not, so callers find those through the report's failures().
    if (m_report.refused)
        m_error = m_report.refusal;
    // A refused or broken run did not bring the gauge to its end, so that is done here, and the
    // window finishes in each case.
    setProgress(100);
    finish(true);
}

} // namespace ad::app
