#pragma once

#include "platform/db/database.h"
#include "platform/ui/closing_round.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QProcess;

namespace ad::import {

// How one listed program ran.
struct ProgramRun {
    QString line;         // the line as listed
    bool started = false;
    bool stopped = false;  // stopped by the user from the wait window
    int exitCode = 0;
    QString error;         // why it did not start
    QString output;        // what it printed (the end of it when long)
    bool succeeded() const { return started && !stopped && exitCode == 0; }
};

// Output kept of one program run: its last characters.
inline constexpr int kMaxProgramOutput = 16384;

// Program line → program and arguments. A bare program name (no folder) is
// taken from auditdesk's folder when it is there. A line that names an
// existing file is the program itself, blanks and all; otherwise it is
// split like a shell would, honouring quotes.
QStringList splitProgramLine(const QString &line);

// How a program is shown. Hidden, no one is at its windows (the flow run
// without windows): it is told so through the environment, and a program
// that needs a choice in its window then ends at once with a message.
inline constexpr int kShowHidden = 0;  // SW_HIDE
inline constexpr int kShowNormal = 5;  // SW_SHOW

// Starts a program and waits for it without a time limit, showing a window
// with its name and a button that stops it. `show` is kShowHidden or
// kShowNormal (above); what the program prints is kept in run->output.
// Returns 0 when the program started and ended, -1 when it did not start.
int winexecAndwait32(const QString &commandLine, int show, ProgramRun *run = nullptr);

// The external programs of a template (table sjexe).
class ExternalProgramRunner {
public:
    ExternalProgramRunner(db::Database &system, const QString &lrunexe_mbmc);

    QStringList load() const;
    // Replaces the template's list; an empty list saves nothing (false).
    bool save(const QStringList &lines);
    // Marks the template's rows '当前模板' and every other row ' '.
    void mark();

    // Loads the stored list and runs it (the accounting flow's step, which
    // shows the outcome and output itself: no box is shown here), the
    // programs shown as `show` says.
    QVector<ProgramRun> batrun(int show = kShowHidden);
    // Runs the given lines in order after marking. Only lines of the stored
    // list run: an unsaved line is reported and skipped. Non-zero exit codes
    // (with what the program printed) and programs that cannot start are
    // reported.
    QVector<ProgramRun> run(const QStringList &lines);

private:
    QVector<ProgramRun> runLines(const QStringList &lines, bool warn, int show);

    db::Database &m_system;
    QString m_mbmc;
};

// The wait window of a running program.
class ProgramWaitWindow : public QDialog {
    Q_OBJECT
public:
    ProgramWaitWindow(const QString &program, QProcess &process, QWidget *parent = nullptr);
    bool stopRequested() const { return m_stop; }

private:
    bool m_stop = false;
};

// "批量执行程序": edits and runs a template's list of programs.
// The list is a working copy: closing it with changes not saved asks first.
class Tlrunexef : public QDialog, public ui::ChangeHolder {
    Q_OBJECT
public:
    Tlrunexef(db::Database &system, const QString &lrunexe_mbmc, QWidget *parent = nullptr);
    QStringList lines() const;
    void addLine(const QString &line);

    void Button1Click();  // 增加
    void Button2Click();  // 删除
    void Button4Click();  // 执行
    void Button5Click();  // 保存

    bool askBeforeClosing() override;
    bool keepAnswered() override;
    void forgetAnswers() override;
    void done(int result) override;

private:
    // Saves the list; false (the reason shown) when it was not saved.
    bool save();

    ExternalProgramRunner m_runner;
    QListWidget *ListBox1;
    QStringList m_saved;
    enum class Answer { None, Save, Drop } m_answer = Answer::None;
    bool m_closeAnyway = false;
};

} // namespace ad::import
