/*
 * Lets a user prepare one conversion template and start its data run from a single dialog. What it
 * shows comes from the system database: SJLY holds the template's data source, SJMB the tables to
 * convert with their marks. FormShow loads both into the widgets, and every edit or run first asks
 * templateUsable whether the template still exists. A run copies the paths and template name into
 * AccountingFlowInputs, hooks up the windows through showFlowInWindows, and hands the result to a
 * FlowRunner. The step windows belong to the hub, so closing it goes through done, which closes
 * them first.
 */
#include "flow/step_hub_window.h"
#include "import/mapping_editor.h"
#include "import/structure_editor.h"
#include "import/text_definition_windows.h"

#include "app/sql_batch_runner.h"
#include "app/stale_ledger_line.h"
#include "import/conversion_window.h"
#include "import/data_interface_form.h"
#include "import/data_source_connector.h"
#include "import/external_program_runner.h"
#include "import/file_copy_window.h"
#include "import/sql_step_editor.h"
#include "import/template_library.h"
#include "import/window_parts.h"
#include "platform/sys/settings.h"
#include "platform/ui/chosen_rows.h"
#include "platform/ui/closing_round.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/destructive_question.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ad::import {

namespace {
QLineEdit *display(const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    return e;
}
} // namespace

// The install path, project key and template name must be filled in before this call, because the
// project path is built here and not when a stage runs. The stored functions keep copies of those
// strings but only a reference to `system` and the bare `parent` pointer, so both must outlive the
// flow.
void showFlowInWindows(AccountingFlowInputs &in, db::Database &system, QWidget *parent)
{
    in.message = [parent](const QString &text) { ui::Dialogs::information(text, QStringLiteral("信息"), parent); };
    in.programWindows = true;
    // Works only with a trailing slash on installPath: "/opt/ad/" and key "7" give
    // "/opt/ad/DATA/7.db".
    const QString projectPath = in.installPath + "DATA/" + in.projectKey + ".db";
    const QString installPath = in.installPath, mbmc = in.templateName;
    in.runSqlStage = [&system, projectPath, installPath, mbmc, parent](int stage) {
        app::TSQLgaugef gauge(system, projectPath, installPath, mbmc, app::SqlStage(stage), parent);
        gauge.exec();
        // Only a run that broke down without being refused becomes a plain failure with the
        // gauge's error. A refusal goes on to sqlOutcome together with the ordinary results, since
        // its report says more.
        if (gauge.failedToRun() && !gauge.report().refused)
            return StageResult::failed(gauge.error());
        return sqlOutcome(gauge.report());
    };
    in.confirmSource = [parent](const QString &question) { return ui::confirmDestructive(question, {}, parent); };
    // The form runs modally, so the report is read after the user has finished with it and before
    // it is destroyed.
    in.showConversion = [parent](db::Database &project, const ConversionTemplate &tpl, ClientSource &source) {
        Tsjzhf form(project, tpl, source, parent);
        form.exec();
        return form.report();
    };
}

Tlzlf::Tlzlf(db::Database &system, Inputs inputs, QWidget *parent)
    : QDialog(parent), m_system(system), m_in(std::move(inputs))
{
    // Later code appends "DATA/" directly to this path, so the slash is settled once, before
    // anything uses it.
    m_in.installPath = sys::withTrailingSlash(m_in.installPath);
    setObjectName("lzlf");
    setWindowTitle(QStringLiteral("数据转换"));
    // The conversion's steps and converted tables, never the ledger's figures.
    app::markShowsNoFigures(this);
    m_template = display("Edit1", this);
    m_type = display("Edit2", this);
    m_user = display("Edit3", this);
    m_password = display("Edit4", this);
    m_password->setEchoMode(QLineEdit::Password);
    m_path = display("Edit5", this);

    m_steps = new QListWidget(this);
    m_steps->setObjectName("CheckListBox1");
    // The order must match enum Step: tick and ticked use the enum value as the row, and editClick
    // switches on the row number. Inserting 文件拷贝 one place earlier, for example, would make the
    // Cleanup tick read the wrong line.
    for (const char *s : {"对应定义", "结构定义", "数据整理", "文件拷贝", "执行程序", "文本文件"}) {
        auto *item = new QListWidgetItem(QString::fromUtf8(s), m_steps);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // An item shows a check box only once it has a check state, so the flag alone is not
        // enough. All six lines can be ticked, but runClick reads only Programs and Cleanup.
        item->setCheckState(Qt::Unchecked);
    }
    connect(m_steps, &QListWidget::itemDoubleClicked, this, [this] { editClick(); });

    m_grid = new QTableWidget(0, 2, this);
    m_grid->setObjectName("DBGrid1");
    m_grid->setHorizontalHeaderLabels({QStringLiteral("会计数据库名"), QStringLiteral("是否转换")});
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(0, 160);
    // Only a click in the mark column changes anything; a click on the name just selects the row.
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == 1)
            toggleConvert(row);
    });

    auto *boxes = new QGridLayout;
    const QPair<const char *, QLineEdit *> rows[] = {
        {"当前模板：", m_template}, {"接口类型：", m_type}, {"用户：", m_user}, {"口令：", m_password}, {"路径浏览：", m_path}};
    int r = 0;
    for (const auto &[label, box] : rows) {
        boxes->addWidget(new QLabel(QString::fromUtf8(label), this), r, 0);
        // The row advances here, after the label has used it, so label and box share a line.
        boxes->addWidget(box, r++, 1);
    }
    auto *left = new QVBoxLayout;
    left->addLayout(boxes);
    left->addWidget(new QLabel(QStringLiteral("处理步骤（勾选“数据整理”“执行程序”随执行运行）："), this));
    left->addWidget(m_steps, 1);
    auto *top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addWidget(m_grid, 1);
    auto *buttons = buttonRow(this, {{"Button1", "执行(&R)", [this] { runClick(); }},
                                     {"Button2", "编辑(&E)", [this] { editClick(); }},
                                     {"Button3", "数据接口", [this] { dataLinkClick(); }},
                                     {"Button4", "关闭", [this] { close(); }}});
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top, 1);
    lay->addLayout(buttons);
    resize(700, 440);
    // Must stay last, as it writes into the boxes and the grid created above.
    FormShow();
}

// Runs at construction and again after the data interface form, so it refills each box and the
// whole grid from the database instead of adding to what is there.
void Tlzlf::FormShow()
{
    // Set before the first query, so the name is visible even when the database fails.
    m_template->setText(m_in.lzl_mbmc);
    try {
        if (const QString problem = import::missingTemplateProblem(m_system, m_in.lzl_mbmc); !problem.isEmpty()) {
            m_template->setText(m_in.lzl_mbmc.trimmed().isEmpty() ? QStringLiteral("（未选择模板）")
                                                                  : m_in.lzl_mbmc + QStringLiteral("（已删除）"));
            m_template->setToolTip(problem);
        }
        const auto src = m_system.rows("SELECT TYPE, YH, KL, PATH FROM SJLY WHERE MBMC = ?1", {m_in.lzl_mbmc});
        // A template without an SJLY row gets four null values, which empty the boxes rather than
        // leave the previous contents or index into an empty list.
        const QVariantList row = src.isEmpty() ? QVariantList{{}, {}, {}, {}} : src.first();
        m_type->setText(row[0].toString());
        m_user->setText(row[1].toString());
        m_password->setText(row[2].toString());
        m_path->setText(row[3].toString());
        const auto tables = m_system.rows(
            "SELECT XKZC, ZHYN, XKBH FROM SJMB WHERE MBMC = ?1 AND XZBH IS NULL ORDER BY XKBH", {m_in.lzl_mbmc});
        m_grid->setRowCount(tables.size());
        for (int i = 0; i < tables.size(); ++i) {
            auto *name = new QTableWidgetItem(tables[i][0].toString());
            // The table's XKBH travels with its name cell; toggleConvert needs it to find the SJMB
            // row, since the visible name is not used as a key.
            name->setData(Qt::UserRole, tables[i][2]);
            m_grid->setItem(i, 0, name);
            m_grid->setItem(i, 1, new QTableWidgetItem(tables[i][1].toString()));
        }
        if (!tables.isEmpty())
            m_grid->setCurrentCell(0, 0);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

void Tlzlf::toggleConvert(int row)
{
    if (row < 0 || row >= m_grid->rowCount())
        return;
    const QString now = m_grid->item(row, 1)->text();
    // Null and empty count as not marked, so they turn to 是 like 否 does. Any other text, 是 or an
    // unknown word, turns to 否.
    const QString next = now.isEmpty() || now == QStringLiteral("否") ? QStringLiteral("是") : QStringLiteral("否");
    try {
        // The database is written first and the cell only afterwards, so after a failed update the
        // grid still shows the stored mark.
        m_system.execute("UPDATE SJMB SET ZHYN = ?1 WHERE MBMC = ?2 AND XZBH IS NULL AND XKBH = ?3",
                         {next, m_in.lzl_mbmc, m_grid->item(row, 0)->data(Qt::UserRole)});
        m_grid->item(row, 1)->setText(next);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
}

void Tlzlf::tick(Step step, bool on)
{
    // The item is used without a null check, so the step must be one of the enum's values.
    m_steps->item(step)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

bool Tlzlf::ticked(Step step) const { return m_steps->item(step)->checkState() == Qt::Checked; }

// Tries to open the template's data source with the stored values; a result of 0 or more counts as
// connected. A missing SJLY row is passed on as five empty values, and a database error is shown
// and counts as not connected.
bool Tlzlf::connectionCheck()
{
    try {
        // The column order follows the arguments of opendatasource and differs from the query in
        // FormShow, so the indexes cannot be carried over from there.
        const auto rows = m_system.rows("SELECT CONSTR, TYPE, PATH, YH, KL FROM SJLY WHERE MBMC = ?1", {m_in.lzl_mbmc});
        const QVariantList r = rows.isEmpty() ? QVariantList{{}, {}, {}, {}, {}} : rows.first();
        DataSourceConnector connector(m_system);
        return connector.opendatasource(r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(),
                                        r[4].toString(), m_in.lzl_mbmc)
               >= 0;
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        return false;
    }
}

// Both a missing template and a database error are told to the user here, so callers just return
// on false. It is asked afresh on each click, which catches a template deleted while the hub is
// open.
bool Tlzlf::templateUsable()
{
    try {
        const QString problem = import::missingTemplateProblem(m_system, m_in.lzl_mbmc);
        if (problem.isEmpty())
            return true;
        ui::Dialogs::information(problem, {}, this);
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
    }
    return false;
}

// Serves the button and a double click on a step. The template is checked before the choice of
// row, so a deleted template is reported even when no step is chosen.
void Tlzlf::editClick()
{
    if (!templateUsable())
        return;
    const int step = ui::chosenRowNumber(m_steps);
    if (!ui::requireChosen(step >= 0, QStringLiteral("要编辑的处理步骤"), this))
        return;
    switch (step) {
    case Mapping:
        // The one step that needs a live connection before its editor opens.
        if (connectionCheck())
            openMappingEditor();
        break;
    case Structure:
        openStructureEditor();
        break;
    case Cleanup:
        openCleanupSteps();
        break;
    case FileCopy:
        openFileCopyRules();
        break;
    case Programs:
        openProgramList();
        break;
    case TextFiles:
        openTextDefinitions();
        break;
    default:
        break;
    }
}

// QDialog's close ends up here through reject, so the 关闭 button and the close after a good run
// take this path too. If the closing round does not finish, the base class is not called and the
// hub stays visible.
void Tlzlf::done(int result)
{
    QList<ui::ChangeHolder *> holders;
    QList<QPointer<QWidget>> windows;
    // The hub's own boxes and lists are direct children as well; isWindow keeps only the separate
    // windows, and hidden ones are left out.
    for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->isWindow() && w->isVisible()) {
            windows << w;
            // Windows that hold no changes are not asked about, but they are still closed with the
            // others.
            if (auto *holder = dynamic_cast<ui::ChangeHolder *>(w))
                holders << holder;
        }
    const bool closed = ui::ClosingRound(holders).run([&windows] {
        // Closing one window may destroy it or another, so the list holds QPointers and skips
        // those that have become null.
        for (const QPointer<QWidget> &w : windows)
            if (w)
                w->close();
    });
    if (closed)
        QDialog::done(result);
}

void Tlzlf::openMappingEditor() { ad::import::openMappingEditor(m_system, m_in.lzl_mbmc, this); }

void Tlzlf::openStructureEditor() { ad::import::openStructureEditor(m_system, m_in.lzl_mbmc, this); }

void Tlzlf::openTextDefinitions()
{
    // Checks that the template reads a folder of text files, then opens.
    ad::import::openTextDefinitions(m_system, m_in.installPath + "DATA/", m_in.lzl_mbmc, this);
}

void Tlzlf::openCleanupSteps()
{
    auto *w = new TlsjSQLf(m_system, m_in.installPath + "DATA/" + m_in.projectKey + ".db", m_in.installPath,
                           m_in.lzl_mbmc, this);
    // Nobody keeps this pointer: show returns at once and the window deletes itself when closed.
    // Until then done finds it among the hub's children.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
}

void Tlzlf::openFileCopyRules() { openFileCopy(m_in.lzl_mbmc, this); }

void Tlzlf::openProgramList()
{
    auto *w = new Tlrunexef(m_system, m_in.lzl_mbmc, this);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
}

void Tlzlf::dataLinkClick()
{
    if (!templateUsable())
        return;
    TLDataLinkF form(m_system, m_in.lzl_mbmc, this);
    form.exec();
    // Reloads however the form was left, because it may have changed the stored source either way.
    FormShow();
}

// Refuses before building a flow when the template is gone or no table is marked; in those cases
// m_report keeps its earlier value.
void Tlzlf::runClick()
{
    if (!templateUsable())
        return;
    try {
        if (!hasTablesToConvert(m_system, m_in.lzl_mbmc)) {
            ui::Dialogs::information(QStringLiteral("请选择可转换库"), {}, this);
            return;
        }
    } catch (const db::DbError &e) {
        ui::Dialogs::error(e.fullText(), {}, this);
        return;
    }
    AccountingFlowInputs in;
    // These three must be set before showFlowInWindows, which builds the project path from them.
    in.installPath = m_in.installPath;
    in.projectKey = m_in.projectKey;
    in.templateName = m_in.lzl_mbmc;
    showFlowInWindows(in, m_system, this);
    FlowRunner flow = templateDataRun(in, ticked(Programs), ticked(Cleanup));
    // Kept in the member so that lastReport can still give the outcome after the window has
    // closed.
    m_report = flow.run();
    if (!m_report.succeeded()) {
        // The hub stays open so the source or the template can be put right.
        ui::Dialogs::warning(m_report.summary(), QStringLiteral("警告框"), this);
        return;
    }
    // Still passes through done, so an open step window with unsaved changes can keep the hub on
    // screen even after a successful run.
    close();
}

} // namespace ad::import
