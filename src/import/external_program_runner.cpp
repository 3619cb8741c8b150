/*
 * Keeps a list of external programs per template in sjexe and runs them one after another, waiting
 * for each. Tlrunexef edits the list and hands it to ExternalProgramRunner, which executes only
 * lines that are stored for the template. Each line goes through winexecAndwait32, which splits
 * it, starts the process and spins an event loop behind a ProgramWaitWindow until the program ends
 * or the user stops it. The outcome travels back in a ProgramRun. Closing Tlrunexef passes through
 * done(), which asks about unsaved changes first.
 */
#include "import/external_program_runner.h"

#include "platform/sys/unattended.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/dialogs.h"

#include <QCoreApplication>
#include <QEventLoop>
#include "platform/ui/file_dialogs.h"
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>
#include <csignal>
#include <utility>
#include <unistd.h>

namespace ad::import {

namespace {

// The satellite programs are built and installed beside auditdesk, so a
// bare name is looked for there before the search path.
QString besideAuditdesk(const QString &name)
{
    // Folders are tried in order: the one of the running application, then the one fixed at build
    // time. applicationDirPath() needs an application object, hence the test.
    QStringList folders;
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath();
#ifdef AD_PROGRAM_DIR
    folders << QStringLiteral(AD_PROGRAM_DIR);
#endif
    for (const QString &folder : folders) {
        // A folder counts only if auditdesk itself is there, so a program of the same name next to
        // some other executable is not picked up.
        if (!QFileInfo(folder + "/auditdesk").isExecutable())
            continue;
        const QFileInfo program(folder + "/" + name);
        if (program.isFile() && program.isExecutable())
            return program.absoluteFilePath();
    }
    return {};
}

} // namespace

QStringList splitProgramLine(const QString &line)
{
    // Three readings are tried in turn. A line without a slash is split and its first word looked
    // up beside auditdesk. Next, if the whole line names a file, it is the program and has no
    // arguments, which lets a path contain blanks: "/opt/my tools/conv" stays in one piece.
    // Otherwise it is split like a command, so "/opt/conv -a" gives a program and one argument.
    const QString trimmed = line.trimmed();
    if (!trimmed.contains('/')) {
        QStringList parts = QProcess::splitCommand(trimmed);
        if (!parts.isEmpty()) {
            if (const QString found = besideAuditdesk(parts.first()); !found.isEmpty()) {
                parts.first() = found;
                return parts;
            }
        }
    }
    if (QFileInfo(trimmed).isFile())
        return {trimmed};
    return QProcess::splitCommand(trimmed);
}

ProgramWaitWindow::ProgramWaitWindow(const QString &program, QProcess &process, QWidget *parent) : QDialog(parent)
{
    setObjectName("ProgramWaitWindow");
    setWindowTitle(QStringLiteral("正在执行程序"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("正在执行：%1\n请等待程序结束。").arg(program), this);
    label->setObjectName("Label1");
    layout->addWidget(label);
    auto *stop = new QPushButton(QStringLiteral("停止(&S)"), this);
    stop->setObjectName("StopButton");
    layout->addWidget(stop, 0, Qt::AlignRight);
    // The process is captured by reference and has to outlive the window. winexecAndwait32 ensures
    // this by declaring the process first.
    connect(stop, &QPushButton::clicked, this, [this, &process] {
        if (!ui::Dialogs::confirm(QStringLiteral("确实要停止正在执行的程序吗？")))
            return;
        // The program may have ended while the question was open; processId() is then 0, and
        // kill() with 0 would hit auditdesk's own process group. The negative number addresses the
        // whole group, which exists because the child calls setpgid before it runs.
        m_stop = true;
        // The program's own children go with it.
        if (process.processId() > 0)
            ::kill(-pid_t(process.processId()), SIGKILL);
        process.kill();
    });
}

// A return of 0 means that the program was started and waited for, not that it succeeded: look at
// stopped and exitCode for that. An empty line or a failed start returns -1 with the reason in
// error. run may be null if the details are not wanted.
int winexecAndwait32(const QString &commandLine, int show, ProgramRun *run)
{
    ProgramRun local;
    ProgramRun &r = run ? *run : local;
    r.line = commandLine;
    const QStringList parts = splitProgramLine(commandLine);
    if (parts.isEmpty()) {
        r.error = QStringLiteral("程序路径为空");
        return -1;
    }
    QProcess process;
    process.setProgram(parts.first());
    process.setArguments(parts.mid(1));
    // Hidden, no one is at the program's window: it must not wait for a
    // choice there, and says what it has to say on its output, kept here.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The environment is a copy of auditdesk's own, which may already carry the variable, so for a
    // visible run it has to be removed and not merely left unset.
    if (show == kShowHidden)
        environment.insert(QString::fromLatin1(sys::kUnattendedVariable), QStringLiteral("1"));
    else
        environment.remove(QString::fromLatin1(sys::kUnattendedVariable));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray output;
    // Output is drained as it arrives and only its tail is kept, so a talkative program cannot
    // fill the memory. The limit here is in bytes and the final one in characters; four bytes per
    // character is enough for any UTF-8 text.
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [&] {
        output += process.readAllStandardOutput();
        if (output.size() > 4 * kMaxProgramOutput)
            output = output.right(4 * kMaxProgramOutput);
    });
    // Its own process group, so that stopping it also stops what it started.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    // A quit() that comes before exec() is lost. For a program that ends at once, the state is
    // therefore tested before the loop is entered, otherwise the wait would not end.
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            loop.quit();
    });
    process.start();
    if (!process.waitForStarted(-1)) {
        r.error = process.errorString();
        return -1;
    }
    r.started = true;
    ProgramWaitWindow window(QFileInfo(parts.first()).fileName(), process);
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
    // No time limit: the wait ends when the program does or the user stops it.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    window.hide();
    r.stopped = window.stopRequested();
    // A program that was killed or crashed has no usable exit code and reports -1. That includes
    // one stopped by the user, so callers must test stopped before exitCode.
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Collects what was still buffered when the program ended.
    output += process.readAllStandardOutput();
    r.output = QString::fromUtf8(output).trimmed().right(kMaxProgramOutput);
    return 0;
}

ExternalProgramRunner::ExternalProgramRunner(db::Database &system, const QString &mbmc) : m_system(system), m_mbmc(mbmc) {}

QStringList ExternalProgramRunner::load() const
{
    QStringList lines;
    for (const QVariantList &r : m_system.rows("SELECT exep FROM sjexe WHERE mbmc=? ORDER BY bh", {m_mbmc}))
        lines << r.value(0).toString();
    return lines;
}

bool ExternalProgramRunner::save(const QStringList &lines)
{
    // An empty list is refused before anything is deleted, so the stored lines stay as they were.
    if (lines.isEmpty())
        return false;
    db::Transaction tx(m_system);
    m_system.execute("DELETE FROM sjexe WHERE mbmc=?", {m_mbmc});
    // The position in the list is stored as bh, and load() sorts by it, so programs run in the
    // order shown.
    for (int n = 0; n < lines.size(); ++n)
        m_system.execute("INSERT INTO sjexe (bh,exep,mbmc) VALUES (?,?,?)", {n, lines[n], m_mbmc});
    tx.commit();
    return true;
}

// The mark is cleared for all templates before it is set for this one, so two templates are not
// marked at once.
void ExternalProgramRunner::mark()
{
    db::Transaction tx(m_system);
    m_system.execute("UPDATE sjexe SET mbrun=' '");
    m_system.execute(QStringLiteral("UPDATE sjexe SET mbrun='当前模板' WHERE mbmc=?"), {m_mbmc});
    tx.commit();
}

// Runs the stored list without messages about single programs; a caller learns of failures from
// the returned runs.
QVector<ProgramRun> ExternalProgramRunner::batrun(int show) { return runLines(load(), false, show); }

// Run from its window, the user is there to work in the programs' windows.
QVector<ProgramRun> ExternalProgramRunner::run(const QStringList &lines) { return runLines(lines, true, kShowNormal); }

// Lines that are not stored are skipped and reported together at the end. They get no entry, so
// the result can be shorter than the list. A program that fails to start or returns an error does
// not hold up the next one; only a stop by the user ends the series.
QVector<ProgramRun> ExternalProgramRunner::runLines(const QStringList &lines, bool warn, int show)
{
    mark();
    const QStringList stored = load();
    QStringList unsaved;
    QVector<ProgramRun> runs;
    for (const QString &line : lines) {
        // The text must match a stored line exactly, so a line edited since the last save counts
        // as unsaved.
        if (!stored.contains(line)) {
            unsaved << line;
            continue;
        }
        ProgramRun r;
        const auto say = [warn](const QString &text) {
            if (warn)
                ui::Dialogs::warning(text);
        };
        if (winexecAndwait32(line, show, &r) != 0) {
            say(QStringLiteral("程序无法启动：%1\n%2").arg(line, r.error));
        } else if (r.stopped) {
            say(QStringLiteral("程序已被停止：%1\n其后的程序不再执行。").arg(line));
            runs << r;
            break;
        } else if (r.exitCode != 0) {
            say(QStringLiteral("程序执行出错：%1\n返回代码 %2").arg(line).arg(r.exitCode)
                + (r.output.isEmpty() ? QString() : "\n" + r.output));
        }
        runs << r;
    }
    if (!unsaved.isEmpty())
        ui::Dialogs::warning(QStringLiteral("下列程序不在当前模板已保存的清单中，未执行（请先保存）：\n") + unsaved.join('\n'));
    return runs;
}

Tlrunexef::Tlrunexef(db::Database &system, const QString &mbmc, QWidget *parent)
    : QDialog(parent), m_runner(system, mbmc)
{
    setObjectName("Tlrunexef");
    setWindowTitle(QStringLiteral("批量执行程序"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("执行下列EXE文件:"), this);
    label->setObjectName("Label1");
    layout->addWidget(label);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    layout->addWidget(ListBox1);
    auto *buttons = new QHBoxLayout;
    // Creates a button, adds it to the row and connects it to the given member function. Button3
    // goes to accept(), which ends in done() and so asks about changes.
    const auto button = [&](const char *name, const QString &caption, auto slot) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    button("Button1", QStringLiteral("增加(&A)"), &Tlrunexef::Button1Click);
    button("Button2", QStringLiteral("删除(&D)"), &Tlrunexef::Button2Click);
    button("Button3", QStringLiteral("关闭(&C)"), &Tlrunexef::accept);
    button("Button4", QStringLiteral("执行(&E)"), &Tlrunexef::Button4Click);
    button("Button5", QStringLiteral("保存"), &Tlrunexef::Button5Click);
    layout->addLayout(buttons);
    // m_saved holds the list as last loaded or saved; askBeforeClosing() compares the window's
    // lines with it.
    m_saved = m_runner.load();
    ListBox1->addItems(m_saved);
}

QStringList Tlrunexef::lines() const
{
    QStringList l;
    for (int i = 0; i < ListBox1->count(); ++i)
        l << ListBox1->item(i)->text();
    return l;
}

void Tlrunexef::addLine(const QString &line) { ListBox1->addItem(line); }

void Tlrunexef::Button1Click()
{
    // Programs here carry no .EXE extension: every file may be chosen.
    const QString file = ui::FileDialogs::getOpenFileName(this, QStringLiteral("选择程序"), {},
                                                      QStringLiteral("程序 (*);;EXE 文件 (*.exe *.EXE)"));
    if (!file.isEmpty())
        addLine(file);
}

void Tlrunexef::Button2Click()
{
    const int row = ui::chosenRowNumber(ListBox1);
    // takeItem() only detaches the row and hands it over, so it has to be deleted here.
    if (ui::requireChosen(row >= 0, QStringLiteral("要删除的程序"), this))
        delete ListBox1->takeItem(row);
}

void Tlrunexef::Button4Click()
{
    if (ListBox1->count() == 0) {
        ui::Dialogs::information(QStringLiteral("程序清单为空，请先增加要执行的程序"), {}, this);
        return;
    }
    m_runner.run(lines());
}

void Tlrunexef::Button5Click() { save(); }

bool Tlrunexef::save()
{
    try {
        if (!m_runner.save(lines())) {
            ui::Dialogs::information(QStringLiteral("程序清单为空，没有保存。"), {}, this);
            return false;
        }
        // Updated only after the write went through. After a failure the list still counts as
        // changed and closing will ask again.
        m_saved = lines();
        return true;
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        return false;
    }
}

// Only records the answer; the saving is left to keepAnswered(). False means that the user wants
// to stay in the window. The comparison covers order too, so moved lines count as a change.
bool Tlrunexef::askBeforeClosing()
{
    // An emptied list is never saved: there is nothing to ask about.
    if (lines() == m_saved || lines().isEmpty()) {
        m_answer = Answer::None;
        return true;
    }
    switch (ui::Dialogs::ask(QStringLiteral("程序清单已改动，是否保存？"), QStringLiteral("提问框"), this)) {
    case ui::Dialogs::Answer::Yes: m_answer = Answer::Save; return true;
    case ui::Dialogs::Answer::No: m_answer = Answer::Drop; return true;
    default: return false;
    }
}

// Carries out the recorded answer. If saving fails, it returns false without setting
// m_closeAnyway, and the window stays open with its lines intact.
bool Tlrunexef::keepAnswered()
{
    if (m_answer == Answer::Save && !save())
        return false;
    m_closeAnyway = true;
    return true;
}

// Withdraws a recorded answer and the permission to close, so the next done() asks afresh.
void Tlrunexef::forgetAnswers()
{
    m_answer = Answer::None;
    m_closeAnyway = false;
}

void Tlrunexef::done(int result)
{
    // 关闭, Escape and the window's close control all end here.
    if (!std::exchange(m_closeAnyway, false) && !(askBeforeClosing() && keepAnswered()))
        return;
    // keepAnswered() may just have set the flag again. Left standing, it would let the window
    // close unasked the next time it is shown.
    m_closeAnyway = false;
    QDialog::done(result);
}

} // namespace ad::import
