/*
 * Shows the window from which a project's accounting flow is run, either in one go or by opening
 * the tool of a single step. The template name in m_mbmc ties it together: FormShow reads it from
 * SJXMK, ComboBox1Change writes it back, and flowInputs hands it to the run. BitBtn7Click starts a
 * full run: accountingFlow gets callbacks that open the account and ledger windows, and each
 * stage's result comes back into its row of the stage list. The run holds the GUI thread, so the
 * callbacks process events themselves to keep the window painted.
 */
#include "flow/accounting_flow_window.h"

#include "flow/step_hub_window.h"

#include "app/sql_batch_runner.h"
#include "app/stale_ledger_line.h"
#include "app/window_placement.h"
#include "import/template_library.h"
#include "ledger/account_processing_window.h"
#include "ledger/account_template_editor.h"
#include "ledger/ledger_executor_window.h"
#include "ledger/ledger_template_editor.h"
#include "platform/sys/settings.h"
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ad::import {

namespace {
QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setMinimumHeight(40);
    return b;
}
} // namespace

// Holds one function for the whole process, handed out by reference so that other code can assign
// it. It is empty until then, which BitBtn5Click tests before calling. openSimpleReports works the
// same way for BitBtn1Click.
std::function<void()> &TlkjlclF::openTrialBalance()
{
    static std::function<void()> f;
    return f;
}

std::function<void()> &TlkjlclF::openSimpleReports()
{
    static std::function<void()> f;
    return f;
}

TlkjlclF::TlkjlclF(db::Database &system, Inputs inputs, QWidget *parent)
    : QDialog(parent), m_system(system), m_in(std::move(inputs))
{
    // The paths below are built by plain concatenation, so the slash must be there: "D:/ad"
    // becomes "D:/ad/", and then "D:/ad/DATA/".
    m_in.installPath = sys::withTrailingSlash(m_in.installPath);
    setObjectName("lkjlclF");
    setWindowTitle(QStringLiteral("会计流处理"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Buttons and the stages' results: the books' figures show elsewhere.
    app::markShowsNoFigures(this);
    // 科目余额表 and 简式报表 open tool windows of their own while this one
    // stays open: they come in front of it and take input.
    app::placement::openBesideItsResults(this);

    m_templates = new QComboBox(this);
    m_templates->setObjectName("ComboBox1");
    m_templates->setEditable(false);
    auto *b2 = button("BitBtn2", QStringLiteral("数据转换"), this);
    auto *b7 = button("BitBtn7", QStringLiteral("会计流处理"), this);
    auto *b3 = button("BitBtn3", QStringLiteral("科目处理"), this);
    auto *b4 = button("BitBtn4", QStringLiteral("分类帐处理"), this);
    auto *b5 = button("BitBtn5", QStringLiteral("科目余额表"), this);
    auto *b1 = button("BitBtn1", QStringLiteral("简式报表"), this);
    connect(b2, &QPushButton::clicked, this, &TlkjlclF::BitBtn2Click);
    connect(b7, &QPushButton::clicked, this, &TlkjlclF::BitBtn7Click);
    connect(b3, &QPushButton::clicked, this, &TlkjlclF::BitBtn3Click);
    connect(b4, &QPushButton::clicked, this, &TlkjlclF::BitBtn4Click);
    connect(b5, &QPushButton::clicked, this, &TlkjlclF::BitBtn5Click);
    connect(b1, &QPushButton::clicked, this, &TlkjlclF::BitBtn1Click);
    // activated fires only when the user picks an entry. FormShow's clear, addItem and
    // setCurrentIndex therefore never reach ComboBox1Change and write nothing to SJXMK.
    connect(m_templates, &QComboBox::activated, this, [this] { ComboBox1Change(); });

    m_stages = new QTreeWidget(this);
    m_stages->setObjectName("StageList");
    m_stages->setHeaderLabels({QStringLiteral("环节"), QStringLiteral("结果"), QStringLiteral("用时"),
                               QStringLiteral("说明")});
    m_stages->setRootIsDecorated(false);
    m_stages->header()->setStretchLastSection(true);
    m_stages->setColumnWidth(0, 120);
    m_gauge = new QProgressBar(this);
    m_gauge->setRange(0, 100);
    m_gauge->setValue(0);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    m_source = new QLabel(this);
    m_source->setObjectName("SourceLine");
    m_source->setWordWrap(true);
    m_source->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("会计流模板"), this), 0, 0);
    grid->addWidget(m_templates, 0, 1, 1, 2);
    grid->addWidget(m_source, 3, 0, 1, 3);
    grid->addWidget(b2, 1, 0);
    grid->addWidget(b7, 1, 1);
    grid->addWidget(b3, 1, 2);
    grid->addWidget(b4, 2, 0);
    grid->addWidget(b5, 2, 1);
    grid->addWidget(b1, 2, 2);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addWidget(m_stages, 1);
    lay->addWidget(m_gauge);
    lay->addWidget(m_status);
    resize(560, 420);

    // A flow with empty inputs is built just for its stage names. Rows go in stage order, because
    // a run finds its row by the stage's index.
    for (const QString &name : accountingFlow({}).stageNames()) {
        auto *item = new QTreeWidgetItem(m_stages, {name});
        item->setText(1, QString());
    }
    // Comes last because it fills the combo box, the status line and the source line, which must
    // exist by now.
    FormShow();
}

void TlkjlclF::FormShow()
{
    // Emptied first, so that a repeated call does not list the templates twice.
    m_templates->clear();
    for (const auto &r : m_system.rows("SELECT MBMC FROM MBXMK ORDER BY mbmc, BH"))
        m_templates->addItem(r[0].toString());
    const auto rows = m_system.rows("SELECT MBMC FROM SJXMK WHERE XMMC=?1 AND XMND=?2",
                                    {m_in.lkjlcl_xmmc, m_in.lkjlcl_xmnd});
    m_mbmc = rows.isEmpty() ? QString() : rows[0][0].toString();
    // findText gives -1 for a name that is not in the list, which leaves nothing selected.
    // requireSelection and BitBtn7Click recognise a missing template by that index, while m_mbmc
    // keeps its name for the message.
    m_templates->setCurrentIndex(m_templates->findText(m_mbmc));
    if (m_templates->currentIndex() < 0 && !m_mbmc.isEmpty())
        m_status->setText(selectionProblem());
    showSource();
}

// A failed lookup and an empty source text both end up as "（未设置）", so the line always shows
// something.
void TlkjlclF::showSource()
{
    QString shown;
    try {
        shown = templateSourceText(m_system, m_mbmc);
    } catch (const db::DbError &) {
        // no source table: nothing to name
    }
    m_source->setText(QStringLiteral("数据源：%1").arg(shown.isEmpty() ? QStringLiteral("（未设置）") : shown));
}

void TlkjlclF::ComboBox1Change()
{
    m_mbmc = m_templates->currentText();
    try {
        // Name and year together pick the project's row, the same keys FormShow reads it by.
        m_system.execute("UPDATE SJXMK SET MBMC=?1 WHERE XMMC=?2 AND XMND=?3",
                         {m_mbmc, m_in.lkjlcl_xmmc, m_in.lkjlcl_xmnd});
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    showSource();
}

void TlkjlclF::notBuilt(const QString &tool)
{
    ui::Dialogs::information(QStringLiteral("“%1”工具尚未提供").arg(tool), QStringLiteral("信息"), this);
}

// Tells the user what is wrong before returning false, so callers simply return.
bool TlkjlclF::requireSelection()
{
    if (m_templates->currentIndex() >= 0)
        return true;
    ui::Dialogs::information(selectionProblem(), QStringLiteral("信息"), this);
    return false;
}

QString TlkjlclF::selectionProblem()
{
    // The project's own template, deleted since, is named.
    if (!m_mbmc.isEmpty())
        if (const QString problem = import::missingTemplateProblem(m_system, m_mbmc); !problem.isEmpty())
            return problem;
    return QStringLiteral("请选会计流模板");
}

// Needs no selection, unlike the account and ledger editors: m_mbmc is passed on as it stands,
// even when empty.
void TlkjlclF::BitBtn2Click()
{
    // Modeless beside this window, which stays modal; it goes when this one closes.
    auto *hub = new Tlzlf(m_system, {m_in.installPath, m_in.projectKey, m_mbmc}, this);
    hub->setAttribute(Qt::WA_DeleteOnClose);
    hub->show();
}

void TlkjlclF::BitBtn3Click()
{
    if (!requireSelection())
        return;
    try {
        // Declared before the editor that refers to it, so it is destroyed after the editor. exec
        // blocks until the editor closes, which keeps the project open for as long as it is in
        // use.
        auto project = openFlowProject(m_in.installPath, m_in.projectKey);
        ledger::TKMMBF1 editor(*project, m_templates->currentText(), m_in.projectKey, m_in.installPath + "DATA/", this);
        editor.exec();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

// The editor also gets the project's work directory: install path "D:/ad/" and key "P1" give
// "D:/ad/WORK/P1/".
void TlkjlclF::BitBtn4Click()
{
    if (!requireSelection())
        return;
    try {
        auto project = openFlowProject(m_in.installPath, m_in.projectKey);
        ledger::Tflzmbf1 editor(*project, m_templates->currentText(), m_in.projectKey,
                                m_in.installPath + "WORK/" + m_in.projectKey + "/", this);
        if (editor.hasLengths())
            editor.exec();
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

void TlkjlclF::BitBtn5Click()
{
    // The first call fetches the stored function, the second pair of parentheses runs it.
    if (openTrialBalance())
        openTrialBalance()();
    else
        notBuilt(QStringLiteral("科目余额表"));
}

void TlkjlclF::BitBtn1Click()
{
    if (openSimpleReports())
        openSimpleReports()();
    else
        notBuilt(QStringLiteral("简式报表"));
}

// Built afresh for each run, so templateName is the current m_mbmc. The callbacks capture this
// window, which must therefore outlive the run; BitBtn7Click ensures that by waiting for
// flow.run().
AccountingFlowInputs TlkjlclF::flowInputs()
{
    AccountingFlowInputs in;
    in.installPath = m_in.installPath;
    in.projectKey = m_in.projectKey;
    in.templateName = m_mbmc;
    // The assignments below come after this call, so they replace whatever it may have put into
    // the same members.
    showFlowInWindows(in, m_system, this);
    in.sourceNamed = [this](const QString &text) {
        m_source->setText(text);
        // Lets the label repaint in the middle of a run. User input is held back, since a click
        // delivered here could start a second run inside the first.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    in.acceptUnreadable = [this](const QStringList &notes) {
        return ui::Dialogs::confirm(QStringLiteral("转换时有值无法读取：\n%1\n\n这些值按0计，凭证可能不平。是否继续处理分类帐？")
                                        .arg(notes.join('\n')),
                                    {}, this);
    };
    in.progress = [this](int percent) {
        m_gauge->setValue(percent);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // The outcome is taken from the window's report after exec returns, not from exec's own
    // result. The report must be read while the window still exists, hence inside this function.
    in.runAccounts = [this]() {
        auto project = openFlowProject(m_in.installPath, m_in.projectKey);
        ledger::Tkmmbf7 window(*project, {m_mbmc, {}, m_in.projectKey}, this);
        window.setMinimumStepTime(0);
        window.exec();
        return stepsOutcome(window.report());
    };
    in.runLedger = [this]() {
        auto project = openFlowProject(m_in.installPath, m_in.projectKey);
        ledger::Tflzmbf4 window(*project,
                                {m_mbmc, {}, m_in.projectKey, m_in.installPath + "WORK/" + m_in.projectKey + "/"},
                                this);
        window.setMinimumStepTime(0);
        window.exec();
        return ledgerOutcome(window.report());
    };
    return in;
}

void TlkjlclF::BitBtn7Click()
{
    // Stops only when a template is named but not listed. With no name at all the run goes ahead
    // with an empty templateName, and its result is shown like any other.
    if (m_templates->currentIndex() < 0 && !m_mbmc.isEmpty()) {
        // The project's template is not among the list: nothing to hand over.
        ui::Dialogs::information(selectionProblem(), QStringLiteral("信息"), this);
        return;
    }
    FlowRunner flow = accountingFlow(flowInputs());
    // Clears what the previous run left in columns 1 to 3; column 0 holds the stage name and
    // stays.
    for (int i = 0; i < m_stages->topLevelItemCount(); ++i)
        for (int c = 1; c < 4; ++c)
            m_stages->topLevelItem(i)->setText(c, QString());
    flow.stageStarted = [this](int i) {
        if (auto *item = m_stages->topLevelItem(i))
            item->setText(1, QStringLiteral("进行中"));
        m_gauge->setValue(0);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    flow.stageFinished = [this](int i, const StageResult &r) {
        if (auto *item = m_stages->topLevelItem(i)) {
            item->setText(1, outcomeText(r.outcome));
            item->setText(2, r.outcome == StageOutcome::NotRun ? QString() : QStringLiteral("%1毫秒").arg(r.milliseconds));
            item->setText(3, r.message);
            // The default brush takes away the red that a failure in an earlier run left on this
            // row.
            item->setForeground(1, r.outcome == StageOutcome::Failed ? QBrush(Qt::red) : QBrush());
        }
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_report = flow.run();
    QApplication::restoreOverrideCursor();
    // A run that stopped or failed shows how far it came, never 100%.
    int finished = 0;
    for (const auto &s : m_report.stages)
        if (s.result.outcome == StageOutcome::Succeeded || s.result.outcome == StageOutcome::Skipped)
            ++finished;
    // At least 1, so that a report without stages does not divide by zero.
    const int total = qMax<int>(1, int(m_report.stages.size()));
    // With four stages, two succeeded, one skipped and one failed, the bar shows 3 * 100 / 4 = 75.
    // If every stage counts as finished but the report does not succeed, it stops at 99.
    m_gauge->setValue(m_report.succeeded() ? 100 : qMin(99, finished * 100 / total));
    const QString summary = m_report.summary();
    m_status->setText(summary);
    // A successful run that carries a balance note or a left-out note still gets the warning box,
    // although the bar shows 100.
    if (m_report.succeeded() && m_report.balanceNote.isEmpty() && m_report.leftOutNote.isEmpty())
        ui::Dialogs::information(summary, QStringLiteral("信息"), this);
    else
        ui::Dialogs::warning(summary, QStringLiteral("警告框"), this);
}

} // namespace ad::import
